#include "dsp/filters/IIRFilter.h"
#include "dsp/filters/ParametricIIRFilter.h"

#include "FilterTestHelpers.h"
#include "support/AllocationChecker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#if defined (__SSE__) || defined (__x86_64__)
 #include <xmmintrin.h>
#endif

using namespace Vantor;
using namespace Vantor::FilterTesting;

namespace
{
    // A fourth-order circuit-like band-pass: zeros at 0 (twice), poles at -400, -(3000 +- 4000j)
    // and -20000 rad/s.
    std::vector<long double> bandPassNumerator()
    {
        // This is 2.5e9 s^2, so three ascending coefficients { 0, 0, 2.5e9 }. PrototypeFilter
        // fills the missing higher powers with zeros to match the fourth-order denominator.
        return polynomialFromRoots ({ 0, 0 }, 2.5e9L);
    }

    std::vector<long double> bandPassDenominator()
    {
        // The complex pair multiplies to s^2 + 6000 s + 25e6, so the product is real, with leading
        // coefficient 1 and constant term 400 * 25e6 * 20000 = 2e14. Both conjugates must be
        // listed, since only real parts are returned and an imaginary rest would vanish unnoticed.
        return polynomialFromRoots ({ -400, Complex (-3000, 4000), Complex (-3000, -4000), -20000 });
    }

    template <typename T, int N>
    std::unique_ptr<PrototypeFilter<T, N>> makeFilter (float rate, const std::vector<long double>& numerator,
                                                       const std::vector<long double>& denominator)
    {
        return std::make_unique<PrototypeFilter<T, N>> (rate, numerator, denominator);
    }

    // Counts notifications and keeps what the last one passed. The arrays are held as pointers,
    // not copies, so a test can check that the filter hands out its own coefficient arrays; they
    // are valid only as long as that filter lives.
    struct RecordingListener : BaseIIRFilter<double>::CoefficentsChangeListener
    {
        void coefficientsChanged (BaseIIRFilter<double>& filter, const double* analogDenominator, const double* analogNumerator,
                                  const double* digitalDenominator, const double* digitalNumerator, int32 order) override
        {
            ++calls;
            lastFilter = &filter;
            lastOrder = order;
            arrays[0] = analogDenominator;
            arrays[1] = analogNumerator;
            arrays[2] = digitalDenominator;
            arrays[3] = digitalNumerator;
        }

        int calls = 0;
        int32 lastOrder = 0;
        BaseIIRFilter<double>* lastFilter = nullptr;
        const double* arrays[4] {};
    };

    /** y of the direct form I of the same coefficients, in long double: an independent structure. */
    template <typename T>
    std::vector<long double> directFormOne (const T* b, const T* a, int order, const std::vector<T>& x)
    {
        std::vector<long double> y (x.size());

        for (size_t n = 0; n < x.size(); ++n)
        {
            long double sum = 0;

            // Terms that reach before the first sample count as zero. At k = 0 there is no
            // feedback term: y[n] is still being computed and a[0] is taken to be 1, so the
            // coefficients must be normalised.
            for (int k = 0; k <= order; ++k)
                if (n >= size_t (k))
                    sum += (long double) b[k] * x[n - size_t (k)] - (k > 0 ? (long double) a[k] * y[n - size_t (k)] : 0.0L);

            y[n] = sum;
        }

        return y;
    }

    template <typename T>
    class IIRFilterTyped : public ::testing::Test {};

    using SampleTypes = ::testing::Types<float, double>;
    TYPED_TEST_SUITE (IIRFilterTyped, SampleTypes);

