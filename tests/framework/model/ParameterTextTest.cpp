/*
 * Pins how a parameter turns a normalised value into display text and typed text back into a
 * value. Going out, a slice containing the normalised value maps it to a unit value, which is
 * printed with the slice's format and, if asked, its unit. Coming back, the text is trimmed,
 * lower-cased and freed of its unit, checked as a number, then matched against the slices' unit
 * ranges. textToNormalisedValue moves numbers beyond the outer ends to the nearest end, while
 * textToUnitValue refuses them; on refusal neither writes the out value.
 */
#include "framework/model/GenericParameter.h"
#include "framework/model/NumericParameterRangeSlice.h"
#include "framework/model/ParameterTextMapping.h"
#include "framework/model/ParameterTextToValueMapper.h"
#include "support/ScopedLocale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

using namespace Vantor;

/** Skips the test without a comma locale, except on CI where it must run. */
#define REQUIRE_COMMA_LOCALE(locale)                                                                \
    if (! (locale).available())                                                                     \
    {                                                                                               \
        if (std::getenv ("CI") != nullptr)                                                          \
            FAIL() << "no locale with a decimal comma is installed";                                \
        GTEST_SKIP() << "no locale with a decimal comma (localedef -i de_DE -f UTF-8 de_DE.UTF-8)"; \
    }

namespace
{
    std::string text (const String& s) { return s.toByteString(); }

    /** Out values start here, so that a test can see whether an operation wrote them. */
    constexpr float untouched = -123.0f;

    // Curve type 0 with both curve parameters at 0 is the straight line, so expected values can be
    // worked out by hand.
    ParameterRange linearRange (float minimum, float maximum, bool includeMin = true, bool includeMax = true)
    {
        return { minimum, maximum, 0, 0.0f, 0.0f, includeMin, includeMax };
    }

    /** Counts destructions, to show the parameter deletes its slices through the base. */
    class CountingSlice : public NumericParameterRangeSlice<float>
    {
    public:
        CountingSlice (int& counter, float start, float end, bool includesEnd, const ParameterRange& range)
            : NumericParameterRangeSlice<float> (start, end, includesEnd, range, "Hz", "%.1f"), destroyed (counter)
        {
        }

        // Reached through a base pointer only because the base destructor is virtual; the override
        // keyword makes the compiler enforce that.
        ~CountingSlice() override { ++destroyed; }

    private:
        // Refers to the test's own counter, which must outlive the parameter that owns the slice.
        int& destroyed;
    };
}

//==============================================================================================
TEST (ParameterTextToValueMapper, TheLabelsMapperPrintsTwoDecimalsAndZeroAsZero)
{
    // The arguments are minimum, maximum, curve type, decimals and unit; the value starts in the
    // middle at 0.5, as there is no argument for it.
    const ParameterTextToValueMapper mapper (0.0f, 1.0f, 0, 2, String::empty);

    EXPECT_EQ (text (mapper.getName()), "ParameterTextToValueMapper");
    EXPECT_EQ (mapper.getValue(), 0.5f);
    EXPECT_EQ (mapper.getDefaultValue(), 0.5f);
    ASSERT_EQ (mapper.getNumSlices(), 1);
    EXPECT_EQ (text (mapper.getSlice (0)->getFormat()), "%.2f");
    // The extra parentheses keep the commas in the braces from splitting the macro's arguments.
    EXPECT_EQ (mapper.getSlice (0)->getUnitRange(), (ParameterRange { 0.0f, 1.0f, 0, 0.0f, 0.0f, true, true }));

    EXPECT_EQ (text (mapper.getText()), "0.50");
    EXPECT_EQ (text (mapper.normalisedToText (0.5f)), "0.50");
    EXPECT_EQ (text (mapper.normalisedToText (1.0f)), "1.00");
    // Zero prints as a bare 0, not as 0.00, although the format has two decimals.
    EXPECT_EQ (text (mapper.normalisedToText (0.0f)), "0");
    EXPECT_EQ (text (mapper.normalisedToTextWithUnit (0.25f)), "0.25");
    EXPECT_EQ (mapper.normalisedToUnitValue (1.0f), 1.0f);
}

