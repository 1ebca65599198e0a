/*
 * Feeds the pitch detector, the accumulator and the tuner with signals whose right answer can be
 * worked out by hand. The detector tests build a whole window with toneWithSubharmonic and read
 * the answer through detectedPeriod, which works in samples, because the detector reports cycles
 * per sample. The accumulator tests push samples in uneven pieces and follow the frame count and
 * the fill, so their numbers depend on the order of the calls. The tuner tests work in Hz on the
 * note scale alone and process no audio.
 */
#include "dsp/effects/PitchAccumulator.h"
#include "dsp/effects/PitchDetector.h"
#include "dsp/effects/Tuner.h"

#include "support/AllocationChecker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

using namespace Vantor;

namespace
{
    // The accumulator test writes 4095, 4096 and 5120 out as literals derived from this size, so
    // the two have to change together.
    constexpr int32 windowSize = 4096;

    /** sin (2 pi n / period) + sub sin (pi n / period): a second, weaker component an octave
        below makes lag 2 period the truly repeating one. */
    std::vector<double> toneWithSubharmonic (double period, double sub, int32 n = windowSize)
    {
        std::vector<double> x (static_cast<size_t> (n));

        for (int32 i = 0; i < n; ++i)
            x[size_t (i)] = std::sin (2.0 * std::numbers::pi * i / period) + sub * std::sin (std::numbers::pi * i / period);

        return x;
    }

    // The reciprocal turns cycles per sample into a period in samples. The clarity checks are
    // EXPECTs, so a clarity outside 0 to 1 is reported and the period is still returned to the
    // caller.
    double detectedPeriod (PitchDetector<double>& detector, const std::vector<double>& x, int32 method)
    {
        PitchDetector<double>::Result result;
        detector.detect (x.data(), method, &result);
        EXPECT_GE (result.clarity, 0.0);
        EXPECT_LE (result.clarity, 1.0);
        return 1.0 / result.frequency;
    }
}

TEST (PitchDetector, SilentWindowGivesHalfTheWindowAndNoClarity)
{
    PitchDetector<double> detector (windowSize, 44100.0f);
    const std::vector<double> zeros (windowSize, 0.0);

    for (const int32 method : { 0, 1, 2 })
    {
        // Both fields start at 99 so that a detect that returned without writing its result would
        // fail the exact comparisons below.
        PitchDetector<double>::Result result { 99.0, 99.0 };
        detector.detect (zeros.data(), method, &result);
        EXPECT_EQ (result.frequency, 2.0 / windowSize) << "method " << method;
        EXPECT_EQ (result.clarity, 0.0) << "method " << method;
    }
}

TEST (PitchDetector, FindsThePeriodOfASine)
{
    PitchDetector<double> detector (windowSize, 44100.0f);

    // Tolerance: 0.005 samples plus 0.005 % of the period (about 0.1 cent at 440 Hz and 44.1 kHz).
    // The longest periods are the low E string at 44.1 and at 96 kHz.
    for (const double period : { 12.5, 44100.0 / 440.0, 333.3, 44100.0 / 82.4069, 96000.0 / 82.4069 })
    {
        const auto x = toneWithSubharmonic (period, 0.0);

        // The tolerance grows with the period: at 333.3 samples it is 0.0167 + 0.005, about 0.022
        // samples.
        for (const int32 method : { PitchDetector<double>::firstClearPeak, PitchDetector<double>::cumulativeMeanDifference })
            EXPECT_NEAR (detectedPeriod (detector, x, method), period, 0.005 * period / 100.0 + 0.005) << period << ", method " << method;

        // Without the early stop, the best peak may be any whole number of periods.
        for (const int32 method : { PitchDetector<double>::bestPeak, PitchDetector<double>::bestNormalisedPeak })
        {
            // A sine repeats equally well after two or three periods, so only the distance to the
            // nearest whole ratio is checked. A ratio near 0 would pass that check too, which is
            // why the rounded ratio must also be at least 1.
            const double ratio = detectedPeriod (detector, x, method) / period;
            EXPECT_NEAR (ratio, std::round (ratio), 0.01) << period << ", method " << method;
            EXPECT_GE (std::round (ratio), 1.0);
        }
    }

    PitchDetector<double>::Result result;
    const auto clean = toneWithSubharmonic (100.0, 0.0);
    detector.detect (clean.data(), PitchDetector<double>::firstClearPeak, &result);
    EXPECT_GT (result.clarity, 0.99) << "a pure tone is fully periodic";
}

