#pragma once

#include "framework/core/Types.h"

#include <algorithm>
#include <cassert>
#include <complex>
#include <vector>

namespace Vantor
{
    /** A dense polynomial, coefficients in ascending powers: enough algebra to expand a cascade of
        first-order factors into one transfer function and evaluate it, which is how the resamplers
        measure their delay. Built when a unit is constructed, never on the audio thread (every
        operation allocates). */
    template <typename T>
    class Polynomial
    {
    public:
        /** The constant 1, the start of every product. */
        Polynomial() : coefficients { T (1) } {}

        /** From coefficients c0, c1, ... (at least one). */
        explicit Polynomial (std::vector<T> ascending)
            : coefficients (std::move (ascending))
        {
            assert (! coefficients.empty());

            if (coefficients.empty())
                coefficients.push_back (T (0));
        }

        virtual ~Polynomial() = default;

        Polynomial (const Polynomial&) = default;
        Polynomial& operator= (const Polynomial&) = default;

        int32 getDegree() const noexcept                { return int32 (coefficients.size()) - 1; }
        T operator[] (int32 power) const noexcept       { return coefficients[size_t (power)]; }

        Polynomial operator* (const Polynomial& other) const
        {
            std::vector<T> product (coefficients.size() + other.coefficients.size() - 1, T (0));

            for (size_t i = 0; i < coefficients.size(); ++i)
                for (size_t j = 0; j < other.coefficients.size(); ++j)
                    product[i + j] += coefficients[i] * other.coefficients[j];

            return Polynomial (std::move (product));
        }

        /** The sum has the larger degree of the two. */
        Polynomial operator+ (const Polynomial& other) const
        {
            std::vector<T> sum (std::max (coefficients.size(), other.coefficients.size()), T (0));

            for (size_t i = 0; i < coefficients.size(); ++i)
                sum[i] += coefficients[i];

            for (size_t i = 0; i < other.coefficients.size(); ++i)
                sum[i] += other.coefficients[i];

            return Polynomial (std::move (sum));
        }

        /** Every coefficient divided by d. */
        Polynomial operator/ (T d) const
        {
            std::vector<T> quotient (coefficients);

            for (auto& c : quotient)
                c /= d;

            return Polynomial (std::move (quotient));
        }

        /** The value at a complex point, by Horner's scheme. */
        std::complex<T> evaluate (std::complex<T> x) const
        {
            std::complex<T> value (0);

            for (size_t i = coefficients.size(); i-- > 0;)
                value = value * x + coefficients[i];

            return value;
        }

    private:
        std::vector<T> coefficients;
    };
}
