#pragma once

#include "framework/core/File.h"
#include "framework/core/Result.h"
#include "framework/model/ProgramBank.h"

class QVLZantheraKVAudioProcessor;

/** How the bank and preset commands (PresetLibrary) read and write bank files.

    Each bank lives in the file of its name in the banks folder (ProgramBank::getBankFile): a name
    that could lead out of the folder (a separator, "." or "..", an absolute path, a control
    character) has no file, and every command refuses to touch anything for it. Several plug-in
    instances may hold one bank, so a command reads the stored file right before it rewrites it.
    Writes replace a file in one step: a failed write leaves the old content whole and is
    reported, never taken for success. */
namespace BankFiles
{
    /** The file of the bank named bankName in banksFolder, or the failure saying why the name
        has none (file left null). */
    Vantor::Result getBankFile (const Vantor::File& banksFolder, const Vantor::String& bankName, Vantor::File& file);

    /** Writes bank's JSON text to the file of its name, creating the banks folder when missing.
        The result is the true outcome: on failure an existing file keeps its old content. */
    Vantor::Result writeBankFile (const Vantor::File& banksFolder, const Vantor::ProgramBank& bank);

    /** Loads what is stored for the bank named like current into target. A missing file is first
        written from current (stamped by the processor's upgrade); a file that cannot be read or
        parsed leaves target as it is. Fails only when the name has no file or the re-creation
        fails; target is then untouched. */
    Vantor::Result readStoredBank (const Vantor::File& banksFolder, QVLZantheraKVAudioProcessor& processor,
                                   const Vantor::ProgramBank& current, Vantor::ProgramBank& target);

    /** What a preset command starts from: stored is the current bank as stored (readStoredBank
        into a copy of current), toWrite a copy of it with current program 0, stamped by the
        processor. The result is readStoredBank's. */
    Vantor::Result makeUpdateCopy (const Vantor::File& banksFolder, QVLZantheraKVAudioProcessor& processor,
                                   const Vantor::ProgramBank& current, Vantor::ProgramBank& stored, Vantor::ProgramBank& toWrite);
}
