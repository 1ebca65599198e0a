/*
 * Checks minimum-phase spectral division on 1024-sample signals. Seeded noise responses go through
 * divide, and the results are judged mostly by their FFT magnitudes, because the phase is rebuilt
 * and the samples need not match the source. The quotient's DC bin is expected to be zero, so the
 * bin loops start at 1 and DC gets its own check. The last test skips the division and feeds a
 * ratio spectrum straight to the phase reconstruction.
 */
#include "dsp/cabinet/MinimumPhaseDivision.h"
#include "dsp/processing/OouraFFTProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

using namespace Vantor;

namespace
{
    constexpr int32 n = 1024;

    /** A decaying, coloured response: broadband, non-minimum-phase (a delayed bump). */
    std::vector<float> response (unsigned seed)
    {
        std::mt19937 rng (seed);
        std::normal_distribution<float> dist (0.0f, 1.0f);
        std::vector<float> h (size_t (n), 0.0f);
        // Noise fills only the first 512 samples; the rest stays zero, which the reversed source
        // further down depends on.
        for (int32 i = 0; i < n / 2; ++i)
            h[size_t (i)] = dist (rng) * std::exp (-float (i) / 60.0f);
        h[5] += 3.0f;
        return h;
    }

    std::vector<double> magnitudes (const std::vector<float>& x)
    {
        OouraFFTProcessor fft (n);
        // The packed spectrum holds n / 2 + 1 = 513 bins as real and imaginary pairs, hence n + 2
        // floats.
        std::vector<float> packed (size_t (n + 2));
        fft.forward (x.data(), packed.data());
        std::vector<double> m (size_t (n / 2 + 1));
        for (int32 k = 0; k <= n / 2; ++k)
            m[size_t (k)] = std::hypot (double (packed[size_t (2 * k)]), double (packed[size_t (2 * k + 1)]));
        return m;
    }

    std::vector<float> divide (const std::vector<float>& grid, const std::vector<float>& source)
    {
        // The fill value makes samples the division left unwritten show up as errors.
        std::vector<float> out (size_t (n), 123.0f);
        divideMinimumPhase (out.data(), grid.data(), source.data(), n);
        return out;
    }

    bool allFinite (const std::vector<float>& x)
    {
        return std::all_of (x.begin(), x.end(), [] (float v) { return std::isfinite (v); });
    }

    /** Share of the energy in the first count samples. */
    double energyShare (const std::vector<float>& x, int32 count)
    {
        double head = 0.0, total = 0.0;
        for (int32 i = 0; i < n; ++i)
        {
            total += double (x[size_t (i)]) * x[size_t (i)];
            if (i < count)
                head += double (x[size_t (i)]) * x[size_t (i)];
        }
        // A silent signal would give 0 / 0 here, so callers must pass one with energy.
        return head / total;
    }
}

TEST (MinimumPhaseDivisionTest, EqualResponsesGiveAFlatMagnitudeWithoutDC)
{
    const auto g = response (1);
    const auto m = magnitudes (divide (g, g));

    EXPECT_NEAR (m[0], 0.0, 1.0e-5);
    for (int32 k = 1; k <= n / 2; ++k)
        ASSERT_NEAR (m[size_t (k)], 1.0, 1.0e-3) << "bin " << k;
}

TEST (MinimumPhaseDivisionTest, UnitImpulseGridGivesTheSourceMagnitudeInMinimumPhase)
{
    std::vector<float> unit (size_t (n), 0.0f);
    unit[0] = 1.0f;
    auto source = response (2);

    // Played backwards: the same magnitude, the energy at the end.
    std::reverse (source.begin(), source.end());

    // The unit impulse has magnitude 1 in every bin, so dividing by it must keep the source's
    // magnitudes, apart from DC.
    const auto out = divide (unit, source);
    const auto expected = magnitudes (source), got = magnitudes (out);
    const double peak = *std::max_element (expected.begin(), expected.end());

    EXPECT_NEAR (got[0], 0.0, 1.0e-4 * peak);
    for (int32 k = 1; k <= n / 2; ++k)
        ASSERT_NEAR (got[size_t (k)], expected[size_t (k)], 1.0e-3 * peak) << "bin " << k;

    // Minimum phase: the energy comes first.
    EXPECT_GT (energyShare (out, 64), 0.9);
    // Confirms the premise: once reversed, the noise occupies samples 512 to 1023, so the source
    // has nothing in its first 64.
    EXPECT_LT (energyShare (source, 64), 0.1);
}

