/*
 * Checks the processor as a host sees it: its identity answers, its program list, the bus layouts
 * it takes, one processed block per input layout, and the build macros against PluginProperties.
 * The first test builds the processor through the factory and the others construct it directly.
 * The layout helper supplies every bus arrangement used, both for the pure support query and for
 * layouts that are really applied. The processing test keeps the host's order: set the layout,
 * prepare, process, release.
 */
#include "plugin/processor/QVLZantheraKVAudioProcessor.h"

#include "framework/model/PluginProperties.h"
#include "support/AllocationChecker.h"
#include "tests/framework/core/SpecialFolderRoot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace
{
    using Layout = juce::AudioProcessor::BusesLayout;

    Layout layout (const juce::AudioChannelSet& input, const juce::AudioChannelSet& output)
    {
        Layout result;
        result.inputBuses.add (input);
        result.outputBuses.add (output);
        return result;
    }

    std::string text (const Vantor::String& s)
    {
        // Copying into a std::string makes EXPECT_EQ against a macro literal compare characters
        // rather than pointers.
        return s.toUTF8();
    }
}

TEST (QVLZantheraKVAudioProcessor, AnswersTheHostsIdentityQuestions)
{
    // The factory returns an owning raw pointer, so it goes straight into a unique_ptr. The cast
    // below then proves which class was built.
    std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());
    ASSERT_NE (dynamic_cast<QVLZantheraKVAudioProcessor*> (processor.get()), nullptr);

    EXPECT_EQ (processor->getName(), "QVL Zanthera - Brennick Solvane");
    EXPECT_EQ (processor->getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (processor->acceptsMidi());
    EXPECT_FALSE (processor->producesMidi());
    EXPECT_FALSE (processor->isMidiEffect());
    EXPECT_FALSE (processor->supportsDoublePrecisionProcessing());
    EXPECT_TRUE (processor->hasEditor());
    EXPECT_EQ (processor->getLatencySamples(), 0);

    // These are assertions because getBus (.., 0) is dereferenced just below.
    ASSERT_EQ (processor->getBusCount (true), 1);
    ASSERT_EQ (processor->getBusCount (false), 1);
    EXPECT_EQ (processor->getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor->getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor->getTotalNumInputChannels(), 2);
    EXPECT_EQ (processor->getTotalNumOutputChannels(), 2);
}

TEST (QVLZantheraKVAudioProcessor, HostProgramListIsOneFixedDefault)
{
    QVLZantheraKVAudioProcessor processor;

    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);

    // Index 3 lies outside the one-entry list, so the current program has to stay 0, and the
    // rename must leave "Default" in place.
    processor.setCurrentProgram (3);
    processor.changeProgramName (0, "Renamed");

    EXPECT_EQ (processor.getCurrentProgram(), 0);
    // Out-of-range indices, negative ones included, get the same name as index 0.
    for (int index : { 0, 1, -1, 1000 })
        EXPECT_EQ (processor.getProgramName (index), "Default") << "index " << index;
}

TEST (QVLZantheraKVAudioProcessor, AcceptsStereoOrMonoInWithStereoOutOnly)
{
    QVLZantheraKVAudioProcessor processor;
    const auto mono = juce::AudioChannelSet::mono();
    const auto stereo = juce::AudioChannelSet::stereo();
    const auto disabled = juce::AudioChannelSet::disabled();

    struct Case { Layout layout; bool accepted; const char* what; };
    const Case cases[] {
        { layout (stereo, stereo), true, "2 -> 2" },
        { layout (mono, stereo), true, "1 -> 2" },
        { layout (mono, mono), false, "1 -> 1" },
        { layout (stereo, mono), false, "2 -> 1" },
        { layout (disabled, stereo), false, "0 -> 2" },
        { layout (stereo, disabled), false, "2 -> 0" },
        { layout (juce::AudioChannelSet::quadraphonic(), stereo), false, "4 -> 2" },
        { layout (stereo, juce::AudioChannelSet::create5point1()), false, "2 -> 5.1" },
    };

    for (const Case& c : cases)
        EXPECT_EQ (processor.checkBusesLayoutSupported (c.layout), c.accepted) << c.what;

    // Applying a layout goes through the same check.
    EXPECT_TRUE (processor.setBusesLayout (layout (mono, stereo)));
    EXPECT_EQ (processor.getTotalNumInputChannels(), 1);
    // A refused layout leaves the previous one in force, so the output still has the 2 channels of
    // the mono to stereo layout applied above.
    EXPECT_FALSE (processor.setBusesLayout (layout (mono, mono)));
    EXPECT_EQ (processor.getTotalNumOutputChannels(), 2);
}

