#include "plugin/views/FooterReadouts.h"

#include "plugin/processor/QVLZantheraKVAudioProcessor.h"

#include "plugin/controls/FilmStripKnob.h"

#include <gtest/gtest.h>

#include <limits>

using namespace Vantor::FooterReadouts;

namespace
{
    constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
    constexpr double infinity = std::numeric_limits<double>::infinity();

    int frameOf (double value, int frames, bool inverted)
    {
        return Vantor::FilmStripKnob::frameIndexFor (value / 10.0, frames, inverted);
    }
}

TEST (FooterReadouts, MeterValuesAndFrames)
{
    // Level, input side, value (tolerance 1e-9), frame of the inverted 12-frame strip.
    struct Case { double level; bool input; double value; int frame; };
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

TEST (FooterReadouts, TunerNeedleAndMarks)
{
    // Deviation, needle value, marks shown, marks frame of the 10-frame strip.
    struct Case { double deviation; double needle; bool marks; int marksFrame; };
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
        const double marks = tunerMarksValue (c.deviation);
        EXPECT_TRUE (marks >= 0.0 && marks <= 10.0);
    }

    EXPECT_EQ (frameOf (tunerNeedleValue (0.5), 69, false), 34);
    EXPECT_EQ (frameOf (tunerNeedleValue (1.0), 69, false), 68);
    for (int k : { -1, 0, 7, 11, 12 })
        EXPECT_EQ (noteImageIndex (k), k >= 0 && k < 12 ? k : 0) << k;
}

TEST (FooterReadouts, TextsAndChoices)
{
    EXPECT_EQ (levelText (0.0), "-inf dB");
    EXPECT_EQ (levelText (5.0), "0.0 dB");
    EXPECT_EQ (levelText (10.0), "6.0 dB");
    EXPECT_EQ (levelText (2.5), "-6.0 dB");
    EXPECT_EQ (thresholdText (0.0, -90.0, 0.0), "-90.0 dB");
    EXPECT_EQ (thresholdText (1.0, -90.0, 0.0), "0.0 dB");
    EXPECT_EQ (thresholdText (0.5, -90.0, 0.0), "-45.0 dB");

    // Value, choice, cabinet.
    struct Case { double value; int choice; const char* cabinet; };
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
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (amplifierChoiceOf (amplifierChoiceValue (i)), i);
    EXPECT_FLOAT_EQ (amplifierChoiceValue (1), 0.5f);
}
