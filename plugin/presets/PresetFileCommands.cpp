// The preset commands that rewrite the current bank's file: create, rename, remove and save a
// preset. Each works on the file's present content (another instance may have written it since
// this one loaded the bank) and changes the programs in memory only once the file is written.
// The program lock is held from the update copy to the last change in memory.

#include "plugin/presets/BankFiles.h"
#include "plugin/presets/PresetLibrary.h"
#include "plugin/processor/QVLZantheraKVAudioProcessor.h"

#include <mutex>
#include <optional>

namespace
{
    using Result = PresetCommandResult;

    /** What a command has to report instead of going on; nothing while it may go on. */
    using Problem = std::optional<Result>;

    const char* const savingFailed = "Error while saving the preset.";
    const char* const removingFailed = "Error while removing the preset.";

    Vantor::String toVantor (const juce::String& text) { return Vantor::String (text.toRawUTF8()); }

    Result presetExists (const juce::String& name)
    {
        return Result::refused ("A Preset named '" + name + "' already exists, please remove it and try again or choose another name.");
    }

    Result storedByAnotherInstance()
    {
        return Result::failed ("A preset with the same name has already been stored by another instance, please choose another name.");
    }

    /** The update copy of the current bank (BankFiles::makeUpdateCopy): stored is the bank as its
        file holds it, toWrite what the command will write. A bank without a file of its own, or
        whose missing file cannot be written again, gives the failure to report. */
    Problem readForUpdate (const Vantor::File& banksFolder, QVLZantheraKVAudioProcessor& processor,
                           const Vantor::ProgramBank& bank, Vantor::ProgramBank& stored, Vantor::ProgramBank& toWrite,
                           const char* failure)
    {
        Vantor::File file;
        const Vantor::Result named = BankFiles::getBankFile (banksFolder, bank.getName(), file);

        if (! named.ok)
            return Result::failed (named.message.toJuceString());

        if (! BankFiles::makeUpdateCopy (banksFolder, processor, bank, stored, toWrite).ok)
            return Result::failed (PresetLibrary::folderProblem (failure, banksFolder));

        return std::nullopt;
    }

    Problem writeUpdate (const Vantor::File& banksFolder, const Vantor::ProgramBank& toWrite, const char* failure)
    {
        if (BankFiles::writeBankFile (banksFolder, toWrite).ok)
            return std::nullopt;

        return Result::failed (PresetLibrary::folderProblem (failure, banksFolder));
    }
}

//==================================================================================================
Vantor::Program* PresetLibrary::writableProgram (bool atLeastTwo) const
{
    Vantor::Program* const program = currentProgramOf (processor.getProgramBanks());

    // A bank keeps one program at least: there would be nothing to select.
    if (program == nullptr || program->isReadOnly()
        || (atLeastTwo && processor.getProgramBanks().getCurrentBank().getNumPrograms() < 2))
        return nullptr;

    return program;
}

std::optional<juce::String> PresetLibrary::renamableProgramName() const
{
    const std::scoped_lock lock (processor.getProgramLock());
    const Vantor::Program* const program = writableProgram (false);
    return program != nullptr ? std::optional (program->getName().toJuceString()) : std::nullopt;
}

std::optional<juce::String> PresetLibrary::removableProgramName() const
{
    const std::scoped_lock lock (processor.getProgramLock());
    const Vantor::Program* const program = writableProgram (true);
    return program != nullptr ? std::optional (program->getName().toJuceString()) : std::nullopt;
}

//==================================================================================================
Result PresetLibrary::createPreset (const juce::String& name)
{
    if (name.isEmpty())
        return Result::refused ("Preset name cannot be empty.");

    const std::scoped_lock lock (processor.getProgramLock());
    // The host's latest edits belong to the program the new preset is made from.
    processor.takeUpPendingParameterChanges();

    Vantor::Program* const current = currentProgramOf (processor.getProgramBanks());

    if (current == nullptr)
        return Result::unchanged();

    Vantor::ProgramBank& bank = processor.getProgramBanks().getCurrentBank();

    if (bank.containsProgram (toVantor (name)))
        return presetExists (name);

    Vantor::ProgramBank stored (bank), toWrite (bank);

    if (auto unreadable = readForUpdate (banksFolder, processor, bank, stored, toWrite, savingFailed))
        return *unreadable;

    // The new preset carries the values the units run now.
    const Vantor::Program created (toVantor (name), *current);

    if (toWrite.containsProgram (created.getName()))
        return storedByAnotherInstance();

    toWrite.storeProgram (created, false);

    if (auto failed = writeUpdate (banksFolder, toWrite, savingFailed))
        return *failed;

    // The edits now belong to the new preset; the program they were made on goes back to what it
    // stores. The units already run the new preset's values.
    current->revertToStoredValues (true);
    bank.storeProgram (created, true);
    processor.getUndoRedoHandler().clear();
    return Result::changed();
}

