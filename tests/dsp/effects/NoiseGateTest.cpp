/*
 * Checks a sample-by-sample noise gate at two levels: the bare Gate<double>, whose gain is
 * compared with a recurrence worked out in the tests, and the NoiseGate unit that drives it from
 * normalised parameters. The gate tests read getGain() as the gain of the sample just processed,
 * so the order of processSample() calls matters. The unit tests change parameters, rate or status
 * and compare the processed output or the values that getGate() reports. The last two run whole
 * blocks, one under an allocation check and one against a second thread that moves the parameters.
 */
#include "dsp/effects/NoiseGate.h"

#include "support/AllocationChecker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <random>
#include <thread>
#include <vector>

#if defined(__SSE__)
    #include <xmmintrin.h>
#endif

using namespace Vantor;

namespace
{
    /** The gain opens to exactly 1: with the fastest attack the remaining gap rounds away. */
    void openFully (Gate<double>& gate)
    {
        gate.setThreshold (-90.0);
        gate.setAttack (0.01);

        // The coefficient is about 0.896, so the gap to 1 shrinks to roughly 0.104 of itself per
        // sample and falls below half a rounding step after some 17 samples. The bound of 1000
        // ends the loop if the gain never gets there.
        for (int i = 0; i < 1000 && gate.getGain() != 1.0; ++i)
            gate.processSample (0.5);

        ASSERT_EQ (gate.getGain(), 1.0);
    }

    /** A unit with its program applied, as the owner leaves it. */
    struct PreparedGate
    {
        explicit PreparedGate (float fs = 44100.0f)
            : unit ("Noise Gate", fs)
        {
            // The parameters come first because a new unit leaves the gate on its own settings.
            // The rate follows and turns the times just set into coefficients for fs.
            unit.applyAllParameters();
            unit.setSampleRate (fs);
            unit.setBlockSize (512);
        }

        NoiseGate unit;
    };
}

TEST (Gate, CoefficientsFollowTimeAndRate)
{
    struct Case
    {
        double ms, coefficient;
    };

    // Tolerance: 1e-15 relative (double precision of the exponential).
    const Case at44100[] { { 0.01, 0.8964368488331759 },
                           { 5.0, 0.004524879139899407 },
                           { 10.0, 0.002265004693079553 },
                           { 100.0, 0.00022673166210529505 },
                           { 200.0, 0.00011337225768703885 } };

    Gate<double> gate;
    EXPECT_NEAR (gate.getAttackCoefficient(), 0.0022650046930795531, 1e-15 * 0.0022650046930795531) << "fresh: 10 ms";
    EXPECT_NEAR (gate.getDecayCoefficient(), 0.00022673166210529505, 1e-15 * 0.00022673166210529505) << "fresh: 100 ms";
    EXPECT_EQ (gate.getGain(), 0.0) << "a fresh gate starts closed";

    // The coefficient is 1 - exp (-1000 / (ms x rate)). For 0.01 ms at 44100 Hz the exponent is
    // -1000 / 441 = -2.2676, which gives 1 - 0.10356 = 0.89644.
    for (const auto& c : at44100)
    {
        gate.setAttackAndDecay (c.ms, c.ms);
        EXPECT_NEAR (gate.getAttackCoefficient(), c.coefficient, 1e-15 * c.coefficient) << c.ms << " ms";
        EXPECT_NEAR (gate.getDecayCoefficient(), c.coefficient, 1e-15 * c.coefficient) << c.ms << " ms";
        EXPECT_EQ (gate.getAttack(), c.ms);
        EXPECT_EQ (gate.getDecay(), c.ms);
    }

    // A new rate changes the coefficients, never the times.
    gate.setAttackAndDecay (5.0, 50.0);
    gate.setSampleRate (96000.0f);
    EXPECT_EQ (gate.getAttack(), 5.0);
    EXPECT_EQ (gate.getDecay(), 50.0);
    EXPECT_DOUBLE_EQ (gate.getAttackCoefficient(), 1.0 - std::exp (-1000.0 / (5.0 * 96000.0)));
    EXPECT_DOUBLE_EQ (gate.getDecayCoefficient(), 1.0 - std::exp (-1000.0 / (50.0 * 96000.0)));
}

