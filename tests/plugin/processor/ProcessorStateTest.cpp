/*
 * Checks the state block that the processor gives to a host, and what happens when such a block
 * comes back. The tests save a block, edit its text or build one by hand, restore it, and then
 * compare the banks, the host parameters and the audio units with what they expect. A restore may
 * find its program, append a new one, convert an old form or be turned down without a trace.
 * Values reach the program and the units only after a timer and audio step, so tests that look
 * there run that step before comparing.
 */
#include "plugin/processor/QVLZantheraKVAudioProcessor.h"

#include "framework/core/JSON.h"
#include "framework/core/Variant.h"
#include "plugin/processor/HostParameterTable.h"
#include "tests/framework/core/SpecialFolderRoot.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Vantor;

namespace
{
    using Processor = QVLZantheraKVAudioProcessor;

    constexpr const char* factoryBank = "01 Brennick Solvane Presets";

    std::string text (const String& s) { return s.toByteString(); }

    /** What a running host does between changes: the editor's timer takes the recorded host
        values into the program, and the next audio block carries everything to the units. */
    void settle (Processor& processor)
    {
        // The order matters: the audio block can only carry to the units what the program has
        // already taken up.
        processor.takeUpPendingParameterChanges();
        juce::AudioBuffer<float> buffer (2, 32);
        // A new AudioBuffer does not zero its samples, so it is cleared before it is processed.
        buffer.clear();
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);
    }

    /** The state block, zero byte included. */
    std::string saveState (Processor& processor)
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        return std::string (static_cast<const char*> (block.getData()), block.getSize());
    }

    // The size passed on counts the zero byte at the end, which a block needs in order to be
    // accepted.
    void restoreState (Processor& processor, const std::string& block)
    {
        processor.setStateInformation (block.data(), static_cast<int> (block.size()));
    }

    /** The block with the first occurrence of from replaced by to. */
    std::string edited (std::string block, const std::string& from, const std::string& to)
    {
        // A missing text is reported as a failure and the block returned as it was. EXPECT is used
        // because the ASSERT macros only work in functions that return void.
        const auto at = block.find (from);
        EXPECT_NE (at, std::string::npos) << from;
        if (at != std::string::npos)
            block.replace (at, from.size(), to);
        return block;
    }

    /** Every bank with its programs, their marks and values, and which are current. */
    std::string describeBanks (const Processor& processor)
    {
        // The result is one string, so comparing two of them covers the whole set of banks at
        // once. The modified and unsaved marks are written next to the JSON so that a change in a
        // mark alone also shows.
        const ProgramBankAggregator& banks = processor.getProgramBanks();
        std::string description = "current " + std::to_string (banks.getCurrentBankIndex()) + "\n";

        for (int32 b = 0; b < banks.getNumBanks(); ++b)
        {
            const ProgramBank& bank = banks.getBank (b);
            description += text (bank.getName()) + " current " + std::to_string (bank.getCurrentProgramIndex()) + "\n";

            for (int32 p = 0; p < bank.getNumPrograms(); ++p)
            {
                const Program& program = bank.getProgram (p);
                Variant object (Variant::Type::Object);
                program.toVariant (object);
                description += "  " + text (JSON::toString (object)) + (program.isModified() ? " modified" : "")
                             + (program.isUnsaved() ? " unsaved" : "") + "\n";
            }
        }

        return description;
    }

    // The values are in the order of the host's parameter list, so two results can be compared
    // directly.
    std::vector<float> hostValues (Processor& processor)
    {
        std::vector<float> values;
        for (auto* parameter : processor.getParameters())
            values.push_back (parameter->getValue());
        return values;
    }

    // The zero is added as a string of length one, because appending the literal "\0" would add
    // nothing.
    std::string blockOf (const std::string& textPart)
    {
        return textPart + std::string (1, '\0');
    }
}

//==================================================================================================
TEST (ProcessorState, BlockIsTheCurrentProgramAsOneLineOfJsonAndAZeroByteAppended)
{
    Processor processor;

    // The block starts with two bytes of its own to show that getStateInformation appends and does
    // not overwrite.
    juce::MemoryBlock block ("ab", 2);
    processor.getStateInformation (block);
    const std::string bytes (static_cast<const char*> (block.getData()), block.getSize());

    ASSERT_GT (bytes.size(), 4u);
    EXPECT_EQ (bytes.substr (0, 2), "ab");
    EXPECT_EQ (bytes.back(), '\0');
    // The first zero found is the last byte, so there is exactly one in the block.
    EXPECT_EQ (bytes.find ('\0'), bytes.size() - 1);
    EXPECT_EQ (bytes.find ('\n'), std::string::npos);

    Variant object (Variant::Type::Object);
    processor.getCurrentProgramObject().toVariant (object);
    // Leaves out the two leading bytes and the final zero: of 100 bytes, the 97 from position 2 on
    // are the JSON.
    EXPECT_EQ (bytes.substr (2, bytes.size() - 3), text (JSON::toString (object)));
}

