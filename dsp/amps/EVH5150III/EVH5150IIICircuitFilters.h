#pragma once

#include "dsp/amps/EVH5150III/EVH5150IIINetworkCoefficients.h"
#include "dsp/amps/PotTapers.h"
#include "dsp/filters/IIRFilter.h"
#include "dsp/filters/ParametricIIRFilter.h"
#include "dsp/filters/TDFII.h"

namespace Vantor
{
    /*  The linear networks between the valve stages of the EVH5150III lead channel. Each keeps the
        analog transfer function of its network, whose coefficients are polynomials in the source
        resistance Rs (the output resistance of the stage that drives it) and, for three of them,
        the pot resistances; the tables live in tools/networks/evh5150iii.tables. The fixed networks
        compute their prototype once, at construction; the parametric ones on every control change
        (on the owner's parameter thread, never inside a block: the owner hands the new set to a
        section wrapper). A rate change re-discretises the stored prototype only. */

    /** The input network: 1 Mohm grid resistor after 47 kohm and the source, DC gain
        1e6 / (1e6 + 47000 + Rs). Built with Rs = 5000 ohms. */
    class EVH5150IIIInputFilterLead final : public IIRFilter<double, 4, TDFII, 0>
    {
    public:
        EVH5150IIIInputFilterLead (double Rs, float sampleRate)
            : IIRFilter<double, 4, TDFII, 0> (sampleRate), sourceResistance (Rs)
        {
            EVH5150IIINetworks::EVH5150IIIInputFilterLeadCoefficients (sourceResistance, analogDenominator, analogNumerator);
            updateDigitalCoefficients();
        }

        const double sourceResistance;
    };

    /** Coupling network from the second to the third preamplifier stage (no DC). */
    class EVH5150IIIInterstage23Lead final : public IIRFilter<double, 3, TDFII, 0>
    {
    public:
        EVH5150IIIInterstage23Lead (double Rs, float sampleRate)
            : IIRFilter<double, 3, TDFII, 0> (sampleRate), sourceResistance (Rs)
        {
            EVH5150IIINetworks::EVH5150IIIInterstage23LeadCoefficients (sourceResistance, analogDenominator, analogNumerator);
            updateDigitalCoefficients();
        }

        const double sourceResistance;
    };

    /** Coupling network from the third to the fourth preamplifier stage (no DC; the s^4 term of the
        denominator comes from Rs alone, so at Rs = 0 the network is of third order). */
    class EVH5150IIIInterstage34Lead final : public IIRFilter<double, 4, TDFII, 0>
    {
    public:
        EVH5150IIIInterstage34Lead (double Rs, float sampleRate)
            : IIRFilter<double, 4, TDFII, 0> (sampleRate), sourceResistance (Rs)
        {
            EVH5150IIINetworks::EVH5150IIIInterstage34LeadCoefficients (sourceResistance, analogDenominator, analogNumerator);
            updateDigitalCoefficients();
        }

        const double sourceResistance;
    };

    /** Coupling network from the fourth to the fifth preamplifier stage (no DC). */
    class EVH5150IIIInterstage45Lead final : public IIRFilter<double, 2, TDFII, 0>
    {
    public:
        EVH5150IIIInterstage45Lead (double Rs, float sampleRate)
            : IIRFilter<double, 2, TDFII, 0> (sampleRate), sourceResistance (Rs)
        {
            EVH5150IIINetworks::EVH5150IIIInterstage45LeadCoefficients (sourceResistance, analogDenominator, analogNumerator);
            updateDigitalCoefficients();
        }

        const double sourceResistance;
    };

    /** The gain pot between the first two stages: a 1 Mohm pot whose lower segment sees another
        1 Mohm in parallel, with 1 nF across the upper segment (the numerator factor 1 + 1e-9 Ru s).
        Control 0 is "Lead Gain" through audioTaper. */
    class EVH5150IIIInterstage12Lead final : public ParametricIIRFilter<double, 5, 1, TDFII, 0>
    {
    public:
        enum Control : int32 { gain = 0 };

        struct Pot
        {
            double Ru;      // upper segment
            double Rl;      // lower segment in parallel with 1 Mohm
            double position;
        };

