/*
 * Tests a five-control tone stack of order 6, from its component values up to the sections it runs
 * in. Control positions become resistors and capacitors through circuitFor, these become the
 * analog numerator and denominator, and both steps are compared with reference numbers and
 * closed-form coefficient rows. The analog arrays run in ascending powers of s, so entry 0 is the
 * constant term. The later tests hand the filter to the section wrapper and check how poles and
 * zeros are paired, that the cascade equals the prototype, and which control moves start a
 * crossfade.
 */
#include "dsp/amps/Peavey5150/Peavey5150TonestackLead.h"
#include "dsp/filters/CircuitFilterFactorizers.h"
#include "dsp/filters/PolynomialRoots.h"

#include "tests/dsp/amps/CircuitFilterTesting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <vector>

using namespace Vantor;
using namespace Vantor::CircuitFilterTesting;

namespace
{
    using ToneStack = Peavey5150TonestackLead;

    // Values go to parameters 0, 1, 2 and so on in list order, so a shorter list leaves the
    // remaining controls as the constructor set them.
    std::unique_ptr<ToneStack> toneStack (std::initializer_list<float> controls, double rs = 0.0)
    {
        auto filter = std::make_unique<ToneStack> (rs, 44100.0f);
        int32 i = 0;

        for (const float c : controls)
            filter->setParameter (i++, c, true);

        return filter;
    }

    TEST (Peavey5150TonestackLead, CircuitValuesOfTheControls)
    {
        const float middle[] = { 0.5f, 0.5f, 0.5f, 0.5f, 0.5f };
        // At the middle the taper gives 0.5 / (5.5 - 4.5 * 0.5) = 0.5 / 3.25 = 0.153846 of the
        // travel: 153846.16 is that share of 1 Mohm and 846153.84 the rest.
        const auto c = ToneStack::circuitFor (middle, 0.0);
        EXPECT_NEAR (c.Rb, 153846.16, 0.01);
        EXPECT_NEAR (c.Rv1, 143790.85, 0.01);
        EXPECT_NEAR (c.Rv2, 846153.84, 0.01);
        EXPECT_EQ (c.Rm1 + c.Rm2, 51000.0);
        EXPECT_EQ (c.Rt1 + c.Rt2, 240000.0);
        EXPECT_EQ (c.Rd, 470000.0);
        // The source resistance is added in series: 470000 + 1234.5 = 471234.5.
        EXPECT_EQ (ToneStack::circuitFor (middle, 1234.5).Rd, 471234.5);

        struct Case { float control; double Rb, Cs; };
        // The ends stop at 0.005 and 0.995 of the travel, so the top is 0.995 * 1 Mohm = 995000.
        // The capacitances follow 470 pF * (0.5 + position): 470 * 1.495 = 702.65 pF and 470 *
        // 0.505 = 237.35 pF.
        const Case cases[] { { 1.0f, 995000.0, 702.65e-12 }, { 0.5f, 153846.16, 470e-12 }, { 0.0f, 5000.0, 237.35e-12 } };

        for (const auto& k : cases)
        {
            const float controls[] = { k.control, 0.5f, k.control, 0.5f, 0.5f };
            const auto v = ToneStack::circuitFor (controls, 0.0);
            EXPECT_NEAR (v.Rb, k.Rb, 0.01) << k.control;
            EXPECT_NEAR (v.Cs, k.Cs, 1e-17) << k.control;
        }

        // Every control value lands inside the pot's travel, a NaN included.
        const float nan = std::numeric_limits<float>::quiet_NaN();
        const float odd[] = { nan, nan, nan, nan, nan };
        const auto n = ToneStack::circuitFor (odd, 0.0);

        for (const double v : { n.Rb, n.Rm1, n.Rm2, n.Cs, n.Rt1, n.Rt2, n.Rv1, n.Rv2 })
            EXPECT_TRUE (std::isfinite (v) && v > 0);
    }

