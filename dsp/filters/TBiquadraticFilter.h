#pragma once

#include "dsp/filters/TBaseFilter.h"

namespace Vantor
{
    /** A second-order section H(z) = (b0 + b1 z^-1 + b2 z^-2) / (1 + a1 z^-1 + a2 z^-2), the
        bilinear transform of a quadratic over a quadratic in s, run in direct form I. */
    template <typename T>
    class TBiquadraticFilter final : public TBaseFilter<T>
    {
    public:
        TBiquadraticFilter()
            : TBaseFilter<T> (2, -1)
        {
        }

        /** The product of the zero-to-pole modulus ratios, each at least 1, times the numerator's
            leading coefficient (n0 / d0 for a constant numerator). The roots are found in local
            storage: the section wrapper calls this on the audio thread. */
        T getPeakGain() const override;

        /** |H| from the closed form of the biquad's squared magnitude in p = 4 sin^2 (w / 2). */
        T getMagnitudeResponse (T w, bool inDecibels) const override;

        T processSample (T x) noexcept override
        {
            const T* b = this->digitalNumerator;
            const T* a = this->digitalDenominator;
            T* xh = this->inputHistory;
            T* yh = this->outputHistory;

            const T y = this->flushSubnormal (((b[0] * x + b[1] * xh[1]) + b[2] * xh[2]) - a[1] * yh[1] - a[2] * yh[2]);

            xh[2] = xh[1];
            xh[1] = x;
            yh[2] = yh[1];
            yh[1] = y;
            return y;
        }

        /** processSample over a block, the histories held in locals (in and out may be the same
            buffer). */
        void processBlock (const T* in, T* out, int32 n) noexcept override
        {
            const T b0 = this->digitalNumerator[0], b1 = this->digitalNumerator[1], b2 = this->digitalNumerator[2];
            const T a1 = this->digitalDenominator[1], a2 = this->digitalDenominator[2];
            T* xh = this->inputHistory;
            T* yh = this->outputHistory;
            T x1 = xh[1], x2 = xh[2], y1 = yh[1], y2 = yh[2];

            for (int32 i = 0; i < n; ++i)
            {
                const T x = in[i];
                const T y = this->flushSubnormal (((b0 * x + b1 * x1) + b2 * x2) - a1 * y1 - a2 * y2);

                x2 = x1;
                x1 = x;
                y2 = y1;
                y1 = y;
                out[i] = y;
            }

            xh[1] = x1;
            xh[2] = x2;
            yh[1] = y1;
            yh[2] = y2;
        }
    };

    extern template class TBiquadraticFilter<float>;
    extern template class TBiquadraticFilter<double>;
}
