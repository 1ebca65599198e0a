// Cost of a control change of the amplifier networks: the coefficient formulas (straight-line
// sums) and the bilinear transform, on the thread that delivers parameter changes.

#include "dsp/amps/EVH5150III/EVH5150IIICircuitFilters.h"
#include "dsp/amps/Peavey5150/Peavey5150CircuitFilters.h"
#include "dsp/amps/Peavey5150/Peavey5150TonestackLead.h"

#include <benchmark/benchmark.h>

using namespace Vantor;

namespace
{
    template <typename F>
    void recompute (benchmark::State& state)
    {
        F filter (38461.538, 176400.0f);
        float value = 0.25f;

        for (auto _ : state)
        {
            filter.setParameter (0, value, true);
            value = 1.0f - value;
            benchmark::DoNotOptimize (filter.digitalNumerator[0]);
        }
    }
}

BENCHMARK_TEMPLATE (recompute, Peavey5150TonestackLead);
BENCHMARK_TEMPLATE (recompute, EVH5150IIITonestackLead);
BENCHMARK_TEMPLATE (recompute, EVH5150IIILinearizedPowerAmp);
BENCHMARK_TEMPLATE (recompute, Peavey5150Interstage12Lead);