TEST (Gate, OpensWithTheAttackCoefficientAndClosesWithTheDecayCoefficient)
{
    Gate<double> gate;
    gate.setThreshold (-54.0);
    gate.setAttack (5.0);
    // The threshold is an amplitude in decibels: 10^(-54 / 20) = 10^-2.7, about 0.002. So 1.0 and
    // -0.5 below count as loud and 0.001 as quiet.
    EXPECT_DOUBLE_EQ (gate.getLinearThreshold(), std::pow (10.0, -2.7));
    EXPECT_EQ (gate.getThreshold(), -54.0);

    // The gain moves before it is applied: from 0 it steps to 0 + (1 - 0) x c, so a sample of 1.0
    // returns the coefficient itself and not 0.
    EXPECT_NEAR (gate.processSample (1.0), 0.004524879139899407, 1e-18);

    // The gain rises towards 1 by the attack coefficient per sample and scales the sample.
    const double c = gate.getAttackCoefficient();
    double expected = gate.getGain();

    for (int i = 0; i < 100; ++i)
    {
        expected += (1.0 - expected) * c;
        // The comparison is exact, so the recurrence must keep the gate's order of operations. The
        // negative sample also shows that the level is judged by magnitude.
        EXPECT_EQ (gate.processSample (-0.5), -0.5 * expected);
    }

    // Below the threshold the gain falls by the decay coefficient.
    const double d = gate.getDecayCoefficient();
    expected += (0.0 - expected) * d;
    EXPECT_EQ (gate.processSample (0.001), 0.001 * expected);
}

// 0 dB is exactly 1.0 as an amplitude, so samples of magnitude 1 lie on the boundary without
// rounding. Opening takes a strictly greater magnitude; a test with >= would raise the gain on the
// first sample.
TEST (Gate, SampleExactlyAtTheThresholdDoesNotOpen)
{
    Gate<double> gate;
    gate.setThreshold (0.0);

    for (const double x : { 1.0, -1.0, 1.0, -1.0 })
        EXPECT_EQ (gate.processSample (x), 0.0);

    EXPECT_EQ (gate.getGain(), 0.0);
    EXPECT_GT (gate.processSample (1.0000001), 0.0) << "just above full scale opens";
}

TEST (Gate, OneMillisecondDecayFallsBelowOneThousandthAfter305Samples)
{
    Gate<double> gate;
    openFully (gate);
    gate.setDecay (1.0);

    // A silent sample multiplies the gain by exp (-1 / 44.1), which is 1 ms at 44100 Hz. The gain
    // reaches 0.001 after ln (1000) x 44.1 = 304.6 samples: 304 is still above it, 305 is below.
    // The output is 0 whatever the gain, so getGain() has to be read instead.
    for (int i = 1; i <= 305; ++i)
    {
        EXPECT_EQ (gate.processSample (0.0), 0.0);

        if (i == 304)
        {
            EXPECT_GE (gate.getGain(), 0.001);
        }
    }

    EXPECT_LT (gate.getGain(), 0.001);
}

TEST (Gate, NaNSampleGivesNaNOutputAndClosesTowardsZero)
{
    Gate<double> gate;
    openFully (gate);
    gate.setDecay (1.0);

    // Comparisons with NaN are false, so the sample counts as not above the threshold and takes
    // the decay path, from 1 to 1 - d. NaN passes into the output by multiplication but must stay
    // out of the gain, which carries over to later samples.
    EXPECT_TRUE (std::isnan (gate.processSample (std::numeric_limits<double>::quiet_NaN())));
    EXPECT_DOUBLE_EQ (gate.getGain(), 1.0 - gate.getDecayCoefficient());
    const double y = gate.processSample (0.5);
    EXPECT_EQ (y, 0.5 * gate.getGain()) << "the next sample is processed normally";
    EXPECT_GT (gate.getGain(), 1.0 - gate.getDecayCoefficient());
}

TEST (Gate, GainInLongSilenceEndsAtZeroAndIsNeverSubnormal)
{
#if defined(__SSE__)
    // The point is the behaviour without flush-to-zero and denormals-are-zero.
    ASSERT_EQ (_mm_getcsr() & 0x8040u, 0u);
#endif

    Gate<double> gate;
    openFully (gate);
    gate.setDecay (200.0);   // the slowest decay the unit offers

    const int64 tenMinutes = int64 (600) * 44100;
    int64 subnormal = 0;

    // The gain follows exp (-n / 8820) and would leave the normal range after about 708.4 x 8820 =
    // 6.25 million samples, some 142 s. Further down gain x coefficient rounds to zero and the
    // gain would stay stuck at a subnormal. Ten minutes therefore cover the whole descent and the
    // required end at exact zero.
    for (int64 i = 0; i < tenMinutes; ++i)
    {
        gate.processSample (0.0);
        const double g = gate.getGain();
        subnormal += (g != 0.0 && g < std::numeric_limits<double>::min()) ? 1 : 0;
    }

    EXPECT_EQ (subnormal, 0);
    EXPECT_EQ (gate.getGain(), 0.0);
}

