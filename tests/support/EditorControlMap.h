/*
 * Turns a live editor into a flat list of rows, one for each picture or control it should be
 * showing, that tests can compare with the real pixels. A row pairs fixed data (place, picture,
 * scale, a borrowed control pointer) with a function that takes a State and gives the visibility,
 * frame and alpha expected at that moment. The row builders for the top bar, the pages and the
 * footers all end in the same few frame rules, and editorRows joins their lists. Control pointers
 * belong to the editor, so it must outlive the rows. The functions can be called again after a
 * value changes, but the centres of moving pictures stay put until placeMovingRows runs again, and
 * a change between normal and mixer view needs a new list.
 */
#pragma once

// The editor's controls as one table per page, footer and top bar: where each is drawn, from
// which image, whether the user can click it, and which frame it must show for what the
// processor holds. The probe check, the layout check and the screenshot suite read it.
//
// The frames are worked out here from the processor's values by the controls' documented rules
// (a strip of N frames shows int (N p) of its range, counted from the bottom when inverted; a
// two-frame button shows frame 1 when its state differs from its inverted flag), never by asking
// the controls, so a control that shows the wrong frame is caught.

#include "plugin/editor/QVLZantheraKVAudioProcessorEditor.h"
#include "plugin/processor/QVLZantheraKVAudioProcessor.h"
#include "plugin/views/AmpPanelControls.h"
#include "tools/artwork/ArtworkManifest.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <functional>
#include <string_view>
#include <vector>

namespace Vantor::Testing::EditorMap
{
    using Editor = QVLZantheraKVAudioProcessorEditor;

    /** Where a row's centre is given: the editor's own strip above the pages, the page area, or
        the footer area. */
    enum class Area { editor, page, footer };

    // These origins fit the sizes in boundsOf and must change with them: the page starts at y 88,
    // where the editor strip ends, and the footer at 88 + 338 = 426, where the page ends.
    inline juce::Point<int> originOf (Area area)
    {
        return area == Area::page ? juce::Point<int> (13, 88) : area == Area::footer ? juce::Point<int> (13, 426) : juce::Point<int>();
    }

    /** The area in its own pixels: controls must stay inside it. */
    inline juce::Rectangle<int> boundsOf (Area area)
    {
        // Page and footer are 949 wide and start at x 13, which leaves the same 13 pixels on the
        // right: 13 + 949 + 13 = 975, the width of the editor strip.
        return area == Area::page ? juce::Rectangle<int> (0, 0, 949, 338)
             : area == Area::footer ? juce::Rectangle<int> (0, 0, 949, 174)
                                    : juce::Rectangle<int> (0, 0, 975, 88);
    }

    /** What the processor holds at one moment, as the editor reads it. */
    struct State
    {
        // A reference, so host values, flags, levels and tuner readings are fetched anew at each
        // call. The two members below are plain copies that the caller has to keep in step with
        // the editor.
        QVLZantheraKVAudioProcessor& processor;

        /** The page the editor shows (its view mode). */
        int viewMode = 1;

        /** The footers have shown a running tuner since they were built (a footer that never did
            shows no note while the tuner is off). */
        bool tunerHasRun = false;

        // Gives the normalised value, 0 to 1, not the parameter's own units. The index has to be
        // valid: a juce::Array answers an index out of range with a null pointer, and the result
        // is used here without a check.
        float host (int index) const { return processor.getParameters()[index]->getValue(); }
        // Exactly 0.5 counts as on.
        bool on (int index) const { return host (index) >= 0.5f; }
        bool mixerView() const { return on (Vantor::hostParameterIndex ("Mixer Mode")); }

        // For states kept as processor metadata instead of host parameters, such as the amplifier
        // and cabinet locks.
        bool flag (const char* key) const
        {
            // Only a real bool counts. A value of any other type reads as false instead of being
            // converted.
            const auto& value = processor.getMetadata (Vantor::String (key));
            return value.isBool() && value.getBool();
        }

        // The meter rows use 0 and 1 for input left and right, 2 and 3 for output left and right.
        float level (int index) const { return processor.getMeterLevel (index); }

        // Takes a new reading at each call, so two rows evaluated one after the other may see
        // different readings while audio is running.
        Vantor::GuitarTuner::Reading tuner() const
        {
            // Zeroed first, so a field that getReading does not write holds zero instead of an
            // undefined value.
            Vantor::GuitarTuner::Reading reading {};
            processor.getTuner().getReading (&reading);
            return reading;
        }
    };

    /** What a row shows in a state. */
    struct Shown
    {
        // The defaults describe a plain opaque control: Shown {} is what rows without frames
        // return. The builders fill this struct by position, so the order of the three members
        // matters.
        bool visible = true;
        int frame = 0;
        float alpha = 1.0f;
    };

    // The builders fill this struct by position as well. A new member belongs at the end with a
    // default value; placed in the middle, it would shift the values in the tables below.
    struct Row
    {
        // A label for telling rows apart in test output. Moving rows are found by their image, not
        // by this text.
        juce::String name;
        Area area;
        // A view, not a copy: the characters must outlive the row, as string literals do.
        std::string_view image;             // manifest entry; empty for controls drawn without artwork
        float scale;                        // of the image as drawn
        juce::Point<int> centre;            // of the drawn control, in the area's pixels
        // Not owned. Null for the mixer's fader head, which has no component of its own, so check
        // it before use.
        juce::Component* control;
        bool clickable;
        // The functions in this file capture by value, so they stay valid after the builder that
        // made them has returned. They read the processor only through the State they are given.
        std::function<Shown (const State&)> shown;
        juce::Point<int> probeOffset {};    // where its colour is read, from the centre
        juce::Point<int> size {};           // drawn size of a control without artwork
        std::string_view beneath {};        // the picture under it (what a faded control blends with)
        // Stays -1 for knobs, meters and other rows that have no on or pressed frame, so test for
        // that before using it as a frame number.
        int onFrame = -1;                   // two-frame controls: the frame that shows them on or pressed

        // Looks the picture up in the manifest at each call. Null means that the manifest has no
        // such picture, which callers have to handle.
        const Artwork::Entry* entry() const
        {
            const int index = Artwork::indexOf (image);
            return index < 0 ? nullptr : &Artwork::entries[static_cast<std::size_t> (index)];
        }

        /** The drawn rectangle in the area's pixels, from the manifest's frame size. */
        juce::Rectangle<float> drawnBounds() const
        {
            // A size given in the row wins over the manifest. Without either, the rectangle is
            // empty but still lies at the row's centre.
            float w = static_cast<float> (size.x), h = static_cast<float> (size.y);
            if (const auto* e = entry(); e != nullptr && size == juce::Point<int>())
            {
                // The manifest holds the size of one frame in image pixels, and scale turns it
                // into drawn pixels: at 0.5 a frame of 80 by 60 is drawn as 40 by 30.
                w = static_cast<float> (e->frameWidth) * scale;
                h = static_cast<float> (e->frameHeight) * scale;
            }
            // Kept in floats, since half of an odd frame size is not a whole pixel. Rows for
            // moving pictures need placeMovingRows first, or this rectangle lies around (0, 0).
            return juce::Rectangle<float> (w, h).withCentre (centre.toFloat());
        }

