#pragma once

#include "framework/core/Types.h"

namespace Vantor
{
    /** Writes into out (n samples, n a power of two of at least 4) the minimum-phase response whose
        magnitude is |FFT (source)| / |FFT (gridResponse)| in bins 1 to n/2, with no DC. This turns
        a measured cabinet into the response that, heard through the grid response, gives back the
        cabinet's magnitude.

        Degenerate input gives silence or a bounded result, never a non-finite sample: a grid bin of
        zero under a non-zero source bin is divided as if it lay 192 dB below the grid's largest
        bin; a silent source, a silent grid response or non-finite input give n zeros.

        Runs off the audio thread: it allocates its work buffers and an FFT per call. */
    void divideMinimumPhase (float* out, const float* gridResponse, const float* source, int32 n);

    /** From the packed spectrum ratio (n + 2 floats: n/2 + 1 pairs re, im, DC first, Nyquist last)
        whose magnitudes are the wanted response, builds into out (n + 2 floats, packed alike) the
        spectrum of a minimum-phase response: bin k has magnitude ratio[k].re and the minimum phase
        of the log magnitudes (floored rangeDb below their peak, the DC replaced by the sum of all
        magnitudes over n + 2); the DC of the result is 0.

        A ratio that is zero (or not finite) in every bin gives an all-zero out. Allocates. */
    void minimumPhaseFromMagnitude (float* out, const float* ratio, int32 n, float rangeDb);
}
