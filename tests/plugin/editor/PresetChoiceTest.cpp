/*
 * Drives the editor's bank and preset controls and checks the processor, the undo history and the
 * lists afterwards. Most scenarios put the current program into a state, act through a combo box
 * or button, then compare the outcome with what that state calls for: a plain switch, a silent
 * revert, or a question whose answer decides. Dialog answers are queued before the action, since
 * the question is asked and answered inside it. Changes made directly on the processor or a bank
 * reach the lists only after a refresh or a timer tick, so the order of those calls matters.
 */
#include "plugin/editor/QVLZantheraKVAudioProcessorEditor.h"

#include "EditorTestProcessor.h"
#include "support/EditorTestSupport.h"
#include "support/ScriptedEditorServices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

using namespace EditorTesting;
using Editor = QVLZantheraKVAudioProcessorEditor;

namespace
{
    constexpr const char* discardMessage = "Current preset is not saved and will be discarded, do you wish to continue?";

    // The last two put the program into the same state and differ only in the answer queued for
    // the question.
    enum class Kind { plain, modified, unsavedOk, unsavedCancel };

    const char* describe (Kind kind)
    {
        switch (kind)
        {
            case Kind::plain:         return "plain";
            case Kind::modified:      return "modified";
            case Kind::unsavedOk:     return "unsaved, OK";
            case Kind::unsavedCancel: return "unsaved, Cancel";
        }
        // Reached only by a value outside the enumerators, as each case above returns.
        return "";
    }

    // Owns one processor and one editor per test. Loops inside a test share them, so each round
    // has to undo or allow for what the last one left behind.
    class PresetChoice : public ::testing::Test
    {
    protected:
        EditorTestProcessor processor;
        std::shared_ptr<Vantor::Testing::ScriptedDialogService> dialogs = std::make_shared<Vantor::Testing::ScriptedDialogService>();
        std::unique_ptr<Editor> editor = std::make_unique<Editor> (
            processor, Editor::Services { dialogs, std::make_shared<Vantor::Testing::ScriptedFileChooser>(),
                                          std::make_shared<Vantor::Testing::RecordingDocumentOpener>() });

        Vantor::ProgramBankAggregator& banks() { return processor.getProgramBanks(); }
        // Looked up afresh on each call, so after a bank switch it gives the new bank. A reference
        // kept across a switch would still mean the old one.
        Vantor::ProgramBank& bank()            { return banks().getCurrentBank(); }

        /** Gives the current program the state of the case, through the host where it can. */
        void prepare (Kind kind)
        {
            // A failed assertion in here leaves only this helper, not the calling test, and skips
            // the refresh at the end.
            if (kind == Kind::modified)
            {
                const float value = processor.hostParameter (Vantor::hostParameterIndex ("Tuner Status")).getValue();
                // Picks a value on the other side of 0.5, so the parameter really changes wherever
                // it started: 0.3 goes to 0.75 and 0.6 goes to 0.25.
                processor.hostParameter (Vantor::hostParameterIndex ("Tuner Status")).setValueNotifyingHost (value < 0.5f ? 0.75f : 0.25f);
                // Runs the timer's work by hand, so the modified flag can be checked without
                // waiting for a real tick.
                editor->timerCallback();
                ASSERT_TRUE (bank().getCurrentProgram().isModified());
            }
            else if (kind == Kind::unsavedOk || kind == Kind::unsavedCancel)
            {
                bank().getCurrentProgram().setUnsaved (true);
                bank().getCurrentProgram().setModified();
                // 1 stands for OK and 0 for Cancel. It is queued now because the dialog opens
                // during the pick that follows.
                dialogs->thenAnswer (kind == Kind::unsavedOk ? 1 : 0);
            }
            // The flags above were set on the program itself, so the lists are brought up to date
            // before the test acts on them.
            editor->refreshBankAndPresetLists();
        }

