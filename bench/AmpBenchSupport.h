#pragma once

// What the benchmarks of the amplifier models share: one model inside the chain's 4x oversampler
// at 48 kHz, a guitar-level test signal, and the two ways of timing 64-sample blocks through it
// (the mean per host sample, and the worst block while a control moves every block).

#include "dsp/processing/PolyphaseIIROversamplerWrapper.h"
#include "dsp/processing/PolyphaseIIRPrototype.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <random>
#include <utility>
#include <vector>

namespace Vantor::AmpBench
{
    constexpr float hostRate = 48000.0f;
    constexpr int blockSize = 64;

    using OversampledChain = PolyphaseIIROversamplerWrapper<double, 1>;

    /** The chain's oversampler around unit: three half-band stages (transition band, no
        attenuation target, coefficient pairs), built at 44.1 kHz, then run at 4x from hostRate,
        so the unit runs at 192 kHz. */
    inline std::unique_ptr<OversampledChain> makeOversampled (std::unique_ptr<OversampledChain::InnerUnit> unit)
    {
        Array<PolyphaseIIRPrototype<double>> prototypes;
        prototypes.append ({ 0.01, 0.0, 8 });
        prototypes.append ({ 0.025, 0.0, 4 });
        prototypes.append ({ 0.05, 0.0, 2 });

        auto chain = std::make_unique<OversampledChain> (prototypes, 44100.0f);
        chain->addInnerUnit (std::move (unit));
        chain->setOversamplingFactor (4);
        chain->setBlockSize (blockSize);
        chain->setSampleRate (hostRate);
        return chain;
    }

    /** A model of class Model in one circuit mode (AmpSimulatorProcessor's fullAmp, preAmp,
        powerAmp), oversampled as above. */
    template <typename Model>
    std::unique_ptr<OversampledChain> makeOversampledModel (const char* name, int32 circuitMode)
    {
        auto model = std::make_unique<Model> (name, 44100.0f);
        model->setCircuitMode (circuitMode);
        return makeOversampled (std::move (model));
    }

    /** The unit inside the chain, as the class it was built as. */
    template <typename Unit>
    Unit& innerUnit (const OversampledChain& chain)
    {
        return static_cast<Unit&> (*chain.getInnerUnit (0));
    }

    /** 64 blocks of low-passed noise at guitar level (peaks near 0.3 at the default level), the
        same for a seed on every run. */
    inline std::vector<double> guitarLevelNoise (std::uint32_t seed, double level = 0.6)
    {
        std::mt19937 random (seed);
        std::vector<double> x (static_cast<size_t> (blockSize * 64));
        double smoothed = 0.0;

        for (auto& v : x)
        {
            smoothed += 0.2 * ((double (random()) / 2147483648.0 - 1.0) - smoothed);
            v = level * smoothed;
        }

        return x;
    }

    inline double secondsSince (std::chrono::steady_clock::time_point start)
    {
        return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    }

    /** The input block after block, from the start again after the last one. */
    class BlockFeed
    {
    public:
        explicit BlockFeed (std::vector<double> signal) : input (std::move (signal)) {}

        /** Runs the current block through the chain (the part a benchmark times). */
        void process (OversampledChain& chain)
        {
            chain.processMonoToMono (input.data() + position, output.data(), blockSize);
        }

        /** Keeps the output and moves on to the next block. */
        void advance()
        {
            benchmark::DoNotOptimize (output.data());
            position = (position + blockSize) % input.size();
        }

    private:
        std::vector<double> input;
        std::vector<double> output = std::vector<double> (blockSize);
        size_t position = 0;
    };

    /** Times each iteration's block alone; counters: ns per host sample and the share of one core
        that one channel takes at 48 kHz, in percent. */
    inline void runPerHostSample (benchmark::State& state, OversampledChain& chain, BlockFeed feed)
    {
        double total = 0.0;

        for (auto _ : state)
        {
            const auto start = std::chrono::steady_clock::now();
            feed.process (chain);
            total += secondsSince (start);
            feed.advance();
        }

        const double samples = double (state.iterations()) * blockSize;
        state.SetItemsProcessed (state.iterations() * blockSize);
        state.counters["ns_per_sample"] = samples > 0.0 ? total / samples * 1e9 : 0.0;
        state.counters["core_percent"] = samples > 0.0 ? 100.0 * total / (samples / double (hostRate)) : 0.0;
    }

    /** Each iteration sets the model's parameter (sweeping 0 to 1 over 100 blocks) and runs one
        block, both timed as the iteration's manual time; counters: the worst and mean block in
        us, the worst against the block period of 64 / 48000 s = 1.333 ms, and the 99.9th
        percentile (on a shared machine the single worst block is often a preemption; the
        percentile shows what the model itself needs). */
    template <typename Model>
    void runWorstBlockWithMovingParameter (benchmark::State& state, OversampledChain& chain, Model& model,
                                           int32 parameter, BlockFeed feed)
    {
        double worst = 0.0, total = 0.0;
        int64_t blocks = 0;
        std::vector<double> times;
        times.reserve (size_t (state.max_iterations));

        for (auto _ : state)
        {
            const auto start = std::chrono::steady_clock::now();
            model.setParameter (parameter, float (blocks % 100) / 99.0f);
            feed.process (chain);
            const double seconds = secondsSince (start);
            feed.advance();

            worst = std::max (worst, seconds);
            times.push_back (seconds);
            total += seconds;
            ++blocks;
            state.SetIterationTime (seconds);
        }

        state.counters["worst_us"] = worst * 1e6;
        state.counters["mean_us"] = blocks > 0 ? total / double (blocks) * 1e6 : 0.0;
        state.counters["worst_of_period"] = worst / (double (blockSize) / double (hostRate));

        if (! times.empty())
        {
            std::sort (times.begin(), times.end());
            state.counters["p999_us"] = times[std::min (times.size() - 1, size_t (double (times.size()) * 0.999))] * 1e6;
        }
    }
}
