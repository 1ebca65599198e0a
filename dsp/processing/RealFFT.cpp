#include "dsp/processing/RealFFT.h"

#include <bit>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <utility>

#include <emmintrin.h>

namespace Vantor
{
    namespace
    {
        //==============================================================================================
        // The few vector operations the passes need, for four floats or two doubles per register.

        struct FloatVectors
        {
            using Scalar = float;
            using V = __m128;
            static constexpr int32 lanes = 4;

            static V load (const float* p) noexcept               { return _mm_load_ps (p); }
            static V loadu (const float* p) noexcept              { return _mm_loadu_ps (p); }
            static void store (float* p, V v) noexcept            { _mm_store_ps (p, v); }
            static void storeu (float* p, V v) noexcept           { _mm_storeu_ps (p, v); }
            static V add (V a, V b) noexcept                      { return _mm_add_ps (a, b); }
            static V sub (V a, V b) noexcept                      { return _mm_sub_ps (a, b); }
            static V mul (V a, V b) noexcept                      { return _mm_mul_ps (a, b); }
            static V set1 (float x) noexcept                      { return _mm_set1_ps (x); }
            static V negate (V a) noexcept                        { return _mm_xor_ps (a, _mm_set1_ps (-0.0f)); }
            static V reverse (V a) noexcept                       { return _mm_shuffle_ps (a, a, _MM_SHUFFLE (0, 1, 2, 3)); }

            /** (r0 i0 r1 i1), (r2 i2 r3 i3) -> (r0 r1 r2 r3), (i0 i1 i2 i3) */
            static void deinterleave (V lo, V hi, V& re, V& im) noexcept
            {
                re = _mm_shuffle_ps (lo, hi, _MM_SHUFFLE (2, 0, 2, 0));
                im = _mm_shuffle_ps (lo, hi, _MM_SHUFFLE (3, 1, 3, 1));
            }

            static void interleave (V re, V im, V& lo, V& hi) noexcept
            {
                lo = _mm_unpacklo_ps (re, im);
                hi = _mm_unpackhi_ps (re, im);
            }

            /** Lane l of rk is element 4 l + k: writes the 16 elements in order. */
            static void storeTransposed (float* p, V r0, V r1, V r2, V r3) noexcept
            {
                _MM_TRANSPOSE4_PS (r0, r1, r2, r3);
                _mm_store_ps (p, r0);
                _mm_store_ps (p + 4, r1);
                _mm_store_ps (p + 8, r2);
                _mm_store_ps (p + 12, r3);
            }
        };

        struct DoubleVectors
        {
            using Scalar = double;
            using V = __m128d;
            static constexpr int32 lanes = 2;

            static V load (const double* p) noexcept              { return _mm_load_pd (p); }
            static V loadu (const double* p) noexcept             { return _mm_loadu_pd (p); }
            static void store (double* p, V v) noexcept           { _mm_store_pd (p, v); }
            static void storeu (double* p, V v) noexcept          { _mm_storeu_pd (p, v); }
            static V add (V a, V b) noexcept                      { return _mm_add_pd (a, b); }
            static V sub (V a, V b) noexcept                      { return _mm_sub_pd (a, b); }
            static V mul (V a, V b) noexcept                      { return _mm_mul_pd (a, b); }
            static V set1 (double x) noexcept                     { return _mm_set1_pd (x); }
            static V negate (V a) noexcept                        { return _mm_xor_pd (a, _mm_set1_pd (-0.0)); }
            static V reverse (V a) noexcept                       { return _mm_shuffle_pd (a, a, 1); }

            static void deinterleave (V lo, V hi, V& re, V& im) noexcept
            {
                re = _mm_unpacklo_pd (lo, hi);
                im = _mm_unpackhi_pd (lo, hi);
            }

            static void interleave (V re, V im, V& lo, V& hi) noexcept
            {
                lo = _mm_unpacklo_pd (re, im);
                hi = _mm_unpackhi_pd (re, im);
            }

            /** Lane l of rk is element 4 l + k: writes the 8 elements in order. */
            static void storeTransposed (double* p, V r0, V r1, V r2, V r3) noexcept
            {
                _mm_store_pd (p, _mm_unpacklo_pd (r0, r1));
                _mm_store_pd (p + 2, _mm_unpacklo_pd (r2, r3));
                _mm_store_pd (p + 4, _mm_unpackhi_pd (r0, r1));
                _mm_store_pd (p + 6, _mm_unpackhi_pd (r2, r3));
            }
        };

        template <typename T> struct VectorsFor;
        template <> struct VectorsFor<float>  { using Type = FloatVectors; };
        template <> struct VectorsFor<double> { using Type = DoubleVectors; };

        //==============================================================================================
        // Butterflies on vectors of complex values held as separate real and imaginary registers.
        // The forward transform uses e^(-i...), the inverse e^(+i...): the inverse conjugates every
        // twiddle and exchanges the roles of +i and -i.

        template <typename S>
        struct Complex
        {
            typename S::V re, im;
        };

        template <typename S>
        inline Complex<S> operator+ (Complex<S> a, Complex<S> b) noexcept   { return { S::add (a.re, b.re), S::add (a.im, b.im) }; }

