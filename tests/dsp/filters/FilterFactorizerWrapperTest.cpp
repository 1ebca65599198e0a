#include "dsp/filters/FilterFactorizerWrapper.h"

#include "FilterTestHelpers.h"
#include "support/AllocationChecker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#if defined (__SSE__) || defined (__x86_64__)
 #include <xmmintrin.h>
#endif

using namespace Vantor;
using namespace Vantor::FilterTesting;

namespace
{
    //==============================================================================
    // Prototypes.

    /** The sixth-order tone stack of a high-gain preamplifier with its controls at the middle:
        zeros 0, 0, -2127.66, -2734.97 +- 1600.3j; poles -1.1612, -161.976, -797.531, -1578.57,
        -8879.77, -3.364e6 rad/s. The control moves the fourth pole by 3000 c rad/s. */
    void toneStack6 (float c, std::vector<long double>& numerator, std::vector<long double>& denominator)
    {
        numerator = polynomialFromRoots ({ 0, 0, -2127.66L, Complex (-2734.97L, 1600.3L), Complex (-2734.97L, -1600.3L) }, 3.364e6L);
        denominator = polynomialFromRoots ({ -1.1612L, -161.976L, -797.531L, -(1578.57L + 3000.0L * c), -8879.77L, -3.364e6L });
    }

    /** A sixth-order network whose direct form stays well conditioned at 44.1 kHz. */
    void moderate6 (float c, std::vector<long double>& numerator, std::vector<long double>& denominator)
    {
        numerator = polynomialFromRoots ({ 0, -500, Complex (-3000, 3000), Complex (-3000, -3000), -20000 }, 2.0e4L);
        denominator = polynomialFromRoots ({ -300.0L * (1 + c), Complex (-1000, 2000), Complex (-1000, -2000), -4000,
                                             Complex (-6000, 9000), Complex (-6000, -9000) });
    }

    /** A real pole at -300 and a pole pair at 3000 rad/s with damping 0.5 + c: complex below
        c = 0.5, real above; zeros at 0 and -1000. */
    void dampedPair3 (float c, std::vector<long double>& numerator, std::vector<long double>& denominator)
    {
        const long double zeta = 0.5L + c, w = 3000.0L;
        const Complex offset = w * std::sqrt (Complex (zeta * zeta - 1.0L));
        numerator = polynomialFromRoots ({ 0, -1000 }, 3000.0L);
        denominator = polynomialFromRoots ({ -300, -zeta * w + offset, -zeta * w - offset });
    }

    /** Two real poles, the first moving with the control; unity gain at DC. */
    void movingPole2 (float c, std::vector<long double>& numerator, std::vector<long double>& denominator)
    {
        denominator = polynomialFromRoots ({ -300.0L * (1 + 10 * c), -5000 });
        numerator = { denominator[0], 0, 0 };
    }

    /** A zero at -(500 + c) over poles -300 and -5000: the control moves the zero's modulus by c. */
    void movingZero2 (float c, std::vector<long double>& numerator, std::vector<long double>& denominator)
    {
        denominator = polynomialFromRoots ({ -300, -5000 });
        numerator = polynomialFromRoots ({ -(500.0L + c) });
    }

    /** dampedPair3 with the control as a plain gain (same roots). */
    void gainOnly3 (float c, std::vector<long double>& numerator, std::vector<long double>& denominator)
    {
        dampedPair3 (0.2f, numerator, denominator);

        for (auto& v : numerator)
            v *= 1 + c;
    }

    //==============================================================================
    template <typename T, int N>
    using ControlledWrapper = FilterFactorizerWrapper<T, ControlledFilter<T, N>, N>;

    template <typename T, int N>
    using PrototypeWrapper = FilterFactorizerWrapper<T, PrototypeFilter<T, N>, N>;

    struct Settings
    {
        int pairingMode = 1, rootMode = 0, transitionMode = 0, curveMode = 1;
        double threshold = 1000;
    };

    template <typename T, int N>
    std::unique_ptr<ControlledWrapper<T, N>> makeWrapper (float fs, typename ControlledFilter<T, N>::Design design, float control,
                                                          Settings settings = {})
    {
        return std::make_unique<ControlledWrapper<T, N>> (std::make_unique<ControlledFilter<T, N>> (fs, design, control),
                                                          settings.pairingMode, settings.rootMode, settings.transitionMode,
                                                          settings.curveMode, T (settings.threshold), false);
    }

    template <typename T, int N>
    std::unique_ptr<PrototypeWrapper<T, N>> wrapPrototype (const std::vector<long double>& numerator, const std::vector<long double>& denominator,
                                                           Settings settings = {}, float fs = 44100.0f)
    {
        return std::make_unique<PrototypeWrapper<T, N>> (std::make_unique<PrototypeFilter<T, N>> (fs, numerator, denominator),
                                                         settings.pairingMode, settings.rootMode, settings.transitionMode,
                                                         settings.curveMode, T (settings.threshold), false);
    }

    template <typename Wrapper>
    void publishPrototype (Wrapper& wrapper, const std::vector<long double>& numerator, const std::vector<long double>& denominator)
    {
        auto& filter = wrapper.getFilter();
        using T = std::remove_reference_t<decltype (filter.analogNumerator[0])>;
        constexpr int n = std::remove_reference_t<decltype (filter)>::order;

        for (int i = 0; i <= n; ++i)
        {
            filter.analogNumerator[i] = i < int (numerator.size()) ? T (numerator[size_t (i)]) : T (0);
            filter.analogDenominator[i] = i < int (denominator.size()) ? T (denominator[size_t (i)]) : T (0);
        }

        wrapper.publish();
    }

    /** The product of the active sections' digital responses. */
    template <typename Wrapper>
    Complex cascadeResponse (const Wrapper& wrapper, long double w)
    {
        const auto& gain = wrapper.getActiveSection (0);

        if (wrapper.getActiveCount() == 0)
            return Complex ((long double) gain.digitalNumerator[0]);

        Complex h (1);

        for (int32 i = 0; i < wrapper.getActiveCount(); ++i)
        {
            const auto& s = wrapper.getActiveSection (i);
            h *= digitalResponse (s.digitalNumerator, s.digitalDenominator, s.order, w);
        }

        return h;
    }

    /** Section i's analog polynomial divided by its leading coefficient. */
    template <typename Section>
    std::vector<double> monic (const Section& section, bool numerator)
    {
        const auto* c = numerator ? section.analogNumerator : section.analogDenominator;
        int top = section.order;

        while (top > 0 && c[top] == 0)
            --top;

        std::vector<double> result;

        for (int i = 0; i <= top; ++i)
            result.push_back (double (c[i]) / double (c[top]));

        return result;
    }

    void expectPolynomial (const std::vector<double>& actual, const std::vector<double>& expected, double relative)
    {
        ASSERT_EQ (actual.size(), expected.size());

        for (size_t i = 0; i < actual.size(); ++i)
            EXPECT_NEAR (actual[i], expected[i], relative * std::max (1.0, std::abs (expected[i]))) << "coefficient " << i;
    }

    template <typename T>
    class WrapperTyped : public ::testing::Test {};

    using SampleTypes = ::testing::Types<float, double>;
    TYPED_TEST_SUITE (WrapperTyped, SampleTypes);

    //==============================================================================
    // Factorisation.

    template <typename T, int N>
    void checkImpulseResponseEqualsDirectForm (typename ControlledFilter<T, N>::Design design, float control, double tolerance)
    {
        auto wrapper = makeWrapper<T, N> (44100.0f, design, control);
        std::vector<T> direct (4096);
        wrapper->getFilter().getImpulseResponse (direct.data(), int32 (direct.size()), 44100.0f);

        double peak = 0;

        for (auto v : direct)
            peak = std::max (peak, double (std::abs (v)));

        for (size_t n = 0; n < direct.size(); ++n)
            ASSERT_NEAR (double (wrapper->processSample (n == 0 ? T (1) : T (0))), double (direct[n]), tolerance * peak)
                << "order " << N << " sample " << n;
    }

