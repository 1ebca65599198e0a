/*
 * Computes the plate, screen and control-grid currents of a pentode from its electrode voltages,
 * together with their partial derivatives. The plate law does its work in evaluate, which takes
 * voltages relative to the cathode, and its single getters each pick one result. The screen and
 * grid laws use closed forms of their own. Cathode slopes follow from the other slopes, since
 * moving the cathode shifts the relative voltages together. The constants must be set before the
 * first call, because they default to zero and several are divisors.
 */
#include "dsp/circuits/PentodeCurrentModels.h"

#include <cmath>

namespace Vantor
{
    namespace
    {
        // Derivative of softplus, used for the slopes below. A very negative h makes the
        // exponential infinite and the result 0, a large positive one gives 1, so neither end
        // yields NaN.
        inline double logistic (double h) noexcept     { return 1.0 / (1.0 + std::exp (-h)); }
        // Smooth ramp: close to h for large h, ln 2 (0.693) at h = 0. Below about -37 the sum
        // rounds to 1 and the result is exactly 0; above about 709 the exponential overflows and
        // the result is infinite.
        inline double softplus (double h) noexcept     { return std::log (std::exp (h) + 1.0); }
    }

    //==============================================================================
    void KorenPentodePlateCurrentModel::evaluate (double x, double s, double y,
                                                  double& current, double& dX, double& dS, double& dY) const noexcept
    {
        const double xv = x + vct;
        const double h = kp * (1.0 / mu + xv / s);
        const double sp = softplus (h);
        const double e1 = (s / kp) * sp;

        // The negated comparison also sends NaN here, for instance from s = 0 with x + vct = 0.
        // Deep cut-off, where softplus has rounded to 0, ends here too. Past this point e1 is
        // positive, so the powers below never see a zero or negative base.
        if (! (e1 > 0.0))
        {
            current = dX = dS = dY = 0.0;
            return;
        }

        const double k = 2.0 * std::pow (e1, ex) / kg1;
        const double dKdE1 = 2.0 * ex * std::pow (e1, ex - 1.0) / kg1;
        const double sigma = logistic (h);
        const double arc = std::atan (y / kvb);

        current = k * arc;
        // The s / kp in front of softplus cancels the kp / s that comes out of h, so the
        // derivative of e1 by x is just sigma.
        dX = dKdE1 * sigma * arc;
        // s acts on e1 twice: as the factor in front, giving sp / kp, and inside h, giving -sigma
        // * xv / s.
        dS = dKdE1 * (sp / kp - sigma * xv / s) * arc;
        // Slope of the arctangent times k: k / kvb at y = 0, half of that at y = kvb.
        dY = k / (kvb * (1.0 + y * y / (kvb * kvb)));
    }

    double KorenPentodePlateCurrentModel::getCurrent (double vg1, double vk, double vg2, double vp) const noexcept
    {
        // These receive results, not voltages: the current, then its slopes by grid, screen and
        // plate voltage.
        double i, x, s, y;
        evaluate (vg1 - vk, vg2 - vk, vp - vk, i, x, s, y);
        return i;
    }

    double KorenPentodePlateCurrentModel::getPlateDerivative (double vg1, double vk, double vg2, double vp) const noexcept
    {
        double i, x, s, y;
        evaluate (vg1 - vk, vg2 - vk, vp - vk, i, x, s, y);
        return y;
    }

    double KorenPentodePlateCurrentModel::getScreenDerivative (double vg1, double vk, double vg2, double vp) const noexcept
    {
        double i, x, s, y;
        evaluate (vg1 - vk, vg2 - vk, vp - vk, i, x, s, y);
        return s;
    }

    double KorenPentodePlateCurrentModel::getGridDerivative (double vg1, double vk, double vg2, double vp) const noexcept
    {
        double i, x, s, y;
        evaluate (vg1 - vk, vg2 - vk, vp - vk, i, x, s, y);
        return x;
    }

    double KorenPentodePlateCurrentModel::getCathodeDerivative (double vg1, double vk, double vg2, double vp) const noexcept
    {
        double i, x, s, y;
        evaluate (vg1 - vk, vg2 - vk, vp - vk, i, x, s, y);
        // Vk enters x, s and y with a factor of -1 each, so the four voltage slopes of the current
        // sum to zero.
        return -(x + s + y);
    }

    void KorenPentodePlateCurrentModel::getCurrentAndDerivatives (double vg1, double vk, double vp, double vg2, double& current,
                                                                  double& dVg1, double& dVk, double& dVp, double& dVg2) const noexcept
    {
        // The parameters arrive with vp before vg2, but the getters take vg2 first. All are
        // double, so a swapped pair would still compile. Each of the five calls runs evaluate
        // again.
        current = getCurrent (vg1, vk, vg2, vp);
        dVg1 = getGridDerivative (vg1, vk, vg2, vp);
        dVk = getCathodeDerivative (vg1, vk, vg2, vp);
        dVp = getPlateDerivative (vg1, vk, vg2, vp);
        dVg2 = getScreenDerivative (vg1, vk, vg2, vp);
    }

