// Cost of the pedals at the oversampled rate of a 48 kHz session (4 x: 192 kHz), per oversampled
// sample, in blocks of 512 (a 128-sample host block). "core %" is the share of one core that one
// channel takes at 48 kHz host rate: ns per sample x 192000 / 1e9 (both counters print with an
// "s" suffix, the unit of an inverted rate).

#include "dsp/amps/MaxonOD808Lite.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

using namespace Vantor;

namespace
{
    constexpr float oversampledRate = 192000.0f;
    constexpr int32 blockSize = 512;

    std::vector<double> guitarLikeSignal (size_t n)
    {
        // A decaying chord at full scale: the clipper works on both branches.
        std::vector<double> x (n);
        const double pi = 3.141592653589793;

        for (size_t i = 0; i < n; ++i)
        {
            const double t = double (i) / double (oversampledRate);
            x[i] = 0.9 * std::exp (-3.0 * std::fmod (t, 1.0))
                 * (0.5 * std::sin (2 * pi * 110.0 * t) + 0.3 * std::sin (2 * pi * 164.8 * t) + 0.2 * std::sin (2 * pi * 220.0 * t));
        }

        return x;
    }

    void reportPerSample (benchmark::State& state, int64_t samples)
    {
        state.SetItemsProcessed (samples);
        state.counters["ns/sample"] = benchmark::Counter (double (samples) * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
        state.counters["core %"] = benchmark::Counter (double (samples) / (double (oversampledRate) * 100.0),
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    }

    void overdrive (benchmark::State& state)
    {
        MaxonOD808Lite pedal ("Overdrive", oversampledRate);
        pedal.setBlockSize (blockSize);
        pedal.setParameter (MaxonOD808Lite::overdriveParameter, float (state.range (0)) / 100.0f);

        const auto input = guitarLikeSignal (size_t (oversampledRate));
        std::vector<double> out (blockSize);
        size_t position = 0;
        int64_t samples = 0;

        for (auto _ : state)
        {
            if (position + blockSize > input.size())
                position = 0;

            pedal.processMonoToMono (input.data() + position, out.data(), blockSize);
            benchmark::DoNotOptimize (out.data());
            position += blockSize;
            samples += blockSize;
        }

        reportPerSample (state, samples);
    }
}

BENCHMARK (overdrive)->Arg (0)->Arg (100);