    void resonance4 (float c, std::vector<long double>& numerator, std::vector<long double>& denominator);

    TEST (FilterFactorizerWrapper, ImpulseResponseEqualsTheDirectFormRightAfterConstruction)
    {
        // Tolerance relative to the peak: the cascade and the direct form round differently, the
        // direct form the more the higher its order: 1e-8 in double. In single precision only
        // the low orders and the cabinet's fourth-order resonance are compared (2e-4): a
        // sixth-order direct form in float is not even stable here, which is why the cascade
        // exists.
        checkImpulseResponseEqualsDirectForm<double, 3> (dampedPair3, 0.2f, 1e-8);
        checkImpulseResponseEqualsDirectForm<double, 3> (dampedPair3, 0.9f, 1e-8);
        checkImpulseResponseEqualsDirectForm<double, 6> (moderate6, 0.0f, 1e-8);
        checkImpulseResponseEqualsDirectForm<double, 2> (movingPole2, 0.3f, 1e-8);
        checkImpulseResponseEqualsDirectForm<double, 4> (resonance4, 0.5f, 1e-8);
        checkImpulseResponseEqualsDirectForm<float, 3> (dampedPair3, 0.2f, 2e-4);
        checkImpulseResponseEqualsDirectForm<float, 2> (movingPole2, 0.3f, 2e-4);
        checkImpulseResponseEqualsDirectForm<float, 4> (resonance4, 0.5f, 2e-4);
    }

    TEST (FilterFactorizerWrapper, WorkedToneStackCascadeMatchesThePrototypeAtPrewarpedFrequencies)
    {
        // In double only: its polynomials reach 1e39 at the largest pole, past single precision.
        using T = double;
        auto wrapper = makeWrapper<T, 6> (44100.0f, toneStack6, 0.0f);

        // Zeros in ascending modulus 0, 0, -2127.66, the pair; poles -1.16 ... -3.364e6. In pole
        // order: the zeros at 0 with the two smallest poles, -2127.66 with -797.531, the pair
        // with -1578.57 and -8879.77, and the largest pole alone.
        const int32 expectedPairing[] = { 0, 1, 2, 3, 4, -1 };

        for (int i = 0; i < 6; ++i)
            EXPECT_EQ (wrapper->getPairing (i), expectedPairing[i]) << i;

        ASSERT_EQ (wrapper->getActiveCount(), 5);
        const int expectedOrders[] = { 1, 1, 1, 2, 1 };

        for (int i = 0; i < 5; ++i)
            EXPECT_EQ (wrapper->getActiveSection (i).order, expectedOrders[i]) << i;

        const double relative = 1e-9;
        expectPolynomial (monic (wrapper->getActiveSection (0), true), { 0, 1 }, relative);
        expectPolynomial (monic (wrapper->getActiveSection (0), false), { 1.1612, 1 }, relative);
        expectPolynomial (monic (wrapper->getActiveSection (2), true), { 2127.66, 1 }, relative);
        expectPolynomial (monic (wrapper->getActiveSection (2), false), { 797.531, 1 }, relative);
        expectPolynomial (monic (wrapper->getActiveSection (3), true), { 2734.97 * 2734.97 + 1600.3 * 1600.3, 2 * 2734.97, 1 }, relative);
        expectPolynomial (monic (wrapper->getActiveSection (3), false), { 1578.57 * 8879.77, 1578.57 + 8879.77, 1 }, relative);
        expectPolynomial (monic (wrapper->getActiveSection (4), true), { 1 }, relative);

        // Tolerance relative to the peak response: 1e-9.
        const auto& f = wrapper->getFilter();
        std::vector<Complex> digital, analog;
        long double peak = 0;

        for (int step = 1; step < 200; ++step)
        {
            const long double w = 3.14159265358979L * std::pow (10.0L, -4.0L + 4.0L * step / 200.0L);
            digital.push_back (cascadeResponse (*wrapper, w));
            analog.push_back (analogResponse (f.analogNumerator, f.analogDenominator, 6, prewarped (w, 44100.0L)));
            peak = std::max (peak, std::abs (analog.back()));
        }

        for (size_t i = 0; i < digital.size(); ++i)
            EXPECT_LE (double (std::abs (digital[i] - analog[i]) / peak), relative) << "step " << i;
    }

    TEST (FilterFactorizerWrapper, TwoRealPolesSplitTheGainEvenly)
    {
        // c / ((s + a)(s + b)): numerators a sqrt (c / ab) and b sqrt (c / ab).
        const long double a = 100, b = 1000, c = 5e5;
        auto wrapper = wrapPrototype<double, 2> ({ c }, polynomialFromRoots ({ -a, -b }));

        ASSERT_EQ (wrapper->getActiveCount(), 2);
        const auto& first = wrapper->getActiveSection (0);
        const auto& second = wrapper->getActiveSection (1);
        const double share = std::sqrt (double (c / (a * b)));

        EXPECT_NEAR (first.analogNumerator[0], double (a) * share, 1e-12 * double (a));
        EXPECT_EQ (first.analogNumerator[1], 0.0);
        EXPECT_NEAR (first.analogDenominator[0], double (a), 1e-12 * double (a));
        EXPECT_EQ (first.analogDenominator[1], 1.0);
        EXPECT_NEAR (second.analogNumerator[0], double (b) * share, 1e-12 * double (b));
        EXPECT_NEAR (second.analogDenominator[0], double (b), 1e-12 * double (b));

        // A negative gain goes to the first section only.
        auto negative = wrapPrototype<double, 2> ({ -c }, polynomialFromRoots ({ -a, -b }));
        EXPECT_NEAR (negative->getActiveSection (0).analogNumerator[0], -double (a) * share, 1e-12 * double (a));
        EXPECT_NEAR (negative->getActiveSection (1).analogNumerator[0], double (b) * share, 1e-12 * double (b));
    }

    struct GroupingCase
    {
        const char* name;
        int pairingMode;
        std::vector<Complex> zeros, poles;
        std::vector<int32> pairing;                         // first dZ entries
        std::vector<std::vector<double>> numerators, denominators;   // monic, per section
    };

    // Tolerance: 1e-9 relative on the monic section polynomials.
    const std::vector<GroupingCase> groupingCases
    {
        { "complex pole pair over two real zeros (in order)", 1,
          { -50, -200 }, { Complex (-300, 400), Complex (-300, -400) },
          { 0, 1 }, { { 10000, 250, 1 } }, { { 250000, 600, 1 } } },
        { "complex zero pair over two real poles", 1,
          { Complex (-1000, 1000), Complex (-1000, -1000) }, { -100, -2000 },
          { 0, 1 }, { { 2e6, 2000, 1 } }, { { 2e5, 2100, 1 } } },
        { "real, pair, real poles with a zero pair, in order", 1,
          { Complex (-1000, 1000), Complex (-1000, -1000) }, { -100, Complex (-300, 400), Complex (-300, -400), -2000 },
          { 0, 3 }, { { 2e6, 2000, 1 }, { 1 } }, { { 2e5, 2100, 1 }, { 250000, 600, 1 } } },
        { "real, pair, real poles with a zero pair, by kind", 0,
          { Complex (-1000, 1000), Complex (-1000, -1000) }, { -100, Complex (-300, 400), Complex (-300, -400), -2000 },
          { 1, 2 }, { { 1 }, { 2e6, 2000, 1 }, { 1 } }, { { 100, 1 }, { 250000, 600, 1 }, { 2000, 1 } } },
        { "zeros dropped by an unknown pairing mode", 7,
          { Complex (-1000, 1000), Complex (-1000, -1000) }, { -100, Complex (-300, 400), Complex (-300, -400), -2000 },
          { -1, -1 }, { { 1 }, { 1 }, { 1 } }, { { 100, 1 }, { 250000, 600, 1 }, { 2000, 1 } } },
        { "by kind: real zeros join a conjugate pole pair first", 0,
          { -10, -20, -30 }, { Complex (-300, 400), Complex (-300, -400), -2000 },
          { 0, 1, 2 }, { { 200, 30, 1 }, { 30, 1 } }, { { 250000, 600, 1 }, { 2000, 1 } } },
        { "in order: a real zero over a pole pair brings the next real zero", 1,
          { -10, Complex (-40, 30), Complex (-40, -30), -90 }, { Complex (-300, 400), Complex (-300, -400), -2000, -3000 },
          { 0, 2, 3, 1 }, { { 900, 100, 1 }, { 2500, 80, 1 } }, { { 250000, 600, 1 }, { 6e6, 5000, 1 } } },
    };

