// What choosing presets and cabinets costs: a program selection on the editor's thread (host
// parameters, the held values and every cabinet entry, built-in cabinets loaded there), the audio
// block that then carries the whole program to the units, and one built-in cabinet choice.

#include "plugin/processor/QVLZantheraKVAudioProcessor.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
    void SelectProgram (benchmark::State& state)
    {
        auto processor = std::make_unique<QVLZantheraKVAudioProcessor>();
        const int numPrograms = processor->getProgramBanks().getCurrentBank().getNumPrograms();
        int round = 0;

        for (auto _ : state)
            processor->selectProgram (round++ % numPrograms, true);
    }

    BENCHMARK (SelectProgram)->Unit (benchmark::kMillisecond);

    void BlockCarryingAProgram (benchmark::State& state)
    {
        auto processor = std::make_unique<QVLZantheraKVAudioProcessor>();
        const int numPrograms = processor->getProgramBanks().getCurrentBank().getNumPrograms();
        juce::AudioBuffer<float> buffer (2, 64);
        juce::MidiBuffer midi;
        int round = 0;

        for (auto _ : state)
        {
            state.PauseTiming();
            processor->selectProgram (round++ % numPrograms, true);
            buffer.clear();
            state.ResumeTiming();

            processor->processBlock (buffer, midi);
        }
    }

    BENCHMARK (BlockCarryingAProgram)->Unit (benchmark::kMicrosecond);

    void ChooseBuiltInCabinet (benchmark::State& state)
    {
        auto processor = std::make_unique<QVLZantheraKVAudioProcessor>();
        int round = 0;

        for (auto _ : state)
            processor->setMetadata (QVLZantheraKVAudioProcessor::internalCabinetBKey,
                                    Vantor::Variant (Vantor::String ("Cab ") + (1 + round++ % 20)));
    }

    BENCHMARK (ChooseBuiltInCabinet)->Unit (benchmark::kMillisecond);
}
