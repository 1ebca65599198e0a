// What one processBlock call does to the heap and to mutexes on the host's audio thread, through
// each format, for the real plug-in and for the pass-through plug-in of passthrough/. JUCE's client
// and hosting classes allocate and lock on their own, so the audio-thread rule cannot read "zero"
// here; it reads "no more than JUCE's own baseline": equal counts mean our code adds none.

#include "GuitarSignal.h"
#include "HostedFormat.h"

#include "plugin/processor/HostParameterTable.h"
#include "support/AllocationChecker.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <random>
#include <semaphore>
#include <string>
#include <thread>

namespace
{
    using Vantor::Testing::PluginBinaries;
    using Vantor::Testing::ScopedAllocationCheck;

    struct Format
    {
        const char* name;
        juce::String ours, passThrough;
        // What the pass-through's counts must at least show per block, so that counting is known
        // to see inside a loaded plug-in library: the VST3 client's new/delete pair per block, and
        // a lock on both sides of either format.
        int minAllocationsPerBlock, minLocksPerBlock;
    };

    void PrintTo (const Format& format, std::ostream* stream)
    {
        *stream << format.name;
    }

    struct Counts
    {
        Vantor::int64 allocations = 0, deallocations = 0, locks = 0;
    };

    std::ostream& operator<< (std::ostream& stream, const Counts& counts)
    {
        return stream << counts.allocations << " allocation(s), " << counts.deallocations << " deallocation(s), "
                      << counts.locks << " lock(s)";
    }

    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 256;
    constexpr int warmUpBlocks = 8;
    // Enough blocks for every one of the real plug-in's parameters to change once.
    constexpr int countedBlocks = Vantor::numHostParameters + 1;

    /** Plays warmUpBlocks + countedBlocks blocks on an audio thread of its own, while this (the
        message) thread changes a parameter before each block, as a host's automation does; adds up
        what the counted processBlock calls did on the audio thread. */
    Counts countPerBlock (juce::AudioPluginInstance& instance, const std::function<void (int block)>& changeParameters)
    {
        instance.prepareToPlay (sampleRate, blockSize);

        std::binary_semaphore play (0), played (0);
        Counts total;

        std::thread audioThread ([&]
        {
            juce::AudioBuffer<float> buffer (2, blockSize);
            juce::MidiBuffer midi;

            for (int block = 0; block < warmUpBlocks + countedBlocks; ++block)
            {
                play.acquire();
                for (int i = 0; i < blockSize; ++i)
                {
                    const float x = Vantor::Testing::guitarSample (block * blockSize + i, sampleRate);
                    buffer.setSample (0, i, x);
                    buffer.setSample (1, i, x);
                }

                ScopedAllocationCheck check;
                instance.processBlock (buffer, midi);
                check.stop();

                if (block >= warmUpBlocks)
                {
                    total.allocations += check.allocations();
                    total.deallocations += check.deallocations();
                    total.locks += check.locks();
                }
                played.release();
            }
        });

        for (int block = 0; block < warmUpBlocks + countedBlocks; ++block)
        {
            changeParameters (block);
            play.release();
            played.acquire();
        }

        audioThread.join();
        instance.releaseResources();
        return total;
    }

    class PerBlockCounts : public ::testing::TestWithParam<Format>
    {
    protected:
        void SetUp() override { manager.addDefaultFormats(); }

        std::unique_ptr<juce::AudioPluginInstance> load (const juce::String& path)
        {
            auto instance = Vantor::Testing::loadPlugin (manager, GetParam().name, path, sampleRate, blockSize);
            EXPECT_NE (instance, nullptr) << path;
            return instance;
        }

        /** Counts for a plug-in whose parameters [0, numParameters) change one per block, in turn,
            to random values: the same number of changes reaches either plug-in. */
        Counts countWithAutomation (juce::AudioPluginInstance& instance, int numParameters)
        {
            std::mt19937 random (43);
            std::uniform_real_distribution<float> unit (0.0f, 1.0f);
            const auto& parameters = instance.getParameters();

            return countPerBlock (instance, [&] (int block)
            {
                parameters[block % numParameters]->setValueNotifyingHost (unit (random));
            });
        }