    TEST (FilterFactorizerWrapper, GroupingOfZerosWithPoles)
    {
        for (const auto& c : groupingCases)
        {
            SCOPED_TRACE (c.name);
            Settings settings;
            settings.pairingMode = c.pairingMode;

            const auto numerator = polynomialFromRoots (c.zeros, 3.0L);
            const auto denominator = polynomialFromRoots (c.poles);
            auto wrapper = wrapPrototype<double, 4> (numerator, denominator, settings);

            for (size_t i = 0; i < c.pairing.size(); ++i)
                EXPECT_EQ (wrapper->getPairing (int32 (i)), c.pairing[i]) << "zero " << i;

            ASSERT_EQ (wrapper->getActiveCount(), int32 (c.numerators.size()));

            for (size_t s = 0; s < c.numerators.size(); ++s)
            {
                SCOPED_TRACE (testing::Message() << "section " << s);
                expectPolynomial (monic (wrapper->getActiveSection (int32 (s)), true), c.numerators[s], 1e-9);
                expectPolynomial (monic (wrapper->getActiveSection (int32 (s)), false), c.denominators[s], 1e-9);
            }

            // The gain is matched through the leading coefficients: with every zero placed the
            // cascade is the prototype; with the zeros dropped, the product of the constant
            // numerators is the ratio of the leading coefficients.
            if (c.pairingMode == 7)
            {
                long double product = 1;

                for (int32 s = 0; s < wrapper->getActiveCount(); ++s)
                    product *= wrapper->getActiveSection (s).analogNumerator[0];

                EXPECT_NEAR (double (product), double (numerator.back() / denominator.back()), 1e-12 * double (numerator.back()));
            }
            else
            {
                const auto& f = wrapper->getFilter();

                for (const long double w : { 0.001L, 0.01L, 0.1L, 1.0L, 3.0L })
                {
                    const Complex analog = analogResponse (f.analogNumerator, f.analogDenominator, 4, prewarped (w, 44100.0L));
                    EXPECT_NEAR (double (std::abs (cascadeResponse (*wrapper, w) - analog)), 0.0, 1e-9 * double (std::abs (analog)) + 1e-15)
                        << "w " << double (w);
                }
            }
        }
    }

    TEST (FilterFactorizerWrapper, EqualModuliKeepTheRootFinderOrderUnderEverySort)
    {
        // s^2 - 9: the closed form gives +3, then -3; both have modulus 3.
        for (const int rootMode : { 0, 1, 2 })
        {
            Settings settings;
            settings.rootMode = rootMode;
            auto wrapper = wrapPrototype<double, 2> ({ 1 }, { -9, 0, 1 }, settings);

            ASSERT_EQ (wrapper->getActiveCount(), 2);
            EXPECT_EQ (wrapper->getActiveSection (0).analogDenominator[0], -3.0) << "root mode " << rootMode;
            EXPECT_EQ (wrapper->getActiveSection (1).analogDenominator[0], 3.0) << "root mode " << rootMode;
        }

        // Distinct moduli follow the sort: descending puts -2000 first.
        Settings descending;
        descending.rootMode = 1;
        auto wrapper = wrapPrototype<double, 2> ({ 1 }, polynomialFromRoots ({ -100, -2000 }), descending);
        EXPECT_NEAR (wrapper->getActiveSection (0).analogDenominator[0], 2000.0, 1e-9);
    }

    TYPED_TEST (WrapperTyped, ConstantDenominatorRunsAsTheGainSectionAlone)
    {
        using T = TypeParam;

        for (const int transitionMode : { 0, 1, 2 })
        {
            Settings settings;
            settings.transitionMode = transitionMode;

            // Built that way ...
            auto constant = wrapPrototype<T, 2> ({ 2, 0.5 }, { 4 }, settings);
            EXPECT_EQ (constant->getActiveCount(), 0);
            EXPECT_EQ (constant->processSample (T (3)), T (1.5));

            // ... or switched to it.
            auto wrapper = wrapPrototype<T, 2> ({ 1 }, polynomialFromRoots ({ -100, -2000 }), settings);

            for (int n = 0; n < 10; ++n)
                wrapper->processSample (T (1));

            publishPrototype (*wrapper, { 3, 1 }, { 2 });
            wrapper->processSample (T (1));
            EXPECT_EQ (wrapper->getActiveCount(), 0);

            while (wrapper->isCrossfading())
                wrapper->processSample (T (1));

            EXPECT_EQ (wrapper->processSample (T (2)), T (3)) << "transition mode " << transitionMode;

            T block[] = { 1, -2 };
            wrapper->process (block, block, 2);
            EXPECT_EQ (block[0], T (1.5));
            EXPECT_EQ (block[1], T (-3));
        }
    }

    //==============================================================================
    // Refactorisation and crossfade.

    TEST (FilterFactorizerWrapper, NothingIsPendingAfterConstructionAndAnIdenticalSetContinuesExactly)
    {
        auto wrapper = makeWrapper<double, 6> (44100.0f, moderate6, 0.0f);
        auto twin = makeWrapper<double, 6> (44100.0f, moderate6, 0.0f);

        wrapper->processSample (1.0);
        twin->processSample (1.0);
        EXPECT_EQ (wrapper->getStandbyCount(), 0);   // no refactorisation ran

        for (int n = 1; n < 100; ++n)
            ASSERT_EQ (wrapper->processSample (std::sin (0.1 * n)), twin->processSample (std::sin (0.1 * n)));

        // Setting the same rate publishes the same set: refactorised, no crossfade, and every
        // history carried over, so the output goes on bit for bit.
        wrapper->setSampleRate (44100.0f);

        for (int n = 100; n < 400; ++n)
        {
            ASSERT_EQ (wrapper->processSample (std::sin (0.1 * n)), twin->processSample (std::sin (0.1 * n))) << n;
            ASSERT_FALSE (wrapper->isCrossfading());
        }

        EXPECT_EQ (wrapper->getStandbyCount(), 4);   // the old set stands by
    }

    TEST (FilterFactorizerWrapper, ParameterThatChangesNoCoefficientPublishesNothing)
    {
        auto wrapper = makeWrapper<double, 3> (44100.0f, dampedPair3, 0.2f);
        wrapper->setParameter (0, 0.2f);
        wrapper->processSample (1.0);
        EXPECT_EQ (wrapper->getStandbyCount(), 0);

        wrapper->setParameter (0, 0.25f);
        wrapper->processSample (1.0);
        EXPECT_EQ (wrapper->getStandbyCount(), 2);
        EXPECT_FALSE (wrapper->isCrossfading());   // a small move
    }

