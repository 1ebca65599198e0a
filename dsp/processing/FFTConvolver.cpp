#include "dsp/processing/FFTConvolver.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include <emmintrin.h>

namespace Vantor
{
    namespace
    {
        constexpr int32 defaultBlockSize = 64;
        constexpr int32 minimumKeptTaps = 64;

        int32 nextPowerOfTwo (int32 n) noexcept
        {
            // Below 2 the FFT would have fewer than 4 points (and 0 would never fill a block).
            return int32 (std::bit_ceil (uint32 (std::clamp (n, 2, 1 << 30))));
        }

        /** Adds the products of count consecutive pairs of vectors (four bins, real parts then
            imaginary parts, eight floats apart) into two pairs of accumulators. */
        inline void accumulateRun (const float* a, const float* b, int32 count,
                                   __m128& re0, __m128& im0, __m128& re1, __m128& im1) noexcept
        {
            int32 j = 0;

            for (; j + 1 < count; j += 2)
            {
                const float* a0 = a + 8 * j;
                const float* b0 = b + 8 * j;
                __m128 ar = _mm_load_ps (a0), ai = _mm_load_ps (a0 + 4);
                __m128 br = _mm_load_ps (b0), bi = _mm_load_ps (b0 + 4);
                re0 = _mm_add_ps (re0, _mm_sub_ps (_mm_mul_ps (ar, br), _mm_mul_ps (ai, bi)));
                im0 = _mm_add_ps (im0, _mm_add_ps (_mm_mul_ps (ar, bi), _mm_mul_ps (ai, br)));

                ar = _mm_load_ps (a0 + 8);
                ai = _mm_load_ps (a0 + 12);
                br = _mm_load_ps (b0 + 8);
                bi = _mm_load_ps (b0 + 12);
                re1 = _mm_add_ps (re1, _mm_sub_ps (_mm_mul_ps (ar, br), _mm_mul_ps (ai, bi)));
                im1 = _mm_add_ps (im1, _mm_add_ps (_mm_mul_ps (ar, bi), _mm_mul_ps (ai, br)));
            }

            if (j < count)
            {
                const float* a0 = a + 8 * j;
                const float* b0 = b + 8 * j;
                const __m128 ar = _mm_load_ps (a0), ai = _mm_load_ps (a0 + 4);
                const __m128 br = _mm_load_ps (b0), bi = _mm_load_ps (b0 + 4);
                re0 = _mm_add_ps (re0, _mm_sub_ps (_mm_mul_ps (ar, br), _mm_mul_ps (ai, bi)));
                im0 = _mm_add_ps (im0, _mm_add_ps (_mm_mul_ps (ar, bi), _mm_mul_ps (ai, br)));
            }
        }

        /** Copies a split spectrum into slot index of a group-major spectra block of count slots. */
        void storeSpectrum (const SplitSpectrum& spectrum, int32 binStride, float* spectra, int32 index, int32 count) noexcept
        {
            const int64 groupStride = 8 * int64 (count);
            float* destination = spectra + 8 * int64 (index);

            for (int32 v = 0; v < binStride / 4; ++v, destination += groupStride)
            {
                _mm_store_ps (destination, _mm_load_ps (spectrum.re.get() + 4 * v));
                _mm_store_ps (destination + 4, _mm_load_ps (spectrum.im.get() + 4 * v));
            }
        }
    }

    //==================================================================================================

    template <typename T, int N>
    FFTConvolver<T, N>::FFTConvolver()
    {
        blockSize = defaultBlockSize;
        impulseResponse.resize (minimumKeptTaps);
        impulseResponse[0] = 1.0f;
        impulseLength = minimumKeptTaps;
        preparePartitions();
    }

    template <typename T, int N>
    FFTConvolver<T, N>::FFTConvolver (const float* taps, int32 length, int32 size, float threshold)
    {
        blockSize = nextPowerOfTwo (size);
        copyImpulseResponse (taps, keptTapCount (taps, length, threshold));
        preparePartitions();
    }

    template <typename T, int N>
    FFTConvolver<T, N>::FFTConvolver (const FFTConvolver& other)
    {
        *this = other;
    }

    template <typename T, int N>
    FFTConvolver<T, N>& FFTConvolver<T, N>::operator= (const FFTConvolver& other)
    {
        if (this == &other)
            return *this;

        setBlockSize (other.blockSize, false);
        copyImpulseResponse (other.impulseResponse.get(), other.impulseLength);
        preparePartitions();
        clearOverlap();
        return *this;
    }

    template <typename T, int N>
    FFTConvolver<T, N>::~FFTConvolver() = default;

