#pragma once

#include "dsp/amps/PotTapers.h"
#include "dsp/amps/VoxAC30/VoxAC30NetworkCoefficients.h"
#include "dsp/filters/ParametricIIRFilter.h"
#include "dsp/filters/TDFII.h"

namespace Vantor
{
    /*  The four linear networks of the VoxAC30 (top-boost) amplifier. Each keeps the analog
        transfer function of its network, in ascending powers of s, written out from the component
        values, the pot positions and the resistance Rs of the stage that drives it; the expanded
        coefficient sums live in tools/networks/voxac30.tables. Every control starts at 0.5. A rate
        change re-discretises the stored prototype only.

        Pot positions come from the controls in single precision and stay within 0.005 .. 0.995:
        the gain, bass, volume and tone-cut pots follow rationalTaper, the treble pot is linear. */

    /** The input jacks: the source resistance plus a series resistor Ri feeding a shunt Rg in
        parallel with the input impedance of the first valve stage (a triode with a bypassed cathode
        and the Miller capacitance of its grid-to-plate capacitance). Control 0 selects the jack:
        below 0.5 the low-sensitivity one (68 kohm series, 68 kohm shunt), from 0.5 up the
        high-sensitivity one (34 kohm, 1 Mohm). Built with Rs = 5000 ohms. */
    class VoxAC30InputFilterTopBoost final : public ParametricIIRFilter<double, 2, 1, TDFII, 0>
    {
    public:
        enum Control : int32 { inputSelector = 0 };

        struct Connection
        {
            double seriesResistance;    // Ri
            double shuntResistance;     // Rg
        };

        /** int (2 v), one less above 1, then 1 when positive: that is v >= 0.5 (2 v is exact in
            single precision), and a NaN selects the low-sensitivity jack. */
        static int32 positionFor (float selector) noexcept
        {
            return selector >= 0.5f ? 1 : 0;
        }

        static Connection connectionFor (float selector) noexcept
        {
            return positionFor (selector) == 1 ? Connection { 34000.0, 1000000.0 } : Connection { 68000.0, 68000.0 };
        }

        /** The first stage as the network sees it. */
        static constexpr double rp = 62500.0;
        static constexpr double gm = 0.0016;
        static constexpr double Rk = 1500.0;
        static constexpr double Ck = 25e-6;
        static constexpr double RL = 152777.77777777778;    // 220 kohm in parallel with 500 kohm
        static constexpr double Cgp = 2.4e-12;

        VoxAC30InputFilterTopBoost (double Rs, float sampleRate)
            : ParametricIIRFilter<double, 2, 1, TDFII, 0> (sampleRate), sourceResistance (Rs)
        {
            parameters[inputSelector] = 0.5f;
            recomputeCoefficients();
        }

        void recomputeCoefficients() override
        {
            const Connection connection = connectionFor (parameters[inputSelector]);
            const double Rg = connection.shuntResistance;
            const double R = sourceResistance + connection.seriesResistance;

            const double P0 = Rk + RL + rp + gm * Rk * rp;
            const double P1 = Rk * RL * Cgp + Rk * RL * Ck + Rk * Ck * rp + RL * Cgp * rp + gm * Rk * RL * Cgp * rp;
            const double P2 = Rk * RL * rp * Cgp * Ck;
            const double Q1 = Cgp * (Rk + RL + rp + gm * Rk * rp + gm * RL * rp);
            const double Q2 = Cgp * Ck * Rk * (RL + rp + gm * RL * rp);

            analogNumerator[0] = Rg * P0;
            analogNumerator[1] = Rg * P1;
            analogNumerator[2] = Rg * P2;
            analogDenominator[0] = (R + Rg) * P0;
            analogDenominator[1] = (R + Rg) * P1 + R * Rg * Q1;
            analogDenominator[2] = (R + Rg) * P2 + R * Rg * Q2;
            updateDigitalCoefficients();
        }

        const double sourceResistance;
    };

    /** The coupling network from the first to the second stage: a 500 kohm gain pot (wiper at w,
        lower segment 500 kohm w), 470 pF and 120 pF, a 99 kohm load and the input impedance of the
        second stage. No DC. Built with Rs = the first stage's output resistance. */
    class VoxAC30Interstage12TopBoost final : public ParametricIIRFilter<double, 4, 1, TDFII, 0>
    {
    public:
        enum Control : int32 { gain = 0 };

