#pragma once

#include "framework/core/String.h"
#include "framework/core/Types.h"
#include "framework/model/GenericParameter.h"

namespace Vantor
{
    /** The parameter text mapping the editor's value labels use: one numeric slice over the whole
        normalised range, both unit ends included, printing with a fixed number of decimals.

        The curve parameters are those of the system's tapers: 9 for the bent curves (types 1 to 4,
        so that the middle of the range sits at a tenth or nine tenths), a knee at 0.5 with the
        value 0.1 for the broken lines (types 5 and 6), none for the others. A steps curve (type 7)
        gets no step count and so shows and reads its values on the straight line. */
    class ParameterTextToValueMapper : public GenericParameter<float>
    {
    public:
        /** Named "ParameterTextToValueMapper", value 0.5, format "%.<decimals>f" (2 decimals give
            "%.2f"). Decimals below 0 count as 0 and above maximumDecimals as maximumDecimals:
            printf has no negative precision, and a huge one would make each text enormous. */
        ParameterTextToValueMapper (float minimum, float maximum, int32 curveType, int32 decimals, const String& unit);

        /** More than a float's value holds; only bounds the text length. */
        static constexpr int32 maximumDecimals = 48;

        /** The range the mapper builds: {minimum, maximum, curve type, p1, p2, true, true}. */
        static ParameterRange makeRange (float minimum, float maximum, int32 curveType) noexcept;

        /** "%." followed by the decimals (bounded as above) and "f". */
        static String makeFormat (int32 decimals);
    };
}