        template <typename S>
        inline Complex<S> operator- (Complex<S> a, Complex<S> b) noexcept   { return { S::sub (a.re, b.re), S::sub (a.im, b.im) }; }

        /** a - i b (forward) or a + i b (inverse): the odd outputs of a radix-4 butterfly. */
        template <typename S, bool inverse>
        inline Complex<S> minusITimes (Complex<S> a, Complex<S> b) noexcept
        {
            if constexpr (inverse)
                return { S::sub (a.re, b.im), S::add (a.im, b.re) };
            else
                return { S::add (a.re, b.im), S::sub (a.im, b.re) };
        }

        template <typename S, bool inverse>
        inline Complex<S> plusITimes (Complex<S> a, Complex<S> b) noexcept
        {
            return minusITimes<S, ! inverse> (a, b);
        }

        /** x w (forward) or x conj (w) (inverse), w given as the forward twiddle. */
        template <typename S, bool inverse>
        inline Complex<S> rotate (Complex<S> x, typename S::V wr, typename S::V wi) noexcept
        {
            if constexpr (inverse)
                return { S::add (S::mul (x.re, wr), S::mul (x.im, wi)), S::sub (S::mul (x.im, wr), S::mul (x.re, wi)) };
            else
                return { S::sub (S::mul (x.re, wr), S::mul (x.im, wi)), S::add (S::mul (x.re, wi), S::mul (x.im, wr)) };
        }

        /** Radix-4 butterfly without twiddles: y_r = sum over t of x_t W4^(r t). */
        template <typename S, bool inverse>
        inline void butterfly4 (Complex<S> a, Complex<S> b, Complex<S> c, Complex<S> d,
                                Complex<S>& y0, Complex<S>& y1, Complex<S>& y2, Complex<S>& y3) noexcept
        {
            const auto apc = a + c, amc = a - c, bpd = b + d, bmd = b - d;
            y0 = apc + bpd;
            y1 = minusITimes<S, inverse> (amc, bmd);
            y2 = apc - bpd;
            y3 = plusITimes<S, inverse> (amc, bmd);
        }

        /** Radix-8 butterfly without twiddles: two radix-4 butterflies on the even and odd inputs
            joined by the eighth roots of unity. */
        template <typename S, bool inverse>
        inline void butterfly8 (const Complex<S>* x, Complex<S>* y) noexcept
        {
            const auto rootHalf = S::set1 (typename S::Scalar (0.70710678118654752440084436210484904L));

            Complex<S> e0, e1, e2, e3, o0, o1, o2, o3;
            butterfly4<S, inverse> (x[0], x[2], x[4], x[6], e0, e1, e2, e3);
            butterfly4<S, inverse> (x[1], x[3], x[5], x[7], o0, o1, o2, o3);

            // W8 = (1 - i) / sqrt 2 forward, (1 + i) / sqrt 2 inverse; W8^2 = -i or +i;
            // W8^3 = (-1 - i) / sqrt 2 forward, (-1 + i) / sqrt 2 inverse.
            Complex<S> t1, t2, t3;

            if constexpr (inverse)
            {
                t1 = { S::mul (S::sub (o1.re, o1.im), rootHalf), S::mul (S::add (o1.re, o1.im), rootHalf) };
                t2 = { S::negate (o2.im), o2.re };
                t3 = { S::negate (S::mul (S::add (o3.re, o3.im), rootHalf)), S::mul (S::sub (o3.re, o3.im), rootHalf) };
            }
            else
            {
                t1 = { S::mul (S::add (o1.re, o1.im), rootHalf), S::mul (S::sub (o1.im, o1.re), rootHalf) };
                t2 = { o2.im, S::negate (o2.re) };
                t3 = { S::mul (S::sub (o3.im, o3.re), rootHalf), S::negate (S::mul (S::add (o3.re, o3.im), rootHalf)) };
            }

            y[0] = e0 + o0;
            y[1] = e1 + t1;
            y[2] = e2 + t2;
            y[3] = e3 + t3;
            y[4] = e0 - o0;
            y[5] = e1 - t1;
            y[6] = e2 - t2;
            y[7] = e3 - t3;
        }

        template <typename S>
        inline Complex<S> loadComplex (const typename S::Scalar* re, const typename S::Scalar* im, int64 index) noexcept
        {
            return { S::load (re + index), S::load (im + index) };
        }

        template <typename S>
        inline void storeComplex (typename S::Scalar* re, typename S::Scalar* im, int64 index, Complex<S> x) noexcept
        {
            S::store (re + index, x.re);
            S::store (im + index, x.im);
        }

        /** lanes complex values from interleaved (re, im) pairs starting at complex index. */
        template <typename S>
        inline Complex<S> loadInterleaved (const typename S::Scalar* data, int64 index) noexcept
        {
            Complex<S> x;
            S::deinterleave (S::loadu (data + 2 * index), S::loadu (data + 2 * index + S::lanes), x.re, x.im);
            return x;
        }

