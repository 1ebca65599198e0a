// Pictures of the editor with the production artwork, for people to look at: every page of both
// views (each amplifier panel too) at 975 x 600, and the whole editor at scale 2, written as PNG
// files into the build tree (VANTOR_SCREENSHOT_DIR) on every run. The loader keeps the first
// archive it reads for the life of the process, so this runs in an executable of its own, with
// the production archive installed in place of the probe artwork of the other editor suites, in
// the last system data folder, as root's install leaves it for a user whose own data folder exists.

#include "plugin/controls/PluginResourceLoader.h"
#include "plugin/editor/QVLZantheraKVAudioProcessorEditor.h"
#include "plugin/processor/QVLZantheraKVAudioProcessor.h"
#include "support/EditorControlMap.h"
#include "support/EditorTestSupport.h"
#include "support/ScriptedEditorServices.h"

#include <gtest/gtest.h>

namespace
{
    using namespace Vantor::Testing::EditorMap;

    [[maybe_unused]] ::testing::Environment* const environment
        = ::testing::AddGlobalTestEnvironment (new Vantor::Testing::EditorTestEnvironment (
            VANTOR_PRODUCTION_ARCHIVE, Vantor::Testing::EditorTestEnvironment::Place::systemFolder));

    Editor::Services scriptedServices()
    {
        return { std::make_shared<Vantor::Testing::ScriptedDialogService>(), std::make_shared<Vantor::Testing::ScriptedFileChooser>(),
                 std::make_shared<Vantor::Testing::RecordingDocumentOpener>() };
    }

    juce::File screenshotFolder()
    {
        const juce::File folder (VANTOR_SCREENSHOT_DIR);
        EXPECT_TRUE (folder.createDirectory().wasOk()) << folder.getFullPathName();
        return folder;
    }

    /** Writes the picture as a PNG file and reads it back. */
    void writePng (const juce::Image& picture, const juce::File& file)
    {
        file.deleteFile();
        {
            juce::FileOutputStream stream (file);
            ASSERT_TRUE (stream.openedOk()) << file.getFullPathName();
            juce::PNGImageFormat png;
            ASSERT_TRUE (png.writeImageToStream (picture, stream)) << file.getFullPathName();
        }
        const juce::Image reread = juce::ImageFileFormat::loadFrom (file);
        EXPECT_EQ (reread.getBounds(), picture.getBounds()) << file.getFullPathName();
    }

    /** The editor on the processor's first factory program, ticked as the timer would. */
    struct Rig
    {
        QVLZantheraKVAudioProcessor processor;
        Editor editor { processor, scriptedServices() };

        State show (bool mixer, int mode, int model = -1)
        {
            processor.getParameters()[Vantor::hostParameterIndex ("Mixer Mode")]->setValueNotifyingHost (mixer ? 1.0f : 0.0f);
            if (model >= 0)
                processor.getParameters()[mode == 3 ? Vantor::hostParameterIndex ("Amp B Model") : Vantor::hostParameterIndex ("Amp A Model")]->setValueNotifyingHost (static_cast<float> (model) / 3.0f + 1.0f / 6.0f);
            editor.setViewMode (mode);
            editor.timerCallback();
            editor.timerCallback();
            return State { processor, mode };
        }
    };

    struct Shot
    {
        const char* file;
        bool mixer;
        int mode;
        int model;
    };

    const Shot shots[] {
        { "normal-pedals.png", false, 0, -1 },
        { "normal-amp-a-1.png", false, 1, 0 },
        { "normal-amp-a-2.png", false, 1, 1 },
        { "normal-amp-a-3.png", false, 1, 2 },
        { "normal-cabinet-a.png", false, 2, -1 },
        { "normal-effects.png", false, 5, -1 },
        { "mixer-pedals.png", true, 0, -1 },
        { "mixer-amp-a-1.png", true, 1, 0 },
        { "mixer-amp-a-2.png", true, 1, 1 },
        { "mixer-amp-a-3.png", true, 1, 2 },
        { "mixer-cabinet-a.png", true, 2, -1 },
        { "mixer-amp-b-1.png", true, 3, 0 },
        { "mixer-amp-b-2.png", true, 3, 1 },
        { "mixer-amp-b-3.png", true, 3, 2 },
        { "mixer-cabinet-b.png", true, 4, -1 },
        { "mixer-effects.png", true, 5, -1 },
    };

    /** Where a row's frame lands at scale 2: each stored pixel on one pixel of the picture. */
    juce::Point<int> originAtScaleTwo (const Row& row, const Vantor::Artwork::Entry& entry)
    {
        const auto centre = originOf (row.area) + row.centre;
        return { 2 * centre.x - entry.frameWidth / 2, 2 * centre.y - entry.frameHeight / 2 };
    }