//==================================================================================================
Result PresetLibrary::renamePreset (const juce::String& oldName, const juce::String& name)
{
    if (name.isEmpty() || name.equalsIgnoreCase (oldName))
        return Result::unchanged();

    const std::scoped_lock lock (processor.getProgramLock());
    processor.takeUpPendingParameterChanges();

    Vantor::Program* const program = writableProgram (false);

    if (program == nullptr || program->getName().toJuceString() != oldName)
        return Result::unchanged();

    Vantor::ProgramBank& bank = processor.getProgramBanks().getCurrentBank();
    const Vantor::String newName = toVantor (name);

    if (bank.containsProgram (newName))
        return presetExists (name);

    Vantor::ProgramBank stored (bank), toWrite (bank);

    if (auto unreadable = readForUpdate (banksFolder, processor, bank, stored, toWrite, savingFailed))
        return *unreadable;

    // A name another instance stored meanwhile would stand twice in the file, and a later save
    // (which finds the first of them) would write over that instance's preset.
    if (toWrite.containsProgram (newName))
        return storedByAnotherInstance();

    const int index = toWrite.indexOfProgram (program->getName());

    if (index >= 0)
        toWrite.getProgram (index).setName (newName);    // its stored values stay as they are
    else
        toWrite.storeProgram (Vantor::Program (newName, *program), false);

    if (auto failed = writeUpdate (banksFolder, toWrite, savingFailed))
        return *failed;

    program->setName (newName);
    // The program is in the file now: leaving it drops nothing that needs a question.
    program->setUnsaved (false);
    return Result::changed();
}

//==================================================================================================
Result PresetLibrary::removePreset()
{
    const std::scoped_lock lock (processor.getProgramLock());
    processor.takeUpPendingParameterChanges();

    const Vantor::Program* const program = writableProgram (true);

    if (program == nullptr)
        return Result::unchanged();

    Vantor::ProgramBank& bank = processor.getProgramBanks().getCurrentBank();
    Vantor::ProgramBank stored (bank), toWrite (bank);

    if (auto unreadable = readForUpdate (banksFolder, processor, bank, stored, toWrite, removingFailed))
        return *unreadable;

    const int storedIndex = stored.indexOfProgram (program->getName());

    // A program in no file (an unsaved one) leaves the file as it is.
    if (storedIndex >= 0)
    {
        // A bank read back without programs would have no current program at all: this happens
        // when the file holds only this program (another instance removed the others, or the rest
        // of the bank in memory is unsaved).
        if (stored.getNumPrograms() < 2)
            return Result::refused ("A bank must keep at least one preset.");

        // The file names the program before the removed one, or the new first one.
        toWrite.setCurrentProgramIndex (storedIndex >= 1 ? storedIndex - 1 : 1);
        toWrite.removeProgram (storedIndex);

        if (auto failed = writeUpdate (banksFolder, toWrite, removingFailed))
            return *failed;
    }

    // The neighbour becomes current and plays (the undo history goes with the old program); the
    // removal keeps it current.
    const int index = bank.getCurrentProgramIndex();
    processor.selectProgram (index >= 1 ? index - 1 : 1, false);
    bank.removeProgram (index);
    return Result::changed();
}

//==================================================================================================
Result PresetLibrary::savePreset()
{
    const std::scoped_lock lock (processor.getProgramLock());
    // The host's latest edits are part of what is saved.
    processor.takeUpPendingParameterChanges();

    Vantor::Program* const current = writableProgram (false);

    if (current == nullptr)
        return Result::unchanged();

    const Vantor::ProgramBank& bank = processor.getProgramBanks().getCurrentBank();
    Vantor::ProgramBank stored (bank), toWrite (bank);

    if (auto unreadable = readForUpdate (banksFolder, processor, bank, stored, toWrite, savingFailed))
        return *unreadable;

    // Programs other instances stored stay in the file as they are; this one's values replace its
    // stored ones, or it is added when the file does not hold it.
    const int index = toWrite.indexOfProgram (current->getName());

    if (index >= 0)
        toWrite.getProgram (index).copyValuesFrom (*current);
    else
        toWrite.storeProgram (*current, false);

    if (auto failed = writeUpdate (banksFolder, toWrite, savingFailed))
        return *failed;

    current->storeValues();
    current->setUnsaved (false);
    return Result::changed();
}