    TEST (FilterFactorizerWrapper, GainOnlyChangeSwitchesAtOnceFromTheOldHistories)
    {
        auto wrapper = makeWrapper<double, 3> (44100.0f, gainOnly3, 0.0f);

        for (int n = 0; n < 50; ++n)
            wrapper->processSample (std::sin (0.2 * n));

        wrapper->setParameter (0, 1.0f);
        wrapper->processSample (0.0);
        EXPECT_FALSE (wrapper->isCrossfading());
        ASSERT_EQ (wrapper->getActiveCount(), 2);
        ASSERT_EQ (wrapper->getStandbyCount(), 2);

        // Each new section went on from the old section of the same order at its position (the
        // old ones stand idle now), rescaled by the change of the gain accumulated up to it: its
        // sample before the last is the old section's last times that ratio. The input of the
        // first section is the cascade's input and keeps its scale.
        auto gain = [] (const TBaseFilter<double>& s) { return s.analogNumerator[s.order] != 0 ? s.analogNumerator[s.order] : s.analogNumerator[s.order - 1]; };
        const double ratio0 = gain (wrapper->getActiveSection (0)) / gain (wrapper->getStandbySection (0));
        const double ratio1 = ratio0 * gain (wrapper->getActiveSection (1)) / gain (wrapper->getStandbySection (1));
        EXPECT_NE (ratio0, 1.0);

        for (int32 i = 0; i < 2; ++i)
            EXPECT_EQ (wrapper->getActiveSection (i).order, wrapper->getStandbySection (i).order);

        EXPECT_EQ (wrapper->getActiveSection (0).inputHistory[2], wrapper->getStandbySection (0).inputHistory[1]);
        EXPECT_NEAR (wrapper->getActiveSection (0).outputHistory[2], wrapper->getStandbySection (0).outputHistory[1] * ratio0, 1e-15);
        EXPECT_NEAR (wrapper->getActiveSection (1).inputHistory[2], wrapper->getStandbySection (1).inputHistory[1] * ratio0, 1e-15);
        EXPECT_NEAR (wrapper->getActiveSection (1).outputHistory[2], wrapper->getStandbySection (1).outputHistory[1] * ratio1, 1e-15);

        // So a pure gain change takes effect at once: the output is the old filter's times 2.
        auto twin = makeWrapper<double, 3> (44100.0f, gainOnly3, 0.0f);

        for (int n = 0; n < 50; ++n)
            twin->processSample (std::sin (0.2 * n));

        twin->processSample (0.0);

        for (int n = 51; n < 200; ++n)
            EXPECT_NEAR (wrapper->processSample (std::sin (0.2 * n)), 2.0 * twin->processSample (std::sin (0.2 * n)), 1e-12);
    }

    TEST (FilterFactorizerWrapper, MoveThresholdIsInclusive)
    {
        const struct { float move; bool crossfade; } cases[] = { { 1000.0f, true }, { 999.9f, false }, { 0.0f, false } };

        for (const auto& c : cases)
        {
            auto wrapper = makeWrapper<double, 2> (44100.0f, movingZero2, 0.0f);
            wrapper->setParameter (0, c.move);
            wrapper->processSample (0.0);
            EXPECT_EQ (wrapper->isCrossfading(), c.crossfade) << "move " << c.move;
        }
    }

    // A non-finite input during a crossfade reaches both cascades; a reset must clear the outgoing
    // one as well, or the rest of the fade (and every stage after the filter) carries NaN on.
    TEST (FilterFactorizerWrapper, ResetDuringACrossfadeClearsBothCascades)
    {
        auto wrapper = makeWrapper<double, 2> (44100.0f, movingZero2, 0.0f);
        wrapper->setParameter (0, 1000.0f);
        wrapper->processSample (0.0);
        ASSERT_TRUE (wrapper->isCrossfading());

        wrapper->processSample (std::numeric_limits<double>::quiet_NaN());
        wrapper->reset();
        EXPECT_FALSE (wrapper->isCrossfading());

        for (int n = 0; n < 1000; ++n)
            ASSERT_EQ (wrapper->processSample (0.0), 0.0) << "sample " << n;
    }

    TEST (FilterFactorizerWrapper, CurveModeZeroNeverCrossfades)
    {
        Settings settings;
        settings.curveMode = 0;

        // A pole moving by 3000 rad/s, and a pole pair turning into two real poles (which also
        // changes the grouping).
        auto moving = makeWrapper<double, 2> (44100.0f, movingPole2, 0.0f, settings);
        moving->setParameter (0, 1.0f);
        moving->processSample (0.0);
        EXPECT_FALSE (moving->isCrossfading());

        auto regrouped = wrapPrototype<double, 4> (polynomialFromRoots ({ -10, Complex (-40, 30), Complex (-40, -30), -90 }),
                                                   polynomialFromRoots ({ Complex (-300, 400), Complex (-300, -400), -2000, -3000 }), settings);
        publishPrototype (*regrouped, polynomialFromRoots ({ -10, -20, -30, -90 }),
                          polynomialFromRoots ({ -100, -200, -2000, -3000 }));
        regrouped->processSample (0.0);
        EXPECT_NE (regrouped->getPairing (1), regrouped->getPairing (4 + 1));
        EXPECT_FALSE (regrouped->isCrossfading());

        // The same regrouping crossfades with the curve on, although no modulus moved by 1000.
        auto fading = wrapPrototype<double, 4> (polynomialFromRoots ({ -10, Complex (-40, 30), Complex (-40, -30), -90 }),
                                                polynomialFromRoots ({ Complex (-300, 400), Complex (-300, -400), -2000, -3000 }));
        publishPrototype (*fading, polynomialFromRoots ({ -10, -20, -30, -90 }),
                          polynomialFromRoots ({ -100, -200, -2000, -3000 }));
        fading->processSample (0.0);
        EXPECT_TRUE (fading->isCrossfading());
    }

    TYPED_TEST (WrapperTyped, CrossfadeWeightsFollowTheCurve)
    {
        using T = TypeParam;

        // With cleared histories (transition mode 1) the new cascade is a wrapper built with the
        // new control from rest, the old one a wrapper that never changed: the output must be
        // old (1 - c) + new c with c = k / L (linear) or k/L / (9 - 8 k/L) (curve mode 2).
        // Tolerance: rounding of the mix and of the running position (a sum of up to 480 steps),
        // 1e-12 double, 1e-4 float.
        const double tolerance = std::is_same_v<T, float> ? 1e-4 : 1e-12;

        for (const int curveMode : { 1, 2 })
        {
            for (const float fs : { 44100.0f, 48000.0f })
            {
                Settings settings;
                settings.transitionMode = 1;
                settings.curveMode = curveMode;

                auto wrapper = makeWrapper<T, 2> (fs, movingPole2, 0.0f, settings);
                auto old = makeWrapper<T, 2> (fs, movingPole2, 0.0f, settings);
                auto x = [] (int n) { return T (std::sin (0.05 * n) + 0.3 * std::sin (0.31 * n)); };

                int n = 0;

                for (; n < 300; ++n)
                    ASSERT_EQ (wrapper->processSample (x (n)), old->processSample (x (n)));

                wrapper->setParameter (0, 1.0f);
                auto fresh = makeWrapper<T, 2> (fs, movingPole2, 1.0f, settings);

                const int32 length = wrapper->getCrossfadeLength();
                EXPECT_EQ (length, fs == 44100.0f ? 441 : 480);

                int k = 0;

                for (;; ++k, ++n)
                {
                    const T y = wrapper->processSample (x (n));
                    const double yOld = double (old->processSample (x (n)));
                    const double yNew = double (fresh->processSample (x (n)));

                    const double p = double (k) / length;
                    const double c = curveMode == 2 ? p / (9 - 8 * p) : p;
                    ASSERT_NEAR (double (y), yOld * (1 - c) + yNew * c, tolerance) << "k " << k;

                    if (k == length / 2 && curveMode == 2 && length % 2 == 0)
                    {
                        EXPECT_NEAR (c, 0.1, 1e-12);
                    }

                    if (! wrapper->isCrossfading())
                        break;
                }

                // The crossfade spans L samples, or L + 1 when the summed steps fall short of 1.
                EXPECT_GE (k + 1, length);
                EXPECT_LE (k + 1, length + 1);

                for (int m = 0; m < 50; ++m, ++n)
                {
                    const T y = wrapper->processSample (x (n));
                    old->processSample (x (n));
                    EXPECT_NEAR (double (y), double (fresh->processSample (x (n))), tolerance);
                }
            }
        }
    }

