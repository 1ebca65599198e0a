// The least a JUCE plug-in can be: input to output, one level parameter. Built through the same
// JUCE clients and settings as the real plug-in, it shows what those clients themselves do on the
// audio thread, the baseline the real plug-in's per-block counts are held against.

#include <juce_audio_processors/juce_audio_processors.h>

namespace
{
    class PassThroughProcessor final : public juce::AudioProcessor
    {
    public:
        PassThroughProcessor()
            : AudioProcessor (BusesProperties().withInput ("Input", juce::AudioChannelSet::stereo())
                                               .withOutput ("Output", juce::AudioChannelSet::stereo()))
        {
            addParameter (level = new juce::AudioParameterFloat ({ "level", 1 }, "Level", 0.0f, 1.0f, 1.0f));
        }

        bool isBusesLayoutSupported (const BusesLayout& layouts) const override
        {
            return layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo()
                && layouts.getMainInputChannels() >= 1 && layouts.getMainInputChannels() <= 2;
        }

        void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
        {
            // The host hands input and output in one buffer; a mono input is spread to both sides.
            if (getTotalNumInputChannels() == 1)
                buffer.copyFrom (1, 0, buffer, 0, 0, buffer.getNumSamples());

            buffer.applyGain (level->get());
        }

        void prepareToPlay (double, int) override {}
        void releaseResources() override {}

        const juce::String getName() const override { return JucePlugin_Name; }
        double getTailLengthSeconds() const override { return 0.0; }
        bool acceptsMidi() const override { return false; }
        bool producesMidi() const override { return false; }

        juce::AudioProcessorEditor* createEditor() override { return nullptr; }
        bool hasEditor() const override { return false; }

        int getNumPrograms() override { return 1; }
        int getCurrentProgram() override { return 0; }
        void setCurrentProgram (int) override {}
        const juce::String getProgramName (int) override { return "Default"; }
        void changeProgramName (int, const juce::String&) override {}

        void getStateInformation (juce::MemoryBlock&) override {}
        void setStateInformation (const void*, int) override {}

    private:
        juce::AudioParameterFloat* level = nullptr;
    };
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new PassThroughProcessor();
}
