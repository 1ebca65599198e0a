#pragma once

#include "dsp/filters/TBaseFilter.h"

namespace Vantor
{
    /** Common base of the first-order sections. */
    template <typename T>
    class TBilinearFilter : public TBaseFilter<T>
    {
    public:
        using TBaseFilter<T>::TBaseFilter;
    };

    /** A first-order section H(z) = (b0 + b1 z^-1) / (1 + a1 z^-1), the bilinear transform of
        (n0 + n1 s) / (d0 + d1 s), run in direct form I. It keeps two past samples, so that two of
        them in a row can take over the histories of a second-order section and the reverse. */
    template <typename T>
    class TBilinearFilterExtended final : public TBilinearFilter<T>
    {
    public:
        TBilinearFilterExtended()
            : TBilinearFilter<T> (1, 2)
        {
        }

        /** The analog coefficient ratio n[i] / d[i] of largest magnitude, with its sign: the larger
            of the DC gain and the high-frequency gain. */
        T getPeakGain() const override;

        T getMagnitudeResponse (T w, bool inDecibels) const override;

        T processSample (T x) noexcept override
        {
            const T* b = this->digitalNumerator;
            const T* a = this->digitalDenominator;
            T* xh = this->inputHistory;
            T* yh = this->outputHistory;

            const T y = this->flushSubnormal ((b[0] * x + b[1] * xh[1]) - a[1] * yh[1]);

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
            const T b0 = this->digitalNumerator[0], b1 = this->digitalNumerator[1];
            const T a1 = this->digitalDenominator[1];
            T* xh = this->inputHistory;
            T* yh = this->outputHistory;
            T x1 = xh[1], x2 = xh[2], y1 = yh[1], y2 = yh[2];

            for (int32 i = 0; i < n; ++i)
            {
                const T x = in[i];
                const T y = this->flushSubnormal ((b0 * x + b1 * x1) - a1 * y1);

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

    extern template class TBilinearFilterExtended<float>;
    extern template class TBilinearFilterExtended<double>;
}