    TEST (FilterFactorizerWrapper, SetsPublishedDuringACrossfadeWaitAndOnlyTheNewestIsTaken)
    {
        auto wrapper = makeWrapper<double, 2> (44100.0f, movingPole2, 0.0f);
        wrapper->setParameter (0, 1.0f);
        wrapper->processSample (1.0);
        ASSERT_TRUE (wrapper->isCrossfading());

        const double pole = wrapper->getActiveSection (0).analogDenominator[0];
        wrapper->setParameter (0, 0.5f);
        wrapper->setParameter (0, 2.0f);

        int samples = 1;

        while (wrapper->isCrossfading())
        {
            wrapper->processSample (1.0);
            ASSERT_EQ (wrapper->getActiveSection (0).analogDenominator[0], pole);
            ++samples;
        }

        EXPECT_EQ (samples, 441);

        // The next sample takes the newest set (control 2: pole 6300), which moved far from the
        // set built last (3300): another crossfade.
        wrapper->processSample (1.0);
        auto reference = makeWrapper<double, 2> (44100.0f, movingPole2, 2.0f);

        for (int i = 0; i < 2; ++i)
            for (int k = 0; k < 2; ++k)
                EXPECT_EQ (wrapper->getActiveSection (i).digitalDenominator[k], reference->getActiveSection (i).digitalDenominator[k]);

        EXPECT_TRUE (wrapper->isCrossfading());
    }

    TEST (FilterFactorizerWrapper, SampleRateChangeRescalesTheCrossfadeAndRediscretises)
    {
        auto wrapper = makeWrapper<double, 6> (44100.0f, moderate6, 0.0f);
        EXPECT_EQ (wrapper->getCrossfadeLength(), 441);

        wrapper->setSampleRate (48000.0f);
        EXPECT_EQ (wrapper->getCrossfadeLength(), 480);
        EXPECT_EQ (wrapper->getSampleRate(), 48000.0f);

        wrapper->processSample (0.0);
        EXPECT_FALSE (wrapper->isCrossfading());

        auto reference = makeWrapper<double, 6> (48000.0f, moderate6, 0.0f);
        ASSERT_EQ (wrapper->getActiveCount(), reference->getActiveCount());

        for (int32 i = 0; i < wrapper->getActiveCount(); ++i)
            for (int k = 0; k <= wrapper->getActiveSection (i).order; ++k)
                EXPECT_EQ (wrapper->getActiveSection (i).digitalNumerator[k], reference->getActiveSection (i).digitalNumerator[k]);

        wrapper->setSampleRate (44100.0f);
        EXPECT_EQ (wrapper->getCrossfadeLength(), 441);

        wrapper->setSampleRate (176400.0f);
        EXPECT_EQ (wrapper->getCrossfadeLength(), 1764);

        // The length is rescaled, not recomputed: the same rate again keeps it at the usual rates.
        for (const float fs : { 22050.0f, 32000.0f, 44100.0f, 48000.0f, 88200.0f, 96000.0f, 192000.0f })
        {
            auto atRate = makeWrapper<double, 6> (fs, moderate6, 0.0f);
            const int32 length = atRate->getCrossfadeLength();
            EXPECT_EQ (length, int32 (std::ceil (fs * 10.0 / 1000.0)));
            atRate->setSampleRate (fs);
            EXPECT_EQ (atRate->getCrossfadeLength(), length) << fs;
        }

        // A rate of 0 keeps a crossfade of at least one sample, and recovers.
        wrapper->setSampleRate (0.0f);
        EXPECT_GE (wrapper->getCrossfadeLength(), 1);
        wrapper->setSampleRate (44100.0f);
        EXPECT_EQ (wrapper->getCrossfadeLength(), 441);
    }

    TEST (FilterFactorizerWrapper, TransitionModesOneAndTwo)
    {
        auto x = [] (int n) { return std::sin (0.05 * n) + 0.3 * std::sin (0.31 * n); };

        // Mode 2 carries histories over on an immediate switch (like mode 0) ...
        Settings carry, clear, both;
        clear.transitionMode = 1;
        both.transitionMode = 2;

        auto mode0 = makeWrapper<double, 3> (44100.0f, dampedPair3, 0.2f, carry);
        auto mode1 = makeWrapper<double, 3> (44100.0f, dampedPair3, 0.2f, clear);
        auto mode2 = makeWrapper<double, 3> (44100.0f, dampedPair3, 0.2f, both);

        for (int n = 0; n < 200; ++n)
        {
            mode0->processSample (x (n));
            mode1->processSample (x (n));
            mode2->processSample (x (n));
        }

        for (auto* w : { mode0.get(), mode1.get(), mode2.get() })
            w->setParameter (0, 0.22f);

        for (int n = 200; n < 260; ++n)
        {
            const double y0 = mode0->processSample (x (n));
            const double y1 = mode1->processSample (x (n));
            ASSERT_EQ (mode2->processSample (x (n)), y0);

            if (n == 200)
            {
                EXPECT_GT (std::abs (y1 - y0), 0.1 * std::abs (y0));   // started from zero
            }
        }

        // ... and clears them at the first sample of a crossfade (like mode 1).
        auto fade1 = makeWrapper<double, 2> (44100.0f, movingPole2, 0.0f, clear);
        auto fade2 = makeWrapper<double, 2> (44100.0f, movingPole2, 0.0f, both);

        for (int n = 0; n < 200; ++n)
        {
            fade1->processSample (x (n));
            fade2->processSample (x (n));
        }

        fade1->setParameter (0, 1.0f);
        fade2->setParameter (0, 1.0f);

        for (int n = 200; n < 800; ++n)
            ASSERT_EQ (fade2->processSample (x (n)), fade1->processSample (x (n))) << n;
    }

    TEST (FilterFactorizerWrapper, CarriedHistoriesKeepTheOutputContinuousAcrossALayoutChange)
    {
        // The pole pair of dampedPair3 turns real at c = 0.5: the cascade changes between
        // [first, second] and [first, first, first]. With the crossfade off, carried histories
        // (one second-order section split in two, and two first-order sections merged into one)
        // must keep the output next to what the old cascade would have given, while cleared
        // histories jump. Tolerance: 2 % of the signal's peak; the filters differ by a 4 % step
        // of the damping.
        for (const bool toReal : { true, false })
        {
            Settings carry, clear;
            carry.curveMode = clear.curveMode = 0;
            clear.transitionMode = 1;

            const float from = toReal ? 0.49f : 0.51f, to = toReal ? 0.51f : 0.49f;
            auto carried = makeWrapper<double, 3> (96000.0f, dampedPair3, from, carry);
            auto cleared = makeWrapper<double, 3> (96000.0f, dampedPair3, from, clear);
            auto unchanged = makeWrapper<double, 3> (96000.0f, dampedPair3, from, carry);
            auto x = [] (int n) { return std::sin (0.02 * n) + 0.5 * std::sin (0.13 * n); };

            double peak = 0;

            for (int n = 0; n < 3000; ++n)
            {
                carried->processSample (x (n));
                cleared->processSample (x (n));
                peak = std::max (peak, std::abs (unchanged->processSample (x (n))));
            }

            carried->setParameter (0, to);
            cleared->setParameter (0, to);

            double carriedError = 0, clearedError = 0;

            for (int n = 3000; n < 3100; ++n)
            {
                const double reference = unchanged->processSample (x (n));
                carriedError = std::max (carriedError, std::abs (carried->processSample (x (n)) - reference));
                clearedError = std::max (clearedError, std::abs (cleared->processSample (x (n)) - reference));
            }

            EXPECT_EQ (carried->getActiveCount(), toReal ? 3 : 2);
            EXPECT_LT (carriedError, 0.02 * peak) << (toReal ? "split" : "merge");
            EXPECT_GT (clearedError, 0.2 * peak) << (toReal ? "split" : "merge");
        }
    }