TEST (ParameterTextToValueMapper, CurveParametersAndFormatFollowTheArguments)
{
    struct Case { int32 curveType; float p1; float p2; };

    // Types 1 to 4 get 9 as the first curve parameter, 5 and 6 get a knee from 0.5 and 0.1, and
    // the rest, including the steps curve and unknown types, get zeros.
    for (const Case c : { Case { 0, 0.0f, 0.0f }, Case { 1, 9.0f, 0.0f }, Case { 2, 9.0f, 0.0f }, Case { 3, 9.0f, 0.0f },
                          Case { 4, 9.0f, 0.0f }, Case { 5, 0.5f, 0.1f }, Case { 6, 0.5f, 0.1f }, Case { 7, 0.0f, 0.0f },
                          Case { -1, 0.0f, 0.0f }, Case { 99, 0.0f, 0.0f } })
    {
        const ParameterTextToValueMapper mapper (-3.0f, 7.0f, c.curveType, 1, "dB");
        EXPECT_EQ (mapper.getSlice (0)->getUnitRange(), (ParameterRange { -3.0f, 7.0f, c.curveType, c.p1, c.p2, true, true }))
            << "curve type " << c.curveType;
    }

    EXPECT_EQ (text (ParameterTextToValueMapper::makeFormat (0)), "%.0f");
    EXPECT_EQ (text (ParameterTextToValueMapper::makeFormat (3)), "%.3f");
    // Out-of-range counts are limited: -1 becomes 0 and 1 << 30 becomes maximumDecimals, so the
    // precision in the format stays bounded.
    EXPECT_EQ (text (ParameterTextToValueMapper::makeFormat (-1)), "%.0f");
    EXPECT_EQ (text (ParameterTextToValueMapper::makeFormat (1 << 30)),
               "%." + std::to_string (ParameterTextToValueMapper::maximumDecimals) + "f");

    // A negative precision would have been an invalid printf format.
    const ParameterTextToValueMapper negative (0.0f, 10.0f, 0, -5, String::empty);
    // 0.25 of 0..10 is 2.5; without decimals this exact half is rounded to the even digit, giving
    // 2 rather than 3.
    EXPECT_EQ (text (negative.normalisedToText (0.25f)), "2");
}

TEST (ParameterTextToValueMapper, TheUnitFollowsAfterOneBlankAndAnEmptyOrNullUnitAddsNothing)
{
    const ParameterTextToValueMapper hertz (20.0f, 20000.0f, 1, 0, "Hz");
    EXPECT_EQ (text (hertz.normalisedToTextWithUnit (1.0f)), "20000 Hz");
    EXPECT_EQ (text (hertz.normalisedToTextWithUnit (0.0f)), "20 Hz");
    EXPECT_EQ (text (hertz.normalisedToText (1.0f)), "20000");
    // getTextWithUnit formats the mapper's own value, which is 0.5 at the start, through its only
    // slice, number 0.
    EXPECT_EQ (text (hertz.getTextWithUnit()), text (hertz.normalisedToTextWithUnit (0.5f)));
    EXPECT_EQ (text (hertz.getSliceTextWithUnit (0)), text (hertz.getTextWithUnit()));

    const ParameterTextToValueMapper empty (0.0f, 1.0f, 0, 2, String::empty);
    const ParameterTextToValueMapper null (0.0f, 1.0f, 0, 2, String());
    EXPECT_EQ (text (empty.normalisedToTextWithUnit (0.5f)), "0.50");
    EXPECT_EQ (text (null.normalisedToTextWithUnit (0.5f)), "0.50");
    EXPECT_EQ (text (null.normalisedToTextWithUnit (0.0f)), "0");

    float value = untouched;
    EXPECT_TRUE (null.textToNormalisedValue ("0.25", value));
    EXPECT_FLOAT_EQ (value, 0.25f);
}

