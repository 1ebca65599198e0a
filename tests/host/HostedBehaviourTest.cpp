// The built binaries under a host, beyond their identity: the parameter list, state round trips,
// processing across sample rates, block sizes, layouts and routings, parameters changed at random
// while playing, and the two formats agreeing sample for sample.

#include "GuitarSignal.h"
#include "HostedFormat.h"

#include "plugin/processor/HostParameterTable.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include "pluginterfaces/vst2.x/aeffectx.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace
{
    using Vantor::Testing::guitarSample;
    using Vantor::Testing::loadOurs;
    using Format = Vantor::Testing::HostedFormat;

    // Builds one input bus and one stereo output bus. JUCE's canonical set for 1 channel is mono
    // and for 2 is stereo, so the tests switch between mono in and stereo in while the output
    // stays at two channels.
    juce::AudioProcessor::BusesLayout layout (int numInputs)
    {
        juce::AudioProcessor::BusesLayout result;
        result.inputBuses.add (juce::AudioChannelSet::canonicalChannelSet (numInputs));
        result.outputBuses.add (juce::AudioChannelSet::stereo());
        return result;
    }

    /** Counts the output samples that are not finite or subnormal. */
    int badSamples (const juce::AudioBuffer<float>& buffer, int numSamples)
    {
        int bad = 0;
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            for (int i = 0; i < numSamples; ++i)
            {
                // Zero and normal values pass. Subnormals count as bad although they are finite,
                // because arithmetic on them can be many times slower on the audio thread. With
                // numSamples 0 the count is 0.
                const int kind = std::fpclassify (buffer.getSample (ch, i));
                bad += (kind == FP_NAN || kind == FP_INFINITE || kind == FP_SUBNORMAL) ? 1 : 0;
            }
        return bad;
    }

    // Runs each TEST_P once per hosted format, with GetParam() choosing the binary. The manager is
    // a member, so it outlives the instances, which are locals of the test bodies.
    class HostedBehaviour : public ::testing::TestWithParam<Format>
    {
    protected:
        std::unique_ptr<juce::AudioPluginInstance> instantiate (double sampleRate = 44100.0, int blockSize = 256)
        {
            manager.addDefaultFormats();
            auto instance = loadOurs (manager, GetParam().isVst3, sampleRate, blockSize);
            // An ASSERT cannot be used in a function that returns a value, so this only records
            // the failure. Callers must still check for null before they use the instance.
            EXPECT_NE (instance, nullptr);
            return instance;
        }

        juce::AudioPluginFormatManager manager;
    };

    constexpr int routingIndex = Vantor::hostParameterIndex ("Routing");
}

TEST_P (HostedBehaviour, ListsEveryParameterInOrderWithItsName)
{
    auto instance = instantiate();
    ASSERT_NE (instance, nullptr);

    const auto& parameters = instance->getParameters();
    // VST3 exposes one parameter beyond the table, the bypass, and the end of this test checks
    // that it comes last. The size check is an ASSERT because the loop below indexes the list by
    // p.index.
    const int expected = Vantor::numHostParameters + (GetParam().isVst3 ? 1 : 0);
    ASSERT_EQ (parameters.size(), expected);

    // The defaults are the values of the program a fresh instance starts on (the current factory
    // program): VST3 reports them; VST2 has no default query, so a fresh VST2 instance's values
    // stand in for them.
    juce::AudioPluginFormatManager vst2Manager;
    vst2Manager.addDefaultFormats();
    auto fresh = loadOurs (vst2Manager, false);
    ASSERT_NE (fresh, nullptr);

    for (const Vantor::HostParameter& p : Vantor::hostParameters)
    {
        // The generous length limit keeps the name from being cut, so the whole of it is compared.
        EXPECT_EQ (parameters[p.index]->getName (1024), p.name) << "index " << p.index;
        const float startValue = fresh->getParameters()[p.index]->getValue();
        EXPECT_NEAR (parameters[p.index]->getValue(), startValue, 1.0e-6f) << p.name;
        if (GetParam().isVst3)
        {
            EXPECT_NEAR (parameters[p.index]->getDefaultValue(), startValue, 1.0e-6f) << p.name;
        }
    }

    if (GetParam().isVst3)
    {
        ASSERT_NE (instance->getBypassParameter(), nullptr);
        EXPECT_EQ (instance->getBypassParameter(), parameters.getLast());
    }
}

