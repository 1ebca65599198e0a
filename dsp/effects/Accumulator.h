#pragma once

#include "dsp/effects/CircularBuffer.h"
#include "framework/core/Types.h"

#include <algorithm>

namespace Vantor
{
    /** A block-wise analyser: it takes a stream of samples of type T in blocks of any length and
        offers a result of type U. */
    template <typename T, typename U>
    class Accumulator
    {
    public:
        virtual ~Accumulator() = default;
        /** Forgets everything analysed so far. */
        virtual void reset() = 0;
        virtual int64 getProcessedSampleCount() const = 0;
        virtual void process (const T* samples, int32 n) = 0;
        virtual void getResult (U* out) const = 0;
    };

    /** An analyser over a sliding window: the samples are collected into a window of N values and
        the derived class analyses the full window after the first N samples and then after every
        hop samples, each time over the newest N samples. One process call may run several
        analyses, or none. Nothing allocates after construction. */
    template <typename T, typename U>
    class BufferedAccumulator : public Accumulator<T, U>
    {
    public:
        /** hop 0 means the window size; a hop outside 1..windowSize is brought into it. */
        BufferedAccumulator (int32 windowSize, int32 hopSize)
            : window (std::max (windowSize, int32 (1))),
              hop (hopSize == 0 ? window.getSize() : std::clamp (hopSize, int32 (1), window.getSize()))
        {
        }

        ~BufferedAccumulator() override = default;

        /** Window zeroed, counters 0, and the derived class's onReset. */
        void reset() noexcept override
        {
            total = 0;
            onReset();
            window.clear();
            frameCount = 0;
            fill = 0;
        }

        /** 0 before the first analysis, else the samples up to the end of the last analysed window. */
        int64 getProcessedSampleCount() const noexcept override
        {
            return frameCount == 0 ? 0 : frameCount * hop + window.getSize() - hop;
        }

        void process (const T* samples, int32 n) noexcept override
        {
            const int32 size = window.getSize();

            for (int32 position = 0; position < n;)
            {
                const int32 chunk = std::min ({ n - position, hop, size - fill });
                window.push (samples + position, chunk);
                fill += chunk;
                position += chunk;

                if (fill == size)
                {
                    processWindow (window.getData(), size);
                    total += size;
                    ++frameCount;
                    fill = size - hop;
                }
            }
        }

        int64 getFrameCount() const noexcept            { return frameCount; }
        int32 getFill() const noexcept                  { return fill; }
        int32 getHop() const noexcept                   { return hop; }
        int32 getWindowSize() const noexcept            { return window.getSize(); }
        const CircularBuffer<T>& getWindow() const noexcept { return window; }

    protected:
        /** Analyses the newest n samples, oldest first. Runs on the thread that calls process. */
        virtual void processWindow (const T* samples, int32 n) = 0;
        /** Clears the derived class's results. */
        virtual void onReset() {}

    private:
        int64 total = 0;
        int64 frameCount = 0;
        CircularBuffer<T> window;
        int32 hop;
        int32 fill = 0;
    };
}
