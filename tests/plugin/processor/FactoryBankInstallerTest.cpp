/*
 * Installs the factory banks into folders prepared in different ways and checks that missing files
 * are written whole while existing ones stay as they are. A test arranges the folder, runs the
 * install and compares the folder's full listing with the embedded bytes, so a leftover temporary
 * file shows up as an extra entry. The fixture gives each of its tests a folder named after the
 * test and clears it first. The lower level write functions are also called directly, and the last
 * tests let threads and then processes install into one folder at the same time.
 */
#include "plugin/processor/FactoryBankInstaller.h"
#include "plugin/processor/FactoryBanks.h"

#include "framework/core/File.h"
#include "framework/model/PluginProperties.h"

#include "tests/framework/core/SpecialFolderRoot.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

using namespace Vantor;

namespace
{
    namespace fs = std::filesystem;

    std::string text (const String& s) { return s.toByteString(); }

    std::string embedded (const FactoryBank& bank)
    {
        // The length is given explicitly, so the bytes need no terminator and a zero byte would
        // not cut the text short.
        return std::string (reinterpret_cast<const char*> (bank.bytes), (size_t) bank.numBytes);
    }

    std::string readBytes (const fs::path& path)
    {
        // Binary mode keeps line ends as they are. A file that cannot be opened reads as an empty
        // string.
        std::ifstream in (path, std::ios::binary);
        return { std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>() };
    }

    void writeBytes (const fs::path& path, const std::string& bytes)
    {
        // The stream is a temporary that closes at the end of the statement, so the bytes are in
        // the file before the next line runs. The parent folder must exist already, as a failed
        // open goes unreported.
        std::ofstream (path, std::ios::binary | std::ios::trunc) << bytes;
    }

    /** Every entry of the folder by name; a folder entry reads as "<folder>". */
    std::map<std::string, std::string> listing (const fs::path& folder)
    {
        // The map sorts by name, so two listings compare equal whatever order the directory is
        // read in. The folder must exist, or the iterator throws; folders inside it are not
        // entered.
        std::map<std::string, std::string> entries;

        for (const auto& entry : fs::directory_iterator (folder))
            entries[entry.path().filename().string()] = entry.is_directory() ? "<folder>" : readBytes (entry.path());

        return entries;
    }

    /** What a folder holding exactly the three factory files lists. */
    std::map<std::string, std::string> installedListing()
    {
        std::map<std::string, std::string> entries;

        for (const FactoryBank& bank : getFactoryBanks())
            entries[bank.fileName] = embedded (bank);

        return entries;
    }

    // The index follows getFactoryBanks(), which is also the order in which the installer writes.
    const char* fileName (int index) { return getFactoryBanks()[(size_t) index].fileName; }

    /** A banks folder of this test's own, not created, a few missing levels down. */
    class FactoryBankInstall : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
            base = fs::path (VantorTest::SpecialFolderRoot::path()) / "installs" / info->name();
            // Clears what an earlier run of the same test may have left, since the folder name
            // stays the same from run to run.
            fs::remove_all (base);
            banks = base / "Documents" / "QVL" / "Zanthera" / "Brennick Solvane" / "Banks";
        }

        File banksFolder() const { return File (banks.string().c_str()); }

        fs::path base, banks;
    };
}

//======================================================================================================
TEST_F (FactoryBankInstall, WithoutAFolderCreatesItWithItsParentsAndWritesTheThreeFiles)
{
    FactoryBankInstaller installer (banksFolder());

    EXPECT_TRUE (installer.install());
    EXPECT_EQ (listing (banks), installedListing());

    // Installing again finds everything in place.
    EXPECT_TRUE (installer.install());
    EXPECT_EQ (listing (banks), installedListing());
}

TEST_F (FactoryBankInstall, ExistingFilesAreNeverTouchedWhateverTheyHold)
{
    fs::create_directories (banks);
    // 24 * 400 hours put the time stamp 400 days back, so that even a rewrite with identical bytes
    // would be noticed.
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours (24 * 400);

    for (int i = 0; i < 3; ++i)
    {
        // The middle file is left empty: an empty file counts as present too and must not be
        // filled.
        writeBytes (banks / fileName (i), i == 1 ? std::string() : "edited by the user " + std::to_string (i));
        fs::last_write_time (banks / fileName (i), old);
    }

    const auto before = listing (banks);
    EXPECT_TRUE (FactoryBankInstaller (banksFolder()).install());

    EXPECT_EQ (listing (banks), before);

    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (fs::last_write_time (banks / fileName (i)), old) << fileName (i);
}

TEST_F (FactoryBankInstall, OnlyTheMissingFileIsWritten)
{
    // The missing file is the middle one, so the install has to go on past a file that exists and
    // still leave the one after it alone.
    fs::create_directories (banks);
    writeBytes (banks / fileName (0), "mine 0");
    writeBytes (banks / fileName (2), "mine 2");

    EXPECT_TRUE (FactoryBankInstaller (banksFolder()).install());

    auto expected = installedListing();
    expected[fileName (0)] = "mine 0";
    expected[fileName (2)] = "mine 2";
    EXPECT_EQ (listing (banks), expected);
}

