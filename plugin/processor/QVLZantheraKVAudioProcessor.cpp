#include "plugin/processor/QVLZantheraKVAudioProcessor.h"

#include "plugin/editor/QVLZantheraKVAudioProcessorEditor.h"

QVLZantheraKVAudioProcessor::QVLZantheraKVAudioProcessor()
    : juce::AudioProcessor (BusesProperties().withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                             .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
}

QVLZantheraKVAudioProcessor::~QVLZantheraKVAudioProcessor() = default;

const juce::String QVLZantheraKVAudioProcessor::getName() const
{
    return "QVL Zanthera - Brennick Solvane";
}

void QVLZantheraKVAudioProcessor::prepareToPlay (double, int)
{
}

void QVLZantheraKVAudioProcessor::releaseResources()
{
}

bool QVLZantheraKVAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    if (layouts.inputBuses.size() != 1 || layouts.outputBuses.size() != 1)
        return false;

    const juce::AudioChannelSet& input = layouts.getMainInputChannelSet();
    return layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo()
        && (input == juce::AudioChannelSet::stereo() || input == juce::AudioChannelSet::mono());
}

void QVLZantheraKVAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    // The buffer holds as many channels as the wider side: with a mono input the second output
    // channel arrives holding whatever the host left there.
    const int numInputs = getTotalNumInputChannels();
    const int numSamples = buffer.getNumSamples();

    if (numInputs == 1)
        for (int channel = 1; channel < buffer.getNumChannels(); ++channel)
            buffer.copyFrom (channel, 0, buffer, 0, 0, numSamples);
    else if (numInputs == 0)
        buffer.clear();
}

double QVLZantheraKVAudioProcessor::getTailLengthSeconds() const
{
    return 0.0;
}

bool QVLZantheraKVAudioProcessor::acceptsMidi() const
{
    return false;
}

bool QVLZantheraKVAudioProcessor::producesMidi() const
{
    return false;
}

bool QVLZantheraKVAudioProcessor::isMidiEffect() const
{
    return false;
}

juce::AudioProcessorEditor* QVLZantheraKVAudioProcessor::createEditor()
{
    auto* editor = new QVLZantheraKVAudioProcessorEditor (*this);
    editor->startTimerHz (30);
    return editor;
}

bool QVLZantheraKVAudioProcessor::hasEditor() const
{
    return true;
}

int QVLZantheraKVAudioProcessor::getNumPrograms()
{
    return 1;
}

int QVLZantheraKVAudioProcessor::getCurrentProgram()
{
    return 0;
}

void QVLZantheraKVAudioProcessor::setCurrentProgram (int)
{
}

const juce::String QVLZantheraKVAudioProcessor::getProgramName (int)
{
    return "Default";
}

void QVLZantheraKVAudioProcessor::changeProgramName (int, const juce::String&)
{
}

void QVLZantheraKVAudioProcessor::getStateInformation (juce::MemoryBlock&)
{
}

void QVLZantheraKVAudioProcessor::setStateInformation (const void*, int)
{
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new QVLZantheraKVAudioProcessor();
}
