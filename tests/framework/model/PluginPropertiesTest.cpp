/*
 * Checks the descriptors that supply an application's identity: the conversion between version
 * text and a single number, the names and identifier built from their parts, and the folders for
 * banks and resources. The base descriptors are tested with values set on the spot, while
 * PluginProperties is read through its one shared instance and compared with fixed values. Folder
 * tests work below the test root given by SpecialFolderRoot, and some create files there step by
 * step, so the order of their statements matters.
 */
#include "framework/model/PluginProperties.h"

#include "framework/core/File.h"
#include "framework/core/Platform.h"
#include "framework/model/ApplicationDescriptor.h"
#include "framework/model/AudioApplicationDescriptor.h"

#include "tests/framework/core/SpecialFolderRoot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

using namespace Vantor;

namespace
{
    std::string text (const String& s) { return s.toByteString(); }

    // Expected paths start from what File reports for the special folder when called, so they
    // follow the test root and not a hard-coded home folder.
    std::string underSpecialFolder (int code, const char* rest)
    {
        return text (File::getSpecialLocation (code).getFullPathName()) + rest;
    }
}

//======================================================================================================
TEST (ApplicationDescriptor, Defaults)
{
    const ApplicationDescriptor d;

    EXPECT_EQ (d.getCode(), 0);
    // One decimal digit per part after the first: 100 is 0 thousands, 1 hundred, 0 tens and 0
    // ones, which reads as 0.1.0.0.
    EXPECT_EQ (d.getVersionNumber(), 100);
    EXPECT_EQ (d.getNumParameters(), 0);
    EXPECT_EQ (text (d.getName()), "My Application");
    EXPECT_EQ (text (d.getDisplayName()), "My Application");
    EXPECT_EQ (text (d.getDescription()), "My Application Description");
    EXPECT_EQ (text (d.getVersionString (false)), "0.1.0");
    EXPECT_EQ (text (d.getVersionString (true)), "0.1.0.0");
    // The untouched default carries no architecture suffix; after setName the full name ends in
    // one, as DerivedTextsFollowTheirParts shows.
    EXPECT_EQ (text (d.getFullName()), "My Application v0.1.0");
    EXPECT_EQ (text (d.getIdentifier()), "com.mycompany.myapplication");
    EXPECT_EQ (text (d.getBuild()), "0");
    EXPECT_EQ (text (d.getSecondVersionText()), "0.0.0");
    EXPECT_TRUE (d.getExtraText().isNull());

    const AudioApplicationDescriptor audio;
    EXPECT_EQ (audio.getNumInputs(), 2);
    EXPECT_EQ (audio.getNumOutputs(), 2);
    EXPECT_FALSE (audio.getExtraFlag());
    EXPECT_EQ (text (audio.getBanksFileExtension()), "json");
}

TEST (ApplicationDescriptor, VersionTextToNumberAndBack)
{
    struct Case { const char* text; int32 number; const char* threePart; const char* fourPart; };

    const Case cases[] =
    {
        { "1.5.0", 1500, "1.5.0", "1.5.0.0" },
        { "1.5", 1500, "1.5.0", "1.5.0.0" },
        { "2", 2000, "2.0.0", "2.0.0.0" },
        { "1.5.0.7", 1507, "1.5.0", "1.5.0.7" },
        { "1.2.3.4.5", 1234, "1.2.3", "1.2.3.4" },
        { "0.6.0", 600, "0.6.0", "0.6.0.0" },
        { ".1..5.", 1500, "1.5.0", "1.5.0.0" },     // empty parts and outer dots are ignored
        { "x.5", 500, "0.5.0", "0.5.0.0" },         // a part that is no number counts 0
        { "", 0, "0.0.0", "0.0.0.0" },
        { "12.3.4.5", 12345, "12.3.4", "12.3.4.5" },
        { "9999999.0", 2147483647, "2147483.6.4", "2147483.6.4.7" },   // saturates, never wraps
    };

    for (const Case& c : cases)
    {
        ApplicationDescriptor d;
        d.setVersion (c.text);
        EXPECT_EQ (d.getVersionNumber(), c.number) << c.text;
        EXPECT_EQ (text (d.getVersionString (false)), c.threePart) << c.text;
        EXPECT_EQ (text (d.getVersionString (true)), c.fourPart) << c.text;
    }

    // setVersion goes through the virtual setter, so a derived descriptor sees the number.
    struct Watching : ApplicationDescriptor
    {
        // Starts at a value the test does not expect, so 1500 proves that the override ran.
        int32 seen = -1;
        // Forwards to the base class after noting the number; otherwise the descriptor would keep
        // its old version.
        void setVersionNumber (int32 v) override { seen = v; ApplicationDescriptor::setVersionNumber (v); }
    };

    Watching watching;
    watching.setVersion ("1.5.0");
    EXPECT_EQ (watching.seen, 1500);
}

