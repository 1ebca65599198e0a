/*
 * Checks the recursion that IIRFilter runs with DFI, on random prototypes of orders 1 to 6 and on
 * a third-order input buffer filter. Analog coefficients are discretised into a digital set; the
 * tests then push samples through it and compare the output with a long double recursion, with a
 * twin filter built from the same data, or with the analog response at prewarped frequencies. They
 * also read the coefficients and the structure's histories directly, to see what rate changes and
 * impulse responses leave untouched. Exact comparisons need both sides to start from equal
 * histories, hence the resets and the freshly built references.
 */
#include "dsp/filters/DFI.h"
#include "dsp/filters/IIRFilter.h"
#include "dsp/filters/MaxonOD808InputBuffer.h"

#include "FilterTestHelpers.h"
#include "support/AllocationChecker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

using namespace Vantor;
using namespace Vantor::FilterTesting;

namespace
{
    // Turns analog polynomials, constant term first, into a runnable filter of order N. Rounding
    // them to double does not disturb the recursion tests, because those take their reference from
    // the digital coefficients the filter ends up with.
    template <int N>
    class DirectFormPrototype : public IIRFilter<double, N, DFI>
    {
    public:
        DirectFormPrototype (float rate, const std::vector<long double>& numerator, const std::vector<long double>& denominator)
            : IIRFilter<double, N, DFI> (rate)
        {
            // Shorter polynomials are padded with zeros at the high powers: two zeros under three
            // poles give three numerator coefficients, so with N = 3 entry 3 becomes 0. Entries
            // beyond N would be dropped silently.
            for (int i = 0; i <= N; ++i)
            {
                this->analogNumerator[i] = i < int (numerator.size()) ? double (numerator[size_t (i)]) : 0.0;
                this->analogDenominator[i] = i < int (denominator.size()) ? double (denominator[size_t (i)]) : 0.0;
            }

            // Has to come after the loop, since the digital set is derived from the analog arrays
            // and the base constructor received only the rate.
            this->updateDigitalCoefficients();
        }
    };

    // Records notifications without touching the filter. lastOrder stays 0 until the first call,
    // so a later 3 can only have come from a notification.
    struct CountingListener : BaseIIRFilter<double>::CoefficentsChangeListener
    {
        void coefficientsChanged (BaseIIRFilter<double>&, const double*, const double*, const double*, const double*, int32 order) override
        {
            ++calls;
            lastOrder = order;
        }

        int calls = 0;
        int32 lastOrder = 0;
    };

    /** A stable prototype of order N with real poles between 300 and 30000 rad/s. */
    template <int N>
    DirectFormPrototype<N> randomPrototype (std::mt19937& random, float fs)
    {
        std::uniform_real_distribution<double> modulus (300.0, 30000.0);
        std::vector<Complex> poles, zeros;

        for (int i = 0; i < N; ++i)
        {
            // The negated modulus puts each pole in the left half-plane, which the bilinear
            // transform maps inside the unit circle, so the recursion decays. Pole and zero are
            // drawn in separate statements, which fixes the order of the draws and makes equal
            // seeds give equal filters.
            poles.push_back (Complex (-modulus (random)));
            zeros.push_back (Complex (i % 2 == 0 ? -modulus (random) : modulus (random)));
        }

        const auto denominator = polynomialFromRoots (poles);
        auto numerator = polynomialFromRoots (zeros);

        for (auto& v : numerator)
            v *= 0.5L * denominator[0] / numerator[0];

        return DirectFormPrototype<N> (fs, numerator, denominator);
    }