    template <typename T, int N>
    int32 FFTConvolver<T, N>::keptTapCount (const float* taps, int32 length, float threshold) noexcept
    {
        // Trailing taps below the threshold add nothing audible but cost partitions.
        length = std::max (length, 0);
        int32 kept = length;
        const float limit = std::fabs (threshold);

        while (kept > minimumKeptTaps && limit > std::fabs (taps[kept - 1]))
            --kept;

        if (kept <= minimumKeptTaps)
            kept = std::min (length, minimumKeptTaps);

        return kept;
    }

    template <typename T, int N>
    void FFTConvolver<T, N>::copyImpulseResponse (const float* taps, int32 length)
    {
        impulseResponse.resize (0);
        impulseResponse.resize (length);
        impulseLength = length;

        if (length > 0)
            std::memcpy (impulseResponse.get(), taps, sizeof (float) * size_t (length));
    }

    template <typename T, int N>
    int32 FFTConvolver<T, N>::getPartitionCount() const noexcept
    {
        int32 count = head.getPartitionCount();

        for (int32 k = 0; k < activeStages; ++k)
            count += stages[size_t (k)]->partitions;

        return count;
    }

    //==================================================================================================

    template <typename T, int N>
    typename FFTConvolver<T, N>::Plan FFTConvolver<T, N>::makePlan (int32 length, int32 b) noexcept
    {
        Plan plan;
        plan.headLength = std::max (length, 0);

        const int64 first = int64 (b) * stageGrowth;

        if (first > largestStageBlock || length <= 2 * first)
            return plan;

        plan.headLength = int32 (2 * first);

        // Each stage starts at twice its block: its first output is due one block after its input
        // block is complete, which leaves the whole of that block for the work.
        int64 start = 2 * first;
        int64 m = first;

        while (start < length && plan.stageCount < maximumStages)
        {
            const bool last = m >= largestStageBlock;
            const int64 next = std::min (m * stageGrowth, int64 (largestStageBlock));
            const int64 end = last ? int64 (length) : std::min (int64 (length), 2 * next);
            const int64 partitions = (end - start + m - 1) / m;

            plan.stages[size_t (plan.stageCount++)] = { int32 (m), int32 (start), int32 (partitions) };
            start += partitions * m;
            m = next;
        }

        return plan;
    }

    template <typename T, int N>
    void FFTConvolver<T, N>::ensureRoom (const Plan& plan)
    {
        while (int32 (stages.size()) < plan.stageCount)
            stages.push_back (std::make_unique<Stage>());

        int64 largest = 0;

        for (int32 k = 0; k < plan.stageCount; ++k)
        {
            Stage& stage = *stages[size_t (k)];
            const StagePlan& wanted = plan.stages[size_t (k)];

            if (stage.blockSize != wanted.blockSize)
            {
                // A new block size: the stage's storage starts again.
                stage.blockSize = wanted.blockSize;
                stage.binStride = (wanted.blockSize + 1 + 3) / 4 * 4;
                stage.fft.setSize (2 * wanted.blockSize);
                stage.transformed.resize (0);
                stage.transformed.resize (stage.binStride);
                stage.sum.resize (0);
                stage.sum.resize (stage.binStride);
                stage.buffer.resize (0);
                stage.buffer.resize (2 * int64 (wanted.blockSize));
                stage.impulseSpectra.resize (0);
                stage.inputSpectra.resize (0);
            }

            const int64 spectraSize = 2 * int64 (wanted.partitions) * stage.binStride;

            if (stage.impulseSpectra.size() < spectraSize)
            {
                stage.impulseSpectra.resize (0);
                stage.impulseSpectra.resize (spectraSize);
                stage.inputSpectra.resize (0);
                stage.inputSpectra.resize (spectraSize);
            }

            largest = std::max (largest, int64 (wanted.blockSize));
        }

        if (plan.stageCount == 0)
            return;

        // The input back to the start of the block a forward step transforms (at most 2 M ago), and
        // the output up to the end of what an inverse step adds (at most a stage's start plus its
        // block ahead; the last stage starts furthest out).
        const int64 inputSize = 2 * largest;
        const StagePlan& last = plan.stages[size_t (plan.stageCount - 1)];
        const int64 outputSize = int64 (std::bit_ceil (uint64 (last.start) + uint64 (last.blockSize) + 1));

        if (inputRing.size() < inputSize)
        {
            inputRing.resize (0);
            inputRing.resize (inputSize);
        }

        if (outputRing.size() < outputSize)
        {
            outputRing.resize (0);
            outputRing.resize (outputSize);
        }
    }

    template <typename T, int N>
    void FFTConvolver<T, N>::setBlockSize (int32 size, bool repartition)
    {
        blockSize = nextPowerOfTwo (size);
        head.setBlockSize (blockSize, false);
        blockFill = 0;

        if (repartition)
            preparePartitions();
    }

