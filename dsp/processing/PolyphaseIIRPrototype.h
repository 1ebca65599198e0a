#pragma once

#include "framework/core/Types.h"

#include <vector>

namespace Vantor
{
    /** The design of one 2x stage of the polyphase IIR oversampler: an elliptic half-band
        low-pass built as two parallel chains of first-order all-pass sections, after the classical
        design for such filters (the elliptic modulus and nome of the transition band give the
        all-pass coefficients in closed form through Jacobi theta series).

        transitionBandwidth t is the width of the transition band in units of the lower rate:
        the pass band ends at (0.5 - t) and the stop band starts at (0.5 + t) of the lower rate
        (0 < t < 0.5). attenuationDb is the stop-band attenuation asked for, used only when
        coefficientPairs (all-pass coefficients per branch) is 0: the design then takes the
        smallest even count per branch that reaches it.

        A plain record held by value in arrays; the design functions run when a stage is built,
        never on the audio thread (they allocate). */
    template <typename T>
    struct PolyphaseIIRPrototype
    {
        double transitionBandwidth = 0.0;
        double attenuationDb = 0.0;
        int32 coefficientPairs = 0;

        bool operator== (const PolyphaseIIRPrototype&) const = default;

        /** A derived count is held to this, so that a nonsensical prototype (a transition band
            near 0, an attenuation of thousands of dB) cannot ask for an absurd filter. */
        static constexpr int32 maximumCoefficientsPerBranch = 32;

        /** m: coefficientPairs when positive, else derived from the transition band and the
            attenuation. An attenuation that is not positive, or a band outside 0..0.5, gives
            the smallest filter (2 per branch). */
        int32 getCoefficientsPerBranch() const;

        /** The 2m coefficients, branch 0 in coefficients0 and branch 1 in coefficients1 (each
            resized to m), all in 0..1 and rising. */
        void computeCoefficients (std::vector<double>& coefficients0, std::vector<double>& coefficients1) const;
    };

    extern template struct PolyphaseIIRPrototype<double>;
    extern template struct PolyphaseIIRPrototype<float>;
}
