// Cost per oversampled sample (176.4 kHz) of the four-lane triode and JFET stages, the SSE2 path
// against the plain fallback that performs the same operations lane by lane, at a moderate and a
// hot input level. The counter "passes" is the mean number of Newton passes per sample.

#include "dsp/circuits/VectorizedStages.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <numbers>
#include <vector>

using namespace Vantor;

namespace
{
    using TriodeStage = VectorizedHDFullyBypassedCathodeTriodeStage<float, 1>;
    using JFETStage = VectorizedHDFullyBypassedSourceJFETStage<float, 1>;

    constexpr double rate = 176400.0;

    /** A plucked two-string chord, re-plucked every 4096 samples, peak about `level` volts. */
    std::vector<float> guitarBlock (float level)
    {
        std::vector<float> block (16384);
        for (std::size_t n = 0; n < block.size(); ++n)
        {
            const double t = double (n % 4096) / rate;
            double v = 0.0;
            for (int h = 1; h <= 6; ++h)
                v += (std::sin (2.0 * std::numbers::pi * 110.0 * h * t) + 0.7 * std::sin (2.0 * std::numbers::pi * 164.8 * h * t)) / h;
            block[n] = float (level * 0.45 * std::exp (-t * 30.0) * v);
        }
        return block;
    }

    TriodeStage makeTriodeStage()
    {
        const std::array<std::array<double, 10>, 4> records { {
            { 340, 95000, 110000, 1820, 500000, 1e12, 0, 1e-6, 0, 1e-6 },
            { 340, 470000, 100000, 1820, 1470000, 1e12, 0, 1e-6, 0, 1e-6 },
            { 340, 38461.538461538461, 100000, 39000, 330000, 1e12, 0, 1e-6, 0, 1e-12 },
            { 380, 220000, 220000, 1820, 1100000, 1e12, 0, 1e-6, 0, 1e-6 } } };
        const std::array<std::array<float, 4>, 4> points { {
            { 0, 224.8378f, 1.905411f, 0 }, { 0, 232.1645f, 1.962606f, 0 },
            { 0, 329.5284f, 3.969461f, 0 }, { 0, 186.0489f, 1.604505f, 0 } } };

        TriodeStage stage (CircuitModels::vectorizedVantorTriodeSet(), 44100.0f);
        for (int lane = 0; lane < 4; ++lane)
            stage.setLaneComponentValues (lane, records[std::size_t (lane)]);
        stage.setOutputScales();
        for (int lane = 0; lane < 4; ++lane)
        {
            const auto& p = points[std::size_t (lane)];
            stage.setLaneOperatingPoint (lane, p[0], p[1], p[2], p[3]);
        }
        stage.setSampleRate (rate);
        return stage;
    }

    JFETStage makeJFETStage()
    {
        JFETStage stage (CircuitModels::vectorizedJFETSetA(), float (rate));
        stage.setLaneComponentValues (0, 9, 73000, 3300, 680, 180000, 1e-7, 1e-12);
        stage.setLaneComponentValues (1, 9, 3300.0 / 3301.0, 8200, 680, 220000, 1e-7, 2.2e-5);
        stage.setLaneComponentValues (2, 9, 8200.0 / 8201.0, 4700, 680, 690000, 1e-7, 2.2e-5);
        stage.setLaneComponentValues (3, 9, 4700.0 / 4701.0, 10000, 1500, 50000, 1e-6, 2.2e-5);
        return stage;
    }

    /** Runs the stage as its owner does: lanes 1 to 3 hear the previous lane's output (here
        attenuated instead of filtered), one sample late. */
    template <typename Stage, bool fallback>
    void runStage (benchmark::State& state, Stage stage, float attenuation)
    {
        const auto block = guitarBlock (float (state.range (0)) * 0.5f);

        // Settle from the primed points first, so that start-up does not weigh in.
        for (float x : block)
        {
            stage.processSample (x);
            for (int lane = 1; lane < 4; ++lane)
                stage.setLaneInput (lane, stage.getLaneOutput (lane - 1) * attenuation);
        }

        long passes = 0, samples = 0;
        for (auto _ : state)
        {
            for (float x : block)
            {
                if constexpr (fallback)
                    stage.processSampleScalar (x);
                else
                    stage.processSample (x);

                passes += stage.getLastPassCount();
                for (int lane = 1; lane < 4; ++lane)
                    stage.setLaneInput (lane, stage.getLaneOutput (lane - 1) * attenuation);
            }
            samples += long (block.size());
            benchmark::DoNotOptimize (stage.getLaneOutput (3));
        }

        state.SetItemsProcessed (samples);
        state.counters["passes"] = double (passes) / double (samples);
        state.counters["ns_per_sample"] = benchmark::Counter (double (samples), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    }

    void TriodeStageSIMD (benchmark::State& state)      { runStage<TriodeStage, false> (state, makeTriodeStage(), 0.03f); }
    void TriodeStageFallback (benchmark::State& state)  { runStage<TriodeStage, true> (state, makeTriodeStage(), 0.03f); }
    void JFETStageSIMD (benchmark::State& state)        { runStage<JFETStage, false> (state, makeJFETStage(), 0.1f); }
    void JFETStageFallback (benchmark::State& state)    { runStage<JFETStage, true> (state, makeJFETStage(), 0.1f); }
}

// Argument: input level in half volts peak (1: moderate, 4: hot).
BENCHMARK (TriodeStageSIMD)->Arg (1)->Arg (4);
BENCHMARK (TriodeStageFallback)->Arg (1)->Arg (4);
BENCHMARK (JFETStageSIMD)->Arg (1)->Arg (4);
BENCHMARK (JFETStageFallback)->Arg (1)->Arg (4);
