#pragma once

#include "dsp/processing/DelayLine.h"
#include "framework/core/Types.h"

#include <atomic>
#include <cmath>

namespace Vantor
{
    /** The latency alignment behind an amplifier model: a whole-sample delay line and a mix
        between the input (0) and the delayed signal (1).

        The delay keeps its length in time across rate changes. The time is the one last set
        (delayMs, single precision) and every rate change computes the count from it afresh with a
        plain ceiling. Computing it from the previous count instead lets rounding creep: 3 samples
        at 44.1 kHz would become 25 at 352.8 kHz, 13 at 176.4 kHz and then 15 at 192 kHz, where
        the time gives 14.

        The line starts one second long at 44.1 kHz in a two-second buffer; a model that never
        mixes it still runs it, so at 352.8 kHz it holds 705600 samples. Reset is constant-time
        all the same, because the processor's non-finite guard resets units on the audio thread:
        instead of zeroing the buffer it counts the writes since the reset and reads silence for
        any sample older than that. The output is that of a zeroed line, also when the delay
        changes afterwards.

        The mix may be set from another thread while audio runs (relaxed atomic; in the plug-in the
        chain's parameter changes set it, on the audio thread between blocks); the delay and
        the rate are set while the owner is built or prepared. Setting a delay beyond the capacity
        grows the buffer (an allocation, and the line restarts silent). */
    class LatencyDelayMixer
    {
    public:
        static constexpr int32 initialCapacity = 88200;
        static constexpr int32 initialDelay = 44100;
        static constexpr float initialDelayMs = 1000.0f;

        /** Delays are held to this many samples (about six minutes at 44.1 kHz), so a wild time
            cannot ask for gigabytes or leave the int32 range. */
        static constexpr int32 maximumDelay = int32 (1) << 24;

        /** A zeroed buffer of 88200 samples, delay 44100 samples (1000 ms at 44.1 kHz), mix 0. */
        explicit LatencyDelayMixer (float sampleRate = 44100.0f)
            : line (sampleRate, initialCapacity, initialDelay)
        {
        }

        LatencyDelayMixer (const LatencyDelayMixer&) = delete;
        LatencyDelayMixer& operator= (const LatencyDelayMixer&) = delete;

        //==============================================================================
        /** delayed x mix + (1 - mix) x x. */
        double processSample (double x) noexcept
        {
            const double stored = line.DelayLine<double>::processSample (x);

            if (writesSinceReset < line.getCapacity())
                ++writesSinceReset;

            // The sample read was written `delay` calls ago: older than the reset, it is silence.
            const double delayed = line.getDelay() < writesSinceReset ? stored : 0.0;
            const double m = mix.load (std::memory_order_relaxed);
            return delayed * m + (1.0 - m) * x;
        }

        /** Silence from the next sample on, with the current delay; constant-time. */
        void reset() noexcept
        {
            writesSinceReset = 0;
        }

        //==============================================================================
        void setMix (double newMix) noexcept        { mix.store (newMix, std::memory_order_relaxed); }
        double getMix() const noexcept              { return mix.load (std::memory_order_relaxed); }

        /** The delay becomes ceil (rate x ms / 1000) samples, ms being at least one sample's
            time (1000 / rate in single precision, 0 if negative); the count is 0 unless it is at
            least 1, and at most maximumDelay. ms is kept (single precision) for rate changes. */
        void setDelayMs (double ms)
        {
            float oneSample = 1000.0f / line.getSampleRate();
            oneSample = oneSample > 0.0f ? oneSample : 0.0f;

            if (! (ms >= double (oneSample)))     // NaN included
                ms = double (oneSample);

            changeDelay (countFor (double (line.getSampleRate()) * ms / 1000.0));
            delayMs = float (ms);
        }

        /** The delay becomes n samples (0 for a negative n, at most maximumDelay); the time kept
            is n / rate x 1000 in single precision, 0 if negative. */
        void setDelaySamples (int32 n)
        {
            changeDelay (n < 0 ? 0 : (n > maximumDelay ? maximumDelay : n));
            const float ms = float (n) / line.getSampleRate() * 1000.0f;
            delayMs = ms > 0.0f ? ms : 0.0f;
        }

        /** A new rate (a NaN on either side counts as a change): the count becomes
            ceil (fs x delayMs / 1000) of the time last set. */
        void setSampleRate (float fs)
        {
            if (fs == line.getSampleRate())
                return;

            changeDelay (countFor (double (fs) * double (delayMs) / 1000.0));
            line.setSampleRate (fs);
        }

        int32 getDelaySamples() const noexcept      { return line.getDelay(); }
        float getDelayMs() const noexcept           { return delayMs; }
        float getSampleRate() const noexcept        { return line.getSampleRate(); }
        int32 getCapacity() const noexcept          { return line.getCapacity(); }

    private:
        /** ceil (samples); 0 unless at least 1 (NaN too), at most maximumDelay. */
        static int32 countFor (double samples) noexcept
        {
            const double n = std::ceil (samples);

            if (! (n >= 1.0))
                return 0;

            return n < double (maximumDelay) ? int32 (n) : maximumDelay;
        }

        void changeDelay (int32 n)
        {
            if (n == line.getDelay())
                return;

            const int32 capacity = line.getCapacity();
            line.changeDelay (n);

            // A grown line starts on a zeroed buffer.
            if (line.getCapacity() != capacity)
                writesSinceReset = 0;
        }

        DelayLine<double> line;
        std::atomic<double> mix { 0.0 };
        float delayMs = initialDelayMs;
        int32 writesSinceReset = initialCapacity;     // the buffer starts zeroed: every sample is valid
    };
}