//==============================================================================================
TEST (ParameterTextToValueMapper, TypedTextWithOrWithoutTheUnitGivesTheSameValue)
{
    const ParameterTextToValueMapper mapper (20.0f, 20000.0f, 1, 0, "Hz");
    // Taken from the range's own inverse mapping, so the loop can demand exact equality for every
    // spelling.
    const float expected = mapper.getSlice (0)->getUnitRange().toNormalisedValue (1000.0f);

    for (const char* typed : { " 1000 Hz", "1000hz", "1000", "1000 HZ", "1000Hz  ", "  1000  ", "+1000", "1e3 Hz", "1000.0" })
    {
        float value = untouched;
        EXPECT_TRUE (mapper.textToNormalisedValue (typed, value)) << typed;
        EXPECT_EQ (value, expected) << typed;
    }

    // Beyond the range the control goes to its end, and the answer is still a success.
    struct Case { const char* typed; float expected; };

    // The range is 20..20000. 1e39 is too big for a float, but is first limited to the largest
    // float and then to the end at 1; 1e-400 underflows to 0, which lies below 20 and so gives 0.
    for (const Case c : { Case { "50000", 1.0f }, Case { "5", 0.0f }, Case { "-20", 0.0f }, Case { "20", 0.0f },
                          Case { "20000 Hz", 1.0f }, Case { "1e38", 1.0f }, Case { "-1e38", 0.0f },
                          Case { "1e39", 1.0f }, Case { "-1e39", 0.0f }, Case { "1e-400", 0.0f } })
    {
        float value = untouched;
        EXPECT_TRUE (mapper.textToNormalisedValue (c.typed, value)) << c.typed;
        EXPECT_EQ (value, c.expected) << c.typed;
    }
}

TEST (ParameterTextToValueMapper, TextToUnitValueTakesOnlyNumbersInsideTheRange)
{
    const ParameterTextToValueMapper mapper (20.0f, 20000.0f, 1, 0, "Hz");

    float value = untouched;
    EXPECT_TRUE (mapper.textToUnitValue ("1e2", value));
    EXPECT_EQ (value, 100.0f);
    EXPECT_TRUE (mapper.textToUnitValue ("20 Hz", value));
    EXPECT_EQ (value, 20.0f);
    EXPECT_TRUE (mapper.textToUnitValue ("20000", value));
    EXPECT_EQ (value, 20000.0f);

    value = untouched;
    // 19.5 lies just below 20: here it is refused, while textToNormalisedValue would take it to 0.
    EXPECT_FALSE (mapper.textToUnitValue ("19.5", value));
    EXPECT_FALSE (mapper.textToUnitValue ("50000 Hz", value));
    EXPECT_FALSE (mapper.textToUnitValue ("abc", value));
    EXPECT_EQ (value, untouched);
}

TEST (ParameterTextToValueMapper, HostileTextIsRefusedAndLeavesTheValueAlone)
{
    // Two mappers, because cutting the unit changes what is left: with the unit s, the text "s"
    // becomes empty; without a unit it stays a letter. Both must refuse it. Only blanks are
    // trimmed, so a tab or a no-break space makes the text non-numeric. 1e400 overflows even a
    // double and is refused rather than taken to the end.
    const ParameterTextToValueMapper seconds (0.0f, 10.0f, 0, 2, "s");
    const ParameterTextToValueMapper plain (0.0f, 1.0f, 0, 2, String::empty);

    // "0.5 ms" ends with the unit s and is cut at the first s, leaving "0.5 m".
    for (const char* typed : { "", " ", "s", " s ", "abc", "nan", "NaN", "-nan", "inf", "-inf", "Infinity", "1e400",
                               "-1e400", "1,5", "0x10", "1e", "1e+", ".", "-", "+-1", "--1", "1 2", "1.2.3", "1s2",
                               "0.5 ms", "5 Hz", "\t", "1\t", "\xC3\xA9", "1\xC2\xA0s" })
    {
        float value = untouched;
        EXPECT_FALSE (seconds.textToNormalisedValue (typed, value)) << typed;
        EXPECT_FALSE (seconds.textToUnitValue (typed, value)) << typed;
        EXPECT_FALSE (plain.textToNormalisedValue (typed, value)) << typed;
        EXPECT_EQ (value, untouched) << typed;
    }

    float value = untouched;
    EXPECT_FALSE (plain.textToNormalisedValue (String(), value));
    EXPECT_EQ (value, untouched);

    // Huge numbers that are numbers: the control goes to the end on their side.
    struct Case { const char* typed; float expected; };

    // 3.5e38 is above the largest float, about 3.4e38, but fits in a double, so it counts as a
    // number and is taken to the end of the range; so is 1e308.
    for (const Case c : { Case { "1e38", 1.0f }, Case { "-1e38", 0.0f }, Case { "3.5e38", 1.0f }, Case { "-3.5e38", 0.0f },
                          Case { "99999999999999999999999", 1.0f }, Case { "1e308", 1.0f }, Case { "-1e308", 0.0f } })
    {
        value = untouched;
        EXPECT_TRUE (seconds.textToNormalisedValue (c.typed, value)) << c.typed;
        EXPECT_EQ (value, c.expected) << c.typed;
    }
}

