/*
 * Computes two gain figures for a second-order section without touching its histories. The peak
 * estimate works on the analog coefficients and compares zeros with poles, while the magnitude
 * response works on the digital ones and divides two squared magnitudes as a difference of
 * logarithms.
 */
#include "dsp/filters/TBiquadraticFilter.h"
#include "dsp/filters/PolynomialRoots.h"

#include <cmath>

namespace Vantor
{
    namespace
    {
        template <typename T>
        T modulus (const T* roots, int32 index) noexcept
        {
            const T re = roots[2 * index];
            const T im = roots[2 * index + 1];
            return std::sqrt (re * re + im * im);
        }

        template <typename T>
        int32 effectiveDegree (const T* c, int32 degree) noexcept
        {
            for (int32 k = degree; k >= 1; --k)
                if (! (c[k] == T (0)))
                    return k;

            return 0;
        }

        // A NaN ratio, as from a zero and a pole both at the origin (0 / 0), compares false and
        // gives 1.
        template <typename T>
        T atLeastOne (T ratio) noexcept
        {
            return ratio > T (1) ? ratio : T (1);
        }
    }

    template <typename T>
    T TBiquadraticFilter<T>::getPeakGain() const
    {
        const T* n = this->analogNumerator;
        const T* d = this->analogDenominator;

        if (n[2] == T (0) && n[1] == T (0))
            return n[0] / d[0];

        // Copies: the root finder may use its coefficients as working storage.
        T numerator[3] = { n[0], n[1], n[2] };
        T denominator[3] = { d[0], d[1], d[2] };
        T zeros[4] {};
        T poles[4] {};

        const bool quadraticNumerator = n[2] != T (0);
        // With at most two roots the finder goes straight to its closed forms, so no iteration
        // runs here.
        findPolynomialRoots (numerator, zeros, effectiveDegree (numerator, quadraticNumerator ? 2 : 1));
        findPolynomialRoots (denominator, poles, effectiveDegree (denominator, this->order));

        // Zeros and poles are paired in the order the finder writes them. Zeros -2, -3 over poles
        // -1, -2 give 2 * 1.5 = 3.
        const T g1 = atLeastOne (modulus (zeros, 0) / modulus (poles, 0));
        const T g2 = quadraticNumerator ? atLeastOne (modulus (zeros, 1) / modulus (poles, 1)) : T (1);

        const T m = g1 * g2;
        // k is 0 for a first-order numerator, where multiplying would wipe out the estimate.
        const T k = n[this->order];
        return k != T (0) ? m * k : m;
    }

    template <typename T>
    T TBiquadraticFilter<T>::getMagnitudeResponse (T w, bool inDecibels) const
    {
        const T a0 = this->digitalDenominator[0];
        const T b0 = this->digitalNumerator[0] / a0;
        const T b1 = this->digitalNumerator[1] / a0;
        const T b2 = this->digitalNumerator[2] / a0;
        const T a1 = this->digitalDenominator[1] / a0;
        const T a2 = this->digitalDenominator[2] / a0;

        const T sine = std::sin (w / T (2));
        // Equals 2 - 2 cos w, without the cancellation that form suffers at small w.
        const T p = T (4) * (sine * sine);

        const T sumB = b0 + b1 + b2;
        const T sumA = T (1) + a1 + a2;
        // At w = 0 only the squared sum remains; at w = pi, p is 4 and this reduces to (b0 - b1 +
        // b2)^2.
        T numerator = sumB * sumB + p * (b0 * b2 * p - (b1 * (b0 + b2) + T (4) * b0 * b2));
        T denominator = sumA * sumA + p * (a2 * p - (a1 * (T (1) + a2) + T (4) * a2));

        // Both are squared magnitudes; rounding next to a zero of the response can push them
        // below 0, where the logarithm would give NaN.
        if (numerator < T (0))
            numerator = T (0);

        if (denominator < T (0))
            denominator = T (0);

        // A zero numerator over a non-zero denominator gives minus infinity decibels, which the
        // power turns into magnitude 0.
        const T level = T (10) * std::log10 (numerator) - T (10) * std::log10 (denominator);
        return inDecibels ? level : std::pow (T (10), T (0.05) * level);
    }

    template class TBiquadraticFilter<float>;
    template class TBiquadraticFilter<double>;
}