        // Counts every dialog since shown was last cleared, so callers clear it before they
        // prepare the case.
        void expectDiscardQuestion (Kind kind)
        {
            const bool asked = kind == Kind::unsavedOk || kind == Kind::unsavedCancel;
            // Being fatal, this also guards the access to shown[0] below when no dialog came.
            ASSERT_EQ (dialogs->shown.size(), asked ? 1u : 0u);
            if (asked)
            {
                EXPECT_EQ (dialogs->shown[0].title, "Warning");
                EXPECT_EQ (dialogs->shown[0].message, discardMessage);
                EXPECT_EQ (dialogs->shown[0].icon, juce::MessageBoxIconType::WarningIcon);
            }
        }
    };
}

TEST_F (PresetChoice, PresetPickAppliesTheChosenProgramOrKeepsTheCurrentOne)
{
    for (Kind kind : { Kind::plain, Kind::modified, Kind::unsavedOk, Kind::unsavedCancel })
    {
        SCOPED_TRACE (describe (kind));
        // Starts each round from the first program, whichever one the round before left playing.
        processor.selectProgram (0, true);
        dialogs->shown.clear();
        prepare (kind);

        const int count = bank().getNumPrograms();
        // Names are compared rather than indices, because discarding program 0 moves its followers
        // down: the chosen program is at index 1 before the pick and at 0 after it.
        const juce::String currentName = bank().getProgram (0).getName().toJuceString();
        const juce::String chosenName = bank().getProgram (1).getName().toJuceString();

        // The synchronous notification runs the editor's handler before this call returns,
        // question included, so the results can be checked on the next lines.
        editor->presetComboBox.setSelectedItemIndex (1, juce::sendNotificationSync);
        expectDiscardQuestion (kind);

        const juce::String playing = bank().getCurrentProgram().getName().toJuceString();
        if (kind == Kind::unsavedCancel)
        {
            EXPECT_EQ (playing, currentName);
            EXPECT_EQ (bank().getNumPrograms(), count);
            EXPECT_TRUE (bank().getCurrentProgram().isUnsaved());
            bank().getCurrentProgram().setUnsaved (false);  // leave a plain bank to the next case
            bank().getCurrentProgram().revertToStoredValues (true);
        }
        else
        {
            EXPECT_EQ (playing, chosenName);
            // An unsaved program that is given up leaves the bank: 10 programs become 9 after OK.
            // A modified one is only reverted, so the count stays at 10.
            EXPECT_EQ (bank().getNumPrograms(), kind == Kind::unsavedOk ? count - 1 : count);
            EXPECT_FALSE (bank().getCurrentProgram().isModified());
            EXPECT_FALSE (processor.getUndoRedoHandler().canUndo());
            if (kind == Kind::modified)
            {
                // Reverted without a question: chosen again, it shows no "*".
                EXPECT_FALSE (bank().getProgram (0).isModified());
                EXPECT_EQ (editor->presetComboBox.getItemText (0), currentName);
            }
        }

        // The box shows what is playing, at once.
        EXPECT_EQ (editor->presetComboBox.getSelectedItemIndex(), bank().getCurrentProgramIndex());
        // The lists are not refreshed by the test here; the pick itself must have updated them,
        // including the shorter count after a discard.
        EXPECT_EQ (editor->presetComboBox.getNumItems(), bank().getNumPrograms());
    }
}

