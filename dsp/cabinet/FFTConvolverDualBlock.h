#pragma once

#include "dsp/processing/AlignedArray.h"
#include "dsp/processing/UniformFFTConvolver.h"
#include "framework/core/Types.h"

namespace Vantor
{
    /** Convolution with a long response at a small block size, with no added latency, in three
        stages of uniformly partitioned FFT convolvers:

            head   block H, taps [0, T)               answers at once
            tail0  block H, taps [T, T + len0)        computed per H samples, added one tail block later
            tail   block T, taps [T + len0, length)   computed per T samples, added two tail blocks later

        with H the host block size (a power of two) and T the tail block (2048 unless the host
        block is longer). The head alone costs what a short response would; the long rest is
        convolved once per T samples with large partitions. Each later stage's output is delayed
        by exactly the offset of the taps it holds (len0 <= T), so the sum is the plain linear
        convolution with the whole response.

        init sizes everything (allocates; while the convolver is not processed); process and reset
        allocate nothing. A call longer than the head block is run in slices of it. The tail stage
        runs synchronously inside process: startTailProcessing convolves the saved tail block,
        waitForTailProcessing has nothing to wait for.

        Only FFTConvolverDualBlock<float, 1> exists. */
    template <typename T, int N>
    class FFTConvolverDualBlock
    {
    public:
        using Convolver = UniformFFTConvolver<T, N>;

        static constexpr int32 defaultHeadBlockSize = 64;
        static constexpr int32 defaultTailBlockSize = 2048;

        /** A 64-tap unit impulse at blocks 64 and 2048. */
        FFTConvolverDualBlock();
        virtual ~FFTConvolverDualBlock();

        FFTConvolverDualBlock (const FFTConvolverDualBlock&) = delete;
        FFTConvolverDualBlock& operator= (const FFTConvolverDualBlock&) = delete;

        /** Clears all history. With headBlockSize or tailBlockSize 0 nothing else changes.
            Otherwise H = next power of two of min (max (h, 1), t), T = next power of two of
            max (h, t), and the response (length samples; response may be null when length is 0,
            which gives silence) is split among the stages. Allocates. */
        void init (int32 headBlockSize, int32 tailBlockSize, const float* response, int32 length);

        /** out = response convolved with in, across calls; in and out may be the same buffer. */
        void process (const float* in, float* out, int32 n) noexcept;

        /** Silence: the stages' histories and overlaps, the stage buffers and positions. */
        void reset() noexcept;

        /** The response as split among the stages (their concatenation). */
        const float* getResponse() const noexcept       { return response.get(); }
        int32 getResponseLength() const noexcept        { return responseLength; }

        int32 getHeadBlockSize() const noexcept         { return headBlockSize; }
        int32 getTailBlockSize() const noexcept         { return tailBlockSize; }
        int32 getHeadLength() const noexcept            { return headLength; }
        int32 getTail0Length() const noexcept           { return tail0Length; }
        int32 getTailLength() const noexcept            { return tailLength; }
        /** False when the head holds the whole response (no tail block walk). */
        bool hasTailInput() const noexcept              { return tailInput.size() > 0; }

    protected:
        /** Convolves the saved tail block (backgroundInput) with the tail stage into tailOutput. */
        virtual void startTailProcessing() noexcept;
        virtual void waitForTailProcessing() noexcept   {}

    private:
        void processSlice (const float* in, float* out, int32 n) noexcept;
        static void clear (AlignedArray<float>& buffer) noexcept;

        Convolver head, tail0, tail;
        AlignedArray<float> tailInput, tail0Output, tailOutput, tail0Precalculated, tailPrecalculated, backgroundInput;
        int32 headBlockSize = defaultHeadBlockSize;
        int32 tailBlockSize = defaultTailBlockSize;
        int32 headLength = 0, tail0Length = 0, tailLength = 0;
        int32 tailInputFill = 0, precalculatedPosition = 0;
        AlignedArray<float> inputCopy;
        AlignedArray<float> response;
        int32 responseLength = 0;
    };

    extern template class FFTConvolverDualBlock<float, 1>;
}
