#pragma once

#include "dsp/filters/TFilterCoefficients.h"

#include <cmath>
#include <limits>

namespace Vantor
{
    /** A filter section that runs its digital transfer function in direct form I. The histories
        keep past samples at index 1 (the most recent) and 2 (the one before); index 0 is unused.
        A section cascade can hand its histories to a replacement cascade (copyHistory), which is
        why first-order sections keep two past samples like second-order ones. */
    template <typename T>
    class TBaseFilter : public TFilterCoefficients<T>
    {
    public:
        /** historyLength below 0 stands for the order; when both are below 0 the histories are
            null. Coefficients and histories start at zero. */
        TBaseFilter (int32 order, int32 historyLength);
        ~TBaseFilter() override;

        /** The analog text with the peak gain as its gain text. */
        String getAnalogTransferFunctionText() const override;
        using TFilterCoefficients<T>::getAnalogTransferFunctionText;

        /** Sets historyLength + 1 values of both histories to 0. */
        virtual void resetHistory() noexcept;

        /** Takes historyLength + 1 values (this section's length) of both of other's histories;
            values past the end of a shorter history become 0. */
        virtual void copyHistory (const TBaseFilter& other) noexcept;

        /** An estimate of the largest gain of the analog section, with its sign; the section
            wrapper divides it out so that every section peaks near unity. */
        virtual T getPeakGain() const = 0;

        /** Magnitude of the digital response at w radians per sample; 0 where not supported. */
        virtual T getMagnitudeResponse (T w, bool inDecibels) const;

        virtual void processBlock (const T* in, T* out, int32 n) noexcept;
        virtual T processSample (T x) noexcept = 0;

        /** 0 for a subnormal value; anything else (NaN included) unchanged. The sections pass
            every output through it: in a decaying tail the rounding of the recursion would
            otherwise keep the output history cycling among subnormal values for good, each
            sample on the slow path when flush-to-zero is off. */
        static T flushSubnormal (T value) noexcept
        {
            return std::abs (value) < std::numeric_limits<T>::min() ? T (0) : value;
        }

        T* inputHistory = nullptr;
        T* outputHistory = nullptr;
        int32 historyLength;
    };

    extern template class TBaseFilter<float>;
    extern template class TBaseFilter<double>;
}
