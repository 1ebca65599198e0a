/*
 * Times a loop that only reads its own iteration count, so little beyond loop overhead is
 * measured.
 */
#include <benchmark/benchmark.h>
static void noop (benchmark::State& state) { for (auto _ : state) benchmark::DoNotOptimize (state.iterations()); }
BENCHMARK (noop);