        /** The editor pixel whose colour tells what the row shows. */
        juce::Point<int> probePoint() const { return originOf (area) + centre + probeOffset; }
    };

    //==============================================================================================
    // The controls' rules.

    /** The frame a strip of n frames shows at a slider value of 0..maximum: the slider snaps the
        value to its interval, frame int (n p) kept below n, counted from the bottom when inverted. */
    inline int stripFrame (double value, double maximum, double interval, int n, bool inverted)
    {
        // Rounds to the nearest step, halves upwards: with an interval of 0.1, 0.26 becomes floor
        // (2.6 + 0.5) = 3 steps, so 0.3. An interval of 0 means a continuous slider and skips
        // this.
        if (interval > 0.0)
            value = interval * std::floor (value / interval + 0.5);
        // Comes after the snapping, because rounding to a step can carry a value past the end of
        // the range. The maximum must be above zero, as the next step divides by it.
        value = juce::jlimit (0.0, maximum, value);
        // The cast drops the fraction: with 129 frames, half the range gives 64.5 and so frame 64.
        // The full range gives 129, one past the last frame, which the limit below brings back to
        // 128.
        int k = static_cast<int> (static_cast<double> (n) * (value / maximum));
        k = juce::jlimit (0, n - 1, k);
        // Mirrors the index within the strip: with 12 frames, 0 becomes 11 and 11 becomes 0.
        return inverted ? n - 1 - k : k;
    }

    /** A knob of 0..10 over a host value p (value 10 p). */
    inline int knobFrame (float p, int n) { return stripFrame (10.0 * static_cast<double> (p), 10.0, 0.0, n, false); }

    // Gives 1 for on and not inverted or for off and inverted, otherwise 0. Called with true as
    // the first argument it names the frame that means on, which is how the builders fill onFrame.
    inline int switchFrame (bool on, bool inverted) { return on != inverted ? 1 : 0; }

    /** The host parameter of chain A (chain 0) or of chain B (chain 1). */
    constexpr int onChain (int chain, int onA, int onB) { return chain == 0 ? onA : onB; }

    /** A three-way choice: int (3 p) with 3 folded to 2. */
    inline int choiceOf (float p) { return juce::jlimit (0, 2, static_cast<int> (3.0f * p)); }

    /** The 12-frame inverted meter's value for a level: x = clamp (k L), shaped 9x / (8x + 1). */
    inline int meterFrame (float level, bool input)
    {
        // Input levels count half, so an input meter reaches its end at a level of 2 and an output
        // meter at 1. Levels beyond that stay at full.
        const double x = juce::jlimit (0.0, 1.0, (input ? 0.5 : 1.0) * static_cast<double> (level));
        // The curve lifts quiet levels: x = 0.1 gives 0.9 / 1.8 = 0.5, half of the scale. The
        // value runs backwards, and the inverted strip turns it round again: silence gives 10,
        // index 11 and so frame 0, while x = 1 gives 0, index 0 and so frame 11.
        const double value = 10.0 - 10.0 * (9.0 * x / (8.0 * x + 1.0));
        return stripFrame (value, 10.0, 1.0 / 12.0, 12, true);
    }

    // For switches that are visible in any state; alpha keeps its default of 1.
    inline Shown switchShown (bool on, bool inverted) { return { true, switchFrame (on, inverted) }; }

    // Used only to label rows. This is the reason most footer and page builders take a State: the
    // frames come from the State passed to the row's function later.
    inline juce::String hostName (const State& state, int index)
    {
        // 64 is the longest name, in characters, that is asked of the parameter.
        return state.processor.getParameters()[index]->getName (64);
    }

    //==============================================================================================
    // Rows

    /** The two view buttons and the top bar. */
    inline std::vector<Row> topBarRows (Editor& editor)
    {
        // Both view buttons read the same parameter with opposite sense, so exactly one of them is
        // expected to show frame 1.
        std::vector<Row> rows;
        rows.push_back ({ "normal view button", Area::editor, "ButtonNormalMode.png", 0.5f, { 66, 50 }, &editor.normalModeButton, true,
                          [] (const State& s) { return switchShown (! s.mixerView(), false); } });
        // Applies to the row pushed just before, so it has to stay directly behind that push.
        rows.back().onFrame = switchFrame (true, false);
        rows.push_back ({ "mixer view button", Area::editor, "ButtonMixerMode.png", 0.5f, { 128, 50 }, &editor.mixerModeButton, true,
                          [] (const State& s) { return switchShown (s.mixerView(), false); } });
        rows.back().onFrame = switchFrame (true, false);

        // The text buttons and lists draw no artwork; their places are the editor's.
        std::vector<juce::Component*> plain { &editor.bankComboBox, &editor.presetComboBox, &editor.routingComboBox };
        // Lists and buttons share one vector of base pointers, as both get the same kind of row
        // below.
        for (juce::Component* button : { &editor.addBankButton, &editor.removeBankButton, &editor.editBankButton, &editor.editPresetButton,
                                         &editor.addPresetButton, &editor.removePresetButton, &editor.nextPresetButton,
                                         &editor.previousPresetButton, &editor.savePresetButton, &editor.resetPresetButton,
                                         &editor.copyPresetButton, &editor.pastePresetButton, &editor.undoButton, &editor.redoButton,
                                         &editor.manualButton })
            plain.push_back (button);

        for (auto* control : plain)
        {
            // Read from the live control when the rows are built, so the editor must be laid out
            // by then and a later resize is not followed. getBounds is relative to the parent; it
            // matches the editor area only for direct children of the editor.
            const auto bounds = control->getBounds();
            // Combo boxes have no button text, so they share the word "list". The x position in
            // the name below tells them and buttons with equal texts apart.
            const juce::String text = dynamic_cast<juce::Button*> (control) != nullptr ? static_cast<juce::Button*> (control)->getButtonText()
                                                                                         : juce::String ("list");
            // The real size is passed along, because without a picture there is no manifest frame
            // to work it out from.
            rows.push_back ({ "top bar " + text + " at " + juce::String (bounds.getX()), Area::editor, {}, 1.0f, bounds.getCentre(), control,
                              true, [] (const State&) { return Shown {}; }, {}, { bounds.getWidth(), bounds.getHeight() } });
        }
        return rows;
    }

