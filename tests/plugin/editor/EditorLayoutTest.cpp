// The editor's layout from the pages' control tables and the artwork's frame sizes: every control
// is where its table puts it, at the size its strip gives, shown exactly when its page and values
// call for it; no two clickable controls overlap and none leaves its page.

#include "plugin/editor/QVLZantheraKVAudioProcessorEditor.h"
#include "plugin/processor/QVLZantheraKVAudioProcessor.h"
#include "support/EditorControlMap.h"
#include "support/EditorTestSupport.h"
#include "support/ScriptedEditorServices.h"

#include <gtest/gtest.h>

namespace
{
    using namespace Vantor::Testing::EditorMap;

    Editor::Services scriptedServices()
    {
        return { std::make_shared<Vantor::Testing::ScriptedDialogService>(), std::make_shared<Vantor::Testing::ScriptedFileChooser>(),
                 std::make_shared<Vantor::Testing::RecordingDocumentOpener>() };
    }

    /** Rows placed by the values they show rather than by a table. */
    bool movesWithItsValue (const Row& row)
    {
        return row.image == "PointerMicrophone.png" || row.image == "KnobMicrophone.png" || row.image == "FaderHead.png";
    }

    /** Where the control is drawn, in its area's pixels. */
    juce::Rectangle<int> drawnArea (Editor& editor, const Row& row)
    {
        return editor.getLocalArea (row.control, row.control->getLocalBounds()) - originOf (row.area);
    }

    /** Visible, and so are its parents up to the editor (which, without a window, is never
        "showing"). */
    bool shownInEditor (const juce::Component& control, const Editor& editor)
    {
        for (auto* c = &control; c != nullptr && c != &editor; c = c->getParentComponent())
            if (! c->isVisible())
                return false;
        return true;
    }

    void checkLayout (Editor& editor, const std::vector<Row>& rows, const State& state)
    {
        std::vector<const Row*> clickable;

        for (const auto& row : rows)
        {
            const Shown shown = row.shown (state);

            if (row.control != nullptr)
            {
                EXPECT_EQ (shownInEditor (*row.control, editor), shown.visible) << row.name;
            }

            if (! shown.visible)
                continue;

            const auto expected = row.drawnBounds();

            if (row.control != nullptr && ! movesWithItsValue (row))
            {
                const auto actual = drawnArea (editor, row).toFloat();
                EXPECT_LE (std::abs (actual.getX() - expected.getX()), 1.0f) << row.name << ": " << actual.toString() << " for " << expected.toString();
                EXPECT_LE (std::abs (actual.getY() - expected.getY()), 1.0f) << row.name << ": " << actual.toString() << " for " << expected.toString();
                EXPECT_LE (std::abs (actual.getWidth() - expected.getWidth()), 1.0f) << row.name << ": " << actual.toString();
                EXPECT_LE (std::abs (actual.getHeight() - expected.getHeight()), 1.0f) << row.name << ": " << actual.toString();
            }

            if (! movesWithItsValue (row))
            {
                EXPECT_TRUE (boundsOf (row.area).toFloat().contains (expected)) << row.name << " leaves its area: " << expected.toString();
            }

            if (row.clickable)
                clickable.push_back (&row);
        }

        for (size_t i = 0; i < clickable.size(); ++i)
            for (size_t j = i + 1; j < clickable.size(); ++j)
            {
                if (clickable[i]->area != clickable[j]->area)
                    continue;
                const auto a = clickable[i]->drawnBounds(), b = clickable[j]->drawnBounds();
                EXPECT_FALSE (a.intersects (b)) << clickable[i]->name << " " << a.toString() << " overlaps " << clickable[j]->name << " "
                                                << b.toString();
            }
    }
}

// Both switch states matter: tempo sync swaps the delay's time knob and tap button for the tempo
// knob, the amplifier model picks the panel, the mixer swaps the footers.
TEST (EditorLayout, ClickableControlsNeitherOverlapNorLeaveTheirPageInEveryView)
{
    QVLZantheraKVAudioProcessor processor;
    Editor editor (processor, scriptedServices());

    for (const float value : { 0.0f, 1.0f })
    {
        for (auto* parameter : processor.getParameters())
            parameter->setValueNotifyingHost (value);

        for (const bool mixer : { false, true })
        {
            processor.getParameters()[Vantor::hostParameterIndex ("Mixer Mode")]->setValueNotifyingHost (mixer ? 1.0f : 0.0f);
            for (const int mode : mixer ? std::vector<int> { 0, 1, 2, 3, 4, 5 } : std::vector<int> { 0, 1, 2, 5 })
                for (const int model : mode == 1 || mode == 3 ? std::vector<int> { 0, 1, 2 } : std::vector<int> { -1 })
                {
                    SCOPED_TRACE ("values " + juce::String (value) + (mixer ? ", mixer view" : ", normal view") + ", mode "
                                  + juce::String (mode) + ", model " + juce::String (model));
                    if (model >= 0)
                        processor.getParameters()[mode == 3 ? Vantor::hostParameterIndex ("Amp B Model") : Vantor::hostParameterIndex ("Amp A Model")]->setValueNotifyingHost (static_cast<float> (model) / 3.0f + 1.0f / 6.0f);
                    editor.setViewMode (mode);
                    editor.timerCallback();
                    editor.timerCallback();

                    const State state { processor, mode };
                    checkLayout (editor, editorRows (editor, mode, state), state);
                }
        }
    }
}

// The cabinet page's pad: the pointer keeps to the circle of radius 180 around (472, 250) and
// the microphone to the right of it, wherever the values put them inside the pad.
TEST (EditorLayout, PointerAndMicrophoneFollowTheirValuesOnTheCabinetPage)
{
    QVLZantheraKVAudioProcessor processor;
    Editor editor (processor, scriptedServices());
    processor.getParameters()[Vantor::hostParameterIndex ("Mixer Mode")]->setValueNotifyingHost (0.0f);
    editor.setViewMode (Editor::cabinetAMode);

    const struct { float x, y, z; juce::Point<int> pointer; } cases[] {
        { 0.5f, 0.5f, 0.0f, { 472, 250 } },
        { 0.3f, 0.5f, 0.5f, { 400, 250 } },
        { 0.5f, 0.0f, 1.0f, { 472, 70 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.x) + ", " + juce::String (c.y) + ", " + juce::String (c.z));
        processor.getParameters()[Vantor::hostParameterIndex ("Cab A Mic X")]->setValueNotifyingHost (c.x);
        processor.getParameters()[Vantor::hostParameterIndex ("Cab A Mic Y")]->setValueNotifyingHost (c.y);
        processor.getParameters()[Vantor::hostParameterIndex ("Cab A Mic Z")]->setValueNotifyingHost (c.z);
        editor.timerCallback();

        const State state { processor, Editor::cabinetAMode };
        const auto rows = editorRows (editor, Editor::cabinetAMode, state);
        for (const auto& row : rows)
        {
            if (! movesWithItsValue (row) || row.control == nullptr)
                continue;
            EXPECT_EQ (drawnArea (editor, row).getCentre(), row.centre) << row.name;
            EXPECT_TRUE (boundsOf (row.area).contains (drawnArea (editor, row))) << row.name;
        }
        EXPECT_EQ ((editor.getLocalArea (&editor.cabinetView1.getPointer(), editor.cabinetView1.getPointer().getLocalBounds())
                    - originOf (Area::page)).getCentre(), c.pointer);
    }
}
