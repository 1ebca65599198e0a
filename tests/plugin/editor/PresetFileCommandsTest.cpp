/*
 * Clicks the editor's preset buttons (create, rename, save, remove) against real bank files in a
 * scratch folder. A test first calls useBank, which puts the same bank "Live" into memory and on
 * disk, then may edit one host parameter, queues the dialog answers and clicks. Answers have to be
 * queued before the click, because the command asks its questions while the click is being
 * handled. Afterwards the programs in memory, the file and the dialogs shown are checked
 * separately, since a command may rightly change one and leave the others alone.
 */
#include "plugin/presets/BankFiles.h"

#include "ScratchBanksFixture.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <functional>
#include <string>
#include <vector>

using namespace EditorTesting;
using Vantor::Testing::ScriptedDialogService;

namespace
{
    const juce::String permissions = "\nPlease check your user permissions for the bank folder:\n\n";
    const juce::String storedByAnotherInstance = "A preset with the same name has already been stored by another instance, please choose another name.";
    // useBank writes its values under this index and storedValue reads them back under it, so a
    // value found in the file can be compared directly with the one a test set.
    constexpr int edited = Vantor::hostParameterIndex ("LoFi Frequency");    // the host parameter the tests edit

    using Names = std::vector<std::string>;

    /** While it lives, no write of this process can put a byte into any file (the file-size
        limit, which binds every user): bank files can be read but not written. Keep it around the
        command alone, since the test's own output cannot reach a file meanwhile either. */
    class ScopedWriteFailure
    {
    public:
        // The signal is ignored before the limit drops: by default SIGXFSZ ends the process at the
        // first write past the limit, while with the signal ignored that write merely returns an
        // error, which is the failure the commands have to handle.
        ScopedWriteFailure()
        {
            EXPECT_EQ (::getrlimit (RLIMIT_FSIZE, &saved), 0);
            previousHandler = std::signal (SIGXFSZ, SIG_IGN);
            rlimit limited = saved;
            // Lowers the soft limit and leaves the hard one as read. A process without privileges
            // may raise its soft limit again up to the hard one, but could not undo a lowered hard
            // limit.
            limited.rlim_cur = 0;
            EXPECT_EQ (::setrlimit (RLIMIT_FSIZE, &limited), 0);
        }

        // Undoes the constructor in reverse: the limit goes up first, so that no write can meet
        // the zero limit once the old signal handling is back.
        ~ScopedWriteFailure()
        {
            ::setrlimit (RLIMIT_FSIZE, &saved);
            std::signal (SIGXFSZ, previousHandler);
        }

        // A copy would lift the limit when it is destroyed, while the original is still supposed
        // to make writes fail.
        ScopedWriteFailure (const ScopedWriteFailure&) = delete;
        ScopedWriteFailure& operator= (const ScopedWriteFailure&) = delete;

    private:
        rlimit saved {};
        void (*previousHandler) (int) = nullptr;
    };

    // Adds the bank "Live" and short ways to look at it. The helpers named "stored", and
    // fileBytes, read the file anew at each call, while memoryNames and current ask the bank the
    // processor holds, so a test can tell the two apart.
    class PresetFileCommands : public ScratchBanksFixture
    {
    protected:
        /** Makes a bank "Live" of programs with these names current in owner, after writing its
            file; program i has the value 0.1 (i + 1) for the edited parameter. A bank "Live" the
            owner held is replaced. */
        void useBank (EditorTestProcessor& owner, std::initializer_list<const char*> names)
        {
            auto& banks = owner.getProgramBanks();
            // Taken by value, so it outlives the bank it came from, which may be the "Live"
            // removed below. When a test calls this in a loop, the source is whatever program the
            // previous case left current; its name and the edited parameter are then set anew.
            const Vantor::Program source = banks.getCurrentBank().getCurrentProgram();
            // The constructor starts the bank with a copy of the source. That copy is removed
            // before the loop, so the first name given gets index 0.
            Vantor::ProgramBank bank ("Live", source, banks.getCurrentBank().getApplicationDescriptor());
            bank.removeProgram (0);    // the copy of the source, whatever its name

            // Built up by addition: three names get 0.1, about 0.2 and about 0.3. The first value
            // alone is exactly 0.1f, so the tests use EXPECT_FLOAT_EQ for 0.1 and a tolerance for
            // the others.
            float value = 0.1f;
            for (const char* name : names)
            {
                Vantor::Program program (name, source);
                program.setParameterValue (edited, value);
                // Makes the new value the stored one too. It is what a later edit is measured
                // against: after an edit to 0.75 the stored value of "One" still reads 0.1.
                program.storeValues();
                bank.storeProgram (program, false);
                value += 0.1f;
            }

            // Upgrade and index 0 come before both the write and addBank, so file and memory start
            // from the same bank and the file's default program is 0.
            owner.upgradeProgramBank (bank);
            bank.setCurrentProgramIndex (0);
            // A failed assertion returns from this helper alone. The calling test goes on with the
            // bank it had before, so later failures may only follow from this one.
            ASSERT_TRUE (::BankFiles::writeBankFile (banksFolder, bank).ok);

            // The old "Live" goes before the new one is added, so calling this once per case does
            // not pile up banks of the same name.
            for (int i = 0; i < banks.getNumBanks(); ++i)
                if (banks.getBank (i).getName() == Vantor::String ("Live"))
                    banks.removeBank (i);

            banks.addBank (bank, true);
            owner.applyCurrentProgram();
        }

