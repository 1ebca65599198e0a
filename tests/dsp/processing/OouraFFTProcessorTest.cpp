#include "dsp/processing/OouraFFTProcessor.h"

#include "support/AllocationChecker.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using Vantor::int32;
using Vantor::OouraFFTProcessor;

using Vantor::Testing::whiteNoise;

namespace
{
    // Sizes of every code path: the direct DFT (below 32), a last radix-4 or radix-8 pass, and
    // zero to several middle passes.
    const std::vector<int32> allSizes { 4, 8, 16, 32, 64, 128, 256, 512, 1024, 2048, 4096, 8192, 16384 };

    /** R(k) and S(k), k = 0..n/2, in long double. */
    template <typename T>
    void referenceSpectrum (const std::vector<T>& x, std::vector<long double>& r, std::vector<long double>& s)
    {
        const auto n = int64_t (x.size());
        r.assign (size_t (n / 2 + 1), 0.0L);
        s.assign (size_t (n / 2 + 1), 0.0L);
        const long double twoPi = 6.283185307179586476925286766559005768L;

        std::vector<long double> cosTable (static_cast<size_t> (n)), sinTable (static_cast<size_t> (n));
        for (int64_t t = 0; t < n; ++t)
        {
            cosTable[size_t (t)] = std::cos (twoPi * (long double) t / (long double) n);
            sinTable[size_t (t)] = std::sin (twoPi * (long double) t / (long double) n);
        }

        for (int64_t k = 0; k <= n / 2; ++k)
            for (int64_t j = 0; j < n; ++j)
            {
                const auto t = size_t ((j * k) % n);
                r[size_t (k)] += (long double) x[size_t (j)] * cosTable[t];
                s[size_t (k)] += (long double) x[size_t (j)] * sinTable[t];
            }
    }

    /** Relative error bound of a transform of n values of unit size: a few ulps times log2 n. */
    template <typename T>
    double tolerance (int32 n)
    {
        return 4.0 * std::numeric_limits<T>::epsilon() * std::log2 (double (n)) * std::sqrt (double (n));
    }
}

template <typename T>
class OouraFFTProcessorTest : public ::testing::Test
{
};

using SampleTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE (OouraFFTProcessorTest, SampleTypes);

TYPED_TEST (OouraFFTProcessorTest, UnitImpulseAtZeroGivesAFlatRealSpectrum)
{
    using T = TypeParam;

    for (const auto n : allSizes)
    {
        SCOPED_TRACE (n);
        OouraFFTProcessor fft (n);

        std::vector<T> x (size_t (n), T (0));
        x[0] = 1;

        std::vector<T> packed (size_t (n + 2), T (-7));
        fft.forward (x.data(), packed.data());

        std::vector<T> re (size_t (n / 2 + 1), T (-7)), im (size_t (n / 2 + 1), T (-7));
        fft.forward (x.data(), re.data(), im.data());

        for (int32 k = 0; k <= n / 2; ++k)
        {
            EXPECT_NEAR (packed[size_t (2 * k)], 1.0, 1e-6) << k;
            EXPECT_NEAR (packed[size_t (2 * k + 1)], 0.0, 1e-6) << k;
            EXPECT_NEAR (re[size_t (k)], 1.0, 1e-6) << k;
            EXPECT_NEAR (im[size_t (k)], 0.0, 1e-6) << k;
        }

        // DC and Nyquist carry no imaginary part at all.
        EXPECT_EQ (packed[1], T (0));
        EXPECT_EQ (packed[size_t (n + 1)], T (0));
        EXPECT_EQ (im[0], T (0));
        EXPECT_EQ (im[size_t (n / 2)], T (0));
    }
}

TYPED_TEST (OouraFFTProcessorTest, SignConventionOfBothLayouts)
{
    using T = TypeParam;

    for (const auto n : allSizes)
    {
        SCOPED_TRACE (n);
        OouraFFTProcessor fft (n);

        // A unit impulse at j = 1: R(k) = cos (2 pi k / n), S(k) = sin (2 pi k / n).
        std::vector<T> x (size_t (n), T (0));
        x[1] = 1;

        std::vector<T> packed (static_cast<size_t> (n + 2));
        std::vector<T> re (static_cast<size_t> (n / 2 + 1)), im (static_cast<size_t> (n / 2 + 1));
        fft.forward (x.data(), packed.data());
        fft.forward (x.data(), re.data(), im.data());

        const double s1 = std::sin (2.0 * M_PI / n);
        EXPECT_GT (packed[3], T (0));
        EXPECT_NEAR (packed[3], s1, 1e-6);
        EXPECT_NEAR (im[1], -s1, 1e-6);
        EXPECT_NEAR (re[1], std::cos (2.0 * M_PI / n), 1e-6);
        EXPECT_NEAR (packed[size_t (n)], -1.0, 1e-6) << "R(n/2) of an impulse at 1 is cos (pi)";
    }
}

