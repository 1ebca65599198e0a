#pragma once

#include "framework/core/String.h"
#include "framework/core/Types.h"
#include "framework/core/Uncopyable.h"

namespace Vantor
{
    /** The transfer function of a filter section of order 0 to 2, kept twice: as an analog
        prototype N(s) / D(s) (coefficient of s^i at index i) and as its digital counterpart in z^-1
        (coefficient of z^-i at index i, the denominator's constant term 1 after the bilinear
        transform; processing takes it as 1 without reading it). Owners write the arrays directly.
        For an order below 0 all four arrays are null. */
    template <typename T>
    class TFilterCoefficients : private Uncopyable
    {
    public:
        explicit TFilterCoefficients (int32 order);

        /** Sets the order + 1 values of all four arrays to 0. */
        virtual void clearCoefficients() noexcept;

        /** "Digital Filter TF = " over a rule, numerator above, denominator below, every
            coefficient printed with "%f" (an exact zero as "0"). For diagnosis. */
        virtual String getDigitalTransferFunctionText() const;

        /** The analog form ("Analog Filter TF = ", powers of s); a non-empty gainText is appended
            after the rule as " Gain = " and the text. */
        virtual String getAnalogTransferFunctionText (const String& gainText) const;
        virtual String getAnalogTransferFunctionText() const;

        virtual ~TFilterCoefficients();

        int32 order;
        T* analogDenominator = nullptr;
        T* analogNumerator = nullptr;
        T* digitalDenominator = nullptr;
        T* digitalNumerator = nullptr;
    };

    extern template class TFilterCoefficients<float>;
    extern template class TFilterCoefficients<double>;
}