    template <typename T, int N>
    void checkAgainstDirectForm (std::mt19937& random)
    {
        // Real poles between 300 and 30000 rad/s, zeros anywhere: a stable prototype of order N.
        std::uniform_real_distribution<double> modulus (300.0, 30000.0);
        std::vector<Complex> poles, zeros;

        for (int i = 0; i < N; ++i)
        {
            poles.push_back (Complex (-modulus (random)));
            zeros.push_back (Complex (i % 2 == 0 ? -modulus (random) : modulus (random)));
        }

        const auto denominator = polynomialFromRoots (poles);
        auto numerator = polynomialFromRoots (zeros);

        for (auto& v : numerator)
            v *= 0.5L * denominator[0] / numerator[0];

        PrototypeFilter<T, N> filter (48000.0f, numerator, denominator);

        std::uniform_real_distribution<double> noise (-1, 1);
        std::vector<T> x (2000);

        for (auto& v : x)
            v = T (noise (random));

        // The reference uses the filter's own digital coefficients, so discretisation errors play
        // no part and the recursion alone is compared.
        const auto reference = directFormOne (filter.digitalNumerator, filter.digitalDenominator, N, x);
        long double peak = 0;

        for (auto v : reference)
            peak = std::max (peak, std::abs (v));

        // Tolerance relative to the peak output: the rounding of the recursion, 1e-10 in double,
        // 1e-3 in float (poles near z = 1 magnify it).
        const double tolerance = std::is_same_v<T, float> ? 1e-3 : 1e-10;

        // ASSERT leaves this helper at the first mismatch instead of reporting up to 2000 of them;
        // the calls for the other orders still run.
        for (size_t n = 0; n < x.size(); ++n)
            ASSERT_NEAR (double (filter.processSample (x[n])), double (reference[n]), tolerance * double (peak)) << "order " << N << " sample " << n;
    }

    TYPED_TEST (IIRFilterTyped, TransposedDirectFormMatchesDirectFormOneForOrders1To6)
    {
        // One generator with a fixed seed serves all orders, so each call's poles, zeros and noise
        // depend on the calls before it. Adding or reordering calls changes the filters of the
        // later ones.
        std::mt19937 random (17);
        checkAgainstDirectForm<TypeParam, 1> (random);
        checkAgainstDirectForm<TypeParam, 2> (random);
        checkAgainstDirectForm<TypeParam, 3> (random);
        checkAgainstDirectForm<TypeParam, 4> (random);
        checkAgainstDirectForm<TypeParam, 5> (random);
        checkAgainstDirectForm<TypeParam, 6> (random);
    }

    TEST (IIRFilter, OrderOneHoldsOneStateValue)
    {
        PrototypeFilter<double, 1> filter (44100.0f, { 1.0L, 2e-4L }, { 1.0L, 1e-3L });
        const double b0 = filter.digitalNumerator[0], b1 = filter.digitalNumerator[1], a1 = filter.digitalDenominator[1];

        double s0 = 0;

        for (const double x : { 1.0, -0.5, 0.25, 0.0, 2.0 })
        {
            // Transposed direct form II with one state: the output uses the old state, then the
            // state is rebuilt from this input and output for the next sample. The first input, 1,
            // gives y = b0 and s0 = b1 - a1 * b0. Equality is exact, so the update order and the
            // grouping of terms matter.
            const double y = b0 * x + s0;
            s0 = b1 * x - a1 * y;
            EXPECT_EQ (filter.processSample (x), y);
            EXPECT_EQ (filter.structure.state[0], s0);
        }
    }

    TYPED_TEST (IIRFilterTyped, BlockEqualsSamplesAndResetClearsTheState)
    {
        using T = TypeParam;
        auto a = makeFilter<T, 4> (44100.0f, bandPassNumerator(), bandPassDenominator());
        auto b = makeFilter<T, 4> (44100.0f, bandPassNumerator(), bandPassDenominator());

        std::vector<T> x (300);

        for (size_t n = 0; n < x.size(); ++n)
            x[n] = T (std::sin (0.05 * double (n)) + (n == 7 ? 1.0 : 0.0));

        std::vector<T> block (x);
        std::vector<T> perSample (x.size());
        // Both paths run inside the allocation check, so perSample has to get its size beforehand.
        // The block call reads and writes the same buffer.
        EXPECT_NO_ALLOCATION (a->processBlock (block.data(), block.data(), int32 (block.size())),
                              std::transform (x.begin(), x.end(), perSample.begin(), [&b] (T v) { return b->processSample (v); }));
        ASSERT_EQ (perSample, block);

        // The base class's generic block loop gives the same.
        auto c = makeFilter<T, 4> (44100.0f, bandPassNumerator(), bandPassDenominator());
        std::vector<T> generic (x.size());
        // The qualified name switches off virtual dispatch, so the base class loop runs whatever
        // the filter overrides.
        EXPECT_NO_ALLOCATION (c->BaseIIRFilter<T>::processBlock (x.data(), generic.data(), int32 (x.size())));
        EXPECT_EQ (generic, block);

        a->processBlock (block.data(), block.data(), 0);

        a->reset();

        // With zero input, anything left in the four state values would come out within the first
        // few samples, so ten zeros show that the state is empty.
        for (int n = 0; n < 10; ++n)
            EXPECT_EQ (a->processSample (T (0)), T (0));
    }

