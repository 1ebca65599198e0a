// Per-sample cost of the noise gate and the lo-fi unit at 48 kHz, through the double entry the
// units compute in and through the float entry the plug-in drives them with. Counters:
// ns_per_sample, and core_pct_48k, the percentage of one core that one channel takes at 48 kHz
// (both are inverted rates, so the console shows them with a trailing "s" that is no unit).

#include "dsp/effects/LoFi.h"
#include "dsp/effects/NoiseGate.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <type_traits>
#include <vector>

using namespace Vantor;

namespace
{
    constexpr float sampleRate = 48000.0f;

    /** Plucked notes: noise bursts decaying over a quarter second, with quiet gaps, so the gate
        opens and closes and the clipper visits both sides of its knees. */
    template <typename T>
    std::vector<T> plucks (size_t length)
    {
        std::mt19937 rng (17);
        std::uniform_real_distribution<double> noise (-1.0, 1.0);
        std::vector<T> signal (length);
        const size_t period = size_t (sampleRate / 2);

        for (size_t i = 0; i < length; ++i)
        {
            const double envelope = std::exp (-double (i % period) / (0.06 * sampleRate));
            signal[i] = T (0.9 * envelope * noise (rng) + 1e-4 * noise (rng));
        }

        return signal;
    }

    void setCounters (benchmark::State& state, int64_t blockSize)
    {
        const double samples = double (state.iterations()) * double (blockSize);
        state.SetItemsProcessed (int64_t (samples));
        state.counters["ns_per_sample"] = benchmark::Counter (samples * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
        state.counters["core_pct_48k"] = benchmark::Counter (samples / (double (sampleRate) * 100.0),
                                                             benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    }

    template <typename Unit, typename T>
    void runUnit (benchmark::State& state, const char* name)
    {
        const int32 blockSize = int32 (state.range (0));
        Unit unit (name, 44100.0f);
        unit.applyAllParameters();
        unit.setSampleRate (sampleRate);
        unit.setBlockSize (blockSize);

        if constexpr (std::is_same_v<Unit, LoFi>)
            unit.setParameter (LoFi::gainParameter, 0.6f);

        const auto input = plucks<T> (size_t (sampleRate));
        std::vector<T> out (static_cast<size_t> (blockSize));
        size_t position = 0;

        for (auto _ : state)
        {
            if (position + size_t (blockSize) > input.size())
                position = 0;

            unit.processMonoToMono (input.data() + position, out.data(), blockSize);
            benchmark::DoNotOptimize (out.data());
            position += size_t (blockSize);
        }

        setCounters (state, blockSize);
    }

    template <typename T>
    void noiseGate (benchmark::State& state)
    {
        runUnit<NoiseGate, T> (state, "Noise Gate");
    }

    template <typename T>
    void loFi (benchmark::State& state)
    {
        runUnit<LoFi, T> (state, "LoFi");
    }
}

BENCHMARK_TEMPLATE (noiseGate, double)->Arg (64)->Arg (512);
BENCHMARK_TEMPLATE (noiseGate, float)->Arg (64)->Arg (512);
BENCHMARK_TEMPLATE (loFi, double)->Arg (64)->Arg (512);
BENCHMARK_TEMPLATE (loFi, float)->Arg (64)->Arg (512);