    TEST (Peavey5150TonestackLead, CheckRowsOfTheDerivation)
    {
        // The second set uses five different values, so two controls swapped on the way to the
        // coefficients would show, which equal settings could hide.
        for (const auto& controls : { std::vector<float> { 0.5f, 0.5f, 0.5f, 0.5f, 0.5f }, std::vector<float> { 0.1f, 0.9f, 0.3f, 0.7f, 0.2f } })
        {
            ToneStack filter (2500.0, 44100.0f);

            for (int32 i = 0; i < 5; ++i)
                filter.setParameter (i, controls[size_t (i)], true);

            const auto c = ToneStack::circuitFor (filter.parameters, 2500.0);
            const double k0 = 263501.04600016;
            const double d0 = k0 * (c.Rd + 33000.01) * ((c.Rt1 + c.Rb + c.Rv2 + c.Rv1) * (47000.01 + c.Rm1 + c.Rm2) + 47000.01 * (c.Rm1 + c.Rm2));
            const double n2 = c.Rv1 * (7716925.79079874 * (2 * c.Rm1 + c.Rb + c.Rm2) + 350769354127216.0 * c.Cs * (c.Rt1 + c.Rm1 + c.Rb + c.Rm2)
                                       + 164.18987550851 * c.Rb * (c.Rm1 + c.Rm2) + 7463176159.47775 * c.Cs * (c.Rt1 + c.Rb) * (c.Rm1 + c.Rm2));

            // Relative 1e-12: the row's constants carry 15 digits.
            EXPECT_NEAR (filter.analogDenominator[0] / d0, 1.0, 1e-12);
            EXPECT_NEAR (filter.analogNumerator[2] / n2, 1.0, 1e-12);
        }
    }

    TEST (Peavey5150TonestackLead, MagnitudeResponses)
    {
        struct Case { const char* name; std::vector<float> controls; double dB[4]; };

        // dB at 100 Hz, 500 Hz, 1 kHz and 5 kHz with Rs = 0, to 3 decimals.
        const Case cases[]
        {
            { "all 0.5", { 0.5f, 0.5f, 0.5f, 0.5f, 0.5f }, { -48.316, -55.779, -54.887, -51.723 } },
            { "all 0", { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f }, { -86.561, -90.078, -93.971, -105.243 } },
            { "all 1", { 1.0f, 1.0f, 1.0f, 1.0f, 1.0f }, { -31.888, -37.365, -34.111, -30.810 } },
            { "mids 0", { 0.5f, 0.0f, 0.5f, 0.5f, 0.5f }, { -48.469, -62.028, -61.929, -55.140 } },
            { "mids 1", { 0.5f, 1.0f, 0.5f, 0.5f, 0.5f }, { -47.749, -54.411, -53.851, -51.112 } },
            { "mid shift 0", { 0.5f, 0.5f, 0.0f, 0.5f, 0.5f }, { -48.372, -56.428, -57.037, -52.408 } },
            { "mid shift 1", { 0.5f, 0.5f, 1.0f, 0.5f, 0.5f }, { -48.249, -54.853, -53.536, -51.569 } },
        };

        const long double frequencies[] = { 100, 500, 1000, 5000 };

        for (const auto& c : cases)
        {
            ToneStack filter (0.0, 44100.0f);

            for (int32 i = 0; i < 5; ++i)
                filter.setParameter (i, c.controls[size_t (i)], true);

            for (int f = 0; f < 4; ++f)
            {
                const auto h = analogResponse (filter.analogNumerator, filter.analogDenominator, 6, 2 * pi * frequencies[f]);
                // The tolerance is half a unit of the table's third decimal, plus 1e-9 for values
                // that sit right on the edge.
                EXPECT_NEAR (double (decibels (h)), c.dB[f], 0.0005 + 1e-9) << c.name << " at " << double (frequencies[f]) << " Hz";
            }
        }
    }

    TEST (Peavey5150TonestackLead, NoDCAndFirstOrderRollOff)
    {
        // The numerator's s^0, s^1 and s^6 entries are exactly 0 at every setting (the section
        // wrapper needs two roots at exactly 0), the denominator keeps degree 6.
        const float grid[] = { 0.0f, 0.5f, 1.0f, std::numeric_limits<float>::quiet_NaN() };

        // Three loops over four values give 64 combinations. The fourth control mirrors the first
        // and the fifth repeats the second; 1 - NaN stays NaN.
        for (const float a : grid)
            for (const float b : grid)
                for (const float c : grid)
                {
                    auto filter = toneStack ({ a, b, c, 1.0f - a, b }, 48672.566);
                    EXPECT_EQ (filter->analogNumerator[0], 0.0);
                    EXPECT_EQ (filter->analogNumerator[1], 0.0);
                    EXPECT_EQ (filter->analogNumerator[6], 0.0);
                    // Degree 5 over degree 6 leaves one pole more than there are zeros, which is
                    // the 20 dB per decade measured below.
                    EXPECT_GT (filter->analogNumerator[5], 0.0);
                    EXPECT_GT (filter->analogDenominator[6], 0.0);
                }

        // H(0) = 0; above the top pole (3.4e6 rad/s) one decade costs 20 dB.
        auto filter = toneStack ({ 0.5f, 0.5f, 0.5f, 0.5f, 0.5f });
        EXPECT_EQ (std::abs (analogResponse (filter->analogNumerator, filter->analogDenominator, 6, 0.0L)), 0.0L);
        // 1e9 is about 300 times the top pole, far enough up for the slope to settle within the
        // 0.01 dB allowed.
        const long double high = decibels (analogResponse (filter->analogNumerator, filter->analogDenominator, 6, 1e9L));
        const long double higher = decibels (analogResponse (filter->analogNumerator, filter->analogDenominator, 6, 1e10L));
        EXPECT_NEAR (double (high - higher), 20.0, 0.01);

        // Below the lowest pole (1.16 rad/s) the two zeros at 0 rise by 40 dB per decade.
        const long double low = decibels (analogResponse (filter->analogNumerator, filter->analogDenominator, 6, 0.001L));
        const long double lower = decibels (analogResponse (filter->analogNumerator, filter->analogDenominator, 6, 0.0001L));
        EXPECT_NEAR (double (low - lower), 40.0, 0.01);
    }

