// The whole editor on a real processor, drawn with the probe artwork (every frame one coded
// colour): each page of both views, each amplifier panel, in three sets of values, with the
// entry and frame read back at every control's centre and compared with the frame its value
// calls for. Hidden controls must not be drawn; the backgrounds must show at fixed points.

#include "plugin/editor/QVLZantheraKVAudioProcessorEditor.h"
#include "plugin/processor/QVLZantheraKVAudioProcessor.h"
#include "support/EditorControlMap.h"
#include "support/EditorTestSupport.h"
#include "support/ScriptedEditorServices.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    using namespace Vantor::Testing::EditorMap;
    using Vantor::Artwork::ProbeCode;
    using Vantor::Testing::probeAt;

    Editor::Services scriptedServices()
    {
        return { std::make_shared<Vantor::Testing::ScriptedDialogService>(), std::make_shared<Vantor::Testing::ScriptedFileChooser>(),
                 std::make_shared<Vantor::Testing::RecordingDocumentOpener>() };
    }

    juce::String describe (ProbeCode code)
    {
        if (! code.isValid())
            return "no probe colour";
        return juce::String (std::string (Vantor::Artwork::entries[(size_t) code.entry].name)) + " frame " + juce::String (code.frame);
    }

    ProbeCode codeOf (std::string_view image, int frame) { return { Vantor::Artwork::indexOf (image), frame }; }

    /** A colour drawn at alpha over another, as the renderer blends it. */
    juce::Colour blended (juce::Colour top, juce::Colour bottom, float alpha)
    {
        return bottom.interpolatedWith (top.withAlpha (1.0f), alpha);
    }

    bool nearlyEqual (juce::Colour a, juce::Colour b, int tolerance)
    {
        return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
            && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
    }

    /** Every row with artwork read back at its probe point. */
    void checkRows (const juce::Image& picture, const std::vector<Row>& rows, const State& state)
    {
        std::vector<Shown> shown;
        for (const auto& row : rows)
            shown.push_back (row.shown ? row.shown (state) : Shown {});

        for (size_t i = 0; i < rows.size(); ++i)
        {
            const Row& row = rows[i];
            if (row.image.empty())
                continue;

            // A control moved off its area (the microphone pointer at far values) is clipped away.
            if (! boundsOf (row.area).contains (row.centre + row.probeOffset))
                continue;

            const auto point = row.probePoint();
            const ProbeCode code = probeAt (picture, point.x, point.y);

            if (! shown[i].visible)
            {
                // Absent, unless a shown control of the same picture covers the point.
                bool covered = false;
                for (size_t j = 0; j < rows.size(); ++j)
                    covered = covered || (j != i && shown[j].visible && rows[j].image == row.image
                                          && rows[j].drawnBounds().translated ((float) originOf (rows[j].area).x, (float) originOf (rows[j].area).y)
                                                 .contains (point.toFloat()));
                if (! covered)
                {
                    EXPECT_NE (code.entry, Vantor::Artwork::indexOf (row.image))
                        << row.name << " is hidden but drawn at " << point.toString() << ": " << describe (code);
                }
                continue;
            }

            const ProbeCode expected = codeOf (row.image, shown[i].frame);
            if (shown[i].alpha >= 1.0f)
            {
                EXPECT_EQ (code, expected) << row.name << " at " << point.toString() << ": " << describe (code) << ", expected "
                                           << describe (expected);
                continue;
            }

            // Faded: its colour blended with the picture beneath.
            const auto want = blended (juce::Colour (Vantor::Artwork::probeColour (expected.entry, expected.frame)),
                                       juce::Colour (Vantor::Artwork::probeColour (Vantor::Artwork::indexOf (row.beneath), 0)),
                                       shown[i].alpha);
            const auto got = picture.getPixelAt (point.x, point.y);
            EXPECT_TRUE (nearlyEqual (got, want, 2)) << row.name << " at " << point.toString() << ": " << got.toDisplayString (true)
                                                     << ", expected " << describe (expected) << " at alpha " << shown[i].alpha << " ("
                                                     << want.toDisplayString (true) << ")";
        }
    }

    /** The pictures behind the controls, at points no control covers. */
    void checkBackgrounds (const juce::Image& picture, int mode, const State& state)
    {
        const struct { Area area; juce::Point<int> point; std::string_view image; } spots[] {
            { Area::editor, { 5, 16 }, "Background.png" },     // left of the bank caption, under no control
            { Area::editor, { 5, 50 }, "Background.png" },
            { Area::editor, { 500, 50 }, "Background.png" },
            { Area::editor, { 969, 300 }, "Background.png" },
            { Area::page, { 5, 20 }, pageBackground (mode, state) },
            { Area::page, { 940, 330 }, pageBackground (mode, state) },
            { Area::footer, { 470, 16 }, state.mixerView() ? "FooterMixer.png" : "Footer.png" },
            { Area::footer, { 600, 165 }, state.mixerView() ? "FooterMixer.png" : "Footer.png" },
        };

        for (const auto& spot : spots)
        {
            const auto point = originOf (spot.area) + spot.point;
            const ProbeCode code = probeAt (picture, point.x, point.y);
            EXPECT_EQ (code, codeOf (spot.image, 0)) << "background at " << point.toString() << ": " << describe (code);
        }
    }

    /** All parameters at 0 with both amplifier-cabinet locks off, all at 1 with both on, all at
        0.5 (where every switch already counts as on), or a factory program as stored. */
    enum class Values { allZero, allOne, allHalf, factoryProgram };

    std::string nameOf (Values values)
    {
        const char* const names[] { "AllZero", "AllOne", "AllHalf", "FactoryProgram" };
        return names[static_cast<int> (values)];
    }

    void PrintTo (Values values, std::ostream* stream) { *stream << nameOf (values); }

    void setHost (QVLZantheraKVAudioProcessor& processor, int index, float value)
    {
        processor.getParameters()[index]->setValueNotifyingHost (value);
    }

    void apply (QVLZantheraKVAudioProcessor& processor, Values values)
    {
        if (values == Values::factoryProgram)
        {
            // A program of the first factory bank other than the one selected at start.
            const auto& bank = processor.getProgramBanks().getCurrentBank();
            ASSERT_TRUE (bank.isReadOnly());
            ASSERT_GE (bank.getNumPrograms(), 2);
            processor.selectProgram (1, true);
            return;
        }

        const float value = values == Values::allOne ? 1.0f : values == Values::allHalf ? 0.5f : 0.0f;
        for (auto* parameter : processor.getParameters())
            parameter->setValueNotifyingHost (value);

        for (const char* key : { QVLZantheraKVAudioProcessor::ampCabinetALockedKey, QVLZantheraKVAudioProcessor::ampCabinetBLockedKey })
            ASSERT_TRUE (processor.setMetadata (Vantor::String (key), Vantor::Variant (value >= 0.5f)).ok) << key;
    }

    /** The editor and its processor, ticked as the timer would. */
    struct Rig
    {
        QVLZantheraKVAudioProcessor processor;
        Editor editor { processor, scriptedServices() };

        /** Shows the page of that mode in that view, with that amplifier model on an amplifier
            page, and lets the editor catch up (a panel coming into view needs a second tick). */
        State show (bool mixer, int mode, int model = -1)
        {
            setHost (processor, Vantor::hostParameterIndex ("Mixer Mode"), mixer ? 1.0f : 0.0f);
            if (model >= 0)
                setHost (processor, mode == 3 ? Vantor::hostParameterIndex ("Amp B Model") : Vantor::hostParameterIndex ("Amp A Model"), static_cast<float> (model) / 3.0f + 1.0f / 6.0f);
            editor.setViewMode (mode);
            editor.timerCallback();
            editor.timerCallback();
            return State { processor, mode };
        }

        void check (const State& state)
        {
            const juce::Image picture = Vantor::Testing::snapshotOf (editor);
            ASSERT_EQ (picture.getBounds(), juce::Rectangle<int> (0, 0, 975, 600));
            checkRows (picture, editorRows (editor, state.viewMode, state), state);
            checkBackgrounds (picture, state.viewMode, state);
        }
    };

    const char* const modeNames[] { "pedals", "amp A", "cabinet A", "amp B", "cabinet B", "effects" };
}

