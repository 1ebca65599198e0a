#pragma once

#include "framework/core/Types.h"

#include <cmath>

namespace Vantor
{
    /*  Curve maps shape a normalised position: parameter tapers (unit value = min + (max - min) x
        mapCurve (normalised)), crossfade weights and editor views. The curve type is stored in every
        parameter range; 0 (and any unknown type) is linear.

          1  x / (p1 - (p1 - 1) x)            slow start (p1 = 9: 0.5 -> 0.1)
          2  x p1 / ((p1 - 1) x + 1)          fast start (p1 = 9: 0.5 -> 0.9)
          3  type 1 on each half, joined at (0.5, 0.5): S-curve, flat at both ends
          4  type 2 on each half, joined at (0.5, 0.5): steep at both ends
          5  broken line through (0, 0), (b, p2), (1, 1)
          6  broken line through (0, 0), (p2, b), (1, 1)
          7  p1 equal steps, returning the centre of the step that holds x
        with b = p1 when p1 < 1, else 0.5.

        All arithmetic is single precision in a fixed order (the build forbids contraction into fused
        multiply-adds), so saved parameter values map to the same unit values on every host. Nothing
        is clamped: inputs outside 0..1 follow the same formulas. The functions are called per sample
        by the crossfaders, hence inline. */

    namespace CurveMapDetail
    {
        inline float slowStart (float x, float p1) noexcept
        {
            return x / (p1 - (p1 - 1.0f) * x);
        }

        inline float fastStart (float x, float p1) noexcept
        {
            return x * p1 / ((p1 - 1.0f) * x + 1.0f);
        }

        inline float flatEnds (float x, float p1) noexcept
        {
            if (x < 0.5f)
            {
                const float y = 2.0f * x;
                return y / (p1 - (p1 - 1.0f) * y) * 0.5f;
            }

            const float z = 2.0f * x - 1.0f;
            return (z * p1 / ((p1 - 1.0f) * z + 1.0f) + 1.0f) * 0.5f;
        }

        inline float steepEnds (float x, float p1) noexcept
        {
            if (x < 0.5f)
            {
                const float y = 2.0f * x;
                return y * p1 / ((p1 - 1.0f) * y + 1.0f) * 0.5f;
            }

            const float z = 2.0f * x - 1.0f;
            return (z / (p1 - (p1 - 1.0f) * z) + 1.0f) * 0.5f;
        }

        /** The knee position of the broken lines: p1 when below 1, otherwise the middle. */
        inline float knee (float p1) noexcept
        {
            return p1 >= 1.0f ? 0.5f : p1;
        }

        /** A degenerate knee would divide by zero, so those curves stay linear. */
        inline bool isStraight (float b, float p2) noexcept
        {
            return p2 == 1.0f || b == 1.0f || p2 == 0.0f || b == 0.0f;
        }

        inline float kneeAtB (float x, float p1, float p2) noexcept
        {
            const float b = knee (p1);

            if (isStraight (b, p2))
                return x;

            if (x <= b)
                return x / b * p2;

            return (x - b) * ((p2 - 1.0f) / (b - 1.0f)) + p2;
        }

        inline float kneeAtP2 (float x, float p1, float p2) noexcept
        {
            const float b = knee (p1);

            if (isStraight (b, p2))
                return x;

            if (x <= p2)
                return b * x / p2;

            return ((b - 1.0f) * x + p2 - b) / (p2 - 1.0f);
        }

        /** Quantises into s equal steps, s = p1 rounded to the nearest integer (ties to even); x = 1
            belongs to the last step. The step count must be at least 1: with s = 0 the result is NaN.
            The truncation is done in float, which gives the integer result for every x x s that fits
            an int32 and stays defined for the rest. */
        inline float steps (float x, float p1) noexcept
        {
            const float t = std::nearbyint (p1);
            float k = std::trunc (x * t);

            if (k >= t)
                k = k - 1.0f;

            const float stepWidth = 1.0f / t;
            return k * stepWidth + 0.5f * stepWidth;
        }
    }

    /** Shapes x (normally 0..1) with the given curve type and parameters. */
    inline float mapCurve (float x, int32 curveType, float p1, float p2) noexcept
    {
        using namespace CurveMapDetail;

        switch (curveType)
        {
            case 1:  return slowStart (x, p1);
            case 2:  return fastStart (x, p1);
            case 3:  return flatEnds (x, p1);
            case 4:  return steepEnds (x, p1);
            case 5:  return kneeAtB (x, p1, p2);
            case 6:  return kneeAtP2 (x, p1, p2);
            case 7:  return steps (x, p1);
            default: return x;
        }
    }

    /** Undoes mapCurve for types 1 to 6 (each curve's inverse is its mirror type); steps cannot be
        undone, so type 7, like linear and unknown types, returns y. */
    inline float mapCurveInverse (float y, int32 curveType, float p1, float p2) noexcept
    {
        using namespace CurveMapDetail;

        switch (curveType)
        {
            case 1:  return fastStart (y, p1);
            case 2:  return slowStart (y, p1);
            case 3:  return steepEnds (y, p1);
            case 4:  return flatEnds (y, p1);
            case 5:  return kneeAtP2 (y, p1, p2);
            case 6:  return kneeAtB (y, p1, p2);
            default: return y;
        }
    }
    /** The double-precision twin of mapCurve: the same curves evaluated in double, for the
        crossfades of double-precision units (a weight formed in single precision would step
        audibly less finely than the signal it blends). Parameter values keep the single-precision
        form above, so saved values map alike on every host. */
    inline double mapCurve (double x, int32 curveType, double p1, double p2) noexcept
    {
        const auto slowStart = [] (double v, double p) { return v / (p - (p - 1.0) * v); };
        const auto fastStart = [] (double v, double p) { return v * p / ((p - 1.0) * v + 1.0); };
        const double b = p1 >= 1.0 ? 0.5 : p1;
        const bool straight = p2 == 1.0 || b == 1.0 || p2 == 0.0 || b == 0.0;

        switch (curveType)
        {
            case 1: return slowStart (x, p1);
            case 2: return fastStart (x, p1);
            case 3: return x < 0.5 ? slowStart (2.0 * x, p1) * 0.5 : (fastStart (2.0 * x - 1.0, p1) + 1.0) * 0.5;
            case 4: return x < 0.5 ? fastStart (2.0 * x, p1) * 0.5 : (slowStart (2.0 * x - 1.0, p1) + 1.0) * 0.5;
            case 5:
                if (straight)
                    return x;
                return x <= b ? x / b * p2 : (x - b) * ((p2 - 1.0) / (b - 1.0)) + p2;
            case 6:
                if (straight)
                    return x;
                return x <= p2 ? b * x / p2 : ((b - 1.0) * x + p2 - b) / (p2 - 1.0);
            case 7:
            {
                const double t = std::nearbyint (p1);
                double k = std::trunc (x * t);

                if (k >= t)
                    k = k - 1.0;

                const double stepWidth = 1.0 / t;
                return k * stepWidth + 0.5 * stepWidth;
            }
            default: return x;
        }
    }
}
