// The processor's fuzzer findings replayed on every build, with the checks the fuzzers make
// (fuzz/ProcessorInputChecks.h): kept in fuzz/regressions/state and fuzz/regressions/bankfile.
// The factory bank files and the states of the factory programs go through the same checks.

#include "fuzz/ProcessorInputChecks.h"

#include "plugin/processor/FactoryBankInstaller.h"
#include "tests/framework/core/SpecialFolderRoot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
    namespace fs = std::filesystem;
    using namespace ProcessorInputChecks;

    // The file is read in binary mode so that no byte is translated. A file that can't be opened
    // gives an empty string, which then goes through the checks as an empty input.
    std::string readBytes (const fs::path& path)
    {
        std::ifstream in (path, std::ios::binary);
        return { std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>() };
    }

    // Lists regular files only and does not descend into subfolders. A folder that does not exist
    // gives an empty list, so a replay loop over it simply runs zero times. The order is whatever
    // the directory iterator delivers.
    std::vector<fs::path> filesOf (const fs::path& folder)
    {
        std::vector<fs::path> files;
        if (fs::is_directory (folder))
            for (const auto& entry : fs::directory_iterator (folder))
                if (entry.is_regular_file())
                    files.push_back (entry.path());
        return files;
    }

    // The pointer is valid only while the string lives and is not changed, which is why the
    // callers keep the bytes in a named local.
    const std::uint8_t* bytesOf (const std::string& s) { return reinterpret_cast<const std::uint8_t*> (s.data()); }
}

TEST (ProcessorInputReplay, StateFindingsAndFactoryStatesPassTheChecks)
{
    auto processor = makePreparedProcessor();

    for (const auto& path : filesOf (fs::path (VANTOR_SOURCE_DIR) / "fuzz/regressions/state"))
    {
        const std::string bytes = readBytes (path);
        const char* failure = checkStateInput (*processor, bytesOf (bytes), bytes.size());
        // The message is streamed only when the comparison fails, so failure is not null where it
        // is printed.
        EXPECT_EQ (failure, nullptr) << path << ": " << failure;
    }

    // The blocks are copied out before the first one is replayed, so the loops over the banks are
    // finished before the processor is handed new state.
    std::vector<std::string> states;
    const auto& banks = processor->getProgramBanks();
    for (Vantor::int32 b = 0; b < banks.getNumBanks(); ++b)
        for (Vantor::int32 p = 0; p < banks.getBank (b).getNumPrograms(); ++p)
            states.push_back (stateBlockOf (banks.getBank (b).getProgram (p)));

    // Without a minimum, empty banks would let the replay loop below pass without checking a
    // thing.
    ASSERT_GT (states.size(), 10u);

    // Captures the banks by reference, so a second call counts what they hold by then.
    const auto totalPrograms = [&banks]
    {
        Vantor::int32 total = 0;
        for (Vantor::int32 b = 0; b < banks.getNumBanks(); ++b)
            total += banks.getBank (b).getNumPrograms();
        return total;
    };
    // Counted after the findings were replayed on this same processor, so a program they may have
    // added does not disturb the comparison at the end.
    const Vantor::int32 programsBefore = totalPrograms();

    for (const std::string& state : states)
    {
        EXPECT_TRUE (Processor::isAcceptableStateBlock (state.data(), state.size()));
        const char* failure = checkStateInput (*processor, bytesOf (state), state.size());
        EXPECT_EQ (failure, nullptr) << failure;
    }

    // Each factory program's own state found its program again: nothing was appended.
    EXPECT_EQ (totalPrograms(), programsBefore);
}

TEST (ProcessorInputReplay, BankFindingsAndFactoryBanksPassTheChecks)
{
    auto processor = makePreparedProcessor();
    const fs::path folder = fs::path (VantorTest::SpecialFolderRoot::path()) / "replayed-banks";
    fs::create_directories (folder);
    const Vantor::File bankFolder (folder.string().c_str());

    std::vector<fs::path> inputs = filesOf (fs::path (VANTOR_SOURCE_DIR) / "fuzz/regressions/bankfile");
    const std::vector<fs::path> factory = filesOf (Vantor::getProgramBanksFolder().getFullPathName().toByteString());
    ASSERT_EQ (factory.size(), 3u);
    // The factory files go last: the version check at the end looks at the program that the final
    // input left current.
    inputs.insert (inputs.end(), factory.begin(), factory.end());

    for (const auto& path : inputs)
    {
        const std::string bytes = readBytes (path);
        const char* failure = checkBankInput (*processor, bankFolder, bytesOf (bytes), bytes.size());
        EXPECT_EQ (failure, nullptr) << path << ": " << failure;
    }

    // What a factory file holds reaches the processor: its first program was restored and applied.
    EXPECT_EQ (processor->getCurrentProgramObject().getVersion(), Vantor::PluginProperties::getInstance().getVersionNumber());
}
