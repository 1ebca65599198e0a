#pragma once

namespace Vantor
{
    /** Plate current of a triode as a function of its absolute electrode voltages, with the exact
        partial derivatives that Newton solves of the surrounding circuit need.

        Conventions shared by every current model of the circuit library: voltages are absolute
        node voltages in volts, the laws depend only on x = Vg - Vk and y = Vp - Vk, currents are
        in amperes flowing into the electrode the model describes (here: into the plate), and
        dI/dVk = -(dI/dVg + dI/dVp). A model is immutable after construction: one instance serves
        any number of stages on any number of threads at once. No operation allocates, keeps
        state or reports an error; out-of-domain voltages give 0 through the laws' own branches.

        The single operations (getCurrent and the three partials) are what the slower, exact
        callers use; getCurrentAndDerivatives is the one-pass form that Newton iterations call. */
    class TriodePlateCurrentModel
    {
    public:
        virtual ~TriodePlateCurrentModel() = default;

        /** The amplification factor mu (the first constant of every plate law); stages need it
            for their small-signal gain and output resistance. */
        virtual double getAmplificationFactor() const noexcept = 0;

        virtual double getCurrent (double vg, double vk, double vp) const noexcept = 0;
        virtual double getPlateDerivative (double vg, double vk, double vp) const noexcept = 0;
        virtual double getGridDerivative (double vg, double vk, double vp) const noexcept = 0;
        virtual double getCathodeDerivative (double vg, double vk, double vp) const noexcept = 0;

        /** Writes the current and its partials by Vg, Vk and Vp. */
        virtual void getCurrentAndDerivatives (double vg, double vk, double vp,
                                               double& current, double& dVg, double& dVk, double& dVp) const noexcept = 0;
    };

    //==============================================================================
    /** Koren's triode law: E1 = (y / kp) softplus (kp (1/mu + (x + vct) / sqrt (kvb + y^2))),
        I = 2 E1^ex / kg1 while E1 > 0, else 0.

        The single operations evaluate the exponential unguarded (so they overflow to infinity
        at extreme grid drive). The one-pass form replaces exp (h) by its tangent at 400 above 400
        and by a small positive hyperbola below -400, which keeps a Newton step finite at any
        drive; where |h| > 400 it therefore reports a smaller current than getCurrent. */
    class KorenTriodePlateCurrentModel final : public TriodePlateCurrentModel
    {
    public:
        struct Parameters
        {
            double mu;      // amplification factor
            double ex;      // exponent
            double kg1;     // V^ex / A
            double kp;      // dimensionless
            double kvb;     // V^2
            double vct;     // V, added to the grid-to-cathode voltage
        };

        explicit KorenTriodePlateCurrentModel (const Parameters& p) noexcept;

        const Parameters& getParameters() const noexcept            { return parameters; }
        double getAmplificationFactor() const noexcept override     { return parameters.mu; }

        double getInverseMu() const noexcept                         { return inverseMu; }
        double getInverseKg1() const noexcept                        { return inverseKg1; }
        double getInverseKp() const noexcept                         { return inverseKp; }

        double getCurrent (double vg, double vk, double vp) const noexcept override;
        double getPlateDerivative (double vg, double vk, double vp) const noexcept override;
        double getGridDerivative (double vg, double vk, double vp) const noexcept override;
        double getCathodeDerivative (double vg, double vk, double vp) const noexcept override;
        void getCurrentAndDerivatives (double vg, double vk, double vp,
                                       double& current, double& dVg, double& dVk, double& dVp) const noexcept override;

    private:
        void unguarded (double x, double y, double& current, double& dVg, double& dVp) const noexcept;

        Parameters parameters;
        double inverseMu, inverseKg1, inverseKp;
    };

    //==============================================================================
    /** Cohen's variant of Koren's law: the square root becomes sqrt (kvb + kvb2 y + y^2). Where
        that radicand is negative the current and all partials are 0. No exponential guard. */
    class CohenTriodePlateCurrentModel final : public TriodePlateCurrentModel
    {
    public:
        struct Parameters
        {
            double mu, ex, kg1, kp, kvb, vct;
            double kvb2;    // V, coefficient of the linear plate-voltage term under the root
        };

        explicit CohenTriodePlateCurrentModel (const Parameters& p) noexcept : parameters (p) {}

        const Parameters& getParameters() const noexcept            { return parameters; }
        double getAmplificationFactor() const noexcept override     { return parameters.mu; }

        double getCurrent (double vg, double vk, double vp) const noexcept override;
        double getPlateDerivative (double vg, double vk, double vp) const noexcept override;
        double getGridDerivative (double vg, double vk, double vp) const noexcept override;
        double getCathodeDerivative (double vg, double vk, double vp) const noexcept override;

        /** Calls the four single operations. */
        void getCurrentAndDerivatives (double vg, double vk, double vp,
                                       double& current, double& dVg, double& dVk, double& dVp) const noexcept override;

    private:
        void evaluate (double x, double y, double& current, double& dVg, double& dVp) const noexcept;

        Parameters parameters;
    };

    //==============================================================================
    /** A three-halves-power law with a grid-dependent perveance and a plate saturation factor:
        D = q x^2 + mu x + offset + y, I = (slope x + perveance) D^1.5 y / (y + saturation) for
        D > 0, else 0.

        The single operations test only D > 0, so they return negative currents where the
        perveance term or y is negative; the one-pass form reports 0 for a negative current. At
        the pole y = -saturationVoltage every operation returns 0. */
    class VantorTriodePlateCurrentModel final : public TriodePlateCurrentModel
    {
    public:
        struct Parameters
        {
            double mu;                      // dimensionless
            double perveanceSlope;          // A V^-2.5
            double saturationVoltage;       // V
            double perveance;               // A V^-1.5
            double offsetVoltage;           // V
            double quadraticCoefficient;    // 1/V
        };

        explicit VantorTriodePlateCurrentModel (const Parameters& p) noexcept : parameters (p) {}

        const Parameters& getParameters() const noexcept            { return parameters; }
        double getAmplificationFactor() const noexcept override     { return parameters.mu; }

        double getCurrent (double vg, double vk, double vp) const noexcept override;
        double getPlateDerivative (double vg, double vk, double vp) const noexcept override;
        double getGridDerivative (double vg, double vk, double vp) const noexcept override;
        double getCathodeDerivative (double vg, double vk, double vp) const noexcept override;
        void getCurrentAndDerivatives (double vg, double vk, double vp,
                                       double& current, double& dVg, double& dVk, double& dVp) const noexcept override;

        /** Current and partials (current, by grid, by cathode, by plate) of two triodes, each with
            its own law and voltages: the same bits as a getCurrentAndDerivatives call for each,
            with the two evaluations side by side in the vector unit (its square roots and
            divisions are correctly rounded, as the scalar ones are). The per-sample solvers that
            evaluate two plate laws per Newton pass use it. */
        static void getCurrentsAndDerivativesOfTwo (const VantorTriodePlateCurrentModel& lawA, double vgA, double vkA, double vpA,
                                                    double (&resultA)[4],
                                                    const VantorTriodePlateCurrentModel& lawB, double vgB, double vkB, double vpB,
                                                    double (&resultB)[4]) noexcept;

    private:
        /** False where the law is forced to 0 (D <= 0, NaN, or the pole). */
        bool evaluate (double x, double y, double& current, double& dVg, double& dVp) const noexcept;

        Parameters parameters;
    };
}
