// Cost of the stereo ping-pong delay at 48 kHz with modulation on, per stereo sample, in its own
// processing and in the tail state (the echoes ringing out after "Status" went off).

#include "dsp/effects/FilteredPingPongDelayEffect.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

using namespace Vantor;

namespace
{
    using Delay = FilteredPingPongDelayEffect<double>;

    void setUp (Delay& unit, bool tail)
    {
        unit.setSampleRate (48000.0f);
        unit.setParameter (Delay::delayTimeParameter, 0.35f);
        unit.setParameter (Delay::feedbackParameter, 0.6f);
        unit.setParameter (Delay::modulationRateParameter, 0.3f);
        unit.setParameter (Delay::modulationDepthParameter, 0.7f);
        unit.setParameter (Delay::hpfFrequencyParameter, 0.2f);
        unit.setParameter (Delay::lpfFrequencyParameter, 0.6f);

        if (tail)
        {
            unit.setParameter (Delay::tailSpilloverParameter, 1.0f);
            unit.setParameter (Delay::statusParameter, 0.0f);
        }
    }

    void stereoPingPong (benchmark::State& state, bool tail)
    {
        const auto n = int32 (state.range (0));
        Delay unit ("Filtered Ping Pong Delay", 0.01, 1000.0, 44100.0f);
        setUp (unit, tail);

        std::vector<double> inL (size_t (n), 0.0), inR (size_t (n), 0.0), outL (size_t (n), 0.0), outR (size_t (n), 0.0);

        for (int32 i = 0; i < n; ++i)
        {
            inL[size_t (i)] = std::sin (0.05 * i);
            inR[size_t (i)] = std::cos (0.031 * i);
        }

        for (auto _ : state)
        {
            // A tail that ended would measure the bypass copy: start it again.
            if (tail && unit.getState() != Tail)
            {
                state.PauseTiming();
                unit.setParameter (Delay::statusParameter, 1.0f);
                unit.setParameter (Delay::statusParameter, 0.0f);
                state.ResumeTiming();
            }

            unit.processStereoToStereo (inL.data(), inR.data(), outL.data(), outR.data(), n);
            benchmark::DoNotOptimize (outL.data());
            benchmark::DoNotOptimize (outR.data());
        }

        state.counters["ns_per_stereo_sample"] = benchmark::Counter (double (state.iterations()) * double (n) * 1e-9,
                                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    }

    void BM_PingPongDelayStereo (benchmark::State& state)     { stereoPingPong (state, false); }
    void BM_PingPongDelayStereoTail (benchmark::State& state) { stereoPingPong (state, true); }
}

BENCHMARK (BM_PingPongDelayStereo)->Arg (64)->Arg (512);
BENCHMARK (BM_PingPongDelayStereoTail)->Arg (64)->Arg (512);
