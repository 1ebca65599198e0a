/*
 * Checks the bilinear transform, which turns an analog transfer function in s into a digital one
 * in z^-1, both held as coefficient arrays in ascending powers, denominator before numerator.
 * Hand-worked cases come first, then single against double precision, array bounds and in-place
 * use. After that, random prototypes are transformed and compared with a direct long double
 * expansion, and the different entry points with each other. The last test needs no reference
 * coefficients: it compares the frequency responses before and after the transform. Random
 * generators have fixed seeds, and the order of draws decides which prototypes each order
 * receives.
 */
#include "dsp/filters/BilinearTransform.h"

#include "FilterTestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

using namespace Vantor;
using namespace Vantor::FilterTesting;

namespace
{
    // One worked example. Each vector holds order + 1 entries, index i being the coefficient of
    // s^i or z^-i. The digital side is normalised so that its first denominator entry is 1. First
    // case: with K = 1, 1 / (1 + s) becomes (1 + x) / ((1 + x) + (1 - x)) = (1 + x) / 2 for x =
    // z^-1, hence { 1, 0 } and { 0.5, 0.5 }.
    struct TransformCase
    {
        const char* name;
        float sampleRate;
        int order;
        std::vector<double> analogDenominator, analogNumerator;
        std::vector<double> digitalDenominator, digitalNumerator;
    };

    // Worked prototypes; fs = 0.5 makes K = 2 fs = 1, so the results are small fractions.
    // Tolerance: 4 units in the last place of the type (each value is a handful of operations).
    const std::vector<TransformCase> transformCases
    {
        { "first-order low-pass", 0.5f, 1, { 1, 1 }, { 1, 0 }, { 1, 0 }, { 0.5, 0.5 } },
        { "top coefficients zero lower the order", 0.5f, 2, { 1, 1, 0 }, { 1, 0, 0 }, { 1, 0, 0 }, { 0.5, 0.5, 0 } },
        { "zero numerator top keeps the order", 0.5f, 2, { 1, 1, 1 }, { 1, 0, 0 }, { 1, 0, 1.0 / 3 }, { 1.0 / 3, 2.0 / 3, 1.0 / 3 } },
        { "differentiator", 0.5f, 1, { 1, 0 }, { 0, 1 }, { 1, 1 }, { 1, -1 } },
        { "order 0 is a gain", 0.5f, 0, { 2 }, { 3 }, { 1 }, { 1.5 } },
        { "zero numerator", 44100.0f, 1, { 1, 1e-3 }, { 0, 0 }, { 1, (1 - 88.2) / (1 + 88.2) }, { 0, 0 } },
    };

    // An empty fixture that only carries the sample type, so a typed test runs once for float and
    // once for double.
    template <typename T>
    class BilinearTransformTyped : public ::testing::Test {};

    using SampleTypes = ::testing::Types<float, double>;
    TYPED_TEST_SUITE (BilinearTransformTyped, SampleTypes);

    TYPED_TEST (BilinearTransformTyped, WorkedPrototypes)
    {
        using T = TypeParam;
        // The spacing of T just above 1. The expected values have magnitudes up to 1.5, so an
        // absolute bound of a few such steps is suitable.
        const T ulp = std::numeric_limits<T>::epsilon();

        for (const auto& c : transformCases)
        {
            SCOPED_TRACE (c.name);
            // Room for order 16, the highest order used in these tests, plus the constant term.
            T ad[17], an[17], dd[17], dn[17];

            for (int i = 0; i <= c.order; ++i)
            {
                ad[i] = T (c.analogDenominator[size_t (i)]);
                an[i] = T (c.analogNumerator[size_t (i)]);
            }

            bilinearTransform (c.sampleRate, ad, an, dd, dn, c.order);

            for (int i = 0; i <= c.order; ++i)
            {
                // The expected value is rounded to T first, so that for float 1/3 is compared with
                // the nearest float and not with the double.
                EXPECT_NEAR (dd[i], T (c.digitalDenominator[size_t (i)]), 4 * ulp) << "a" << i;
                EXPECT_NEAR (dn[i], T (c.digitalNumerator[size_t (i)]), 4 * ulp) << "b" << i;
            }
        }
    }

