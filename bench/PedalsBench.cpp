// Cost of the pedals at the oversampled rate of a 48 kHz session (4 x: 192 kHz), per oversampled
// sample, in blocks of 512 (a 128-sample host block). "core %" is the share of one core that one
// channel takes at 48 kHz host rate: ns per sample x 192000 / 1e9 (both counters print with an
// "s" suffix, the unit of an inverted rate).

#include "dsp/amps/MaxonOD808/MaxonOD808Lite.h"
#include "dsp/amps/Mordane/Mordane.h"
#include "dsp/circuits/VectorizedCircuitModelSets.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

using namespace Vantor;

namespace
{
    constexpr float oversampledRate = 192000.0f;
    constexpr int32 blockSize = 512;

    std::vector<double> guitarLikeSignal (size_t n)
    {
        // A decaying chord at full scale: the clipper works on both branches.
        std::vector<double> x (n);
        const double pi = 3.141592653589793;

        for (size_t i = 0; i < n; ++i)
        {
            const double t = double (i) / double (oversampledRate);
            x[i] = 0.9 * std::exp (-3.0 * std::fmod (t, 1.0))
                 * (0.5 * std::sin (2 * pi * 110.0 * t) + 0.3 * std::sin (2 * pi * 164.8 * t) + 0.2 * std::sin (2 * pi * 220.0 * t));
        }

        return x;
    }

    void reportPerSample (benchmark::State& state, int64_t samples)
    {
        state.SetItemsProcessed (samples);
        state.counters["ns/sample"] = benchmark::Counter (double (samples) * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
        state.counters["core %"] = benchmark::Counter (double (samples) / (double (oversampledRate) * 100.0),
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    }

    void overdrive (benchmark::State& state)
    {
        MaxonOD808Lite pedal ("Overdrive", oversampledRate);
        pedal.setBlockSize (blockSize);
        pedal.setParameter (MaxonOD808Lite::overdriveParameter, float (state.range (0)) / 100.0f);

        const auto input = guitarLikeSignal (size_t (oversampledRate));
        std::vector<double> out (blockSize);
        size_t position = 0;
        int64_t samples = 0;

        for (auto _ : state)
        {
            if (position + blockSize > input.size())
                position = 0;

            pedal.processMonoToMono (input.data() + position, out.data(), blockSize);
            benchmark::DoNotOptimize (out.data());
            position += blockSize;
            samples += blockSize;
        }

        reportPerSample (state, samples);
    }

    /** The distortion pedal over blocks; the argument is "Gain" in percent, "Focus" on when the
        second is 1. */
    void distortion (benchmark::State& state)
    {
        auto pedal = std::make_unique<Mordane> ("Mordane", oversampledRate);
        pedal->setBlockSize (blockSize);
        pedal->setParameter (Mordane::gainParameter, float (state.range (0)) / 100.0f);
        pedal->setParameter (Mordane::focusParameter, float (state.range (1)));

        const auto input = guitarLikeSignal (size_t (oversampledRate));
        std::vector<double> out (blockSize);
        size_t position = 0;
        int64_t samples = 0;

        for (auto _ : state)
        {
            if (position + blockSize > input.size())
                position = 0;

            pedal->processMonoToMono (input.data() + position, out.data(), blockSize);
            benchmark::DoNotOptimize (out.data());
            position += blockSize;
            samples += blockSize;
        }

        reportPerSample (state, samples);
    }

    /** Newton passes of the four-lane solve over one second of the signal, sample by sample:
        the mean, the worst single sample and where it falls (its time is the pass count times
        the cost of one pass, see the next benchmark). The timing here includes the per-sample
        calls and is not the pedal's cost. */
    void distortionPasses (benchmark::State& state)
    {
        const auto input = guitarLikeSignal (size_t (oversampledRate));
        double meanPasses = 0.0;
        int worstPasses = 0, worstSettledPasses = 0;
        size_t worstAt = 0;

        for (auto _ : state)
        {
            auto pedal = std::make_unique<Mordane> ("Mordane", oversampledRate);
            pedal->setBlockSize (1);
            pedal->setParameter (Mordane::gainParameter, float (state.range (0)) / 100.0f);
            int64_t total = 0;
            worstPasses = 0;
            worstSettledPasses = 0;

            for (size_t i = 0; i < input.size(); ++i)
            {
                double y = input[i];
                pedal->processMonoToMono (&y, &y, 1);
                benchmark::DoNotOptimize (y);
                const int passes = pedal->getLastPassCount();
                total += passes;

                // The lanes start from their priming, away from the circuit's operating point.
                if (i >= input.size() / 10)
                    worstSettledPasses = std::max (worstSettledPasses, passes);

                if (passes > worstPasses)
                {
                    worstPasses = passes;
                    worstAt = i;
                }
            }

            meanPasses = double (total) / double (input.size());
        }

        state.counters["mean passes"] = meanPasses;
        state.counters["worst passes"] = worstPasses;
        state.counters["worst at sample"] = double (worstAt);
        state.counters["worst after 0.1 s"] = worstSettledPasses;
    }

    /** The four-lane stage alone on the signal (as lane 0's input, the others at rest): time per
        sample and per Newton pass. */
    void fourLaneSolve (benchmark::State& state)
    {
        VectorizedHDFullyBypassedSourceJFETStage<float, 1> stage (CircuitModels::vectorizedJFETSetA(), oversampledRate);

        for (int lane = 0; lane < 4; ++lane)
            stage.setLaneComponentValues (lane, 9.0, 73000.0, 3300.0, 680.0, 180000.0, 1e-7, 2.2e-5);

        const auto input = guitarLikeSignal (size_t (oversampledRate));
        size_t position = 0;
        int64_t passes = 0, samples = 0;

        for (auto _ : state)
        {
            stage.processSample (float (input[position]));
            benchmark::DoNotOptimize (stage.getLaneOutput (0));
            passes += stage.getLastPassCount();
            ++samples;
            position = position + 1 < input.size() ? position + 1 : 0;
        }

        state.counters["mean passes"] = double (passes) / double (samples);
        state.counters["ns/pass"] = benchmark::Counter (double (passes) * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    }

    /** One sample of the four-lane stage that never converges (a NaN input fails every test), so
        that it runs the whole damped schedule of 260 passes. */
    void fourLaneSolveAtItsCap (benchmark::State& state)
    {
        VectorizedHDFullyBypassedSourceJFETStage<float, 1> stage (CircuitModels::vectorizedJFETSetA(), oversampledRate);

        for (int lane = 0; lane < 4; ++lane)
            stage.setLaneComponentValues (lane, 9.0, 73000.0, 3300.0, 680.0, 180000.0, 1e-7, 2.2e-5);

        stage.processSample (std::numeric_limits<float>::quiet_NaN());

        for (auto _ : state)
        {
            stage.processSample (std::numeric_limits<float>::quiet_NaN());
            benchmark::DoNotOptimize (stage.getLaneOutput (0));
        }

        state.counters["passes"] = stage.getLastPassCount();
        state.counters["ns/pass"] = benchmark::Counter (double (state.iterations()) * stage.getLastPassCount() * 1e-9,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    }
}

BENCHMARK (overdrive)->Arg (0)->Arg (100);
BENCHMARK (distortion)->Args ({ 50, 0 })->Args ({ 100, 0 })->Args ({ 50, 1 });
BENCHMARK (distortionPasses)->Arg (50)->Arg (100)->Iterations (1)->Unit (benchmark::kMillisecond);
BENCHMARK (fourLaneSolve);
BENCHMARK (fourLaneSolveAtItsCap);
