#pragma once

#include "framework/core/Types.h"

namespace Vantor
{
    /** One-shot sample-rate conversion of a whole impulse response, for work done off the audio
        thread (loading a user's file, preparing responses for a host rate other than their own).

        The converter is a linear-phase windowed-sinc design whose pass band ends at 98 % of the
        lower of the two Nyquist frequencies (a 2 % transition band), with rejection beyond 180 dB
        (32-bit precision, computed in double precision). Its group delay is compensated, so the
        output is aligned with the input: an impulse at source sample n appears at destination
        sample n x destinationRate / sourceRate, and output sample 0 stands at the time of input
        sample 0.

        Exactly destinationLength samples are written. Whatever the converter yields for the input
        fills them from the start (about sourceLength x destinationRate / sourceRate samples; the
        converted response ends there), and the rest is zero.

        The call allocates (the filter and its work buffers are built for every call and freed
        before it returns): never call it on the audio thread.

        Returns false, with the destination zeroed, when an argument is unusable (a null buffer, a
        negative length, a rate that is not finite and positive) or the converter fails. A zero
        sourceLength gives a zeroed destination and true. */
    bool resampleImpulseResponse (const float* source, int32 sourceLength,
                                  float* destination, int32 destinationLength,
                                  float sourceRate, float destinationRate);
}
