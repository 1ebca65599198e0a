#pragma once

// Shared references for the filter tests: polynomial and response evaluation in long double,
// independent of the code under test, and small concrete filters.

#include "dsp/filters/IIRFilter.h"
#include "dsp/filters/ParametricIIRFilter.h"

#include <cmath>
#include <complex>
#include <vector>

namespace Vantor::FilterTesting
{
    using Complex = std::complex<long double>;

    /** Ascending coefficients of gain x prod (s - root); complex roots must come with their conjugates. */
    inline std::vector<long double> polynomialFromRoots (const std::vector<Complex>& roots, long double gain = 1.0L)
    {
        std::vector<Complex> c { Complex (gain) };

        for (const auto& r : roots)
        {
            std::vector<Complex> next (c.size() + 1, Complex (0));

            for (size_t i = 0; i < c.size(); ++i)
            {
                next[i + 1] += c[i];
                next[i] -= r * c[i];
            }

            c = next;
        }

        std::vector<long double> real (c.size());

        for (size_t i = 0; i < c.size(); ++i)
            real[i] = c[i].real();

        return real;
    }

    /** sum c[k] v^k for k = 0..order. */
    template <typename T>
    Complex evaluatePolynomial (const T* c, int order, Complex v)
    {
        Complex sum (0);

        for (int k = order; k >= 0; --k)
            sum = sum * v + Complex ((long double) c[k]);

        return sum;
    }

    /** H(j omega) of an analog prototype. */
    template <typename T>
    Complex analogResponse (const T* numerator, const T* denominator, int order, long double omega)
    {
        const Complex s (0, omega);
        return evaluatePolynomial (numerator, order, s) / evaluatePolynomial (denominator, order, s);
    }

    /** H(e^jw) of a digital filter in z^-1, w in radians per sample. */
    template <typename T>
    Complex digitalResponse (const T* numerator, const T* denominator, int order, long double w)
    {
        const Complex zInverse = std::polar (1.0L, -w);
        return evaluatePolynomial (numerator, order, zInverse) / evaluatePolynomial (denominator, order, zInverse);
    }

    /** The analog frequency that the bilinear transform at fs maps to w radians per sample. */
    inline long double prewarped (long double w, long double fs)
    {
        return 2.0L * fs * std::tan (w / 2.0L);
    }

    /** A fixed circuit filter given by its analog prototype. */
    template <typename T, int N>
    class PrototypeFilter : public IIRFilter<T, N, TDFII>
    {
    public:
        PrototypeFilter (float rate, const std::vector<long double>& numerator, const std::vector<long double>& denominator)
            : IIRFilter<T, N, TDFII> (rate)
        {
            for (int i = 0; i <= N; ++i)
            {
                this->analogNumerator[i] = i < int (numerator.size()) ? T (numerator[size_t (i)]) : T (0);
                this->analogDenominator[i] = i < int (denominator.size()) ? T (denominator[size_t (i)]) : T (0);
            }

            this->updateDigitalCoefficients();
        }
    };

    /** A one-control filter whose prototype a design function computes from the control, like a
        circuit filter from a pot position. */
    template <typename T, int N>
    class ControlledFilter : public ParametricIIRFilter<T, N, 1, TDFII>
    {
    public:
        using Design = void (*) (float control, std::vector<long double>& numerator, std::vector<long double>& denominator);

        ControlledFilter (float rate, Design designToUse, float control)
            : ParametricIIRFilter<T, N, 1, TDFII> (rate), design (designToUse)
        {
            this->parameters[0] = control;
            recomputeCoefficients();
        }

        void recomputeCoefficients() override
        {
            std::vector<long double> numerator, denominator;
            design (this->parameters[0], numerator, denominator);

            for (int i = 0; i <= N; ++i)
            {
                this->analogNumerator[i] = i < int (numerator.size()) ? T (numerator[size_t (i)]) : T (0);
                this->analogDenominator[i] = i < int (denominator.size()) ? T (denominator[size_t (i)]) : T (0);
            }

            this->updateDigitalCoefficients();
        }

    private:
        Design design;
    };
}
