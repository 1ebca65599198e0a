/*
 * Drives a whole processor with host parameter writes, audio blocks and metadata changes, and
 * checks that a locked chain keeps the cabinet its amplifier model selects. A write through
 * setValueNotifyingHost is carried by the next processBlock, which moves the playing units;
 * followCabinetLocks then brings the host parameter and the program in line with them. The tests
 * look at the units after the block and at all sides together after the follow-up, so the order of
 * these calls is part of what they check. The later tests release and restore the lock, and carry
 * a locked state over to a second processor.
 */
#include "plugin/processor/CabinetLock.h"

#include "plugin/processor/QVLZantheraKVAudioProcessor.h"

#include "support/AllocationChecker.h"
#include "tests/framework/core/SpecialFolderRoot.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace Vantor;

namespace
{
    using Processor = QVLZantheraKVAudioProcessor;

    // The first two values lie in the lowest third, the next two in the middle one and the last in
    // the top one. Going through them in order thus covers steps that keep the cabinet as well as
    // steps that change it.
    constexpr float amplifierSteps[] { 0.0f, 0.3333f, 0.34f, 0.5f, 1.0f };

    /** Host blocks of 64 samples of a steady signal: what is heard does not matter here. The
        buffers are made once, so that a block allocates only what the processor allocates. */
    struct HostBlock
    {
        std::vector<float> left = std::vector<float> (64, 0.1f), right = std::vector<float> (64, 0.1f);
        // The pointers lead into the two vectors above, so those must be declared, and so
        // initialised, first. A copied HostBlock would still point into the vectors of its source.
        float* channels[2] { left.data(), right.data() };
        // The buffer refers to the channels instead of holding samples of its own, so it must not
        // outlive the vectors.
        juce::AudioBuffer<float> buffer { channels, 2, 64 };
        juce::MidiBuffer midi;

        void run (Processor& processor)     { processor.processBlock (buffer, midi); }
    };

    // For blocks whose allocations are not counted: the buffers are made and freed within the
    // call.
    void runBlock (Processor& processor)
    {
        HostBlock block;
        block.run (processor);
    }

    /** Both chains locked; Stereo routing with the mixer on, so that all four cabinets run. */
    void lockBoth (Processor& processor)
    {
        // A failed ASSERT leaves only this helper, not the test that called it; it also needs the
        // helper to return void.
        for (const CabinetLock::Chain& keys : CabinetLock::chains)
            ASSERT_TRUE (processor.setMetadata (keys.lockKey, Variant (true)).ok);

        processor.getParameters()[hostParameterIndex ("Routing")]->setValueNotifyingHost (1.0f);
        processor.getParameters()[hostParameterIndex ("Mixer Mode")]->setValueNotifyingHost (1.0f);
    }

    // The units lie chain by chain with two channels each: chain 1, channel 0 is unit 2 * 1 + 0 =
    // 2.
    const CabSimulator& cabinetOf (const Processor& processor, int chain, int channel)
    {
        return processor.getCabinet (2 * chain + channel);
    }

    /** The host parameter, the program and both units of the chain agree on its cabinet. */
    void expectAgreement (Processor& processor, const CabinetLock::Chain& keys, BuiltInCabinet expected)
    {
        const auto* model = processor.getParameters()[keys.cabinetModelIndex];
        // The model value is 0 whichever built-in cabinet is expected; which of them it is shows
        // in the name under cabinetKey and in the units.
        EXPECT_EQ (model->getValue(), 0.0f);
        EXPECT_EQ (processor.getCurrentProgramObject().getParameterValue (keys.cabinetModelIndex), 0.0f);
        EXPECT_EQ (processor.getMetadata (keys.cabinetKey), Variant (expected.getName()));

        for (int channel = 0; channel < 2; ++channel)
        {
            const CabSimulator& unit = cabinetOf (processor, keys.chain, channel);
            EXPECT_EQ (unit.getPlayingBuiltInCabinet(), expected) << channel;
            EXPECT_FALSE (unit.isIRProcessorActive()) << channel;
        }
    }
}

