/*
 * Turns top-bar clicks and box choices into calls on the preset library. runPresetCommand matches
 * a button to its method; the method checks what it needs, asks the user, and usually hands the
 * library's result to showResult, which updates the lists or shows an error. Box choices bypass
 * showResult and refresh the lists themselves, even when the user declines. The manual and the
 * view switch do not use the library. The editor keeps the copied program in clipboardProgram,
 * because a new library object is made for each call.
 */
#include "plugin/editor/QVLZantheraKVAudioProcessorEditor.h"

#include "plugin/processor/HostParameterTable.h"
#include "plugin/processor/QVLZantheraKVAudioProcessor.h"

// The bank and preset commands of the top bar and the choices of the bank and preset boxes. The
// work is the preset library's; here the user is asked first (a name, a confirmation, whether an
// unsaved preset may be discarded) and shown what the command came to. A program with edits that
// were never saved as a file ("unsaved") is only dropped after the user agrees. Every change ends
// with the lists showing what is playing.

namespace
{
    const char* const discardMessage = "Current preset is not saved and will be discarded, do you wish to continue?";

    /** A refused input: "OK" with the Return key. */
    DialogDescription inputError (const juce::String& message)  { return DialogDescription::error ("Error", message); }

    /** A file that could not be read or written: "OK" with result 0 and no key. */
    DialogDescription fileError (const juce::String& message)   { return DialogDescription::error ("Error", message, 0, false); }
}

// Built anew on every call from the processor and the banks folder, so a command must not expect
// one call's library object to remember anything for the next.
PresetLibrary QVLZantheraKVAudioProcessorEditor::presets()
{
    return PresetLibrary (*processor, banksFolder);
}

void QVLZantheraKVAudioProcessorEditor::showResult (const PresetCommandResult& result)
{
    // Only a changed outcome rebuilds the lists. Unchanged is deliberately silent: nothing was
    // done and there is nothing to tell the user.
    switch (result.outcome)
    {
        case PresetCommandResult::Outcome::changed:     refreshBankAndPresetLists(); break;
        case PresetCommandResult::Outcome::refused:     runDialog (inputError (result.message)); break;
        case PresetCommandResult::Outcome::failed:      runDialog (fileError (result.message)); break;
        case PresetCommandResult::Outcome::unchanged:   break;
    }
}

std::optional<juce::String> QVLZantheraKVAudioProcessorEditor::askForName (const DialogDescription& question)
{
    const auto answer = runDialog (question);

    // Nullopt means cancelled. A name of blanks only comes back as an empty string and still goes
    // on to the library, which gets to judge it.
    if (! answer || answer->result == 0)
        return std::nullopt;

    // Only the blank (code 32) is trimmed; tabs stay.
    return answer->text.trimCharactersAtStart (" ").trimCharactersAtEnd (" ");
}

bool QVLZantheraKVAudioProcessorEditor::confirmDiscardingUnsaved()
{
    const std::optional<DialogAnswer> answer = runDialog (DialogDescription::confirmation (
        "Warning", discardMessage, juce::MessageBoxIconType::WarningIcon));
    // Only result 1 is consent; a dialog that ends without an answer keeps the unsaved program.
    return answer.has_value() && answer->result == 1;
}

//==================================================================================================
void QVLZantheraKVAudioProcessorEditor::createBank()
{
    if (const auto typed = askForName (DialogDescription::textQuestion ("Create new Bank", "Enter the new Bank name:", "BankName", "My Bank")))
        showResult (presets().createBank (*typed));
}