TEST_F (PresetChoice, BankPickAppliesTheChosenBankOrKeepsTheCurrentOne)
{
    for (Kind kind : { Kind::plain, Kind::modified, Kind::unsavedOk, Kind::unsavedCancel })
    {
        SCOPED_TRACE (describe (kind));
        // The target is a copy of the current bank, so it has programs to switch to, and it stays
        // in the list for the later rounds.
        Vantor::ProgramBank mine (bank());
        mine.setReadOnly (false);
        // Gives each round its own name, such as "Mine plain", so the lookup by name below finds
        // the bank just added and not an earlier one.
        mine.setName (Vantor::String (("Mine " + std::string (describe (kind))).c_str()));
        ASSERT_TRUE (banks().addBank (mine, false));

        const int first = banks().getCurrentBankIndex();
        const int target = banks().indexOfBank (mine.getName());
        dialogs->shown.clear();
        prepare (kind);
        // Taken before the pick, as this is the bank that may lose its unsaved program.
        const int count = bank().getNumPrograms();

        editor->bankComboBox.setSelectedItemIndex (target, juce::sendNotificationSync);
        expectDiscardQuestion (kind);

        if (kind == Kind::unsavedCancel)
        {
            EXPECT_EQ (banks().getCurrentBankIndex(), first);
            EXPECT_EQ (bank().getNumPrograms(), count);
            EXPECT_TRUE (bank().getCurrentProgram().isUnsaved());
            bank().getCurrentProgram().setUnsaved (false);
            bank().getCurrentProgram().revertToStoredValues (true);
        }
        else
        {
            EXPECT_EQ (banks().getCurrentBankIndex(), target);
            // Looks at the bank that was left, not the one now playing: after OK its unsaved
            // program is gone although the pick was of another bank.
            EXPECT_EQ (banks().getBank (first).getNumPrograms(), kind == Kind::unsavedOk ? count - 1 : count);
            EXPECT_FALSE (banks().getBank (first).getCurrentProgram().isModified());
            EXPECT_FALSE (processor.getUndoRedoHandler().canUndo());
            // Goes back to the starting bank, so the next round copies and leaves the same one.
            processor.selectProgramBank (first);
        }

        // The return to the first bank bypassed the editor, so the box needs a refresh before it
        // can be compared.
        editor->refreshBankAndPresetLists();
        EXPECT_EQ (editor->bankComboBox.getSelectedItemIndex(), banks().getCurrentBankIndex());
    }
}

TEST_F (PresetChoice, ProgramChangedByTheHostDuringTheQuestionDropsThePick)
{
    processor.selectProgram (0, true);
    bank().getCurrentProgram().setUnsaved (true);
    const int count = bank().getNumPrograms();
    // The host's change below selects index 2, which needs at least three programs.
    ASSERT_GT (count, 2);

    // The answer is OK, so a dropped pick can only come from the program change during the
    // question and not from a refusal.
    dialogs->thenAnswer (1);
    // Runs while the question is open and changes the program behind the editor's back, before the
    // answer takes effect.
    dialogs->whileOpen = [this] (const DialogDescription&) { processor.selectProgram (2, false); };
    editor->presetComboBox.setSelectedItemIndex (1, juce::sendNotificationSync);

    EXPECT_EQ (bank().getCurrentProgramIndex(), 2);
    // Neither the pick nor the discard may go ahead: program 0 stays in the bank, still unsaved,
    // and the host's choice of 2 stands.
    EXPECT_EQ (bank().getNumPrograms(), count);
    EXPECT_TRUE (bank().getProgram (0).isUnsaved());
    EXPECT_EQ (editor->presetComboBox.getSelectedItemIndex(), 2);
}

//==================================================================================================
namespace
{
    // Adds button clicks to the fixture and keeps the clipboard program, which is shared by all
    // editors, from leaking between tests.
    class PresetCommands : public PresetChoice
    {
    protected:
        // Cleared on both sides: an earlier test may have left a copy, and a later one may expect
        // none.
        PresetCommands() { Editor::clipboardProgram.reset(); }
        ~PresetCommands() override { Editor::clipboardProgram.reset(); }

        // Flips a toggling button first, as a real click does before its listeners hear of it,
        // then calls the handler directly. The enabled state is not consulted, so a disabled
        // button's handler runs too.
        void click (juce::Button& button)
        {
            if (button.getClickingTogglesState())
                button.setToggleState (! button.getToggleState(), juce::dontSendNotification);
            editor->buttonClicked (&button);
        }

        float value (int index) { return processor.hostParameter (index).getValue(); }

        void changeParameterOne()
        {
            // Moves to the far side of 0.5, so two calls in a row change the value twice; the tick
            // then lets the editor notice it.
            processor.hostParameter (Vantor::hostParameterIndex ("Tuner Status")).setValueNotifyingHost (value (Vantor::hostParameterIndex ("Tuner Status")) < 0.5f ? 0.75f : 0.25f);
            editor->timerCallback();
        }
    };
}

