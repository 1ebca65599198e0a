/*
 * Computes triode plate current and its partial derivatives under three laws, all functions of x =
 * Vg - Vk and y = Vp - Vk. In each law one private routine yields the current and the partials by
 * grid and plate, the single operations pick one result from it, and the cathode partial is the
 * negated sum of the other two. The combined calls differ: Koren's has its own guarded formulas,
 * Cohen's repeats the single operations, and the third law's reuses its routine and then clamps.
 * Parameters are only read, so no call depends on an earlier one.
 */
#include "dsp/circuits/TriodePlateCurrentModels.h"


#include <cmath>

namespace Vantor
{
    namespace
    {
        /** Logistic function: the derivative of softplus, written so that it stays finite where
            exp (h) alone would overflow. */
        inline double logistic (double h) noexcept     { return 1.0 / (1.0 + std::exp (-h)); }

        // Becomes infinite once exp (h) overflows, just above h = 709, and exactly 0 below about h
        // = -37, where adding 1 swallows the exponential.
        inline double softplus (double h) noexcept     { return std::log (std::exp (h) + 1.0); }

        /** exp (400) and exp (-401): the anchors of the one-pass Koren guard. */
        constexpr double exp400 = 5.221469689764144e173;
        // Anchored at -401 because the hyperbola -exp (-401) / (h + 400) meets exp (h) there in
        // both value and slope.
        constexpr double expMinus401 = 7.04551520987685e-175;
    }

    //==============================================================================
    KorenTriodePlateCurrentModel::KorenTriodePlateCurrentModel (const Parameters& p) noexcept
        : parameters (p),
          inverseMu (1.0 / p.mu),
          inverseKg1 (1.0 / p.kg1),
          inverseKp (1.0 / p.kp)
    {
    }

    void KorenTriodePlateCurrentModel::unguarded (double x, double y, double& current, double& dVg, double& dVp) const noexcept
    {
        const auto& p = parameters;
        const double r = std::sqrt (p.kvb + y * y);
        // The sign of h separates conduction from cutoff. With mu = 100, kp = 600, kvb = vct = 0,
        // x = -2 and y = 200, the terms 0.01 and -0.01 cancel, h is 0, softplus 0.693 and e1 = 200
        // / 600 * 0.693 = 0.231.
        const double h = p.kp * (inverseMu + (x + p.vct) / r);
        const double sp = softplus (h);
        const double e1 = (y * inverseKp) * sp;

        // Covers reversed plate voltage, deep cutoff where softplus is 0, and NaN, which fails the
        // comparison. The powers below therefore see only a positive base; a negative one with a
        // fractional exponent would give NaN.
        if (! (e1 > 0.0))
        {
            current = dVg = dVp = 0.0;
            return;
        }

        const double sigma = logistic (h);
        // Outer factor of the chain rule, dI/dE1, shared by both partials.
        const double dIdE1 = 2.0 * p.ex * std::pow (e1, p.ex - 1.0) * inverseKg1;

        current = 2.0 * std::pow (e1, p.ex) * inverseKg1;
        dVg = dIdE1 * y * sigma / r;
        // Two paths lead from y to e1: the factor y / kp in front, and r inside h. In the second,
        // kp cancels, which leaves y^2 / r^3.
        dVp = dIdE1 * (sp * inverseKp - sigma * (x + p.vct) * y * y / (r * r * r));
    }

    double KorenTriodePlateCurrentModel::getCurrent (double vg, double vk, double vp) const noexcept
    {
        double i, g, p;
        unguarded (vg - vk, vp - vk, i, g, p);
        return i;
    }

    double KorenTriodePlateCurrentModel::getPlateDerivative (double vg, double vk, double vp) const noexcept
    {
        double i, g, p;
        unguarded (vg - vk, vp - vk, i, g, p);
        return p;
    }

    double KorenTriodePlateCurrentModel::getGridDerivative (double vg, double vk, double vp) const noexcept
    {
        double i, g, p;
        unguarded (vg - vk, vp - vk, i, g, p);
        return g;
    }

    double KorenTriodePlateCurrentModel::getCathodeDerivative (double vg, double vk, double vp) const noexcept
    {
        double i, g, p;
        unguarded (vg - vk, vp - vk, i, g, p);
        return -(g + p);
    }

