/*
 * Checks the functions that step the amplifier and cabinet selections and turn levels, mix, meter
 * and tuner values into texts or control positions. The functions are called directly with plain
 * values, so no processor or component is built and the tests share no state or order. The
 * stepping tests run tables of cases that also cover both ends of each ring.
 */
#include "plugin/views/MixerFooterReadouts.h"

#include "plugin/processor/QVLZantheraKVAudioProcessor.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
    using namespace MixerFooterReadouts;

    TEST (MixerFooterReadouts, AmplifierStepsAroundTheRingOfThree)
    {
        struct Case { float value; bool next; float expected; };
        // The ring's stops are the centres of three equal parts of 0 to 1: 1/6, 3/6 and 5/6. The
        // end values act as the stop of the part they lie in, so 0.0 steps like 0.1667 and 1.0
        // like 0.8333.
        const Case cases[] = {
            { 0.0f, true, 0.5f },        { 0.0f, false, 0.8333334f },
            { 0.16666667f, true, 0.5f }, { 0.16666667f, false, 0.8333334f },
            { 0.5f, true, 0.8333334f },  { 0.5f, false, 0.16666667f },
            { 0.8333334f, true, 0.16666667f }, { 0.8333334f, false, 0.5f },
            { 1.0f, true, 0.16666667f }, { 1.0f, false, 0.5f },
        };

        for (const auto& c : cases)
            EXPECT_FLOAT_EQ (amplifierStep (c.value, c.next), c.expected) << c.value << (c.next ? " next" : " previous");

        EXPECT_EQ (QVLZantheraKVAudioProcessor::cabinetFollowingAmplifier (0.5f).getName().toByteString(), "Cab 2");
        EXPECT_EQ (QVLZantheraKVAudioProcessor::cabinetFollowingAmplifier (1.0f).getName().toByteString(), "Cab 3");
    }

    TEST (MixerFooterReadouts, CabinetRingOfTwentyAndTheImpulseResponse)
    {
        struct Case { bool onImpulseResponse; const char* name; bool next; CabinetStep expected; };
        // A name without a number counts as 0: forward gives 0 + 1, "Cab 1", and back wraps to
        // "Cab 20".
        const Case cases[] = {
            { false, "Cab 20", true, { true, {} } },        // next after the last: the impulse response, name kept
            { true, "Cab 20", true, { false, "Cab 1" } },
            { false, "Cab 1", false, { true, {} } },        // previous before the first
            { true, "Cab 1", false, { false, "Cab 20" } },
            { false, "Cab 7", true, { false, "Cab 8" } },
            { false, "Cab 7", false, { false, "Cab 6" } },
            { false, "", true, { false, "Cab 1" } },
            { false, "", false, { false, "Cab 20" } },
            { false, "Cabinet", true, { false, "Cab 1" } },
            { false, "Cab 25", true, { false, "Cab 1" } },  // above the ring: forward to the first,
            { false, "Cab 25", false, { false, "Cab 24" } }, // back to the number minus one
        };

        for (const auto& c : cases)
            EXPECT_EQ (cabinetStep (c.onImpulseResponse, c.name, 20, c.next), c.expected)
                << c.name << (c.onImpulseResponse ? " on IR" : "") << (c.next ? " next" : " previous");
    }

    TEST (MixerFooterReadouts, Texts)
    {
        EXPECT_EQ (chainLevelText (0.0f), juce::String (-std::numeric_limits<double>::infinity(), 1) + " dB");
        EXPECT_EQ (chainLevelText (0.0f), "-inf dB");
        EXPECT_EQ (chainLevelText (0.5f), "0.0 dB");
        EXPECT_EQ (ioLevelText (5.0), "0.0 dB");
        EXPECT_EQ (ioLevelText (10.0), "6.0 dB");
        // The A share is cut, not rounded, and B is the rest to 100: 99.9 gives 99 and 1, so the
        // two still add up.
        EXPECT_EQ (mixText (0.999), "99% A / 1% B");
        EXPECT_EQ (mixText (1.0), "100% A / 0% B");
        EXPECT_EQ (mixText (0.0), "0% A / 100% B");
        EXPECT_EQ (mixText (0.5), "50% A / 50% B");
    }

    TEST (MixerFooterReadouts, MetersAndTunerMarks)
    {
        const float nan = std::numeric_limits<float>::quiet_NaN();
        EXPECT_DOUBLE_EQ (meterValue (0.0f, false), 10.0);
        EXPECT_DOUBLE_EQ (meterValue (1.0f, false), 0.0);
        EXPECT_DOUBLE_EQ (meterValue (2.0f, true), 0.0);
        // With the flag set the level is halved before it is scaled, which is why 2.0 above
        // reaches the same 0.0 as an unhalved 1.0.
        EXPECT_DOUBLE_EQ (meterValue (1.0f, true), meterValue (0.5f, false));
        EXPECT_DOUBLE_EQ (meterValue (nan, true), 10.0);
        // Infinity reads as silence, 10.0, like NaN, and not as full level.
        EXPECT_DOUBLE_EQ (meterValue (std::numeric_limits<float>::infinity(), false), 10.0);

        EXPECT_TRUE (tunerMarksShown (0.45));
        EXPECT_TRUE (tunerMarksShown (0.55));
        EXPECT_FALSE (tunerMarksShown (0.4));
        EXPECT_FALSE (tunerMarksShown (0.6));
        // The marks run backwards over the shown range, by (0.55 - x) * 100: 0.45 gives 10, 0.5
        // gives 5.
        EXPECT_NEAR (tunerMarksValue (0.45), 10.0, 1e-9);
        EXPECT_NEAR (tunerMarksValue (0.5), 5.0, 1e-9);
        EXPECT_NEAR (tunerMarksValue (0.55), 0.0, 1e-9);
        EXPECT_EQ (tunerDeviation (std::nan ("")), 0.0);
    }
}
