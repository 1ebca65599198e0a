#pragma once

#include "dsp/effects/FractionalTappedDelayLine.h"
#include "dsp/processing/DelayLine.h"
#include "framework/core/Types.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Vantor
{
    /** The signal core of the plate reverb: Dattorro's plate reverberator (J. Dattorro, "Effect
        Design", J. Audio Eng. Soc., 1997) - a band-limited pre-delay, four input diffusers and a
        figure-of-eight tank of two modulated all-passes, two delays, two damping one-poles and
        two decay-diffusion all-passes, read at seven taps per output - with a pair of separate
        early-reflection tap lines.

        Every length of the design is held in milliseconds (Dattorro's sample counts at 29761 Hz
        divided by 29.761) and converted at the current rate. "Time" scales the all-pass sections
        and the output taps; the tank delays keep their lengths.

        A plain object, run by one thread at a time; its owner runs two under a crossfader.
        The per-sample path allocates nothing. The lines are sized at construction and at every
        rate change for the longest settings (pre-delay maximumPreDelayMs, time maximumTime), so
        no parameter within those bounds grows a line; a longer one does (and allocates).

        Values stored back into the tank lines, the all-pass lines and the one-pole states below
        the smallest normal number become 0, and so do the outputs: a tail ends in exact zeros
        whether or not the caller set flush-to-zero. */
    template <typename T>
    class DattorroReverb
    {
    public:
        enum Parameter : int32
        {
            preDelayParameter = 0,
            earlyReflectionsParameter = 1,
            bandwidthParameter = 2,
            decayParameter = 3,
            dampingParameter = 4,
            densityParameter = 5,
            timeParameter = 6,
            modulationParameter = 7,
            dryParameter = 8,
            wetParameter = 9
        };

        static constexpr float maximumPreDelayMs = 200.0f;
        static constexpr T maximumTime = T (1);
        static constexpr int32 numAllPasses = 8;
        static constexpr int32 numOutputTaps = 14;

        /** A one-pole smoother: state = g x + (1 - g) state. */
        struct OnePole
        {
            T g = T (0);
            T complement = T (1);
            T state = T (0);
            float sampleRate = 44100.0f;

            T process (T x) noexcept
            {
                state = flushed (g * x + complement * state);
                return state;
            }

            void set (T newG) noexcept
            {
                g = newG;
                complement = T (1) - newG;
            }

            /** Keeps the corner frequency across rates. */
            void setSampleRate (float fs) noexcept
            {
                constexpr double twoPi = 6.283185307179586;
                const T g0 = g < T (1) ? g : T (0.999999);
                const float corner = float (g0 / ((T (1) - g0) * T (twoPi) / T (sampleRate)));
                const T w = T (corner) * T (twoPi) / T (fs);
                g = w / (w + T (1));
                complement = T (1) - g;
                sampleRate = fs;
            }
        };

        /** A Schroeder all-pass of gain k on a line whose delay is the section's length. */
        struct AllPass
        {
            AllPass (float fs, float ms, T gain)
                : line (fs, std::max (2 * lengthFor (ms, fs, T (1)), int32 (1)), lengthFor (ms, fs, T (1))),
                  k (gain),
                  nominalMs (ms)
            {
            }

            /** m = the value delay samples old; y = k v + m; v - k y stored. */
            T process (T v) noexcept
            {
                const T m = line.DelayLine<T>::output();
                const T y = k * v + m;
                line.DelayLine<T>::processSample (flushed (v - k * y));
                return y;
            }

            /** ceil (fs x ms x time / 1000), 0 outside 1 .. 2^31 - 1. */
            static int32 lengthFor (float ms, float fs, T time) noexcept
            {
                return clampCeiling (std::ceil (double (fs) * double (ms) * double (time) / 1000.0));
            }

            DelayLine<T> line;
            T k;
            float nominalMs;
        };

        //==============================================================================
        explicit DattorroReverb (float fs)
            : sampleRate (fs),
              phaseIncrement (lfoRate / T (fs)),
              tapLineA (44100.0f, 88200, 44100),
              tapLineB (44100.0f, 88200, 44100),
              preDelay (makeLine (fs, clampCeiling (double (std::ceil (10.0f * fs / 1000.0f))))),
              tankL1 (makeLine (fs, tankLength (149.62534, fs))),
              tankL2 (makeLine (fs, tankLength (124.99579, fs))),
              tankR1 (makeLine (fs, tankLength (141.6955, fs))),
              tankR2 (makeLine (fs, tankLength (106.28003, fs))),
              allPasses {
                  { fs, 4.77134f, T (-0.75) }, { fs, 3.5953f, T (-0.75) },
                  { fs, 12.7348f, T (0.625) }, { fs, 9.30748f, T (0.625) },
                  { fs, 23.11749f, T (0.7f) }, { fs, 60.48183f, T (0.5) },
                  { fs, 31.04733f, T (0.7f) }, { fs, 89.24431f, T (0.5) } }
        {
            const float msA[] { 19.7f, 29.3f, 37.8f, 42.2f, 67.1f };
            const float gainA[] { 0.51f, 0.44f, 0.32f, 0.25f, 0.17f };
            const float msB[] { 13.3f, 18.2f, 20.9f, 24.3f, 43.1f };
            const float gainB[] { 0.47f, 0.33f, 0.22f, 0.15f, 0.05f };

            for (int32 i = 0; i < 5; ++i)
            {
                tapLineA.addTap (std::max (T (0), T (msA[i]) * T (44100) / T (1000)), T (gainA[i]));
                tapLineB.addTap (std::max (T (0), T (msB[i]) * T (44100) / T (1000)), T (gainB[i]));
            }

            bandwidthFilter.set (T (0.9995f));
            dampingL.set (T (0.0005f));
            dampingR.set (T (0.0005f));

            for (auto* f : { &bandwidthFilter, &dampingL, &dampingR })
                f->sampleRate = fs;

            // A 1000 Hz corner at 44100 Hz, the rate the early-reflection filters are built for.
            constexpr double twoPi = 6.283185307179586;
            const T w = T (1000.0f) * T (twoPi) / T (44100.0f);
            earlyFilterA.set (w / (w + T (1)));
            earlyFilterB.set (w / (w + T (1)));

            reserveLongestSettings();
            updateTaps (fs);
        }

        DattorroReverb (const DattorroReverb&) = delete;
        DattorroReverb& operator= (const DattorroReverb&) = delete;

        //==============================================================================
        void setParameter (int32 index, T v)
        {
            switch (index)
            {
                case preDelayParameter:
                {
                    preDelayMs = v;
                    const int32 n = v > T (0) ? clampCeiling (std::ceil (double (preDelay.getSampleRate()) * double (v) / 1000.0)) : 1;
                    preDelay.changeDelay (n);
                    break;
                }

                case earlyReflectionsParameter:
                    earlyReflections = v;
                    break;

                case bandwidthParameter:
                    bandwidth = v;
                    bandwidthFilter.set (v);
                    earlyFilterA.set (T (9) * v / (T (8) * v + T (1)));
                    earlyFilterB.set (T (9) * v / (T (8) * v + T (1)));
                    break;

                case decayParameter:
                    decay = v;
                    allPasses[5].k = allPasses[7].k = std::clamp (v + T (0.15), T (0.25), T (0.5));
                    break;

                case dampingParameter:
                    damping = v;
                    dampingL.set (T (1) - v);
                    dampingR.set (T (1) - v);
                    break;

                case densityParameter:
                    density = v;
                    allPasses[4].k = allPasses[6].k = v;
                    break;

                case timeParameter:     setTime (v); break;
                case modulationParameter: modulation = v; break;
                case dryParameter:      dry = v; break;
                case wetParameter:      wet = v; break;
                default:                break;
            }
        }

        T getParameter (int32 index) const noexcept
        {
            switch (index)
            {
                case preDelayParameter:         return preDelayMs;
                case earlyReflectionsParameter: return earlyReflections;
                case bandwidthParameter:        return bandwidth;
                case decayParameter:            return decay;
                case dampingParameter:          return damping;
                case densityParameter:          return density;
                case timeParameter:             return time;
                case modulationParameter:       return modulation;
                case dryParameter:              return dry;
                case wetParameter:              return wet;
                default:                        return T (0);
            }
        }

        /** The all-pass sections take their lengths at newTime (the tank delays keep theirs);
            then the output taps follow. */
        void setTime (T newTime)
        {
            for (auto& section : allPasses)
                section.line.changeDelay (AllPass::lengthFor (section.nominalMs, section.line.getSampleRate(), newTime));

            time = newTime;
            updateTaps (sampleRate);
        }

        /** Output taps at time x the design's positions, and the modulation excursion. */
        void updateTaps (float fs) noexcept
        {
            static constexpr double tapMs[numOutputTaps] {
                8.93787, 99.92943, 64.27875, 67.06763, 66.86603, 6.28339, 35.81868,
                11.86116, 121.8709, 41.26205, 89.81553, 70.93175, 11.25634, 4.06572
            };

            for (int32 i = 0; i < numOutputTaps; ++i)
                outputTaps[i] = std::max (T (0), T (tapMs[i]) * time * T (fs) / T (1000));

            excursion = clampCeiling (std::ceil (double (time) * 0.53761 * double (fs) / 1000.0));
        }

        /** Every length keeps its time at fs, the filters their corners; then silence. */
        void setSampleRate (float fs)
        {
            sampleRate = fs;
            phaseIncrement = T (1) / (T (fs) / lfoRate);

            for (auto* tapped : { &tapLineA, &tapLineB })
            {
                const float old = tapped->getLine().getSampleRate();

                for (int32 i = 0; i < tapped->getNumTaps(); ++i)
                    tapped->setTapTime (i, std::max (T (0), std::max (T (0), tapped->getTapTime (i) * T (1000) / T (old)) * T (fs) / T (1000)));

                convertLine (tapped->getLine(), fs);
            }

            for (auto* line : { &preDelay, &tankL1, &tankL2, &tankR1, &tankR2 })
                convertLine (*line, fs);

            for (auto* f : { &bandwidthFilter, &dampingL, &dampingR, &earlyFilterA, &earlyFilterB })
                f->setSampleRate (fs);

            for (auto& section : allPasses)
                convertLine (section.line, fs);

            reserveLongestSettings();
            updateTaps (fs);
            clear();
        }

        float getSampleRate() const noexcept    { return sampleRate; }

        /** Silence, in constant time: the lines are sized for the longest settings, and the
            crossfader clears the faded-out core on the audio thread at the end of every fade, so
            the lines are erased rather than zeroed (the same output, sample for sample). */
        void clear() noexcept
        {
            phase = lfoStartPhase;
            tapLineA.getLine().erase();
            tapLineB.getLine().erase();

            for (auto* line : { &preDelay, &tankL1, &tankL2, &tankR1, &tankR2 })
                line->erase();

            for (auto& section : allPasses)
                section.line.erase();

            for (auto* f : { &bandwidthFilter, &dampingL, &dampingR, &earlyFilterA, &earlyFilterB })
                f->state = T (0);
        }

        /** Takes the signal state of a unit built alike; parameters stay. */
        void copyStateFrom (const DattorroReverb& other) noexcept
        {
            phase = other.phase;
            tapLineA.getLine().copyFrom (other.tapLineA.getLine());
            tapLineB.getLine().copyFrom (other.tapLineB.getLine());
            preDelay.copyFrom (other.preDelay);
            tankL1.copyFrom (other.tankL1);
            tankL2.copyFrom (other.tankL2);
            tankR1.copyFrom (other.tankR1);
            tankR2.copyFrom (other.tankR2);

            for (int32 i = 0; i < numAllPasses; ++i)
                allPasses[i].line.copyFrom (other.allPasses[i].line);

            bandwidthFilter.state = other.bandwidthFilter.state;
            dampingL.state = other.dampingL.state;
            dampingR.state = other.dampingR.state;
            earlyFilterA.state = other.earlyFilterA.state;
            earlyFilterB.state = other.earlyFilterB.state;
        }

        //==============================================================================
        /** Mono in, mono out; in place allowed. */
        void process (const T* in, T* out, int32 n) noexcept
        {
            for (int32 i = 0; i < n; ++i)
            {
                const T x = in[i];
                const Frame f = step (x, x);
                out[i] = flushed (wet * (earlyReflections * (f.earlyA + f.earlyB) + f.left + f.right) + dry * x);
            }
        }

        void processMonoToStereo (const T* in, T* outL, T* outR, int32 n) noexcept
        {
            for (int32 i = 0; i < n; ++i)
            {
                const T x = in[i];
                const Frame f = step (x, x);
                outL[i] = flushed (wet * (earlyReflections * f.earlyA + f.left) + dry * x);
                outR[i] = flushed (wet * (earlyReflections * f.earlyB + f.right) + dry * x);
            }
        }

        void processStereo (const T* inL, const T* inR, T* outL, T* outR, int32 n) noexcept
        {
            for (int32 i = 0; i < n; ++i)
            {
                const T x = inL[i];
                const T x2 = inR[i];
                const Frame f = step (x, x2);
                outL[i] = flushed (wet * (earlyReflections * f.earlyA + f.left) + dry * x);
                outR[i] = flushed (wet * (earlyReflections * f.earlyB + f.right) + dry * x2);
            }
        }

        //==============================================================================
        // Inspection.
        int32 getAllPassLength (int32 section) const noexcept   { return allPasses[section].line.getDelay(); }
        T getAllPassGain (int32 section) const noexcept         { return allPasses[section].k; }
        const DelayLine<T>& getAllPassLine (int32 section) const noexcept { return allPasses[section].line; }
        const DelayLine<T>& getPreDelayLine() const noexcept    { return preDelay; }
        const DelayLine<T>& getTankLine (int32 index) const noexcept
        {
            const DelayLine<T>* lines[] { &tankL1, &tankL2, &tankR1, &tankR2 };
            return *lines[index];
        }
        const FractionalTappedDelayLine<T>& getTapLine (int32 index) const noexcept { return index == 0 ? tapLineA : tapLineB; }
        const OnePole& getBandwidthFilter() const noexcept      { return bandwidthFilter; }
        const OnePole& getDampingFilter (int32 index) const noexcept { return index == 0 ? dampingL : dampingR; }
        const OnePole& getEarlyReflectionFilter (int32 index) const noexcept { return index == 0 ? earlyFilterA : earlyFilterB; }
        int32 getExcursion() const noexcept                     { return excursion; }
        T getOutputTap (int32 index) const noexcept             { return outputTaps[index]; }
        T getPhase() const noexcept                             { return phase; }

        static T flushed (T value) noexcept
        {
            return std::abs (value) < std::numeric_limits<T>::min() ? T (0) : value;
        }

    private:
        struct Frame
        {
            T earlyA, earlyB, left, right;
        };

        /** A sample count from its ceiling: 0 unless within 1 .. 2^31 - 1. */
        static int32 clampCeiling (double ceiling) noexcept
        {
            return ceiling >= 1.0 && ceiling <= 2147483647.0 ? int32 (ceiling) : 0;
        }

        static int32 tankLength (double ms, float fs) noexcept
        {
            return clampCeiling (std::ceil (ms * double (fs) / 1000.0));
        }

        /** A zeroed line of 2n samples delaying by n (an empty one for n = 0). */
        static DelayLine<T> makeLine (float fs, int32 n)
        {
            return DelayLine<T> (fs, std::max (2 * n, int32 (1)), n);
        }

        /** The line's delay in ms (single precision) at fs, and the line's rate fs. */
        static void convertLine (DelayLine<T>& line, float fs)
        {
            const float old = line.getSampleRate();

            if (fs == old)
                return;

            const float ms = std::max (0.0f, float (line.getDelay()) / old * 1000.0f);
            line.changeDelay (clampCeiling (std::ceil (double (fs) * double (ms) / 1000.0)));
            line.setSampleRate (fs);
        }

        /** Room for the longest pre-delay and time at the current rate. */
        void reserveLongestSettings()
        {
            preDelay.ensureCapacity (clampCeiling (std::ceil (double (preDelay.getSampleRate()) * double (maximumPreDelayMs) / 1000.0)));

            for (auto& section : allPasses)
                section.line.ensureCapacity (AllPass::lengthFor (section.nominalMs, section.line.getSampleRate(), maximumTime));
        }

        /** Value at fractional position t behind the write index of a line. */
        static T read (const DelayLine<T>& line, T t) noexcept
        {
            return FractionalTappedDelayLine<T>::readAt (line, t);
        }

        /** One sample through the network: the early reflections, and the two tank outputs. The
            lines are called by qualified name: the per-sample path makes no virtual call. */
        Frame step (T x, T x2) noexcept
        {
            Frame f;

            // Early reflections: the taps read before the new input is written.
            f.earlyA = earlyFilterA.process (tapLineA.processSample (x));
            f.earlyB = earlyFilterB.process (tapLineB.processSample (x2));

            // The oscillator's value at the current phase, then the phase steps on.
            const T c = T (std::sin (6.283185307179586 * double (phase)));
            phase += phaseIncrement;

            if (phase >= T (1))
                phase -= std::trunc (phase);
            else if (phase < T (0))
                phase = phase - std::trunc (phase) + T (1);

            const T u = (c * lfoDepth + lfoOffset) * modulation;

            // Pre-delay, bandwidth, input diffusion.
            T v = bandwidthFilter.process (preDelay.DelayLine<T>::processSample ((x + x2) * T (0.5)));

            for (int32 s = 0; s < 4; ++s)
                v = allPasses[s].process (v);

            // Both tank inputs before any tank line is written.
            const T inL = v + decay * tankR2.DelayLine<T>::output();
            const T inR = v + decay * tankL2.DelayLine<T>::output();

            runTankHalf (inL, allPasses[4], tankL1, dampingL, allPasses[5], tankL2, u);
            runTankHalf (inR, allPasses[6], tankR1, dampingR, allPasses[7], tankR2, u);

            const DelayLine<T>& s6 = allPasses[5].line;
            const DelayLine<T>& s8 = allPasses[7].line;
            const T* t = outputTaps;

            f.left = outputGain * (read (tankR1, t[0]) + read (tankR1, t[1]) - read (s8, t[2]) + read (tankR2, t[3])
                                   - read (tankL1, t[4]) - read (s6, t[5]) - read (tankL2, t[6]));
            f.right = outputGain * (read (tankL1, t[7]) + read (tankL1, t[8]) - read (s6, t[9]) + read (tankL2, t[10])
                                    - read (tankR1, t[11]) - read (s8, t[12]) - read (tankR2, t[13]));
            return f;
        }

        /** Modulated all-pass, delay, damping and decay, decay-diffusion all-pass, delay. */
        void runTankHalf (T input, AllPass& modulated, DelayLine<T>& first, OnePole& damping, AllPass& diffusion, DelayLine<T>& second, T u) noexcept
        {
            // The modulated section's output is its own newest value, delayed by excursion x u.
            const T k = modulated.k;
            const T m = modulated.line.DelayLine<T>::output();
            modulated.line.DelayLine<T>::processSample (flushed (input - k * (k * input + m)));
            const T swung = read (modulated.line, T (excursion) * u + T (1));

            const T z = damping.process (first.DelayLine<T>::processSample (flushed (swung))) * decay;
            const T y = diffusion.process (z);
            second.DelayLine<T>::processSample (flushed (y));
        }

        //==============================================================================
        static constexpr T lfoRate = T (1);
        static constexpr T lfoDepth = T (0.5);
        static constexpr T lfoOffset = T (0.5);
        static constexpr T lfoStartPhase = T (0);
        static constexpr T outputGain = T (0.6);

        float sampleRate;
        T phase = lfoStartPhase;
        T phaseIncrement;

        FractionalTappedDelayLine<T> tapLineA, tapLineB;
        DelayLine<T> preDelay;
        DelayLine<T> tankL1, tankL2, tankR1, tankR2;
        OnePole bandwidthFilter, dampingL, dampingR, earlyFilterA, earlyFilterB;
        AllPass allPasses[numAllPasses];

        T dry = T (1);
        T wet = T (0.5);
        T preDelayMs = T (10);
        T earlyReflections = T (0);
        T decay = T (0.5);
        T bandwidth = T (0.9995f);
        T damping = T (0.0005);
        T density = T (0.7f);
        T time = T (1);
        T modulation = T (1);

        int32 excursion = 0;
        T outputTaps[numOutputTaps] {};
    };

    extern template class DattorroReverb<double>;
}
