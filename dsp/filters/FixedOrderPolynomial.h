#pragma once

#include "framework/core/Types.h"

namespace Vantor
{
    /** N + 1 polynomial coefficients of T in ascending powers (index i holds the coefficient of
        s^i), zero when created. With N = 2 it holds the factors of one filter section. */
    template <typename T, int32 N>
    struct FixedOrderPolynomial
    {
        static_assert (N >= 0);

        T& operator[] (int32 index) noexcept               { return coefficients[index]; }
        const T& operator[] (int32 index) const noexcept   { return coefficients[index]; }

        T coefficients[N + 1] {};
    };
}
