// Cost of the first amplifier model as the chain runs it: one channel at 48 kHz through the
// 4x oversampler (the model at 192 kHz), per host sample; and the worst 64-sample block while a
// tone control moves every block (each move refactorises the tone stack and crossfades).

#include "AmpBenchSupport.h"

#include "dsp/amps/EVH5150III/EVH5150III.h"

#include <benchmark/benchmark.h>

using namespace Vantor;
using namespace Vantor::AmpBench;

namespace
{
    constexpr std::uint32_t inputSeed = 5150;

    std::unique_ptr<OversampledChain> makeChain()
    {
        return makeOversampledModel<EVH5150III> ("Amp 1", EVH5150III::fullAmp);
    }

    /** Time per block of 64 host samples; counters: ns per host sample and the share of one
        core that one channel takes at 48 kHz (in percent). */
    void BM_EVH5150IIIOversampledPerHostSample (benchmark::State& state)
    {
        auto chain = makeChain();
        runPerHostSample (state, *chain, BlockFeed (guitarLevelNoise (inputSeed)));
    }

    /** Each iteration moves "Lead Treble" and runs one block; the reported time is the worst
        block seen (manual time), against a block period of 64 / 48000 s = 1.333 ms. */
    void BM_EVH5150IIIWorstBlockWithMovingTone (benchmark::State& state)
    {
        auto chain = makeChain();
        runWorstBlockWithMovingParameter (state, *chain, innerUnit<EVH5150III> (*chain), EVH5150III::leadTrebleParameter,
                                          BlockFeed (guitarLevelNoise (inputSeed)));
    }
}

BENCHMARK (BM_EVH5150IIIOversampledPerHostSample)->Unit (benchmark::kNanosecond);
BENCHMARK (BM_EVH5150IIIWorstBlockWithMovingTone)->UseManualTime()->Iterations (20000)->Unit (benchmark::kMicrosecond);
