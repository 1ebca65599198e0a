// The preset commands that rewrite the current bank's file: create, rename, remove and save a
// preset. Each works on the file's present content (another instance may have written it since
// this one loaded the bank) and changes the programs in memory only once the file is written.
// The program lock is held from the update copy to the last change in memory, never while a
// dialog runs.

#include "plugin/editor/BankFiles.h"
#include "plugin/editor/FileCommandTexts.h"
#include "plugin/editor/QVLZantheraKVAudioProcessorEditor.h"
#include "plugin/processor/QVLZantheraKVAudioProcessor.h"

#include <mutex>
#include <optional>

using Editor = QVLZantheraKVAudioProcessorEditor;

using namespace FileCommandTexts;

namespace
{
    /** What a command has to show instead of going on; nothing when it succeeded. */
    using Problem = std::optional<DialogDescription>;

    const char* const savingFailed = "Error while saving the preset.";
    const char* const removingFailed = "Error while removing the preset.";

    juce::String presetExistsMessage (const juce::String& name)
    {
        return "A Preset named '" + name + "' already exists, please remove it and try again or choose another name.";
    }

    DialogDescription storedByAnotherInstance()
    {
        return fileError ("A preset with the same name has already been stored by another instance, please choose another name.");
    }

    /** The update copy of the current bank (BankFiles::makeUpdateCopy): stored is the bank as its
        file holds it, toWrite what the command will write. A bank without a file of its own, or
        whose missing file cannot be written again, gives the problem to show. */
    Problem readForUpdate (const Vantor::File& banksFolder, QVLZantheraKVAudioProcessor& processor,
                           const Vantor::ProgramBank& bank, Vantor::ProgramBank& stored, Vantor::ProgramBank& toWrite,
                           const char* failure)
    {
        Vantor::File file;
        const Vantor::Result named = BankFiles::getBankFile (banksFolder, bank.getName(), file);

        if (! named.ok)
            return fileError (named.message.toJuceString());

        if (! BankFiles::makeUpdateCopy (banksFolder, processor, bank, stored, toWrite).ok)
            return fileError (folderProblem (failure, banksFolder));

        return std::nullopt;
    }

    Problem writeUpdate (const Vantor::File& banksFolder, const Vantor::ProgramBank& toWrite, const char* failure)
    {
        if (BankFiles::writeBankFile (banksFolder, toWrite).ok)
            return std::nullopt;

        return fileError (folderProblem (failure, banksFolder));
    }

    /** Shows the problem, or refills the lists after a success. */
    void conclude (Editor& editor, const Problem& problem)
    {
        if (problem)
            editor.runDialog (*problem);
        else
            editor.refreshBankAndPresetLists();
    }
}

//==================================================================================================
void Editor::createPreset()
{
    const auto typed = askForName (DialogDescription::textQuestion ("Create preset", "Enter the new preset name:", "PresetName", "New Preset"));

    if (! typed)
        return;

    const juce::String& name = *typed;

    if (name.isEmpty())
    {
        runDialog (inputError ("Preset name cannot be empty."));
        return;
    }

    Problem problem;
    {
        const std::scoped_lock lock (processor->getProgramLock());
        // The host's latest edits belong to the program the new preset is made from.
        processor->takeUpPendingParameterChanges();

        Vantor::Program* const current = currentProgramOf (processor->getProgramBanks());

        if (current == nullptr)
            return;

        Vantor::ProgramBank& bank = processor->getProgramBanks().getCurrentBank();

        problem = [&]() -> Problem
        {
            if (bank.containsProgram (toVantor (name)))
                return inputError (presetExistsMessage (name));

            Vantor::ProgramBank stored (bank), toWrite (bank);

            if (auto unreadable = readForUpdate (banksFolder, *processor, bank, stored, toWrite, savingFailed))
                return unreadable;

            // The new preset carries the values the units run now.
            const Vantor::Program created (toVantor (name), *current);

            if (toWrite.containsProgram (created.getName()))
                return storedByAnotherInstance();

            toWrite.storeProgram (created, false);

            if (auto failed = writeUpdate (banksFolder, toWrite, savingFailed))
                return failed;

            // The edits now belong to the new preset; the program they were made on goes back to
            // what it stores. The units already run the new preset's values.
            current->revertToStoredValues (true);
            bank.storeProgram (created, true);
            processor->getUndoRedoHandler().clear();
            return std::nullopt;
        }();
    }

    conclude (*this, problem);
}

