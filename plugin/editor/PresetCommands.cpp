#include "plugin/editor/QVLZantheraKVAudioProcessorEditor.h"

#include "plugin/processor/QVLZantheraKVAudioProcessor.h"

#include <mutex>

// The choices of the bank and preset boxes. A program with edits that were never saved as a
// file ("unsaved") is only dropped after the user agrees; a stored program with edits is
// reverted without a question. Every outcome ends with the lists showing what is playing.

namespace
{
    const char* const discardMessage = "Current preset is not saved and will be discarded, do you wish to continue?";

    Vantor::Program* currentProgramOf (Vantor::ProgramBankAggregator& banks)
    {
        if (! juce::isPositiveAndBelow (banks.getCurrentBankIndex(), banks.getNumBanks()))
            return nullptr;

        Vantor::ProgramBank& bank = banks.getCurrentBank();
        if (! juce::isPositiveAndBelow (bank.getCurrentProgramIndex(), bank.getNumPrograms()))
            return nullptr;

        return &bank.getCurrentProgram();
    }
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

    if (bankIndex != banks.getCurrentBankIndex() && juce::isPositiveAndBelow (bankIndex, banks.getNumBanks()))
    {
        bool unsaved = false;
        {
            const std::scoped_lock lock (processor->getProgramLock());
            const Vantor::Program* program = currentProgramOf (banks);
            unsaved = program != nullptr && program->isUnsaved();
        }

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
