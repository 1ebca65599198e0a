// Cost of the second amplifier model as the chain runs it: one channel at 48 kHz through the 4x
// oversampler (the model at 192 kHz), per host sample; and the worst 64-sample block while a tone
// control moves every block (each move recomputes the sixth-order tone stack, which the audio
// thread then refactorises and crossfades).

#include "dsp/amps/Peavey5150.h"
#include "dsp/processing/PolyphaseIIROversamplerWrapper.h"
#include "dsp/processing/PolyphaseIIRPrototype.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <random>
#include <vector>

using namespace Vantor;

namespace
{
    constexpr float hostRate = 48000.0f;
    constexpr int blockSize = 64;

    std::unique_ptr<PolyphaseIIROversamplerWrapper<double, 1>> makeOversampledModel (int32 circuitMode)
    {
        Array<PolyphaseIIRPrototype<double>> prototypes;
        prototypes.append ({ 0.01, 0.0, 8 });
        prototypes.append ({ 0.025, 0.0, 4 });
        prototypes.append ({ 0.05, 0.0, 2 });

        auto oversampler = std::make_unique<PolyphaseIIROversamplerWrapper<double, 1>> (prototypes, 44100.0f);
        auto model = std::make_unique<Peavey5150> ("Amp 2", 44100.0f);
        model->setCircuitMode (circuitMode);
        oversampler->addInnerUnit (std::move (model));
        oversampler->setOversamplingFactor (4);
        oversampler->setBlockSize (blockSize);
        oversampler->setSampleRate (hostRate);
        return oversampler;
    }

    /** Low-passed noise at guitar level (peaks near 0.3). */
    std::vector<double> guitarLevelNoise (int n)
    {
        std::mt19937 random (5150);
        std::vector<double> x (static_cast<size_t> (n));
        double smoothed = 0.0;

        for (auto& v : x)
        {
            smoothed += 0.2 * ((double (random()) / 2147483648.0 - 1.0) - smoothed);
            v = 0.6 * smoothed;
        }

        return x;
    }

    /** Per block of 64 host samples; counters: ns per host sample and the share of one core that
        one channel takes at 48 kHz, in percent. Argument: circuit mode (0 full, 1 preamplifier,
        2 power amplifier). */
    void BM_Peavey5150OversampledPerHostSample (benchmark::State& state)
    {
        auto oversampler = makeOversampledModel (int32 (state.range (0)));
        const auto input = guitarLevelNoise (blockSize * 64);
        std::vector<double> out (blockSize);
        size_t position = 0;
        double total = 0.0;

        for (auto _ : state)
        {
            const auto start = std::chrono::steady_clock::now();
            oversampler->processMonoToMono (input.data() + position, out.data(), blockSize);
            total += std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
            position = (position + blockSize) % input.size();
            benchmark::DoNotOptimize (out.data());
        }

        const double samples = double (state.iterations()) * blockSize;
        state.SetItemsProcessed (state.iterations() * blockSize);
        state.counters["ns_per_sample"] = samples > 0.0 ? total / samples * 1e9 : 0.0;
        state.counters["core_percent"] = samples > 0.0 ? 100.0 * total / (samples / double (hostRate)) : 0.0;
    }

    /** Each iteration moves a tone control and runs one block, full amplifier; the reported time
        is per block (manual time), with the worst block against the block period of
        64 / 48000 s = 1.333 ms. Argument: the parameter that moves. */
    void BM_Peavey5150WorstBlockWithMovingTone (benchmark::State& state)
    {
        const auto parameter = int32 (state.range (0));
        auto oversampler = makeOversampledModel (Peavey5150::fullAmp);
        auto& model = static_cast<Peavey5150&> (*oversampler->getInnerUnit (0));
        const auto input = guitarLevelNoise (blockSize * 64);
        std::vector<double> out (blockSize);
        std::vector<double> times;
        times.reserve (size_t (state.max_iterations));
        size_t position = 0;
        double worst = 0.0, total = 0.0;
        int64_t blocks = 0;

        for (auto _ : state)
        {
            const auto start = std::chrono::steady_clock::now();
            model.setParameter (parameter, float (blocks % 100) / 99.0f);
            oversampler->processMonoToMono (input.data() + position, out.data(), blockSize);
            const double seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
            benchmark::DoNotOptimize (out.data());

            worst = std::max (worst, seconds);
            times.push_back (seconds);
            total += seconds;
            ++blocks;
            position = (position + blockSize) % input.size();
            state.SetIterationTime (seconds);
        }

        state.counters["worst_us"] = worst * 1e6;
        state.counters["mean_us"] = blocks > 0 ? total / double (blocks) * 1e6 : 0.0;
        state.counters["worst_of_period"] = worst / (double (blockSize) / double (hostRate));

        // On a shared machine the single worst block is often a preemption; the 99.9th
        // percentile shows what the model itself needs.
        if (! times.empty())
        {
            std::sort (times.begin(), times.end());
            state.counters["p999_us"] = times[std::min (times.size() - 1, size_t (double (times.size()) * 0.999))] * 1e6;
        }
    }

    /** Construction as the chain does it (curves come from the process-wide stores after the
        first model). */
    void BM_Peavey5150Construction (benchmark::State& state)
    {
        for (auto _ : state)
        {
            auto model = std::make_unique<Peavey5150> ("Amp 2", 44100.0f);
            benchmark::DoNotOptimize (model.get());
        }
    }
}

BENCHMARK (BM_Peavey5150OversampledPerHostSample)->Arg (0)->Arg (1)->Arg (2)->Unit (benchmark::kNanosecond);
BENCHMARK (BM_Peavey5150WorstBlockWithMovingTone)
    ->Arg (Peavey5150::leadTrebleParameter)
    ->Arg (Peavey5150::leadVolumeParameter)
    ->UseManualTime()
    ->Iterations (20000)
    ->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_Peavey5150Construction)->Unit (benchmark::kMillisecond);
