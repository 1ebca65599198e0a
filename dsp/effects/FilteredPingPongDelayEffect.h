#pragma once

#include "dsp/effects/BaseMultichannelDelayEffect.h"
#include "dsp/effects/FilterDesignHandOver.h"
#include "dsp/processing/DelayLine.h"

#include <atomic>
#include <cmath>
#include <limits>

namespace Vantor
{
    /** The delay effect of the signal chain: a feedback delay per channel whose echoes (not the
        feedback path) pass a low-pass and then a high-pass section, with the read position
        shortened by a low-frequency oscillator; in stereo the two lines can feed each other
        crosswise (ping-pong), so echoes of a mono input alternate left and right.

        Parameters after the eight of the base: 8 "HPF Frequency" (10 to 10000 Hz), 9 "LPF
        Frequency" (500 to 22000 Hz), 10 "Ping Pong", 11 "Modulation Rate" (0.1 to 10 Hz),
        12 "Modulation Depth", 13 "Modulation Type" (sine, square, saw up, saw down, triangle).

        Threads as the base: the control thread designs the filters and hands each design's
        coefficients over whole; oscillator settings, depth, span and the routine choice are
        atomics, taken at the start of each block.

        Tails end in exact zeros: a value written into a line below the smallest normal number
        is stored as 0, the sections flush their outputs likewise, and so does the output.

        The lines are called by qualified name in the per-sample loops: no virtual dispatch per
        sample. */
    template <typename T, template <typename> class D = DelayLine>
    class FilteredPingPongDelayEffect : public BaseMultichannelDelayEffect<T, 2, D>
    {
        using Base = BaseMultichannelDelayEffect<T, 2, D>;

    public:
        enum Parameter : int32
        {
            hpfFrequencyParameter = 8,
            lpfFrequencyParameter = 9,
            pingPongParameter = 10,
            modulationRateParameter = 11,
            modulationDepthParameter = 12,
            modulationTypeParameter = 13,
            numParameters = 14
        };

        /** The read-position oscillator: output w (phase) x scale + offset, 0..1 with the
            constructor's scale and offset of 0.5. */
        struct Lfo
        {
            enum Shape : int32 { sine = 0, square = 1, sawUp = 2, sawDown = 3, triangle = 4 };

            int32 shape = sine;
            double rate = 1.0;
            float sampleRate = 44100.0f;
            double scale = 0.5;
            double offset = 0.5;
            double startPhase = 0.0;
            int32 period = 44100;       // trunc (sample rate / rate); informative only
            double phase = 0.0;
            double increment = 1.0 / 44100.0;

            /** Shape of a normalised "Modulation Type": trunc (5 v), 4 for v = 1. */
            static int32 shapeFor (float v) noexcept
            {
                const int32 s = int32 (5.0f * v);
                return s > triangle ? s - 1 : s;
            }

            static double waveform (int32 shape, double p) noexcept
            {
                switch (shape)
                {
                    case sine:     return std::sin (6.283185307179586 * p);
                    case square:   return p < 0.5 ? 1.0 : -1.0;
                    case sawUp:    return 2.0 * p - 1.0;
                    case sawDown:  return 1.0 - 2.0 * p;
                    case triangle: return p < 0.5 ? 4.0 * p - 1.0 : 3.0 - 4.0 * p;
                    default:       return 0.0;
                }
            }

            void setRate (double newRate, float fs) noexcept
            {
                rate = newRate;
                sampleRate = fs;
                const double samplesPerCycle = double (fs) / newRate;
                period = samplesPerCycle < 2147483647.0 && samplesPerCycle > -2147483648.0 ? int32 (samplesPerCycle) : 0;
                increment = 1.0 / samplesPerCycle;
            }

            /** The value at the current phase, then one step on. */
            double next() noexcept
            {
                const double w = waveform (shape, phase);
                advance();
                return w * scale + offset;
            }

            void advance() noexcept
            {
                phase += increment;

                if (phase >= 1.0)
                    phase -= std::trunc (phase);
                else if (phase < 0.0)
                    phase = phase - std::trunc (phase) + 1.0;
            }
        };

        FilteredPingPongDelayEffect (const String& name, double minimumDelayMs, double maximumDelayMs, float sampleRate)
            : Base (name, numParameters, minimumDelayMs, maximumDelayMs, sampleRate),
              filters (sampleRate),
              span (Base::clampSamples (std::ceil (double (sampleRate) * (maximumDelayMs / 5000.0) / 1000.0)))
        {
            const auto range = [] (float minimum, float maximum, int32 curve)
            {
                return ParameterRange { minimum, maximum, curve, curve == 1 ? 9.0f : 0.0f, 0.0f, true, true };
            };

            this->insertParameter (hpfFrequencyParameter, "HPF Frequency", 0.0f, range (10.0f, 10000.0f, 1));
            this->insertParameter (lpfFrequencyParameter, "LPF Frequency", 1.0f, range (500.0f, 22000.0f, 1));
            this->insertParameter (pingPongParameter, "Ping Pong", 1.0f, range (0.0f, 1.0f, 0));
            this->insertParameter (modulationRateParameter, "Modulation Rate", 0.0f, range (0.1f, 10.0f, 0));
            this->insertParameter (modulationDepthParameter, "Modulation Depth", 0.0f, range (0.0f, 1.0f, 0));
            this->insertParameter (modulationTypeParameter, "Modulation Type", 0.0f, range (0.0f, 1.0f, 0));

            filters.getHighPassDesign().frequency = this->getParameterUnitValue (hpfFrequencyParameter);
            filters.getLowPassDesign().frequency = this->getParameterUnitValue (lpfFrequencyParameter);
            filters.publish();

            controlLfo.setRate (double (this->getParameterUnitValue (modulationRateParameter)), sampleRate);
            publishLfo();

            for (auto& lfo : lfos)
                lfo = controlLfo;

            this->applyAllParameters();
        }

