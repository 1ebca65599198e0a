#pragma once

namespace Vantor
{
    /** Current laws of a pentode: control grid g1, cathode k, screen grid g2 and plate p, with
        x = Vg1 - Vk, s = Vg2 - Vk and y = Vp - Vk. Conventions as for the triode laws (absolute
        voltages, amperes into the described electrode, exact partials, immutable, no state).

        The constants are plain public fields that the owning power stage fills one by one; the
        one-pass getCurrentAndDerivatives of every pentode law is built from the single
        operations, so it returns exactly what they return. */
    class PentodePlateCurrentModel
    {
    public:
        virtual ~PentodePlateCurrentModel() = default;

        virtual double getAmplificationFactor() const noexcept = 0;

        virtual double getCurrent (double vg1, double vk, double vg2, double vp) const noexcept = 0;
        virtual double getPlateDerivative (double vg1, double vk, double vg2, double vp) const noexcept = 0;
        virtual double getScreenDerivative (double vg1, double vk, double vg2, double vp) const noexcept = 0;
        virtual double getGridDerivative (double vg1, double vk, double vg2, double vp) const noexcept = 0;
        virtual double getCathodeDerivative (double vg1, double vk, double vg2, double vp) const noexcept = 0;

        /** Note the order: the plate voltage comes before the screen voltage, in the inputs and
            in the outputs. */
        virtual void getCurrentAndDerivatives (double vg1, double vk, double vp, double vg2, double& current,
                                               double& dVg1, double& dVk, double& dVp, double& dVg2) const noexcept = 0;
    };

    class PentodeScreenCurrentModel
    {
    public:
        virtual ~PentodeScreenCurrentModel() = default;

        virtual double getCurrent (double vg1, double vk, double vg2, double vp) const noexcept = 0;
        virtual double getPlateDerivative (double vg1, double vk, double vg2, double vp) const noexcept = 0;
        virtual double getScreenDerivative (double vg1, double vk, double vg2, double vp) const noexcept = 0;
        virtual double getCathodeDerivative (double vg1, double vk, double vg2, double vp) const noexcept = 0;
        virtual double getGridDerivative (double vg1, double vk, double vg2, double vp) const noexcept = 0;
        virtual void getCurrentAndDerivatives (double vg1, double vk, double vg2, double vp, double& current,
                                               double& dVg1, double& dVk, double& dVg2, double& dVp) const noexcept = 0;
    };

    class PentodeGridCurrentModel
    {
    public:
        virtual ~PentodeGridCurrentModel() = default;

        virtual double getCurrent (double vg1, double vk, double vg2, double vp) const noexcept = 0;
        virtual double getPlateDerivative (double vg1, double vk, double vg2, double vp) const noexcept = 0;
        virtual double getScreenDerivative (double vg1, double vk, double vg2, double vp) const noexcept = 0;
        virtual double getGridDerivative (double vg1, double vk, double vg2, double vp) const noexcept = 0;
        virtual double getCathodeDerivative (double vg1, double vk, double vg2, double vp) const noexcept = 0;
        virtual void getCurrentAndDerivatives (double vg1, double vk, double vg2, double vp, double& current,
                                               double& dVg1, double& dVk, double& dVg2, double& dVp) const noexcept = 0;
    };

    //==============================================================================
    /** Koren's pentode plate law: E1 = (s/kp) softplus (kp (1/mu + (x + vct)/s)), and while
        E1 > 0, I = 2 E1^ex / kg1 atan (y / kvb); else 0. The plate voltage enters only through
        the arctangent, so below the cathode (y < 0) the current turns negative. No exp guard. */
    class KorenPentodePlateCurrentModel final : public PentodePlateCurrentModel
    {
    public:
        struct ParameterView
        {
            double mu;
        };

        double mu = 0.0, ex = 0.0, kg1 = 0.0;
        double kg2 = 0.0;   // kept beside the others; the plate law does not use it
        double kp = 0.0;
        double kvb = 0.0;   // V
        double vct = 0.0;   // V

        ParameterView getParameters() const noexcept                { return { mu }; }
        double getAmplificationFactor() const noexcept override     { return mu; }

        double getCurrent (double vg1, double vk, double vg2, double vp) const noexcept override;
        double getPlateDerivative (double vg1, double vk, double vg2, double vp) const noexcept override;
        double getScreenDerivative (double vg1, double vk, double vg2, double vp) const noexcept override;
        double getGridDerivative (double vg1, double vk, double vg2, double vp) const noexcept override;
        double getCathodeDerivative (double vg1, double vk, double vg2, double vp) const noexcept override;
        void getCurrentAndDerivatives (double vg1, double vk, double vp, double vg2, double& current,
                                       double& dVg1, double& dVk, double& dVp, double& dVg2) const noexcept override;

    private:
        void evaluate (double x, double s, double y, double& current, double& dX, double& dS, double& dY) const noexcept;
    };

    /** Koren's screen law: u = s/mu + x; I = u^ex / kg2 for u > 0, else 0. */
    class KorenPentodeScreenCurrentModel final : public PentodeScreenCurrentModel
    {
    public:
        struct ParameterView {};

        double mu = 0.0, ex = 0.0, kg2 = 0.0;

        ParameterView getParameters() const noexcept    { return {}; }

        double getCurrent (double vg1, double vk, double vg2, double vp) const noexcept override;
        double getPlateDerivative (double vg1, double vk, double vg2, double vp) const noexcept override;
        double getScreenDerivative (double vg1, double vk, double vg2, double vp) const noexcept override;
        double getCathodeDerivative (double vg1, double vk, double vg2, double vp) const noexcept override;
        double getGridDerivative (double vg1, double vk, double vg2, double vp) const noexcept override;
        void getCurrentAndDerivatives (double vg1, double vk, double vg2, double vp, double& current,
                                       double& dVg1, double& dVk, double& dVg2, double& dVp) const noexcept override;
    };

    /** Zoelzer's grid law on the control grid: I = scale (softplus (sharpness x)/sharpness)^exponent + offset. */
    class ZoelzerPentodeGridCurrentModel final : public PentodeGridCurrentModel
    {
    public:
        struct ParameterView {};

        double scale = 0.0;     // A
        double sharpness = 0.0; // 1/V
        double exponent = 0.0;
        double offset = 0.0;    // A

        ParameterView getParameters() const noexcept    { return {}; }

        double getCurrent (double vg1, double vk, double vg2, double vp) const noexcept override;
        double getPlateDerivative (double vg1, double vk, double vg2, double vp) const noexcept override;
        double getScreenDerivative (double vg1, double vk, double vg2, double vp) const noexcept override;
        double getGridDerivative (double vg1, double vk, double vg2, double vp) const noexcept override;
        double getCathodeDerivative (double vg1, double vk, double vg2, double vp) const noexcept override;
        void getCurrentAndDerivatives (double vg1, double vk, double vg2, double vp, double& current,
                                       double& dVg1, double& dVk, double& dVg2, double& dVp) const noexcept override;
    };
}
