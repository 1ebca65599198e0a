#include "dsp/cabinet/EmbeddedCabinetData.h"
#include "dsp/cabinet/Soranth4CabinetHandler.h"

#include <benchmark/benchmark.h>

// Reading the embedded cabinet archive: listing the zip, inflating and decoding the 117 grid
// responses. Runs once per process, when the cabinet store is first built.
static void BM_CabinetGridLoad (benchmark::State& state)
{
    for (auto _ : state)
    {
        Vantor::ZipFile zip (Vantor::EmbeddedCabinetData::getArchiveData(), Vantor::EmbeddedCabinetData::getArchiveSize());
        Vantor::Soranth4CabinetHandler handler (zip);
        benchmark::DoNotOptimize (handler.getGrid());
    }
}

BENCHMARK (BM_CabinetGridLoad)->Unit (benchmark::kMillisecond);
