#pragma once

#include <cmath>
#include <cstdint>
#include <numbers>

namespace Vantor::Testing
{
    /** A plucked string as the pickup sees it: harmonics 1 to 6 of the fundamental at 1/h of its
        level, the higher ones dying away faster, t seconds after the pluck. */
    inline float pluckedString (double t, double fundamental)
    {
        double sum = 0.0;

        for (int h = 1; h <= 6; ++h)
            sum += std::sin (2.0 * std::numbers::pi * fundamental * h * t) / h * std::exp (-t * 3.0 * h);

        return static_cast<float> (0.3 * sum);
    }

    /** The host tests' input: the open A string (110 Hz) plucked again every half second. */
    inline float guitarSample (std::int64_t n, double sampleRate)
    {
        return pluckedString (std::fmod (static_cast<double> (n) / sampleRate, 0.5), 110.0);
    }
}