        //==============================================================================
        /** The largest read-position offset in samples (the owner of a pre-delay sets its own). */
        void setModulationSpan (int32 samples) noexcept     { span.store (std::max (samples, int32 (0)), std::memory_order_relaxed); }
        int32 getModulationSpan() const noexcept            { return span.load (std::memory_order_relaxed); }

        double getModulationDepth() const noexcept          { return depth.load (std::memory_order_relaxed); }
        bool isPingPong() const noexcept                    { return pingPong.load (std::memory_order_relaxed); }

        /** The control thread's view of the oscillators (rate, shape, increment). */
        const Lfo& getLfoSettings() const noexcept          { return controlLfo; }
        const VicanekFilter<double>& getHighPassDesign() const noexcept { return filters.getHighPassDesign(); }
        const VicanekFilter<double>& getLowPassDesign() const noexcept  { return filters.getLowPassDesign(); }

        //==============================================================================
        // The four routines (the two-channel entries pick by "Ping Pong").

        void processPingPongMonoToStereo (const T* in, T* outL, T* outR, int32 n) noexcept
        {
            runTwoLines<true, true> (in, in, outL, outR, n);
        }

        void processPingPongStereo (const T* inL, const T* inR, T* outL, T* outR, int32 n) noexcept
        {
            runTwoLines<true, false> (inL, inR, outL, outR, n);
        }

        void processParallelMonoToStereo (const T* in, T* outL, T* outR, int32 n) noexcept
        {
            runTwoLines<false, true> (in, in, outL, outR, n);
        }

        void processParallelStereo (const T* inL, const T* inR, T* outL, T* outR, int32 n) noexcept
        {
            runTwoLines<false, false> (inL, inR, outL, outR, n);
        }

    protected:
        void prepare (float fs) override
        {
            const float old = controlLfo.sampleRate;
            Base::prepare (fs);

            filters.setSampleRate (fs);
            filters.publish();

            controlLfo.setRate (controlLfo.rate, fs);
            publishLfo();

            const float scaled = std::trunc (float (span.load (std::memory_order_relaxed)) * fs / old);
            span.store (scaled > 0.0f && scaled < 2147483647.0f ? int32 (scaled) : 0, std::memory_order_relaxed);
        }

        void onReset() override
        {
            Base::onReset();    // the erasure also clears the sections and restarts the oscillators
        }

        void doProcessMonoToMono (const T* in, T* out, int32 n) override
        {
            beginBlock();
            D<T>& line = this->lines()[0];
            Lfo& lfo = lfos[0];
            const Block b = blockValues();

            for (int32 i = 0; i < n; ++i)
            {
                const T x = in[i];
                line.D<T>::processSample (flushed (T (x + b.feedback * line.D<T>::output())));
                const T e = readAt (line, modulation (lfo, b));
                const double h = filters[0].processSample (filters[2].processSample (double (e)));
                out[i] = flushed (T (b.wet * h + b.dry * double (x)));
            }

            lfos[1].phase = lfo.phase;
        }

        void doProcessMonoToStereo (const T* in, T* outL, T* outR, int32 n) override
        {
            if (pingPong.load (std::memory_order_relaxed))
                processPingPongMonoToStereo (in, outL, outR, n);
            else
                processParallelMonoToStereo (in, outL, outR, n);
        }

        void doProcessStereoToStereo (const T* inL, const T* inR, T* outL, T* outR, int32 n) override
        {
            if (pingPong.load (std::memory_order_relaxed))
                processPingPongStereo (inL, inR, outL, outR, n);
            else
                processParallelStereo (inL, inR, outL, outR, n);
        }