    /** The pixels of the frame that are opaque (the others blend with what lies beneath) which
        the picture does not hold exactly; -1 when the frame has no opaque pixel. */
    int opaquePixelsDiffering (const juce::Image& picture, juce::Point<int> origin, const juce::Image& frame)
    {
        const juce::Image::BitmapData stored (frame, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData drawn (picture, juce::Image::BitmapData::readOnly);
        int opaque = 0, differing = 0;

        for (int y = 0; y < frame.getHeight(); ++y)
            for (int x = 0; x < frame.getWidth(); ++x)
            {
                const auto want = stored.getPixelColour (x, y);
                if (want.getAlpha() != 255)
                    continue;
                ++opaque;
                const int px = origin.x + x, py = origin.y + y;
                if (! picture.getBounds().contains (px, py) || drawn.getPixelColour (px, py) != want)
                    ++differing;
            }

        return opaque == 0 ? -1 : differing;
    }
}

// Installed by root into a system data folder, the archive is read by a user whose own data folder
// (and an earlier system folder, the one an install would pick now) is writable and holds none.
TEST (EditorScreenshots, TheArchiveIsFoundInASystemDataFolder)
{
    const juce::File archive = Vantor::Testing::EditorTestEnvironment::installedArchive();
    ASSERT_TRUE (archive.existsAsFile());
    ASSERT_TRUE (archive.getFullPathName().contains ("/usr/share/")) << archive.getFullPathName();
    EXPECT_NE (archive, Vantor::Testing::archiveFileFor (Vantor::PluginResourceLoader::archiveName));

    const auto found = Vantor::PluginProperties::getInstance().findResourceFile (Vantor::PluginResourceLoader::archiveName);
    EXPECT_EQ (Vantor::Testing::toJuce (found.getFullPathName()), archive.getFullPathName());
    EXPECT_TRUE (Vantor::PluginResourceLoader::getImage ("Background.png").isValid());

    Rig rig;
    EXPECT_FALSE (rig.editor.missingArtworkNotice.isVisible());
}

TEST (EditorScreenshots, EveryPageOfBothViewsIsWrittenAt975By600)
{
    ASSERT_TRUE (Vantor::PluginResourceLoader::getImage ("Background.png").isValid()) << "no production archive";
    const juce::File folder = screenshotFolder();
    Rig rig;

    for (const auto& shot : shots)
    {
        SCOPED_TRACE (shot.file);
        rig.show (shot.mixer, shot.mode, shot.model);
        ASSERT_EQ (rig.editor.viewMode, shot.mode);

        const juce::Image picture = Vantor::Testing::snapshotOf (rig.editor);
        ASSERT_EQ (picture.getBounds(), juce::Rectangle<int> (0, 0, 975, 600));
        writePng (picture, folder.getChildFile (shot.file));
    }
}

// A 2x display: every film strip the pages draw at half scale shows its stored frame pixel for
// pixel (no resampling), on every page of both views; the amplifier A page is kept as a picture.
TEST (EditorScreenshots, AtScaleTwoEveryHalfScaleStripShowsItsFramePixelForPixel)
{
    const juce::File folder = screenshotFolder();
    Rig rig;

    for (const auto& shot : shots)
    {
        SCOPED_TRACE (shot.file);
        const State state = rig.show (shot.mixer, shot.mode, shot.model);
        const juce::Image picture = Vantor::Testing::snapshotOf (rig.editor, 2.0f);
        ASSERT_EQ (picture.getBounds(), juce::Rectangle<int> (0, 0, 1950, 1200));

        if (! shot.mixer && shot.mode == Editor::ampAMode && shot.model == 0)
            writePng (picture, folder.getChildFile ("editor-scale-2.png"));

        int checked = 0;
        for (const auto& row : editorRows (rig.editor, shot.mode, state))
        {
            const Shown shown = row.shown (state);

            // Half-scale strips in plain view: not faded, not under another control (the rows
            // read off-centre are), not placed by a value (the fader head).
            if (row.image.empty() || row.scale != 0.5f || ! shown.visible || shown.alpha < 1.0f
                || row.probeOffset != juce::Point<int>() || row.control == nullptr)
                continue;

            const auto* entry = row.entry();
            ASSERT_NE (entry, nullptr) << row.name;
            const juce::Image strip = Vantor::PluginResourceLoader::getImage (juce::String (std::string (entry->name)));
            ASSERT_TRUE (strip.isValid()) << entry->name;
            const juce::Image frame = Vantor::Testing::frameOf (strip, shown.frame, entry->numFrames);

            const int differing = opaquePixelsDiffering (picture, originAtScaleTwo (row, *entry), frame);
            EXPECT_GE (differing, 0) << row.name << ": frame " << shown.frame << " of " << entry->name << " has no opaque pixel";
            EXPECT_EQ (differing, 0) << row.name << ": frame " << shown.frame << " of " << entry->name << " not drawn pixel for pixel";
            ++checked;
        }
        EXPECT_GT (checked, 20);
    }
}

// The value read-outs are hidden but while a control is dragged: every one of them shown at once,
// on every page of both views, so their look and places can be seen.
TEST (EditorScreenshots, EveryValueReadOutIsWrittenShown)
{
    const juce::File folder = screenshotFolder();
    Rig rig;

    const std::function<void (juce::Component&)> showReadOuts = [&showReadOuts] (juce::Component& parent)
    {
        for (auto* child : parent.getChildren())
        {
            auto* label = dynamic_cast<juce::Label*> (child);

            if (label != nullptr && ! label->isVisible() && label->getText().isEmpty())
            {
                label->setText ("-88.8 dB", juce::dontSendNotification);
                label->setVisible (true);
            }

            showReadOuts (*child);
        }
    };

    for (const auto& shot : shots)
    {
        SCOPED_TRACE (shot.file);
        rig.show (shot.mixer, shot.mode, shot.model);

        for (auto* child : rig.editor.getChildren())
            if (child->isVisible())
                showReadOuts (*child);

        writePng (Vantor::Testing::snapshotOf (rig.editor), folder.getChildFile (juce::String ("read-outs-") + shot.file));
    }
}