        template <typename S>
        inline void storeInterleaved (typename S::Scalar* data, int64 index, Complex<S> x) noexcept
        {
            typename S::V lo, hi;
            S::interleave (x.re, x.im, lo, hi);
            S::storeu (data + 2 * index, lo);
            S::storeu (data + 2 * index + S::lanes, hi);
        }

        //==============================================================================================
        // Stockham passes. A pass of radix R on sub-transforms of length L with stride s (L s = m)
        // reads x[j + s (p + t L/R)] and writes y[j + s (R p + r)] = W_L^(p r) sum_t x_t W_R^(t r).
        // The first pass (s = 1) runs the vector lanes over p and transposes on the way out; the
        // others run them over j.
        //
        // Between passes the arrays are stored with a gap after each quarter: element i lives at
        // i + (i / (m/4)) gap. Every radix-4 pass reads its four inputs a quarter apart, and for
        // the larger sizes a quarter is a multiple of 4 KiB, so without the gap the four streams
        // of each array (and those of the other arrays) fall into the same L1 sets and evict each
        // other. A quarter is a multiple of the blocks the passes move, so no vector straddles a gap.

        /** Where element index of a gapped array lives; quarter is a power of two. */
        inline int64 gapped (int64 index, int64 quarter, int64 gap) noexcept
        {
            return index + (index >> std::countr_zero (uint64_t (quarter))) * gap;
        }

        /** First pass: radix 4, L = m, s = 1. The source is interleaved (the real input seen as
            complex samples) or split. */
        template <typename S, bool inverse, bool interleavedSource>
        void firstPass (const typename S::Scalar* srcRe, const typename S::Scalar* srcIm,
                        typename S::Scalar* dstRe, typename S::Scalar* dstIm,
                        const typename S::Scalar* twiddles, int32 m, int64 gap) noexcept
        {
            const int64 q = m / 4;
            const auto* w1r = twiddles;
            const auto* w1i = w1r + q;
            const auto* w2r = w1i + q;
            const auto* w2i = w2r + q;
            const auto* w3r = w2i + q;
            const auto* w3i = w3r + q;

            for (int64 p = 0; p < q; p += S::lanes)
            {
                Complex<S> a, b, c, d;

                if constexpr (interleavedSource)
                {
                    a = loadInterleaved<S> (srcRe, p);
                    b = loadInterleaved<S> (srcRe, p + q);
                    c = loadInterleaved<S> (srcRe, p + 2 * q);
                    d = loadInterleaved<S> (srcRe, p + 3 * q);
                }
                else
                {
                    a = loadComplex<S> (srcRe, srcIm, p);
                    b = loadComplex<S> (srcRe, srcIm, p + q);
                    c = loadComplex<S> (srcRe, srcIm, p + 2 * q);
                    d = loadComplex<S> (srcRe, srcIm, p + 3 * q);
                }

                Complex<S> y0, y1, y2, y3;
                butterfly4<S, inverse> (a, b, c, d, y0, y1, y2, y3);
                y1 = rotate<S, inverse> (y1, S::load (w1r + p), S::load (w1i + p));
                y2 = rotate<S, inverse> (y2, S::load (w2r + p), S::load (w2i + p));
                y3 = rotate<S, inverse> (y3, S::load (w3r + p), S::load (w3i + p));

                const int64 at = gapped (4 * p, q, gap);
                S::storeTransposed (dstRe + at, y0.re, y1.re, y2.re, y3.re);
                S::storeTransposed (dstIm + at, y0.im, y1.im, y2.im, y3.im);
            }
        }

