/*  vantor_artwork_generator: draws the editor's resource archive, and installs it.

        vantor_artwork_generator production <archive file>   draw the shipped face
        vantor_artwork_generator probe <archive file>        draw the probe face for tests
        vantor_artwork_generator where                       print the archive the plug-in reads
        vantor_artwork_generator install <archive file>      copy an archive there

    The build runs the first two (tools/artwork/CMakeLists.txt), cmake --install the last. The
    install location is the plug-in's own resources folder, asked of the framework. where answers
    with the framework's search too (the first copy along the XDG data search path, under the
    special-folder root of test runs), the rule the plug-in reads the archive by, so the two never
    disagree. */

#include "plugin/controls/PluginResourceLoader.h"
#include "plugin/editor/typeface/EmbeddedTypeface.h"
#include "tools/artwork/ArtworkPainter.h"

#include "framework/model/PluginProperties.h"

#include <iostream>

namespace
{
    juce::String toJuce (const Vantor::String& text)
    {
        return juce::String::fromUTF8 (text.toUTF8(), static_cast<int> (text.getNumBytes (false)));
    }

    juce::File installedArchiveFile()
    {
        const auto& properties = Vantor::PluginProperties::getInstance();
        const Vantor::File folder = properties.getResourcesFolder();

        if (folder.getFullPathName().isNull())
            return {};

        return juce::File (toJuce (folder.getFullPathName()))
            .getChildFile (juce::String (Vantor::PluginResourceLoader::archiveName) + "."
                           + toJuce (properties.getResourceFileExtension()));
    }

    /** The archive the plug-in reads: the first along the search path, or none. */
    juce::File foundArchiveFile()
    {
        const Vantor::File found = Vantor::PluginProperties::getInstance().findResourceFile (Vantor::PluginResourceLoader::archiveName);
        return found.getFullPathName().isNullOrEmpty() ? juce::File() : juce::File (toJuce (found.getFullPathName()));
    }

    juce::String searchFolders()
    {
        juce::StringArray folders;

        for (const auto& folder : Vantor::PluginProperties::getInstance().getResourceSearchFolders())
            folders.add (toJuce (folder.getFullPathName()));

        return folders.joinIntoString (", ");
    }

    int fail (const juce::String& message)
    {
        std::cerr << "vantor_artwork_generator: " << message << std::endl;
        return 1;
    }

    int writeArchive (Vantor::Artwork::Style style, const juce::File& target)
    {
        const auto face = juce::Typeface::createSystemTypefaceFor (Vantor::EmbeddedTypeface::sansRegular,
                                                                   Vantor::EmbeddedTypeface::sansRegularSize);
        const juce::MemoryBlock archive = Vantor::Artwork::buildArchive (style, face);

        // Written beside the target and moved over it, so a reader never sees half an archive.
        juce::TemporaryFile temporary (target);

        if (! temporary.getFile().replaceWithData (archive.getData(), archive.getSize()) || ! temporary.overwriteTargetFileWithTemporary())
            return fail ("cannot write " + target.getFullPathName());

        return 0;
    }

    int install (const juce::File& source)
    {
        const juce::File target = installedArchiveFile();

        if (target == juce::File())
            return fail ("this machine has no folder for shared application data");

        if (! source.existsAsFile())
            return fail ("no archive at " + source.getFullPathName());

        if (! target.getParentDirectory().createDirectory())
            return fail ("cannot create " + target.getParentDirectory().getFullPathName());

        juce::TemporaryFile temporary (target);

        if (! source.copyFileTo (temporary.getFile()) || ! temporary.overwriteTargetFileWithTemporary())
            return fail ("cannot write " + target.getFullPathName());

        std::cout << "Installed " << target.getFullPathName() << std::endl;
        return 0;
    }
}

int main (int argc, char* argv[])
{
    const juce::String mode = argc > 1 ? juce::String::fromUTF8 (argv[1]) : juce::String();
    const juce::File file = argc > 2 ? juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[2]))
                                     : juce::File();

    if (mode == "production" && argc == 3)
        return writeArchive (Vantor::Artwork::Style::production, file);

    if (mode == "probe" && argc == 3)
        return writeArchive (Vantor::Artwork::Style::probe, file);

    if (mode == "install" && argc == 3)
        return install (file);

    if (mode == "where" && argc == 2)
    {
        const juce::File found = foundArchiveFile();

        if (found == juce::File())
            return fail (juce::String ("no \"") + Vantor::PluginResourceLoader::archiveName + ".rsc\" in " + searchFolders()
                         + "; install it with scripts/setup.sh or vantor_artwork_generator install <archive>");

        std::cout << found.getFullPathName() << std::endl;
        return 0;
    }

    return fail ("usage: vantor_artwork_generator production|probe <archive> | where | install <archive>");
}