    /** The normal view's footer. */
    inline std::vector<Row> footerRows (Editor& editor, const State& names)
    {
        // This footer follows chain A alone: its amplifier, cabinet and lock rows read the A
        // parameters and the A lock flag.
        auto& f = editor.footer;
        std::vector<Row> rows;

        // The three buttons read one parameter, and choiceOf picks the one that is on. A host
        // value of 0.5 gives int (1.5) = 1, so the second button is on and, being inverted, shows
        // frame 0 while the other two show frame 1.
        const char* const ampImages[] { "ButtonAmp1.png", "ButtonAmp2.png", "ButtonAmp3.png" };
        const juce::Point<int> ampCentres[] { { 375, 70 }, { 419, 70 }, { 397, 114 } };
        for (int i = 0; i < 3; ++i)
            rows.push_back ({ "footer amplifier " + juce::String (i + 1), Area::footer, ampImages[i], 0.5f, ampCentres[i], f.ampButtons[i], true,
                              [i] (const State& s) { return switchShown (choiceOf (s.host (Vantor::hostParameterIndex ("Amp A Model"))) == i, true); } });

        const char* const moduleImages[] { "ButtonStompModule.png", "ButtonAmpModule.png", "ButtonCabModule.png", "ButtonFxModule.png" };
        // View modes as pageRows numbers them: pedals, amplifier A, cabinet A, effects. Modes 3
        // and 4 are the chain B pages, which have no button here, so in those modes none of the
        // four shows as on.
        const int moduleModes[] { 0, 1, 2, 5 };
        for (int j = 0; j < 4; ++j)
            rows.push_back ({ "footer page button " + juce::String (j), Area::footer, moduleImages[j], 0.5f, { 503 + 66 * j, 74 },
                              f.moduleButtons[j], true,
                              [mode = moduleModes[j]] (const State& s) { return switchShown (s.viewMode == mode, true); } });

        // Order matters: the four arrays and the footer's onOffButtons are read with the same
        // index. The third picture is the small one because it shares its column with the lock:
        // 619 and 651 lie 16 pixels either side of 635, the centre of the page button above.
        const char* const onOffImages[] { "ButtonOnOffLarge.png", "ButtonOnOffLarge.png", "ButtonOnOffSmall.png", "ButtonOnOffLarge.png" };
        const int onOffHosts[] { Vantor::hostParameterIndex ("Stomps Status"), Vantor::hostParameterIndex ("Amp A Status"), Vantor::hostParameterIndex ("Cab A Status"), Vantor::hostParameterIndex ("Effects Status") };
        const juce::Point<int> onOffCentres[] { { 503, 118 }, { 569, 118 }, { 619, 118 }, { 701, 118 } };
        for (int j = 0; j < 4; ++j)
            rows.push_back ({ "footer " + hostName (names, onOffHosts[j]), Area::footer, onOffImages[j], 0.5f, onOffCentres[j], f.onOffButtons[j],
                              true, [h = onOffHosts[j]] (const State& s) { return switchShown (s.on (h), true); } });

        // The lock is a metadata flag and not a host parameter, hence flag instead of on.
        rows.push_back ({ "footer lock", Area::footer, "ButtonLock.png", 0.5f, { 651, 118 }, &f.lockButton, true,
                          [] (const State& s) { return switchShown (s.flag ("AmpCabinetALocked"), true); } });
        rows.push_back ({ "footer gate switch", Area::footer, "ButtonNoiseGate.png", 0.5f, { 228, 68 }, &f.gateButton, true,
                          [] (const State& s) { return switchShown (s.on (Vantor::hostParameterIndex ("Noise Gate Status")), true); } });
        rows.push_back ({ "footer tuner switch", Area::footer, "ButtonTunerSmall.png", 0.5f, { 316, 53 }, &f.tunerButton, true,
                          [] (const State& s) { return switchShown (s.on (Vantor::hostParameterIndex ("Tuner Status")), true); } });

        // Every button of the footer is built inverted.
        for (auto& row : rows)
            row.onFrame = switchFrame (true, true);

        // Knobs and meters have to be added after the loop above. It marks the rows present at
        // that point as two-frame buttons, which would be wrong for strips with more frames.
        const struct { const char* name; const char* image; int host; juce::Point<int> centre; juce::Component* knob; } knobs[] {
            { "footer input", "KnobInOut.png", Vantor::hostParameterIndex ("Input Level"), { 20, 42 }, &f.inputKnob },
            { "footer output", "KnobInOut.png", Vantor::hostParameterIndex ("Output Level"), { 927, 42 }, &f.outputKnob },
            { "footer gate threshold", "KnobGate.png", Vantor::hostParameterIndex ("Noise Gate Threshold"), { 228, 115 }, &f.gateKnob },
        };
        // The knob strips have 129 frames: a host value of 0 gives frame 0, 0.5 gives frame 64 and
        // 1 gives frame 128.
        for (const auto& k : knobs)
            rows.push_back ({ k.name, Area::footer, k.image, 0.5f, k.centre, k.knob, true,
                              [h = k.host] (const State& s) { return Shown { true, knobFrame (s.host (h), 129) }; } });

        const struct { const char* name; int level; juce::Point<int> centre; juce::Component* meter; } meters[] {
            { "footer input meter left", 0, { 16, 112 }, &f.inputMeterLeft },
            { "footer input meter right", 1, { 25, 112 }, &f.inputMeterRight },
            { "footer output meter left", 2, { 922, 112 }, &f.outputMeterLeft },
            { "footer output meter right", 3, { 930, 112 }, &f.outputMeterRight },
        };
        // The level index also tells the side: 0 and 1 are inputs and get the halved scale of
        // meterFrame, 2 and 3 are outputs.
        for (const auto& m : meters)
            rows.push_back ({ m.name, Area::footer, "MeterIO.png", 0.5f, m.centre, m.meter, false,
                              [k = m.level] (const State& s) { return Shown { true, meterFrame (s.level (k), k < 2) }; } });

        return rows;
    }