TEST (CabinetLock, TheRuleFollowsTheAmplifierModelsThirds)
{
    struct Case { float value; int32 cabinet; };
    // The limits are thirds: 0.3333 is still cabinet 1, while 0.34 is past 1/3 and gives 2. Values
    // outside 0 to 1 go to the nearest end, so -0.5 gives 1 and 2.0 gives 3, and a NaN falls back
    // to cabinet 1.
    const Case cases[] { { 0.0f, 1 }, { 0.3333f, 1 }, { 0.34f, 2 }, { 0.5f, 2 }, { 0.6666667f, 3 }, { 1.0f, 3 },
                         { -0.5f, 1 }, { 2.0f, 3 }, { std::numeric_limits<float>::quiet_NaN(), 1 } };

    for (const Case& c : cases)
        EXPECT_EQ (CabinetLock::cabinetFor (c.value).getNumber(), c.cabinet) << c.value;

    // The indices held in the chains must match the positions of these names in the host parameter
    // table.
    EXPECT_EQ (CabinetLock::chains[0].amplifierModelIndex, hostParameterIndex ("Amp A Model"));
    EXPECT_EQ (CabinetLock::chains[1].cabinetModelIndex, hostParameterIndex ("Cab B Model"));
    EXPECT_EQ (CabinetLock::chainOfLockKey ("AmpCabinetBLocked"), 1);
    // Only a lock's own key leads to a chain; the key of a cabinet name gives -1.
    EXPECT_EQ (CabinetLock::chainOfLockKey ("InternalCabinetB"), -1);
    EXPECT_TRUE (CabinetLock::isOn (Variant (true)));
    // The lock wants a boolean: the number 1 does not count as on.
    EXPECT_FALSE (CabinetLock::isOn (Variant (1)));
}

TEST (CabinetLock, AutomatedAmplifierModelsMoveTheCabinetsAtTheNextBlockWithNoEditor)
{
    Processor processor;
    processor.prepareToPlay (48000.0, 64);
    lockBoth (processor);
    HostBlock block;
    // This block takes up the changes made by lockBoth, so that the counted blocks below carry
    // just the amplifier change.
    block.run (processor);

    for (const CabinetLock::Chain& keys : CabinetLock::chains)
    {
        for (const float step : amplifierSteps)
        {
            SCOPED_TRACE ("chain " + std::to_string (keys.chain) + " at " + std::to_string (step));
            const BuiltInCabinet expected = CabinetLock::cabinetFor (step);

            // Host automation: recorded on the host's thread, carried by the next block.
            processor.getParameters()[keys.amplifierModelIndex]->setValueNotifyingHost (step);
            EXPECT_NO_ALLOCATION (block.run (processor));

            // Checked before followCabinetLocks runs, so the block alone must have moved both
            // units.
            for (int channel = 0; channel < 2; ++channel)
                EXPECT_EQ (cabinetOf (processor, keys.chain, channel).getPlayingBuiltInCabinet(), expected) << channel;

            // The message thread catches up: host parameter, program and units agree.
            processor.followCabinetLocks();
            expectAgreement (processor, keys, expected);
        }
    }
}

TEST (CabinetLock, ALockedChainsCabinetModelIsHeldAtTheBuiltInCabinetAndTheHostIsToldSo)
{
    Processor processor;
    processor.prepareToPlay (48000.0, 64);
    lockBoth (processor);
    // 0.5 lies in the middle third, so cabinet 2 is the one this chain is held at for the rest of
    // the test.
    processor.getParameters()[CabinetLock::chains[1].amplifierModelIndex]->setValueNotifyingHost (0.5f);
    HostBlock block;
    block.run (processor);
    processor.followCabinetLocks();

    // Whatever the host writes to the locked model, the parameter must return to 0 and cabinet 2
    // must go on playing.
    for (const float written : { 0.13f, 0.5f, 1.0f })
    {
        SCOPED_TRACE (written);
        processor.getParameters()[CabinetLock::chains[1].cabinetModelIndex]->setValueNotifyingHost (written);
        EXPECT_NO_ALLOCATION (block.run (processor));
        processor.followCabinetLocks();
        expectAgreement (processor, CabinetLock::chains[1], BuiltInCabinet::number (2));
    }

    // Unlocked, the host's value plays; locking again brings the chain back to its amplifier's cabinet.
    ASSERT_TRUE (processor.setMetadata ("AmpCabinetBLocked", Variant (false)).ok);
    processor.getParameters()[CabinetLock::chains[1].cabinetModelIndex]->setValueNotifyingHost (1.0f);
    runBlock (processor);
    EXPECT_TRUE (cabinetOf (processor, 1, 0).isIRProcessorActive());
    processor.followCabinetLocks();
    // With the lock off, followCabinetLocks must leave the host's value alone.
    EXPECT_EQ (processor.getParameters()[CabinetLock::chains[1].cabinetModelIndex]->getValue(), 1.0f);

    ASSERT_TRUE (processor.setMetadata ("AmpCabinetBLocked", Variant (true)).ok);
    // No followCabinetLocks here: setting the lock and running one block must be enough for all
    // sides to agree.
    runBlock (processor);
    expectAgreement (processor, CabinetLock::chains[1], BuiltInCabinet::number (2));
}

