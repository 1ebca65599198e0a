/*
 * Computes JFET drain and gate currents with their partial derivatives for the gate, source and
 * drain voltages. Each drain law does its work in evaluate, on voltages relative to the source;
 * the getters form those differences and pick out one result. Since only differences enter, the
 * source partial is minus the sum of the gate and drain partials. The gate laws built on a diode
 * treat the source as cathode and the gate as anode, and solve the gate node with a shared
 * closed-form quadratic. The hyperbolic law is written out a second time in its combined method,
 * so both copies have to change together.
 */
#include "dsp/circuits/JFETCurrentModels.h"

#include <cmath>

namespace Vantor
{
    // Solves the gate node fed from V0 through the resistance r, with the gate current u^2 / 8 for
    // u = Vg - Vs. On entry vg holds the open-circuit voltage V0, on return the loaded gate
    // voltage; the result is the current through r. The caller passes g = 1 / r, and r must not be
    // 0.
    double JFETGateCurrentModel::solveQuadraticGateNode (double& vg, double vs, double r, double g) noexcept
    {
        const double v0 = vg;

        // Without forward bias no gate current flows, so vg keeps V0. The root below also yields
        // vg = vs at V0 = Vs, so the two cases join without a jump.
        if (vs >= v0)
            return 0.0;

        // Larger root of R u^2 / 8 + u = V0 - Vs; 2.8284271247461903 = 2 sqrt (2).
        vg = (vs * r + 2.8284271247461903 * std::sqrt (r * (v0 - vs) + 2.0) - 4.0) * g;
        // The drop across r times g equals u^2 / 8 at the solution. With r = 16, g = 0.0625, vs =
        // 0 and V0 = 3, the root is vg = 4 (5 - 1) / 16 = 1, and the current is 2 / 16 = 0.125.
        return (v0 - vg) * g;
    }

    //==============================================================================
    void HyperbolicJFETDrainCurrentModel::evaluate (double vgs, double vds, double& current, double& dVg, double& dVd) const noexcept
    {
        const auto& p = parameters;

        // The negated comparisons also send a NaN to the zero branch. Both a non-positive vds and
        // a gate at or below pinch-off count as off.
        if (! (vds > 0.0) || ! (vgs > p.pinchOffVoltage))
        {
            current = dVg = dVd = 0.0;
            return;
        }

        const double q = p.a2 * vgs * vgs + p.a1 * vgs + p.a0;
        const double isat = p.saturationScale * q;
        // Isat is a divisor, so the parameters must keep q and the scale away from 0 above
        // pinch-off. The current rises as onConductance * vds for small vds and bends towards
        // Isat. With onConductance = 1, vds = 2 and Isat = 2, d is 2, the current 1 and dVd 0.25.
        const double d = 1.0 + p.onConductance * vds / isat;

        current = p.onConductance * vds / d;
        dVd = p.onConductance * (1.0 - current / isat) / d;
        // The chain rule through Isat: its own derivative is saturationScale * (2 a2 vgs + a1),
        // and the scale cancels against one factor Isat, which leaves q in the divisor.
        dVg = (2.0 * p.a2 * vgs + p.a1) * p.onConductance * vds * current / (isat * q * d);
    }

    double HyperbolicJFETDrainCurrentModel::getCurrent (double vg, double vs, double vd) const noexcept
    {
        double i, g, d;
        // The three locals need no initial values, because evaluate writes all of them on every
        // path, the off branch included.
        evaluate (vg - vs, vd - vs, i, g, d);
        return i;
    }

    double HyperbolicJFETDrainCurrentModel::getDrainDerivative (double vg, double vs, double vd) const noexcept
    {
        double i, g, d;
        evaluate (vg - vs, vd - vs, i, g, d);
        return d;
    }

    double HyperbolicJFETDrainCurrentModel::getGateDerivative (double vg, double vs, double vd) const noexcept
    {
        double i, g, d;
        evaluate (vg - vs, vd - vs, i, g, d);
        return g;
    }

    double HyperbolicJFETDrainCurrentModel::getSourceDerivative (double vg, double vs, double vd) const noexcept
    {
        double i, g, d;
        evaluate (vg - vs, vd - vs, i, g, d);
        // Raising the source lowers vgs and vds by the same amount, so both partials contribute
        // with a minus sign.
        return -(g + d);
    }

    void HyperbolicJFETDrainCurrentModel::getCurrentAndDerivatives (double vg, double vs, double vd,
                                                                    double& current, double& dVg, double& dVs, double& dVd) const noexcept
    {
        const auto& p = parameters;
        const double vgs = vg - vs;
        const double vds = vd - vs;

        if (! (vds > 0.0) || ! (vgs > p.pinchOffVoltage))
        {
            current = dVg = dVs = dVd = 0.0;
            return;
        }

        const double q = p.a2 * vgs * vgs + p.a1 * vgs + p.a0;
        // Stands for 1 / Isat, so inverseSaturationScale has to be the reciprocal of
        // saturationScale for these results to match evaluate. The stored reciprocal turns later
        // divisions by Isat into products.
        const double inverseIsat = inverseSaturationScale / q;
        const double d = 1.0 + p.onConductance * vds * inverseIsat;

        current = p.onConductance * vds / d;
        dVd = p.onConductance * (1.0 - current * inverseIsat) / d;
        dVg = (2.0 * p.a2 * vgs + p.a1) * p.onConductance * vds * current * inverseIsat / (q * d);
        dVs = -dVd - dVg;
    }

