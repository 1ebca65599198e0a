#pragma once

#include "dsp/processing/AlignedArray.h"
#include "dsp/processing/RealFFT.h"
#include "dsp/processing/SplitSpectrum.h"
#include "dsp/processing/UniformFFTConvolver.h"
#include "framework/core/Types.h"

#include <array>
#include <memory>
#include <vector>

namespace Vantor
{
    /** Convolves a signal with an impulse response by non-uniformly partitioned overlap-add in the
        frequency domain, with no added latency: every call returns output for every sample it was
        given, whatever the call length, and the output equals the linear convolution of the whole
        input history with the taps.

        With B the block size (a power of two), the stages have blocks M = 4 B, 16 B, 64 B, ...
        up to largestStageBlock (the last step may be smaller), each starting at twice its block:

            head       block B   taps [0, 2 M(first))          UniformFFTConvolver, answers at once
            stage k    block M   taps [2 M(k), 2 M(k + 1))     six partitions of M
            last       block M   taps [2 M(last), length)      as many partitions as it takes

        A stage is a uniformly partitioned convolver of its own on blocks of M samples: once M input
        samples have arrived, their spectrum joins the stage's ring of input spectra, the products
        with the stage's partitions are summed, and the inverse transform is added to an output ring
        at the place of the stage's first tap. Since that place is at least 2 M samples after the
        start of the input block, the work may take the whole next M samples: it is cut into steps
        run one per completed block of B (the forward transform, slices of the bins for the sums,
        which also file the new spectrum, and the inverse transform; in a long period each
        transform a pass per block), so no block carries a stage's whole period. The transforms of the larger stages fall on different blocks. The cost per sample grows with the logarithm of the
        length up to the largest stage, then by one spectrum product per largestStageBlock taps.

        The plan is chosen by an estimate of its cost per sample among the head alone (short
        responses, large blocks) and the ladders of stages that start at 4 B, 16 B, ... (the
        head taking the taps below the first). When the head is chosen alone the output is the
        uniformly partitioned convolver's, bit for bit.

        Processing allocates nothing and takes no lock. A new impulse response reaches the audio
        thread as a whole convolver through a ConcurrentObject: the copy assignment, which
        allocates, runs on the writer's thread.

        Only the single-precision instance FFTConvolver<float, 1> exists. */
    template <typename T, int N>
    class FFTConvolver
    {
        static_assert (sizeof (T) == sizeof (float), "the convolver runs in single precision");

    public:
        /** Ratio of the block sizes of consecutive stages, and of the first stage's block to B. */
        static constexpr int32 stageGrowth = 4;

        /** The longest stage block. The larger it is, the less memory the sums of a long
            response stream per sample; a long period takes its transforms a pass per block. */
        static constexpr int32 largestStageBlock = 16384;

        /** The most tail stages any block size leads to. */
        static constexpr int32 maximumStages = 8;

        /** Block size 64 and a 64-tap unit impulse: passes the input through unchanged. */
        FFTConvolver();

        /** Keeps the taps up to the last one whose magnitude reaches |threshold|, but never fewer
            than min (length, 64); a threshold of 0 keeps every tap. blockSize is raised to the next
            power of two (at least 2). */
        FFTConvolver (const float* taps, int32 length, int32 blockSize, float threshold);

        /** Takes the other's block size and taps and starts from silence (no history, no overlap). */
        FFTConvolver (const FFTConvolver& other);
        FFTConvolver& operator= (const FFTConvolver& other);

        virtual ~FFTConvolver();

        /** B = the smallest power of two not below blockSize (at least 2); the current block and the
            overlap are cleared. With repartition the partitions are rebuilt, which restarts the
            convolution; without it the caller must call preparePartitions before processing. */
        void setBlockSize (int32 blockSize, bool repartition);

        /** Cuts the taps into the head's and the stages' partitions, computes their spectra and
            clears the input history, the sums, the stages' pending output and the positions. The
            head's overlap is kept. Work storage only grows: a convolver keeps the room of the
            longest response it has held. */
        void preparePartitions();

        /** Makes room for responses of up to maxTaps taps at the given block size (raised to a
            power of two as by setBlockSize), so that a later replaceTaps within both allocates
            nothing. Keeps the current taps; the convolution restarts from silence. Allocates. */
        void reserve (int32 maxTaps, int32 blockSize);

        /** Takes new taps in place, trimmed as by the constructor, at the given block size:
            partitions rebuilt, history, sums and overlap cleared, as a new convolver would start.
            Allocates nothing when the block size is the current one and the kept taps fit the
            room left by reserve (or by a longer response held before), so an owner can refill a
            convolver on the audio thread. */
        void replaceTaps (const float* taps, int32 length, int32 blockSize, float threshold);

