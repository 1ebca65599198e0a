#include "plugin/editor/QVLZantheraKVAudioProcessorEditor.h"

#include "plugin/processor/QVLZantheraKVAudioProcessor.h"

#include <mutex>

// The choices of the bank and preset boxes. A program with edits that were never saved as a
// file ("unsaved") is only dropped after the user agrees; a stored program with edits is
// reverted without a question. Every outcome ends with the lists showing what is playing.

namespace
{
    const char* const discardMessage = "Current preset is not saved and will be discarded, do you wish to continue?";
}

Vantor::Program* QVLZantheraKVAudioProcessorEditor::currentProgramOf (Vantor::ProgramBankAggregator& banks)
{
    if (! juce::isPositiveAndBelow (banks.getCurrentBankIndex(), banks.getNumBanks()))
        return nullptr;

    Vantor::ProgramBank& bank = banks.getCurrentBank();
    if (! juce::isPositiveAndBelow (bank.getCurrentProgramIndex(), bank.getNumPrograms()))
        return nullptr;

    return &bank.getCurrentProgram();
}

bool QVLZantheraKVAudioProcessorEditor::confirmDiscardingUnsaved()
{
    const std::optional<DialogAnswer> answer = runDialog (DialogDescription::confirmation (
        "Warning", discardMessage, juce::MessageBoxIconType::WarningIcon));
    return answer.has_value() && answer->result == 1;
}

void QVLZantheraKVAudioProcessorEditor::chooseBank (int bankIndex)
{
    const juce::Component::SafePointer<QVLZantheraKVAudioProcessorEditor> self (this);
    Vantor::ProgramBankAggregator& banks = processor->getProgramBanks();

    bool another = false;
    {
        const std::scoped_lock lock (processor->getProgramLock());
        another = bankIndex != banks.getCurrentBankIndex() && juce::isPositiveAndBelow (bankIndex, banks.getNumBanks());
    }

    if (another)
    {
        const bool unsaved = isCurrentProgramUnsaved();
        const bool proceed = ! unsaved || confirmDiscardingUnsaved();
        if (self == nullptr)
            return;

        if (proceed)
        {
            const std::scoped_lock lock (processor->getProgramLock());
            if (Vantor::Program* program = currentProgramOf (banks))
            {
                if (unsaved)
                    banks.getCurrentBank().removeCurrentProgram();
                else
                    program->revertToStoredValues (true);
            }
            processor->selectProgramBank (bankIndex);
        }
    }

    refreshBankAndPresetLists();
}

void QVLZantheraKVAudioProcessorEditor::choosePreset (int programIndex)
{
    const juce::Component::SafePointer<QVLZantheraKVAudioProcessorEditor> self (this);
    Vantor::ProgramBankAggregator& banks = processor->getProgramBanks();

    bool unsaved = false;
    bool valid = false;
    {
        const std::scoped_lock lock (processor->getProgramLock());
        const Vantor::Program* program = currentProgramOf (banks);
        valid = program != nullptr
             && programIndex != banks.getCurrentBank().getCurrentProgramIndex()
             && juce::isPositiveAndBelow (programIndex, banks.getCurrentBank().getNumPrograms());
        unsaved = valid && program->isUnsaved();
    }

    if (valid)
    {
        const bool proceed = ! unsaved || confirmDiscardingUnsaved();
        if (self == nullptr)
            return;

        if (proceed)
        {
            const std::scoped_lock lock (processor->getProgramLock());
            Vantor::ProgramBank& bank = banks.getCurrentBank();
            const int previous = bank.getCurrentProgramIndex();

            if (unsaved)
            {
                processor->selectProgram (programIndex, false);
                bank.removeProgram (previous);
            }
            else
            {
                bank.getCurrentProgram().revertToStoredValues (true);
                processor->selectProgram (programIndex, false);
            }
        }
    }

    refreshBankAndPresetLists();
}

//==================================================================================================
namespace
{
    constexpr int mixerModeHostParameter = 109;