        /** A radix-4 pass with s >= lanes between gapped arrays; the twiddles of column p are six
            broadcast vectors. A nonzero fixedStride is the stride known at compile time, which lets
            the short inner loop of the second pass (s = 4: one or two vectors) unroll. */
        template <typename S, bool inverse, int32 fixedStride = 0>
        void middlePass (const typename S::Scalar* srcRe, const typename S::Scalar* srcIm,
                         typename S::Scalar* dstRe, typename S::Scalar* dstIm,
                         const typename S::Scalar* twiddles, int32 length, int32 stride, int64 gap) noexcept
        {
            const int64 q = length / 4;
            const int64 s = fixedStride != 0 ? fixedStride : stride;
            const int64 quarter = s * q;
            const int64 span = quarter + gap;   // from one input quarter to the next

            // Column 0 has unit twiddles.
            for (int64 j = 0; j < s; j += S::lanes)
            {
                Complex<S> y0, y1, y2, y3;
                butterfly4<S, inverse> (loadComplex<S> (srcRe, srcIm, j),
                                        loadComplex<S> (srcRe, srcIm, j + span),
                                        loadComplex<S> (srcRe, srcIm, j + 2 * span),
                                        loadComplex<S> (srcRe, srcIm, j + 3 * span),
                                        y0, y1, y2, y3);
                storeComplex<S> (dstRe, dstIm, j, y0);
                storeComplex<S> (dstRe, dstIm, j + s, y1);
                storeComplex<S> (dstRe, dstIm, j + 2 * s, y2);
                storeComplex<S> (dstRe, dstIm, j + 3 * s, y3);
            }

            for (int64 p = 1; p < q; ++p)
            {
                const auto* w = twiddles + 6 * S::lanes * p;
                const auto w1r = S::load (w), w1i = S::load (w + S::lanes);
                const auto w2r = S::load (w + 2 * S::lanes), w2i = S::load (w + 3 * S::lanes);
                const auto w3r = S::load (w + 4 * S::lanes), w3i = S::load (w + 5 * S::lanes);

                // A quarter, s L/4 with L >= 16, is a multiple of 4 s: the four outputs lie in one.
                const auto* aRe = srcRe + s * p;
                const auto* aIm = srcIm + s * p;
                const int64 at = gapped (s * 4 * p, quarter, gap);
                auto* yRe = dstRe + at;
                auto* yIm = dstIm + at;

                for (int64 j = 0; j < s; j += S::lanes)
                {
                    Complex<S> y0, y1, y2, y3;
                    butterfly4<S, inverse> (loadComplex<S> (aRe, aIm, j),
                                            loadComplex<S> (aRe, aIm, j + span),
                                            loadComplex<S> (aRe, aIm, j + 2 * span),
                                            loadComplex<S> (aRe, aIm, j + 3 * span),
                                            y0, y1, y2, y3);
                    storeComplex<S> (yRe, yIm, j, y0);
                    storeComplex<S> (yRe, yIm, j + s, rotate<S, inverse> (y1, w1r, w1i));
                    storeComplex<S> (yRe, yIm, j + 2 * s, rotate<S, inverse> (y2, w2r, w2i));
                    storeComplex<S> (yRe, yIm, j + 3 * s, rotate<S, inverse> (y3, w3r, w3i));
                }
            }
        }

        template <typename S, bool interleavedDestination>
        inline void storeResult (typename S::Scalar* dstRe, typename S::Scalar* dstIm, int64 index, Complex<S> x) noexcept
        {
            if constexpr (interleavedDestination)
                storeInterleaved<S> (dstRe, index, x);
            else
                storeComplex<S> (dstRe, dstIm, index, x);
        }

        /** Last pass, radix 4 with L = 4: no twiddles. The source is gapped, the destination not. */
        template <typename S, bool inverse, bool interleavedDestination>
        void lastPass4 (const typename S::Scalar* srcRe, const typename S::Scalar* srcIm,
                        typename S::Scalar* dstRe, typename S::Scalar* dstIm, int32 stride, int64 gap) noexcept
        {
            const int64 s = stride;
            const int64 span = s + gap;

            for (int64 j = 0; j < s; j += S::lanes)
            {
                Complex<S> y0, y1, y2, y3;
                butterfly4<S, inverse> (loadComplex<S> (srcRe, srcIm, j),
                                        loadComplex<S> (srcRe, srcIm, j + span),
                                        loadComplex<S> (srcRe, srcIm, j + 2 * span),
                                        loadComplex<S> (srcRe, srcIm, j + 3 * span),
                                        y0, y1, y2, y3);
                storeResult<S, interleavedDestination> (dstRe, dstIm, j, y0);
                storeResult<S, interleavedDestination> (dstRe, dstIm, j + s, y1);
                storeResult<S, interleavedDestination> (dstRe, dstIm, j + 2 * s, y2);
                storeResult<S, interleavedDestination> (dstRe, dstIm, j + 3 * s, y3);
            }
        }

        /** Last pass, radix 8 with L = 8: no twiddles. The source is gapped (two inputs per
            quarter), the destination not. */
        template <typename S, bool inverse, bool interleavedDestination>
        void lastPass8 (const typename S::Scalar* srcRe, const typename S::Scalar* srcIm,
                        typename S::Scalar* dstRe, typename S::Scalar* dstIm, int32 stride, int64 gap) noexcept
        {
            const int64 s = stride;

            for (int64 j = 0; j < s; j += S::lanes)
            {
                Complex<S> x[8], y[8];
                for (int32 t = 0; t < 8; ++t)
                    x[t] = loadComplex<S> (srcRe, srcIm, j + t * s + (t / 2) * gap);

                butterfly8<S, inverse> (x, y);

                for (int32 r = 0; r < 8; ++r)
                    storeResult<S, interleavedDestination> (dstRe, dstIm, j + r * s, y[r]);
            }
        }

        //==============================================================================================
        // The real-signal steps. With z[j] = x[2j] + i x[2j+1] and Z its m-point DFT, the DFTs of the
        // even and odd samples are E(k) = (Z(k) + conj Z(m-k)) / 2 and O(k) = (Z(k) - conj Z(m-k)) / 2i,
        // and X(k) = E(k) + W^k O(k), X(m-k) = conj (E(k) - W^k O(k)) with W = e^(-2 pi i / n).
        // The inverse runs the same relations backwards and folds in the 1/n scale.

        template <typename S, bool packed>
        inline void storeSpectrum (typename S::Scalar* first, typename S::Scalar* second, int64 k, Complex<S> x) noexcept
        {
            if constexpr (packed)
                storeInterleaved<S> (first, k, { x.re, S::negate (x.im) });
            else
            {
                S::storeu (first + k, x.re);
                S::storeu (second + k, x.im);
            }
        }

