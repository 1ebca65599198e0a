/*
 * Checks paths, file operations and folder lookups of the framework against a real Linux file
 * system. Tests of special folders compare with SpecialFolderRoot's redirected root, while the
 * tests that create or change files run as FileTest cases, each in an emptied folder of its own.
 * Most tests walk a local table of cases and compare plain std::string values, converted with
 * text() and bytes() at the border. Expected states are set up and verified with std::filesystem,
 * so File is not judged by its own answers. Rows of a table can build on what earlier rows left on
 * disk, so their order counts.
 */
#include "framework/core/Array.h"
#include "framework/core/DirectoryIterator.h"
#include "framework/core/File.h"
#include "framework/core/Platform.h"

#include "SpecialFolderRoot.h"
#include "support/TextAndBytes.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

using Vantor::Array;
using Vantor::DirectoryIterator;
using Vantor::File;
using Vantor::int64;
using Vantor::Result;
using Vantor::String;
using VantorTest::SpecialFolderRoot;

namespace Platform = Vantor::Platform;
namespace fs = std::filesystem;

using namespace Vantor::Testing;

namespace
{
    // A null path comes out as "(null)" and an empty path as "", so the tables can tell the two
    // apart.
    std::string pathOf (const File& f)
    {
        return text (f.getFullPathName());
    }

    // Expected messages go through the same lookup as the code under test. The tests therefore fix
    // which error is reported, not how the system words it.
    std::string systemText (int errorNumber)
    {
        return text (Platform::getErrorText (errorNumber));
    }

    /** A fresh folder of its own under the redirected root for each test; the current folder is
        put back afterwards. */
    class FileTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
            // Suite and test name together make the folder unique, for example
            // "work/FileTest.NoPathFailsClearly". Leftovers of an earlier run are deleted first,
            // because several tests count or list every entry in it.
            folder = SpecialFolderRoot::path() + "/work/" + info->test_suite_name() + "." + info->name();
            fs::remove_all (folder);
            fs::create_directories (folder);
            // The current folder belongs to the whole process, so a test that changes it would
            // otherwise alter how later tests resolve relative names.
            previousFolder = fs::current_path();
        }

        void TearDown() override
        {
            fs::current_path (previousFolder);
        }

        std::string folder;
        fs::path previousFolder;
    };
}

//==============================================================================
TEST (FileSpecialLocations, PlaceholdersMapToTheirCodes)
{
    struct Case { const char* text; int code; };

    // The whole text has to match exactly: a capital letter, a leading blank or a trailing slash
    // each give -1. Code 8 has no placeholder here, and "${common_documents}" is unknown too.
    const Case cases[] =
    {
        { "${home}", 0 }, { "${documents}", 1 }, { "${desktop}", 2 }, { "${music}", 3 },
        { "${videos}", 4 }, { "${pictures}", 5 }, { "${user_application_data}", 6 },
        { "${common_application_data}", 7 }, { "${programs}", 9 }, { "${temp}", 10 },
        { "${current_executable_file}", 11 }, { "${current_application_file}", 12 },
        { "${current_working_directory}", 13 }, { "${invoked_executable_file}", 14 },
        { "${host_application_path}", 15 },
        { "${Documents}", -1 }, { "${documents}/", -1 }, { " ${home}", -1 }, { "${common_documents}", -1 },
        { "", -1 }, { "home", -1 },
    };

    for (const Case& c : cases)
        EXPECT_EQ (File::parseSpecialLocation (String (c.text)), c.code) << c.text;

    // A null string is a separate case from the empty one in the table; both give -1.
    EXPECT_EQ (File::parseSpecialLocation (String()), -1);
}

TEST (FileSpecialLocations, FoldersLieUnderTheRedirectedRoot)
{
    const std::string root = SpecialFolderRoot::path();
    const std::string home = root + "/home";

    struct Case { int code; std::string expected; };

    // Named codes map below the redirected root. Codes just outside the placeholder range, 16 and
    // -1, give a null path instead of falling back to some folder.
    const Case cases[] =
    {
        { File::userHomeDirectory, home },
        { File::userDocumentsDirectory, home + "/Documents" },
        { File::userDesktopDirectory, home + "/Desktop" },
        { File::userMusicDirectory, home + "/Music" },
        { File::userMoviesDirectory, home + "/Videos" },
        { File::userPicturesDirectory, home + "/Pictures" },
        { File::userApplicationDataDirectory, home + "/.local/share" },
        { File::commonApplicationDataDirectory, home + "/.local/share" },   // no writable system data folder under the root
        { File::globalApplicationsDirectory, root + "/opt" },
        { File::tempDirectory, root + "/tmp" },
        { File::commonDocumentsDirectory, "(null)" },                       // no such folder on POSIX
        { 16, "(null)" },
        { -1, "(null)" },
    };

    for (const Case& c : cases)
        EXPECT_EQ (pathOf (File::getSpecialLocation (c.code)), c.expected) << "code " << c.code;

    const File none = File::getSpecialLocation (16);
    EXPECT_FALSE (none.exists());
    // The name of a null path is the text "<null>", which differs from the "(null)" that pathOf
    // gives for the path itself.
    EXPECT_EQ (text (none.getFileName (true)), "<null>");
}

