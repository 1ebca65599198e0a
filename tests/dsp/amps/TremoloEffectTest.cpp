/*
 * Tests a tremolo that multiplies the signal by a gain following a low-frequency waveform. For a
 * modulator a between -1 and 1 the gain is 1 - depth * (a + 1) / 2, so the waveform's peak gives
 * the deepest dip and depth 0 gives exactly 1. A phase in [0, 1) moves on by rate / sample rate
 * after each sample, and reset returns it to the start phase. Feeding ones makes the output equal
 * the gain, which several tests read directly.
 */
#include "dsp/amps/TremoloEffect.h"
#include "tests/support/AllocationChecker.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace Vantor
{
    namespace
    {
        using Tremolo = TremoloEffect<double>;

        /** The gains of n samples (a constant input of 1). */
        std::vector<double> gains (Tremolo& tremolo, int n)
        {
            std::vector<double> out (size_t (n), 1.0);
            tremolo.process (out.data(), out.data(), n);
            return out;
        }

        /** Indices of the local minima of a gain curve. */
        std::vector<int> minima (const std::vector<double>& g)
        {
            std::vector<int> at;

            // The first and last samples can't count, as they lack a neighbour. With < on the left
            // and <= on the right, a flat dip counts once, at its first sample: 1, 0, 0, 1 gives
            // index 1.
            for (size_t i = 1; i + 1 < g.size(); ++i)
                if (g[i] < g[i - 1] && g[i] <= g[i + 1])
                    at.push_back (int (i));

            return at;
        }
    }

    TEST (TremoloEffect, StartsAsASlowSineAtDepthZero)
    {
        Tremolo tremolo (48000.0f);

        EXPECT_EQ (tremolo.getWaveform(), Tremolo::sine);
        EXPECT_EQ (tremolo.getRate(), 1.0);
        EXPECT_EQ (tremolo.getIncrement(), 1.0 / 48000.0);
        EXPECT_EQ (tremolo.getDepth(), 0.0);
        // Scale and offset of 0.5 map the modulator from -1..1 to 0..1.
        EXPECT_EQ (tremolo.getScale(), 0.5);
        EXPECT_EQ (tremolo.getOffset(), 0.5);
        EXPECT_EQ (tremolo.getPhase(), 0.0);
    }

    TEST (TremoloEffect, WaveformsAtTheirCornerPhases)
    {
        // Depth 1: the gain is 1 - (a + 1) / 2, so a = 1 - 2 gain.
        struct Case
        {
            int32 waveform;
            double phase, modulator;
        };

        // Square flips at exactly 0.5, so 0.4999 is still high. Ramp up follows 2 * phase - 1, so
        // 0.75 gives 0.5. The waveform numbers 5 and -1 select no known shape and act as a
        // modulator of 0, which at depth 1 holds the gain at 0.5 and not at 1.
        const Case cases[] {
            { Tremolo::sine, 0.0, 0.0 },       { Tremolo::sine, 0.25, 1.0 },      { Tremolo::sine, 0.75, -1.0 },
            { Tremolo::square, 0.0, 1.0 },     { Tremolo::square, 0.4999, 1.0 },  { Tremolo::square, 0.5, -1.0 },
            { Tremolo::rampUp, 0.0, -1.0 },    { Tremolo::rampUp, 0.5, 0.0 },     { Tremolo::rampUp, 0.75, 0.5 },
            { Tremolo::rampDown, 0.0, 1.0 },   { Tremolo::rampDown, 0.75, -0.5 },
            { Tremolo::triangle, 0.0, -1.0 },  { Tremolo::triangle, 0.25, 0.0 },  { Tremolo::triangle, 0.5, 1.0 },
            { Tremolo::triangle, 0.75, 0.0 },
            { 5, 0.3, 0.0 },                   { -1, 0.8, 0.0 },
        };

        for (const Case& c : cases)
        {
            Tremolo tremolo (48000.0f);
            tremolo.setWaveform (c.waveform);
            tremolo.setDepth (1.0);
            tremolo.setPhase (c.phase);

            // The sample uses the phase as it was set and advances it afterwards; the other order
            // would shift the ramps by 2 / 48000, far beyond 1e-12.
            EXPECT_NEAR (1.0 - 2.0 * tremolo.processSample (1.0), c.modulator, 1e-12) << c.waveform << " at " << c.phase;
        }
    }

    TEST (TremoloEffect, RateSetsThePeriodOfTheSwing)
    {
        for (const double hz : { 5.5, 10.0, 1.0 })
            for (const float fs : { 48000.0f, 192000.0f })
            {
                Tremolo tremolo (fs);
                tremolo.setRate (hz);
                tremolo.setDepth (1.0);

                EXPECT_EQ (tremolo.getIncrement(), 1.0 / (double (fs) / hz));

                // Four periods hold four dips, and averaging three gaps evens out the rounding to
                // whole samples: 5.5 Hz at 48 kHz has a period of 8727.27 samples, which no single
                // gap can equal.
                const auto at = minima (gains (tremolo, int (double (fs) / hz * 4.0)));
                ASSERT_EQ (at.size(), 4u) << hz << " Hz at " << fs;
                EXPECT_NEAR (double (at[3] - at[0]) / 3.0, double (fs) / hz, 1.0) << hz << " Hz at " << fs;
            }
    }

    TEST (TremoloEffect, SampleRateChangeKeepsTheRateInHertz)
    {
        Tremolo tremolo (44100.0f);
        tremolo.setRate (5.5);
        // Four times the sample rate must cut the phase step to a quarter, because the rate is
        // kept in hertz and not as a step per sample.
        tremolo.setSampleRate (176400.0f);

        EXPECT_EQ (tremolo.getRate(), 5.5);
        EXPECT_EQ (tremolo.getIncrement(), 1.0 / (176400.0 / 5.5));
    }

    TEST (TremoloEffect, DepthSetsHowFarTheGainDips)
    {
        const auto noise = Testing::whiteNoise<double> (4800, 3);

        // Depth 0 leaves the signal untouched, bit for bit.
        Tremolo still (48000.0f);
        still.setRate (7.0);
        std::vector<double> out (noise.size());
        still.process (noise.data(), out.data(), int32 (noise.size()));
        EXPECT_EQ (out, noise);

        // Depth 1: the gain swings from 1 down to 0, reached once per period (10 Hz at 48 kHz:
        // the phase passes 0.25 within rounding).
        Tremolo full (48000.0f);
        full.setRate (10.0);
        full.setDepth (1.0);
        // One period at 10 Hz is 4800 samples, so this run covers three. The dip falls at phase
        // 0.25, sample 1200 of each period, and the full gain at 0.75, sample 3600.
        const auto g = gains (full, 4800 * 3);
        EXPECT_LT (*std::min_element (g.begin(), g.end()), 1e-12);
        EXPECT_LE (*std::max_element (g.begin(), g.end()), 1.0);
        EXPECT_GT (*std::max_element (g.begin(), g.end()), 1.0 - 1e-9);
        EXPECT_EQ (minima (g).size(), 3u);

        // Depth 0.4: between 0.6 and 1.
        Tremolo part (48000.0f);
        part.setRate (10.0);
        part.setDepth (0.4);
        const auto h = gains (part, 4800);
        EXPECT_NEAR (*std::min_element (h.begin(), h.end()), 0.6, 1e-9);
        EXPECT_NEAR (*std::max_element (h.begin(), h.end()), 1.0, 1e-9);
    }

    TEST (TremoloEffect, ResetRestartsAtTheStartPhase)
    {
        for (const double depth : { 0.0, 0.3, 1.0 })
        {
            Tremolo tremolo (48000.0f);
            tremolo.setRate (6.0);
            tremolo.setDepth (depth);
            gains (tremolo, 1234);
            tremolo.reset();

            EXPECT_EQ (tremolo.getPhase(), 0.0);
            // The sine is 0 at phase 0, so the gain is 1 - depth / 2, for example 0.85 at depth
            // 0.3.
            EXPECT_DOUBLE_EQ (tremolo.processSample (1.0), 1.0 - 0.5 * depth) << depth;
        }

        Tremolo shifted (48000.0f);
        shifted.setStartPhase (0.25);
        shifted.setDepth (1.0);
        gains (shifted, 77);
        shifted.reset();
        // Phase 0.25 is the sine's peak, where depth 1 closes the gain completely.
        EXPECT_NEAR (shifted.processSample (1.0), 0.0, 1e-15);
    }

    TEST (TremoloEffect, PhaseStaysInItsRangeAndWrapsBothWays)
    {
        Tremolo forward (48000.0f);
        forward.setRate (10.0);
        forward.setPhase (0.9999);
        forward.processSample (1.0);
        // The step is 1 / 4800 = 0.000208, so 0.9999 goes to 1.000108 and wraps to 0.000108.
        EXPECT_NEAR (forward.getPhase(), 0.9999 + 1.0 / 4800.0 - 1.0, 1e-15);

        // A large step wraps by whole periods; a negative rate runs the phase backwards.
        Tremolo fast (48000.0f);
        // This is 2.5 periods per sample: 0.1 + 2.5 = 2.6 must end at 0.6, where taking off a
        // single 1 would leave 1.6.
        fast.setRate (48000.0 * 2.5);
        fast.setPhase (0.1);
        fast.processSample (1.0);
        EXPECT_NEAR (fast.getPhase(), 0.6, 1e-12);

        Tremolo backward (48000.0f);
        // The step is -0.1, so 0.05 goes to -0.05 and wraps up to 0.95.
        backward.setRate (-4800.0);
        backward.setPhase (0.05);
        backward.processSample (1.0);
        EXPECT_NEAR (backward.getPhase(), 0.95, 1e-12);

        Tremolo running (44100.0f);
        running.setRate (9.7);
        running.setDepth (1.0);
        std::vector<double> block (512, 1.0);

        // About 23 seconds of audio and 225 periods, so the wrap is met at many different phases.
        // The block isn't refilled because just the phase is checked.
        for (int b = 0; b < 2000; ++b)
        {
            running.process (block.data(), block.data(), 512);
            ASSERT_GE (running.getPhase(), 0.0);
            ASSERT_LT (running.getPhase(), 1.0);
        }
    }

    TEST (TremoloEffect, ProcessEqualsTheSampleLoop)
    {
        // Also at depth 0, where the block skips the modulator but the phase runs on.
        const auto noise = Testing::whiteNoise<double> (1000, 11);

        for (const double depth : { 0.7, 0.0 })
        {
            Tremolo a (48000.0f), b (48000.0f);

            for (auto* t : { &a, &b })
            {
                t->setWaveform (Tremolo::triangle);
                t->setRate (8.0);
                t->setDepth (depth);
            }

            std::vector<double> blockOut (noise.size());
            a.process (noise.data(), blockOut.data(), int32 (noise.size()));

            for (size_t i = 0; i < noise.size(); ++i)
                ASSERT_EQ (b.processSample (noise[i]), blockOut[i]) << depth << " at " << i;

            // The phase has to agree at depth 0 too, or raising the depth later would resume the
            // swing at a different point.
            EXPECT_EQ (a.getPhase(), b.getPhase()) << depth;
        }
    }

    TEST (TremoloEffect, NothingAllocatesOnTheAudioPath)
    {
        Tremolo tremolo (48000.0f);
        std::vector<double> block (256, 0.5);

        EXPECT_NO_ALLOCATION (tremolo.setRate (3.0), tremolo.setDepth (0.5), tremolo.setWaveform (Tremolo::square),
                              tremolo.setSampleRate (96000.0f), tremolo.process (block.data(), block.data(), 256),
                              tremolo.processSample (0.25), tremolo.reset());
    }

    TEST (TremoloEffect, StressControlsFromAnotherThreadWhileProcessing)
    {
        // The gain stays between 1 - depth and 1 whatever the control thread stores meanwhile.
        Tremolo tremolo (48000.0f);
        std::atomic<bool> done { false };

        std::thread controls ([&]
        {
            for (int i = 0; ! done.load(); ++i)
            {
                // The rate steps from 1 to 10 Hz and the depth through 0, 0.25, 0.5, 0.75 and 1,
                // so the widest range the gain can take is 0 to 1.
                tremolo.setRate (1.0 + 9.0 * double (i % 10) / 9.0);
                tremolo.setDepth (double (i % 5) / 4.0);
                tremolo.setSampleRate (i % 2 == 0 ? 48000.0f : 96000.0f);
            }
        });

        std::vector<double> block (64);

        for (int b = 0; b < 3000; ++b)
        {
            // Processing is in place, so the ones must be restored, or the gains of earlier blocks
            // would multiply in.
            std::fill (block.begin(), block.end(), 1.0);
            tremolo.process (block.data(), block.data(), 64);

            for (const double g : block)
                ASSERT_TRUE (g >= -1e-12 && g <= 1.0 + 1e-12) << g;
        }

        // The flag must be set before join, or the control loop would run on and join would wait
        // forever.
        done = true;
        controls.join();
    }
}
