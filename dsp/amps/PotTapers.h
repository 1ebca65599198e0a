#pragma once

namespace Vantor
{
    /*  Position laws of the front-panel pots of the amplifier networks. A control value (0 to 1)
        passes a taper, then the clamp, all in single precision, and the clamped position t becomes
        the pot's two segments t R and (1 - t) R in double precision. */

    /** Two straight lines: 0.2 x up to the middle of the travel, then 1.8 (x - 0.5) + 0.1, so
        that 0 -> 0, 0.5 -> 0.1 and 1 -> 1 (a log-like law built from two linear tracks). */
    inline float audioTaper (float x) noexcept
    {
        return x <= 0.5f ? (x + x) * 0.1f : (x - 0.5f) * 1.8f + 0.1f;
    }

    /** x / (5.5 - 4.5 x): 0 -> 0, 0.5 -> 0.1538462, 1 -> 1. */
    inline float rationalTaper (float x) noexcept
    {
        return x / (5.5f - 4.5f * x);
    }

    /** max (min (t, 0.995), 0.005), the minimum first: no segment of a pot is ever 0 ohms, and a
        NaN (which fails every comparison) lands on 0.995. */
    inline float clampPotPosition (float t) noexcept
    {
        const float upper = t < 0.995f ? t : 0.995f;
        return upper > 0.005f ? upper : 0.005f;
    }
}
