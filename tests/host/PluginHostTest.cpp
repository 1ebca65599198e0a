// Both plug-in binaries as a host sees them through JUCE's hosting classes: scanned, described,
// instantiated, their bus layouts negotiated and a block played through.

#include "PluginBinaries.h"

#include "framework/model/PluginProperties.h"
#include "plugin/processor/HostParameterTable.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <ostream>
#include <string>

namespace
{
    using Vantor::Testing::PluginBinaries;

    // One parameter of the suite: where a binary lies and the answers in which the two formats
    // differ. Expectations common to both stand in the tests themselves.
    struct Binary
    {
        // Compared with AudioPluginFormat::getName() and also used as the test name suffix, so it
        // must match JUCE's spelling and hold only letters, digits or underscores.
        const char* formatName;
        juce::String path;
        const char* category;   // as the format's host reports them
        const char* version;
        int numPrograms;        // JUCE's VST3 client lists programs only when there are several
    };

    // JUCE is given the bundle folder rather than the library. From
    // <bundle>/Contents/x86_64-linux/<name>.so the three steps up lead to x86_64-linux, then
    // Contents, then the bundle.
    juce::String vst3Bundle()
    {
        return juce::File (PluginBinaries::vst3Library).getParentDirectory().getParentDirectory()
                                                       .getParentDirectory().getFullPathName();
    }

    // GoogleTest finds this by argument-dependent lookup, so it has to stay in Binary's namespace.
    // Without it a failure would show the parameter as raw bytes.
    void PrintTo (const Binary& binary, std::ostream* stream)
    {
        *stream << binary.formatName;
    }

    // Gives names such as Formats/HostedPlugin.DescriptionCarriesTheIdentity/VST3 in place of a
    // bare index. GoogleTest requires the suffixes to be unique within the suite.
    std::string printName (const ::testing::TestParamInfo<Binary>& info)
    {
        return info.param.formatName;
    }

    // Scans the binary afresh before each test, so a test body starts with exactly one description
    // and only has to call instantiate().
    class HostedPlugin : public ::testing::TestWithParam<Binary>
    {
    protected:
        void SetUp() override
        {
            // Has to come before the search below: a new manager holds no formats.
            manager.addDefaultFormats();

            for (auto* candidate : manager.getFormats())
                if (candidate->getName() == GetParam().formatName)
                    format = candidate;

            // A fatal failure in SetUp keeps GoogleTest from running the test body, which is why
            // the tests may use descriptions[0] unchecked.
            ASSERT_NE (format, nullptr) << GetParam().formatName << " hosting is not built in";
            format->findAllTypesForFile (descriptions, GetParam().path);
            ASSERT_EQ (descriptions.size(), 1) << GetParam().path;
        }

        // ASSERT_NE cannot be used in a function that returns a value, so a failure is only
        // recorded here and nullptr is returned. Callers must check the result before using it.
        std::unique_ptr<juce::AudioPluginInstance> instantiate()
        {
            juce::String error;
            auto instance = manager.createPluginInstance (*descriptions[0], 44100.0, 256, error);
            EXPECT_NE (instance, nullptr) << error;
            return instance;
        }

        juce::AudioPluginFormatManager manager;
        // Owned by the manager; stays null when no registered format has the wanted name.
        juce::AudioPluginFormat* format = nullptr;
        juce::OwnedArray<juce::PluginDescription> descriptions;
    };

    // One bus in each direction, matching the single input and output bus that the tests
    // negotiate.
    juce::AudioProcessor::BusesLayout layout (const juce::AudioChannelSet& input, const juce::AudioChannelSet& output)
    {
        juce::AudioProcessor::BusesLayout result;
        result.inputBuses.add (input);
        result.outputBuses.add (output);
        return result;
    }
}