    template <typename T, int N>
    void FFTConvolver<T, N>::reserve (int32 maxTaps, int32 size)
    {
        if (nextPowerOfTwo (size) != blockSize)
            setBlockSize (size, false);

        maxTaps = std::max (maxTaps, impulseLength);

        if (impulseResponse.size() < maxTaps)
            impulseResponse.resize (maxTaps);  // keeps the current taps

        // Shorter responses take a prefix of the stages of the longest, each with no more
        // partitions, and a head no longer than its.
        const Plan plan = makePlan (maxTaps, blockSize);
        head.reserve (plan.headLength, blockSize);
        ensureRoom (plan);

        preparePartitions();
        clearOverlap();
    }

    template <typename T, int N>
    void FFTConvolver<T, N>::replaceTaps (const float* taps, int32 length, int32 size, float threshold)
    {
        if (nextPowerOfTwo (size) != blockSize)
            setBlockSize (size, false);

        const int32 kept = keptTapCount (taps, length, threshold);

        if (impulseResponse.size() < kept)
            impulseResponse.resize (kept);

        if (kept > 0)
            std::memcpy (impulseResponse.get(), taps, sizeof (float) * size_t (kept));

        impulseLength = kept;
        preparePartitions();
        clearOverlap();
    }

    template <typename T, int N>
    void FFTConvolver<T, N>::preparePartitions()
    {
        const Plan plan = makePlan (impulseLength, blockSize);

        // The head holds a prefix of the taps: when it holds the right one already, its own
        // repartition keeps its overlap.
        if (head.getBlockSize() == blockSize && head.getImpulseLength() == plan.headLength
            && (plan.headLength == 0
                || std::memcmp (head.getImpulseResponse(), impulseResponse.get(), sizeof (float) * size_t (plan.headLength)) == 0))
            head.preparePartitions();
        else
            head.replaceTaps (impulseResponse.get(), plan.headLength, blockSize, 0.0f);

        ensureRoom (plan);
        activeStages = plan.stageCount;

        for (int32 k = 0; k < activeStages; ++k)
        {
            Stage& stage = *stages[size_t (k)];
            const StagePlan& wanted = plan.stages[size_t (k)];
            const int32 m = stage.blockSize;

            stage.start = wanted.start;
            stage.partitions = wanted.partitions;
            stage.periodBlocks = m / blockSize;

            // Stage k transforms k blocks into its period and inverts k blocks before its end, so
            // that the large transforms of different stages fall on different blocks.
            const int32 offset = std::min (k, std::max (stage.periodBlocks / 4 - 1, 0));
            stage.forwardStep = offset;
            stage.inverseStep = stage.periodBlocks - 1 - offset;

            // The bins between M + 1 and binStride take part in the vector products: keep them 0.
            stage.transformed.clear();

            for (int32 p = 0; p < stage.partitions; ++p)
            {
                const int32 first = stage.start + p * m;
                const int32 count = std::max (std::min (first + m, impulseLength) - first, 0);

                std::fill (stage.buffer.get(), stage.buffer.get() + 2 * int64 (m), 0.0f);

                if (count > 0)
                    std::memcpy (stage.buffer.get(), impulseResponse.get() + first, sizeof (float) * size_t (count));

                stage.fft.forward (stage.buffer.get(), stage.transformed.re.get(), stage.transformed.im.get());
                storeSpectrum (stage.transformed, stage.binStride, stage.impulseSpectra.get(), p, stage.partitions);
            }
        }

        clearStages();
    }

    template <typename T, int N>
    void FFTConvolver<T, N>::clearStages() noexcept
    {
        for (int32 k = 0; k < activeStages; ++k)
        {
            Stage& stage = *stages[size_t (k)];
            std::fill (stage.inputSpectra.get(), stage.inputSpectra.get() + 2 * int64 (stage.partitions) * stage.binStride, 0.0f);
            stage.transformed.clear();
            stage.sum.clear();
            stage.current = 0;
        }

        inputRing.clear();
        outputRing.clear();
        inputMask = inputRing.size() - 1;
        outputMask = outputRing.size() - 1;
        samplesDone = 0;
        blocksDone = 0;
        blockFill = 0;
    }

    template <typename T, int N>
    void FFTConvolver<T, N>::clearOverlap() noexcept
    {
        head.clearOverlap();
        outputRing.clear();
    }

    template <typename T, int N>
    void FFTConvolver<T, N>::clearHistory() noexcept
    {
        head.clearHistory();
        clearStages();
    }

    //==================================================================================================