    const char* const manualPath = "${documents}/QVL/Zanthera/Brennick Solvane/Manual/QVL Zanthera - Brennick Solvane User Manual.pdf";
}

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
    int target = -1;
    {
        const std::scoped_lock lock (processor->getProgramLock());
        Vantor::ProgramBankAggregator& banks = processor->getProgramBanks();

        // A bank of one program has nowhere to step to.
        if (currentProgramOf (banks) == nullptr || banks.getCurrentBank().getNumPrograms() < 2)
            return;

        const int count = banks.getCurrentBank().getNumPrograms();
        target = (banks.getCurrentBank().getCurrentProgramIndex() + direction + count) % count;
    }

    choosePreset (target);
}

void QVLZantheraKVAudioProcessorEditor::resetPreset()
{
    {
        const std::scoped_lock lock (processor->getProgramLock());
        Vantor::ProgramBankAggregator& banks = processor->getProgramBanks();
        Vantor::Program* program = currentProgramOf (banks);
        if (program == nullptr)
            return;

        program->revertToStoredValues (true);
        processor->selectProgram (banks.getCurrentBank().getCurrentProgramIndex(), true);
    }

    refreshBankAndPresetLists();
}

void QVLZantheraKVAudioProcessorEditor::copyPreset()
{
    {
        const std::scoped_lock lock (processor->getProgramLock());
        const Vantor::Program* program = currentProgramOf (processor->getProgramBanks());
        if (program == nullptr || ! program->isCopyable())
            return;

        // The first copy gives the clipboard its name and flags; later ones only their values.
        if (clipboardProgram == nullptr)
            clipboardProgram = std::make_unique<Vantor::Program> (*program);
        else
            clipboardProgram->copyValuesFrom (*program);
    }

    refreshBankAndPresetLists();
}

void QVLZantheraKVAudioProcessorEditor::pastePreset()
{
    if (clipboardProgram == nullptr)
        return;

    {
        const std::scoped_lock lock (processor->getProgramLock());
        Vantor::ProgramBankAggregator& banks = processor->getProgramBanks();
        Vantor::Program* program = currentProgramOf (banks);
        if (program == nullptr)
            return;

        program->copyValuesFrom (*clipboardProgram);
        processor->selectProgram (banks.getCurrentBank().getCurrentProgramIndex(), true);
    }

    refreshBankAndPresetLists();
}

void QVLZantheraKVAudioProcessorEditor::openManual()
{
    const Vantor::File manual (manualPath);
    const juce::String path = manual.getFullPathName().isNullOrEmpty() ? juce::String() : manual.getFullPathName().toJuceString();

    const std::shared_ptr<DialogService> dialogs = services.dialogs;
    const auto notFound = [dialogs] { dialogs->run (DialogDescription::error ("Error", "Manual not found, please reinstall the plug-in")); };

    // The opener is not waited for: a failure it learns of later is shown then, while this
    // editor is still open.
    const juce::Component::SafePointer<juce::Component> editor (this);
    const auto laterFailure = [editor, notFound] { if (editor != nullptr) notFound(); };

    if (path.isNotEmpty() && juce::File::isAbsolutePath (path) && getDocumentOpener().open (juce::File (path), laterFailure))
        return;

    notFound();
}

void QVLZantheraKVAudioProcessorEditor::switchView (bool mixer, bool toggleState)
{
    // The click has already flipped the toggle: a click on the lit button of the other view
    // arrives with its state on.
    const float value = mixer ? (toggleState ? 1.0f : 0.0f) : (toggleState ? 0.0f : 1.0f);
    setHostParameterAsGesture (mixerModeHostParameter, value);

    // The chain-B pages exist only in the mixer view.
    if (value < 0.5f)
    {
        if (viewMode == ampBMode)
            setViewMode (ampAMode);
        else if (viewMode == cabinetBMode)
            setViewMode (cabinetAMode);
    }
}
