/*
 * Checks the gain, first-order and second-order sections against fixed texts, tabulated peak
 * gains, a hand-written recursion and the transfer function evaluated in long double. Coefficients
 * come in as an analog prototype, loaded by setAnalog and made digital by discretise, or are
 * written straight into the digital arrays where the transform is not under test. Samples then run
 * through the input and output histories, which a section keeps between calls, so measurements
 * start from a new or reset section.
 */
#include "dsp/filters/BilinearTransform.h"
#include "dsp/filters/TBilinearFilter.h"
#include "dsp/filters/TBiquadraticFilter.h"
#include "dsp/filters/TZeroOrderFilter.h"

#include "FilterTestHelpers.h"
#include "support/AllocationChecker.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace Vantor;
using namespace Vantor::FilterTesting;

namespace
{
    // Coefficients ascend in powers of s, so { 2000, 0.5 } means 2000 + 0.5 s. Both lists need at
    // least order + 1 values, because the indexing has no bounds check. The digital arrays stay as
    // they were until discretise runs.
    template <typename Section>
    void setAnalog (Section& section, std::vector<double> numerator, std::vector<double> denominator)
    {
        using T = std::remove_reference_t<decltype (section.analogNumerator[0])>;

        for (int i = 0; i <= section.order; ++i)
        {
            section.analogNumerator[i] = T (numerator[size_t (i)]);
            section.analogDenominator[i] = T (denominator[size_t (i)]);
        }
    }

    template <typename Section>
    void discretise (Section& section, float fs)
    {
        // The transform takes denominators before numerators, and the analog pair before the
        // digital one. All four arrays have the same element type, so the compiler would not
        // notice a swap.
        bilinearTransform (fs, section.analogDenominator, section.analogNumerator,
                           section.digitalDenominator, section.digitalNumerator, section.order);
    }

    TEST (FilterSections, TransferFunctionTexts)
    {
        TBilinearFilterExtended<double> first;
        first.digitalNumerator[0] = 0.5;
        first.digitalNumerator[1] = 0.5;
        first.digitalDenominator[0] = 1.0;
        first.digitalDenominator[1] = 0.0;

        const std::string pad (20, ' ');
        // The padding equals the 20 characters of "Digital Filter TF = ". The rule is as long as
        // the longer polynomial: 24 characters for the numerator here, against 17 for the
        // denominator. A zero coefficient prints as a bare 0, the others with six decimals.
        EXPECT_EQ (first.getDigitalTransferFunctionText().toByteString(),
                   "\n" + pad + "0.500000 + 0.500000*z^-1\n"
                   "Digital Filter TF = " + std::string (24, '-') + "\n"
                   + pad + "1.000000 + 0*z^-1\n");

        // Analog: "*s" without an exponent, "*s^2" with one; the gain text follows the rule.
        TBiquadraticFilter<float> second;
        setAnalog (second, { 2, 0.25, 1 }, { 1, 0.5, 0.125 });
        const std::string pad2 (19, ' ');
        EXPECT_EQ (second.getAnalogTransferFunctionText (String ("3")).toByteString(),
                   "\n" + pad2 + "2.000000 + 0.250000*s + 1.000000*s^2\n"
                   "Analog Filter TF = " + std::string (36, '-') + " Gain = 3\n"
                   + pad2 + "1.000000 + 0.500000*s + 0.125000*s^2\n");

        // Without a gain text the rule stands alone; the sections' own form prints the peak gain.
        TFilterCoefficients<double> bare (1);
        // The numerator's s coefficient is not set here and prints as 0, so a new coefficient set
        // starts at zero there. The denominator is now the longer line and sets the rule to 21
        // characters.
        bare.analogNumerator[0] = 1.0;
        bare.analogDenominator[0] = 1.0;
        bare.analogDenominator[1] = 1e-3;
        EXPECT_EQ (bare.getAnalogTransferFunctionText().toByteString(),
                   "\n" + pad2 + "1.000000 + 0*s\n"
                   "Analog Filter TF = " + std::string (21, '-') + "\n"
                   + pad2 + "1.000000 + 0.001000*s\n");

        TBilinearFilterExtended<double> withGain;
        // (s - 3) / (s + 1) has gain -3 at DC and 1 at high frequency; the larger magnitude wins
        // and keeps its sign.
        setAnalog (withGain, { -3, 1 }, { 1, 1 });
        EXPECT_NE (withGain.getAnalogTransferFunctionText().toByteString().find (" Gain = -3.000000\n"), std::string::npos);
    }