TEST (CabinetLock, AFileChosenJustBeforeTheLockGoesPlaysEvenWhenABlockFallsBetween)
{
    // The cabinet page writes the cabinet model first and lets the lock go after it: a block in
    // between holds the model at the built-in cabinet, the release hands the host's value back.
    Processor processor;
    processor.prepareToPlay (48000.0, 64);
    lockBoth (processor);
    const auto& keys = CabinetLock::chains[0];
    processor.getParameters()[keys.cabinetModelIndex]->setValueNotifyingHost (1.0f);
    runBlock (processor);
    // The lock is still on, so the 1.0 just written must not start the impulse response yet.
    EXPECT_FALSE (cabinetOf (processor, 0, 0).isIRProcessorActive());

    // The 1.0 is not written a second time. It can only play from here on if it was kept while the
    // model was held at the built-in cabinet.
    processor.setMetadata (keys.lockKey, Variant (false));
    runBlock (processor);
    processor.followCabinetLocks();
    EXPECT_TRUE (cabinetOf (processor, 0, 0).isIRProcessorActive());
    EXPECT_TRUE (cabinetOf (processor, 0, 1).isIRProcessorActive());
    EXPECT_EQ (processor.getParameters()[keys.cabinetModelIndex]->getValue(), 1.0f);
}

TEST (CabinetLock, AStateRoundTripRestoresEveryCabinetValueTheHostShowed)
{
    Processor processor;
    processor.prepareToPlay (48000.0, 64);
    lockBoth (processor);
    // 1.0 selects cabinet 3 for the first chain and 0.34 selects cabinet 2 for the second, so a
    // mix-up of the chains would show after the restore.
    processor.getParameters()[CabinetLock::chains[0].amplifierModelIndex]->setValueNotifyingHost (1.0f);
    processor.getParameters()[CabinetLock::chains[1].amplifierModelIndex]->setValueNotifyingHost (0.34f);
    processor.getParameters()[CabinetLock::chains[1].cabinetModelIndex]->setValueNotifyingHost (0.7f);
    runBlock (processor);
    // Must come before the state is taken: it turns the 0.7 written to the locked model back into
    // the 0 that the host is shown.
    processor.followCabinetLocks();

    juce::MemoryBlock state;
    processor.getStateInformation (state);

    Processor restored;
    // The state arrives before prepareToPlay, the reverse of the order used for the first
    // processor.
    restored.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    restored.prepareToPlay (48000.0, 64);
    // One block is all the restored processor gets; it must agree with itself without a call to
    // followCabinetLocks.
    runBlock (restored);

    const BuiltInCabinet expected[] { BuiltInCabinet::number (3), BuiltInCabinet::number (2) };

    for (const CabinetLock::Chain& keys : CabinetLock::chains)
    {
        SCOPED_TRACE (keys.chain);
        EXPECT_EQ (restored.getParameters()[keys.cabinetModelIndex]->getValue(),
                   processor.getParameters()[keys.cabinetModelIndex]->getValue());
        EXPECT_EQ (restored.getMetadata (keys.cabinetKey), processor.getMetadata (keys.cabinetKey));
        expectAgreement (restored, keys, expected[keys.chain]);
    }
}
