/*
 * Convolves a float signal with an impulse response cut into partitions of one block each, by
 * multiplying spectra and overlapping the block tails. preparePartitions turns the stored taps
 * into spectra and restarts the input history, so it has to follow a change of taps or block size
 * before process runs. process transforms the block collected so far, adds its product with the
 * first partition to the sum that sumOlderBlocks made for the other partitions, and transforms
 * back, so samples are answered in the call that brings them. The input spectra form a ring whose
 * newest slot is current.
 */
#include "dsp/processing/UniformFFTConvolver.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <emmintrin.h>

namespace Vantor
{
    namespace
    {
        constexpr int32 defaultBlockSize = 64;
        constexpr int32 minimumKeptTaps = 64;

        // Rounds up to a power of two from 2 to 2^30: 64 stays 64, 65 gives 128, and 0 or a
        // negative size gives 2.
        int32 nextPowerOfTwo (int32 n) noexcept
        {
            // Below 2 the FFT would have fewer than 4 points (and 0 would never fill a block).
            int32 size = 2;
            while (size < n && size < (1 << 30))
                size *= 2;
            return size;
        }

        /** The product of two spectrum vectors (four bins each, real and imaginary parts apart). */
        inline void complexProduct (const float* a, const float* b, __m128& re, __m128& im) noexcept
        {
            // Each vector is four real parts followed by four imaginary parts. The aligned loads
            // need both pointers on 16-byte boundaries.
            const __m128 ar = _mm_load_ps (a), ai = _mm_load_ps (a + 4);
            const __m128 br = _mm_load_ps (b), bi = _mm_load_ps (b + 4);
            re = _mm_sub_ps (_mm_mul_ps (ar, br), _mm_mul_ps (ai, bi));
            im = _mm_add_ps (_mm_mul_ps (ar, bi), _mm_mul_ps (ai, br));
        }

        /** Adds the products of count consecutive pairs of vectors, eight floats apart, into two
            pairs of accumulators: two independent chains keep the adder busy. */
        inline void accumulateRun (const float* a, const float* b, int32 count,
                                   __m128& re0, __m128& im0, __m128& re1, __m128& im1) noexcept
        {
            int32 j = 0;

            for (; j + 1 < count; j += 2)
            {
                __m128 re, im;
                complexProduct (a + 8 * j, b + 8 * j, re, im);
                re0 = _mm_add_ps (re0, re);
                im0 = _mm_add_ps (im0, im);
                complexProduct (a + 8 * (j + 1), b + 8 * (j + 1), re, im);
                re1 = _mm_add_ps (re1, re);
                im1 = _mm_add_ps (im1, im);
            }

            // An odd count leaves one pair over, which goes to the first chain. A count of 0
            // reaches neither branch and leaves the sums as they were.
            if (j < count)
            {
                __m128 re, im;
                complexProduct (a + 8 * j, b + 8 * j, re, im);
                re0 = _mm_add_ps (re0, re);
                im0 = _mm_add_ps (im0, im);
            }
        }
    }

    //==================================================================================================

    template <typename T, int N>
    UniformFFTConvolver<T, N>::UniformFFTConvolver()
    {
        // There are no taps to transform yet, so repartitioning waits for the explicit call below.
        // The taps are then a unit impulse that fills one partition of 64.
        setBlockSize (defaultBlockSize, false);

        impulseResponse.resize (minimumKeptTaps);
        impulseResponse[0] = 1.0f;
        impulseLength = minimumKeptTaps;

        preparePartitions();
    }

    template <typename T, int N>
    UniformFFTConvolver<T, N>::UniformFFTConvolver (const float* taps, int32 length, int32 size, float threshold)
    {
        setBlockSize (size, false);
        copyImpulseResponse (taps, keptTapCount (taps, length, threshold));
        preparePartitions();
    }

    // Returns how many taps to keep, cutting from the end only. With 200 taps of which the last 50
    // are below the limit it returns 150; if only the first 10 are loud it stops at 64. A response
    // shorter than 64 is kept whole, and a threshold of 0 trims nothing because the comparison is
    // strict.
    template <typename T, int N>
    int32 UniformFFTConvolver<T, N>::keptTapCount (const float* taps, int32 length, float threshold) noexcept
    {
        // Trailing taps below the threshold add nothing audible but cost a partition each.
        length = std::max (length, 0);
        int32 kept = length;
        const float limit = std::fabs (threshold);

        while (kept > minimumKeptTaps && limit > std::fabs (taps[kept - 1]))
            --kept;

        if (kept <= minimumKeptTaps)
            kept = std::min (length, minimumKeptTaps);

        return kept;
    }