    template <int N>
    void checkRecursion (std::mt19937& random)
    {
        auto filter = randomPrototype<N> (random, 48000.0f);
        // These point into the filter's own arrays, so the reference below uses exactly the
        // coefficients under test.
        const double* b = filter.digitalNumerator;
        const double* a = filter.digitalDenominator;

        // After reset the first output is b0 x, whatever ran before.
        for (int n = 0; n < 50; ++n)
            filter.processSample (std::sin (0.3 * n));

        // The 50 samples before this leave non-zero histories, so a reset that missed an entry
        // would add a term to b0 x and break the exact comparison.
        filter.reset();
        EXPECT_EQ (filter.processSample (0.75), b[0] * 0.75) << "order " << N;
        // The 0.75 just played is in the histories again, while the reference below starts from
        // rest.
        filter.reset();

        // y[n] = sum b_k x[n-k] - sum a_k y[n-k], in long double as an independent reference;
        // tolerance 1e-11 relative to the peak output.
        std::uniform_real_distribution<double> noise (-1, 1);
        std::vector<double> x (3000);
        std::vector<long double> y (x.size());

        for (auto& v : x)
            v = noise (random);

        // The whole reference is computed before the filter runs, because the tolerance needs the
        // peak of the complete output.
        long double peak = 0;

        for (size_t n = 0; n < x.size(); ++n)
        {
            long double sum = 0;

            // Skipping terms with k > n is the same as zero histories: y[0] = b0 x[0], then y[1] =
            // b0 x[1] + b1 x[0] - a1 y[0] for order 1. a[0] is never read, so the set must be
            // normalised to a0 = 1. The casts keep the products in long double.
            for (int k = 0; k <= N; ++k)
                if (n >= size_t (k))
                    sum += (long double) b[k] * x[n - size_t (k)] - (k > 0 ? (long double) a[k] * y[n - size_t (k)] : 0.0L);

            y[n] = sum;
            peak = std::max (peak, std::abs (sum));
        }

        for (size_t n = 0; n < x.size(); ++n)
            ASSERT_NEAR (filter.processSample (x[n]), double (y[n]), 1e-11 * double (peak)) << "order " << N << " sample " << n;
    }

    TEST (DirectFormOne, RecursionOfOrders1To6)
    {
        // One generator runs through all six calls, so adding, removing or reordering a call
        // changes the prototypes and the noise of those after it.
        std::mt19937 random (7);
        checkRecursion<1> (random);
        checkRecursion<2> (random);
        checkRecursion<3> (random);
        checkRecursion<4> (random);
        checkRecursion<5> (random);
        checkRecursion<6> (random);
    }

    TEST (DirectFormOne, BlockEqualsSamples)
    {
        std::mt19937 random (11);
        auto perSample = randomPrototype<3> (random, 44100.0f);
        // A second generator with the same seed yields the same prototype; drawing both filters
        // from one generator would give two different ones.
        std::mt19937 again (11);
        auto perBlock = randomPrototype<3> (again, 44100.0f);

        std::vector<double> block (777);

        for (size_t i = 0; i < block.size(); ++i)
            block[i] = std::sin (0.01 * double (i)) + 0.25;

        std::vector<double> out (block.size());
        perBlock.processBlock (block.data(), out.data(), int32 (block.size()));

        for (size_t i = 0; i < block.size(); ++i)
            ASSERT_EQ (out[i], perSample.processSample (block[i])) << i;

        // In place, and n of 0 or less does nothing.
        perBlock.processBlock (block.data(), block.data(), 0);
        perBlock.processBlock (block.data(), block.data(), -1);
        // The next output depends on the histories, so equality here means that the block left the
        // same state as the single samples and that the lengths 0 and -1 advanced nothing.
        EXPECT_EQ (perBlock.processSample (0.5), perSample.processSample (0.5));
    }