    TEST (IIRFilter, SampleRateChangeRediscretisesKeepsStateAndNotifies)
    {
        PrototypeFilter<double, 4> filter (44100.0f, bandPassNumerator(), bandPassDenominator());
        RecordingListener first, second;
        filter.addListener (&first);
        filter.addListener (&second);

        for (int n = 0; n < 20; ++n)
            filter.processSample (std::sin (0.3 * n));

        const std::vector<double> before (filter.digitalDenominator, filter.digitalDenominator + 5);
        // Setting the rate already in use must neither notify anyone nor change a coefficient.
        filter.setSampleRate (44100.0f);
        EXPECT_EQ (first.calls, 0);
        EXPECT_EQ (std::vector<double> (filter.digitalDenominator, filter.digitalDenominator + 5), before);

        const std::vector<double> state (filter.structure.state, filter.structure.state + 4);
        EXPECT_NO_ALLOCATION (filter.setSampleRate (96000.0f));

        EXPECT_EQ (first.calls, 1);
        EXPECT_EQ (second.calls, 1);
        EXPECT_EQ (first.lastFilter, &filter);
        EXPECT_EQ (first.lastOrder, 4);
        EXPECT_EQ (first.arrays[0], filter.analogDenominator);
        EXPECT_EQ (first.arrays[1], filter.analogNumerator);
        EXPECT_EQ (first.arrays[2], filter.digitalDenominator);
        EXPECT_EQ (first.arrays[3], filter.digitalNumerator);
        EXPECT_EQ (filter.getSampleRate(), 96000.0f);
        EXPECT_NE (std::vector<double> (filter.digitalDenominator, filter.digitalDenominator + 5), before);
        EXPECT_EQ (std::vector<double> (filter.structure.state, filter.structure.state + 4), state);

        // Equal to a filter built at the new rate.
        PrototypeFilter<double, 4> fresh (96000.0f, bandPassNumerator(), bandPassDenominator());

        // Exact equality is possible because both filters discretise the same analog prototype, in
        // the same type and at the same rate.
        for (int i = 0; i <= 4; ++i)
            EXPECT_EQ (filter.digitalNumerator[i], fresh.digitalNumerator[i]);

        filter.removeListener (&first);
        filter.setSampleRate (48000.0f);
        EXPECT_EQ (first.calls, 1);
        EXPECT_EQ (second.calls, 2);
    }

    TEST (IIRFilter, ImpulseResponseAtTheOwnAndAtAnotherRate)
    {
        PrototypeFilter<double, 4> filter (44100.0f, bandPassNumerator(), bandPassDenominator());
        PrototypeFilter<double, 4> twin (44100.0f, bandPassNumerator(), bandPassDenominator());

        // Both filters get the same history, so twin shows what filter would output next if
        // getImpulseResponse had not run.
        for (int n = 0; n < 10; ++n)
        {
            filter.processSample (0.1 * n);
            twin.processSample (0.1 * n);
        }

        std::vector<double> response (256);
        filter.getImpulseResponse (response.data(), 256, 44100.0f);
        // From rest, the first output for a unit impulse is b0 * 1 with no state added, so the ten
        // samples played above must not leak in.
        EXPECT_EQ (response[0], filter.digitalNumerator[0]);

        // The running state is untouched.
        EXPECT_EQ (filter.processSample (0.5), twin.processSample (0.5));

        PrototypeFilter<double, 4> fromRest (44100.0f, bandPassNumerator(), bandPassDenominator());

        for (int n = 0; n < 256; ++n)
            EXPECT_EQ (response[size_t (n)], fromRest.processSample (n == 0 ? 1.0 : 0.0));

        std::vector<double> other (256);
        // The rate passed in differs from the filter's own 44.1 kHz; the result must be bit for
        // bit that of the same prototype discretised at 192 kHz.
        filter.getImpulseResponse (other.data(), 256, 192000.0f);
        PrototypeFilter<double, 4> atOtherRate (192000.0f, bandPassNumerator(), bandPassDenominator());

        for (int n = 0; n < 256; ++n)
            EXPECT_EQ (other[size_t (n)], atOtherRate.processSample (n == 0 ? 1.0 : 0.0));

        // n of 0 writes nothing.
        double untouched = 5.0;
        filter.getImpulseResponse (&untouched, 0, 44100.0f);
        EXPECT_EQ (untouched, 5.0);
    }