void QVLZantheraKVAudioProcessorEditor::removeBank()
{
    // An empty optional means there is no bank to remove, so the command ends before it asks
    // anything.
    const std::optional<juce::String> bankName = presets().removableBankName();

    if (! bankName)
        return;

    const auto answer = runDialog (DialogDescription::confirmation ("Remove bank", "Are you sure to delete '" + *bankName + "'?",
                                                                    juce::MessageBoxIconType::QuestionIcon));

    if (! answer || answer->result != 1)
        return;

    // Read after the first dialog, so the second question depends on the program's state at that
    // time, and it appears only if there is something to lose.
    if (presets().isCurrentProgramUnsaved())
    {
        const auto discard = runDialog (DialogDescription::confirmation ("Warning", discardMessage, juce::MessageBoxIconType::WarningIcon));

        if (! discard || discard->result == 0)
            return;
    }

    // Passes on the name the user confirmed, so the library is told which bank was meant.
    showResult (presets().removeBank (*bankName));
}

void QVLZantheraKVAudioProcessorEditor::renameBank()
{
    const std::optional<juce::String> oldName = presets().renamableBankName();

    if (! oldName)
        return;

    // The old name serves twice: as the text the user starts from, and to tell the library which
    // bank the new name is for.
    if (const auto typed = askForName (DialogDescription::textQuestion ("Edit bank name", "Enter the new bank name:", "BankName", *oldName)))
        showResult (presets().renameBank (*oldName, *typed));
}

//==================================================================================================
void QVLZantheraKVAudioProcessorEditor::createPreset()
{
    if (const auto typed = askForName (DialogDescription::textQuestion ("Create preset", "Enter the new preset name:", "PresetName", "New Preset")))
        showResult (presets().createPreset (*typed));
}

void QVLZantheraKVAudioProcessorEditor::renamePreset()
{
    const std::optional<juce::String> oldName = presets().renamableProgramName();

    if (! oldName)
        return;

    if (const auto typed = askForName (DialogDescription::textQuestion ("Edit preset name", "Enter the new preset name:", "PresetName", *oldName)))
        showResult (presets().renamePreset (*oldName, *typed));
}

void QVLZantheraKVAudioProcessorEditor::removePreset()
{
    const std::optional<juce::String> programName = presets().removableProgramName();

    if (! programName)
        return;

    const auto answer = runDialog (DialogDescription::confirmation ("Remove preset", "Are you sure to delete '" + *programName + "'?",
                                                                    juce::MessageBoxIconType::QuestionIcon));

    if (! answer || answer->result == 0)
        return;

    showResult (presets().removePreset());
}

void QVLZantheraKVAudioProcessorEditor::savePreset()
{
    showResult (presets().savePreset());
}

//==================================================================================================
void QVLZantheraKVAudioProcessorEditor::chooseBank (int bankIndex)
{
    // The discard question may run while the editor is closed and destroyed. This pointer then
    // turns null, and the check after the question returns before any member is touched.
    const juce::Component::SafePointer<QVLZantheraKVAudioProcessorEditor> self (this);

    if (presets().isAnotherBank (bankIndex))
    {
        // The question is asked only for an unsaved program, as the left side of the or settles
        // every other case without a dialog.
        const bool proceed = ! presets().isCurrentProgramUnsaved() || confirmDiscardingUnsaved();
        if (self == nullptr)
            return;

        if (proceed)
            presets().selectBank (bankIndex);
    }

    // Runs also when the user declined or picked the current bank again, so the box goes back to
    // showing the bank that is really selected.
    refreshBankAndPresetLists();
}

// Serves both the preset box and the step buttons, so stepping away from an unsaved program asks
// the same question as picking from the list. The editor may be gone after that question, as in
// chooseBank.
void QVLZantheraKVAudioProcessorEditor::choosePreset (int programIndex)
{
    const juce::Component::SafePointer<QVLZantheraKVAudioProcessorEditor> self (this);

    if (presets().isAnotherPreset (programIndex))
    {
        const bool proceed = ! presets().isCurrentProgramUnsaved() || confirmDiscardingUnsaved();
        if (self == nullptr)
            return;

        if (proceed)
            presets().selectPreset (programIndex);
    }

    refreshBankAndPresetLists();
}

//==================================================================================================
namespace
{
    // Looked up by name at compile time, so the index follows the parameter table if its order
    // changes.
    constexpr int mixerModeHostParameter = Vantor::hostParameterIndex ("Mixer Mode");