TEST (FileSpecialLocations, ProcessPathsAreAbsoluteAndExist)
{
    // On Linux this link names the running executable, which gives an expected value that does not
    // depend on the framework.
    const std::string executable = fs::read_symlink ("/proc/self/exe").string();

    // In a plain program these four codes have the same answer; they are kept apart because
    // callers ask for them by different names.
    for (int code : { File::currentExecutableFile, File::currentApplicationFile, File::invokedExecutableFile, File::hostApplicationPath })
    {
        const File f = File::getSpecialLocation (code);
        EXPECT_EQ (pathOf (f), executable) << "code " << code;
        EXPECT_TRUE (f.existsAsFile());
    }

    EXPECT_EQ (pathOf (File::getSpecialLocation (File::currentWorkingDirectory)), fs::current_path().string());
    EXPECT_EQ (pathOf (File::getCurrentWorkingDirectory()), fs::current_path().string());
}

TEST (FileSpecialLocations, ProcessPathsFromInsideAPluginNameTheHost)
{
    // The framework linked into a loaded library, as in a plug-in: every process path is the
    // executable that loaded it, not the library.
    void* const module = dlopen (VANTOR_TEST_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
    // Stops here when loading failed, since the symbol lookup needs a valid handle; dlerror holds
    // the loader's reason.
    ASSERT_NE (module, nullptr) << dlerror();

    using Lookup = const char* (*) (int);
    // dlsym returns an untyped pointer, so nothing checks this signature against the library's
    // function. A change to its parameters or result must be repeated in Lookup.
    const auto lookup = reinterpret_cast<Lookup> (dlsym (module, "vantorModuleSpecialLocation"));
    ASSERT_NE (lookup, nullptr);

    const std::string executable = fs::read_symlink ("/proc/self/exe").string();

    for (int code : { File::currentExecutableFile, File::currentApplicationFile, File::invokedExecutableFile, File::hostApplicationPath })
        EXPECT_EQ (std::string (lookup (code)), executable) << "code " << code;

    // Comes after the last call through lookup, whose code may be unmapped from here on. The
    // results were copied into std::string before being compared.
    dlclose (module);
}

TEST (FileSpecialLocations, PlaceholdersExpandIntoPaths)
{
    const std::string root = SpecialFolderRoot::path();

    struct Case { const char* text; std::string expected; };

    // The placeholder at the start is replaced and the rest is appended as it stands, so
    // backslashes survive. The finished path loses its trailing slash: "${documents}/" becomes the
    // documents folder itself.
    const Case cases[] =
    {
        { "${documents}/Banks", root + "/home/Documents/Banks" },
        { "${documents}/", root + "/home/Documents" },
        { "${temp}", root + "/tmp" },
        { "${common_application_data}/QVL/Zanthera/Resources", root + "/home/.local/share/QVL/Zanthera/Resources" },
        { "${documents}\\IRs\\05 IR.wav", root + "/home/Documents\\IRs\\05 IR.wav" },
        // Unknown names leave no path: nothing may be made in a guessed place.
        { "${Documents}/Banks", "(null)" },
        { "${nowhere}", "(null)" },
    };

    for (const Case& c : cases)
        EXPECT_EQ (pathOf (File (c.text)), c.expected) << c.text;

    // An unknown placeholder turns the whole text into null, and that null is what makes the File
    // above have no path.
    EXPECT_TRUE (File::expandPlaceholder (String ("${nowhere}/x")).isNull());
    // Only a placeholder at the very start is expanded; further in, it is ordinary text and comes
    // back unchanged.
    EXPECT_EQ (text (File::expandPlaceholder (String ("/a/${home}"))), "/a/${home}");
}

TEST_F (FileTest, TextWithoutClosingBraceIsAPlainRelativeName)
{
    // Relative names resolve against the current folder, so it has to be a known one before the
    // File is built.
    fs::current_path (folder);
    EXPECT_EQ (pathOf (File ("${documents")), folder + "/${documents");
}

TEST_F (FileTest, NoPathFailsClearly)
{
    const File unknown ("${nowhere}/Banks");
    // The base has a null path here, and the child of a null path stays null. It must not turn
    // into "/Banks" or a name in the current folder.
    const File unavailable = File::getSpecialLocation (File::commonDocumentsDirectory).getChildFile (String ("Banks"));

    // Three ways to get a null path: an unknown placeholder, a special folder that does not exist
    // on this platform, and a default File. They must behave alike.
    for (const File& f : { unknown, unavailable, File() })
    {
        EXPECT_TRUE (f.getFullPathName().isNull());
        EXPECT_FALSE (f.exists());

        const Result created = f.createDirectory();
        EXPECT_FALSE (created.ok);
        // Operations that have to make or write something refuse a null path with this fixed
        // message, not with a system error.
        EXPECT_EQ (text (created.message), File::noPathMessage);

        EXPECT_EQ (text (f.create().message), File::noPathMessage);
        EXPECT_EQ (text (f.replaceWithText (String ("x")).message), File::noPathMessage);
    }

    // Nothing was made under the current folder or the root in its place.
    EXPECT_FALSE (fs::exists (fs::current_path() / "Banks"));
    // This is where the folder would appear if a null base were joined as if it were empty text.
    EXPECT_FALSE (fs::exists ("/Banks"));
}

//==============================================================================
TEST_F (FileTest, NormalisationTakesRelativeTextFromTheCurrentFolder)
{
    fs::current_path (folder);
    const std::string parent = fs::path (folder).parent_path().string();

    struct Case { const char* text; std::string expected; };

    // Trailing slashes go, but the root keeps its one. Leading "." and ".." steps are resolved
    // from the current folder: "../x" lands beside the test folder. Empty text stays empty and
    // does not become the current folder.
    const Case cases[] =
    {
        { "/a/b/", "/a/b" },
        { "/a/b///", "/a/b" },
        { "/", "/" },
        { "//", "/" },
        { "", "" },
        { "a/b", folder + "/a/b" },
        { "a/b/", folder + "/a/b" },
        { "./a", folder + "/a" },
        { "../x", parent + "/x" },
        { "..", parent },
        { ".hidden", folder + "/.hidden" },
        { "C:\\IRs\\05 IR.wav", folder + "/C:\\IRs\\05 IR.wav" },    // a Windows name is just a name here
        { "a:b", folder + "/a:b" },
    };

    for (const Case& c : cases)
        EXPECT_EQ (pathOf (File (c.text)), c.expected) << c.text;

    // Building from a null String gives an empty path, not a null one; only a default File, or an
    // unresolved location, has a null path.
    EXPECT_EQ (pathOf (File (String())), "");
    EXPECT_FALSE (File (String()).getFullPathName().isNull());
    // Only a leading slash makes a path absolute. A drive letter does not, which is why "C:\\IRs"
    // is placed under the current folder above.
    EXPECT_TRUE (File::isAbsolutePath (String ("/x")));
    EXPECT_FALSE (File::isAbsolutePath (String ("C:\\x")));
    EXPECT_FALSE (File::isAbsolutePath (String ("")));
    EXPECT_FALSE (File::isAbsolutePath (String()));
}

TEST (FilePaths, ChildPaths)
{
    struct Case { const char* base; const char* relative; const char* expected; };

    // Leading steps are taken off one at a time, with either kind of slash after them. For "/w"
    // and "./../x", "./" changes nothing, "../" climbs from "/w" to "/", and "x" gives "/x". Dots
    // followed by anything else, as in "..x" or "...", are names. Climbing stops at the root, and
    // an absolute argument replaces the base.
    const Case cases[] =
    {
        { "/w", "x", "/w/x" },
        { "/w", "../x", "/x" },
        { "/w", "..\\x", "/x" },
        { "/w", "./x", "/w/x" },
        { "/w", ".\\x", "/w/x" },
        { "/w", "./../x", "/x" },
        { "/w", "..", "/" },
        { "/w/v", "..", "/w" },
        { "/w/v", "../../x", "/x" },
        { "/w", "/y", "/y" },
        { "/w", ".hidden", "/w/.hidden" },
        { "/w", "..x", "/w/..x" },
        { "/w", "...", "/w/..." },
        { "/w", "a/b/", "/w/a/b" },
        { "/w", "a/../b", "/w/a/../b" },           // only leading steps are resolved
        { "/w", "", "/w" },
        { "/", "x", "/x" },
        { "/", "..", "/" },
    };

    for (const Case& c : cases)
        EXPECT_EQ (pathOf (File (c.base).getChildFile (String (c.relative))), c.expected) << c.base << " + " << c.relative;

    // A relative child needs a base, so it stays null; an absolute one does not, so it works even
    // from a null File.
    EXPECT_TRUE (File().getChildFile (String ("x")).getFullPathName().isNull());
    EXPECT_EQ (pathOf (File().getChildFile (String ("/abs"))), "/abs");
}

TEST (FilePaths, Parents)
{
    struct Case { String path; const char* expected; };

    // The parent ends before the last slash or backslash, so "/x/C:\\IRs\\05 IR.wav" gives
    // "/x/C:\\IRs", although the constructor treats backslashes as part of a name. The root is its
    // own parent, and both the empty and the null path give an empty one.
    const Case cases[] =
    {
        { String ("/a/b"), "/a" },
        { String ("/a"), "/" },
        { String ("/"), "/" },
        { String (""), "" },
        { String (), "" },
        { String ("/x/C:\\IRs\\05 IR.wav"), "/x/C:\\IRs" },
    };

    for (const Case& c : cases)
    {
        // File (String()) would have an empty path, so a null row needs the default constructor to
        // test the null case.
        const File f = c.path.isNull() ? File() : File (c.path);
        EXPECT_EQ (pathOf (f.getParentDirectory()), c.expected) << text (c.path);
    }
}

TEST (FilePaths, NamesAndExtensions)
{
    struct Case { String path; const char* name; const char* baseName; const char* extension; const char* extensionWithoutDot; };

    // The name starts after the last slash or backslash, and the extension at the last dot inside
    // that name: "b.tar.gz" splits into "b.tar" and ".gz", while the dot in "/a.b/c" belongs to a
    // folder. For ".hidden" the extension is the whole name, yet the base name is not cut to
    // nothing.
    const Case cases[] =
    {
        { String ("/a/b.tar.gz"), "b.tar.gz", "b.tar", ".gz", "gz" },
        { String ("/a.b/c"), "c", "c", "", "" },
        { String ("/a/.hidden"), ".hidden", ".hidden", ".hidden", "hidden" },
        { String ("/a/b."), "b.", "b", ".", "" },
        { String ("/x/C:\\IRs\\05 IR.wav"), "05 IR.wav", "05 IR", ".wav", "wav" },
        { String ("/x/a.b\\c"), "c", "c", "", "" },
        { String ("/"), "", "", "", "" },
        { String (""), "", "", "", "" },
        { String (), "<null>", "<null>", "", "" },
    };

    for (const Case& c : cases)
    {
        // Adds the row's path to any failure message, since the checks below do not name it.
        SCOPED_TRACE (text (c.path));
        const File f = c.path.isNull() ? File() : File (c.path);

        EXPECT_EQ (text (f.getFileName (true)), c.name);
        EXPECT_EQ (text (f.getFileName (false)), c.baseName);
        EXPECT_EQ (text (f.getFileExtension (true)), c.extension);
        EXPECT_EQ (text (f.getFileExtension (false)), c.extensionWithoutDot);
    }
}

TEST (FilePaths, EqualityFollowsTheFileSystem)
{
    // The constructor drops the trailing slash, so both sides hold the same path.
    EXPECT_TRUE (File ("/a/B.bank") == File ("/a/B.bank/"));
    EXPECT_FALSE (File ("/a/B.bank") == File ("/a/b.bank"));        // case matters on Linux
    // A null path equals nothing, not even another null path or the empty one. Comparing with
    // File() therefore cannot find out whether a File has a path.
    EXPECT_FALSE (File() == File());
    EXPECT_FALSE (File() == File (""));
    EXPECT_TRUE (File ("/a") != File ("/b"));

    // Names keep their own rule, whatever the file system does.
    EXPECT_TRUE (File::equalsIgnoreCase (String ("Bank A"), String ("bank a")));
    // The name comparison follows the same rule: two null strings are not equal.
    EXPECT_FALSE (File::equalsIgnoreCase (String(), String()));
}

TEST (FilePaths, FilesLiveInArrays)
{
    // Fails the build if File loses its relocatable mark; the insertions and the removal below
    // then use File as an array element.
    static_assert (Vantor::IsRelocatable<File>::value);

    Array<File> files;

    // Each insertion goes to the front, so the order ends up reversed and index i holds "/x/"
    // followed by 19 - i.
    for (int i = 0; i < 20; ++i)
        files.insertFirst (File (String ("/x/") + i));

    // Takes out "/x/16". The later elements move up, so index 3 now holds "/x/15" and index 18 the
    // last one, "/x/0".
    files.remove (3);
    const Array<File> copy (files);

    ASSERT_EQ (copy.size(), 19);
    EXPECT_EQ (pathOf (copy[0]), "/x/19");
    EXPECT_EQ (pathOf (copy[3]), "/x/15");
    EXPECT_EQ (pathOf (copy[18]), "/x/0");
}

//==============================================================================
TEST_F (FileTest, QueriesDescribeWhatThePathNames)
{
    writeBytes (folder + "/five.txt", "12345");
    fs::create_directory (folder + "/sub");
    fs::create_symlink (folder + "/five.txt", folder + "/link");

    struct Case { std::string path; bool exists; bool isFile; bool isDirectory; int64 size; };

    // Queries follow links, so the link reports the kind and the five bytes of its target. Size is
    // 0 for folders and missing entries as well as for empty files, so it cannot show whether
    // something exists.
    const Case cases[] =
    {
        { folder + "/five.txt", true, true, false, 5 },
        { folder + "/link", true, true, false, 5 },
        { folder + "/sub", true, false, true, 0 },
        { folder + "/missing", false, false, false, 0 },
        { "", false, false, false, 0 },
    };

    for (const Case& c : cases)
    {
        const File f (bytes (c.path));
        EXPECT_EQ (f.exists(), c.exists) << c.path;
        EXPECT_EQ (f.existsAsFile(), c.isFile) << c.path;
        EXPECT_EQ (f.isDirectory(), c.isDirectory) << c.path;
        EXPECT_EQ (f.getSize(), c.size) << c.path;
    }

    // A default File has a null path, unlike the last row, whose path is empty; neither exists.
    EXPECT_FALSE (File().exists());
    EXPECT_EQ (File().getSize(), 0);
}

TEST_F (FileTest, CreationReportsWhatHappened)
{
    // A plain file that stands in the way of folders in several rows; its content is compared at
    // the end.
    const std::string blocker = folder + "/plain";
    writeBytes (blocker, "content");

    struct Case
    {
        const char* what;
        std::string path;
        bool asDirectory;
        bool ok;
        std::string message;
    };

    // Rows run in order and share the disk: the second needs the folders made by the first, and so
    // does the row that asks for "/a" as a file. Finding something already there counts as success
    // and is told apart only by the message. A file asked for where a folder exists is also
    // reported as existing.
    const Case cases[] =
    {
        { "new folders", folder + "/a/b/c", true, true, "OK" },
        { "existing folder", folder + "/a/b/c", true, true, "Directory already exists" },
        { "new file in new folders", folder + "/x/y/f.txt", false, true, "OK" },
        { "existing file", blocker, false, true, "File already exists" },
        { "existing folder as file", folder + "/a", false, true, "File already exists" },
        { "folder where a file is", blocker, true, false, systemText (EEXIST) },
        // The missing parents are made from the top: making the blocking file's path fails.
        { "folder under a file", blocker + "/sub/deeper", true, false, systemText (EEXIST) },
        { "file under a file", blocker + "/f.txt", false, false, systemText (EEXIST) },
        { "folder of the empty path", "", true, false, "Cannot create parent directory" },
        { "file of the empty path", "", false, false, "Cannot create parent directory" },
        { "the root", "/", true, true, "Directory already exists" },
    };

    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.what);
        const File f (bytes (c.path));
        const Result result = c.asDirectory ? f.createDirectory() : f.create();

        EXPECT_EQ (result.ok, c.ok);
        // The code stays 0 even for failures; the reason is carried by the message alone.
        EXPECT_EQ (result.code, 0);
        EXPECT_EQ (text (result.message), c.message);
    }

    EXPECT_TRUE (fs::is_directory (folder + "/a/b/c"));
    EXPECT_TRUE (fs::is_regular_file (folder + "/x/y/f.txt"));
    // A created file is empty.
    EXPECT_EQ (fs::file_size (folder + "/x/y/f.txt"), 0u);
    // Asking for an existing file must leave its content alone, and so must the failed attempts to
    // make something under it.
    EXPECT_EQ (readBytes (blocker), "content");
}