TEST_F (FactoryBankInstall, AFolderNamedLikeAFactoryFileCountsAsPresent)
{
    // This creates the banks folder as well, being the parent of the folder that takes the file's
    // name.
    fs::create_directories (banks / fileName (0));

    EXPECT_TRUE (FactoryBankInstaller (banksFolder()).install());

    auto expected = installedListing();
    expected[fileName (0)] = "<folder>";
    EXPECT_EQ (listing (banks), expected);
    EXPECT_TRUE (fs::is_empty (banks / fileName (0)));
}

TEST_F (FactoryBankInstall, AFailedWriteStopsTheInstallBeforeTheLaterFiles)
{
    // Lets the first, second and third write fail in turn. With failing = 1 the first file is
    // written, the second attempt returns false and the third is never made.
    for (int failing = 0; failing < 3; ++failing)
    {
        SCOPED_TRACE (fileName (failing));
        fs::remove_all (base);
        // Declared before the installer, whose write function holds a reference to it.
        std::vector<std::string> attempts;

        FactoryBankInstaller installer (banksFolder(), [&] (const File& file, const String& bankText)
        {
            attempts.push_back (text (file.getFileName()));
            // The current attempt is already in the list, so attempt number failing + 1 is the one
            // that fails. The others go through the real write function.
            return attempts.size() == (size_t) failing + 1 ? false : writeTextFileIfMissing (file, bankText);
        });

        EXPECT_FALSE (installer.install());
        // An exact count: the installer must not ask for another write once one has failed.
        ASSERT_EQ (attempts.size(), (size_t) failing + 1);

        for (int i = 0; i < 3; ++i)
            EXPECT_EQ (fs::exists (banks / fileName (i)), i < failing) << fileName (i);

        // The files were looked up by name above; the number of entries also rules out anything
        // else left in the folder.
        EXPECT_EQ (listing (banks).size(), (size_t) failing);
    }
}

TEST_F (FactoryBankInstall, ARegularFileInTheFoldersPlaceFailsWithoutWriting)
{
    // Only the parent is created, which leaves the name of the banks folder free for a regular
    // file.
    fs::create_directories (banks.parent_path());
    writeBytes (banks, "not a folder");

    EXPECT_FALSE (FactoryBankInstaller (banksFolder()).install());
    EXPECT_EQ (readBytes (banks), "not a folder");
    // The file in the way is the single entry, so the failed install has put nothing beside it.
    EXPECT_EQ (listing (banks.parent_path()).size(), 1u);
}

TEST_F (FactoryBankInstall, AnUnavailableFolderFails)
{
    EXPECT_FALSE (FactoryBankInstaller (File()).install());
    EXPECT_FALSE (writeTextFileIfMissing (File(), "text"));
}

//======================================================================================================
TEST_F (FactoryBankInstall, AWriteThatFailsLeavesNeitherTheFileNorATemporary)
{
    fs::create_directories (base);
    writeBytes (base / "file in the way", "x");

    // The parent of the target is a regular file: nothing can be created below it.
    const File target (((base / "file in the way") / "new.bank").string().c_str());
    // The create function reports a Result with a message, writeTextFileIfMissing just a bool;
    // both have to fail here.
    const Result result = createTextFileWithoutReplacing (target, "text");

    EXPECT_FALSE (result.ok);
    EXPECT_FALSE (writeTextFileIfMissing (target, "text"));
    EXPECT_EQ (listing (base), (std::map<std::string, std::string> { { "file in the way", "x" } }));
}

TEST_F (FactoryBankInstall, ANameTakenDuringTheWriteKeepsItsFile)
{
    // What a writer finds when another process created the file after its existence check.
    fs::create_directories (banks);
    writeBytes (banks / "taken.bank", "the other writer's");

    const Result result = createTextFileWithoutReplacing (File ((banks / "taken.bank").string().c_str()), "ours");

    // A name that is already taken counts as success, and only the message tells it from a real
    // write. An installer that loses a race for a file therefore does not report a failure.
    EXPECT_TRUE (result.ok);
    EXPECT_EQ (text (result.message), "File already exists");
    EXPECT_EQ (listing (banks), (std::map<std::string, std::string> { { "taken.bank", "the other writer's" } }));
}

TEST_F (FactoryBankInstall, ANewFileGetsTheTextsBytes)
{
    fs::create_directories (banks);
    const File target ((banks / "new.bank").string().c_str());

    const Result result = createTextFileWithoutReplacing (target, "{ \"a\" : 1 }");

    EXPECT_TRUE (result.ok);
    EXPECT_EQ (text (result.message), "OK");
    // The listing holds the new file alone, so no temporary remains after a successful write
    // either.
    EXPECT_EQ (listing (banks), (std::map<std::string, std::string> { { "new.bank", "{ \"a\" : 1 }" } }));
}

