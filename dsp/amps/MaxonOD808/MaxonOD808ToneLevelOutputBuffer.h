#pragma once

#include "dsp/amps/MaxonOD808/MaxonOD808NetworkCoefficients.h"
#include "dsp/amps/PotTapers.h"
#include "dsp/filters/ParametricIIRFilter.h"
#include "dsp/filters/TDFII.h"

namespace Vantor
{
    /** The tone and level stage at the end of the overdrive pedal: the op-amp tone control (a 20 kohm
        tone pot between a treble cut and a treble boost) followed by the 100 kohm level pot and the
        output coupling capacitor (4.7 uF). Fifth order, no DC path (the numerator starts at s^3),
        and the level pot scales the numerator.

        Control 0 is the tone pot through toneLaw (no clamp), control 1 the level pot (linear,
        clamped to [0.005, 0.995]). Rs is the source resistance in series with the stage's 1 kohm
        input resistor. The formulas live in tools/networks/maxonod808.formulas. */
    class MaxonOD808ToneLevelOutputBuffer final : public ParametricIIRFilter<double, 5, 2, TDFII, 0>
    {
    public:
        enum Control : int32 { tone = 0, level = 1 };

        /** The tone pot's law, in single precision: with x = 2 p, 0.5 x / (6 - 5 x) below the middle
            and 0.5 (1 + 6 (x - 1) / (5 (x - 1) + 1)) from the middle up, so 0 -> 0, 0.5 -> 0.5 on
            either branch, 1 -> 1, and the travel bunches towards the middle. */
        static float toneLaw (float p) noexcept
        {
            const float x = p + p;

            if (p < 0.5f)
                return 0.5f * x / (6.0f - 5.0f * x);

            return 0.5f * (1.0f + 6.0f * (x - 1.0f) / (5.0f * (x - 1.0f) + 1.0f));
        }

        struct Pots
        {
            double tonePosition;
            double levelPosition;
        };

        static Pots potsFor (float toneControl, float levelControl) noexcept
        {
            return { double (toneLaw (toneControl)), double (clampPotPosition (levelControl)) };
        }

        MaxonOD808ToneLevelOutputBuffer (double Rs, float sampleRate)
            : ParametricIIRFilter<double, 5, 2, TDFII, 0> (sampleRate), sourceResistance (Rs)
        {
            parameters[tone] = 0.5f;
            parameters[level] = 0.5f;
            recomputeCoefficients();
        }

        ~MaxonOD808ToneLevelOutputBuffer() override = default;

        void recomputeCoefficients() override
        {
            const Pots pots = potsFor (parameters[tone], parameters[level]);
            MaxonOD808Networks::MaxonOD808ToneLevelOutputBufferCoefficients (pots.tonePosition, pots.levelPosition, sourceResistance,
                                                                             analogDenominator, analogNumerator);
            updateDigitalCoefficients();
        }

        const double sourceResistance;
    };
}