        Counts baseline()
        {
            auto passThrough = load (GetParam().passThrough);
            return passThrough != nullptr ? countWithAutomation (*passThrough, 1) : Counts {};
        }

        juce::AudioPluginFormatManager manager;
    };
}

TEST_P (PerBlockCounts, CountingSeesJucesOwnWorkInsideTheLoadedPlugin)
{
    const Counts counts = baseline();
    SCOPED_TRACE (::testing::Message() << GetParam().name << " pass-through over " << countedBlocks << " blocks: " << counts);
    ::testing::Test::RecordProperty ("passThroughCounts", ::testing::PrintToString (counts));

    EXPECT_GE (counts.allocations, Vantor::int64 (GetParam().minAllocationsPerBlock) * countedBlocks);
    EXPECT_EQ (counts.allocations, counts.deallocations);

    if (! ScopedAllocationCheck::detectsLocks())
        GTEST_SKIP() << "mutex locks are not counted in this build";

    EXPECT_GE (counts.locks, Vantor::int64 (GetParam().minLocksPerBlock) * countedBlocks);
}

TEST_P (PerBlockCounts, OursAddsNothingToJucesOwnCounts)
{
    const Counts expected = baseline();

    auto ours = load (GetParam().ours);
    ASSERT_NE (ours, nullptr);
    const Counts counts = countWithAutomation (*ours, Vantor::numHostParameters);
    SCOPED_TRACE (::testing::Message() << GetParam().name << " over " << countedBlocks << " blocks: ours " << counts
                                       << "; pass-through " << expected);
    ::testing::Test::RecordProperty ("ourCounts", ::testing::PrintToString (counts));

    EXPECT_EQ (counts.allocations, expected.allocations);
    EXPECT_EQ (counts.deallocations, expected.deallocations);
    if (ScopedAllocationCheck::detectsLocks())
    {
        EXPECT_EQ (counts.locks, expected.locks);
    }
}

TEST_P (PerBlockCounts, OursAddsNothingWhileALockedChainsCabinetFollowsItsAmplifier)
{
    const Counts expected = baseline();

    auto ours = load (GetParam().ours);
    ASSERT_NE (ours, nullptr);

    // The first factory program locks chain B. The warm-up turns the mixer on and the routing to
    // Stereo (every cabinet runs); then one change per block, as for the pass-through: chain B's
    // amplifier model through its thirds, each picking the cabinet its block plays.
    const auto& parameters = ours->getParameters();
    const int setUp[] { Vantor::hostParameterIndex ("Mixer Mode"), Vantor::hostParameterIndex ("Routing") };
    constexpr int amplifierModel = Vantor::hostParameterIndex ("Amp B Model");
    constexpr float steps[] { 0.0f, 0.3333f, 0.34f, 0.5f, 1.0f };

    const Counts counts = countPerBlock (*ours, [&] (int block)
    {
        if (block < 2)
            parameters[setUp[block]]->setValueNotifyingHost (1.0f);
        else
            parameters[amplifierModel]->setValueNotifyingHost (steps[block % 5]);
    });
    SCOPED_TRACE (::testing::Message() << GetParam().name << " over " << countedBlocks << " blocks: ours " << counts
                                       << "; pass-through " << expected);

    EXPECT_EQ (counts.allocations, expected.allocations);
    EXPECT_EQ (counts.deallocations, expected.deallocations);

    // JUCE's VST3 client takes fewer locks for one parameter changed over and over than the
    // pass-through's baseline shows, so here the baseline is a ceiling.
    if (ScopedAllocationCheck::detectsLocks())
    {
        EXPECT_LE (counts.locks, expected.locks);
    }
}

INSTANTIATE_TEST_SUITE_P (Formats, PerBlockCounts,
                          ::testing::Values (Format { "VST3", Vantor::Testing::vst3BundleOf (PluginBinaries::vst3Library),
                                                      Vantor::Testing::vst3BundleOf (PluginBinaries::passThroughVst3Library), 1, 2 },
                                             Format { "VST", PluginBinaries::vst2Library, PluginBinaries::passThroughVst2Library, 0, 2 }),
                          Vantor::Testing::formatNameOf<Format>);
