/*
 * Runs the whole editor on a live processor with scripted services and checks which page a timer
 * tick brings up to date. Host parameters are moved directly on the processor and timerCallback is
 * called by hand, so each refresh happens at a known point between the changes and the checks.
 */
#include "plugin/editor/QVLZantheraKVAudioProcessorEditor.h"
#include "plugin/processor/QVLZantheraKVAudioProcessor.h"
#include "support/EditorTestSupport.h"
#include "support/ScriptedEditorServices.h"

#include <gtest/gtest.h>

using Editor = QVLZantheraKVAudioProcessorEditor;

namespace
{
    template <typename Page>
    Page& pageNamed (Editor& editor, const juce::String& name)
    {
        for (auto* child : editor.getChildren())
            if (auto* page = dynamic_cast<Page*> (child); page != nullptr && page->getName() == name)
                return *page;

        // The reference result can't stand for "not found", so a wrong type or name ends the test
        // here with the name in the message.
        throw std::runtime_error ("no page " + name.toStdString());
    }
}

// The editor shows the pedals page in view mode 0 and the effects page in mode 5, and its tick
// refreshes only the page that is shown.
TEST (EditorPages, TheTickRefreshesTheShownPedalsOrEffectsPage)
{
    QVLZantheraKVAudioProcessor processor;
    Editor editor (processor, Editor::Services { std::make_shared<Vantor::Testing::ScriptedDialogService>(),
                                                 std::make_shared<Vantor::Testing::ScriptedFileChooser>(),
                                                 std::make_shared<Vantor::Testing::RecordingDocumentOpener>() });
    auto& pedals = pageNamed<PedalsViewComponent> (editor, "Pedals View");
    auto& effects = pageNamed<EffectsViewComponent> (editor, "Effects View");
    EXPECT_EQ (pedals.getBounds(), juce::Rectangle<int> (13, 88, 949, 338));
    EXPECT_EQ (effects.getBounds(), juce::Rectangle<int> (13, 88, 949, 338));

    auto& drive = *processor.getParameters()[PedalsViewComponent::knobTable[0].hostParameter];
    auto& sync = *processor.getParameters()[EffectsViewComponent::tempoSyncParameter];

    editor.setViewMode (Editor::pedalsMode);
    drive.setValueNotifyingHost (0.3f);
    // Changed while the pedals page is shown, so the effects page has an update waiting that this
    // first tick must leave alone.
    sync.setValueNotifyingHost (1.0f);
    editor.timerCallback();
    EXPECT_TRUE (pedals.isVisible());
    EXPECT_FALSE (effects.isVisible());
    EXPECT_NEAR (pedals.getKnob (0).getValue(), 3.0, 1.0e-6);
    EXPECT_TRUE (effects.getKnob (EffectsViewComponent::delayTimeKnob).isVisible()); // not yet refreshed

    editor.setViewMode (Editor::effectsMode);
    // A refresh of the pedals page would move its knob to 8.0, so the 3.0 expected below shows
    // that the tick passed it by.
    drive.setValueNotifyingHost (0.8f);
    editor.timerCallback();
    EXPECT_TRUE (effects.isVisible());
    EXPECT_FALSE (effects.getKnob (EffectsViewComponent::delayTimeKnob).isVisible());
    EXPECT_TRUE (effects.getKnob (EffectsViewComponent::delayTempoKnob).isVisible());
    EXPECT_NEAR (pedals.getKnob (0).getValue(), 3.0, 1.0e-6); // hidden: stale until shown
}
