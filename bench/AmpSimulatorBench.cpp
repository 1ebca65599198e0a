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

#include "AmpBenchSupport.h"

#include "dsp/amps/AmpSimulator.h"

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <memory>

using namespace Vantor;
using namespace Vantor::AmpBench;

namespace
{
    using Clock = std::chrono::steady_clock;

    constexpr std::uint32_t inputSeed = 25;

    float ampModelValue (int amp)
    {
        return (float (amp) + 0.5f) / 3.0f;
    }

    constexpr AmpSimulator::Parameter gainOf[] { AmpSimulator::amp1Gain, AmpSimulator::amp2Gain, AmpSimulator::amp3Gain };
    constexpr AmpSimulator::Parameter trebleOf[] { AmpSimulator::amp1Treble, AmpSimulator::amp2Treble, AmpSimulator::amp3Treble };

    /** A chain inside the processor's oversampler at 48 kHz x 4, with amp selected. */
    std::unique_ptr<OversampledChain> makeOversampledChain (int amp, bool pedals, bool maximumGain)
    {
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

        return makeOversampled (std::move (chain));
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
        runPerHostSample (state, *chain, BlockFeed (guitarLevelNoise (inputSeed)));
    }

    /** Arg: amplifier. Each block the amplifier's treble moves (through the chain's parameter, as
        the host sends it); the reported time is the worst block, against the 64-sample period of
        1.333 ms. Pedals on. */
    void BM_AmpSimulatorWorstBlockWithMovingTone (benchmark::State& state)
    {
        const int amp = int (state.range (0));
        auto oversampler = makeOversampledChain (amp, true, false);
        runWorstBlockWithMovingParameter (state, *oversampler, innerUnit<AmpSimulator> (*oversampler), trebleOf[amp],
                                          BlockFeed (guitarLevelNoise (inputSeed)));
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
