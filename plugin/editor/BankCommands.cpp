// The bank commands of the editor: create, remove and rename a bank.

#include "plugin/editor/BankFiles.h"
#include "plugin/editor/FileCommandTexts.h"
#include "plugin/editor/QVLZantheraKVAudioProcessorEditor.h"
#include "plugin/processor/QVLZantheraKVAudioProcessor.h"

#include <mutex>

using Editor = QVLZantheraKVAudioProcessorEditor;

using namespace FileCommandTexts;

namespace
{
    juce::String bankExistsMessage (const juce::String& name)
    {
        return "A Bank named '" + name + "' already exists, please remove it and try again or choose another name.";
    }
}

//==================================================================================================
std::optional<juce::String> Editor::askForName (const DialogDescription& question)
{
    const auto answer = runDialog (question);

    // Cancelling gives nullopt, while a name made only of blanks gives an empty string, so callers
    // can tell the two apart: createBank reports the empty name, renameBank ends quietly.
    if (! answer || answer->result == 0)
        return std::nullopt;

    // Only the blank (code 32) is trimmed; tabs stay.
    return answer->text.trimCharactersAtStart (" ").trimCharactersAtEnd (" ");
}

// Takes the program lock itself; createBank and renameBank call it before they enter their own
// locked block.
bool Editor::isBankNameTaken (const juce::String& name) const
{
    const std::scoped_lock lock (processor->getProgramLock());
    return processor->getProgramBanks().containsBank (toVantor (name));
}

bool Editor::isCurrentProgramUnsaved() const
{
    const std::scoped_lock lock (processor->getProgramLock());
    const Vantor::Program* const program = currentProgramOf (processor->getProgramBanks());
    // With no current program there is nothing to lose, so null counts as not unsaved.
    return program != nullptr && program->isUnsaved();
}

//==================================================================================================
void Editor::createBank()
{
    // The name passes all its checks first, and each dialog runs outside the program lock, so the
    // lock is not held while the user thinks. Only then is the bank built, written and added, in
    // one locked block.
    const auto typed = askForName (DialogDescription::textQuestion ("Create new Bank", "Enter the new Bank name:", "BankName", "My Bank"));

    if (! typed)
        return;

    const juce::String& name = *typed;

    if (name.isEmpty())
    {
        runDialog (inputError ("Bank name cannot be empty."));
        return;
    }

    Vantor::File file;
    // Turns the name into its file in the banks folder, or says why it cannot. The file is needed
    // for the exists check below.
    const Vantor::Result named = BankFiles::getBankFile (banksFolder, toVantor (name), file);

    if (! named.ok)
    {
        runDialog (inputError (named.message.toJuceString()));
        return;
    }

    Vantor::ProgramBankAggregator& banks = processor->getProgramBanks();

    // A file of that name that no bank here was loaded from (another instance's new bank, a stray
    // file) is never written over.
    if (isBankNameTaken (name) || file.exists())
    {
        runDialog (inputError (bankExistsMessage (name)));
        return;
    }

    bool written = false;
    {
        const std::scoped_lock lock (processor->getProgramLock());
        Vantor::ProgramBank& oldBank = banks.getCurrentBank();
        const Vantor::Program& current = oldBank.getCurrentProgram();

        // The bank's one program carries the values the units already run.
        const Vantor::Program firstProgram (current.getName(), current);
        // firstProgram is a copy, not a reference like current, so the new bank does not depend on
        // the program that the old bank may give up below.
        Vantor::ProgramBank newBank (toVantor (name), firstProgram, oldBank.getApplicationDescriptor());
        processor->upgradeProgramBank (newBank);
        newBank.setCurrentProgramIndex (0);

        // The file comes before any change in memory. If the write fails, the old bank is still
        // current with its program, and the error is shown after the lock is released.
        written = BankFiles::writeBankFile (banksFolder, newBank).ok;

        if (written)
        {
            // An unsaved program moves to the new bank; only now, so a failed write loses nothing.
            if (current.isUnsaved())
                oldBank.removeCurrentProgram();

            banks.addBank (newBank, true);
            // Earlier undo steps were recorded before the new bank became current, so they are
            // dropped under the same lock as the switch.
            processor->getUndoRedoHandler().clear();
        }
    }

    if (! written)
    {
        runDialog (fileError (folderProblem ("Error while saving the bank.", banksFolder)));
        return;
    }

    refreshBankAndPresetLists();
}

