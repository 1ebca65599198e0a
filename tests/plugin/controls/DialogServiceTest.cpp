/*
 * Checks the dialog descriptions, the answer handling around them and the document opener without
 * showing a window. Expected buttons are compared whole, so label, result number and key must all
 * match. The service test queues its answers first, asks in the same order and then reads back the
 * list of dialogs shown.
 */
#include "plugin/controls/DialogService.h"

#include "support/ScriptedEditorServices.h"

#include <gtest/gtest.h>

using Button = DialogDescription::Button;

TEST (DialogDescription, StandardDialogsCarryTheirButtonsResultsAndKeys)
{
    // Result 1 means accepted and 0 cancelled; the service test below relies on the same two
    // numbers.
    const Button ok { "OK", 1, juce::KeyPress (juce::KeyPress::returnKey) };
    const Button cancel { "Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey) };

    const auto question = DialogDescription::textQuestion ("Create new Bank", "Enter the new Bank name:", "BankName", "My Bank");
    EXPECT_EQ (question.icon, juce::MessageBoxIconType::QuestionIcon);
    EXPECT_EQ (question.buttons, (std::vector<Button> { ok, cancel }));
    EXPECT_TRUE (question.hasTextField());
    EXPECT_EQ (question.initialText, "My Bank");

    const auto confirmation = DialogDescription::confirmation ("Warning", "Discard?", juce::MessageBoxIconType::WarningIcon);
    EXPECT_FALSE (confirmation.hasTextField());
    EXPECT_EQ (confirmation.buttons, (std::vector<Button> { ok, cancel }));

    // Without further arguments an error has the one OK button, with result 1 and the return key.
    EXPECT_EQ (DialogDescription::error ("Error", "Bank name cannot be empty.").buttons, (std::vector<Button> { ok }));

    // The file errors: "OK" answers 0 and has no key.
    const auto fileError = DialogDescription::error ("Error", "Error while saving the bank.", 0, false);
    ASSERT_EQ (fileError.buttons.size(), 1u);
    EXPECT_EQ (fileError.buttons[0].result, 0);
    EXPECT_FALSE (fileError.buttons[0].key.isValid());
    EXPECT_EQ (fileError.icon, juce::MessageBoxIconType::WarningIcon);
}

TEST (DialogService, AcceptedAnswersCarryTheTextCancelledOnesLeaveItAlone)
{
    Vantor::Testing::ScriptedDialogService dialogs;
    // Answers are used up in this order: two text questions, then two confirmations. The second
    // carries a text with result 0, to show that a cancelled question leaves the string at
    // "Crunch".
    dialogs.thenAnswer (1, "Crunch").thenAnswer (0, "ignored").thenAnswer (1).thenAnswer (0);

    const auto question = DialogDescription::textQuestion ("Create preset", "Enter the new preset name:", "PresetName", "New Preset");

    juce::String text = "before";
    EXPECT_TRUE (dialogs.askForText (question, text));
    EXPECT_EQ (text, "Crunch");
    EXPECT_FALSE (dialogs.askForText (question, text));
    EXPECT_EQ (text, "Crunch");

    const auto remove = DialogDescription::confirmation ("Remove preset", "Are you sure to delete 'Crunch'?",
                                                         juce::MessageBoxIconType::QuestionIcon);
    EXPECT_TRUE (dialogs.confirm (remove));
    EXPECT_FALSE (dialogs.confirm (remove));

    // Asserted rather than expected, because the indexing below would run past a shorter list.
    ASSERT_EQ (dialogs.shown.size(), 4u);
    EXPECT_EQ (dialogs.shown[0], question);
    EXPECT_EQ (dialogs.shown[3], remove);
}

TEST (DocumentOpener, OnlyAnExistingFileIsHandedToTheShell)
{
    ShellDocumentOpener opener;
    EXPECT_FALSE (opener.open (juce::File::getSpecialLocation (juce::File::tempDirectory)
                                   .getNonexistentChildFile ("no-manual", ".pdf", false)));
    // The temp folder exists, so existence alone must not be enough.
    EXPECT_FALSE (opener.open (juce::File::getSpecialLocation (juce::File::tempDirectory))); // a folder is no document
}