TEST (ParameterTextMapping, PreparingAndReadingTypedText)
{
    // The result is trimmed and lower-cased, and the unit is found whatever its case, so 1E2MS
    // loses its MS and keeps a small e.
    EXPECT_EQ (text (ParameterTextMapping::prepareTypedText ("  -6 dB ", "dB")), "-6");
    EXPECT_EQ (text (ParameterTextMapping::prepareTypedText ("1E2MS", "ms")), "1e2");
    EXPECT_EQ (text (ParameterTextMapping::prepareTypedText ("0.5 ms", "s")), "0.5 m");
    EXPECT_EQ (text (ParameterTextMapping::prepareTypedText (" 12 ", String())), "12");
    EXPECT_EQ (text (ParameterTextMapping::prepareTypedText ("Hz", "Hz")), "");

    EXPECT_TRUE (ParameterTextMapping::isNumericString ("1e2"));
    EXPECT_TRUE (ParameterTextMapping::isNumericString (".5"));
    EXPECT_TRUE (ParameterTextMapping::isNumericString ("5."));
    EXPECT_TRUE (ParameterTextMapping::isNumericString ("-0"));
    EXPECT_FALSE (ParameterTextMapping::isNumericString ("5 "));
    EXPECT_FALSE (ParameterTextMapping::isNumericString (String()));

    EXPECT_EQ (ParameterTextMapping::stringToFloat ("1e2"), 100.0f);
    EXPECT_EQ (ParameterTextMapping::stringToFloat ("1e39"), std::numeric_limits<float>::max());
    EXPECT_EQ (ParameterTextMapping::stringToFloat ("-1e39"), -std::numeric_limits<float>::max());
    // Text that isn't a number also gives 0, so isNumericString has to be asked first to tell it
    // from a typed 0.
    EXPECT_EQ (ParameterTextMapping::stringToFloat ("abc"), 0.0f);
}

//==============================================================================================
/** Every curve type and a spread of units: value -> text -> value comes back within half of the
    last printed digit (plus single-precision error scaled by the range), and each text reads back
    as its own unit value. */
