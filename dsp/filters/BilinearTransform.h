#pragma once

#include "framework/core/Types.h"

#include <cassert>

namespace Vantor
{
    /*  The bilinear transform s = 2 fs (1 - z^-1) / (1 + z^-1), without pre-warping, of an analog
        prototype H(s) = N(s) / D(s) into a digital filter of the same order whose denominator's
        constant term is normalised to 1 (to within one unit in the last place: the constant term is
        D(2 fs) / D(2 fs) as computed, never forced).

        Analog polynomials hold the coefficient of s^k at index k, digital ones the coefficient of
        z^-k. Trailing coefficients that are zero in both analog polynomials lower the order; the
        digital arrays are then padded with zeros at the high powers. Exactly order + 1 entries of
        each output are written, and every input is read before the first output is written, so an
        output may be the array of the matching input.

        Coefficient updates run on the audio thread, so nothing here allocates: the working storage
        is three local polynomials of capacity + 1 coefficients. The per-order entry points keep that
        storage no larger than the common orders need; for a given order every entry point that can
        hold it gives bit-identical results, since they perform the same steps. The float forms
        compute every product, sum and the reciprocal in single precision; the sample rate is a
        single-precision float for both. */

    namespace BilinearTransformDetail
    {
        template <int32 Capacity, typename T>
        void transform (float sampleRate, const T* analogDenominator, const T* analogNumerator,
                        T* digitalDenominator, T* digitalNumerator, int32 order) noexcept
        {
            static_assert (Capacity >= 1);
            assert (order >= 0 && order <= Capacity);

            // Out of contract; writing past the working storage would corrupt the stack.
            if (order < 0 || order > Capacity)
                return;

            // 2 fs formed in single precision (exact barring overflow), then widened.
            const T k = T (sampleRate + sampleRate);

            // Effective order: trailing coefficients zero in both polynomials lower it. A NaN counts
            // as non-zero. Stopping at 0 keeps an all-zero prototype inside the arrays (its output is
            // then non-finite, as IEEE arithmetic gives for 1 / 0).
            int32 n = order;

            while (n > 0 && analogDenominator[n] == T (0) && analogNumerator[n] == T (0))
                --n;

            T power[Capacity + 1] {};
            T denominator[Capacity + 1] {};
            T numerator[Capacity + 1] {};

            power[0] = T (1);
            denominator[0] = analogDenominator[0];
            numerator[0] = analogNumerator[0];

            // With z as the working variable: P <- K (z - 1) P, A <- (z + 1) A + a_i P,
            // B <- (z + 1) B + b_i P. After step n, A(z) = D(K (z - 1) / (z + 1)) (z + 1)^n.
            // Descending j keeps index j - 1 at its value of the previous step.
            for (int32 i = 1; i <= n; ++i)
            {
                const T a = analogDenominator[i];
                const T b = analogNumerator[i];

                for (int32 j = i; j >= 0; --j)
                {
                    const T previousPower = j > 0 ? power[j - 1] : T (0);
                    const T previousDenominator = j > 0 ? denominator[j - 1] : T (0);
                    const T previousNumerator = j > 0 ? numerator[j - 1] : T (0);

                    power[j] = (previousPower - power[j]) * k;
                    denominator[j] = a * power[j] + (previousDenominator + denominator[j]);
                    numerator[j] = b * power[j] + (previousNumerator + numerator[j]);
                }
            }

            // Powers of z become powers of z^-1.
            for (int32 low = 0, high = n; low < high; ++low, --high)
            {
                const T d = denominator[low];
                denominator[low] = denominator[high];
                denominator[high] = d;

                const T b = numerator[low];
                numerator[low] = numerator[high];
                numerator[high] = b;
            }

            const T r = T (1) / denominator[0];

            for (int32 j = 0; j <= n; ++j)
            {
                numerator[j] = numerator[j] * r;
                denominator[j] = denominator[j] * r;
            }

            for (int32 j = 0; j <= order; ++j)
            {
                digitalDenominator[j] = denominator[j];
                digitalNumerator[j] = numerator[j];
            }
        }
    }

    /** The transform with working storage for up to Capacity (orders 0 to Capacity). */
    template <int32 Capacity, typename T>
    inline void bilinearTransformWithCapacity (float sampleRate, const T* analogDenominator, const T* analogNumerator,
                                               T* digitalDenominator, T* digitalNumerator, int32 order) noexcept
    {
        BilinearTransformDetail::transform<Capacity> (sampleRate, analogDenominator, analogNumerator,
                                                      digitalDenominator, digitalNumerator, order);
    }

