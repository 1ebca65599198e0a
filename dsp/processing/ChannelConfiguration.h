#pragma once

#include "framework/core/Types.h"

namespace Vantor
{
    /** How a processing unit's channel-array call maps channels onto its per-configuration call.
        The mono-to-two-channel pair (and the two-to-two pair) share one argument shape; they differ
        in which operation a unit overrides: a unit that widens a mono signal into a stereo image
        implements MonoToStereo, everything else leaves the default (process mono, duplicate). */
    enum ChannelConfiguration : int32
    {
        MonoToMono = 0,         // (in, out, n)
        MonoToDualMono = 1,     // (in, out1, out2, n)
        MonoToStereo = 2,       // (in, out1, out2, n)
        StereoToStereo = 3,     // (in1, in2, out1, out2, n)
        DualMonoToDualMono = 4  // (in1, in2, out1, out2, n)
    };
}