        static double wiperFor (float gainControl) noexcept
        {
            return double (clampPotPosition (rationalTaper (gainControl)));
        }

        VoxAC30Interstage12TopBoost (double Rs, float sampleRate)
            : ParametricIIRFilter<double, 4, 1, TDFII, 0> (sampleRate), sourceResistance (Rs)
        {
            parameters[gain] = 0.5f;
            recomputeCoefficients();
        }

        void recomputeCoefficients() override
        {
            VoxAC30Networks::VoxAC30Interstage12TopBoostCoefficients (wiperFor (parameters[gain]), sourceResistance,
                                                                      analogDenominator, analogNumerator);
            updateDigitalCoefficients();
        }

        const double sourceResistance;
    };

    /** The tone stack: 1 Mohm bass pot (rationalTaper) whose upper segment runs through a 10 kohm
        resistor (g below), 1 Mohm treble pot (linear), 100 kohm, 22 nF, 22 nF and 50 pF. No DC. Built with Rs = the
        cathode follower's output resistance. */
    class VoxAC30TonestackTopBoost final : public ParametricIIRFilter<double, 3, 2, TDFII, 0>
    {
    public:
        enum Control : int32 { bass = 0, treble = 1 };

        struct Pots
        {
            double b;   // bass position
            double t;   // treble position
            double g;   // 1 / (10 kohm + the bass pot's upper segment)
        };

        static Pots potsFor (float bassControl, float trebleControl) noexcept
        {
            const double b = double (clampPotPosition (rationalTaper (bassControl)));
            const double t = double (clampPotPosition (trebleControl));
            return { b, t, 1.0 / (1010000.0 - 1000000.0 * b) };
        }

        VoxAC30TonestackTopBoost (double Rs, float sampleRate)
            : ParametricIIRFilter<double, 3, 2, TDFII, 0> (sampleRate), sourceResistance (Rs)
        {
            parameters[bass] = parameters[treble] = 0.5f;
            beforeParameterChange (treble, parameters[treble]);
            recomputeCoefficients();
        }

        void recomputeCoefficients() override
        {
            const Pots pots = potsFor (parameters[bass], parameters[treble]);
            VoxAC30Networks::VoxAC30TonestackTopBoostCoefficients (pots.g, pots.b, pots.t, sourceResistance,
                                                                   analogDenominator, analogNumerator);
            updateDigitalCoefficients();
        }

        const double sourceResistance;
    };

    /** The power amplifier linearised around its operating point, with the 1 Mohm volume pot
        (wiper v) in front and the 220 kohm tone-cut pot (position c) in the phase splitter; both
        through rationalTaper. Every coefficient of both polynomials is negative or 0.
        No DC. Built with Rs = 0. */
    class VoxAC30LinearizedPowerAmp final : public ParametricIIRFilter<double, 6, 2, TDFII, 0>
    {
    public:
        enum Control : int32 { volume = 0, toneCut = 1 };

        struct Pots
        {
            double v;   // volume wiper
            double c;   // tone-cut position
        };

        static Pots potsFor (float volumeControl, float toneCutControl) noexcept
        {
            return { double (clampPotPosition (rationalTaper (volumeControl))),
                     double (clampPotPosition (rationalTaper (toneCutControl))) };
        }

        VoxAC30LinearizedPowerAmp (double Rs, float sampleRate)
            : ParametricIIRFilter<double, 6, 2, TDFII, 0> (sampleRate), sourceResistance (Rs)
        {
            parameters[volume] = parameters[toneCut] = 0.5f;
            beforeParameterChange (toneCut, parameters[toneCut]);
            recomputeCoefficients();
        }

        void recomputeCoefficients() override
        {
            const Pots pots = potsFor (parameters[volume], parameters[toneCut]);
            VoxAC30Networks::VoxAC30LinearizedPowerAmpCoefficients (pots.v, pots.c, sourceResistance,
                                                                    analogDenominator, analogNumerator);
            updateDigitalCoefficients();
        }

        const double sourceResistance;
    };
}
