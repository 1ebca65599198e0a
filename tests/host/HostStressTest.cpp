// Both binaries under a host with all of its threads busy at once: the audio thread plays blocks
// without pause, another thread sets every parameter to random values, a third saves the state,
// and this thread (JUCE's message thread, see HostMain.cpp) runs the message loop. Through VST3
// the host hands parameter changes to the plug-in inside process() and to its controller on the
// message thread; through VST2 they reach the plug-in on the setting thread. Built with
// ThreadSanitizer (host and binaries), a data race anywhere stops the run.

#include "PluginBinaries.h"

#include "plugin/processor/HostParameterTable.h"
#include "support/TestSignals.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace
{
    struct HostedFormat
    {
        const char* name;
        bool isVst3;

        /** What the format's scanner takes: the bundle folder for VST3, the library for VST2. */
        juce::String scanPath() const
        {
            const juce::File library (isVst3 ? Vantor::Testing::PluginBinaries::vst3Library
                                             : Vantor::Testing::PluginBinaries::vst2Library);
            return isVst3 ? library.getParentDirectory().getParentDirectory().getParentDirectory().getFullPathName()
                          : library.getFullPathName();
        }
    };

    void PrintTo (const HostedFormat& format, std::ostream* stream)
    {
        *stream << format.name;
    }

    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 128;
    constexpr auto shortestRun = std::chrono::seconds (1);
    constexpr auto longestRun = std::chrono::seconds (20);
    constexpr int minimumBlocks = 50, minimumRounds = 5, minimumSaves = 3;

    class HostStress : public ::testing::TestWithParam<HostedFormat>
    {
    protected:
        void SetUp() override
        {
            manager.addDefaultFormats();

            juce::AudioPluginFormat* format = nullptr;
            for (auto* candidate : manager.getFormats())
                if (candidate->getName() == (GetParam().isVst3 ? "VST3" : "VST"))
                    format = candidate;
            ASSERT_NE (format, nullptr);

            juce::OwnedArray<juce::PluginDescription> descriptions;
            format->findAllTypesForFile (descriptions, GetParam().scanPath());
            ASSERT_FALSE (descriptions.isEmpty()) << GetParam().scanPath();

            juce::String error;
            instance = manager.createPluginInstance (*descriptions[0], sampleRate, blockSize, error);
            ASSERT_NE (instance, nullptr) << error;
        }

        /** Runs the message loop until done() holds. JUCE's loop on Linux drains its queue before
            it looks at the clock, so while other threads keep posting (every VST3 save does) it
            does not return: the threads themselves must decide when to stop. */
        template <typename Predicate>
        static void pumpMessagesUntil (Predicate done)
        {
            while (! done())
                juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        }

        juce::AudioPluginFormatManager manager;
        std::unique_ptr<juce::AudioPluginInstance> instance;
    };
}

TEST_P (HostStress, PlaysWhileParametersChangeStateIsSavedAndMessagesRun)
{
    instance->prepareToPlay (sampleRate, blockSize);
    const auto& parameters = instance->getParameters();
    ASSERT_GE (parameters.size(), Vantor::numHostParameters);

    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 }, badSamples { 0 }, parameterRounds { 0 }, saves { 0 }, emptySaves { 0 }, threadsDone { 0 };

    // Long enough for every thread to have worked beside the others (a sanitizer slows some of
    // them by far more than others), and no longer. The audio thread keeps the time.
    const auto start = std::chrono::steady_clock::now();
    const auto enough = [&]
    {
        const auto elapsed = std::chrono::steady_clock::now() - start;
        const bool everyThreadWorked = blocks.load() >= minimumBlocks && parameterRounds.load() >= minimumRounds
                                    && saves.load() >= minimumSaves;
        return elapsed >= longestRun || (elapsed >= shortestRun && everyThreadWorked);
    };

    std::thread audio ([&]
    {
        const std::vector<float> noise = Vantor::Testing::whiteNoise (blockSize * 64, 43);
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;

        for (int block = 0; running.load(); ++block)
        {
            const float* input = noise.data() + (block % 64) * blockSize;
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (ch, i, 0.3f * input[i]);

            instance->processBlock (buffer, midi);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                    if (! std::isfinite (buffer.getSample (ch, i)))
                        ++badSamples;
            ++blocks;
            if (enough())
                running = false;

            // A device hands the next block after a pause; the VST2 host's lock gets free then.
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
        ++threadsDone;
    });

    std::thread setter ([&]
    {
        std::mt19937 random (7);
        std::uniform_real_distribution<float> unit (0.0f, 1.0f);

        while (running.load())
        {
            for (int index = 0; index < Vantor::numHostParameters; ++index)
                parameters[index]->setValueNotifyingHost (unit (random));
            ++parameterRounds;
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }
        ++threadsDone;
    });

    // The VST3 host saves under the message manager's lock: the message loop runs until the last
    // save has returned.
    std::thread saver ([&]
    {
        while (running.load())
        {
            juce::MemoryBlock state;
            instance->getStateInformation (state);
            emptySaves += state.isEmpty() ? 1 : 0;
            ++saves;
        }
        ++threadsDone;
    });

    pumpMessagesUntil ([&] { return threadsDone.load() == 3; });
    for (auto* thread : { &audio, &setter, &saver })
        thread->join();
    instance->releaseResources();

    EXPECT_EQ (badSamples.load(), 0);
    EXPECT_EQ (emptySaves.load(), 0);
    // Every thread got its turn: the figures above cover work done alongside the others.
    EXPECT_GE (blocks.load(), minimumBlocks);
    EXPECT_GE (parameterRounds.load(), minimumRounds);
    EXPECT_GE (saves.load(), minimumSaves);
}

INSTANTIATE_TEST_SUITE_P (Formats, HostStress,
                          ::testing::Values (HostedFormat { "VST3", true }, HostedFormat { "VST", false }),
                          [] (const ::testing::TestParamInfo<HostedFormat>& info) { return std::string (info.param.name); });
