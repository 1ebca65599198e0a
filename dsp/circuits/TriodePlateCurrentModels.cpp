#include "dsp/circuits/TriodePlateCurrentModels.h"

#if defined (__SSE2__) || defined (_M_X64)
 #include <emmintrin.h>
#endif

#include <cmath>

namespace Vantor
{
    namespace
    {
        /** Logistic function: the derivative of softplus, written so that it stays finite where
            exp (h) alone would overflow. */
        inline double logistic (double h) noexcept     { return 1.0 / (1.0 + std::exp (-h)); }

        inline double softplus (double h) noexcept     { return std::log (std::exp (h) + 1.0); }

        /** exp (400) and exp (-401): the anchors of the one-pass Koren guard. */
        constexpr double exp400 = 5.221469689764144e173;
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
        const double h = p.kp * (inverseMu + (x + p.vct) / r);
        const double sp = softplus (h);
        const double e1 = (y * inverseKp) * sp;

        if (! (e1 > 0.0))
        {
            current = dVg = dVp = 0.0;
            return;
        }

        const double sigma = logistic (h);
        const double dIdE1 = 2.0 * p.ex * std::pow (e1, p.ex - 1.0) * inverseKg1;

        current = 2.0 * std::pow (e1, p.ex) * inverseKg1;
        dVg = dIdE1 * y * sigma / r;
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

        if (h > 400.0)
            e = (h - 399.0) * exp400;
        else if (h < -400.0)
            e = -expMinus401 / (h + 400.0);
        else
            e = std::exp (h);

        const double l = std::log (1.0 + e);
        const double yk = y * inverseKp;

        if (! (yk * l > 0.0))
        {
            current = dVg = dVk = dVp = 0.0;
            return;
        }

        const double lPowEx = std::pow (l, p.ex);
        const double common = 2.0 * p.ex * p.kp * std::pow (yk, p.ex) * std::pow (l, p.ex - 1.0) * e
                                / ((1.0 + e) * p.kg1);
        const double r3 = r * r * r;

        current = 2.0 * std::pow (yk, p.ex) * lPowEx * inverseKg1;
        dVg = common / r;
        dVp = p.ex * current / y - common * xv * y / r3;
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

        if (! (e1 > 0.0))
        {
            current = dVg = dVp = 0.0;
            return;
        }

        const double sigma = logistic (h);
        const double dIdE1 = 2.0 * p.ex * std::pow (e1, p.ex - 1.0) / p.kg1;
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
        current = getCurrent (vg, vk, vp);
        dVg = getGridDerivative (vg, vk, vp);
        dVk = getCathodeDerivative (vg, vk, vp);
        dVp = getPlateDerivative (vg, vk, vp);
    }

    //==============================================================================
    bool VantorTriodePlateCurrentModel::evaluate (double x, double y, double& current, double& dVg, double& dVp) const noexcept
    {
        const auto& p = parameters;
        const double d = p.quadraticCoefficient * x * x + p.mu * x + p.offsetVoltage + y;
        const double ys = y + p.saturationVoltage;

        if (! (d > 0.0) || ys == 0.0)
        {
            current = dVg = dVp = 0.0;
            return false;
        }

        const double a = p.perveanceSlope * x + p.perveance;
        const double plateFactor = y / ys;
        const double sqrtD = std::sqrt (d);
        const double d15 = std::sqrt (d * d * d);

        current = a * d15 * plateFactor;
        dVg = plateFactor * (1.5 * sqrtD * a * (2.0 * p.quadraticCoefficient * x + p.mu) + d15 * p.perveanceSlope);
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
        if (! evaluate (vg - vk, vp - vk, current, dVg, dVp) || current < 0.0)
        {
            current = dVg = dVk = dVp = 0.0;
            return;
        }

        dVk = -(dVg + dVp);
    }

