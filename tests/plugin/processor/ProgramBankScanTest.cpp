/*
 * Checks how a folder of bank files turns into the list of program banks, and what the processor
 * starts on when that folder cannot be made. The fixture gives a test an empty folder of its own;
 * the test writes files there, calls scan() to load them into a new aggregator and compares the
 * returned names. Helpers that look at the loaded banks read the aggregator of the last scan, so
 * they need a scan first. The last two tests form a pair: one starts the test program again as a
 * child that runs the other, and judges it by the exit status.
 */
#include "plugin/processor/QVLZantheraKVAudioProcessor.h"

#include "plugin/processor/FactoryBanks.h"
#include "plugin/processor/HostParameterTable.h"

#include "framework/core/File.h"
#include "framework/core/JSON.h"
#include "framework/model/PluginProperties.h"
#include "tests/framework/core/SpecialFolderRoot.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

using namespace Vantor;

namespace
{
    namespace fs = std::filesystem;
    using Processor = QVLZantheraKVAudioProcessor;

    std::string text (const String& s) { return s.toByteString(); }

    std::string readBytes (const fs::path& path)
    {
        // Binary mode keeps the bytes as they are on disk, so two snapshots can be compared
        // exactly. A file that cannot be opened reads as an empty string.
        std::ifstream in (path, std::ios::binary);
        return { std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>() };
    }

    void writeBytes (const fs::path& path, const std::string& bytes)
    {
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before a scan can look at it.
        std::ofstream (path, std::ios::binary | std::ios::trunc) << bytes;
    }

    /** The bank file text of a bank named name holding programs of the given names, each with
        "Input Level" set to marker so that the tests can tell copies apart. */
    std::string bankText (const char* name, std::initializer_list<const char*> programs, float marker = 0.5f)
    {
        const Program templateProgram = Processor::makeDefaultProgram();
        ProgramBank bank (name, templateProgram, PluginProperties::getInstance());
        // A new bank starts with a program of its own. Taking it out leaves just the named ones,
        // so an empty list gives a bank without programs.
        bank.removeProgram (0);

        for (const char* programName : programs)
        {
            Program program (programName, templateProgram);
            program.setParameterValue (hostParameterIndex ("Input Level"), marker);
            bank.storeProgram (program, false);
        }

        // Fixes the written "Default Program" entry at 0, the text that the test with an index
        // past the end looks for and replaces.
        bank.setCurrentProgramIndex (0);
        Variant object (Variant::Type::Object);
        bank.toVariant (object);
        return text (JSON::toString (object));
    }

    /** A banks folder of the test's own. */
    class ProgramBankScan : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // The running test's name makes the path, so tests of this fixture do not see one
            // another's files. Whatever an earlier run left there is removed before the folder is
            // made again.
            folder = fs::path (VantorTest::SpecialFolderRoot::path()) / "scans" / ::testing::UnitTest::GetInstance()->current_test_info()->name();
            fs::remove_all (folder);
            fs::create_directories (folder);
        }

        /** Scans the folder; the names of the banks in order, the current one marked with '*'. */
        std::vector<std::string> scan()
        {
            // A new aggregator for each scan, so that banks of an earlier scan cannot show up in
            // the result. References into the old one end here.
            banks = std::make_unique<ProgramBankAggregator> (PluginProperties::getInstance());
            Processor::loadProgramBanks (File (folder.string().c_str()), Processor::makeDefaultProgram(), *banks);

            std::vector<std::string> names;
            for (int32 i = 0; i < banks->getNumBanks(); ++i)
            {
                std::string name = i == banks->getCurrentBankIndex() ? "*" : "";
                name.append (text (banks->getBank (i).getName()));
                names.push_back (name);
            }
            return names;
        }

        // A snapshot by path, subfolders included, in which a folder has a fixed text in place of
        // its contents. Comparing two of them shows files added, removed or rewritten.
        std::map<std::string, std::string> contents() const
        {
            std::map<std::string, std::string> files;
            for (const auto& entry : fs::recursive_directory_iterator (folder))
                files[entry.path().string()] = entry.is_directory() ? "<folder>" : readBytes (entry.path());
            return files;
        }

        // Needs a scan() before it, as banks is null until then. A failing ASSERT here leaves this
        // helper but not the test that called it.
        void expectOneDefaultBank()
        {
            ASSERT_EQ (banks->getNumBanks(), 1);
            expectBuiltInDefaultBankIsCurrent();
        }

        void expectBuiltInDefaultBankIsCurrent()
        {
            const ProgramBank& bank = banks->getCurrentBank();
            EXPECT_EQ (text (bank.getName()), "Default");
            ASSERT_EQ (bank.getNumPrograms(), 1);
            EXPECT_EQ (text (bank.getCurrentProgram().getName()), "Default");
            // Values from the template program, compared exactly. They tell the built-in bank from
            // a user's bank that merely has the same name.
            EXPECT_EQ (bank.getCurrentProgram().getParameterValue (hostParameterIndex ("Amp B Model")), 0.3f);
            EXPECT_EQ (bank.getCurrentProgram().getParameterValue (hostParameterIndex ("Cab B Model")), 0.2f);
            EXPECT_EQ (bank.getCurrentProgram().getParameterValue (hostParameterIndex ("Cab A Mic X")), 0.3f);
        }

        fs::path folder;
        std::unique_ptr<ProgramBankAggregator> banks;
    };
}

