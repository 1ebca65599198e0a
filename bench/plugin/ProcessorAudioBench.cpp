// What the processor's audio block costs a host: the whole processor in-process, 2 in / 2 out,
// fed a guitar-like signal of our own in host blocks, reported as the percentage of one core that
// real-time playback takes ("core%", from this thread's processor time; lower is better). Cases:
// the program a fresh install starts on (the first factory program) at 44.1, 48 and 96 kHz, and
// Stereo routing with the A/B mixer and every effect on. Every special folder is moved under a
// temporary root first, so the real documents folder is never touched.

#include "plugin/processor/HostParameterTable.h"
#include "plugin/processor/QVLZantheraKVAudioProcessor.h"
#include "ThreadCpuTime.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <stdlib.h>

namespace
{
    using Vantor::hostParameterIndex;

    constexpr int blockSize = 128;

    /** Plucked notes (a string model: a noise burst in a lowpassed feedback loop) of a simple
        riff, one every quarter second, with a little pick noise: what a guitar DI track looks
        like to the chain, in both channels (the right one a few samples later). */
    std::vector<float> guitarLikeSignal (double sampleRate, int numSamples)
    {
        static constexpr double notes[] { 82.41, 110.0, 146.83, 196.0, 123.47, 164.81, 98.0, 220.0 };
        std::vector<float> out (static_cast<size_t> (numSamples), 0.0f);
        std::mt19937 random (7);
        std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);
        const int noteLength = static_cast<int> (sampleRate * 0.25);

        for (int start = 0, note = 0; start < numSamples; start += noteLength, ++note)
        {
            const int period = std::max (2, static_cast<int> (sampleRate / notes[note % 8]));
            std::vector<float> line (static_cast<size_t> (period));
            for (float& x : line)
                x = uniform (random);

            // Karplus-Strong: averaging neighbours damps the highs faster than the fundamental.
            for (int i = 0, read = 0; i < noteLength * 3 && start + i < numSamples; ++i)
            {
                const int next = (read + 1) % period;
                const float y = 0.4985f * (line[static_cast<size_t> (read)] + line[static_cast<size_t> (next)]);
                line[static_cast<size_t> (read)] = y;
                read = next;
                out[static_cast<size_t> (start + i)] += 0.3f * y;
            }
        }

