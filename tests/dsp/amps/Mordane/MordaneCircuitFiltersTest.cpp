// The networks of the JFET distortion pedal: pot laws, the circuit facts each network must show,
// stable prototypes over the whole travel of the controls and the source resistances the stages
// can present, and digital filters that are the bilinear transform of the prototypes.

#include "dsp/amps/Mordane/MordaneCircuitFilters.h"
#include "dsp/filters/CircuitFilterFactorizers.h"

#include "tests/dsp/amps/CircuitFilterTesting.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace Vantor;
using namespace Vantor::CircuitFilterTesting;

namespace
{
    // From no source resistance to well above a JFET stage's drain resistor.
    const double sourceResistances[] = { 0.0, 100.0, 3300.0, 10000.0, 50000.0 };
    const float controlGrid[] = { 0.0f, 0.25f, 0.5f, 0.75f, 1.0f };

    std::unique_ptr<MordaneTonestack> tonestackAt (const float (&controls)[6], double rs = 3000.0)
    {
        auto t = std::make_unique<MordaneTonestack> (rs, 44100.0f);

        for (int32 i = 0; i < 6; ++i)
            t->setParameter (i, controls[i], false);

        t->recomputeCoefficients();
        return t;
    }

    TEST (MordaneCircuitFilters, PotLaws)
    {
        // Bass: 0.2 p up to the middle, then 0.1 + 1.8 (p - 0.5), clamped; the others linear and
        // clamped; single precision throughout.
        struct Case { float control; double bass, linear; };
        const Case cases[]
        {
            { 0.0f, double (0.005f), double (0.005f) },
            { 0.25f, double (0.05f), 0.25 },
            { 0.5f, double (0.1f), 0.5 },
            { 1.0f, double (0.995f), double (0.995f) },
        };

        for (const auto& c : cases)
        {
            const float controls[6] = { c.control, c.control, c.control, c.control, c.control, 0.0f };
            const auto p = MordaneTonestack::potsFor (controls);
            EXPECT_EQ (p.B, c.bass) << c.control;
            EXPECT_EQ (p.L, c.linear) << c.control;
            EXPECT_EQ (p.H, c.linear) << c.control;
            EXPECT_EQ (p.T, c.linear) << c.control;
            EXPECT_EQ (p.V, c.linear) << c.control;
        }

        // Shape: the small capacitor below the middle, the large one from the middle up.
        struct Shape { float control; double farads; };
        for (const auto& s : { Shape { 0.0f, 250e-12 }, Shape { 0.49f, 250e-12 }, Shape { 0.5f, 580e-12 }, Shape { 1.0f, 580e-12 } })
        {
            const float controls[6] = { 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, s.control };
            EXPECT_NEAR (MordaneTonestack::potsFor (controls).shapeCapacitance(), s.farads, 1e-24) << s.control;
        }

        // The gain pot: x / (5.5 - 4.5 x), clamped.
        EXPECT_EQ (MordaneInterstage12::potFor (0.0f), double (0.005f));
        EXPECT_NEAR (MordaneInterstage12::potFor (0.5f), 0.15384616, 1e-7);
        EXPECT_EQ (MordaneInterstage12::potFor (1.0f), double (0.995f));
    }

    TEST (MordaneCircuitFilters, ShapeSwitchesTheToneStackAtTheMiddle)
    {
        const auto below = tonestackAt ({ 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.49f });
        const auto at = tonestackAt ({ 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f });
        const auto low = tonestackAt ({ 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.0f });
        const auto high = tonestackAt ({ 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 1.0f });

        for (int k = 0; k <= 6; ++k)
        {
            EXPECT_EQ (below->analogDenominator[k], low->analogDenominator[k]) << k;
            EXPECT_EQ (at->analogDenominator[k], high->analogDenominator[k]) << k;
        }

        EXPECT_NE (at->analogDenominator[1], below->analogDenominator[1]);
    }

