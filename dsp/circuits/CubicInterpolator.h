#pragma once

#include "framework/core/Types.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace Vantor
{
    /** The table points of an interpolator: an x grid and the y values on it. */
    template <typename T>
    class Interpolator
    {
    public:
        const std::vector<T>& getXValues() const noexcept    { return xValues; }
        const std::vector<T>& getYValues() const noexcept    { return yValues; }
        int32 getPointCount() const noexcept                 { return pointCount; }

    protected:
        Interpolator (std::vector<T>&& x, std::vector<T>&& y)
            : xValues (std::move (x)), yValues (std::move (y)),
              pointCount (int32 (std::min (xValues.size(), yValues.size())))
        {
        }

        std::vector<T> xValues, yValues;
        int32 pointCount;
    };

    /** A piecewise polynomial of degree D on an even grid: segment k (x[k] <= x < x[k+1]) holds
        D + 1 coefficients of S (t) = c0 + c1 t + ... in the normalised coordinate
        t = (x - x[k]) / step, so a lookup costs one multiply for the segment index, one for t
        and a Horner evaluation: no search and no division. The grid step is taken from the
        first interval alone; the grid must be equidistant. */
    template <typename T, int D>
    class AbstractSplineInterpolator : public Interpolator<T>
    {
    public:
        static constexpr int32 coefficientsPerSegment = D + 1;
        static constexpr int32 firstSegment = 0;
        static constexpr int32 lastSegmentOffset = 0;

        T getInverseStep() const noexcept                    { return inverseStep; }

        /** Coefficients of segment k start at entry k * coefficientsPerSegment; the last slot
            (after the last segment) stays zero. */
        const std::vector<T>& getSegmentCoefficients() const noexcept   { return segmentCoefficients; }

        /** The segment of x: the truncated grid position, bounded to 0 .. n - 2 before it is
            converted (a NaN or far out-of-range x would otherwise be undefined behaviour) and 0
            for a NaN. */
        int32 getSegmentIndex (T x) const noexcept
        {
            const T position = (x - this->xValues[0]) * inverseStep;

            if (! (position >= T (0)))
                return 0;

            const int32 last = this->pointCount - 2;
            return position >= T (last) ? last : int32 (position);
        }

        /** The polynomial of the segment of x at x (inside the table; callers handle the ends). */
        T evaluateInside (T x) const noexcept
        {
            const int32 k = getSegmentIndex (x);
            const T t = (x - this->xValues[size_t (k)]) * inverseStep;
            const T* c = segmentCoefficients.data() + size_t (k) * coefficientsPerSegment;
            T result = c[D];

            for (int i = D - 1; i >= 0; --i)
                result = result * t + c[i];

            return result;
        }

    protected:
        AbstractSplineInterpolator (std::vector<T>&& x, std::vector<T>&& y)
            : Interpolator<T> (std::move (x), std::move (y))
        {
            if (this->pointCount > 0)
                segmentCoefficients.assign (size_t (this->pointCount) * coefficientsPerSegment, T (0));

            if (this->pointCount > 1)
                inverseStep = T (1) / (this->xValues[1] - this->xValues[0]);
        }

        std::vector<T> segmentCoefficients;
        T inverseStep = T (0);
    };

    template <typename T, int D, int N>
    class SplineInterpolator : public AbstractSplineInterpolator<T, D>
    {
    protected:
        using AbstractSplineInterpolator<T, D>::AbstractSplineInterpolator;
    };

    /** Natural cubic spline (second derivative 0 at both ends) through the table points.
        Requires at least two points on a strictly increasing, equidistant grid; with two points
        it is the straight line through them. */
    template <typename T, int N>
    class CubicInterpolator : public SplineInterpolator<T, 3, N>
    {
    public:
        /** Takes over both arrays and builds the coefficient table. */
        CubicInterpolator (std::vector<T>&& x, std::vector<T>&& y)
            : SplineInterpolator<T, 3, N> (std::move (x), std::move (y))
        {
            const int32 n = this->pointCount;

            if (n < 2)
                return;

            const auto& xs = this->xValues;
            const auto& ys = this->yValues;

            // Second derivatives by the tridiagonal sweep, M[0] = M[n-1] = 0.
            std::vector<T> m (size_t (n), T (0)), u (size_t (n), T (0));

            for (int32 i = 1; i < n - 1; ++i)
            {
                const T sig = (xs[i] - xs[i - 1]) / (xs[i + 1] - xs[i - 1]);
                const T p = sig * m[i - 1] + T (2);
                m[i] = (sig - T (1)) / p;
                const T d = T (6) * ((ys[i + 1] - ys[i]) / (xs[i + 1] - xs[i]) - (ys[i] - ys[i - 1]) / (xs[i] - xs[i - 1]))
                              / (xs[i + 1] - xs[i - 1]);
                u[i] = (d - sig * u[i - 1]) / p;
            }

            for (int32 k = n - 2; k >= 0; --k)
                m[k] = m[k] * m[k + 1] + u[k];

            // Segment polynomials in the normalised coordinate t.
            auto& c = this->segmentCoefficients;

            for (int32 k = 0; k < n - 1; ++k)
            {
                const T h2 = (xs[k + 1] - xs[k]) * (xs[k + 1] - xs[k]);
                T* s = c.data() + size_t (k) * 4;
                s[0] = ys[k];
                s[1] = h2 * m[k] / T (-3) - ys[k] + ys[k + 1] - h2 * m[k + 1] / T (6);
                s[2] = h2 * m[k] * T (0.5);
                s[3] = h2 * (m[k + 1] - m[k]) / T (6);
            }
        }
    };
}