TEST_F (ProgramBankScan, ThreeFactoryFilesLoadInFileNameOrderWithTheFirstCurrent)
{
    // Written in reverse order: the listing order decides.
    for (int i = 2; i >= 0; --i)
        writeBytes (folder / getFactoryBanks()[(size_t) i].fileName, text (getFactoryBanks()[(size_t) i].getText()));

    // No "Default" bank is added here, because the first factory bank loaded and could be made
    // current. The other scans in this fixture end with "*Default".
    EXPECT_EQ (scan(), (std::vector<std::string> { "*01 Brennick Solvane Presets", "02 Brennick Solvane Custom Presets", "03 Quorvel Presets" }));
    EXPECT_EQ (text (banks->getCurrentBank().getCurrentProgram().getName()), "01 Amp 1");
    // Parameters the files do not store come from the template.
    EXPECT_EQ (banks->getCurrentBank().getCurrentProgram().getParameterValue (hostParameterIndex ("Cab A Mic X")), 0.3f);
}

TEST_F (ProgramBankScan, WithoutBankFilesOneDefaultBankIsCurrent)
{
    // Both files hold a valid bank text, so nothing but the file name can keep them out.
    writeBytes (folder / "notes.txt", bankText ("Not Read", { "P" }));
    writeBytes (folder / "bank", bankText ("No Extension", { "P" }));

    EXPECT_EQ (scan(), (std::vector<std::string> { "*Default" }));
    expectOneDefaultBank();
}

TEST_F (ProgramBankScan, AMissingFolderGivesOneDefaultBank)
{
    fs::remove_all (folder);

    EXPECT_EQ (scan(), (std::vector<std::string> { "*Default" }));
    expectOneDefaultBank();
    // Scanning must not create the folder as a side effect.
    EXPECT_FALSE (fs::exists (folder));
}

TEST_F (ProgramBankScan, OnlyTheExactExtensionOfAFileIsRead)
{
    writeBytes (folder / "Presets.BANK", bankText ("Upper Case", { "P" }));
    writeBytes (folder / "Presets.Bank", bankText ("Mixed Case", { "P" }));
    // A folder that carries the extension is neither read as a bank nor entered; otherwise "Inner"
    // would appear in the list.
    fs::create_directories (folder / "Folder.bank");
    writeBytes (folder / "Folder.bank" / "Inner.bank", bankText ("Inner", { "P" }));
    writeBytes (folder / "Mine.bank", bankText ("Mine", { "P" }));

    // The user's bank loads but is not made current, so the default bank is added after it and
    // becomes the current one.
    EXPECT_EQ (scan(), (std::vector<std::string> { "Mine", "*Default" }));
}

