// The bank commands: create, remove and rename a bank.

#include "plugin/presets/BankFiles.h"
#include "plugin/presets/PresetLibrary.h"
#include "plugin/processor/QVLZantheraKVAudioProcessor.h"

#include <mutex>

namespace
{
    using Result = PresetCommandResult;

    Vantor::String toVantor (const juce::String& text) { return Vantor::String (text.toRawUTF8()); }

    juce::String bankExistsMessage (const juce::String& name)
    {
        return "A Bank named '" + name + "' already exists, please remove it and try again or choose another name.";
    }
}

//==================================================================================================
bool PresetLibrary::isBankNameTaken (const juce::String& name) const
{
    const std::scoped_lock lock (processor.getProgramLock());
    return processor.getProgramBanks().containsBank (toVantor (name));
}

std::optional<juce::String> PresetLibrary::writableBankName (bool atLeastTwo) const
{
    const std::scoped_lock lock (processor.getProgramLock());
    const Vantor::ProgramBankAggregator& banks = processor.getProgramBanks();

    if (! juce::isPositiveAndBelow (banks.getCurrentBankIndex(), banks.getNumBanks()))
        return std::nullopt;

    // Read-only banks stay, and so does the last one: there would be no bank to select.
    if ((atLeastTwo && banks.getNumBanks() < 2) || banks.getCurrentBank().isReadOnly())
        return std::nullopt;

    return banks.getCurrentBank().getName().toJuceString();
}

std::optional<juce::String> PresetLibrary::removableBankName() const   { return writableBankName (true); }
std::optional<juce::String> PresetLibrary::renamableBankName() const   { return writableBankName (false); }

//==================================================================================================
Result PresetLibrary::createBank (const juce::String& name)
{
    if (name.isEmpty())
        return Result::refused ("Bank name cannot be empty.");

    Vantor::File file;
    const Vantor::Result named = BankFiles::getBankFile (banksFolder, toVantor (name), file);

    if (! named.ok)
        return Result::refused (named.message.toJuceString());

    // A file of that name that no bank here was loaded from (another instance's new bank, a stray
    // file) is never written over.
    if (isBankNameTaken (name) || file.exists())
        return Result::refused (bankExistsMessage (name));

    Vantor::ProgramBankAggregator& banks = processor.getProgramBanks();
    const std::scoped_lock lock (processor.getProgramLock());
    Vantor::ProgramBank& oldBank = banks.getCurrentBank();
    const Vantor::Program& current = oldBank.getCurrentProgram();

    // The bank's one program carries the values the units already run.
    const Vantor::Program firstProgram (current.getName(), current);
    Vantor::ProgramBank newBank (toVantor (name), firstProgram, oldBank.getApplicationDescriptor());
    processor.upgradeProgramBank (newBank);
    newBank.setCurrentProgramIndex (0);

    if (! BankFiles::writeBankFile (banksFolder, newBank).ok)
        return Result::failed (folderProblem ("Error while saving the bank.", banksFolder));

    // An unsaved program moves to the new bank; only now, so a failed write loses nothing.
    if (current.isUnsaved())
        oldBank.removeCurrentProgram();

    banks.addBank (newBank, true);
    processor.getUndoRedoHandler().clear();
    return Result::changed();
}

//==================================================================================================
Result PresetLibrary::removeBank (const juce::String& bankName)
{
    if (removableBankName() != bankName)
        return Result::unchanged();

    Vantor::File file;
    const Vantor::Result named = BankFiles::getBankFile (banksFolder, toVantor (bankName), file);

    if (! named.ok)
        return Result::failed (named.message.toJuceString());

    // A file that is already gone counts as deleted.
    if (! file.deleteFile().ok)
        return Result::failed (folderProblem ("Error while deleting the bank.", banksFolder));

    Vantor::ProgramBankAggregator& banks = processor.getProgramBanks();
    const std::scoped_lock lock (processor.getProgramLock());
    const int index = banks.getCurrentBankIndex();
    processor.selectProgramBank (index >= 1 ? index - 1 : 1);
    banks.removeBank (index);
    return Result::changed();
}

//==================================================================================================
Result PresetLibrary::renameBank (const juce::String& oldName, const juce::String& name)
{
    if (name.isEmpty() || name.equalsIgnoreCase (oldName) || renamableBankName() != oldName)
        return Result::unchanged();

    Vantor::File oldFile;
    const Vantor::Result oldNamed = BankFiles::getBankFile (banksFolder, toVantor (oldName), oldFile);

    if (! oldNamed.ok)
        return Result::failed (oldNamed.message.toJuceString());

    Vantor::File newFile;
    const Vantor::Result newNamed = BankFiles::getBankFile (banksFolder, toVantor (name), newFile);

    if (! newNamed.ok)
        return Result::refused (newNamed.message.toJuceString());

    if (isBankNameTaken (name) || newFile.exists())
        return Result::refused (bankExistsMessage (name));

    const Result saveFailed = Result::failed (folderProblem ("Error while saving the bank.", banksFolder));

    const std::scoped_lock lock (processor.getProgramLock());
    Vantor::ProgramBank& bank = processor.getProgramBanks().getCurrentBank();

    // Work on a copy: the bank in memory changes only once the files are in place.
    Vantor::ProgramBank stored (bank);
    const Vantor::Program edited (bank.getCurrentProgram());

    if (! BankFiles::readStoredBank (banksFolder, processor, bank, stored).ok)
        return saveFailed;

    Vantor::ProgramBank renamed (stored);
    renamed.setName (toVantor (name));
    processor.upgradeProgramBank (renamed);
    renamed.setCurrentProgramIndex (0);

    if (! BankFiles::writeBankFile (banksFolder, renamed).ok)
        return saveFailed;

    if (! oldFile.deleteFile().ok)
    {
        // Only the file just written goes: left behind, it would load as a second copy of the bank.
        newFile.deleteFile();
        return saveFailed;
    }

    bank = stored;
    bank.setName (toVantor (name));

    // The edited program is current again, with its edits.
    const int index = bank.indexOfProgram (edited.getName());

    if (index >= 0)
    {
        bank.getProgram (index).copyValuesFrom (edited);
        bank.setCurrentProgramIndex (index);
    }
    else
    {
        bank.storeProgram (edited, true);

        if (edited.isModified())
            bank.getCurrentProgram().setModified();
    }

    return Result::changed();
}
