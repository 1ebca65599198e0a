// Cost of the stereo ping-pong delay at 48 kHz with modulation on, per stereo sample, in its own
// processing, in the tail state (the echoes ringing out after "Status" went off) and in the
// seconds after an erasure ("Status" off and on again), while the lines mask what they held.

#include "dsp/effects/FilteredPingPongDelayEffect.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

using namespace Vantor;

namespace
{
    using Delay = FilteredPingPongDelayEffect<double>;

    enum class Phase { running, tail, afterErasure };

    void setUp (Delay& unit, Phase phase)
    {
        unit.setSampleRate (48000.0f);
        unit.setParameter (Delay::delayTimeParameter, 0.35f);
        unit.setParameter (Delay::feedbackParameter, 0.6f);
        unit.setParameter (Delay::modulationRateParameter, 0.3f);
        unit.setParameter (Delay::modulationDepthParameter, 0.7f);
        unit.setParameter (Delay::hpfFrequencyParameter, 0.2f);
        unit.setParameter (Delay::lpfFrequencyParameter, 0.6f);

        if (phase == Phase::tail)
        {
            unit.setParameter (Delay::tailSpilloverParameter, 1.0f);
            unit.setParameter (Delay::statusParameter, 0.0f);
        }
    }

    /** Whether the phase measured has ended, so that the next block would measure another. */
    bool phaseEnded (const Delay& unit, Phase phase)
    {
        switch (phase)
        {
            case Phase::tail:           return unit.getState() != Tail;
            case Phase::afterErasure:   return unit.getLine (0).getCleanSpan() == unit.getLine (0).getCapacity();
            default:                    return false;
        }
    }

    void stereoPingPong (benchmark::State& state, Phase phase)
    {
        const auto n = int32 (state.range (0));
        Delay unit ("Filtered Ping Pong Delay", 0.01, 1000.0, 44100.0f);
        setUp (unit, phase);

        std::vector<double> inL (size_t (n), 0.0), inR (size_t (n), 0.0), outL (size_t (n), 0.0), outR (size_t (n), 0.0);

        for (int32 i = 0; i < n; ++i)
        {
            inL[size_t (i)] = std::sin (0.05 * i);
            inR[size_t (i)] = std::cos (0.031 * i);
        }

        for (auto _ : state)
        {
            // A tail that ended would measure the bypass copy, lines that have overwritten all
            // they held the plain reads: start the phase again.
            if (phaseEnded (unit, phase))
            {
                // On then off starts a tail; off then on (no spill-over) erases the lines.
                const float first = phase == Phase::tail ? 1.0f : 0.0f;
                state.PauseTiming();
                unit.setParameter (Delay::statusParameter, first);
                unit.setParameter (Delay::statusParameter, 1.0f - first);
                state.ResumeTiming();
            }

            unit.processStereoToStereo (inL.data(), inR.data(), outL.data(), outR.data(), n);
            benchmark::DoNotOptimize (outL.data());
            benchmark::DoNotOptimize (outR.data());
        }

        state.counters["ns_per_stereo_sample"] = benchmark::Counter (double (state.iterations()) * double (n) * 1e-9,
                                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    }

    void BM_PingPongDelayStereo (benchmark::State& state)               { stereoPingPong (state, Phase::running); }
    void BM_PingPongDelayStereoTail (benchmark::State& state)           { stereoPingPong (state, Phase::tail); }
    void BM_PingPongDelayStereoAfterErasure (benchmark::State& state)   { stereoPingPong (state, Phase::afterErasure); }
}

BENCHMARK (BM_PingPongDelayStereo)->Arg (64)->Arg (512);
BENCHMARK (BM_PingPongDelayStereoTail)->Arg (64)->Arg (512);
BENCHMARK (BM_PingPongDelayStereoAfterErasure)->Arg (64)->Arg (512);