TEST_F (PresetCommands, SteppingWrapsAroundAndTreatsTheProgramLikeAPick)
{
    struct Step { int from; bool next; int to; };
    for (Kind kind : { Kind::plain, Kind::modified, Kind::unsavedOk, Kind::unsavedCancel })
    {
        // Each OK in the unsavedOk round discards a program, so that round leaves n - 3 for the
        // next. The step from 1 to 2 needs three of them, so the starting bank must hold at least
        // six.
        const int n = bank().getNumPrograms();
        // Covers the wrap backwards from the first program, the wrap forwards from the last, and
        // an ordinary step in between.
        for (const Step step : { Step { 0, false, n - 1 }, Step { n - 1, true, 0 }, Step { 1, true, 2 } })
        {
            SCOPED_TRACE (std::string (describe (kind)) + (step.next ? " next from " : " previous from ") + std::to_string (step.from));
            const int count = bank().getNumPrograms();
            // The steps were written for n programs, but discards shrink the bank on the way. With
            // n = 6 and one discarded, count is 5, so a start at 5 becomes 4.
            const int from = std::min (step.from, count - 1);
            // A target of n - 1 means the last program, so it follows the present count; other
            // targets stay as they are.
            const int to = step.to == n - 1 ? count - 1 : step.to;
            processor.selectProgram (from, true);
            dialogs->shown.clear();
            prepare (kind);
            // Read before the click, because a discard shifts the indices: stepping from 1 to 2
            // after OK ends at index 1 with this name.
            const juce::String target = bank().getProgram (to).getName().toJuceString();
            const juce::String current = bank().getProgram (from).getName().toJuceString();

            click (step.next ? editor->nextPresetButton : editor->previousPresetButton);
            expectDiscardQuestion (kind);

            if (kind == Kind::unsavedCancel)
            {
                EXPECT_EQ (bank().getCurrentProgram().getName().toJuceString(), current);
                EXPECT_EQ (bank().getNumPrograms(), count);
                // Clears what the cancelled step left, so the next step starts from an ordinary
                // program.
                bank().getCurrentProgram().setUnsaved (false);
                bank().getCurrentProgram().revertToStoredValues (true);
            }
            else
            {
                EXPECT_EQ (bank().getCurrentProgram().getName().toJuceString(), target);
                EXPECT_EQ (bank().getNumPrograms(), kind == Kind::unsavedOk ? count - 1 : count);
                if (kind == Kind::modified)
                {
                    // Stepped back to, the reverted program shows no "*".
                    EXPECT_FALSE (bank().getProgram (bank().indexOfProgram (Vantor::String (current.toRawUTF8()))).isModified());
                    EXPECT_FALSE (editor->presetComboBox.getText().endsWith ("*"));
                }
            }
            // Compared with the bank's own index rather than to, which is out of date once a
            // program before it has been discarded.
            EXPECT_EQ (editor->presetComboBox.getSelectedItemIndex(), bank().getCurrentProgramIndex());
        }
    }
}

TEST_F (PresetCommands, SteppingInABankOfOneProgramDoesNothing)
{
    Vantor::ProgramBank single (bank());
    single.setReadOnly (false);
    single.setName ("Single");
    // Removes from the end, so the program at index 0 is the one that remains.
    while (single.getNumPrograms() > 1)
        single.removeProgram (single.getNumPrograms() - 1);
    banks().addBank (single, false);
    processor.selectProgramBank (banks().indexOfBank ("Single"));
    // Bank and selection were changed directly, so the buttons need this refresh to learn that
    // there is nothing to step to.
    editor->refreshBankAndPresetLists();

    EXPECT_FALSE (editor->nextPresetButton.isEnabled());
    // click ignores the disabled state, so this tests that the handler itself leaves a single
    // program alone.
    click (editor->nextPresetButton);
    click (editor->previousPresetButton);
    EXPECT_EQ (bank().getCurrentProgramIndex(), 0);
    EXPECT_EQ (bank().getNumPrograms(), 1);
    EXPECT_TRUE (dialogs->shown.empty());
}

