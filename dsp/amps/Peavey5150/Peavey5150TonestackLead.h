#pragma once

#include "dsp/amps/Peavey5150/Peavey5150TonestackCoefficients.h"
#include "dsp/amps/PotTapers.h"
#include "dsp/filters/ParametricIIRFilter.h"
#include "dsp/filters/TDFII.h"

namespace Vantor
{
    /** The lead tone stack of the Peavey5150: a passive sixth-order RC network between the sixth
        triode stage and the cathode follower, driven through the stage's output resistance plus a
        470 kohm series resistor. Controls: bass (1 Mohm variable resistor, rationalTaper), mids
        (51 kohm pot), mid shift (a capacitance of 470 pF (h + 0.5)), treble (240 kohm pot) and
        volume (1 Mohm pot, rationalTaper, its lower segment in parallel with 2.2 Mohm).

        H(s) = N(s) / D(s), D of degree 6 and N of degree 5 with a double zero at s = 0 (no DC, and
        -20 dB per decade above the top pole). The coefficients come from a symbolic derivation of
        the netlist (tools/networks/derive_peavey5150_tonestack.py): numerator entries 0, 1 and 6
        are never written and stay exactly 0, which the section wrapper relies on to place two
        zeros at exactly s = 0. The model runs it only inside a section wrapper; the filter's own
        direct form is not used on audio. */
    class Peavey5150TonestackLead final : public ParametricIIRFilter<double, 6, 5, TDFII, 0>
    {
    public:
        enum Control : int32 { bass = 0, mids = 1, midShift = 2, treble = 3, volume = 4 };

        /** The circuit values the controls give (ohms, farads). */
        struct Circuit
        {
            double Rd, Rb, Rm1, Rm2, Cs, Rt1, Rt2, Rv1, Rv2;
        };

        static Circuit circuitFor (const float* controls, double sourceResistance) noexcept
        {
            const double b = double (clampPotPosition (rationalTaper (controls[bass])));
            const float h = clampPotPosition (controls[midShift]);
            const double m = double (clampPotPosition (controls[mids]));
            const double t = double (clampPotPosition (controls[treble]));
            const double v = double (clampPotPosition (rationalTaper (controls[volume])));
            const float shift = (h - 0.5f) * 470.0f;
            const double lowerVolume = 1000000.0 * v;

            return { sourceResistance + 470000.0,
                     1000000.0 * b,
                     51000.0 * m,
                     51000.0 * (1.0 - m),
                     double (shift) * 1.0e-12 + 4.7e-10,
                     240000.0 * t,
                     240000.0 * (1.0 - t),
                     lowerVolume * 2200000.0 / (lowerVolume + 2200000.0),
                     1000000.0 * (1.0 - v) };
        }

        Peavey5150TonestackLead (double Rs, float sampleRate)
            : ParametricIIRFilter<double, 6, 5, TDFII, 0> (sampleRate), sourceResistance (Rs)
        {
            for (int32 i = 0; i < numParameters; ++i)
                parameters[i] = 0.5f;

            for (int32 i = 0; i < numParameters; ++i)
                beforeParameterChange (i, parameters[i]);

            recomputeCoefficients();
        }

        void recomputeCoefficients() override
        {
            const Circuit c = circuitFor (parameters, sourceResistance);
            Peavey5150Networks::Peavey5150TonestackLeadCoefficients (c.Rd, c.Rb, c.Rm1, c.Rm2, c.Cs, c.Rt1, c.Rt2, c.Rv1, c.Rv2,
                                                                     analogDenominator, analogNumerator);
            updateDigitalCoefficients();
        }

        const double sourceResistance;
    };
}
