#pragma once

#include "dsp/amps/Peavey5150/Peavey5150NetworkCoefficients.h"
#include "dsp/amps/PotTapers.h"
#include "dsp/filters/IIRFilter.h"
#include "dsp/filters/ParametricIIRFilter.h"
#include "dsp/filters/TDFII.h"

namespace Vantor
{
    /*  The linear networks of the Peavey5150 lead channel between its valve stages. Each keeps the
        analog transfer function of its network; a fixed network's coefficients are a constant plus
        a multiple of the driving resistance Rs, a parametric one's polynomials in Rs and its pot
        resistances (tables in tools/networks/peavey5150.tables). Fixed networks compute their
        prototype once, at construction; the parametric ones on every control change. A rate
        change re-discretises the stored prototype only. */

    namespace Peavey5150Detail
    {
        /** A network whose prototype is fixed by Rs: Coefficients (Rs, denominator, numerator). */
        template <int32 N, void (*Coefficients) (double, double*, double*) noexcept>
        class FixedNetwork : public IIRFilter<double, N, TDFII, 0>
        {
        public:
            FixedNetwork (double Rs, float sampleRate)
                : IIRFilter<double, N, TDFII, 0> (sampleRate), sourceResistance (Rs)
            {
                Coefficients (sourceResistance, this->analogDenominator, this->analogNumerator);
                this->updateDigitalCoefficients();
            }

            const double sourceResistance;
        };

        /** A control through rationalTaper and the clamp, as a double position. */
        inline double position (float control) noexcept
        {
            return double (clampPotPosition (rationalTaper (control)));
        }
    }

    /** The input network ahead of the first triode, its 22 kohm series resistor folded into the
        constants; no DC. Built with Rs = 5000 ohms. */
    class Peavey5150InputFilter final
        : public Peavey5150Detail::FixedNetwork<4, Peavey5150Networks::Peavey5150InputFilterCoefficients>
    {
    public:
        using FixedNetwork::FixedNetwork;
    };

    /** Coupling network from triode stage 2 to 3. */
    class Peavey5150Interstage23Lead final
        : public Peavey5150Detail::FixedNetwork<3, Peavey5150Networks::Peavey5150Interstage23LeadCoefficients>
    {
    public:
        using FixedNetwork::FixedNetwork;
    };

    /** Coupling network from triode stage 3 to 4 (the s^4 denominator term comes from Rs alone). */
    class Peavey5150Interstage34Lead final
        : public Peavey5150Detail::FixedNetwork<4, Peavey5150Networks::Peavey5150Interstage34LeadCoefficients>
    {
    public:
        using FixedNetwork::FixedNetwork;
    };

    /** Coupling network from triode stage 4 to 5. */
    class Peavey5150Interstage45Lead final
        : public Peavey5150Detail::FixedNetwork<2, Peavey5150Networks::Peavey5150Interstage45LeadCoefficients>
    {
    public:
        using FixedNetwork::FixedNetwork;
    };

    /** Coupling network from triode stage 5 to 6. */
    class Peavey5150Interstage56Lead final
        : public Peavey5150Detail::FixedNetwork<3, Peavey5150Networks::Peavey5150Interstage56LeadCoefficients>
    {
    public:
        using FixedNetwork::FixedNetwork;
    };

    /** The effects-loop network ahead of the power amplifier, driven by the cathodyne's cathode
        output; its numerator changes sign between s^3, s^4 (negative) and s^5. */
    class Peavey5150FXLoop final
        : public Peavey5150Detail::FixedNetwork<5, Peavey5150Networks::Peavey5150FXLoopCoefficients>
    {
    public:
        using FixedNetwork::FixedNetwork;
    };

    /** The gain pot between the first two stages: a 1 Mohm pot, one segment Rg, the other in
        parallel with 1 Mohm (Rh); the level follows Rg and there is no DC. Control 0 is
        "Lead Gain" through rationalTaper. */
    class Peavey5150Interstage12Lead final : public ParametricIIRFilter<double, 5, 1, TDFII, 0>
    {
    public:
        enum Control : int32 { gain = 0 };

        struct Pot
        {
            double Rg, Rh;
        };

        static Pot potFor (float gainControl) noexcept
        {
            const double t = Peavey5150Detail::position (gainControl);
            const double other = (1.0 - t) * 1000000.0;
            return { t * 1000000.0, other * 1000000.0 / (other + 1000000.0) };
        }

        Peavey5150Interstage12Lead (double Rs, float sampleRate)
            : ParametricIIRFilter<double, 5, 1, TDFII, 0> (sampleRate), sourceResistance (Rs)
        {
            parameters[gain] = 0.5f;
            beforeParameterChange (gain, parameters[gain]);
            recomputeCoefficients();
        }

        void recomputeCoefficients() override
        {
            const Pot pot = potFor (parameters[gain]);
            Peavey5150Networks::Peavey5150Interstage12LeadCoefficients (sourceResistance, pot.Rg, pot.Rh, analogDenominator, analogNumerator);
            updateDigitalCoefficients();
        }

        const double sourceResistance;
    };

    /** The power amplifier linearised around its operating point, with the feedback network's
        presence pot (10 kohm, reversed) and resonance pot (1 Mohm), both through rationalTaper.
        All coefficients are negative or zero (a positive transfer function); Rs enters only the
        denominator. */
    class Peavey5150LinearizedPowerAmpLead final : public ParametricIIRFilter<double, 5, 2, TDFII, 0>
    {
    public:
        enum Control : int32 { presence = 0, resonance = 1 };

        struct Pots
        {
            double Rp, Rr;
        };

        static Pots potsFor (float presenceControl, float resonanceControl) noexcept
        {
            return { (1.0 - Peavey5150Detail::position (presenceControl)) * 10000.0,
                     Peavey5150Detail::position (resonanceControl) * 1000000.0 };
        }

        Peavey5150LinearizedPowerAmpLead (double Rs, float sampleRate)
            : ParametricIIRFilter<double, 5, 2, TDFII, 0> (sampleRate), sourceResistance (Rs)
        {
            parameters[presence] = parameters[resonance] = 0.5f;
            beforeParameterChange (presence, parameters[presence]);
            beforeParameterChange (resonance, parameters[resonance]);
            recomputeCoefficients();
        }

        void recomputeCoefficients() override
        {
            const Pots pots = potsFor (parameters[presence], parameters[resonance]);
            Peavey5150Networks::Peavey5150LinearizedPowerAmpLeadCoefficients (sourceResistance, pots.Rp, pots.Rr,
                                                                              analogDenominator, analogNumerator);
            updateDigitalCoefficients();
        }

        const double sourceResistance;
    };
}