TEST_F (PresetCommands, ResetBringsBackTheStoredValuesAndClearsTheHistory)
{
    const float stored = value (Vantor::hostParameterIndex ("Tuner Status"));
    auto& p1 = processor.hostParameter (Vantor::hostParameterIndex ("Tuner Status"));
    // The change is wrapped in a gesture, as a knob drag would be, to give the history one
    // complete step.
    p1.beginChangeGesture();
    p1.setValueNotifyingHost (stored < 0.5f ? 0.75f : 0.25f);
    p1.endChangeGesture();
    editor->timerCallback();
    // Without these two the checks after the reset would prove nothing, since the buttons might
    // have been off all along.
    ASSERT_TRUE (editor->undoButton.isEnabled());
    ASSERT_TRUE (editor->resetPresetButton.isEnabled());

    click (editor->resetPresetButton);
    // The tick after the reset must not take the restored values for a new edit and fill the
    // history again.
    editor->timerCallback();
    EXPECT_FLOAT_EQ (value (Vantor::hostParameterIndex ("Tuner Status")), stored);
    EXPECT_FALSE (bank().getCurrentProgram().isModified());
    EXPECT_FALSE (editor->undoButton.isEnabled());
    EXPECT_FALSE (editor->redoButton.isEnabled());
    EXPECT_FALSE (editor->presetComboBox.getText().endsWith ("*"));
}

TEST_F (PresetCommands, UndoAndRedoRestoreAndReapplyAKnobGesture)
{
    const float before = value (Vantor::hostParameterIndex ("Tuner Status"));
    const float after = before < 0.5f ? 0.75f : 0.25f;
    auto& p1 = processor.hostParameter (Vantor::hostParameterIndex ("Tuner Status"));
    p1.beginChangeGesture();
    p1.setValueNotifyingHost (after);
    p1.endChangeGesture();
    // Lets the editor take up the finished gesture before undo is clicked.
    editor->timerCallback();

    click (editor->undoButton);
    // Allows a difference of 0.001, so rounding on the way through the history does not fail the
    // test.
    EXPECT_NEAR (value (Vantor::hostParameterIndex ("Tuner Status")), before, 1.0e-3f);
    // The redo button is read only after a tick that follows the undo.
    editor->timerCallback();
    EXPECT_TRUE (editor->redoButton.isEnabled());

    click (editor->redoButton);
    EXPECT_NEAR (value (Vantor::hostParameterIndex ("Tuner Status")), after, 1.0e-3f);
}

TEST_F (PresetCommands, CopyAndPasteCarryValuesAndKeepTheFirstCopysName)
{
    processor.selectProgram (0, true);
    const juce::String firstName = bank().getCurrentProgram().getName().toJuceString();
    const bool firstReadOnly = bank().getCurrentProgram().isReadOnly();
    // Nothing has been copied yet, so there is nothing to paste.
    EXPECT_FALSE (editor->pastePresetButton.isEnabled());
    click (editor->copyPresetButton);
    ASSERT_NE (Editor::clipboardProgram, nullptr);
    EXPECT_TRUE (editor->pastePresetButton.isEnabled());

    // A second copy, from an edited program: values taken, name and flags kept.
    processor.selectProgram (1, false);
    // Edits program 1, so the second copy differs from the first in its values and the paste below
    // can show which ones were kept.
    changeParameterOne();
    const float edited = value (Vantor::hostParameterIndex ("Tuner Status"));
    click (editor->copyPresetButton);
    EXPECT_EQ (Editor::clipboardProgram->getName().toJuceString(), firstName);
    EXPECT_EQ (Editor::clipboardProgram->isReadOnly(), firstReadOnly);

    // Paste into a read-only program: modified, not savable, and reset brings it back.
    click (editor->resetPresetButton);
    processor.selectProgram (2, false);
    ASSERT_TRUE (bank().getCurrentProgram().isReadOnly());
    const float stored = value (Vantor::hostParameterIndex ("Tuner Status"));
    // If the two were equal, neither the paste nor the reset would leave a visible trace.
    ASSERT_NE (stored, edited);
    click (editor->pastePresetButton);
    EXPECT_NEAR (value (Vantor::hostParameterIndex ("Tuner Status")), edited, 1.0e-3f);
    EXPECT_TRUE (bank().getCurrentProgram().isModified());
    EXPECT_FALSE (editor->savePresetButton.isEnabled());
    EXPECT_TRUE (editor->resetPresetButton.isEnabled());
    click (editor->resetPresetButton);
    EXPECT_NEAR (value (Vantor::hostParameterIndex ("Tuner Status")), stored, 1.0e-3f);
    EXPECT_FALSE (bank().getCurrentProgram().isModified());
}