    TEST (FilterFactorizerWrapper, ControlMoveCrossfadesWithoutAClick)
    {
        // The tone stack at four times 44.1 kHz, playing two sines; a control move shifts a pole
        // by 3000 rad/s. During the 10 ms crossfade the first difference of the output may not
        // exceed the steady slopes before and after plus the slope of the blend itself (the
        // distance between the two cascades spread over the crossfade). A hard switch to a
        // cleared cascade breaks that bound, which shows the measure sees clicks.
        const float fs = 176400.0f;

        auto run = [&] (Settings settings, double& worstRatio, int32& length)
        {
            auto wrapper = makeWrapper<double, 6> (fs, toneStack6, 0.0f, settings);
            auto x = [&] (int n) { return 0.5 * std::sin (2 * 3.14159265358979 * 440.0 * n / fs) + 0.5 * std::sin (2 * 3.14159265358979 * 2000.0 * n / fs); };

            std::vector<double> y;
            const int moveAt = 20000;

            for (int n = 0; n < moveAt; ++n)
                y.push_back (wrapper->processSample (x (n)));

            wrapper->setParameter (0, 1.0f);
            length = wrapper->getCrossfadeLength();

            for (int n = moveAt; n < moveAt + 3 * length + 4000; ++n)
                y.push_back (wrapper->processSample (x (n)));

            auto maxSlope = [&] (size_t from, size_t to)
            {
                double m = 0;

                for (size_t n = from + 1; n < to; ++n)
                    m = std::max (m, std::abs (y[n] - y[n - 1]));

                return m;
            };

            auto peak = [&] (size_t from, size_t to)
            {
                double m = 0;

                for (size_t n = from; n < to; ++n)
                    m = std::max (m, std::abs (y[n]));

                return m;
            };

            const size_t before = size_t (moveAt), after = size_t (moveAt + length + 2);
            const double steadySlope = std::max (maxSlope (before - 4000, before), maxSlope (after, y.size()));
            const double blendSlope = (peak (before - 4000, before) + peak (after, y.size())) / length;
            worstRatio = maxSlope (before - 1, after) / (steadySlope + blendSlope);
        };

        double ratio = 0;
        int32 length = 0;
        run (Settings(), ratio, length);
        EXPECT_EQ (length, 1764);   // 10 ms
        EXPECT_LE (ratio, 1.0);

        Settings hard;
        hard.curveMode = 0;
        hard.transitionMode = 1;
        double hardRatio = 0;
        run (hard, hardRatio, length);
        EXPECT_GT (hardRatio, 1.5);
    }

    /** A loudspeaker resonance: a pole pair at 2 pi (80 + 400 c) Hz with Q 3 and one at 3 kHz with
        Q 0.7, zeros at 0 twice: the fourth-order float filter of a cabinet. */
    void resonance4 (float c, std::vector<long double>& numerator, std::vector<long double>& denominator)
    {
        const long double w1 = 2 * 3.14159265358979L * (80 + 400 * c), w2 = 2 * 3.14159265358979L * 3000;
        auto pair = [] (long double w, long double q)
        {
            const long double zeta = 1 / (2 * q);
            const Complex offset = w * std::sqrt (Complex (zeta * zeta - 1));
            return std::vector<Complex> { -zeta * w + offset, -zeta * w - offset };
        };

        auto poles = pair (w1, 3);
        const auto high = pair (w2, 0.7L);
        poles.insert (poles.end(), high.begin(), high.end());
        denominator = polynomialFromRoots (poles);
        numerator = polynomialFromRoots ({ 0, 0 }, w2 * w2);
    }

    TEST (FilterFactorizerWrapper, FloatBlockProcessingEqualsSampleProcessing)
    {
        // Identical samples, except that a crossfade ends only at a block boundary; the samples
        // after its end within the block carry weight 1 for the new cascade, so they match too.
        auto blockwise = makeWrapper<float, 4> (44100.0f, resonance4, 0.0f);
        auto samplewise = makeWrapper<float, 4> (44100.0f, resonance4, 0.0f);
        std::mt19937 random (23);
        std::uniform_real_distribution<float> noise (-1, 1);

        std::vector<float> block (64);
        int blocks = 0;
        bool crossfaded = false;

        for (const float control : { 0.3f, 1.0f, 0.0f, 0.6f })
        {
            blockwise->setParameter (0, control);
            samplewise->setParameter (0, control);

            for (int b = 0; b < 12; ++b, ++blocks)
            {
                for (auto& v : block)
                    v = noise (random);

                std::vector<float> expected (block.size());

                for (size_t n = 0; n < block.size(); ++n)
                    expected[n] = samplewise->processSample (block[n]);

                crossfaded = crossfaded || samplewise->isCrossfading();
                blockwise->process (block.data(), block.data(), int32 (block.size()));
                ASSERT_EQ (block, expected) << "block " << blocks;
            }
        }

        EXPECT_TRUE (crossfaded);
    }

    TEST (FilterFactorizerWrapper, NonFiniteSetIsSkipped)
    {
        auto wrapper = wrapPrototype<double, 4> (polynomialFromRoots ({ -10, -90 }), polynomialFromRoots ({ -100, -200, -2000, -3000 }));
        auto twin = wrapPrototype<double, 4> (polynomialFromRoots ({ -10, -90 }), polynomialFromRoots ({ -100, -200, -2000, -3000 }));

        for (const double bad : { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity() })
        {
            auto denominator = polynomialFromRoots ({ -100, -200, -2000, -3000 });
            denominator[1] = (long double) bad;
            publishPrototype (*wrapper, polynomialFromRoots ({ -10, -90 }), denominator);

            for (int n = 0; n < 100; ++n)
                ASSERT_EQ (wrapper->processSample (std::sin (0.1 * n)), twin->processSample (std::sin (0.1 * n)));

            // Degree two or less is found by the closed forms, which would give NaN roots.
            publishPrototype (*wrapper, { 1 }, { 1, (long double) bad });

            for (int n = 0; n < 100; ++n)
                ASSERT_EQ (wrapper->processSample (std::sin (0.1 * n)), twin->processSample (std::sin (0.1 * n)));
        }

        // A set without any pole is no filter either.
        publishPrototype (*wrapper, { 1 }, { 0 });
        EXPECT_EQ (wrapper->processSample (0.5), twin->processSample (0.5));

        // At construction such a set leaves a silent gain.
        auto broken = wrapPrototype<double, 2> ({ 1 }, { 1, std::numeric_limits<long double>::quiet_NaN() });
        EXPECT_EQ (broken->getActiveCount(), 0);
        EXPECT_EQ (broken->processSample (1.0), 0.0);
    }

    //==============================================================================
    // History transfer.

    using Wrapper6 = ControlledWrapper<double, 6>;

    void setDigital (TBaseFilter<double>& section, std::vector<double> b, std::vector<double> a)
    {
        for (int i = 0; i <= section.order; ++i)
        {
            section.digitalNumerator[i] = b[size_t (i)];
            section.digitalDenominator[i] = a[size_t (i)];
        }
    }

