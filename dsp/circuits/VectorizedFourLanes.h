#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

#if defined (__SSE2__) || defined (_M_X64) || (defined (_M_IX86_FP) && _M_IX86_FP >= 2)
 #define VANTOR_FOUR_LANES_SSE2 1
 #include <emmintrin.h>
#else
 #define VANTOR_FOUR_LANES_SSE2 0
#endif

namespace Vantor
{
    /** Four single-precision values, one per lane, as the four-lane circuit stages keep them:
        16-byte aligned so that a vector unit loads them in one instruction. */
    struct alignas (16) FourLaneFloats
    {
        float lane[4];

        float operator[] (int i) const noexcept     { return lane[i]; }
        float& operator[] (int i) noexcept          { return lane[i]; }

        static constexpr FourLaneFloats broadcast (float v) noexcept     { return { { v, v, v, v } }; }
    };

    //==============================================================================
    /** The operations the four-lane circuit code computes with, in two forms with the same
        interface and bit-identical results: SIMDFourLanes (one SSE2 register) and
        ScalarFourLanes (a plain loop over the lanes, the fallback where SSE2 is missing and the
        reference the vector form is checked against). Every operation is an IEEE single-precision
        operation per lane, rounded the same way in both forms; min and max keep the vector unit's
        rule (the second operand wins when either is NaN), and conversions to integers saturate to
        INT_MIN as the vector unit does, so NaNs travel the same path in both.

        Branches become lane masks: a comparison yields a Mask (all bits set where true) and
        select (mask, a, b) picks per lane. */
    struct ScalarFourLanes
    {
        float v[4];

        struct Mask
        {
            bool m[4];

            friend Mask operator& (Mask a, Mask b) noexcept     { return { { a.m[0] && b.m[0], a.m[1] && b.m[1], a.m[2] && b.m[2], a.m[3] && b.m[3] } }; }
            friend Mask operator| (Mask a, Mask b) noexcept     { return { { a.m[0] || b.m[0], a.m[1] || b.m[1], a.m[2] || b.m[2], a.m[3] || b.m[3] } }; }

            /** True when every lane is set. */
            bool all() const noexcept                           { return m[0] && m[1] && m[2] && m[3]; }
        };

        static ScalarFourLanes load (const FourLaneFloats& f) noexcept  { return { { f.lane[0], f.lane[1], f.lane[2], f.lane[3] } }; }
        void store (FourLaneFloats& f) const noexcept                   { for (int i = 0; i < 4; ++i) f.lane[i] = v[i]; }
        static ScalarFourLanes broadcast (float x) noexcept             { return { { x, x, x, x } }; }

        template <typename Op>
        static ScalarFourLanes map (ScalarFourLanes a, ScalarFourLanes b, Op op) noexcept
        {
            return { { op (a.v[0], b.v[0]), op (a.v[1], b.v[1]), op (a.v[2], b.v[2]), op (a.v[3], b.v[3]) } };
        }

        template <typename Op>
        static Mask compare (ScalarFourLanes a, ScalarFourLanes b, Op op) noexcept
        {
            return { { op (a.v[0], b.v[0]), op (a.v[1], b.v[1]), op (a.v[2], b.v[2]), op (a.v[3], b.v[3]) } };
        }

        friend ScalarFourLanes operator+ (ScalarFourLanes a, ScalarFourLanes b) noexcept { return map (a, b, [] (float x, float y) { return x + y; }); }
        friend ScalarFourLanes operator- (ScalarFourLanes a, ScalarFourLanes b) noexcept { return map (a, b, [] (float x, float y) { return x - y; }); }
        friend ScalarFourLanes operator* (ScalarFourLanes a, ScalarFourLanes b) noexcept { return map (a, b, [] (float x, float y) { return x * y; }); }
        friend ScalarFourLanes operator/ (ScalarFourLanes a, ScalarFourLanes b) noexcept { return map (a, b, [] (float x, float y) { return x / y; }); }
        friend ScalarFourLanes operator- (ScalarFourLanes a) noexcept                    { return { { -a.v[0], -a.v[1], -a.v[2], -a.v[3] } }; }

