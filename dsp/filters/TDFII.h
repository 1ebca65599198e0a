#pragma once

#include "framework/core/Types.h"
#include "framework/core/Uncopyable.h"

#include <cassert>
#include <cstddef>

namespace Vantor
{
    /** The transposed direct form II of an order-N recursion: N state values, one multiply-add
        pair per coefficient, and the best numerical behaviour of the direct forms in floating point
        (the state holds partial sums, not raw past samples).

            y      = b0 x + s0
            s[i]   = b[i+1] x + s[i+1] - a[i+1] y     for i = 0 .. N-2
            s[N-1] = b[N] x - a[N] y

        a[0] is taken as 1 and never read. The recursion is templated on N so that the filters of
        fixed order run it unrolled. */
    template <typename T>
    class TDFII : private Uncopyable
    {
    public:
        explicit TDFII (int32 filterOrder)
            : order (filterOrder),
              state (new T[size_t (filterOrder > 0 ? filterOrder : 1)]()),
              initialState (new T[size_t (filterOrder > 0 ? filterOrder : 1)]())
        {
        }

        virtual ~TDFII()
        {
            delete[] state;
            delete[] initialState;
        }

        /** Back to the initial state (zero unless an owner set it). */
        void reset() noexcept
        {
            for (int32 i = 0; i < order; ++i)
                state[i] = initialState[i];
        }

        /** One sample through the recursion with b = digital numerator, a = digital denominator. */
        template <int32 N>
        T processSample (T x, const T* b, const T* a) noexcept
        {
            static_assert (N >= 1);
            assert (N == order);

            T* s = state;
            const T y = b[0] * x + s[0];

            for (int32 i = 0; i < N - 1; ++i)
                s[i] = b[i + 1] * x + s[i + 1] - a[i + 1] * y;

            s[N - 1] = b[N] * x - a[N] * y;
            return y;
        }

        /** processSample over a block with the same arithmetic, the state and coefficients held in
            locals: in and out may alias them as far as the compiler knows, which would otherwise
            send every state value through memory once per sample. in and out may be the same
            buffer. */
        template <int32 N>
        void processBlock (const T* in, T* out, int32 n, const T* b, const T* a) noexcept
        {
            static_assert (N >= 1);
            assert (N == order);

            T s[N], bb[N + 1], aa[N + 1];

            for (int32 i = 0; i < N; ++i)
                s[i] = state[i];

            for (int32 i = 0; i <= N; ++i)
            {
                bb[i] = b[i];
                aa[i] = a[i];
            }

            for (int32 k = 0; k < n; ++k)
            {
                const T x = in[k];
                const T y = bb[0] * x + s[0];

                for (int32 i = 0; i < N - 1; ++i)
                    s[i] = bb[i + 1] * x + s[i + 1] - aa[i + 1] * y;

                s[N - 1] = bb[N] * x - aa[N] * y;
                out[k] = y;
            }

            for (int32 i = 0; i < N; ++i)
                state[i] = s[i];
        }

        int32 order;
        T* state;
        T* initialState;
    };
}