    // One analog prototype with the peak gain it must report. The lists ascend in powers of s and
    // hold order + 1 values; the order also picks the section class in the test.
    struct PeakGainCase
    {
        const char* name;
        int order;
        std::vector<double> numerator, denominator;
        double expected;
    };

    // Tolerance 1e-12 relative: the roots come from closed forms.
    const std::vector<PeakGainCase> peakGainCases
    {
        { "first order, DC gain larger", 1, { 2, 0 }, { 1, 1 }, 2 },
        { "first order keeps the sign", 1, { -3, 1 }, { 1, 1 }, -3 },
        { "first order, high-frequency gain larger", 1, { 1, 5 }, { 1, 1 }, 5 },
        { "second order, constant numerator: n0 / d0", 2, { 6, 0, 0 }, { 3, 1, 1 }, 2 },
        { "second order, zeros -10 and -20 over poles -1 and -2", 2, { 200, 30, 1 }, { 2, 3, 1 }, 100 },
        { "second order, linear numerator", 2, { 10, 1, 0 }, { 2, 3, 1 }, 10 },
        { "second order, zeros inside the poles count as 1", 2, { 0.02, 0.3, 1 }, { 2, 3, 1 }, 1 },
        { "second order, complex pairs", 2, { 25, 6, 1 }, { 1, 1, 1 }, 25 },
    };

    // Two of the expected values worked out from the roots: zeros at -10 and -20 over poles at -1
    // and -2 give 10 * 20 / (1 * 2) = 100, and the complex pairs give the ratio of their squared
    // moduli, 25 / 1 = 25.
    TEST (FilterSections, PeakGains)
    {
        for (const auto& c : peakGainCases)
        {
            SCOPED_TRACE (c.name);

            if (c.order == 1)
            {
                TBilinearFilterExtended<double> section;
                setAnalog (section, c.numerator, c.denominator);
                EXPECT_NEAR (section.getPeakGain(), c.expected, 1e-12 * std::abs (c.expected));
            }
            else
            {
                TBiquadraticFilter<double> section;
                setAnalog (section, c.numerator, c.denominator);
                EXPECT_NEAR (section.getPeakGain(), c.expected, 1e-12 * std::abs (c.expected));

                TBiquadraticFilter<float> single;
                setAnalog (single, c.numerator, c.denominator);
                EXPECT_NEAR (single.getPeakGain(), float (c.expected), 1e-5f * float (std::abs (c.expected)));

                // Called on the audio thread by the section wrapper.
                EXPECT_NO_ALLOCATION ((void) section.getPeakGain());
            }
        }

        // For the gain section the peak gain is the digital numerator itself, sign included, so
        // nothing analog is set.
        TZeroOrderFilter<double> gain;
        gain.digitalNumerator[0] = -0.25;
        EXPECT_EQ (gain.getPeakGain(), -0.25);
    }

    template <typename T>
    class FilterSectionsTyped : public ::testing::Test {};

    using SampleTypes = ::testing::Types<float, double>;
    TYPED_TEST_SUITE (FilterSectionsTyped, SampleTypes);

