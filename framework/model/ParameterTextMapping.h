#pragma once

#include "framework/core/String.h"

namespace Vantor::ParameterTextMapping
{
    /** Reading a value the user typed for a parameter ("1000 Hz", " -6dB", "1e2").

        Number text is read with "." as the decimal separator whatever the process locale: a host
        may switch the process to a locale with a decimal comma, and typed values must not change
        meaning with it. A decimal comma is therefore not a number here (the editor turns commas
        into points before it asks). */

    /** The text with blanks at both ends removed, lower-cased; when it then ends with the
        lower-cased unit, the part before the first occurrence of the unit, again without blanks at
        its ends. An empty or null unit leaves the text as it is. Because the cut is made at the
        first occurrence, "0.5 ms" with the unit "s" leaves "0.5 m", which is no number: a value
        typed in another unit is refused rather than misread. */
    String prepareTypedText (const String& text, const String& unit);

    /** Whether the whole text is one decimal number: blanks may precede it; an optional sign,
        digits with an optional fraction and an optional exponent, and nothing after it. Empty
        text, words such as "inf" or "nan", hexadecimal forms, a decimal comma and numbers beyond
        the double range are not numbers. */
    bool isNumericString (const String& text);

    /** The number at the start of the text as a float; values beyond the float range saturate
        to the largest float of their sign, and text without a number gives 0. */
    float stringToFloat (const String& text);

    /** prepareTypedText, then, when the rest is a number, its float value in value and true;
        false (value untouched) otherwise. */
    bool parseTypedValue (const String& text, const String& unit, float& value);
}