    TYPED_TEST (IIRFilterTyped, SineResponseEqualsPrototypeAtPrewarpedFrequencies)
    {
        using T = TypeParam;

        // chowdsp-style: play a sine, measure its steady-state amplitude, compare with
        // |H(j 2 fs tan (w / 2))|. Whole periods over the measured length. Tolerance 0.01 dB in
        // double; 0.3 dB in float, whose rounded coefficients shift the response near the slow
        // pole of a fourth-order direct form. At four times 44.1 kHz the poles crowd so close to
        // z = 1 that the float direct form is not even stable (the section wrapper is the float
        // path there), so float is played at the base rate only.
        const double tolerance = std::is_same_v<T, float> ? 0.3 : 0.01;
        const std::vector<float> rates = std::is_same_v<T, float> ? std::vector<float> { 44100.0f }
                                                                   : std::vector<float> { 44100.0f, 176400.0f };

        for (const float fs : rates)
        {
            // The slowest pole, -400 rad/s, sets the settling time: 30000 samples at 176.4 kHz are
            // 0.17 s, which shrinks the transient by about e^-68. At 44.1 kHz, 6 to 20000 periods
            // in 48000 samples are sines of 5.5 Hz to 18.4 kHz.
            const int settle = 30000, length = 48000;

            for (const int periods : { 6, 60, 600, 6000, 20000 })
            {
                auto filter = makeFilter<T, 4> (fs, bandPassNumerator(), bandPassDenominator());
                const double w = 2.0 * 3.141592653589793 * periods / length;
                long double re = 0, im = 0;

                for (int n = 0; n < settle + length; ++n)
                {
                    const T y = filter->processSample (T (std::sin (w * n)));

                    if (n >= settle)
                    {
                        re += (long double) y * std::sin (w * n);
                        im += (long double) y * std::cos (w * n);
                    }
                }

                const double measured = double (2.0L * std::sqrt (re * re + im * im) / length);
                // The transform bends the frequency axis. At 44.1 kHz, 20000 periods give w =
                // 2.618, whose analog frequency is 88200 * tan (1.309), about 329000 rad/s, while
                // w * fs is about 115000. Comparing at w * fs would miss by many decibels at the
                // upper end.
                const double expected = double (std::abs (analogResponse (filter->analogNumerator, filter->analogDenominator, 4, prewarped (w, fs))));
                EXPECT_NEAR (20 * std::log10 (measured), 20 * std::log10 (expected), tolerance) << "fs " << fs << " w " << w;
            }
        }
    }

    /** A one-control filter recording the hook's view of the control. */
    class GainControlledFilter : public ParametricIIRFilter<double, 2, 1, TDFII>
    {
    public:
        explicit GainControlledFilter (float rate)
            : ParametricIIRFilter<double, 2, 1, TDFII> (rate)
        {
            // The control is stored directly, so the hook does not run and the recompute count is
            // 1 after construction.
            parameters[0] = 1.0f;
            recomputeCoefficients();
        }

        void beforeParameterChange (int32 index, float value) override
        {
            // parameters[0] still holds the old value at this point, because the hook runs before
            // the new one is stored.
            hookIndex = index;
            hookValue = value;
            storedAtHook = parameters[0];
        }

        void recomputeCoefficients() override
        {
            // The prototype is p / (1 + 1e-3 s + 1e-7 s^2) for control p, so the digital numerator
            // grows in proportion to p. updateDigitalCoefficients has to come last, since it works
            // from the analog values set here.
            ++recomputes;
            analogNumerator[0] = double (parameters[0]);
            analogDenominator[0] = 1.0;
            analogDenominator[1] = 1e-3;
            analogDenominator[2] = 1e-7;
            updateDigitalCoefficients();
        }