    TYPED_TEST (FilterSectionsTyped, ProcessingMatchesTheDigitalResponse)
    {
        using T = TypeParam;

        // Sections discretised from analog prototypes; their steady-state sine response must be
        // the digital transfer function's. Sines of a whole number of periods over the measured
        // length make the correlation exact up to rounding. Tolerance relative to the expected
        // magnitude: 1e-6 in double, 1e-4 in float.
        const double tolerance = std::is_same_v<T, float> ? 1e-4 : 1e-6;
        const float fs = 48000.0f;
        // The first 4000 samples are dropped so that the transient dies out. The slowest poles,
        // those of the second-order section with real part -600 rad/s, shrink it by about e^-50 in
        // that time. With 24000 measured samples at 48 kHz, p periods make a sine of 2p Hz, so the
        // sines run from 80 Hz to 18 kHz.
        const int settle = 4000, length = 24000;

        TBilinearFilterExtended<T> first;
        setAnalog (first, { 2000, 0.5 }, { 3000, 1 });
        discretise (first, fs);

        TBiquadraticFilter<T> second;
        setAnalog (second, { 4e6, 300, 1 }, { 9e6, 1200, 1 });
        discretise (second, fs);

        for (const int periods : { 40, 800, 4000, 9000 })
        {
            const double w = 2.0 * 3.141592653589793 * periods / length;

            for (int which = 0; which < 2; ++which)
            {
                // The cast gives both branches of the conditional one common type, the base class.
                TBaseFilter<T>& section = which == 0 ? static_cast<TBaseFilter<T>&> (first) : second;
                section.resetHistory();
                long double re = 0, im = 0;

                for (int n = 0; n < settle + length; ++n)
                {
                    const T y = section.processSample (T (std::sin (w * n)));

                    if (n >= settle)
                    {
                        // For an output A sin (wn + p), the two sums over whole periods are (A L /
                        // 2) cos p and (A L / 2) sin p, with L the length. The root of their
                        // summed squares times 2 / L is A, whatever the phase.
                        re += (long double) y * std::sin (w * n);
                        im += (long double) y * std::cos (w * n);
                    }
                }

                const double measured = double (2.0L * std::sqrt (re * re + im * im) / length);
                const double expected = double (std::abs (digitalResponse (section.digitalNumerator, section.digitalDenominator, section.order, w)));
                EXPECT_NEAR (measured, expected, tolerance * expected) << "w " << w << " section " << which;

                // The closed-form magnitude of each section, linear and in decibels.
                EXPECT_NEAR (double (section.getMagnitudeResponse (T (w), false)), expected, tolerance * expected)
                    << "w " << w << " section " << which;
                // The decibel bound is absolute: a relative error of 1e-4, the float tolerance, is
                // about 0.00087 dB and still fits under 1e-3.
                EXPECT_NEAR (double (section.getMagnitudeResponse (T (w), true)), 20 * std::log10 (expected), 1e-3)
                    << "w " << w << " section " << which;
            }
        }
    }

    TEST (FilterSections, MagnitudeAtDcAndGainSection)
    {
        TBilinearFilterExtended<double> first;
        first.digitalNumerator[0] = 0.3;
        first.digitalNumerator[1] = -0.1;
        first.digitalDenominator[0] = 1.0;
        first.digitalDenominator[1] = -0.6;
        // At w = 0 every power of z^-1 is 1, so the response is the ratio of the coefficient sums:
        // 0.2 / 0.4 = 0.5 here, and 0.25 / 0.3 for the second-order section below.
        EXPECT_NEAR (first.getMagnitudeResponse (0.0, false), std::abs (0.3 - 0.1) / std::abs (1 - 0.6), 1e-14);

        TBiquadraticFilter<double> second;
        const double b[] = { 0.2, 0.1, -0.05 }, a[] = { 1.0, -1.2, 0.5 };

        for (int i = 0; i < 3; ++i)
        {
            second.digitalNumerator[i] = b[i];
            second.digitalDenominator[i] = a[i];
        }

        EXPECT_NEAR (second.getMagnitudeResponse (0.0, false), std::abs (0.2 + 0.1 - 0.05) / std::abs (1 - 1.2 + 0.5), 1e-14);

        // A zero of the response gives no NaN in decibels.
        TBiquadraticFilter<double> notch;
        // 1 + z^-2 vanishes at w = pi / 2, where z^-2 is -1. The logarithm may then meet zero or a
        // rounding remainder; minus infinity would pass the check, NaN does not.
        const double bn[] = { 1.0, 0.0, 1.0 };

        for (int i = 0; i < 3; ++i)
        {
            notch.digitalNumerator[i] = bn[i];
            notch.digitalDenominator[i] = a[i];
        }

        EXPECT_FALSE (std::isnan (notch.getMagnitudeResponse (1.5707963267948966, true)));

        TZeroOrderFilter<double> gain;
        gain.digitalNumerator[0] = 2.5;
        // The planted 7.0 must neither enter the output nor be overwritten: a gain section works
        // without its history.
        gain.inputHistory[0] = 7.0;
        EXPECT_EQ (gain.processSample (2.0), 5.0);
        EXPECT_EQ (gain.getMagnitudeResponse (0.3, false), 0.0);
        EXPECT_EQ (gain.inputHistory[0], 7.0);

        double block[] = { 1, -2, 4 };
        gain.processBlock (block, block, 3);
        EXPECT_EQ (std::vector<double> (block, block + 3), (std::vector<double> { 2.5, -5, 10 }));
    }