    // The denominator is (1 + 1e-4 s)^2. With K = 88200 its terms are 1, 17.64 and 77.7924, which
    // sum to 96.4324. So a1 = 2 (1 - 77.7924) / 96.4324 = -1.59267 and a2 = (1 - 17.64 + 77.7924)
    // / 96.4324 = 0.634148.
    TEST (BilinearTransform, FloatComputesInSinglePrecision)
    {
        // A resonant high-pass at 44.1 kHz, all in single precision.
        const float ad[] = { 1.0f, 2e-4f, 1e-8f }, an[] = { 0.0f, 0.0f, 1e-8f };
        float dd[3], dn[3];
        bilinearTransform2 (44100.0f, ad, an, dd, dn, 2);

        EXPECT_NEAR (dd[0], 1.0f, 1e-6f);
        EXPECT_NEAR (dd[1], -1.59267f, 2e-5f);
        EXPECT_NEAR (dd[2], 0.634148f, 2e-5f);

        // The trailing underscore is needed because "and" is a reserved operator token in C++.
        const double add[] = { 1.0, 2e-4, 1e-8 }, and_[] = { 0.0, 0.0, 1e-8 };
        double ddd[3], ddn[3];
        bilinearTransform2 (44100.0f, add, and_, ddd, ddn, 2);

        for (int i = 0; i < 3; ++i)
        {
            EXPECT_NEAR (dd[i], ddd[i], 1e-5);
            EXPECT_NEAR (dn[i], ddn[i], 1e-5);
        }
    }

    TEST (BilinearTransform, WritesExactlyOrderPlusOneEntriesAndWorksInPlace)
    {
        const double sentinel = 12345.0;
        // The sentinel sits at index order + 1, so a write one entry too far would change it.
        double ad[] = { 1, 2e-4, 1e-8, sentinel }, an[] = { 0.5, 1e-4, 0, sentinel };
        double dd[] = { sentinel, sentinel, sentinel, sentinel }, dn[] = { sentinel, sentinel, sentinel, sentinel };

        // This call must come before the in-place one, which overwrites the inputs; its results
        // are then the reference for the exact comparison below.
        bilinearTransform (48000.0f, ad, an, dd, dn, 2);
        EXPECT_EQ (dd[3], sentinel);
        EXPECT_EQ (dn[3], sentinel);

        // Outputs into the input arrays give the same coefficients.
        bilinearTransform (48000.0f, ad, an, ad, an, 2);

        for (int i = 0; i < 3; ++i)
        {
            EXPECT_EQ (ad[i], dd[i]);
            EXPECT_EQ (an[i], dn[i]);
        }

        EXPECT_EQ (ad[3], sentinel);
    }

    /** The textbook expansion sum a_k K^k (1 - z^-1)^k (1 + z^-1)^(n-k), normalised, in long
        double; scale[j] collects the magnitudes of the terms of coefficient j. */
    void textbookTransform (const std::vector<long double>& analog, int order, long double k, long double normaliser,
                            std::vector<long double>& digital, std::vector<long double>& scale)
    {
        // Both outputs are cleared first because the loop below accumulates into them.
        digital.assign (size_t (order + 1), 0.0L);
        scale.assign (size_t (order + 1), 0.0L);

        for (int term = 0; term <= order; ++term)
        {
            // (1 - x)^term (1 + x)^(order - term)
            std::vector<long double> p { 1.0L };

            for (int f = 0; f < order; ++f)
            {
                // The first "term" factors are (1 - x) and the remaining ones (1 + x). For order 2
                // and term 1, p goes from { 1 } to { 1, -1 } to { 1, 0, -1 }, which is 1 - x^2.
                const long double sign = f < term ? -1.0L : 1.0L;
                std::vector<long double> next (p.size() + 1, 0.0L);

                for (size_t i = 0; i < p.size(); ++i)
                {
                    next[i] += p[i];
                    next[i + 1] += sign * p[i];
                }

                p = next;
            }

            const long double weight = analog[size_t (term)] * std::pow (k, (long double) term);

            for (int j = 0; j <= order; ++j)
            {
                digital[size_t (j)] += weight * p[size_t (j)] / normaliser;
                // Magnitudes are added so that cancellation cannot hide the size of the terms. For
                // order 1 the coefficients are a0 + a1 K and a0 - a1 K, but both scales are |a0| +
                // |a1| K, each over the normaliser.
                scale[size_t (j)] += std::abs (weight * p[size_t (j)] / normaliser);
            }
        }
    }

