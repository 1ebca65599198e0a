/*
 * Evaluates the filter's fourth-order analogue numerator and denominator at s = 2 pi i f in long
 * double and holds the magnitude in decibels against fixed readings.
 */
#include "dsp/cabinet/SpeakerResonanceFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>

using namespace Vantor;

namespace
{
    using Complex = std::complex<long double>;

    // Horner's scheme, with c[k] as the coefficient of v^k, so c must hold order + 1 values: order
    // 2 gives (c[2] v + c[1]) v + c[0].
    template <typename C>
    Complex polynomial (const C* c, int order, Complex v)
    {
        Complex sum (0);

        for (int k = order; k >= 0; --k)
            sum = sum * v + Complex ((long double) c[k]);

        return sum;
    }

    long double decibels (long double magnitude)
    {
        return 20.0L * std::log10 (magnitude);
    }

    long double analogDecibels (const SpeakerResonanceFilter<float>& filter, long double hz)
    {
        const Complex s (0.0L, 2.0L * std::numbers::pi_v<long double> * hz);
        return decibels (std::abs (polynomial (filter.analogNumerator, 4, s) / polynomial (filter.analogDenominator, 4, s)));
    }
}

// The readings the fitted response is known by, to the 0.01 dB they are quoted in.
TEST (SpeakerResonanceFilter, AnalogResponseShowsTheSpeakerReadings)
{
    const SpeakerResonanceFilter<float> filter (48000.0f);

    // At 0 Hz s is 0, so only the two constant coefficients count.
    EXPECT_NEAR (analogDecibels (filter, 0.0L), -1.45L, 0.01L);
    EXPECT_NEAR (analogDecibels (filter, 1000.0L), 0.41L, 0.01L);
    EXPECT_NEAR (analogDecibels (filter, 5000.0L), 4.49L, 0.01L);
    EXPECT_NEAR (analogDecibels (filter, 1.0e7L), 5.96L, 0.01L);

    // The start of -100 dB lets the first reading replace it, and the 0.01 Hz step is far finer
    // than the 0.5 Hz tolerance.
    long double peakHz = 0.0L, peakDb = -100.0L;

    for (long double hz = 20.0L; hz <= 300.0L; hz += 0.01L)
    {
        const long double db = analogDecibels (filter, hz);

        if (db > peakDb)
        {
            peakDb = db;
            peakHz = hz;
        }
    }

    EXPECT_NEAR (peakDb, 6.73L, 0.01L);
    EXPECT_NEAR (peakHz, 70.5L, 0.5L);
}
