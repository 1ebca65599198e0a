#pragma once

#include "dsp/circuits/CubicInterpolator.h"

#include <memory>
#include <vector>

namespace Vantor
{
    /** The transfer curve of a table-driven stage: a natural cubic spline through the table
        points, continued below and above the table along the chords of its first and last
        segment (not the spline's end tangents), so an input beyond the table keeps the slope
        the circuit had at its edge.

        Immutable after construction. Stages hold curves as SharedTransferCurve, so one curve
        can serve every stage built from the same circuit. evaluate is constant time with no
        allocation: it is the per-sample work of a stage. */
    class TransferCurve
    {
    public:
        /** Takes over the arrays; the x grid must be strictly increasing and equidistant.
            Throws std::invalid_argument for fewer than two points or unequal array sizes. */
        TransferCurve (std::vector<double>&& x, std::vector<double>&& y);

        double evaluate (double x) const noexcept
        {
            const auto& xs = interpolator.getXValues();

            if (x <= xs[firstIndex])
                return x * slopeBelow + interceptBelow;

            if (x >= xs[lastIndex])
                return x * slopeAbove + interceptAbove;

            return interpolator.evaluateInside (x);
        }

        const CubicInterpolator<double, 2>& getInterpolator() const noexcept    { return interpolator; }

        double slopeBelow, interceptBelow;
        double slopeAbove, interceptAbove;

    private:
        CubicInterpolator<double, 2> interpolator;
        size_t firstIndex, lastIndex;
    };

    /** As TransferCurve, but flat outside the table: the first value below it, the last above. */
    class ClampedTransferCurve
    {
    public:
        ClampedTransferCurve (std::vector<double>&& x, std::vector<double>&& y);

        double evaluate (double x) const noexcept
        {
            const auto& xs = interpolator.getXValues();

            if (x <= xs[firstIndex])
                return valueBelow;

            if (x >= xs[lastIndex])
                return valueAbove;

            return interpolator.evaluateInside (x);
        }

        const CubicInterpolator<double, 2>& getInterpolator() const noexcept    { return interpolator; }

        double valueBelow, valueAbove;

    private:
        CubicInterpolator<double, 2> interpolator;
        size_t firstIndex, lastIndex;
    };

    using SharedTransferCurve = std::shared_ptr<const TransferCurve>;
    using SharedClampedTransferCurve = std::shared_ptr<const ClampedTransferCurve>;
}
