/*
 * Divides the source's magnitude spectrum by the grid's and gives the quotient a minimum phase,
 * derived through the real cepstrum. divideMinimumPhase prepares the quotient,
 * minimumPhaseFromMagnitude turns it into a complex spectrum, and an inverse FFT yields the
 * samples. The output is zeroed at the start, so each early return leaves silence.
 */
#include "dsp/cabinet/MinimumPhaseDivision.h"

#include "dsp/processing/OouraFFTProcessor.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace Vantor
{
    namespace
    {
        /** Floor of a grid bin that is zero under a non-zero source bin, below the grid's peak. */
        constexpr float gridFloorDb = 192.0f;

        bool allFinite (const float* values, int64 count) noexcept
        {
            for (int64 i = 0; i < count; ++i)
                if (! std::isfinite (values[i]))
                    return false;
            return true;
        }
    }

    void minimumPhaseFromMagnitude (float* out, const float* ratio, int32 n, float rangeDb)
    {
        const int32 values = n + 2;
        const int32 bins = n / 2 + 1;

        for (int32 k = 0; k < bins; ++k)
        {
            out[2 * k] = std::sqrt (ratio[2 * k] * ratio[2 * k] + ratio[2 * k + 1] * ratio[2 * k + 1]);
            out[2 * k + 1] = 0.0f;
        }

        float peak = 0.0f, total = 0.0f;

        for (int32 i = 0; i < values; ++i)
        {
            peak = std::max (peak, out[i]);
            // std::max keeps the old peak when the new value is NaN, so a NaN shows up only in the
            // total. The zero imaginary slots add nothing to it.
            total += out[i];
        }

        // Nothing to shape: the logarithm below would have no floor.
        if (! (peak > 0.0f) || ! std::isfinite (peak) || ! std::isfinite (total))
        {
            std::fill (out, out + values, 0.0f);
            return;
        }

        // Peak level minus rangeDb, turned back into an amplitude: a peak of 1 and a range of 192
        // dB give about 2.5e-10. It keeps the logarithm of empty bins finite.
        const float floor = std::pow (10.0f, (20.0f * std::log10 (peak) - rangeDb) * 0.05f);

        for (int32 k = 0; k < bins; ++k)
            out[2 * k] = std::max (out[2 * k], floor);

        // Must follow the floor loop, which would otherwise see the replaced DC. With n = 8 and
        // five magnitudes of 1, this gives 5 / 10 = 0.5.
        out[0] = total / float (values);
        out[1] = 0.0f;

        for (int32 k = 0; k < bins; ++k)
        {
            const float magnitude = out[2 * k];
            out[2 * k] = std::log (magnitude);
            // Zero for a positive magnitude, so the log spectrum is real and its inverse is an
            // even sequence.
            out[2 * k + 1] = std::atan2 (0.0f, magnitude);
        }

        // The real cepstrum, folded: the even part's transform is the log magnitude, the odd part
        // made of the upper half negated gives the minimum phase as imaginary part.
        OouraFFTProcessor fft (n);
        fft.inverseInPlace (out);

        // Sample n/2 is its own mirror image and has no place in an odd sequence. For n = 8,
        // sample 4 is cleared and 5 to 7 change sign; sample 0 stays and adds only a constant real
        // part.
        out[n / 2] = 0.0f;
        for (int32 j = n / 2 + 1; j < n; ++j)
            out[j] = -out[j];

        fft.forwardInPlace (out);

        float sum = 0.0f;

        for (int32 k = 1; k < bins; ++k)
        {
            const float e = std::exp (out[2 * k]);
            const float phase = out[2 * k + 1];
            // The unfloored ratio supplies the magnitude, so a zero bin stays zero; the floor
            // influences only the phase.
            out[2 * k] = std::cos (phase) * e * ratio[2 * k];
            out[2 * k + 1] = std::sin (phase) * e * ratio[2 * k];
            sum += e;
        }

        // The real part is the same constant in each bin, so e is too. For n = 8 the sum is 4e and
        // the scale 1/e, which cancels e and leaves the ratio's magnitude.
        const float scale = float (n / 2) / sum;

        for (int32 i = 0; i < values; ++i)
            out[i] *= scale;

        // The bin loop started at 1, so these two still hold transform values.
        out[0] = 0.0f;
        out[1] = 0.0f;
    }

    void divideMinimumPhase (float* out, const float* gridResponse, const float* source, int32 n)
    {
        const int32 values = n + 2;
        const int32 bins = n / 2 + 1;

        std::fill (out, out + n, 0.0f);

        if (! allFinite (gridResponse, n) || ! allFinite (source, n))
            return;

        std::vector<float> a (size_t (2 * n + 2), 0.0f), b (size_t (2 * n + 2), 0.0f);
        std::vector<float> ratio (size_t (2 * n + 2), 0.0f), h (size_t (2 * n + 2), 0.0f);
        OouraFFTProcessor fft (n);

        fft.forward (gridResponse, a.data());
        fft.forward (source, b.data());

        float gridPeak = 0.0f;

        for (int32 k = 0; k < bins; ++k)
        {
            a[size_t (2 * k)] = std::sqrt (a[size_t (2 * k)] * a[size_t (2 * k)] + a[size_t (2 * k + 1)] * a[size_t (2 * k + 1)]);
            b[size_t (2 * k)] = std::sqrt (b[size_t (2 * k)] * b[size_t (2 * k)] + b[size_t (2 * k + 1)] * b[size_t (2 * k + 1)]);
            a[size_t (2 * k + 1)] = 0.0f;
            b[size_t (2 * k + 1)] = 0.0f;
            gridPeak = std::max (gridPeak, a[size_t (2 * k)]);
        }

        // Finite samples can still overflow in the transform, so the peak is checked as well.
        if (! (gridPeak > 0.0f) || ! std::isfinite (gridPeak))
            return;

        const float gridFloor = gridPeak * std::pow (10.0f, -gridFloorDb * 0.05f);

        for (int32 k = 0; k < bins; ++k)
        {
            const float numerator = b[size_t (2 * k)];
            const float denominator = a[size_t (2 * k)];

            // Testing the source first keeps empty bins at exactly zero. With a grid peak of 1, a
            // source bin of 0.5 over a grid bin of 0 gives about 2e9 instead of infinity.
            if (numerator == 0.0f)
                ratio[size_t (2 * k)] = 0.0f;
            else
                ratio[size_t (2 * k)] = numerator / std::max (denominator, gridFloor);
        }

        minimumPhaseFromMagnitude (h.data(), ratio.data(), n, 192.0f);

        if (! allFinite (h.data(), values))
            return;

        fft.inverse (out, h.data());
    }
}
