/*
 * Convolves a signal with a long response by cutting the response into three stages. The head runs
 * at once in small blocks; tail0 and tail cover later taps, whose output is due later, so their
 * results are computed ahead and added from buffers. init chooses the stages and sizes the
 * buffers, and process then moves one shared pair of positions through them. An empty buffer marks
 * a stage that is not in use.
 */
#include "dsp/cabinet/FFTConvolverDualBlock.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace Vantor
{
    namespace
    {
        int32 nextPowerOfTwo (int32 n) noexcept
        {
            // Gives 128 for 100 and 1 for zero or less. The cap at 2^30 keeps the doubling from
            // overflowing int32.
            int32 p = 1;
            while (p < n && p < (int32 (1) << 30))
                p *= 2;
            return p;
        }

        void add (float* out, const float* in, int32 n) noexcept
        {
            for (int32 i = 0; i < n; ++i)
                out[i] += in[i];
        }
    }

    template <typename T, int N>
    FFTConvolverDualBlock<T, N>::FFTConvolverDualBlock()
    {
        // A single 1 followed by zeros passes the input through unchanged, so a new convolver
        // works before init is called with a real response.
        float unit[64] = {};
        unit[0] = 1.0f;
        init (defaultHeadBlockSize, defaultTailBlockSize, unit, 64);
    }

    template <typename T, int N>
    FFTConvolverDualBlock<T, N>::~FFTConvolverDualBlock() = default;

    template <typename T, int N>
    void FFTConvolverDualBlock<T, N>::clear (AlignedArray<float>& buffer) noexcept
    {
        if (buffer.size() > 0)
            std::memset (buffer.get(), 0, sizeof (float) * size_t (buffer.size()));
    }

    template <typename T, int N>
    void FFTConvolverDualBlock<T, N>::reset() noexcept
    {
        // The whole history, not only the overlaps: a non-finite block must not stay in a stage's
        // spectra ring after the reset that is meant to recover from it.
        head.clearHistory();
        tail0.clearHistory();
        tail.clearHistory();

        for (auto* buffer : { &tailInput, &tail0Output, &tailOutput, &tail0Precalculated, &tailPrecalculated, &backgroundInput })
            clear (*buffer);

        tailInputFill = 0;
        precalculatedPosition = 0;
    }

    template <typename T, int N>
    void FFTConvolverDualBlock<T, N>::init (int32 h, int32 t, const float* taps, int32 length)
    {
        reset();

        // An unusable block size leaves the earlier response in place, though its history has
        // already been cleared.
        if (h <= 0 || t <= 0)
            return;

        length = taps != nullptr ? std::max (length, int32 (0)) : 0;

        // The caller may pass our own response (a new block size for the same taps).
        AlignedArray<float> kept (std::max (length, int32 (1)));
        if (length > 0)
            std::memcpy (kept.get(), taps, sizeof (float) * size_t (length));

        h = std::max (h, int32 (1));
        // The smaller size becomes the head block whatever the argument order: 512 and 64 give H =
        // 64 and TB = 512. As both are powers of two, TB is a multiple of H, which the position
        // arithmetic in processSlice relies on.
        headBlockSize = nextPowerOfTwo (std::min (h, t));
        tailBlockSize = nextPowerOfTwo (std::max (h, t));
        const int32 H = headBlockSize, TB = tailBlockSize;

        // An empty response is one zero tap: a silent head, no tail.
        headLength = std::min (length, TB);
        head = Convolver (kept.get(), std::max (headLength, int32 (1)), H, 0.0f);

        if (inputCopy.size() < H)
            inputCopy.resize (H);

        // With TB = 512, a response of 2000 taps splits into 512 for the head, 512 for tail0 and
        // 976 for the tail. One of 700 taps gives 512 and 188, with no tail.
        if (length > headLength)
        {
            tail0Length = std::min (length - headLength, headLength);
            tail0 = Convolver (kept.get() + headLength, tail0Length, H, 0.0f);
            tail0Output.resize (TB);
            tail0Precalculated.resize (TB);
        }
        else
        {
            tail0Length = 0;
            tail0Output = AlignedArray<float>();
            tail0Precalculated = AlignedArray<float>();
        }

        if (headLength + tail0Length < length)
        {
            tailLength = length - headLength - tail0Length;
            tail = Convolver (kept.get() + headLength + tail0Length, tailLength, TB, 0.0f);
            tailOutput.resize (TB);
            tailPrecalculated.resize (TB);
            backgroundInput.resize (TB);
        }
        else
        {
            tailLength = 0;
            tailOutput = AlignedArray<float>();
            tailPrecalculated = AlignedArray<float>();
            backgroundInput = AlignedArray<float>();
        }

        if (tail0Precalculated.size() > 0 || tailPrecalculated.size() > 0)
            tailInput.resize (TB);
        else
            tailInput = AlignedArray<float>();

        response = std::move (kept);
        responseLength = length;
        // Clears the newly sized buffers and sets both positions to 0, so nothing from the earlier
        // response is played.
        reset();
    }

    template <typename T, int N>
    void FFTConvolverDualBlock<T, N>::process (const float* in, float* out, int32 n) noexcept
    {
        // processSlice copies its input into inputCopy, so a slice may not be longer than that
        // buffer. init only ever enlarges it.
        const int32 slice = int32 (inputCopy.size());

        for (int32 done = 0; done < n;)
        {
            const int32 c = std::min (n - done, slice);
            processSlice (in + done, out + done, c);
            done += c;
        }
    }

    template <typename T, int N>
    void FFTConvolverDualBlock<T, N>::processSlice (const float* in, float* out, int32 n) noexcept
    {
        float* const input = inputCopy.get();
        std::memcpy (input, in, sizeof (float) * size_t (n));   // in may be out
        head.process (input, out, n);

        if (tailInput.size() == 0)
            return;

        const int32 H = headBlockSize, TB = tailBlockSize;

        for (int32 done = 0; done < n;)
        {
            // Each pass stops at the next head-block boundary: with H = 64 and a fill of 40 it
            // takes at most 24 samples. It therefore cannot run past TB either.
            const int32 c = std::min (n - done, H - tailInputFill % H);

            if (tail0Precalculated.size() > 0)
                add (out + done, tail0Precalculated.get() + precalculatedPosition, c);

            if (tailPrecalculated.size() > 0)
                add (out + done, tailPrecalculated.get() + precalculatedPosition, c);

            precalculatedPosition += c;

            std::memcpy (tailInput.get() + tailInputFill, input + done, sizeof (float) * size_t (c));
            tailInputFill += c;

            if (tail0Precalculated.size() > 0 && tailInputFill % H == 0)
            {
                // The head block just completed goes to the same place in tail0Output, which is
                // full once the last one is done. The swap then plays it during the next tail
                // block, TB samples later, matching tail0's start TB taps into the response.
                const int32 offset = tailInputFill - H;
                tail0.process (tailInput.get() + offset, tail0Output.get() + offset, H);

                if (tailInputFill == TB)
                    std::swap (tail0Precalculated, tail0Output);
            }

            if (tailPrecalculated.size() > 0 && tailInputFill == TB)
            {
                // tailOutput must be finished before it is swapped in. It holds the result for the
                // previous tail block, so it plays two blocks after its input, matching the tail's
                // start at tap 2 * TB.
                waitForTailProcessing();
                std::swap (tailPrecalculated, tailOutput);
                // The tail works from its own copy because the following samples overwrite
                // tailInput from the start.
                std::memcpy (backgroundInput.get(), tailInput.get(), sizeof (float) * size_t (TB));
                startTailProcessing();
            }

            if (tailInputFill == TB)
            {
                tailInputFill = 0;
                precalculatedPosition = 0;
            }

            done += c;
        }
    }

    template <typename T, int N>
    void FFTConvolverDualBlock<T, N>::startTailProcessing() noexcept
    {
        // Computes the whole tail block on the calling thread; the result is not picked up until
        // the next tail block is full.
        tail.process (backgroundInput.get(), tailOutput.get(), tailBlockSize);
    }

    template class FFTConvolverDualBlock<float, 1>;
}
