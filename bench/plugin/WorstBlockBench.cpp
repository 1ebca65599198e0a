// The longest audio block a host waits for while everything moves at once. The processor runs
// in-process at 48 kHz in blocks of 64 samples, paced in real time (one block per 1333 us period)
// for one minute of audio by default, on an audio thread that asks for real-time scheduling as a
// host's does. Meanwhile:
//   - every parameter but the microphones is automated, delivered on the audio thread just before
//     each block as a VST3 host does (each follows a triangle of its own rate, so switches flip and
//     the cabinets change engine now and then);
//   - an editor-like thread moves both cabinets' microphones in small steps every 2 ms and takes
//     up the pending parameter changes 30 times a second, as the editor's timer does;
//   - a thread switches both chains' user impulse responses between files of our own written to a
//     temporary folder (different lengths and rates, so some are resampled);
//   - a thread switches presets of the current bank, and the bank now and then.
// Each block (parameter delivery and processBlock) is timed with steady_clock, and with this
// thread's processor time beside it, which leaves out time the thread was not running (other load
// on the machine). Prints the worst block, the 99.9th percentile and the mean, in microseconds and
// as a percentage of the block period; the goal is a worst block under half the period.
//
//     vantor_bench_worst_block [seconds of audio, default 60]

#include "plugin/processor/HostParameterTable.h"
#include "plugin/processor/QVLZantheraKVAudioProcessor.h"
// GCC 12 takes the four-byte chunk ids these writers append for overflows once it inlines them.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#include "support/AudioFileImages.h"
#pragma GCC diagnostic pop
#include "support/TestSignals.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include <pthread.h>
#include <sched.h>
#include <time.h>

namespace
{
    namespace fs = std::filesystem;
    using Clock = std::chrono::steady_clock;
    using Processor = QVLZantheraKVAudioProcessor;

    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 64;
    constexpr double periodMicroseconds = 1.0e6 * blockSize / sampleRate;

    using Vantor::hostParameterIndex;

    constexpr int micParameters[] { hostParameterIndex ("Cab A Mic X"), hostParameterIndex ("Cab A Mic Y"),
                                    hostParameterIndex ("Cab A Mic Z"), hostParameterIndex ("Cab A Mic W"),
                                    hostParameterIndex ("Cab B Mic X"), hostParameterIndex ("Cab B Mic Y"),
                                    hostParameterIndex ("Cab B Mic Z"), hostParameterIndex ("Cab B Mic W") };

    bool isMicParameter (int index)
    {
        return std::find (std::begin (micParameters), std::end (micParameters), index) != std::end (micParameters);
    }

    /** A host's automation lane: a triangle between 0 and 1 whose period (2 to 15 s) and phase
        depend on the parameter; block counts from 0. */
    float automationValue (int index, int block)
    {
        const double periodBlocks = (2.0 + (index * 37 % Vantor::numHostParameters) / 10.0) * sampleRate / blockSize;
        const double phase = std::fmod (static_cast<double> (block) / periodBlocks + index * 0.137, 1.0);
        return static_cast<float> (phase < 0.5 ? 2.0 * phase : 2.0 - 2.0 * phase);
    }

