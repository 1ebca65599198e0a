#include "plugin/processor/FactoryBankInstaller.h"

#include "framework/core/Platform.h"
#include "framework/model/PluginProperties.h"
#include "plugin/processor/FactoryBanks.h"

#include <atomic>
#include <cerrno>
#include <utility>

namespace Vantor
{
    const File& getProgramBanksFolder()
    {
        static const File folder = PluginProperties::getInstance().getBanksFolder();
        return folder;
    }

    bool writeTextFileIfMissing (const File& file, const String& text)
    {
        if (file.exists())
            return true;

        return createTextFileWithoutReplacing (file, text).ok;
    }

    Result createTextFileWithoutReplacing (const File& file, const String& text)
    {
        if (file.getFullPathName().isNull())
            return Result::failure (File::noPathMessage);

        // A hidden sibling whose name no other writer uses: the process number tells processes
        // apart and the counter the writes of one process. Its extension is not the bank
        // extension, so a folder scan never takes it for a bank.
        static std::atomic<uint32> counter { 0 };
        const String temporaryName = String (".") + file.getFileName() + ".install-"
                                   + String (Platform::getProcessId()) + "-" + String ((int) counter.fetch_add (1));
        const File temporary = file.getParentDirectory().getChildFile (temporaryName);

        const Result written = temporary.replaceWithText (text);

        if (! written.ok)
        {
            temporary.deleteFile();
            return written;
        }

        const int error = Platform::renamePathWithoutReplacing (temporary.getFullPathName().toUTF8(),
                                                                 file.getFullPathName().toUTF8());

        if (error == 0)
            return Result::success();

        temporary.deleteFile();

        if (error == EEXIST)
            return Result (true, "File already exists");

        return Platform::errorResult (error);
    }

    //==============================================================================
    FactoryBankInstaller::FactoryBankInstaller (const File& folder, FileWriter fileWriter)
        : banksFolder (folder), writer (std::move (fileWriter))
    {
    }

    FactoryBankInstaller& FactoryBankInstaller::getInstance()
    {
        static FactoryBankInstaller installer (getProgramBanksFolder());
        return installer;
    }

    bool FactoryBankInstaller::install()
    {
        const std::lock_guard<std::mutex> guard (lock);

        // The editor writes its bank files into this folder and relies on it being there.
        if (! banksFolder.isDirectory() && ! banksFolder.createDirectory().ok)
            return false;

        for (const FactoryBank& bank : getFactoryBanks())
            if (! writer (banksFolder.getChildFile (bank.fileName), bank.getText()))
                return false;

        return true;
    }
}
