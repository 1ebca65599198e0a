#pragma once

#include "dsp/filters/IIRFilter.h"
#include "dsp/filters/TDFII.h"

namespace Vantor
{
    /** The resonance of a guitar loudspeaker in its cabinet, as a fixed fourth-order analog
        transfer function discretised by the bilinear transform.

        Poles: a pair at 72.0 Hz with Q 1.28 (the cone resonating on its suspension and the
        cabinet's air) and real poles at 44.0 Hz and 3840 Hz; zeros: a pair at 85.4 Hz with
        Q 0.62 and real zeros at 28.0 Hz and 1828 Hz. The response reads -1.45 dB at DC, peaks at
        +6.73 dB near 70.5 Hz, crosses +0.41 dB at 1 kHz, reaches +4.49 dB at 5 kHz and levels
        out at +5.96 dB towards high frequencies.

        The coefficients below are the fitted function itself (single precision, ascending powers
        of s); the pole and zero figures are rounded readings of it. The class adds nothing to
        IIRFilter but its constructor; owners run it split into sections (FilterFactorizerWrapper),
        which keeps the low poles accurate in single precision at high sample rates. */
    template <typename T>
    class SpeakerResonanceFilter final : public IIRFilter<T, 4, TDFII, 0>
    {
    public:
        explicit SpeakerResonanceFilter (float sampleRate)
            : IIRFilter<T, 4, TDFII, 0> (sampleRate)
        {
            static constexpr float denominator[] { -450228.5f, -2426.25952f, -5.11336851f, -0.00816152431f, -3.29655506e-07f };
            static constexpr float numerator[] { -380933.875f, -3345.44189f, -8.12716293f, -0.00820124429f, -6.54632629e-07f };

            for (int32 i = 0; i <= 4; ++i)
            {
                this->analogDenominator[i] = T (denominator[i]);
                this->analogNumerator[i] = T (numerator[i]);
            }

            this->updateDigitalCoefficients();
        }
    };
}
