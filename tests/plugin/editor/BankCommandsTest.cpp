/*
 * Presses the editor's buttons for adding, renaming and removing a bank and compares three things
 * afterwards: the processor's banks, the files in a scratch folder and the dialogs shown. The
 * fixture supplies the editor, processor, folder and scripted dialog service that the tests share.
 * A click runs the whole command before it returns, dialogs included, so the answers have to be
 * queued before the click and the results can be checked right after it. Several tests put a stray
 * file, a folder or a regular file in the way, to see that a refused or failed command leaves
 * banks and files as they were.
 */
#include "ScratchBanksFixture.h"

#include <gtest/gtest.h>

using namespace EditorTesting;
using Vantor::Testing::ScriptedDialogService;

namespace
{
    // The message ends with the folder's path, which the tests append because the scratch folder
    // is only known at run time.
    const juce::String saveError = "Error while saving the bank.\nPlease check your user permissions for the bank folder:\n\n";

    class BankCommands : public ScratchBanksFixture
    {
    protected:
        juce::String currentBankName() { return currentBank().getName().toJuceString(); }
        int numBanks() { return processor.getProgramBanks().getNumBanks(); }

        /** Types the name and presses OK; with an error expected, its OK is scripted too. */
        void createBank (const juce::String& typed, bool errorExpected = false)
        {
            // Answers are used up in the order they are queued: the name dialog takes this one,
            // and an error message that follows takes the next.
            dialogs->thenAnswer (1, typed);
            if (errorExpected)
                dialogs->thenAnswer (1);
            editor->buttonClicked (&editor->addBankButton);
        }

        /** Types the name and presses OK; with an error expected, its OK is scripted too. */
        void renameBank (const juce::String& typed, bool errorExpected = false)
        {
            dialogs->thenAnswer (1, typed);
            if (errorExpected)
                dialogs->thenAnswer (1);
            editor->buttonClicked (&editor->editBankButton);
        }

        void checkWrittenFile (const juce::String& name)
        {
            // A missing or malformed file parses to a void value, whose properties read as empty
            // text and 0, so the name and version checks fail for it.
            const juce::var json = juce::JSON::parse (bankFile (name).loadFileAsString());
            EXPECT_EQ (json["Name"].toString(), name);
            EXPECT_EQ (static_cast<int> (json["Default Program"]), 0);
            EXPECT_EQ (static_cast<int> (json["Attributes"]["Version"]), 1500);
        }
    };
}

TEST_F (BankCommands, CreateWritesTheTrimmedNameAndMakesTheBankCurrent)
{
    // The edit puts a step into the undo history, so that the later check can show that creating a
    // bank clears it.
    editParameter (0.25f);
    ASSERT_TRUE (processor.getUndoRedoHandler().canUndo());
    const int before = numBanks();

    createBank ("  Live  ");

    EXPECT_EQ (numBanks(), before + 1);
    EXPECT_EQ (currentBankName(), "Live");
    EXPECT_EQ (currentBank().getNumPrograms(), 1);
    EXPECT_FALSE (processor.getUndoRedoHandler().canUndo());
    // One dialog means that the name prompt was not followed by an error message.
    EXPECT_EQ (dialogs->shown.size(), 1u);
    EXPECT_EQ (dialogs->shown[0].title, "Create new Bank");
    EXPECT_EQ (dialogs->shown[0].initialText, "My Bank");
    checkWrittenFile ("Live");
    EXPECT_EQ (editor->bankComboBox.getText(), "Live");
}

