/*
 * Checks the LoFi unit, a soft clipper with drive and make-up gain combined with a band-pass
 * filter, by exact values of the clipper and by gains measured on processed sines. setParameter
 * changes drive, make-up and the design at once, while the running filter takes a new design with
 * the next block that has samples. getDesign shows the wanted filter and getFilter the running one
 * with its state, and the tests compare the two. The last test changes parameters on a second
 * thread while blocks are processed.
 */
#include "dsp/effects/LoFi.h"

#include "support/AllocationChecker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <numbers>
#include <random>
#include <thread>
#include <vector>

using namespace Vantor;

namespace
{
    // Applies the parameters first, since a newly built unit stays at drive 1 and make-up 1 until
    // then. Tests that need those neutral values build a LoFi directly.
    struct PreparedLoFi
    {
        explicit PreparedLoFi (float fs = 44100.0f)
            : unit ("LoFi", fs)
        {
            unit.applyAllParameters();
            unit.setSampleRate (fs);
            unit.setBlockSize (512);
        }

        LoFi unit;
    };

    /** Steady-state gain of the unit at frequency f, from a sine of amplitude 0.1 (inside the
        clipper's linear part at drive 1): after half a second of settling, the output is
        demodulated over a whole number of periods. */
    double measuredGain (LoFi& unit, double fs, double f)
    {
        // Clears what an earlier measurement on the same unit left in the filter.
        unit.reset();
        const double amplitude = 0.1;
        const int32 settle = int32 (fs / 2);
        // For 100 Hz at 44.1 kHz this gives 50 periods and 22050 samples. Over whole periods the
        // products with sine and cosine average out cleanly, where a partial period would leave an
        // error in the gain.
        const int32 measure = int32 (std::round (std::round (f / 2) * fs / f));   // ~0.5 s of whole periods
        std::vector<double> signal (size_t (settle + measure));

        for (size_t i = 0; i < signal.size(); ++i)
            signal[i] = amplitude * std::sin (2.0 * std::numbers::pi * f * double (i) / fs);

        for (size_t start = 0; start < signal.size(); start += 512)
            unit.processMonoToMono (signal.data() + start, signal.data() + start, int32 (std::min<size_t> (512, signal.size() - start)));

        double re = 0.0, im = 0.0;

        for (int32 i = settle; i < settle + measure; ++i)
        {
            const double phase = 2.0 * std::numbers::pi * f * double (i) / fs;
            re += signal[size_t (i)] * std::cos (phase);
            im += signal[size_t (i)] * std::sin (phase);
        }

        // A sine of amplitude A correlated with itself over N samples sums to A * N / 2, hence the
        // factor 2 / N. The hypotenuse of both parts removes the phase shift of the filter.
        return 2.0 * std::hypot (re, im) / double (measure) / amplitude;
    }
}

TEST (LoFi, ClipperIsLinearBetweenTheKneesAndSoftBeyond)
{
    LoFi unit ("LoFi", 44100.0f);   // drive 1, make-up 1 until the program is applied

    struct Case
    {
        double in, out;
    };

    // Beyond the knee at 0.25 the values follow (x - 0.0625) / (x + 0.5): 0.4375 / 1 for 0.5 and
    // 0.9375 / 1.5 = 0.625 for 1. Negative input mirrors this.
    const Case cases[] { { 0.2, 0.2 },   { 0.5, 0.4375 },  { 1.0, 0.625 },  { -1.0, -0.625 },
                         { 0.25, 0.25 }, { -0.25, -0.25 }, { -0.5, -0.4375 }, { 0.0, 0.0 } };

    for (const auto& c : cases)
        EXPECT_EQ (unit.clipSample (c.in), c.out) << c.in;

    // Value and slope meet at the knee, and the curve stays below 1.
    const double h = 1e-7;
    // The curve bends just above the knee, which puts the difference quotient about 1.3e-7 below 1
    // for this step, well inside the tolerance.
    EXPECT_NEAR ((unit.clipSample (0.25 + h) - unit.clipSample (0.25)) / h, 1.0, 1e-6);
    EXPECT_LT (unit.clipSample (1e9), 1.0);
    EXPECT_GT (unit.clipSample (-1e9), -1.0);
    // NaN has to come out as NaN and not as a limited value.
    EXPECT_TRUE (std::isnan (unit.clipSample (std::nan (""))));
}