    //==============================================================================
    double KorenPentodeScreenCurrentModel::getCurrent (double vg1, double vk, double vg2, double) const noexcept
    {
        // Example: mu = 10, vk = 0, vg2 = 300 and vg1 = -20 give u = 30 - 20 = 10; at vg1 = -30 u
        // is 0 and the current is cut off.
        const double u = (vg2 - vk) / mu + (vg1 - vk);
        return u > 0.0 ? std::exp (ex * std::log (u)) / kg2 : 0.0;
    }

    double KorenPentodeScreenCurrentModel::getPlateDerivative (double, double, double, double) const noexcept
    {
        return 0.0;
    }

    double KorenPentodeScreenCurrentModel::getScreenDerivative (double vg1, double vk, double vg2, double vp) const noexcept
    {
        const double u = (vg2 - vk) / mu + (vg1 - vk);
        // Power rule expressed through the current, dI/du = ex * I / u, times the 1 / mu with
        // which vg2 enters u. The guard also avoids dividing by zero.
        return u > 0.0 ? ex * getCurrent (vg1, vk, vg2, vp) / (u * mu) : 0.0;
    }

    double KorenPentodeScreenCurrentModel::getCathodeDerivative (double vg1, double vk, double vg2, double vp) const noexcept
    {
        const double u = (vg2 - vk) / mu + (vg1 - vk);
        // Raising vk lowers u through both terms, hence -(1 + 1 / mu); the result is minus the sum
        // of the grid and screen slopes.
        return u > 0.0 ? -ex * (1.0 + 1.0 / mu) * getCurrent (vg1, vk, vg2, vp) / u : 0.0;
    }

    double KorenPentodeScreenCurrentModel::getGridDerivative (double vg1, double vk, double vg2, double vp) const noexcept
    {
        const double u = (vg2 - vk) / mu + (vg1 - vk);
        return u > 0.0 ? ex * getCurrent (vg1, vk, vg2, vp) / u : 0.0;
    }

    void KorenPentodeScreenCurrentModel::getCurrentAndDerivatives (double vg1, double vk, double vg2, double vp, double& current,
                                                                   double& dVg1, double& dVk, double& dVg2, double& dVp) const noexcept
    {
        current = getCurrent (vg1, vk, vg2, vp);
        dVg1 = getGridDerivative (vg1, vk, vg2, vp);
        dVk = getCathodeDerivative (vg1, vk, vg2, vp);
        dVg2 = getScreenDerivative (vg1, vk, vg2, vp);
        dVp = getPlateDerivative (vg1, vk, vg2, vp);
    }

    //==============================================================================
    double ZoelzerPentodeGridCurrentModel::getCurrent (double vg1, double vk, double, double) const noexcept
    {
        // Dividing by sharpness turns the softplus back into volts, so well above the cathode the
        // base approaches vg1 - vk.
        return scale * std::pow (softplus (sharpness * (vg1 - vk)) / sharpness, exponent) + offset;
    }

    double ZoelzerPentodeGridCurrentModel::getPlateDerivative (double, double, double, double) const noexcept
    {
        return 0.0;
    }

    double ZoelzerPentodeGridCurrentModel::getScreenDerivative (double, double, double, double) const noexcept
    {
        return 0.0;
    }

    double ZoelzerPentodeGridCurrentModel::getGridDerivative (double vg1, double vk, double, double) const noexcept
    {
        const double h = sharpness * (vg1 - vk);
        // Chain rule on getCurrent: the sharpness from h cancels the one dividing softplus,
        // leaving sharpness to the power 1 - exponent. The constant offset drops out.
        return scale * exponent * std::pow (sharpness, 1.0 - exponent) * std::pow (softplus (h), exponent - 1.0) * logistic (h);
    }

    double ZoelzerPentodeGridCurrentModel::getCathodeDerivative (double vg1, double vk, double vg2, double vp) const noexcept
    {
        // The law depends only on vg1 - vk, so the two slopes are exact opposites.
        return -getGridDerivative (vg1, vk, vg2, vp);
    }

    void ZoelzerPentodeGridCurrentModel::getCurrentAndDerivatives (double vg1, double vk, double vg2, double vp, double& current,
                                                                   double& dVg1, double& dVk, double& dVg2, double& dVp) const noexcept
    {
        // Here vg2 comes before vp, unlike in the plate law.
        current = getCurrent (vg1, vk, vg2, vp);
        dVg1 = getGridDerivative (vg1, vk, vg2, vp);
        dVk = getCathodeDerivative (vg1, vk, vg2, vp);
        dVg2 = getScreenDerivative (vg1, vk, vg2, vp);
        dVp = getPlateDerivative (vg1, vk, vg2, vp);
    }
}
