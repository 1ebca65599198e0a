// Properties every network of the two high-gain models must have: a stable analog prototype over
// the whole travel of its controls and the source resistances its stages present, and a digital
// filter that is the bilinear transform of that prototype.

#include "dsp/amps/EVH5150III/EVH5150IIICircuitFilters.h"
#include "dsp/amps/Peavey5150/Peavey5150CircuitFilters.h"
#include "dsp/amps/Peavey5150/Peavey5150TonestackLead.h"
#include "dsp/filters/CircuitFilterFactorizers.h"

#include "CircuitFilterTesting.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace Vantor;
using namespace Vantor::CircuitFilterTesting;

namespace
{
    // Source resistances from none to well above what the stages present (a bypassed cathode
    // stage: 38461.538 and 48672.566 ohms).
    const double sourceResistances[] = { 0.0, 100.0, 5000.0, 38461.538, 48672.566, 150000.0 };
    const float controlGrid[] = { 0.0f, 0.25f, 0.5f, 0.75f, 1.0f };

    struct Network
    {
        std::string name;
        int order;
        int controls;
        /** Builds the filter at (Rs, fs) with the given controls; returns the four coefficient arrays. */
        std::function<void (double, float, const std::vector<float>&, std::vector<double>* out)> build;
    };

    template <typename F>
    Network fixed (const char* name)
    {
        return { name, F::order, 0, [] (double rs, float fs, const std::vector<float>&, std::vector<double>* out)
        {
            F f (rs, fs);
            out[0].assign (f.analogNumerator, f.analogNumerator + F::order + 1);
            out[1].assign (f.analogDenominator, f.analogDenominator + F::order + 1);
            out[2].assign (f.digitalNumerator, f.digitalNumerator + F::order + 1);
            out[3].assign (f.digitalDenominator, f.digitalDenominator + F::order + 1);
        } };
    }

    template <typename F>
    Network parametric (const char* name)
    {
        return { name, F::order, F::numParameters, [] (double rs, float fs, const std::vector<float>& controls, std::vector<double>* out)
        {
            F f (rs, fs);

            for (int32 i = 0; i < F::numParameters; ++i)
                f.setParameter (i, controls[size_t (i)], false);

            f.recomputeCoefficients();
            out[0].assign (f.analogNumerator, f.analogNumerator + F::order + 1);
            out[1].assign (f.analogDenominator, f.analogDenominator + F::order + 1);
            out[2].assign (f.digitalNumerator, f.digitalNumerator + F::order + 1);
            out[3].assign (f.digitalDenominator, f.digitalDenominator + F::order + 1);
        } };
    }

    std::vector<Network> networks()
    {
        return {
            fixed<EVH5150IIIInputFilterLead> ("EVH5150IIIInputFilterLead"),
            parametric<EVH5150IIIInterstage12Lead> ("EVH5150IIIInterstage12Lead"),
            fixed<EVH5150IIIInterstage23Lead> ("EVH5150IIIInterstage23Lead"),
            fixed<EVH5150IIIInterstage34Lead> ("EVH5150IIIInterstage34Lead"),
            fixed<EVH5150IIIInterstage45Lead> ("EVH5150IIIInterstage45Lead"),
            parametric<EVH5150IIITonestackLead> ("EVH5150IIITonestackLead"),
            parametric<EVH5150IIILinearizedPowerAmp> ("EVH5150IIILinearizedPowerAmp"),
            fixed<Peavey5150InputFilter> ("Peavey5150InputFilter"),
            parametric<Peavey5150Interstage12Lead> ("Peavey5150Interstage12Lead"),
            fixed<Peavey5150Interstage23Lead> ("Peavey5150Interstage23Lead"),
            fixed<Peavey5150Interstage34Lead> ("Peavey5150Interstage34Lead"),
            fixed<Peavey5150Interstage45Lead> ("Peavey5150Interstage45Lead"),
            fixed<Peavey5150Interstage56Lead> ("Peavey5150Interstage56Lead"),
            fixed<Peavey5150FXLoop> ("Peavey5150FXLoop"),
            parametric<Peavey5150LinearizedPowerAmpLead> ("Peavey5150LinearizedPowerAmpLead"),
            parametric<Peavey5150TonestackLead> ("Peavey5150TonestackLead"),
        };
    }