    /** The tuner display of either footer: needle, twelve notes, in-tune marks. */
    inline void addTunerRows (std::vector<Row>& rows, const juce::String& prefix, juce::Point<int> needleCentre, juce::Point<int> noteCentre,
                              juce::Component& needle, std::array<juce::ImageComponent, 12>& notes, juce::Component& marks,
                              float marksScale, int marksProbeOffset)
    {
        // Takes no clicks. The row stays visible with the tuner off and is then expected to rest
        // at frame 0.
        rows.push_back ({ prefix + "tuner needle", Area::footer, "MeterTuner.png", 0.5f, needleCentre, &needle, false,
                          [] (const State& s)
                          {
                              // A deviation of 0.5 means in tune and lands in the middle: value 5
                              // of 10 gives 34.5 and so frame 34 of 0 to 68.
                              const double value = s.on (Vantor::hostParameterIndex ("Tuner Status")) ? 10.0 * s.tuner().deviation : 0.0;
                              return Shown { true, stripFrame (value, 10.0, 1.0 / 69.0, 69, false) };
                          } });

        // Starts at A, because the place in this list is compared with noteInOctave: a reading of
        // 3 shows NoteC.png. The footer's own array of note components must have the same order.
        const char* const noteImages[] { "NoteA.png", "NoteAs.png", "NoteB.png", "NoteC.png", "NoteCs.png", "NoteD.png",
                                         "NoteDs.png", "NoteE.png", "NoteF.png", "NoteFs.png", "NoteG.png", "NoteGs.png" };
        // The twelve pictures lie on top of each other at one centre, so at most one may be
        // visible.
        for (int k = 0; k < 12; ++k)
            rows.push_back ({ prefix + "note " + juce::String (k), Area::footer, noteImages[k], 0.5f, noteCentre, &notes[(size_t) k], false,
                              [k] (const State& s)
                              {
                                  // While the tuner is on, the note follows the reading. Once it
                                  // is off, the first note, A, is expected if the tuner has run
                                  // before, and no note at all if it has not.
                                  const bool shownNote = s.on (Vantor::hostParameterIndex ("Tuner Status")) ? s.tuner().noteInOctave == k : s.tunerHasRun && k == 0;
                                  return Shown { shownNote, 0 };
                              } });

        // The marks share their centre with the note, so the caller passes an offset that moves
        // the probe upwards, away from the note's own pixels.
        rows.push_back ({ prefix + "tuner marks", Area::footer, "TunerMarksGradient.png", marksScale, noteCentre, &marks, false,
                          [] (const State& s)
                          {
                              // Turns the deviation into a signed distance from in tune, negative
                              // below 0.5 and positive above it.
                              const double d = s.tuner().deviation - 0.5;
                              // The marks appear only within 0.05 of in tune. The tiny extra
                              // amount keeps a reading exactly on the edge inside despite
                              // floating-point rounding.
                              if (! s.on (Vantor::hostParameterIndex ("Tuner Status")) || std::abs (d) > 0.05 + 1.0e-12)
                                  return Shown { false, 0 };
                              // Spreads the narrow band over the whole strip, backwards: -0.05
                              // gives value 10 and frame 9, 0 gives 5 and frame 5, +0.05 gives 0
                              // and frame 0.
                              const double value = 10.0 - 100.0 * (juce::jlimit (-0.05, 0.05, d) + 0.05);
                              return Shown { true, stripFrame (value, 10.0, 0.1, 10, false) };
                          },
                          { 0, marksProbeOffset } });
    }