TEST_F (PresetCommands, PresetCopiedInOneEditorPastesIntoAnotherProcessor)
{
    changeParameterOne();
    const float edited = value (Vantor::hostParameterIndex ("Tuner Status"));
    click (editor->copyPresetButton);

    // A second processor with its own editor, made after the copy: it can paste only because the
    // clipboard belongs to the editor class and not to one editor.
    EditorTestProcessor other;
    Editor otherEditor (other, Editor::Services { std::make_shared<Vantor::Testing::ScriptedDialogService>(),
                                                  std::make_shared<Vantor::Testing::ScriptedFileChooser>(),
                                                  std::make_shared<Vantor::Testing::RecordingDocumentOpener>() });
    other.selectProgram (1, false);
    ASSERT_TRUE (otherEditor.pastePresetButton.isEnabled());
    otherEditor.buttonClicked (&otherEditor.pastePresetButton);
    EXPECT_NEAR (other.hostParameter (Vantor::hostParameterIndex ("Tuner Status")).getValue(), edited, 1.0e-3f);
}

TEST_F (PresetCommands, ViewButtonsSwitchTheMixerParameterAndFoldChainBPages)
{
    // Normal view, cabinet A shown: the mixer button turns the mixer on and keeps the page.
    processor.hostParameter (mixerModeParameter).setValueNotifyingHost (0.0f);
    editor->timerCallback();
    editor->setViewMode (Editor::cabinetAMode);
    click (editor->mixerModeButton);
    EXPECT_EQ (value (mixerModeParameter), 1.0f);
    EXPECT_EQ (editor->viewMode, Editor::cabinetAMode);
    // Gives the editor a tick to take up the click before the history is asked.
    editor->timerCallback();
    EXPECT_TRUE (processor.getUndoRedoHandler().canUndo());

    // Mixer view, amplifier B shown: the normal button shows amplifier A at once.
    editor->setViewMode (Editor::ampBMode);
    // No tick comes between this click and the undo below, so the view, the parameter and the undo
    // step must all be in place when the click returns.
    click (editor->normalModeButton);
    EXPECT_EQ (value (mixerModeParameter), 0.0f);
    EXPECT_EQ (editor->viewMode, Editor::ampAMode);

    // Each click was one gesture: two undo steps lead back to where we started.
    editor->buttonClicked (&editor->undoButton);
    EXPECT_EQ (value (mixerModeParameter), 1.0f);
    editor->buttonClicked (&editor->undoButton);
    EXPECT_EQ (value (mixerModeParameter), 0.0f);
}

TEST_F (PresetCommands, MissingManualShowsTheError)
{
    // Queued before the click, as the error is expected while the click is still being handled.
    dialogs->thenAnswer (1);
    click (editor->manualButton);
    ASSERT_EQ (dialogs->shown.size(), 1u);
    EXPECT_EQ (dialogs->shown[0].title, "Error");
    EXPECT_EQ (dialogs->shown[0].message, "Manual not found, please reinstall the plug-in");
    EXPECT_EQ (dialogs->shown[0].icon, juce::MessageBoxIconType::WarningIcon);
}