        // For the fixture's own processor. The banks were changed behind the editor's back, so its
        // lists and buttons are refilled here; the overload with an owner leaves that owner's
        // editor as it is.
        void useBank (std::initializer_list<const char*> names)
        {
            useBank (processor, names);
            editor->refreshBankAndPresetLists();
        }

        /** A program in no file, as a restored state leaves it: appended, current and played. */
        void addUnsavedProgram (const char* name)
        {
            auto& bank = processor.getProgramBanks().getCurrentBank();
            bank.storeProgram (Vantor::Program (name, bank.getCurrentProgram()), true);
            // Marked through the bank once the program is current there, since the temporary
            // handed to storeProgram is already gone.
            bank.getCurrentProgram().setUnsaved (true);
            processor.applyCurrentProgram();
        }

        /** What the file of "Live" holds now. */
        Vantor::ProgramBank storedBank()
        {
            // Reads into a copy, so the bank the processor plays stays untouched. A failed read is
            // reported with EXPECT, because ASSERT cannot be used in a function that returns a
            // value; the caller still gets a bank back.
            Vantor::ProgramBank stored (currentBank());
            EXPECT_TRUE (stored.readFromFile (Vantor::File (Vantor::String (bankFile ("Live").getFullPathName().toRawUTF8()))).ok);
            return stored;
        }

        // Keeps the order of the bank, so comparing two lists checks the positions of the programs
        // as well as their names.
        static Names namesOf (const Vantor::ProgramBank& bank)
        {
            Names names;
            for (int i = 0; i < bank.getNumPrograms(); ++i)
                names.push_back (bank.getProgram (i).getName().toJuceString().toStdString());
            return names;
        }

        Names storedNames()         { return namesOf (storedBank()); }
        Names memoryNames()         { return namesOf (currentBank()); }

        // A missing name is reported at once and gives -1, which lies outside the 0 to 1 range of
        // host parameter values, so the caller's comparison fails too instead of matching by
        // chance.
        float storedValue (const char* name)
        {
            const Vantor::ProgramBank stored = storedBank();
            const int index = stored.indexOfProgram (name);
            EXPECT_GE (index, 0) << name;
            return index < 0 ? -1.0f : stored.getProgram (index).getParameterValue (edited);
        }

        // Parses the JSON directly rather than through ProgramBank, so it sees the number as
        // written. A missing file or key also converts to 0, which is why the tests check
        // storedNames alongside it.
        int storedDefaultProgram() const
        {
            return static_cast<int> (juce::JSON::parse (bankFile ("Live").loadFileAsString())["Default Program"]);
        }

        // A file that does not exist reads as an empty string, so before and after can also be
        // compared when there is no file.
        juce::String fileBytes() const      { return bankFile ("Live").loadFileAsString(); }
        // A reference into the bank. Ask for it again after a command, since creating or removing
        // programs can change which one is current.
        const Vantor::Program& current()    { return currentBank().getCurrentProgram(); }
        juce::String currentName()          { return current().getName().toJuceString(); }
        bool canUndo()                      { return processor.getUndoRedoHandler().canUndo(); }
    };


}