    /** The mixer view's footer. */
    inline std::vector<Row> mixerFooterRows (Editor& editor, const State& names)
    {
        // Chain B's controls repeat chain A's 70 pixels lower: 59 and 129, 40 and 110, 78 and 148.
        // Moving one chain means moving the other.
        auto& f = editor.footerMixer;
        std::vector<Row> rows;
        // For rows that look the same in any state: visible, frame 0, opaque.
        const auto always = [] (const State&) { return Shown {}; };

        // Unlike the page buttons of the normal footer, this one does not follow the view mode. It
        // is expected to rest at frame 1, the off frame of an inverted button, even while the
        // effects page is open.
        rows.push_back ({ "mixer effects page", Area::footer, "ButtonFxModule.png", 0.5f, { 855, 87 }, &f.effectsPageButton, true,
                          [] (const State&) { return switchShown (false, true); } });
        rows.back().onFrame = switchFrame (true, true);

        // These buttons have no picture of their own, so their size is given here. The amplifier
        // and cabinet pictures further down are separate rows that take no clicks.
        const struct { const char* name; juce::Point<int> centre, size; juce::Component* button; } pages[] {
            { "mixer pedals page", { 270, 104 }, { 118, 70 }, &f.pedalsPageButton },
            { "mixer amp A page", { 444, 59 }, { 172, 64 }, &f.ampAPageButton },
            { "mixer amp B page", { 444, 129 }, { 172, 64 }, &f.ampBPageButton },
            { "mixer cabinet A page", { 626, 59 }, { 60, 61 }, &f.cabinetAPageButton },
            { "mixer cabinet B page", { 626, 129 }, { 60, 61 }, &f.cabinetBPageButton },
        };
        for (const auto& p : pages)
            rows.push_back ({ p.name, Area::footer, {}, 1.0f, p.centre, p.button, true, always, {}, p.size });

        // The polarity belongs to the picture and not to the parameter: a power button that is on
        // shows frame 1, while an effects, gate or tuner button that is on shows frame 0.
        const struct { const char* image; bool inverted; int host; juce::Point<int> centre; juce::Component* button; } switches[] {
            { "ButtonPower.png", false, Vantor::hostParameterIndex ("Stomps Status"), { 309, 60 }, &f.stompsPowerButton },
            { "ButtonPower.png", false, Vantor::hostParameterIndex ("Amp A Status"), { 541, 40 }, &f.ampAPowerButton },
            { "ButtonPower.png", false, Vantor::hostParameterIndex ("Amp B Status"), { 541, 110 }, &f.ampBPowerButton },
            { "ButtonPower.png", false, Vantor::hostParameterIndex ("Cab A Status"), { 669, 40 }, &f.cabinetAPowerButton },
            { "ButtonPower.png", false, Vantor::hostParameterIndex ("Cab B Status"), { 669, 110 }, &f.cabinetBPowerButton },
            { "ButtonOnOffLarge.png", true, Vantor::hostParameterIndex ("Effects Status"), { 855, 131 }, &f.effectsOnOffButton },
            { "ButtonSolo.png", false, Vantor::hostParameterIndex ("Mixer Chain A Solo"), { 764, 59 }, &f.soloAButton },
            { "ButtonSolo.png", false, Vantor::hostParameterIndex ("Mixer Chain B Solo"), { 764, 129 }, &f.soloBButton },
            { "ButtonNoiseGate.png", true, Vantor::hostParameterIndex ("Noise Gate Status"), { 70, 68 }, &f.gateButton },
            { "ButtonTuner.png", true, Vantor::hostParameterIndex ("Tuner Status"), { 146, 48 }, &f.tunerButton },
        };
        for (const auto& w : switches)
            rows.push_back ({ "mixer " + hostName (names, w.host), Area::footer, w.image, 0.5f, w.centre, w.button, true,
                              [h = w.host, inv = w.inverted] (const State& s) { return switchShown (s.on (h), inv); } });
        // Counts back from the end to reach the rows just added: with ten switches, k = 0 is the
        // tenth row from the end. Nothing may be pushed between the two loops.
        for (size_t k = 0; k < std::size (switches); ++k)
            rows[rows.size() - std::size (switches) + k].onFrame = switchFrame (true, switches[k].inverted);

        // Step buttons hold no state, so they are expected to rest at frame 0; frame 1 is recorded
        // as the pressed one.
        const struct { const char* name; const char* image; juce::Point<int> centre; juce::Component* button; } steps[] {
            { "mixer amp A next", "ButtonForward.png", { 541, 59 }, &f.ampANextButton },
            { "mixer amp A previous", "ButtonBack.png", { 541, 78 }, &f.ampAPreviousButton },
            { "mixer amp B next", "ButtonForward.png", { 541, 129 }, &f.ampBNextButton },
            { "mixer amp B previous", "ButtonBack.png", { 541, 148 }, &f.ampBPreviousButton },
            { "mixer cabinet A next", "ButtonForward.png", { 669, 59 }, &f.cabinetANextButton },
            { "mixer cabinet A previous", "ButtonBack.png", { 669, 78 }, &f.cabinetAPreviousButton },
            { "mixer cabinet B next", "ButtonForward.png", { 669, 129 }, &f.cabinetBNextButton },
            { "mixer cabinet B previous", "ButtonBack.png", { 669, 148 }, &f.cabinetBPreviousButton },
        };
        for (const auto& b : steps)
            rows.push_back ({ b.name, Area::footer, b.image, 0.5f, b.centre, b.button, true,
                              [] (const State&) { return switchShown (false, false); } });
        // Same counting back as for the switches, so it also has to follow its own loop directly.
        for (size_t k = rows.size() - std::size (steps); k < rows.size(); ++k)
            rows[k].onFrame = switchFrame (true, false);

        // Not inverted here, so locked shows frame 1, whereas the lock of the normal footer shows
        // frame 0 for the same flag.
        rows.push_back ({ "mixer lock A", Area::footer, "ButtonLockMixerMode.png", 0.5f, { 565, 59 }, &f.lockAButton, true,
                          [] (const State& s) { return switchShown (s.flag ("AmpCabinetALocked"), false); } });
        rows.back().onFrame = switchFrame (true, false);
        rows.push_back ({ "mixer lock B", Area::footer, "ButtonLockMixerMode.png", 0.5f, { 565, 129 }, &f.lockBButton, true,
                          [] (const State& s) { return switchShown (s.flag ("AmpCabinetBLocked"), false); } });
        rows.back().onFrame = switchFrame (true, false);

        // Input, output and gate threshold are the same host parameters as in the normal footer,
        // shown by this footer's own knobs. Only the two chain levels are new.
        const struct { const char* name; const char* image; int host; juce::Point<int> centre; juce::Component* knob; } knobs[] {
            { "mixer chain A level", "KnobGate.png", Vantor::hostParameterIndex ("Mixer Chain A Level"), { 728, 67 }, &f.chainALevelKnob },
            { "mixer chain B level", "KnobGate.png", Vantor::hostParameterIndex ("Mixer Chain B Level"), { 728, 137 }, &f.chainBLevelKnob },
            { "mixer input", "KnobInOut.png", Vantor::hostParameterIndex ("Input Level"), { 20, 42 }, &f.inputKnob },
            { "mixer output", "KnobInOut.png", Vantor::hostParameterIndex ("Output Level"), { 927, 42 }, &f.outputKnob },
            { "mixer gate threshold", "KnobGate.png", Vantor::hostParameterIndex ("Noise Gate Threshold"), { 70, 115 }, &f.gateKnob },
        };
        for (const auto& k : knobs)
            rows.push_back ({ k.name, Area::footer, k.image, 0.5f, k.centre, k.knob, true,
                              [h = k.host] (const State& s) { return Shown { true, knobFrame (s.host (h), 129) }; } });

        // The fader: a 40 x 148 area centred at (794, 96); the head (32 x 16 as drawn) moves from
        // the bottom (value 0) to the top (value 10) over the 264 unscaled pixels of travel.
        rows.push_back ({ "mixer fader", Area::footer, {}, 1.0f, { 794, 96 }, &f.mixFader, true, always, {}, { 40, 148 } });
        // A picture to look at, not a control: it has no component and takes no clicks, which go
        // to the fader row above. Its centre is left empty here, and placeMovingRows sets it from
        // the mixer level.
        rows.push_back ({ "mixer fader head", Area::footer, "FaderHead.png", 0.5f, {}, nullptr, false, always });

        const char* const ampPictures[] { "Amp1Small.png", "Amp2Small.png", "Amp3Small.png" };
        // The three pictures of a chain lie at one centre, and the chain's model parameter leaves
        // exactly one visible. Chain A and chain B choose independently.
        for (int i = 0; i < 3; ++i)
        {
            rows.push_back ({ "mixer amp A picture " + juce::String (i + 1), Area::footer, ampPictures[i], 0.5f, { 442, 59 }, &f.ampAImages[(size_t) i],
                              false, [i] (const State& s) { return Shown { choiceOf (s.host (Vantor::hostParameterIndex ("Amp A Model"))) == i, 0 }; } });
            rows.push_back ({ "mixer amp B picture " + juce::String (i + 1), Area::footer, ampPictures[i], 0.5f, { 442, 129 }, &f.ampBImages[(size_t) i],
                              false, [i] (const State& s) { return Shown { choiceOf (s.host (Vantor::hostParameterIndex ("Amp B Model"))) == i, 0 }; } });
        }

        // The cabinet name lies over the middle of its picture: read the picture above it.
        rows.push_back ({ "mixer cabinet A picture", Area::footer, "Cab1Small.png", 0.5f, { 626, 59 }, &f.cabinetAImage, false, always, { 0, -19 } });
        rows.push_back ({ "mixer cabinet B picture", Area::footer, "Cab1Small.png", 0.5f, { 626, 129 }, &f.cabinetBImage, false, always, { 0, -19 } });

        // Same places and level numbers as in the normal footer, but with the meter components of
        // this footer.
        const struct { const char* name; int level; juce::Point<int> centre; juce::Component* meter; } meters[] {
            { "mixer input meter left", 0, { 16, 112 }, &f.inputMeterLeft },
            { "mixer input meter right", 1, { 25, 112 }, &f.inputMeterRight },
            { "mixer output meter left", 2, { 922, 112 }, &f.outputMeterLeft },
            { "mixer output meter right", 3, { 930, 112 }, &f.outputMeterRight },
        };
        for (const auto& m : meters)
            rows.push_back ({ m.name, Area::footer, "MeterIO.png", 0.5f, m.centre, m.meter, false,
                              [k = m.level] (const State& s) { return Shown { true, meterFrame (s.level (k), k < 2) }; } });

        return rows;
    }

    /** The fader head's centre in footer pixels for the fader's host value. */
    inline juce::Point<int> faderHeadCentre (float hostValue)
    {
        // Back to the slider's own range of 0 to 10, so that the arithmetic below works on the
        // same numbers as the fader.
        const double value = 10.0 * static_cast<double> (hostValue);
        // In unscaled pixels: the fader area is 2 x 148 = 296 high and the head 32, which leaves
        // 264 to move in.
        const int travel = 296 - 32;
        // The division by -10 turns the direction round, so that a higher value sits higher up: 0
        // gives 264, 5 gives 132 and 10 gives 0. The cast drops fractions of an unscaled pixel.
        const int top = static_cast<int> (value * travel / -10.0 + travel);
        // Adding 16 goes from the head's top edge to its middle, halving gives drawn pixels, and
        // 22 is the top of the fader area (96 - 74). Host value 0 gives y 162, 0.5 gives 96 and 1
        // gives 30.
        return { 794, 22 + (top + 16) / 2 };
    }