    // Makes room for maxTaps without changing the taps in use: impulseLength stays, so the
    // partition count still follows the current response. The input history and the overlap are
    // lost.
    template <typename T, int N>
    void UniformFFTConvolver<T, N>::reserve (int32 maxTaps, int32 size)
    {
        if (nextPowerOfTwo (size) != blockSize)
            setBlockSize (size, false);

        maxTaps = std::max (maxTaps, impulseLength);

        if (impulseResponse.size() < maxTaps)
            impulseResponse.resize (maxTaps);  // keeps the current taps

        // The same size formula as in preparePartitions, applied to the larger tap count. For 1000
        // taps and blocks of 64 that is 16 partitions with a stride of 68 bins, so 2 * 16 * 68 =
        // 2176 floats.
        const int32 partitions = (maxTaps + blockSize - 1) / blockSize;
        const int64 spectraSize = 2 * int64 (partitions) * ((blockSize + 1 + 3) / 4 * 4);

        if (impulseSpectra.size() < spectraSize)
        {
            impulseSpectra.resize (spectraSize);
            inputSpectra.resize (spectraSize);
        }

        preparePartitions();
        clearOverlap();
    }

    template <typename T, int N>
    void UniformFFTConvolver<T, N>::replaceTaps (const float* taps, int32 length, int32 size, float threshold)
    {
        if (nextPowerOfTwo (size) != blockSize)
            setBlockSize (size, false);

        const int32 kept = keptTapCount (taps, length, threshold);

        if (impulseResponse.size() < kept)
            impulseResponse.resize (kept);

        if (kept > 0)
            std::memcpy (impulseResponse.get(), taps, sizeof (float) * size_t (kept));

        // Taps of a longer earlier response may remain behind this length; they are not read,
        // because preparePartitions stops at impulseLength.
        impulseLength = kept;
        preparePartitions();
        // preparePartitions leaves the overlap alone, so without this the tail made with the old
        // taps would be added to the first new block.
        clearOverlap();
    }

    template <typename T, int N>
    UniformFFTConvolver<T, N>::UniformFFTConvolver (const UniformFFTConvolver& other)
    {
        *this = other;
    }

    // Copies the block size and the taps and recomputes the spectra from them. The signal history
    // is not copied, so the target starts from silence.
    template <typename T, int N>
    UniformFFTConvolver<T, N>& UniformFFTConvolver<T, N>::operator= (const UniformFFTConvolver& other)
    {
        // Needed for correctness: copyImpulseResponse empties the array before it reads the source
        // taps, which would be the same array here.
        if (this == &other)
            return *this;

        setBlockSize (other.blockSize, false);
        copyImpulseResponse (other.impulseResponse.get(), other.impulseLength);
        preparePartitions();
        clearOverlap();
        return *this;
    }

    template <typename T, int N>
    UniformFFTConvolver<T, N>::~UniformFFTConvolver() = default;

    template <typename T, int N>
    void UniformFFTConvolver<T, N>::copyImpulseResponse (const float* taps, int32 length)
    {
        impulseResponse.resize (0);
        impulseResponse.resize (length);
        impulseLength = length;

        if (length > 0)
            std::memcpy (impulseResponse.get(), taps, sizeof (float) * size_t (length));
    }

    //==================================================================================================

    template <typename T, int N>
    void UniformFFTConvolver<T, N>::setBlockSize (int32 size, bool repartition)
    {
        // Passing through size 0 drops the old samples, so both arrays restart zeroed. With
        // repartition false, the FFT size and the spectra still belong to the old block size until
        // the caller runs preparePartitions.
        blockSize = nextPowerOfTwo (size);

        overlap.resize (0);
        overlap.resize (blockSize);
        inputBuffer.resize (0);
        inputBuffer.resize (2 * int64 (blockSize));

        if (repartition)
            preparePartitions();
    }

