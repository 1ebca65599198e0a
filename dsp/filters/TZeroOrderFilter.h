/*
 * Multiplies samples by digitalNumerator[0], singly or in blocks; no past samples are involved, so
 * the result depends on the current input alone.
 */
#pragma once

#include "dsp/filters/TBaseFilter.h"

namespace Vantor
{
    /** A gain: y = b0 x. A section cascade without poles runs as this section alone. */
    template <typename T>
    class TZeroOrderFilter final : public TBaseFilter<T>
    {
    public:
        TZeroOrderFilter()
            : TBaseFilter<T> (0, -1)
        {
        }

        T getPeakGain() const override              { return this->digitalNumerator[0]; }

        T processSample (T x) noexcept override     { return x * this->digitalNumerator[0]; }

        void processBlock (const T* in, T* out, int32 n) noexcept override
        {
            /* Held in a local, so that one value applies to the whole block. */
            const T gain = this->digitalNumerator[0];

            for (int32 i = 0; i < n; ++i)
                out[i] = in[i] * gain;
        }
    };

    extern template class TZeroOrderFilter<float>;
    extern template class TZeroOrderFilter<double>;
}
