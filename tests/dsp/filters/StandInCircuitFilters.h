#pragma once

// Parametric filters that stand in for circuit filters: their prototypes come from roots that
// the controls move, computed in fixed storage so that a recompute allocates nothing (as the
// circuit formulas must not, since smoothers recompute on the audio thread).

#include "dsp/filters/ParametricIIRFilter.h"

#include <cmath>
#include <complex>

namespace Vantor::FilterTesting
{
    /** Ascending real coefficients of gain x prod (s - roots[k]), k < count (count <= 16); complex
        roots must come with their conjugates. */
    inline void coefficientsFromRoots (const std::complex<double>* roots, int count, double gain, double* out)
    {
        std::complex<double> c[17] { gain };

        for (int k = 0; k < count; ++k)
        {
            for (int i = k + 1; i >= 1; --i)
                c[i] = c[i - 1] - roots[k] * c[i];

            c[0] = -roots[k] * c[0];
        }

        for (int i = 0; i <= count; ++i)
            out[i] = c[i].real();
    }

    /** A parametric filter of order N with P controls whose prototype a design function computes
        from the controls into the analog arrays (ascending powers of s, N + 1 each). */
    template <int N, int P>
    class StandInCircuitFilter : public ParametricIIRFilter<double, N, P, TDFII, 0>
    {
    public:
        using Design = void (*) (const float* controls, double* numerator, double* denominator);

        StandInCircuitFilter (float rate, Design designToUse, float initialControl = 0.5f)
            : ParametricIIRFilter<double, N, P, TDFII, 0> (rate), design (designToUse)
        {
            for (auto& p : this->parameters)
                p = initialControl;

            recomputeCoefficients();
        }

        void recomputeCoefficients() override
        {
            ++recomputes;

            for (int i = 0; i <= N; ++i)
                this->analogNumerator[i] = this->analogDenominator[i] = 0.0;

            design (this->parameters, this->analogNumerator, this->analogDenominator);
            this->updateDigitalCoefficients();
        }

        int recomputes = 0;

    private:
        Design design;
    };

    /** Sixth order, five controls: the worked tone stack with every control at 0.5 (zeros 0, 0,
        -2127.66, -2734.97 +- 1600.3j; poles -1.1612, -161.976, -797.531, -1578.57, -8879.77,
        -3.364e6 rad/s), a unit constant denominator term. Control 0 moves the second pole by
        100 (c - 0.5) rad/s; control 1 is a pure gain (1 + c - 0.5); controls 2 to 4 do nothing. */
    inline void workedToneStack (const float* c, double* numerator, double* denominator)
    {
        using C = std::complex<double>;
        const C zeros[] { 0.0, 0.0, -2127.66, C (-2734.97, 1600.3), C (-2734.97, -1600.3) };
        const C poles[] { -1.1612, -161.976 - 100.0 * (double (c[0]) - 0.5), -797.531, -1578.57, -8879.77, -3.364e6 };

        coefficientsFromRoots (poles, 6, 1.0, denominator);
        const double scale = denominator[0];

        for (int i = 0; i <= 6; ++i)
            denominator[i] /= scale;

        coefficientsFromRoots (zeros, 5, 3.364e6 * (1.0 + double (c[1]) - 0.5) / scale, numerator);
    }

    /** Sixth order, two controls: three conjugate pole pairs at control 0 below 0.5 (three
        second-order sections), six real poles at or above it; control 1 scales every pole by
        (1 + c), moving them by more than 1000 rad/s for any noticeable change. Zeros at 0, -100. */
    inline void switchingPoles6 (const float* c, double* numerator, double* denominator)
    {
        using C = std::complex<double>;
        const double k = 1.0 + double (c[1]);
        const bool complexPoles = c[0] < 0.5f;
        C poles[6];

        for (int i = 0; i < 3; ++i)
        {
            const double w = k * 1000.0 * (i + 1);
            poles[2 * i] = complexPoles ? C (-0.3 * w, 0.9 * w) : C (-0.5 * w);
            poles[2 * i + 1] = complexPoles ? C (-0.3 * w, -0.9 * w) : C (-2.0 * w);
        }

        const C zeros[] { 0.0, -100.0 };
        coefficientsFromRoots (poles, 6, 1.0, denominator);
        const double scale = denominator[0];

        for (int i = 0; i <= 6; ++i)
            denominator[i] /= scale;

        coefficientsFromRoots (zeros, 2, 1e9 / scale, numerator);
    }

    /** Third order, two controls, tone-stack-like: zeros 0, -500 (1 + c0); poles -300, -(2000 +-
        1500j)(1 + c1). */
    inline void toneStack3 (const float* c, double* numerator, double* denominator)
    {
        using C = std::complex<double>;
        const double k = 1.0 + double (c[1]);
        const C poles[] { -300.0, C (-2000.0, 1500.0) * k, C (-2000.0, -1500.0) * k };
        const C zeros[] { 0.0, -500.0 * (1.0 + double (c[0])) };

        coefficientsFromRoots (poles, 3, 1.0, denominator);
        const double scale = denominator[0];

        for (int i = 0; i <= 3; ++i)
            denominator[i] /= scale;

        coefficientsFromRoots (zeros, 2, 2000.0 / scale, numerator);
    }

    /** Fourth order, one control, like a gain pot between two valve stages: a low-pass pair whose
        corner moves from 300 Hz to 10 kHz with the control, unit gain at DC. */
    inline void interstage4 (const float* c, double* numerator, double* denominator)
    {
        using C = std::complex<double>;
        const double w = 2.0 * 3.14159265358979 * (300.0 + 9700.0 * double (c[0]));
        const C poles[] { C (-0.38, 0.92) * w, C (-0.38, -0.92) * w, C (-0.92, 0.38) * w, C (-0.92, -0.38) * w };

        coefficientsFromRoots (poles, 4, 1.0, denominator);
        const double scale = denominator[0];

        for (int i = 0; i <= 4; ++i)
            denominator[i] /= scale;

        numerator[0] = 1.0;
    }
}
