#pragma once

#include "dsp/processing/OouraFFTProcessor.h"
#include "framework/core/Types.h"
#include "framework/core/Uncopyable.h"

#include <vector>

namespace Vantor
{
    /** Estimates the fundamental period of one window of N samples from its autocorrelation.

        The autocorrelation r(k) comes from the power spectrum of the window padded to 2N (no
        circular wrap). With head(k) and tail(k), the energies of the first and the last N - k
        samples, D(k) = head(k) + tail(k) - 2 r(k) is the squared difference between the window
        and itself shifted by k. The search begins where r first turns negative (past the main
        lobe around lag 0) and looks at the peaks of r below N/2:
          0  the peak with the highest r / (head + tail);
          1  the peak with the highest squared normalised correlation r^2 / (head tail);
          2  as 1, but the first peak whose normalised correlation exceeds 0.5 is taken at once;
             a later peak up to about five periods further replaces it only when its correlation,
             lowered by 0.1 / d (at least 2 %) for every peak passed, is still higher. This finds
             the true period of a note whose strong harmonics make a shorter lag look clear,
             without jumping to a multiple of the period on the small chance differences
             between equally good peaks;
          3  the first clear dip of the cumulative mean normalised difference (D weighted by a
             polynomial that rises from 1 to 2 across the lags).
        The chosen lag is moved to the bottom of the dip of D it lies in and refined by a parabola
        through D there (method 3: a parabola through the weighted D).
        The frequency is 1 / period in cycles per sample; the clarity, 0 to 1, says how periodic
        the window is.

        A silent window gives lag N/2 (frequency 2 / N) with clarity 0. Methods 0 to 2 give
        frequency 0 with clarity 0 (no pitch) when the correlation turns negative and no peak
        follows before N/2: a tone too low for the window (below 2 fs / N, 21.5 Hz for 4096
        samples at 44.1 kHz). A window holding a NaN spreads it through the whole transform; the
        search stops at the first NaN lag, and the result stays finite (no pitch for methods 0
        to 2, lag 1 for method 3).

        Every buffer and the transform's tables are allocated at construction; detect allocates
        nothing. One object serves one thread at a time. */
    template <typename T>
    class PitchDetector : private Uncopyable
    {
    public:
        struct Result
        {
            double frequency = 0.0;   // cycles per sample
            double clarity = 0.0;     // 0 to 1
        };

        enum Method : int32
        {
            bestPeak = 0,
            bestNormalisedPeak = 1,
            firstClearPeak = 2,
            cumulativeMeanDifference = 3
        };

        /** windowSize: a power of two of at least 2. The sample rate is kept for the owner; the
            detection works in cycles per sample. */
        PitchDetector (int32 windowSize, float sampleRate);

        /** The estimate of the windowSize samples at window (oldest first). */
        void detect (const T* window, int32 method, Result* out) noexcept;

        int32 getWindowSize() const noexcept    { return windowSize; }
        float getSampleRate() const noexcept    { return sampleRate; }

    private:
        int32 chooseLagByPeaks (int32 method, int32 startLag) noexcept;
        int32 checkLaterPeaks (int32 lag, double bestS, double bestT) noexcept;
        void detectByDifference (Result* out) noexcept;

        OouraFFTProcessor fft;
        float sampleRate;
        int32 windowSize;
        std::vector<double> work;        // 4N: r(k) in [0, 2N + 2), method 3's curves above it
        std::vector<double> headEnergy;  // lags 0 to N/2 + 1
        std::vector<double> tailEnergy;
    };

    extern template class PitchDetector<double>;
}
