/*
 * Turns normalised parameter values into unit values and printable text for one span of a
 * parameter, and unit values back into normalised ones. The text methods build on each other:
 * getTextWithUnit calls getText, which formats the result of normalisedToUnitValue. Both mappings
 * go through the curve of the stored unit range, while the two contains tests look at the bounds
 * alone. No method here changes the slice once it is constructed.
 */
#include "framework/model/NumericParameterRangeSlice.h"

#include "framework/model/CurveMaps.h"

#include <cmath>

namespace Vantor
{
    template <typename T>
    NumericParameterRangeSlice<T>::NumericParameterRangeSlice (float start, float end, bool endIncluded,
                                                               const ParameterRange& range, const String& unitText,
                                                               const String& printfFormat)
        : normalisedStart (start),
          normalisedEnd (end),
          includesEnd (endIncluded),
          unitRange (range),
          unit (unitText),
          format (printfFormat)
    {
    }

    template <typename T>
    bool NumericParameterRangeSlice<T>::operator== (const ParameterRangeSlice<T>& other) const
    {
        // The pointer form of the cast gives null for another kind of slice instead of throwing.
        // The null test has to stay first in the chain below, since the comparisons after it
        // dereference the result.
        const auto* numeric = dynamic_cast<const NumericParameterRangeSlice*> (&other);

        return numeric != nullptr
            && normalisedStart == numeric->normalisedStart
            && normalisedEnd == numeric->normalisedEnd
            && includesEnd == numeric->includesEnd
            && unitRange == numeric->unitRange;
    }

    template <typename T>
    bool NumericParameterRangeSlice<T>::operator!= (const ParameterRangeSlice<T>& other) const
    {
        return ! operator== (other);
    }

    template <typename T>
    String NumericParameterRangeSlice<T>::getText (T normalised) const
    {
        // A double slice is narrowed to float here, so both instantiations print through the same
        // String constructor.
        return String ((float) normalisedToUnitValue (normalised), format.toUTF8());
    }

    template <typename T>
    String NumericParameterRangeSlice<T>::getTextWithUnit (T normalised) const
    {
        // concatenate, not operator+: a null unit must add nothing rather than "<null>".
        return getText (normalised).concatenate (" ").concatenate (unit).trimCharacter (' ');
    }

    template <typename T>
    bool NumericParameterRangeSlice<T>::containsNormalisedValue (T x) const noexcept
    {
        // The end needs its own test because the second comparison leaves it out. Where one slice
        // ends at 0.5 and the next starts there, 0.5 belongs to the second, and to the first as
        // well only if that one includes its end.
        return (includesEnd && x == (T) normalisedEnd) || ((T) normalisedStart <= x && x < (T) normalisedEnd);
    }

    template <typename T>
    bool NumericParameterRangeSlice<T>::containsUnitValue (float y) const noexcept
    {
        return (unitRange.includeMin && y == unitRange.minimum)
            || (unitRange.includeMax && y == unitRange.maximum)
            || (unitRange.minimum < y && y < unitRange.maximum);
    }

    template <typename T>
    T NumericParameterRangeSlice<T>::normalisedToUnitValue (T x) const noexcept
    {
        const float width = normalisedEnd - normalisedStart;
        // For a span of 0.5 to 1, x = 0.75 gives 0.25 / 0.5 = 0.5. The width test keeps an empty
        // span from dividing by zero. An x outside the span is not clamped.
        const float position = width > 0.0f ? (float) ((x - (T) normalisedStart) / (T) width) : 0.0f;
        float shaped = mapCurve (position, unitRange.curveType, unitRange.curveParameter1, unitRange.curveParameter2);

        if (! std::isfinite (shaped))
            shaped = position;

        return (T) (unitRange.minimum + (unitRange.maximum - unitRange.minimum) * shaped);
    }

    template <typename T>
    T NumericParameterRangeSlice<T>::unitToNormalisedValue (float y) const noexcept
    {
        float position = unitRange.toNormalisedValue (y);

        // Written so that NaN fails the first test.
        if (! (position >= 0.0f))
            position = 0.0f;
        else if (position > 1.0f)
            position = 1.0f;

        // A position of 0.5 in a span of 0.5 to 1 lands at 0.5 + 0.5 x 0.5 = 0.75.
        return (T) normalisedStart + ((T) normalisedEnd - (T) normalisedStart) * (T) position;
    }

    // The member bodies live in this source file, and the header declares these two instantiations
    // extern. Another value type needs its own line both here and there, or its users will not
    // link.
    template class NumericParameterRangeSlice<float>;
    template class NumericParameterRangeSlice<double>;
}