// Instance A gets non-default values, its state goes into B, and B's own saved state must then
// equal A's byte for byte. This also demands that saving is deterministic and puts nothing
// specific to one instance into the block.
TEST_P (HostedBehaviour, StateSavedOnOneInstanceRestoresOnAnotherByteForByte)
{
    auto a = instantiate();
    auto b = instantiate();
    ASSERT_NE (a, nullptr);
    ASSERT_NE (b, nullptr);

    // Move A away from the defaults so a restore that does nothing cannot pass.
    const int changed[] { Vantor::hostParameterIndex ("Input Level"), Vantor::hostParameterIndex ("Delay Delay Time"),
                          Vantor::hostParameterIndex ("Dist Treble"), routingIndex, Vantor::hostParameterIndex ("Cab B Resonance") };
    for (int index : changed)
        a->getParameters()[index]->setValueNotifyingHost (0.75f);

    juce::MemoryBlock fromA, fromB, again;
    a->getStateInformation (fromA);
    // Without this, two empty blocks would compare equal below and the test would pass without
    // saving anything.
    ASSERT_GT (fromA.getSize(), 0u);

    b->setStateInformation (fromA.getData(), static_cast<int> (fromA.getSize()));
    b->getStateInformation (fromB);
    EXPECT_EQ (fromA, fromB);
    // Equal bytes alone would not show that the restored values reach the parameters the host
    // sees. B is compared with A's reading rather than with 0.75, so the check holds whatever the
    // plug-in makes of that value.
    for (int index : changed)
        EXPECT_NEAR (b->getParameters()[index]->getValue(), a->getParameters()[index]->getValue(), 1.0e-6f) << Vantor::hostParameters[(size_t) index].name;

    // The host's single program: selecting it changes nothing.
    if (b->getNumPrograms() > 0)
    {
        b->setCurrentProgram (0);
        juce::MemoryBlock afterProgramChange;
        b->getStateInformation (afterProgramChange);
        EXPECT_EQ (afterProgramChange, fromA);
    }

    // Refused blocks leave B as it was.
    std::vector<char> garbage (fromA.getSize(), 'x');
    const std::string notJson = "{\"not\": \"a program\"";
    // The garbage is as long as a real state, so its length alone cannot give it away. The next
    // two calls try an object without its closing brace and the first 7 bytes of a valid state.
    // One comparison at the end covers all three, since a change made by one of them would show in
    // B's saved state.
    b->setStateInformation (garbage.data(), static_cast<int> (garbage.size()));
    b->setStateInformation (notJson.data(), static_cast<int> (notJson.size()));
    b->setStateInformation (fromA.getData(), 7);
    b->getStateInformation (again);
    EXPECT_EQ (again, fromA);
}

