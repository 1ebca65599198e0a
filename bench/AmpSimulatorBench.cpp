// Cost of the amplifier chain as the processor runs it.
//
// - One channel at 48 kHz through the 4x oversampler (the chain at 192 kHz), per amplifier, pedals
//   off and on, default and maximum gain: ns per host sample and the share of one core.
// - The worst 64-sample block while the selected amplifier's treble moves every block.
// - Building the processor's four chains the first and the second time in one process (the first
//   pays for the process-wide curves and circuit tables), and re-rating four chains from 352.8 kHz
//   to 192 kHz (a host switching from 88.2 kHz to 48 kHz).
// - A reset at 352.8 kHz, which the processor's non-finite guard runs on the audio thread.
//
// Run the construction figure alone and first in its process for the true first-time cost:
//     vantor_bench --benchmark_filter=AmpSimulator

#include "dsp/amps/AmpSimulator.h"
#include "dsp/processing/PolyphaseIIROversamplerWrapper.h"
#include "dsp/processing/PolyphaseIIRPrototype.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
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

    using Clock = std::chrono::steady_clock;

    double secondsSince (Clock::time_point start)
    {
        return std::chrono::duration<double> (Clock::now() - start).count();
    }

    float ampModelValue (int amp)
    {
        return (float (amp) + 0.5f) / 3.0f;
    }

    constexpr AmpSimulator::Parameter gainOf[] { AmpSimulator::amp1Gain, AmpSimulator::amp2Gain, AmpSimulator::amp3Gain };
    constexpr AmpSimulator::Parameter trebleOf[] { AmpSimulator::amp1Treble, AmpSimulator::amp2Treble, AmpSimulator::amp3Treble };

    /** A chain inside the processor's oversampler at 48 kHz x 4, with amp selected. */
    std::unique_ptr<PolyphaseIIROversamplerWrapper<double, 1>> makeOversampledChain (int amp, bool pedals, bool maximumGain)
    {
        Array<PolyphaseIIRPrototype<double>> prototypes;
        prototypes.append ({ 0.01, 0.0, 8 });
        prototypes.append ({ 0.025, 0.0, 4 });
        prototypes.append ({ 0.05, 0.0, 2 });

        auto chain = std::make_unique<AmpSimulator> (44100.0f);
        chain->setParameter (AmpSimulator::ampModel, ampModelValue (amp));
        chain->setPedalsEnabled (pedals);
        chain->setParameter (AmpSimulator::overdriveStatus, 1.0f);
        chain->setParameter (AmpSimulator::distortionStatus, 1.0f);

        if (maximumGain)
        {
            chain->setParameter (gainOf[amp], 1.0f);
            chain->setParameter (AmpSimulator::overdriveDrive, 1.0f);
            chain->setParameter (AmpSimulator::distortionGain, 1.0f);
        }

        auto oversampler = std::make_unique<PolyphaseIIROversamplerWrapper<double, 1>> (prototypes, 44100.0f);
        oversampler->addInnerUnit (std::move (chain));
        oversampler->setOversamplingFactor (4);
        oversampler->setBlockSize (blockSize);
        oversampler->setSampleRate (hostRate);
        return oversampler;
    }

    std::vector<double> guitarLevelNoise (int n)
    {
        std::mt19937 random (25);
        std::vector<double> x (static_cast<size_t> (n));
        double smoothed = 0.0;

        for (auto& v : x)
        {
            smoothed += 0.2 * ((double (random()) / 2147483648.0 - 1.0) - smoothed);
            v = 0.6 * smoothed;
        }

        return x;
    }

    //==============================================================================================
    /** Builds the processor's four chains twice; counters in milliseconds. */
    void BM_AmpSimulatorConstructFourChains (benchmark::State& state)
    {
        for (auto _ : state)
        {
            double times[2] {};

            for (double& time : times)
            {
                const auto start = Clock::now();
                std::array<std::unique_ptr<AmpSimulator>, 4> chains;

                for (auto& chain : chains)
                    chain = std::make_unique<AmpSimulator> (44100.0f);

                time = secondsSince (start);
                benchmark::DoNotOptimize (chains.data());
            }

            state.SetIterationTime (times[0] + times[1]);
            state.counters["first_ms"] = times[0] * 1e3;
            state.counters["second_ms"] = times[1] * 1e3;
        }
    }

    /** Four chains prepared at 352.8 kHz, re-rated to 192 kHz (timed) and back (not timed). */
    void BM_AmpSimulatorRerateFourChains (benchmark::State& state)
    {
        std::array<std::unique_ptr<AmpSimulator>, 4> chains;

        for (auto& chain : chains)
        {
            chain = std::make_unique<AmpSimulator> (44100.0f);
            chain->setSampleRate (352800.0f);
        }

        for (auto _ : state)
        {
            const auto start = Clock::now();

            for (auto& chain : chains)
                chain->setSampleRate (192000.0f);

            state.SetIterationTime (secondsSince (start));

            for (auto& chain : chains)
                chain->setSampleRate (352800.0f);
        }
    }

    /** One chain's reset at 352.8 kHz (every unit, selected or not). */
    void BM_AmpSimulatorResetAt352k (benchmark::State& state)
    {
        AmpSimulator chain (44100.0f);
        chain.setSampleRate (352800.0f);

        for (auto _ : state)
        {
            chain.reset();
            benchmark::ClobberMemory();
        }
    }

    //==============================================================================================
    /** Args: amplifier (0 to 2), pedals (0 off, 1 on), gain (0 default, 1 maximum). Counters: ns
        per host sample and the share of one core one channel takes at 48 kHz (percent). */
    void BM_AmpSimulatorOversampledPerHostSample (benchmark::State& state)
    {
        auto chain = makeOversampledChain (int (state.range (0)), state.range (1) != 0, state.range (2) != 0);
        const auto input = guitarLevelNoise (blockSize * 64);
        std::vector<double> out (blockSize);
        size_t position = 0;
        double total = 0.0;

        for (auto _ : state)
        {
            const auto start = Clock::now();
            chain->processMonoToMono (input.data() + position, out.data(), blockSize);
            total += secondsSince (start);
            position = (position + blockSize) % input.size();
            benchmark::DoNotOptimize (out.data());
        }

        const double samples = double (state.iterations()) * blockSize;
        state.SetItemsProcessed (state.iterations() * blockSize);
        state.counters["ns_per_sample"] = samples > 0.0 ? total / samples * 1e9 : 0.0;
        state.counters["core_percent"] = samples > 0.0 ? 100.0 * total / (samples / double (hostRate)) : 0.0;
    }

    /** Arg: amplifier. Each block the amplifier's treble moves (through the chain's parameter, as
        the host sends it); the reported time is the worst block, against the 64-sample period of
        1.333 ms. Pedals on. */
    void BM_AmpSimulatorWorstBlockWithMovingTone (benchmark::State& state)
    {
        const int amp = int (state.range (0));
        auto oversampler = makeOversampledChain (amp, true, false);
        auto& chain = static_cast<AmpSimulator&> (*oversampler->getInnerUnit (0));
        const auto input = guitarLevelNoise (blockSize * 64);
        std::vector<double> out (blockSize);
        std::vector<double> times;
        times.reserve (size_t (state.max_iterations));
        size_t position = 0;
        double worst = 0.0, total = 0.0;
        int64_t blocks = 0;

        for (auto _ : state)
        {
            const auto start = Clock::now();
            chain.setParameter (trebleOf[amp], float (blocks % 100) / 99.0f);
            oversampler->processMonoToMono (input.data() + position, out.data(), blockSize);
            const double seconds = secondsSince (start);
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

        // On a shared machine the worst block is often a preemption; the 99.9th percentile shows
        // what the chain itself needs.
        if (! times.empty())
        {
            std::sort (times.begin(), times.end());
            state.counters["p999_us"] = times[std::min (times.size() - 1, size_t (double (times.size()) * 0.999))] * 1e6;
        }
    }
}

// Construction first, so that a filtered run measures the process's true first build.
BENCHMARK (BM_AmpSimulatorConstructFourChains)->UseManualTime()->Iterations (1)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_AmpSimulatorRerateFourChains)->UseManualTime()->Iterations (5)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_AmpSimulatorResetAt352k)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_AmpSimulatorOversampledPerHostSample)
    ->ArgsProduct ({ { 0, 1, 2 }, { 0, 1 }, { 0, 1 } })
    ->ArgNames ({ "amp", "pedals", "maxgain" })
    ->Unit (benchmark::kNanosecond);
BENCHMARK (BM_AmpSimulatorWorstBlockWithMovingTone)->Arg (0)->Arg (1)->Arg (2)->ArgName ("amp")
    ->UseManualTime()->Iterations (20000)->Unit (benchmark::kMicrosecond);