    /** The pedals page. */
    inline std::vector<Row> pedalsRows (Editor& editor, const State& names)
    {
        auto& page = editor.pedalsView;
        std::vector<Row> rows;

        // Places, pictures and parameters come from the page's own table. The index also selects
        // the component, so table order and component order have to agree.
        for (size_t i = 0; i < PedalsViewComponent::knobTable.size(); ++i)
        {
            const auto& spec = PedalsViewComponent::knobTable[i];
            // The page knobs have 128 frames, one fewer than the footer knobs: 0.5 gives frame 64
            // and 1 gives frame 127.
            rows.push_back ({ "pedals " + hostName (names, spec.hostParameter), Area::page, spec.image, 0.5f, spec.centre,
                              &page.getKnob ((int) i), true,
                              [h = spec.hostParameter] (const State& s) { return Shown { true, knobFrame (s.host (h), 128) }; } });
        }

        for (size_t i = 0; i < PedalsViewComponent::buttonTable.size(); ++i)
        {
            const auto& spec = PedalsViewComponent::buttonTable[i];
            // The centre is part of the name to keep rows apart when several buttons or lamps
            // belong to one parameter.
            rows.push_back ({ "pedals " + juce::String (spec.clickable ? "switch " : "lamp ") + hostName (names, spec.hostParameter)
                                  + " at " + spec.centre.toString(),
                              Area::page, spec.image, 0.5f, spec.centre, &page.getButton ((int) i), spec.clickable,
                              [spec] (const State& s)
                              {
                                  // onBelowHalf turns the meaning of the parameter round, inverted
                                  // only the order of the frames. With a host value of 0.2,
                                  // onBelowHalf set and inverted clear, the button counts as on
                                  // and shows frame 1.
                                  const bool on = spec.onBelowHalf ? ! s.on (spec.hostParameter) : s.on (spec.hostParameter);
                                  Shown shown = switchShown (on, spec.inverted);
                                  // The row of a hidden button stays in the list, so tests can
                                  // check that it really is not shown.
                                  shown.visible = ! spec.alwaysHidden;
                                  return shown;
                              } });
            // Depends on inverted alone. onBelowHalf decides when the button is on, not which
            // frame means on.
            rows.back().onFrame = switchFrame (true, spec.inverted);
        }
        return rows;
    }

    /** The effects page. */
    inline std::vector<Row> effectsRows (Editor& editor, const State& names)
    {
        auto& page = editor.effectsView;
        std::vector<Row> rows;
        using Effects = EffectsViewComponent;

        for (size_t i = 0; i < Effects::knobTable.size(); ++i)
        {
            // As on the pedals page, the index of the table entry also selects the knob component.
            const auto& spec = Effects::knobTable[i];
            rows.push_back ({ "effects " + hostName (names, spec.hostParameter), Area::page, spec.image, 0.5f, spec.centre,
                              &page.getKnob ((int) i), true,
                              [h = spec.hostParameter, i] (const State& s)
                              {
                                  // One of the two time knobs shows, by tempo sync.
                                  const bool sync = s.on (Effects::tempoSyncParameter);
                                  // The delay time knob and the delay tempo knob exclude each
                                  // other, so exactly one is expected at a time. The other knobs
                                  // do not depend on tempo sync.
                                  const bool visible = i == Effects::delayTimeKnob ? ! sync : i == Effects::delayTempoKnob ? sync : true;
                                  return Shown { visible, knobFrame (s.host (h), 128) };
                              } });
        }

        for (size_t i = 0; i < Effects::buttonTable.size(); ++i)
        {
            const auto& spec = Effects::buttonTable[i];
            // Tempo sync does not hide these buttons, and unlike the pedals table there is no flag
            // that turns a parameter's meaning round.
            rows.push_back ({ "effects " + juce::String (spec.clickable ? "switch " : "lamp ") + hostName (names, spec.hostParameter),
                              Area::page, spec.image, 0.5f, spec.centre, &page.getButton ((int) i), spec.clickable,
                              [spec] (const State& s) { return switchShown (s.on (spec.hostParameter), spec.inverted); } });
            rows.back().onFrame = switchFrame (true, spec.inverted);
        }

        // Visible only while tempo sync is off, together with the delay time knob.
        rows.push_back ({ "effects tap", Area::page, {}, 1.0f, Effects::tapButtonCentre, &page.getTapButton(), true,
                          [] (const State& s) { return Shown { ! s.on (Effects::tempoSyncParameter), 0 }; },
                          {}, { Effects::tapButtonWidth, Effects::tapButtonHeight } });
        return rows;
    }

