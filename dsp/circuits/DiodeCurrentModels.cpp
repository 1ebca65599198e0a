/*
 * Evaluates the current and the two partial derivatives of four diode laws for a circuit solver
 * working with absolute node voltages. Within each law, the voltages enter only through the
 * difference v2 - v1, so the cathode partial is obtained by negating the anode partial. The single
 * getters evaluate the formula directly, while getCurrentAndDerivatives computes all three results
 * in one pass and shares the costly terms. A law is therefore written out in both places, and a
 * change to one has to be made in the other. Nothing here modifies the parameters, so calls may
 * come in any order.
 */
#include "dsp/circuits/DiodeCurrentModels.h"

#include <cmath>

namespace Vantor
{
    double ShockleyDiodeCurrentModel::getCurrent (double v1, double v2) const noexcept
    {
        const auto& p = parameters;
        const double v = v2 - v1;
        // At v = 0 the exponential is 1 and the current is exactly 0. Far in reverse the
        // exponential vanishes and leaves -Is + G v.
        return p.saturationCurrent * (std::exp (p.inverseEmissionVoltage * v) - 1.0) + p.parallelConductance * v;
    }

    double ShockleyDiodeCurrentModel::getAnodeDerivative (double v1, double v2) const noexcept
    {
        const auto& p = parameters;
        // The parallel conductance is the part of the slope that remains in deep reverse bias,
        // where the exponential fades to 0.
        return p.saturationCurrent * p.inverseEmissionVoltage * std::exp (p.inverseEmissionVoltage * (v2 - v1)) + p.parallelConductance;
    }

    double ShockleyDiodeCurrentModel::getCathodeDerivative (double v1, double v2) const noexcept
    {
        return -getAnodeDerivative (v1, v2);
    }

    void ShockleyDiodeCurrentModel::getCurrentAndDerivatives (double v1, double v2, double& current, double& dV1, double& dV2) const noexcept
    {
        const auto& p = parameters;
        const double v = v2 - v1;
        // The exponential appears in both the current and its slope, so one call serves both.
        const double e = std::exp (p.inverseEmissionVoltage * v);

        current = p.saturationCurrent * (e - 1.0) + p.parallelConductance * v;
        dV2 = p.saturationCurrent * p.inverseEmissionVoltage * e + p.parallelConductance;
        dV1 = -dV2;
    }

    //==============================================================================
    double ShockleySymmetricAntiparallelDiodesCurrentModel::getCurrent (double v1, double v2) const noexcept
    {
        const auto& p = parameters;
        const double v = v2 - v1;
        // The -1 terms of the two opposed junctions cancel, and exp (k v) - exp (-k v) becomes 2
        // sinh (k v). The law is odd: swapping v1 and v2 only flips the sign.
        return 2.0 * (p.saturationCurrent * std::sinh (p.inverseEmissionVoltage * v) + p.parallelConductance * v);
    }

    double ShockleySymmetricAntiparallelDiodesCurrentModel::getAnodeDerivative (double v1, double v2) const noexcept
    {
        const auto& p = parameters;
        // cosh is smallest at v = 0, so the slope has its minimum 2 (Is k + G) there and rises
        // equally in both directions.
        return 2.0 * (p.saturationCurrent * p.inverseEmissionVoltage * std::cosh (p.inverseEmissionVoltage * (v2 - v1))
                        + p.parallelConductance);
    }

    double ShockleySymmetricAntiparallelDiodesCurrentModel::getCathodeDerivative (double v1, double v2) const noexcept
    {
        return -getAnodeDerivative (v1, v2);
    }

    void ShockleySymmetricAntiparallelDiodesCurrentModel::getCurrentAndDerivatives (double v1, double v2, double& current,
                                                                                   double& dV1, double& dV2) const noexcept
    {
        const auto& p = parameters;
        const double v = v2 - v1;
        // One exponential and its reciprocal replace separate sinh and cosh calls. For c = 2 they
        // give sinh = 0.75 and cosh = 1.25. Rounding can differ slightly from the single getters.
        const double c = std::exp (p.inverseEmissionVoltage * v);
        const double sinhKv = (c - 1.0 / c) * 0.5;
        const double coshKv = (c + 1.0 / c) * 0.5;

        current = 2.0 * (p.saturationCurrent * sinhKv + p.parallelConductance * v);
        dV2 = 2.0 * (p.saturationCurrent * p.inverseEmissionVoltage * coshKv + p.parallelConductance);
        dV1 = -dV2;
    }

