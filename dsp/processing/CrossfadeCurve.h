#pragma once

#include "framework/core/Types.h"
#include "framework/model/CurveMaps.h"

#include <cmath>

namespace Vantor
{
    /*  The arithmetic both crossfader families share: the fade length in samples and the weighted
        blend of the active copy's output with the standby copy's along a curve map. */
    namespace CrossfadeCurve
    {
        /** The curve parameters of every crossfade: type 1 with p1 = 9 is x / (9 - 8x), slow at
            the start so that a changed reverb or cabinet comes in late. */
        constexpr float curveParameter1 = 9.0f;
        constexpr float curveParameter2 = 0.1f;

        /** ceil (ms x fs / 1000) in single precision; 0 when that is not within 1..2^31 - 1 (NaN
            included), which the crossfaders take as "switch at once". */
        inline int32 lengthInSamples (float ms, float fs) noexcept
        {
            const float samples = std::ceil (ms * fs / 1000.0f);

            // The float just above 2^31 - 1 is 2^31 itself, already out of range.
            if (! (samples >= 1.0f && samples < 2147483648.0f))
                return 0;

            return int32 (samples);
        }

        /** The milliseconds a length of samples lasts at fs, single precision, 0 when negative
            (or NaN): what a crossfader keeps when the rate changes. */
        inline float lengthInMilliseconds (int32 samples, float fs) noexcept
        {
            const float ms = float (samples) / fs * 1000.0f;
            return ms > 0.0f ? ms : 0.0f;
        }

        /** 1 / length, or 1 for a length of 0, so that the position never becomes infinite. */
        template <typename T>
        T incrementFor (int32 length) noexcept
        {
            return length > 0 ? T (1) / T (length) : T (1);
        }

        /** out[i] = (1 - g) out[i] + g standby[i], g = mapCurve (min (1, p)), p rising from start by
            increment per sample: the curve is held at 1 past the end of the fade. */
        template <typename T>
        void blend (T* out, const T* standby, int32 n, T start, T increment, int32 curveType) noexcept
        {
            T p = start;

            for (int32 i = 0; i < n; ++i)
            {
                p = p < T (1) ? p : T (1);
                // Single precision for float fades, the double twin for double ones.
                const T g = T (mapCurve (p, curveType, T (curveParameter1), T (curveParameter2)));
                out[i] = (T (1) - g) * out[i] + g * standby[i];
                p += increment;
            }
        }
    }
}