TEST (ProcessorState, RoundTripFindsTheSameProgramOnThisAndOnAFreshProcessor)
{
    constexpr int gateThresholdIndex = hostParameterIndex ("Noise Gate Threshold");
    Processor first;
    auto* gateThreshold = first.getParameters()[gateThresholdIndex];

    // On the same processor: the same bank and program, equal values, nothing marked.
    const std::string unchanged = saveState (first);
    // Taken after the save, so the comparison below covers the effect of the restore alone.
    const std::string banksBefore = describeBanks (first);
    restoreState (first, unchanged);
    EXPECT_EQ (saveState (first), unchanged);
    EXPECT_EQ (describeBanks (first), banksBefore);
    EXPECT_FALSE (first.getCurrentProgramObject().isModified());

    // A changed factory program saved and restored onto a fresh processor: the factory program
    // becomes current there, takes the values and shows modified; units and host follow.
    gateThreshold->setValueNotifyingHost (0.25f);
    // The host value reaches the program only through this step; the saved block is made from the
    // program and would otherwise still hold the old threshold.
    settle (first);
    ASSERT_FLOAT_EQ (first.getCurrentProgramObject().getParameterValue (gateThresholdIndex), 0.25f);
    const std::string changed = saveState (first);

    Processor second;
    // Counted before the restore, to show later that the block found the factory program and did
    // not add one.
    const int32 programCount = second.getProgramBanks().getCurrentBank().getNumPrograms();
    restoreState (second, changed);
    settle (second);

    const Program& restored = second.getCurrentProgramObject();
    EXPECT_EQ (text (second.getProgramBanks().getCurrentBank().getName()), factoryBank);
    EXPECT_EQ (text (restored.getName()), "01 Amp 1");
    EXPECT_EQ (second.getProgramBanks().getCurrentBank().getNumPrograms(), programCount);
    EXPECT_TRUE (restored.isModified());
    EXPECT_TRUE (restored.isReadOnly());
    EXPECT_FALSE (restored.isUnsaved());
    EXPECT_FLOAT_EQ (restored.getParameterValue (gateThresholdIndex), 0.25f);
    EXPECT_FLOAT_EQ (second.getParameters()[gateThresholdIndex]->getValue(), 0.25f);
    // Both gate units must have the value, not just the program and the host parameter.
    EXPECT_FLOAT_EQ (second.getNoiseGate (0).getParameter (NoiseGate::thresholdParameter), 0.25f);
    EXPECT_FLOAT_EQ (second.getNoiseGate (1).getParameter (NoiseGate::thresholdParameter), 0.25f);
    // Saving again gives the same bytes, so nothing was lost or reformatted on the way through the
    // second processor.
    EXPECT_EQ (saveState (second), changed);
    // A restore is not a user step: it leaves nothing to undo on the fresh processor.
    EXPECT_FALSE (second.getUndoRedoHandler().canUndo());
}