        /** out[i] = sum over k of taps[k] x in[i - k], across calls. in and out may be the same
            buffer; n <= 0 returns at once. */
        void process (const float* in, float* out, int32 n) noexcept;

        /** Drops the output still to be added from past input: the tail of the head's last full
            block and what the stages have computed ahead (the owner's reset). The spectra of the
            past input are kept. */
        void clearOverlap() noexcept;

        /** Forgets the whole input history (every spectra ring, the current blocks, the sums and the
            pending output), as if nothing had been processed; the partitions stay. Allocates
            nothing, so an owner can silence the convolver from the audio thread, say after a block
            that was not finite, which clearOverlap alone would leave in the rings for the
            response's length. */
        void clearHistory() noexcept;

        int32 getBlockSize() const noexcept              { return blockSize; }
        /** The head's FFT size, 2 B. */
        int32 getFFTSize() const noexcept                { return head.getFFTSize(); }
        /** Partitions of the head and of every stage. */
        int32 getPartitionCount() const noexcept;
        int32 getImpulseLength() const noexcept          { return impulseLength; }
        const float* getImpulseResponse() const noexcept { return impulseResponse.get(); }

        /** Taps the head convolves; the stages hold the rest. */
        int32 getHeadLength() const noexcept             { return head.getImpulseLength(); }
        int32 getStageCount() const noexcept             { return activeStages; }
        int32 getStageBlockSize (int32 stage) const noexcept        { return stages[size_t (firstStage + stage)]->blockSize; }
        int32 getStagePartitionCount (int32 stage) const noexcept   { return stages[size_t (firstStage + stage)]->partitions; }

    private:
        struct StagePlan
        {
            int32 blockSize = 0;
            int32 start = 0;
            int32 partitions = 0;
        };

        /** The head's taps, then stages firstStage .. firstStage + stageCount - 1 (indexed by
            their place in the ladder of block sizes B 4, B 16, ..., largestStageBlock). */
        struct Plan
        {
            int32 headLength = 0;
            int32 firstStage = 0;
            int32 stageCount = 0;
            std::array<StagePlan, maximumStages> stages {};
        };

        struct Stage
        {
            int32 blockSize = 0;          // M
            int32 start = 0;              // first tap
            int32 partitions = 0;         // P in use
            int32 binStride = 0;          // M + 1 bins rounded up to whole vectors of four
            int32 periodBlocks = 0;       // M / B: the steps of one period
            int32 forwardStep = 0;        // step of the forward transform
            int32 inverseStep = 0;        // step that ends the inverse transform; the sums lie between
            int32 transformParts = 1;     // RealFFT parts a transform is run in, one a block (1: whole)
            int32 current = 0;            // slot of the newest input spectrum

            RealFFT<float> fft;
            AlignedArray<float> impulseSpectra;   // group-major as in UniformFFTConvolver
            AlignedArray<float> inputSpectra;
            SplitSpectrum transformed;
            SplitSpectrum sum;
            AlignedArray<float> buffer;           // 2 M: a zero-padded block, then the inverse
        };

        static Plan makePlan (int32 length, int32 blockSize) noexcept;
        static Plan makeRoomPlan (int32 maxTaps, int32 blockSize) noexcept;
        static int32 keptTapCount (const float* taps, int32 length, float threshold) noexcept;

        void copyImpulseResponse (const float* taps, int32 length);
        void ensureRoom (const Plan& plan);
        void clearStages() noexcept;

        void runSteps() noexcept;
        void forwardStep (Stage& stage, int32 part) noexcept;
        void sumStep (Stage& stage, int32 firstVector, int32 endVector) noexcept;
        void inverseStep (Stage& stage, int32 part) noexcept;

        AlignedArray<float> impulseResponse;
        int32 impulseLength = 0;
        int32 blockSize = 0;

        UniformFFTConvolver<float, 1> head;

        std::vector<std::unique_ptr<Stage>> stages;   // by place in the ladder; only grows
        int32 firstStage = 0;
        int32 activeStages = 0;

        // The input of the last 2 M(K) samples, and the stages' output from the current sample on,
        // both indexed by the sample count modulo their power-of-two sizes. A read output sample
        // is zeroed for the stage outputs that land there later.
        AlignedArray<float> inputRing;
        AlignedArray<float> outputRing;
        int64 inputMask = 0;
        int64 outputMask = 0;

        int64 samplesDone = 0;
        int64 blocksDone = 0;
        int32 blockFill = 0;
    };

    extern template class FFTConvolver<float, 1>;
}
