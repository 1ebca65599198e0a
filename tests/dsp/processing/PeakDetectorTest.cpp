#include "dsp/processing/PeakDetector.h"

#include "support/AllocationChecker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using Vantor::EnvelopeDetector;
using Vantor::PeakDetector;

namespace
{
    // The level meters' configuration: 200 ms at 44100 Hz, N = 8820 samples.
    PeakDetector<float> makeMeter()
    {
        return PeakDetector<float> (44100.0f, 200.0f);
    }
}

TEST (PeakDetector, MeterCoefficientInSinglePrecision)
{
    const auto meter = makeMeter();
    EXPECT_FLOAT_EQ (meter.getCoefficient(), 1.1336803e-4f);
    EXPECT_EQ (meter.getLevel(), 0.0f);
    EXPECT_EQ (meter.getSampleRate(), 44100.0f);

    // The double instance keeps the exact value.
    const PeakDetector<double> precise (44100.0f, 200.0);
    EXPECT_NEAR (precise.getCoefficient(), 1.0 - std::exp (-1.0 / 8820.0), 1e-15);
}

TEST (PeakDetector, AttackIsInstantReleaseIsOnePole)
{
    auto meter = makeMeter();
    const float c = meter.getCoefficient();

    EXPECT_EQ (meter.process (0.5f), 0.5f);
    EXPECT_EQ (meter.process (0.0f), 0.5f * (1.0f - c));
    EXPECT_EQ (meter.process (0.9f), 0.9f) << "a higher sample is taken at once";

    // A sample below the level pulls it down only by the fraction c of the gap.
    const float before = meter.getLevel();
    EXPECT_FLOAT_EQ (meter.process (0.3f), before + (0.3f - before) * c);
}

TEST (PeakDetector, FallsToOneOverEAfterTheTimeConstant)
{
    struct Case
    {
        float sampleRate, timeMs;
        int samples;   // N = timeMs x sampleRate / 1000
    };

    // Tolerance: single-precision rounding over N steps, 1e-3 relative.
    const Case cases[] { { 44100.0f, 200.0f, 8820 }, { 48000.0f, 10.0f, 480 }, { 96000.0f, 50.0f, 4800 } };

    for (const auto& c : cases)
    {
        PeakDetector<float> meter (c.sampleRate, c.timeMs);
        meter.process (1.0f);

        for (int i = 0; i < c.samples; ++i)
            meter.process (0.0f);

        EXPECT_NEAR (meter.getLevel(), std::exp (-1.0f), 1e-3f * std::exp (-1.0f)) << c.sampleRate << " Hz, " << c.timeMs << " ms";
    }
}

TEST (PeakDetector, SignedAndAbsoluteInputs)
{
    auto meter = makeMeter();
    const float c = meter.getCoefficient();

    // Without the absolute value, -1 lies below the level and is approached slowly.
    EXPECT_FLOAT_EQ (meter.process (-1.0f), -c);

    meter.reset();
    EXPECT_EQ (meter.processAbs (-1.0f), 1.0f);

    // From a reset, any x <= 0 gives x c.
    meter.reset();
    EXPECT_EQ (meter.getLevel(), 0.0f);
    EXPECT_FLOAT_EQ (meter.process (-0.25f), -0.25f * c);
}

TEST (PeakDetector, ProcessWithStateLeavesTheLevelAlone)
{
    auto meter = makeMeter();
    meter.setLevel (0.7f);
    const float c = meter.getCoefficient();

    float state = 0.2f;
    meter.processWithState (0.6f, state);
    EXPECT_EQ (state, 0.6f);
    meter.processWithState (0.1f, state);
    EXPECT_FLOAT_EQ (state, 0.6f + (0.1f - 0.6f) * c);
    EXPECT_EQ (meter.getLevel(), 0.7f);
}

TEST (PeakDetector, BlockEntries)
{
    auto meter = makeMeter();
    const float in[4] { 0.1f, -0.8f, 0.3f, -0.2f };
    float out[4] { 5.0f, 5.0f, 5.0f, 5.0f };

    // n <= 0 touches nothing.
    meter.processBlock (in, out, 0);
    meter.processBlockAbsOut (in, out, -3);
    meter.processBlockAbs (in, -1);
    EXPECT_EQ (out[0], 5.0f);
    EXPECT_EQ (meter.getLevel(), 0.0f);

    EXPECT_NO_ALLOCATION (meter.processBlockAbsOut (in, out, 4));
    EXPECT_EQ (out[0], 0.1f);
    EXPECT_EQ (out[1], 0.8f);
    EXPECT_LT (out[2], 0.8f);
    EXPECT_GT (out[2], 0.79f);

    auto other = makeMeter();
    EXPECT_NO_ALLOCATION (other.processBlockAbs (in, 4));
    EXPECT_EQ (other.getLevel(), out[3]);

    // Without absolute values the negative peak does not register.
    auto signedMeter = makeMeter();
    EXPECT_NO_ALLOCATION (signedMeter.processBlock (in, out, 4));
    EXPECT_EQ (out[0], 0.1f);
    EXPECT_LT (out[1], 0.1f);
}

TEST (PeakDetector, NanInputPoisonsTheLevelUntilReset)
{
    auto meter = makeMeter();
    meter.process (0.5f);
    meter.process (std::numeric_limits<float>::quiet_NaN());
    EXPECT_TRUE (std::isnan (meter.getLevel()));

    meter.setLevel (0.0f);
    EXPECT_EQ (meter.process (0.25f), 0.25f);
}

TEST (EnvelopeDetector, FollowsRisingAndFallingAlike)
{
    EnvelopeDetector<double> follower (44100.0f, 1.0);
    const double c = follower.getCoefficient();
    EXPECT_NEAR (c, 1.0 - std::exp (-1000.0 / 44100.0), 1e-15);

    EXPECT_DOUBLE_EQ (follower.process (1.0), c);
    EXPECT_DOUBLE_EQ (follower.process (0.0), c * (1.0 - c));

    // A zero time constant means no smoothing.
    follower.setSampleRate (0.0f);
    EXPECT_EQ (follower.getCoefficient(), 1.0);
    EXPECT_EQ (follower.process (0.3), 0.3);
}

TEST (PeakDetector, SilentTailEndsAtZeroNotSubnormal)
{
    // Without flush-to-zero the one-pole decay used to stick at a subnormal level for good
    // (level x c rounds to nothing there), so every later sample ran the slow path.
    PeakDetector<float> meter (44100.0f, 200.0f);
    PeakDetector<double> precise (44100.0f, 10.0);
    EnvelopeDetector<double> gate (44100.0f, 1.0);
    float state = 1.0f;
    double gateState = 1.0;

    meter.process (1.0f);
    precise.process (1.0);
    gate.setLevel (1.0);

    // The float meter turns subnormal after about 770 000 samples, the others far sooner.
    EXPECT_NO_ALLOCATION (
        for (int i = 0; i < 1000000; ++i)
        {
            meter.process (0.0f);
            precise.process (0.0);
            gate.process (0.0);
            meter.processWithState (0.0f, state);
            gate.processWithState (0.0, gateState);
        });

    EXPECT_EQ (meter.getLevel(), 0.0f);
    EXPECT_EQ (precise.getLevel(), 0.0);
    EXPECT_EQ (gate.getLevel(), 0.0);
    EXPECT_EQ (state, 0.0f);
    EXPECT_EQ (gateState, 0.0);
}
