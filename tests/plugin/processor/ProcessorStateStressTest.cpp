/*
 * Runs state saves and restores against program reads and audio processing on one processor, each
 * on its own thread. The host thread sets the length of the run: it works through a fixed number
 * of restores and then clears a shared flag that ends the other two loops. Those loops report back
 * through atomics, which are checked after all three threads have been joined. Finally the bank is
 * examined for the programs that the accepted blocks should have left there.
 */
#include "plugin/processor/QVLZantheraKVAudioProcessor.h"

#include "plugin/processor/HostParameterTable.h"
#include "tests/framework/core/SpecialFolderRoot.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <mutex>
#include <string>
#include <thread>

namespace
{
    using Processor = QVLZantheraKVAudioProcessor;

    // The string is built with an explicit size, so the zero byte that ends the block is kept.
    std::string saveState (Processor& processor)
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        return std::string (static_cast<const char*> (block.getData()), block.getSize());
    }

    // Replaces the first match only, and hands the block back unchanged when the name is not in
    // it.
    std::string renamed (std::string block, const std::string& name)
    {
        const std::string from = "\"Name\" : \"01 Amp 1\"";
        const auto at = block.find (from);
        return at == std::string::npos ? block : block.substr (0, at) + "\"Name\" : \"" + name + "\"" + block.substr (at + from.size());
    }
}

// A host saving and restoring state on its own thread while the editor's timer reads the program
// (under the processor lock) and a host parameter, and the audio thread runs blocks.
TEST (ProcessorStateStress, SavesAndRestoresBesideTheEditorTimerAndTheAudioThread)
{
    Processor processor;
    processor.prepareToPlay (44100.0, 128);

    const std::string factory = saveState (processor);
    // Five blocks: the factory program, two renamed copies, an empty object and a block without
    // its final zero byte. The length 3 is given for "{}\0" because the string constructor would
    // otherwise stop at the zero.
    const std::string blocks[] { factory, renamed (factory, "Stress A"), renamed (factory, "Stress B"), std::string ("{}\0", 3),
                                 factory.substr (0, factory.size() - 1) };

    std::atomic<bool> running { true };
    std::atomic<int> reads { 0 }, audioBlocks { 0 };
    std::atomic<bool> finite { true };

    std::thread host ([&]
    {
        // Twenty rounds over five blocks restore each one four times. The last round is 19, and 19
        // % 5 = 4 picks the truncated block.
        for (int round = 0; round < 20; ++round)
        {
            const std::string& block = blocks[round % std::size (blocks)];
            processor.setStateInformation (block.data(), static_cast<int> (block.size()));
            EXPECT_GT (saveState (processor).size(), 2u);
        }
        running = false;
    });

    std::thread editor ([&]
    {
        while (running)
        {
            {
                // The program is held by reference, so the lock has to cover the whole use of it.
                // The inner scope releases it before the host parameter is read and before the
                // thread yields.
                const std::lock_guard<std::recursive_mutex> lock (processor.getProgramLock());
                const auto& program = processor.getCurrentProgramObject();
                EXPECT_FALSE (program.getName().isEmpty());
                (void) program.isModified();
                (void) processor.getUndoRedoHandler().canUndo();
            }
            (void) processor.getParameters()[Vantor::hostParameterIndex ("Noise Gate Threshold")]->getValue();
            ++reads;
            std::this_thread::yield();
        }
    });

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 128);
        juce::MidiBuffer midi;
        while (running)
        {
            // processBlock works in place, so the sine is written anew for each block; otherwise
            // the previous output would be fed back as input.
            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < 128; ++i)
                    buffer.setSample (channel, i, 0.25f * std::sin (0.05f * static_cast<float> (i)));
            processor.processBlock (buffer, midi);
            // The flag only ever goes from true to false, so one bad sample in any block is still
            // visible at the end.
            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < 128; ++i)
                    if (! std::isfinite (buffer.getSample (channel, i)))
                        finite = false;
            ++audioBlocks;
        }
    });

    // All three threads must have ended before the banks are read below without the lock, and
    // before the locals they capture by reference go away.
    host.join();
    editor.join();
    audio.join();

    EXPECT_TRUE (finite.load());
    EXPECT_GT (reads.load(), 0);
    EXPECT_GT (audioBlocks.load(), 0);

    // The last restore was a truncated block: refused, so the "{}" and the renamed programs before
    // it left the bank as the third-last and second-last restores made it.
    const auto& bank = processor.getProgramBanks().getCurrentBank();
    EXPECT_TRUE (bank.containsProgram ("Stress A"));
    EXPECT_TRUE (bank.containsProgram ("Stress B"));
    // "Stress B" was restored in rounds 2, 7, 12 and 17. No "Stress B 2" means the later rounds
    // found the existing program by name instead of appending another.
    EXPECT_EQ (bank.indexOfProgram ("Stress B 2"), -1);
}
