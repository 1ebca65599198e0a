// Cost of the second amplifier model as the chain runs it: one channel at 48 kHz through the 4x
// oversampler (the model at 192 kHz), per host sample; and the worst 64-sample block while a tone
// control moves every block (each move recomputes the sixth-order tone stack, which the audio
// thread then refactorises and crossfades).

#include "AmpBenchSupport.h"

#include "dsp/amps/Peavey5150/Peavey5150.h"

#include <benchmark/benchmark.h>

using namespace Vantor;
using namespace Vantor::AmpBench;

namespace
{
    constexpr std::uint32_t inputSeed = 5150;

    /** Per block of 64 host samples; counters: ns per host sample and the share of one core that
        one channel takes at 48 kHz, in percent. Argument: circuit mode (0 full, 1 preamplifier,
        2 power amplifier). */
    void BM_Peavey5150OversampledPerHostSample (benchmark::State& state)
    {
        auto oversampler = makeOversampledModel<Peavey5150> ("Amp 2", int32 (state.range (0)));
        runPerHostSample (state, *oversampler, BlockFeed (guitarLevelNoise (inputSeed)));
    }

    /** Each iteration moves a tone control and runs one block, full amplifier; the reported time
        is per block (manual time), with the worst block against the block period of
        64 / 48000 s = 1.333 ms. Argument: the parameter that moves. */
    void BM_Peavey5150WorstBlockWithMovingTone (benchmark::State& state)
    {
        auto oversampler = makeOversampledModel<Peavey5150> ("Amp 2", Peavey5150::fullAmp);
        runWorstBlockWithMovingParameter (state, *oversampler, innerUnit<Peavey5150> (*oversampler), int32 (state.range (0)),
                                          BlockFeed (guitarLevelNoise (inputSeed)));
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