TEST_F (PresetFileCommands, CreateAppendsTheEditedPresetAndRevertsTheOneItWasMadeFrom)
{
    useBank ({ "One", "Two" });
    editParameter (0.75f);
    ASSERT_TRUE (canUndo());

    // In the question dialogs of these tests 1 confirms and 0 cancels. The blanks around the typed
    // name must be gone from the program's name and from the file.
    dialogs->thenAnswer (1, "  Fresh  ");
    editor->buttonClicked (&editor->addPresetButton);

    ASSERT_EQ (dialogs->shown.size(), 1u);
    EXPECT_EQ (dialogs->shown[0].title, "Create preset");
    EXPECT_EQ (dialogs->shown[0].message, "Enter the new preset name:");
    EXPECT_EQ (dialogs->shown[0].fieldName, "PresetName");
    EXPECT_EQ (dialogs->shown[0].initialText, "New Preset");

    EXPECT_EQ (memoryNames(), (Names { "One", "Two", "Fresh" }));
    EXPECT_EQ (currentName(), "Fresh");
    EXPECT_NEAR (current().getParameterValue (edited), 0.75f, 1.0e-3f);
    EXPECT_FALSE (current().isModified());
    EXPECT_FLOAT_EQ (currentBank().getProgram (0).getParameterValue (edited), 0.1f);
    EXPECT_FALSE (currentBank().getProgram (0).isModified());
    EXPECT_NEAR (processor.hostParameter (edited).getValue(), 0.75f, 1.0e-3f);    // still playing
    EXPECT_FALSE (canUndo());

    EXPECT_EQ (storedNames(), (Names { "One", "Two", "Fresh" }));
    EXPECT_NEAR (storedValue ("Fresh"), 0.75f, 1.0e-3f);
    EXPECT_FLOAT_EQ (storedValue ("One"), 0.1f);
    // "Fresh" is current in memory at index 2, yet the file's default stays 0: creating a preset
    // does not move it.
    EXPECT_EQ (storedDefaultProgram(), 0);
    EXPECT_EQ (editor->presetComboBox.getText(), "Fresh");
}

// Names are compared without regard to case, so "TWO" collides with "Two", and the message quotes
// the name as typed. Blanks alone count as an empty name.
TEST_F (PresetFileCommands, CreateRefusesEmptyAndTakenNamesAndCancelWritesNothing)
{
    useBank ({ "One", "Two" });
    const juce::String before = fileBytes();

    const struct { const char* typed; const char* message; } refusals[] = {
        { "   ", "Preset name cannot be empty." },
        { "TWO", "A Preset named 'TWO' already exists, please remove it and try again or choose another name." },
    };

    for (const auto& refusal : refusals)
    {
        SCOPED_TRACE (refusal.typed);
        // Two answers per attempt: the first confirms the typed name, the second closes the error
        // that follows.
        dialogs->thenAnswer (1, refusal.typed).thenAnswer (1);
        editor->buttonClicked (&editor->addPresetButton);
        expectError (refusal.message);
        EXPECT_EQ (memoryNames(), (Names { "One", "Two" }));
    }

    // The typed name would be acceptable, so it is the 0 alone that stops the command. The last
    // dialog is still the question, which shows that no error came after it.
    dialogs->thenAnswer (0, "Other");
    editor->buttonClicked (&editor->addPresetButton);
    EXPECT_EQ (dialogs->shown.back().title, "Create preset");
    EXPECT_EQ (memoryNames(), (Names { "One", "Two" }));
    EXPECT_EQ (fileBytes(), before);
}