TEST (ApplicationDescriptor, DerivedTextsFollowTheirParts)
{
    ApplicationDescriptor d;
    d.setName ("Big Amp");
    EXPECT_EQ (text (d.getFullName()), "Big Amp v0.1.0 x86_64");
    d.setVendor ("Some Maker");
    // The identifier is "com." plus vendor and name, each in lower case with its spaces removed.
    EXPECT_EQ (text (d.getIdentifier()), "com.somemaker.bigamp");
    d.setVersionNumber (1203);
    // 1203 splits into 1, 2, 0 and 3. The full name uses the three-part form, so the final 3 does
    // not appear.
    EXPECT_EQ (text (d.getFullName()), "Big Amp v1.2.0 x86_64");

    // The display name falls back to the name when unset or empty.
    EXPECT_EQ (text (d.getDisplayName()), "Big Amp");
    d.setDisplayName ("");
    EXPECT_EQ (text (d.getDisplayName()), "Big Amp");
    d.setDisplayName ("Shown");
    EXPECT_EQ (text (d.getDisplayName()), "Shown");
    EXPECT_EQ (text (d.getName()), "Big Amp");

    // Equal by code and name only.
    ApplicationDescriptor other;
    // The vendor, version and display name differ between the two descriptors, yet they compare
    // equal, because both have code 0 and the same name.
    other.setName ("Big Amp");
    other.setVendor ("Another");
    other.setVersionNumber (100);
    EXPECT_TRUE (d == other);
    other.setCode (1);
    EXPECT_FALSE (d == other);
}

TEST (AudioApplicationDescriptor, BanksFolder)
{
    AudioApplicationDescriptor d;
    d.setVendor ("Maker");
    d.setName ("Amp");
    // Without a chosen folder the answer is the documents folder followed by vendor, name and
    // "Banks".
    const std::string fallback = underSpecialFolder (File::userDocumentsDirectory, "/Maker/Amp/Banks");

    EXPECT_EQ (text (d.getBanksFolder().getFullPathName()), fallback);

    // A folder that does not exist is not taken.
    const std::string chosen = VantorTest::SpecialFolderRoot::path() + "/chosen-banks";
    // The path is remembered even though the folder is missing; the getter just answers with the
    // fallback for now.
    d.setBanksFolder (String (chosen.c_str()));
    EXPECT_EQ (text (d.getBanksFolder().getFullPathName()), fallback);

    // setBanksFolder is not called again, yet the answer changes: existence is checked on each
    // read, not when the path is set. Code that keeps the returned folder may therefore hold an
    // outdated one.
    std::filesystem::create_directories (chosen);
    EXPECT_EQ (text (d.getBanksFolder().getFullPathName()), chosen);

    // Each descriptor answers with its own vendor and name.
    AudioApplicationDescriptor second;
    second.setVendor ("Other");
    second.setName ("Synth");
    EXPECT_EQ (text (second.getBanksFolder().getFullPathName()), underSpecialFolder (File::userDocumentsDirectory, "/Other/Synth/Banks"));
}

//======================================================================================================
TEST (PluginProperties, IdentityValues)
{
    const PluginProperties& p = PluginProperties::getInstance();

    EXPECT_EQ (p.getCode(), 0x51564B56);    // 'Q' 'V' 'K' 'V', first character most significant
    EXPECT_EQ (PluginProperties::fourCharacterCode ('Q', 'V', 'K', 'V'), 0x51564B56);
    EXPECT_EQ (text (p.getName()), "QVL Zanthera - Brennick Solvane");
    EXPECT_EQ (text (p.getDisplayName()), "QVL Zanthera - Brennick Solvane");
    EXPECT_EQ (text (p.getDescription()), "QVL Zanthera - Brennick Solvane");
    EXPECT_EQ (text (p.getVendor()), "Quorvel");
    // The same weights as in the version table: 1 * 1000 + 5 * 100 = 1500.
    EXPECT_EQ (p.getVersionNumber(), 1500);
    EXPECT_EQ (text (p.getVersionString (false)), "1.5.0");
    EXPECT_EQ (text (p.getVersionString (true)), "1.5.0.0");
    EXPECT_EQ (text (p.getFullName()), "QVL Zanthera - Brennick Solvane v1.5.0 x86_64");
    // Spaces are dropped and letters lowered, but the hyphen of the name stays.
    EXPECT_EQ (text (p.getIdentifier()), "com.quorvel.qvlzanthera-brennicksolvane");
    EXPECT_EQ (text (p.getBuild()), "163");
    EXPECT_EQ (text (p.getSecondVersionText()), "1.5.0");
    EXPECT_EQ (p.getNumInputs(), 2);
    EXPECT_EQ (p.getNumOutputs(), 2);
    EXPECT_FALSE (p.getExtraFlag());
    EXPECT_EQ (p.getNumParameters(), 131);
    EXPECT_EQ (text (p.getBanksFileExtension()), "json");
    EXPECT_EQ (text (p.getResourceFileExtension()), "rsc");
}