    /** Root moduli of the filter's analog denominator, ascending. */
    std::vector<double> poleModuli (const ParametricIIRFilter<double, 6, 5, TDFII, 0>& filter)
    {
        double c[7], roots[12];
        std::copy (filter.analogDenominator, filter.analogDenominator + 7, c);
        // Dividing all coefficients by the constant term leaves the roots where they are and
        // brings entry 0 to 1. This needs a constant term other than 0, that is, no pole at 0.
        const double scale = c[0];

        for (auto& v : c)
            v /= scale;

        EXPECT_EQ (findPolynomialRoots (c, roots, 6), 6);
        std::vector<double> moduli;

        for (int i = 0; i < 6; ++i)
            moduli.push_back (std::hypot (roots[2 * i], roots[2 * i + 1]));

        // Sorting makes the result independent of the order the root finder returns, so entry i
        // before a control move can be compared with entry i after it.
        std::sort (moduli.begin(), moduli.end());
        return moduli;
    }

    TEST (Peavey5150TonestackLead, SectionsOfTheWorkedCase)
    {
        auto wrapper = makeCircuitFactorizer (std::make_unique<ToneStack> (0.0, 44100.0f));

        // Zeros 0, 0, -2127.66, -2734.97 +- 1600.3j; poles -1.1612, -161.976, -797.531, -1578.57,
        // -8879.77, -3.364e6 rad/s (6 digits: relative 1e-5), paired in pole order.
        const int32 pairing[] = { 0, 1, 2, 3, 4, -1 };

        // Entry i is the zero that goes with pole i. Five zeros face six poles, so the fastest
        // pole gets -1 and stands without a zero.
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ (wrapper->getPairing (i), pairing[i]) << i;

        ASSERT_EQ (wrapper->getActiveCount(), 5);

        // A factor is listed in ascending powers with leading coefficient 1, so a pole at -1.1612
        // reads { 1.1612, 1 }. In section 3 the poles -1578.57 and -8879.77 multiply to s^2 +
        // 10458.34 s + 1.40173e7.
        struct Factor { int section; bool numerator; std::vector<double> monic; };
        const Factor factors[]
        {
            { 0, true, { 0, 1 } },          { 0, false, { 1.1612, 1 } },
            { 1, true, { 0, 1 } },          { 1, false, { 161.976, 1 } },
            { 2, true, { 2127.66, 1 } },    { 2, false, { 797.531, 1 } },
            { 3, true, { 2734.97 * 2734.97 + 1600.3 * 1600.3, 2 * 2734.97, 1 } },
            { 3, false, { 1578.57 * 8879.77, 1578.57 + 8879.77, 1 } },
            { 4, true, { 1 } },             { 4, false, { 3.364e6, 1 } },
        };

        for (const auto& f : factors)
        {
            const auto& section = wrapper->getActiveSection (f.section);
            const double* c = f.numerator ? section.analogNumerator : section.analogDenominator;
            const int top = int (f.monic.size()) - 1;
            ASSERT_EQ (section.order, f.section == 3 ? 2 : 1);

            for (int i = 0; i <= top; ++i)
            {
                // Dividing by the leading coefficient removes the section's gain, so just the root
                // positions are compared.
                const double value = c[i] / c[top];

                // A relative error can't be formed against 0, so zeros at the origin have to match
                // exactly. Elsewhere 2e-5 leaves room for products of two constants that are each
                // rounded to 6 digits.
                if (f.monic[size_t (i)] == 0)
                    EXPECT_EQ (value, 0.0) << "section " << f.section;
                else
                    EXPECT_NEAR (value / f.monic[size_t (i)], 1.0, 2e-5) << "section " << f.section << (f.numerator ? " numerator " : " denominator ") << i;
            }
        }

        // The cascade is the prototype: at prewarped frequencies to 1e-9 of the peak, at the
        // construction rate and after a change to the oversampled rate.
        for (const float fs : { 44100.0f, 176400.0f })
        {
            wrapper->setSampleRate (fs);
            // A sample runs before the active sections are read, and the rate change must not have
            // left a crossfade running by then.
            wrapper->processSample (0.0);
            EXPECT_FALSE (wrapper->isCrossfading());

            const auto& filter = wrapper->getFilter();
            long double peak = 0, worst = 0;

            for (int i = 1; i < 200; ++i)
            {
                // Log-spaced from just above 1e-4 pi to about 0.955 pi; pi itself is left out
                // because tan (w / 2) grows without bound there. At i = 100, w is 0.01 pi, or
                // 220.5 Hz at 44.1 kHz.
                const long double w = pi * std::pow (10.0L, -4.0L + 4.0L * i / 200.0L);
                Complex cascade (1);

                for (int32 s = 0; s < wrapper->getActiveCount(); ++s)
                {
                    const auto& section = wrapper->getActiveSection (s);
                    cascade *= digitalResponse (section.digitalNumerator, section.digitalDenominator, section.order, w);
                }

                // The bilinear transform maps the digital frequency w to the analog frequency 2 fs
                // tan (w / 2), so evaluating the prototype there takes the warping out of the
                // comparison.
                const Complex analog = analogResponse (filter.analogNumerator, filter.analogDenominator, 6, 2.0L * fs * std::tan (w / 2));
                peak = std::max (peak, std::abs (analog));
                worst = std::max (worst, std::abs (cascade - analog));
            }

            EXPECT_LE (double (worst / peak), 1e-9) << fs;
        }
    }