    TEST (FilterFactorizerWrapper, MatchSectionStatesSolvesBothDifferenceEquations)
    {
        // (m1, m2) from Cramer's rule on
        //   m1 + aA1 m2 = bA0 x1 + bA1 x2
        //   bC0 m1 + bC1 m2 = y1 + aC1 y2
        // Tolerance 1e-12 relative.
        struct Case { double bA0, bA1, aA1, bC0, bC1, aC1, x1, x2, y1, y2; };
        const Case cases[] =
        {
            { 0.5, 0.25, -0.9, 1.0, -0.3, -0.2, 0.7, -0.1, 0.4, 0.35 },
            { 0.02, 0.02, -0.96, 2.0, 2.0, 0.5, -1.0, 1.0, 0.0, 0.25 },
            { 1.0, -1.0, 0.1, 0.3, 0.0, -0.99, 3.0, 2.0, -5.0, 4.0 },
        };

        for (const auto& c : cases)
        {
            TBiquadraticFilter<double> old;
            TBilinearFilterExtended<double> first, second;
            setDigital (first, { c.bA0, c.bA1 }, { 1, c.aA1 });
            setDigital (second, { c.bC0, c.bC1 }, { 1, c.aC1 });
            old.inputHistory[1] = c.x1;
            old.inputHistory[2] = c.x2;
            old.outputHistory[1] = c.y1;
            old.outputHistory[2] = c.y2;

            Wrapper6::matchSectionStates (old, first, second);

            const long double det = (long double) c.bC1 - (long double) c.bC0 * c.aA1;
            const long double r1 = (long double) c.bA0 * c.x1 + (long double) c.bA1 * c.x2;
            const long double r2 = (long double) c.y1 + (long double) c.aC1 * c.y2;
            const long double m1 = (r1 * c.bC1 - (long double) c.aA1 * r2) / det;
            const long double m2 = (r2 - (long double) c.bC0 * r1) / det;

            EXPECT_EQ (first.inputHistory[1], c.x1);
            EXPECT_EQ (first.inputHistory[2], c.x2);
            EXPECT_EQ (second.outputHistory[1], c.y1);
            EXPECT_EQ (second.outputHistory[2], c.y2);
            EXPECT_NEAR (first.outputHistory[1], double (m1), 1e-12 * std::max (1.0, std::abs (double (m1))));
            EXPECT_NEAR (first.outputHistory[2], double (m2), 1e-12 * std::max (1.0, std::abs (double (m2))));
            EXPECT_EQ (second.inputHistory[1], first.outputHistory[1]);
            EXPECT_EQ (second.inputHistory[2], first.outputHistory[2]);
        }
    }

    /** Runs old for a while, splits it into first and second, and returns the largest difference
        between old and the pair over the following samples. */
    double splitAndCompare (TBiquadraticFilter<double>& old, TBilinearFilterExtended<double>& first, TBilinearFilterExtended<double>& second)
    {
        auto x = [] (int n) { return std::sin (0.07 * n) + 0.4 * std::cos (0.23 * n); };

        for (int n = 0; n < 300; ++n)
            old.processSample (x (n));

        Wrapper6::matchSectionStates (old, first, second);
        double worst = 0;

        for (int n = 300; n < 600; ++n)
        {
            const double y = old.processSample (x (n));
            worst = std::max (worst, std::abs (second.processSample (first.processSample (x (n))) - y));
            EXPECT_TRUE (std::isfinite (first.outputHistory[1]));
        }

        return worst;
    }

    TEST (FilterFactorizerWrapper, MatchSectionStatesContinuesTheOldSection)
    {
        // A = (0.3 + 0.2 z^-1) / (1 - 0.8 z^-1), C = (1 - 0.5 z^-1) / (1 - 0.3 z^-1), O = A C.
        TBiquadraticFilter<double> old;
        TBilinearFilterExtended<double> first, second;
        setDigital (first, { 0.3, 0.2 }, { 1, -0.8 });
        setDigital (second, { 1.0, -0.5 }, { 1, -0.3 });
        setDigital (old, { 0.3, 0.2 - 0.15, -0.1 }, { 1, -1.1, 0.24 });

        EXPECT_LT (splitAndCompare (old, first, second), 1e-12);
    }

    TEST (FilterFactorizerWrapper, MatchSectionStatesWithTheSecondZeroOnTheFirstPole)
    {
        // C's zero cancels A's pole: D = bC0 aA1 - bC1 = 0 and the equations have no unique
        // solution. The signal between the sections then never reaches the output, so zero
        // histories there continue O (which has the same cancellation) exactly, where the
        // division would fill them with infinities and NaN.
        TBiquadraticFilter<double> old;
        TBilinearFilterExtended<double> first, second;
        setDigital (first, { 0.3, 0.2 }, { 1, 0.5 });
        setDigital (second, { 1.0, 0.5 }, { 1, -0.3 });
        ASSERT_EQ (second.digitalNumerator[0] * first.digitalDenominator[1] - second.digitalNumerator[1], 0.0);

        // O = A C = (0.3 + 0.35 z^-1 + 0.1 z^-2) / (1 + 0.2 z^-1 - 0.15 z^-2).
        setDigital (old, { 0.3, 0.35, 0.1 }, { 1, 0.2, -0.15 });

        EXPECT_LT (splitAndCompare (old, first, second), 1e-12);
        EXPECT_EQ (first.outputHistory[1] == first.outputHistory[1], true);
    }

    TEST (FilterFactorizerWrapper, TwoOldFirstOrderSectionsSeedOneSecondOrderSection)
    {
        TBilinearFilterExtended<double> oldA, oldB;
        TBiquadraticFilter<double> merged;
        oldA.inputHistory[1] = 1;
        oldA.inputHistory[2] = 2;
        oldA.outputHistory[1] = 3;
        oldB.inputHistory[1] = 3;
        oldB.outputHistory[1] = 5;
        oldB.outputHistory[2] = 6;

        TBaseFilter<double>* oldList[] = { &oldA, &oldB };
        TBaseFilter<double>* newList[] = { &merged };
        EXPECT_EQ (Wrapper6::transferHistories (oldList, 2, newList, 1), 0);

        // The pair's input and output.
        EXPECT_EQ (merged.inputHistory[1], 1.0);
        EXPECT_EQ (merged.inputHistory[2], 2.0);
        EXPECT_EQ (merged.outputHistory[1], 5.0);
        EXPECT_EQ (merged.outputHistory[2], 6.0);
    }

    TEST (FilterFactorizerWrapper, HistoryTransferTerminatesForAnyLayout)
    {
        // Random old and new cascades (orders 1 and 2, up to six sections each, random
        // coefficients including cancelling ones): every call ends within n (n - 1) / 2 restarts,
        // returns a reordering of the new list and leaves finite histories.
        std::mt19937 random (29);
        std::uniform_int_distribution<int> count (0, 6), order (1, 2), pick (0, 4);
        std::uniform_real_distribution<double> value (-1, 1);

        std::vector<std::unique_ptr<TBaseFilter<double>>> sections;

        auto makeSection = [&] (int sectionOrder) -> TBaseFilter<double>*
        {
            if (sectionOrder == 1)
                sections.push_back (std::make_unique<TBilinearFilterExtended<double>>());
            else
                sections.push_back (std::make_unique<TBiquadraticFilter<double>>());

            auto* s = sections.back().get();
            const double choices[] = { 0.0, 0.5, -0.5, 1.0, value (random) };

            for (int i = 0; i <= s->order; ++i)
            {
                s->digitalNumerator[i] = choices[pick (random)];
                s->digitalDenominator[i] = i == 0 ? 1.0 : choices[pick (random)];
            }

            for (int i = 0; i <= 2; ++i)
            {
                s->inputHistory[i] = value (random);
                s->outputHistory[i] = value (random);
            }

            return s;
        };

        for (int trial = 0; trial < 20000; ++trial)
        {
            sections.clear();
            const int oldCount = count (random), newCount = count (random);
            std::vector<TBaseFilter<double>*> oldList, newList;

            for (int i = 0; i < oldCount; ++i)
                oldList.push_back (makeSection (order (random)));

            for (int i = 0; i < newCount; ++i)
                newList.push_back (makeSection (order (random)));

            const auto before = newList;
            const int32 restarts = Wrapper6::transferHistories (oldList.data(), oldCount, newList.data(), newCount);

            ASSERT_LE (restarts, newCount * (newCount - 1) / 2) << "trial " << trial;
            ASSERT_TRUE (std::is_permutation (newList.begin(), newList.end(), before.begin())) << "trial " << trial;

            for (auto* s : newList)
                for (int i = 1; i <= 2; ++i)
                    ASSERT_TRUE (std::isfinite (s->inputHistory[i]) && std::isfinite (s->outputHistory[i])) << "trial " << trial;
        }
    }

