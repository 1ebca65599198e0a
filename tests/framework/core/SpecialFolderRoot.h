#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <stdlib.h>

namespace VantorTest
{
    /** Moves every special folder of the test process (home, documents, application data,
        temporary...) under a fresh temporary directory before the first test, and removes it after
        the last, so that no test ever reads or writes the real home folder. The framework reads
        the variable at its first folder lookup, which no test makes before this runs.

        Include this header in every test file that touches files; it registers itself once. */
    class SpecialFolderRoot : public ::testing::Environment
    {
    public:
        static const std::string& path()
        {
            static const std::string root = make();
            return root;
        }

        void SetUp() override { path(); }
        void TearDown() override
        {
            std::error_code ignored;
            std::filesystem::remove_all (path(), ignored);
        }

    private:
        static std::string make()
        {
            std::string pattern = (std::filesystem::temp_directory_path() / "vantor-folders-XXXXXX").string();

            if (mkdtemp (pattern.data()) == nullptr)
                std::abort();

            setenv ("VANTOR_SPECIAL_FOLDER_ROOT", pattern.c_str(), 1);
            return pattern;
        }
    };

    inline ::testing::Environment* const specialFolderRootEnvironment
        = ::testing::AddGlobalTestEnvironment (new SpecialFolderRoot);
}