TEST_F (FileTest, MakeDirectoryKeepsNamesAsTheyAre)
{
    fs::current_path (folder);

    // Takes text rather than a File, so a relative name is resolved against the current folder.
    EXPECT_TRUE (File::makeDirectory (String ("rel")).ok);
    EXPECT_TRUE (fs::is_directory (folder + "/rel"));

    // Blanks are part of POSIX names: "b " is made, not "b".
    EXPECT_TRUE (File::makeDirectory (bytes (folder + "/b ")).ok);
    EXPECT_TRUE (fs::is_directory (folder + "/b "));
    EXPECT_FALSE (fs::exists (folder + "/b"));

    // Made meanwhile by someone else: there, as asked.
    const Result again = File::makeDirectory (bytes (folder + "/rel"));
    EXPECT_TRUE (again.ok);
    EXPECT_EQ (text (again.message), "Directory already exists");

    // Only the last folder of the path is made. A missing parent is an error here, whereas
    // createDirectory makes the whole chain.
    const Result missingParent = File::makeDirectory (bytes (folder + "/no/such"));
    EXPECT_FALSE (missingParent.ok);
    EXPECT_EQ (text (missingParent.message), systemText (ENOENT));
}

TEST_F (FileTest, DeletionReportsWhatHappened)
{
    writeBytes (folder + "/file", "x");
    fs::create_directory (folder + "/empty");
    fs::create_directories (folder + "/full/inner");
    fs::create_directory (folder + "/target");
    fs::create_directory_symlink (folder + "/target", folder + "/folderLink");
    // The target is not created, so this link points nowhere from the start.
    fs::create_symlink (folder + "/gone", folder + "/dangling");

    struct Case { const char* what; std::string path; bool ok; std::string message; bool goneAfter; };

    // Deleting something that is not there succeeds, because the wanted state is already reached.
    // Folders are not emptied first, so one with content is refused and stays. Links are removed
    // themselves, whatever they point to.
    const Case cases[] =
    {
        { "missing path", folder + "/missing", true, "OK", true },
        { "file", folder + "/file", true, "OK", true },
        { "empty folder", folder + "/empty", true, "OK", true },
        { "folder with content", folder + "/full", false, systemText (ENOTEMPTY), false },
        { "link to a folder", folder + "/folderLink", true, "OK", true },
        { "dangling link", folder + "/dangling", true, "OK", true },
    };

    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.what);
        const Result result = File (bytes (c.path)).deleteFile();

        EXPECT_EQ (result.ok, c.ok);
        EXPECT_EQ (text (result.message), c.message);
        // Looks at the link itself. A plain exists follows links and would report the dangling
        // link as gone even before its deletion.
        EXPECT_EQ (! fs::exists (fs::symlink_status (c.path)), c.goneAfter);
    }

    EXPECT_TRUE (fs::is_directory (folder + "/target"));      // the link went, not what it named
    // A null path counts as already deleted, unlike creation, which refuses it.
    EXPECT_TRUE (File().deleteFile().ok);
}

