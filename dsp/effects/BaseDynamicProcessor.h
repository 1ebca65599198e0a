#pragma once

#include "framework/core/Types.h"

namespace Vantor
{
    /** The interface of a dynamics processor working on samples of type T: attack and decay times
        in milliseconds, a threshold in dB, the sample rate the times refer to, and per-sample and
        block processing. Times survive a change of sample rate; only the coefficients derived
        from them change. */
    template <typename T>
    class BaseDynamicProcessor
    {
    public:
        virtual void setAttack (T ms) = 0;
        virtual T getAttack() const = 0;
        virtual void setDecay (T ms) = 0;
        virtual T getDecay() const = 0;
        virtual void setAttackAndDecay (T attackMs, T decayMs) = 0;
        virtual void setThreshold (T dB) = 0;
        virtual T getThreshold() const = 0;
        virtual void setSampleRate (float fs) = 0;
        /** Clears the signal state; times and threshold stay. */
        virtual void reset() = 0;
        virtual ~BaseDynamicProcessor() = default;
        /** in and out may be the same buffer; n <= 0 does nothing. */
        virtual void processBlock (const T* in, T* out, int32 n) = 0;
        virtual T processSample (T x) = 0;
    };
}