TYPED_TEST (OouraFFTProcessorTest, ImpulsesAnywhereGiveTheirPhaseRamp)
{
    using T = TypeParam;

    // The large sizes, where the work arrays change layout (n >= 4096 in double, 8192 in float),
    // beyond the reach of the O(n^2) reference: an impulse at j has R(k) = cos (2 pi j k / n) and
    // S(k) = sin (2 pi j k / n), so every bin tests where each value went.
    for (const int32 n : { 2048, 4096, 8192, 16384 })
    {
        OouraFFTProcessor fft (n);

        for (const int32 j : { 1, 7, n / 3, n - 1 })
        {
            SCOPED_TRACE (::testing::Message() << "n " << n << ", impulse at " << j);
            std::vector<T> x (size_t (n), T (0));
            x[size_t (j)] = 1;

            std::vector<T> packed (static_cast<size_t> (n + 2));
            fft.forward (x.data(), packed.data());

            double worst = 0.0;

            for (int64_t k = 0; k <= n / 2; ++k)
            {
                const auto angle = 2.0 * M_PI * double ((int64_t (j) * k) % n) / double (n);
                worst = std::max (worst, std::fabs (double (packed[size_t (2 * k)]) - std::cos (angle)));
                worst = std::max (worst, std::fabs (double (packed[size_t (2 * k + 1)]) - (k == n / 2 ? 0.0 : std::sin (angle))));
            }

            EXPECT_LT (worst, tolerance<T> (n));
        }
    }
}

TYPED_TEST (OouraFFTProcessorTest, MatchesTheDefinitionForRandomSignals)
{
    using T = TypeParam;

    for (const auto n : allSizes)
    {
        if (n > 4096)
            break;

        SCOPED_TRACE (n);
        OouraFFTProcessor fft (n);
        const auto x = whiteNoise<T> (size_t (n), unsigned (n));

        std::vector<long double> r, s;
        referenceSpectrum (x, r, s);

        std::vector<T> packed (static_cast<size_t> (n + 2));
        std::vector<T> re (static_cast<size_t> (n / 2 + 1)), im (static_cast<size_t> (n / 2 + 1));
        fft.forward (x.data(), packed.data());
        fft.forward (x.data(), re.data(), im.data());

        // Random values of unit size give bins of size sqrt (n).
        const double bound = tolerance<T> (n) * std::sqrt (double (n));
        double worst = 0.0;

        for (int32 k = 0; k <= n / 2; ++k)
        {
            worst = std::max (worst, (double) std::fabs (packed[size_t (2 * k)] - r[size_t (k)]));
            worst = std::max (worst, (double) std::fabs (re[size_t (k)] - r[size_t (k)]));
            worst = std::max (worst, (double) std::fabs (im[size_t (k)] + s[size_t (k)]));

            if (k > 0 && k < n / 2)
                worst = std::max (worst, (double) std::fabs (packed[size_t (2 * k + 1)] - s[size_t (k)]));

            // The two layouts differ only in the sign of the imaginary values.
            EXPECT_EQ (packed[size_t (2 * k)], re[size_t (k)]);
            EXPECT_EQ (packed[size_t (2 * k + 1)], -im[size_t (k)] + T (0));
        }

        EXPECT_LT (worst, bound);
    }
}