TEST (PitchDetector, LaterPeakWinsOnlyWhenItBeatsThePenalty)
{
    // Period 10: the first peak's normalised correlation is (1 - sub^2) / (1 + sub^2), the later
    // peak's at lag 20 is 1, counted with the weight 0.98 of one peak passed.
    struct Case
    {
        double sub;
        double period;
        const char* why;
    };

    // The choice flips where (1 - sub^2) / (1 + sub^2) falls to 0.98, at a sub of about 0.1005.
    // The cases 0.08 and 0.12 sit on either side: 0.9936 / 1.0064 = 0.987 keeps lag 10, 0.9856 /
    // 1.0144 = 0.972 gives way to lag 20.
    const Case cases[] { { 0.0, 10.0, "equal correlation: the weight keeps the first" },
                         { 0.08, 10.0, "0.987 against 0.98: still the first" },
                         { 0.12, 20.0, "0.972 against 0.98: the later peak" },
                         { 0.4, 20.0, "0.72, clear but beaten" } };

    PitchDetector<double> detector (windowSize, 44100.0f);

    // Tolerance: the parabola's offset at an exact integer period, 1e-3 samples.
    for (const auto& c : cases)
        EXPECT_NEAR (detectedPeriod (detector, toneWithSubharmonic (10.0, c.sub), PitchDetector<double>::firstClearPeak), c.period, 1e-3) << c.why;

    // Without the early stop and the weight, a multiple of the longer period wins.
    const double best = detectedPeriod (detector, toneWithSubharmonic (10.0, 0.08), PitchDetector<double>::bestNormalisedPeak);
    // Stopping at the first peak, lag 10, would give a ratio of 0.5, which is half a unit from a
    // whole number and fails.
    EXPECT_NEAR (best / 20.0, std::round (best / 20.0), 1e-3);
}

TEST (PitchDetector, WindowWithNaNGivesAFiniteEstimate)
{
    PitchDetector<double> detector (windowSize, 44100.0f);
    auto x = toneWithSubharmonic (100.0, 0.0);
    // One NaN spreads into every sum that includes it, so a single bad sample is enough here. The
    // test asks only for finite numbers, not for a particular pitch.
    x[1234] = std::numeric_limits<double>::quiet_NaN();

    for (const int32 method : { 0, 1, 2, 3 })
    {
        PitchDetector<double>::Result result;
        detector.detect (x.data(), method, &result);
        EXPECT_TRUE (std::isfinite (result.frequency)) << "method " << method;
        EXPECT_TRUE (std::isfinite (result.clarity)) << "method " << method;
    }
}

TEST (PitchAccumulator, AnalysesAfterTheWindowThenEveryHop)
{
    PitchAccumulator<double> accumulator (2, windowSize, 44100.0f, 1024);
    const std::vector<double> silence (8192, 0.0);
    double frequency = -1.0;

    // Before the first analysis the result is 0, which differs from the 2 / windowSize that an
    // analysed silent window gives.
    accumulator.getResult (&frequency);
    EXPECT_EQ (frequency, 0.0);
    EXPECT_EQ (accumulator.getProcessedSampleCount(), 0);

    accumulator.process (silence.data(), 4095);
    EXPECT_EQ (accumulator.getFrameCount(), 0);
    accumulator.process (silence.data(), 1);
    EXPECT_EQ (accumulator.getFrameCount(), 1);
    EXPECT_EQ (accumulator.getProcessedSampleCount(), 4096);
    accumulator.getResult (&frequency);
    EXPECT_EQ (frequency, 2.0 / windowSize);

    accumulator.process (silence.data(), 1023);
    EXPECT_EQ (accumulator.getFrameCount(), 1);
    // An analysis keeps the window minus one hop, 4096 - 1024 = 3072 samples. Another 1023 make
    // 4095, one short of the next analysis.
    EXPECT_EQ (accumulator.getFill(), 4095);
    accumulator.process (silence.data(), 1);
    EXPECT_EQ (accumulator.getFrameCount(), 2);
    EXPECT_EQ (accumulator.getProcessedSampleCount(), 5120);

    accumulator.reset();
    accumulator.getResult (&frequency);
    EXPECT_EQ (frequency, 0.0);
    EXPECT_EQ (accumulator.getFrameCount(), 0);
    EXPECT_EQ (accumulator.getFill(), 0);

    // One call may run several analyses.
    accumulator.process (silence.data(), 5120);
    // The 5120 samples since the reset reach an analysis at 4096 and at 5120. The 8192 that follow
    // add one for each 1024, eight more, hence 10.
    EXPECT_EQ (accumulator.getFrameCount(), 2);
    accumulator.process (silence.data(), 8192);
    EXPECT_EQ (accumulator.getFrameCount(), 10);
}

TEST (PitchAccumulator, WindowHoldsTheNewestSamplesOldestFirst)
{
    PitchAccumulator<double> accumulator (2, 8, 44100.0f, 0);
    EXPECT_EQ (accumulator.getHop(), 8) << "hop 0 means the window size";

    const double ramp[] { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 };
    // The first piece leaves the window part full, so the second one crosses the analysis point at
    // sample 8 and carries on with three samples into the next hop.
    accumulator.process (ramp, 3);
    accumulator.process (ramp + 3, 8);
    // The window follows the input past the last analysis: after eleven samples it holds 4 to 11,
    // although the one analysis ran on 1 to 8.
    const auto& window = accumulator.getWindow();

    for (int32 i = 0; i < 8; ++i)
        EXPECT_EQ (window[i], double (i + 4));

    EXPECT_EQ (accumulator.getFrameCount(), 1);
    EXPECT_EQ (accumulator.getFill(), 3);
}

