#pragma once

namespace Vantor
{
    /** Grid current of a triode (flowing into the grid) as a function of the absolute electrode
        voltages, with its exact partials; conventions as for TriodePlateCurrentModel.

        solveGridNode answers a question every stage asks: the grid is fed from an open-circuit
        voltage V0 (passed in vg) through a series resistance R (with its conductance G = 1/R);
        it replaces vg by the grid voltage at which V0 - Vg = R Ig and returns the grid current
        (V0 - Vg) G. */
    class TriodeGridCurrentModel
    {
    public:
        virtual ~TriodeGridCurrentModel() = default;

        virtual double getCurrent (double vg, double vk, double vp) const noexcept = 0;
        virtual double getPlateDerivative (double vg, double vk, double vp) const noexcept = 0;
        virtual double getGridDerivative (double vg, double vk, double vp) const noexcept = 0;
        virtual double getCathodeDerivative (double vg, double vk, double vp) const noexcept = 0;
        virtual void getCurrentAndDerivatives (double vg, double vk, double vp,
                                               double& current, double& dVg, double& dVk, double& dVp) const noexcept = 0;

        virtual double solveGridNode (double& vg, double vk, double r, double g) const noexcept = 0;
    };

    //==============================================================================
    /** Cohen's grid law, which depends on the plate voltage:
        I = max (0, softplus (sharpness (x - threshold))^exponent (1/scaleDivisor + 1/(1 + plateFactor y))).

        solveGridNode does not use this law but the fixed quadratic Ig = 7.693e-6 u^2 + 3.88e-4 u
        (u = Vg - Vk): if Vk > V0 it returns 0 and leaves vg. */
    class CohenTriodeGridCurrentModel final : public TriodeGridCurrentModel
    {
    public:
        struct Parameters
        {
            double sharpness;           // 1/V
            double plateFactor;         // 1/V
            double scaleDivisor;
            double exponent;
            double thresholdVoltage;    // V
        };

        explicit CohenTriodeGridCurrentModel (const Parameters& p) noexcept : parameters (p) {}

        const Parameters& getParameters() const noexcept    { return parameters; }

        double getCurrent (double vg, double vk, double vp) const noexcept override;
        double getPlateDerivative (double vg, double vk, double vp) const noexcept override;
        double getGridDerivative (double vg, double vk, double vp) const noexcept override;
        double getCathodeDerivative (double vg, double vk, double vp) const noexcept override;

        /** Calls the four single operations. */
        void getCurrentAndDerivatives (double vg, double vk, double vp,
                                       double& current, double& dVg, double& dVk, double& dVp) const noexcept override;
        double solveGridNode (double& vg, double vk, double r, double g) const noexcept override;

    private:
        void evaluate (double x, double y, double& current, double& dVg, double& dVp) const noexcept;

        Parameters parameters;
    };

    //==============================================================================
    /** Zoelzer's grid law: I = scale (softplus (sharpness x) / sharpness)^exponent + offset, no
        clamp (a negative offset gives negative currents), independent of the plate.
        solveGridNode as CohenTriodeGridCurrentModel's. */
    class ZoelzerTriodeGridCurrentModel final : public TriodeGridCurrentModel
    {
    public:
        struct Parameters
        {
            double exponent;
            double scale;       // A
            double sharpness;   // 1/V
            double offset;      // A
        };

        explicit ZoelzerTriodeGridCurrentModel (const Parameters& p) noexcept : parameters (p) {}

        const Parameters& getParameters() const noexcept    { return parameters; }

        double getCurrent (double vg, double vk, double vp) const noexcept override;
        double getPlateDerivative (double vg, double vk, double vp) const noexcept override;
        double getGridDerivative (double vg, double vk, double vp) const noexcept override;
        double getCathodeDerivative (double vg, double vk, double vp) const noexcept override;
        void getCurrentAndDerivatives (double vg, double vk, double vp,
                                       double& current, double& dVg, double& dVk, double& dVp) const noexcept override;
        double solveGridNode (double& vg, double vk, double r, double g) const noexcept override;

    private:
        Parameters parameters;
    };

    //==============================================================================
    /** A grid law that is a0 for x <= 0, the parabola a2 x^2 + a1 x + a0 up to the knee and its
        tangent line beyond (x = 0 takes the constant branch, x = knee the line). */
    class QuadraticToLinearTriodeGridCurrentModel final : public TriodeGridCurrentModel
    {
    public:
        struct Parameters
        {
            double a2;      // A/V^2
            double a1;      // A/V
            double a0;      // A
            double knee;    // V
        };

        explicit QuadraticToLinearTriodeGridCurrentModel (const Parameters& p) noexcept;

        const Parameters& getParameters() const noexcept    { return parameters; }

        /** 2 a2 knee + a1: the slope of the linear branch. */
        double getKneeSlope() const noexcept                { return kneeSlope; }

        /** a2 knee^2 + a1 knee + a0: the current at the knee. */
        double getKneeCurrent() const noexcept              { return kneeCurrent; }

        double getCurrent (double vg, double vk, double vp) const noexcept override;
        double getPlateDerivative (double vg, double vk, double vp) const noexcept override;
        double getGridDerivative (double vg, double vk, double vp) const noexcept override;
        double getCathodeDerivative (double vg, double vk, double vp) const noexcept override;
        void getCurrentAndDerivatives (double vg, double vk, double vp,
                                       double& current, double& dVg, double& dVk, double& dVp) const noexcept override;

        /** Chooses the region from the unloaded difference d = V0 - Vk: d <= 0 the constant, d
            below the knee the parabola, d at or above the knee the line (even where the loaded
            grid voltage then lies below the knee). */
        double solveGridNode (double& vg, double vk, double r, double g) const noexcept override;

    private:
        Parameters parameters;
        double kneeSlope, kneeCurrent;
    };

    //==============================================================================
    /** a2 x^2 + a1 x + a0 for x > 0, a0 otherwise. */
    class QuadraticTriodeGridCurrentModel final : public TriodeGridCurrentModel
    {
    public:
        struct Parameters
        {
            double a2, a1, a0;
        };

        explicit QuadraticTriodeGridCurrentModel (const Parameters& p) noexcept : parameters (p) {}

        const Parameters& getParameters() const noexcept    { return parameters; }

        double getCurrent (double vg, double vk, double vp) const noexcept override;
        double getPlateDerivative (double vg, double vk, double vp) const noexcept override;
        double getGridDerivative (double vg, double vk, double vp) const noexcept override;
        double getCathodeDerivative (double vg, double vk, double vp) const noexcept override;
        void getCurrentAndDerivatives (double vg, double vk, double vp,
                                       double& current, double& dVg, double& dVk, double& dVp) const noexcept override;
        double solveGridNode (double& vg, double vk, double r, double g) const noexcept override;

    private:
        Parameters parameters;
    };
}
