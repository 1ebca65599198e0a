#pragma once

#include "framework/core/Platform.h"
#include "framework/core/Singleton.h"
#include "framework/model/AudioApplicationDescriptor.h"

#include <vector>

namespace Vantor
{
    /** The plug-in's own identity, one per process: PluginProperties::getInstance(). Banks take
        their version stamp, template size and application name from it, the processor its version
        number when it upgrades banks and restored programs, the editor its resources folder.

        Every value is fixed at construction (code QVKV, "QVL Zanthera - Brennick Solvane" by
        "Quorvel", version 1.5.0 = 1500, build 163, 2 in / 2 out, 131 parameters); afterwards the
        instance is only read, from any thread. The display name stays unset, so the display name
        written into and required from bank files is the name. */
    class PluginProperties : public AudioApplicationDescriptor,
                             public Singleton<const PluginProperties>
    {
    public:
        ~PluginProperties() override;

        /** "${documents}/QVL/Zanthera/Brennick Solvane/Banks", made on the first call. The null
            File when the documents folder is not available: creating or naming files in it then
            fails with File::noPathMessage. */
        File getBanksFolder() const override;

        /** "${common_application_data}/QVL/Zanthera/Brennick Solvane/Resources", made on the first
            call; null as above when that folder is not available. It need not exist. */
        File getResourcesFolder() const;

        /** "rsc", without a dot: the resource archive is the product name with it, in the
            resources folder. */
        String getResourceFileExtension() const;

        /** Where resource files are looked for, in order: "QVL/Zanthera/Brennick Solvane/Resources"
            under each folder of the XDG data search path (Platform::findDataFolders: the user's
            data folder, then each system data folder). getResourcesFolder, where the archive is
            installed, is one of them. */
        std::vector<File> getResourceSearchFolders() const;

        /** The same folders for an environment of the caller's choice. */
        static std::vector<File> resourceSearchFoldersIn (const Platform::FolderEnvironment& environment);

        /** The first file "<baseName>.rsc" that exists in the search folders, in their order; the
            null File when none holds one. */
        File findResourceFile (const String& baseName) const;
        static File findResourceFileIn (const std::vector<File>& folders, const String& baseName);

        /** A four-character code as an int32, first character in the most significant byte. */
        static constexpr int32 fourCharacterCode (char a, char b, char c, char d) noexcept
        {
            return static_cast<int32> ((static_cast<uint32> (static_cast<uint8> (a)) << 24)
                                     | (static_cast<uint32> (static_cast<uint8> (b)) << 16)
                                     | (static_cast<uint32> (static_cast<uint8> (c)) << 8)
                                     |  static_cast<uint32> (static_cast<uint8> (d)));
        }

    private:
        friend class Singleton<const PluginProperties>;

        PluginProperties();
    };
}