    TEST (FilterSections, DirectFormOneRecursionAndHistories)
    {
        TBiquadraticFilter<double> second;
        const double b[] = { 0.2, 0.1, -0.05 }, a[] = { 1.0, -1.2, 0.5 };

        for (int i = 0; i < 3; ++i)
        {
            second.digitalNumerator[i] = b[i];
            second.digitalDenominator[i] = a[i];
        }

        // y[n] = b0 x[n] + b1 x[n-1] + b2 x[n-2] - a1 y[n-1] - a2 y[n-2], from rest.
        const std::vector<double> x = Testing::whiteNoise<double> (200, 5);
        std::vector<double> y (200);

        for (size_t n = 0; n < x.size(); ++n)
        {
            const double x1 = n >= 1 ? x[n - 1] : 0, x2 = n >= 2 ? x[n - 2] : 0;
            const double y1 = n >= 1 ? y[n - 1] : 0, y2 = n >= 2 ? y[n - 2] : 0;
            y[n] = b[0] * x[n] + b[1] * x1 + b[2] * x2 - a[1] * y1 - a[2] * y2;
            // Equality is exact, so the reference has to round as the section does; regrouping the
            // terms on either side could change the last bit and fail the test.
            EXPECT_EQ (second.processSample (x[n]), y[n]);
        }

        // Index 1 holds the newest past sample and index 2 the one before it.
        EXPECT_EQ (second.inputHistory[1], x[199]);
        EXPECT_EQ (second.inputHistory[2], x[198]);
        EXPECT_EQ (second.outputHistory[1], y[199]);
        EXPECT_EQ (second.outputHistory[2], y[198]);

        // A first-order section keeps two past samples too.
        TBilinearFilterExtended<double> first;
        first.digitalNumerator[0] = 0.5;
        first.digitalNumerator[1] = 0.25;
        first.digitalDenominator[1] = -0.5;
        double y0 = 0, y1 = 0;
        // First sample: 0.5 * 1 = 0.5. Second: 0.5 * 2 + 0.25 * 1 + 0.5 * 0.5 = 1.5, where the
        // denominator's -0.5 is subtracted and so adds.
        EXPECT_NO_ALLOCATION (y0 = first.processSample (1.0), y1 = first.processSample (2.0));
        EXPECT_EQ (y0, 0.5);
        EXPECT_EQ (y1, 0.5 * 2.0 + 0.25 * 1.0 + 0.5 * 0.5);
        EXPECT_EQ (first.inputHistory[2], 1.0);
        EXPECT_EQ (first.outputHistory[2], y0);

        // processBlock gives what processSample gives, in place.
        TBiquadraticFilter<double> twin;

        for (int i = 0; i < 3; ++i)
        {
            twin.digitalNumerator[i] = b[i];
            twin.digitalDenominator[i] = a[i];
        }

        std::vector<double> block (x);
        EXPECT_NO_ALLOCATION (twin.processBlock (block.data(), block.data(), int32 (block.size())));

        // Unlike the exact check above, this bound leaves the block loop room to round
        // differently.
        for (size_t n = 0; n < x.size(); ++n)
            EXPECT_NEAR (block[n], y[n], 1e-12);

        second.resetHistory();
        EXPECT_EQ (second.inputHistory[1], 0.0);
        EXPECT_EQ (second.outputHistory[2], 0.0);

        second.clearCoefficients();
        EXPECT_EQ (second.digitalNumerator[0], 0.0);
        EXPECT_EQ (second.digitalDenominator[2], 0.0);
    }

    TEST (FilterSections, CopyHistoryContinuesTheOtherSection)
    {
        TBiquadraticFilter<double> a, b;
        setAnalog (a, { 4e6, 300, 1 }, { 9e6, 1200, 1 });
        setAnalog (b, { 4e6, 300, 1 }, { 9e6, 1200, 1 });
        discretise (a, 44100.0f);
        discretise (b, 44100.0f);

        for (int n = 0; n < 50; ++n)
            a.processSample (std::sin (0.1 * n));

        b.copyHistory (a);

        for (int n = 50; n < 150; ++n)
        {
            const double x = std::sin (0.1 * n);
            EXPECT_EQ (a.processSample (x), b.processSample (x));
        }

        // A shorter history (a gain section's) is copied as far as it reaches.
        TZeroOrderFilter<double> gain;
        gain.inputHistory[0] = 3.0;
        // b still carries samples from the run above; the zeros show that entries beyond the
        // shorter history are cleared and not left behind.
        b.copyHistory (gain);
        EXPECT_EQ (b.inputHistory[0], 3.0);
        EXPECT_EQ (b.inputHistory[1], 0.0);
        EXPECT_EQ (b.outputHistory[2], 0.0);
    }
}
