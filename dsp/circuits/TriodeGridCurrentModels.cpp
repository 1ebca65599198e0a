/*
 * Evaluates four laws for the grid current of a triode with their partial derivatives, and solves
 * the grid node behind a series resistance in closed form, without iteration. Cohen's operations
 * share one evaluate, whereas the Zoelzer and knee laws write their formulas out again in the
 * combined call, so a changed formula must be changed in each place. For the node, the Cohen and
 * Zoelzer laws share one fixed quadratic, and the two quadratic laws solve with their own
 * coefficients. Evaluation only reads the parameters; the node solve also overwrites the caller's
 * vg.
 */
#include "dsp/circuits/TriodeGridCurrentModels.h"

#include <cmath>

namespace Vantor
{
    namespace
    {
        // Slope of softplus, needed as its chain-rule factor. For a very negative h, exp (-h)
        // becomes infinite and the quotient 0, so the result stays within 0 to 1; h = 0 gives 0.5.
        inline double logistic (double h) noexcept     { return 1.0 / (1.0 + std::exp (-h)); }
        // A smooth ramp: ln 2 = 0.693 at h = 0 and close to h when h is large. Below about h = -37
        // the sum rounds to 1 and the logarithm is exactly 0.
        inline double softplus (double h) noexcept     { return std::log (std::exp (h) + 1.0); }

        /** The grid node under the fixed law Ig = 7.693e-6 u^2 + 3.88e-4 u that the Cohen and
            Zoelzer laws use for this purpose; the expression is that law's quadratic solved in
            integers scaled by 1e6. Returns false (and leaves vg) when the cathode lies above V0.
            A negative discriminant gives NaN, as the closed form does. */
        inline bool solveFixedQuadraticGrid (double v0, double vk, double r, double& numerator) noexcept
        {
            // Equality goes on to the closed form, which then returns the cathode voltage: with d
            // = 0 the root of delta is 97 R + 250000, its 2000-fold cancels 194000 R + 5e8, and
            // 7693 R Vk remains.
            if (vk > v0)
                return false;

            const double d = v0 - vk;
            // With u = Vg - Vk the node equation becomes 7693 R u^2 + (388000 R + 1e9) u = 1e9 d;
            // delta is the discriminant of that equation divided by 1.6e7, hence the factor 2000
            // on its root below.
            const double delta = 1923250.0 * r * d + 9409.0 * r * r + 4.85e7 * r + 6.25e10;
            // Equals 7693 R Vg; the term with vk turns u into an absolute voltage, and the callers
            // do the division, so R must not be 0. R = 1000, Vk = 0 and V0 = 1 lead to Vg = 0.7176
            // V and 2.824e-4 A.
            numerator = 7693.0 * r * vk + 2000.0 * std::sqrt (delta) - 194000.0 * r - 5e8;
            return true;
        }

        /** The larger root of R (a2 u^2 + a1 u + a0) + u = V0 - Vk, as the grid voltage. */
        inline double solveQuadraticGrid (double a2, double a1, double a0, double vk, double r, double d) noexcept
        {
            // Needs nonzero a2 and R, since the result is divided by 2 a2 R. For a2 = 2, a1 = 1,
            // a0 = 0, R = 1, Vk = 0 and d = 0.625, delta is 9 and Vg = (3 - 1 - 1) / 4 = 0.25; the
            // law gives 0.375 there, which is also the drop across R.
            const double delta = 2.0 * a1 * r + (a1 * a1 - 4.0 * a0 * a2) * r * r + 4.0 * a2 * r * d + 1.0;
            return (2.0 * a2 * r * vk + std::sqrt (delta) - r * a1 - 1.0) / (2.0 * a2 * r);
        }
    }

