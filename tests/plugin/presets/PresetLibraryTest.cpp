/*
 * Runs the create, rename and remove commands of a PresetLibrary on a scratch folder and checks
 * what they return, which bank the processor then holds as current, and which files lie on disk.
 * The fixture gives a test its own processor, library and folder, so tests don't depend on one
 * another. Inside a test the commands build on the state left by earlier ones, so their order
 * matters.
 */
#include "ScratchBanksFolder.h"

#include <gtest/gtest.h>

#include <functional>

using namespace PresetsTesting;
using Outcome = PresetCommandResult::Outcome;

namespace
{
    class PresetLibraryCommands : public ScratchBanksFolder
    {
    protected:
        juce::String currentBankName() const { return processor.getProgramBanks().getCurrentBank().getName().toJuceString(); }
        int numBanks() const { return processor.getProgramBanks().getNumBanks(); }

        // Builds the whole expected text, path included, because the rename test compares the
        // complete result with PresetCommandResult::failed and not just the outcome.
        juce::String folderProblem (const char* what) const
        {
            return juce::String (what) + "\nPlease check your user permissions for the bank folder:\n\n" + banksJuce.getFullPathName();
        }
    };
}

TEST_F (PresetLibraryCommands, BankCommandsReturnWhatTheyCameToInOrder)
{
    // The message quotes the name as it was asked for, 'LIVE', not the spelling 'Live' of the
    // existing bank.
    const juce::String taken = "A Bank named 'LIVE' already exists, please remove it and try again or choose another name.";

    // Each step on the state the steps before it left.
    const struct { const char* step; std::function<PresetCommandResult (PresetLibrary&)> run; Outcome outcome; juce::String message;
                   const char* currentAfter; } steps[] = {
        { "empty name",      [] (PresetLibrary& l) { return l.createBank (""); },              Outcome::refused,   "Bank name cannot be empty.", nullptr },
        { "create",          [] (PresetLibrary& l) { return l.createBank ("Live"); },          Outcome::changed,   "", "Live" },
        { "taken in a case", [] (PresetLibrary& l) { return l.createBank ("LIVE"); },          Outcome::refused,   taken, "Live" },
        { "unsafe name",     [] (PresetLibrary& l) { return l.createBank ("../x"); },          Outcome::refused,   {}, "Live" },
        { "same name",       [] (PresetLibrary& l) { return l.renameBank ("Live", "LIVE"); },  Outcome::unchanged, "", "Live" },
        { "not current",     [] (PresetLibrary& l) { return l.renameBank ("Other", "New"); },  Outcome::unchanged, "", "Live" },
        { "rename",          [] (PresetLibrary& l) { return l.renameBank ("Live", "Stage"); }, Outcome::changed,   "", "Stage" },
        { "remove",          [] (PresetLibrary& l) { return l.removeBank ("Stage"); },         Outcome::changed,   "", nullptr },
    };

    for (const auto& s : steps)
    {
        SCOPED_TRACE (s.step);
        const PresetCommandResult result = s.run (library);
        EXPECT_EQ (result.outcome, s.outcome);

        // An empty expected message leaves the text open: a refusal must then still say something,
        // while for the other outcomes the message isn't compared.
        if (s.message.isNotEmpty())
            EXPECT_EQ (result.message, s.message);
        else if (s.outcome == Outcome::refused)
            EXPECT_TRUE (result.message.isNotEmpty());

        // A null currentAfter skips this check, as after the removal of "Stage", where the step
        // makes no claim about which bank becomes current.
        if (s.currentAfter != nullptr)
            EXPECT_EQ (currentBankName(), s.currentAfter);
    }

    EXPECT_FALSE (processor.getProgramBanks().containsBank ("Stage"));
    EXPECT_TRUE (bankFolderEntries().isEmpty());
    // The sentinel lies beside the banks folder, at the level the name "../x" points to.
    EXPECT_EQ (sentinel.loadFileAsString(), "keep");
}

TEST_F (PresetLibraryCommands, ARenameThatCannotDeleteTheOldFileLeavesNoSecondFile)
{
    ASSERT_EQ (library.createBank ("Live").outcome, Outcome::changed);
    // The file just written is replaced by a non-empty folder of the same name, so deleting
    // "Live.bank" during the rename fails.
    makeUndeletable ("Live");

    // The new file is written before the old one is deleted: it must go again, or the bank would
    // load twice next time.
    EXPECT_EQ (library.renameBank ("Live", "Stage"), PresetCommandResult::failed (folderProblem ("Error while saving the bank.")));
    // The one entry is the folder standing in for the old file; a "Stage.bank" left behind would
    // be listed after it.
    EXPECT_EQ (bankFolderEntries().joinIntoString (", "), "Live.bank");
    // The processor has to match the disk again after the failure: the old name is current and the
    // new one is unknown.
    EXPECT_EQ (currentBankName(), "Live");
    EXPECT_FALSE (processor.getProgramBanks().containsBank ("Stage"));
}
