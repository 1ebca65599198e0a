#pragma once

#include "dsp/processing/AlignedArray.h"
#include "dsp/processing/OouraFFTProcessor.h"
#include "dsp/processing/SplitSpectrum.h"
#include "framework/core/Types.h"

namespace Vantor
{
    /** Convolves a signal with an impulse response by uniformly partitioned overlap-add in the
        frequency domain, with no added latency: every call returns output for every sample it was
        given, whatever the call length.

        The impulse response is cut into partitions of B taps (B, the block size, a power of two);
        each partition's spectrum is computed once with an FFT of 2B points. The spectra of the last
        P input blocks are kept in a ring (a frequency-domain delay line). The products of the older
        blocks with their partitions are summed once per block; on every call the current, partly
        filled block is transformed, multiplied with the first partition, added to that sum and
        transformed back, so its output is ready at once. The output of a call equals the linear
        convolution of the whole input history with the taps.

        Its cost per sample grows with the response's length over the block size: it suits short
        responses, and the head of FFTConvolver, which gives the rest of a long response to larger
        partitions. The velvet reflections' dual-block convolver is built from it.

        Processing allocates nothing and takes no lock. A new impulse response reaches the audio
        thread as a whole convolver through a ConcurrentObject: the copy assignment, which
        allocates, runs on the writer's thread.

        Only the single-precision instance UniformFFTConvolver<float, 1> exists. */
    template <typename T, int N>
    class UniformFFTConvolver
    {
        static_assert (sizeof (T) == sizeof (float), "the convolver runs in single precision");

    public:
        /** Block size 64 and a 64-tap unit impulse: passes the input through unchanged. */
        UniformFFTConvolver();

        /** Keeps the taps up to the last one whose magnitude reaches |threshold|, but never fewer
            than min (length, 64); a threshold of 0 keeps every tap. blockSize is raised to the next
            power of two (at least 2). */
        UniformFFTConvolver (const float* taps, int32 length, int32 blockSize, float threshold);

        /** Takes the other's block size and taps and starts from silence (no history, no overlap). */
        UniformFFTConvolver (const UniformFFTConvolver& other);
        UniformFFTConvolver& operator= (const UniformFFTConvolver& other);

        virtual ~UniformFFTConvolver();

        /** B = the smallest power of two not below blockSize (at least 2); the current block and the
            overlap are cleared. With repartition the partitions are rebuilt, which restarts the
            convolution; without it the caller must call preparePartitions before processing. */
        void setBlockSize (int32 blockSize, bool repartition);

        /** Cuts the taps into partitions of B, computes their spectra and clears the input ring, the
            sums and the positions of the current block. The overlap is kept. Work storage only
            grows: a convolver keeps the room of the longest response it has held. */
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

        /** Zeroes the tail of the last full block still to be added (the owner's reset); the
            spectra ring is kept. */
        void clearOverlap() noexcept;

        /** Forgets the whole input history (the spectra ring, the current block, the sums and the
            overlap), as if nothing had been processed; the partitions stay. Allocates nothing, so
            an owner can silence the convolver from the audio thread, say after a block that was
            not finite, which clearOverlap alone would leave in the ring for the response's length. */
        void clearHistory() noexcept;

        int32 getBlockSize() const noexcept              { return blockSize; }
        int32 getFFTSize() const noexcept                { return fftSize; }
        int32 getPartitionCount() const noexcept         { return partitionCount; }
        int32 getImpulseLength() const noexcept          { return impulseLength; }
        const float* getImpulseResponse() const noexcept { return impulseResponse.get(); }

    private:
        void copyImpulseResponse (const float* taps, int32 length);
        static int32 keptTapCount (const float* taps, int32 length, float threshold) noexcept;
        void sumOlderBlocks() noexcept;

        void storeSpectrum (float* spectra, int32 index) noexcept;
        void addCurrentProduct() noexcept;

        /** Floats between one group of four bins and the next in the spectra blocks. */
        int64 spectrumGroupStride() const noexcept       { return 8 * int64 (partitionCount); }

        AlignedArray<float> impulseResponse;
        int32 impulseLength = 0;
        int32 blockSize = 0;
        int32 fftSize = 0;
        int32 partitionCount = 0;
        int32 binCount = 0;
        int32 binStride = 0;      // binCount rounded up to whole vectors of four
        int32 current = 0;
        int32 inputFill = 0;

        // The P spectra of each kind are stored group-major for the sums over partitions: bins
        // 4g .. 4g + 3 of spectrum p lie at 8 (g P + p), four real parts then four imaginary ones.
        // Summing one group over all partitions then streams through memory with the running sum
        // in registers.
        AlignedArray<float> inputSpectra;
        AlignedArray<float> impulseSpectra;
        SplitSpectrum transformed;           // the latest forward transform, before it is stored

        AlignedArray<float> fftBuffer;       // 2B: the inverse transform
        OouraFFTProcessor fft;
        SplitSpectrum preMultiplied;         // sum of the products of the older blocks
        SplitSpectrum convolved;             // the spectrum to invert
        AlignedArray<float> overlap;         // B: second half of the last full block's inverse
        AlignedArray<float> inputBuffer;     // 2B: the current block, zero beyond inputFill and in the upper half
    };

    extern template class UniformFFTConvolver<float, 1>;
}
