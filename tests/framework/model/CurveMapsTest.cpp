#include "framework/model/CurveMaps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using Vantor::int32;
using Vantor::mapCurve;
using Vantor::mapCurveInverse;

namespace
{
    struct CurvePoint
    {
        int32 type;
        float p1, p2, x, expected;
    };

    // Pinned shapes; tolerance: 4 ulp (EXPECT_FLOAT_EQ), since every value comes from a short
    // fixed sequence of single-precision operations.
    const std::vector<CurvePoint> pinnedPoints
    {
        // Both ends stay fixed for every continuous type.
        { 1, 9.0f, 0.0f, 0.0f, 0.0f }, { 1, 9.0f, 0.0f, 1.0f, 1.0f },
        { 2, 9.0f, 0.0f, 0.0f, 0.0f }, { 2, 9.0f, 0.0f, 1.0f, 1.0f },
        { 3, 9.0f, 0.0f, 0.0f, 0.0f }, { 3, 9.0f, 0.0f, 1.0f, 1.0f },
        { 4, 9.0f, 0.0f, 0.0f, 0.0f }, { 4, 9.0f, 0.0f, 1.0f, 1.0f },
        { 5, 0.5f, 0.1f, 0.0f, 0.0f }, { 5, 0.5f, 0.1f, 1.0f, 1.0f },
        { 6, 0.5f, 0.1f, 0.0f, 0.0f }, { 6, 0.5f, 0.1f, 1.0f, 1.0f },

        // Slow and fast start, as used by parameter tapers and the reverb crossfade.
        { 1, 9.0f, 0.0f, 0.5f, 0.1f },
        { 2, 9.0f, 0.0f, 0.5f, 0.9f },

        // S-curve and its mirror, joined at the middle.
        { 3, 9.0f, 0.0f, 0.25f, 0.05f }, { 3, 9.0f, 0.0f, 0.5f, 0.5f }, { 3, 9.0f, 0.0f, 0.75f, 0.95f },
        { 4, 9.0f, 0.0f, 0.25f, 0.45f }, { 4, 9.0f, 0.0f, 0.5f, 0.5f }, { 4, 9.0f, 0.0f, 0.75f, 0.55f },

        // Broken lines: knee at (b, p2) and (p2, b); p1 >= 1 puts b in the middle.
        { 5, 0.5f, 0.1f, 0.25f, 0.05f }, { 5, 0.5f, 0.1f, 0.75f, 0.55f },
        { 5, 3.0f, 0.1f, 0.5f, 0.1f },   { 5, 3.0f, 0.1f, 0.75f, 0.55f },
        { 6, 0.5f, 0.1f, 0.1f, 0.5f },   { 6, 0.5f, 0.1f, 0.05f, 0.25f }, { 6, 0.5f, 0.1f, 0.55f, 0.75f },

        // Degenerate knees and p1 = 1 leave the line straight.
        { 5, 0.5f, 1.0f, 0.3f, 0.3f }, { 5, 0.5f, 0.0f, 0.3f, 0.3f }, { 5, 0.0f, 0.1f, 0.3f, 0.3f },
        { 6, 0.5f, 1.0f, 0.3f, 0.3f }, { 6, 0.5f, 0.0f, 0.3f, 0.3f }, { 6, 0.0f, 0.1f, 0.3f, 0.3f },
        { 1, 1.0f, 0.0f, 0.3f, 0.3f }, { 2, 1.0f, 0.0f, 0.3f, 0.3f },
        { 3, 1.0f, 0.0f, 0.3f, 0.3f }, { 4, 1.0f, 0.0f, 0.7f, 0.7f },

        // Steps: centre of the step holding x; x = 1 falls into the last step; p1 rounds half to even.
        { 7, 4.0f, 0.0f, 0.0f, 0.125f }, { 7, 4.0f, 0.0f, 0.3f, 0.375f }, { 7, 4.0f, 0.0f, 1.0f, 0.875f },
        { 7, 2.5f, 0.0f, 0.3f, 0.25f },  { 7, 2.5f, 0.0f, 0.7f, 0.75f },  { 7, 3.5f, 0.0f, 0.1f, 0.125f },
        { 7, 1.0f, 0.0f, 0.9f, 0.5f },

        // Linear and unknown types pass x through, also outside 0..1.
        { 0, 9.0f, 0.1f, 0.3f, 0.3f }, { 0, 9.0f, 0.1f, 1.7f, 1.7f }, { 42, 9.0f, 0.1f, 0.3f, 0.3f },
        { -1, 9.0f, 0.1f, -0.2f, -0.2f },

        // No clamping: the formulas continue past the ends.
        { 1, 9.0f, 0.0f, -0.5f, -0.5f / 13.0f }, { 5, 0.5f, 0.1f, 1.5f, 1.9f },
    };
}

TEST (CurveMaps, PinnedPoints)
{
    for (const auto& point : pinnedPoints)
        EXPECT_FLOAT_EQ (mapCurve (point.x, point.type, point.p1, point.p2), point.expected)
            << "type " << point.type << ", p1 " << point.p1 << ", p2 " << point.p2 << ", x " << point.x;
}

TEST (CurveMaps, StepCountsBelowOneGiveNaN)
{
    // The step count is p1 rounded; 0 steps has no centre, so callers must pass at least 1.
    EXPECT_TRUE (std::isnan (mapCurve (0.3f, 7, 0.0f, 0.0f)));
    EXPECT_TRUE (std::isnan (mapCurve (0.3f, 7, 0.5f, 0.0f)));
}

TEST (CurveMaps, InverseUndoesTypesOneToSix)
{
    struct Shape
    {
        int32 type;
        float p1, p2;
    };

    const Shape shapes[]
    {
        { 1, 9.0f, 0.0f }, { 1, 2.0f, 0.0f }, { 1, 30.0f, 0.0f },
        { 2, 9.0f, 0.0f }, { 2, 2.0f, 0.0f }, { 2, 30.0f, 0.0f },
        { 3, 9.0f, 0.0f }, { 3, 4.0f, 0.0f },
        { 4, 9.0f, 0.0f }, { 4, 4.0f, 0.0f },
        { 5, 0.5f, 0.1f }, { 5, 0.3f, 0.8f }, { 5, 3.0f, 0.25f },
        { 6, 0.5f, 0.1f }, { 6, 0.3f, 0.8f }, { 6, 3.0f, 0.25f },
    };

    // Tolerance: a few single-precision roundings of values below 1.
    constexpr float tolerance = 2.0e-6f;

    for (const auto& shape : shapes)
    {
        for (int i = 0; i <= 64; ++i)
        {
            const float x = float (i) / 64.0f;
            const float y = mapCurve (x, shape.type, shape.p1, shape.p2);
            EXPECT_NEAR (mapCurveInverse (y, shape.type, shape.p1, shape.p2), x, tolerance)
                << "type " << shape.type << ", p1 " << shape.p1 << ", p2 " << shape.p2 << ", x " << x;
        }
    }
}

TEST (CurveMaps, InverseOfStepsAndLinearIsIdentity)
{
    for (const int32 type : { 0, 7, 8, -3 })
        for (const float y : { 0.0f, 0.37f, 1.0f, 2.5f })
            EXPECT_EQ (mapCurveInverse (y, type, 4.0f, 0.1f), y) << "type " << type;
}
