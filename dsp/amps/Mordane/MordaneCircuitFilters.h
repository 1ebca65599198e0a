#pragma once

#include "dsp/amps/Mordane/MordaneNetworkCoefficients.h"
#include "dsp/amps/PotTapers.h"
#include "dsp/filters/IIRFilter.h"
#include "dsp/filters/ParametricIIRFilter.h"
#include "dsp/filters/TDFII.h"

namespace Vantor
{
    /*  The linear networks of the JFET distortion pedal: the input network, the three coupling
        networks between its four gain stages (the first holds the gain pot) and the five-control
        tone stack in front of the output stage. Each keeps the analog transfer function of its
        network, whose coefficients are polynomials in the source resistance Rs (the output
        resistance of the stage that drives it: the JFET stages' are computed when the pedal is
        built) and the pot positions; the formulas live in tools/networks/mordane.formulas. The fixed
        networks compute their prototype once, at construction; a rate change re-discretises the
        stored prototype. */

    /** 1 Mohm to ground behind 68 kohm || 150 pF, fed from the guitar's source resistance: a first
        order shelf with DC gain 1e6 / (1e6 + Rs). Built with Rs = 5000 ohms. */
    class MordaneInputFilter final : public IIRFilter<double, 1, TDFII, 0>
    {
    public:
        MordaneInputFilter (double Rs, float sampleRate)
            : IIRFilter<double, 1, TDFII, 0> (sampleRate), sourceResistance (Rs)
        {
            MordaneNetworks::MordaneInputFilterCoefficients (sourceResistance, analogDenominator, analogNumerator);
            updateDigitalCoefficients();
        }

        ~MordaneInputFilter() override = default;

        const double sourceResistance;
    };

    /** Coupling from the first to the second gain stage through the 1 Mohm gain pot (control 0,
        rationalTaper then the clamp): no DC path; the s^3 term of the denominator comes from Rs
        alone, so at Rs = 0 the network is of second order. */
    class MordaneInterstage12 final : public ParametricIIRFilter<double, 3, 1, TDFII, 0>
    {
    public:
        enum Control : int32 { gain = 0 };

        /** The wiper position of the gain pot. */
        static double potFor (float gainControl) noexcept
        {
            return double (clampPotPosition (rationalTaper (gainControl)));
        }

        MordaneInterstage12 (double Rs, float sampleRate)
            : ParametricIIRFilter<double, 3, 1, TDFII, 0> (sampleRate), sourceResistance (Rs)
        {
            parameters[gain] = 0.5f;
            recomputeCoefficients();
        }

        ~MordaneInterstage12() override = default;

        void recomputeCoefficients() override
        {
            MordaneNetworks::MordaneInterstage12Coefficients (potFor (parameters[gain]), sourceResistance, analogDenominator, analogNumerator);
            updateDigitalCoefficients();
        }

        const double sourceResistance;
    };

    /** Coupling from the second to the third gain stage: a second-order high-pass. */
    class MordaneInterstage23 final : public IIRFilter<double, 2, TDFII, 0>
    {
    public:
        MordaneInterstage23 (double Rs, float sampleRate)
            : IIRFilter<double, 2, TDFII, 0> (sampleRate), sourceResistance (Rs)
        {
            MordaneNetworks::MordaneInterstage23Coefficients (sourceResistance, analogDenominator, analogNumerator);
            updateDigitalCoefficients();
        }

        ~MordaneInterstage23() override = default;

        const double sourceResistance;
    };

    /** Coupling from the third to the fourth gain stage: no DC path; of second order at Rs = 0
        (the s^3 term comes from Rs alone). */
    class MordaneInterstage34 final : public IIRFilter<double, 3, TDFII, 0>
    {
    public:
        MordaneInterstage34 (double Rs, float sampleRate)
            : IIRFilter<double, 3, TDFII, 0> (sampleRate), sourceResistance (Rs)
        {
            MordaneNetworks::MordaneInterstage34Coefficients (sourceResistance, analogDenominator, analogNumerator);
            updateDigitalCoefficients();
        }

        ~MordaneInterstage34() override = default;

        const double sourceResistance;
    };

    /** The five-control tone stack: bass (1 Mohm, audioTaper), low mids, high mids, treble and
        volume (linear), all clamped to [0.005, 0.995], and the shape switch, which puts 250 pF or
        580 pF into the network. The s^6 coefficients stay 0, so the network is of fifth order in
        a sixth-order frame; no DC path; the volume pot only scales the numerator. */
    class MordaneTonestack final : public ParametricIIRFilter<double, 6, 6, TDFII, 0>
    {
    public:
        enum Control : int32 { bass = 0, lowMids = 1, highMids = 2, treble = 3, volume = 4, shape = 5 };

        struct Pots
        {
            double B, L, H, T, V;
            int32 k;        // shape switch: 0 or 1

            /** The switched capacitor in farads. */
            double shapeCapacitance() const noexcept    { return 2.5e-10 + 3.3e-10 * double (k); }
        };

        /** Switch position of the shape control: 0 below the middle, 1 from the middle up. Written
            as a comparison so that a control outside 0..1 (or a NaN) still gives 0 or 1. */
        static int32 shapeSwitch (float control) noexcept
        {
            return control >= 0.5f ? 1 : 0;
        }

        static Pots potsFor (const float* controls) noexcept
        {
            return { double (clampPotPosition (audioTaper (controls[bass]))),
                     double (clampPotPosition (controls[lowMids])),
                     double (clampPotPosition (controls[highMids])),
                     double (clampPotPosition (controls[treble])),
                     double (clampPotPosition (controls[volume])),
                     shapeSwitch (controls[shape]) };
        }

        MordaneTonestack (double Rs, float sampleRate)
            : ParametricIIRFilter<double, 6, 6, TDFII, 0> (sampleRate), sourceResistance (Rs)
        {
            parameters[bass] = 0.5f;

            for (int32 i = lowMids; i <= shape; ++i)
            {
                beforeParameterChange (i, 0.5f);
                parameters[i] = 0.5f;
            }

            recomputeCoefficients();
        }

        ~MordaneTonestack() override = default;

        void recomputeCoefficients() override
        {
            const Pots p = potsFor (parameters);
            MordaneNetworks::MordaneTonestackCoefficients (p.B, p.L, p.H, p.T, p.V, double (p.k), sourceResistance,
                                                           analogDenominator, analogNumerator);
            updateDigitalCoefficients();
        }

        const double sourceResistance;
    };
}