// Two processors hold separate copies of "Live" in memory but share one file. A command must
// therefore change its own program in the file as it stands now, not write its whole bank over it.
TEST_F (PresetFileCommands, TwoInstancesKeepEachOthersPresetsInTheirSharedFile)
{
    EditorTestProcessor other;
    auto otherDialogs = std::make_shared<ScriptedDialogService>();
    auto otherEditor = makeEditor (other, otherDialogs);
    useBank ({ "One", "Two" });
    // Writes the shared file a second time, so it has to come before "X" is created; afterwards it
    // would drop "X" from the file.
    useBank (other, { "One", "Two" });

    dialogs->thenAnswer (1, "X");
    editor->buttonClicked (&editor->addPresetButton);
    ASSERT_EQ (storedNames(), (Names { "One", "Two", "X" }));

    // The second instance saves its edited preset: the file keeps X.
    editParameter (other, 0.6f);
    // This instance knows "One" and "Two" only. Writing its bank as it stands would lose "X"; the
    // save has to replace "One" inside the stored list of three.
    otherEditor->buttonClicked (&otherEditor->savePresetButton);
    EXPECT_TRUE (otherDialogs->shown.empty());
    EXPECT_EQ (storedNames(), (Names { "One", "Two", "X" }));
    EXPECT_NEAR (storedValue ("One"), 0.6f, 1.0e-3f);

    // Its own bank has no X, but the file has: creating or renaming to X is refused.
    const juce::String stored = fileBytes();
    // Pointers to members let one loop click different buttons. The small "x" shows that names in
    // the file are compared without regard to case as well.
    const struct { const char* typed; juce::TextButton Editor::* button; } attempts[] = {
        { "X", &Editor::addPresetButton },
        { "x", &Editor::editPresetButton },
    };

    for (const auto& attempt : attempts)
    {
        SCOPED_TRACE (attempt.typed);
        otherDialogs->thenAnswer (1, attempt.typed).thenAnswer (0);
        otherEditor->buttonClicked (&((*otherEditor).*(attempt.button)));
        EXPECT_EQ (otherDialogs->shown.back().title, "Error");
        EXPECT_EQ (otherDialogs->shown.back().message, storedByAnotherInstance);
        EXPECT_EQ (namesOf (other.getProgramBanks().getCurrentBank()), (Names { "One", "Two" }));
        EXPECT_EQ (fileBytes(), stored);
    }
}

// Renaming is not saving. In memory the edit to 0.75, the modified mark and the undo history stay,
// while in the file the program gets the new name and keeps its stored 0.1.
TEST_F (PresetFileCommands, RenameKeepsTheProgramsValuesAndMarksAndTheStoredValues)
{
    useBank ({ "One", "Two" });
    editParameter (0.75f);

    dialogs->thenAnswer (1, " Uno ");
    editor->buttonClicked (&editor->editPresetButton);

    EXPECT_EQ (dialogs->shown.back().title, "Edit preset name");
    EXPECT_EQ (dialogs->shown.back().initialText, "One");
    EXPECT_EQ (memoryNames(), (Names { "Uno", "Two" }));
    EXPECT_EQ (currentName(), "Uno");
    EXPECT_TRUE (current().isModified());
    EXPECT_NEAR (current().getParameterValue (edited), 0.75f, 1.0e-3f);
    EXPECT_TRUE (canUndo());
    EXPECT_EQ (storedNames(), (Names { "Uno", "Two" }));
    EXPECT_FLOAT_EQ (storedValue ("Uno"), 0.1f);
    EXPECT_EQ (storedDefaultProgram(), 0);

    // Its own name in other letters, or blanks: nothing happens and nothing is shown.
    const juce::String stored = fileBytes();
    // Blanks are ignored here, whereas creating a preset with them shows an error. With one answer
    // queued and the count up by exactly one, the name question is the only dialog that appeared.
    for (const char* typed : { "UNO", "   " })
    {
        const size_t shown = dialogs->shown.size();
        dialogs->thenAnswer (1, typed);
        editor->buttonClicked (&editor->editPresetButton);
        EXPECT_EQ (dialogs->shown.size(), shown + 1);
        EXPECT_EQ (currentName(), "Uno");
    }

    // The name of a different program, even in other letters, is refused with an error, unlike the
    // program's own name above.
    dialogs->thenAnswer (1, "two").thenAnswer (1);
    editor->buttonClicked (&editor->editPresetButton);
    expectError ("A Preset named 'two' already exists, please remove it and try again or choose another name.");
    EXPECT_EQ (memoryNames(), (Names { "Uno", "Two" }));
    EXPECT_EQ (fileBytes(), stored);
}

