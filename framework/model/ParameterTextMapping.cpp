/*
 * Reads a number out of text the user typed. parseTypedValue runs the other three functions in
 * order: it strips the unit, checks that the rest is one complete number, and only then converts
 * it. The check cannot be dropped, because stringToFloat answers 0 for text without a number,
 * which would look like a typed zero.
 */
#include "framework/model/ParameterTextMapping.h"

#include "framework/core/NumberText.h"

#include <cmath>
#include <limits>

namespace Vantor::ParameterTextMapping
{
    String prepareTypedText (const String& text, const String& unit)
    {
        String prepared = text.trimCharacter (' ').toLowerCase();
        const String lowerUnit = unit.toLowerCase();

        // With the unit "Hz", " 1000 Hz" has become "1000 hz" by now; the cut leaves "1000 " and
        // the second trim "1000".
        if (! lowerUnit.isNullOrEmpty() && prepared.endsWith (lowerUnit))
            prepared = prepared.upToFirstOccurrenceOf (lowerUnit, false).trimCharacter (' ');

        return prepared;
    }

    bool isNumericString (const String& text)
    {
        const char* const bytes = text.toUTF8();

        if (bytes == nullptr)
            return false;

        const char* end = bytes;
        const double value = NumberText::parseDouble (bytes, &end);

        // parseDouble reports nothing read by leaving end at the start; overflow gives +-HUGE_VAL,
        // which a reader of doubles refuses as well.
        return end != bytes && *end == 0 && std::isfinite (value);
    }

    float stringToFloat (const String& text)
    {
        const char* const bytes = text.toUTF8();

        if (bytes == nullptr)
            return 0.0f;

        const double value = NumberText::parseDouble (bytes);
        constexpr double largest = (double) std::numeric_limits<float>::max();

        // Converting a double beyond the float range is undefined; saturate instead.
        if (value > largest)
            return std::numeric_limits<float>::max();

        if (value < -largest)
            return -std::numeric_limits<float>::max();

        return (float) value;
    }

    bool parseTypedValue (const String& text, const String& unit, float& value)
    {
        const String prepared = prepareTypedText (text, unit);

        if (! isNumericString (prepared))
            return false;

        // The check above works in the double range, so "1e300" passes it and is saturated to the
        // largest float here.
        value = stringToFloat (prepared);
        return true;
    }
}