    double threadCpuMicroseconds()
    {
        timespec now {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
        return 1.0e6 * static_cast<double> (now.tv_sec) + 1.0e-3 * static_cast<double> (now.tv_nsec);
    }

    /** Whether the calling thread now runs under SCHED_FIFO (needs the right to ask for it). */
    bool requestRealTimeScheduling()
    {
        sched_param parameters {};
        parameters.sched_priority = sched_get_priority_max (SCHED_FIFO) - 10;
        return pthread_setschedparam (pthread_self(), SCHED_FIFO, &parameters) == 0;
    }

    /** Mono 32-bit float WAV files of decaying noise: a short one at 48 kHz, a longer one at
        44.1 kHz and one past the 20000 frames the cabinets read, at 96 kHz. */
    std::vector<std::string> writeImpulseResponses (const fs::path& folder)
    {
        using namespace Vantor::Testing;
        struct Shape { const char* name; int frames; uint32_t rate; };
        const Shape shapes[] { { "short.wav", 2400, 48000 }, { "room.wav", 12000, 44100 }, { "long.wav", 30000, 96000 } };
        std::vector<std::string> paths;

        for (const Shape& shape : shapes)
        {
            std::vector<float> taps = whiteNoise (static_cast<size_t> (shape.frames), static_cast<uint32_t> (shape.frames));
            for (size_t i = 0; i < taps.size(); ++i)
                taps[i] *= 0.9f * std::exp (-6.0f * static_cast<float> (i) / static_cast<float> (taps.size()));

            WaveFileLayout layout;
            layout.formatTag = 3;
            layout.bits = 32;
            layout.rate = shape.rate;
            const Bytes file = makeWave (layout, encode ({ taps }, Container::wave, 32, true));

            paths.push_back ((folder / shape.name).string());
            std::ofstream (paths.back(), std::ios::binary).write (reinterpret_cast<const char*> (file.data()),
                                                                  static_cast<std::streamsize> (file.size()));
        }

        return paths;
    }

    /** Runs step every interval until stop is set. */
    template <typename Step>
    std::thread every (std::chrono::milliseconds interval, const std::atomic<bool>& stop, Step step)
    {
        return std::thread ([interval, &stop, step]() mutable
        {
            for (int round = 0; ! stop.load(); ++round)
            {
                step (round);
                std::this_thread::sleep_for (interval);
            }
        });
    }

    struct Figures
    {
        double worst, percentile999, mean;
    };

    Figures summarise (std::vector<double> microseconds)
    {
        std::sort (microseconds.begin(), microseconds.end());
        const size_t at999 = std::min (microseconds.size() - 1, static_cast<size_t> (0.999 * static_cast<double> (microseconds.size())));
        return { microseconds.back(), microseconds[at999],
                 std::accumulate (microseconds.begin(), microseconds.end(), 0.0) / static_cast<double> (microseconds.size()) };
    }

    void printRow (const char* what, const Figures& f)
    {
        std::printf ("%-22s %9.1f us %6.1f %%  %9.1f us %6.1f %%  %9.1f us %6.1f %%\n", what,
                     f.worst, 100.0 * f.worst / periodMicroseconds, f.percentile999, 100.0 * f.percentile999 / periodMicroseconds,
                     f.mean, 100.0 * f.mean / periodMicroseconds);
    }
}

int main (int argc, char** argv)
{
    const double seconds = argc > 1 ? std::atof (argv[1]) : 60.0;
    const int numBlocks = static_cast<int> (seconds * sampleRate) / blockSize;
    if (numBlocks <= 0)
    {
        std::fprintf (stderr, "usage: %s [seconds of audio, default 60]\n", argv[0]);
        return 2;
    }

    // Every special folder (the factory banks are installed into documents) under a fresh root.
    std::string root = (fs::temp_directory_path() / "vantor-worst-block-XXXXXX").string();
    if (mkdtemp (root.data()) == nullptr)
        return 1;
    setenv ("VANTOR_SPECIAL_FOLDER_ROOT", root.c_str(), 1);
    const std::vector<std::string> impulseResponses = writeImpulseResponses (root);

    auto processor = std::make_unique<Processor>();
    processor->prepareToPlay (sampleRate, blockSize);
    const auto& parameters = processor->getParameters();

    std::vector<double> wall (static_cast<size_t> (numBlocks)), cpu (static_cast<size_t> (numBlocks));
    std::atomic<bool> stop { false };
    bool realTime = false;

    std::thread audio ([&]
    {
        realTime = requestRealTimeScheduling();

        const std::vector<float> noise = Vantor::Testing::whiteNoise (static_cast<size_t> (sampleRate), 11);
        const int noiseBlocks = static_cast<int> (noise.size()) / blockSize;
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;

        // One untimed second first: filters, reverbs and caches settle as in a running session.
        const int warmUp = static_cast<int> (sampleRate) / blockSize;
        auto due = Clock::now();

        for (int block = -warmUp; block < numBlocks; ++block)
        {
            std::this_thread::sleep_until (due);
            due += std::chrono::nanoseconds (static_cast<int64_t> (1000.0 * periodMicroseconds));

            const float* input = noise.data() + ((block + warmUp) % noiseBlocks) * blockSize;
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (ch, i, 0.3f * input[i] * (ch == 0 ? 1.0f : -1.0f));

            const auto start = Clock::now();
            const double cpuStart = threadCpuMicroseconds();

            for (int index = 0; index < Vantor::numHostParameters; ++index)
                if (! isMicParameter (index))
                    parameters[index]->setValueNotifyingHost (automationValue (index, block + warmUp));
            processor->processBlock (buffer, midi);

            if (block >= 0)
            {
                wall[static_cast<size_t> (block)] = std::chrono::duration<double, std::micro> (Clock::now() - start).count();
                cpu[static_cast<size_t> (block)] = threadCpuMicroseconds() - cpuStart;
            }
        }

        stop = true;
    });

    std::thread editor = every (std::chrono::milliseconds (2), stop, [&] (int round)
    {
        // Both microphones wander over their whole range along slow Lissajous paths.
        const double t = round * 0.002;
        for (size_t k = 0; k < std::size (micParameters); ++k)
            parameters[micParameters[k]]->setValueNotifyingHost (static_cast<float> (0.5 + 0.5 * std::sin (t * (0.7 + 0.23 * k) + k)));
        if (round % 16 == 0)
            processor->takeUpPendingParameterChanges();
    });

    int fileSwitches = 0, refusedFiles = 0, presetSwitches = 0, bankSwitches = 0;

    std::thread files = every (std::chrono::milliseconds (300), stop, [&] (int round)
    {
        const size_t n = impulseResponses.size();
        for (const auto& [key, file] : { std::pair { Processor::irPathAKey, round % n }, { Processor::irPathBKey, (round + 1) % n } })
        {
            refusedFiles += processor->setMetadata (key, Vantor::Variant (impulseResponses[file].c_str())).ok ? 0 : 1;
            ++fileSwitches;
        }
    });

    std::thread presets = every (std::chrono::milliseconds (700), stop, [&] (int round)
    {
        const std::lock_guard<std::recursive_mutex> lock (processor->getProgramLock());
        const auto& banks = processor->getProgramBanks();

        if (round % 8 == 7)
        {
            processor->selectProgramBank ((banks.getCurrentBankIndex() + 1) % banks.getNumBanks());
            ++bankSwitches;
        }
        else
        {
            const auto& bank = banks.getCurrentBank();
            processor->selectProgram ((bank.getCurrentProgramIndex() + 1) % bank.getNumPrograms(), true);
            ++presetSwitches;
        }
    });

    for (auto* thread : { &audio, &editor, &files, &presets })
        thread->join();

    std::printf ("%d blocks of %d samples at %.0f Hz (%.1f s of audio), period %.1f us, real-time scheduling: %s\n",
                 numBlocks, blockSize, sampleRate, numBlocks * blockSize / sampleRate, periodMicroseconds, realTime ? "yes" : "no");
    std::printf ("meanwhile: %d impulse-response switches (%d refused), %d preset and %d bank switches\n",
                 fileSwitches, refusedFiles, presetSwitches, bankSwitches);
    std::printf ("%-22s %20s  %20s  %20s\n", "", "worst", "99.9th percentile", "mean");
    printRow ("steady_clock", summarise (wall));
    printRow ("thread processor time", summarise (cpu));
    const auto over = std::count_if (wall.begin(), wall.end(), [] (double us) { return us > 0.5 * periodMicroseconds; });
    std::printf ("blocks over half the period: %ld; goal (worst under 50 %%): %s\n", static_cast<long> (over),
                 over == 0 ? "met" : "not met");

    processor.reset();
    std::error_code ignored;
    fs::remove_all (root, ignored);
    return 0;
}
