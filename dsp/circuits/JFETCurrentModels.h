#pragma once

#include "dsp/circuits/DiodeCurrentModels.h"

namespace Vantor
{
    /** Drain current of an n-channel JFET (flowing into the drain) from the absolute gate,
        source and drain voltages, with vgs = Vg - Vs, vds = Vd - Vs and
        dI/dVs = -(dI/dVg + dI/dVd). Immutable, stateless, no allocation. */
    class JFETDrainCurrentModel
    {
    public:
        virtual ~JFETDrainCurrentModel() = default;

        virtual double getCurrent (double vg, double vs, double vd) const noexcept = 0;
        virtual double getDrainDerivative (double vg, double vs, double vd) const noexcept = 0;
        virtual double getGateDerivative (double vg, double vs, double vd) const noexcept = 0;
        virtual double getSourceDerivative (double vg, double vs, double vd) const noexcept = 0;
        virtual void getCurrentAndDerivatives (double vg, double vs, double vd,
                                               double& current, double& dVg, double& dVs, double& dVd) const noexcept = 0;
    };

    /** Gate current of a JFET (flowing into the gate); no gate law depends on the drain.
        solveGridNode: the gate is fed from an open-circuit voltage V0 (passed in vg) through R
        (conductance G); it writes the gate voltage and returns the gate current (V0 - Vg) G. */
    class JFETGateCurrentModel
    {
    public:
        virtual ~JFETGateCurrentModel() = default;

        virtual double getCurrent (double vg, double vs, double vd) const noexcept = 0;
        virtual double getDrainDerivative (double vg, double vs, double vd) const noexcept = 0;
        virtual double getGateDerivative (double vg, double vs, double vd) const noexcept = 0;
        virtual double getSourceDerivative (double vg, double vs, double vd) const noexcept = 0;
        virtual void getCurrentAndDerivatives (double vg, double vs, double vd,
                                               double& current, double& dVg, double& dVs, double& dVd) const noexcept = 0;
        virtual double solveGridNode (double& vg, double vs, double r, double g) const noexcept = 0;

        /** The current at a gate-to-source voltage v: getCurrent (v, 0, 0). */
        virtual double getCurrentAtVoltage (double v) const noexcept     { return getCurrent (v, 0.0, 0.0); }

    protected:
        /** The gate node under the fixed law Ig = u^2 / 8 (u = Vg - Vs), whatever the model's own
            constants: if Vs >= V0 it returns 0 and leaves vg. Shared by the diode-type gates. */
        static double solveQuadraticGateNode (double& vg, double vs, double r, double g) noexcept;
    };

    //==============================================================================
    /** A channel that conducts linearly with onConductance at small vds and saturates at
        Isat = saturationScale (a2 vgs^2 + a1 vgs + a0): I = gOn vds / (1 + gOn vds / Isat);
        0 for vds <= 0 or vgs <= pinchOffVoltage. */
    class HyperbolicJFETDrainCurrentModel final : public JFETDrainCurrentModel
    {
    public:
        struct Parameters
        {
            double a2;                  // 1/V^2
            double a1;                  // 1/V
            double a0;
            double onConductance;       // S
            double saturationScale;     // A
            double pinchOffVoltage;     // V
        };

        explicit HyperbolicJFETDrainCurrentModel (const Parameters& p) noexcept
            : parameters (p), inverseSaturationScale (1.0 / p.saturationScale)
        {
        }

        const Parameters& getParameters() const noexcept    { return parameters; }

        double getCurrent (double vg, double vs, double vd) const noexcept override;
        double getDrainDerivative (double vg, double vs, double vd) const noexcept override;
        double getGateDerivative (double vg, double vs, double vd) const noexcept override;
        double getSourceDerivative (double vg, double vs, double vd) const noexcept override;
        void getCurrentAndDerivatives (double vg, double vs, double vd,
                                       double& current, double& dVg, double& dVs, double& dVd) const noexcept override;

    private:
        void evaluate (double vgs, double vds, double& current, double& dVg, double& dVd) const noexcept;

        Parameters parameters;
        double inverseSaturationScale;
    };

    /** The Shichman-Hodges square law with channel-length modulation and a drain-voltage factor
        alpha: with u = vgs - pinchOff and w = alpha vds, I = beta w (2u - w)(1 + lambda w) in the
        triode region (u >= w) and beta u^2 (1 + lambda w) in saturation; 0 for vds <= 0 or
        vgs <= pinchOff. Both formulas agree at u = w. */
    class ModifiedShichmanHodgesJFETDrainCurrentModel final : public JFETDrainCurrentModel
    {
    public:
        struct Parameters
        {
            double pinchOffVoltage;     // V
            double beta;                // A/V^2
            double lambda;              // 1/V
            double alpha;               // dimensionless
        };

        explicit ModifiedShichmanHodgesJFETDrainCurrentModel (const Parameters& p) noexcept : parameters (p) {}

        const Parameters& getParameters() const noexcept    { return parameters; }