    //==============================================================================
    void CohenTriodeGridCurrentModel::evaluate (double x, double y, double& current, double& dVg, double& dVp) const noexcept
    {
        const auto& p = parameters;
        const double h = p.sharpness * x - p.sharpness * p.thresholdVoltage;
        const double l = softplus (h);
        const double lPow = std::pow (l, p.exponent);
        const double plateTerm = 1.0 / (1.0 + p.plateFactor * y);
        const double product = lPow * (1.0 / p.scaleDivisor + plateTerm);

        // The negated comparison also catches NaN, which arises at the pole of plateTerm when lPow
        // is 0. Leaving here with l = 0 also keeps the power with exponent - 1 below from being
        // taken of 0.
        if (! (product > 0.0))
        {
            current = dVg = dVp = 0.0;
            return;
        }

        current = product;
        dVg = p.exponent * std::pow (l, p.exponent - 1.0) * logistic (h) * p.sharpness * (1.0 / p.scaleDivisor + plateTerm);
        // Only plateTerm depends on y, and its derivative is -plateFactor plateTerm^2; a rising
        // plate voltage thus lowers the grid current when plateFactor is positive.
        dVp = -lPow * p.plateFactor * plateTerm * plateTerm;
    }

    double CohenTriodeGridCurrentModel::getCurrent (double vg, double vk, double vp) const noexcept
    {
        double i, g, p;
        evaluate (vg - vk, vp - vk, i, g, p);
        return i;
    }

    double CohenTriodeGridCurrentModel::getPlateDerivative (double vg, double vk, double vp) const noexcept
    {
        double i, g, p;
        evaluate (vg - vk, vp - vk, i, g, p);
        return p;
    }

    double CohenTriodeGridCurrentModel::getGridDerivative (double vg, double vk, double vp) const noexcept
    {
        double i, g, p;
        evaluate (vg - vk, vp - vk, i, g, p);
        return g;
    }

    double CohenTriodeGridCurrentModel::getCathodeDerivative (double vg, double vk, double vp) const noexcept
    {
        double i, g, p;
        evaluate (vg - vk, vp - vk, i, g, p);
        // Raising Vk by 1 mV lowers both x and y by 1 mV, so both partials enter with a minus
        // sign.
        return -(g + p);
    }

    void CohenTriodeGridCurrentModel::getCurrentAndDerivatives (double vg, double vk, double vp,
                                                                double& current, double& dVg, double& dVk, double& dVp) const noexcept
    {
        // Each call runs evaluate again, four times in all, so the results match the single
        // operations exactly.
        current = getCurrent (vg, vk, vp);
        dVg = getGridDerivative (vg, vk, vp);
        dVk = getCathodeDerivative (vg, vk, vp);
        dVp = getPlateDerivative (vg, vk, vp);
    }

    double CohenTriodeGridCurrentModel::solveGridNode (double& vg, double vk, double r, double g) const noexcept
    {
        const double v0 = vg;
        double numerator;

        // With vg left at V0 there is no drop across R, which agrees with the returned current of
        // 0.
        if (! solveFixedQuadraticGrid (v0, vk, r, numerator))
            return 0.0;

        vg = numerator / (7693.0 * r);
        // The current comes from the drop across R and so follows the fixed quadratic; getCurrent
        // at the new vg need not give the same value.
        return (v0 - vg) * g;
    }

    //==============================================================================
    double ZoelzerTriodeGridCurrentModel::getCurrent (double vg, double vk, double) const noexcept
    {
        const auto& p = parameters;
        // Dividing by sharpness makes the base approach x for large positive x, so the law tends
        // to scale x^exponent + offset; far below zero only the offset remains.
        return p.scale * std::pow (softplus (p.sharpness * (vg - vk)) / p.sharpness, p.exponent) + p.offset;
    }

    double ZoelzerTriodeGridCurrentModel::getPlateDerivative (double, double, double) const noexcept
    {
        return 0.0;
    }

