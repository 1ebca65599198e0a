#pragma once

#include "framework/core/Types.h"

#include <cmath>
#include <limits>

namespace Vantor
{
    /** One-pole level follower: level += (x - level) c per sample, rising and falling alike, with
        c = 1 - e^(-1/N) for a time constant of N = timeMs x sampleRate / 1000 samples, so that a
        step is followed to 1 - 1/e of its height after N samples. The coefficient is computed in
        the precision of T. Derived followers change only process and processWithState.

        Every block entry returns at once for n <= 0. Nothing allocates.

        A level that decays below the smallest normal number is set to 0: the step's rounding
        would otherwise hold it at a subnormal value for good (level x c rounds to nothing), and
        without flush-to-zero every later sample would run the slow subnormal path. */
    template <typename T>
    class EnvelopeDetector
    {
    public:
        EnvelopeDetector (float fs, T timeInMs) noexcept
            : timeMs (timeInMs)
        {
            EnvelopeDetector::setSampleRate (fs);
        }

        virtual ~EnvelopeDetector() = default;

        /** Recomputes the coefficient for fs; fs x timeMs = 0 gives 1 (no smoothing). */
        virtual void setSampleRate (float fs) noexcept
        {
            sampleRate = fs;
            coefficient = T (1) - std::exp (T (-1000) / (T (fs) * timeMs));
        }

        virtual void processBlock (const T* in, T* out, int32 n) noexcept
        {
            for (int32 i = 0; i < n; ++i)
                out[i] = process (in[i]);
        }

        /** One step of the follower on the given state; level is not touched. */
        virtual void processWithState (T x, T& state) noexcept
        {
            state = flushSubnormal (state + (x - state) * coefficient);
        }

        virtual T process (T x) noexcept
        {
            level = flushSubnormal (level + (x - level) * coefficient);
            return level;
        }

        virtual T processAbs (T x) noexcept
        {
            return process (std::abs (x));
        }

        virtual void processBlockAbs (const T* in, int32 n) noexcept
        {
            for (int32 i = 0; i < n; ++i)
                process (std::abs (in[i]));
        }

        virtual void processBlockAbsOut (const T* in, T* out, int32 n) noexcept
        {
            for (int32 i = 0; i < n; ++i)
                out[i] = process (std::abs (in[i]));
        }

        virtual void reset() noexcept                 { level = T (0); }
        virtual void setLevel (T value) noexcept      { level = value; }

        T getLevel() const noexcept                   { return level; }
        T getCoefficient() const noexcept             { return coefficient; }
        T getTimeMs() const noexcept                  { return timeMs; }
        float getSampleRate() const noexcept          { return sampleRate; }

    protected:
        /** 0 for a subnormal value; anything else (NaN included) unchanged. */
        static T flushSubnormal (T value) noexcept
        {
            return std::abs (value) < std::numeric_limits<T>::min() ? T (0) : value;
        }

        float sampleRate = 0.0f;
        T timeMs;
        T coefficient = T (1);
        T level = T (0);
    };
}