// The texts are checked against literals and against PluginProperties: the literals catch a change
// made in the properties and the binary alike, the properties catch the two drifting apart.
TEST_P (HostedPlugin, DescriptionCarriesTheIdentity)
{
    const Vantor::PluginProperties& properties = Vantor::PluginProperties::getInstance();
    const juce::PluginDescription& description = *descriptions[0];

    EXPECT_EQ (description.name, "QVL Zanthera - Brennick Solvane");
    EXPECT_EQ (description.manufacturerName, "Quorvel");
    EXPECT_EQ (description.version, GetParam().version);
    EXPECT_EQ (description.category, GetParam().category);
    EXPECT_FALSE (description.isInstrument);
    EXPECT_EQ (description.numInputChannels, 2);
    EXPECT_EQ (description.numOutputChannels, 2);

    // The std::string on the left makes this a comparison of text, not of pointers.
    EXPECT_EQ (description.name.toStdString(), properties.getName().toUTF8());
    EXPECT_EQ (description.manufacturerName.toStdString(), properties.getVendor().toUTF8());
    // JUCE's VST2 host spells the version code out in four parts.
    const bool fourPart = std::string (GetParam().formatName) == "VST";
    EXPECT_EQ (description.version.toStdString(), properties.getVersionString (fourPart).toUTF8());
}

TEST_P (HostedPlugin, InstanceAnswersLikeTheProcessor)
{
    auto instance = instantiate();
    ASSERT_NE (instance, nullptr);

    EXPECT_EQ (instance->getName(), "QVL Zanthera - Brennick Solvane");
    EXPECT_EQ (instance->getNumPrograms(), GetParam().numPrograms);
    // The VST3 row expects 0 programs, so there is no index 0 to ask a name for.
    if (GetParam().numPrograms > 0)
    {
        EXPECT_EQ (instance->getProgramName (0), "Default");
    }
    EXPECT_EQ (instance->getTailLengthSeconds(), 0.0);
    EXPECT_EQ (instance->getLatencySamples(), 0);
    EXPECT_FALSE (instance->acceptsMidi());
    EXPECT_FALSE (instance->producesMidi());
    EXPECT_FALSE (instance->supportsDoublePrecisionProcessing());
    EXPECT_TRUE (instance->hasEditor());
}

// Drives one input channel through eight blocks and requires both outputs to be finite, identical
// and not silent.
TEST_P (HostedPlugin, PlaysAMonoInputOnBothOutputs)
{
    auto instance = instantiate();
    ASSERT_NE (instance, nullptr);
    ASSERT_TRUE (instance->setBusesLayout (layout (juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo())));

    // "Routing" Mono: the chain runs on the input and the right output copies the left.
    constexpr int routingParameter = Vantor::hostParameterIndex ("Routing");
    // The index is valid only when the list is longer than it, hence greater than rather than
    // equal.
    ASSERT_GT (instance->getParameters().size(), routingParameter);
    // Host parameters take normalised values from 0 to 1; the lowest one selects Mono. It is set
    // before prepareToPlay so that the first block already runs with it.
    instance->getParameters()[routingParameter]->setValue (0.0f);

    constexpr int numSamples = 256;
    instance->prepareToPlay (44100.0, numSamples);

    // Processing is in place, so the buffer needs the larger of the two channel counts: two for
    // the output, although the input has one.
    juce::AudioBuffer<float> buffer (2, numSamples);
    juce::MidiBuffer midi;
    float loudest = 0.0f;

    for (int block = 0; block < 8; ++block)
    {
        buffer.clear();
        for (int i = 0; i < numSamples; ++i)
        {
            // The phase runs on across blocks: block 1 starts at sample 256, an angle of 12.8, so
            // no jump at a block edge disturbs the tone of about 351 Hz.
            buffer.setSample (0, i, 0.5f * std::sin (0.05f * float (block * numSamples + i)));
            // If the plug-in left the right channel alone, this value would survive and fail the
            // comparison with the left.
            buffer.setSample (1, i, 123.0f);    // a mono host may leave anything here
        }

        instance->processBlock (buffer, midi);

        for (int i = 0; i < numSamples; ++i)
        {
            // Checked apart from equality, because two infinite samples would compare equal and
            // pass.
            ASSERT_TRUE (std::isfinite (buffer.getSample (0, i))) << "block " << block << ", sample " << i;
            // The right channel is a copy, so the match must be exact, without tolerance.
            ASSERT_EQ (buffer.getSample (1, i), buffer.getSample (0, i)) << "block " << block << ", sample " << i;
        }

        loudest = std::max (loudest, buffer.getMagnitude (0, 0, numSamples));
    }

    instance->releaseResources();
    // Two silent channels would pass the checks above; this demands a peak above a thousandth of
    // full scale somewhere in the 2048 samples.
    EXPECT_GT (loudest, 1.0e-3f);
}