        template <typename S, bool packed>
        inline Complex<S> loadSpectrum (const typename S::Scalar* first, const typename S::Scalar* second, int64 k) noexcept
        {
            if constexpr (packed)
            {
                const auto x = loadInterleaved<S> (first, k);
                return { x.re, S::negate (x.im) };
            }
            else
                return { S::loadu (first + k), S::loadu (second + k) };
        }

        template <typename S>
        inline Complex<S> reversed (Complex<S> x) noexcept
        {
            return { S::reverse (x.re), S::reverse (x.im) };
        }

        /** Z (split, m points) to X(0..m); twiddles hold 0.5 cos and 0.5 sin of 2 pi k / n, k = 1..m/2. */
        template <typename S, bool packed>
        void separateSpectra (const typename S::Scalar* zRe, const typename S::Scalar* zIm,
                              typename S::Scalar* first, typename S::Scalar* second,
                              const typename S::Scalar* twiddles, int32 m) noexcept
        {
            using Scalar = typename S::Scalar;
            const int64 quarter = m / 2;
            const auto* halfCos = twiddles;
            const auto* halfSin = twiddles + quarter;
            const auto half = S::set1 (Scalar (0.5));

            const Scalar dc = zRe[0] + zIm[0];
            const Scalar nyquist = zRe[0] - zIm[0];

            for (int64 i = 0; i < quarter; i += S::lanes)
            {
                const int64 k = i + 1;
                const int64 mirror = m - k - S::lanes + 1;

                const Complex<S> a { S::loadu (zRe + k), S::loadu (zIm + k) };
                const auto b = reversed<S> ({ S::loadu (zRe + mirror), S::loadu (zIm + mirror) });

                const Complex<S> even { S::mul (S::add (a.re, b.re), half), S::mul (S::sub (a.im, b.im), half) };
                const auto oddRe = S::add (a.im, b.im);   // O = ((ai + bi) / 2, (br - ar) / 2), halves in the table
                const auto oddIm = S::sub (b.re, a.re);

                const auto c = S::load (halfCos + i);
                const auto s = S::load (halfSin + i);
                const Complex<S> wo { S::add (S::mul (c, oddRe), S::mul (s, oddIm)), S::sub (S::mul (c, oddIm), S::mul (s, oddRe)) };

                storeSpectrum<S, packed> (first, second, k, even + wo);
                storeSpectrum<S, packed> (first, second, mirror,
                                          reversed<S> ({ S::sub (even.re, wo.re), S::sub (wo.im, even.im) }));
            }

            if constexpr (packed)
            {
                first[0] = dc;
                first[1] = 0;
                first[2 * m] = nyquist;
                first[2 * m + 1] = 0;
            }
            else
            {
                first[0] = dc;
                second[0] = 0;
                first[m] = nyquist;
                second[m] = 0;
            }
        }

        /** X(0..m) to Z (split, m points) scaled by 1/n; twiddles as for separateSpectra. */
        template <typename S, bool packed>
        void combineSpectra (const typename S::Scalar* first, const typename S::Scalar* second,
                             typename S::Scalar* zRe, typename S::Scalar* zIm,
                             const typename S::Scalar* twiddles, int32 m) noexcept
        {
            using Scalar = typename S::Scalar;
            const int64 quarter = m / 2;
            const auto* halfCos = twiddles;
            const auto* halfSin = twiddles + quarter;
            const Scalar scale = Scalar (1) / Scalar (2 * m);
            const auto scaleV = S::set1 (scale);
            const auto tableScale = S::set1 (Scalar (2) * scale);   // 0.5 cos x 2/n = cos / n, exactly

            const Scalar dc = first[0];
            const Scalar nyquist = packed ? first[2 * m] : first[m];

            for (int64 i = 0; i < quarter; i += S::lanes)
            {
                const int64 k = i + 1;
                const int64 mirror = m - k - S::lanes + 1;

                const auto a = loadSpectrum<S, packed> (first, second, k);
                const auto b = reversed<S> (loadSpectrum<S, packed> (first, second, mirror));

                const Complex<S> sum { S::mul (S::add (a.re, b.re), scaleV), S::mul (S::sub (a.im, b.im), scaleV) };
                const auto diffRe = S::sub (a.re, b.re);
                const auto diffIm = S::add (a.im, b.im);

                const auto c = S::mul (S::load (halfCos + i), tableScale);
                const auto s = S::mul (S::load (halfSin + i), tableScale);
                const auto oddRe = S::sub (S::mul (c, diffRe), S::mul (s, diffIm));
                const auto oddIm = S::add (S::mul (c, diffIm), S::mul (s, diffRe));

                const Complex<S> zk { S::sub (sum.re, oddIm), S::add (sum.im, oddRe) };
                const Complex<S> zmk { S::add (sum.re, oddIm), S::sub (oddRe, sum.im) };

                S::storeu (zRe + k, zk.re);
                S::storeu (zIm + k, zk.im);

                const auto back = reversed<S> (zmk);
                S::storeu (zRe + mirror, back.re);
                S::storeu (zIm + mirror, back.im);
            }

            zRe[0] = (dc + nyquist) * scale;
            zIm[0] = (dc - nyquist) * scale;
        }