TEST (ParameterTextToValueMapper, RoundTripsForEveryCurveTypeAndUnit)
{
    struct Case { float minimum; float maximum; int32 curveType; int32 decimals; const char* unit; };

    const Case cases[] = {
        { 0.0f, 1.0f, 0, 2, "" },
        { 20.0f, 20000.0f, 1, 0, "Hz" },
        { 20.0f, 20000.0f, 2, 1, "Hz" },
        { 0.0f, 5000.0f, 3, 1, "ms" },
        { 0.0f, 10.0f, 4, 3, "s" },
        { -90.0f, 0.0f, 5, 1, "dB" },
        { -24.0f, 24.0f, 6, 2, "dB" },
        { 0.0f, 100.0f, 7, 0, "%" },
        { -1.0f, 1.0f, 99, 4, "" },
        { 0.1f, 8.0f, 2, 2, "x" },
    };

    for (const Case& c : cases)
    {
        const ParameterTextToValueMapper mapper (c.minimum, c.maximum, c.curveType, c.decimals, c.unit);
        const ParameterRange& range = mapper.getSlice (0)->getUnitRange();
        // For 20..20000 without decimals this is 0.5 + 1e-5 * 20020, about 0.7; for 0..1 with two
        // decimals it is 0.005 + 0.00001.
        const float tolerance = 0.5f * std::pow (10.0f, (float) -c.decimals)
                                + 1.0e-5f * (std::abs (c.minimum) + std::abs (c.maximum));

        for (int32 step = 0; step <= 40; ++step)
        {
            const float x = (float) step / 40.0f;
            const float unitValue = mapper.normalisedToUnitValue (x);
            const String shown = mapper.normalisedToTextWithUnit (x);
            const std::string where = "curve " + std::to_string (c.curveType) + ", x " + std::to_string (x) + ", text " + text (shown);

            ASSERT_TRUE (std::isfinite (unitValue)) << where;

            // What the processing unit computes from the same range, apart from the steps curve
            // the mapper has no step count for.
            if (c.curveType != 7)
            {
                EXPECT_EQ (unitValue, range.toUnitValue (x)) << where;
            }

            float readUnit = untouched;
            // The shown text carries the unit, and its rounding must not push the number outside
            // the range, or the strict textToUnitValue would refuse it.
            ASSERT_TRUE (mapper.textToUnitValue (shown, readUnit)) << where;
            EXPECT_NEAR (readUnit, unitValue, tolerance) << where;

            float normalised = untouched;
            ASSERT_TRUE (mapper.textToNormalisedValue (shown, normalised)) << where;
            ASSERT_GE (normalised, 0.0f) << where;
            ASSERT_LE (normalised, 1.0f) << where;
            // Compared as unit values, since on a flat part of a curve the rounding of the text
            // can move the normalised value much further.
            EXPECT_NEAR (mapper.normalisedToUnitValue (normalised), unitValue, tolerance) << where;

            // Text of the number alone reads the same.
            float bare = untouched;
            ASSERT_TRUE (mapper.textToNormalisedValue (mapper.normalisedToText (x), bare)) << where;
            // Exact, because removing the unit leaves the same digits to read.
            EXPECT_EQ (bare, normalised) << where;
        }

        float endValue = untouched;
        ASSERT_TRUE (mapper.textToNormalisedValue (mapper.normalisedToTextWithUnit (1.0f), endValue));
        // The end must be met exactly, without the rounding error that a computed minimum plus
        // span could leave.
        EXPECT_EQ (mapper.normalisedToUnitValue (1.0f), c.maximum) << "curve " << c.curveType;
    }
}

TEST (ParameterTextToValueMapper, StepsCurveWithoutAStepCountStaysOnTheStraightLine)
{
    // With type 7 the mapper sets no step count, and mapCurve with 0 steps gives NaN; the mapper
    // therefore has to map linearly, so that 0.25 of 0..100 shows 25.
    const ParameterTextToValueMapper mapper (0.0f, 100.0f, 7, 1, "%");

    EXPECT_EQ (text (mapper.normalisedToTextWithUnit (0.25f)), "25.0 %");
    EXPECT_EQ (text (mapper.normalisedToTextWithUnit (1.0f)), "100.0 %");

    float value = untouched;
    ASSERT_TRUE (mapper.textToNormalisedValue ("75 %", value));
    EXPECT_FLOAT_EQ (value, 0.75f);
}

TEST (ParameterTextToValueMapper, TextIgnoresTheProcessLocale)
{
    // Must stay alive to the end of the test, so that the formatting and reading below run while
    // the comma locale is set.
    const Testing::ScopedCommaLocale locale;
    // FAIL and GTEST_SKIP return from the enclosing function, so the macro has to stand in the
    // test body itself, not in a helper.
    REQUIRE_COMMA_LOCALE (locale);

    const ParameterTextToValueMapper plain (0.0f, 1.0f, 0, 2, String::empty);
    EXPECT_EQ (text (plain.normalisedToText (0.5f)), "0.50");

    float value = untouched;
    EXPECT_TRUE (plain.textToNormalisedValue ("0.25", value));
    EXPECT_FLOAT_EQ (value, 0.25f);

    value = untouched;
    // A comma is refused even under a locale that uses it as the decimal sign; accepting it would
    // make typed text depend on the machine.
    EXPECT_FALSE (plain.textToNormalisedValue ("0,25", value));
    EXPECT_EQ (value, untouched);

    const ParameterTextToValueMapper decibels (-24.0f, 24.0f, 6, 2, "dB");
    for (const float x : { 0.1f, 0.5f, 0.9f })
    {
        const String shown = decibels.normalisedToTextWithUnit (x);
        EXPECT_EQ (text (shown).find (','), std::string::npos) << text (shown);
        ASSERT_TRUE (decibels.textToNormalisedValue (shown, value)) << text (shown);
        // Half of the second decimal, 0.005, plus a margin for single-precision error.
        EXPECT_NEAR (decibels.normalisedToUnitValue (value), decibels.normalisedToUnitValue (x), 0.005f + 1.0e-4f);
    }
}