// With the file deleted there is nothing to merge into, so the save must write the whole bank from
// memory: all three names, with the new value in "Two" and the old ones elsewhere.
TEST_F (PresetFileCommands, SaveStoresTheEditsAndRecreatesAMissingFileSilently)
{
    useBank ({ "One", "Two", "Three" });
    processor.selectProgram (1, false);
    ASSERT_TRUE (bankFile ("Live").deleteFile());

    // A host edit the editor's timer has not taken up yet is saved too.
    auto& parameter = processor.hostParameter (edited);
    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost (0.75f);
    parameter.endChangeGesture();

    // No tick has run since the edit, so the click itself must take the pending value into the
    // program before writing. Otherwise "Two" would be stored with its old 0.2.
    editor->buttonClicked (&editor->savePresetButton);

    EXPECT_TRUE (dialogs->shown.empty());
    EXPECT_EQ (storedNames(), (Names { "One", "Two", "Three" }));
    EXPECT_NEAR (storedValue ("Two"), 0.75f, 1.0e-3f);
    EXPECT_FLOAT_EQ (storedValue ("One"), 0.1f);
    // "Two" is current at index 1, but saving leaves the file's default at 0, as creating does.
    EXPECT_EQ (storedDefaultProgram(), 0);
    EXPECT_EQ (currentName(), "Two");
    EXPECT_FALSE (current().isModified());
    EXPECT_NEAR (current().getParameterStoredValue (edited), 0.75f, 1.0e-3f);
    // Saving keeps the undo history, while creating a preset empties it.
    EXPECT_TRUE (canUndo());
    EXPECT_EQ (editor->presetComboBox.getText(), "Two");
}

// The file has no program "Restored" to replace or rename, so both commands append it after "Two".
// The rename therefore stores the edited 0.75, while renaming a program already in the file keeps
// the value stored there.
TEST_F (PresetFileCommands, SavingOrRenamingAnUnsavedProgramAddsItToTheFileAndClearsItsMark)
{
    const struct { const char* command; const char* typed; juce::TextButton Editor::* button; const char* name; } cases[] = {
        { "save", nullptr, &Editor::savePresetButton, "Restored" },
        { "rename", "Kept", &Editor::editPresetButton, "Kept" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.command);
        useBank ({ "One", "Two" });
        addUnsavedProgram ("Restored");
        editParameter (0.75f);

        // Saving asks for nothing, so an answer is queued in the rename case alone.
        if (c.typed != nullptr)
            dialogs->thenAnswer (1, c.typed);
        editor->buttonClicked (&((*editor).*(c.button)));

        EXPECT_EQ (storedNames(), (Names { "One", "Two", c.name }));
        EXPECT_NEAR (storedValue (c.name), 0.75f, 1.0e-3f);
        EXPECT_EQ (storedDefaultProgram(), 0);
        EXPECT_EQ (currentName(), c.name);
        EXPECT_FALSE (current().isUnsaved());
        EXPECT_FALSE (editor->presetComboBox.getText().contains ("(unsaved)"));
    }
}

// The program before the removed one becomes current, or the next one if the first was removed.
// Here the file's default program follows the selection, which creating, renaming and saving leave
// alone.
TEST_F (PresetFileCommands, RemoveSelectsTheNeighbourAndNamesItInTheFile)
{
    // Indexes are those after the removal. Removing 2 selects "Two" at index 1 with 0.2; removing
    // 0 also selects "Two", but it has moved up to index 0.
    const struct { int removed; Names left; const char* selected; float value; int defaultProgram; } cases[] = {
        { 0, { "Two", "Three" }, "Two", 0.2f, 0 },
        { 1, { "One", "Three" }, "One", 0.1f, 0 },
        { 2, { "One", "Two" }, "Two", 0.2f, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.removed);
        useBank ({ "One", "Two", "Three" });
        processor.selectProgram (c.removed, false);
        const juce::String name = currentName();

        // Cancel changes nothing.
        const juce::String before = fileBytes();
        dialogs->thenAnswer (0);
        editor->buttonClicked (&editor->removePresetButton);
        EXPECT_EQ (dialogs->shown.back().title, "Remove preset");
        EXPECT_EQ (dialogs->shown.back().message, "Are you sure to delete '" + name + "'?");
        EXPECT_EQ (memoryNames().size(), 3);
        EXPECT_EQ (fileBytes(), before);

        // The cancelled attempt left the same program selected, so this second click removes the
        // one the first asked about.
        dialogs->thenAnswer (1);
        editor->buttonClicked (&editor->removePresetButton);
        EXPECT_EQ (memoryNames(), c.left);
        EXPECT_EQ (currentName(), c.selected);
        EXPECT_NEAR (processor.hostParameter (edited).getValue(), c.value, 1.0e-3f);    // the neighbour plays
        EXPECT_EQ (storedNames(), c.left);
        EXPECT_EQ (storedDefaultProgram(), c.defaultProgram);
    }
}