TEST (PluginProperties, FoldersLieUnderTheSpecialFolders)
{
    const PluginProperties& p = PluginProperties::getInstance();
    // These folders do not follow the base class's pattern of vendor and name: neither the vendor
    // text nor the full product name occurs in them. Changing those texts must not move a user's
    // banks.
    const std::string banks = underSpecialFolder (File::userDocumentsDirectory, "/QVL/Zanthera/Brennick Solvane/Banks");
    const std::string resources = underSpecialFolder (File::commonApplicationDataDirectory, "/QVL/Zanthera/Brennick Solvane/Resources");

    EXPECT_EQ (text (p.getBanksFolder().getFullPathName()), banks);
    EXPECT_EQ (text (p.getResourcesFolder().getFullPathName()), resources);

    // Never the real home folder while testing.
    EXPECT_EQ (banks.rfind (VantorTest::SpecialFolderRoot::path(), 0), 0u);
    // Searching backwards from position 0 can match only at the very start, so a result of 0 means
    // that the path begins with the test root.
    EXPECT_EQ (resources.rfind (VantorTest::SpecialFolderRoot::path(), 0), 0u);

    // Through the base class too: banks ask the descriptor they were given.
    const AudioApplicationDescriptor& asDescriptor = p;
    EXPECT_EQ (asDescriptor.getBanksFolder(), p.getBanksFolder());
}

// The archive is read from the first data folder that holds it, user's first: an archive root
// installed into a system folder is found while the user's folder and an earlier system folder
// (where an install would now go) are writable and empty.
TEST (PluginProperties, ResourceFilesAreFoundAlongTheDataSearchPath)
{
    const std::filesystem::path root = std::filesystem::path (VantorTest::SpecialFolderRoot::path()) / "search-path";
    // The environment is built for this root and passed in, so the search does not depend on the
    // folders or settings of the machine running the test.
    const Platform::FolderEnvironment environment = Platform::folderEnvironmentUnder (String (root.string().c_str()));
    const std::string resources = "QVL/Zanthera/Brennick Solvane/Resources";

    const auto folders = PluginProperties::resourceSearchFoldersIn (environment);
    // Asserted, not just expected, because the next lines index three elements.
    ASSERT_EQ (folders.size(), 3u);
    EXPECT_EQ (text (folders[0].getFullPathName()), (root / "home/.local/share" / resources).string());
    EXPECT_EQ (text (folders[1].getFullPathName()), (root / "usr/local/share" / resources).string());
    EXPECT_EQ (text (folders[2].getFullPathName()), (root / "usr/share" / resources).string());

    // Creates the file in the given data folder and returns its path for comparison. Its content
    // is just the word "zip", which is no real archive, so the search evidently goes by the file's
    // presence and does not open it as one.
    const auto place = [&] (const char* dataFolder)
    {
        const auto file = root / dataFolder / resources / "Editor Art.rsc";
        // An ofstream does not create missing folders, so these must exist before the file is
        // written.
        std::filesystem::create_directories (file.parent_path());
        // The unnamed stream is destroyed at the end of the statement, which closes the file
        // before any lookup.
        std::ofstream (file) << "zip";
        return file.string();
    };
    // Searches again on each call, so the same folder list sees files placed later. The name is
    // given without its extension, and a search that finds nothing yields an empty path.
    const auto found = [&] { return text (PluginProperties::findResourceFileIn (folders, String ("Editor Art")).getFullPathName()); };

    std::filesystem::create_directories (root / "home/.local/share");
    std::filesystem::create_directories (root / "usr/local/share");
    EXPECT_EQ (found(), "");

    // Placed in the last of the three folders: the search has to go on past the two earlier ones,
    // which exist but hold no archive.
    const std::string system = place ("usr/share");
    EXPECT_EQ (found(), system);

    // A folder of that name is no archive.
    std::filesystem::create_directories (root / "usr/local/share" / resources / "Editor Art.rsc");
    EXPECT_EQ (found(), system);

    // The system file is still in place, so this result shows that the user's folder takes
    // precedence.
    const std::string user = place ("home/.local/share");
    EXPECT_EQ (found(), user);
}

TEST (PluginProperties, OneInstanceForEveryThread)
{
    // One slot per thread, sized in advance: each thread writes only its own element and the
    // vector does not grow, so no lock is needed. A slot left at nullptr would fail the comparison
    // at the end.
    std::vector<const PluginProperties*> seen (8, nullptr);
    std::vector<std::thread> threads;

    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back ([&seen, i] { seen[i] = &PluginProperties::getInstance(); });

    // Joining makes the threads' writes visible to the reads below and keeps the captured vector
    // alive while they run. Destroying a std::thread that is still joinable would end the program.
    for (auto& thread : threads)
        thread.join();

    for (const PluginProperties* instance : seen)
        EXPECT_EQ (instance, &PluginProperties::getInstance());
}
