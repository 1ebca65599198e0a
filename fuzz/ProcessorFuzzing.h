#pragma once

// Set-up shared by the processor's fuzzers: a private special-folder root (so the banks folder and
// every other file the processor touches live in a temporary directory), and the seed writer.

#include "fuzz/ProcessorInputChecks.h"

#include "framework/core/File.h"
#include "plugin/processor/FactoryBankInstaller.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <stdlib.h>

namespace ProcessorFuzzing
{
    inline void require (const char* failure)
    {
        if (failure != nullptr)
        {
            std::fprintf (stderr, "processor check failed: %s\n", failure);
            __builtin_trap();
        }
    }

    /** Points every special folder at a fresh temporary directory; returns it. */
    inline std::filesystem::path useTemporarySpecialFolders()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "vantor-fuzz-XXXXXX").string();

        if (mkdtemp (pattern.data()) == nullptr)
            std::abort();

        setenv ("VANTOR_SPECIAL_FOLDER_ROOT", pattern.c_str(), 1);
        return pattern;
    }

    inline void writeFile (const std::filesystem::path& path, const std::string& bytes)
    {
        std::ofstream out (path, std::ios::binary | std::ios::trunc);
        out.write (bytes.data(), static_cast<std::streamsize> (bytes.size()));
    }

    /** The factory bank files (kind "bank") or the state block of every factory program and of
        the default program (kind "state"), written into folder. */
    inline void writeSeeds (const std::string& kind, const std::filesystem::path& folder)
    {
        ProcessorInputChecks::Processor processor; // installs the factory banks

        if (kind == "bank")
        {
            const std::filesystem::path banks = Vantor::getProgramBanksFolder().getFullPathName().toByteString();

            for (const auto& entry : std::filesystem::directory_iterator (banks))
                std::filesystem::copy_file (entry.path(), folder / entry.path().filename(),
                                            std::filesystem::copy_options::overwrite_existing);
            return;
        }

        const auto& banks = processor.getProgramBanks();
        int number = 0;

        for (Vantor::int32 b = 0; b < banks.getNumBanks(); ++b)
            for (Vantor::int32 p = 0; p < banks.getBank (b).getNumPrograms(); ++p)
                writeFile (folder / ("program-" + std::to_string (number++) + ".state"),
                           ProcessorInputChecks::stateBlockOf (banks.getBank (b).getProgram (p)));

        writeFile (folder / "default.state",
                   ProcessorInputChecks::stateBlockOf (ProcessorInputChecks::Processor::makeDefaultProgram()));
    }

    /** With VANTOR_FUZZ_WRITE_SEEDS set to a folder: writes the seeds of kind there and ends the
        process. The seeds come from the build, so they never go stale. */
    inline void writeSeedsIfAsked (const char* kind)
    {
        const char* folder = std::getenv ("VANTOR_FUZZ_WRITE_SEEDS");

        if (folder == nullptr)
            return;

        std::filesystem::create_directories (folder);
        writeSeeds (kind, folder);
        std::exit (0);
    }
}
