/*
 * Checks the functions that turn levels, tuner readings and control positions into meter values,
 * strip frames, texts and the next amplifier or cabinet. They are called without a component or a
 * processor instance, so the tests are tables walked in a loop or short lists of direct
 * comparisons. Meter, needle and marks values share a scale of 0 to 10, which a helper converts to
 * frames. Input such as NaN, infinity or an unusable cabinet name is included, because a readout
 * must still give a result that can be drawn.
 */
#include "plugin/views/FooterReadouts.h"

#include "plugin/processor/QVLZantheraKVAudioProcessor.h"

#include "plugin/controls/FilmStripKnob.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Vantor::FooterReadouts;

namespace
{
    constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
    constexpr double infinity = std::numeric_limits<double>::infinity();

    // The readouts work on 0 to 10 while frameIndexFor is given a share of the whole, so 5.0 asks
    // for the frame at 0.5.
    int frameOf (double value, int frames, bool inverted)
    {
        return Vantor::FilmStripKnob::frameIndexFor (value / 10.0, frames, inverted);
    }
}

// The scale runs backwards, from 10 at silence to 0 at full level, and is not linear: an output
// level of 0.1 already gives 5.0. The input side reads like an output of half the level, so 0.2 in
// equals 0.1 out.
TEST (FooterReadouts, MeterValuesAndFrames)
{
    // Level, input side, value (tolerance 1e-9), frame of the inverted 12-frame strip.
    struct Case { double level; bool input; double value; int frame; };
    // Levels above full stay at 0.0 and negative ones at 10.0. NaN and both infinities count as
    // silence, so they do not light the meter.
    const Case cases[] {
        { 0.0, false, 10.0, 0 },  { 0.1, false, 5.0, 5 },   { 1.0, false, 0.0, 11 },  { 3.0, false, 0.0, 11 },
        { 0.2, true, 5.0, 5 },    { 1.0, true, 1.0, 10 },   { 2.0, true, 0.0, 11 },   { -0.5, false, 10.0, 0 },
        { notANumber, true, 10.0, 0 },   { infinity, false, 10.0, 0 },  { -infinity, true, 10.0, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::Message() << c.level << (c.input ? " in" : " out"));
        const double value = meterValue (c.level, c.input);
        EXPECT_NEAR (value, c.value, 1.0e-9);
        EXPECT_EQ (frameOf (value, 12, true), c.frame);
    }
}

// The needle is the deviation times 10, held within 0 to 10. Infinity gives 0 like NaN, and not 10
// like the merely too large 1.5.
TEST (FooterReadouts, TunerNeedleAndMarks)
{
    // Deviation, needle value, marks shown, marks frame of the 10-frame strip.
    struct Case { double deviation; double needle; bool marks; int marksFrame; };
    // The marks show from 0.45 to 0.55, both ends included, while their value falls from 10 to 0.
    // At 0.525 a quarter of that span is left, so the value is 2.5 and the frame 2.
    const Case cases[] {
        { 0.0, 0.0, false, 0 },  { 0.5, 5.0, true, 5 },   { 1.0, 10.0, false, 0 }, { 0.45, 4.5, true, 9 },
        { 0.55, 5.5, true, 0 },  { 0.449, 4.49, false, 0 }, { 0.551, 5.51, false, 0 }, { 0.525, 5.25, true, 2 },
        { -0.2, 0.0, false, 0 }, { 1.5, 10.0, false, 0 }, { notANumber, 0.0, false, 0 },  { infinity, 0.0, false, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.deviation);
        EXPECT_NEAR (tunerNeedleValue (c.deviation), c.needle, 1.0e-9);
        EXPECT_EQ (tunerMarksShown (c.deviation), c.marks);
        if (c.marks)
        {
            EXPECT_EQ (frameOf (tunerMarksValue (c.deviation), 10, false), c.marksFrame);
        }
        // Checked for hidden marks too. Both comparisons are false for NaN, so this also proves
        // that a NaN deviation does not pass through.
        const double marks = tunerMarksValue (c.deviation);
        EXPECT_TRUE (marks >= 0.0 && marks <= 10.0);
    }

    EXPECT_EQ (frameOf (tunerNeedleValue (0.5), 69, false), 34);
    EXPECT_EQ (frameOf (tunerNeedleValue (1.0), 69, false), 68);
    // Note images are numbered 0 to 11; a number outside falls back to image 0.
    for (int k : { -1, 0, 7, 11, 12 })
        EXPECT_EQ (noteImageIndex (k), k >= 0 && k < 12 ? k : 0) << k;
}