    template <typename T, int N>
    void UniformFFTConvolver<T, N>::preparePartitions()
    {
        const int32 b = blockSize;
        // A block of b samples and a partition of b taps convolve to 2b - 1 samples, which fit
        // into 2b points without wrapping round. 1000 taps with b = 64 give 16 partitions, 65 bins
        // and a stride of 68.
        fftSize = 2 * b;
        partitionCount = int32 (std::ceil (float (impulseLength) / float (b)));
        binCount = b + 1;
        binStride = (binCount + 3) / 4 * 4;

        const int64 spectraSize = 2 * int64 (partitionCount) * binStride;

        // Grow only, so that refilling within the room held allocates nothing.
        if (inputSpectra.size() < spectraSize)
        {
            inputSpectra.resize (0);
            inputSpectra.resize (spectraSize);
            impulseSpectra.resize (0);
            impulseSpectra.resize (spectraSize);
        }

        std::fill (inputSpectra.get(), inputSpectra.get() + spectraSize, 0.0f);

        fft.setSize (fftSize);

        if (fftBuffer.size() < fftSize)
            fftBuffer.resize (fftSize);

        if (transformed.re.size() < binStride)
            transformed.resize (binStride);

        // The bins between binCount and binStride take part in the vector products: keep them 0.
        transformed.clear();

        for (int32 i = 0; i < partitionCount; ++i)
        {
            const int32 start = i * b;
            // The last partition may be short: with 1000 taps and b = 64 it starts at 960 and
            // holds 40 taps, and the rest of the FFT input stays zero.
            const int32 count = std::min (start + b, impulseLength) - start;

            std::fill (fftBuffer.get(), fftBuffer.get() + fftSize, 0.0f);
            std::memcpy (fftBuffer.get(), impulseResponse.get() + start, sizeof (float) * size_t (count));
            fft.forward (fftBuffer.get(), transformed.re.get(), transformed.im.get());
            storeSpectrum (impulseSpectra.get(), i);
        }

        if (preMultiplied.re.size() < binStride)
            preMultiplied.resize (binStride);

        if (convolved.re.size() < binStride)
            convolved.resize (binStride);

        preMultiplied.clear();
        convolved.clear();

        current = 0;
        inputFill = 0;

        // The block restarts at position 0, so what was collected of it no longer belongs to it.
        std::fill (inputBuffer.get(), inputBuffer.get() + inputBuffer.size(), 0.0f);
    }

    template <typename T, int N>
    void UniformFFTConvolver<T, N>::clearOverlap() noexcept
    {
        overlap.clear();
    }

    // Forgets the signal but keeps the taps and their spectra, so processing can go on from
    // silence without transforming the response again.
    template <typename T, int N>
    void UniformFFTConvolver<T, N>::clearHistory() noexcept
    {
        inputSpectra.clear();
        inputBuffer.clear();
        transformed.clear();
        preMultiplied.clear();
        convolved.clear();
        overlap.clear();
        current = 0;
        inputFill = 0;
    }

    //==================================================================================================

    template <typename T, int N>
    void UniformFFTConvolver<T, N>::sumOlderBlocks() noexcept
    {
        // Partition i meets the block i blocks back, which lies in slot (current + i) mod P: slots
        // current + 1 .. P - 1 for the first P - 1 - current partitions, then slots 0 .. current - 1.
        const int32 firstRun = partitionCount - 1 - current;
        const int32 vectors = binStride / 4;

        for (int32 v = 0; v < vectors; ++v)
        {
            const float* h = impulseSpectra.get() + v * spectrumGroupStride();
            const float* x = inputSpectra.get() + v * spectrumGroupStride();
            __m128 re0 = _mm_setzero_ps(), im0 = _mm_setzero_ps(), re1 = _mm_setzero_ps(), im1 = _mm_setzero_ps();

            // With 4 partitions and current = 1, the first run pairs partitions 1 and 2 with slots
            // 2 and 3, and the second pairs partition 3 with slot 0. Partition 0 is left to
            // addCurrentProduct, since its block is still filling.
            accumulateRun (h + 8, x + 8 * (current + 1), firstRun, re0, im0, re1, im1);
            accumulateRun (h + 8 * (firstRun + 1), x, current, re0, im0, re1, im1);

            _mm_store_ps (preMultiplied.re.get() + 4 * v, _mm_add_ps (re0, re1));
            _mm_store_ps (preMultiplied.im.get() + 4 * v, _mm_add_ps (im0, im1));
        }
    }

