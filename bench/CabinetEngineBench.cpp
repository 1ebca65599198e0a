// The cabinet engine per channel at 48 kHz: speaker resonance, delay, convolution, high- and
// low-pass, beside the bare FFTConvolver with the same response and block in the same run, and
// the writer's cost of publishing a new response.
//
// Arguments: impulse-response length, block size. Counters: ns_per_sample, and core_percent, the
// share of one core that one channel takes in real time at 48 kHz.
//
// cabinetEngineAtRate takes the rate as a third argument and times every block on its own as well,
// as shares of the block's period (what a host's deadline sees): worst_block_percent is the worst
// block of the convolver's cycle (for each place in the cycle of 1024 blocks, the median of its
// times over the run; the largest of those), which a preempted block does not move;
// p999_block_percent the 99.9th percentile of all blocks, max_block_percent the longest, both of
// which a busy machine inflates.

#include "dsp/cabinet/IRCabinetProcessor.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

using Vantor::int32;

namespace
{
    constexpr double sampleRate = 48000.0;

    using Engine = Vantor::IRCabinetProcessor<float, 1>;
    using Convolver = Vantor::FFTConvolver<float, 1>;

    std::vector<float> randomBlock (int32 n, unsigned seed)
    {
        std::mt19937 rng (seed);
        std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
        std::vector<float> x (static_cast<size_t> (n));
        for (auto& v : x)
            v = dist (rng);
        return x;
    }

    /** A loudspeaker-like response: noise under an exponential decay, no quiet tail to trim. */
    std::vector<float> cabinetResponse (int32 length)
    {
        auto h = randomBlock (length, 1);
        for (int32 i = 0; i < length; ++i)
            h[size_t (i)] *= 0.25f * std::exp (-3.0f * float (i) / float (length));
        return h;
    }

