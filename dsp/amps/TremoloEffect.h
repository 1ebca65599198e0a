#pragma once

#include "framework/core/Types.h"

#include <atomic>
#include <cmath>
#include <numbers>

namespace Vantor
{
    /** An amplitude tremolo: a low-frequency oscillator that scales the signal,

            y = (1 - (scale a + offset) depth) x,

        where a in [-1, 1] is the modulator at the oscillator's phase before it advances. With the
        scale and offset at 0.5 (their starting values) the gain swings between 1 - depth and 1,
        reaching 1 - depth once per period at the modulator's peak; at depth 0 the signal passes
        untouched.

        The phase lives in [0, 1) and advances by increment = 1 / (fs / rate) per sample, so a
        rate in Hz keeps its speed across sample rates. reset () returns it to the start phase.

        Threads: the waveform, rate, increment, depth and sample rate are atomics, stored from the
        control thread and read by the audio thread at its next sample (in the plug-in the control
        thread is the audio thread between blocks, where the amplifier's parameter changes land);
        processing, the phase and reset belong to the audio thread. The scale, offset and start
        phase are set before audio runs. */
    template <typename T>
    class TremoloEffect
    {
    public:
        enum Waveform : int32
        {
            sine = 0,
            square = 1,
            rampUp = 2,
            rampDown = 3,
            triangle = 4
        };

        /** Sine, 1 Hz, depth 0, scale and offset 0.5, phase and start phase 0. */
        explicit TremoloEffect (float fs = 44100.0f) noexcept
            : sampleRate (fs)
        {
            updateIncrement();
        }

        virtual ~TremoloEffect() = default;

        //==============================================================================
        // Control thread.

        /** Any other value makes the modulator 0 (a constant gain of 1 - offset depth). */
        void setWaveform (int32 waveform) noexcept      { shape.store (waveform, std::memory_order_relaxed); }
        int32 getWaveform() const noexcept              { return shape.load (std::memory_order_relaxed); }

        /** Hz. */
        void setRate (double hz) noexcept
        {
            rate.store (hz, std::memory_order_relaxed);
            updateIncrement();
        }

        double getRate() const noexcept                 { return rate.load (std::memory_order_relaxed); }
        double getIncrement() const noexcept            { return increment.load (std::memory_order_relaxed); }

        void setDepth (double newDepth) noexcept        { depth.store (newDepth, std::memory_order_relaxed); }
        double getDepth() const noexcept                { return depth.load (std::memory_order_relaxed); }

        /** Keeps the rate in Hz: the increment follows. */
        void setSampleRate (float fs) noexcept
        {
            sampleRate.store (fs, std::memory_order_relaxed);
            updateIncrement();
        }

        float getSampleRate() const noexcept            { return sampleRate.load (std::memory_order_relaxed); }

        //==============================================================================
        // Before audio runs.

        void setScale (double newScale) noexcept        { scale = newScale; }
        void setOffset (double newOffset) noexcept      { offset = newOffset; }
        void setStartPhase (double phase) noexcept      { startPhase = phase; }
        double getScale() const noexcept                { return scale; }
        double getOffset() const noexcept               { return offset; }
        double getStartPhase() const noexcept           { return startPhase; }

        //==============================================================================
        // Audio thread.

        void setPhase (double newPhase) noexcept        { phase = newPhase; }
        double getPhase() const noexcept                { return phase; }

        void reset() noexcept                           { phase = startPhase; }

        T processSample (T x) noexcept
        {
            return T (gainAt (shape.load (std::memory_order_relaxed), depth.load (std::memory_order_relaxed),
                              increment.load (std::memory_order_relaxed)) * double (x));
        }

        /** in and out may be the same buffer. At depth 0 the gain is exactly 1 whatever the
            modulator (which is always finite), so only the phase runs on. */
        void process (const T* in, T* out, int32 n) noexcept
        {
            const int32 waveform = shape.load (std::memory_order_relaxed);
            const double d = depth.load (std::memory_order_relaxed);
            const double step = increment.load (std::memory_order_relaxed);

            if (d == 0.0)
            {
                for (int32 i = 0; i < n; ++i)
                {
                    advance (step);
                    out[i] = in[i];
                }

                return;
            }

            for (int32 i = 0; i < n; ++i)
                out[i] = T (gainAt (waveform, d, step) * double (in[i]));
        }

        /** The modulator of a waveform at a phase in [0, 1): sine sin (2 pi phase); square +1 in the
            first half, -1 in the second; ramps 2 phase - 1 up or 1 - 2 phase down; triangle
            4 phase - 1 rising through the first half, 3 - 4 phase falling through the second. */
        static double modulatorAt (int32 waveform, double phase) noexcept
        {
            switch (waveform)
            {
                case sine:      return std::sin (2.0 * std::numbers::pi * phase);
                case square:    return phase < 0.5 ? 1.0 : -1.0;
                case rampUp:    return 2.0 * phase - 1.0;
                case rampDown:  return 1.0 - 2.0 * phase;
                case triangle:  return phase < 0.5 ? 4.0 * phase - 1.0 : 3.0 - 4.0 * phase;
                default:        return 0.0;
            }
        }

    private:
        /** The gain at the present phase, then one step of the phase. */
        double gainAt (int32 waveform, double d, double step) noexcept
        {
            const double a = modulatorAt (waveform, phase);
            advance (step);
            return 1.0 - (scale * a + offset) * d;
        }

        void advance (double step) noexcept
        {
            phase += step;

            if (phase >= 1.0)
                phase -= std::trunc (phase);

            if (phase < 0.0)
                phase = phase - std::trunc (phase) + 1.0;
        }

        void updateIncrement() noexcept
        {
            const double period = double (sampleRate.load (std::memory_order_relaxed)) / rate.load (std::memory_order_relaxed);
            increment.store (1.0 / period, std::memory_order_relaxed);
        }

        std::atomic<int32> shape { sine };
        std::atomic<double> rate { 1.0 };
        std::atomic<float> sampleRate;
        double scale = 0.5;
        double offset = 0.5;
        double startPhase = 0.0;
        double phase = 0.0;
        std::atomic<double> increment { 0.0 };
        std::atomic<double> depth { 0.0 };

        static_assert (std::atomic<double>::is_always_lock_free && std::atomic<float>::is_always_lock_free);
    };
}
