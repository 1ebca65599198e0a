// What finding a host parameter's units costs: the dispatcher carries every host parameter once,
// with no unit attached, so the figure is the routing alone (the units' own work is left out).

#include "plugin/processor/HostParameterTable.h"
#include "plugin/processor/ParameterDispatcher.h"

#include <benchmark/benchmark.h>

namespace
{
    void RouteEveryHostParameter (benchmark::State& state)
    {
        const Vantor::PendingParameterValues held;
        Vantor::ParameterDispatcher dispatcher ({}, held);
        int round = 0;

        for (auto _ : state)
        {
            const float value = (round++ & 1) != 0 ? 0.25f : 0.75f;

            for (int index = 0; index < Vantor::numHostParameters; ++index)
                dispatcher.dispatchParameter (index, value);

            benchmark::ClobberMemory();
        }

        state.SetItemsProcessed (state.iterations() * Vantor::numHostParameters);
    }

    BENCHMARK (RouteEveryHostParameter)->Unit (benchmark::kMicrosecond);
}