//==================================================================================================
void Editor::removeBank()
{
    Vantor::ProgramBankAggregator& banks = processor->getProgramBanks();
    juce::String bankName;
    {
        const std::scoped_lock lock (processor->getProgramLock());

        // Read-only banks stay, and so does the last one: there would be no bank to select.
        if (banks.getNumBanks() < 2 || banks.getCurrentBank().isReadOnly())
            return;

        // Copied under the lock, because the dialogs below run without it.
        bankName = banks.getCurrentBank().getName().toJuceString();
    }

    const auto answer = runDialog (DialogDescription::confirmation ("Remove bank", "Are you sure to delete '" + bankName + "'?",
                                                                    juce::MessageBoxIconType::QuestionIcon));

    // A dialog closed without an answer and a result other than 1 both keep the bank.
    if (! answer || answer->result != 1)
        return;

    // Asked only once the removal is confirmed, since only then would the unsaved program be lost.
    if (isCurrentProgramUnsaved())
    {
        const auto discard = runDialog (DialogDescription::confirmation ("Warning",
                                            "Current preset is not saved and will be discarded, do you wish to continue?",
                                            juce::MessageBoxIconType::WarningIcon));

        if (! discard || discard->result == 0)
            return;
    }

    Vantor::File file;
    const Vantor::Result named = BankFiles::getBankFile (banksFolder, toVantor (bankName), file);

    if (! named.ok)
    {
        runDialog (fileError (named.message.toJuceString()));
        return;
    }

    // A file that is already gone counts as deleted.
    if (! file.deleteFile().ok)
    {
        // Stopping here leaves the bank in memory, in step with the file that could not be
        // deleted.
        runDialog (fileError (folderProblem ("Error while deleting the bank.", banksFolder)));
        return;
    }

    {
        const std::scoped_lock lock (processor->getProgramLock());
        const int index = banks.getCurrentBankIndex();
        // Selects a neighbour while index still counts the old list, and only then removes the
        // bank: index 2 selects 1, and index 0 has no bank before it, so it selects 1 as well.
        // This relies on the check above for at least two banks.
        processor->selectProgramBank (index >= 1 ? index - 1 : 1);
        banks.removeBank (index);
    }

    refreshBankAndPresetLists();
}

//==================================================================================================
void Editor::renameBank()
{
    Vantor::ProgramBankAggregator& banks = processor->getProgramBanks();
    juce::String oldName;
    {
        const std::scoped_lock lock (processor->getProgramLock());

        if (banks.getCurrentBank().isReadOnly())
            return;

        oldName = banks.getCurrentBank().getName().toJuceString();
    }

    const auto typed = askForName (DialogDescription::textQuestion ("Edit bank name", "Enter the new bank name:", "BankName", oldName));

    if (! typed)
        return;

    const juce::String& name = *typed;

    // The comparison ignores case, so changing 'My Bank' to 'my bank' counts as no change.
    if (name.isEmpty() || name.equalsIgnoreCase (oldName))
        return;

    Vantor::File oldFile;
    const Vantor::Result oldNamed = BankFiles::getBankFile (banksFolder, toVantor (oldName), oldFile);

    if (! oldNamed.ok)
    {
        // The old name was not typed here, so a problem with it is shown as a file error, while a
        // bad new name below is an input error.
        runDialog (fileError (oldNamed.message.toJuceString()));
        return;
    }

    Vantor::File newFile;
    const Vantor::Result newNamed = BankFiles::getBankFile (banksFolder, toVantor (name), newFile);

    if (! newNamed.ok)
    {
        runDialog (inputError (newNamed.message.toJuceString()));
        return;
    }

    if (isBankNameTaken (name) || newFile.exists())
    {
        runDialog (inputError (bankExistsMessage (name)));
        return;
    }

    bool saved = false;
    {
        const std::scoped_lock lock (processor->getProgramLock());
        Vantor::ProgramBank& bank = banks.getCurrentBank();

        // Work on a copy: the bank in memory changes only once the files are in place.
        Vantor::ProgramBank stored (bank);
        // Copied first, because assigning stored to bank below replaces the programs in memory,
        // the edited one included.
        const Vantor::Program edited (bank.getCurrentProgram());

        if (BankFiles::readStoredBank (banksFolder, *processor, bank, stored).ok)
        {
            // Two copies with two jobs: renamed is upgraded and written to disk, while stored
            // becomes the bank in memory.
            Vantor::ProgramBank renamed (stored);
            renamed.setName (toVantor (name));
            processor->upgradeProgramBank (renamed);
            renamed.setCurrentProgramIndex (0);

            if (BankFiles::writeBankFile (banksFolder, renamed).ok)
            {
                // The old file is deleted only after the new one is written, so the bank is not
                // left without a file. If the delete fails, the new file is taken back and the
                // rename counts as failed.
                if (oldFile.deleteFile().ok)
                    saved = true;
                else
                    newFile.deleteFile();    // only the file just written
            }
        }

        if (saved)
        {
            // Assigns into the object the aggregator already holds, so it stays the current bank
            // and only its content changes. The name is set afterwards because stored itself was
            // not renamed.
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
                // The stored bank has no program of this name, so the edited one is added instead
                // of updated. Its modified mark is then set again if it had one.
                bank.storeProgram (edited, true);

                if (edited.isModified())
                    bank.getCurrentProgram().setModified();
            }
        }
    }

    if (! saved)
    {
        // One message covers a failed read, write or delete, and in each case the bank in memory
        // is unchanged.
        runDialog (fileError (folderProblem ("Error while saving the bank.", banksFolder)));
        return;
    }

    refreshBankAndPresetLists();
}