    TEST (MordaneCircuitFilters, VolumeScalesOnlyTheNumerator)
    {
        // V runs from 0.005 to 0.995: at volume 0 the output is 0.005 / 0.995 of full volume, and
        // not silent.
        for (const float shape : { 0.0f, 1.0f })
        {
            const auto quiet = tonestackAt ({ 0.3f, 0.6f, 0.2f, 0.8f, 0.0f, shape });
            const auto loud = tonestackAt ({ 0.3f, 0.6f, 0.2f, 0.8f, 1.0f, shape });
            const double ratio = double (0.005f) / double (0.995f);

            for (int k = 0; k <= 6; ++k)
            {
                EXPECT_EQ (quiet->analogDenominator[k], loud->analogDenominator[k]) << k;
                EXPECT_NEAR (quiet->analogNumerator[k], loud->analogNumerator[k] * ratio, 1e-14 * std::abs (loud->analogNumerator[k])) << k;
            }

            EXPECT_GT (quiet->analogNumerator[2], 0.0);
        }
    }

    TEST (MordaneCircuitFilters, DCPathsAndOrders)
    {
        // The input network passes DC as the divider 1 Mohm against the source.
        for (const double rs : { 0.0, 5000.0, 50000.0 })
        {
            MordaneInputFilter input (rs, 44100.0f);
            EXPECT_DOUBLE_EQ (input.analogNumerator[0] / input.analogDenominator[0], 1e6 / (1e6 + rs)) << rs;

            const double* b = input.digitalNumerator;
            const double* a = input.digitalDenominator;
            EXPECT_NEAR ((b[0] + b[1]) / (a[0] + a[1]), 1e6 / (1e6 + rs), 1e-12) << rs;
        }

        // The coupling networks and the tone stack block DC.
        MordaneInterstage12 first (3000.0, 44100.0f);
        MordaneInterstage23 second (3000.0, 44100.0f);
        MordaneInterstage34 third (3000.0, 44100.0f);
        MordaneTonestack tonestack (3000.0, 44100.0f);
        EXPECT_EQ (first.analogNumerator[0], 0.0);
        EXPECT_EQ (second.analogNumerator[0], 0.0);
        EXPECT_EQ (third.analogNumerator[0], 0.0);
        EXPECT_EQ (tonestack.analogNumerator[0], 0.0);
        EXPECT_EQ (tonestack.analogNumerator[1], 0.0);

        // The sixth-order terms of the tone stack are never written.
        EXPECT_EQ (tonestack.analogNumerator[6], 0.0);
        EXPECT_EQ (tonestack.analogDenominator[6], 0.0);
        EXPECT_GT (tonestack.analogDenominator[5], 0.0);

        // Without a source resistance the first and third coupling networks lose their s^3 term.
        MordaneInterstage12 firstWithoutSource (0.0, 44100.0f);
        MordaneInterstage34 thirdWithoutSource (0.0, 44100.0f);
        EXPECT_EQ (firstWithoutSource.analogDenominator[3], 0.0);
        EXPECT_EQ (thirdWithoutSource.analogDenominator[3], 0.0);
        EXPECT_GT (first.analogDenominator[3], 0.0);
        EXPECT_GT (third.analogDenominator[3], 0.0);
    }

    TEST (MordaneCircuitFilters, GainPotRaisesTheCoupledSignal)
    {
        // Mid-band gain of the first coupling network (at 1 kHz) grows with the gain pot.
        double previous = 0.0;

        for (const float g : controlGrid)
        {
            MordaneInterstage12 f (3000.0, 44100.0f);
            f.setParameter (MordaneInterstage12::gain, g, true);
            const double magnitude = double (std::abs (analogResponse (f.analogNumerator, f.analogDenominator, 3, 2.0L * pi * 1000.0L)));
            EXPECT_GT (magnitude, previous) << g;
            previous = magnitude;
        }
    }