        long double twoPiOver (int64 n) noexcept
        {
            return 6.283185307179586476925286766559005768L / (long double) n;
        }
    }

    //==================================================================================================

    template <typename T>
    void RealFFT<T>::setSize (int32 n)
    {
        assert (n >= 4 && (n & (n - 1)) == 0);

        if (n == size)
            return;

        size = n;
        half = n / 2;
        buildTables();
    }

    template <typename T>
    void RealFFT<T>::buildTables()
    {
        using S = typename VectorsFor<T>::Type;
        constexpr int32 lanes = S::lanes;
        const int32 m = half;

        // Work arrays: two split complex arrays of m points, gapped (see the passes) once a quarter
        // is 4 KiB or more, in one block so that their placement relative to each other is fixed
        // (workOffset). The direct DFT uses the first m + 1 values of each buffer.
        gap = int64 (m) * int64 (sizeof (T)) >= 16384 ? 64 / int64 (sizeof (T)) : 0;
        bufferA.resize (workOffset (3) + m + 3 * gap + 2 * lanes);
        bufferB.resize (size < 32 ? int64 (m) + 2 * lanes : 0);

        auto forwardTwiddle = [] (int64 numerator, int64 length, T& re, T& im)
        {
            const auto angle = twoPiOver (length) * (long double) numerator;
            re = T (std::cos (angle));
            im = T (-std::sin (angle));
        };

        if (size < 32)
        {
            directTable.resize (2 * int64 (size));

            for (int64 t = 0; t < size; ++t)
            {
                const auto angle = twoPiOver (size) * (long double) t;
                directTable[t] = T (std::cos (angle));
                directTable[size + t] = T (std::sin (angle));
            }

            // Exact zeros where the sine vanishes keep DC and Nyquist free of imaginary residue.
            directTable[size + size / 2] = 0;
            directTable[size / 2] = -1;

            firstTwiddles.resize (0);
            middleTwiddles.resize (0);
            realTwiddles.resize (0);
            middleCount = 0;
            lastRadix = 0;
            return;
        }

        directTable.resize (0);

        // Pass plan: a radix-4 first pass, radix-4 passes while more than eight points are left,
        // and a twiddle-free radix-4 or radix-8 last pass. (Radix-8 passes with twiddles need more
        // than the sixteen SSE2 registers for split complex data and lose to radix 4 here.)
        int32 bits = 0;
        while ((1 << bits) < m)
            ++bits;

        int32 remaining = bits - 2;
        middleCount = 0;

        while (remaining > 3)
        {
            assert (middleCount < maxPasses);
            ++middleCount;
            remaining -= 2;
        }

        lastRadix = 1 << remaining;

        // First pass: L = m, s = 1; for r = 1..3, the real parts of W_m^(p r) for all p, then the
        // imaginary parts.
        {
            const int64 q = m / 4;
            firstTwiddles.resize (6 * q);

            for (int32 r = 1; r < 4; ++r)
                for (int64 p = 0; p < q; ++p)
                    forwardTwiddle (p * r, m, firstTwiddles[2 * (r - 1) * q + p], firstTwiddles[(2 * (r - 1) + 1) * q + p]);
        }

        // Middle passes: for each column p, the three twiddles W_L^(p r) as broadcast vectors.
        int64 total = 0;
        {
            int64 length = m / 4;

            for (int32 pass = 0; pass < middleCount; ++pass)
            {
                middleOffsets[size_t (pass)] = total;
                total += 6 * lanes * (length / 4);
                length /= 4;
            }
        }

        middleTwiddles.resize (total);

        {
            int64 length = m / 4;

            for (int32 pass = 0; pass < middleCount; ++pass)
            {
                const int32 radix = 4;
                T* w = middleTwiddles.get() + middleOffsets[size_t (pass)];

                for (int64 p = 0; p < length / radix; ++p)
                {
                    for (int32 r = 1; r < radix; ++r)
                    {
                        T re, im;
                        forwardTwiddle (p * r, length, re, im);

                        for (int32 l = 0; l < lanes; ++l)
                        {
                            w[(2 * (radix - 1) * p + 2 * (r - 1)) * lanes + l] = re;
                            w[(2 * (radix - 1) * p + 2 * (r - 1) + 1) * lanes + l] = im;
                        }
                    }
                }

                length /= radix;
            }
        }

        // Real-signal steps, k = 1..m/2. The scale factors are powers of two: folding them into the
        // table changes no rounding.
        const int64 quarter = m / 2;
        realTwiddles.resize (2 * quarter);

        for (int64 i = 0; i < quarter; ++i)
        {
            const auto angle = twoPiOver (size) * (long double) (i + 1);
            const auto c = T (std::cos (angle));
            const auto s = i + 1 == quarter ? T (1) : T (std::sin (angle));
            const auto exactCos = i + 1 == quarter ? T (0) : c;

            realTwiddles[i] = exactCos * T (0.5);
            realTwiddles[quarter + i] = s * T (0.5);
        }
    }

