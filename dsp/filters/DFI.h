#pragma once

#include "framework/core/Types.h"
#include "framework/core/Uncopyable.h"

#include <cassert>
#include <cmath>
#include <cstddef>
#include <limits>

namespace Vantor
{
    /** The direct form I of an order-N recursion: the last N inputs and outputs kept as they were,

            y[n] = sum_{k=0..N} b[k] x[n-k] - sum_{k=1..N} a[k] y[n-k]

        Index 0 of each history holds the current sample, index k the sample k steps back. The state
        is the signal itself, so it can never overflow internally where the output does not, at the
        price of 2N state values instead of N.

        Every output passes through flushSubnormal before it enters the history, like the filter
        sections do: in a silent tail the rounding of the recursion would otherwise keep the outputs
        cycling among subnormal values for good, each sample on the slow path when flush-to-zero is
        off. Flushing alone is not enough for a resonant filter: setting an output below the
        smallest normal number to 0 injects an error as large as the signal at that level, and a
        pole pair can keep oscillating on it just above the floor (near 1e-307) indefinitely. So
        when an output is flushed while every input in the history is 0, the free response has
        reached the floor and the output history is cleared too: a tail reaches exactly zero. The
        extra test runs only on flushed samples.

        a[0] is taken as 1 and never read. */
    template <typename T>
    class DFI : private Uncopyable
    {
    public:
        explicit DFI (int32 filterOrder)
            : order (filterOrder > 0 ? filterOrder : 0),
              inputHistory (new T[size_t (order + 1)]()),
              outputHistory (new T[size_t (order + 1)]())
        {
        }

        virtual ~DFI()
        {
            delete[] inputHistory;
            delete[] outputHistory;
        }

        /** Both histories back to zero. */
        void reset() noexcept
        {
            for (int32 i = 0; i <= order; ++i)
                inputHistory[i] = outputHistory[i] = T (0);
        }

        /** 0 for a subnormal value; anything else (NaN included) unchanged. */
        static T flushSubnormal (T value) noexcept
        {
            return std::abs (value) < std::numeric_limits<T>::min() ? T (0) : value;
        }

        /** Whether inputs 0 .. order are all 0. */
        bool isSilent (const T* xh) const noexcept
        {
            for (int32 k = 0; k <= order; ++k)
                if (xh[k] != T (0))
                    return false;

            return true;
        }

        /** One sample with b = digital numerator, a = digital denominator. Each term b[k] x[n-k] -
            a[k] y[n-k] is formed before it joins the running sum, in the order k = 1 .. N. */
        template <int32 N>
        T processSample (T x, const T* b, const T* a) noexcept
        {
            static_assert (N >= 1);
            assert (N == order);

            T* xh = inputHistory;
            T* yh = outputHistory;

            xh[0] = x;
            T y = b[0] * xh[0];

            for (int32 k = 1; k <= N; ++k)
                y = (b[k] * xh[k] - a[k] * yh[k]) + y;

            if (std::abs (y) < std::numeric_limits<T>::min())
            {
                y = T (0);

                if (isSilent (xh))
                    for (int32 k = 1; k <= N; ++k)
                        yh[k] = T (0);
            }

            yh[0] = y;

            for (int32 k = N; k >= 1; --k)
            {
                xh[k] = xh[k - 1];
                yh[k] = yh[k - 1];
            }

            return y;
        }

        int32 order;
        T* inputHistory;
        T* outputHistory;
    };
}