        int recomputes = 0;
        int32 hookIndex = -1;
        float hookValue = 0, storedAtHook = 0;
    };

    TEST (ParametricIIRFilter, SetParameterWithAndWithoutRecompute)
    {
        GainControlledFilter filter (48000.0f);
        const double b0 = filter.digitalNumerator[0];

        // Without a recompute the value is only stored: the coefficients, the count and the hook's
        // record stay as they were until recomputeCoefficients is called.
        filter.setParameter (0, 3.0f, false);
        EXPECT_EQ (filter.getParameter (0), 3.0f);
        EXPECT_EQ (filter.digitalNumerator[0], b0);
        EXPECT_EQ (filter.recomputes, 1);
        EXPECT_EQ (filter.hookIndex, -1);

        filter.recomputeCoefficients();
        EXPECT_NEAR (filter.digitalNumerator[0], 3.0 * b0, 1e-15);

        // With a recompute the order is hook, store, new coefficients: the hook is told 2 while 3
        // is still stored.
        filter.setParameter (0, 2.0f, true);
        EXPECT_EQ (filter.hookIndex, 0);
        EXPECT_EQ (filter.hookValue, 2.0f);
        EXPECT_EQ (filter.storedAtHook, 3.0f);
        EXPECT_NEAR (filter.digitalNumerator[0], 2.0 * b0, 1e-15);
    }

#if defined (__SSE__) || defined (__x86_64__)
    /** Flush-to-zero and denormals-are-zero for the scope, as the plug-in sets them per block. */
    class ScopedFlushToZero
    {
    public:
        // 0x8000 is the flush-to-zero bit of the SSE control register and 0x40 the
        // denormals-are-zero bit. Or-ing them into the saved value leaves the rounding mode and
        // exception masks alone, and the destructor puts the whole register back.
        ScopedFlushToZero() : saved (_mm_getcsr())  { _mm_setcsr (saved | 0x8040); }
        ~ScopedFlushToZero()                        { _mm_setcsr (saved); }

    private:
        unsigned int saved;
    };

    TYPED_TEST (IIRFilterTyped, SilentTailSettlesAtTheUnderflowFloorWithFlushToZero)
    {
        // With flush-to-zero, as the plug-in runs, a decaying filter never computes with
        // subnormal numbers (the slow path). Products that would be subnormal become 0, which can
        // leave the state circulating just above the smallest normal number instead of reaching
        // zero; that is harmless as long as it neither grows nor leaves that floor.
        using T = TypeParam;
        ScopedFlushToZero flush;
        auto filter = makeFilter<T, 4> (44100.0f, bandPassNumerator(), bandPassDenominator());

        filter->processSample (T (1));
        T tail = T (0);

        // One impulse, then almost two million zeros, about 45 s at 44.1 kHz. Only the last 1000
        // outputs enter tail, whose maximum would reveal a state that grows or circulates above
        // the floor.
        for (int n = 1; n < 2000000; ++n)
        {
            const T y = filter->processSample (T (0));

            if (n >= 1999000)
                tail = std::max (tail, std::abs (y));
        }

        EXPECT_LE (tail, T (1e6) * std::numeric_limits<T>::min());

        for (int i = 0; i < 4; ++i)
        {
            EXPECT_NE (std::fpclassify (filter->structure.state[i]), FP_SUBNORMAL);
            EXPECT_LE (std::abs (filter->structure.state[i]), T (1e6) * std::numeric_limits<T>::min());
        }
    }
#endif

    TYPED_TEST (IIRFilterTyped, SilentTailStaysFiniteAndTinyWithoutFlushToZero)
    {
        using T = TypeParam;
        auto filter = makeFilter<T, 4> (44100.0f, bandPassNumerator(), bandPassDenominator());
        filter->processSample (T (1));
        T last = T (1);

        // 400000 samples are about 9 s, in which the slow pole at -400 rad/s would ideally shrink
        // the impulse by about e^-3600, far below what double can hold. The last output may
        // therefore be zero or subnormal, but not above the smallest normal number.
        for (int n = 1; n < 400000; ++n)
            last = filter->processSample (T (0));

        EXPECT_TRUE (std::isfinite (last));
        EXPECT_LE (std::abs (last), std::numeric_limits<T>::min());
    }
}