// An unsaved program has no entry in the file, so removing it touches memory alone. "Restored"
// stood at index 2, so the program before it, "Two", becomes current.
TEST_F (PresetFileCommands, RemovingAnUnsavedProgramWritesNothing)
{
    useBank ({ "One", "Two" });
    addUnsavedProgram ("Restored");
    const juce::String before = fileBytes();

    dialogs->thenAnswer (1);
    editor->buttonClicked (&editor->removePresetButton);

    EXPECT_EQ (memoryNames(), (Names { "One", "Two" }));
    EXPECT_EQ (currentName(), "Two");
    EXPECT_EQ (fileBytes(), before);
}

// What counts is what the file would hold afterwards, not what memory holds: in both cases memory
// has two programs, but "One" is the last one in the file.
TEST_F (PresetFileCommands, ARemovalThatWouldLeaveABankWithoutPresetsIsRefused)
{
    const struct { const char* situation; std::function<void()> arrange; } cases[] = {
        { "the rest of the bank is unsaved", [this]
          {
              useBank ({ "One" });
              addUnsavedProgram ("Restored");
              // Back to "One", since adding the unsaved program made that one current.
              processor.selectProgram (0, false);
          } },
        { "another instance removed the others", [this]
          {
              useBank ({ "One", "Two" });
              // Works on a copy, so "Two" vanishes from the file while this instance still has it
              // in memory.
              Vantor::ProgramBank onlyOne (currentBank());
              onlyOne.removeProgram (1);
              ASSERT_TRUE (::BankFiles::writeBankFile (banksFolder, onlyOne).ok);
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.situation);
        c.arrange();
        const Names names = memoryNames();
        const juce::String before = fileBytes();

        // The refusal comes after the question has been confirmed, so the second answer closes the
        // error.
        dialogs->thenAnswer (1).thenAnswer (1);
        editor->buttonClicked (&editor->removePresetButton);

        expectError ("A bank must keep at least one preset.");
        EXPECT_EQ (memoryNames(), names);
        EXPECT_EQ (currentName(), "One");
        EXPECT_EQ (fileBytes(), before);
    }

    // The bank's only program: nothing is asked, nothing goes.
    useBank ({ "One" });
    const size_t shown = dialogs->shown.size();
    // Called past the button, so the command itself has to notice that a single program is left
    // and return before asking.
    editor->removePreset();
    EXPECT_EQ (dialogs->shown.size(), shown);
    EXPECT_EQ (memoryNames(), (Names { "One" }));
}

TEST_F (PresetFileCommands, ReadOnlyProgramsAreNeitherRenamedRemovedNorSaved)
{
    useBank ({ "One", "Two" });
    // Set on the program in memory alone, behind the editor's back. The buttons learn of it at the
    // refresh below, not before.
    processor.getProgramBanks().getCurrentBank().getCurrentProgram().setReadOnly (true);
    editParameter (0.75f);
    ASSERT_TRUE (current().isModified());
    const juce::String before = fileBytes();

    editor->refreshBankAndPresetLists();
    EXPECT_FALSE (editor->editPresetButton.isEnabled());
    EXPECT_FALSE (editor->removePresetButton.isEnabled());
    EXPECT_FALSE (editor->savePresetButton.isEnabled());

    // Called directly all the same: no dialog is scripted, none may show.
    editor->renamePreset();
    editor->removePreset();
    editor->savePreset();

    EXPECT_TRUE (dialogs->shown.empty());
    EXPECT_EQ (memoryNames(), (Names { "One", "Two" }));
    EXPECT_EQ (currentName(), "One");
    EXPECT_TRUE (current().isModified());
    // The edit stays pending: the current value has changed, but the stored one is still the 0.1
    // from useBank, so nothing was saved halfway.
    EXPECT_FLOAT_EQ (current().getParameterStoredValue (edited), 0.1f);
    EXPECT_EQ (fileBytes(), before);
}

// Memory must change only after the write has succeeded. With writes failing, each command has to
// leave the names, the selection, the edit, the undo history and the folder as they were.
TEST_F (PresetFileCommands, AFailedWriteShowsItsMessageAndChangesNothing)
{
    const juce::String saving = "Error while saving the preset." + permissions + banksJuce.getFullPathName();
    const juce::String removing = "Error while removing the preset." + permissions + banksJuce.getFullPathName();

    const struct { const char* command; const char* typed; juce::TextButton Editor::* button; juce::String message; bool fileGone; } cases[] = {
        { "create", "Fresh", &Editor::addPresetButton, saving, false },
        { "rename", "Uno", &Editor::editPresetButton, saving, false },
        { "save", nullptr, &Editor::savePresetButton, saving, false },
        { "save with the file gone", nullptr, &Editor::savePresetButton, saving, true },
        { "remove", nullptr, &Editor::removePresetButton, removing, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.command);
        useBank ({ "One", "Two" });
        editParameter (0.75f);
        if (c.fileGone)
        {
            ASSERT_TRUE (bankFile ("Live").deleteFile());
        }
        // Read after the file may have been deleted; in that case it is empty and must still be
        // empty afterwards.
        const juce::String before = fileBytes();

        // The question (the name, or whether to remove), then the error's OK.
        if (c.button != &Editor::savePresetButton)
            dialogs->thenAnswer (1, c.typed != nullptr ? c.typed : "");
        dialogs->thenAnswer (0);

        {
            const ScopedWriteFailure failure;
            editor->buttonClicked (&((*editor).*(c.button)));
        }

        expectError (c.message);
        EXPECT_EQ (memoryNames(), (Names { "One", "Two" }));
        EXPECT_EQ (currentName(), "One");
        EXPECT_TRUE (current().isModified());
        EXPECT_NEAR (current().getParameterValue (edited), 0.75f, 1.0e-3f);
        EXPECT_TRUE (canUndo());
        EXPECT_EQ (bankFile ("Live").exists(), ! c.fileGone);
        EXPECT_EQ (fileBytes(), before);
        // Counts everything in the folder, so the bank file is the one entry allowed, and none
        // when it was deleted first. A leftover from the failed write would raise the count.
        EXPECT_EQ (banksJuce.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), c.fileGone ? 0 : 1);    // no temporary left
    }
}

