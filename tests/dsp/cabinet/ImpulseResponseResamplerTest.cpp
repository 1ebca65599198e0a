#include "dsp/cabinet/ImpulseResponseResampler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <numbers>
#include <vector>

using namespace Vantor;

namespace
{
    int32 convertedLength (int32 sourceLength, float sourceRate, float destinationRate)
    {
        return int32 (float (sourceLength) * (destinationRate / sourceRate)) + 1;
    }

    /** Magnitude of the signal's component at hz, Kaiser-windowed (beta 20: side lobes far below
        -180 dB, so neighbouring lines cannot leak into the measurement), scaled so that a sine of
        amplitude a reads a. */
    double toneAmplitude (const float* x, int32 n, double hz, double rate)
    {
        const double beta = 20.0;
        const double i0Beta = std::cyl_bessel_i (0.0, beta);
        std::complex<long double> sum = 0;
        long double windowSum = 0;

        for (int32 i = 0; i < n; ++i)
        {
            const double r = 2.0 * i / (n - 1) - 1.0;
            const double w = std::cyl_bessel_i (0.0, beta * std::sqrt (1.0 - r * r)) / i0Beta;
            const double phase = 2.0 * std::numbers::pi * hz * i / rate;
            sum += std::complex<long double> (w * x[i] * std::cos (phase), -w * x[i] * std::sin (phase));
            windowSum += w;
        }

        return double (2.0L * std::abs (sum) / windowSum);
    }
}

TEST (ImpulseResponseResampler, AnImpulseLandsWhereTheRatioPutsItAndExactlyTheAskedLengthIsWritten)
{
    struct Case { float from; float to; };
    const Case cases[] = { { 44100.0f, 48000.0f }, { 48000.0f, 44100.0f }, { 44100.0f, 96000.0f }, { 96000.0f, 44100.0f } };

    for (const Case& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.from << " Hz to " << c.to << " Hz");

        const int32 length = 20000;
        const int32 position = 100;
        std::vector<float> source (length, 0.0f);
        source[position] = 1.0f;

        // Guard samples after the asked length must stay untouched.
        const int32 converted = convertedLength (length, c.from, c.to);
        const int32 guard = 16;
        std::vector<float> destination (std::size_t (converted + guard), 7.0f);

        ASSERT_TRUE (resampleImpulseResponse (source.data(), length, destination.data(), converted, c.from, c.to));

        const auto peak = std::max_element (destination.begin(), destination.begin() + converted,
                                            [] (float a, float b) { return std::fabs (a) < std::fabs (b); });
        const double ideal = position * double (c.to) / double (c.from);
        EXPECT_LE (std::fabs (double (peak - destination.begin()) - ideal), 1.0);

        for (int32 i = converted; i < converted + guard; ++i)
            ASSERT_EQ (destination[std::size_t (i)], 7.0f) << "wrote past the asked length at " << i;

        for (float x : destination)
            ASSERT_TRUE (std::isfinite (x));
    }
}

TEST (ImpulseResponseResampler, AskedLengthBeyondTheConvertedSignalIsZeroFilled)
{
    // The converter yields about L x ratio samples; whatever is asked beyond must be silence, not
    // what the buffer held.
    const int32 length = 20000;
    std::vector<float> source (length, 0.5f);
    const int32 asked = 18376 + 100;
    std::vector<float> destination (asked, 7.0f);

    ASSERT_TRUE (resampleImpulseResponse (source.data(), length, destination.data(), asked, 48000.0f, 44100.0f));

    for (int32 i = 18376; i < asked; ++i)
        ASSERT_EQ (destination[std::size_t (i)], 0.0f) << i;

    EXPECT_NEAR (destination[9000], 0.5f, 1.0e-5f);
}

TEST (ImpulseResponseResampler, TonesAboveTheNewNyquistLeaveNoAudibleAlias)
{
    // A tone above 22.05 kHz at 96 kHz would fold to 44.1 kHz - f at 44.1 kHz. Each tone is
    // converted steadily and the middle of the result measured at the folded frequency, away from
    // the start and end transients; the same measurement of a tone at the folded frequency itself,
    // which must pass, is the reference. 23 kHz lies just past the transition band, where a filter
    // of lower precision lets through far more than at 30 kHz.
    const double from = 96000.0, to = 44100.0;
    const int32 length = 2 * 96000;
    const int32 converted = convertedLength (length, float (from), float (to));
    const int32 margin = 8192;

    auto measure = [&] (double toneHz, double measuredHz)
    {
        std::vector<float> source (length);
        for (int32 i = 0; i < length; ++i)
            source[std::size_t (i)] = float (std::sin (2.0 * std::numbers::pi * toneHz * i / from));

        std::vector<float> destination (static_cast<std::size_t> (converted));
        EXPECT_TRUE (resampleImpulseResponse (source.data(), length, destination.data(), converted, float (from), float (to)));
        return toneAmplitude (destination.data() + margin, converted - 2 * margin, measuredHz, to);
    };

    for (const double tone : { 30000.0, 23000.0 })
    {
        const double folded = to - tone;
        SCOPED_TRACE (testing::Message() << tone << " Hz folding to " << folded << " Hz");

        const double passed = measure (folded, folded);
        const double alias = measure (tone, folded);

        EXPECT_NEAR (passed, 1.0, 1.0e-3);    // within 0.01 dB, also at 21.1 kHz near the band edge
        EXPECT_LT (20.0 * std::log10 (alias / passed), -180.0);
    }
}

TEST (ImpulseResponseResampler, UnusableArgumentsAreRefusedWithSilence)
{
    std::vector<float> source (100, 1.0f);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();

    struct Case { const char* name; const float* source; int32 length; float from; float to; };
    const Case cases[] = {
        { "null source",        nullptr,       100,  44100.0f, 48000.0f },
        { "negative length",    source.data(), -1,   44100.0f, 48000.0f },
        { "zero source rate",   source.data(), 100,  0.0f,     48000.0f },
        { "negative rate",      source.data(), 100,  44100.0f, -48000.0f },
        { "NaN rate",           source.data(), 100,  nan,      48000.0f },
        { "infinite rate",      source.data(), 100,  44100.0f, inf },
    };

    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.name);
        std::vector<float> destination (120, 7.0f);
        EXPECT_FALSE (resampleImpulseResponse (c.source, c.length, destination.data(), 110, c.from, c.to));
        EXPECT_TRUE (std::all_of (destination.begin(), destination.begin() + 110, [] (float x) { return x == 0.0f; }));
        EXPECT_EQ (destination[110], 7.0f);
    }

    std::vector<float> destination (10, 7.0f);
    EXPECT_TRUE (resampleImpulseResponse (source.data(), 0, destination.data(), 10, 44100.0f, 48000.0f));
    EXPECT_TRUE (std::all_of (destination.begin(), destination.end(), [] (float x) { return x == 0.0f; }));
    EXPECT_FALSE (resampleImpulseResponse (source.data(), 100, nullptr, 10, 44100.0f, 48000.0f));
}