    //==================================================================================================

    template <typename T>
    template <bool packed>
    void RealFFT<T>::forwardTransform (const T* in, T* first, T* second) noexcept
    {
        using S = typename VectorsFor<T>::Type;

        if (size < 32)
        {
            forwardDirect<packed> (in, first, second);
            return;
        }

        const int32 m = half;
        T* srcRe = bufferA.get();
        T* srcIm = srcRe + workOffset (1);
        T* dstRe = srcRe + workOffset (2);
        T* dstIm = srcRe + workOffset (3);

        firstPass<S, false, true> (in, nullptr, srcRe, srcIm, firstTwiddles.get(), m, gap);

        int32 length = m / 4, stride = 4;

        for (int32 pass = 0; pass < middleCount; ++pass, length /= 4, stride *= 4)
        {
            const auto* w = middleTwiddles.get() + middleOffsets[size_t (pass)];

            if (stride == 4)
                middlePass<S, false, 4> (srcRe, srcIm, dstRe, dstIm, w, length, stride, gap);
            else
                middlePass<S, false> (srcRe, srcIm, dstRe, dstIm, w, length, stride, gap);

            std::swap (srcRe, dstRe);
            std::swap (srcIm, dstIm);
        }

        if (lastRadix == 8)
            lastPass8<S, false, false> (srcRe, srcIm, dstRe, dstIm, stride, gap);
        else
            lastPass4<S, false, false> (srcRe, srcIm, dstRe, dstIm, stride, gap);

        separateSpectra<S, packed> (dstRe, dstIm, first, second, realTwiddles.get(), m);
    }

    template <typename T>
    template <bool packed>
    void RealFFT<T>::inverseTransform (const T* first, const T* second, T* out) noexcept
    {
        using S = typename VectorsFor<T>::Type;

        if (size < 32)
        {
            inverseDirect<packed> (first, second, out);
            return;
        }

        const int32 m = half;
        T* srcRe = bufferA.get();
        T* srcIm = srcRe + workOffset (1);
        T* dstRe = srcRe + workOffset (2);
        T* dstIm = srcRe + workOffset (3);

        combineSpectra<S, packed> (first, second, srcRe, srcIm, realTwiddles.get(), m);
        firstPass<S, true, false> (srcRe, srcIm, dstRe, dstIm, firstTwiddles.get(), m, gap);

        std::swap (srcRe, dstRe);
        std::swap (srcIm, dstIm);

        int32 length = m / 4, stride = 4;

        for (int32 pass = 0; pass < middleCount; ++pass, length /= 4, stride *= 4)
        {
            const auto* w = middleTwiddles.get() + middleOffsets[size_t (pass)];

            if (stride == 4)
                middlePass<S, true, 4> (srcRe, srcIm, dstRe, dstIm, w, length, stride, gap);
            else
                middlePass<S, true> (srcRe, srcIm, dstRe, dstIm, w, length, stride, gap);

            std::swap (srcRe, dstRe);
            std::swap (srcIm, dstIm);
        }

        if (lastRadix == 8)
            lastPass8<S, true, true> (srcRe, srcIm, out, nullptr, stride, gap);
        else
            lastPass4<S, true, true> (srcRe, srcIm, out, nullptr, stride, gap);
    }

    //==================================================================================================
    // Direct DFT for the sizes too small for the vector passes.

    template <typename T>
    template <bool packed>
    void RealFFT<T>::forwardDirect (const T* in, T* first, T* second) noexcept
    {
        const int32 n = size, m = half;
        const T* cosTable = directTable.get();
        const T* sinTable = cosTable + n;
        T* r = bufferA.get();
        T* s = bufferB.get();

        for (int32 k = 0; k <= m; ++k)
        {
            T sumCos = 0, sumSin = 0;

            for (int32 j = 0; j < n; ++j)
            {
                const int32 t = (j * k) & (n - 1);
                sumCos += in[j] * cosTable[t];
                sumSin += in[j] * sinTable[t];
            }

            r[k] = sumCos;
            s[k] = sumSin;
        }

        s[0] = 0;
        s[m] = 0;

        for (int32 k = 0; k <= m; ++k)
        {
            if constexpr (packed)
            {
                first[2 * k] = r[k];
                first[2 * k + 1] = s[k];
            }
            else
            {
                first[k] = r[k];
                second[k] = s[k] == 0 ? T (0) : -s[k];
            }
        }
    }

    template <typename T>
    template <bool packed>
    void RealFFT<T>::inverseDirect (const T* first, const T* second, T* out) noexcept
    {
        const int32 n = size, m = half;
        const T* cosTable = directTable.get();
        const T* sinTable = cosTable + n;
        T* r = bufferA.get();
        T* s = bufferB.get();

        for (int32 k = 0; k <= m; ++k)
        {
            r[k] = packed ? first[2 * k] : first[k];
            s[k] = packed ? first[2 * k + 1] : -second[k];
        }

        const T scale = T (1) / T (n);

        for (int32 j = 0; j < n; ++j)
        {
            T sum = r[0] + ((j & 1) != 0 ? -r[m] : r[m]);

            for (int32 k = 1; k < m; ++k)
            {
                const int32 t = (j * k) & (n - 1);
                sum += T (2) * (r[k] * cosTable[t] + s[k] * sinTable[t]);
            }

            out[j] = sum * scale;
        }
    }