TEST (ProcessorState, RefusedOrUnreadableBlocksChangeNothing)
{
    Processor processor;
    const std::string valid = saveState (processor);
    const std::string body = valid.substr (0, valid.size() - 1);

    // Some history and a modified program, so "nothing changes" has something to keep.
    auto* parameter = processor.getParameters()[hostParameterIndex ("LoFi Frequency")];
    // A complete gesture, begin to end, is what puts an entry into the undo history; the value
    // alone would only mark the program as modified.
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (0.125f);
    parameter->endChangeGesture();
    settle (processor);
    ASSERT_TRUE (processor.getCurrentProgramObject().isModified());

    std::string zeroInside = valid;
    // Position 10 lies inside the JSON text. The size and the final zero stay as they were, so
    // only the inner zero can be the cause of the refusal.
    zeroInside[10] = '\0';

    struct Case { const char* what; std::string block; bool acceptable; };
    // The flag separates two stages. Blocks marked false are already turned down by
    // isAcceptableStateBlock. Those marked true pass that check on their bytes but hold no usable
    // program, for example "{}" without a name. Both kinds must leave the processor as it was.
    const Case cases[] {
        { "empty", "", false },
        { "one byte", "{", false },
        { "no final zero", body, false },
        { "bytes after the zero", valid + "x", false },
        { "zero inside the text", zeroInside, false },
        { "not an object", blockOf ("[ 1 ]"), false },
        { "lead byte 0xFC", edited (valid, "01 Amp 1", "01 Amp \xFC"), false },
        { "lead byte 0xFF", edited (valid, "01 Amp 1", "01 Amp \xFF"), false },
        { "0xF0 lead with fewer than 4 bytes left", blockOf ("{\xF0\x80}"), false },
        { "lead without its continuation", edited (valid, "01 Amp 1", "01 Amp \xC3"), false },
        { "continuation cut by the zero", blockOf ("{ \"a\" : \"\xE2\x82\" }"), false },
        { "empty object: no program name", blockOf ("{}"), true },
        { "broken JSON", blockOf ("{ \"Name\" : }"), true },
        { "parameters not an array", edited (valid, "\"Parameters\" : [", "\"Parameters\" : { \"x\" : ["), true },
        { "name not a text", edited (valid, "\"Name\" : \"01 Amp 1\"", "\"Name\" : 4"), true },
    };

    // The reference values are taken once, after the gesture, and the processor is not reset
    // between cases. A case that changed something would therefore make the later ones fail too;
    // the first trace reported names the cause.
    const std::string stateBefore = saveState (processor);
    const std::string banksBefore = describeBanks (processor);
    const std::vector<float> hostBefore = hostValues (processor);
    const float unitBefore = processor.getLoFi (0).getParameter (LoFi::frequencyParameter);

    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (Processor::isAcceptableStateBlock (c.block.data(), c.block.size()), c.acceptable);

        restoreState (processor, c.block);
        // Without this step a change that was only recorded, and not yet carried to program and
        // units, would escape the comparisons.
        settle (processor);

        EXPECT_EQ (saveState (processor), stateBefore);
        EXPECT_EQ (describeBanks (processor), banksBefore);
        EXPECT_EQ (hostValues (processor), hostBefore);
        EXPECT_FLOAT_EQ (processor.getLoFi (0).getParameter (LoFi::frequencyParameter), unitBefore);
        // The gesture made before the loop must still be undoable, so a failed restore may not
        // empty the history.
        EXPECT_TRUE (processor.getUndoRedoHandler().canUndo());
    }

    // A negative size and a null pointer are refused too.
    processor.setStateInformation (valid.data(), -1);
    processor.setStateInformation (nullptr, 10);
    EXPECT_EQ (describeBanks (processor), banksBefore);
}

TEST (ProcessorState, AcceptanceWalksUtf8Leniently)
{
    struct Case { const char* what; std::string block; bool acceptable; };
    // The walk is looser than standard UTF-8: a five-byte form and a lone 0x80 pass. A byte after
    // a lead must still be a continuation, so 0xC3 followed by 0x41 fails, since 0x41 is outside
    // 0x80 to 0xBF. In the 0xF0 case the fourth byte is the closing brace. By size, "}" with its
    // zero has two bytes and is refused, while "{}" with its zero has three and is accepted.
    const Case cases[] {
        { "two-byte character", blockOf ("{\"\xC3\xA9\"}"), true },
        { "four-byte character", blockOf ("{\"\xF0\x9F\x8E\xB8\"}"), true },
        { "five-byte form", blockOf ("{\"\xF8\x88\x80\x80\x80\"}"), true },
        { "stray continuation byte", blockOf ("{\"\x80\"}"), true },
        { "0xF0 lead with exactly 4 bytes left", blockOf ("{\xF0\x80\x80}"), false },
        { "continuation out of range", blockOf ("{\"\xC3\x41\"}"), false },
        { "smallest block", blockOf ("}"), false },
        { "smallest object", blockOf ("{}"), true },
    };

    // The check is static and needs only the bytes, so no processor is made here.
    for (const Case& c : cases)
        EXPECT_EQ (Processor::isAcceptableStateBlock (c.block.data(), c.block.size()), c.acceptable) << c.what;
}