    template <typename T>
    inline void bilinearTransform1 (float sampleRate, const T* analogDenominator, const T* analogNumerator,
                                    T* digitalDenominator, T* digitalNumerator, int32 order) noexcept
    {
        BilinearTransformDetail::transform<1> (sampleRate, analogDenominator, analogNumerator, digitalDenominator, digitalNumerator, order);
    }

    template <typename T>
    inline void bilinearTransform2 (float sampleRate, const T* analogDenominator, const T* analogNumerator,
                                    T* digitalDenominator, T* digitalNumerator, int32 order) noexcept
    {
        BilinearTransformDetail::transform<2> (sampleRate, analogDenominator, analogNumerator, digitalDenominator, digitalNumerator, order);
    }

    template <typename T>
    inline void bilinearTransform3 (float sampleRate, const T* analogDenominator, const T* analogNumerator,
                                    T* digitalDenominator, T* digitalNumerator, int32 order) noexcept
    {
        BilinearTransformDetail::transform<3> (sampleRate, analogDenominator, analogNumerator, digitalDenominator, digitalNumerator, order);
    }

    template <typename T>
    inline void bilinearTransform4 (float sampleRate, const T* analogDenominator, const T* analogNumerator,
                                    T* digitalDenominator, T* digitalNumerator, int32 order) noexcept
    {
        BilinearTransformDetail::transform<4> (sampleRate, analogDenominator, analogNumerator, digitalDenominator, digitalNumerator, order);
    }

    template <typename T>
    inline void bilinearTransform5 (float sampleRate, const T* analogDenominator, const T* analogNumerator,
                                    T* digitalDenominator, T* digitalNumerator, int32 order) noexcept
    {
        BilinearTransformDetail::transform<5> (sampleRate, analogDenominator, analogNumerator, digitalDenominator, digitalNumerator, order);
    }

    template <typename T>
    inline void bilinearTransform6 (float sampleRate, const T* analogDenominator, const T* analogNumerator,
                                    T* digitalDenominator, T* digitalNumerator, int32 order) noexcept
    {
        BilinearTransformDetail::transform<6> (sampleRate, analogDenominator, analogNumerator, digitalDenominator, digitalNumerator, order);
    }

    /** Orders 0 to 16. */
    template <typename T>
    inline void bilinearTransformN (float sampleRate, const T* analogDenominator, const T* analogNumerator,
                                    T* digitalDenominator, T* digitalNumerator, int32 order) noexcept
    {
        BilinearTransformDetail::transform<16> (sampleRate, analogDenominator, analogNumerator, digitalDenominator, digitalNumerator, order);
    }

    /** Any order from 0 to 16: orders 1 to 6 go to the entry point of that capacity, the others to
        bilinearTransformN. */
    template <typename T>
    inline void bilinearTransform (float sampleRate, const T* analogDenominator, const T* analogNumerator,
                                   T* digitalDenominator, T* digitalNumerator, int32 order) noexcept
    {
        switch (order)
        {
            case 1:  bilinearTransform1 (sampleRate, analogDenominator, analogNumerator, digitalDenominator, digitalNumerator, order); break;
            case 2:  bilinearTransform2 (sampleRate, analogDenominator, analogNumerator, digitalDenominator, digitalNumerator, order); break;
            case 3:  bilinearTransform3 (sampleRate, analogDenominator, analogNumerator, digitalDenominator, digitalNumerator, order); break;
            case 4:  bilinearTransform4 (sampleRate, analogDenominator, analogNumerator, digitalDenominator, digitalNumerator, order); break;
            case 5:  bilinearTransform5 (sampleRate, analogDenominator, analogNumerator, digitalDenominator, digitalNumerator, order); break;
            case 6:  bilinearTransform6 (sampleRate, analogDenominator, analogNumerator, digitalDenominator, digitalNumerator, order); break;
            default: bilinearTransformN (sampleRate, analogDenominator, analogNumerator, digitalDenominator, digitalNumerator, order); break;
        }
    }

    /** The entry point a filter of fixed order N calls: the one of capacity N for 1 to 6. */
    template <int32 N, typename T>
    inline void bilinearTransformOfOrder (float sampleRate, const T* analogDenominator, const T* analogNumerator,
                                          T* digitalDenominator, T* digitalNumerator) noexcept
    {
        static_assert (N >= 0 && N <= 16);
        BilinearTransformDetail::transform<((N >= 1 && N <= 6) ? N : 16)> (sampleRate, analogDenominator, analogNumerator,
                                                                          digitalDenominator, digitalNumerator, N);
    }
}