    /** Every combination of the grid values over count controls. */
    std::vector<std::vector<float>> settings (int count)
    {
        std::vector<std::vector<float>> all { {} };

        for (int i = 0; i < count; ++i)
        {
            std::vector<std::vector<float>> next;

            for (const auto& s : all)
                for (const float v : controlGrid)
                {
                    next.push_back (s);
                    next.back().push_back (v);
                }

            all = next;
        }

        return all;
    }

    TEST (CircuitFilterPrototypes, EveryPoleInTheLeftHalfPlane)
    {
        std::vector<double> c[4];

        for (const auto& network : networks())
        {
            int failures = 0;

            for (const double rs : sourceResistances)
                for (const auto& controls : settings (network.controls))
                {
                    network.build (rs, 44100.0f, controls, c);

                    if (! allRootsInLeftHalfPlane (c[1].data(), network.order) && ++failures <= 3)
                    {
                        std::string where;

                        for (const float v : controls)
                            where += std::to_string (v) + " ";

                        ADD_FAILURE() << network.name << " at Rs " << rs << ", controls " << where;
                    }
                }

            EXPECT_EQ (failures, 0) << network.name;
        }
    }

    TEST (CircuitFilterPrototypes, DigitalResponseIsTheAnalogOneAtPrewarpedFrequencies)
    {
        // Relative to the analog magnitude at each frequency from 20 Hz to 20 kHz, floored at 1e-6
        // of the largest: 1e-7 at 44.1 kHz, 1e-5 at 176.4 kHz, where the poles crowd closer to
        // z = 1 and the rounding of the double-precision direct-form coefficients shows. The
        // sixth-order tone stack never runs its direct form on audio (its section cascade is
        // checked to 1e-9 in its own test); its direct form is within 1e-2 here.
        std::vector<double> c[4];

        for (const auto& network : networks())
            for (const float fs : { 44100.0f, 176400.0f })
                for (const float setting : { 0.0f, 0.5f, 1.0f })
                {
                    network.build (38461.538, fs, std::vector<float> (size_t (network.controls), setting), c);
                    const double deviation = worstPrewarpedDeviation (c[0].data(), c[1].data(), c[2].data(), c[3].data(), network.order, fs);
                    EXPECT_LE (deviation, network.order == 6 ? 1e-2 : (fs > 100000.0f ? 1e-5 : 1e-7)) << network.name << " at " << fs << " Hz, controls " << setting;
                }
    }

    template <typename F>
    void checkCascade (const char* name, double rs)
    {
        // The section wrapper the model runs a parametric network in: its cascade is the
        // prototype at prewarped frequencies (1e-9 of the peak), at both ends of every control
        // and after a change to the oversampled rate.
        for (const float setting : { 0.0f, 0.5f, 1.0f })
        {
            auto wrapper = makeCircuitFactorizer (std::make_unique<F> (rs, 44100.0f));

            for (int32 i = 0; i < F::numParameters; ++i)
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

                const Complex analog = analogResponse (filter.analogNumerator, filter.analogDenominator, F::order,
                                                       2.0L * 176400.0L * std::tan (w / 2));
                peak = std::max (peak, std::abs (analog));
                worst = std::max (worst, std::abs (cascade - analog));
            }

            EXPECT_LE (double (worst / peak), 1e-9) << name << " at " << setting;
        }
    }

    TEST (CircuitFilterPrototypes, SectionCascadesOfTheParametricNetworks)
    {
        checkCascade<EVH5150IIIInterstage12Lead> ("EVH5150IIIInterstage12Lead", 38461.538);
        checkCascade<EVH5150IIITonestackLead> ("EVH5150IIITonestackLead", 100.0);
        checkCascade<EVH5150IIILinearizedPowerAmp> ("EVH5150IIILinearizedPowerAmp", 38461.538);
        checkCascade<Peavey5150Interstage12Lead> ("Peavey5150Interstage12Lead", 38461.538);
        checkCascade<Peavey5150LinearizedPowerAmpLead> ("Peavey5150LinearizedPowerAmpLead", 38461.538);
        checkCascade<Peavey5150TonestackLead> ("Peavey5150TonestackLead", 48672.566);
    }
}
