// The editor in a process where the resource archive is missing. The loader keeps its first answer
// for the life of the process, so this runs in an executable of its own.

#include "plugin/editor/QVLZantheraKVAudioProcessorEditor.h"
#include "plugin/editor/PluginResourceLoader.h"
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

TEST (EditorWithoutArtwork, OpensWithInvisibleImageControlsAndAnUnpaintedBackground)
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
    EXPECT_EQ (picture.getPixelAt (500, 200).getAlpha(), 0);
}