class EditorProbeCheck : public ::testing::TestWithParam<Values>
{
};

TEST_P (EditorProbeCheck, EveryPageOfBothViewsShowsTheFramesOfItsValues)
{
    Rig rig;
    apply (rig.processor, GetParam());

    for (const bool mixer : { false, true })
    {
        const std::vector<int> modes = mixer ? std::vector<int> { 0, 1, 2, 3, 4, 5 } : std::vector<int> { 0, 1, 2, 5 };
        for (const int mode : modes)
        {
            const bool amplifierPage = mode == 1 || mode == 3;
            for (const int model : amplifierPage ? std::vector<int> { 0, 1, 2 } : std::vector<int> { -1 })
            {
                SCOPED_TRACE (juce::String (mixer ? "mixer view, " : "normal view, ") + modeNames[mode]
                              + (model >= 0 ? ", amplifier " + juce::String (model + 1) : juce::String()));
                const State state = rig.show (mixer, mode, model);
                ASSERT_EQ (rig.editor.viewMode, mode);
                rig.check (state);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Values, EditorProbeCheck,
                          ::testing::Values (Values::allZero, Values::allOne, Values::allHalf, Values::factoryProgram),
                          [] (const auto& info) { return nameOf (info.param); });

// A 440 Hz tone through the processor: both footers' tuners show the note A, the needle upright
// within the in-tune marks, and the input and output meters their levels; switched off, the
// tuners fall back to the note A with the needle down.
TEST (EditorProbeCheckTuner, ASineOf440HzShowsTheNoteAInTuneOnBothFooters)
{
    Rig rig;
    apply (rig.processor, Values::factoryProgram);
    setHost (rig.processor, 1, 1.0f);       // tuner on
    setHost (rig.processor, 0, 0.5f);       // input at unity

    constexpr double sampleRate = 44100.0;
    constexpr int blockSize = 512;
    rig.processor.prepareToPlay (sampleRate, blockSize);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    double phase = 0.0;
    for (int block = 0; block < 64; ++block)
    {
        for (int i = 0; i < blockSize; ++i)
        {
            const float sample = 0.5f * static_cast<float> (std::sin (phase));
            phase += 2.0 * juce::MathConstants<double>::pi * 440.0 / sampleRate;
            buffer.setSample (0, i, sample);
            buffer.setSample (1, i, sample);
        }
        rig.processor.processBlock (buffer, midi);
    }

    for (const bool mixer : { false, true })
    {
        SCOPED_TRACE (mixer ? "mixer view" : "normal view");
        State state = rig.show (mixer, 1, 0);
        state.tunerHasRun = true;

        const auto reading = state.tuner();
        ASSERT_EQ (reading.noteInOctave, 0) << reading.frequency;
        ASSERT_LE (std::abs (reading.deviation - 0.5), 0.05) << reading.frequency;
        ASSERT_GT (state.level (0), 0.1f);

        rig.check (state);
    }

    // Switched off, the display of a tuner that hears nothing: needle down, the note A, no marks.
    setHost (rig.processor, 1, 0.0f);
    for (const bool mixer : { false, true })
    {
        SCOPED_TRACE (mixer ? "mixer view, tuner off" : "normal view, tuner off");
        State state = rig.show (mixer, 1, 0);
        state.tunerHasRun = true;
        rig.check (state);
    }
    rig.processor.releaseResources();
}