//==============================================================================
TEST_F (FileTest, ReplacingWritesTheWholeContentAtOnce)
{
    const std::string bank = folder + "/01 Presets.bank";
    // Longer than the replacement on purpose: writing over it without shortening the file would
    // leave its tail behind.
    writeBytes (bank, "an old and much longer content that must not survive in any part");
    ::chmod (bank.c_str(), 0640);

    // Text is written with CR LF line ends: the single "\n" in this string becomes "\r\n" in the
    // file.
    const Result result = File (bytes (bank)).replaceWithText (String ("{ \"Name\" : \"A\" }\nline"));

    ASSERT_TRUE (result.ok) << text (result.message);
    EXPECT_EQ (text (result.message), "OK");
    EXPECT_EQ (readBytes (bank), "{ \"Name\" : \"A\" }\r\nline");
    // The replacement keeps the mode set above; a newly made file that took the old one's place
    // would not have it by itself.
    EXPECT_EQ (fs::status (bank).permissions() & fs::perms::all, fs::perms (0640));

    // No temporary file is left beside it.
    int entries = 0;

    for ([[maybe_unused]] const auto& entry : fs::directory_iterator (folder))
        ++entries;

    // Only the bank itself may remain in the folder.
    EXPECT_EQ (entries, 1);

    // A new file is made, with exactly the bytes given.
    const char raw[] = { 'a', 0, '\n', 'b' };
    // The length is passed separately, so the zero byte does not end the data, and the newline is
    // not converted as it is for text.
    ASSERT_TRUE (File (bytes (folder + "/raw.bin")).replaceWithData (raw, 4).ok);
    EXPECT_EQ (readBytes (folder + "/raw.bin"), std::string (raw, 4));

    // A null pointer is accepted together with length 0 and makes an empty file.
    ASSERT_TRUE (File (bytes (folder + "/empty.bin")).replaceWithData (nullptr, 0).ok);
    EXPECT_EQ (fs::file_size (folder + "/empty.bin"), 0u);
}

