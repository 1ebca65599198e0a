#pragma once

#include "dsp/filters/BaseIIRFilter.h"
#include "framework/core/Types.h"

#include <array>
#include <atomic>
#include <cassert>
#include <cmath>
#include <memory>
#include <utility>

namespace Vantor
{
    /** Stands in the signal path in place of a circuit filter F whose controls must not jump (a
        gain pot in front of a valve stage: a step would click, and recomputing the filter's
        coefficients for every sample would be wasted). A new control value becomes a target; the
        audio thread then moves F's control toward it in exponential steps,

            p <- (1 - c) p + c target          (single precision)

        recomputing F's coefficients once per step, until every control lies within threshold of
        its target. Steps fall on every updateInterval-th sample processed while gliding, with the
        interval max (1, fs / 44100) truncated, so that the step rate stays near 44100 per second at
        any rate. The step at a sample comes before the sample is filtered. A glide ends on the
        last stepped value, within the threshold of the target but not on it.

        The sample counter runs only while gliding and is never reset, so the grid of step points
        continues across glides, resets and rate changes.

        Threads. setTargetParameter runs on whatever thread delivers control changes;
        processSample, processBlock and reset on the audio thread; setSampleRate while the owner is
        prepared. Targets are atomic floats, and every store is followed by an increment of a
        sequence number (release). The audio thread acquires the sequence at each sample, starts
        or continues a glide when it moved, and ends a glide only when the sequence it read before
        the closeness test is still the same afterwards: a target stored while the audio thread is
        ending a glide is therefore never lost; it is picked up by the next step at the latest.

        F is a ParametricIIRFilter (or one derived from it) with numParameters controls. Its
        setParameter, recomputeCoefficients, bilinear transform and listeners run on the audio
        thread here and must not allocate, lock or block. */
    template <typename T, typename F>
    class FilterParameterChangeSmoother final : public BaseIIRFilter<T>
    {
    public:
        static constexpr int32 numParameters = F::numParameters;

        /** Takes F over (it is deleted with the smoother). The targets start at F's current
            controls, so a new smoother rests. threshold and coefficient as described above (the
            models use 0.001 and 0.01). */
        FilterParameterChangeSmoother (std::unique_ptr<F> filterToSmooth, float closenessThreshold, float stepCoefficient)
            : filter (std::move (filterToSmooth)),
              threshold (closenessThreshold),
              coefficient (stepCoefficient)
        {
            assert (filter != nullptr);
            updateInterval = intervalFor (filter->getSampleRate());

            for (int32 i = 0; i < numParameters; ++i)
                targets[size_t (i)].store (filter->getParameter (i), std::memory_order_relaxed);
        }

        //==============================================================================
        // Control thread.

        /** Stores value as the target of control index (0 .. numParameters - 1) and starts or
            redirects a glide. Touches neither F nor the step grid. Lock-free and allocation-free. */
        void setTargetParameter (int32 index, float value) noexcept
        {
            assert (index >= 0 && index < numParameters);

            if (index < 0 || index >= numParameters)
                return;

            targets[size_t (index)].store (value, std::memory_order_relaxed);
            sequence.fetch_add (1, std::memory_order_release);
        }

        float getTargetParameter (int32 index) const noexcept
        {
            return targets[size_t (index)].load (std::memory_order_relaxed);
        }

        //==============================================================================
        // Audio thread.

        /** F's rate: the smoother has none of its own. */
        float getSampleRate() const noexcept override      { return filter->getSampleRate(); }

        /** Re-rates F (which discretises its current, possibly part-way controls when the rate is
            new) and the step interval. A glide goes on. */
        void setSampleRate (float fs) override
        {
            filter->setSampleRate (fs);
            updateInterval = intervalFor (filter->getSampleRate());
        }

        /** Clears F's state only: a glide goes on. */
        void reset() noexcept override
        {
            filter->reset();
        }

        T processSample (T x) noexcept override
        {
            if (pickUpTargets())
                advance();

            return filter->processSample (x);
        }

        /** The same as processSample over the block. New targets are picked up per sample while
            gliding; a resting smoother hands the whole block to F. */
        void processBlock (const T* in, T* out, int32 n) noexcept override
        {
            int32 i = 0;

            while (i < n && pickUpTargets())
            {
                advance();
                out[i] = filter->processSample (in[i]);
                ++i;
            }

            if (i < n)
                filter->processBlock (in + i, out + i, n - i);
        }

        /** F's response with its current controls (part-way during a glide). Allocates: not for
            the audio thread. */
        void getImpulseResponse (T* out, int32 n, float fs) override
        {
            filter->getImpulseResponse (out, n, fs);
        }

        //==============================================================================
        /** Whether a glide runs or a target is waiting to start one. */
        bool isGliding() const noexcept
        {
            return gliding || sequence.load (std::memory_order_acquire) != seenSequence;
        }

        uint64 getSampleCounter() const noexcept            { return sampleCounter; }
        int32 getUpdateInterval() const noexcept            { return updateInterval; }
        float getThreshold() const noexcept                 { return threshold; }
        float getCoefficient() const noexcept               { return coefficient; }

        F& getFilter() noexcept                             { return *filter; }
        const F& getFilter() const noexcept                 { return *filter; }

        /** max (1, fs / 44100) truncated, the quotient in single precision; 1 for rates below
            44100 Hz and for non-finite or non-positive ones. */
        static int32 intervalFor (float fs) noexcept
        {
            const float quotient = fs / 44100.0f;

            if (! (quotient >= 1.0f))
                return 1;

            // A finite rate above that would not fit; no host comes near.
            if (! (quotient < 2147483648.0f))
                return 1;

            return int32 (quotient);
        }

    private:
        /** Starts a glide when a target arrived since the last look; true while gliding. */
        bool pickUpTargets() noexcept
        {
            const uint32 now = sequence.load (std::memory_order_acquire);

            if (now != seenSequence)
            {
                seenSequence = now;
                gliding = true;
            }

            return gliding;
        }

        /** One sample of a glide: a step when the counter is on the grid, then the count. */
        void advance() noexcept
        {
            if (sampleCounter % uint64 (updateInterval) == 0)
                step();

            ++sampleCounter;
        }

        void step() noexcept
        {
            const float c = coefficient;
            bool allClose = true;

            for (int32 i = 0; i < numParameters; ++i)
            {
                const float target = targets[size_t (i)].load (std::memory_order_relaxed);
                const float keep = 1.0f - c;
                const float towards = c * target;
                const float remaining = keep * filter->getParameter (i);
                const float p = remaining + towards;

                filter->setParameter (i, p, false);

                if (allClose && std::abs (p - target) > threshold)
                    allClose = false;
            }

            filter->recomputeCoefficients();

            // A target stored since seenSequence was read may have been missed by the test above:
            // then the glide goes on, and the next step sees it.
            if (allClose && sequence.load (std::memory_order_acquire) == seenSequence)
                gliding = false;
        }

        std::unique_ptr<F> filter;
        bool gliding = false;
        uint64 sampleCounter = 0;
        int32 updateInterval = 1;
        float threshold;
        float coefficient;
        alignas (16) std::array<std::atomic<float>, size_t (numParameters)> targets {};
        std::atomic<uint32> sequence { 0 };
        uint32 seenSequence = 0;
    };
}
