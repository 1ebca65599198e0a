/*
 * Tests the plate reverb core on its own, then the unit that puts a pre-delay in front of two
 * crossfaded cores and high-pass and low-pass filters behind them. The core tests compare lengths
 * and coefficients with worked values, or one core with a fresh one. The main unit tests rebuild
 * the expected signal with ReferenceChain: input through the pre-delay, that through a core, then
 * finish for filters and mix. Delay lines, filters and oscillators keep their state between calls,
 * so both sides must see the same samples and settings in the same order.
 */
#include "dsp/effects/FilteredLongPlateReverb.h"
#include "framework/model/CurveMaps.h"

#include "support/AllocationChecker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <random>
#include <thread>
#include <vector>

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#endif

using Vantor::int32;

namespace
{
    using Core = Vantor::DattorroReverb<double>;
    using Reverb = Vantor::FilteredLongPlateReverb;
    using PreDelay = Reverb::PreDelay;

    // The seed is fixed, so two calls with the same arguments give the same signal. Where left and
    // right must differ, the caller passes another seed.
    std::vector<double> noise (int32 n, unsigned seed = 1)
    {
        std::mt19937 generator (seed);
        std::uniform_real_distribution<double> distribution (-1.0, 1.0);
        std::vector<double> x (static_cast<size_t> (n), 0.0);

        for (auto& v : x)
            v = distribution (generator);

        return x;
    }

    std::vector<double> impulse (int32 n)
    {
        std::vector<double> x (size_t (n), 0.0);
        x[0] = 1.0;
        return x;
    }

    // The core keeps its state, so a second call on the same core continues where the first one
    // ended. For a clean start, pass a new or cleared core.
    std::vector<double> runCore (Core& core, const std::vector<double>& x)
    {
        std::vector<double> y (x.size(), 0.0);
        core.process (x.data(), y.data(), int32 (x.size()));
        return y;
    }

    // Sums over from up to but not including to, without dividing by the length, so only spans of
    // equal length can be compared directly.
    double energy (const std::vector<double>& x, size_t from, size_t to)
    {
        double sum = 0.0;

        for (size_t i = from; i < to; ++i)
            sum += x[i] * x[i];

        return sum;
    }

    /** Flush-to-zero and denormals-are-zero off for the scope. */
    struct SubnormalsOn
    {
#if defined(__SSE__) || defined(__x86_64__)
        // The mask clears bit 15, flush-to-zero, and bit 6, denormals-are-zero, in the SSE control
        // register. That register belongs to the calling thread, and the destructor puts the whole
        // saved word back. On other processors the struct does nothing.
        SubnormalsOn() : saved (_mm_getcsr())   { _mm_setcsr (saved & ~0x8040u); }
        ~SubnormalsOn()                         { _mm_setcsr (saved); }
        unsigned int saved;
#endif
    };

    //==============================================================================
    /** What the reverb unit builds from its defaults, assembled by hand: a pre-delay set up as
        the unit sets up its own, a core with the unit's default settings, and the unit's filter
        designs. The reference the unit's output is compared with. */
    struct ReferenceChain
    {
        // The filter designs are taken from the unit at this moment, so set the unit's filter
        // parameters before building the chain.
        explicit ReferenceChain (const Reverb& unit, double time = 1.0)
            : hp (unit.getFilters().getHighPassDesign()),
              lp (unit.getFilters().getLowPassDesign())
        {
            // With this range the normalised 0.0 set below stands for 1 ms, the delay that the
            // test without wet signal expects.
            preDelay.setParameterRange (PreDelay::delayTimeParameter, { 1.0f, 2.0f, 0, 0.0f, 0.0f, true, true });
            preDelay.setParameter (PreDelay::dryLevelParameter, 0.0f);
            preDelay.setParameter (PreDelay::wetLevelParameter, 1.0f);
            preDelay.setParameter (PreDelay::delayTimeParameter, 0.0f);
            preDelay.setParameter (PreDelay::feedbackParameter, 0.0f);
            preDelay.setModulationSpan (9);
            configure (core, time);
            hp.reset();
            lp.reset();
        }

        // Static, so that a test can give a second core the same settings, as the fade test does
        // for its incoming core.
        static void configure (Core& c, double time)
        {
            // The core delivers reverb only. The dry signal and the wet level are added in finish,
            // after the filters, as in the unit.
            c.setParameter (Core::dryParameter, 0.0);
            c.setParameter (Core::wetParameter, 1.0);
            c.setParameter (Core::preDelayParameter, 0.0);
            c.setParameter (Core::earlyReflectionsParameter, 0.5);
            c.setParameter (Core::bandwidthParameter, 1.0);
            c.setParameter (Core::decayParameter, 0.0);
            c.setParameter (Core::dampingParameter, 0.5);
            // The unit's parameters are floats. 0.45f widened to double differs from 0.45 by about
            // 1e-8, far more than the 1e-12 the comparisons allow.
            c.setParameter (Core::densityParameter, double (0.45f));
            c.setParameter (Core::timeParameter, time);
            c.setParameter (Core::modulationParameter, 1.0);
        }