TEST_F (FileTest, ReplacingFollowsALinkToItsFile)
{
    writeBytes (folder + "/real.bank", "old");
    fs::create_symlink (folder + "/real.bank", folder + "/link.bank");

    ASSERT_TRUE (File (bytes (folder + "/link.bank")).replaceWithText (String ("new")).ok);

    // The link must still be a link: putting the new file in place under the link's own name would
    // have turned it into a regular file and left the target with the old text.
    EXPECT_TRUE (fs::is_symlink (folder + "/link.bank"));
    EXPECT_EQ (readBytes (folder + "/real.bank"), "new");
}

TEST_F (FileTest, FailedReplacementsLeaveEverythingAsItWas)
{
    // The inner folder shows afterwards that the folder in the way was neither replaced nor
    // emptied.
    fs::create_directories (folder + "/taken/inner");

    const Result ontoFolder = File (bytes (folder + "/taken")).replaceWithText (String ("x"));
    EXPECT_FALSE (ontoFolder.ok);
    EXPECT_EQ (text (ontoFolder.message), systemText (EISDIR));
    EXPECT_TRUE (fs::is_directory (folder + "/taken/inner"));

    // Replacing does not make missing parent folders, unlike create, so this fails with the
    // system's error.
    const Result noFolder = File (bytes (folder + "/missing/f.bank")).replaceWithText (String ("x"));
    EXPECT_FALSE (noFolder.ok);
    EXPECT_EQ (text (noFolder.message), systemText (ENOENT));

    int entries = 0;

    for ([[maybe_unused]] const auto& entry : fs::directory_iterator (folder))
        ++entries;

    // The folder "taken" is the single entry: neither failure left a temporary file or made the
    // missing folder.
    EXPECT_EQ (entries, 1);
}