//==================================================================================================
void Editor::renamePreset()
{
    juce::String oldName;
    {
        const std::scoped_lock lock (processor->getProgramLock());
        const Vantor::Program* const program = currentProgramOf (processor->getProgramBanks());

        if (program == nullptr || program->isReadOnly())
            return;

        oldName = program->getName().toJuceString();
    }

    const auto typed = askForName (DialogDescription::textQuestion ("Edit preset name", "Enter the new preset name:", "PresetName", oldName));

    if (! typed)
        return;

    const juce::String& name = *typed;

    if (name.isEmpty() || name.equalsIgnoreCase (oldName))
        return;

    Problem problem;
    {
        const std::scoped_lock lock (processor->getProgramLock());
        processor->takeUpPendingParameterChanges();

        Vantor::Program* const program = currentProgramOf (processor->getProgramBanks());

        if (program == nullptr || program->isReadOnly())
            return;

        Vantor::ProgramBank& bank = processor->getProgramBanks().getCurrentBank();
        const Vantor::String newName = toVantor (name);

        problem = [&]() -> Problem
        {
            if (bank.containsProgram (newName))
                return inputError (presetExistsMessage (name));

            Vantor::ProgramBank stored (bank), toWrite (bank);

            if (auto unreadable = readForUpdate (banksFolder, *processor, bank, stored, toWrite, savingFailed))
                return unreadable;

            // A name another instance stored meanwhile would stand twice in the file, and a later
            // save (which finds the first of them) would write over that instance's preset.
            if (toWrite.containsProgram (newName))
                return storedByAnotherInstance();

            const int index = toWrite.indexOfProgram (program->getName());

            if (index >= 0)
                toWrite.getProgram (index).setName (newName);    // its stored values stay as they are
            else
                toWrite.storeProgram (Vantor::Program (newName, *program), false);

            if (auto failed = writeUpdate (banksFolder, toWrite, savingFailed))
                return failed;

            program->setName (newName);
            // The program is in the file now: leaving it drops nothing that needs a question.
            program->setUnsaved (false);
            return std::nullopt;
        }();
    }

    conclude (*this, problem);
}

//==================================================================================================
void Editor::removePreset()
{
    // A bank keeps one program at least: there would be nothing to select.
    const auto removable = [this]() -> Vantor::Program*
    {
        Vantor::Program* const program = currentProgramOf (processor->getProgramBanks());

        if (program == nullptr || program->isReadOnly() || processor->getProgramBanks().getCurrentBank().getNumPrograms() < 2)
            return nullptr;

        return program;
    };

    juce::String programName;
    {
        const std::scoped_lock lock (processor->getProgramLock());
        const Vantor::Program* const program = removable();

        if (program == nullptr)
            return;

        programName = program->getName().toJuceString();
    }

    const auto answer = runDialog (DialogDescription::confirmation ("Remove preset", "Are you sure to delete '" + programName + "'?",
                                                                    juce::MessageBoxIconType::QuestionIcon));

    if (! answer || answer->result == 0)
        return;

    Problem problem;
    {
        const std::scoped_lock lock (processor->getProgramLock());
        processor->takeUpPendingParameterChanges();

        const Vantor::Program* const program = removable();

        if (program == nullptr)
            return;

        Vantor::ProgramBank& bank = processor->getProgramBanks().getCurrentBank();

        problem = [&]() -> Problem
        {
            Vantor::ProgramBank stored (bank), toWrite (bank);

            if (auto unreadable = readForUpdate (banksFolder, *processor, bank, stored, toWrite, removingFailed))
                return unreadable;

            const int storedIndex = stored.indexOfProgram (program->getName());

            // A program in no file (an unsaved one) leaves the file as it is.
            if (storedIndex >= 0)
            {
                // A bank read back without programs would have no current program at all: this
                // happens when the file holds only this program (another instance removed the
                // others, or the rest of the bank in memory is unsaved).
                if (stored.getNumPrograms() < 2)
                    return inputError ("A bank must keep at least one preset.");

                // The file names the program before the removed one, or the new first one.
                toWrite.setCurrentProgramIndex (storedIndex >= 1 ? storedIndex - 1 : 1);
                toWrite.removeProgram (storedIndex);

                if (auto failed = writeUpdate (banksFolder, toWrite, removingFailed))
                    return failed;
            }

            // The neighbour becomes current and plays (the undo history goes with the old
            // program); the removal keeps it current.
            const int index = bank.getCurrentProgramIndex();
            processor->selectProgram (index >= 1 ? index - 1 : 1, false);
            bank.removeProgram (index);
            return std::nullopt;
        }();
    }

    conclude (*this, problem);
}

//==================================================================================================
void Editor::savePreset()
{
    Problem problem;
    {
        const std::scoped_lock lock (processor->getProgramLock());
        // The host's latest edits are part of what is saved.
        processor->takeUpPendingParameterChanges();

        Vantor::Program* const current = currentProgramOf (processor->getProgramBanks());

        if (current == nullptr || current->isReadOnly())
            return;

        const Vantor::ProgramBank& bank = processor->getProgramBanks().getCurrentBank();

        problem = [&]() -> Problem
        {
            Vantor::ProgramBank stored (bank), toWrite (bank);

            if (auto unreadable = readForUpdate (banksFolder, *processor, bank, stored, toWrite, savingFailed))
                return unreadable;

            // Programs other instances stored stay in the file as they are; this one's values
            // replace its stored ones, or it is added when the file does not hold it.
            const int index = toWrite.indexOfProgram (current->getName());

            if (index >= 0)
                toWrite.getProgram (index).copyValuesFrom (*current);
            else
                toWrite.storeProgram (*current, false);

            if (auto failed = writeUpdate (banksFolder, toWrite, savingFailed))
                return failed;

            current->storeValues();
            current->setUnsaved (false);
            return std::nullopt;
        }();
    }

    conclude (*this, problem);
}