// Each format goes through 4 rates, 2 layouts, 3 routings and 7 block sequences, 168 runs in all.
// One instance serves all 42 runs of a rate, so repeated prepare and release cycles are exercised
// too.
TEST_P (HostedBehaviour, PlaysEveryRateBlockSizeLayoutAndRoutingCleanly)
{
    const double rates[] { 44100.0, 48000.0, 96000.0, 192000.0 };
    // Each inner list is a sequence of block sizes repeated until enough samples have played. The
    // last one mixes an empty block with sizes up to 2048, the maximum given to prepareToPlay; a
    // larger entry would break that promise to the plug-in.
    const std::vector<int> blockSizes[] { { 1 }, { 31 }, { 64 }, { 128 }, { 1024 }, { 2048 }, { 0, 17, 512, 1, 2048, 100, 64 } };
    const float routings[] { 0.0f, 0.4f, 0.8f };   // Mono, Stereo and the third mode of the routing switch

    for (double rate : rates)
    {
        auto instance = instantiate (rate, 2048);
        ASSERT_NE (instance, nullptr);

        for (int numInputs : { 2, 1 })
        {
            // JUCE allows a bus layout change only while the processor is not playing. The change
            // to mono therefore comes after the releaseResources of the last stereo run and before
            // the next prepareToPlay.
            ASSERT_TRUE (instance->setBusesLayout (layout (numInputs)));

            for (float routing : routings)
            {
                instance->getParameters()[routingIndex]->setValueNotifyingHost (routing);

                for (const std::vector<int>& sizes : blockSizes)
                {
                    // The first sizes of the sequences all differ, so the first one is enough to
                    // identify a failing sequence; the mixed one reads "first block 0".
                    const std::string what = "rate " + std::to_string (rate) + ", inputs " + std::to_string (numInputs)
                                           + ", routing " + std::to_string (routing) + ", first block " + std::to_string (sizes[0]);
                    instance->prepareToPlay (rate, 2048);

                    juce::AudioBuffer<float> buffer (2, 2048);
                    juce::MidiBuffer midi;
                    float loudest = 0.0f;
                    int64_t position = 0;
                    // At 44100 Hz this is 2205 + 2048 = 4253 samples, so even the sequence of
                    // 2048-sample blocks plays three of them.
                    const int64_t total = static_cast<int64_t> (rate * 0.05) + 2048;   // enough to sound through the chain
                    int bad = 0;

                    for (size_t k = 0; position < total; ++k)
                    {
                        const int n = sizes[k % sizes.size()];
                        // The last argument reuses the existing allocation when it is large
                        // enough. Old contents are not cleared, which is fine because the loop
                        // below writes both channels in full.
                        buffer.setSize (2, n, false, false, true);
                        for (int i = 0; i < n; ++i)
                        {
                            const float x = guitarSample (position + i, rate);
                            buffer.setSample (0, i, x);
                            // With stereo input the right channel is inverted and at half level,
                            // so the two sides differ. With mono input the buffer still needs two
                            // channels for the stereo output, and the second goes in silent.
                            buffer.setSample (1, i, numInputs == 2 ? -0.5f * x : 0.0f);
                        }

                        instance->processBlock (buffer, midi);
                        bad += badSamples (buffer, n);
                        if (n > 0)
                            loudest = std::max (loudest, buffer.getMagnitude (0, n));
                        // An empty block still advances by one, so the loop ends even for a
                        // sequence of nothing but empty blocks. At 44100 Hz the mixed sequence
                        // reaches 2743 after one pass and stops at 5322, after 12 blocks.
                        position += std::max (n, 1);
                    }

                    EXPECT_EQ (bad, 0) << what;
                    // Pure silence has no bad samples either, so the output must also exceed about
                    // -60 dB of full scale at least once.
                    EXPECT_GT (loudest, 1.0e-3f) << what;
                    instance->releaseResources();
                }
            }
        }
    }
}