        friend Mask operator<  (ScalarFourLanes a, ScalarFourLanes b) noexcept  { return compare (a, b, [] (float x, float y) { return x < y; }); }
        friend Mask operator<= (ScalarFourLanes a, ScalarFourLanes b) noexcept  { return compare (a, b, [] (float x, float y) { return x <= y; }); }
        friend Mask operator>  (ScalarFourLanes a, ScalarFourLanes b) noexcept  { return compare (a, b, [] (float x, float y) { return x > y; }); }
        friend Mask operator>= (ScalarFourLanes a, ScalarFourLanes b) noexcept  { return compare (a, b, [] (float x, float y) { return x >= y; }); }

        /** a < b ? a : b per lane (b where either is NaN). */
        static ScalarFourLanes min (ScalarFourLanes a, ScalarFourLanes b) noexcept { return map (a, b, [] (float x, float y) { return x < y ? x : y; }); }

        /** a > b ? a : b per lane (b where either is NaN). */
        static ScalarFourLanes max (ScalarFourLanes a, ScalarFourLanes b) noexcept { return map (a, b, [] (float x, float y) { return x > y ? x : y; }); }

        static ScalarFourLanes sqrt (ScalarFourLanes a) noexcept
        {
            ScalarFourLanes r;
            for (int i = 0; i < 4; ++i)
                r.v[i] = std::sqrt (a.v[i]);
            return r;
        }

        static ScalarFourLanes abs (ScalarFourLanes a) noexcept
        {
            ScalarFourLanes r;
            for (int i = 0; i < 4; ++i)
                r.v[i] = std::bit_cast<float> (std::bit_cast<std::uint32_t> (a.v[i]) & 0x7fffffffu);
            return r;
        }

        static ScalarFourLanes select (Mask m, ScalarFourLanes a, ScalarFourLanes b) noexcept
        {
            return { { m.m[0] ? a.v[0] : b.v[0], m.m[1] ? a.v[1] : b.v[1], m.m[2] ? a.v[2] : b.v[2], m.m[3] ? a.v[3] : b.v[3] } };
        }

        /** Rounds toward zero to an integer-valued float; NaN and values beyond the int32 range
            give -2^31, as the vector unit's truncating conversion does. */
        static ScalarFourLanes truncate (ScalarFourLanes a) noexcept
        {
            ScalarFourLanes r;
            for (int i = 0; i < 4; ++i)
                r.v[i] = float (truncateToInt (a.v[i]));
            return r;
        }

        /** 2^n for integer-valued n, built in the exponent field (no range check: n outside
            -126 to 127 wraps into the sign and exponent bits as it does in the vector form). */
        static ScalarFourLanes powerOfTwo (ScalarFourLanes n) noexcept
        {
            ScalarFourLanes r;
            for (int i = 0; i < 4; ++i)
                r.v[i] = std::bit_cast<float> ((std::uint32_t (truncateToInt (n.v[i])) + 127u) << 23);
            return r;
        }

    private:
        static std::int32_t truncateToInt (float x) noexcept
        {
            return (x > -2147483648.0f && x < 2147483648.0f) ? std::int32_t (x) : std::int32_t (INT32_MIN);
        }
    };

#if VANTOR_FOUR_LANES_SSE2
    /** The SSE2 form of ScalarFourLanes (see there). */
    struct SIMDFourLanes
    {
        __m128 v;

        struct Mask
        {
            __m128 m;

            friend Mask operator& (Mask a, Mask b) noexcept     { return { _mm_and_ps (a.m, b.m) }; }
            friend Mask operator| (Mask a, Mask b) noexcept     { return { _mm_or_ps (a.m, b.m) }; }
            bool all() const noexcept                           { return _mm_movemask_ps (m) == 0xf; }
        };

        static SIMDFourLanes load (const FourLaneFloats& f) noexcept    { return { _mm_load_ps (f.lane) }; }
        void store (FourLaneFloats& f) const noexcept                   { _mm_store_ps (f.lane, v); }
        static SIMDFourLanes broadcast (float x) noexcept               { return { _mm_set1_ps (x) }; }

        friend SIMDFourLanes operator+ (SIMDFourLanes a, SIMDFourLanes b) noexcept  { return { _mm_add_ps (a.v, b.v) }; }
        friend SIMDFourLanes operator- (SIMDFourLanes a, SIMDFourLanes b) noexcept  { return { _mm_sub_ps (a.v, b.v) }; }
        friend SIMDFourLanes operator* (SIMDFourLanes a, SIMDFourLanes b) noexcept  { return { _mm_mul_ps (a.v, b.v) }; }
        friend SIMDFourLanes operator/ (SIMDFourLanes a, SIMDFourLanes b) noexcept  { return { _mm_div_ps (a.v, b.v) }; }
        friend SIMDFourLanes operator- (SIMDFourLanes a) noexcept                   { return { _mm_xor_ps (a.v, _mm_set1_ps (-0.0f)) }; }

