/*
 * Configures a GenericParameter<float> for showing and reading values, with two static helpers
 * that supply the curve constants and the printf format while the base class is still being
 * constructed, when no member of this object may be used yet.
 */
#include "framework/model/ParameterTextToValueMapper.h"

namespace Vantor
{
    ParameterTextToValueMapper::ParameterTextToValueMapper (float minimum, float maximum, int32 curveType,
                                                            int32 decimals, const String& unit)
        : GenericParameter<float> ("ParameterTextToValueMapper", 0.5f, makeRange (minimum, maximum, curveType), unit,
                                   makeFormat (decimals))
    {
    }

    ParameterRange ParameterTextToValueMapper::makeRange (float minimum, float maximum, int32 curveType) noexcept
    {
        float p1 = 0.0f;
        float p2 = 0.0f;

        if (curveType >= 1 && curveType <= 4)
        {
            p1 = 9.0f;
        }
        else if (curveType == 5 || curveType == 6)
        {
            p1 = 0.5f;
            p2 = 0.1f;
        }

        return { minimum, maximum, curveType, p1, p2, true, true };
    }

    String ParameterTextToValueMapper::makeFormat (int32 decimals)
    {
        // -3 decimals give "%.0f" and 100 give "%.48f".
        const int32 bounded = decimals < 0 ? 0 : (decimals > maximumDecimals ? maximumDecimals : decimals);
        return String ("%.") + bounded + "f";
    }
}
