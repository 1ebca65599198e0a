#include "dsp/filters/CircuitFilterFactorizers.h"

#include "FilterTestHelpers.h"
#include "StandInCircuitFilters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <set>
#include <type_traits>
#include <vector>

using namespace Vantor;
using namespace Vantor::FilterTesting;

namespace
{
    static_assert (SixthOrderCircuitFactorizer<5>::firstOrderPoolSize == 12 && SixthOrderCircuitFactorizer<5>::secondOrderPoolSize == 6);
    static_assert (ThirdOrderCircuitFactorizer::firstOrderPoolSize == 6 && ThirdOrderCircuitFactorizer::secondOrderPoolSize == 2);

    template <int N, int P>
    auto makeStandIn (typename StandInCircuitFilter<N, P>::Design design, float control = 0.5f, float fs = 44100.0f)
    {
        return makeCircuitFactorizer (std::make_unique<StandInCircuitFilter<N, P>> (fs, design, control));
    }

    /** Runs an impulse through the wrapper and compares it with F's own response, relative to
        its peak: F's prototype discretised by the same transform and run through its direct form,
        both in long double. F's double direct form is no reference at order 6: its coefficients
        lose up to 1e-6 of the response to rounding (the reason the cascade exists), so it is
        compared at that tolerance only. */
    template <typename Wrapper>
    double impulseMismatch (Wrapper& wrapper, int length)
    {
        auto& filter = wrapper.getFilter();
        constexpr int n = std::remove_reference_t<decltype (filter)>::order;
        const float fs = filter.getSampleRate();

        long double analogNumerator[n + 1], analogDenominator[n + 1], b[n + 1], a[n + 1];

        for (int i = 0; i <= n; ++i)
        {
            analogNumerator[i] = filter.analogNumerator[i];
            analogDenominator[i] = filter.analogDenominator[i];
        }

        bilinearTransformN<long double> (fs, analogDenominator, analogNumerator, a, b, n);

        std::vector<long double> exact (size_t (length), 0.0L);
        std::vector<double> direct (size_t (length), 0.0);
        filter.getImpulseResponse (direct.data(), length, fs);
        long double peak = 0;

        for (int k = 0; k < length; ++k)
        {
            long double y = k <= n ? b[k] : 0.0L;

            for (int j = 1; j <= n && j <= k; ++j)
                y -= a[j] * exact[size_t (k - j)];

            exact[size_t (k)] = y;
            peak = std::max (peak, std::abs (y));
        }

        double worst = 0;

        for (int k = 0; k < length; ++k)
        {
            const double y = wrapper.processSample (k == 0 ? 1.0 : 0.0);
            worst = std::max (worst, double (std::abs (y - exact[size_t (k)]) / peak));
            EXPECT_NEAR (y, direct[size_t (k)], 1e-6 * double (peak)) << k;
        }

        return worst;
    }

    template <typename Wrapper>
    std::vector<int> sectionOrders (const Wrapper& wrapper)
    {
        std::vector<int> orders;

        for (int32 i = 0; i < wrapper.getActiveCount(); ++i)
            orders.push_back (wrapper.getActiveSection (i).order);

        return orders;
    }

    TEST (CircuitFilterFactorizers, RightAfterConstructionTheCascadeIsTheFiltersOwnResponse)
    {
        // Relative to the peak of the impulse response: 1e-9 over 8192 samples.
        struct Case
        {
            const char* name;
            std::function<double()> mismatch;
            std::vector<int> orders;
        };

        const std::vector<Case> cases
        {
            { "worked tone stack, order 6", [] { auto w = makeStandIn<6, 5> (workedToneStack); return impulseMismatch (*w, 8192); },
              { 1, 1, 1, 2, 1 } },
            { "three pole pairs, order 6", [] { auto w = makeStandIn<6, 2> (switchingPoles6, 0.2f); return impulseMismatch (*w, 8192); },
              { 2, 2, 2 } },
            { "six real poles, order 6", [] { auto w = makeStandIn<6, 2> (switchingPoles6, 0.7f); return impulseMismatch (*w, 8192); },
              { 1, 1, 1, 1, 1, 1 } },
            { "tone stack, order 3", [] { auto w = makeStandIn<3, 2> (toneStack3); return impulseMismatch (*w, 8192); },
              { 1, 2 } },
            { "tone stack, order 3, at 176.4 kHz", [] { auto w = makeStandIn<3, 2> (toneStack3, 0.5f, 176400.0f); return impulseMismatch (*w, 8192); },
              { 1, 2 } },
        };

        for (const auto& c : cases)
            EXPECT_LE (c.mismatch(), 1e-9) << c.name;

        EXPECT_EQ (sectionOrders (*makeStandIn<6, 5> (workedToneStack)), cases[0].orders);
        EXPECT_EQ (sectionOrders (*makeStandIn<6, 2> (switchingPoles6, 0.2f)), cases[1].orders);
        EXPECT_EQ (sectionOrders (*makeStandIn<6, 2> (switchingPoles6, 0.7f)), cases[2].orders);
        EXPECT_EQ (sectionOrders (*makeStandIn<3, 2> (toneStack3)), cases[3].orders);
    }

