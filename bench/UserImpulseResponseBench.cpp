// Loading a user's impulse-response file into a cabinet engine, off the audio thread: the header
// check, the read and conversion to the cabinet's rate, and the whole load with the convolver's
// partitions. The file is 20000 frames of 32-bit float mono at 48 kHz, written to a temporary
// folder; the cabinet runs at 44.1 kHz (converted) or 48 kHz (copied). Argument: block size.
//
// BM_PlayUserIR plays such a file, written at a low rate, through a cabinet engine at a high host
// rate, where the conversion makes a long response (20000 frames at 8 kHz become 479,995 taps at
// 192 kHz). Arguments: file rate, host rate, block size. Counters: core_percent, the share of one
// core the cabinet takes in real time, and taps.

#include "dsp/cabinet/IRCabinetProcessor.h"
#include "dsp/cabinet/ImpulseResponseResampler.h"
#include "dsp/cabinet/UserImpulseResponse.h"
#include "dsp/processing/FFTConvolver.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

using namespace Vantor;

namespace
{
    void putLE (std::string& b, uint64_t value, int numBytes)
    {
        for (int i = 0; i < numBytes; ++i)
            b.push_back (char (value >> (8 * i)));
    }

    /** RIFF/WAVE, "fmt " with format tag 3 (IEEE float), then "data". */
    std::string floatWave (const std::vector<float>& samples, uint32_t rate)
    {
        std::string b;
        const uint32_t dataBytes = uint32_t (samples.size() * 4);
        b += "RIFF";
        putLE (b, 4 + 8 + 16 + 8 + dataBytes, 4);
        b += "WAVEfmt ";
        putLE (b, 16, 4);
        putLE (b, 3, 2);
        putLE (b, 1, 2);
        putLE (b, rate, 4);
        putLE (b, uint64_t (rate) * 4, 4);
        putLE (b, 4, 2);
        putLE (b, 32, 2);
        b += "data";
        putLE (b, dataBytes, 4);

        for (const float x : samples)
        {
            uint32_t bits;
            std::memcpy (&bits, &x, 4);
            putLE (b, bits, 4);
        }

        return b;
    }

    /** The temporary folder of the files, made once and removed at exit. */
    const std::string& benchFolder()
    {
        static const std::string folder = []
        {
            std::string made = (std::filesystem::temp_directory_path() / "UserImpulseResponseBench-XXXXXX").string();

            if (mkdtemp (made.data()) == nullptr)
                std::abort();

            return made;
        }();

        static const bool removal = []
        {
            std::atexit ([] { std::error_code ignored; std::filesystem::remove_all (benchFolder(), ignored); });
            return true;
        }();

        (void) removal;
        return folder;
    }

    /** A 20000-frame file at the given rate, one per rate. */
    String writeBenchFile (uint32_t rate)
    {
        std::vector<float> samples (20000);
        uint32_t state = 1;
        for (std::size_t i = 0; i < samples.size(); ++i)
        {
            state = state * 1664525u + 1013904223u;
            samples[i] = (float (state >> 8) / float (1u << 24) - 0.5f) * std::exp (-float (i) / 3000.0f);
        }

        const std::string file = benchFolder() + "/ir-" + std::to_string (rate) + ".wav";
        const std::string bytes = floatWave (samples, rate);
        std::ofstream (file, std::ios::binary).write (bytes.data(), std::streamsize (bytes.size()));
        return String (file.c_str());
    }

    /** The 20000-frame file at 48 kHz, made once. */
    const String& benchFile()
    {
        static const String path = writeBenchFile (48000);
        return path;
    }

    /** The engine's side of the hand-over, reduced to the copy it makes of a published convolver. */
    struct Engine
    {
        int32 blockSize;
        FFTConvolver<float, 1> slot;

        int32 getBlockSize() const                                      { return blockSize; }
        void setImpulseResponse (const FFTConvolver<float, 1>& c)       { slot = c; }
    };
}

static void BM_ValidateIRPath (benchmark::State& state)
{
    const String& path = benchFile();

    for (auto _ : state)
        benchmark::DoNotOptimize (UserImpulseResponse::validate (path).ok);
}
BENCHMARK (BM_ValidateIRPath)->Unit (benchmark::kMicrosecond);

static void BM_ReadIRPath (benchmark::State& state)
{
    const String& path = benchFile();
    const float cabinetRate = float (state.range (0));
    UserImpulseResponse loader;

    for (auto _ : state)
        benchmark::DoNotOptimize (loader.read (path, cabinetRate).taps.data());
}
BENCHMARK (BM_ReadIRPath)->Arg (44100)->Arg (48000)->Unit (benchmark::kMillisecond);

static void BM_LoadIRPathIntoEngine (benchmark::State& state)
{
    const String& path = benchFile();
    Engine engine { int32 (state.range (0)), {} };
    UserImpulseResponse loader;

    for (auto _ : state)
    {
        loader.load (engine, path, 44100.0f);
        benchmark::DoNotOptimize (engine.slot.getImpulseResponse());
    }
}
BENCHMARK (BM_LoadIRPathIntoEngine)->Arg (64)->Arg (512)->Unit (benchmark::kMillisecond);

static void BM_ResampleImpulseResponse (benchmark::State& state)
{
    std::vector<float> source (20000, 0.0f);
    source[100] = 1.0f;
    std::vector<float> destination (18376);

    for (auto _ : state)
    {
        resampleImpulseResponse (source.data(), 20000, destination.data(), 18376, 48000.0f, 44100.0f);
        benchmark::DoNotOptimize (destination.data());
    }
}
BENCHMARK (BM_ResampleImpulseResponse)->Unit (benchmark::kMillisecond);

static void BM_PlayUserIR (benchmark::State& state)
{
    const String path = writeBenchFile (uint32_t (state.range (0)));
    const auto hostRate = float (state.range (1));
    const auto block = int32 (state.range (2));

    UserImpulseResponse loader;
    const ImpulseResponseTaps response = loader.read (path, hostRate);

    IRCabinetProcessor<float, 1> engine { hostRate };
    engine.setBlockSize (block);
    engine.setImpulseResponse (FFTConvolver<float, 1> (response.taps.data(), int32 (response.taps.size()),
                                                       engine.getBlockSize(), response.threshold));

    const int32 stretch = 1 << 16;
    std::vector<float> x (static_cast<size_t> (stretch + block));
    uint32_t noise = 7;
    for (auto& v : x)
    {
        noise = noise * 1664525u + 1013904223u;
        v = float (noise >> 8) / float (1u << 24) - 0.5f;
    }

    std::vector<float> y (static_cast<size_t> (block));
    int32 position = 0;

    for (auto _ : state)
    {
        engine.processMonoToMono (x.data() + position, y.data(), block);
        benchmark::DoNotOptimize (y.data());
        benchmark::ClobberMemory();
        position = (position + block) & (stretch - 1);
    }

    const double samples = double (state.iterations()) * double (block);
    state.counters["core_percent"] = benchmark::Counter (samples / double (hostRate) / 100.0,
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["taps"] = double (engine.getConvolverInUse().getImpulseLength());
}
BENCHMARK (BM_PlayUserIR)->Args ({ 8000, 192000, 64 })->Args ({ 44100, 192000, 64 })->Args ({ 48000, 48000, 64 })
    ->ArgNames ({ "file_rate", "host_rate", "block" });