//==============================================================================
namespace
{
    // Reads a listing to its end. The multiset ignores order, which the file system does not
    // promise, but still shows an entry delivered twice, which a set would hide.
    std::multiset<std::string> listNames (const File& f)
    {
        std::multiset<std::string> names;
        DirectoryIterator iterator (f);

        while (iterator.hasNext())
            names.insert (text (iterator.next().getFileName (true)));

        // Asking beyond the end is allowed: it yields a File with a null path and the iterator
        // stays finished. Every listing in the tests below checks this too.
        EXPECT_TRUE (iterator.next().getFullPathName().isNull());
        EXPECT_FALSE (iterator.hasNext());
        return names;
    }
}

TEST_F (FileTest, ListingGivesEveryEntryOfOneFolder)
{
    // The entries for the folder itself and its parent are delivered as well, so even an empty
    // folder has two.
    fs::create_directory (folder + "/empty");
    EXPECT_EQ (listNames (File (bytes (folder + "/empty"))), (std::multiset<std::string> { ".", ".." }));

    for (const char* name : { "b.bank", "A.bank", "c.bank", ".hidden" })
        writeBytes (folder + "/" + name, "x");

    // Only "Sub" may show up in the listing; "deeper" would mean that the iterator went down a
    // level.
    fs::create_directories (folder + "/Sub/deeper");

    const std::multiset<std::string> all { ".", "..", "b.bank", "A.bank", "c.bank", ".hidden", "Sub", "empty" };
    EXPECT_EQ (listNames (File (bytes (folder))), all);
    EXPECT_EQ (listNames (File (bytes (folder + "/"))), all);

    // A file, or a missing entry, lists its folder.
    EXPECT_EQ (listNames (File (bytes (folder + "/b.bank"))), all);
    // Falls back to the parent folder, since the path itself is not a folder. The step up is made
    // only once, as the last check of this test shows.
    EXPECT_EQ (listNames (File (bytes (folder + "/missing.bank"))), all);

    // Nothing to list: no entries (never the root's).
    EXPECT_TRUE (listNames (File()).empty());
    EXPECT_TRUE (listNames (File ("")).empty());
    // Neither this path nor its parent exists, so there is nothing to list.
    EXPECT_TRUE (listNames (File (bytes (folder + "/no/such/place"))).empty());
}