    //==============================================================================
    // The audio path end to end.

    /** A random stable prototype of order 6: real poles and conjugate pairs between 20 rad/s and
        200 krad/s, and up to six zeros (some at 0). */
    void randomSet (std::mt19937& random, std::vector<long double>& numerator, std::vector<long double>& denominator)
    {
        std::uniform_real_distribution<double> logModulus (std::log (20.0), std::log (2e5));
        std::uniform_real_distribution<double> unit (0, 1);

        auto roots = [&] (int n, bool zeros)
        {
            std::vector<Complex> r;

            while (int (r.size()) < n)
            {
                const long double m = std::exp (logModulus (random));

                if (zeros && unit (random) < 0.2)
                    r.push_back (0);
                else if (int (r.size()) + 2 <= n && unit (random) < 0.5)
                {
                    r.push_back (std::polar (m, 3.14159265358979L - 0.05L - 1.45L * unit (random)));
                    r.push_back (std::conj (r.back()));
                }
                else
                    r.push_back (Complex (zeros && unit (random) < 0.3 ? m : -m));
            }

            return r;
        };

        const int poles = 1 + int (unit (random) * 6);
        denominator = polynomialFromRoots (roots (poles, false));
        numerator = polynomialFromRoots (roots (int (unit (random) * (poles + 1)), true), denominator[0] * (unit (random) < 0.2 ? -1 : 1));

        // Circuit prototypes come with a unit constant term in the denominator.
        const long double d0 = denominator[0];

        for (auto& v : denominator)
            v /= d0;

        for (auto& v : numerator)
            v /= d0;
    }

    TEST (FilterFactorizerWrapper, RandomPublicationsStayFiniteAndRespectThePools)
    {
        std::mt19937 random (31);
        std::vector<long double> numerator, denominator;
        randomSet (random, numerator, denominator);
        auto wrapper = wrapPrototype<double, 6> (numerator, denominator, Settings(), 176400.0f);
        std::uniform_int_distribution<int> samples (1, 600);
        std::uniform_real_distribution<double> noise (-1, 1);

        for (int publication = 0; publication < 400; ++publication)
        {
            randomSet (random, numerator, denominator);
            publishPrototype (*wrapper, numerator, denominator);

            const int n = samples (random);

            for (int k = 0; k < n; ++k)
            {
                const double y = wrapper->processSample (noise (random));
                ASSERT_TRUE (std::isfinite (y)) << "publication " << publication;
            }

            int orders = 0;

            for (int32 i = 0; i < wrapper->getActiveCount(); ++i)
                orders += wrapper->getActiveSection (i).order;

            ASSERT_LE (wrapper->getActiveCount(), 6);
            ASSERT_LE (orders, 6);
        }
    }

    TEST (FilterFactorizerWrapper, ControlAndAudioPathsOnTheirOwnThreads)
    {
        // The control thread moves the control as fast as it can while the audio thread plays;
        // every set taken is a whole one (a torn set would give a wrong or non-finite cascade).
        auto wrapper = makeWrapper<double, 6> (176400.0f, toneStack6, 0.0f);
        std::atomic<bool> done { false };

        std::thread control ([&]
        {
            for (int i = 0; i < 3000; ++i)
                wrapper->setParameter (0, float (i % 100) / 100.0f);

            done = true;
        });

        bool finite = true;
        int n = 0;

        while (! done.load() || n < 20000)
        {
            finite = finite && std::isfinite (wrapper->processSample (std::sin (0.01 * n)));
            ++n;
        }

        control.join();
        EXPECT_TRUE (finite);
        EXPECT_LE (wrapper->getActiveCount(), 6);
    }

    TEST (FilterFactorizerWrapper, AudioPathAllocatesNothing)
    {
        // Refactorisation (root finding, grouping, section design, history transfer), the
        // crossfade and block processing, on a sixth-order double and a fourth-order float
        // wrapper.
        auto wrapper = makeWrapper<double, 6> (176400.0f, toneStack6, 0.0f);
        auto speaker = makeWrapper<float, 4> (44100.0f, resonance4, 0.0f);
        std::vector<float> block (256, 0.25f);
        double y = 0;

        for (const float control : { 0.05f, 1.0f, 0.4f })
        {
            wrapper->setParameter (0, control);
            speaker->setParameter (0, control);

            EXPECT_NO_ALLOCATION (y = wrapper->processSample (0.5));
            EXPECT_NO_ALLOCATION (for (int n = 0; n < 2000; ++n) y += wrapper->processSample (0.5));
            EXPECT_NO_ALLOCATION (for (int b = 0; b < 4; ++b) speaker->process (block.data(), block.data(), int32 (block.size())));
            EXPECT_NO_ALLOCATION (wrapper->reset());
        }

        EXPECT_TRUE (std::isfinite (y));
    }

    TEST (FilterFactorizerWrapper, SilentTailEndsAtZeroWithoutFlushToZero)
    {
        // The rounding of the direct-form-I sections used to keep their output histories cycling
        // among subnormal values for good, every sample of a silent tail on the slow path.
        auto perSample = makeWrapper<double, 6> (44100.0f, moderate6, 0.0f);
        auto perBlock = makeWrapper<double, 6> (44100.0f, moderate6, 0.0f);
        auto narrow = makeWrapper<float, 6> (44100.0f, moderate6, 0.0f);
        std::vector<double> block (512, 0.0);
        std::vector<float> blockF (512, 0.0f);
        block[0] = 1.0;
        blockF[0] = 1.0f;

        EXPECT_NO_ALLOCATION (
            perSample->processSample (1.0);

            for (int n = 1; n < 400000; ++n)
                perSample->processSample (0.0);

            for (int b = 0; b < 800; ++b)
            {
                perBlock->process (block.data(), block.data(), int32 (block.size()));
                narrow->process (blockF.data(), blockF.data(), int32 (blockF.size()));
                std::fill (block.begin(), block.end(), 0.0);
                std::fill (blockF.begin(), blockF.end(), 0.0f);
            });

        for (const auto* wrapper : { perSample.get(), perBlock.get() })
            for (int32 i = 0; i < wrapper->getActiveCount(); ++i)
                for (int k = 1; k <= 2; ++k)
                    EXPECT_EQ (wrapper->getActiveSection (i).outputHistory[k], 0.0) << "section " << i;

        for (int32 i = 0; i < narrow->getActiveCount(); ++i)
            for (int k = 1; k <= 2; ++k)
                EXPECT_EQ (narrow->getActiveSection (i).outputHistory[k], 0.0f) << "section " << i;
    }

#if defined (__SSE__) || defined (__x86_64__)
    TEST (FilterFactorizerWrapper, SilentTailSettlesAtTheUnderflowFloorWithFlushToZero)
    {
        // As for the direct form: with flush-to-zero the cascade's tail neither grows nor
        // computes with subnormal numbers.
        const unsigned int saved = _mm_getcsr();
        _mm_setcsr (saved | 0x8040);

        auto wrapper = makeWrapper<double, 6> (44100.0f, moderate6, 0.0f);
        wrapper->processSample (1.0);
        double tail = 0;

        for (int n = 1; n < 400000; ++n)
        {
            const double y = wrapper->processSample (0.0);

            if (n >= 399000)
                tail = std::max (tail, std::abs (y));
        }

        _mm_setcsr (saved);

        EXPECT_LE (tail, 1e6 * std::numeric_limits<double>::min());

        for (int32 i = 0; i < wrapper->getActiveCount(); ++i)
            for (int k = 1; k <= 2; ++k)
                EXPECT_NE (std::fpclassify (wrapper->getActiveSection (i).outputHistory[k]), FP_SUBNORMAL);
    }
#endif
}
