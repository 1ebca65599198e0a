/*
 * Tests four circuit networks of an amplifier model: input filter, interstage coupling, tone stack
 * and linearized power amp. Each is built from a source resistance and a few controls, and its
 * analog coefficients, in ascending powers of s, are checked for DC gain, direction of the
 * controls, blocking of DC and stable poles. The pot helpers are checked on their own, since their
 * limits keep the networks passing signal at the knob ends. The last test runs two of the networks
 * through the section wrapper and compares the cascade with the analog prototype.
 */
#include "dsp/amps/VoxAC30/VoxAC30CircuitFilters.h"
#include "dsp/filters/CircuitFilterFactorizers.h"
#include "tests/dsp/amps/CircuitFilterTesting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace Vantor
{
    using namespace CircuitFilterTesting;

    namespace
    {
        // Output resistances of the stages that drive the networks in the model.
        constexpr double pairOutputResistance = 48672.566;
        constexpr double followerOutputResistance = 1738.78;

        // Takes the frequency in hertz and reads the analog arrays, so the result is the
        // prototype's response without the warping of the digital filter.
        template <typename F>
        long double magnitudeAt (const F& f, double hz)
        {
            return std::abs (analogResponse (f.analogNumerator, f.analogDenominator, F::order, 2.0L * pi * hz));
        }

        template <typename F>
        std::unique_ptr<F> build (double rs, std::initializer_list<float> controls)
        {
            // Controls are set in parameter order; an empty list keeps the constructor's settings.
            auto f = std::make_unique<F> (rs, 44100.0f);
            int32 i = 0;

            for (const float v : controls)
                f->setParameter (i++, v, true);

            return f;
        }
    }

    TEST (VoxAC30CircuitFilters, InputSelectorPicksTheJackAtOneHalf)
    {
        // The shunt and series resistors show in the DC gain Rg / (Rs + Ri + Rg) (the valve's
        // input impedance is capacitive); 0.49 and 0.5 fall on different jacks.
        struct Case
        {
            float selector;
            double ri, rg;
        };

        // With 5000 ohm of source resistance the DC gain is 68000 / 141000 = 0.4823 below one half
        // and 1000000 / 1039000 = 0.9625 from one half up. A NaN must land on the same jack as 0.
        for (const Case c : { Case { 0.0f, 68000.0, 68000.0 }, Case { 0.49f, 68000.0, 68000.0 },
                              Case { 0.5f, 34000.0, 1000000.0 }, Case { 1.0f, 34000.0, 1000000.0 },
                              Case { std::numeric_limits<float>::quiet_NaN(), 68000.0, 68000.0 } })
        {
            const auto f = build<VoxAC30InputFilterTopBoost> (5000.0, { c.selector });
            const auto connection = VoxAC30InputFilterTopBoost::connectionFor (c.selector);

            EXPECT_EQ (connection.seriesResistance, c.ri) << c.selector;
            EXPECT_EQ (connection.shuntResistance, c.rg) << c.selector;
            EXPECT_NEAR (f->analogNumerator[0] / f->analogDenominator[0], c.rg / (5000.0 + c.ri + c.rg), 1e-15) << c.selector;
            // The numerator's constant term is the shunt resistance times one fixed factor, the
            // same for both jacks.
            EXPECT_NEAR (f->analogNumerator[0] / c.rg, 366777.77777777778, 1e-8) << c.selector;
        }

        // The Miller capacitance of the first valve rolls off the top through either jack.
        for (const float selector : { 0.0f, 1.0f })
        {
            const auto f = build<VoxAC30InputFilterTopBoost> (5000.0, { selector });
            // The two bounds hold the loss at 20 kHz, relative to 100 Hz, between about 0.9 dB and
            // 3.1 dB.
            EXPECT_LT (magnitudeAt (*f, 20000.0) / magnitudeAt (*f, 100.0), 0.9L) << selector;
            EXPECT_GT (magnitudeAt (*f, 20000.0) / magnitudeAt (*f, 100.0), 0.7L) << selector;
        }
    }

    TEST (VoxAC30CircuitFilters, KnobEndsKeepThePotsOffTheirStops)
    {
        EXPECT_FLOAT_EQ (float (VoxAC30Interstage12TopBoost::wiperFor (0.0f)), 0.005f);
        EXPECT_FLOAT_EQ (float (VoxAC30Interstage12TopBoost::wiperFor (1.0f)), 0.995f);
        // The divisor is the taper's 5.5 - 4.5 * 0.5 = 3.25. The division is done in single
        // precision and widened afterwards, which the exact comparison depends on.
        EXPECT_EQ (VoxAC30Interstage12TopBoost::wiperFor (0.5f), double (0.5f / 3.25f));

        const auto low = VoxAC30TonestackTopBoost::potsFor (0.0f, 0.0f);
        const auto high = VoxAC30TonestackTopBoost::potsFor (1.0f, 1.0f);
        EXPECT_EQ (float (low.b), 0.005f);
        EXPECT_EQ (float (low.t), 0.005f);
        EXPECT_EQ (float (high.b), 0.995f);
        EXPECT_EQ (float (high.t), 0.995f);
        // With the position at 0.995 the resistance is 10000 + 5000, so the expected value is
        // close to 1 / 15000. It uses double (0.995f) because the limit is a float, and a plain
        // 0.995 would differ by more than the comparison allows.
        EXPECT_DOUBLE_EQ (high.g, 1.0 / (10000.0 + 1000000.0 * (1.0 - double (0.995f))));

        const auto powerLow = VoxAC30LinearizedPowerAmp::potsFor (0.0f, 0.0f);
        const auto powerHigh = VoxAC30LinearizedPowerAmp::potsFor (1.0f, 1.0f);
        EXPECT_EQ (float (powerLow.v), 0.005f);
        EXPECT_EQ (float (powerLow.c), 0.005f);
        EXPECT_EQ (float (powerHigh.v), 0.995f);
        EXPECT_EQ (float (powerHigh.c), 0.995f);

        // At the ends no numerator vanishes: each network still passes signal.
        for (const float end : { 0.0f, 1.0f })
        {
            EXPECT_GT (magnitudeAt (*build<VoxAC30Interstage12TopBoost> (pairOutputResistance, { end }), 1000.0), 1e-5L) << end;
            EXPECT_GT (magnitudeAt (*build<VoxAC30TonestackTopBoost> (followerOutputResistance, { end, end }), 1000.0), 1e-3L) << end;
            EXPECT_GT (magnitudeAt (*build<VoxAC30LinearizedPowerAmp> (0.0, { end, end }), 1000.0), 1e-2L) << end;
        }
    }

    TEST (VoxAC30CircuitFilters, ControlsMoveTheResponseTheWayTheirNamesSay)
    {
        // A ratio of two frequencies cancels the overall level, so it shows the tilt alone: more
        // bass raises it, more treble lowers it, and more cut raises it by taking away highs.
        const auto lowToHigh = [] (const auto& f) { return magnitudeAt (f, 100.0) / magnitudeAt (f, 10000.0); };

        // The start values let the first step pass: 0 lies below any rising quantity, and 1e30
        // lies above the falling treble ratio.
        long double previousGain = 0, previousBass = 0, previousTreble = 1e30L, previousVolume = 0, previousCut = 0;

        // Each control is swept in five steps with the other one held at 0.5, and each step has to
        // change the response strictly, so a dead zone between two steps would fail.
        for (const float v : { 0.0f, 0.25f, 0.5f, 0.75f, 1.0f })
        {
            const long double gain = magnitudeAt (*build<VoxAC30Interstage12TopBoost> (pairOutputResistance, { v }), 1000.0);
            const long double bass = lowToHigh (*build<VoxAC30TonestackTopBoost> (followerOutputResistance, { v, 0.5f }));
            const long double treble = lowToHigh (*build<VoxAC30TonestackTopBoost> (followerOutputResistance, { 0.5f, v }));
            const long double volume = magnitudeAt (*build<VoxAC30LinearizedPowerAmp> (0.0, { v, 0.5f }), 1000.0);
            const long double cut = lowToHigh (*build<VoxAC30LinearizedPowerAmp> (0.0, { 0.5f, v }));

            EXPECT_GT (gain, previousGain) << v;
            EXPECT_GT (bass, previousBass) << v;
            EXPECT_LT (treble, previousTreble) << v;
            EXPECT_GT (volume, previousVolume) << v;
            EXPECT_GT (cut, previousCut) << v;

            previousGain = gain;
            previousBass = bass;
            previousTreble = treble;
            previousVolume = volume;
            previousCut = cut;
        }
    }

    TEST (VoxAC30CircuitFilters, CouplingNetworksBlockDC)
    {
        const float nan = std::numeric_limits<float>::quiet_NaN();

        for (const float v : { 0.0f, 0.3f, 0.5f, 1.0f, nan })
        {
            // The constant term has to be exactly 0 and not merely small, since it alone sets the
            // response at s = 0. For the NaN entry 1 - v is NaN as well, so both controls are
            // covered.
            EXPECT_EQ (build<VoxAC30Interstage12TopBoost> (pairOutputResistance, { v })->analogNumerator[0], 0.0) << v;
            EXPECT_EQ (build<VoxAC30TonestackTopBoost> (followerOutputResistance, { v, 1.0f - v })->analogNumerator[0], 0.0) << v;
            EXPECT_EQ (build<VoxAC30LinearizedPowerAmp> (0.0, { v, 1.0f - v })->analogNumerator[0], 0.0) << v;
        }

        // The digital filters follow: a constant input decays to nothing.
        VoxAC30TonestackTopBoost toneStack (followerOutputResistance, 44100.0f);
        double y = 1.0;

        // One second at 44.1 kHz gives the slowest pole time to decay below 1e-6, which is -120 dB
        // of the input.
        for (int i = 0; i < 44100; ++i)
            y = toneStack.processSample (1.0);

        EXPECT_LT (std::abs (y), 1e-6);
    }

    TEST (VoxAC30CircuitFilters, PowerAmpWithoutSourceResistanceHasNoSourceTerms)
    {
        // With Rs = 0 the constant term is the bare circuit's; a source resistance scales it by
        // 1 + Rs / 1 Mohm (the Rs terms ride on the volume pot's 1 Mohm).
        for (const float v : { 0.0f, 0.5f, 1.0f })
            for (const float c : { 0.0f, 0.5f, 1.0f })
            {
                const auto bare = build<VoxAC30LinearizedPowerAmp> (0.0, { v, c });
                const auto driven = build<VoxAC30LinearizedPowerAmp> (5000.0, { v, c });

                // One constant for all nine settings: the term depends on neither control. With
                // 5000 ohm the expected ratio is 1 + 5000 / 1000000 = 1.005.
                EXPECT_EQ (bare->analogDenominator[0], -8.89878105952e17);
                EXPECT_NEAR (driven->analogDenominator[0] / bare->analogDenominator[0], 1.005, 1e-12);

                // The numerator never sees Rs.
                for (int k = 0; k <= 6; ++k)
                    EXPECT_EQ (bare->analogNumerator[k], driven->analogNumerator[k]) << k;
            }

        // An empty list tests the constructor's own settings, where the numerator has no s^6 term.
        EXPECT_EQ (build<VoxAC30LinearizedPowerAmp> (0.0, {})->analogNumerator[6], 0.0);
    }

    TEST (VoxAC30CircuitFilters, EveryPoleInTheLeftHalfPlane)
    {
        const std::vector<float> grid { 0.0f, 0.25f, 0.5f, 0.75f, 1.0f };
        int failures = 0;

        // The count goes up on each unstable filter, but just the first five are reported by name,
        // so a broken formula doesn't flood the log. The reference has to be stripped from the
        // type before its order can be read.
        const auto check = [&] (const auto& f, const std::string& where)
        {
            if (! allRootsInLeftHalfPlane (f.analogDenominator, std::remove_cvref_t<decltype (f)>::order) && ++failures <= 5)
                ADD_FAILURE() << where;
        };

        // Each source resistance checks 4 input, 5 interstage, 25 tone stack and 25 power amp
        // filters, 354 in all over the six values. The range reaches beyond the resistances the
        // model uses.
        for (const double rs : { 0.0, 100.0, followerOutputResistance, 5000.0, pairOutputResistance, 150000.0 })
        {
            const std::string at = " at Rs " + std::to_string (rs);

            for (const float s : { 0.0f, 0.49f, 0.5f, 1.0f })
                check (*build<VoxAC30InputFilterTopBoost> (rs, { s }), "input " + std::to_string (s) + at);

            for (const float p : grid)
            {
                check (*build<VoxAC30Interstage12TopBoost> (rs, { p }), "interstage " + std::to_string (p) + at);

                for (const float q : grid)
                {
                    const std::string controls = std::to_string (p) + " " + std::to_string (q) + at;
                    check (*build<VoxAC30TonestackTopBoost> (rs, { p, q }), "tone stack " + controls);
                    check (*build<VoxAC30LinearizedPowerAmp> (rs, { p, q }), "power amp " + controls);
                }
            }
        }

        EXPECT_EQ (failures, 0);
    }

    template <typename F>
    void checkCascade (double rs)
    {
        // The section wrapper the model runs the network in: its cascade is the prototype at
        // prewarped frequencies (1e-9 of the peak), at both ends of every control and after a
        // change to the oversampled rate.
        for (const float setting : { 0.0f, 0.5f, 1.0f })
        {
            auto wrapper = makeCircuitFactorizer (std::make_unique<F> (rs, 44100.0f));

            // All controls of the network get the same setting, so the ends are tested with every
            // pot at its limit together.
            for (int32 i = 0; i < F::numParameters; ++i)
                wrapper->setParameter (i, setting);

            wrapper->setSampleRate (192000.0f);
            // The sample is processed before the sections are read, so that the new controls and
            // rate have reached the active cascade.
            EXPECT_TRUE (std::isfinite (wrapper->processSample (1.0)));

            const auto& filter = wrapper->getFilter();
            long double peak = 0, worst = 0;

            for (int i = 0; i <= 60; ++i)
            {
                // Log-spaced from 20 Hz to 20 kHz: i = 30 gives 20 * sqrt (1000) = 632 Hz. The
                // factor 2 pi / 192000 turns hertz into radians per sample.
                const long double w = 2.0L * pi * 20.0L * std::pow (1000.0L, i / 60.0L) / 192000.0L;
                Complex cascade (1);

                for (int32 k = 0; k < wrapper->getActiveCount(); ++k)
                {
                    const auto& section = wrapper->getActiveSection (k);
                    cascade *= digitalResponse (section.digitalNumerator, section.digitalDenominator, section.order, w);
                }

                // The prototype is evaluated where the bilinear transform puts w: 20 kHz becomes
                // about 130350 rad/s and not 2 pi * 20000 = 125664.
                const Complex analog = analogResponse (filter.analogNumerator, filter.analogDenominator, F::order,
                                                       2.0L * 192000.0L * std::tan (w / 2));
                peak = std::max (peak, std::abs (analog));
                worst = std::max (worst, std::abs (cascade - analog));
            }

            // The error is measured against the peak and not point by point, because near DC the
            // response tends to 0 and a relative error there would say little.
            EXPECT_LE (double (worst / peak), 1e-9) << setting;
        }
    }

    TEST (VoxAC30CircuitFilters, SectionCascadesEqualThePrototypes)
    {
        // Each network gets the source resistance it is driven with: the follower's for the tone
        // stack, none for the power amp.
        checkCascade<VoxAC30TonestackTopBoost> (followerOutputResistance);
        checkCascade<VoxAC30LinearizedPowerAmp> (0.0);
    }
}
