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

        /** destination[i] += source[i] for i < n. */
        inline void addTo (float* destination, const float* source, int32 n) noexcept
        {
            int32 i = 0;

            for (; i + 4 <= n; i += 4)
                _mm_storeu_ps (destination + i, _mm_add_ps (_mm_loadu_ps (destination + i), _mm_loadu_ps (source + i)));

            for (; i < n; ++i)
                destination[i] += source[i];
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
            count += stages[size_t (firstStage + k)]->partitions;

        return count;
    }

    //==================================================================================================

    namespace
    {
        // What the partitions of a plan cost per sample, in nanoseconds on a current desktop
        // processor: only the comparison between plans matters. A transform of n points takes
        // about 0.12 n log2 n + 100 ns, a spectrum product 0.44 ns a bin, and a stage's copies
        // and cache traffic about 2.5 ns a sample, plus 60 ns a block for its scheduling.
        double transformCost (int64 points) noexcept
        {
            return 0.12 * double (points) * std::log2 (double (points)) + 100.0;
        }

        double partitionsCost (int64 block, int64 partitions) noexcept
        {
            return 2.0 * transformCost (2 * block) / double (block) + 0.44 * double (partitions);
        }

        constexpr double stageOverhead = 2.5;
        constexpr double blockOverhead = 60.0;   // a stage's scheduling, once a block
    }

    template <typename T, int N>
    typename FFTConvolver<T, N>::Plan FFTConvolver<T, N>::makePlan (int32 length, int32 b) noexcept
    {
        length = std::max (length, 0);

        // The head alone: the uniformly partitioned convolver.
        Plan best;
        best.headLength = length;
        const double uniformCost = partitionsCost (b, (int64 (length) + b - 1) / b);

        // Stages are taken only when the estimate says they save a tenth at least: near a tie
        // their larger working set makes them the slower on a busy processor.
        double bestCost = 0.9 * uniformCost;

        // Stage k (from 0) has blocks M(k) = B 4^(k + 1), held to largestStageBlock, and starts at
        // 2 M(k), where its first output is due one block of M after its input block is complete,
        // which leaves the whole of that block for the work. Plan (first, last) gives the head
        // the taps below 2 M(first), each stage up to the last the taps up to where the next
        // starts, and the last the rest.
        std::array<int64, maximumStages> blocks {};
        int32 levels = 0;

        for (int64 m = int64 (b) * stageGrowth; m <= largestStageBlock && levels < maximumStages; m *= stageGrowth)
        {
            blocks[size_t (levels++)] = m;

            if (m < largestStageBlock && m * stageGrowth > largestStageBlock && levels < maximumStages)
            {
                blocks[size_t (levels++)] = largestStageBlock;
                break;
            }
        }

        for (int32 first = 0; first < levels && 2 * blocks[size_t (first)] < length; ++first)
        {
            for (int32 last = first; last < levels; ++last)
            {
                Plan plan;
                plan.headLength = int32 (2 * blocks[size_t (first)]);
                plan.firstStage = first;
                double cost = partitionsCost (b, plan.headLength / b);
                int64 start = plan.headLength;

                for (int32 k = first; k <= last && start < length; ++k)
                {
                    const int64 m = blocks[size_t (k)];
                    const int64 end = k < last ? std::min (int64 (length), 2 * blocks[size_t (k + 1)]) : int64 (length);
                    const int64 partitions = (end - start + m - 1) / m;

                    plan.stages[size_t (k)] = { int32 (m), int32 (start), int32 (partitions) };
                    ++plan.stageCount;
                    cost += partitionsCost (m, partitions) + stageOverhead + blockOverhead / double (b);
                    start += partitions * m;
                }

                if (cost < bestCost)
                {
                    best = plan;
                    bestCost = cost;
                }

                // The taps ended before the last stage: a later last stage would start beyond them.
                if (plan.stageCount <= last - first)
                    break;
            }
        }

        return best;
    }

    template <typename T, int N>
    typename FFTConvolver<T, N>::Plan FFTConvolver<T, N>::makeRoomPlan (int32 maxTaps, int32 b) noexcept
    {
        // Stage k starts at 2 M(k) in every plan, so what it needs grows with its partitions
        // alone; the plans of all lengths up to maxTaps are walked (a step apart, with the room
        // of the step's end) and the largest head and partitions kept.
        Plan room;
        room.firstStage = maximumStages;
        int32 end = 0;

        const int32 step = std::max (b, maxTaps / 4096);

        for (int32 length = std::min (b, maxTaps); ; length = std::min (length + step, maxTaps))
        {
            const Plan plan = makePlan (length, b);
            const int32 reach = std::min (length + step, std::max (maxTaps, 0));

            room.headLength = std::max (room.headLength, plan.headLength == length ? reach : plan.headLength);

            for (int32 k = plan.firstStage; k < plan.firstStage + plan.stageCount; ++k)
            {
                StagePlan stage = plan.stages[size_t (k)];

                if (k == plan.firstStage + plan.stageCount - 1)
                    stage.partitions = (reach - stage.start + stage.blockSize - 1) / stage.blockSize;

                StagePlan& kept = room.stages[size_t (k)];
                kept.blockSize = stage.blockSize;
                kept.start = stage.start;
                kept.partitions = std::max (kept.partitions, stage.partitions);
            }

            if (plan.stageCount > 0)
            {
                room.firstStage = std::min (room.firstStage, plan.firstStage);
                end = std::max (end, plan.firstStage + plan.stageCount);
            }

            if (length >= maxTaps)
                break;
        }

        if (end == 0)
        {
            room.firstStage = 0;
            return room;
        }

        // Stages between the first and the last that no plan used still get their sizes.
        for (int32 k = room.firstStage; k < end; ++k)
        {
            StagePlan& kept = room.stages[size_t (k)];

            if (kept.blockSize == 0)
            {
                kept.blockSize = int32 (std::min (int64 (b) << (2 * (k + 1)), int64 (largestStageBlock)));
                kept.start = 2 * kept.blockSize;
            }
        }

        room.stageCount = end - room.firstStage;
        return room;
    }

    template <typename T, int N>
    void FFTConvolver<T, N>::ensureRoom (const Plan& plan)
    {
        const int32 end = plan.firstStage + plan.stageCount;

        while (int32 (stages.size()) < end)
            stages.push_back (std::make_unique<Stage>());

        int64 largest = 0;

        for (int32 k = plan.firstStage; k < end; ++k)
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
        const StagePlan& last = plan.stages[size_t (end - 1)];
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
        const Plan room = makeRoomPlan (maxTaps, blockSize);
        head.reserve (room.headLength, blockSize);
        ensureRoom (room);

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
        firstStage = plan.firstStage;
        activeStages = plan.stageCount;

        for (int32 k = firstStage; k < firstStage + activeStages; ++k)
        {
            Stage& stage = *stages[size_t (k)];
            const StagePlan& wanted = plan.stages[size_t (k)];
            const int32 m = stage.blockSize;

            stage.start = wanted.start;
            stage.partitions = wanted.partitions;
            stage.periodBlocks = m / blockSize;

            // Stage k transforms k blocks into its period and inverts k blocks before its end, so
            // that the large transforms of different stages fall on different blocks.
            const int32 offset = std::min (k - firstStage, std::max (stage.periodBlocks / 4 - 1, 0));
            stage.forwardStep = offset;
            stage.inverseStep = stage.periodBlocks - 1 - offset;

            // A period long enough takes the transforms a pass per block (and the copies in and
            // out a block each), with room to spare for the sums; a short one takes them whole.
            const int32 parts = stage.fft.getPartCount();
            stage.transformParts = stage.periodBlocks >= 2 * offset + 2 * parts + 3 + 8 ? parts : 1;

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
        for (int32 k = firstStage; k < firstStage + activeStages; ++k)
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
    void FFTConvolver<T, N>::forwardStep (Stage& stage, int32 step) noexcept
    {
        // Spread, step 0 takes the input and steps 1 .. parts the transform's parts; whole, one
        // step does all.
        float* const buffer = stage.buffer.get();
        const bool spread = stage.transformParts > 1;

        if (step == 0)
        {
            // The stage's latest complete input block ended forwardStep blocks ago. It starts at
            // a multiple of M, and the ring's size is one: it lies in one piece.
            const int32 m = stage.blockSize;
            const int64 end = (blocksDone - stage.forwardStep) * blockSize;
            std::memcpy (buffer, inputRing.get() + ((end - m) & inputMask), sizeof (float) * size_t (m));
            std::fill (buffer + m, buffer + 2 * m, 0.0f);

            if (spread)
                return;
        }

        // The spectrum waits in transformed: each sum step files its own bins into the ring, so
        // that no one block pays for scattering the whole spectrum.
        if (spread)
            stage.fft.forwardPart (step - 1, buffer, stage.transformed.re.get(), stage.transformed.im.get());
        else
            stage.fft.forward (buffer, stage.transformed.re.get(), stage.transformed.im.get());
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
            float* const x = stage.inputSpectra.get() + v * groupStride;

            float* const newest = x + 8 * stage.current;
            _mm_store_ps (newest, _mm_load_ps (stage.transformed.re.get() + 4 * v));
            _mm_store_ps (newest + 4, _mm_load_ps (stage.transformed.im.get() + 4 * v));

            __m128 re0 = _mm_setzero_ps(), im0 = _mm_setzero_ps(), re1 = _mm_setzero_ps(), im1 = _mm_setzero_ps();

            accumulateRun (h, x + 8 * stage.current, firstRun, re0, im0, re1, im1);
            accumulateRun (h + 8 * firstRun, x, stage.current, re0, im0, re1, im1);

            _mm_store_ps (stage.sum.re.get() + 4 * v, _mm_add_ps (re0, re1));
            _mm_store_ps (stage.sum.im.get() + 4 * v, _mm_add_ps (im0, im1));
        }
    }

    template <typename T, int N>
    void FFTConvolver<T, N>::inverseStep (Stage& stage, int32 step) noexcept
    {
        // Spread, steps 0 .. parts - 1 take the transform's parts and the last two add one half
        // of the result each to the output ring; whole, one step does all.
        const int32 m = stage.blockSize;
        float* const buffer = stage.buffer.get();
        const int32 parts = stage.transformParts;

        if (parts == 1)
            stage.fft.inverse (stage.sum.re.get(), stage.sum.im.get(), buffer);
        else if (step < parts)
        {
            stage.fft.inversePart (step, stage.sum.re.get(), stage.sum.im.get(), buffer);
            return;
        }

        // The input block began one period before the end of the block the forward step took;
        // its output begins the stage's first tap later. That is a multiple of M, and the ring's
        // size one of 2 M: each half of the 2 M values lies in one piece.
        const int64 first = (blocksDone - blocksDone % stage.periodBlocks) * blockSize - m + stage.start;
        const int32 firstHalf = parts == 1 ? 0 : step - parts;
        const int32 endHalf = parts == 1 ? 2 : firstHalf + 1;

        for (int32 half = firstHalf; half < endHalf; ++half)
            addTo (outputRing.get() + ((first + half * m) & outputMask), buffer + half * m, m);

        if (endHalf == 2)
            stage.current = stage.current == 0 ? stage.partitions - 1 : stage.current - 1;
    }

    template <typename T, int N>
    void FFTConvolver<T, N>::runSteps() noexcept
    {
        for (int32 k = firstStage; k < firstStage + activeStages; ++k)
        {
            Stage& stage = *stages[size_t (k)];

            // Before the first input block is complete there is nothing to convolve (and a
            // transform must not be entered in its middle).
            if (blocksDone < stage.periodBlocks)
                continue;

            // From forwardStep: the forward transform; then the sum slices; then the inverse
            // transform and the overlap-add, ending at inverseStep.
            const auto step = int32 (blocksDone % stage.periodBlocks);
            const bool spread = stage.transformParts > 1;
            const int32 forwardSteps = spread ? stage.transformParts + 1 : 1;
            const int32 inverseSteps = spread ? stage.transformParts + 2 : 1;
            const int32 sumsFrom = stage.forwardStep + forwardSteps;
            const int32 inverseFrom = stage.inverseStep - inverseSteps + 1;
            const int32 sumSteps = inverseFrom - sumsFrom;
            const int32 vectors = stage.binStride / 4;

            if (step >= stage.forwardStep && step < sumsFrom)
            {
                forwardStep (stage, step - stage.forwardStep);

                if (sumSteps <= 0 && step == sumsFrom - 1)
                    sumStep (stage, 0, vectors);
            }
            else if (step >= sumsFrom && step < inverseFrom)
            {
                const int32 slice = step - sumsFrom;
                sumStep (stage, int32 (int64 (vectors) * slice / sumSteps), int32 (int64 (vectors) * (slice + 1) / sumSteps));
            }

            if (step >= inverseFrom && step <= stage.inverseStep)
                inverseStep (stage, step - inverseFrom);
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

            // A chunk stays within one block of B, and both rings hold whole blocks: each piece
            // of them below is contiguous. The input is kept before the head writes any output,
            // so in and out may be one buffer.
            std::memcpy (inputRing.get() + (samplesDone & inputMask), in + done, sizeof (float) * size_t (chunk));

            head.process (in + done, out + done, chunk);

            float* const pending = outputRing.get() + (samplesDone & outputMask);
            addTo (out + done, pending, chunk);
            std::fill (pending, pending + chunk, 0.0f);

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
