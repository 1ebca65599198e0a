#pragma once

#include "framework/core/Types.h"

#include <cmath>
#include <limits>

namespace Vantor
{
    /** One second-order (or first-order) section designed directly in the digital domain by
        Vicanek's matched method: the poles are the analog prototype's poles mapped exactly
        (z = e^(sT)), and the numerator is chosen so that the digital magnitude equals the analog
        one at DC, at the centre frequency and at Nyquist. Unlike the bilinear transform this does
        not warp the response towards Nyquist, so tone controls near the top of the band keep their
        shape.

        A plain record: owners fill the fields, call design whenever a frequency, Q, gain, type or
        the sample rate changes, and run the section per sample. The recursion is
        y = b0 x + b1 x1 + b2 x2 - a1 y1 - a2 y2 (the leading denominator coefficient is 1), and the
        output mixes the input and y by mix. */
    template <typename T>
    struct VicanekFilter
    {
        enum Type : int32
        {
            lowPass = 0,
            highPass = 1,
            bandPass = 2,              // peak gain 1 at the centre frequency
            peaking = 3,               // gain at the centre frequency
            peakingConstantQ = 4,      // as peaking, Q scaled by the gain so the bandwidth holds
            highShelf = 5,             // first order: 1 at DC towards gain at Nyquist
            lowShelf = 6               // first order: gain at DC towards 1 at Nyquist
        };

        float sampleRate = 44100.0f;
        float frequency = 1000.0f;
        float q = 0.7071068f;
        float gain = 1.0f;             // linear; types 3 to 6 only
        float outputGain = 1.0f;       // multiplies the whole numerator
        float mix = 1.0f;              // 1: filtered signal alone, 0: input alone
        double reserved = 1.0;         // kept for the record's layout; nothing reads it
        double a1 = 0.0, a2 = 0.0;
        double b0 = 0.0, b1 = 0.0, b2 = 0.0;
        int32 type = peaking;
        bool variant = false;          // no alternative formulas: types 0 to 2 ignore it
        double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;

        /** Computes a1, a2, b0, b1, b2 from the other fields and returns outputGain. The state is
            left as it is. A frequency above 0.7 of the sample rate is designed at 0.7 of it; any
            type above 6 keeps (and rescales by outputGain) the stored numerator. Controls the
            method cannot design (a frequency, Q or gain of 0 or below, a NaN Q or gain, or a
            frequency so low that the matching loses all precision) would give coefficients that
            are not finite or poles outside the unit circle; the previous coefficients then stay,
            so the section never turns a finite input into NaN or a growing output. */
        static double design (VicanekFilter& filter) noexcept;

        double design() noexcept                 { return design (*this); }

        /** One sample through the section and the mix, in double. A decaying output that reaches
            the subnormal range becomes 0: rounding would otherwise keep the recursion cycling
            among subnormal values for good, each sample on the slow path when flush-to-zero is
            off. */
        double processSample (double x) noexcept
        {
            const double y = flushSubnormal (((b0 * x + b1 * x1) + b2 * x2) - a1 * y1 - a2 * y2);
            y2 = y1;
            y1 = y;
            x2 = x1;
            x1 = x;
            return (1.0 - double (mix)) * x + double (mix) * y;
        }

        /** For float samples the dry part is formed in float, the wet part and the sum in double. */
        float processSample (float x) noexcept
        {
            const double xd = x;
            const double y = flushSubnormal (((b0 * xd + b1 * x1) + b2 * x2) - a1 * y1 - a2 * y2);
            y2 = y1;
            y1 = y;
            x2 = x1;
            x1 = xd;
            return float (double ((1.0f - mix) * x) + double (mix) * y);
        }

        /** n <= 0 returns at once; in and out may be the same buffer. */
        void processBlock (const double* in, double* out, int32 n) noexcept
        {
            for (int32 i = 0; i < n; ++i)
                out[i] = processSample (in[i]);
        }

        void processBlock (const float* in, float* out, int32 n) noexcept
        {
            for (int32 i = 0; i < n; ++i)
                out[i] = processSample (in[i]);
        }

        static double flushSubnormal (double value) noexcept
        {
            return std::abs (value) < std::numeric_limits<double>::min() ? 0.0 : value;
        }

        /** The owners' reset: clears the last two inputs and outputs. */
        void reset() noexcept
        {
            x1 = x2 = y1 = y2 = 0.0;
        }
    };

    extern template struct VicanekFilter<double>;
}
