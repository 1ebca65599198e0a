#pragma once

#include "framework/core/PointersArray.h"
#include "framework/core/Types.h"
#include "framework/core/Uncopyable.h"

namespace Vantor
{
    /** A filter run sample by sample at a sample rate (single precision in every instance).
        Concrete filters keep an analog prototype and discretise it whenever the rate or their
        controls change; listeners hear of every new set of coefficients. */
    template <typename T>
    class BaseIIRFilter : private Uncopyable
    {
    public:
        /** Told after every discretisation: (filter, analog denominator, analog numerator, digital
            denominator, digital numerator, order). Analog arrays hold s^i at index i, digital ones
            z^-i. Called on the thread that changed the filter. */
        class CoefficentsChangeListener
        {
        public:
            virtual ~CoefficentsChangeListener() = default;

            virtual void coefficientsChanged (BaseIIRFilter& filter,
                                              const T* analogDenominator, const T* analogNumerator,
                                              const T* digitalDenominator, const T* digitalNumerator,
                                              int32 order) = 0;
        };

        explicit BaseIIRFilter (float rate = 44100.0f)
            : listeners (16), sampleRate (rate)
        {
        }

        virtual ~BaseIIRFilter() = default;

        virtual float getSampleRate() const noexcept       { return sampleRate; }

        /** Stores fs; filters with coefficients discretise again. */
        virtual void setSampleRate (float fs)               { sampleRate = fs; }

        /** Clears the running state. */
        virtual void reset() noexcept = 0;

        /** out[i] = processSample (in[i]); in and out may be the same buffer. */
        virtual void processBlock (const T* in, T* out, int32 n) noexcept
        {
            for (int32 i = 0; i < n; ++i)
                out[i] = processSample (in[i]);
        }

        virtual T processSample (T x) noexcept = 0;

        /** The first n samples of the impulse response of the filter discretised at fs, from a zero
            state; the running state is left alone. Allocates: not for the audio thread. */
        virtual void getImpulseResponse (T* out, int32 n, float fs) = 0;

        /** Not owned; the list has room for 16 without allocating. */
        void addListener (CoefficentsChangeListener* listener)      { listeners.add (listener); }
        void removeListener (CoefficentsChangeListener* listener)   { listeners.removeAllOccurrences (listener); }

    protected:
        PointersArray<CoefficentsChangeListener> listeners;

    private:
        float sampleRate;
    };
}
