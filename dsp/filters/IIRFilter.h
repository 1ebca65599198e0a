#pragma once

#include "dsp/filters/BaseIIRFilter.h"
#include "dsp/filters/BilinearTransform.h"
#include "dsp/filters/TDFII.h"

namespace Vantor
{
    /** A circuit filter of fixed order N: an analog prototype H(s) computed by the concrete class
        from component values, and the digital filter the bilinear transform makes of it at the
        current sample rate, run in the structure S (TDFII, or DFI).

        What a structure S<T> provides: construction with the order; reset (); and
        template <int32 N> T processSample (T x, const T* b, const T* a), one sample of the
        recursion with the digital numerator b and denominator a (a[0] taken as 1). It may add
        template <int32 N> void processBlock (const T* in, T* out, int32 n, const T* b, const T* a)
        with the same arithmetic, which processBlock then uses.

        A concrete class fills analogDenominator and analogNumerator (s^i at index i) and calls
        updateDigitalCoefficients (); it does so in its constructor and, for parametric filters,
        whenever a control moves. The coefficient arrays are public because the section wrapper
        and the owners' coefficient updates read the analog prototype directly.

        K takes no part in the behaviour; it is 0 in every instance. */
    template <typename T, int32 N, template <typename> class S, int32 K = 0>
    class IIRFilter : public BaseIIRFilter<T>
    {
    public:
        static_assert (N >= 1 && N <= 16, "the bilinear transform handles orders up to 16");

        static constexpr int32 order = N;

        explicit IIRFilter (float rate)
            : BaseIIRFilter<T> (rate)
        {
        }

        /** A new rate discretises the prototype again and notifies the listeners; the running state
            is kept, so the next sample runs the new coefficients on the old state. The current rate
            (or a NaN on either side compared unequal) does nothing. */
        void setSampleRate (float fs) override
        {
            if (fs == this->getSampleRate())
                return;

            BaseIIRFilter<T>::setSampleRate (fs);
            updateDigitalCoefficients();
        }

        void reset() noexcept override
        {
            structure.reset();
        }

        T processSample (T x) noexcept override
        {
            return structure.template processSample<N> (x, digitalNumerator, digitalDenominator);
        }

        void processBlock (const T* in, T* out, int32 n) noexcept override
        {
            if constexpr (requires { structure.template processBlock<N> (in, out, n, digitalNumerator, digitalDenominator); })
            {
                structure.template processBlock<N> (in, out, n, digitalNumerator, digitalDenominator);
            }
            else
            {
                for (int32 i = 0; i < n; ++i)
                    out[i] = structure.template processSample<N> (in[i], digitalNumerator, digitalDenominator);
            }
        }

        /** n below 1 writes nothing. */
        void getImpulseResponse (T* out, int32 n, float fs) override
        {
            if (n < 1)
                return;

            const T* numerator = digitalNumerator;
            const T* denominator = digitalDenominator;
            T otherNumerator[N + 1] {};
            T otherDenominator[N + 1] {};

            if (! (fs == this->getSampleRate()))
            {
                bilinearTransformOfOrder<N> (fs, analogDenominator, analogNumerator, otherDenominator, otherNumerator);
                numerator = otherNumerator;
                denominator = otherDenominator;
            }

            S<T> scratch (N);
            out[0] = scratch.template processSample<N> (T (1), numerator, denominator);

            for (int32 i = 1; i < n; ++i)
                out[i] = scratch.template processSample<N> (T (0), numerator, denominator);
        }

        /** Discretises the analog prototype at the current rate and tells every listener, in the
            order they were added. Allocates nothing. */
        void updateDigitalCoefficients()
        {
            bilinearTransformOfOrder<N> (this->getSampleRate(), analogDenominator, analogNumerator,
                                         digitalDenominator, digitalNumerator);

            for (auto* listener : this->listeners)
                listener->coefficientsChanged (*this, analogDenominator, analogNumerator,
                                               digitalDenominator, digitalNumerator, N);
        }

        T analogDenominator[N + 1] {};
        T analogNumerator[N + 1] {};
        T digitalDenominator[N + 1] {};
        T digitalNumerator[N + 1] {};
        S<T> structure { N };
    };
}
