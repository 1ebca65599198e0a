#pragma once

#if defined (__SSE2__) || defined (_M_X64)
 #include <emmintrin.h>
#endif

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
            evaluate two plate laws per Newton pass use it; it is inline so that its results stay
            in registers there. */
        static void getCurrentsAndDerivativesOfTwo (const VantorTriodePlateCurrentModel& lawA, double vgA, double vkA, double vpA,
                                                    double (&resultA)[4],
                                                    const VantorTriodePlateCurrentModel& lawB, double vgB, double vkB, double vpB,
                                                    double (&resultB)[4]) noexcept;

    private:
        /** False where the law is forced to 0 (D <= 0, NaN, or the pole). */
        bool evaluate (double x, double y, double& current, double& dVg, double& dVp) const noexcept;

        Parameters parameters;
    };

    //==============================================================================
    inline void VantorTriodePlateCurrentModel::getCurrentsAndDerivativesOfTwo (const VantorTriodePlateCurrentModel& lawA,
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

        const __m128d results[4] { _mm_and_pd (keep, current), _mm_and_pd (keep, dVg), _mm_and_pd (keep, dVk), _mm_and_pd (keep, dVp) };

        for (int k = 0; k < 4; ++k)
        {
            resultA[k] = _mm_cvtsd_f64 (results[k]);
            resultB[k] = _mm_cvtsd_f64 (_mm_unpackhi_pd (results[k], results[k]));
        }
#else
        lawA.getCurrentAndDerivatives (vgA, vkA, vpA, resultA[0], resultA[1], resultA[2], resultA[3]);
        lawB.getCurrentAndDerivatives (vgB, vkB, vpB, resultB[0], resultB[1], resultB[2], resultB[3]);
#endif
    }
}