    TEST (Peavey5150TonestackLead, ControlMovesInsideTheSectionWrapper)
    {
        // From the worked case: small moves switch at once, with the states carried over; treble
        // +0.1 moves a pole by about 1132 rad/s and volume +0.01 the top pole by about 87000 rad/s,
        // past the 1000 rad/s threshold: both crossfade.
        struct Case { const char* name; int32 control; float value; bool crossfades; double largestMove; };
        const Case cases[]
        {
            { "Lead Bass", ToneStack::bass, 0.6f, false, -1 },
            { "Lead Mids", ToneStack::mids, 0.6f, false, -1 },
            { "Lead Mid Shift", ToneStack::midShift, 0.6f, false, -1 },
            { "Lead Treble", ToneStack::treble, 0.6f, true, 1132 },
            { "Lead Volume", ToneStack::volume, 0.51f, true, 87000 },
        };

        for (const auto& c : cases)
        {
            auto wrapper = makeCircuitFactorizer (std::make_unique<ToneStack> (0.0, 176400.0f));
            const auto before = poleModuli (wrapper->getFilter());

            // Fills the filter states with a running sine, so the control move happens under
            // signal and not from silence.
            for (int n = 0; n < 1000; ++n)
                wrapper->processSample (std::sin (0.02 * n));

            wrapper->setParameter (c.control, c.value);
            const auto after = poleModuli (wrapper->getFilter());
            double largest = 0;

            for (size_t i = 0; i < 6; ++i)
                largest = std::max (largest, std::abs (after[i] - before[i]));

            // The sine goes on at n = 1000 without a jump. The crossfade flag is read after this
            // sample, since the new setting has to reach the processing side first.
            const double y = wrapper->processSample (std::sin (0.02 * 1000));
            EXPECT_TRUE (std::isfinite (y));
            EXPECT_EQ (wrapper->isCrossfading(), c.crossfades) << c.name;

            if (c.crossfades)
                EXPECT_NEAR (largest / c.largestMove, 1.0, 0.02) << c.name << ": " << largest;
            else
                EXPECT_LT (largest, 1000.0) << c.name;

            // Still the same layout: four first-order sections and one second-order section.
            ASSERT_EQ (wrapper->getActiveCount(), 5) << c.name;
            EXPECT_EQ (wrapper->getActiveSection (3).order, 2) << c.name;

            // Setting the same value again publishes nothing.
            wrapper->setParameter (c.control, c.value);
            EXPECT_FALSE (wrapper->getCoefficientHandOver().update()) << c.name;
        }
    }
}