TEST_P (HostedBehaviour, RandomParameterValuesWhilePlayingGiveCleanOutput)
{
    auto instance = instantiate (48000.0, 256);
    ASSERT_NE (instance, nullptr);
    instance->prepareToPlay (48000.0, 256);

    // The fixed seed repeats the same draws on each run of a build, so a failing block number can
    // be reproduced.
    std::mt19937 random (43);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    std::uniform_real_distribution<float> wide (-3.0f, 4.0f);

    // Through VST2 a host can hand setParameter any float; JUCE's host clamps nothing either.
    auto* effect = GetParam().isVst3 ? nullptr : static_cast<AEffect*> (instance->getPlatformSpecificData());
    // For VST3 the pointer stays null and switches off the raw calls below. For VST2 a null would
    // skip them silently, so it has to fail here.
    if (! GetParam().isVst3)
    {
        ASSERT_NE (effect, nullptr);
    }

    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    int64_t position = 0;

    for (int block = 0; block < 400; ++block)
    {
        for (int index = 0; index < Vantor::numHostParameters; ++index)
        {
            // Every 50th block puts every parameter at one extreme; otherwise random values.
            const float value = block % 50 == 0 ? float ((block / 50) % 2) : unit (random);
            // The extremes fall on blocks 0, 50, 100 and so on to 350, alternating between 0 and
            // 1. On blocks 3, 10, 17 and so on, VST2 then gets a raw value between -3 and 4 for
            // the same parameter, after this call, so the out-of-range value is the later one.
            instance->getParameters()[index]->setValueNotifyingHost (value);

            if (effect != nullptr && block % 7 == 3)
                effect->setParameter (effect, index, wide (random));
        }
        // On blocks 5, 16, 27 and so on, each of the four values goes to a randomly drawn
        // parameter, just before the block is processed.
        if (effect != nullptr && block % 11 == 5)
            for (float extreme : { -1.0e30f, 1.0e30f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
                effect->setParameter (effect, static_cast<int> (random() % Vantor::numHostParameters), extreme);

        for (int i = 0; i < 256; ++i)
        {
            const float x = guitarSample (position + i, 48000.0);
            buffer.setSample (0, i, x);
            buffer.setSample (1, i, x);
        }
        position += 256;

        instance->processBlock (buffer, midi);
        // Stops at the first bad block, because a NaN that enters a feedback path can spoil all
        // later output and hide where it began.
        ASSERT_EQ (badSamples (buffer, 256), 0) << "block " << block;
    }

    instance->releaseResources();
}

// The name generator ends each test's name in VST3 or VST instead of a bare index.
INSTANTIATE_TEST_SUITE_P (Formats, HostedBehaviour, Vantor::Testing::bothFormats, Vantor::Testing::formatNameOf<Format>);

// Needs both formats side by side, so it is a plain TEST outside the fixture. Both instances get
// the same settings, rate, block size and input, and 200 blocks of 128 samples are compared, 25600
// samples or about half a second.
TEST (HostedPlugins, BothFormatsGiveBitIdenticalOutput)
{
    juce::AudioPluginFormatManager manager;
    manager.addDefaultFormats();
    auto viaVst3 = loadOurs (manager, true, 48000.0, 128);
    auto viaVst2 = loadOurs (manager, false, 48000.0, 128);
    ASSERT_NE (viaVst3, nullptr);
    ASSERT_NE (viaVst2, nullptr);

    // The same non-default values in both (their state blocks differ: each host wraps its own).
    for (auto* instance : { viaVst3.get(), viaVst2.get() })
    {
        instance->getParameters()[Vantor::hostParameterIndex ("Input Level")]->setValueNotifyingHost (0.7f);
        instance->getParameters()[routingIndex]->setValueNotifyingHost (0.4f);
    }

    viaVst3->prepareToPlay (48000.0, 128);
    viaVst2->prepareToPlay (48000.0, 128);

    juce::AudioBuffer<float> one (2, 128), two (2, 128);
    juce::MidiBuffer midi;
    float loudest = 0.0f;

    for (int block = 0; block < 200; ++block)
    {
        for (int i = 0; i < 128; ++i)
        {
            const float x = guitarSample (block * 128 + i, 48000.0);
            one.setSample (0, i, x);
            // The quarter-level right channel makes the sides differ, so one format swapping its
            // channels would show up.
            one.setSample (1, i, 0.25f * x);
        }
        // The copy must be taken before either call, because processBlock overwrites its input
        // with the output.
        two.makeCopyOf (one, true);

        viaVst3->processBlock (one, midi);
        viaVst2->processBlock (two, midi);

        // Comparing bytes is stricter than comparing floats: 0.0 and -0.0 count as different.
        // Identical NaN patterns would count as equal, so this loop says nothing about whether the
        // samples are finite.
        for (int ch = 0; ch < 2; ++ch)
            ASSERT_EQ (std::memcmp (one.getReadPointer (ch), two.getReadPointer (ch), 128 * sizeof (float)), 0)
                << "block " << block << ", channel " << ch;
        // Measuring one buffer is enough, as the assertion above has just shown the other to be
        // identical.
        loudest = std::max (loudest, one.getMagnitude (0, 128));
    }

    // Two silent outputs would agree as well, so some signal must have come through.
    EXPECT_GT (loudest, 1.0e-3f);
}