TEST_F (FileTest, ListedPathsAreFullPaths)
{
    writeBytes (folder + "/only.wav", "x");
    DirectoryIterator iterator { File (bytes (folder)) };
    std::set<std::string> paths;

    while (iterator.hasNext())
        paths.insert (pathOf (iterator.next()));

    // The dot entries keep their literal names after the folder; they are not resolved to the
    // folder or its parent.
    EXPECT_EQ (paths, (std::set<std::string> { folder + "/.", folder + "/..", folder + "/only.wav" }));

    DirectoryIterator root { File ("/") };
    ASSERT_TRUE (root.hasNext());
    // A starts-with test: the search is bound to position 0, so it gives 0 only if the path begins
    // with a slash.
    EXPECT_EQ (text (root.next().getFullPathName()).rfind ("/", 0), 0u);
}

//==============================================================================
TEST_F (FileTest, UserFoldersFollowTheXdgFiles)
{
    // The whole environment lies under the test folder, so the real user's settings have no
    // influence.
    const Platform::FolderEnvironment environment = Platform::folderEnvironmentUnder (bytes (folder));
    const std::string home = folder + "/home";
    fs::create_directories (home + "/.config");

    // Without a settings file the default name below the home folder is used. It need not exist.
    EXPECT_EQ (text (Platform::findFolder (Platform::Folder::documents, environment)), home + "/Documents");

    struct Case { const char* what; std::string content; std::string expected; };

    // A usable value is absolute or starts with $HOME as a whole step; quotes, escapes,
    // indentation and CR LF are handled, and a trailing slash is dropped. An invalid line is
    // ignored, so the default "Documents" applies, as when the key is missing. "$HOMEX" must not
    // be read as $HOME followed by "X".
    const Case cases[] =
    {
        { "home relative", "XDG_DOCUMENTS_DIR=\"$HOME/Mes documents\"\n", home + "/Mes documents" },
        { "absolute", "# written by xdg-user-dirs-update\nXDG_DOCUMENTS_DIR=\"/srv/docs/\"\n", "/srv/docs" },
        { "escaped quote", "XDG_DOCUMENTS_DIR=\"$HOME/a\\\"b\"\n", home + "/a\"b" },
        { "indented, unquoted, CR LF", "  XDG_DOCUMENTS_DIR=$HOME/Docs\r\n", home + "/Docs" },
        { "home itself", "XDG_DOCUMENTS_DIR=\"$HOME/\"\n", home },
        { "last line wins", "XDG_DOCUMENTS_DIR=\"$HOME/one\"\nXDG_DOCUMENTS_DIR=\"$HOME/two\"\n", home + "/two" },
        { "relative is invalid", "XDG_DOCUMENTS_DIR=\"Docs\"\n", home + "/Documents" },
        { "unclosed quote is invalid", "XDG_DOCUMENTS_DIR=\"$HOME/Docs\n", home + "/Documents" },
        { "other keys only", "XDG_MUSIC_DIR=\"$HOME/Tunes\"\nXDG_DOCUMENTS_DIRX=\"/x\"\n", home + "/Documents" },
        { "$HOMEX is no home", "XDG_DOCUMENTS_DIR=\"$HOMEX/Docs\"\n", home + "/Documents" },
    };

    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The file is rewritten for each row while the environment stays the same, so the lookup
        // has to read it on every call; a remembered answer would fail the second row.
        writeBytes (home + "/.config/user-dirs.dirs", c.content);
        EXPECT_EQ (text (Platform::findFolder (Platform::Folder::documents, environment)), c.expected);
    }

    writeBytes (home + "/.config/user-dirs.dirs", "XDG_MUSIC_DIR=\"$HOME/Tunes\"\nXDG_DESKTOP_DIR=\"$HOME/Bureau\"\n");
    EXPECT_EQ (text (Platform::findFolder (Platform::Folder::music, environment)), home + "/Tunes");
    EXPECT_EQ (text (Platform::findFolder (Platform::Folder::desktop, environment)), home + "/Bureau");
    // Each key stands alone: pictures has no line in this file and gets its default, while music
    // and desktop use theirs.
    EXPECT_EQ (text (Platform::findFolder (Platform::Folder::pictures, environment)), home + "/Pictures");
}