        std::vector<double> preDelayed (const std::vector<double>& x)
        {
            std::vector<double> y (x.size(), 0.0);
            preDelay.processMonoToMono (x.data(), y.data(), int32 (x.size()));
            return y;
        }

        /** wet x LP (HP (reverb)) + dry x dry signal, per sample. */
        double finish (double reverb, double dry, double wet, double dryGain)
        {
            // Both filters carry state, so call this exactly once per sample and in order. Only
            // the reverb is filtered; the dry signal goes around the filters.
            return lp.processSample (hp.processSample (reverb)) * wet + dryGain * dry;
        }

        PreDelay preDelay { "Filtered Ping Pong Delay", 0.01, 1000.0, 44100.0f };
        Core core { 44100.0f };
        Vantor::VicanekFilter<double> hp, lp;
    };

    void runMono (Reverb& unit, const std::vector<double>& x, std::vector<double>& y, int32 blockSize)
    {
        y.assign (x.size(), 0.0);

        // The last block may be shorter: 6000 samples in blocks of 256 end with one of 112.
        for (size_t i = 0; i < x.size(); i += size_t (blockSize))
            unit.processMonoToMono (x.data() + i, y.data() + i, int32 (std::min (size_t (blockSize), x.size() - i)));
    }

    // The ASSERTs leave this helper at the first bad sample, which keeps the log short, but the
    // calling test goes on. A tolerance of 0 demands equal values.
    void expectNear (const std::vector<double>& actual, const std::vector<double>& expected, double tolerance)
    {
        ASSERT_EQ (actual.size(), expected.size());

        for (size_t i = 0; i < actual.size(); ++i)
            ASSERT_NEAR (actual[i], expected[i], tolerance) << "sample " << i;
    }

    // Inverse of a linear range from 0.1 to 1.0: 0.1 gives 0, 0.5 gives 0.444 and 1.0 gives 1. The
    // result is a rounded float, so code that needs the exact time must read it back through the
    // unit's own range.
    float normalisedTime (float time)
    {
        return (time - 0.1f) / 0.9f;
    }
}

//==============================================================================
// The core

TEST (PlateReverbCore, LengthsAtConstruction)
{
    Core core (44100.0f);
    // Each length is a time in milliseconds rounded up to whole samples: 4.77134 x 44.1 = 210.4
    // gives 211.
    const int32 sections[] { 211, 159, 562, 411, 1020, 2668, 1370, 3936 };

    for (int32 i = 0; i < Core::numAllPasses; ++i)
        EXPECT_EQ (core.getAllPassLength (i), sections[i]) << "section " << i + 1;

    const int32 tanks[] { 6599, 5513, 6249, 4687 };

    for (int32 i = 0; i < 4; ++i)
        EXPECT_EQ (core.getTankLine (i).getDelay(), tanks[i]);

    EXPECT_EQ (core.getExcursion(), 24);
    EXPECT_EQ (core.getPreDelayLine().getDelay(), 441);
    // Output taps keep their fraction, here 394.16 samples, whereas the all-pass lengths are whole
    // numbers.
    EXPECT_NEAR (core.getOutputTap (0), 8.93787 * 44.1, 1.0e-9);

    // One-pole coefficients as built, the early-reflection filters at a 1000 Hz corner.
    EXPECT_DOUBLE_EQ (core.getBandwidthFilter().g, 0.99949997663497925);
    EXPECT_DOUBLE_EQ (core.getBandwidthFilter().complement, 0.00050002336502075195);
    // The coefficient comes from a float constant widened to double, so the expected value is
    // written as 0.0005f. g and complement add up to 1.
    EXPECT_DOUBLE_EQ (core.getDampingFilter (0).g, double (0.0005f));
    EXPECT_DOUBLE_EQ (core.getDampingFilter (1).complement, 0.99949999997625127);
    // With w = 2 pi 1000 / 44100 = 0.1425, g is w / (w + 1) = 0.1247.
    EXPECT_DOUBLE_EQ (core.getEarlyReflectionFilter (0).g, 0.12470798082478986);
    EXPECT_DOUBLE_EQ (core.getEarlyReflectionFilter (1).complement, 0.87529201917521016);
}

