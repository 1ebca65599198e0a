// The microphone-position renderer's real-time cost: what the audio thread does for a move (the
// 16-corner sum of the precomputed responses and refilling the engine's convolver) at 44.1, 48
// and 96 kHz with 64-sample blocks, against the 64-sample period at 48 kHz (1333 us); and the
// off-thread cost of building the table of precomputed responses, with its memory.
//
// The engine and the resampler are the stand-ins of the tests (a bare convolver hand-over and a
// plain windowed-sinc converter): the move does not depend on them, the table build at rates
// other than 44.1 kHz does (128 conversions of 2048 samples).

#include "support/CabinetTestEngine.h"

#include <benchmark/benchmark.h>

#include <vector>

using Vantor::Testing::TestRadialProcessor;

static void BM_CabinetMicrophoneMove (benchmark::State& state)
{
    const auto fs = float (state.range (0));
    TestRadialProcessor processor (Vantor::Testing::embeddedGrid(), fs, 400.0f, 0.0f, 0.0f);
    processor.setBlockSize (64);
    std::vector<float> in (64, 0.0f), out (64);
    bool flip = false;

    for (auto _ : state)
    {
        flip = ! flip;
        processor.setMicPosition (flip ? 0.31f : -0.42f, flip ? 0.12f : 0.27f);
        processor.setZ (flip ? 0.2f : 0.7f);
        processor.updateImpulseResponse();
    }

    const auto* table = processor.getResponseTable();
    state.counters["taps"] = double (table->getResponseLength());
    state.counters["share_of_64_at_48k_pct"] = benchmark::Counter (1.0 / (100.0 * 48000.0 / 64.0), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK (BM_CabinetMicrophoneMove)->Arg (44100)->Arg (48000)->Arg (96000)->Unit (benchmark::kMicrosecond);

static void BM_CabinetResponseTableBuild (benchmark::State& state)
{
    const auto fs = float (state.range (0));
    TestRadialProcessor processor (Vantor::Testing::embeddedGrid(), fs, 400.0f, 0.0f, 0.0f);
    // Two responses in turn, so that every iteration builds a table (the same one is reused).
    std::vector<float> cabinet[2] = { std::vector<float> (2048), std::vector<float> (2048) };
    for (size_t i = 0; i < 2048; ++i)
    {
        cabinet[0][i] = float (i % 7) * 0.01f / float (1 + i);
        cabinet[1][i] = float (i % 5) * 0.02f / float (1 + i);
    }

    int which = 0;
    for (auto _ : state)
    {
        which = 1 - which;
        processor.setCabinetResponse (cabinet[which].data(), Vantor::int32 (cabinet[which].size()));
    }

    processor.updateImpulseResponse();
    state.counters["table_MB"] = double (processor.getResponseTable()->getMemoryBytes()) / (1024.0 * 1024.0);
}

BENCHMARK (BM_CabinetResponseTableBuild)->Arg (44100)->Arg (48000)->Arg (96000)->Unit (benchmark::kMillisecond);