TEST (ProcessorState, RestoredProgramsFindTheirPlace)
{
    Processor processor;
    const std::string factoryState = saveState (processor);
    // The later counts are relative to this one: one more after "Fresh Tone", four more at the
    // end.
    const int32 factoryPrograms = processor.getProgramBanks().getCurrentBank().getNumPrograms();

    // A program the named bank does not hold is appended there, unsaved and writable.
    restoreState (processor, edited (factoryState, "\"Name\" : \"01 Amp 1\"", "\"Name\" : \"Fresh Tone\""));
    {
        const ProgramBank& bank = processor.getProgramBanks().getCurrentBank();
        EXPECT_EQ (text (bank.getName()), factoryBank);
        ASSERT_EQ (bank.getNumPrograms(), factoryPrograms + 1);
        // Indices start at zero, so the old count is the index of the appended program.
        EXPECT_EQ (bank.getCurrentProgramIndex(), factoryPrograms);
        const Program& program = bank.getCurrentProgram();
        EXPECT_EQ (text (program.getName()), "Fresh Tone");
        EXPECT_TRUE (program.isUnsaved());
        EXPECT_FALSE (program.isReadOnly());
        EXPECT_EQ (text (program.getBank()), factoryBank);
    }

    // The name compares ignoring case: the factory program takes the values again.
    restoreState (processor, edited (factoryState, "\"Name\" : \"01 Amp 1\"", "\"Name\" : \"01 AMP 1\""));
    // The program keeps its own spelling; the capitals in the block serve only to find it.
    EXPECT_EQ (text (processor.getCurrentProgramObject().getName()), "01 Amp 1");
    // Still only "Fresh Tone" on top of the factory programs: this restore added none.
    EXPECT_EQ (processor.getProgramBanks().getCurrentBank().getNumPrograms(), factoryPrograms + 1);

    // A bank that does not exist: into the current bank, " 2" added while the name is taken.
    const std::string elsewhere = edited (edited (factoryState, "\"Name\" : \"01 Amp 1\"", "\"Name\" : \"Twin\""),
                                          factoryBank, "No Such Bank");
    // The suffix goes onto the name tried last and is not counted up. The first restore finds
    // "Twin" free. The second finds it taken and uses "Twin 2". The third finds "Twin" and then
    // "Twin 2" taken, and so arrives at "Twin 2 2".
    const char* expectedNames[] { "Twin", "Twin 2", "Twin 2 2" };

    for (const char* expected : expectedNames)
    {
        restoreState (processor, elsewhere);
        const ProgramBank& bank = processor.getProgramBanks().getCurrentBank();
        EXPECT_EQ (text (bank.getName()), factoryBank);
        EXPECT_EQ (text (bank.getCurrentProgram().getName()), expected);
        EXPECT_TRUE (bank.getCurrentProgram().isUnsaved());
        EXPECT_FALSE (bank.getCurrentProgram().isReadOnly());
        // The program names the bank it landed in, no longer the "No Such Bank" from the block.
        EXPECT_EQ (text (bank.getCurrentProgram().getBank()), factoryBank);
    }

    // "Fresh Tone" and the three twins make four.
    EXPECT_EQ (processor.getProgramBanks().getCurrentBank().getNumPrograms(), factoryPrograms + 4);
}

TEST (ProcessorState, AnOldStateIsBroughtToTheCurrentForm)
{
    constexpr int cabAModel = hostParameterIndex ("Cab A Model"), cabAMicX = hostParameterIndex ("Cab A Mic X");
    Processor processor;

    // The edits are made on a copy, so the processor's own program stays as it is until the block
    // is restored.
    Program old (processor.getCurrentProgramObject());
    old.setReadOnly (false);
    old.setName ("Old Session");
    // In this old form the cabinet choice sits in a parameter. After the restore the parameter is
    // expected at 0 and the choice in the metadata, as "Cab 6".
    old.setParameterValue (cabAModel, 0.875f);
    old.setMetadataValue ("IRPathA", Variant ("/home/someone/Impulses/03 IR.wav"));
    old.setParameterValue (cabAMicX, 0.9f);

    Variant object (Variant::Type::Object);
    old.toVariant (object);
    // Written before versions were stored: no "Version" attribute.
    const std::string block = blockOf (edited (text (JSON::toString (object)), ", \"Version\" : 1500", ""));
    // No other mention of a version may remain, or the block would not stand for one written
    // before versions were stored.
    ASSERT_EQ (block.find ("Version"), std::string::npos);

    restoreState (processor, block);
    settle (processor);

    const Program& restored = processor.getCurrentProgramObject();
    EXPECT_EQ (text (restored.getName()), "Old Session");
    // The block came without a version, so this number was set during the restore and marks the
    // program as converted.
    EXPECT_EQ (restored.getVersion(), 1500);
    EXPECT_FLOAT_EQ (restored.getParameterValue (cabAModel), 0.0f);
    EXPECT_EQ (text (restored.getMetadataValue ("InternalCabinetA").getString()), "Cab 6");
    // The file path stored in the old state does not survive the conversion.
    EXPECT_EQ (text (restored.getMetadataValue ("IRPathA").getString()), "");
    // Only checks that the old position was converted, not which value it became.
    EXPECT_NE (restored.getParameterValue (cabAMicX), 0.9f);
    EXPECT_FLOAT_EQ (processor.getParameters()[cabAModel]->getValue(), 0.0f);

    // Cabinets 0 and 1 both follow "InternalCabinetA", so the converted choice must have reached
    // both units.
    for (int cabinet : { 0, 1 })
        EXPECT_EQ (text (processor.getCabinet (cabinet).getMetadata ("InternalCabinet").getString()), "Cab 6");
}