TEST (PlateReverbCore, TimeScalesTheAllPassesAndTapsButNotTheTank)
{
    Core core (44100.0f);
    const double tapsAtOne = core.getOutputTap (8);
    core.setParameter (Core::timeParameter, 0.1);

    // Float literals on purpose: they are widened to double before the product is rounded up,
    // which is how the expected lengths come out.
    const double nominal[] { 4.77134f, 3.5953f, 12.7348f, 9.30748f, 23.11749f, 60.48183f, 31.04733f, 89.24431f };

    for (int32 i = 0; i < Core::numAllPasses; ++i)
        EXPECT_EQ (core.getAllPassLength (i), int32 (std::ceil (44100.0 * nominal[i] * 0.1 / 1000.0))) << i;

    // 4.77134 x 44.1 x 0.1 = 21.04, rounded up to 22.
    EXPECT_EQ (core.getAllPassLength (0), 22);
    EXPECT_NEAR (core.getOutputTap (8), tapsAtOne * 0.1, 1.0e-9);
    EXPECT_EQ (core.getExcursion(), 3);
    EXPECT_EQ (core.getTankLine (0).getDelay(), 6599);
    EXPECT_EQ (core.getTankLine (3).getDelay(), 4687);
}

TEST (PlateReverbCore, ParameterRules)
{
    Core core (44100.0f);

    // A pre-delay of 0 ms still leaves one sample in the line; 100 ms is 4410 samples at this
    // rate.
    core.setParameter (Core::preDelayParameter, 0.0);
    EXPECT_EQ (core.getPreDelayLine().getDelay(), 1);
    core.setParameter (Core::preDelayParameter, 100.0);
    EXPECT_EQ (core.getPreDelayLine().getDelay(), 4410);

    struct DecayCase { double decay; double gain; };

    // All four cases fit decay + 0.15 held between 0.25 and 0.5: 0.0 is raised to 0.25, 0.2 gives
    // 0.35, and from 0.35 upwards the gain stays at 0.5. Sections 5 and 7 share the rule.
    for (const auto& c : { DecayCase { 0.0, 0.25 }, DecayCase { 0.2, 0.35 }, DecayCase { 0.35, 0.5 }, DecayCase { 1.0, 0.5 } })
    {
        core.setParameter (Core::decayParameter, c.decay);
        EXPECT_NEAR (core.getAllPassGain (5), c.gain, 1.0e-15) << c.decay;
        EXPECT_NEAR (core.getAllPassGain (7), c.gain, 1.0e-15) << c.decay;
    }

    core.setParameter (Core::bandwidthParameter, 0.5);
    EXPECT_DOUBLE_EQ (core.getBandwidthFilter().g, 0.5);
    // Setting the bandwidth also moves the early-reflection filters, which no longer have the
    // corner they were built with.
    EXPECT_DOUBLE_EQ (core.getEarlyReflectionFilter (0).g, 4.5 / 5.0);
    core.setParameter (Core::dampingParameter, 0.25);
    EXPECT_DOUBLE_EQ (core.getDampingFilter (1).g, 0.75);
    core.setParameter (Core::densityParameter, 0.3);
    EXPECT_DOUBLE_EQ (core.getAllPassGain (4), 0.3);
    EXPECT_DOUBLE_EQ (core.getAllPassGain (6), 0.3);

    // Everything is written before anything is read back, so a setter that overwrote another
    // parameter's stored value would show. The values reach 1.25 and come back unchanged, so
    // getParameter returns what was set, not a clamped copy. Multiples of 0.125 are exact in
    // double.
    for (int32 index = 0; index < 10; ++index)
        core.setParameter (index, 0.125 * (index + 1));

    for (int32 index = 0; index < 10; ++index)
        EXPECT_EQ (core.getParameter (index), 0.125 * (index + 1)) << index;

    // An index past the last parameter reads as 0.
    EXPECT_EQ (core.getParameter (10), 0.0);
}

TEST (PlateReverbCore, DecayZeroGivesABurstThenSilence)
{
    const auto run = [] (double decay)
    {
        Core core (44100.0f);
        core.setParameter (Core::decayParameter, decay);
        core.setParameter (Core::dampingParameter, 0.2);
        core.setParameter (Core::earlyReflectionsParameter, 1.0);
        return runCore (core, impulse (88200));
    };

    const auto dead = run (0.0);
    const auto live = run (0.9);

    // Without feedback only the all-passes' own decay remains after the burst: by the second
    // half-second it is more than 60 dB below a ringing tank.
    EXPECT_GT (energy (dead, 0, 8820), 1.0e-3);
    // Samples 66150 to 88200 are the last half-second of the two-second run, and a factor of 1e-6
    // in energy is 60 dB. The next check makes sure that the ringing tank still has real energy
    // there to compare with.
    EXPECT_LT (energy (dead, 66150, 88200), 1.0e-6 * energy (live, 66150, 88200));
    EXPECT_GT (energy (live, 66150, 88200), 1.0e-6);
}