    /** A prototype of a circuit filter: real and complex poles and zeros between 50 rad/s and
        60 krad/s. */
    void randomPrototype (std::mt19937& random, int order, std::vector<long double>& numerator, std::vector<long double>& denominator)
    {
        // Drawing the logarithm uniformly spreads the moduli evenly over the decades; a uniform
        // draw of the modulus itself would rarely give low frequencies.
        std::uniform_real_distribution<double> logModulus (std::log (50.0), std::log (60000.0));
        // The upper limit stays below pi / 2, so a root at angle pi - a has a negative real part.
        std::uniform_real_distribution<double> angle (0.05, 1.5);
        std::bernoulli_distribution complexPair (0.5);

        auto roots = [&] (int count, bool leftHalf)
        {
            std::vector<Complex> r;

            while (int (r.size()) < count)
            {
                const long double m = std::exp (logModulus (random));

                // A pair needs two free places, so the last root of an odd count is real. Adding
                // the conjugate keeps the polynomial's coefficients real.
                if (int (r.size()) + 2 <= count && complexPair (random))
                {
                    const long double a = angle (random);
                    r.push_back (std::polar (m, 3.14159265358979L - a));
                    r.push_back (std::conj (r.back()));
                }
                else
                {
                    // Poles stay in the left half-plane, which keeps the prototype stable, while a
                    // real zero takes either sign. The short circuit means that poles use up no
                    // random draw here.
                    r.push_back (Complex (leftHalf || complexPair (random) ? -m : m));
                }
            }

            return r;
        };

        denominator = polynomialFromRoots (roots (order, true));
        // The number of zeros is drawn from 0 to order, so the numerator's degree never exceeds
        // the denominator's.
        numerator = polynomialFromRoots (roots (std::uniform_int_distribution<int> (0, order) (random), false), 1e3L);

        // Scale to a unit constant term, as circuit prototypes come.
        const long double d0 = denominator[0];

        for (auto& v : denominator)
            v /= d0;

        for (auto& v : numerator)
            v /= d0;

        // Callers read order + 1 entries from both arrays, so a numerator of lower degree is
        // padded with zeros at the high powers.
        numerator.resize (size_t (order + 1), 0.0L);
    }

    TEST (BilinearTransform, MatchesTextbookExpansionUpToOrder16AndEntryPointsAgree)
    {
        std::mt19937 random (7);

        for (int order = 1; order <= 16; ++order)
        {
            for (int trial = 0; trial < 8; ++trial)
            {
                SCOPED_TRACE (testing::Message() << "order " << order << " trial " << trial);

                std::vector<long double> numerator, denominator;
                randomPrototype (random, order, numerator, denominator);

                double ad[17], an[17], dd[17], dn[17], dd2[17], dn2[17];

                for (int i = 0; i <= order; ++i)
                {
                    ad[i] = double (denominator[size_t (i)]);
                    an[i] = double (numerator[size_t (i)]);
                }

                const float fs = 44100.0f;
                bilinearTransform (fs, ad, an, dd, dn, order);
                bilinearTransformN (fs, ad, an, dd2, dn2, order);

                // Every entry point that can hold the order gives the same bits.
                for (int i = 0; i <= order; ++i)
                {
                    EXPECT_EQ (dd[i], dd2[i]);
                    EXPECT_EQ (dn[i], dn2[i]);
                }

                // Horner evaluation of the denominator at s = K = 2 * 44100. At z^-1 = 0 each
                // factor (1 - z^-1) and (1 + z^-1) is 1, so this sum is the leading digital
                // coefficient before normalising, and dividing by it makes refD[0] equal to 1.
                long double normaliser = 0;

                for (int k = order; k >= 0; --k)
                    normaliser = normaliser * 88200.0L + (long double) ad[k];

                // The reference starts from the coefficients already rounded to double, so the
                // rounding of the inputs does not count as an error of the transform.
                std::vector<long double> analogD (ad, ad + order + 1), analogN (an, an + order + 1);
                std::vector<long double> refD, scaleD, refN, scaleN;
                textbookTransform (analogD, order, 88200.0L, normaliser, refD, scaleD);
                textbookTransform (analogN, order, 88200.0L, normaliser, refN, scaleN);

                // Tolerance: a few units in the last place of the polynomial's largest term, growing
                // with the number of steps (order). The recursion builds every power of (z + 1)
                // incrementally, so a small coefficient can carry the rounding of large
                // intermediate terms that cancel in it; measured against the polynomial's scale it
                // stays within a few units.
                const double eps = std::numeric_limits<double>::epsilon();
                const double scaleOfD = double (*std::max_element (scaleD.begin(), scaleD.end()));
                const double scaleOfN = double (*std::max_element (scaleN.begin(), scaleN.end()));

                for (int j = 0; j <= order; ++j)
                {
                    // The factor runs from 8 eps at order 1 to 68 eps at order 16, times the
                    // largest scale.
                    EXPECT_NEAR (dd[j], double (refD[size_t (j)]), 4.0 * (order + 1) * eps * scaleOfD) << "a" << j;
                    EXPECT_NEAR (dn[j], double (refN[size_t (j)]), 4.0 * (order + 1) * eps * scaleOfN) << "b" << j;
                }
            }
        }

        // The fixed-capacity entry points against the general one, orders 1 to 6.
        using Entry = void (*) (float, const double*, const double*, double*, double*, int32);
        // The entry at index order - 1 has the order as its suffix, so each is called with exactly
        // that order.
        const Entry entries[] = { bilinearTransform1<double>, bilinearTransform2<double>, bilinearTransform3<double>,
                                  bilinearTransform4<double>, bilinearTransform5<double>, bilinearTransform6<double> };

        for (int order = 1; order <= 6; ++order)
        {
            std::vector<long double> numerator, denominator;
            randomPrototype (random, order, numerator, denominator);
            double ad[7], an[7], dd[7], dn[7], ddN[7], dnN[7];

            for (int i = 0; i <= order; ++i)
            {
                ad[i] = double (denominator[size_t (i)]);
                an[i] = double (numerator[size_t (i)]);
            }

            entries[order - 1] (96000.0f, ad, an, dd, dn, order);
            bilinearTransformN (96000.0f, ad, an, ddN, dnN, order);

            for (int i = 0; i <= order; ++i)
            {
                EXPECT_EQ (dd[i], ddN[i]) << "order " << order;
                EXPECT_EQ (dn[i], dnN[i]) << "order " << order;
            }
        }
    }