TEST (NoiseGate, ParametersReachTheGate)
{
    // 48000 Hz differs from the gate's own 44100 Hz, so the rate check below can tell that the
    // constructor has not yet passed its rate on.
    NoiseGate unit ("Noise Gate", 48000.0f);
    EXPECT_EQ (unit.getNumParameters(), 4);

    // Until the owner applies them, the gate keeps its own initial settings.
    EXPECT_EQ (unit.getGate().getThreshold(), 0.0);
    EXPECT_EQ (unit.getGate().getAttack(), 10.0);
    EXPECT_EQ (unit.getGate().getAttackDetector().getSampleRate(), 44100.0f);

    unit.applyAllParameters();

    struct Case
    {
        const char* name;
        int32 index;
        float defaultValue;
        double unitValue;
    };

    // Tolerance: the unit values are computed in single precision.
    const Case defaults[] { { "Status", NoiseGate::statusParameter, 1.0f, 1.0 },
                            { "Threshold", NoiseGate::thresholdParameter, 0.4f, -54.0 },
                            { "Attack", NoiseGate::attackParameter, 0.1f, 5.009 },
                            { "Decay", NoiseGate::decayParameter, 0.25f, 50.75 } };

    // The expected values lie on straight lines over the parameter: -90 + 90 x 0.4 = -54 dB, 0.01
    // + 49.99 x 0.1 = 5.009 ms and 1 + 199 x 0.25 = 50.75 ms.
    for (const auto& c : defaults)
    {
        EXPECT_EQ (unit.getParameterDefinition (c.index).name, String (c.name));
        EXPECT_EQ (unit.getParameterDefault (c.index), c.defaultValue) << c.name;
        EXPECT_NEAR (unit.getParameterUnitValue (c.index), c.unitValue, 1e-5) << c.name;
    }

    EXPECT_NEAR (unit.getGate().getThreshold(), -54.0, 1e-5);
    EXPECT_NEAR (unit.getGate().getAttack(), 5.009, 1e-5);
    EXPECT_NEAR (unit.getGate().getDecay(), 50.75, 1e-5);

    // From here a single setParameter() must reach the gate at once, with no block processed in
    // between. The values are the ends of the three ranges.
    unit.setParameter (NoiseGate::thresholdParameter, 1.0f);
    unit.setParameter (NoiseGate::attackParameter, 0.0f);
    unit.setParameter (NoiseGate::decayParameter, 1.0f);
    EXPECT_EQ (unit.getGate().getThreshold(), 0.0);
    EXPECT_EQ (unit.getGate().getLinearThreshold(), 1.0);
    EXPECT_NEAR (unit.getGate().getAttack(), 0.01, 1e-8);
    EXPECT_EQ (unit.getGate().getDecay(), 200.0);
}

TEST (NoiseGate, PrepareKeepsTheTimesInMilliseconds)
{
    PreparedGate prepared (44100.0f);
    auto& unit = prepared.unit;
    const double attack = unit.getGate().getAttack(), decay = unit.getGate().getDecay();

    unit.setSampleRate (96000.0f);
    EXPECT_EQ (unit.getGate().getAttack(), attack);
    EXPECT_EQ (unit.getGate().getDecay(), decay);
    EXPECT_DOUBLE_EQ (unit.getGate().getAttackCoefficient(), 1.0 - std::exp (-1000.0 / (attack * 96000.0)));
    EXPECT_DOUBLE_EQ (unit.getGate().getDecayCoefficient(), 1.0 - std::exp (-1000.0 / (decay * 96000.0)));
}

