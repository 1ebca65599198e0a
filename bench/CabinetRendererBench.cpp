// The microphone-position renderer per channel at 48 kHz (mono in, mono out, as a cabinet runs):
// steady, during a crossfade, with late reflections of 0.4 ms and 400 ms; and the block-time
// spread while the microphone moves every 64-sample block for two seconds (one renderer, and the
// plug-in's four moving together), as the largest and the 99.9th-percentile block time against
// the 64-sample period (1333 us). The spread runs are pinned to the core they start on; take the
// median of the repetitions (a loaded machine swings single runs).

#include "dsp/cabinet/Soranth4.h"
#include "support/CabinetTestEngine.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include <pthread.h>
#include <sched.h>

using namespace Vantor;

namespace
{
    constexpr float rate = 48000.0f;

    std::unique_ptr<Soranth4> makeRenderer (int32 block, float lateReflections, float lateMs)
    {
        auto renderer = std::make_unique<Soranth4> (Testing::embeddedGrid(), rate);
        renderer->setBlockSize (block);

        if (lateReflections > 0.0f)
        {
            for (auto* core : { &renderer->getActiveCore(), &renderer->getStandbyCore() })
            {
                auto& velvet = core->getLateReflections().getConvolver();
                velvet.setLengthMs (lateMs);
                velvet.generate();
            }
            renderer->setParameter (Soranth4::lateReflectionsParameter, lateReflections);
        }

        return renderer;
    }

    /** Share of one core per channel, in percent: time per block over the block period. */
    benchmark::Counter shareOfCore (int32 block)
    {
        return benchmark::Counter (double (block) / (100.0 * double (rate)), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    }

    void pinToCurrentCore()
    {
        cpu_set_t set;
        CPU_ZERO (&set);
        CPU_SET (sched_getcpu(), &set);
        pthread_setaffinity_np (pthread_self(), sizeof (set), &set);
    }
}

// range 0: block size; range 1: 0 steady, 1 always fading; range 2: late reflections 0 off,
// 1 at 0.4 ms, 2 at 400 ms.
static void BM_CabinetRenderer (benchmark::State& state)
{
    const auto block = int32 (state.range (0));
    const bool fade = state.range (1) != 0;
    const auto late = state.range (2);
    auto renderer = makeRenderer (block, late != 0 ? 1.0f : 0.0f, late == 2 ? 400.0f : 0.4f);
    std::vector<float> in (static_cast<size_t> (block)), out (static_cast<size_t> (block));
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = 0.25f * float ((i * 7919) % 101) / 101.0f - 0.125f;

    bool flip = false;

    for (auto _ : state)
    {
        // A new move whenever the last fade has ended keeps both Cores running.
        if (fade && ! renderer->getCrossfader().isFading())
        {
            flip = ! flip;
            renderer->setParameter (Soranth4::xParameter, flip ? 0.8f : 0.3f);
        }

        renderer->processMonoToMono (in.data(), out.data(), block);
        benchmark::DoNotOptimize (out.data());
    }

    state.counters["pct_core"] = shareOfCore (block);
}

BENCHMARK (BM_CabinetRenderer)
    ->ArgsProduct ({ { 64, 128, 256, 512, 1024 }, { 0, 1 }, { 0 } })
    ->ArgsProduct ({ { 128 }, { 0 }, { 1, 2 } })
    ->ArgsProduct ({ { 64, 1024 }, { 0 }, { 2 } })
    ->Unit (benchmark::kMicrosecond);

// range 0: renderers moving together (1 or 4). One iteration is two seconds of 64-sample blocks
// with "X" (and, for the others, their own positions) moved at every block.
static void BM_CabinetRendererMoveSpread (benchmark::State& state)
{
    pinToCurrentCore();
    const auto count = int32 (state.range (0));
    constexpr int32 block = 64;
    constexpr int32 blocks = int32 (2 * rate) / block;
    const double period = double (block) / double (rate);

    std::vector<std::unique_ptr<Soranth4>> renderers;
    for (int32 i = 0; i < count; ++i)
        renderers.push_back (makeRenderer (block, 0.0f, 0.4f));

    std::vector<float> in (block, 0.1f), out (block);
    std::vector<double> times (static_cast<size_t> (blocks));
    double worstMax = 0.0, worstP999 = 0.0;

    for (auto _ : state)
    {
        for (int32 b = 0; b < blocks; ++b)
        {
            const float x = 0.5f + 0.45f * float ((b * 37) % 19 - 9) / 9.0f;
            const auto start = std::chrono::steady_clock::now();

            for (int32 i = 0; i < count; ++i)
            {
                renderers[size_t (i)]->setParameter (Soranth4::xParameter, x);
                renderers[size_t (i)]->processMonoToMono (in.data(), out.data(), block);
            }

            times[size_t (b)] = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        }

        std::sort (times.begin(), times.end());
        worstMax = std::max (worstMax, times.back());
        worstP999 = std::max (worstP999, times[size_t (double (blocks - 1) * 0.999)]);
    }

    state.counters["max_pct_period"] = 100.0 * worstMax / period;
    state.counters["p999_pct_period"] = 100.0 * worstP999 / period;
}

BENCHMARK (BM_CabinetRendererMoveSpread)->Arg (1)->Arg (4)->Iterations (1)->Repetitions (5)
    ->ReportAggregatesOnly (true)->Unit (benchmark::kMillisecond);