        static Pot potFor (float gainControl) noexcept
        {
            const double t = double (clampPotPosition (audioTaper (gainControl)));
            const double lower = t * 1000000.0;
            return { (1.0 - t) * 1000000.0, lower * 1000000.0 / (lower + 1000000.0), t };
        }

        EVH5150IIIInterstage12Lead (double Rs, float sampleRate)
            : ParametricIIRFilter<double, 5, 1, TDFII, 0> (sampleRate), sourceResistance (Rs)
        {
            parameters[gain] = 0.5f;
            recomputeCoefficients();
        }

        void recomputeCoefficients() override
        {
            const Pot pot = potFor (parameters[gain]);
            EVH5150IIINetworks::EVH5150IIIInterstage12LeadCoefficients (sourceResistance, pot.Ru, pot.Rl, analogDenominator, analogNumerator);
            updateDigitalCoefficients();
        }

        const double sourceResistance;
    };

    /** The power amplifier linearised around its operating point, with the negative-feedback
        network's presence pot (10 kohm, reversed) and resonance pot (1 Mohm), both through
        audioTaper. Both polynomials have negative coefficients; the DC gain is positive. */
    class EVH5150IIILinearizedPowerAmp final : public ParametricIIRFilter<double, 5, 2, TDFII, 0>
    {
    public:
        enum Control : int32 { presence = 0, resonance = 1 };

        struct Pots
        {
            double Rp;      // presence
            double Rr;      // resonance
        };

        static Pots potsFor (float presenceControl, float resonanceControl) noexcept
        {
            const double p = double (clampPotPosition (audioTaper (presenceControl)));
            const double r = double (clampPotPosition (audioTaper (resonanceControl)));
            return { (1.0 - p) * 10000.0, r * 1000000.0 };
        }

        EVH5150IIILinearizedPowerAmp (double Rs, float sampleRate)
            : ParametricIIRFilter<double, 5, 2, TDFII, 0> (sampleRate), sourceResistance (Rs)
        {
            parameters[presence] = parameters[resonance] = 0.5f;
            recomputeCoefficients();
        }

        void recomputeCoefficients() override
        {
            const Pots pots = potsFor (parameters[presence], parameters[resonance]);
            EVH5150IIINetworks::EVH5150IIILinearizedPowerAmpCoefficients (sourceResistance, pots.Rp, pots.Rr, analogDenominator, analogNumerator);
            updateDigitalCoefficients();
        }

        const double sourceResistance;
    };

    /** The lead tone stack: bass (1 Mohm, rationalTaper), mids (25 kohm, linear), treble
        (250 kohm, linear) and volume (1 Mohm, rationalTaper), the output taken at the volume
        wiper. The bass pot enters in series with the other segment of the mids pot (Rw). Built
        with Rs = 100 ohms. */
    class EVH5150IIITonestackLead final : public ParametricIIRFilter<double, 4, 4, TDFII, 0>
    {
    public:
        enum Control : int32 { bass = 0, mids = 1, treble = 2, volume = 3 };

        struct Pots
        {
            double Rb, Rw, Rm, Rt, Rv;
        };

        static Pots potsFor (const float* controls) noexcept
        {
            const double b = double (clampPotPosition (rationalTaper (controls[bass])));
            const double m = double (clampPotPosition (controls[mids]));
            const double t = double (clampPotPosition (controls[treble]));
            const double v = double (clampPotPosition (rationalTaper (controls[volume])));
            const double Rb = b * 1000000.0;
            return { Rb, Rb + (1.0 - m) * 25000.0, m * 25000.0, t * 250000.0, v * 1000000.0 };
        }

        EVH5150IIITonestackLead (double Rs, float sampleRate)
            : ParametricIIRFilter<double, 4, 4, TDFII, 0> (sampleRate), sourceResistance (Rs)
        {
            for (auto& p : parameters)
                p = 0.5f;

            recomputeCoefficients();
        }

        void recomputeCoefficients() override
        {
            const Pots pots = potsFor (parameters);
            EVH5150IIINetworks::EVH5150IIITonestackLeadCoefficients (sourceResistance, pots.Rw, pots.Rm, pots.Rt, pots.Rv,
                                                                      analogDenominator, analogNumerator);
            updateDigitalCoefficients();
        }

        const double sourceResistance;
    };
}