        friend Mask operator<  (SIMDFourLanes a, SIMDFourLanes b) noexcept  { return { _mm_cmplt_ps (a.v, b.v) }; }
        friend Mask operator<= (SIMDFourLanes a, SIMDFourLanes b) noexcept  { return { _mm_cmple_ps (a.v, b.v) }; }
        friend Mask operator>  (SIMDFourLanes a, SIMDFourLanes b) noexcept  { return { _mm_cmpgt_ps (a.v, b.v) }; }
        friend Mask operator>= (SIMDFourLanes a, SIMDFourLanes b) noexcept  { return { _mm_cmpge_ps (a.v, b.v) }; }

        static SIMDFourLanes min (SIMDFourLanes a, SIMDFourLanes b) noexcept    { return { _mm_min_ps (a.v, b.v) }; }
        static SIMDFourLanes max (SIMDFourLanes a, SIMDFourLanes b) noexcept    { return { _mm_max_ps (a.v, b.v) }; }
        static SIMDFourLanes sqrt (SIMDFourLanes a) noexcept                    { return { _mm_sqrt_ps (a.v) }; }
        static SIMDFourLanes abs (SIMDFourLanes a) noexcept                     { return { _mm_andnot_ps (_mm_set1_ps (-0.0f), a.v) }; }

        static SIMDFourLanes select (Mask m, SIMDFourLanes a, SIMDFourLanes b) noexcept
        {
            return { _mm_or_ps (_mm_and_ps (m.m, a.v), _mm_andnot_ps (m.m, b.v)) };
        }

        static SIMDFourLanes truncate (SIMDFourLanes a) noexcept    { return { _mm_cvtepi32_ps (_mm_cvttps_epi32 (a.v)) }; }

        static SIMDFourLanes powerOfTwo (SIMDFourLanes n) noexcept
        {
            const __m128i biased = _mm_add_epi32 (_mm_cvttps_epi32 (n.v), _mm_set1_epi32 (127));
            return { _mm_castsi128_ps (_mm_slli_epi32 (biased, 23)) };
        }
    };

    /** What the four-lane stages compute with on this machine. */
    using NativeFourLanes = SIMDFourLanes;
#else
    using NativeFourLanes = ScalarFourLanes;
#endif

    //==============================================================================
    /** The exponential of the four-lane diode laws, per lane in single precision: the argument
        is clamped to +-88.376259 (NaN passes through), n = floor (a log2 e + 0.5), the reduced
        argument r = a - n ln 2 in two parts, a degree-5 polynomial in r, and 2^n formed in the
        exponent field. Within about 1.2e-7 relative of the exact value where 2^n is a normal
        number (a above about -87.3); below that the result is not a faithful exponential. */
    template <typename Lanes>
    inline Lanes fourLaneExp (Lanes a) noexcept
    {
        const Lanes one = Lanes::broadcast (1.0f);

        // Clamp with the bound as the first operand, so that a NaN argument comes through.
        a = Lanes::min (Lanes::broadcast (88.376259f), a);
        a = Lanes::max (Lanes::broadcast (-88.376259f), a);

        const Lanes scaled = a * Lanes::broadcast (1.4426950f) + Lanes::broadcast (0.5f);
        const Lanes truncated = Lanes::truncate (scaled);
        const Lanes n = truncated - Lanes::select (truncated > scaled, one, Lanes::broadcast (0.0f));

        Lanes r = a - n * Lanes::broadcast (0.693359375f);
        r = r - n * Lanes::broadcast (-2.1219444e-4f);

        Lanes p = Lanes::broadcast (1.9875691e-4f);
        p = p * r + Lanes::broadcast (1.3981999e-3f);
        p = p * r + Lanes::broadcast (8.3334520e-3f);
        p = p * r + Lanes::broadcast (4.1665796e-2f);
        p = p * r + Lanes::broadcast (1.6666666e-1f);
        p = p * r + Lanes::broadcast (0.5f);

        const Lanes e = p * (r * r) + r + one;
        return e * Lanes::powerOfTwo (n);
    }
}
