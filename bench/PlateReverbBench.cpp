// Cost of the stereo plate reverb at 48 kHz per stereo sample: outside a fade (one core) and
// during one (both cores and the blend).

#include "dsp/effects/FilteredLongPlateReverb.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

using namespace Vantor;

namespace
{
    void stereoPlate (benchmark::State& state, bool fading)
    {
        const auto n = int32 (state.range (0));
        FilteredLongPlateReverb unit ("Long Plate Reverb", 44100.0f);
        unit.setSampleRate (48000.0f);
        unit.setBlockSize (n);
        unit.setParameter (FilteredLongPlateReverb::decayParameter, 0.5f);
        unit.setParameter (FilteredLongPlateReverb::preModulationDepthParameter, 0.5f);

        std::vector<double> inL (size_t (n), 0.0), inR (size_t (n), 0.0), outL (size_t (n), 0.0), outR (size_t (n), 0.0);

        for (int32 i = 0; i < n; ++i)
        {
            inL[size_t (i)] = std::sin (0.05 * i);
            inR[size_t (i)] = std::cos (0.031 * i);
        }

        float time = 1.0f;

        for (auto _ : state)
        {
            // Keeps a fade running: a new "Time" is taken as soon as the last fade ends.
            if (fading && ! unit.getCrossfader().isFading())
            {
                state.PauseTiming();
                time = time == 1.0f ? 0.5f : 1.0f;
                unit.setParameter (FilteredLongPlateReverb::timeParameter, time);
                state.ResumeTiming();
            }

            unit.processStereoToStereo (inL.data(), inR.data(), outL.data(), outR.data(), n);
            benchmark::DoNotOptimize (outL.data());
            benchmark::DoNotOptimize (outR.data());
        }

        state.counters["ns_per_stereo_sample"] = benchmark::Counter (double (state.iterations()) * double (n) * 1e-9,
                                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    }

    void BM_PlateReverbStereo (benchmark::State& state)       { stereoPlate (state, false); }
    void BM_PlateReverbStereoFading (benchmark::State& state) { stereoPlate (state, true); }
}

BENCHMARK (BM_PlateReverbStereo)->Arg (64)->Arg (512);
BENCHMARK (BM_PlateReverbStereoFading)->Arg (64)->Arg (512);