TEST (PlateReverbCore, ModulationZeroTakesTheNewestValue)
{
    // With modulation 0 the oscillator plays no part: a unit whose phase has moved on gives the
    // same output as a fresh one. With modulation it does not.
    const auto x = noise (20000);

    for (const double modulation : { 0.0, 1.0 })
    {
        Core fresh (44100.0f), moved (44100.0f);

        for (auto* core : { &fresh, &moved })
        {
            core->setParameter (Core::modulationParameter, modulation);
            core->setParameter (Core::earlyReflectionsParameter, 0.5);
        }

        // A quarter of a second of zeros leaves nothing in the delay lines and moves only the
        // oscillator, so a difference between the outputs can come only from the phase.
        runCore (moved, std::vector<double> (11025, 0.0));
        EXPECT_NE (moved.getPhase(), 0.0);

        const auto a = runCore (fresh, x);
        const auto b = runCore (moved, x);
        double difference = 0.0;

        for (size_t i = 0; i < a.size(); ++i)
            difference = std::max (difference, std::abs (a[i] - b[i]));

        if (modulation == 0.0)
        {
            EXPECT_EQ (difference, 0.0);
        }
        else
        {
            EXPECT_GT (difference, 1.0e-6);
        }
    }
}

TEST (PlateReverbCore, ClearedCoreSoundsExactlyLikeAFreshOne)
{
    // A core filled with noise and cleared, then set to other lengths (its reads reach back into
    // what it held before), gives sample for sample what a fresh core set alike gives.
    struct Settings { double time, preDelay, modulation; };
    // The second pair goes from short to long settings: the 100 ms pre-delay and the full-length
    // all-passes read parts of the buffers that the short settings never read.
    const Settings cases[][2] { { { 1.0, 0.0, 1.0 }, { 1.0, 0.0, 1.0 } },
                                { { 0.1, 20.0, 0.0 }, { 1.0, 100.0, 1.0 } },
                                { { 1.0, 100.0, 0.5 }, { 0.3, 5.0, 0.5 } } };

    for (const auto& [before, after] : cases)
    {
        SCOPED_TRACE (before.time);
        Core used (44100.0f), fresh (44100.0f);

        // Both cores take the same settings in the same order, and only one of them hears the
        // noise in between. That leaves clear as the one thing under test.
        for (const Settings* settings : { &before, &after })
        {
            for (Core* core : { &used, &fresh })
            {
                core->setParameter (Core::timeParameter, settings->time);
                core->setParameter (Core::preDelayParameter, settings->preDelay);
                core->setParameter (Core::modulationParameter, settings->modulation);
                core->setParameter (Core::earlyReflectionsParameter, 0.5);
            }

            if (settings == &before)
            {
                runCore (used, noise (50000, 3));
                // Clearing comes before the new lengths are set, so it has to wipe whole buffers
                // and not just the span in use. The oscillator must return to its start as well,
                // or the cases with modulation would differ.
                used.clear();
            }
        }

        const auto x = noise (100000, 4);
        const auto a = runCore (used, x);
        const auto b = runCore (fresh, x);

        for (size_t i = 0; i < a.size(); ++i)
            ASSERT_EQ (a[i], b[i]) << "sample " << i;
    }
}

TEST (PlateReverbCore, NoEarlyReflectionsAndNoWetGiveExactlyTheDrySignal)
{
    Core core (44100.0f);
    core.setParameter (Core::earlyReflectionsParameter, 0.0);
    core.setParameter (Core::wetParameter, 0.0);
    core.setParameter (Core::dryParameter, 0.75);
    const auto x = noise (4096);
    const auto y = runCore (core, x);

    // Exact equality leaves no room for a small remainder of reverb: the wet part has to be a true
    // zero.
    for (size_t i = 0; i < x.size(); ++i)
        ASSERT_EQ (y[i], 0.75 * x[i]);
}

TEST (PlateReverbCore, SampleRateChangeConvertsThroughMillisecondsAndClears)
{
    Core core (44100.0f);
    runCore (core, noise (4000));
    core.setSampleRate (48000.0f);

    // The rate change converts the existing whole lengths and rounds up again: 211 x 48 / 44.1 =
    // 229.7 gives 230, and 159 x 48 / 44.1 = 173.06 gives 174.
    const int32 converted[] { 230, 174, 612, 448 };

    for (int32 i = 0; i < 4; ++i)
        EXPECT_EQ (core.getAllPassLength (i), converted[i]) << i;

    EXPECT_EQ (core.getPreDelayLine().getDelay(), 480);
    EXPECT_EQ (core.getTapLine (0).getLine().getDelay(), 48000);
    EXPECT_NEAR (core.getTapLine (0).getTapTime (0), 19.7f * 48.0f, 1.0e-3);

    // The early-reflection filters keep their 1000 Hz corner.
    const double w = 1000.0 * 6.283185307179586 / 48000.0;
    EXPECT_NEAR (core.getEarlyReflectionFilter (0).g, w / (w + 1.0), 1.0e-7);

    // Silent: only dry would come out, and dry is 1 with an all-zero input.
    core.setParameter (Core::dryParameter, 0.0);

    for (const double v : runCore (core, std::vector<double> (20000, 0.0)))
        ASSERT_EQ (v, 0.0);

    // Going to another time and back computes the lengths from the nominal milliseconds. The
    // second section becomes 3.5953 x 48 = 172.6, so 173, one less than the converted 174, and the
    // fourth drops from 448 to 447 in the same way.
    core.setTime (0.5);
    core.setTime (1.0);
    const int32 recomputed[] { 230, 173, 612, 447 };

    for (int32 i = 0; i < 4; ++i)
        EXPECT_EQ (core.getAllPassLength (i), recomputed[i]) << i;
}