    TEST (MordaneCircuitFilters, EveryPoleInTheLeftHalfPlane)
    {
        for (const double rs : sourceResistances)
        {
            EXPECT_TRUE (allRootsInLeftHalfPlane (MordaneInputFilter (rs, 44100.0f).analogDenominator, 1)) << rs;
            EXPECT_TRUE (allRootsInLeftHalfPlane (MordaneInterstage23 (rs, 44100.0f).analogDenominator, 2)) << rs;
            EXPECT_TRUE (allRootsInLeftHalfPlane (MordaneInterstage34 (rs, 44100.0f).analogDenominator, 3)) << rs;

            for (const float g : controlGrid)
            {
                MordaneInterstage12 f (rs, 44100.0f);
                f.setParameter (0, g, true);
                EXPECT_TRUE (allRootsInLeftHalfPlane (f.analogDenominator, 3)) << rs << " gain " << g;
            }

            int failures = 0;
            MordaneTonestack t (rs, 44100.0f);

            for (const float b : controlGrid)
                for (const float l : controlGrid)
                    for (const float h : controlGrid)
                        for (const float tr : controlGrid)
                            for (const float v : { 0.0f, 1.0f })
                                for (const float shape : { 0.0f, 1.0f })
                                {
                                    const float controls[6] = { b, l, h, tr, v, shape };

                                    for (int32 i = 0; i < 6; ++i)
                                        t.setParameter (i, controls[i], false);

                                    t.recomputeCoefficients();

                                    if (! allRootsInLeftHalfPlane (t.analogDenominator, 6) && ++failures <= 3)
                                        ADD_FAILURE() << "tone stack at Rs " << rs << ": " << b << " " << l << " " << h << " " << tr << " " << v << " " << shape;
                                }
        }
    }

    TEST (MordaneCircuitFilters, DigitalFiltersAreTheBilinearTransform)
    {
        // The fixed networks and the gain network run as direct forms: relative deviation from
        // the prototype at prewarped frequencies (20 Hz to 20 kHz, floored at 1e-6 of the peak),
        // 1e-7 at 44.1 kHz and 1e-5 at 176.4 kHz, where the poles crowd towards z = 1.
        for (const float fs : { 44100.0f, 176400.0f })
        {
            const double tolerance = fs > 100000.0f ? 1e-5 : 1e-7;
            MordaneInputFilter input (5000.0, fs);
            MordaneInterstage23 second (3000.0, fs);
            MordaneInterstage34 third (3000.0, fs);
            EXPECT_LE (worstPrewarpedDeviation (input.analogNumerator, input.analogDenominator, input.digitalNumerator, input.digitalDenominator, 1, fs), tolerance);
            EXPECT_LE (worstPrewarpedDeviation (second.analogNumerator, second.analogDenominator, second.digitalNumerator, second.digitalDenominator, 2, fs), tolerance);
            EXPECT_LE (worstPrewarpedDeviation (third.analogNumerator, third.analogDenominator, third.digitalNumerator, third.digitalDenominator, 3, fs), tolerance);

            for (const float g : { 0.0f, 0.5f, 1.0f })
            {
                MordaneInterstage12 first (3000.0, fs);
                first.setParameter (0, g, true);
                EXPECT_LE (worstPrewarpedDeviation (first.analogNumerator, first.analogDenominator, first.digitalNumerator, first.digitalDenominator, 3, fs), tolerance) << g;
            }
        }
    }

    TEST (MordaneCircuitFilters, ToneStackSectionsFollowThePrototype)
    {
        // The pedal runs the tone stack (fifth order in a sixth-order frame) as sections: the
        // cascade equals the prototype at prewarped frequencies to 1e-9 of the peak, at both
        // shapes and control ends, after a change to the oversampled rate.
        for (const float setting : { 0.0f, 0.5f, 1.0f })
        {
            auto wrapper = makeCircuitFactorizer (std::make_unique<MordaneTonestack> (3000.0, 44100.0f));

            for (int32 i = 0; i < 6; ++i)
                wrapper->setParameter (i, setting);

            wrapper->setSampleRate (176400.0f);
            EXPECT_TRUE (std::isfinite (wrapper->processSample (1.0)));

            const auto& filter = wrapper->getFilter();
            long double peak = 0, worst = 0;

            for (int i = 0; i <= 60; ++i)
            {
                const long double w = 2.0L * pi * 20.0L * std::pow (1000.0L, i / 60.0L) / 176400.0L;
                Complex cascade (1);

                for (int32 k = 0; k < wrapper->getActiveCount(); ++k)
                {
                    const auto& section = wrapper->getActiveSection (k);
                    cascade *= digitalResponse (section.digitalNumerator, section.digitalDenominator, section.order, w);
                }

                const Complex analog = analogResponse (filter.analogNumerator, filter.analogDenominator, 6, 2.0L * 176400.0L * std::tan (w / 2));
                peak = std::max (peak, std::abs (analog));
                worst = std::max (worst, std::abs (cascade - analog));
            }

            EXPECT_LE (double (worst / peak), 1e-9) << setting;
        }
    }
}