    /** The amplifier page of a chain (0 A, 1 B): the rows of all three panels, the chosen one shown. */
    inline std::vector<Row> ampRows (Editor& editor, int chain, const State&)
    {
        // The cast gives both branches the common base type, so the code below can serve either
        // chain through one reference.
        BaseAmpViewComponent& page = chain == 0 ? static_cast<BaseAmpViewComponent&> (editor.ampAView) : editor.ampBView;
        const int selector = chain == 0 ? Vantor::hostParameterIndex ("Amp A Model") : Vantor::hostParameterIndex ("Amp B Model");
        // The model is not read here, only when a row's function runs, so the list stays valid
        // when the user picks another amplifier.
        std::vector<Row> rows;

        struct Faces { const char* skin; const char* knob; const char* power; bool powerInverted; const char* led; bool ledInverted; };
        // The polarities differ between the models: on the first one the power switch is inverted
        // and the lamp is not, on the other two it is the reverse. Taking one model's flags for
        // another would swap on and off.
        const Faces faces[] {
            { "AmpSkin1.png", "KnobAmp1.png", "ButtonPowerAmp1.png", true, "LedIndicatorAmp1.png", false },
            { "AmpSkin2.png", "KnobAmp2.png", "ButtonPowerAmp2.png", false, "LedIndicatorAmp2.png", true },
            { "AmpSkin3.png", "KnobAmp3.png", "ButtonPowerAmp3.png", false, "LedIndicatorAmp3.png", true },
        };

        for (int model = 0; model < 3; ++model)
        {
            const Faces& face = faces[model];
            auto& panel = page.getPanel (model);

            for (const auto& control : AmpPanelControls::panels[(size_t) model])
            {
                using AmpPanelControls::Kind;
                // The control description is shared by both chains, and the chain number picks the
                // parameter.
                const int host = AmpPanelControls::hostIndexOf (control, chain);
                const juce::Point<int> centre (control.centre.x, control.centre.y);
                const bool dims = control.dimmed;

                // Shown only on the chosen panel; faded while the pedals sit behind the
                // amplifiers and are on.
                const auto shown = [selector, model, dims] (const State& s, int frame)
                {
                    // Both conditions must hold for a control marked as dimmed to fade to 0.4;
                    // with either parameter below 0.5 it stays at 1. Controls without that mark do
                    // not fade.
                    return Shown { choiceOf (s.host (selector)) == model, frame, dims && s.on (Vantor::hostParameterIndex ("Pedals Routing Mode")) && s.on (Vantor::hostParameterIndex ("Stomps Status")) ? 0.4f : 1.0f };
                };

                // A row with the parts common to all kinds; the switch below adds the picture, the
                // function and, where it applies, the on frame. The skin is given as the picture
                // beneath, since a faded control mixes with it. Names read like "amp 2B " plus the
                // control's name and its kind.
                Row row { "amp " + juce::String (model + 1) + (chain == 0 ? "A " : "B ") + control.name
                              + (control.kind == Kind::led ? " lamp" : control.kind == Kind::powerSwitch ? " switch" : ""),
                          Area::page, {}, 0.5f, centre, panel.getControlFor (control), true, {}, {}, {}, face.skin };

                // There is no default case. A kind added to the enum needs its own case here, or
                // its row keeps an empty function, and calling that throws std::bad_function_call.
                switch (control.kind)
                {
                    case Kind::knob:
                        row.image = face.knob;
                        // The copy capture matters: it stores the helper above by value, which
                        // would otherwise be gone once this round of the loop ends.
                        row.shown = [=] (const State& s) { return shown (s, knobFrame (s.host (host), 128)); };
                        break;
                    case Kind::tubeSelector:
                        row.image = "KnobTubeSelector3.png";
                        // The value is turned round and so is the strip, which makes the frame
                        // rise with the parameter: 0 gives index 2 and frame 0, 0.5 gives frame 1,
                        // and 1 gives index 0 and frame 2.
                        row.shown = [=] (const State& s)
                        { return shown (s, stripFrame (1.0 - static_cast<double> (s.host (host)), 1.0, 0.0, 3, true)); };
                        break;
                    case Kind::powerSwitch:
                        row.image = face.power;
                        row.shown = [=] (const State& s) { return shown (s, switchFrame (s.on (host), face.powerInverted)); };
                        row.onFrame = switchFrame (true, face.powerInverted);
                        break;
                    case Kind::led:
                        row.image = face.led;
                        // A lamp only displays its parameter, so the default of clickable is taken
                        // back.
                        row.clickable = false;
                        row.shown = [=] (const State& s) { return shown (s, switchFrame (s.on (host), face.ledInverted)); };
                        row.onFrame = switchFrame (true, face.ledInverted);
                        break;
                    case Kind::modeIndicator:
                        row.image = "IndicatorModeAmp3.png";
                        row.clickable = false;
                        // Inverted: a host value of 0.5 or more shows frame 0, a lower one frame
                        // 1.
                        row.shown = [=] (const State& s) { return shown (s, switchFrame (s.on (host), true)); };
                        row.onFrame = switchFrame (true, true);
                        break;
                    case Kind::upperModeButton:
                    case Kind::lowerModeButton:
                        // The two mode buttons have no picture, so the fixed 25 by 25 size counts
                        // and the scale is set back to 1. Their function still supplies visibility
                        // and fading, with frame 0 throughout.
                        row.scale = 1.0f;
                        row.size = { 25, 25 };
                        row.shown = [=] (const State& s) { return shown (s, 0); };
                        break;
                }
                rows.push_back (std::move (row));
            }
        }
        return rows;
    }

    /** The cabinet page of a chain (0 A, 1 B). */
    inline std::vector<Row> cabinetRows (Editor& editor, int chain, const State&)
    {
        // Both chains have the same kind of page, so one builder serves both, and only the
        // parameter indices chosen below differ.
        CabViewComponent& page = chain == 0 ? editor.cabinetView1 : editor.cabinetView2;
        using Knob = CabViewComponent::SmallKnob;
        std::vector<Row> rows;

        // At 0.5 and above this parameter means that the cabinet plays a file, and the rows that
        // depend on the microphone fade.
        const int model = onChain (chain, Vantor::hostParameterIndex ("Cab A Model"), Vantor::hostParameterIndex ("Cab B Model"));
        // Serves twice: it turns the knob here and sets the height of the microphone picture in
        // placeMovingRows.
        const int micZ = onChain (chain, Vantor::hostParameterIndex ("Cab A Mic Z"), Vantor::hostParameterIndex ("Cab B Mic Z"));
        // Also chooses the microphone's picture from an inverted strip of 16 frames: 0 gives frame
        // 15 and 1 gives frame 0.
        const int micW = onChain (chain, Vantor::hostParameterIndex ("Cab A Mic W"), Vantor::hostParameterIndex ("Cab B Mic W"));
        const int resonance = onChain (chain, Vantor::hostParameterIndex ("Cab A Resonance"), Vantor::hostParameterIndex ("Cab B Resonance"));
        const int hpf = onChain (chain, Vantor::hostParameterIndex ("Cab A HPF"), Vantor::hostParameterIndex ("Cab B HPF"));
        const int lpf = onChain (chain, Vantor::hostParameterIndex ("Cab A LPF"), Vantor::hostParameterIndex ("Cab B LPF"));

        // Faded while the cabinet plays an impulse-response file.
        const auto alphaFor = [model] (const State& s) { return s.on (model) ? 0.4f : 1.0f; };

        // Only the two microphone knobs fade with the file; resonance and the two filters keep
        // full alpha.
        const struct { const char* name; Knob knob; int host; int y; bool dims; } knobs[] {
            { "mic Z", Knob::micZ, micZ, 86, true },
            { "mic W", Knob::micW, micW, 128, true },
            { "resonance", Knob::resonance, resonance, 169, false },
            { "HPF", Knob::hpf, hpf, 211, false },
            { "LPF", Knob::lpf, lpf, 252, false },
        };
        // The same picture as the footer's gate knob, drawn at 0.33 instead of 0.5.
        for (const auto& k : knobs)
            rows.push_back ({ juce::String ("cabinet ") + (chain == 0 ? "A " : "B ") + k.name, Area::page, "KnobGate.png", 0.33f, { 106, k.y },
                              &page.getKnob (k.knob), true,
                              [=] (const State& s)
                              {
                                  // Uses a range of 0 to 1 directly instead of knobFrame's 0 to
                                  // 10; 0.5 gives frame 64 here too. The loop variable is a
                                  // reference, but the copy capture stores the whole table entry,
                                  // so the function does not depend on the local table.
                                  return Shown { true, stripFrame (s.host (k.host), 1.0, 0.0, 129, false), k.dims ? alphaFor (s) : 1.0f };
                              },
                              {}, {}, "CabView.png" });

        // Pointer and microphone take no clicks (the page drags them) and move with the values
        // (placeMovingRows).
        rows.push_back ({ chain == 0 ? "cabinet A microphone" : "cabinet B microphone", Area::page, "KnobMicrophone.png", 0.5f, {},
                          &page.getMicrophone(), false,
                          [=] (const State& s) { return Shown { true, stripFrame (s.host (micW), 1.0, 0.0, 16, true), alphaFor (s) }; },
                          {}, {}, "CabView.png" });
        // A single picture drawn at full size, so the frame stays 0 and only its place and alpha
        // change.
        rows.push_back ({ chain == 0 ? "cabinet A pointer" : "cabinet B pointer", Area::page, "PointerMicrophone.png", 1.0f, {},
                          &page.getPointer(), false, [=] (const State& s) { return Shown { true, 0, alphaFor (s) }; }, {}, {}, "CabView.png" });

        // The names of these last three rows carry no chain letter, so lists of both cabinet pages
        // put together would contain them twice. The two step buttons sit 136 pixels either side
        // of the selector.
        rows.push_back ({ "cabinet selector", Area::page, {}, 1.0f, { 474, 28 }, &page.getCabinetSelector(), true,
                          [] (const State&) { return Shown {}; }, {}, { 240, 24 } });
        rows.push_back ({ "cabinet previous", Area::page, {}, 1.0f, { 338, 28 }, &page.getPreviousCabinetButton(), true,
                          [] (const State&) { return Shown {}; }, {}, { 24, 24 } });
        rows.push_back ({ "cabinet next", Area::page, {}, 1.0f, { 610, 28 }, &page.getNextCabinetButton(), true,
                          [] (const State&) { return Shown {}; }, {}, { 24, 24 } });
        return rows;
    }

