// The artwork against the way the editor uses it: a two-frame strip that a control shows when it
// is on or pressed must hold the lit picture in that frame (frame 0 for the strips the editor
// builds inverted, such as every button of the footer).

#include "plugin/editor/QVLZantheraKVAudioProcessorEditor.h"
#include "plugin/processor/QVLZantheraKVAudioProcessor.h"
#include "support/EditorControlMap.h"
#include "support/EditorTestSupport.h"
#include "support/ScriptedEditorServices.h"

#include <gtest/gtest.h>

#include <map>

using namespace Vantor::Testing::EditorMap;

TEST (EditorArtwork, EverySwitchLampAndButtonIsLitInTheFrameThatShowsItOn)
{
    QVLZantheraKVAudioProcessor processor;
    Editor editor (processor, { std::make_shared<Vantor::Testing::ScriptedDialogService>(), std::make_shared<Vantor::Testing::ScriptedFileChooser>(),
                                std::make_shared<Vantor::Testing::RecordingDocumentOpener>() });
    std::map<std::string_view, int> checked;

    for (const bool mixer : { false, true })
    {
        processor.getParameters()[Vantor::hostParameterIndex ("Mixer Mode")]->setValueNotifyingHost (mixer ? 1.0f : 0.0f);
        for (const int mode : { 0, 1, 2, 3, 4, 5 })
        {
            const State state { processor, mode };
            for (const auto& row : editorRows (editor, mode, state))
            {
                const auto* entry = row.entry();
                if (entry == nullptr || row.onFrame < 0)
                    continue;

                // Levers show a position, not a lit state.
                using Vantor::Artwork::Recipe;
                if (entry->recipe == Recipe::lever)
                    continue;

                ASSERT_EQ (entry->numFrames, 2) << row.name;
                EXPECT_EQ (entry->litFrame, row.onFrame) << row.name << " shows " << entry->name << " frame " << row.onFrame
                                                         << " when on, but the lit picture is frame " << entry->litFrame;
                ++checked[entry->name];
            }
        }
    }

    // Every two-frame strip of the archive but the levers is used by some control.
    for (const auto& entry : Vantor::Artwork::entries)
    {
        if (entry.numFrames == 2 && entry.recipe != Vantor::Artwork::Recipe::lever)
        {
            EXPECT_GT (checked[entry.name], 0) << entry.name;
        }
    }
}
