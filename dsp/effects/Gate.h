#pragma once

#include "dsp/effects/BaseDynamicProcessor.h"
#include "dsp/processing/EnvelopeDetector.h"

#include <atomic>
#include <cmath>
#include <limits>

namespace Vantor
{
    /** A noise gate without look-ahead, hold or hysteresis: every sample is judged on its own
        magnitude. A sample strictly above the linear threshold sets the target gain to 1, anything
        else (a sample exactly at the threshold, a NaN) to 0; the gain moves towards the target by
        the attack coefficient when it must rise and by the decay coefficient otherwise, and the
        output is the sample times the updated gain. Inside a note the samples near the zero
        crossings fall below the threshold and pull the gain down a little until the waveform rises
        again; the attack being much faster than the decay keeps that ripple small.

        The two envelope detectors keep the times in milliseconds, the sample rate and the
        coefficient derived from them (their levels take no part). They belong to the thread that
        sets parameters (in the plug-in, the audio thread at the top of a block). What the audio
        thread reads per sample, the linear threshold and the two coefficients, is copied into
        atomics (relaxed: each value stands alone and takes effect from the next sample), so a
        change never tears a value. The gain belongs to the audio thread.

        In silence the gain shrinks by the same factor every sample; without flush-to-zero it would
        end as a subnormal number that rounding holds there for good, and every later sample would
        take the slow subnormal path. A gain below the smallest normal number is therefore set to
        0, an output difference below 1e-300. */
    template <typename T>
    class Gate final : public BaseDynamicProcessor<T>
    {
    public:
        static_assert (std::atomic<T>::is_always_lock_free, "the audio thread must never wait for a coefficient");

        /** Closed (gain 0), threshold 0 dB, attack 10 ms and decay 100 ms at 44100 Hz. */
        Gate() noexcept
        {
            publishCoefficients();
        }

        void setAttack (T ms) noexcept override
        {
            attackDetector = EnvelopeDetector<T> (attackDetector.getSampleRate(), ms);
            attackCoefficient.store (attackDetector.getCoefficient(), std::memory_order_relaxed);
        }

        T getAttack() const noexcept override   { return attackDetector.getTimeMs(); }

        void setDecay (T ms) noexcept override
        {
            decayDetector = EnvelopeDetector<T> (decayDetector.getSampleRate(), ms);
            decayCoefficient.store (decayDetector.getCoefficient(), std::memory_order_relaxed);
        }

        T getDecay() const noexcept override    { return decayDetector.getTimeMs(); }

        void setAttackAndDecay (T attackMs, T decayMs) noexcept override
        {
            setAttack (attackMs);
            setDecay (decayMs);
        }

        void setThreshold (T dB) noexcept override
        {
            thresholdDb.store (dB, std::memory_order_relaxed);
            linearThreshold.store (std::pow (T (10), dB * T (0.05)), std::memory_order_relaxed);
        }

        T getThreshold() const noexcept override { return thresholdDb.load (std::memory_order_relaxed); }

        /** The times in ms stay; both coefficients are recomputed for fs. */
        void setSampleRate (float fs) noexcept override
        {
            attackDetector.setSampleRate (fs);
            decayDetector.setSampleRate (fs);
            publishCoefficients();
        }

        void reset() noexcept override
        {
            gain = T (0);
            attackDetector.reset();
            decayDetector.reset();
        }

        void processBlock (const T* in, T* out, int32 n) noexcept override
        {
            for (int32 i = 0; i < n; ++i)
                out[i] = processSample (in[i]);
        }

        T processSample (T x) noexcept override
        {
            const T threshold = linearThreshold.load (std::memory_order_relaxed);
            const T target = std::abs (x) - threshold > T (0) ? T (1) : T (0);
            const T coefficient = target > gain ? attackCoefficient.load (std::memory_order_relaxed)
                                                : decayCoefficient.load (std::memory_order_relaxed);
            gain = gain + (target - gain) * coefficient;

            if (std::abs (gain) < std::numeric_limits<T>::min())
                gain = T (0);

            return gain * x;
        }

        T getGain() const noexcept                          { return gain; }
        T getLinearThreshold() const noexcept               { return linearThreshold.load (std::memory_order_relaxed); }
        T getAttackCoefficient() const noexcept             { return attackCoefficient.load (std::memory_order_relaxed); }
        T getDecayCoefficient() const noexcept              { return decayCoefficient.load (std::memory_order_relaxed); }
        const EnvelopeDetector<T>& getAttackDetector() const noexcept { return attackDetector; }
        const EnvelopeDetector<T>& getDecayDetector() const noexcept  { return decayDetector; }

    private:
        void publishCoefficients() noexcept
        {
            attackCoefficient.store (attackDetector.getCoefficient(), std::memory_order_relaxed);
            decayCoefficient.store (decayDetector.getCoefficient(), std::memory_order_relaxed);
        }

        std::atomic<T> linearThreshold { T (1) };
        std::atomic<T> thresholdDb { T (0) };
        EnvelopeDetector<T> attackDetector { 44100.0f, T (10) };
        EnvelopeDetector<T> decayDetector { 44100.0f, T (100) };
        std::atomic<T> attackCoefficient { T (0) };
        std::atomic<T> decayCoefficient { T (0) };
        T gain = T (0);
    };

    extern template class Gate<float>;
    extern template class Gate<double>;
}