    TEST (CircuitFilterFactorizers, WorkedToneStackPairsInPoleOrder)
    {
        auto wrapper = makeStandIn<6, 5> (workedToneStack);

        // The zeros at 0 with the two smallest poles, -2127.66 with -797.531, the complex pair with
        // -1578.57 and -8879.77 in one second-order section; the largest pole alone.
        const int32 expectedPairing[] = { 0, 1, 2, 3, 4, -1 };

        for (int i = 0; i < 6; ++i)
            EXPECT_EQ (wrapper->getPairing (i), expectedPairing[i]) << i;

        // Monic factors, relative 1e-9.
        struct Factor { int section; bool numerator; std::vector<double> coefficients; };
        const std::vector<Factor> factors
        {
            { 0, true, { 0, 1 } },                  { 0, false, { 1.1612, 1 } },
            { 1, true, { 0, 1 } },                  { 1, false, { 161.976, 1 } },
            { 2, true, { 2127.66, 1 } },            { 2, false, { 797.531, 1 } },
            { 3, true, { 2734.97 * 2734.97 + 1600.3 * 1600.3, 2 * 2734.97, 1 } },
            { 3, false, { 1578.57 * 8879.77, 1578.57 + 8879.77, 1 } },
            { 4, true, { 1 } },                     { 4, false, { 3.364e6, 1 } },
        };

        for (const auto& f : factors)
        {
            const auto& section = wrapper->getActiveSection (f.section);
            const double* c = f.numerator ? section.analogNumerator : section.analogDenominator;
            const int top = int (f.coefficients.size()) - 1;

            ASSERT_LE (top, section.order);

            for (int i = top + 1; i <= section.order; ++i)
                EXPECT_EQ (c[i], 0.0) << "section " << f.section;

            for (int i = 0; i <= top; ++i)
                EXPECT_NEAR (c[i] / c[top], f.coefficients[size_t (i)], 1e-9 * std::max (1.0, f.coefficients[size_t (i)]))
                    << "section " << f.section << (f.numerator ? " numerator " : " denominator ") << i;
        }
    }

    TEST (CircuitFilterFactorizers, PoolsHoldTheOldAndTheNewCascadeAtOnce)
    {
        // Every switch here crossfades (the poles move by far more than 1000 rad/s), so both
        // cascades run side by side from distinct pool objects.
        const auto distinct = [] (const auto& wrapper, int order)
        {
            std::set<const void*> objects;

            for (int32 i = 0; i < wrapper.getActiveCount(); ++i)
                if (wrapper.getActiveSection (i).order == order)
                    objects.insert (&wrapper.getActiveSection (i));

            for (int32 i = 0; i < wrapper.getStandbyCount(); ++i)
                if (wrapper.getStandbySection (i).order == order)
                    objects.insert (&wrapper.getStandbySection (i));

            return int (objects.size());
        };

        auto real = makeStandIn<6, 2> (switchingPoles6, 0.7f);
        real->setParameter (1, 0.9f);
        real->processSample (1.0);
        ASSERT_TRUE (real->isCrossfading());
        EXPECT_EQ (distinct (*real, 1), 12);

        auto pairs = makeStandIn<6, 2> (switchingPoles6, 0.2f);
        pairs->setParameter (1, 0.9f);
        pairs->processSample (1.0);
        ASSERT_TRUE (pairs->isCrossfading());
        EXPECT_EQ (distinct (*pairs, 2), 6);

        // From pairs to real poles and back, each crossfade running to its end.
        for (const float layout : { 0.8f, 0.1f, 0.9f })
        {
            while (pairs->isCrossfading())
                pairs->processSample (0.5);

            pairs->setParameter (0, layout);
            pairs->processSample (0.5);
            EXPECT_TRUE (pairs->isCrossfading());
            EXPECT_EQ (pairs->getActiveCount() + pairs->getStandbyCount(), 9);
            EXPECT_TRUE (std::isfinite (pairs->processSample (0.5)));
        }

        auto third = makeStandIn<3, 2> (toneStack3);
        third->setParameter (1, 1.0f);
        third->processSample (1.0);
        ASSERT_TRUE (third->isCrossfading());
        EXPECT_EQ (distinct (*third, 1), 2);
        EXPECT_EQ (distinct (*third, 2), 2);
    }