    //==============================================================================
    ShockleyAsymmetricAntiparallelDiodesCurrentModel::ShockleyAsymmetricAntiparallelDiodesCurrentModel (const Parameters& p) noexcept
        : parameters (p),
          reverseInverseEmissionVoltage (p.inverseEmissionVoltage / 2.0),
          linearConductance (1.5 * p.parallelConductance)
    {
    }

    double ShockleyAsymmetricAntiparallelDiodesCurrentModel::getCurrent (double v1, double v2) const noexcept
    {
        const auto& p = parameters;
        const double v = v2 - v1;
        // Both exponentials are 1 at v = 0, so they cancel and no -1 terms are needed.
        return p.saturationCurrent * (std::exp (p.inverseEmissionVoltage * v) - std::exp (-reverseInverseEmissionVoltage * v))
                 + v * 1.5 * p.parallelConductance;
    }

    double ShockleyAsymmetricAntiparallelDiodesCurrentModel::getAnodeDerivative (double v1, double v2) const noexcept
    {
        const auto& p = parameters;
        const double v = v2 - v1;
        // With k taken out as a common factor, the reverse term keeps 0.5, the ratio of its
        // exponent k/2 to k. Its sign is positive because the minus of the term and the minus in
        // its exponent cancel.
        return p.saturationCurrent * p.inverseEmissionVoltage
                 * (std::exp (p.inverseEmissionVoltage * v) + 0.5 * std::exp (-reverseInverseEmissionVoltage * v))
                 + p.parallelConductance * 1.5;
    }

    double ShockleyAsymmetricAntiparallelDiodesCurrentModel::getCathodeDerivative (double v1, double v2) const noexcept
    {
        return -getAnodeDerivative (v1, v2);
    }

    void ShockleyAsymmetricAntiparallelDiodesCurrentModel::getCurrentAndDerivatives (double v1, double v2, double& current,
                                                                                    double& dV1, double& dV2) const noexcept
    {
        // One exponential: exp (k v) = c^2 with c = exp ((k/2) v).
        const auto& p = parameters;
        const double v = v2 - v1;
        const double c = std::exp (reverseInverseEmissionVoltage * v);

        // 1 / c is the reverse exponential. For c = 2 the junction part is (4 - 0.5) Is = 3.5 Is,
        // and the slope below is (4 + 0.25) k Is plus the leak.
        current = (c * c - 1.0 / c) * p.saturationCurrent + linearConductance * v;
        dV2 = (c * c + 0.5 / c) * p.inverseEmissionVoltage * p.saturationCurrent + linearConductance;
        dV1 = -dV2;
    }

    //==============================================================================
    double QuadraticDiodeCurrentModel::getCurrent (double v1, double v2) const noexcept
    {
        const auto& p = parameters;
        const double x = v2 - v1 - p.onVoltage;
        // Both branches give a0 at x = 0, so the current is continuous at the knee. A NaN fails
        // the comparison and also returns a0.
        return x > 0.0 ? p.a2 * x * x + p.a1 * x + p.a0 : p.a0;
    }

    double QuadraticDiodeCurrentModel::getAnodeDerivative (double v1, double v2) const noexcept
    {
        const auto& p = parameters;
        const double x = v2 - v1 - p.onVoltage;
        // The slope steps from 0 to a1 at the knee unless a1 is 0. With a2 = 1, a1 = 2, a0 = 0 and
        // x = 1, the current is 3 and the slope 4.
        return x > 0.0 ? 2.0 * p.a2 * x + p.a1 : 0.0;
    }

    double QuadraticDiodeCurrentModel::getCathodeDerivative (double v1, double v2) const noexcept
    {
        return -getAnodeDerivative (v1, v2);
    }

    void QuadraticDiodeCurrentModel::getCurrentAndDerivatives (double v1, double v2, double& current, double& dV1, double& dV2) const noexcept
    {
        const auto& p = parameters;
        const double x = v2 - v1 - p.onVoltage;

        // This must stay the same strict comparison as in the single getters, so that x = 0 falls
        // on the constant side in all of them.
        if (x > 0.0)
        {
            current = p.a2 * x * x + p.a1 * x + p.a0;
            dV2 = 2.0 * p.a2 * x + p.a1;
        }
        else
        {
            current = p.a0;
            dV2 = 0.0;
        }

        dV1 = -dV2;
    }
}
