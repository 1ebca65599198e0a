#pragma once

namespace Vantor
{
    /** Current through a diode (or a diode pair) from the anode to the cathode, as a function of
        the absolute voltages V1 (cathode) and V2 (anode); v = V2 - V1 and dI/dV1 = -dI/dV2.
        Immutable, stateless, no allocation; the exponentials are unguarded and overflow to
        infinity for very large forward voltages. */
    class DiodeCurrentModel
    {
    public:
        virtual ~DiodeCurrentModel() = default;

        virtual double getCurrent (double v1, double v2) const noexcept = 0;
        virtual double getCathodeDerivative (double v1, double v2) const noexcept = 0;
        virtual double getAnodeDerivative (double v1, double v2) const noexcept = 0;
        virtual void getCurrentAndDerivatives (double v1, double v2, double& current, double& dV1, double& dV2) const noexcept = 0;
    };

    /** Constants of the Shockley junction (also used by the antiparallel pairs and by the
        diode-based JFET gate law). */
    struct ShockleyDiodeParameters
    {
        double saturationCurrent;       // Is, A
        double inverseEmissionVoltage;  // k = 1 / (n Vt), 1/V
        double parallelConductance;     // G, S
    };

    //==============================================================================
    /** Shockley junction with a parallel leak: I = Is (exp (k v) - 1) + G v. */
    class ShockleyDiodeCurrentModel final : public DiodeCurrentModel
    {
    public:
        using Parameters = ShockleyDiodeParameters;

        explicit ShockleyDiodeCurrentModel (const Parameters& p) noexcept : parameters (p) {}

        const Parameters& getParameters() const noexcept    { return parameters; }

        double getCurrent (double v1, double v2) const noexcept override;
        double getCathodeDerivative (double v1, double v2) const noexcept override;
        double getAnodeDerivative (double v1, double v2) const noexcept override;
        void getCurrentAndDerivatives (double v1, double v2, double& current, double& dV1, double& dV2) const noexcept override;

    private:
        Parameters parameters;
    };

    /** Two identical junctions in antiparallel: I = 2 (Is sinh (k v) + G v). */
    class ShockleySymmetricAntiparallelDiodesCurrentModel final : public DiodeCurrentModel
    {
    public:
        using Parameters = ShockleyDiodeParameters;

        explicit ShockleySymmetricAntiparallelDiodesCurrentModel (const Parameters& p) noexcept : parameters (p) {}

        const Parameters& getParameters() const noexcept    { return parameters; }

        double getCurrent (double v1, double v2) const noexcept override;
        double getCathodeDerivative (double v1, double v2) const noexcept override;
        double getAnodeDerivative (double v1, double v2) const noexcept override;
        void getCurrentAndDerivatives (double v1, double v2, double& current, double& dV1, double& dV2) const noexcept override;

    private:
        Parameters parameters;
    };

    /** An antiparallel pair whose reverse junction has twice the emission voltage (exponent
        coefficient k/2) and whose leak is 1.5 G:
        I = Is (exp (k v) - exp (-(k/2) v)) + 1.5 G v. */
    class ShockleyAsymmetricAntiparallelDiodesCurrentModel final : public DiodeCurrentModel
    {
    public:
        using Parameters = ShockleyDiodeParameters;

        explicit ShockleyAsymmetricAntiparallelDiodesCurrentModel (const Parameters& p) noexcept;

        const Parameters& getParameters() const noexcept    { return parameters; }

        double getCurrent (double v1, double v2) const noexcept override;
        double getCathodeDerivative (double v1, double v2) const noexcept override;
        double getAnodeDerivative (double v1, double v2) const noexcept override;
        void getCurrentAndDerivatives (double v1, double v2, double& current, double& dV1, double& dV2) const noexcept override;

    private:
        Parameters parameters;
        double reverseInverseEmissionVoltage;   // k / 2
        double linearConductance;               // 1.5 G
    };

    /** A knee law: with x = v - onVoltage, I = a2 x^2 + a1 x + a0 for x > 0, else a0 with zero
        partials (x = 0 takes the constant branch). */
    class QuadraticDiodeCurrentModel final : public DiodeCurrentModel
    {
    public:
        struct Parameters
        {
            double a2;          // A/V^2
            double a1;          // A/V
            double a0;          // A
            double onVoltage;   // V
        };

        explicit QuadraticDiodeCurrentModel (const Parameters& p) noexcept : parameters (p) {}

        const Parameters& getParameters() const noexcept    { return parameters; }

        double getCurrent (double v1, double v2) const noexcept override;
        double getCathodeDerivative (double v1, double v2) const noexcept override;
        double getAnodeDerivative (double v1, double v2) const noexcept override;
        void getCurrentAndDerivatives (double v1, double v2, double& current, double& dV1, double& dV2) const noexcept override;

    private:
        Parameters parameters;
    };

    //==============================================================================
    /** A diode pair offered both as a symmetric and as an asymmetric antiparallel pair, so that
        a clipping stage can switch between the two voicings without another model. */
    class AntiparallelDiodesCurrentModel
    {
    public:
        virtual ~AntiparallelDiodesCurrentModel() = default;

        virtual void getSymmetricCurrentAndDerivatives (double v1, double v2, double& current, double& dV1, double& dV2) const noexcept = 0;
        virtual void getAsymmetricCurrentAndDerivatives (double v1, double v2, double& current, double& dV1, double& dV2) const noexcept = 0;
    };

    class ShockleyAntiparallelDiodesCurrentModel final : public AntiparallelDiodesCurrentModel
    {
    public:
        using Parameters = ShockleyDiodeParameters;

        explicit ShockleyAntiparallelDiodesCurrentModel (const Parameters& p) noexcept
            : symmetric (p), asymmetric (p)
        {
        }

        const Parameters& getParameters() const noexcept    { return symmetric.getParameters(); }

        void getSymmetricCurrentAndDerivatives (double v1, double v2, double& current, double& dV1, double& dV2) const noexcept override
        {
            symmetric.getCurrentAndDerivatives (v1, v2, current, dV1, dV2);
        }

        void getAsymmetricCurrentAndDerivatives (double v1, double v2, double& current, double& dV1, double& dV2) const noexcept override
        {
            asymmetric.getCurrentAndDerivatives (v1, v2, current, dV1, dV2);
        }

    private:
        ShockleySymmetricAntiparallelDiodesCurrentModel symmetric;
        ShockleyAsymmetricAntiparallelDiodesCurrentModel asymmetric;
    };
}