    //==============================================================================
    void ModifiedShichmanHodgesJFETDrainCurrentModel::evaluate (double vgs, double vds,
                                                                double& current, double& dVg, double& dVd) const noexcept
    {
        const auto& p = parameters;

        if (! (vds > 0.0) || ! (vgs > p.pinchOffVoltage))
        {
            current = dVg = dVd = 0.0;
            return;
        }

        const double u = vgs - p.pinchOffVoltage;
        // Scaled drain voltage. Comparing it with the overdrive u selects the region, and lambda
        // acts on it rather than on vds itself.
        const double w = p.alpha * vds;
        const double modulation = 1.0 + p.lambda * w;

        // Equivalent to w > u. At w = u both branches give the same current and the same partials,
        // so the solver sees no step in value or slope. Keeping the modulation factor in both
        // branches is what preserves this. With beta = 1, lambda = 0 and u = 2, w = 1 gives 3 in
        // the triode region and w = 3 gives 4 in saturation.
        if (p.pinchOffVoltage + w > vgs)
        {
            // Saturation.
            current = p.beta * u * u * modulation;
            dVg = 2.0 * p.beta * u * modulation;
            dVd = p.beta * u * u * p.lambda * p.alpha;
        }
        else
        {
            // Triode region.
            current = p.beta * w * (2.0 * u - w) * modulation;
            dVg = 2.0 * p.beta * w * modulation;
            // The product rule: the first term differentiates w (2 u - w), the second the
            // modulation, and alpha comes from w = alpha * vds.
            dVd = p.alpha * p.beta * ((2.0 * u - 2.0 * w) * modulation + p.lambda * w * (2.0 * u - w));
        }
    }

    double ModifiedShichmanHodgesJFETDrainCurrentModel::getCurrent (double vg, double vs, double vd) const noexcept
    {
        double i, g, d;
        evaluate (vg - vs, vd - vs, i, g, d);
        return i;
    }

    double ModifiedShichmanHodgesJFETDrainCurrentModel::getDrainDerivative (double vg, double vs, double vd) const noexcept
    {
        double i, g, d;
        evaluate (vg - vs, vd - vs, i, g, d);
        return d;
    }

    double ModifiedShichmanHodgesJFETDrainCurrentModel::getGateDerivative (double vg, double vs, double vd) const noexcept
    {
        double i, g, d;
        evaluate (vg - vs, vd - vs, i, g, d);
        return g;
    }

    double ModifiedShichmanHodgesJFETDrainCurrentModel::getSourceDerivative (double vg, double vs, double vd) const noexcept
    {
        double i, g, d;
        evaluate (vg - vs, vd - vs, i, g, d);
        return -(g + d);
    }

    void ModifiedShichmanHodgesJFETDrainCurrentModel::getCurrentAndDerivatives (double vg, double vs, double vd,
                                                                                double& current, double& dVg, double& dVs, double& dVd) const noexcept
    {
        evaluate (vg - vs, vd - vs, current, dVg, dVd);
        dVs = -(dVg + dVd);
    }

    //==============================================================================
    void DuncanJFETDrainCurrentModel::evaluate (double vgs, double vds, double& current, double& dVg, double& dVd) const noexcept
    {
        const auto& p = parameters;
        // The drain voltage adds a share to the effective gate drive, so cut-off shifts with vds.
        // This is why dVd below has a term that contains dVg.
        const double u = vgs + vds / p.drainDivisor + p.offsetNumerator / p.offsetDivisor;

        // Keeps pow away from a zero or negative base, which would give NaN for a fractional
        // exponent. The sign of vds is not tested: the arctangent is 0 at vds = 0 and changes sign
        // with it.
        if (! (u > 0.0))
        {
            current = dVg = dVd = 0.0;
            return;
        }

        const double arc = std::atan (vds / p.arctanVoltage);
        const double uPow = std::pow (u, p.exponent);

        current = uPow / p.currentDivisor * arc;
        dVg = p.exponent * std::pow (u, p.exponent - 1.0) * arc / p.currentDivisor;
        // The first term is the drain's effect through u, the second the derivative of the
        // arctangent. At vds = arctanVoltage the bracket is 2, half the slope factor at vds = 0.
        dVd = dVg / p.drainDivisor
                + uPow / (p.currentDivisor * p.arctanVoltage * (1.0 + vds * vds / (p.arctanVoltage * p.arctanVoltage)));
    }

    double DuncanJFETDrainCurrentModel::getCurrent (double vg, double vs, double vd) const noexcept
    {
        double i, g, d;
        evaluate (vg - vs, vd - vs, i, g, d);
        return i;
    }