TEST (PlateReverbCore, LinesHoldTheLongestSettingsAtEveryRate)
{
    Core core (44100.0f);
    // The rate changes while the time is at half. Lines sized for the current setting alone would
    // have to grow at time 1.0, and the allocation check would catch it.
    core.setTime (0.5);
    core.setSampleRate (96000.0f);

    EXPECT_NO_ALLOCATION (core.setTime (1.0), core.setParameter (Core::preDelayParameter, 200.0));
    EXPECT_EQ (core.getAllPassLength (7), int32 (std::ceil (96000.0 * double (89.24431f) / 1000.0)));
    EXPECT_EQ (core.getPreDelayLine().getDelay(), 19200);
}

TEST (PlateReverbCore, ASilentRightInputLeavesTheRightEarlyReflectionsSilent)
{
    const auto left = noise (8192);
    const std::vector<double> right (left.size(), 0.0);

    const auto run = [&] (double earlyReflections)
    {
        // A new core for each run starts both from the same empty lines and oscillator phase, so
        // the amount of early reflections is the only difference.
        Core core (44100.0f);
        core.setParameter (Core::earlyReflectionsParameter, earlyReflections);
        std::vector<double> outL (left.size()), outR (left.size());
        core.processStereo (left.data(), right.data(), outL.data(), outR.data(), int32 (left.size()));
        return std::make_pair (outL, outR);
    };

    const auto with = run (1.0);
    const auto without = run (0.0);

    // The right output differs only by the right early reflections: none.
    EXPECT_EQ (with.second, without.second);
    EXPECT_NE (with.first, without.first);
    // The right output does carry reverb, fed by the left input through the tank, so the equality
    // above does not merely compare two silent channels.
    EXPECT_GT (energy (with.second, 0, left.size()), 1.0e-3);
}

TEST (PlateReverbFade, DoubleCurveMatchesTheSingleOne)
{
    struct Curve { int32 type; float p1, p2; };
    const Curve curves[] { { 0, 0.0f, 0.0f }, { 1, 9.0f, 0.1f }, { 2, 9.0f, 0.0f }, { 3, 5.0f, 0.0f }, { 4, 5.0f, 0.0f },
                           { 5, 0.3f, 0.7f }, { 6, 0.3f, 0.7f }, { 7, 4.0f, 0.0f } };

    for (const auto& c : curves)
    {
        for (int32 i = 0; i <= 64; ++i)
        {
            // Sixty-fourths are exact in float, so both versions get the same x and the tolerance
            // only has to cover float rounding inside the curve.
            const float x = float (i) / 64.0f;
            EXPECT_NEAR (Vantor::mapCurve (double (x), c.type, double (c.p1), double (c.p2)),
                         double (Vantor::mapCurve (x, c.type, c.p1, c.p2)), 1.0e-6) << c.type << " at " << x;
        }
    }

    // The fade weight x / (9 - 8x) in double.
    EXPECT_EQ (Vantor::mapCurve (0.3, 1, 9.0, 0.1), 0.3 / (9.0 - 8.0 * 0.3));
}

//==============================================================================
// The unit

TEST (PlateReverb, DefaultOutputIsThePreDelayedDryPlusTheFilteredReverb)
{
    Reverb unit ("Long Plate Reverb", 44100.0f);
    ReferenceChain reference (unit);

    const auto x = noise (6000);
    std::vector<double> y;
    runMono (unit, x, y, 256);

    // The reverb and the dry part both take the pre-delayed signal, so the input passes the
    // pre-delay once and its output is used twice.
    const auto pre = reference.preDelayed (x);
    const auto reverb = runCore (reference.core, pre);
    std::vector<double> expected (x.size());

    for (size_t i = 0; i < x.size(); ++i)
        expected[i] = reference.finish (reverb[i], pre[i], 0.5, 1.0);

    expectNear (y, expected, 1.0e-12);
}

