// The choices of the bank and preset lists, stepping, reverting, copy and paste. A program with
// edits that were never saved as a file ("unsaved") is only dropped after the caller has asked;
// a stored program with edits is reverted without a question.

#include "plugin/presets/PresetLibrary.h"

#include "plugin/processor/QVLZantheraKVAudioProcessor.h"

#include <mutex>

using Result = PresetCommandResult;

// The processor is held by reference and must outlive this object; the folder is copied.
PresetLibrary::PresetLibrary (QVLZantheraKVAudioProcessor& owner, const Vantor::File& folder)
    : processor (owner), banksFolder (folder)
{
}

// The pointer leads to the program inside the bank, not to a copy, so changes through it are live
// and it may be used only while the lock is held.
Vantor::Program* PresetLibrary::currentProgramOf (Vantor::ProgramBankAggregator& banks)
{
    // Tested before getCurrentBank, which needs a valid index. Without banks even index 0 fails,
    // as 0 is not below 0.
    if (! juce::isPositiveAndBelow (banks.getCurrentBankIndex(), banks.getNumBanks()))
        return nullptr;

    Vantor::ProgramBank& bank = banks.getCurrentBank();
    if (! juce::isPositiveAndBelow (bank.getCurrentProgramIndex(), bank.getNumPrograms()))
        return nullptr;

    return &bank.getCurrentProgram();
}

juce::String PresetLibrary::folderProblem (const char* what, const Vantor::File& folder)
{
    return juce::String (what) + "\nPlease check your user permissions for the bank folder:\n\n"
         + folder.getFullPathName().toJuceString();
}

// No current program counts as not unsaved, so there is nothing to ask the user about.
bool PresetLibrary::isCurrentProgramUnsaved() const
{
    const std::scoped_lock lock (processor.getProgramLock());
    const Vantor::Program* const program = currentProgramOf (processor.getProgramBanks());
    return program != nullptr && program->isUnsaved();
}

//==================================================================================================
bool PresetLibrary::isAnotherBank (int bankIndex) const
{
    const std::scoped_lock lock (processor.getProgramLock());
    const Vantor::ProgramBankAggregator& banks = processor.getProgramBanks();
    return bankIndex != banks.getCurrentBankIndex() && juce::isPositiveAndBelow (bankIndex, banks.getNumBanks());
}

bool PresetLibrary::isAnotherPreset (int programIndex) const
{
    const std::scoped_lock lock (processor.getProgramLock());
    Vantor::ProgramBankAggregator& banks = processor.getProgramBanks();
    // The null test comes first because it also proves the bank index valid for the getCurrentBank
    // calls after it. In a bank of 3 with program 1 current, 0 and 2 pass, while 1, -1 and 3 do
    // not.
    return currentProgramOf (banks) != nullptr
        && programIndex != banks.getCurrentBank().getCurrentProgramIndex()
        && juce::isPositiveAndBelow (programIndex, banks.getCurrentBank().getNumPrograms());
}

Result PresetLibrary::selectBank (int bankIndex)
{
    if (! isAnotherBank (bankIndex))
        return Result::unchanged();

    const std::scoped_lock lock (processor.getProgramLock());
    Vantor::ProgramBankAggregator& banks = processor.getProgramBanks();

    // The program being left is dealt with before the switch: afterwards currentProgramOf would
    // find the new bank's program, and that one would be dropped or reverted instead.
    if (Vantor::Program* program = currentProgramOf (banks))
    {
        if (program->isUnsaved())
            banks.getCurrentBank().removeCurrentProgram();
        else
            program->revertToStoredValues (true);
    }

    processor.selectProgramBank (bankIndex);
    return Result::changed();
}

Result PresetLibrary::selectPreset (int programIndex)
{
    if (! isAnotherPreset (programIndex))
        return Result::unchanged();

    const std::scoped_lock lock (processor.getProgramLock());
    Vantor::ProgramBank& bank = processor.getProgramBanks().getCurrentBank();
    // Kept now, because selectProgram moves the current index.
    const int previous = bank.getCurrentProgramIndex();

    if (bank.getCurrentProgram().isUnsaved())
    {
        // Select first, remove second: programIndex counts the list with the unsaved program still
        // in it. With previous 1 and programIndex 3, removing first would slide the target to 2,
        // and 3 would name the program after it or none.
        processor.selectProgram (programIndex, false);
        bank.removeProgram (previous);
    }
    else
    {
        // Reverted before the switch, while getCurrentProgram still means the program being left.
        bank.getCurrentProgram().revertToStoredValues (true);
        processor.selectProgram (programIndex, false);
    }

    return Result::changed();
}

// Only works out the index and selects nothing, so the caller can ask about an unsaved program
// before passing the result to selectPreset.
std::optional<int> PresetLibrary::presetStepTarget (int direction) const
{
    const std::scoped_lock lock (processor.getProgramLock());
    Vantor::ProgramBankAggregator& banks = processor.getProgramBanks();

    // A bank of one program has nowhere to step to.
    if (currentProgramOf (banks) == nullptr || banks.getCurrentBank().getNumPrograms() < 2)
        return std::nullopt;

    const int count = banks.getCurrentBank().getNumPrograms();
    // The remainder keeps the sign of direction and stays above -count, so adding count keeps the
    // sum from going negative. With 5 programs, -1 from program 0 gives (0 - 1 + 5) % 5 = 4, and
    // +1 from program 4 gives (4 + 1 + 5) % 5 = 0.
    return (banks.getCurrentBank().getCurrentProgramIndex() + direction % count + count) % count;
}

//==================================================================================================
Result PresetLibrary::resetPreset()
{
    const std::scoped_lock lock (processor.getProgramLock());
    Vantor::ProgramBankAggregator& banks = processor.getProgramBanks();
    Vantor::Program* program = currentProgramOf (banks);
    if (program == nullptr)
        return Result::unchanged();

    program->revertToStoredValues (true);
    // The index is already the current one; selecting it again is what makes the reverted values
    // play. Reset and paste pass true here, while a move to another program passes false.
    processor.selectProgram (banks.getCurrentBank().getCurrentProgramIndex(), true);
    return Result::changed();
}

Result PresetLibrary::copyPreset (std::unique_ptr<Vantor::Program>& clipboard)
{
    const std::scoped_lock lock (processor.getProgramLock());
    const Vantor::Program* program = currentProgramOf (processor.getProgramBanks());
    // Leaving here keeps whatever the clipboard held from an earlier copy.
    if (program == nullptr || ! program->isCopyable())
        return Result::unchanged();

    // The first copy gives the clipboard its name and flags; later ones only their values.
    if (clipboard == nullptr)
        clipboard = std::make_unique<Vantor::Program> (*program);
    else
        clipboard->copyValuesFrom (*program);

    return Result::changed();
}

Result PresetLibrary::pastePreset (const Vantor::Program* clipboard)
{
    // Null means nothing has been copied yet; copyPreset creates the clipboard on its first copy.
    if (clipboard == nullptr)
        return Result::unchanged();

    const std::scoped_lock lock (processor.getProgramLock());
    Vantor::ProgramBankAggregator& banks = processor.getProgramBanks();
    Vantor::Program* program = currentProgramOf (banks);
    if (program == nullptr)
        return Result::unchanged();

    // Only values are taken over, so the current program keeps its own name. They stay in memory
    // until savePreset writes them to the bank's file.
    program->copyValuesFrom (*clipboard);
    processor.selectProgram (banks.getCurrentBank().getCurrentProgramIndex(), true);
    return Result::changed();
}
