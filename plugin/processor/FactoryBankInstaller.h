#pragma once

#include "framework/core/File.h"
#include "framework/core/Result.h"
#include "framework/core/String.h"

#include <functional>
#include <mutex>

namespace Vantor
{
    /** The folder of the preset bank files: "${documents}/QVL/Zanthera/Brennick Solvane/Banks",
        the folder PluginProperties answers. Made on the first call (thread-safe) and kept until
        unload; the null File when the documents folder is not available. It need not exist. */
    const File& getProgramBanksFolder();

    /** Writes text into file unless something of that name exists, as a file or as a folder:
        only existence is looked at, so an existing file is never touched, whatever it holds.
        True when the file exists afterwards (createTextFileWithoutReplacing is ok). */
    bool writeTextFileIfMissing (const File& file, const String& text);

    /** Creates file with the bytes File::replaceWithText writes for text, never replacing
        anything. The bytes go to a temporary file beside it, are flushed to the disk and checked,
        and the temporary then takes the file's name only if that name is still free; so the file
        is either absent or whole, and a file that another process wrote meanwhile stays as it is.

        ok "OK" when written; ok "File already exists" when the name was taken meanwhile (left as
        it is); else the failure of the write or of the move. The temporary is removed in every
        case. The folder must exist. */
    Result createTextFileWithoutReplacing (const File& file, const String& text);

    /** Writes each factory bank (getFactoryBanks) into the banks folder when its file is missing,
        so that a user who deletes a factory bank gets it back and a user who edits one keeps the
        edits.

        One installer serves the process (getInstance); its lock serialises the installs of
        processors constructed at once on different threads. Processes are not serialised: two
        hosts installing at the same moment both write temporaries, and the one that comes second
        leaves the other's file in place. */
    class FactoryBankInstaller
    {
    public:
        /** How one factory file is written; writeTextFileIfMissing unless a test says otherwise. */
        using FileWriter = std::function<bool (const File& file, const String& text)>;

        explicit FactoryBankInstaller (const File& banksFolder, FileWriter writer = writeTextFileIfMissing);

        FactoryBankInstaller (const FactoryBankInstaller&) = delete;
        FactoryBankInstaller& operator= (const FactoryBankInstaller&) = delete;

        /** The installer of the banks folder of getProgramBanksFolder: made on first use
            (thread-safe), destroyed at unload. */
        static FactoryBankInstaller& getInstance();

        /** Under the lock: creates the banks folder with its parents when it is not a folder
            (failing: false, nothing written); then writes the factory files in order, stopping at
            the first that fails (the later ones are not attempted). True when every factory file
            exists afterwards. */
        bool install();

        const File& getBanksFolder() const noexcept { return banksFolder; }

    private:
        std::mutex lock;
        const File banksFolder;
        const FileWriter writer;
    };
}