    //==================================================================================================

    template <typename T>
    void RealFFT<T>::forwardPart (int32 part, const T* in, T* re, T* im) noexcept
    {
        using S = typename VectorsFor<T>::Type;

        if (size < 32)
        {
            forwardDirect<false> (in, re, im);
            return;
        }

        // The passes alternate between the two work arrays, as in forwardTransform: the first
        // pass writes the first array, middle pass p reads array p mod 2.
        const int32 m = half;
        T* const arrays[2][2] { { bufferA.get(), bufferA.get() + workOffset (1) },
                                { bufferA.get() + workOffset (2), bufferA.get() + workOffset (3) } };

        if (part == 0)
        {
            firstPass<S, false, true> (in, nullptr, arrays[0][0], arrays[0][1], firstTwiddles.get(), m, gap);
        }
        else if (part <= middleCount)
        {
            const int32 pass = part - 1;
            const int32 length = (m / 4) >> (2 * pass);
            const int32 stride = 4 << (2 * pass);
            const auto* w = middleTwiddles.get() + middleOffsets[size_t (pass)];
            T* const* src = arrays[pass % 2];
            T* const* dst = arrays[(pass + 1) % 2];

            if (stride == 4)
                middlePass<S, false, 4> (src[0], src[1], dst[0], dst[1], w, length, stride, gap);
            else
                middlePass<S, false> (src[0], src[1], dst[0], dst[1], w, length, stride, gap);
        }
        else if (part == middleCount + 1)
        {
            const int32 stride = 4 << (2 * middleCount);
            T* const* src = arrays[middleCount % 2];
            T* const* dst = arrays[(middleCount + 1) % 2];

            if (lastRadix == 8)
                lastPass8<S, false, false> (src[0], src[1], dst[0], dst[1], stride, gap);
            else
                lastPass4<S, false, false> (src[0], src[1], dst[0], dst[1], stride, gap);
        }
        else
        {
            T* const* src = arrays[(middleCount + 1) % 2];
            separateSpectra<S, false> (src[0], src[1], re, im, realTwiddles.get(), m);
        }
    }

    template <typename T>
    void RealFFT<T>::inversePart (int32 part, const T* re, const T* im, T* out) noexcept
    {
        using S = typename VectorsFor<T>::Type;

        if (size < 32)
        {
            inverseDirect<false> (re, im, out);
            return;
        }

        // As in inverseTransform: combining writes the first array, the first pass the second,
        // middle pass p reads array (p + 1) mod 2.
        const int32 m = half;
        T* const arrays[2][2] { { bufferA.get(), bufferA.get() + workOffset (1) },
                                { bufferA.get() + workOffset (2), bufferA.get() + workOffset (3) } };

        if (part == 0)
        {
            combineSpectra<S, false> (re, im, arrays[0][0], arrays[0][1], realTwiddles.get(), m);
        }
        else if (part == 1)
        {
            firstPass<S, true, false> (arrays[0][0], arrays[0][1], arrays[1][0], arrays[1][1], firstTwiddles.get(), m, gap);
        }
        else if (part <= middleCount + 1)
        {
            const int32 pass = part - 2;
            const int32 length = (m / 4) >> (2 * pass);
            const int32 stride = 4 << (2 * pass);
            const auto* w = middleTwiddles.get() + middleOffsets[size_t (pass)];
            T* const* src = arrays[(pass + 1) % 2];
            T* const* dst = arrays[pass % 2];

            if (stride == 4)
                middlePass<S, true, 4> (src[0], src[1], dst[0], dst[1], w, length, stride, gap);
            else
                middlePass<S, true> (src[0], src[1], dst[0], dst[1], w, length, stride, gap);
        }
        else
        {
            const int32 stride = 4 << (2 * middleCount);
            T* const* src = arrays[(middleCount + 1) % 2];

            if (lastRadix == 8)
                lastPass8<S, true, true> (src[0], src[1], out, nullptr, stride, gap);
            else
                lastPass4<S, true, true> (src[0], src[1], out, nullptr, stride, gap);
        }
    }

    template <typename T>
    void RealFFT<T>::forward (const T* in, T* re, T* im) noexcept
    {
        forwardTransform<false> (in, re, im);
    }

    template <typename T>
    void RealFFT<T>::forwardPacked (const T* in, T* packed) noexcept
    {
        forwardTransform<true> (in, packed, nullptr);
    }

    template <typename T>
    void RealFFT<T>::inverse (const T* re, const T* im, T* out) noexcept
    {
        inverseTransform<false> (re, im, out);
    }

    template <typename T>
    void RealFFT<T>::inversePacked (const T* packed, T* out) noexcept
    {
        inverseTransform<true> (packed, nullptr, out);
    }

    template class RealFFT<float>;
    template class RealFFT<double>;
}
