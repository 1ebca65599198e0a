// Cost of the first amplifier model as the chain runs it: one channel at 48 kHz through the
// 4x oversampler (the model at 192 kHz), per host sample; and the worst 64-sample block while a
// tone control moves every block (each move refactorises the tone stack and crossfades).

#include "dsp/amps/EVH5150III.h"
#include "dsp/processing/PolyphaseIIROversamplerWrapper.h"
#include "dsp/processing/PolyphaseIIRPrototype.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

using namespace Vantor;

namespace
{
    constexpr float hostRate = 48000.0f;
    constexpr int blockSize = 64;

    std::unique_ptr<PolyphaseIIROversamplerWrapper<double, 1>> makeChain()
    {
        Array<PolyphaseIIRPrototype<double>> prototypes;
        prototypes.append ({ 0.01, 0.0, 8 });
        prototypes.append ({ 0.025, 0.0, 4 });
        prototypes.append ({ 0.05, 0.0, 2 });

        auto chain = std::make_unique<PolyphaseIIROversamplerWrapper<double, 1>> (prototypes, 44100.0f);
        auto model = std::make_unique<EVH5150III> ("Amp 1", 44100.0f);
        model->setCircuitMode (EVH5150III::fullAmp);
        chain->addInnerUnit (std::move (model));
        chain->setOversamplingFactor (4);
        chain->setBlockSize (blockSize);
        chain->setSampleRate (hostRate);
        return chain;
    }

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

    /** Time per block of 64 host samples; counters: ns per host sample and the share of one
        core that one channel takes at 48 kHz (in percent). */
    void BM_EVH5150IIIOversampledPerHostSample (benchmark::State& state)
    {
        auto chain = makeChain();
        const auto input = guitarLevelNoise (blockSize * 64);
        std::vector<double> out (blockSize);
        size_t position = 0;
        double total = 0.0;

        for (auto _ : state)
        {
            const auto start = std::chrono::steady_clock::now();
            chain->processMonoToMono (input.data() + position, out.data(), blockSize);
            total += std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
            position = (position + blockSize) % input.size();
            benchmark::DoNotOptimize (out.data());
        }

        const double samples = double (state.iterations()) * blockSize;
        state.SetItemsProcessed (state.iterations() * blockSize);
        state.counters["ns_per_sample"] = samples > 0.0 ? total / samples * 1e9 : 0.0;
        state.counters["core_percent"] = samples > 0.0 ? 100.0 * total / (samples / double (hostRate)) : 0.0;
    }

    /** Each iteration moves "Lead Treble" and runs one block; the reported time is the worst
        block seen (manual time), against a block period of 64 / 48000 s = 1.333 ms. */
    void BM_EVH5150IIIWorstBlockWithMovingTone (benchmark::State& state)
    {
        auto chain = makeChain();
        auto& model = static_cast<EVH5150III&> (*chain->getInnerUnit (0));
        const auto input = guitarLevelNoise (blockSize * 64);
        std::vector<double> out (blockSize);
        size_t position = 0;
        double worst = 0.0, total = 0.0;
        int64_t blocks = 0;
        std::vector<double> times;
        times.reserve (size_t (state.max_iterations));

        for (auto _ : state)
        {
            const auto start = std::chrono::steady_clock::now();
            model.setParameter (EVH5150III::leadTrebleParameter, float (blocks % 100) / 99.0f);
            chain->processMonoToMono (input.data() + position, out.data(), blockSize);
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

        // The worst block on a shared machine is often a preemption; the 99.9th percentile shows
        // what the model itself needs.
        if (! times.empty())
        {
            std::sort (times.begin(), times.end());
            state.counters["p999_us"] = times[std::min (times.size() - 1, size_t (double (times.size()) * 0.999))] * 1e6;
        }
    }
}

BENCHMARK (BM_EVH5150IIIOversampledPerHostSample)->Unit (benchmark::kNanosecond);
BENCHMARK (BM_EVH5150IIIWorstBlockWithMovingTone)->UseManualTime()->Iterations (20000)->Unit (benchmark::kMicrosecond);
