// Both binaries loaded, played and unloaded again and again in one process, as a host does when
// sessions are opened and closed: every round loads the module, restores a state, prepares, plays
// blocks of 32 samples and of varying size, releases, destroys the instance and unloads the module.
// What the module keeps for the whole process (the resource loader, the cabinet store, the curve
// caches, the clipboard program) is built again after each load and must go with each unload and
// survive JUCE's own shutdown inside the module, which runs when its last instance goes. Under
// AddressSanitizer (leak check on) a leak, a double free or a use after unload stops the run;
// under ThreadSanitizer, a race with a thread the module leaves behind.

#include "GuitarSignal.h"
#include "HostedFormat.h"

#include "plugin/processor/HostParameterTable.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cmath>
#include <cstdint>
#include <memory>

namespace
{
    using Format = Vantor::Testing::HostedFormat;
    using Vantor::Testing::PluginBinaries;

    // A sanitizer slows a round down by ten or more; the thread sanitizer most.
#if defined(__SANITIZE_THREAD__)
    constexpr int rounds = 20;
#elif defined(__SANITIZE_ADDRESS__)
    constexpr int rounds = 100;
#else
    constexpr int rounds = 25;
#endif

    constexpr double sampleRate = 44100.0;
    constexpr int maximumBlockSize = 512;

    const char* libraryOf (const Format& format)
    {
        return format.isVst3 ? PluginBinaries::vst3Library : PluginBinaries::vst2Library;
    }

    /** Whether the library is mapped in this process (RTLD_NOLOAD opens nothing new). */
    bool isLoaded (const char* library)
    {
        void* handle = dlopen (library, RTLD_NOW | RTLD_NOLOAD);
        if (handle == nullptr)
            return false;
        dlclose (handle);
        return true;
    }

    /** JUCE's VST3 host keeps every module it has opened in a cache that only JUCE's shutdown
        empties; emptying it is what unloads the module, as when a host process ends its session.
        The VST2 host closes its module with the last instance. */
    void unloadModules()
    {
        juce::DeletedAtShutdown::deleteAll();
    }

    struct Played
    {
        int64_t samples = 0;
        int badSamples = 0;
    };

    /** Blocks of exactly n samples of the guitar signal, counting the output samples that are not finite. */
    void playBlock (juce::AudioPluginInstance& instance, juce::AudioBuffer<float>& buffer, int n, Played& played)
    {
        juce::MidiBuffer midi;
        juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), n);

        for (int i = 0; i < n; ++i)
        {
            const float x = Vantor::Testing::guitarSample (played.samples + i, sampleRate);
            for (int ch = 0; ch < view.getNumChannels(); ++ch)
                view.setSample (ch, i, x);
        }

        instance.processBlock (view, midi);
        played.samples += n;

        for (int ch = 0; ch < instance.getTotalNumOutputChannels(); ++ch)
            for (int i = 0; i < n; ++i)
                played.badSamples += std::isfinite (view.getSample (ch, i)) ? 0 : 1;
    }

    class ModuleLifetimeStress : public ::testing::TestWithParam<Format>
    {
    };
}

TEST_P (ModuleLifetimeStress, LoadPlayAndUnloadAgainAndAgain)
{
    const char* library = libraryOf (GetParam());
    unloadModules();    // what earlier tests in this process left open
    ASSERT_FALSE (isLoaded (library));

    juce::MemoryBlock savedState;

    for (int round = 0; round < rounds; ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));

        {
            juce::AudioPluginFormatManager manager;
            manager.addDefaultFormats();
            auto instance = Vantor::Testing::loadOurs (manager, GetParam().isVst3, sampleRate, maximumBlockSize);
            ASSERT_NE (instance, nullptr);
            ASSERT_TRUE (isLoaded (library));

            // The first round makes the state every later one restores: a few parameters away
            // from the program's values, the routing among them.
            if (round == 0)
            {
                for (const int index : { Vantor::hostParameterIndex ("Input Level"), Vantor::hostParameterIndex ("Delay Delay Time"),
                                         Vantor::hostParameterIndex ("Dist Treble"), Vantor::hostParameterIndex ("Routing"),
                                         Vantor::hostParameterIndex ("Cab B Resonance") })
                    instance->getParameters()[index]->setValueNotifyingHost (0.75f);
                instance->getStateInformation (savedState);
                ASSERT_GT (savedState.getSize(), 0u);
            }

            instance->setStateInformation (savedState.getData(), static_cast<int> (savedState.getSize()));
            juce::MemoryBlock restored;
            instance->getStateInformation (restored);
            EXPECT_EQ (restored, savedState);

            instance->prepareToPlay (sampleRate, maximumBlockSize);
            juce::AudioBuffer<float> buffer (std::max (instance->getTotalNumInputChannels(), instance->getTotalNumOutputChannels()),
                                             maximumBlockSize);
            Played played;

            for (int block = 0; block < 64; ++block)
                playBlock (*instance, buffer, 32, played);

            // Sizes from 1 to the maximum, a different sequence every round.
            uint32_t state = 2463534242u + uint32_t (round);
            for (int block = 0; block < 48; ++block)
            {
                state ^= state << 13;
                state ^= state >> 17;
                state ^= state << 5;
                playBlock (*instance, buffer, 1 + int (state % maximumBlockSize), played);
            }

            EXPECT_EQ (played.badSamples, 0);
            instance->releaseResources();
            instance.reset();
        }

        unloadModules();
        ASSERT_FALSE (isLoaded (library)) << "the module stays loaded after its instance and the host's handle are gone";
    }
}

INSTANTIATE_TEST_SUITE_P (BothFormats, ModuleLifetimeStress, Vantor::Testing::bothFormats, Vantor::Testing::formatNameOf<Format>);