    TEST (DirectFormOne, ImpulseResponseLeavesTheFilterAlone)
    {
        MaxonOD808InputBuffer filter (44100.0f);

        for (int n = 0; n < 100; ++n)
            filter.processSample (std::sin (0.1 * n));

        // Copies, not pointers, so that the comparisons at the end see the state from before both
        // impulse responses. Four entries cover the indices 0 to 3 of a third-order structure.
        const std::vector<double> inputs (filter.structure.inputHistory, filter.structure.inputHistory + 4);
        const std::vector<double> outputs (filter.structure.outputHistory, filter.structure.outputHistory + 4);
        const std::vector<double> numerator (filter.digitalNumerator, filter.digitalNumerator + 4);

        // At the own rate: the recursion on 1, 0, 0, ... from rest, bit for bit.
        std::vector<double> response (600);
        filter.getImpulseResponse (response.data(), int32 (response.size()), 44100.0f);

        MaxonOD808InputBuffer reference (44100.0f);

        for (size_t n = 0; n < response.size(); ++n)
            ASSERT_EQ (response[n], reference.processSample (n == 0 ? 1.0 : 0.0)) << n;

        // From rest an impulse of 1 meets only b0 at the first sample. This must be checked before
        // the buffer is overwritten at the other rate.
        EXPECT_EQ (response[0], filter.digitalNumerator[0]);

        // At another rate: the prototype discretised there, the filter's coefficients untouched.
        filter.getImpulseResponse (response.data(), int32 (response.size()), 96000.0f);
        MaxonOD808InputBuffer faster (96000.0f);

        for (size_t n = 0; n < response.size(); ++n)
            ASSERT_EQ (response[n], faster.processSample (n == 0 ? 1.0 : 0.0)) << n;

        EXPECT_EQ (std::vector<double> (filter.structure.inputHistory, filter.structure.inputHistory + 4), inputs);
        EXPECT_EQ (std::vector<double> (filter.structure.outputHistory, filter.structure.outputHistory + 4), outputs);
        EXPECT_EQ (std::vector<double> (filter.digitalNumerator, filter.digitalNumerator + 4), numerator);
    }

    TEST (DirectFormOne, SampleRateChangeNotifiesOnceAndKeepsTheHistories)
    {
        MaxonOD808InputBuffer filter (44100.0f);
        CountingListener listener;
        filter.addListener (&listener);

        for (int n = 0; n < 20; ++n)
            filter.processSample (1.0);

        const std::vector<double> outputs (filter.structure.outputHistory, filter.structure.outputHistory + 4);
        const double b0 = filter.digitalNumerator[0];

        filter.setSampleRate (44100.0f);
        EXPECT_EQ (listener.calls, 0);
        EXPECT_EQ (filter.digitalNumerator[0], b0);

        filter.setSampleRate (176400.0f);
        EXPECT_EQ (listener.calls, 1);
        EXPECT_EQ (listener.lastOrder, 3);
        EXPECT_NE (filter.digitalNumerator[0], b0);
        EXPECT_EQ (std::vector<double> (filter.structure.outputHistory, filter.structure.outputHistory + 4), outputs);

        // Exact equality with a filter built at 176.4 kHz requires the new set to come from the
        // analog prototype, without rounding left over from the 44.1 kHz set.
        MaxonOD808InputBuffer reference (176400.0f);

        for (int i = 0; i <= 3; ++i)
        {
            EXPECT_EQ (filter.digitalNumerator[i], reference.digitalNumerator[i]);
            EXPECT_EQ (filter.digitalDenominator[i], reference.digitalDenominator[i]);
        }

        // The listener is declared after the filter and so is destroyed first; removing it keeps
        // the filter from holding a pointer to a dead object.
        filter.removeListener (&listener);
    }

