#pragma once

#include "dsp/filters/IIRFilter.h"

namespace Vantor
{
    /** A circuit filter with P controls (pot positions, switch settings, bias) from which the
        concrete class recomputes its analog prototype. */
    template <typename T, int32 N, int32 P, template <typename> class S, int32 K = 0>
    class ParametricIIRFilter : public IIRFilter<T, N, S, K>
    {
    public:
        static_assert (P >= 1);

        static constexpr int32 numParameters = P;

        using IIRFilter<T, N, S, K>::IIRFilter;

        /** Stores the control. With recompute, beforeParameterChange sees the old value first and
            the coefficients follow (recomputeCoefficients); without, nothing else changes until
            the next recompute. index must be 0 .. P-1. */
        virtual void setParameter (int32 index, float value, bool recompute)
        {
            if (recompute)
                beforeParameterChange (index, value);

            parameters[index] = value;

            if (recompute)
                recomputeCoefficients();
        }

        float getParameter (int32 index) const noexcept     { return parameters[index]; }

        /** Called with the old value still stored. */
        virtual void beforeParameterChange (int32 /*index*/, float /*value*/) {}

        /** Computes the analog prototype from the controls and the circuit values, then calls
            updateDigitalCoefficients (). */
        virtual void recomputeCoefficients() = 0;

        float parameters[P] {};
    };
}
