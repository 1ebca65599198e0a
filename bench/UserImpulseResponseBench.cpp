// Loading a user's impulse-response file into a cabinet engine, off the audio thread: the header
// check, the read and conversion to the cabinet's rate, and the whole load with the convolver's
// partitions. The file is 20000 frames of 32-bit float mono at 48 kHz, written to a temporary
// folder; the cabinet runs at 44.1 kHz (converted) or 48 kHz (copied). Argument: block size.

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

    /** The 20000-frame file, made once and removed at exit. */
    const String& benchFile()
    {
        static const String path = []
        {
            std::string folder = (std::filesystem::temp_directory_path() / "UserImpulseResponseBench-XXXXXX").string();

            if (mkdtemp (folder.data()) == nullptr)
                std::abort();

            static std::string removeAtExit = folder;
            std::atexit ([] { std::error_code ignored; std::filesystem::remove_all (removeAtExit, ignored); });

            std::vector<float> samples (20000);
            uint32_t state = 1;
            for (std::size_t i = 0; i < samples.size(); ++i)
            {
                state = state * 1664525u + 1013904223u;
                samples[i] = (float (state >> 8) / float (1u << 24) - 0.5f) * std::exp (-float (i) / 3000.0f);
            }

            const std::string file = folder + "/ir.wav";
            const std::string bytes = floatWave (samples, 48000);
            std::ofstream (file, std::ios::binary).write (bytes.data(), std::streamsize (bytes.size()));
            return String (file.c_str());
        }();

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
