#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** The host-facing processor: one per plug-in instance, created by every format client through
    createPluginFilter and deleted by the host.

    It answers the host's identity questions (name, one program "Default", no tail, no MIDI, an
    editor) and takes a stereo input or a mono input, always with a stereo output; a mono input is
    played on both output channels. The presets live in the plug-in's own banks, so the host's
    program list holds the single entry "Default" and selecting or renaming it does nothing. */
class QVLZantheraKVAudioProcessor : public juce::AudioProcessor
{
public:
    /** One stereo input bus "Input" and one stereo output bus "Output". */
    QVLZantheraKVAudioProcessor();
    ~QVLZantheraKVAudioProcessor() override;

    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;

    /** Stereo in with stereo out, or mono in with stereo out; nothing else. */
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    /** Real-time safe: no allocation, lock or system call. */
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;
    using juce::AudioProcessor::processBlock;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;

    /** A new editor for this processor, its timer already running at 30 Hz. The host owns it. */
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVLZantheraKVAudioProcessor)
};