//======================================================================================================
TEST (FactoryBankInstaller, TheProcessWideInstallerFillsTheDocumentsBanksFolder)
{
    const File& folder = getProgramBanksFolder();

    // Comparing addresses shows that both calls return the same object, not merely equal paths.
    EXPECT_EQ (&folder, &getProgramBanksFolder());
    EXPECT_EQ (folder, PluginProperties::getInstance().getBanksFolder());
    EXPECT_EQ (text (folder.getFullPathName()),
               text (File::getSpecialLocation (File::userDocumentsDirectory).getFullPathName()) + "/QVL/Zanthera/Brennick Solvane/Banks");
    // rfind with position 0 can only match at the start, so this asks whether the path begins with
    // the test root and the install below stays inside it.
    EXPECT_EQ (text (folder.getFullPathName()).rfind (VantorTest::SpecialFolderRoot::path(), 0), 0u);

    FactoryBankInstaller& installer = FactoryBankInstaller::getInstance();
    EXPECT_EQ (&installer, &FactoryBankInstaller::getInstance());
    EXPECT_EQ (installer.getBanksFolder(), folder);

    EXPECT_TRUE (installer.install());
    // This folder is not cleared as those of the fixture are, so the exact match also needs that
    // nothing else has put files into it.
    EXPECT_EQ (listing (text (folder.getFullPathName())), installedListing());
}

//======================================================================================================
TEST_F (FactoryBankInstall, StressInstallsFromManyThreadsLeaveThreeWholeFiles)
{
    // Half the threads share one installer, as processors of one process do; the others bring
    // their own, so that their writes really race as those of separate processes would.
    constexpr int rounds = 30;
    // Threads 0, 2, 4 and 6 use the shared installer, while 1, 3, 5 and 7 make their own.
    constexpr int threadsPerRound = 8;

    for (int round = 0; round < rounds; ++round)
    {
        fs::remove_all (base);
        FactoryBankInstaller shared (banksFolder());
        std::atomic<int> ready { 0 };
        std::atomic<int> failures { 0 };
        std::vector<std::thread> threads;

        for (int t = 0; t < threadsPerRound; ++t)
        {
            // The number is captured by value because the loop changes it while the threads run.
            // The rest is captured by reference and must live until the join.
            threads.emplace_back ([&, t]
            {
                std::unique_ptr<FactoryBankInstaller> own;

                if (t % 2 == 1)
                    own = std::make_unique<FactoryBankInstaller> (banksFolder());

                // Each thread reports in and then waits for the count to reach 8, so that the
                // installs start close together. The private installers are made before this point
                // and do not delay the start.
                ++ready;

                while (ready.load() < threadsPerRound)
                    std::this_thread::yield();

                if (! (own != nullptr ? *own : shared).install())
                    ++failures;
            });
        }

        // All threads must be done before the folder is read and before the shared installer and
        // counters go out of scope.
        for (auto& thread : threads)
            thread.join();

        ASSERT_EQ (failures.load(), 0) << "round " << round;
        ASSERT_EQ (listing (banks), installedListing()) << "round " << round;
    }
}

TEST_F (FactoryBankInstall, InstallsFromSeveralProcessesAtOnceLeaveThreeWholeFiles)
{
    constexpr int rounds = 20;
    constexpr int processes = 4;

    for (int round = 0; round < rounds; ++round)
    {
        fs::remove_all (base);

        // The children wait until the parent closes the pipe, so that they start together.
        int gate[2];
        ASSERT_EQ (pipe (gate), 0);
        std::vector<pid_t> children;

        for (int p = 0; p < processes; ++p)
        {
            const pid_t child = fork();
            ASSERT_GE (child, 0);

            if (child == 0)
            {
                // The child inherits both ends of the pipe. If it kept its own copy of the write
                // end open, its read below would never see the end of the pipe.
                close (gate[1]);
                char byte;
                // Nothing is ever written, so read blocks until the last write end is closed and
                // then returns 0.
                while (read (gate[0], &byte, 1) > 0) {}
                const bool installed = FactoryBankInstaller (banksFolder()).install();
                // _exit ends the child without the exit handlers and stream flushes it inherited
                // from the test program. The exit code carries the result to the parent.
                _exit (installed ? 0 : 1);
            }

            children.push_back (child);
        }

        close (gate[0]);
        // Closing the parent's write end is what lets the children start, so it must come after
        // the last fork and before the waiting.
        close (gate[1]);

        for (const pid_t child : children)
        {
            int status = 0;
            ASSERT_EQ (waitpid (child, &status, 0), child);
            // The exit code has a meaning only if the child ended normally, hence the order of the
            // two checks; a child killed by a signal counts as failed.
            EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0) << "round " << round;
        }

        ASSERT_EQ (listing (banks), installedListing()) << "round " << round;
    }
}
