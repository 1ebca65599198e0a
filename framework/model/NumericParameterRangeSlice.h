#pragma once

#include "framework/core/String.h"
#include "framework/model/ParameterRange.h"
#include "framework/model/ParameterRangeSlice.h"

namespace Vantor
{
    /** A slice that maps its normalised span [normalisedStart, normalisedEnd] onto a unit range
        with the range's curve, and prints unit values through a printf format.

        Inside the slice, normalised x sits at position p = (x - start) / (end - start) of the
        span, and its unit value is min + (max - min) x mapCurve (p), in single precision as every
        other taper of the system, so the text shows exactly the value the processing unit uses.

        The format must hold exactly one floating-point conversion ("%.2f"); it is applied with
        "." as the decimal separator whatever the process locale, and a unit value of zero is
        printed "0" (the rule of String's number constructor). */
    template <typename T>
    class NumericParameterRangeSlice : public ParameterRangeSlice<T>
    {
    public:
        NumericParameterRangeSlice (float normalisedStart, float normalisedEnd, bool includesEnd,
                                    const ParameterRange& unitRange, const String& unit, const String& format);

        ~NumericParameterRangeSlice() override = default;

        /** Compares the normalised span, whether the end belongs to it, and all seven fields of
            the unit range as numbers; unit and format are left out. A slice of another kind is
            never equal. */
        bool operator== (const ParameterRangeSlice<T>& other) const override;
        bool operator!= (const ParameterRangeSlice<T>& other) const override;

        /** The unit value of x through the format. */
        String getText (T normalised) const override;

        /** getText (x), a blank and the unit, with blanks at both ends removed, so that an empty
            or null unit leaves the number alone. */
        String getTextWithUnit (T normalised) const override;

        //==============================================================================================
        /** x equals the end and the end is included, or start <= x < end. */
        bool containsNormalisedValue (T normalised) const noexcept;

        /** y equals min and min is included, or y equals max and max is included, or min < y < max. */
        bool containsUnitValue (float unitValue) const noexcept;

        /** min + (max - min) x mapCurve (position of x in the span). Where the curve cannot be
            evaluated (a steps curve without steps, parameters that make a bent curve divide by
            zero) the straight line is used, so no text ever reads "nan". A slice without width
            answers its min. */
        T normalisedToUnitValue (T normalised) const noexcept;

        /** The inverse: 1 at or above max, 0 at or below min, else mapCurveInverse of the unit
            position, kept within 0..1 (a NaN from odd curve parameters gives 0), then placed in
            the slice's normalised span. */
        T unitToNormalisedValue (float unitValue) const noexcept;

        float getNormalisedStart() const noexcept           { return normalisedStart; }
        float getNormalisedEnd() const noexcept             { return normalisedEnd; }
        bool includesNormalisedEnd() const noexcept         { return includesEnd; }
        const ParameterRange& getUnitRange() const noexcept { return unitRange; }
        const String& getUnit() const noexcept              { return unit; }
        const String& getFormat() const noexcept            { return format; }

    private:
        float normalisedStart;
        float normalisedEnd;
        bool includesEnd;
        ParameterRange unitRange;
        String unit;
        String format;
    };

    extern template class NumericParameterRangeSlice<float>;
    extern template class NumericParameterRangeSlice<double>;
}