//==============================================================================================
namespace
{
    /** [0, 0.5) shows 0..10 linearly with 10 left out; [0.5, 0.75] shows 100..1000 on a fast
        start; [0.8, 1] shows 2000..3000. Normalised (0.75, 0.8) and the unit values [10, 100)
        and (1000, 2000) belong to no slice. */
    class SlicedParameter : public GenericParameter<float>
    {
    public:
        // The base constructor without a range adds no slice, so the three below are the only
        // ones; they are deleted along with the parameter.
        explicit SlicedParameter (int& destroyed)
            : GenericParameter<float> ("Sliced", 0.25f, "Hz")
        {
            // The normalised end 0.5 is excluded because the next slice starts there, and the unit
            // value 10 is excluded with it.
            addSlice (new CountingSlice (destroyed, 0.0f, 0.5f, false, linearRange (0.0f, 10.0f, true, false)));
            // Type 2 with 9 rises fast: halfway through, at 0.625, the curve is at 0.9, so the
            // unit value is 100 + 0.9 * 900 = 910.
            addSlice (new CountingSlice (destroyed, 0.5f, 0.75f, true, { 100.0f, 1000.0f, 2, 9.0f, 0.0f, true, true }));
            addSlice (new CountingSlice (destroyed, 0.8f, 1.0f, true, linearRange (2000.0f, 3000.0f)));
        }
    };

    class EmptyParameter : public GenericParameter<float>
    {
    public:
        EmptyParameter() : GenericParameter<float> ("Empty", 0.5f, "dB") {}
    };
}

TEST (GenericParameter, TheFirstSliceThatContainsTheValueIsUsed)
{
    // The constructor's slice covers 0..1 and so shadows the added one for every value in it.
    GenericParameter<float> parameter ("Layered", 0.25f, linearRange (0.0f, 10.0f), "Hz", "%.1f");
    // For 0.25 this slice would show 250 against 2.5 from the first; here it is reached by its
    // index or by a typed unit value above 10.
    parameter.addSlice (new NumericParameterRangeSlice<float> (0.0f, 1.0f, true, linearRange (0.0f, 1000.0f), "kHz", "%.3f"));

    ASSERT_EQ (parameter.getNumSlices(), 2);
    EXPECT_EQ (text (parameter.getText()), "2.5");
    EXPECT_EQ (text (parameter.getTextWithUnit()), "2.5 Hz");
    EXPECT_EQ (text (parameter.getSliceTextWithUnit (1)), "250.000 kHz");
    EXPECT_EQ (text (parameter.getSliceTextWithUnit (2)), "");
    EXPECT_EQ (text (parameter.getSliceTextWithUnit (-1)), "");

    // Typed unit values: 5 lies in both unit ranges, 500 only in the second.
    float value = untouched;
    ASSERT_TRUE (parameter.textToNormalisedValue ("5", value));
    EXPECT_FLOAT_EQ (value, 0.5f);
    // 500 is outside 0..10, so the search goes on to the second slice, where 500 / 1000 = 0.5;
    // 5000 lies above both and goes to the end.
    ASSERT_TRUE (parameter.textToNormalisedValue ("500 Hz", value));
    EXPECT_FLOAT_EQ (value, 0.5f);
    ASSERT_TRUE (parameter.textToNormalisedValue ("5000", value));
    EXPECT_EQ (value, 1.0f);

    parameter.setValue (1.0f);
    EXPECT_EQ (parameter.getUnitValue(), 10.0f);
    EXPECT_EQ (parameter.getValue(), 1.0f);
    EXPECT_EQ (parameter.getDefaultValue(), 0.25f);
}

