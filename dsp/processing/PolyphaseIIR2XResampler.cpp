/*
 * Sets up the coefficients and state of one 2x half-band stage and measures its low-frequency
 * delay by expanding both all-pass branches into one transfer function. The sample arithmetic runs
 * in the oversampler, on the arrays the getters expose. Latency is computed once, in the
 * constructor, so neither reset nor clearCoefficients changes it.
 */
#include "dsp/processing/PolyphaseIIR2XResampler.h"

#include "dsp/processing/Polynomial.h"

#include <cassert>
#include <cmath>
#include <complex>
#include <numbers>

namespace Vantor
{
    template <typename T, int32 N>
    PolyphaseIIR2XResampler<T, N>::PolyphaseIIR2XResampler (const double* coefficients0, const double* coefficients1, int32 m)
        : coefficientCount (m),
          coefficients (2 * int64 (m)),
          inputState1 (2 * int64 (m)),
          outputState1 (2 * int64 (m)),
          inputState2 (2 * int64 (m)),
          outputState2 (2 * int64 (m))
    {
        assert (m >= 1);

        for (int32 k = 0; k < m; ++k)
        {
            // For m = 2 the order is c0[0], c1[0], c0[1], c1[1], so one two-lane load at 2k
            // fetches section k of both branches.
            coefficients[2 * k] = coefficients0[k];
            coefficients[2 * k + 1] = coefficients1[k];
        }

        latency = measureLatency (coefficients0, coefficients1, m);
    }

    template <typename T, int32 N>
    void PolyphaseIIR2XResampler<T, N>::reset()
    {
        inputState1.clear();
        outputState1.clear();
        inputState2.clear();
        outputState2.clear();
    }

    template <typename T, int32 N>
    void PolyphaseIIR2XResampler<T, N>::clearCoefficients()
    {
        coefficients.clear();
    }

    template <typename T, int32 N>
    float PolyphaseIIR2XResampler<T, N>::measureLatency (const double* coefficients0, const double* coefficients1, int32 m)
    {
        // Each branch as numerator and denominator polynomials in w = z^-1 of the higher rate:
        // a section of coefficient a is (a + w^2) / (1 + a w^2), and branch 1 is delayed by w.
        const Polynomial<double> w ({ 0.0, 1.0 });
        Polynomial<double> n0, d0, n1 = w, d1;

        for (int32 k = 0; k < m; ++k)
        {
            n0 = n0 * Polynomial<double> ({ coefficients0[k], 0.0, 1.0 });
            d0 = d0 * Polynomial<double> ({ 1.0, 0.0, coefficients0[k] });
            n1 = n1 * Polynomial<double> ({ coefficients1[k], 0.0, 1.0 });
            d1 = d1 * Polynomial<double> ({ 1.0, 0.0, coefficients1[k] });
        }

        // H = N0/D0 + N1/D1 over a common denominator; the constant 1/2 changes no phase.
        const Polynomial<double> denominator = d0 * d1;
        // Each factor of d0 and d1 has constant term 1, so their product's is 1 too.
        const double scale = denominator[0];
        const Polynomial<double> numerator = (n0 * d1 + n1 * d0) / scale;

        constexpr double frequency = 0.0001;
        const std::complex<double> point = std::polar (1.0, -2.0 * std::numbers::pi * frequency);
        const std::complex<double> h = numerator.evaluate (point) / (denominator / scale).evaluate (point);

        // Delay is minus the phase over the angular frequency. With m = 1 and both coefficients 0,
        // H is proportional to w^2 + w^3, which gives 2.5 samples. atan2 wraps at half a turn, so
        // only delays below 5000 samples read correctly.
        return float (std::atan2 (h.imag(), h.real()) / (-2.0 * std::numbers::pi * frequency));
    }

    template class PolyphaseIIR2XResampler<double, 1>;
}
