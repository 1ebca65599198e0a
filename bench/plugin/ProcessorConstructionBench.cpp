// What a host pays for one instance of the processor: the first construction in a fresh process
// (it builds the process-wide cabinet store and installs the factory banks) and every later one
// (the scans, several instances, the AAX describe), each with its destruction, and the heap one
// instance holds once built. Every special folder is moved under a temporary root first, so the
// real documents folder is never touched.

#include "plugin/processor/QVLZantheraKVAudioProcessor.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <malloc.h>
#include <stdlib.h>

namespace
{
    /** Heap bytes in use in the whole process: every arena, and the blocks the allocator maps on
        their own (the large buffers). */
    double heapBytesInUse()
    {
        const struct mallinfo2 info = mallinfo2();
        return double (info.uordblks + info.hblkhd);
    }

    void ProcessorConstruction (benchmark::State& state)
    {
        // Measured once, outside the timed loop: the heap an instance holds right after construction.
        {
            const double before = heapBytesInUse();
            auto processor = std::make_unique<QVLZantheraKVAudioProcessor>();
            state.counters["held_MB"] = (heapBytesInUse() - before) / double (1 << 20);
        }

        for (auto _ : state)
        {
            auto processor = std::make_unique<QVLZantheraKVAudioProcessor>();
            benchmark::DoNotOptimize (processor.get());
        }
    }

    BENCHMARK (ProcessorConstruction)->Unit (benchmark::kMillisecond)->MinTime (2.0);
}

int main (int argc, char** argv)
{
    std::string root = (std::filesystem::temp_directory_path() / "vantor-bench-folders-XXXXXX").string();
    if (mkdtemp (root.data()) == nullptr)
        return 1;
    setenv ("VANTOR_SPECIAL_FOLDER_ROOT", root.c_str(), 1);

    const auto start = std::chrono::steady_clock::now();
    {
        QVLZantheraKVAudioProcessor first;
    }
    const double firstMs = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();

    char text[64];
    std::snprintf (text, sizeof (text), "%.1f ms", firstMs);
    benchmark::AddCustomContext ("first construction and destruction", text);

    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::error_code ignored;
    std::filesystem::remove_all (root, ignored);
    return 0;
}