        return out;
    }

    void set (QVLZantheraKVAudioProcessor& processor, int index, float value)
    {
        processor.getParameters()[index]->setValueNotifyingHost (value);
    }

    enum Scenario { firstFactoryProgram = 0, stereoMixerAndEveryEffect = 1 };

    void ProcessorAudioBlock (benchmark::State& state)
    {
        const double sampleRate = static_cast<double> (state.range (0));
        const auto scenario = static_cast<Scenario> (state.range (1));

        auto processor = std::make_unique<QVLZantheraKVAudioProcessor>();
        processor->prepareToPlay (sampleRate, blockSize);

        if (scenario == stereoMixerAndEveryEffect)
        {
            // Tuner, gate, both delays and reverbs after the amplifiers, lo-fi, both chains mixed.
            for (auto [index, value] : { std::pair { hostParameterIndex ("Tuner Status"), 1.0f },
                                         { hostParameterIndex ("Noise Gate Status"), 1.0f }, { hostParameterIndex ("Noise Gate Threshold"), 0.2f },
                                         { hostParameterIndex ("Effects Status"), 1.0f }, { hostParameterIndex ("Delay Status"), 1.0f },
                                         { hostParameterIndex ("Delay Position"), 1.0f }, { hostParameterIndex ("Reverb Status"), 1.0f },
                                         { hostParameterIndex ("Reverb Position"), 1.0f }, { hostParameterIndex ("LoFi Status"), 1.0f },
                                         { hostParameterIndex ("Mixer Mode"), 1.0f }, { hostParameterIndex ("Mixer Level"), 0.5f },
                                         { hostParameterIndex ("Routing"), 1.0f } })
                set (*processor, index, value);
        }

        // Four seconds of signal, played round and round.
        const int length = static_cast<int> (sampleRate * 4.0) / blockSize * blockSize;
        const std::vector<float> left = guitarLikeSignal (sampleRate, length);
        std::vector<float> right (left.size(), 0.0f);
        for (size_t i = 7; i < right.size(); ++i)
            right[i] = left[i - 7];

        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        int position = 0;

        const auto processOneBlock = [&]
        {
            buffer.copyFrom (0, 0, left.data() + position, blockSize);
            buffer.copyFrom (1, 0, right.data() + position, blockSize);
            processor->processBlock (buffer, midi);
            position = (position + blockSize) % length;
        };

        // One second first: filters, reverbs and meters settle.
        for (int i = 0; i < static_cast<int> (sampleRate) / blockSize; ++i)
            processOneBlock();

        const double start = Vantor::Bench::threadCpuSeconds();

        for (auto _ : state)
        {
            processOneBlock();
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        }

        // This thread's processor time per second of audio, in percent: the share of one core that
        // playback needs (processor time, so that other load on the machine does not inflate it).
        const double elapsed = Vantor::Bench::threadCpuSeconds() - start;
        const double audioSeconds = static_cast<double> (state.iterations()) * blockSize / sampleRate;
        state.counters["core%"] = 100.0 * elapsed / audioSeconds;
    }

    BENCHMARK (ProcessorAudioBlock)
        ->ArgNames ({ "fs", "stereoMixerEffects" })
        ->Args ({ 48000, firstFactoryProgram })
        ->Args ({ 44100, firstFactoryProgram })
        ->Args ({ 96000, firstFactoryProgram })
        ->Args ({ 48000, stereoMixerAndEveryEffect })
        ->Args ({ 44100, stereoMixerAndEveryEffect })
        ->Args ({ 96000, stereoMixerAndEveryEffect })
        ->Unit (benchmark::kMicrosecond)
        ->MinTime (2.0);

    /** A block at 48 kHz, 64 samples, with both chains' cabinets locked, while "Amp A Model" and
        "Amp B Model" are automated (switchEveryBlock = 1: every block switches both chains' built-in
        cabinet; 0: the models never move, the same blocks without a switch). The host's delivery
        of the values is timed with the block, as a VST3 host delivers them inside its process
        call. Reports the worst block and the mean in microseconds, wall clock and this thread's
        processor time (pin the run to one core), beside the 1333 us period, and the memory of
        one rate's prepared built-in cabinets. */
    void ProcessorBlockWhileLockedCabinetsSwitch (benchmark::State& state)
    {
        constexpr double sampleRate = 48000.0;
        constexpr int block = 64;
        const bool switching = state.range (0) != 0;

        auto processor = std::make_unique<QVLZantheraKVAudioProcessor>();
        processor->prepareToPlay (sampleRate, block);
        processor->setMetadata ("AmpCabinetALocked", Vantor::Variant (true));
        processor->setMetadata ("AmpCabinetBLocked", Vantor::Variant (true));

        const std::vector<float> signal = guitarLikeSignal (sampleRate, static_cast<int> (sampleRate));
        juce::AudioBuffer<float> buffer (2, block);
        juce::MidiBuffer midi;
        int position = 0;
        const int length = static_cast<int> (signal.size()) / block * block;
        constexpr float models[] { 0.0f, 0.5f, 1.0f, 0.34f, 0.3333f };
        int step = 0;

        const auto processOneBlock = [&]
        {
            if (switching)
            {
                step = (step + 1) % 5;
                set (*processor, hostParameterIndex ("Amp A Model"), models[step]);
                set (*processor, hostParameterIndex ("Amp B Model"), models[(step + 2) % 5]);
            }

            buffer.copyFrom (0, 0, signal.data() + position, block);
            buffer.copyFrom (1, 0, signal.data() + position, block);
            processor->processBlock (buffer, midi);
            position = (position + block) % length;
        };

        for (int i = 0; i < static_cast<int> (sampleRate) / block; ++i)
            processOneBlock();

        double worst = 0.0, total = 0.0, worstCpu = 0.0, totalCpu = 0.0;

        for (auto _ : state)
        {
            const double startCpu = Vantor::Bench::threadCpuSeconds();
            const auto start = std::chrono::steady_clock::now();
            processOneBlock();
            const double seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
            const double cpu = Vantor::Bench::threadCpuSeconds() - startCpu;
            state.SetIterationTime (seconds);
            worst = std::max (worst, seconds);
            total += seconds;
            worstCpu = std::max (worstCpu, cpu);
            totalCpu += cpu;
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        }

        // Wall clock includes the time other load took the core; this thread's processor time
        // leaves that out.
        const double iterations = static_cast<double> (std::max<benchmark::IterationCount> (state.iterations(), 1));
        state.counters["worst_us"] = 1.0e6 * worst;
        state.counters["mean_us"] = 1.0e6 * total / iterations;
        state.counters["worst_cpu_us"] = 1.0e6 * worstCpu;
        state.counters["mean_cpu_us"] = 1.0e6 * totalCpu / iterations;
        state.counters["period_us"] = 1.0e6 * block / sampleRate;
        state.counters["table_set_MB"] = static_cast<double> (processor->getCabinet (0).getBuiltInTables()->getMemoryBytes()) / (1024.0 * 1024.0);
    }

    BENCHMARK (ProcessorBlockWhileLockedCabinetsSwitch)
        ->ArgNames ({ "switchEveryBlock" })
        ->Arg (1)
        ->Arg (0)
        ->UseManualTime()
        ->Unit (benchmark::kMicrosecond)
        ->Iterations (20000);
}

int main (int argc, char** argv)
{
    std::string root = (std::filesystem::temp_directory_path() / "vantor-bench-folders-XXXXXX").string();
    if (mkdtemp (root.data()) == nullptr)
        return 1;
    setenv ("VANTOR_SPECIAL_FOLDER_ROOT", root.c_str(), 1);

    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::error_code ignored;
    std::filesystem::remove_all (root, ignored);
    return 0;
}