TEST_F (PresetChoice, ButtonEnablingFollowsTheBankAndTheCurrentProgram)
{
    // The fields up to clipboard describe the state to build; the rest are what the buttons and
    // the box must show for it.
    struct Row
    {
        bool bankReadOnly, programReadOnly, modified, unsaved;
        int count;
        bool clipboard;
        // removeBank/editBank, next/previous, removePreset, editPreset, save, reset, paste
        bool bankEdit, step, removePreset, editPreset, save, reset, paste;
        const char* listed;   // the current program's item, "" for none
    };
    // In these rows bankEdit is off for a read-only bank, step needs two programs, reset follows
    // modified and paste follows clipboard alone, even in an empty bank. Removing and editing need
    // a writable program, and removing also a second one. Saving needs a writable program that is
    // modified, which is why the fifth row can reset but not save.
    const Row rows[] = {
        { true,  true,  false, false, 2, false,   false, true,  false, false, false, false, false, "P" },
        { false, false, false, false, 2, true,    true,  true,  true,  true,  false, false, true,  "P" },
        { false, false, true,  false, 2, false,   true,  true,  true,  true,  true,  true,  false, "P*" },
        { false, false, true,  true,  2, false,   true,  true,  true,  true,  true,  true,  false, "P* (unsaved)" },
        { false, true,  true,  false, 2, false,   true,  true,  false, false, false, true,  false, "P*" },
        { false, false, false, false, 1, false,   true,  false, false, true,  false, false, false, "P" },
        { false, false, false, false, 0, true,    true,  false, false, false, false, false, true,  "" },
    };

    // A copy taken before the loop, because bank() means a different bank once the rows add their
    // own.
    const Vantor::Program templateProgram (bank().getProgram (0));
    int number = 0;
    for (const Row& row : rows)
    {
        SCOPED_TRACE ("row " + std::to_string (number));
        // Copies the bank of the row before, already trimmed, so the counts in the table may only
        // stay or fall: 2, then 1, then 0. A row asking for more would stop at the count check.
        Vantor::ProgramBank made (bank());
        made.setReadOnly (false);
        made.setName (Vantor::String (("Table " + std::to_string (number++)).c_str()));
        while (made.getNumPrograms() > row.count)
            made.removeProgram (made.getNumPrograms() - 1);
        ASSERT_EQ (made.getNumPrograms(), row.count);
        // An empty bank has no current program, which is written as -1.
        made.setCurrentProgramIndex (row.count == 0 ? -1 : 0);
        ASSERT_TRUE (banks().addBank (made, true));   // a copy, whose programs are not modified
        if (row.count > 0)
        {
            // bank() now gives the bank just added, so the changes below go to it and not to made.
            Vantor::Program& p = bank().getProgram (0);
            // The flag may have been copied from the previous row, so it is cleared for the
            // renaming and the row's own value set afterwards.
            p.setReadOnly (false);
            p.setName ("P");
            p.setReadOnly (row.programReadOnly);
            // Only ever sets the flag, relying on the fresh copy to start unmodified; the unsaved
            // flag is written either way.
            if (row.modified) p.setModified();
            p.setUnsaved (row.unsaved);
        }
        bank().setReadOnly (row.bankReadOnly);

        // Set or cleared in every row, since the shared clipboard would otherwise carry over from
        // the row before.
        if (row.clipboard) Editor::clipboardProgram = std::make_unique<Vantor::Program> (templateProgram);
        else               Editor::clipboardProgram.reset();

        // The states were built without the editor, so one refresh has to bring buttons, list and
        // text into line.
        editor->refreshBankAndPresetLists();
        EXPECT_EQ (editor->removeBankButton.isEnabled(), row.bankEdit);
        EXPECT_EQ (editor->editBankButton.isEnabled(), row.bankEdit);
        EXPECT_EQ (editor->nextPresetButton.isEnabled(), row.step);
        EXPECT_EQ (editor->previousPresetButton.isEnabled(), row.step);
        EXPECT_EQ (editor->removePresetButton.isEnabled(), row.removePreset);
        EXPECT_EQ (editor->editPresetButton.isEnabled(), row.editPreset);
        EXPECT_EQ (editor->savePresetButton.isEnabled(), row.save);
        EXPECT_EQ (editor->resetPresetButton.isEnabled(), row.reset);
        EXPECT_EQ (editor->pastePresetButton.isEnabled(), row.paste);
        EXPECT_EQ (editor->presetComboBox.getNumItems(), row.count);
        EXPECT_EQ (editor->presetComboBox.getText(), juce::String (row.listed));
    }
    // This fixture does not clear the clipboard itself, so the test does it for those that follow.
    Editor::clipboardProgram.reset();
}