    double ZoelzerTriodeGridCurrentModel::getGridDerivative (double vg, double vk, double) const noexcept
    {
        const auto& p = parameters;
        const double h = p.sharpness * (vg - vk);
        // The inner derivative contributes sharpness / sharpness = 1; what is left of the division
        // inside the power is sharpness^(1 - exponent), for instance sharpness^-0.5 for an
        // exponent of 1.5.
        return p.scale * p.exponent * std::pow (p.sharpness, 1.0 - p.exponent)
                 * std::pow (softplus (h), p.exponent - 1.0) * logistic (h);
    }

    double ZoelzerTriodeGridCurrentModel::getCathodeDerivative (double vg, double vk, double vp) const noexcept
    {
        return -getGridDerivative (vg, vk, vp);
    }

    void ZoelzerTriodeGridCurrentModel::getCurrentAndDerivatives (double vg, double vk, double,
                                                                  double& current, double& dVg, double& dVk, double& dVp) const noexcept
    {
        const auto& p = parameters;
        const double h = p.sharpness * (vg - vk);
        // Computed once for current and slope. Both expressions below must stay equal to those in
        // getCurrent and getGridDerivative.
        const double sp = softplus (h);

        current = p.scale * std::pow (sp / p.sharpness, p.exponent) + p.offset;
        dVg = p.scale * p.exponent * std::pow (p.sharpness, 1.0 - p.exponent) * std::pow (sp, p.exponent - 1.0) * logistic (h);
        dVk = -dVg;
        dVp = 0.0;
    }

    double ZoelzerTriodeGridCurrentModel::solveGridNode (double& vg, double vk, double r, double g) const noexcept
    {
        const double v0 = vg;
        double numerator;

        if (! solveFixedQuadraticGrid (v0, vk, r, numerator))
            return 0.0;

        // Multiplying by g replaces the division by r, so the result is right only if the caller
        // passes g = 1 / r.
        vg = numerator * g * 0.0001299883010529052;   // 1 / 7693
        return (v0 - vg) * g;
    }

    //==============================================================================
    QuadraticToLinearTriodeGridCurrentModel::QuadraticToLinearTriodeGridCurrentModel (const Parameters& p) noexcept
        : parameters (p),
          kneeSlope (2.0 * p.a2 * p.knee + p.a1),
          kneeCurrent (p.a2 * p.knee * p.knee + p.a1 * p.knee + p.a0)
    {
    }

    double QuadraticToLinearTriodeGridCurrentModel::getCurrent (double vg, double vk, double) const noexcept
    {
        const auto& p = parameters;
        const double x = vg - vk;

        // The parabola also equals a0 at x = 0, so the current is continuous here, while the slope
        // jumps from 0 to a1.
        if (x <= 0.0)
            return p.a0;

        // Value and slope both match the parabola at the knee. With a2 = 2, a1 = 1, a0 = 0 and
        // knee = 0.5, the slope is 3 and the knee current 1, so x = 1 gives 2.5 where the parabola
        // would give 3.
        if (x >= p.knee)
            return (x - p.knee) * kneeSlope + kneeCurrent;

        return p.a2 * x * x + p.a1 * x + p.a0;
    }

    double QuadraticToLinearTriodeGridCurrentModel::getPlateDerivative (double, double, double) const noexcept
    {
        return 0.0;
    }

    double QuadraticToLinearTriodeGridCurrentModel::getGridDerivative (double vg, double vk, double) const noexcept
    {
        const auto& p = parameters;
        const double x = vg - vk;

        // The comparisons repeat those of getCurrent, so that slope and current come from the same
        // branch at both boundaries.
        if (x <= 0.0)
            return 0.0;

        if (x >= p.knee)
            return kneeSlope;

        return 2.0 * p.a2 * x + p.a1;
    }

    double QuadraticToLinearTriodeGridCurrentModel::getCathodeDerivative (double vg, double vk, double vp) const noexcept
    {
        return -getGridDerivative (vg, vk, vp);
    }