TEST (LoFi, GainSetsDriveAndFallingMakeUp)
{
    struct Case
    {
        float normalised;
        double drive, makeUp;
    };

    // Drive runs linearly from 1 to 40, so 0.5 gives 1 + 19.5 = 20.5. The make-up values are 1 /
    // 1, 3 / 20.5 and 5 / 40. The middle one is divided in single precision, as the exact
    // comparison demands.
    const Case cases[] { { 0.0f, 1.0, 1.0 }, { 0.5f, 20.5, double (3.0f / 20.5f) }, { 1.0f, 40.0, 0.125 } };

    for (const auto& c : cases)
    {
        LoFi unit ("LoFi", 44100.0f);
        unit.setParameter (LoFi::gainParameter, c.normalised);
        EXPECT_EQ (unit.getDrive(), c.drive) << c.normalised;
        EXPECT_EQ (unit.getMakeUpGain(), c.makeUp) << c.normalised;
    }

    LoFi unit ("LoFi", 44100.0f);
    unit.setParameter (LoFi::gainParameter, 1.0f);
    // Drive comes before the curve and make-up after it: 1 becomes 40, the clipper gives 39.9375 /
    // 40.5, about 0.986, and make-up brings that to about 0.123.
    EXPECT_EQ (unit.clipSample (1.0), (40.0 - 0.0625) / 40.5 * 0.125);
    // Driven to 0.2, the sample stays below the knee at 0.25, so only the gain of 40 * 0.125 = 5
    // remains.
    EXPECT_EQ (unit.clipSample (0.005), 0.005 * 40.0 * 0.125) << "inside the knees";
}

TEST (LoFi, BandPassCentreFollowsFrequency)
{
    struct Case
    {
        float normalised;
        double centre;
    };

    // Tolerances: the centre is measured within a semitone each side (gain there ~0.997, well
    // apart from the measurement error); the peak gain is 1 within 2e-3.
    const Case cases[] { { 0.0f, 100.0 }, { 0.5f, 790.0 }, { 1.0f, 7000.0 } };
    const double semitone = std::pow (2.0, 1.0 / 12.0);

    for (const auto& c : cases)
    {
        PreparedLoFi prepared;
        auto& unit = prepared.unit;
        unit.setParameter (LoFi::frequencyParameter, c.normalised);
        EXPECT_NEAR (unit.getDesign().frequency, c.centre, 1e-3 * c.centre);

        const double atCentre = measuredGain (unit, 44100.0, c.centre);
        EXPECT_NEAR (atCentre, 1.0, 2e-3) << c.centre;
        EXPECT_LT (measuredGain (unit, 44100.0, c.centre / semitone), atCentre) << c.centre;
        EXPECT_LT (measuredGain (unit, 44100.0, c.centre * semitone), atCentre) << c.centre;
        EXPECT_LT (measuredGain (unit, 44100.0, c.centre / 4.0), 0.4) << c.centre << ": two octaves below";
    }
}

TEST (LoFi, PrepareRedesignsForTheSameFrequency)
{
    PreparedLoFi prepared;
    auto& unit = prepared.unit;
    const float frequency = unit.getDesign().frequency;

    unit.setSampleRate (48000.0f);
    EXPECT_EQ (unit.getDesign().frequency, frequency);
    EXPECT_EQ (unit.getDesign().sampleRate, 48000.0f);

    std::vector<double> block (64, 0.1);
    // The new design reaches the running filter only when a block is processed, so the coefficient
    // checks below need this call.
    unit.processMonoToMono (block.data(), block.data(), 64);

    // Recomputes the coefficients on a copy at the new sample rate. Exact equality shows that the
    // unit runs the same design and not the one for 44.1 kHz.
    VicanekFilter<double> expected = unit.getDesign();
    expected.design();
    EXPECT_EQ (unit.getFilter().b0, expected.b0);
    EXPECT_EQ (unit.getFilter().a1, expected.a1);
    EXPECT_EQ (unit.getFilter().a2, expected.a2);
    EXPECT_NEAR (measuredGain (unit, 48000.0, frequency), 1.0, 2e-3);
}

TEST (LoFi, EmptyBlockLeavesOutputAndStateAlone)
{
    PreparedLoFi prepared;
    auto& unit = prepared.unit;
    std::vector<double> block (100, 0.7);
    unit.processMonoToMono (block.data(), block.data(), 100);
    // A copy, because a reference would follow the filter and the comparisons below would always
    // hold.
    const VicanekFilter<double> before = unit.getFilter();

    double sentinel = 12.5;
    const double input = 0.3;
    unit.setParameter (LoFi::frequencyParameter, 0.9f);   // not taken by an empty block
    unit.processMonoToMono (&input, &sentinel, 0);

    EXPECT_EQ (sentinel, 12.5);
    EXPECT_EQ (unit.getFilter().x1, before.x1);
    EXPECT_EQ (unit.getFilter().y1, before.y1);
    EXPECT_EQ (unit.getFilter().y2, before.y2);
    // An unchanged b0 shows that the pending frequency has not been taken over.
    EXPECT_EQ (unit.getFilter().b0, before.b0);
}