    template <typename T, int N>
    void FFTConvolver<T, N>::forwardStep (Stage& stage) noexcept
    {
        // The stage's latest complete input block ended forwardStep blocks ago.
        const int32 m = stage.blockSize;
        const int64 end = (blocksDone - stage.forwardStep) * blockSize;
        float* const buffer = stage.buffer.get();

        for (int32 j = 0; j < m; ++j)
            buffer[j] = inputRing[(end - m + j) & inputMask];

        std::fill (buffer + m, buffer + 2 * m, 0.0f);
        stage.fft.forward (buffer, stage.transformed.re.get(), stage.transformed.im.get());
        storeSpectrum (stage.transformed, stage.binStride, stage.inputSpectra.get(), stage.current, stage.partitions);
    }

    template <typename T, int N>
    void FFTConvolver<T, N>::sumStep (Stage& stage, int32 firstVector, int32 endVector) noexcept
    {
        // Partition p meets the block p periods back, in slot (current + p) mod P: slots
        // current .. P - 1 for the first P - current partitions, then slots 0 .. current - 1.
        const int32 count = stage.partitions;
        const int32 firstRun = count - stage.current;
        const int64 groupStride = 8 * int64 (count);

        for (int32 v = firstVector; v < endVector; ++v)
        {
            const float* h = stage.impulseSpectra.get() + v * groupStride;
            const float* x = stage.inputSpectra.get() + v * groupStride;
            __m128 re0 = _mm_setzero_ps(), im0 = _mm_setzero_ps(), re1 = _mm_setzero_ps(), im1 = _mm_setzero_ps();

            accumulateRun (h, x + 8 * stage.current, firstRun, re0, im0, re1, im1);
            accumulateRun (h + 8 * firstRun, x, stage.current, re0, im0, re1, im1);

            _mm_store_ps (stage.sum.re.get() + 4 * v, _mm_add_ps (re0, re1));
            _mm_store_ps (stage.sum.im.get() + 4 * v, _mm_add_ps (im0, im1));
        }
    }

    template <typename T, int N>
    void FFTConvolver<T, N>::inverseStep (Stage& stage) noexcept
    {
        const int32 m = stage.blockSize;
        float* const buffer = stage.buffer.get();
        stage.fft.inverse (stage.sum.re.get(), stage.sum.im.get(), buffer);

        // The input block began one period before the end of the block the forward step took;
        // its output begins the stage's first tap later.
        const int64 first = (blocksDone - stage.inverseStep) * blockSize - m + stage.start;

        for (int32 j = 0; j < 2 * m; ++j)
            outputRing[(first + j) & outputMask] += buffer[j];

        stage.current = stage.current == 0 ? stage.partitions - 1 : stage.current - 1;
    }

    template <typename T, int N>
    void FFTConvolver<T, N>::runSteps() noexcept
    {
        for (int32 k = 0; k < activeStages; ++k)
        {
            Stage& stage = *stages[size_t (k)];
            const auto step = int32 (blocksDone % stage.periodBlocks);
            const int32 sumSteps = stage.inverseStep - stage.forwardStep - 1;
            const int32 vectors = stage.binStride / 4;

            if (step == stage.forwardStep)
            {
                forwardStep (stage);

                if (sumSteps <= 0)
                    sumStep (stage, 0, vectors);
            }
            else if (step > stage.forwardStep && step < stage.inverseStep)
            {
                const int32 slice = step - stage.forwardStep - 1;
                sumStep (stage, int32 (int64 (vectors) * slice / sumSteps), int32 (int64 (vectors) * (slice + 1) / sumSteps));
            }

            if (step == stage.inverseStep)
                inverseStep (stage);
        }
    }

    template <typename T, int N>
    void FFTConvolver<T, N>::process (const float* in, float* out, int32 n) noexcept
    {
        if (n <= 0)
            return;

        if (activeStages == 0)
        {
            head.process (in, out, n);
            return;
        }

        int32 done = 0;

        while (done < n)
        {
            const int32 chunk = std::min (n - done, blockSize - blockFill);

            // The input is kept before the head writes any output, so in and out may be one buffer.
            for (int32 j = 0; j < chunk; ++j)
                inputRing[(samplesDone + j) & inputMask] = in[done + j];

            head.process (in + done, out + done, chunk);

            float* const destination = out + done;

            for (int32 j = 0; j < chunk; ++j)
            {
                float& pending = outputRing[(samplesDone + j) & outputMask];
                destination[j] += pending;
                pending = 0.0f;
            }

            samplesDone += chunk;
            blockFill += chunk;
            done += chunk;

            if (blockFill == blockSize)
            {
                blockFill = 0;
                ++blocksDone;
                runSteps();
            }
        }
    }

    template class FFTConvolver<float, 1>;
}