    void addRealTimeCounters (benchmark::State& state, int32 block, double rate = sampleRate)
    {
        const double samples = double (state.iterations()) * double (block);
        state.counters["ns_per_sample"] = benchmark::Counter (samples * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
        state.counters["core_percent"] = benchmark::Counter (samples / rate / 100.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    }

    template <typename Process>
    void runBlocks (benchmark::State& state, int32 block, Process&& process)
    {
        // A stretch of input long enough to cycle through every partition.
        const int32 stretch = 1 << 16;
        const auto x = randomBlock (stretch + block, 2);
        std::vector<float> y (static_cast<size_t> (block));
        int32 position = 0;

        for (auto _ : state)
        {
            process (x.data() + position, y.data(), block);
            benchmark::DoNotOptimize (y.data());
            benchmark::ClobberMemory();
            position = (position + block) & (stretch - 1);
        }

        addRealTimeCounters (state, block);
    }

    void cabinetEngine (benchmark::State& state)
    {
        const auto taps = int32 (state.range (0));
        const auto block = int32 (state.range (1));
        const auto h = cabinetResponse (taps);

        Engine engine { float (sampleRate) };
        engine.setBlockSize (block);
        engine.setImpulseResponse (Convolver (h.data(), taps, engine.getBlockSize(), Engine::tailThreshold));
        engine.setResonance (0.5f);
        engine.setDelay (5.0f);
        engine.setHighPassFrequency (80.0f);
        engine.setLowPassFrequency (8000.0f);

        runBlocks (state, block, [&] (const float* in, float* out, int32 n) { engine.processMonoToMono (in, out, n); });
    }

    void bareConvolver (benchmark::State& state)
    {
        const auto taps = int32 (state.range (0));
        const auto block = int32 (state.range (1));
        const auto h = cabinetResponse (taps);
        Convolver convolver (h.data(), taps, block, Engine::tailThreshold);

        runBlocks (state, block, [&] (const float* in, float* out, int32 n) { convolver.process (in, out, n); });
    }

    /** What the metadata thread pays to hand a new response over (copy, partitioning, FFTs); the
        convolver it copies is built once, outside the loop. */
    void publishResponse (benchmark::State& state)
    {
        const auto taps = int32 (state.range (0));
        const auto block = int32 (state.range (1));
        const auto h = cabinetResponse (taps);

        Engine engine { float (sampleRate) };
        engine.setBlockSize (block);
        const Convolver response (h.data(), taps, engine.getBlockSize(), Engine::tailThreshold);

        for (auto _ : state)
        {
            engine.setImpulseResponse (response);
            benchmark::ClobberMemory();
        }
    }

    void engineArguments (benchmark::internal::Benchmark* b)
    {
        for (const int64_t taps : { 2048, 8192, 20000 })
            for (const int64_t block : { 64, 128, 256, 512, 1024 })
                b->Args ({ taps, block });

        // The whole range of host blocks for a long cabinet response.
        for (const int64_t block : { 16, 32, 2048 })
            b->Args ({ 20000, block });
    }

    /** One cabinet at the given rate, every block timed: mean cost and the worst block. */
    void cabinetEngineAtRate (benchmark::State& state)
    {
        const auto taps = int32 (state.range (0));
        const auto block = int32 (state.range (1));
        const auto rate = double (state.range (2));
        const auto h = cabinetResponse (taps);

        Engine engine { float (rate) };
        engine.setBlockSize (block);
        engine.setImpulseResponse (Convolver (h.data(), taps, engine.getBlockSize(), Engine::tailThreshold));
        engine.setResonance (0.5f);
        engine.setDelay (5.0f);
        engine.setHighPassFrequency (80.0f);
        engine.setLowPassFrequency (8000.0f);

        const int32 stretch = 1 << 16;
        const auto x = randomBlock (stretch + block, 2);
        std::vector<float> y (static_cast<size_t> (block));

        // The convolver's work repeats every phases blocks (a multiple of the period of its
        // largest stage): block i is filed under i mod phases.
        constexpr int32 phases = 1024;
        std::vector<std::vector<float>> durations (phases);
        for (auto& d : durations)
            d.reserve (4096);

        int32 position = 0;
        int64_t blocks = 0;

        using Clock = std::chrono::steady_clock;

        for (auto _ : state)
        {
            const auto start = Clock::now();
            engine.processMonoToMono (x.data() + position, y.data(), block);
            const auto end = Clock::now();
            benchmark::DoNotOptimize (y.data());
            benchmark::ClobberMemory();

            auto& d = durations[size_t (blocks++ % phases)];
            if (d.size() < d.capacity())
                d.push_back (float (std::chrono::duration<double> (end - start).count()));

            position = (position + block) & (stretch - 1);
        }

        addRealTimeCounters (state, block, rate);

        std::vector<float> all;
        double worstMedian = 0.0;

        for (auto& d : durations)
        {
            if (d.empty())
                continue;

            all.insert (all.end(), d.begin(), d.end());
            const auto middle = d.begin() + std::ptrdiff_t (d.size() / 2);
            std::nth_element (d.begin(), middle, d.end());
            worstMedian = std::max (worstMedian, double (*middle));
        }

        if (all.empty())
            return;

        const double period = double (block) / rate;
        const auto percentile = all.begin() + std::ptrdiff_t (double (all.size() - 1) * 0.999);
        std::nth_element (all.begin(), percentile, all.end());
        state.counters["worst_block_percent"] = 100.0 * worstMedian / period;
        state.counters["p999_block_percent"] = 100.0 * double (*percentile) / period;
        state.counters["max_block_percent"] = 100.0 * double (*std::max_element (all.begin(), all.end())) / period;
    }

    void rateArguments (benchmark::internal::Benchmark* b)
    {
        for (const int64_t taps : { 20000, 192000, 479995 })
            for (const int64_t block : { 64, 128 })
                b->Args ({ taps, block, 48000 });

        for (const int64_t taps : { 20000, 192000, 479995 })
            for (const int64_t block : { 64, 256 })
                b->Args ({ taps, block, 192000 });

        b->ArgNames ({ "taps", "block", "rate" });
    }
}

BENCHMARK (cabinetEngine)->Apply (engineArguments);
BENCHMARK (bareConvolver)->Apply (engineArguments);
BENCHMARK (cabinetEngineAtRate)->Apply (rateArguments);
BENCHMARK (publishResponse)->Args ({ 20000, 64 })->Args ({ 20000, 128 })->Args ({ 20000, 512 })->Unit (benchmark::kMicrosecond);