    // Writes transformed into slot index. Four bins of all partitions lie side by side, eight
    // floats per partition, so sumOlderBlocks walks the partitions of one bin group through
    // consecutive memory.
    template <typename T, int N>
    void UniformFFTConvolver<T, N>::storeSpectrum (float* spectra, int32 index) noexcept
    {
        const int32 vectors = binStride / 4;
        float* destination = spectra + 8 * int64 (index);

        for (int32 v = 0; v < vectors; ++v, destination += spectrumGroupStride())
        {
            _mm_store_ps (destination, _mm_load_ps (transformed.re.get() + 4 * v));
            _mm_store_ps (destination + 4, _mm_load_ps (transformed.im.get() + 4 * v));
        }
    }

    template <typename T, int N>
    void UniformFFTConvolver<T, N>::addCurrentProduct() noexcept
    {
        const int32 vectors = binStride / 4;
        const float* h = impulseSpectra.get();

        for (int32 v = 0; v < vectors; ++v, h += spectrumGroupStride())
        {
            const __m128 xr = _mm_load_ps (transformed.re.get() + 4 * v), xi = _mm_load_ps (transformed.im.get() + 4 * v);
            const __m128 hr = _mm_load_ps (h), hi = _mm_load_ps (h + 4);
            const __m128 re = _mm_sub_ps (_mm_mul_ps (xr, hr), _mm_mul_ps (xi, hi));
            const __m128 im = _mm_add_ps (_mm_mul_ps (xr, hi), _mm_mul_ps (xi, hr));
            // The sum goes to convolved and leaves preMultiplied intact, because a block that
            // arrives in several chunks adds a fresh product to the same older sum each time.
            _mm_store_ps (convolved.re.get() + 4 * v, _mm_add_ps (_mm_load_ps (preMultiplied.re.get() + 4 * v), re));
            _mm_store_ps (convolved.im.get() + 4 * v, _mm_add_ps (_mm_load_ps (preMultiplied.im.get() + 4 * v), im));
        }
    }

    template <typename T, int N>
    void UniformFFTConvolver<T, N>::process (const float* in, float* out, int32 n) noexcept
    {
        if (n <= 0)
            return;

        // No taps: the convolution is silence.
        if (partitionCount == 0)
        {
            std::fill (out, out + n, 0.0f);
            return;
        }

        const int32 b = blockSize;
        int32 processed = 0;

        while (processed < n)
        {
            // A chunk never crosses a block boundary. With b = 64, an empty block and n = 100, the
            // chunks are 64 and 36; the next call starts at position 36 and has room for 28.
            const int32 chunk = std::min (n - processed, b - inputFill);
            const bool wasEmpty = inputFill == 0;
            const int32 position = inputFill;

            // The input is taken before any output is written, so in and out may be one buffer.
            std::memcpy (inputBuffer.get() + position, in + processed, sizeof (float) * size_t (chunk));

            // The upper half of inputBuffer stays zero: it is the zero-padded block itself.
            fft.forward (inputBuffer.get(), transformed.re.get(), transformed.im.get());
            storeSpectrum (inputSpectra.get(), current);

            // The older blocks do not change while this one fills, so their sum is made once, at
            // its first chunk.
            if (wasEmpty)
                sumOlderBlocks();

            addCurrentProduct();

            fft.inverse (fftBuffer.get(), convolved.re.get(), convolved.im.get());

            // Only the new positions are written. Samples still to come count as zeros in the
            // transform, but they could affect later positions only, so these results are already
            // final.
            const float* result = fftBuffer.get() + position;
            const float* tail = overlap.get() + position;
            float* destination = out + processed;

            for (int32 j = 0; j < chunk; ++j)
                destination[j] = result[j] + tail[j];

            inputFill += chunk;

            if (inputFill == b)
            {
                std::fill (inputBuffer.get(), inputBuffer.get() + b, 0.0f);
                inputFill = 0;
                // The second half of the full block's result becomes the tail for the next block.
                // It has to be saved after the output loop, which still reads the previous tail.
                std::memcpy (overlap.get(), fftBuffer.get() + b, sizeof (float) * size_t (b));
                // Stepping down makes the block just finished lie one slot above current, as
                // sumOlderBlocks expects. The new current slot holds the oldest spectrum, which
                // the next chunk overwrites.
                current = current == 0 ? partitionCount - 1 : current - 1;
            }

            processed += chunk;
        }
    }

    // The member definitions live in this source file, so other template arguments need their own
    // instantiation here to link.
    template class UniformFFTConvolver<float, 1>;
}