// Each row runs through the three HostedPlugin tests, giving six in all.
INSTANTIATE_TEST_SUITE_P (Formats, HostedPlugin,
                          ::testing::Values (Binary { "VST3", vst3Bundle(), "Fx", "1.5.0", 0 },
                                             Binary { "VST", PluginBinaries::vst2Library, "Effect", "1.5.0.0", 1 }),
                          printName);

// The scan uses a format object of its own, while the manager creates the instance by matching the
// format name stored in the description.
TEST (HostedVst3Plugin, NegotiatesStereoOrMonoInWithStereoOutOnly)
{
    juce::AudioPluginFormatManager manager;
    manager.addDefaultFormats();
    juce::OwnedArray<juce::PluginDescription> descriptions;
    juce::VST3PluginFormat format;
    format.findAllTypesForFile (descriptions, vst3Bundle());
    ASSERT_EQ (descriptions.size(), 1);

    juce::String error;
    auto instance = manager.createPluginInstance (*descriptions[0], 44100.0, 256, error);
    ASSERT_NE (instance, nullptr) << error;

    const auto mono = juce::AudioChannelSet::mono();
    const auto stereo = juce::AudioChannelSet::stereo();

    struct Case { juce::AudioProcessor::BusesLayout layout; bool accepted; const char* what; };
    // The cases run in order on one instance, so a request starts from whatever layout the earlier
    // ones left behind.
    const Case cases[] {
        { layout (stereo, stereo), true, "2 -> 2" },
        { layout (mono, stereo), true, "1 -> 2" },
        { layout (mono, mono), false, "1 -> 1" },
        { layout (stereo, mono), false, "2 -> 1" },
        { layout (stereo, juce::AudioChannelSet::create5point1()), false, "2 -> 5.1" },
    };

    // The plug-in decides: the host passes each arrangement on to it. (A VST3 host may also switch
    // a bus off, which is not an arrangement the plug-in can refuse.)
    for (const Case& c : cases)
        EXPECT_EQ (instance->setBusesLayout (c.layout), c.accepted) << c.what;
}

TEST (HostedPlugins, Vst3AddsOnlyTheBypassParameterAfterThePlugins)
{
    juce::AudioPluginFormatManager manager;
    manager.addDefaultFormats();

    // Returns null when the scan finds nothing. The error text is dropped, so a failed load shows
    // only in the null checks below.
    const auto load = [&manager] (juce::AudioPluginFormat& format, const juce::String& path)
    {
        juce::OwnedArray<juce::PluginDescription> descriptions;
        format.findAllTypesForFile (descriptions, path);
        juce::String error;
        return descriptions.isEmpty() ? nullptr
                                      : manager.createPluginInstance (*descriptions[0], 44100.0, 256, error);
    };

    juce::VST3PluginFormat vst3;
    juce::VSTPluginFormat vst2;
    auto viaVst3 = load (vst3, vst3Bundle());
    auto viaVst2 = load (vst2, PluginBinaries::vst2Library);
    ASSERT_NE (viaVst3, nullptr);
    ASSERT_NE (viaVst2, nullptr);

    const auto& vst3Parameters = viaVst3->getParameters();
    // The VST2 list serves as the reference: with N parameters there, VST3 must show N + 1.
    ASSERT_EQ (vst3Parameters.size(), viaVst2->getParameters().size() + 1);
    // Standing last, the bypass leaves the indices of the parameters before it unshifted.
    EXPECT_EQ (viaVst3->getBypassParameter(), vst3Parameters.getLast());
    // (JUCE's VST2 host keeps a bypass switch of its own, outside the plug-in's parameter list.)
}