TEST (PitchAccumulator, AnalysisAllocatesNothing)
{
    PitchAccumulator<double> accumulator (2, windowSize, 48000.0f, 1024);
    const auto tone = toneWithSubharmonic (109.1, 0.3, 16384);
    // The tone is built outside the measured expression. Its 16384 samples cause 13 analyses, one
    // at 4096 and twelve hops after it, so the check covers the detector as well as the buffering.
    EXPECT_NO_ALLOCATION (accumulator.process (tone.data(), 16384), accumulator.reset());
}

TEST (Tuner, ScaleOfEightyEightQuarterToneRanges)
{
    Tuner<double> tuner (2, windowSize, 44100.0f, 1024, 220.0f);
    const auto& ranges = tuner.getRanges();
    ASSERT_EQ (ranges.size(), 88);

    struct Case
    {
        int32 index;
        const char* name;
    };

    // The octave digit changes at C, not at A, so the pairs 2 and 3, 14 and 15, and 86 and 87 test
    // both sides of that step.
    const Case names[] { { 0, "A0" }, { 1, "A0#" }, { 2, "B0" }, { 3, "C1" }, { 14, "B1" }, { 15, "C2" },
                         { 60, "A5" }, { 83, "G7#" }, { 84, "A7" }, { 86, "B7" }, { 87, "C8" } };

    for (const auto& c : names)
    {
        EXPECT_EQ (ranges[c.index].name, String (c.name)) << c.index;
        EXPECT_EQ (Tuner<double>::getNoteNames()[c.index], String (c.name)) << c.index;
    }

    // Index i lies i semitones above 13.75 Hz: index 60 is five octaves up, 13.75 x 32 = 440. The
    // outer limits are half a semitone beyond the end notes, such as 13.75 x 2^(-0.5 / 12) =
    // 13.3586.
    EXPECT_EQ (ranges[0].centre, 13.75);
    EXPECT_EQ (ranges[60].centre, 440.0);
    EXPECT_NEAR (ranges[0].frequencyRange.minimum, 13.3586, 1e-4);
    EXPECT_NEAR (ranges[87].frequencyRange.maximum, 2154.334, 1e-3);

    for (int32 i = 0; i + 1 < 88; ++i)
    {
        // Exact equality matters, because a rounding gap between neighbours would leave
        // frequencies that belong to no range.
        EXPECT_EQ (ranges[i].frequencyRange.maximum, ranges[i + 1].frequencyRange.minimum) << "shared edge " << i;
        EXPECT_EQ (ranges[i].reference, 13.75);
    }
}

TEST (Tuner, RangeSearchAndDeviation)
{
    Tuner<double> tuner (2, windowSize, 44100.0f, 1024, 220.0f);
    const auto& ranges = tuner.getRanges();
    const double edge = ranges[59].frequencyRange.maximum;
    const double bottom = ranges[0].frequencyRange.minimum, top = ranges[87].frequencyRange.maximum;

    // The deviation scales f so that the centre lands on the arithmetic middle of the note, so
    // the edges themselves read within 0.01 of 0 and 1.
    struct Case
    {
        double frequency;
        int32 range;
        double deviation, tolerance;
    };

    // Each range includes its lower edge and excludes its upper one, so bottom is in range 0 while
    // top is already above the scale. Outside the scale the deviation is exactly 0 below and 1
    // above, and NaN gets a result of its own.
    const Case cases[] { { 0.0, Tuner<double>::belowScale, 0.0, 0.0 },
                         { 13.3, Tuner<double>::belowScale, 0.0, 0.0 },
                         { bottom, 0, 0.0, 0.01 },
                         { 440.0, 60, 0.5, 1e-7 },
                         { edge, 60, 0.0, 0.01 },                        // the upper range owns the edge
                         { std::nextafter (edge, 0.0), 59, 1.0, 0.01 },
                         { 13.75 * std::pow (2.0, 60.25 / 12.0), 60, 0.75, 3e-3 },   // linear in f, not in pitch
                         { top, Tuner<double>::aboveScale, 1.0, 0.0 },
                         { 5000.0, Tuner<double>::aboveScale, 1.0, 0.0 },
                         { std::nan (""), Tuner<double>::noRange, 0.0, 0.0 } };

    for (const auto& c : cases)
    {
        EXPECT_EQ (tuner.findRange (c.frequency), c.range) << c.frequency;
        EXPECT_NEAR (tuner.getDeviation (c.frequency), c.deviation, c.tolerance) << c.frequency;
    }

    // The calls above took the frequency as an argument and left the tuner's own reading, still
    // without input, at 0.
    EXPECT_EQ (tuner.getFrequency(), 0.0);
    EXPECT_EQ (tuner.getDeviation(), 0.0);
}