TEST_F (ProgramBankScan, UnreadableBanksAreSkippedAndTheOthersLoad)
{
    std::string foreign = bankText ("Foreign", { "P" });
    const std::string ourName = "\"QVL Zanthera - Brennick Solvane\"";
    // A complete bank that differs in the application name alone. If the name were not in the
    // text, find would return npos and replace would throw, so the test cannot go on with an
    // unchanged copy.
    foreign.replace (foreign.find (ourName), ourName.size(), "\"Another Application\"");

    const std::string good = bankText ("Good", { "P" });
    // The letters in front fix the listing order: five unreadable files come before the good one
    // and one after it, so a scan that stopped at the first failure would lose "Good". The binary
    // entry needs its explicit length, as it contains a zero byte that would end a C string.
    const std::pair<const char*, std::string> files[] {
        { "a broken.bank", "{ \"Name\": \"Broken\", \"Programs\": [" },
        { "b empty.bank", "" },
        { "c foreign.bank", foreign },
        { "d not an object.bank", "[ 1, 2 ]" },
        { "e binary.bank", std::string ("\xff\xfe\x00\x01", 4) },
        { "f good.bank", good },
        { "g truncated.bank", good.substr (0, good.size() / 2) },
    };
    for (const auto& [name, bytes] : files)
        writeBytes (folder / name, bytes);
    const auto before = contents();

    EXPECT_EQ (scan(), (std::vector<std::string> { "Good", "*Default" }));
    // Files that were refused stay on disk untouched.
    EXPECT_EQ (contents(), before);
}

TEST_F (ProgramBankScan, SameBankNamesIgnoringCaseLetTheLaterFileWinUnlessTheEarlierIsTheBanksOwnFile)
{
    // "Live" in two differently named files: the later in listing order replaces the earlier.
    writeBytes (folder / "a.bank", bankText ("Live", { "P" }, 0.1f));
    // The different spelling shows which copy survived: the list must hold "LIVE", not "Live".
    writeBytes (folder / "b.bank", bankText ("LIVE", { "P" }, 0.2f));
    // "Studio" in its own file and in a stale copy that sorts after it ('.' before '_'): the own
    // file wins.
    writeBytes (folder / "Studio.bank", bankText ("Studio", { "P" }, 0.3f));
    writeBytes (folder / "Studio_old.bank", bankText ("studio", { "P" }, 0.4f));
    // "Club": a copy first (' ' before '.'), the own file later; the own file wins by order as well.
    writeBytes (folder / "Club (old).bank", bankText ("Club", { "P" }, 0.5f));
    writeBytes (folder / "Club.bank", bankText ("Club", { "P" }, 0.6f));
    const auto before = contents();

    const auto names = scan();
    // Six files give three banks, and the default bank makes four. Stopping here on another count
    // keeps the lookups below from working with a missing bank.
    ASSERT_EQ (names.size(), 4u);
    EXPECT_EQ (contents(), before);

    const auto marker = [this] (const char* bank) { return banks->getBank (banks->indexOfBank (bank)).getProgram (0).getParameterValue (hostParameterIndex ("Input Level")); };
    // The lookup ignores case as well, so "live" finds the bank named "LIVE".
    EXPECT_EQ (text (banks->getBank (banks->indexOfBank ("live")).getName()), "LIVE");
    EXPECT_EQ (marker ("Live"), 0.2f);
    EXPECT_EQ (text (banks->getBank (banks->indexOfBank ("studio")).getName()), "Studio");
    EXPECT_EQ (marker ("Studio"), 0.3f);
    EXPECT_EQ (marker ("Club"), 0.6f);
    EXPECT_EQ (names.back(), "*Default");
}

TEST_F (ProgramBankScan, AUserBankNamedDefaultIsReplacedWhenNoFactoryBankLoads)
{
    // The name equals the built-in one except for case. The user's bank gives way, and its program
    // "Mine" goes with it.
    writeBytes (folder / "Default.bank", bankText ("DEFAULT", { "Mine" }));
    writeBytes (folder / "Other.bank", bankText ("Other", { "P" }));

    EXPECT_EQ (scan(), (std::vector<std::string> { "Other", "*Default" }));
    expectBuiltInDefaultBankIsCurrent();
}

