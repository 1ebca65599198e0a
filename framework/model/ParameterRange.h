#pragma once

#include "framework/core/Types.h"
#include "framework/model/CurveMaps.h"

namespace Vantor
{
    /** How a parameter's normalised value (0..1) maps to its unit value: min + (max - min) x
        mapCurve (value, curveType, curveParameter1, curveParameter2), and back through
        mapCurveInverse. Curve type 0 is linear, 1 to 7 the curve maps of framework/model/CurveMaps.h,
        which the crossfaders of the processing library share.

        A plain record, copied as a whole; the default is {0, 1, linear, 0, 0, both ends included}. */
    struct ParameterRange
    {
        float minimum = 0.0f;
        float maximum = 1.0f;
        int32 curveType = 0;
        float curveParameter1 = 0.0f;
        float curveParameter2 = 0.0f;
        bool includeMin = true;
        bool includeMax = true;

        /** Field by field; float fields compare as numbers. */
        bool operator== (const ParameterRange&) const = default;

        /** The unit value of a normalised value, in single precision. */
        float toUnitValue (float normalised) const noexcept
        {
            return minimum + (maximum - minimum) * mapCurve (normalised, curveType, curveParameter1, curveParameter2);
        }

        /** The normalised value of a unit value: 1 at or above the maximum (tested first, so with
            minimum = maximum every value at or above it gives 1), 0 at or below the minimum, else
            mapCurveInverse ((x - minimum) / (maximum - minimum)). Not clamped further: curve
            parameters may bend it out of 0..1, and a NaN stays NaN; the unit's setParameter
            sanitises what reaches it. */
        float toNormalisedValue (float unitValue) const noexcept
        {
            if (unitValue >= maximum)
                return 1.0f;

            if (unitValue <= minimum)
                return 0.0f;

            return mapCurveInverse ((unitValue - minimum) / (maximum - minimum), curveType, curveParameter1, curveParameter2);
        }
    };
}