TEST (NoiseGate, StatusBypassesBelowOneHalf)
{
    struct Case
    {
        float status;
        bool processes;
    };

    const Case cases[] { { 0.49f, false }, { 0.5f, true }, { 0.0f, false }, { 1.0f, true } };

    for (const auto& c : cases)
    {
        // A new unit per case starts with gain 0, which the gain check at the end of the loop
        // depends on.
        PreparedGate prepared;
        auto& unit = prepared.unit;
        unit.setParameter (NoiseGate::statusParameter, c.status);
        EXPECT_EQ (unit.getState(), c.processes ? Normal : Bypassed) << c.status;

        const std::vector<double> in { 0.5, -0.25, 0.125, 0.0001 };
        // 99.0 does not occur in the input, so a bypassed unit that left the output unwritten
        // would fail the comparison.
        std::vector<double> out (in.size(), 99.0);
        unit.processMonoToMono (in.data(), out.data(), int32 (in.size()));

        if (c.processes)
            EXPECT_LT (std::abs (out[0]), 0.5) << "a closed gate opens over several samples";
        else
            EXPECT_EQ (out, in) << c.status;

        EXPECT_EQ (unit.getGate().getGain() > 0.0, c.processes) << "a bypassed gate does not run";
    }
}

TEST (NoiseGate, ResetClosesTheGate)
{
    PreparedGate prepared;
    auto& unit = prepared.unit;
    std::vector<double> loud (2048, 0.8);
    // With the default attack of about 5 ms, or 221 samples, 2048 samples are some 9.3 time
    // constants and leave a gap to 1 of about 1e-4. Input and output are the same buffer.
    unit.processMonoToMono (loud.data(), loud.data(), int32 (loud.size()));
    ASSERT_GT (unit.getGate().getGain(), 0.99);

    unit.reset();
    EXPECT_EQ (unit.getGate().getGain(), 0.0);
    EXPECT_EQ (unit.getParameter (NoiseGate::thresholdParameter), 0.4f) << "parameters stay";
}

TEST (NoiseGate, ProcessingAndParameterChangesAllocateNothing)
{
    PreparedGate prepared;
    auto& unit = prepared.unit;
    std::vector<double> buffer (512, 0.3);
    std::vector<float> floats (512, 0.3f);

    EXPECT_NO_ALLOCATION (
        for (int block = 0; block < 8; ++block)
        {
            unit.setParameter (NoiseGate::thresholdParameter, 0.1f * float (block));
            unit.setParameter (NoiseGate::attackParameter, 0.05f * float (block));
            unit.setParameter (NoiseGate::decayParameter, 0.1f * float (block));
            // Blocks 2 and 5 run bypassed, so the check covers both paths and the switch back. The
            // buffers are created before the macro because their own allocation would count.
            unit.setParameter (NoiseGate::statusParameter, block % 3 == 2 ? 0.0f : 1.0f);
            unit.processMonoToMono (buffer.data(), buffer.data(), 512);
            unit.processMonoToMono (floats.data(), floats.data(), 512);
            unit.reset();
        });
}

TEST (NoiseGateStress, ParametersChangeWhileProcessing)
{
    PreparedGate prepared;
    auto& unit = prepared.unit;
    std::atomic<bool> done { false };

    std::thread changer ([&]
    {
        std::mt19937 rng (7);
        std::uniform_real_distribution<float> value (0.0f, 1.0f);

        // The index walks through the parameters in turn. The fixed seed repeats the values from
        // run to run, but not how the two threads interleave.
        for (int i = 0; i < 20000; ++i)
            unit.setParameter (int32 (i % NoiseGate::numParameters), value (rng));

        done.store (true, std::memory_order_release);
    });

    std::mt19937 rng (11);
    std::uniform_real_distribution<double> sample (-1.0, 1.0);
    std::vector<double> in (256), out (256);
    int64 louder = 0, blocks = 0;

    // At least 100 blocks run even when the changer finishes first.
    while (! done.load (std::memory_order_acquire) || blocks < 100)
    {
        for (auto& x : in)
            x = sample (rng);

        unit.processMonoToMono (in.data(), out.data(), 256);
        ++blocks;

        // The gain never leaves 0..1, so the gate can only attenuate.
        for (size_t i = 0; i < in.size(); ++i)
            louder += std::abs (out[i]) > std::abs (in[i]) ? 1 : 0;
    }

    // After the join no other thread touches the unit, and the blocks ran on this thread, so the
    // gain can be read directly.
    changer.join();
    EXPECT_EQ (louder, 0);
    EXPECT_GE (unit.getGate().getGain(), 0.0);
    EXPECT_LE (unit.getGate().getGain(), 1.0);
}