    void KorenTriodePlateCurrentModel::getCurrentAndDerivatives (double vg, double vk, double vp,
                                                                 double& current, double& dVg, double& dVk, double& dVp) const noexcept
    {
        const auto& p = parameters;
        const double x = vg - vk;
        const double y = vp - vk;
        const double r = std::sqrt (p.kvb + y * y);
        const double xv = x + p.vct;
        const double h = p.kp * (inverseMu + xv / r);

        double e;

        // An h of exactly -400 takes the plain exponential, so the hyperbola's denominator is
        // below 0 and its value positive. On the upper side, h = 401 gives 2 exp (400) instead of
        // 2.718 exp (400).
        if (h > 400.0)
            e = (h - 399.0) * exp400;
        else if (h < -400.0)
            e = -expMinus401 / (h + 400.0);
        else
            e = std::exp (h);

        // For h below about -37 the sum rounds to 1 and l is 0, so the whole hyperbola range ends
        // in the zero branch that follows.
        const double l = std::log (1.0 + e);
        const double yk = y * inverseKp;

        // Passing this test also rules out y = 0, by which dVp divides further down.
        if (! (yk * l > 0.0))
        {
            current = dVg = dVk = dVp = 0.0;
            return;
        }

        const double lPowEx = std::pow (l, p.ex);
        // This is kp dI/dh, where e / (1 + e) plays the part of the logistic function but uses the
        // guarded e. Dividing by r then gives the grid partial, since dh/dx = kp / r.
        const double common = 2.0 * p.ex * p.kp * std::pow (yk, p.ex) * std::pow (l, p.ex - 1.0) * e
                                / ((1.0 + e) * p.kg1);
        const double r3 = r * r * r;

        current = 2.0 * std::pow (yk, p.ex) * lPowEx * inverseKg1;
        dVg = common / r;
        dVp = p.ex * current / y - common * xv * y / r3;
        // The negated sum of dVg and dVp written out: ex current / y appears here as a power of
        // yk, so a change to either partial must be carried over to this line.
        dVk = common * (xv * y / r3 - 1.0 / r) - 2.0 * p.ex * std::pow (yk, p.ex - 1.0) * lPowEx / (p.kp * p.kg1);
    }

    //==============================================================================
    void CohenTriodePlateCurrentModel::evaluate (double x, double y, double& current, double& dVg, double& dVp) const noexcept
    {
        const auto& p = parameters;
        const double r = std::sqrt (p.kvb + p.kvb2 * y + y * y);   // NaN where the radicand is negative
        const double xv = x + p.vct;
        const double h = p.kp * (1.0 / p.mu + xv / r);
        const double sp = softplus (h);
        const double e1 = (y / p.kp) * sp;

        // A NaN from the root travels through h and sp into e1 and fails this comparison, so a
        // negative radicand ends here without a test of its own.
        if (! (e1 > 0.0))
        {
            current = dVg = dVp = 0.0;
            return;
        }

        const double sigma = logistic (h);
        const double dIdE1 = 2.0 * p.ex * std::pow (e1, p.ex - 1.0) / p.kg1;
        // Derivative of the root including the linear term; with kvb2 = 0 it reduces to y / r, and
        // the partials become those of Koren's law.
        const double drdy = (2.0 * y + p.kvb2) / (2.0 * r);
        const double dhdy = -p.kp * xv * drdy / (r * r);

        current = 2.0 * std::pow (e1, p.ex) / p.kg1;
        dVg = dIdE1 * y * sigma / r;
        dVp = dIdE1 * (sp / p.kp + (y / p.kp) * sigma * dhdy);
    }

    double CohenTriodePlateCurrentModel::getCurrent (double vg, double vk, double vp) const noexcept
    {
        double i, g, p;
        evaluate (vg - vk, vp - vk, i, g, p);
        return i;
    }

    double CohenTriodePlateCurrentModel::getPlateDerivative (double vg, double vk, double vp) const noexcept
    {
        double i, g, p;
        evaluate (vg - vk, vp - vk, i, g, p);
        return p;
    }