TEST_F (FileTest, CommonDataIsTheFirstWritableDataFolder)
{
    Platform::FolderEnvironment environment = Platform::folderEnvironmentUnder (bytes (folder));
    const std::string dataHome = folder + "/home/.local/share";

    // Captures by reference, so each call sees the current environment as well as the folders made
    // since the last call.
    const auto common = [&environment]
    {
        return text (Platform::findFolder (Platform::Folder::commonApplicationData, environment));
    };

    // None of the system folders exists yet, so the user's data folder is the answer, although it
    // has not been created either.
    EXPECT_EQ (common(), dataHome);

    fs::create_directories (folder + "/usr/share");
    EXPECT_EQ (common(), folder + "/usr/share");

    // This folder comes before usr/share in the search path, so it wins as soon as it exists, even
    // though it was made later.
    fs::create_directories (folder + "/usr/local/share");
    EXPECT_EQ (common(), folder + "/usr/local/share");

    // Relative and missing entries are passed over; a trailing separator is dropped.
    environment.dataDirs = bytes ("relative/share::" + folder + "/missing:" + folder + "/usr/share/");
    // The first entry is relative, the second empty and the third missing, so the fourth is
    // chosen, without its trailing slash.
    EXPECT_EQ (common(), folder + "/usr/share");

    // An empty search path leaves no candidates and leads back to the user's folder.
    environment.dataDirs = String ("");
    EXPECT_EQ (common(), dataHome);
}

TEST (FilePlatform, DataFoldersAreTheXdgSearchPath)
{
    Platform::FolderEnvironment environment;
    // Returns the list in search order, and the order is part of what is checked.
    const auto folders = [&environment]
    {
        std::vector<std::string> result;
        for (const auto& folder : Platform::findDataFolders (environment))
            result.push_back (text (folder));
        return result;
    };

    environment.dataHome = String ("/u/.local/share");
    environment.dataDirs = String ("/usr/local/share:/usr/share");
    // The user's folder comes first, then the system folders in the given order. This is a list of
    // places to look, so the folders need not exist.
    EXPECT_EQ (folders(), (std::vector<std::string> { "/u/.local/share", "/usr/local/share", "/usr/share" }));

    // Empty and relative entries are passed over, trailing separators dropped, a repeat kept once.
    environment.dataDirs = String ("relative/share::/opt/share/:/u/.local/share:/usr/share:/opt/share");
    // The first two entries are dropped. "/opt/share/" loses its slash, so the last entry repeats
    // it, and "/u/.local/share" repeats the user's folder; each path keeps its first position.
    EXPECT_EQ (folders(), (std::vector<std::string> { "/u/.local/share", "/opt/share", "/usr/share" }));

    // Without a home there is no user folder; the system folders still count.
    environment.dataHome = String();
    environment.dataDirs = String ("/usr/share");
    EXPECT_EQ (folders(), (std::vector<std::string> { "/usr/share" }));
}

TEST (FilePlatform, FoldersWithoutAHomeAreUnavailable)
{
    // Only the temporary folder gets a value; home and the data folders stay unset.
    Platform::FolderEnvironment environment;
    environment.temporary = String ("/tmp");

    // Without a home these lookups give null, not a path that starts at the root, such as
    // "/Documents". The common data folder is null too, as its search path and its fallback are
    // both unset.
    for (Platform::Folder folder : { Platform::Folder::home, Platform::Folder::documents, Platform::Folder::music,
                                     Platform::Folder::userApplicationData, Platform::Folder::commonApplicationData,
                                     Platform::Folder::commonDocuments })
        EXPECT_TRUE (Platform::findFolder (folder, environment).isNull()) << (int) folder;

    // The temporary folder does not depend on a home.
    EXPECT_EQ (text (Platform::findFolder (Platform::Folder::temporary, environment)), "/tmp");
}

TEST (FilePlatform, RootsAreTakenWhole)
{
    // The trailing slash must not lead to doubled slashes in the derived paths.
    const Platform::FolderEnvironment environment = Platform::folderEnvironmentUnder (String ("/r/"));

    EXPECT_EQ (text (environment.home), "/r/home");
    EXPECT_EQ (text (environment.configHome), "/r/home/.config");
    EXPECT_EQ (text (environment.dataHome), "/r/home/.local/share");
    // The root is put before each entry of the search path, not just once before the whole list.
    EXPECT_EQ (text (environment.dataDirs), "/r/usr/local/share:/r/usr/share");
    EXPECT_EQ (text (environment.temporary), "/r/tmp");
    EXPECT_EQ (text (environment.programs), "/r/opt");

    // With the system root as the root, joining must give "/home" and not "//home".
    EXPECT_EQ (text (Platform::folderEnvironmentUnder (String ("/")).home), "/home");
}

TEST (FilePlatform, SystemErrorsBecomeResults)
{
    // Error number 0 means success and gives the usual "OK".
    const Result ok = Platform::errorResult (0);
    EXPECT_TRUE (ok.ok);
    EXPECT_EQ (text (ok.message), "OK");

    const Result failed = Platform::errorResult (ENOENT);
    EXPECT_FALSE (failed.ok);
    // The error number is not passed on as the code; callers get the text only.
    EXPECT_EQ (failed.code, 0);
    // The one place where the system's wording is spelled out, which also anchors the messages
    // that other tests take from the lookup.
    EXPECT_EQ (text (failed.message), "No such file or directory");

    // A number that stands for no known error still yields some text, so a failure message is not
    // left blank.
    EXPECT_FALSE (Platform::getErrorText (123456).isEmpty());
}
