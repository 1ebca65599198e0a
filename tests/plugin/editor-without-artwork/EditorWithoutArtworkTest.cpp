// The editor in a process where the resource archive is missing. The loader keeps its first answer
// for the life of the process, so this runs in an executable of its own.

#include "plugin/editor/QVLZantheraKVAudioProcessorEditor.h"
#include "plugin/controls/PluginResourceLoader.h"
#include "plugin/processor/QVLZantheraKVAudioProcessor.h"

#include "framework/core/Platform.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
    /** JUCE's GUI classes, and every special folder under an empty temporary root: no archive. */
    class NoArtworkEnvironment : public ::testing::Environment
    {
    public:
        void SetUp() override
        {
            root = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("vantor-no-artwork", "", false);
            ASSERT_TRUE (root.createDirectory().wasOk());
            ::setenv (Vantor::Platform::specialFolderRootVariable, root.getFullPathName().toRawUTF8(), 1);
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

    [[maybe_unused]] ::testing::Environment* const environment = ::testing::AddGlobalTestEnvironment (new NoArtworkEnvironment());
}

TEST (EditorWithoutArtwork, OpensWithInvisibleImageControlsAndSaysWhatIsMissing)
{
    ASSERT_FALSE (Vantor::PluginResourceLoader::getImage ("Background.png").isValid());

    QVLZantheraKVAudioProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> created (processor.createEditorIfNeeded());
    auto* editor = dynamic_cast<QVLZantheraKVAudioProcessorEditor*> (created.get());
    ASSERT_NE (editor, nullptr);

    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 975, 600));
    EXPECT_EQ (editor->normalModeButton.getBounds().getWidth(), 0);
    EXPECT_EQ (editor->normalModeButton.getBounds().getHeight(), 0);
    EXPECT_EQ (editor->mixerModeButton.getBounds().getWidth(), 0);
    EXPECT_EQ (editor->mixerModeButton.getBounds().getHeight(), 0);

    // The top bar still works.
    EXPECT_EQ (editor->presetComboBox.getBounds(), juce::Rectangle<int> (415, 3, 148, 18));
    EXPECT_EQ (editor->routingComboBox.getNumItems(), 3);

    editor->timerCallback();
    editor->tooltipWindow.setVisible (false);
    const juce::Image picture = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);

    // Where the pages would be: one message, what is missing, where it was looked for, how to
    // install it; outside it the background stays unpainted.
    const auto& notice = editor->missingArtworkNotice;
    ASSERT_TRUE (notice.isVisible());
    EXPECT_EQ (notice.getBounds(), juce::Rectangle<int> (13, 88, 949, 338));
    const juce::String text = notice.getText();
    EXPECT_TRUE (text.contains ("\"QVL Zanthera - Brennick Solvane.rsc\"")) << text;
    for (const char* folder : { "~/.local/share", "/usr/local/share", "/usr/share" })
        EXPECT_TRUE (text.contains (juce::String (folder) + ",") || text.contains (juce::String (folder) + ".")) << folder << " in " << text;
    EXPECT_TRUE (text.contains ("scripts/setup.sh")) << text;
    EXPECT_FALSE (text.containsChar ('\n'));

    EXPECT_EQ (picture.getPixelAt (500, 95).getAlpha(), 255);
    EXPECT_EQ (picture.getPixelAt (500, 590).getAlpha(), 0);

    // The message is drawn: light text in the middle of the dark panel.
    int light = 0;
    for (int y = 88; y < 426; ++y)
        for (int x = 13; x < 962; ++x)
            light += picture.getPixelAt (x, y).getPerceivedBrightness() > 0.6f ? 1 : 0;
    EXPECT_GT (light, 300);

    // For people to look at, beside the other pictures of the editor.
    const juce::File folder (VANTOR_SCREENSHOT_DIR);
    ASSERT_TRUE (folder.createDirectory().wasOk());
    const juce::File file = folder.getChildFile ("no-artwork.png");
    file.deleteFile();
    juce::FileOutputStream stream (file);
    ASSERT_TRUE (stream.openedOk());
    EXPECT_TRUE (juce::PNGImageFormat().writeImageToStream (picture, stream));
}