    /** Pointer and microphone centres follow the values: set them for this state. */
    inline void placeMovingRows (std::vector<Row>& rows, const State& s, int chain)
    {
        const int micX = onChain (chain, Vantor::hostParameterIndex ("Cab A Mic X"), Vantor::hostParameterIndex ("Cab B Mic X"));
        const int micY = onChain (chain, Vantor::hostParameterIndex ("Cab A Mic Y"), Vantor::hostParameterIndex ("Cab B Mic Y"));
        const int micZ = onChain (chain, Vantor::hostParameterIndex ("Cab A Mic Z"), Vantor::hostParameterIndex ("Cab B Mic Z"));
        // The pad is round, so x and y have to be limited together before either is used. Raw
        // values from a corner would put the pictures outside the circle.
        const auto clamped = CabViewComponent::clampToPadCircle (s.host (micX), s.host (micY));

        // Rows are recognised by their picture, and those with other pictures keep their centres.
        // The function can therefore run on any list, and again after each change of values.
        for (auto& row : rows)
        {
            // The microphone moves sideways with the limited x but up and down with Z, not Y: x
            // 0.5 and Z 0.5 give (785, 200). The pointer uses both pad values: 0.5 and 0.5 give
            // (472, 250). The casts drop fractions of a pixel. The fader head does not depend on
            // the chain.
            if (row.image == "KnobMicrophone.png")
                row.centre = { static_cast<int> (120.0f * clamped.x + 725.0f), static_cast<int> (40.0f * s.host (micZ) + 180.0f) };
            else if (row.image == "PointerMicrophone.png")
                row.centre = { static_cast<int> (360.0f * clamped.x + 292.0f), static_cast<int> (360.0f * clamped.y + 70.0f) };
            else if (row.image == "FaderHead.png")
                row.centre = faderHeadCentre (s.host (Vantor::hostParameterIndex ("Mixer Level")));
        }
    }

    /** The rows of the page of a view mode. */
    inline std::vector<Row> pageRows (Editor& editor, int mode, const State& state)
    {
        // Even modes from 2 on and odd modes are not interchangeable: 1 and 2 are the amplifier
        // and cabinet of chain A, 3 and 4 those of chain B.
        switch (mode)
        {
            case 0:  return pedalsRows (editor, state);
            case 1:  return ampRows (editor, 0, state);
            case 2:  return cabinetRows (editor, 0, state);
            case 3:  return ampRows (editor, 1, state);
            case 4:  return cabinetRows (editor, 1, state);
            // Mode 5 is the effects page, and any unknown number ends up here as well.
            default: return effectsRows (editor, state);
        }
    }

    /** The background picture of a page, by view mode and (for the amplifier pages) model. */
    inline std::string_view pageBackground (int mode, const State& state)
    {
        // choiceOf stays within 0 to 2, so it can index these three names directly. The order has
        // to match the amplifier panels.
        static constexpr std::string_view skins[] { "AmpSkin1.png", "AmpSkin2.png", "AmpSkin3.png" };
        switch (mode)
        {
            case 0:  return "PedalsView.png";
            case 1:  return skins[choiceOf (state.host (Vantor::hostParameterIndex ("Amp A Model")))];
            case 3:  return skins[choiceOf (state.host (Vantor::hostParameterIndex ("Amp B Model")))];
            // One picture serves the cabinet pages of both chains.
            case 2:
            case 4:  return "CabView.png";
            default: return "EffectsView.png";
        }
    }

    /** Everything the editor shows in the current view with that page: top bar, page, footer. */
    inline std::vector<Row> editorRows (Editor& editor, int mode, const State& state)
    {
        // The mode chooses the page rows, but the normal footer's page buttons read the view mode
        // held in the state. The two should be equal, or page and footer will expect different
        // things.
        std::vector<Row> rows = topBarRows (editor);
        // The temporary vector lives until the loop ends, so its rows can be moved out instead of
        // copied.
        for (auto& row : pageRows (editor, mode, state))
            rows.push_back (std::move (row));
        // The view is read now and fixes which footer is listed. Rows built for one view do not
        // describe the other.
        for (auto& row : state.mixerView() ? mixerFooterRows (editor, state) : footerRows (editor, state))
            rows.push_back (std::move (row));

        // Both footers have the same tuner parts at different places. The marks are drawn at full
        // size in the mixer view and at 0.75 in the normal one, so the probe offset is smaller
        // there too.
        if (state.mixerView())
            addTunerRows (rows, "mixer ", { 132, 117 }, { 156, 117 }, editor.footerMixer.tunerMeter, editor.footerMixer.noteImages,
                          editor.footerMixer.tunerMarks, 1.0f, -14);
        else
            addTunerRows (rows, "footer ", { 276, 92 }, { 304, 92 }, editor.footer.tunerMeter, editor.footer.noteImages,
                          editor.footer.tunerMarks, 0.75f, -11);

        // Has to come last, when page and footer rows are both in the list, because it moves the
        // microphone and pointer of the page and the fader head of the mixer footer. Only mode 4
        // needs chain B; apart from mode 2, the other modes have no cabinet rows, so the chain
        // makes no difference to them.
        placeMovingRows (rows, state, mode == 4 ? 1 : 0);
        return rows;
    }
}
