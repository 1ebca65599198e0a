#pragma once

#include "dsp/processing/AlignedArray.h"
#include "framework/core/Types.h"

#include <array>

namespace Vantor
{
    /** Discrete Fourier transform of a real signal of power-of-two length n (at least 4), in the
        precision of T (float or double), with SSE2 vectors.

        With R(k) = sum x[j] cos (2 pi j k / n) and S(k) = sum x[j] sin (2 pi j k / n), k = 0..n/2:
        - split layout: re[k] = R(k), im[k] = -S(k) (the usual DFT, X(k) = R(k) - i S(k));
        - packed layout, n + 2 values: R(0), 0, R(1), S(1), ..., R(n/2 - 1), S(n/2 - 1), R(n/2), 0.
        The inverses take the same layouts (the imaginary parts of DC and Nyquist are ignored) and
        scale by 1/n overall, so an inverse of a forward returns the input.

        The n real samples are taken as n/2 complex ones (even samples real, odd imaginary) and run
        through a complex FFT of n/2 points; one extra pass separates the spectra of the even and odd
        samples and combines them. The complex FFT is a radix-4 Stockham autosort FFT (no
        bit-reversal pass) on split real/imaginary arrays, so each SSE2 register holds the same part
        of four (float) or two (double) independent butterflies; the first pass reads the
        interleaved real input directly, the last pass is a twiddle-free radix-4 or radix-8 pass.
        Once a quarter of a work array spans 4 KiB, the arrays leave a cache line after each quarter
        so that the four streams a pass reads do not compete for the same L1 sets. Sizes below 32
        use a direct DFT.

        setSize allocates the tables and work buffers; the transforms allocate nothing. Each
        transform uses the work buffers, so one object serves one thread at a time. */
    template <typename T>
    class RealFFT
    {
    public:
        RealFFT() = default;

        /** Builds the tables for n, a power of two of at least 4. Does nothing for the current size. */
        void setSize (int32 n);

        int32 getSize() const noexcept           { return size; }

        /** Split layout: re and im receive n/2 + 1 values each. in may not overlap re or im. */
        void forward (const T* in, T* re, T* im) noexcept;

        /** Packed layout: n + 2 values. in may be the same buffer as packed. */
        void forwardPacked (const T* in, T* packed) noexcept;

        /** From the split layout (n/2 + 1 values each) to n samples. */
        void inverse (const T* re, const T* im, T* out) noexcept;

        /** From the packed layout (n + 2 values) to n samples; out may be the same buffer. */
        void inversePacked (const T* packed, T* out) noexcept;

        /** The split-layout transforms cut into parts of about equal work, one pass each, so that
            a caller can spread a large transform over several calls: forwardPart (k, ...) for
            k = 0 .. getPartCount() - 1 in order does what forward does, likewise inversePart.
            The arguments stay the same for all the parts of one transform, and in (or re and im)
            must keep their values until the last part. The state between parts lives in the work
            buffers: no other transform on this object meanwhile. */
        int32 getPartCount() const noexcept      { return size < 32 ? 1 : middleCount + 3; }
        void forwardPart (int32 part, const T* in, T* re, T* im) noexcept;
        void inversePart (int32 part, const T* re, const T* im, T* out) noexcept;

    private:
        template <bool packed>
        void forwardTransform (const T* in, T* first, T* second) noexcept;

        template <bool packed>
        void inverseTransform (const T* first, const T* second, T* out) noexcept;

        template <bool packed>
        void forwardDirect (const T* in, T* first, T* second) noexcept;

        template <bool packed>
        void inverseDirect (const T* first, const T* second, T* out) noexcept;

        void buildTables();

        /** Start of part k of the work block (real, imaginary part of the first array, then of the
            second): k m plus 0, 8, 12 or 20 gaps, so that the sixteen quarters start in different
            cache sets whenever m is a multiple of the L1 way size. */
        int64 workOffset (int32 k) const noexcept       { return k * int64 (half) + (8 * k - 4 * (k / 2)) * gap; }

        static constexpr int32 maxPasses = 16;

        int32 size = 0;
        int32 half = 0;                               // points of the complex FFT
        int32 middleCount = 0;                        // radix-4 passes between the first and the last
        std::array<int64, maxPasses> middleOffsets {};
        int32 lastRadix = 0;                          // 4 or 8

        int64 gap = 0;                                // elements after each quarter of a work array

        AlignedArray<T> bufferA;                       // the two split complex work arrays
        AlignedArray<T> bufferB;                       // direct DFT only
        AlignedArray<T> firstTwiddles;                 // first pass: real and imaginary arrays per output
        AlignedArray<T> middleTwiddles;                // later passes: broadcast vectors per butterfly column
        AlignedArray<T> realTwiddles;                  // 0.5 cos, 0.5 sin of 2 pi k / n, k = 1..n/4
        AlignedArray<T> directTable;                   // direct DFT: cos then sin of 2 pi t / n
    };

    extern template class RealFFT<float>;
    extern template class RealFFT<double>;
}