TEST (PlateReverb, WithoutWetTheOutputIsThePreDelayAloneOneMillisecondLate)
{
    Reverb unit ("Long Plate Reverb", 44100.0f);
    // The wet level is a factor on the filtered reverb, so at 0 the comparison below can ask for
    // equality without tolerance.
    unit.setParameter (Reverb::wetLevelParameter, 0.0f);
    ReferenceChain reference (unit);

    const auto x = impulse (512);
    std::vector<double> y;
    runMono (unit, x, y, 100);
    expectNear (y, reference.preDelayed (x), 0.0);

    // 1 ms is 45 samples at 44.1 kHz; the echo read comes one sample before the feedback read.
    const auto peak = std::max_element (y.begin(), y.end(), [] (double a, double b) { return std::abs (a) < std::abs (b); });
    EXPECT_EQ (peak - y.begin(), 44);
}

TEST (PlateReverb, ChangingTimeFadesToAFreshCoreAlongTheSlowStartCurve)
{
    constexpr int32 block = 256;
    Reverb unit ("Long Plate Reverb", 44100.0f);
    ReferenceChain reference (unit);
    Core fresh (44100.0f);

    const float v = normalisedTime (0.5f);
    // The time is read back through the unit's range, in float, and then widened. The reference
    // core thus gets the very number the unit uses, and its lengths and taps agree to the last
    // bit.
    const double newTime = double (unit.getParameterRange (Reverb::timeParameter).toUnitValue (v));
    ReferenceChain::configure (fresh, newTime);

    const auto x = noise (30 * 1024);
    // A whole number of blocks, 16 x 256, since the loop sets the parameter between blocks. The
    // fade takes 22050 samples and ends at 26146, so the last 4574 samples test the new core
    // alone.
    constexpr int32 changeAt = 4 * 1024;
    std::vector<double> y (x.size());

    for (int32 i = 0; i < int32 (x.size()); i += block)
    {
        if (i == changeAt)
            unit.setParameter (Reverb::timeParameter, v);

        unit.processMonoToMono (x.data() + i, y.data() + i, block);

        if (i == changeAt)
        {
            EXPECT_TRUE (unit.getCrossfader().isFading());
        }
    }

    const auto pre = reference.preDelayed (x);
    // The outgoing core runs over the whole signal, because it keeps sounding with its old time
    // until the fade is over.
    const auto old = runCore (reference.core, pre);
    std::vector<double> expected (x.size());
    const double increment = 1.0 / 22050.0;

    for (int32 i = 0; i < int32 (x.size()); ++i)
    {
        double reverb = old[size_t (i)];

        if (i >= changeAt)
        {
            // The new core starts empty at the change; the weight runs c / (9 - 8c) per block
            // from position x increment.
            double fromNew = 0.0;
            // The incoming core is fed one sample at a time from the change onwards, so its lines
            // hold nothing that was played earlier.
            fresh.process (pre.data() + i, &fromNew, 1);
            // Integer division finds the start of the block: 600 samples after the change give 600
            // / 256 x 256 = 512, and the loop below adds the remaining 88 steps.
            const int32 position = (i - changeAt) / block * block;
            double c = double (position) * increment;

            // The increment is added step by step instead of multiplied by k, to follow the unit's
            // running sum in its rounding too.
            for (int32 k = 0; k < (i - changeAt) % block; ++k)
                c += increment;

            c = std::min (c, 1.0);
            // The weight starts slowly: c = 0.5 gives 0.5 / 5 = 0.1, and c = 1 gives 1.
            const double d = c / (9.0 - 8.0 * c);
            reverb = (1.0 - d) * reverb + d * fromNew;
        }

        expected[size_t (i)] = reference.finish (reverb, pre[size_t (i)], 0.5, 1.0);
    }

    expectNear (y, expected, 1.0e-12);

    // After the fade the old core is silent and holds the new value.
    auto& crossfader = unit.getCrossfader();
    EXPECT_FALSE (crossfader.isFading());
    EXPECT_EQ (crossfader.getActive().getParameter (Core::timeParameter), newTime);
    EXPECT_EQ (crossfader.getStandby().getParameter (Core::timeParameter), newTime);

    std::vector<double> silence (2048, 0.0), out (2048);
    // The standby core must be empty after a fade, or the next fade would bring in old sound.
    crossfader.getStandby().process (silence.data(), out.data(), 2048);

    for (const double s : out)
        ASSERT_EQ (s, 0.0);
}

