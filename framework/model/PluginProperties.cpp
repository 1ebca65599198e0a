/*
 * Fills in the descriptor's identity values once, at construction, and works out where banks and
 * resource archives live on disk. The folder getters build their path once and keep it in a
 * function-local static, while the resource search asks the environment again on each call. A
 * lookup by base name runs from findResourceFile through getResourceSearchFolders to
 * findResourceFileIn, which tests the candidates in order.
 */
#include "framework/model/PluginProperties.h"

namespace Vantor
{
    PluginProperties::PluginProperties()
    {
        // Through the setters, in this order, so the identifier, full name and version texts
        // follow each step.
        setCode (fourCharacterCode ('Q', 'V', 'K', 'V'));
        setName ("QVL Zanthera - Brennick Solvane");
        setDescription ("QVL Zanthera - Brennick Solvane");
        setVendor ("Quorvel");
        setVersion ("1.5.0");
        setBuild ("163");
        setSecondVersionText ("1.5.0");
        setNumInputs (2);
        setNumOutputs (2);
        setExtraFlag (false);
        setNumParameters (131);
    }

    PluginProperties::~PluginProperties() = default;

    File PluginProperties::getBanksFolder() const
    {
        // The placeholder form: an unavailable documents folder gives the null File, never a
        // path built on "<null>".
        static const File folder ("${documents}/QVL/Zanthera/Brennick Solvane/Banks");
        return folder;
    }

    File PluginProperties::getResourcesFolder() const
    {
        static const File folder ("${common_application_data}/QVL/Zanthera/Brennick Solvane/Resources");
        return folder;
    }

    String PluginProperties::getResourceFileExtension() const
    {
        return "rsc";
    }

    std::vector<File> PluginProperties::resourceSearchFoldersIn (const Platform::FolderEnvironment& environment)
    {
        std::vector<File> folders;

        // The order is kept because findResourceFileIn stops at its first hit, so an earlier
        // folder overrides a later one.
        for (const String& data : Platform::findDataFolders (environment))
            folders.push_back (File (data).getChildFile ("QVL/Zanthera/Brennick Solvane/Resources"));

        return folders;
    }

    std::vector<File> PluginProperties::getResourceSearchFolders() const
    {
        return resourceSearchFoldersIn (Platform::getFolderEnvironment());
    }

    File PluginProperties::findResourceFileIn (const std::vector<File>& folders, const String& baseName)
    {
        for (const File& folder : folders)
        {
            // The extension is appended here, so baseName comes without it; the text must agree
            // with getResourceFileExtension, which leaves out the dot.
            const File candidate = folder.getChildFile (baseName + ".rsc");

            if (candidate.existsAsFile())
                return candidate;
        }

        return {};
    }

    File PluginProperties::findResourceFile (const String& baseName) const
    {
        return findResourceFileIn (getResourceSearchFolders(), baseName);
    }
}
