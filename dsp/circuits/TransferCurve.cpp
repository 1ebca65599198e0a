/*
 * Turns table arrays into the two curve types: both constructors check the arrays, hand them to
 * the spline and work out once what evaluate returns outside the table.
 */
#include "dsp/circuits/TransferCurve.h"

#include <stdexcept>

namespace Vantor
{
    namespace
    {
        using Spline = CubicInterpolator<double, 2>;

        /** Checks the arrays before they are taken over: a curve needs two points, one y per x. */
        std::vector<double>&& checked (std::vector<double>&& x, const std::vector<double>& y)
        {
            if (x.size() < 2 || x.size() != y.size())
                throw std::invalid_argument ("a transfer curve needs at least two points and one value per grid point");

            return std::move (x);
        }
    }

    // The interpolator is declared before the two indices and so is initialised first; lastIndex
    // reads its point count.
    TransferCurve::TransferCurve (std::vector<double>&& x, std::vector<double>&& y)
        : interpolator (checked (std::move (x), y), std::move (y)),
          firstIndex (size_t (Spline::firstSegment)),
          lastIndex (size_t (interpolator.getPointCount() - 1 + Spline::lastSegmentOffset))
    {
        const auto& xs = interpolator.getXValues();
        const auto& ys = interpolator.getYValues();
        const size_t f = firstIndex;
        // m + 1 equals lastIndex, so the upper chord passes through the very point where evaluate
        // leaves the spline.
        const size_t m = size_t (interpolator.getPointCount() + Spline::lastSegmentOffset - 2);

        // Line through two neighbouring points: (0, 1) and (1, 3) give slope -2 / -1 = 2 and
        // intercept -(1 * 1 - 3 * 0) / -1 = 1.
        slopeBelow = (ys[f] - ys[f + 1]) / (xs[f] - xs[f + 1]);
        interceptBelow = -(ys[f] * xs[f + 1] - ys[f + 1] * xs[f]) / (xs[f] - xs[f + 1]);
        slopeAbove = (ys[m] - ys[m + 1]) / (xs[m] - xs[m + 1]);
        interceptAbove = -(ys[m] * xs[m + 1] - ys[m + 1] * xs[m]) / (xs[m] - xs[m + 1]);
    }

    ClampedTransferCurve::ClampedTransferCurve (std::vector<double>&& x, std::vector<double>&& y)
        : interpolator (checked (std::move (x), y), std::move (y)),
          firstIndex (size_t (Spline::firstSegment)),
          lastIndex (size_t (interpolator.getPointCount() - 1 + Spline::lastSegmentOffset))
    {
        valueBelow = interpolator.getYValues()[firstIndex];
        valueAbove = interpolator.getYValues()[lastIndex];
    }
}
