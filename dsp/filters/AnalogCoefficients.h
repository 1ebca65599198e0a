#pragma once

#include "framework/core/Types.h"

namespace Vantor
{
    /** An analog transfer function numerator (s) / denominator (s) of order N, coefficients in
        ascending powers of s: what a control path hands to the audio thread when a circuit filter's
        controls move. Note the order: numerator first. */
    template <typename T, int32 N>
    struct AnalogCoefficients
    {
        T numerator[N + 1] {};
        T denominator[N + 1] {};
    };
}