TEST (MinimumPhaseDivisionTest, OnlyMagnitudesEnter)
{
    const auto g = response (3);
    const auto s = response (4);
    auto shifted = s;
    // A circular rotation changes only the phase of the DFT; a shift that dropped samples would
    // alter the magnitudes as well.
    std::rotate (shifted.begin(), shifted.begin() + 300, shifted.end());

    const auto a = divide (g, s), b = divide (g, shifted);
    const float peak = std::abs (*std::max_element (a.begin(), a.end(), [] (float x, float y) { return std::abs (x) < std::abs (y); }));

    for (int32 i = 0; i < n; ++i)
        ASSERT_NEAR (a[size_t (i)], b[size_t (i)], 1.0e-4f * peak) << i;
}

TEST (MinimumPhaseDivisionTest, DegenerateInputStaysFinite)
{
    const std::vector<float> silence (size_t (n), 0.0f);
    const auto g = response (5);
    const auto s = response (6);

    // A grid with exact spectral zeros (1, 1 has a zero at Nyquist; 1, 0, -1 at DC and Nyquist).
    std::vector<float> zeros1 (size_t (n), 0.0f), zeros2 (size_t (n), 0.0f);
    zeros1[0] = zeros1[1] = 1.0f;
    zeros2[0] = 1.0f;
    zeros2[2] = -1.0f;

    auto withNaN = s;
    // One NaN sample reaches every bin through the FFT; the case expects silence instead of NaN
    // output.
    withNaN[7] = std::numeric_limits<float>::quiet_NaN();

    struct Case { const char* what; std::vector<float> grid, source; bool silent; };
    const Case cases[] = {
        { "silent source", g, silence, true },
        { "silent grid", silence, s, true },
        { "both silent", silence, silence, true },
        { "NaN in the source", g, withNaN, true },
        { "grid zero at Nyquist", zeros1, s, false },
        { "grid zeros at DC and Nyquist", zeros2, s, false },
    };

    for (const auto& c : cases)
    {
        const auto out = divide (c.grid, c.source);
        EXPECT_TRUE (allFinite (out)) << c.what;

        // All zeros would also pass the finiteness check, so the cases with a usable quotient must
        // show some non-zero sample.
        if (c.silent)
            EXPECT_TRUE (std::all_of (out.begin(), out.end(), [] (float v) { return v == 0.0f; })) << c.what;
        else
            EXPECT_TRUE (std::any_of (out.begin(), out.end(), [] (float v) { return v != 0.0f; })) << c.what;
    }
}

TEST (MinimumPhaseDivisionTest, TinyBinsKeepTheirMagnitude)
{
    // A ratio whose bins span far more than the floor's range: the floor shapes only the phase.
    std::vector<float> ratio (size_t (n + 2), 0.0f), out (size_t (n + 2), 0.0f);
    // Bins 3, 10, 17 and so on get 1e-12 (-240 dB); the others lie between 0.5 and 1.5. The
    // imaginary parts stay zero.
    for (int32 k = 0; k <= n / 2; ++k)
        ratio[size_t (2 * k)] = k % 7 == 3 ? 1.0e-12f : 1.0f + 0.5f * std::sin (0.05f * float (k));

    minimumPhaseFromMagnitude (out.data(), ratio.data(), n, 192.0f);

    EXPECT_EQ (out[0], 0.0f);
    EXPECT_EQ (out[1], 0.0f);
    for (int32 k = 1; k <= n / 2; ++k)
    {
        const double magnitude = std::hypot (double (out[size_t (2 * k)]), double (out[size_t (2 * k + 1)]));
        // The error is relative, since an absolute one would accept zero for the 1e-12 bins.
        ASSERT_NEAR (magnitude / ratio[size_t (2 * k)], 1.0, 1.0e-3) << "bin " << k;
    }
}