    TEST (DirectFormOne, InputBufferIsAThirdOrderHighPassWithoutDC)
    {
        for (const float fs : { 44100.0f, 176400.0f })
        {
            MaxonOD808InputBuffer filter (fs);

            // The response equals the prototype's at prewarped frequencies, relative 1e-9 above
            // the poles (1.96, 10 and 100 rad/s). Below them both numerator and denominator
            // nearly vanish and the double-precision coefficients set the accuracy.
            for (const long double w : { 0.03L, 0.1L, 1.0L, 3.0L })
            {
                const Complex digital = digitalResponse (filter.digitalNumerator, filter.digitalDenominator, 3, w);
                const Complex analog = analogResponse (filter.analogNumerator, filter.analogDenominator, 3, prewarped (w, fs));
                EXPECT_LE (double (std::abs (digital - analog) / std::abs (analog)), 1e-9) << fs << " " << double (w);
            }

            // A constant input decays to 0: from near full scale to the rounding floor of the
            // recursion (the poles lie within 5e-5 of z = 1, so a rounding error of 1e-16 in the
            // numerator's sum shows up as 1e-5 at DC), at least 80 dB down.
            double y = 0, largest = 0;

            // Twenty seconds: the slowest pole, 1.96 rad/s, has decayed by e^-39 or about 1e-17 by
            // then, so what is left in y is rounding and not the transient.
            for (int n = 0; n < int (fs) * 20; ++n)
            {
                y = filter.processSample (1.0);
                largest = std::max (largest, std::abs (y));
            }

            EXPECT_GT (largest, 0.9) << fs;
            EXPECT_LT (std::abs (y), 1e-4) << fs;
        }

        // The prototype itself blocks DC: H(0) = 0, and the high frequencies pass at
        // 0.00051 / 0.000511.
        MaxonOD808InputBuffer filter (44100.0f);
        EXPECT_EQ (std::abs (analogResponse (filter.analogNumerator, filter.analogDenominator, 3, 0.0L)), 0.0L);
        // At 1e9 rad/s the lower powers no longer count, and the ratio of the leading coefficients
        // remains, about 0.998.
        const Complex top = analogResponse (filter.analogNumerator, filter.analogDenominator, 3, 1e9L);
        EXPECT_NEAR (double (std::abs (top)), 0.00051 / 0.000511, 1e-6);
    }

    TEST (DirectFormOne, SilentTailEndsAtExactlyZero)
    {
        // Without flush-to-zero: outputs below the smallest normal number are flushed on the way
        // into the history, so the tail cannot cycle among subnormal values.
        const auto numerator = polynomialFromRoots ({ 0, -200 }, 3000.0L);
        const auto denominator = polynomialFromRoots ({ -2000, Complex (-3000, 4000), Complex (-3000, -4000) });
        DirectFormPrototype<3> filter (44100.0f, numerator, denominator);

        filter.processSample (1.0);
        // Declared outside the loop because its final value tells the two exits apart: below the
        // limit the history reached zero, at the limit it never did. The slowest pole, 2000 rad/s,
        // shrinks the tail by about 0.956 per sample, so it passes the smallest normal double
        // after roughly 15600 samples, far below the limit.
        int n = 0;

        for (; n < 1000000; ++n)
        {
            filter.processSample (0.0);

            if (std::all_of (filter.structure.outputHistory, filter.structure.outputHistory + 4, [] (double v) { return v == 0.0; }))
                break;
        }

        EXPECT_LT (n, 1000000);
        EXPECT_EQ (filter.processSample (0.0), 0.0);

        for (int k = 0; k <= 3; ++k)
            EXPECT_EQ (std::fpclassify (filter.structure.inputHistory[k]), FP_ZERO);
    }

    TEST (DirectFormOne, ProcessingAllocatesNothing)
    {
        MaxonOD808InputBuffer filter (176400.0f);
        // Allocated before the checked statements, since the vector's own allocation would
        // otherwise be counted.
        std::vector<double> block (256, 0.5);
        double y = 0;

        EXPECT_NO_ALLOCATION (for (int n = 0; n < 1000; ++n) y += filter.processSample (0.25));
        EXPECT_NO_ALLOCATION (filter.processBlock (block.data(), block.data(), 256));
        EXPECT_NO_ALLOCATION (filter.reset());
        EXPECT_TRUE (std::isfinite (y));
    }
}