TEST (LoFi, StatusResetAndInPlaceProcessing)
{
    PreparedLoFi prepared;
    auto& unit = prepared.unit;
    std::vector<double> in (256);

    for (size_t i = 0; i < in.size(); ++i)
        in[i] = 0.6 * std::sin (double (i) * 0.1);

    // In place equals out of place from the same state.
    std::vector<double> out (256), inPlace = in;
    unit.processMonoToMono (in.data(), out.data(), 256);
    // Without this the second run would start from the filter state the first one left, and the
    // outputs would differ.
    unit.reset();
    EXPECT_EQ (unit.getFilter().y1, 0.0);
    unit.processMonoToMono (inPlace.data(), inPlace.data(), 256);
    EXPECT_EQ (inPlace, out);

    // The switch point is 0.5: 0.49 bypasses the unit, and exactly 0.5 further down turns it on
    // again.
    unit.setParameter (LoFi::statusParameter, 0.49f);
    EXPECT_EQ (unit.getState(), Bypassed);
    const double y1 = unit.getFilter().y1;
    unit.processMonoToMono (in.data(), out.data(), 256);
    EXPECT_EQ (out, in);
    EXPECT_EQ (unit.getFilter().y1, y1) << "a bypassed unit keeps its state";

    unit.setParameter (LoFi::statusParameter, 0.5f);
    EXPECT_EQ (unit.getState(), Normal);
}

TEST (LoFi, ProcessingAndParameterChangesAllocateNothing)
{
    PreparedLoFi prepared;
    auto& unit = prepared.unit;
    std::vector<double> buffer (512, 0.3);
    std::vector<float> floats (512, 0.3f);

    EXPECT_NO_ALLOCATION (
        for (int block = 0; block < 8; ++block)
        {
            unit.setParameter (LoFi::gainParameter, 0.1f * float (block));
            unit.setParameter (LoFi::frequencyParameter, 0.12f * float (block));
            // Blocks 2 and 5 run bypassed, so the pass-through path is checked for allocations as
            // well.
            unit.setParameter (LoFi::statusParameter, block % 3 == 2 ? 0.0f : 1.0f);
            unit.processMonoToMono (buffer.data(), buffer.data(), 512);
            unit.processMonoToMono (floats.data(), floats.data(), 512);
            unit.reset();
        });
}

TEST (LoFiStress, BlocksNeverRunAMixtureOfTwoDesigns)
{
    PreparedLoFi prepared;
    auto& unit = prepared.unit;
    std::atomic<bool> done { false };

    std::thread changer ([&]
    {
        // Each thread has its own generator with a fixed seed, so no random state is shared and
        // the sequence of values repeats between runs.
        std::mt19937 rng (5);
        std::uniform_real_distribution<float> value (0.0f, 1.0f);

        for (int i = 0; i < 20000; ++i)
            unit.setParameter (int32 (i % LoFi::numParameters), i % 3 == 0 ? 1.0f : value (rng));

        done.store (true, std::memory_order_release);
    });

    std::mt19937 rng (3);
    std::uniform_real_distribution<double> sample (-1.0, 1.0);
    std::vector<double> block (128);
    int64 mixtures = 0, notFinite = 0, blocks = 0;

    // Continues until the other thread has made its 20000 changes, and for at least 100 blocks if
    // that thread finishes early.
    while (! done.load (std::memory_order_acquire) || blocks < 100)
    {
        for (auto& x : block)
            x = sample (rng);

        unit.processMonoToMono (block.data(), block.data(), 128);
        ++blocks;

        for (const double y : block)
            notFinite += std::isfinite (y) ? 0 : 1;

        // The coefficients in use are exactly the design of the frequency they carry.
        VicanekFilter<double> check = unit.getFilter();
        check.design();
        const auto& used = unit.getFilter();
        // One differing coefficient is enough, and a block counts once however many differ.
        mixtures += (check.a1 != used.a1 || check.a2 != used.a2 || check.b0 != used.b0
                     || check.b1 != used.b1 || check.b2 != used.b2) ? 1 : 0;
    }

    changer.join();
    EXPECT_EQ (notFinite, 0);
    EXPECT_EQ (mixtures, 0);
}