TEST (PlateReverb, FadesStartOnlyForRealChangesAndOneAtATime)
{
    constexpr int32 block = 512;
    Reverb unit ("Long Plate Reverb", 44100.0f);
    std::vector<double> in (block, 0.1), out (block);
    const auto run = [&] { unit.processMonoToMono (in.data(), out.data(), block); };
    auto& crossfader = unit.getCrossfader();

    // Equal "Pre Delay": no fade.
    unit.setParameter (Reverb::preDelayParameter, 0.0f);
    run();
    EXPECT_FALSE (crossfader.isFading());

    // "Decay" and "Damping" reach both cores at the next block, without a fade.
    unit.setParameter (Reverb::decayParameter, 0.8f);
    unit.setParameter (Reverb::dampingParameter, 0.2f);
    run();
    EXPECT_FALSE (crossfader.isFading());

    // Both cores have to agree on the parameters that do not fade, so that a later fade changes
    // nothing but what it was started for.
    for (auto* core : { &crossfader.getActive(), &crossfader.getStandby() })
    {
        EXPECT_EQ (core->getParameter (Core::decayParameter), double (0.8f));
        EXPECT_EQ (core->getParameter (Core::dampingParameter), double (0.2f));
    }

    // Two "Time" changes within 500 ms: the second waits for the first fade to finish.
    unit.setParameter (Reverb::timeParameter, normalisedTime (0.5f));
    run();
    EXPECT_TRUE (crossfader.isFading());
    unit.setParameter (Reverb::timeParameter, normalisedTime (0.3f));
    // Starts at one block, because the run that began the fade has already been processed.
    int32 processed = block;

    while (crossfader.isFading())
    {
        run();
        processed += block;
        // The waiting 0.3 must not touch the core that is being faded in. The check also holds
        // after the last pass, when the standby is the old core, which takes over 0.5 at the end
        // of the fade.
        EXPECT_NEAR (crossfader.getStandby().getParameter (Core::timeParameter), 0.5, 1.0e-6);
    }

    EXPECT_EQ (processed, 22528);   // 22050 samples, rounded up to whole blocks
    // The waiting change starts its own fade with the next block, so the position afterwards is
    // exactly one block.
    run();
    EXPECT_TRUE (crossfader.isFading());
    EXPECT_EQ (crossfader.getCrossfadePosition(), block);
    EXPECT_NEAR (crossfader.getStandby().getParameter (Core::timeParameter), 0.3, 1.0e-6);
}

TEST (PlateReverb, FilterFrequenciesFollowTheirCurves)
{
    Reverb unit ("Long Plate Reverb", 44100.0f);
    // No audio is processed between setting and reading, so the designs must follow the parameters
    // at once.
    unit.setParameter (Reverb::hpfFrequencyParameter, 0.5f);
    unit.setParameter (Reverb::lpfFrequencyParameter, 0.5f);
    EXPECT_FLOAT_EQ (unit.getFilters().getHighPassDesign().frequency, 118.0f);
    EXPECT_FLOAT_EQ (unit.getFilters().getLowPassDesign().frequency, 5805.0f);
}

TEST (PlateReverb, PrepareKeepsTheFadeTimeAndSilencesTheCores)
{
    Reverb unit ("Long Plate Reverb", 44100.0f);
    std::vector<double> y;
    runMono (unit, noise (8192), y, 512);

    unit.setSampleRate (48000.0f);
    auto& crossfader = unit.getCrossfader();
    // The fade lasts 500 ms at either rate: 22050 samples at 44.1 kHz, 24000 at 48 kHz.
    EXPECT_EQ (crossfader.getCrossfadeLength(), 24000);

    for (auto* core : { &crossfader.getActive(), &crossfader.getStandby() })
    {
        EXPECT_EQ (core->getSampleRate(), 48000.0f);
        std::vector<double> silence (4096, 0.0), out (4096);
        core->process (silence.data(), out.data(), 4096);

        for (const double s : out)
            ASSERT_EQ (s, 0.0);
    }
}

