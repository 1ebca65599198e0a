#pragma once

#include "dsp/processing/DelayLine.h"
#include "framework/core/Types.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Vantor
{
    /** A delay with a dry/delayed mix, run one sample at a time: a cabinet shifts its signal in
        time with it (two copies under a crossfader, so a new delay fades in without a click), and
        an amplifier model aligns its latency with it.

        Parameters: 0 the delay in milliseconds, 1 the delay in samples, 2 the mix (share of the
        delayed signal). The delay is always a whole number of samples; the milliseconds stored
        back are those of that whole-sample delay and never less than one sample, so processing
        with the fractional entry never reads less than a sample back.

        Arithmetic is in T: single precision in the float form, double in the double form. Delays
        are held to at most maximumDelay samples (about six minutes at 44.1 kHz), so that a wild
        value can neither overflow the line's int32 capacity nor ask for gigabytes. A delay beyond the
        current capacity grows the line (an allocation, and the line restarts silent) where the
        change is applied; within the capacity a change allocates nothing.

        Not polymorphic; the per-sample entry is swappable (process calls it), which is how an
        owner installs processSampleFractional in place of processSample. */
    template <typename T>
    class DelayMixer
    {
    public:
        using ProcessFunction = T (DelayMixer::*) (T);

        static constexpr int32 maximumDelay = int32 (1) << 24;

        /** A 10 ms delay, (int32) fs / 100 samples, in a line twice as long; mix 1. */
        explicit DelayMixer (float sampleRate)
            : DelayMixer (sampleRate, std::max (tenMillisecondsAt (sampleRate) * 2, int32 (1)), tenMillisecondsAt (sampleRate))
        {
        }

        /** A line of the given capacity and delay (0 <= delay < capacity); mix 1. */
        DelayMixer (float sampleRate, int32 capacity, int32 delay)
            : line (sampleRate, capacity, delay),
              mix (T (1)),
              delayMs (millisecondsOf (line.getDelay())),
              processFunction (&DelayMixer::processSample)
        {
        }

        DelayMixer (const DelayMixer&) = delete;
        DelayMixer& operator= (const DelayMixer&) = delete;

        //==============================================================================
        /** delayed x mix + (1 - mix) x x. */
        T processSample (T x) noexcept
        {
            const T delayed = line.processSample (x);
            return delayed * mix + (T (1) - mix) * x;
        }

        /** As processSample, but the delayed sample is read at the fractional delay of delayMs
            after x is written, so a delay of d samples gives the input of d - 1 samples earlier
            (interpolated when the milliseconds do not land on a sample). */
        T processSampleFractional (T x) noexcept
        {
            line.processSample (x);

            // Keeps the tap inside the line: below one sample it would interpolate with the
            // oldest sample held rather than with the input.
            const T upper = T (line.getCapacity() > 1 ? line.getCapacity() - 1 : 1);
            T d = delayMs * T (line.getSampleRate()) * T (0.001f);
            d = d < upper ? d : upper;
            d = d > T (1) ? d : T (1);

            const T delayed = line.tapFractional (d);
            return delayed * mix + (T (1) - mix) * x;
        }

        /** The installed per-sample entry. */
        T process (T x) noexcept
        {
            return (this->*processFunction) (x);
        }

        /** out[i] = process (in[i]); in and out may be the same buffer. */
        void processBlock (const T* in, T* out, int32 n) noexcept
        {
            if (n <= 0)
                return;

            for (int32 i = 0; i < n; ++i)
                out[i] = (this->*processFunction) (in[i]);
        }

        void setProcessFunction (ProcessFunction function) noexcept     { processFunction = function; }
        ProcessFunction getProcessFunction() const noexcept             { return processFunction; }

        //==============================================================================
        /** 0: setDelayMs, 1: setDelaySamples, 2: setMix; other indices are ignored. */
        void setParameter (int32 index, T value)
        {
            switch (index)
            {
                case 0: setDelayMs (value); break;
                case 1: setDelaySamples (value); break;
                case 2: setMix (value); break;
                default: break;
            }
        }

        /** 0: the stored milliseconds; 1: those milliseconds in whole samples, rounded up (0 when
            below 1); 2: the mix; 0 for other indices. */
        T getParameter (int32 index) const noexcept
        {
            switch (index)
            {
                case 0: return delayMs;
                case 1:
                {
                    const T samples = samplesRoundedUp (T (line.getSampleRate()) * delayMs / T (1000));
                    return samples >= T (1) && samples <= T (2147483647) ? samples : T (0);
                }
                case 2: return mix;
                default: return T (0);
            }
        }

        /** The delay becomes ceil (ms x rate / 1000) samples (see samplesRoundedUp), 0 when that
            is not at least 1. */
        void setDelayMs (T ms)
        {
            applyDelay (wholeSamples (samplesRoundedUp (ms * T (line.getSampleRate()) / T (1000))));
        }

        /** The delay becomes the whole part of samples, 0 when that is negative. */
        void setDelaySamples (T samples)
        {
            applyDelay (wholeSamples (samples));
        }

        void setMix (T newMix) noexcept     { mix = newMix; }

        T getMix() const noexcept           { return mix; }
        T getDelayMs() const noexcept       { return delayMs; }
        int32 getDelaySamples() const noexcept  { return line.getDelay(); }

        /** Keeps the delay's length in time: the whole-sample delay is recomputed from its
            milliseconds (single precision) at the new rate with a plain ceiling, so a delay can
            come out a sample long (3 samples at 44.1 kHz become 7 at 88.2 kHz in the double
            form); the amplifier models' latency alignment counts on exactly these lengths. The
            stored milliseconds stay as they were. */
        void setSampleRate (float newSampleRate)
        {
            // A NaN on either side counts as a change.
            if (newSampleRate == line.getSampleRate())
                return;

            float ms = float (line.getDelay()) / line.getSampleRate() * 1000.0f;
            ms = ms > 0.0f ? ms : 0.0f;

            line.changeDelay (wholeSamples (std::ceil (T (ms) * T (newSampleRate) / T (1000))));
            line.setSampleRate (newSampleRate);
        }

        float getSampleRate() const noexcept    { return line.getSampleRate(); }

        //==============================================================================
        /** Takes other's signal and position (two copies built alike). */
        void copyFrom (const DelayMixer& other) noexcept    { line.copyFrom (other.line); }

        /** Silence, with the current delay. */
        void clear() noexcept                               { line.clear(); }

        DelayLine<T>& getLine() noexcept                    { return line; }
        const DelayLine<T>& getLine() const noexcept        { return line; }

    private:
        /** (int32) fs / 100, 0 for rates below 100 Hz (and NaN), at most maximumDelay. */
        static int32 tenMillisecondsAt (float fs) noexcept
        {
            if (! (fs >= 100.0f))
                return 0;

            if (fs >= float (maximumDelay) * 100.0f)
                return maximumDelay;

            return int32 (fs) / 100;
        }

        /** ceil (samples), except that a count a rounding error above a whole number is that
            number. The stored milliseconds of n samples, n / rate x 1000, give back slightly
            more than n for about one delay in eight at 44.1 kHz; a plain ceiling would then
            read a delay back one sample long, and setting a copy to another's milliseconds
            (as a crossfader does when a fade ends) would lengthen it. Two units in the last
            place cover the four roundings of that round trip; never more than half a sample,
            which is already two units in the last place where single precision gets that coarse. */
        static T samplesRoundedUp (T samples) noexcept
        {
            const T roundingError = samples * T (2) * std::numeric_limits<T>::epsilon();
            return std::ceil (samples - (roundingError < T (0.5) ? roundingError : T (0.5)));
        }

        /** samples truncated toward zero; 0 below 1 (and for NaN), at most maximumDelay. */
        static int32 wholeSamples (T samples) noexcept
        {
            if (! (samples >= T (1)))
                return 0;

            return samples < T (maximumDelay) ? int32 (samples) : maximumDelay;
        }

        /** n samples in milliseconds at the line's rate; 0 when that is negative or NaN. */
        T millisecondsOf (int32 n) const noexcept
        {
            const T ms = T (n) / T (line.getSampleRate()) * T (1000);
            return ms > T (0) ? ms : T (0);
        }

        void applyDelay (int32 newDelay)
        {
            line.changeDelay (newDelay);
            delayMs = millisecondsOf (newDelay > 1 ? newDelay : 1);
        }

        DelayLine<T> line;
        T mix;
        T delayMs;
        ProcessFunction processFunction;
    };
}
