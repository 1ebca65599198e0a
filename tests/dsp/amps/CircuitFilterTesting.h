#pragma once

// Reference evaluation of analog prototypes and digital filters in long double, independent of
// the code under test, for the amplifier network tests.

#include <cmath>
#include <complex>
#include <vector>

namespace Vantor::CircuitFilterTesting
{
    using Complex = std::complex<long double>;
    constexpr long double pi = 3.141592653589793238462643383279502884L;

    /** sum c[k] v^k for k = 0 .. order. */
    inline Complex evaluate (const double* c, int order, Complex v)
    {
        Complex sum (0);

        for (int k = order; k >= 0; --k)
            sum = sum * v + Complex ((long double) c[k]);

        return sum;
    }

    /** H(j omega) of an analog prototype, omega in rad/s. */
    inline Complex analogResponse (const double* numerator, const double* denominator, int order, long double omega)
    {
        const Complex s (0, omega);
        return evaluate (numerator, order, s) / evaluate (denominator, order, s);
    }

    /** H(e^jw) of a digital filter in powers of z^-1, w in rad/sample. */
    inline Complex digitalResponse (const double* numerator, const double* denominator, int order, long double w)
    {
        const Complex zInverse = std::polar (1.0L, -w);
        return evaluate (numerator, order, zInverse) / evaluate (denominator, order, zInverse);
    }

    inline long double decibels (Complex h)
    {
        return 20.0L * std::log10 (std::abs (h));
    }

    /** Routh-Hurwitz: whether every root of d (ascending powers, trailing zeros ignored) lies in the
        open left half-plane. A pole at 0 or on the imaginary axis fails. */
    inline bool allRootsInLeftHalfPlane (const double* d, int order)
    {
        int n = order;

        while (n > 0 && d[n] == 0.0)
            --n;

        if (n == 0)
            return d[0] != 0.0;

        const long double sign = d[n] > 0 ? 1.0L : -1.0L;
        std::vector<long double> a (size_t (n + 1));

        for (int k = 0; k <= n; ++k)
        {
            a[size_t (k)] = sign * (long double) d[k];

            if (! (a[size_t (k)] > 0))
                return false;
        }

        // Rows of the Routh array, highest power first.
        std::vector<long double> upper, lower;

        for (int k = n; k >= 0; k -= 2)
            upper.push_back (a[size_t (k)]);

        for (int k = n - 1; k >= 0; k -= 2)
            lower.push_back (a[size_t (k)]);

        for (int row = 0; row < n; ++row)
        {
            if (! (lower.front() > 0))
                return false;

            std::vector<long double> next;

            for (size_t j = 0; j + 1 < upper.size(); ++j)
            {
                const long double b = j + 1 < lower.size() ? lower[j + 1] : 0.0L;
                next.push_back ((lower.front() * upper[j + 1] - upper.front() * b) / lower.front());
            }

            upper = lower;
            lower = next.empty() ? std::vector<long double> { 0.0L } : next;

            if (row == n - 1)
                break;
        }

        return true;
    }

    /** The worst deviation of a digital filter from its analog prototype at the prewarped
        frequencies of a log grid from 20 Hz to 20 kHz, relative to the analog magnitude there
        (floored at floorFraction of the largest magnitude on the grid). */
    inline double worstPrewarpedDeviation (const double* analogNumerator, const double* analogDenominator,
                                           const double* digitalNumerator, const double* digitalDenominator,
                                           int order, long double fs, long double floorFraction = 1e-6L)
    {
        std::vector<Complex> analog, digital;
        long double peak = 0;

        for (int i = 0; i <= 60; ++i)
        {
            const long double hz = 20.0L * std::pow (1000.0L, i / 60.0L);
            const long double w = 2.0L * pi * hz / fs;
            analog.push_back (analogResponse (analogNumerator, analogDenominator, order, 2.0L * fs * std::tan (w / 2.0L)));
            digital.push_back (digitalResponse (digitalNumerator, digitalDenominator, order, w));
            peak = std::max (peak, std::abs (analog.back()));
        }

        double worst = 0;

        for (size_t i = 0; i < analog.size(); ++i)
        {
            const long double scale = std::max (std::abs (analog[i]), floorFraction * peak);
            worst = std::max (worst, double (std::abs (digital[i] - analog[i]) / scale));
        }

        return worst;
    }
}