        void parameterChanged (int32 index, float v) override
        {
            switch (index)
            {
                case hpfFrequencyParameter:
                    filters.getHighPassDesign().frequency = this->getParameterRange (index).toUnitValue (v);
                    filters.publish();
                    break;

                case lpfFrequencyParameter:
                    filters.getLowPassDesign().frequency = this->getParameterRange (index).toUnitValue (v);
                    filters.publish();
                    break;

                case pingPongParameter:
                    pingPong.store (v >= 0.5f, std::memory_order_relaxed);
                    break;

                case modulationRateParameter:
                    controlLfo.setRate (double (this->getParameterRange (index).toUnitValue (v)), controlLfo.sampleRate);
                    publishLfo();
                    break;

                case modulationDepthParameter:
                    depth.store (double (this->getParameterRange (index).toUnitValue (v)), std::memory_order_relaxed);
                    break;

                case modulationTypeParameter:
                    controlLfo.shape = Lfo::shapeFor (v);
                    publishLfo();
                    break;

                default:
                    Base::parameterChanged (index, v);
                    break;
            }
        }

    private:
        struct Block
        {
            double feedback, wet, dry, depth, span;
            int32 shape;
        };

        static T flushed (T value) noexcept
        {
            return std::abs (value) < std::numeric_limits<T>::min() ? T (0) : value;
        }

        void publishLfo() noexcept
        {
            lfoIncrement.store (controlLfo.increment, std::memory_order_relaxed);
            lfoShape.store (controlLfo.shape, std::memory_order_relaxed);
        }

        /** Takes what the control thread posted; both oscillators share rate, shape and start
            phase, so they always stay in step. */
        void beginBlock() noexcept
        {
            if (this->beginProcessing())
            {
                filters.resetStates();

                for (auto& lfo : lfos)
                    lfo.phase = lfo.startPhase;
            }

            filters.take();

            const double increment = lfoIncrement.load (std::memory_order_relaxed);
            const int32 shape = lfoShape.load (std::memory_order_relaxed);

            for (auto& lfo : lfos)
            {
                lfo.increment = increment;
                lfo.shape = shape;
            }
        }

        Block blockValues() const noexcept
        {
            return { this->getFeedback(), this->getWetLevel(), this->getDryLevel(),
                     depth.load (std::memory_order_relaxed), double (span.load (std::memory_order_relaxed)),
                     lfoShape.load (std::memory_order_relaxed) };
        }

        template <bool crossed, bool monoInput>
        void runTwoLines (const T* inL, const T* inR, T* outL, T* outR, int32 n) noexcept
        {
            beginBlock();
            D<T>* const ls = this->lines();
            D<T>& left = ls[0];
            D<T>& right = ls[1];
            const Block b = blockValues();

            for (int32 i = 0; i < n; ++i)
            {
                const T xL = inL[i];
                const T xR = inR[i];
                const T backL = left.D<T>::output();
                const T backR = right.D<T>::output();

                T vL, vR;

                if constexpr (crossed && monoInput)
                {
                    vL = xL + T (b.feedback) * backR;
                    vR = T (b.feedback) * backL;
                }
                else if constexpr (crossed)
                {
                    vL = xL + T (b.feedback) * backR;
                    vR = xR + T (b.feedback) * backL;
                }
                else
                {
                    vL = xL + T (b.feedback) * backL;
                    vR = xR + T (b.feedback) * backR;
                }

                left.D<T>::processSample (flushed (vL));
                right.D<T>::processSample (flushed (vR));

                // Both oscillators are in step: one value serves both taps.
                const double m = modulation (lfos[0], b);
                const T eL = readAt (left, m);
                const T eR = readAt (right, m);

                const double hL = filters[0].processSample (filters[2].processSample (double (eL)));
                const double hR = filters[1].processSample (filters[3].processSample (double (eR)));

                outL[i] = flushed (T (b.wet * hL + b.dry * double (xL)));
                outR[i] = flushed (T (b.wet * hR + b.dry * double (xR)));
            }

            lfos[1].phase = lfos[0].phase;
        }

        /** The read offset in samples, 0 to the span: the modulation only shortens the delay. */
        static double modulation (Lfo& lfo, const Block& b) noexcept
        {
            if (b.depth == 0.0)
            {
                lfo.advance();
                return 0.0;
            }

            return lfo.next() * b.depth * b.span;
        }

        /** The echo after the write: the line's length less m. A tap at or below 0 reads the
            line's output; one between 0 and 1 the newest sample (interpolating there would reach
            the oldest sample the line holds). */
        static T readAt (const D<T>& line, double m) noexcept
        {
            const T tap = T (double (line.getDelay()) - m);

            if (! (tap > T (0)))
                return line.D<T>::output();

            if (tap < T (1))
                return line.D<T>::tap (1);

            return line.D<T>::tapFractional (tap);
        }

        //==============================================================================
        // The designs (control side) and the sections with their states (audio side).
        FilterDesignHandOver filters;

        // Audio side.
        Lfo lfos[2];

        // Control side.
        Lfo controlLfo;

        // Crossing.
        std::atomic<double> lfoIncrement { 1.0 / 44100.0 };
        std::atomic<int32> lfoShape { 0 };
        std::atomic<double> depth { 0.0 };
        std::atomic<int32> span;
        std::atomic<bool> pingPong { true };
    };

    extern template class BaseMultichannelDelayEffect<double, 2, DelayLine>;
    extern template class FilteredPingPongDelayEffect<double, DelayLine>;
}
