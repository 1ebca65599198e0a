/*
 * Carries banks between memory and their files for commands that rewrite a bank. makeUpdateCopy
 * starts from the bank in memory, readStoredBank lays the file's content over it, and the command
 * edits the resulting toWrite before writeBankFile puts it on disk. Reading and writing both
 * resolve the name first, so a refused name ends the work before the folder is touched. No lock is
 * taken here; the preset commands hold the program lock across these calls.
 */
#include "plugin/presets/BankFiles.h"

#include "plugin/processor/QVLZantheraKVAudioProcessor.h"

namespace BankFiles
{
    Vantor::Result getBankFile (const Vantor::File& banksFolder, const Vantor::String& bankName, Vantor::File& file)
    {
        return Vantor::ProgramBank::getBankFile (banksFolder, bankName, file);
    }

    Vantor::Result writeBankFile (const Vantor::File& banksFolder, const Vantor::ProgramBank& bank)
    {
        // Refuse the name before anything is created on disk.
        Vantor::File file;
        const Vantor::Result named = getBankFile (banksFolder, bank.getName(), file);

        if (! named.ok)
            return named;

        const Vantor::Result folder = banksFolder.createDirectory();

        if (! folder.ok)
            return folder;

        return bank.writeToFolder (banksFolder);
    }

    Vantor::Result readStoredBank (const Vantor::File& banksFolder, QVLZantheraKVAudioProcessor& processor,
                                   const Vantor::ProgramBank& current, Vantor::ProgramBank& target)
    {
        Vantor::File file;
        const Vantor::Result named = getBankFile (banksFolder, current.getName(), file);

        if (! named.ok)
            return named;

        if (! file.exists())
        {
            // The upgrade and the index change go into a copy, so the bank in memory keeps its
            // selection.
            Vantor::ProgramBank stored (current);
            processor.upgradeProgramBank (stored);
            stored.setCurrentProgramIndex (0);
            const Vantor::Result written = writeBankFile (banksFolder, stored);

            if (! written.ok)
                return written;
        }

        // What cannot be read or parsed leaves target as it was: the command goes on with the
        // bank as held in memory.
        target.readFromFile (file);
        return Vantor::Result::success();
    }

    Vantor::Result makeUpdateCopy (const Vantor::File& banksFolder, QVLZantheraKVAudioProcessor& processor,
                                   const Vantor::ProgramBank& current, Vantor::ProgramBank& stored, Vantor::ProgramBank& toWrite)
    {
        // An unreadable file leaves stored as it is, so it must hold the bank in memory
        // beforehand.
        stored = current;
        const Vantor::Result read = readStoredBank (banksFolder, processor, current, stored);

        // Filled even when the read failed: check the result before writing toWrite.
        toWrite = stored;
        toWrite.setCurrentProgramIndex (0);
        processor.upgradeProgramBank (toWrite);
        return read;
    }
}
