// The cabinet per channel at 48 kHz: impulse-response mode with a 20000-tap user file and renderer
// mode, blocks 64 to 1024 (share of one core); the cabinet store's construction (the first in
// the process and later ones: what a host pays when it scans or describes the plug-in); an
// "InternalCabinet" change at 48 kHz on the metadata thread.

#include "dsp/cabinet/CabSimulator.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

using namespace Vantor;

namespace
{
    constexpr float rate = 48000.0f;

    /** A 20000-frame mono float WAV at 48 kHz in the temporary folder, written once. */
    const std::string& userFile()
    {
        static const std::string path = []
        {
            std::vector<float> x (20000);
            uint32 state = 99u;
            for (size_t i = 0; i < x.size(); ++i)
            {
                state = state * 1664525u + 1013904223u;
                x[i] = (float (state >> 8) / float (1u << 24) - 0.5f) * std::exp (-float (i) / 6000.0f);
            }

            // A canonical 32-bit float WAV: RIFF, "fmt " (format 3), "data".
            std::string bytes;
            auto put = [&bytes] (uint32 value, int count) { for (int i = 0; i < count; ++i) bytes.push_back (char ((value >> (8 * i)) & 0xff)); };
            const uint32 dataBytes = uint32 (x.size() * 4);
            bytes += "RIFF"; put (36 + dataBytes, 4); bytes += "WAVE";
            bytes += "fmt "; put (16, 4); put (3, 2); put (1, 2); put (uint32 (rate), 4); put (uint32 (rate) * 4, 4); put (4, 2); put (32, 2);
            bytes += "data"; put (dataBytes, 4);
            for (const float v : x)
            {
                uint32 b;
                std::memcpy (&b, &v, 4);
                put (b, 4);
            }

            const std::string file = (std::filesystem::temp_directory_path() / ("CabSimulatorBench-" + std::to_string (getpid()) + ".wav")).string();
            std::ofstream out (file, std::ios::binary | std::ios::trunc);
            out.write (reinterpret_cast<const char*> (bytes.data()), std::streamsize (bytes.size()));
            return file;
        }();

        return path;
    }

    struct RemoveUserFile
    {
        ~RemoveUserFile() { std::error_code e; std::filesystem::remove (std::filesystem::temp_directory_path() / ("CabSimulatorBench-" + std::to_string (getpid()) + ".wav"), e); }
    } removeUserFile;
}

// Registered first, so that it is the process's first construction of a store (the singleton
// itself is built later, by the first cabinet).
static void BM_CabinetStoreFirstBuild (benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize (CabSimulator::CabinetHandler::buildForMeasurement());
}

BENCHMARK (BM_CabinetStoreFirstBuild)->Iterations (1)->Unit (benchmark::kMillisecond);

static void BM_CabinetStoreBuild (benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize (CabSimulator::CabinetHandler::buildForMeasurement());
}

BENCHMARK (BM_CabinetStoreBuild)->Unit (benchmark::kMillisecond);

// range 0: block size; range 1: 0 renderer, 1 impulse-response mode with the 20000-tap file.
static void BM_CabSimulator (benchmark::State& state)
{
    const auto block = int32 (state.range (0));
    CabSimulator cab (44100.0f);
    cab.setSampleRate (rate);
    cab.setBlockSize (block);

    if (state.range (1) != 0)
    {
        cab.setMetadata (CabSimulator::irPathKey, Variant (String (userFile().c_str())));
        cab.setParameter (CabSimulator::modelParameter, 1.0f);
    }

    cab.setParameter (CabSimulator::highPassParameter, 0.2f);
    cab.setParameter (CabSimulator::lowPassParameter, 0.6f);
    cab.setParameter (CabSimulator::resonanceParameter, 0.5f);

    std::vector<float> in (static_cast<size_t> (block)), out (static_cast<size_t> (block));
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = 0.25f * float ((i * 7919) % 101) / 101.0f - 0.125f;

    // Past the renderer's first microphone fade.
    for (int32 done = 0; done < int32 (rate); done += block)
        cab.processMonoToMono (in.data(), out.data(), block);

    for (auto _ : state)
    {
        cab.processMonoToMono (in.data(), out.data(), block);
        benchmark::DoNotOptimize (out.data());
    }

    state.counters["taps"] = double (cab.getIRProcessor().getConvolverInUse().getImpulseLength());
    state.counters["pct_core"] = benchmark::Counter (double (block) / (100.0 * double (rate)),
                                                     benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK (BM_CabSimulator)->ArgsProduct ({ { 64, 128, 256, 512, 1024 }, { 0, 1 } })->Unit (benchmark::kMicrosecond);

static void BM_CabSimulatorInternalCabinetChange (benchmark::State& state)
{
    CabSimulator cab (44100.0f);
    cab.setSampleRate (rate);
    cab.setBlockSize (128);
    const Variant keys[2] = { Variant (String ("Cab 4")), Variant (String ("Cab 5")) };
    int which = 0;

    for (auto _ : state)
    {
        which = 1 - which;
        cab.setMetadata (CabSimulator::internalCabinetKey, keys[which]);
    }
}

BENCHMARK (BM_CabSimulatorInternalCabinetChange)->Unit (benchmark::kMillisecond);