TYPED_TEST (OouraFFTProcessorTest, InversesRestoreTheSignal)
{
    using T = TypeParam;

    for (const auto n : allSizes)
    {
        SCOPED_TRACE (n);
        OouraFFTProcessor fft (n);
        const auto x = whiteNoise<T> (size_t (n), 1000u + unsigned (n));
        const double bound = tolerance<T> (n);

        auto worstError = [&] (const std::vector<T>& y)
        {
            double worst = 0.0;
            for (int32 j = 0; j < n; ++j)
                worst = std::max (worst, (double) std::fabs (y[size_t (j)] - x[size_t (j)]));
            return worst;
        };

        // Packed, out of place both ways.
        std::vector<T> packed (static_cast<size_t> (n + 2)), y (static_cast<size_t> (n));
        fft.forward (x.data(), packed.data());
        fft.inverse (y.data(), packed.data());
        EXPECT_LT (worstError (y), bound) << "packed out of place";

        // Packed, in place both ways; the ignored imaginary slots of DC and Nyquist may hold anything.
        std::vector<T> buffer (x);
        buffer.resize (static_cast<size_t> (n + 2));
        fft.forwardInPlace (buffer.data());
        buffer[1] = T (123);
        buffer[size_t (n + 1)] = T (-45);
        fft.inverseInPlace (buffer.data());
        buffer.resize (static_cast<size_t> (n));
        EXPECT_LT (worstError (buffer), bound) << "packed in place";

        // Split layout, with the same freedom for im[0] and im[n/2].
        std::vector<T> re (static_cast<size_t> (n / 2 + 1)), im (static_cast<size_t> (n / 2 + 1));
        fft.forward (x.data(), re.data(), im.data());
        im[0] = T (9);
        im[size_t (n / 2)] = T (-9);
        std::fill (y.begin(), y.end(), T (0));
        fft.inverse (y.data(), re.data(), im.data());
        EXPECT_LT (worstError (y), bound) << "split";
    }
}

TYPED_TEST (OouraFFTProcessorTest, TransformsAllocateNothing)
{
    using T = TypeParam;

    for (const int32 n : { 16, 1024 })
    {
        OouraFFTProcessor fft (n);
        auto x = whiteNoise<T> (size_t (n), 5u);
        x.resize (static_cast<size_t> (n + 2));
        std::vector<T> packed (static_cast<size_t> (n + 2)), re (static_cast<size_t> (n / 2 + 1)), im (static_cast<size_t> (n / 2 + 1)), y (static_cast<size_t> (n));

        EXPECT_NO_ALLOCATION (fft.forward (x.data(), packed.data()),
                              fft.forward (x.data(), re.data(), im.data()),
                              fft.inverse (y.data(), re.data(), im.data()),
                              fft.inverse (y.data(), packed.data()),
                              fft.forwardInPlace (x.data()),
                              fft.inverseInPlace (x.data()));
    }
}

TEST (OouraFFTProcessor, SetSizeRebuildsOnlyForANewSize)
{
    OouraFFTProcessor fft;
    EXPECT_EQ (fft.getSize(), 0);

    fft.setSize (64);
    EXPECT_EQ (fft.getSize(), 64);
    EXPECT_EQ (fft.getScale(), 2.0f / 64.0f);

    // Same size: nothing is rebuilt, so nothing is allocated.
    EXPECT_NO_ALLOCATION (fft.setSize (64));

    fft.setSize (256);
    EXPECT_EQ (fft.getSize(), 256);
    EXPECT_EQ (fft.getScale(), 2.0f / 256.0f);

    // The rebuilt tables serve the new size.
    std::vector<double> x (256, 0.0), packed (258);
    x[3] = 1.0;
    fft.forward (x.data(), packed.data());
    EXPECT_NEAR (packed[2 * 5 + 1], std::sin (2.0 * M_PI * 15.0 / 256.0), 1e-12);
}

// A transform run part by part (as a convolver spreads a large one over several blocks) gives
// the whole transform's result bit for bit, forward and inverse, direct DFT sizes included.
TEST (RealFFT, PartsEqualTheWholeTransform)
{
    for (const Vantor::int32 n : { 16, 64, 512, 2048, 32768 })
    {
        SCOPED_TRACE (n);
        Vantor::RealFFT<float> fft;
        fft.setSize (n);

        const auto x = Vantor::Testing::whiteNoise<float> (size_t (n), 5);
        const auto bins = size_t (n / 2 + 1);
        std::vector<float> re (bins), im (bins), partRe (bins), partIm (bins), y (static_cast<size_t> (n)), partY (static_cast<size_t> (n));

        fft.forward (x.data(), re.data(), im.data());
        for (Vantor::int32 k = 0; k < fft.getPartCount(); ++k)
            fft.forwardPart (k, x.data(), partRe.data(), partIm.data());

        EXPECT_EQ (partRe, re);
        EXPECT_EQ (partIm, im);

        fft.inverse (re.data(), im.data(), y.data());
        for (Vantor::int32 k = 0; k < fft.getPartCount(); ++k)
            fft.inversePart (k, re.data(), im.data(), partY.data());

        EXPECT_EQ (partY, y);
    }
}