    double CohenTriodePlateCurrentModel::getGridDerivative (double vg, double vk, double vp) const noexcept
    {
        double i, g, p;
        evaluate (vg - vk, vp - vk, i, g, p);
        return g;
    }

    double CohenTriodePlateCurrentModel::getCathodeDerivative (double vg, double vk, double vp) const noexcept
    {
        double i, g, p;
        evaluate (vg - vk, vp - vk, i, g, p);
        return -(g + p);
    }

    void CohenTriodePlateCurrentModel::getCurrentAndDerivatives (double vg, double vk, double vp,
                                                                 double& current, double& dVg, double& dVk, double& dVp) const noexcept
    {
        // Runs evaluate four times, trading speed for exact agreement with the single operations.
        current = getCurrent (vg, vk, vp);
        dVg = getGridDerivative (vg, vk, vp);
        dVk = getCathodeDerivative (vg, vk, vp);
        dVp = getPlateDerivative (vg, vk, vp);
    }

    //==============================================================================
    bool VantorTriodePlateCurrentModel::evaluate (double x, double y, double& current, double& dVg, double& dVp) const noexcept
    {
        const auto& p = parameters;
        // The order and grouping of the operations from here to dVp are mirrored by the two-triode
        // vector form in the header. Regrouping a sum or product on one side only can change the
        // last bits and break their promised equality.
        const double d = p.quadraticCoefficient * x * x + p.mu * x + p.offsetVoltage + y;
        const double ys = y + p.saturationVoltage;

        // The three outputs are written before returning false, so the single operations can
        // ignore the result. Only an exact ys of 0 is caught; values next to the pole go through
        // the division.
        if (! (d > 0.0) || ys == 0.0)
        {
            current = dVg = dVp = 0.0;
            return false;
        }

        const double a = p.perveanceSlope * x + p.perveance;
        const double plateFactor = y / ys;
        const double sqrtD = std::sqrt (d);
        // D^1.5 through a square root instead of pow: D = 4 gives sqrt (64) = 8.
        const double d15 = std::sqrt (d * d * d);

        current = a * d15 * plateFactor;
        dVg = plateFactor * (1.5 * sqrtD * a * (2.0 * p.quadraticCoefficient * x + p.mu) + d15 * p.perveanceSlope);
        // The second term comes from the derivative of y / (y + saturation), which is saturation /
        // (y + saturation)^2; with y = 100 and a saturation of 25 that is 25 / 15625 = 0.0016.
        dVp = 1.5 * sqrtD * a * plateFactor + d15 * a * p.saturationVoltage / (ys * ys);
        return true;
    }

    double VantorTriodePlateCurrentModel::getCurrent (double vg, double vk, double vp) const noexcept
    {
        double i, g, p;
        evaluate (vg - vk, vp - vk, i, g, p);
        return i;
    }

    double VantorTriodePlateCurrentModel::getPlateDerivative (double vg, double vk, double vp) const noexcept
    {
        double i, g, p;
        evaluate (vg - vk, vp - vk, i, g, p);
        return p;
    }

    double VantorTriodePlateCurrentModel::getGridDerivative (double vg, double vk, double vp) const noexcept
    {
        double i, g, p;
        evaluate (vg - vk, vp - vk, i, g, p);
        return g;
    }

    double VantorTriodePlateCurrentModel::getCathodeDerivative (double vg, double vk, double vp) const noexcept
    {
        double i, g, p;
        evaluate (vg - vk, vp - vk, i, g, p);
        return -(g + p);
    }

    void VantorTriodePlateCurrentModel::getCurrentAndDerivatives (double vg, double vk, double vp,
                                                                  double& current, double& dVg, double& dVk, double& dVp) const noexcept
    {
        // evaluate must stand first, because it writes the current that the second test reads. A
        // negative current arises when the perveance term is negative, or when y lies between
        // -saturationVoltage and 0; a NaN current passes.
        if (! evaluate (vg - vk, vp - vk, current, dVg, dVp) || current < 0.0)
        {
            // The partials are cleared with the current so that they match the flat zero, and dVk
            // is set here because evaluate does not write it.
            current = dVg = dVk = dVp = 0.0;
            return;
        }

        dVk = -(dVg + dVp);
    }
}