TEST_F (ProgramBankScan, AFirstFactoryBankWithoutProgramsIsNotMadeCurrent)
{
    // A bank pointing past its programs gets its first program; one without any is never current.
    std::string pastTheEnd = bankText ("Wide", { "One", "Two" });
    const std::string index = "\"Default Program\" : 0";
    // The replacement depends on the exact spacing of the JSON writer, so a change there stops the
    // test with the text printed.
    ASSERT_NE (pastTheEnd.find (index), std::string::npos) << pastTheEnd;
    pastTheEnd.replace (pastTheEnd.find (index), index.size(), "\"Default Program\" : 7");
    writeBytes (folder / "Wide.bank", pastTheEnd);
    // Carries the name of the first factory bank, which would normally become current. It stays in
    // the list, but with no program to select the default bank takes over.
    writeBytes (folder / "01 Brennick Solvane Presets.bank", bankText ("01 Brennick Solvane Presets", {}));

    EXPECT_EQ (scan(), (std::vector<std::string> { "01 Brennick Solvane Presets", "Wide", "*Default" }));
    // Index 7 with programs 0 and 1 falls back to 0.
    EXPECT_EQ (banks->getBank (banks->indexOfBank ("Wide")).getCurrentProgramIndex(), 0);
}

//==================================================================================================
// Runs in a child process of its own (see the next test): there the banks folder cannot be made,
// so the processor starts on the built-in program.
TEST (ProcessorWithoutBanks, DISABLED_ChildStartsOnTheBuiltInDefaultProgram)
{
    // A file where the vendor folder would go: neither the folder nor the banks can be made.
    const fs::path documents = text (File::getSpecialLocation (File::userDocumentsDirectory).getFullPathName());
    // Without this folder the write below would fail silently, and nothing would block the vendor
    // folder.
    fs::create_directories (documents);
    writeBytes (documents / "QVL", "not a folder");

    Processor processor;
    ASSERT_EQ (processor.getProgramBanks().getNumBanks(), 1);
    EXPECT_EQ (text (processor.getProgramBanks().getCurrentBank().getName()), "Default");

    const auto& parameters = processor.getParameters();
    ASSERT_EQ (parameters.size(), numHostParameters);
    for (int i = 0; i < numHostParameters; ++i)
        EXPECT_FLOAT_EQ (parameters[i]->getDefaultValue(), hostParameters[(size_t) i].defaultValue) << hostParameters[(size_t) i].name;

    // Literal values beside the table comparison above, so a changed default in the table itself
    // is noticed too.
    EXPECT_FLOAT_EQ (parameters[hostParameterIndex ("Amp B Model")]->getDefaultValue(), 0.3f);
    EXPECT_FLOAT_EQ (parameters[hostParameterIndex ("Cab B Model")]->getDefaultValue(), 0.2f);
    // The blocking file is still there, neither deleted nor turned into a folder.
    EXPECT_EQ (readBytes (documents / "QVL"), "not a folder");
}

TEST (ProcessorWithoutBanks, StartsOnTheBuiltInDefaultProgramWhenTheBanksFolderCannotBeMade)
{
    // The child's filter names its test exactly, so the two have to be renamed together; the
    // second flag is needed because of the DISABLED_ prefix, which keeps that test out of normal
    // runs.
    const pid_t child = fork();
    ASSERT_GE (child, 0);

    if (child == 0)
    {
        // A fresh process image, so that the process-wide banks folder is looked up anew.
        execl ("/proc/self/exe", "child", "--gtest_filter=ProcessorWithoutBanks.DISABLED_ChildStartsOnTheBuiltInDefaultProgram",
               "--gtest_also_run_disabled_tests", static_cast<char*> (nullptr));
        // Reached only when execl fails. _exit ends the copy at once, so it neither goes on
        // running the parent's tests nor flushes output buffers it shares with the parent.
        _exit (127);
    }

    int status = 0;
    ASSERT_EQ (waitpid (child, &status, 0), child);
    // False if the child was ended by a signal, such as a crash. The exit status below has a
    // meaning only after a normal exit.
    ASSERT_TRUE (WIFEXITED (status));
    EXPECT_EQ (WEXITSTATUS (status), 0);
}
