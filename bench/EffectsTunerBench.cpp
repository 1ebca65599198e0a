// Cost of the guitar tuner at 48 kHz with blocks of 64 samples: one analysis (the 8192-point
// transform pair and the scans over a 4096-sample window), and the blocks the audio thread runs,
// on average and at worst (a block that completes a window runs one analysis). Counters in
// microseconds and in percent of the 1333 us that a 64-sample block lasts at 48 kHz.

#include "dsp/effects/GuitarTuner.h"
#include "dsp/effects/PitchDetector.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>
#include <vector>

using namespace Vantor;

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int32 blockSize = 64;
    constexpr double blockPeriodUs = 1e6 * blockSize / sampleRate;

    /** An open A string: harmonics decaying faster the higher they are. */
    std::vector<double> plucked (size_t length)
    {
        std::vector<double> x (length, 0.0);

        for (int k = 1; k <= 30; ++k)
        {
            const double amplitude = 0.5 * std::sin (std::numbers::pi * k * 0.2) / (k * k);

            for (size_t i = 0; i < length; ++i)
            {
                const double t = double (i) / sampleRate;
                x[i] += amplitude * std::exp (-(1.0 + 0.5 * k) * t) * std::sin (2.0 * std::numbers::pi * k * 110.0 * t);
            }
        }

        return x;
    }

    void tunerAnalysis (benchmark::State& state)
    {
        PitchDetector<double> detector (GuitarTuner::windowSize, float (sampleRate));
        const auto window = plucked (size_t (GuitarTuner::windowSize));
        PitchDetector<double>::Result result;

        for (auto _ : state)
        {
            detector.detect (window.data(), PitchDetector<double>::firstClearPeak, &result);
            benchmark::DoNotOptimize (result);
        }

        state.counters["us"] = benchmark::Counter (double (state.iterations()) * 1e-6, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
        state.counters["pct_of_block"] = benchmark::Counter (double (state.iterations()) * 1e-6 * blockPeriodUs / 100.0,
                                                             benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    }

    /** Every block timed on its own: the mean is the average load; one block in 16 carries an
        analysis; the maximum includes whatever the scheduler adds, the 99.9th percentile is the
        slow end of the analysis blocks. */
    void tunerBlocks (benchmark::State& state)
    {
        GuitarTuner tuner ("Guitar Tuner", 44100.0f);
        tuner.setSampleRate (float (sampleRate));
        tuner.setBlockSize (blockSize);
        const auto input = plucked (size_t (sampleRate));
        std::vector<double> out (blockSize);
        std::vector<double> times;
        times.reserve (1 << 20);
        size_t position = 0;
        double worst = 0.0, total = 0.0;

        for (auto _ : state)
        {
            if (position + blockSize > input.size())
                position = 0;

            const auto start = std::chrono::steady_clock::now();
            tuner.processMonoToMono (input.data() + position, out.data(), blockSize);
            const auto end = std::chrono::steady_clock::now();

            benchmark::DoNotOptimize (out.data());
            const double seconds = std::chrono::duration<double> (end - start).count();
            state.SetIterationTime (seconds);
            worst = std::max (worst, seconds);
            total += seconds;
            position += blockSize;

            if (times.size() < times.capacity())
                times.push_back (seconds);
        }

        std::sort (times.begin(), times.end());
        const double mean = total / double (std::max<int64_t> (state.iterations(), 1));
        const auto percentile = [&] (double p) { return times.empty() ? 0.0 : times[std::min (times.size() - 1, size_t (double (times.size()) * p))]; };
        const double p999 = percentile (0.999);
        // One block in 16 analyses: the middle of the slowest sixteenth is a typical analysis block.
        const double analysisBlock = percentile (1.0 - 1.0 / 32.0);
        state.counters["avg_us"] = mean * 1e6;
        state.counters["avg_core_pct"] = mean * 1e6 / blockPeriodUs * 100.0;
        state.counters["analysis_block_us"] = analysisBlock * 1e6;
        state.counters["max_us"] = worst * 1e6;
        state.counters["p999_us"] = p999 * 1e6;
        state.counters["p999_pct_of_block"] = p999 * 1e6 / blockPeriodUs * 100.0;
    }
}

BENCHMARK (tunerAnalysis);
BENCHMARK (tunerBlocks)->UseManualTime()->Iterations (200000);