    // On the unit circle, s = K (1 - z^-1) / (1 + z^-1) becomes j K tan(w / 2), so both responses
    // agree in exact arithmetic. At 44.1 kHz, w = pi / 2 corresponds to 88200 rad/s.
    TYPED_TEST (BilinearTransformTyped, DigitalResponseEqualsPrototypeAtPrewarpedFrequencies)
    {
        using T = TypeParam;

        // Tolerance (relative to the peak of the response): rounding of the digital
        // coefficients, which poles near z = 1 magnify the more the higher the order: 1e-7 in
        // double up to order 6, 2e-3 in float up to order 3 (higher orders in float are what the
        // section wrapper is for).
        const double tolerance = std::is_same_v<T, float> ? 2e-3 : 1e-7;
        const int highestOrder = std::is_same_v<T, float> ? 3 : 6;
        std::mt19937 random (11);

        for (int order = 1; order <= highestOrder; ++order)
        {
            // The higher rate moves poles closer to z = 1: a pole at -50 rad/s maps to (K - 50) /
            // (K + 50), about 0.99887 at 44.1 kHz and 0.99972 at 176.4 kHz.
            for (const float fs : { 44100.0f, 176400.0f })
            {
                std::vector<long double> numerator, denominator;
                randomPrototype (random, order, numerator, denominator);

                T ad[7], an[7], dd[7], dn[7];

                for (int i = 0; i <= order; ++i)
                {
                    ad[i] = T (denominator[size_t (i)]);
                    an[i] = T (numerator[size_t (i)]);
                }

                bilinearTransform (fs, ad, an, dd, dn, order);

                std::vector<Complex> digital, analog;
                long double peak = 0;

                // Steps 1 to 63 leave out w = 0 and w = pi; at pi the tangent has its pole and the
                // analog frequency would be infinite.
                for (int step = 1; step < 64; ++step)
                {
                    const long double w = 3.14159265358979L * step / 64.0L;
                    digital.push_back (digitalResponse (dn, dd, order, w));
                    analog.push_back (analogResponse (an, ad, order, prewarped (w, fs)));
                    peak = std::max (peak, std::abs (analog.back()));
                }

                // A second loop is needed because the peak is known only after the whole grid has
                // been evaluated. Dividing by it keeps points near a zero of the response from
                // demanding an unreachable relative accuracy.
                for (size_t i = 0; i < digital.size(); ++i)
                    EXPECT_LE (double (std::abs (digital[i] - analog[i]) / peak), tolerance)
                        << "order " << order << " fs " << fs << " step " << i + 1;
            }
        }
    }
}