TEST_F (BankCommands, CreateRefusesEmptyTakenAndUnsafeNamesWritingNothing)
{
    createBank ("Live");
    const juce::String stored = bankFile ("Live").loadFileAsString();
    // No bank list knows this file, so the name can only be refused by looking into the folder.
    ASSERT_TRUE (bankFile ("Stray").replaceWithText ("stray bytes"));    // never loaded
    const int before = numBanks();

    // 'LIVE' differs from the existing bank only in case and still counts as taken. An empty
    // message means that only the title of the error dialog is checked, as for the names with
    // separators, dots or a control character.
    const struct { const char* typed; juce::String message; } cases[] = {
        { "   ", "Bank name cannot be empty." },
        { "LIVE", "A Bank named 'LIVE' already exists, please remove it and try again or choose another name." },
        { "Stray", "A Bank named 'Stray' already exists, please remove it and try again or choose another name." },
        { "../x", "" }, { "a/b", "" }, { "a\\b", "" }, { "/abs", "" }, { ".", "" }, { "..", "" }, { "a\tb", "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        createBank (c.typed, true);
        ASSERT_EQ (dialogs->shown.back().title, "Error");
        if (c.message.isNotEmpty())
        {
            EXPECT_EQ (lastMessage(), c.message);
        }
        EXPECT_EQ (numBanks(), before);
        EXPECT_EQ (currentBankName(), "Live");
    }

    EXPECT_EQ (bankFile ("Live").loadFileAsString(), stored);
    EXPECT_EQ (bankFile ("Stray").loadFileAsString(), "stray bytes");
    EXPECT_EQ (sentinel.loadFileAsString(), "keep");
    // Live and Stray are the only entries allowed, so a file or folder left behind by a refused
    // name would raise the count.
    EXPECT_EQ (banksJuce.findChildFiles (juce::File::findFilesAndDirectories, false).size(), 2);
}

TEST_F (BankCommands, CreateMovesAnUnsavedProgramOnlyWhenTheFileIsWritten)
{
    createBank ("Live");
    auto& banks = processor.getProgramBanks();
    // A copy of the current program under a name of its own, marked unsaved, can be recognised
    // later in whichever bank holds it.
    banks.getCurrentBank().storeProgram (Vantor::Program ("Restored", banks.getCurrentBank().getCurrentProgram()), true);
    banks.getCurrentBank().getCurrentProgram().setUnsaved (true);
    const int programsBefore = currentBank().getNumPrograms();

    // A regular file in the banks folder's place: the write fails, nothing moves.
    ASSERT_TRUE (banksJuce.deleteRecursively());
    ASSERT_TRUE (banksJuce.replaceWithText ("not a folder"));
    createBank ("Stage", true);
    expectError (saveError + banksJuce.getFullPathName());
    EXPECT_EQ (currentBankName(), "Live");
    EXPECT_EQ (currentBank().getNumPrograms(), programsBefore);
    EXPECT_TRUE (currentBank().getCurrentProgram().isUnsaved());
    EXPECT_EQ (banksJuce.loadFileAsString(), "not a folder");

    // With the obstacle gone there is no banks folder at all, so this creation also has to work
    // without one.
    ASSERT_TRUE (banksJuce.deleteFile());
    createBank ("Stage");
    EXPECT_EQ (currentBankName(), "Stage");
    ASSERT_EQ (currentBank().getNumPrograms(), 1);
    EXPECT_EQ (currentBank().getProgram (0).getName().toJuceString(), "Restored");
    EXPECT_FALSE (currentBank().getProgram (0).isUnsaved());
    // The program has to be moved, not copied. The index relies on the new bank standing directly
    // after the one that was current.
    EXPECT_FALSE (banks.getBank (banks.getCurrentBankIndex() - 1).containsProgram ("Restored"));
}

TEST_F (BankCommands, ASecondInstanceCannotCreateTheBankTheFirstCreated)
{
    // The second editor exists before the bank is created and its processor never learns of it, so
    // the refusal has to come from the file on disk.
    EditorTestProcessor other;
    auto otherDialogs = std::make_shared<ScriptedDialogService>();
    auto otherEditor = makeEditor (other, otherDialogs);

    createBank ("Shared");
    const juce::String stored = bankFile ("Shared").loadFileAsString();
    otherDialogs->thenAnswer (1, "Shared").thenAnswer (1);
    otherEditor->buttonClicked (&otherEditor->addBankButton);

    EXPECT_EQ (otherDialogs->shown.back().message,
               "A Bank named 'Shared' already exists, please remove it and try again or choose another name.");
    EXPECT_FALSE (other.getProgramBanks().containsBank ("Shared"));
    EXPECT_EQ (bankFile ("Shared").loadFileAsString(), stored);
}

TEST_F (BankCommands, RemoveDeletesTheFileAndSelectsTheNeighbour)
{
    createBank ("One");
    createBank ("Two");
    const int before = numBanks();

    // Cancel changes nothing.
    dialogs->thenAnswer (0);
    editor->buttonClicked (&editor->removeBankButton);
    EXPECT_EQ (numBanks(), before);
    EXPECT_EQ (dialogs->shown.back().message, "Are you sure to delete 'Two'?");

    dialogs->thenAnswer (1);
    editor->buttonClicked (&editor->removeBankButton);
    EXPECT_EQ (numBanks(), before - 1);
    // Two was created last and was current; after its removal the selection falls back to the bank
    // before it.
    EXPECT_EQ (currentBankName(), "One");
    EXPECT_FALSE (bankFile ("Two").exists());

    // A file already gone counts as deleted.
    ASSERT_TRUE (bankFile ("One").deleteFile());
    dialogs->thenAnswer (1);
    editor->buttonClicked (&editor->removeBankButton);
    EXPECT_EQ (numBanks(), before - 2);
    EXPECT_FALSE (processor.getProgramBanks().containsBank ("One"));
}

TEST_F (BankCommands, ARemovalThatCannotDeleteTheFileSaysSoAndKeepsTheBank)
{
    createBank ("One");
    createBank ("Two");
    const int before = numBanks();

    // A folder that is not empty where the bank's file belongs cannot be deleted.
    ASSERT_TRUE (bankFile ("Two").deleteFile());
    ASSERT_TRUE (bankFile ("Two").createDirectory());
    ASSERT_TRUE (bankFile ("Two").getChildFile ("pinned").replaceWithText ("pinned"));

    // The first answer confirms the removal, the second closes the error message that follows.
    dialogs->thenAnswer (1).thenAnswer (0);
    editor->buttonClicked (&editor->removeBankButton);

    expectError ("Error while deleting the bank.\nPlease check your user permissions for the bank folder:\n\n" + banksJuce.getFullPathName());
    EXPECT_EQ (numBanks(), before);
    EXPECT_EQ (currentBankName(), "Two");
    EXPECT_EQ (editor->bankComboBox.getText(), "Two");
}

TEST_F (BankCommands, TheLastBankCannotBeRemoved)
{
    createBank ("Only");
    auto& banks = processor.getProgramBanks();
    // These calls go past the editor, so its lists and buttons are out of date until they are
    // refreshed below.
    while (banks.getNumBanks() > 1)
        banks.removeBank (0);
    banks.setCurrentBankIndex (0);
    editor->refreshBankAndPresetLists();

    EXPECT_FALSE (editor->removeBankButton.isEnabled());
    // Calling the handler directly bypasses the disabled button, so the handler itself has to
    // refuse the last bank.
    editor->buttonClicked (&editor->removeBankButton);    // no dialog scripted: none may show
    EXPECT_EQ (numBanks(), 1);
    EXPECT_TRUE (bankFile ("Only").exists());
}

TEST_F (BankCommands, RenameKeepsTheEditedProgramCurrentModifiedAndPlaying)
{
    createBank ("Live");
    editParameter (0.75f);
    // The edited values are kept for comparison, since a rename that reloaded the bank from its
    // file could bring back the stored ones.
    const std::vector<float> edited = programValues();
    const juce::String programName = currentBank().getCurrentProgram().getName().toJuceString();
    ASSERT_TRUE (currentBank().getCurrentProgram().isModified());

    renameBank ("  Stage ");

    EXPECT_EQ (dialogs->shown.back().title, "Edit bank name");
    EXPECT_EQ (dialogs->shown.back().initialText, "Live");
    EXPECT_EQ (currentBankName(), "Stage");
    EXPECT_EQ (currentBank().getCurrentProgram().getName().toJuceString(), programName);
    EXPECT_TRUE (currentBank().getCurrentProgram().isModified());
    EXPECT_EQ (programValues(), edited);
    EXPECT_NEAR (processor.hostParameter (Vantor::hostParameterIndex ("LoFi Frequency")).getValue(), 0.75f, 1.0e-3f);
    // Unlike creating a bank, renaming keeps the undo history.
    EXPECT_TRUE (processor.getUndoRedoHandler().canUndo());
    EXPECT_FALSE (bankFile ("Live").exists());
    checkWrittenFile ("Stage");

    // Its own name in other case, or blanks: nothing happens, nothing is shown.
    for (const char* typed : { "STAGE", "   " })
    {
        // The count grows by one for the name prompt itself; an error message would make it two.
        const size_t shown = dialogs->shown.size();
        renameBank (typed);
        EXPECT_EQ (dialogs->shown.size(), shown + 1);
        EXPECT_EQ (currentBankName(), "Stage");
    }
}

TEST_F (BankCommands, RenameRefusesAStrayFileAndSurvivesAFailedWrite)
{
    createBank ("Live");
    editParameter (0.75f);
    const std::vector<float> edited = programValues();
    ASSERT_TRUE (bankFile ("Stage").replaceWithText ("stray bytes"));

    // Renaming must not overwrite a file that belongs to no loaded bank, so both the stray bytes
    // and the old name stay.
    renameBank ("Stage", true);
    EXPECT_EQ (lastMessage(), "A Bank named 'Stage' already exists, please remove it and try again or choose another name.");
    EXPECT_EQ (bankFile ("Stage").loadFileAsString(), "stray bytes");
    EXPECT_EQ (currentBankName(), "Live");

    // The banks folder replaced by a regular file: nothing can be written.
    ASSERT_TRUE (banksJuce.deleteRecursively());
    ASSERT_TRUE (banksJuce.replaceWithText ("not a folder"));
    renameBank ("Other", true);
    expectError (saveError + banksJuce.getFullPathName());
    EXPECT_EQ (currentBankName(), "Live");
    // After the failed write the edit must still be there and still be marked as modified, or the
    // user's unsaved work would be lost.
    EXPECT_TRUE (currentBank().getCurrentProgram().isModified());
    EXPECT_EQ (programValues(), edited);
    EXPECT_EQ (banksJuce.loadFileAsString(), "not a folder");
}

TEST_F (BankCommands, ABankNamedOutOfTheFolderIsNeitherRemovedNorRenamed)
{
    createBank ("Live");
    createBank ("Two");
    // Setting the name directly skips the checks made on typed names. The file name follows from
    // the bank's name, so this one would point outside the banks folder.
    processor.getProgramBanks().getCurrentBank().setName ("../outside");    // as if read from a file
    const int before = numBanks();

    dialogs->thenAnswer (1).thenAnswer (0);
    editor->buttonClicked (&editor->removeBankButton);
    EXPECT_EQ (dialogs->shown.back().title, "Error");
    EXPECT_EQ (numBanks(), before);

    // The new name is acceptable here; the refusal is due to the current name, whose file a rename
    // would have to replace.
    renameBank ("Safe", true);
    EXPECT_EQ (dialogs->shown.back().title, "Error");
    EXPECT_EQ (currentBankName(), "../outside");
    EXPECT_FALSE (bankFile ("Safe").exists());
    EXPECT_EQ (sentinel.loadFileAsString(), "keep");
}
