/*
 * Checks what an editor leaves behind when it closes and what it must no longer touch, using
 * scripted services in place of real dialogs and file choosers. The tests tick the editor by
 * calling its timer callback directly and pump the message loop only where queued work should be
 * delivered. Two things outlive a single editor and link the tests: JUCE's default look and feel,
 * and the static clipboard program. The dialog tests run code from inside an open dialog, to close
 * the window or change the program before the answer comes back.
 */
#include "plugin/editor/QVLZantheraKVAudioProcessorEditor.h"

#include "EditorTestProcessor.h"
#include "support/DrawnPixels.h"
#include "support/EditorTestSupport.h"
#include "support/ScriptedEditorServices.h"

#include <gtest/gtest.h>

using namespace EditorTesting;
using Editor = QVLZantheraKVAudioProcessorEditor;

namespace
{
    std::unique_ptr<Editor> openEditor (EditorTestProcessor& processor)
    {
        auto editor = std::make_unique<Editor> (processor, Editor::Services {
            std::make_shared<Vantor::Testing::ScriptedDialogService>(), std::make_shared<Vantor::Testing::ScriptedFileChooser>(),
            std::make_shared<Vantor::Testing::RecordingDocumentOpener>() });
        // 30 Hz becomes a whole number of milliseconds, 1000 / 30 = 33, which is the interval the
        // tests expect.
        editor->startTimerHz (30);
        return editor;
    }

    // Compares addresses, not types, so with two editors open it tells whose look and feel is
    // installed.
    bool isDefaultLookAndFeel (const juce::LookAndFeel& lookAndFeel)
    {
        return &juce::LookAndFeel::getDefaultLookAndFeel() == &lookAndFeel;
    }

    /** The clipboard is the process's: every test leaves it empty. */
    struct ClipboardReset
    {
        ~ClipboardReset() { Editor::clipboardProgram.reset(); }
    };
}

TEST (EditorLifecycle, OpenTickAndCloseManyTimesOnOneProcessor)
{
    EditorTestProcessor processor;

    for (int round = 0; round < 300; ++round)
    {
        auto editor = openEditor (processor);
        EXPECT_EQ (editor->getTimerInterval(), 33);
        EXPECT_TRUE (isDefaultLookAndFeel (editor->lookAndFeel));

        // The rounds cycle with periods 2, 7, 3 and 5, so all 210 combinations of view, mode,
        // refresh flag and queued pick occur within the 300 rounds.
        processor.hostParameter (mixerModeParameter).setValueNotifyingHost (round % 2 == 0 ? 0.0f : 1.0f);
        editor->setViewMode (round % 7);
        editor->presetListNeedsRefresh = (round % 3 == 0);
        editor->timerCallback();
        editor->timerCallback();

        // A pick whose notification is still queued when the window closes.
        if (round % 5 == 0)
            editor->routingComboBox.setSelectedId (2, juce::sendNotificationAsync);

        editor.reset();
        // The closed editor's look and feel is gone by now, so the check asks for the type of the
        // current default instead of comparing with a dead object.
        EXPECT_EQ (dynamic_cast<QVLLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);
    }

    // Nothing of the closed editors runs any more: the queued picks never reach the processor.
    const float routing = processor.hostParameter (routingParameter).getValue();
    Vantor::Testing::pumpMessages (60);
    EXPECT_EQ (processor.hostParameter (routingParameter).getValue(), routing);
    // The comparison above covers only the pump; this one also shows that no pick got through
    // during the rounds.
    EXPECT_EQ (routing, 0.0f);
}

TEST (EditorLifecycle, TwoEditorsOnTwoProcessorsCloseInEitherOrder)
{
    for (const bool firstClosesFirst : { true, false })
    {
        EditorTestProcessor processorA, processorB;
        auto first = openEditor (processorA);
        auto second = openEditor (processorB);

        // The editor made last installs its look and feel.
        EXPECT_TRUE (isDefaultLookAndFeel (second->lookAndFeel));

        // References to the owning pointers, so a reset through either name empties first or
        // second itself.
        auto& closing = firstClosesFirst ? first : second;
        auto& staying = firstClosesFirst ? second : first;
        closing.reset();

        // Either close resets the default for every window of the process.
        EXPECT_EQ (dynamic_cast<QVLLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);

        // The remaining editor must still tick and draw although the default look and feel is no
        // longer its own.
        staying->timerCallback();
        staying->repaint();
        (void) staying->createComponentSnapshot (staying->getLocalBounds());
        Vantor::Testing::pumpMessages();
        staying.reset();
        EXPECT_EQ (dynamic_cast<QVLLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);
    }
}