    TEST (CircuitFilterFactorizers, CrossfadeLastsTenMillisecondsAtEveryRate)
    {
        auto wrapper = makeStandIn<6, 2> (switchingPoles6, 0.7f);
        EXPECT_EQ (wrapper->getCrossfadeLength(), 441);

        wrapper->setSampleRate (176400.0f);
        EXPECT_EQ (wrapper->getCrossfadeLength(), 1764);

        // The unchanged prototype at the new rate: no crossfade, the sections of a wrapper built
        // at that rate.
        wrapper->processSample (0.0);
        EXPECT_FALSE (wrapper->isCrossfading());
        auto reference = makeStandIn<6, 2> (switchingPoles6, 0.7f, 176400.0f);
        ASSERT_EQ (wrapper->getActiveCount(), reference->getActiveCount());

        for (int32 i = 0; i < wrapper->getActiveCount(); ++i)
            for (int k = 0; k <= wrapper->getActiveSection (i).order; ++k)
                EXPECT_EQ (wrapper->getActiveSection (i).digitalDenominator[k], reference->getActiveSection (i).digitalDenominator[k]);

        wrapper->setSampleRate (352800.0f);
        EXPECT_EQ (wrapper->getCrossfadeLength(), 3528);

        auto third = makeStandIn<3, 2> (toneStack3);
        third->setSampleRate (352800.0f);
        EXPECT_EQ (third->getCrossfadeLength(), 3528);

        // A far move at 176.4 kHz crossfades over 1765 samples (the running sum of 1 / 1764 falls
        // just short of 1 after 1764 steps), the first one the old cascade's output alone.
        auto fast = makeStandIn<3, 2> (toneStack3, 0.5f, 176400.0f);
        auto old = makeStandIn<3, 2> (toneStack3, 0.5f, 176400.0f);

        for (int n = 0; n < 100; ++n)
            EXPECT_EQ (fast->processSample (std::sin (0.01 * n)), old->processSample (std::sin (0.01 * n)));

        fast->setParameter (1, 1.0f);
        EXPECT_EQ (fast->processSample (0.3), old->processSample (0.3));
        int samples = 1;

        while (fast->isCrossfading())
        {
            fast->processSample (0.3);
            ++samples;
        }

        EXPECT_EQ (samples, 1765);
    }

    TEST (CircuitFilterFactorizers, OnlyAChangedCoefficientSetIsPublished)
    {
        auto wrapper = makeStandIn<6, 5> (workedToneStack);
        auto& handOver = wrapper->getCoefficientHandOver();
        EXPECT_FALSE (handOver.update());

        // Controls 2 to 4 of the stand-in change no coefficient; the same value of control 0 none
        // either.
        wrapper->setParameter (2, 0.9f);
        wrapper->setParameter (4, 0.0f);
        wrapper->setParameter (0, 0.5f);
        EXPECT_FALSE (handOver.update());

        wrapper->setParameter (1, 0.6f);
        EXPECT_TRUE (handOver.update());
        EXPECT_EQ (handOver.get().numerator[5], wrapper->getFilter().analogNumerator[5]);

        auto third = makeStandIn<3, 2> (toneStack3);
        third->setParameter (0, 0.5f);
        EXPECT_FALSE (third->getCoefficientHandOver().update());
        third->setParameter (0, 0.51f);
        EXPECT_TRUE (third->getCoefficientHandOver().update());
    }

    TEST (CircuitFilterFactorizers, SmallMovesSwitchAtOnceAndContinueTheOutput)
    {
        // Control 0 moves one pole by 10 rad/s, the gain control moves no root: both switch within
        // one sample without a crossfade, the histories carried over, so the output continues
        // without a step: the change between neighbouring samples stays that of a steady sine.
        for (const int control : { 0, 1 })
        {
            auto wrapper = makeStandIn<6, 5> (workedToneStack);
            double previous = 0, largestStep = 0;

            for (int n = 0; n < 4000; ++n)
            {
                if (n == 2000)
                    wrapper->setParameter (control, 0.6f);

                const double y = wrapper->processSample (std::sin (2 * 3.14159265358979 * 1000 * n / 44100.0));
                EXPECT_FALSE (wrapper->isCrossfading());

                if (n > 1000)
                    largestStep = std::max (largestStep, std::abs (y - previous));

                previous = y;
            }

            auto reference = makeStandIn<6, 5> (workedToneStack);
            double steadyStep = 0;
            previous = 0;

            for (int n = 0; n < 2000; ++n)
            {
                const double y = reference->processSample (std::sin (2 * 3.14159265358979 * 1000 * n / 44100.0));

                if (n > 1000)
                    steadyStep = std::max (steadyStep, std::abs (y - previous));

                previous = y;
            }

            EXPECT_LE (largestStep, 1.15 * steadyStep) << "control " << control;
        }
    }
}
