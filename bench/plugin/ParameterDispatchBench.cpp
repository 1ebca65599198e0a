// What host parameter changes cost: recording one on the host's thread, and the start of an audio
// block that carries n recorded changes to the units (the block itself passes the audio through).

#include "plugin/processor/HostParameterTable.h"
#include "plugin/processor/QVLZantheraKVAudioProcessor.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
    void RecordHostChange (benchmark::State& state)
    {
        auto processor = std::make_unique<QVLZantheraKVAudioProcessor>();
        int round = 0;

        for (auto _ : state)
        {
            processor->parameterValueChanged (Vantor::hostParameterIndex ("Delay Delay Time"), (round++ & 1) != 0 ? 0.25f : 0.75f);
            benchmark::ClobberMemory();
        }
    }

    BENCHMARK (RecordHostChange);

    void BlockCarryingChanges (benchmark::State& state)
    {
        auto processor = std::make_unique<QVLZantheraKVAudioProcessor>();
        juce::AudioBuffer<float> buffer (2, 64);
        juce::MidiBuffer midi;
        const int changes = static_cast<int> (state.range (0));
        int round = 0;

        for (auto _ : state)
        {
            state.PauseTiming();
            const float value = (round++ & 1) != 0 ? 0.25f : 0.75f;
            for (int i = 0; i < changes; ++i)
                processor->parameterValueChanged ((i * 37) % Vantor::numHostParameters, value);
            buffer.clear();
            state.ResumeTiming();

            processor->processBlock (buffer, midi);
        }
    }

    BENCHMARK (BlockCarryingChanges)->Arg (0)->Arg (1)->Arg (16)->Arg (Vantor::numHostParameters)->Unit (benchmark::kMicrosecond);
}