    const char* const manualPath = "${documents}/QVL/Zanthera/Brennick Solvane/Manual/QVL Zanthera - Brennick Solvane User Manual.pdf";
}

// Returns false for a button that is not one of these, which tells the caller that the click was
// not handled here.
bool QVLZantheraKVAudioProcessorEditor::runPresetCommand (juce::Button* button)
{
    if (button == &previousPresetButton)      stepPreset (-1);
    else if (button == &nextPresetButton)     stepPreset (1);
    else if (button == &resetPresetButton)    resetPreset();
    else if (button == &copyPresetButton)     copyPreset();
    else if (button == &pastePresetButton)    pastePreset();
    else if (button == &undoButton)           processor->getUndoRedoHandler().undo();
    else if (button == &redoButton)           processor->getUndoRedoHandler().redo();
    else if (button == &manualButton)         openManual();
    else if (button == &normalModeButton)     switchView (false, normalModeButton.getToggleState());
    else if (button == &mixerModeButton)      switchView (true, mixerModeButton.getToggleState());
    else                                      return false;

    return true;
}

void QVLZantheraKVAudioProcessorEditor::stepPreset (int direction)
{
    // No target means there is no preset to step to, and the click does nothing.
    if (const std::optional<int> target = presets().presetStepTarget (direction))
        choosePreset (*target);
}

void QVLZantheraKVAudioProcessorEditor::resetPreset()
{
    showResult (presets().resetPreset());
}

void QVLZantheraKVAudioProcessorEditor::copyPreset()
{
    showResult (presets().copyPreset (clipboardProgram));
}

void QVLZantheraKVAudioProcessorEditor::pastePreset()
{
    // Lends the copied program as a plain pointer; the editor keeps ownership, so the same copy
    // can be pasted again. The pointer is null if nothing is held.
    showResult (presets().pastePreset (clipboardProgram.get()));
}

void QVLZantheraKVAudioProcessorEditor::openManual()
{
    const Vantor::File manual (manualPath);
    const juce::String path = manual.getFullPathName().isNullOrEmpty() ? juce::String() : manual.getFullPathName().toJuceString();

    // The message holds its own share of the dialog service and does not reach it through the
    // editor.
    const std::shared_ptr<DialogService> dialogs = services.dialogs;
    const auto notFound = [dialogs] { dialogs->run (DialogDescription::error ("Error", "Manual not found, please reinstall the plug-in")); };

    // The opener is not waited for: a failure it learns of later is shown then, while this
    // editor is still open.
    const juce::Component::SafePointer<juce::Component> editor (this);
    const auto laterFailure = [editor, notFound] { if (editor != nullptr) notFound(); };

    // The path is tested first because juce::File expects an absolute one. If a test fails or the
    // opener returns false, the message is shown at once; laterFailure covers only an open that
    // was reported as started.
    if (path.isNotEmpty() && juce::File::isAbsolutePath (path) && getDocumentOpener().open (juce::File (path), laterFailure))
        return;

    notFound();
}

// Both buttons set one parameter, with opposite meanings: mixer on or normal off gives 1, mixer
// off or normal on gives 0.
void QVLZantheraKVAudioProcessorEditor::switchView (bool mixer, bool toggleState)
{
    // The click has already flipped the toggle: a click on the lit button of the other view
    // arrives with its state on.
    const float value = mixer ? (toggleState ? 1.0f : 0.0f) : (toggleState ? 0.0f : 1.0f);
    setHostParameterAsGesture (mixerModeHostParameter, value);

    // The chain-B pages exist only in the mixer view.
    if (value < 0.5f)
    {
        // Moves a chain-B page to its chain-A counterpart, ampBMode to ampAMode and cabinetBMode
        // to cabinetAMode. Other pages stay open, and switching to the mixer view changes no page
        // here.
        if (viewMode == ampBMode)
            setViewMode (ampAMode);
        else if (viewMode == cabinetBMode)
            setViewMode (cabinetAMode);
    }
}