// The bank's name becomes part of the file's path, so "../outside" would lead one level above the
// banks folder. Every command must show an error instead, and must do so before changing anything
// in memory.
TEST_F (PresetFileCommands, ABankNamedOutOfTheFolderIsNeverWritten)
{
    useBank ({ "One", "Two" });
    processor.getProgramBanks().getCurrentBank().setName ("../outside");    // as if read from a file
    editParameter (0.75f);

    const struct { const char* typed; juce::TextButton Editor::* button; } commands[] = {
        { "Fresh", &Editor::addPresetButton }, { "Uno", &Editor::editPresetButton },
        { nullptr, &Editor::savePresetButton }, { nullptr, &Editor::removePresetButton },
    };

    // The bank is not set up again between the commands: each refusal has to leave the state as
    // the next one expects it, and the checks after the loop cover all four.
    for (const auto& command : commands)
    {
        if (command.button != &Editor::savePresetButton)
            dialogs->thenAnswer (1, command.typed != nullptr ? command.typed : "");
        dialogs->thenAnswer (0);
        editor->buttonClicked (&((*editor).*(command.button)));
        EXPECT_EQ (dialogs->shown.back().title, "Error");
    }

    EXPECT_EQ (memoryNames(), (Names { "One", "Two" }));
    EXPECT_EQ (currentName(), "One");
    EXPECT_TRUE (current().isModified());
    EXPECT_EQ (sentinel.loadFileAsString(), "keep");
    EXPECT_FALSE (scratch.getChildFile ("outside.bank").exists());
}