        double getCurrent (double vg, double vs, double vd) const noexcept override;
        double getDrainDerivative (double vg, double vs, double vd) const noexcept override;
        double getGateDerivative (double vg, double vs, double vd) const noexcept override;
        double getSourceDerivative (double vg, double vs, double vd) const noexcept override;
        void getCurrentAndDerivatives (double vg, double vs, double vd,
                                       double& current, double& dVg, double& dVs, double& dVd) const noexcept override;

    private:
        void evaluate (double vgs, double vds, double& current, double& dVg, double& dVd) const noexcept;

        Parameters parameters;
    };

    /** A power law with an arctangent drain characteristic: u = vgs + vds/drainDivisor +
        offsetNumerator/offsetDivisor; I = u^exponent / currentDivisor atan (vds / arctanVoltage)
        for u > 0, else 0. No test on vds: a negative vds gives a negative current. */
    class DuncanJFETDrainCurrentModel final : public JFETDrainCurrentModel
    {
    public:
        struct Parameters
        {
            double offsetDivisor;
            double exponent;
            double currentDivisor;
            double drainDivisor;
            double arctanVoltage;       // V
            double offsetNumerator;     // V
        };

        explicit DuncanJFETDrainCurrentModel (const Parameters& p) noexcept : parameters (p) {}

        const Parameters& getParameters() const noexcept    { return parameters; }

        double getCurrent (double vg, double vs, double vd) const noexcept override;
        double getDrainDerivative (double vg, double vs, double vd) const noexcept override;
        double getGateDerivative (double vg, double vs, double vd) const noexcept override;
        double getSourceDerivative (double vg, double vs, double vd) const noexcept override;

        /** Calls the four single operations. */
        void getCurrentAndDerivatives (double vg, double vs, double vd,
                                       double& current, double& dVg, double& dVs, double& dVd) const noexcept override;

    private:
        void evaluate (double vgs, double vds, double& current, double& dVg, double& dVd) const noexcept;

        Parameters parameters;
    };

    //==============================================================================
    /** A gate that never conducts. */
    class DummyJFETGateCurrentModel final : public JFETGateCurrentModel
    {
    public:
        double getCurrent (double, double, double) const noexcept override             { return 0.0; }
        double getDrainDerivative (double, double, double) const noexcept override     { return 0.0; }
        double getGateDerivative (double, double, double) const noexcept override      { return 0.0; }
        double getSourceDerivative (double, double, double) const noexcept override    { return 0.0; }

        /** Calls the four single operations. */
        void getCurrentAndDerivatives (double vg, double vs, double vd,
                                       double& current, double& dVg, double& dVs, double& dVd) const noexcept override;

        double solveGridNode (double&, double, double, double) const noexcept override  { return 0.0; }
    };

    /** The gate-source junction as a Shockley diode (gate = anode, source = cathode). The single
        operations give the junction's small reverse leakage; the one-pass form reports 0 current
        and 0 partials for vgs <= 0, which keeps the Newton solves from chasing picoamperes. */
    class DiodeBasedJFETGateCurrentModel final : public JFETGateCurrentModel
    {
    public:
        using Parameters = ShockleyDiodeParameters;

        explicit DiodeBasedJFETGateCurrentModel (const Parameters& p) noexcept : diode (p), parameters (p) {}

        const Parameters& getParameters() const noexcept    { return parameters; }

        double getCurrent (double vg, double vs, double vd) const noexcept override;
        double getDrainDerivative (double vg, double vs, double vd) const noexcept override;
        double getGateDerivative (double vg, double vs, double vd) const noexcept override;
        double getSourceDerivative (double vg, double vs, double vd) const noexcept override;
        void getCurrentAndDerivatives (double vg, double vs, double vd,
                                       double& current, double& dVg, double& dVs, double& dVd) const noexcept override;
        double solveGridNode (double& vg, double vs, double r, double g) const noexcept override;

    private:
        ShockleyDiodeCurrentModel diode;
        Parameters parameters;
    };

    /** The gate-source junction as the quadratic knee law (gate = anode, source = cathode): the
        gate conducts for vgs > onVoltage. */
    class QuadraticJFETGateCurrentModel final : public JFETGateCurrentModel
    {
    public:
        using Parameters = QuadraticDiodeCurrentModel::Parameters;

        explicit QuadraticJFETGateCurrentModel (const Parameters& p) noexcept : diode (p), parameters (p) {}

        const Parameters& getParameters() const noexcept    { return parameters; }

        double getCurrent (double vg, double vs, double vd) const noexcept override;
        double getDrainDerivative (double vg, double vs, double vd) const noexcept override;
        double getGateDerivative (double vg, double vs, double vd) const noexcept override;
        double getSourceDerivative (double vg, double vs, double vd) const noexcept override;
        void getCurrentAndDerivatives (double vg, double vs, double vd,
                                       double& current, double& dVg, double& dVs, double& dVd) const noexcept override;
        double solveGridNode (double& vg, double vs, double r, double g) const noexcept override;

    private:
        QuadraticDiodeCurrentModel diode;
        Parameters parameters;
    };
}