TEST (FooterReadouts, TextsAndChoices)
{
    // levelText takes a position from 0 to 10 with 0 dB at 5, so 2.5 is half the gain, about -6
    // dB. thresholdText takes a share from 0 to 1 and moves evenly through the given range.
    const Vantor::ParameterRange gateRange { -90.0f, 0.0f };
    EXPECT_EQ (levelText (0.0), "-inf dB");
    EXPECT_EQ (levelText (5.0), "0.0 dB");
    EXPECT_EQ (levelText (10.0), "6.0 dB");
    EXPECT_EQ (levelText (2.5), "-6.0 dB");
    EXPECT_EQ (thresholdText (0.0, gateRange), "-90.0 dB");
    EXPECT_EQ (thresholdText (1.0, gateRange), "0.0 dB");
    EXPECT_EQ (thresholdText (0.5, gateRange), "-45.0 dB");

    // Value, choice, cabinet.
    struct Case { double value; int choice; const char* cabinet; };
    // The choices are equal thirds: 0.333 is still in the first, 0.334 in the second. Values
    // outside 0 to 1 go to the nearest end, and NaN goes to the first choice.
    const Case cases[] {
        { 0.0, 0, "Cab 1" }, { 0.167, 0, "Cab 1" }, { 0.333, 0, "Cab 1" }, { 0.334, 1, "Cab 2" }, { 0.5, 1, "Cab 2" },
        { 0.667, 2, "Cab 3" }, { 1.0, 2, "Cab 3" }, { -1.0, 0, "Cab 1" }, { notANumber, 0, "Cab 1" }, { 7.0, 2, "Cab 3" },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (amplifierChoiceOf (c.value), c.choice) << c.value;
        // The views ask the processor for the cabinet that goes with the amplifier.
        EXPECT_EQ (QVLZantheraKVAudioProcessor::cabinetFollowingAmplifier (static_cast<float> (c.value)).getName().toByteString(), c.cabinet) << c.value;
    }
    // A choice turned into a value must come back as the same choice. The value is the middle of
    // its third: (1 + 0.5) / 3 = 0.5 for the second.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (amplifierChoiceOf (amplifierChoiceValue (i)), i);
    EXPECT_FLOAT_EQ (amplifierChoiceValue (1), 0.5f);
}

// The mixer footer's own steps and texts, and the shared rules under its inputs.
TEST (FooterReadouts, MixerAmplifierStepsAroundTheRingOfThree)
{
    // These are the results before a host parameter rounds them to 0.833 or 0.167. A value off
    // centre still lands on a middle: 1.0 is the third amplifier, and next gives 0.16666667.
    struct Case { float value; bool next; float expected; };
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

TEST (FooterReadouts, MixerCabinetRingOfTwentyAndTheImpulseResponse)
{
    // expected says whether the impulse response is on and which cabinet follows; an empty name
    // there means that the old one is kept.
    struct Case { bool onImpulseResponse; const char* name; bool next; CabinetStep expected; };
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

TEST (FooterReadouts, MixerTexts)
{
    // Position 0 is minus infinity in decibels. This line ties the text to JUCE's own rendering of
    // that value, the next one to the actual letters.
    EXPECT_EQ (chainLevelText (0.0f), juce::String (-std::numeric_limits<double>::infinity(), 1) + " dB");
    EXPECT_EQ (chainLevelText (0.0f), "-inf dB");
    // Here the position runs from 0 to 1, so 0.5 is the same point as 5.0 in levelText.
    EXPECT_EQ (chainLevelText (0.5f), "0.0 dB");
    EXPECT_EQ (levelText (5.0), "0.0 dB");
    EXPECT_EQ (levelText (10.0), "6.0 dB");
    // Cut off, not rounded: 99.9 gives 99, and B is 100 minus that, so the shares add up to 100.
    EXPECT_EQ (mixText (0.999), "99% A / 1% B");
    EXPECT_EQ (mixText (1.0), "100% A / 0% B");
    EXPECT_EQ (mixText (0.0), "0% A / 100% B");
    EXPECT_EQ (mixText (0.5), "50% A / 50% B");
}

TEST (FooterReadouts, MixerMetersAndTunerMarks)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_DOUBLE_EQ (meterValue (0.0f, false), 10.0);
    EXPECT_DOUBLE_EQ (meterValue (1.0f, false), 0.0);
    EXPECT_DOUBLE_EQ (meterValue (2.0f, true), 0.0);
    EXPECT_DOUBLE_EQ (meterValue (1.0f, true), meterValue (0.5f, false));
    EXPECT_DOUBLE_EQ (meterValue (nan, true), 10.0);
    EXPECT_DOUBLE_EQ (meterValue (std::numeric_limits<float>::infinity(), false), 10.0);

    EXPECT_TRUE (tunerMarksShown (0.45));
    EXPECT_TRUE (tunerMarksShown (0.55));
    EXPECT_FALSE (tunerMarksShown (0.4));
    EXPECT_FALSE (tunerMarksShown (0.6));
    EXPECT_NEAR (tunerMarksValue (0.45), 10.0, 1e-9);
    EXPECT_NEAR (tunerMarksValue (0.5), 5.0, 1e-9);
    EXPECT_NEAR (tunerMarksValue (0.55), 0.0, 1e-9);
    EXPECT_EQ (tunerNeedleValue (std::nan ("")), 0.0);
}
