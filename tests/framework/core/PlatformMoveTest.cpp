/*
 * Checks that a rename which must not replace anything returns 0 and moves the file when the
 * target name is free, and otherwise returns an errno value and leaves both sides as they were.
 * Each case prepares the target in its own way inside a freshly emptied folder.
 */
#include "framework/core/Platform.h"

#include "SpecialFolderRoot.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

using namespace Vantor;

namespace
{
    namespace fs = std::filesystem;

    std::string readBytes (const fs::path& path)
    {
        std::ifstream in (path, std::ios::binary);
        return { std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>() };
    }
}

TEST (PlatformMove, WithoutReplacingMovesOnlyToAFreeName)
{
    const fs::path folder = fs::path (VantorTest::SpecialFolderRoot::path()) / "move-without-replacing";

    // The lambdas in the table capture nothing, so they convert to a plain function pointer.
    struct Case { const char* what; void (*prepareTarget) (const fs::path&); int expectedError; };

    const Case cases[] =
    {
        { "a free name",          [] (const fs::path&) {},                                                    0 },
        { "an existing file",     [] (const fs::path& t) { std::ofstream (t) << "theirs"; },                 EEXIST },
        { "an existing folder",   [] (const fs::path& t) { fs::create_directory (t); },                      EEXIST },
        { "a dangling link",      [] (const fs::path& t) { fs::create_symlink ("nowhere", t); },             EEXIST },
    };

    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Removes what the previous case left, since its target would otherwise occupy the name.
        fs::remove_all (folder);
        fs::create_directories (folder);
        const fs::path source = folder / "source", target = folder / "target";
        std::ofstream (source) << "ours";
        c.prepareTarget (target);
        // symlink_status looks at the link itself; status would follow the dangling link and
        // report that nothing exists.
        const auto targetStatus = fs::symlink_status (target).type();

        EXPECT_EQ (Platform::renamePathWithoutReplacing (source.c_str(), target.c_str()), c.expectedError);

        if (c.expectedError == 0)
        {
            EXPECT_FALSE (fs::exists (source));
            EXPECT_EQ (readBytes (target), "ours");
        }
        else
        {
            EXPECT_EQ (readBytes (source), "ours");
            EXPECT_EQ (fs::symlink_status (target).type(), targetStatus);

            // Only a regular file has content to compare.
            if (targetStatus == fs::file_type::regular)
            {
                EXPECT_EQ (readBytes (target), "theirs");
            }
        }
    }

    EXPECT_EQ (Platform::renamePathWithoutReplacing ((folder / "missing").c_str(), (folder / "other").c_str()), ENOENT);
}