TEST (EditorLifecycle, ClipboardIsSharedByEditorsAndSurvivesCloseAndReopen)
{
    // Declared first, so it is destroyed last, after the editors, and also when an ASSERT leaves
    // the test early.
    const ClipboardReset reset;
    EditorTestProcessor processorA, processorB;

    {
        auto editor = openEditor (processorA);
        EXPECT_FALSE (editor->pastePresetButton.isEnabled());

        Editor::clipboardProgram = std::make_unique<Vantor::Program> ("Crunch", 131, "QVL Zanthera");
        // The clipboard was set directly, not through the copy button, so the lists are refreshed
        // by hand before the paste button is read.
        editor->refreshBankAndPresetLists();
        EXPECT_TRUE (editor->pastePresetButton.isEnabled());
    }

    ASSERT_NE (Editor::clipboardProgram, nullptr);
    EXPECT_EQ (Editor::clipboardProgram->getName(), Vantor::String ("Crunch"));

    // Another instance, opened later, can paste it.
    auto other = openEditor (processorB);
    // No refresh here: opening the editor must be enough to pick up the clipboard.
    EXPECT_TRUE (other->pastePresetButton.isEnabled());
}

TEST (EditorLifecycle, CommandDialogAnswersOnlyWhileItsEditorLives)
{
    EditorTestProcessor processor;
    auto dialogs = std::make_shared<Vantor::Testing::ScriptedDialogService>();
    auto editor = std::make_unique<Editor> (processor, Editor::Services { dialogs, std::make_shared<Vantor::Testing::ScriptedFileChooser>(),
                                                                          std::make_shared<Vantor::Testing::RecordingDocumentOpener>() });
    const auto question = DialogDescription::textQuestion ("Create new Bank", "Enter the new Bank name:", "BankName", "My Bank");

    dialogs->thenAnswer (1, "Clean");
    EXPECT_EQ (editor->runDialog (question), (DialogAnswer { 1, "Clean" }));

    // The host closes the window while the dialog's loop runs: no answer, and nothing of the
    // editor is touched afterwards.
    dialogs->thenAnswer (1, "Lead");
    // Captures the owning pointer by reference, so the editor is destroyed while its own runDialog
    // is still on the stack.
    dialogs->whileOpen = [&editor] (const DialogDescription&) { editor.reset(); };
    // The owner becomes null during the call, so the call goes through a raw pointer, which
    // dangles afterwards and must not be used again.
    Editor* const closing = editor.get();
    EXPECT_EQ (closing->runDialog (question), std::nullopt);
    EXPECT_EQ (editor, nullptr);
    // Two dialogs shown proves the second question was really asked and its answer "Lead" dropped.
    EXPECT_EQ (dialogs->shown.size(), 2u);
}

TEST (EditorLifecycle, ProcessorCreatesTheWindowWithItsTickRunning)
{
    EditorTestProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());

    auto* window = dynamic_cast<Editor*> (editor.get());
    ASSERT_NE (window, nullptr);
    // This test starts no timer itself, so the tick must come from the processor's way of creating
    // the editor.
    EXPECT_TRUE (window->isTimerRunning());
    EXPECT_EQ (window->getTimerInterval(), 33);
    EXPECT_EQ (processor.getActiveEditor(), window);

    editor.reset();
    EXPECT_EQ (processor.getActiveEditor(), nullptr);
}

TEST (EditorLifecycle, CommandDialogGivesNoAnswerWhenTheProgramChangedMeanwhile)
{
    EditorTestProcessor processor;
    auto dialogs = std::make_shared<Vantor::Testing::ScriptedDialogService>();
    Editor editor (processor, Editor::Services { dialogs, std::make_shared<Vantor::Testing::ScriptedFileChooser>(),
                                                 std::make_shared<Vantor::Testing::RecordingDocumentOpener>() });

    const Editor::Selection selection = editor.getSelection();
    ASSERT_GE (selection.bankIndex, 0);
    ASSERT_FALSE (selection.bankName.isEmpty());
    EXPECT_EQ (selection.programName, processor.getCurrentProgramObject().getName().toJuceString());

    const auto& bank = processor.getProgramBanks().getCurrentBank();
    // With a single program the step below would wrap back to it, (0 + 1) % 1 = 0, and nothing
    // would change.
    ASSERT_GT (bank.getNumPrograms(), 1);
    const auto remove = DialogDescription::confirmation ("Remove preset", "Are you sure to delete '" + selection.programName + "'?",
                                                         juce::MessageBoxIconType::QuestionIcon);

    // The host picks another program while the question is open (as its own program list
    // would, through the processor's banks).
    dialogs->thenAnswer (1);
    dialogs->whileOpen = [&processor, &bank] (const DialogDescription&)
    {
        auto& banks = const_cast<Vantor::ProgramBankAggregator&> (processor.getProgramBanks());
        banks.getCurrentBank().setCurrentProgramIndex ((bank.getCurrentProgramIndex() + 1) % bank.getNumPrograms());
    };
    EXPECT_EQ (editor.runDialog (remove), std::nullopt);

    dialogs->thenAnswer (1);
    // Without this the hook would switch programs again during the second question.
    dialogs->whileOpen = nullptr;
    // The same question, still quoting the first program's name, is now answered: what counts is a
    // change while the dialog is open, not the text it shows.
    EXPECT_EQ (editor.runDialog (remove), (DialogAnswer { 1, {} }));
}
