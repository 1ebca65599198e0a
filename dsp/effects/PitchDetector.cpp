#include "dsp/effects/PitchDetector.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Vantor
{
    namespace
    {
        constexpr double minimumLaterPeakPenalty = 0.02;

        /** Vertex of the parabola through (-1, below), (0, centre), (1, above): the offset from the
            centre, kept only while it stays within one lag (else 0), and the value there. */
        struct Vertex
        {
            double offset;
            double value;
        };

        Vertex parabolaVertex (double below, double centre, double above) noexcept
        {
            const double a = (above - below) / 4.0;
            const double b = (below + above) / 2.0 - centre;

            if (std::abs (a) < std::abs (b))
            {
                const double offset = -a / b;
                return { offset, centre + a * offset };
            }

            return { 0.0, centre };
        }
    }

    template <typename T>
    PitchDetector<T>::PitchDetector (int32 size, float fs)
        : fft (2 * size),
          sampleRate (fs),
          windowSize (size),
          work (size_t (4 * size + 8), 0.0),
          headEnergy (size_t (size / 2 + 2), 0.0),
          tailEnergy (size_t (size / 2 + 2), 0.0)
    {
    }

    template <typename T>
    void PitchDetector<T>::detect (const T* window, int32 method, Result* out) noexcept
    {
        const int32 n = windowSize;
        const int32 half = n / 2;
        double* r = work.data();

        // Autocorrelation: the power spectrum of the window padded with n zeros, transformed back.
        for (int32 i = 0; i < n; ++i)
            r[i] = double (window[i]);

        std::fill (r + n, r + 2 * n + 2, 0.0);
        fft.forwardInPlace (r);

        for (int32 bin = 0; bin <= n; ++bin)
        {
            const double re = r[2 * bin], im = r[2 * bin + 1];
            r[2 * bin] = re * re + im * im;
            r[2 * bin + 1] = 0.0;
        }

        fft.inverseInPlace (r);

        // Energies of the first and of the last n - k samples, by running sums off the total.
        double energy = 0.0;

        for (int32 i = 0; i < n; ++i)
            energy += double (window[i]) * double (window[i]);

        double fromEnd = 0.0, fromStart = 0.0;

        for (int32 k = 0; k <= half + 1; ++k)
        {
            headEnergy[size_t (k)] = energy - fromEnd;
            tailEnergy[size_t (k)] = energy - fromStart;
            const double last = k < n ? double (window[n - 1 - k]) : 0.0;
            const double first = k < n ? double (window[k]) : 0.0;
            fromEnd += last * last;
            fromStart += first * first;
        }

        if (method == cumulativeMeanDifference)
        {
            detectByDifference (out);
            return;
        }

        // Past the main lobe: the first negative lag (a NaN stops there too).
        int32 startLag = 1;

        while (startLag < half && r[startLag] >= 0.0)
            ++startLag;

        int32 lag = chooseLagByPeaks (method, startLag);

        // The correlation fell below 0 (or hit a NaN) and rose to no peak before half the window:
        // the period is longer than the window can show (a tone below 2 fs / N). No pitch, rather
        // than sliding down the dip of D to lag 1, which would read as the sample rate itself.
        if (lag == startLag && startLag < half)
        {
            out->frequency = 0.0;
            out->clarity = 0.0;
            return;
        }

        const auto difference = [&] (int32 k)
        {
            return headEnergy[size_t (k)] + tailEnergy[size_t (k)] - 2.0 * r[k];
        };

        // r(k) sums fewer products as k grows, so its peaks lean towards shorter lags: by about
        // period^2 / (4 pi^2 (N - k)) lags, two at the low E string at 44.1 kHz and twelve at
        // 96 kHz, beyond the reach of a parabola. D has no such slope at its minimum, so the lag
        // first moves to the bottom of the dip of D it lies in.
        while (lag > 1 && difference (lag - 1) < difference (lag))
            --lag;

        while (lag < half && difference (lag + 1) < difference (lag))
            ++lag;

        const Vertex vertex = parabolaVertex (difference (lag - 1), difference (lag), difference (lag + 1));
        const double total = headEnergy[size_t (lag)] + tailEnergy[size_t (lag)];
        const double clarity = total >= double (std::numeric_limits<float>::min()) ? 1.0 - vertex.value / total : 0.0;

        out->frequency = 1.0 / (double (lag) + vertex.offset);
        out->clarity = std::isnan (clarity) ? 0.0 : std::clamp (clarity, 0.0, 1.0);
    }

    template <typename T>
    int32 PitchDetector<T>::chooseLagByPeaks (int32 method, int32 startLag) noexcept
    {
        const double* r = work.data();
        const int32 half = windowSize / 2;
        double bestS = 0.0, bestT = 1.0;
        int32 lag = startLag;

        for (int32 k = startLag; k < half;)
        {
            if (! (r[k] > 0.0 && r[k] > r[k - 1] && r[k] >= r[k + 1]))
            {
                ++k;
                continue;
            }

            const double q = (r[k + 1] - r[k - 1]) / 4.0;
            const double p = (r[k - 1] + r[k + 1]) / 2.0 - r[k];
            const double peak = r[k] - q * q / p;
            double s, t;

            if (method == bestPeak)
            {
                s = peak;
                t = headEnergy[size_t (k)] + tailEnergy[size_t (k)];
            }
            else
            {
                s = peak * peak;
                t = headEnergy[size_t (k)] * tailEnergy[size_t (k)];
            }

            if (bestT * s > bestS * t)
            {
                bestS = s;
                bestT = t;
                lag = k;

                if (method == firstClearPeak && s > 0.25 * t)
                    return checkLaterPeaks (lag, s, t);
            }

            k += 2;
        }

        return lag;
    }

    template <typename T>
    int32 PitchDetector<T>::checkLaterPeaks (int32 lag, double bestS, double bestT) noexcept
    {
        const double* r = work.data();
        const double step = 0.1 / double (lag);
        const int32 end = std::min (windowSize / 2, lag + 2 + int32 (0.5 / step));

        // Every whole multiple of a period repeats as well as the period itself; their measured
        // correlations differ only by the error of the parabolic peak values, up to a few tenths
        // of a percent for harmonic-rich tones. A weight step of 0.1 / d alone is smaller than that
        // for periods above 50 samples, and the multiples would win by chance (a D string read as
        // the A sharp an octave and a fifth below). The step is therefore never below 2 %.
        const double penalty = std::max (step, minimumLaterPeakPenalty);
        double weight = 1.0;

        for (int32 k = lag + 2; k < end;)
        {
            if (! (r[k] > 0.0 && r[k] > r[k - 1] && r[k] >= r[k + 1]))
            {
                ++k;
                continue;
            }

            weight -= penalty;
            const double q = (r[k + 1] - r[k - 1]) / 4.0;
            const double p = (r[k - 1] + r[k + 1]) / 2.0 - r[k];
            const double weighted = (r[k] - q * q / p) * weight;
            const double s = weighted * weighted;
            const double t = headEnergy[size_t (k)] * tailEnergy[size_t (k)];

            if (bestT * s > bestS * t)
            {
                bestS = s;
                bestT = t;
                lag = k;
            }

            k += 2;
        }

        return lag;
    }

    template <typename T>
    void PitchDetector<T>::detectByDifference (Result* out) noexcept
    {
        const int32 n = windowSize;
        const int32 half = n / 2;
        const double* r = work.data();
        double* weighted = work.data() + 2 * n + 2;
        double* normalised = weighted + half + 2;
        int32 lag = 1;
        double best = 1.0;
        double offset = 0.0;

        if (n >= 4)
        {
            // Single-precision constants of the weighting polynomial, 1 at lag 0 and 2 at n/2.
            const double c3 = double (0.4624f), c2 = double (-0.0152f), c1 = double (0.5528f);
            const int32 lags = std::max (half, int32 (2));
            double tau = 0.0, sum = 0.0;

            weighted[0] = headEnergy[0] + tailEnergy[0] - 2.0 * r[0];

            for (int32 k = 1; k < lags; ++k)
            {
                tau += 1.0 / double (half);
                const double g = ((c3 * tau + c2) * tau + c1) * tau + 1.0;
                weighted[k] = (headEnergy[size_t (k)] + tailEnergy[size_t (k)] - 2.0 * r[k]) * g;
                sum += weighted[k];
                normalised[k] = weighted[k] * double (k) / sum;
            }

            normalised[0] = 1.0;
            int32 end = half - 1;

            for (int32 j = 1; j < end;)
            {
                if (! (normalised[j - 1] > normalised[j] && normalised[j + 1] >= normalised[j]))
                {
                    ++j;
                    continue;
                }

                const double q = (normalised[j + 1] - normalised[j - 1]) / 4.0;
                const double p = (normalised[j - 1] + normalised[j + 1]) / 2.0 - normalised[j];
                const double v = normalised[j] - q * q / p;

                if (v < best)
                {
                    best = v;
                    lag = j;

                    if (v < double (0.1f))
                        end = std::min (end, j + 1 + j / 5);
                }

                j += 2;
            }

            if (lag + 1 < lags)
                offset = parabolaVertex (weighted[lag - 1], weighted[lag], weighted[lag + 1]).offset;
        }

        const double clarity = 1.0 - best;
        out->frequency = 1.0 / (double (lag) + offset);
        out->clarity = std::isnan (clarity) ? 0.0 : std::clamp (clarity, 0.0, 1.0);
    }

    template class PitchDetector<double>;
}
