#pragma once

#include "dsp/filters/DFI.h"
#include "dsp/filters/IIRFilter.h"

namespace Vantor
{
    /** The input buffer network at the head of the overdrive pedal: the coupling capacitors and
        bias resistors ahead of its op-amp, a third-order high-pass

            H(s) = (0.0051 s^2 + 0.00051 s^3) / (1 + 0.621 s + 0.05721 s^2 + 0.000511 s^3),

        run in direct form I. It has no controls: the prototype is fixed and discretised at the
        construction rate and again whenever the rate changes. Its DC gain is 0 (no s^0 or s^1
        term in the numerator), so a constant input decays to silence. */
    class MaxonOD808InputBuffer final : public IIRFilter<double, 3, DFI, 0>
    {
    public:
        explicit MaxonOD808InputBuffer (float sampleRate)
            : IIRFilter<double, 3, DFI, 0> (sampleRate)
        {
            analogNumerator[0] = 0.0;
            analogNumerator[1] = 0.0;
            analogNumerator[2] = 0.0051;
            analogNumerator[3] = 0.00051;

            analogDenominator[0] = 1.0;
            analogDenominator[1] = 0.621;
            analogDenominator[2] = 0.05721;
            analogDenominator[3] = 0.000511;

            updateDigitalCoefficients();
        }
    };
}
