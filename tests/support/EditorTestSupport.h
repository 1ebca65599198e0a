#pragma once

// Support for tests of the plug-in's editor, all without a display. Link the test suite with
// vantor_plugin and vantor_artwork_manifest (which names the probe archive the build draws).

#include "framework/core/Platform.h"
#include "framework/model/PluginProperties.h"
#include "plugin/editor/PluginResourceLoader.h"
#include "tools/artwork/ArtworkManifest.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <memory>

namespace Vantor::Testing
{
    inline juce::String toJuce (const Vantor::String& text)
    {
        return juce::String::fromUTF8 (text.toUTF8(), static_cast<int> (text.getNumBytes (false)));
    }

    /** The plug-in's resources folder, as the loader finds it. */
    inline juce::File resourcesFolder()
    {
        return juce::File (toJuce (PluginProperties::getInstance().getResourcesFolder().getFullPathName()));
    }

    /** Where the loader looks for the archive of that name. */
    inline juce::File archiveFileFor (const juce::String& archiveName)
    {
        return resourcesFolder().getChildFile (archiveName + "." + toJuce (PluginProperties::getInstance().getResourceFileExtension()));
    }

    /** One per test executable: JUCE's GUI classes set up once (no display is needed), every
        special folder moved under a fresh temporary root, and the probe artwork installed as the
        editor's archive before anything asks the loader for an image. */
    class EditorTestEnvironment : public ::testing::Environment
    {
    public:
        void SetUp() override
        {
            root = juce::File::getSpecialLocation (juce::File::tempDirectory)
                       .getNonexistentChildFile ("vantor-editor-tests", "", false);
            ASSERT_TRUE (root.createDirectory().wasOk());
            ::setenv (Platform::specialFolderRootVariable, root.getFullPathName().toRawUTF8(), 1);

            const juce::File archive = archiveFileFor (PluginResourceLoader::archiveName);
            ASSERT_TRUE (archive.getParentDirectory().createDirectory().wasOk());
            ASSERT_TRUE (juce::File (VANTOR_PROBE_ARCHIVE).copyFileTo (archive)) << VANTOR_PROBE_ARCHIVE;

            gui = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        }

        void TearDown() override
        {
            gui.reset();
            root.deleteRecursively();
        }

    private:
        juce::File root;
        std::unique_ptr<juce::ScopedJuceInitialiser_GUI> gui;
    };

    /** What a pixel of probe artwork says (an invalid code off the artwork). */
    inline Artwork::ProbeCode probeAt (const juce::Image& image, int x, int y)
    {
        if (! image.isValid() || ! image.getBounds().contains (x, y))
            return {};

        return Artwork::decodeProbeColour (image.getPixelAt (x, y).getARGB());
    }

    /** The manifest entry of that name; the test fails at once when there is none. */
    inline const Artwork::Entry& artworkEntry (std::string_view name)
    {
        const int index = Artwork::indexOf (name);
        EXPECT_GE (index, 0) << name;
        return Artwork::entries[static_cast<std::size_t> (index < 0 ? 0 : index)];
    }
}