TEST (PlateReverb, CrossfadedChangesNeverAllocateOnTheAudioThread)
{
    Reverb unit ("Long Plate Reverb", 44100.0f);
    unit.setBlockSize (256);
    std::vector<double> inL = noise (256), inR = noise (256, 2), outL (256), outR (256);
    const auto run = [&] (int32 blocks)
    {
        for (int32 b = 0; b < blocks; ++b)
            unit.processStereoToStereo (inL.data(), inR.data(), outL.data(), outR.data(), 256);
    };

    // "Time" 0.5, then the rate moves to 96 kHz; taking "Time" 1.0 must not grow a line.
    unit.setParameter (Reverb::timeParameter, normalisedTime (0.5f));
    // 100 blocks are 25600 samples, more than the 22050 of the fade, so the change to 0.5 is
    // complete before the rate moves.
    run (100);
    unit.setSampleRate (96000.0f);
    run (2);

    // At 96 kHz a fade takes 48000 samples, and 200 blocks give 51200. The new core is therefore
    // the active one when its length is read below.
    EXPECT_NO_ALLOCATION (unit.setParameter (Reverb::timeParameter, 1.0f), run (200));
    EXPECT_EQ (unit.getCrossfader().getActive().getAllPassLength (7), int32 (std::ceil (96000.0 * double (89.24431f) / 1000.0)));

    EXPECT_NO_ALLOCATION (unit.setParameter (Reverb::preDelayParameter, 1.0f), run (400));
    EXPECT_EQ (unit.getCrossfader().getActive().getPreDelayLine().getDelay(), 19200);

    // Every other parameter, a reset and a block longer than the prepared size.
    std::vector<double> longIn (2000, 0.25), longOutL (2000), longOutR (2000);

    EXPECT_NO_ALLOCATION (
        for (int32 index = 0; index < Reverb::numParameters; ++index)
            unit.setParameter (index, index == Reverb::statusParameter ? 1.0f : 0.7f);
        unit.reset();
        unit.processMonoToStereo (longIn.data(), longOutL.data(), longOutR.data(), 2000);
        run (4));

    for (const double v : longOutL)
        ASSERT_TRUE (std::isfinite (v));
}

TEST (PlateReverb, TailEndsInExactZerosWithoutFlushToZero)
{
    // Has to come before any processing on this thread: with flush-to-zero on, the processor would
    // turn subnormals into zeros by itself and hide what the test looks for.
    const SubnormalsOn subnormals;
    Reverb unit ("Long Plate Reverb", 44100.0f);
    unit.setParameter (Reverb::wetLevelParameter, 1.0f);
    unit.setParameter (Reverb::preModulationDepthParameter, 0.5f);

    std::vector<double> inL = noise (4096), inR = noise (4096, 3), outL (4096), outR (4096);
    bool silent = false;

    // The loop ends at the first fully silent block. Its limit of 1000 blocks is about 93 seconds
    // at 44.1 kHz.
    for (int32 block = 0; block < 1000 && ! silent; ++block)
    {
        unit.processStereoToStereo (inL.data(), inR.data(), outL.data(), outR.data(), 4096);
        // Only the first block carries noise; clearing the inputs after it leaves the tail alone
        // for all later blocks.
        std::fill (inL.begin(), inL.end(), 0.0);
        std::fill (inR.begin(), inR.end(), 0.0);
        silent = true;

        for (size_t i = 0; i < outL.size(); ++i)
        {
            for (const double v : { outL[i], outR[i] })
            {
                // Every output sample on the way down must be zero or a normal number, so the tail
                // has to be cut off before it reaches the subnormal range.
                ASSERT_FALSE (std::fpclassify (v) == FP_SUBNORMAL) << "block " << block;
                silent = silent && v == 0.0;
            }
        }
    }

    EXPECT_TRUE (silent);
}

TEST (PlateReverbStress, EveryParameterMovesWhileTheAudioThreadProcesses)
{
    Reverb unit ("Long Plate Reverb", 44100.0f);
    unit.setBlockSize (128);
    std::atomic<bool> running { true };
    std::atomic<int32> blocks { 0 };

    std::thread audio ([&]
    {
        std::vector<double> inL = noise (128), inR = noise (128, 5), outL (128), outR (128);
        int32 count = 0;

        while (running.load())
        {
            // Every third block is mono to stereo, so both entry points run on the same state
            // while the parameters move.
            if (count % 3 == 0)
                unit.processMonoToStereo (inL.data(), outL.data(), outR.data(), 128);
            else
                unit.processStereoToStereo (inL.data(), inR.data(), outL.data(), outR.data(), 128);

            for (int32 i = 0; i < 128; ++i)
                ASSERT_TRUE (std::isfinite (outL[size_t (i)]) && std::isfinite (outR[size_t (i)]));

            blocks.store (++count);
        }
    });

    // At least 400 rounds, and on until the audio thread has finished 100 blocks, so a late thread
    // start cannot leave the changes without audio to disturb.
    for (int32 i = 0; i < 400 || blocks.load() < 100; ++i)
    {
        for (int32 index = 0; index < Reverb::numParameters; ++index)
        {
            // Spreads the values over 0 to 1 in hundredths without a random generator: i = 3 and
            // index = 2 give 127 % 101 = 26, so 0.26.
            const float v = float ((i * 31 + index * 17) % 101) / 100.0f;
            // The status parameter takes only 0 or 1, and it is 0 in every ninth round, so
            // processing is also switched off and on during the run.
            unit.setParameter (index, index == Reverb::statusParameter ? (i % 9 == 0 ? 0.0f : 1.0f) : v);
        }

        if (i % 50 == 0)
            unit.reset();
    }

    running.store (false);
    // The thread uses the unit and the atomics by reference, so it has to end before they go out
    // of scope.
    audio.join();
}