TEST (QVLZantheraKVAudioProcessor, ProcessesEitherInputLayoutWithoutAllocating)
{
    QVLZantheraKVAudioProcessor processor;
    constexpr int numSamples = 64;

    // Both passes use the same processor, so the second also covers a change of layout and a new
    // prepareToPlay after releaseResources.
    for (const bool monoInput : { false, true })
    {
        SCOPED_TRACE (monoInput ? "mono in" : "stereo in");
        const auto input = monoInput ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        ASSERT_TRUE (processor.setBusesLayout (layout (input, juce::AudioChannelSet::stereo())));
        processor.prepareToPlay (48000.0, numSamples);

        // Processing is in place and the output is stereo, so the buffer needs two channels even
        // when only channel 0 carries input.
        juce::AudioBuffer<float> buffer (2, numSamples);
        juce::MidiBuffer midi;
        for (int i = 0; i < numSamples; ++i)
        {
            buffer.setSample (0, i, 0.5f * std::sin (0.1f * float (i)));
            buffer.setSample (1, i, monoInput ? 123.0f : -0.25f);    // a mono host leaves junk here
        }

        // The check starts once the buffers exist and stops before the expectations, so that only
        // processBlock is measured and not the test's own allocations.
        Vantor::Testing::ScopedAllocationCheck check;
        processor.processBlock (buffer, midi);
        check.stop();
        EXPECT_TRUE (check.isClean()) << check.describe ("processBlock");

        for (int channel : { 0, 1 })
            for (int i = 0; i < numSamples; ++i)
                ASSERT_TRUE (std::isfinite (buffer.getSample (channel, i)));
        // The junk is cleared before anything reads it.
        EXPECT_LT (buffer.getMagnitude (1, 0, numSamples), 10.0f);

        processor.releaseResources();
    }
}

TEST (QVLZantheraKVAudioProcessor, PluginPropertiesAgreeWithTheBuildIdentity)
{
    const Vantor::PluginProperties& properties = Vantor::PluginProperties::getInstance();

    EXPECT_EQ (text (properties.getName()), JucePlugin_Name);
    EXPECT_EQ (text (properties.getDescription()), JucePlugin_Desc);
    EXPECT_EQ (text (properties.getVendor()), JucePlugin_Manufacturer);
    EXPECT_EQ (text (properties.getVersionString (false)), JucePlugin_VersionString);
    EXPECT_EQ (properties.getCode(), JucePlugin_PluginCode);
    EXPECT_EQ (properties.getCode(), JucePlugin_VSTUniqueID);
    EXPECT_EQ (JucePlugin_ManufacturerCode, Vantor::PluginProperties::fourCharacterCode ('Q', 'V', 'L', 'R'));
    EXPECT_EQ (JucePlugin_VersionCode, 0x10500);

    // Version number 1500 and version code 0x10500 are two spellings of 1.5.0.
    const int code = JucePlugin_VersionCode;
    // 0x10500 splits into the bytes 1, 5 and 0, giving 1 * 1000 + 5 * 100 + 0 * 10 = 1500. The sum
    // stays unambiguous only while the minor and patch numbers are below 10.
    EXPECT_EQ (properties.getVersionNumber(), ((code >> 16) & 0xff) * 1000 + ((code >> 8) & 0xff) * 100 + (code & 0xff) * 10);

    // The widest channel configuration.
    EXPECT_EQ (properties.getNumInputs(), 2);
    EXPECT_EQ (properties.getNumOutputs(), 2);

    QVLZantheraKVAudioProcessor processor;
    EXPECT_EQ (text (properties.getName()), processor.getName().toStdString());
}