TEST (GenericParameter, SlicesMapTheirOwnPartOfTheRange)
{
    int destroyed = 0;
    const SlicedParameter parameter (destroyed);

    struct Shown { float normalised; const char* text; };

    // Inside a slice the position is relative to its own span: 0.9 is halfway through [0.8, 1] and
    // shows 2500. In the gap, 0.76 is nearer to 0.75 and shows 1000, while 0.79 is nearer to 0.8
    // and shows 2000. NaN lies in no slice and still gets a finite answer, the start of the first
    // one.
    for (const Shown c : { Shown { 0.0f, "0 Hz" }, Shown { 0.25f, "5.0 Hz" }, Shown { 0.5f, "100.0 Hz" },
                           Shown { 0.625f, "910.0 Hz" }, Shown { 0.75f, "1000.0 Hz" }, Shown { 0.9f, "2500.0 Hz" },
                           Shown { 1.0f, "3000.0 Hz" },
                           // In no slice: the nearest slice at its nearest end.
                           Shown { 0.76f, "1000.0 Hz" }, Shown { 0.79f, "2000.0 Hz" }, Shown { -0.5f, "0 Hz" },
                           Shown { 1.5f, "3000.0 Hz" }, Shown { std::numeric_limits<float>::quiet_NaN(), "0 Hz" } })
    {
        EXPECT_EQ (text (parameter.normalisedToTextWithUnit (c.normalised)), c.text) << c.normalised;
        EXPECT_TRUE (std::isfinite (parameter.normalisedToUnitValue (c.normalised))) << c.normalised;
    }

    EXPECT_EQ (text (parameter.normalisedToText (0.25f)), "5.0");
    // A slice asked by index does not limit the value to its span: (0.25 - 0.8) / 0.2 = -2.75, and
    // 2000 - 2.75 * 1000 = -750.
    EXPECT_EQ (text (parameter.getSliceTextWithUnit (2)), "-750.0 Hz"); // 0.25 extrapolated on the last slice

    struct Typed { const char* typed; float normalised; };

    // Numbers beyond the outer ends are limited to them, -1 to 0 and 3001 to 1, unlike numbers in
    // the inner gaps, which the next loop expects to be refused.
    for (const Typed c : { Typed { "0", 0.0f }, Typed { "5", 0.25f }, Typed { "100", 0.5f }, Typed { "910 Hz", 0.625f },
                           Typed { "1000", 0.75f }, Typed { "2000", 0.8f }, Typed { "2500", 0.9f }, Typed { "3000", 1.0f },
                           Typed { "-1", 0.0f }, Typed { "3001", 1.0f } })
    {
        float value = untouched;
        EXPECT_TRUE (parameter.textToNormalisedValue (c.typed, value)) << c.typed;
        EXPECT_NEAR (value, c.normalised, 1.0e-6f) << c.typed;
    }

    // The excluded end 10 and the unit gaps have no normalised value: refused, value untouched.
    for (const char* typed : { "10", "50", "1500 Hz" })
    {
        float value = untouched;
        EXPECT_FALSE (parameter.textToNormalisedValue (typed, value)) << typed;
        EXPECT_FALSE (parameter.textToUnitValue (typed, value)) << typed;
        EXPECT_EQ (value, untouched) << typed;
    }

    float unitValue = untouched;
    EXPECT_FALSE (parameter.textToUnitValue ("1500.5", unitValue));
    EXPECT_TRUE (parameter.textToUnitValue ("2500.5 hz", unitValue));
    EXPECT_EQ (unitValue, 2500.5f);
}

TEST (GenericParameter, DeletesEverySliceThroughTheBase)
{
    int destroyed = 0;
    {
        auto* parameter = new SlicedParameter (destroyed);
        EXPECT_EQ (destroyed, 0);
        // Deleting by the base type is defined only with a virtual destructor; the slices are then
        // deleted through their own base, adding one count each.
        delete static_cast<GenericParameter<float>*> (parameter);
    }
    EXPECT_EQ (destroyed, 3);
}

TEST (GenericParameter, WithoutSlicesNothingIsShownOrTaken)
{
    const EmptyParameter parameter;

    EXPECT_EQ (parameter.getNumSlices(), 0);
    EXPECT_EQ (parameter.getSlice (0), nullptr);
    // With nothing to map through, the unit value falls back to 0 and the texts are empty instead
    // of failing.
    EXPECT_EQ (parameter.getUnitValue(), 0.0f);
    EXPECT_EQ (text (parameter.getText()), "");
    EXPECT_EQ (text (parameter.getTextWithUnit()), "");

    float value = untouched;
    EXPECT_FALSE (parameter.textToNormalisedValue ("1", value));
    EXPECT_FALSE (parameter.textToUnitValue ("1", value));
    EXPECT_EQ (value, untouched);
}