    //==============================================================================
    void VantorTriodePlateCurrentModel::getCurrentsAndDerivativesOfTwo (const VantorTriodePlateCurrentModel& lawA,
                                                                        double vgA, double vkA, double vpA, double (&resultA)[4],
                                                                        const VantorTriodePlateCurrentModel& lawB,
                                                                        double vgB, double vkB, double vpB, double (&resultB)[4]) noexcept
    {
#if defined (__SSE2__) || defined (_M_X64)
        // evaluate() and getCurrentAndDerivatives() operation for operation, lane 0 for A and
        // lane 1 for B; lanes where the law is 0 are computed anyway and masked at the end.
        const auto& a = lawA.parameters;
        const auto& b = lawB.parameters;
        const auto pair = [] (double forA, double forB) noexcept { return _mm_set_pd (forB, forA); };

        const __m128d x = _mm_sub_pd (pair (vgA, vgB), pair (vkA, vkB));
        const __m128d y = _mm_sub_pd (pair (vpA, vpB), pair (vkA, vkB));
        const __m128d q = pair (a.quadraticCoefficient, b.quadraticCoefficient);
        const __m128d mu = pair (a.mu, b.mu);
        const __m128d saturation = pair (a.saturationVoltage, b.saturationVoltage);
        const __m128d slope = pair (a.perveanceSlope, b.perveanceSlope);

        const __m128d d = _mm_add_pd (_mm_add_pd (_mm_add_pd (_mm_mul_pd (_mm_mul_pd (q, x), x), _mm_mul_pd (mu, x)),
                                                  pair (a.offsetVoltage, b.offsetVoltage)),
                                      y);
        const __m128d ys = _mm_add_pd (y, saturation);
        const __m128d valid = _mm_andnot_pd (_mm_cmpeq_pd (ys, _mm_setzero_pd()), _mm_cmpgt_pd (d, _mm_setzero_pd()));

        const __m128d perveance = _mm_add_pd (_mm_mul_pd (slope, x), pair (a.perveance, b.perveance));
        const __m128d plateFactor = _mm_div_pd (y, ys);
        const __m128d sqrtD = _mm_sqrt_pd (d);
        const __m128d d15 = _mm_sqrt_pd (_mm_mul_pd (_mm_mul_pd (d, d), d));
        const __m128d oneAndHalf = _mm_set1_pd (1.5);
        const __m128d halfSlope = _mm_mul_pd (_mm_mul_pd (oneAndHalf, sqrtD), perveance);

        const __m128d current = _mm_mul_pd (_mm_mul_pd (perveance, d15), plateFactor);
        const __m128d dVg = _mm_mul_pd (plateFactor,
                                        _mm_add_pd (_mm_mul_pd (halfSlope, _mm_add_pd (_mm_mul_pd (_mm_mul_pd (_mm_set1_pd (2.0), q), x), mu)),
                                                    _mm_mul_pd (d15, slope)));
        const __m128d dVp = _mm_add_pd (_mm_mul_pd (halfSlope, plateFactor),
                                        _mm_div_pd (_mm_mul_pd (_mm_mul_pd (d15, perveance), saturation), _mm_mul_pd (ys, ys)));

        // Zero where the law is forced to 0 or the current is negative (a NaN current compares
        // false and passes, as in the scalar form).
        const __m128d keep = _mm_andnot_pd (_mm_cmplt_pd (current, _mm_setzero_pd()), valid);
        const __m128d dVk = _mm_xor_pd (_mm_add_pd (dVg, dVp), _mm_set1_pd (-0.0));

        alignas (16) double lanes[4][2];
        _mm_store_pd (lanes[0], _mm_and_pd (keep, current));
        _mm_store_pd (lanes[1], _mm_and_pd (keep, dVg));
        _mm_store_pd (lanes[2], _mm_and_pd (keep, dVk));
        _mm_store_pd (lanes[3], _mm_and_pd (keep, dVp));

        for (int k = 0; k < 4; ++k)
        {
            resultA[k] = lanes[k][0];
            resultB[k] = lanes[k][1];
        }
#else
        lawA.getCurrentAndDerivatives (vgA, vkA, vpA, resultA[0], resultA[1], resultA[2], resultA[3]);
        lawB.getCurrentAndDerivatives (vgB, vkB, vpB, resultB[0], resultB[1], resultB[2], resultB[3]);
#endif
    }
}