    double DuncanJFETDrainCurrentModel::getDrainDerivative (double vg, double vs, double vd) const noexcept
    {
        double i, g, d;
        evaluate (vg - vs, vd - vs, i, g, d);
        return d;
    }

    double DuncanJFETDrainCurrentModel::getGateDerivative (double vg, double vs, double vd) const noexcept
    {
        double i, g, d;
        evaluate (vg - vs, vd - vs, i, g, d);
        return g;
    }

    double DuncanJFETDrainCurrentModel::getSourceDerivative (double vg, double vs, double vd) const noexcept
    {
        double i, g, d;
        evaluate (vg - vs, vd - vs, i, g, d);
        return -(g + d);
    }

    void DuncanJFETDrainCurrentModel::getCurrentAndDerivatives (double vg, double vs, double vd,
                                                                double& current, double& dVg, double& dVs, double& dVd) const noexcept
    {
        // Each getter runs evaluate with the same differences, so the four outputs agree exactly
        // with the single getters.
        current = getCurrent (vg, vs, vd);
        dVg = getGateDerivative (vg, vs, vd);
        dVs = getSourceDerivative (vg, vs, vd);
        dVd = getDrainDerivative (vg, vs, vd);
    }

    //==============================================================================
    void DummyJFETGateCurrentModel::getCurrentAndDerivatives (double vg, double vs, double vd,
                                                              double& current, double& dVg, double& dVs, double& dVd) const noexcept
    {
        // Composed from the getters, so a change to any of them carries over here.
        current = getCurrent (vg, vs, vd);
        dVg = getGateDerivative (vg, vs, vd);
        dVs = getSourceDerivative (vg, vs, vd);
        dVd = getDrainDerivative (vg, vs, vd);
    }

    //==============================================================================
    double DiodeBasedJFETGateCurrentModel::getCurrent (double vg, double vs, double) const noexcept
    {
        // The diode takes the cathode first, hence the source before the gate. Reversing the two
        // would model a junction conducting the other way.
        return diode.getCurrent (vs, vg);
    }

    double DiodeBasedJFETGateCurrentModel::getDrainDerivative (double, double, double) const noexcept
    {
        // The junction lies between gate and source, so the drain voltage has no influence on this
        // current.
        return 0.0;
    }

    double DiodeBasedJFETGateCurrentModel::getGateDerivative (double vg, double vs, double) const noexcept
    {
        return diode.getAnodeDerivative (vs, vg);
    }

    double DiodeBasedJFETGateCurrentModel::getSourceDerivative (double vg, double vs, double) const noexcept
    {
        return diode.getCathodeDerivative (vs, vg);
    }

    void DiodeBasedJFETGateCurrentModel::getCurrentAndDerivatives (double vg, double vs, double,
                                                                   double& current, double& dVg, double& dVs, double& dVd) const noexcept
    {
        // Set before the test so that both paths leave every output written.
        dVd = 0.0;

        // A gate at or below the source takes the off branch, which skips the diode and its
        // exponential.
        if (vg - vs <= 0.0)
        {
            current = dVg = dVs = 0.0;
            return;
        }

        // The diode writes the cathode partial before the anode partial, so dVs comes ahead of dVg
        // in the argument list.
        diode.getCurrentAndDerivatives (vs, vg, current, dVs, dVg);
    }

    double DiodeBasedJFETGateCurrentModel::solveGridNode (double& vg, double vs, double r, double g) const noexcept
    {
        return solveQuadraticGateNode (vg, vs, r, g);
    }

    //==============================================================================
    double QuadraticJFETGateCurrentModel::getCurrent (double vg, double vs, double) const noexcept
    {
        return diode.getCurrent (vs, vg);
    }

    double QuadraticJFETGateCurrentModel::getDrainDerivative (double, double, double) const noexcept
    {
        return 0.0;
    }

    double QuadraticJFETGateCurrentModel::getGateDerivative (double vg, double vs, double) const noexcept
    {
        return diode.getAnodeDerivative (vs, vg);
    }

    double QuadraticJFETGateCurrentModel::getSourceDerivative (double vg, double vs, double) const noexcept
    {
        return diode.getCathodeDerivative (vs, vg);
    }

    void QuadraticJFETGateCurrentModel::getCurrentAndDerivatives (double vg, double vs, double,
                                                                  double& current, double& dVg, double& dVs, double& dVd) const noexcept
    {
        // Hands every bias to the diode, with no gate-source test of its own. The partials again
        // arrive in cathode, anode order.
        diode.getCurrentAndDerivatives (vs, vg, current, dVs, dVg);
        dVd = 0.0;
    }

    // Overwrites vg with the solved gate voltage and returns the current, under the same condition
    // g = 1 / r as the shared solver.
    double QuadraticJFETGateCurrentModel::solveGridNode (double& vg, double vs, double r, double g) const noexcept
    {
        return solveQuadraticGateNode (vg, vs, r, g);
    }
}