TEST (GenericParameter, AnExcludedNormalisedEndShowsTheSlicesEndValue)
{
    struct OpenParameter : GenericParameter<float>
    {
        OpenParameter() : GenericParameter<float> ("Open", 0.0f, "")
        {
            // The slice leaves out normalised 1 while its unit range keeps 8, so 1 lies in no
            // slice and is answered by the nearest end, exactly 8.
            addSlice (new NumericParameterRangeSlice<float> (0.0f, 1.0f, false, linearRange (0.0f, 8.0f), "", "%.1f"));
        }
    };

    const OpenParameter open;
    EXPECT_EQ (open.normalisedToUnitValue (0.5f), 4.0f);
    EXPECT_EQ (open.normalisedToUnitValue (1.0f), 8.0f);
    EXPECT_EQ (text (open.normalisedToText (1.0f)), "8.0");
}

//==============================================================================================
TEST (NumericParameterRangeSlice, EqualityComparesSpanAndRangeButNotUnitOrFormat)
{
    const ParameterRange range { 20.0f, 20000.0f, 1, 9.0f, 0.0f, true, true };
    const NumericParameterRangeSlice<float> slice (0.0f, 1.0f, true, range, "Hz", "%.0f");

    EXPECT_TRUE (slice == NumericParameterRangeSlice<float> (0.0f, 1.0f, true, range, "kHz", "%.3f"));
    EXPECT_FALSE (slice != NumericParameterRangeSlice<float> (0.0f, 1.0f, true, range, String(), String()));

    ParameterRange changed = range;
    changed.curveParameter2 = 0.5f;
    ParameterRange openMax = range;
    openMax.includeMax = false;

    // Each candidate differs in one field only: start, end, end flag, second curve parameter or
    // maximum flag. Both operators are checked so that they can't drift apart.
    for (const auto& other : { NumericParameterRangeSlice<float> (0.1f, 1.0f, true, range, "Hz", "%.0f"),
                               NumericParameterRangeSlice<float> (0.0f, 0.9f, true, range, "Hz", "%.0f"),
                               NumericParameterRangeSlice<float> (0.0f, 1.0f, false, range, "Hz", "%.0f"),
                               NumericParameterRangeSlice<float> (0.0f, 1.0f, true, changed, "Hz", "%.0f"),
                               NumericParameterRangeSlice<float> (0.0f, 1.0f, true, openMax, "Hz", "%.0f") })
    {
        EXPECT_FALSE (slice == other);
        EXPECT_TRUE (slice != other);
    }

    // Through the base, as the parameter holds them; a NaN field is never equal.
    const ParameterRangeSlice<float>& base = slice;
    EXPECT_TRUE (base == static_cast<const ParameterRangeSlice<float>&> (slice));

    ParameterRange notANumber = range;
    notANumber.minimum = std::numeric_limits<float>::quiet_NaN();
    const NumericParameterRangeSlice<float> nanSlice (0.0f, 1.0f, true, notANumber, "Hz", "%.0f");
    // The fields are compared as numbers, not as bytes or by address, so even a slice compared
    // with itself differs once its minimum is NaN.
    EXPECT_FALSE (nanSlice == nanSlice);
}

TEST (GenericParameter, TheDoubleFormWorksLikeTheFloatForm)
{
    const GenericParameter<double> parameter ("Gain", 0.5, { -24.0f, 24.0f, 0, 0.0f, 0.0f, true, true }, "dB", "%.1f");

    // The middle of -24..24 is 0, which prints as a bare 0 although the format asks for one
    // decimal.
    EXPECT_EQ (text (parameter.getTextWithUnit()), "0 dB");
    // -24 + 0.75 * 48 = 12; the way back from -12 gives (-12 + 24) / 48 = 0.25.
    EXPECT_EQ (text (parameter.normalisedToTextWithUnit (0.75)), "12.0 dB");

    double value = -1.0;
    ASSERT_TRUE (parameter.textToNormalisedValue ("-12 dB", value));
    EXPECT_DOUBLE_EQ (value, 0.25);
    ASSERT_TRUE (parameter.textToUnitValue ("6.5", value));
    EXPECT_DOUBLE_EQ (value, 6.5);
}
