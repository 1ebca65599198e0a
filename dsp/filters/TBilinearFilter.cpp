#include "dsp/filters/TBilinearFilter.h"

#include <cmath>

namespace Vantor
{
    template <typename T>
    T TBilinearFilterExtended<T>::getPeakGain() const
    {
        T kept = T (0);

        for (int32 i = 0; i <= this->order; ++i)
        {
            const T ratio = this->analogNumerator[i] / this->analogDenominator[i];

            if (std::abs (ratio) > std::abs (kept))
                kept = ratio;
        }

        return kept;
    }

    template <typename T>
    T TBilinearFilterExtended<T>::getMagnitudeResponse (T w, bool inDecibels) const
    {
        const T a0 = this->digitalDenominator[0];
        const T b0 = this->digitalNumerator[0] / a0;
        const T b1 = this->digitalNumerator[1] / a0;
        const T a1 = this->digitalDenominator[1] / a0;
        const T cosine = std::cos (w);

        const T ratio = (b0 * b0 + b1 * b1 + T (2) * b0 * b1 * cosine) / (T (1) + a1 * a1 + T (2) * a1 * cosine);
        T magnitude = std::sqrt (std::abs (ratio));

        if (ratio < T (0))
            magnitude = -magnitude;

        // The ratio is a squared magnitude and only goes negative by rounding next to a zero of
        // the response; the level in decibels is taken of its modulus.
        return inDecibels ? T (20) * std::log10 (std::abs (magnitude)) : magnitude;
    }

    template class TBilinearFilter<float>;
    template class TBilinearFilter<double>;
    template class TBilinearFilterExtended<float>;
    template class TBilinearFilterExtended<double>;
}