    void QuadraticToLinearTriodeGridCurrentModel::getCurrentAndDerivatives (double vg, double vk, double,
                                                                            double& current, double& dVg, double& dVk, double& dVp) const noexcept
    {
        const auto& p = parameters;
        const double x = vg - vk;

        if (x <= 0.0)
        {
            current = p.a0;
            dVg = 0.0;
        }
        else if (x >= p.knee)
        {
            current = (x - p.knee) * kneeSlope + kneeCurrent;
            dVg = kneeSlope;
        }
        else
        {
            current = p.a2 * x * x + p.a1 * x + p.a0;
            dVg = 2.0 * p.a2 * x + p.a1;
        }

        // The law has no plate term, so the cathode partial is just the negated grid partial.
        dVk = -dVg;
        dVp = 0.0;
    }

    double QuadraticToLinearTriodeGridCurrentModel::solveGridNode (double& vg, double vk, double r, double g) const noexcept
    {
        const auto& p = parameters;
        const double v0 = vg;
        const double d = v0 - vk;

        // The region is picked before the loaded voltage is known, which avoids a trial solve.
        // Where the law's current is not negative, the drop across R only lowers the grid, so a
        // start below the knee cannot end above it. On the line, the constants a2 = 2, a1 = 1, a0
        // = 0, knee = 0.5 with R = 1, Vk = 0 and V0 = 2 give Vg = 2.5 / 4 = 0.625 and a current of
        // 1.375.
        if (d <= 0.0)
            vg = v0 - r * p.a0;
        else if (d >= p.knee)
            vg = (v0 + r * kneeSlope * vk + r * (kneeSlope * p.knee - kneeCurrent)) / (r * kneeSlope + 1.0);
        else
            vg = solveQuadraticGrid (p.a2, p.a1, p.a0, vk, r, d);

        return (v0 - vg) * g;
    }

    //==============================================================================
    double QuadraticTriodeGridCurrentModel::getCurrent (double vg, double vk, double) const noexcept
    {
        const auto& p = parameters;
        const double x = vg - vk;
        // A NaN difference fails the comparison and yields a0, unlike the knee law, where it
        // reaches the parabola and stays NaN.
        return x > 0.0 ? p.a2 * x * x + p.a1 * x + p.a0 : p.a0;
    }

    double QuadraticTriodeGridCurrentModel::getPlateDerivative (double, double, double) const noexcept
    {
        return 0.0;
    }

    double QuadraticTriodeGridCurrentModel::getGridDerivative (double vg, double vk, double) const noexcept
    {
        const double x = vg - vk;
        return x > 0.0 ? 2.0 * parameters.a2 * x + parameters.a1 : 0.0;
    }

    double QuadraticTriodeGridCurrentModel::getCathodeDerivative (double vg, double vk, double vp) const noexcept
    {
        return -getGridDerivative (vg, vk, vp);
    }

    void QuadraticTriodeGridCurrentModel::getCurrentAndDerivatives (double vg, double vk, double vp,
                                                                    double& current, double& dVg, double& dVk, double& dVp) const noexcept
    {
        // Same test as in the two single operations, so the combined results agree with theirs on
        // either side of 0.
        if (vg - vk > 0.0)
        {
            current = getCurrent (vg, vk, vp);
            dVg = getGridDerivative (vg, vk, vp);
        }
        else
        {
            current = parameters.a0;
            dVg = 0.0;
        }

        dVk = -dVg;
        dVp = 0.0;
    }

    double QuadraticTriodeGridCurrentModel::solveGridNode (double& vg, double vk, double r, double g) const noexcept
    {
        const auto& p = parameters;
        const double v0 = vg;
        const double d = v0 - vk;

        // For d <= 0 the current is the constant a0, so the grid sits R a0 below V0; otherwise the
        // quadratic is solved, and a2 must not be 0.
        vg = d <= 0.0 ? v0 - r * p.a0 : solveQuadraticGrid (p.a2, p.a1, p.a0, vk, r, d);
        return (v0 - vg) * g;
    }
}
