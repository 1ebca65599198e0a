// Cost of the push-pull output stage: each model's pentode curves swept the first time (once per
// process), fetched the second time, swept anew (what the first use costs), and the per-sample
// lookup of the power stage.

#include "dsp/circuits/PentodeCurves.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

using namespace Vantor;

namespace
{
    constexpr PentodeCurveModel models[] { PentodeCurveModel::evh5150III, PentodeCurveModel::peavey5150, PentodeCurveModel::voxAC30 };

    /** The first call of the process does the sweep. Run once: a second iteration would time the
        cached fetch. Nothing else in this executable asks for pentode curves. */
    void BM_PentodeCurvesFirstUse (benchmark::State& state)
    {
        const auto model = models[state.range (0)];

        for (auto _ : state)
        {
            const auto start = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize (&PentodeCurves::get (model));
            state.SetIterationTime (std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count());
        }
    }

    void BM_PentodeCurvesSecondUse (benchmark::State& state)
    {
        const auto model = models[state.range (0)];
        PentodeCurves::get (model);

        for (auto _ : state)
            benchmark::DoNotOptimize (&PentodeCurves::get (model));
    }

    /** The sweep itself, repeated: what any first use costs. */
    void BM_PentodeCurvesSweep (benchmark::State& state)
    {
        const auto model = models[state.range (0)];

        for (auto _ : state)
        {
            auto set = PentodeCurves::compute (model);
            benchmark::DoNotOptimize (set.types.data());
        }
    }

    /** One power stage as a model runs it: curves installed and primed, a driven sine in. */
    void BM_PushPullPowerStagePerSample (benchmark::State& state)
    {
        const auto model = models[state.range (0)];
        const bool lowVoltage = model == PentodeCurveModel::voxAC30;
        const int type = lowVoltage ? 4 : 1;

        ParametricPushPullPentodeCoupledStages powerStage (PentodeCurves::getComponents (model), type,
                                                           lowVoltage ? -45.0 : -49.0, -1.06, 176400.0, false);
        PentodeCurves::get (model).installInto (powerStage);
        powerStage.setParameter (0, 0.5f);

        if (lowVoltage)
            powerStage.setBiasOffset (45.0);
        else
            powerStage.primeStages (type, -45.0, -45.0);

        constexpr int blockSize = 512;
        std::vector<double> input (blockSize), output (blockSize);

        for (int i = 0; i < blockSize; ++i)
            input[size_t (i)] = 40.0 * std::sin (0.02 * i);

        for (auto _ : state)
        {
            for (int i = 0; i < blockSize; ++i)
                output[size_t (i)] = powerStage.processSample (input[size_t (i)]);

            benchmark::DoNotOptimize (output.data());
            benchmark::ClobberMemory();
        }

        state.SetItemsProcessed (state.iterations() * blockSize);
    }
}

BENCHMARK (BM_PentodeCurvesFirstUse)->DenseRange (0, 2)->Iterations (1)->UseManualTime()->Unit (benchmark::kMillisecond);
BENCHMARK (BM_PentodeCurvesSecondUse)->DenseRange (0, 2);
BENCHMARK (BM_PentodeCurvesSweep)->DenseRange (0, 2)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_PushPullPowerStagePerSample)->DenseRange (0, 2);
