/*
 * Drives the footer by simulated drags and clicks, and by host parameter values followed by a
 * refresh, then compares what it shows and writes with tables of expected results. Most tests run
 * on a fixture whose footer subclass answers for the page, metadata, meter levels and tuner
 * reading, so a test sets these directly and reads the requests back from lists. Values set
 * outside the footer show only after refreshFromProcessor(), so tests set state first, refresh
 * next and check last. Recorders are attached after the setup, which keeps setup changes out of
 * the events they compare. The last tests use the plain footer with a real processor, through
 * audio blocks and program metadata.
 */
#include "plugin/views/FooterComponent.h"
#include "plugin/views/FooterReadouts.h"

#include "plugin/processor/QVLZantheraKVAudioProcessor.h"
#include "support/EditorTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <numbers>
#include <string>
#include <vector>

using namespace Vantor::Testing;
using Kind = ParameterRecorder::Kind;

namespace
{
    /** A footer with the editor, the program's metadata, the meters and the tuner standing in:
        the page it is asked for, the metadata it writes, and levels and readings set by the test. */
    class StandInFooter : public FooterComponent
    {
    public:
        using FooterComponent::FooterComponent;

        int viewMode = 1;
        // Every page asked for, in order, so a test can tell one request from several; viewMode
        // keeps only the last.
        std::vector<int> requestedModes;
        // What the footer reads. Tests also seed it directly, and such entries do not show up in
        // metadataWrites.
        std::map<std::string, Vantor::Variant> metadata;
        std::vector<std::pair<std::string, Vantor::Variant>> metadataWrites;
        // Indexed as the footer asks for them: input left, input right, output left, output right.
        std::array<float, 4> levels {};
        Vantor::GuitarTuner::Reading reading {};

    protected:
        int currentViewMode() const override            { return viewMode; }
        // Takes up the requested page as well as noting it, so the next refresh sees the page the
        // click chose.
        void requestViewMode (int mode) override        { requestedModes.push_back (mode); viewMode = mode; }

        // A key that was never set gives a default-constructed Variant, which is how the footer
        // meets a program without that entry.
        Vantor::Variant readMetadata (const char* key) const override
        {
            const auto entry = metadata.find (key);
            return entry != metadata.end() ? entry->second : Vantor::Variant();
        }

        // Stores the value so later reads see it, and appends it to the list so tests can check
        // the number and order of writes, including repeated writes to one key.
        void writeMetadata (const char* key, const Vantor::Variant& value) override
        {
            metadata[key] = value;
            metadataWrites.emplace_back (key, value);
        }

        float readMeterLevel (int index) const override { return levels[(size_t) index]; }
        Vantor::GuitarTuner::Reading readTuner() const override { return reading; }
    };

    // GoogleTest builds a new fixture for each test, so parameter values and metadata do not carry
    // over between tests. They do carry over between the cases of a loop inside one test.
    class FooterTest : public ::testing::Test
    {
    protected:
        // Takes the normalised value from 0 to 1 and notifies listeners, so a recorder that is
        // already attached would log this change too.
        void setHost (int index, float value)
        {
            processor.getParameters()[index]->setValueNotifyingHost (value);
        }

        float host (int index) const { return processor.getParameters()[index]->getValue(); }

        // Must stay declared before the footer, which is constructed with it: members are built in
        // this order and destroyed in reverse.
        QVLZantheraKVAudioProcessor processor;
        StandInFooter footer { processor, "Footer" };
    };

    // A value that is not a string becomes a marker text, so a comparison fails with a readable
    // message.
    std::string text (const Vantor::Variant& value)
    {
        return value.isString() ? std::string (value.getString().toUTF8()) : std::string ("<not text>");
    }

    /** Notes whether a knob's read-out is visible at each value change, and its text at each drag
        end (JUCE calls the listeners last-added first, so this one runs before the footer's). */
    struct LabelWatcher : juce::Slider::Listener
    {
        LabelWatcher (juce::Slider& knobToWatch, juce::Label& labelToWatch) : knob (knobToWatch), label (labelToWatch)
        {
            knob.addListener (this);
        }
        // Unregisters from the knob, so the knob must outlive the watcher. In the tests the
        // watcher is a local of the loop body and the knob belongs to the fixture's footer.
        ~LabelWatcher() override { knob.removeListener (this); }

        void sliderValueChanged (juce::Slider*) override
        {
            // Once one call finds the label hidden, the flag stays false. It starts true, so on
            // its own it does not prove that a change happened; the tests check texts for that.
            visibleDuringChange = visibleDuringChange && label.isVisible();
        }

        void sliderDragEnded (juce::Slider*) override
        {
            // Reads the text before the footer's own listener handles the end of the drag, after
            // which the label is hidden.
            texts.push_back (label.getText());
            visibleDuringChange = visibleDuringChange && label.isVisible();
        }

        juce::Slider& knob;
        juce::Label& label;
        std::vector<juce::String> texts;
        bool visibleDuringChange = true;
    };
}

//==================================================================================================
// Knobs

TEST_F (FooterTest, KnobDragsWriteOneGestureAndShowTheirReadOut)
{
    // The knob value runs from 0 to 10 and the parameter holds a tenth of it, so a knob at 5.0
    // means a host value of 0.5.
    struct Case { Vantor::FilmStripKnob* knob; juce::Label* label; int parameter; double value; const char* text; };
    // Covers both ends of each range, and the middle for the two level knobs. There the bottom
    // reads as "-inf dB", while the gate's bottom reads as a finite -90.0 dB.
    const Case cases[] {
        { &footer.inputKnob, &footer.inputLabel, Vantor::hostParameterIndex ("Input Level"), 0.0, "-inf dB" },
        { &footer.inputKnob, &footer.inputLabel, Vantor::hostParameterIndex ("Input Level"), 5.0, "0.0 dB" },
        { &footer.inputKnob, &footer.inputLabel, Vantor::hostParameterIndex ("Input Level"), 10.0, "6.0 dB" },
        { &footer.outputKnob, &footer.outputLabel, Vantor::hostParameterIndex ("Output Level"), 0.0, "-inf dB" },
        { &footer.outputKnob, &footer.outputLabel, Vantor::hostParameterIndex ("Output Level"), 5.0, "0.0 dB" },
        { &footer.outputKnob, &footer.outputLabel, Vantor::hostParameterIndex ("Output Level"), 10.0, "6.0 dB" },
        { &footer.gateKnob, &footer.gateLabel, Vantor::hostParameterIndex ("Noise Gate Threshold"), 0.0, "-90.0 dB" },
        { &footer.gateKnob, &footer.gateLabel, Vantor::hostParameterIndex ("Noise Gate Threshold"), 10.0, "0.0 dB" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.parameter) + " at " + juce::String (c.value));
        // Start elsewhere, so the drag changes the value.
        c.knob->setValue (c.value == 5.0 ? 7.0 : 5.0, juce::dontSendNotification);

        // Attached after the knob was moved to its starting place, so only the drag's own events
        // are counted.
        ParameterRecorder recorder;
        recorder.attach (*processor.getParameters()[c.parameter]);
        LabelWatcher watcher (*c.knob, *c.label);
        EXPECT_FALSE (c.label->isVisible());

        drag (*c.knob, c.value);

        // Exactly one value between start and end: a second write, or one outside the gesture,
        // would fail the comparison.
        EXPECT_EQ (recorder.kinds(), (std::vector<Kind> { Kind::gestureStart, Kind::value, Kind::gestureEnd }));
        EXPECT_NEAR (host (c.parameter), c.value / 10.0, 1.0e-6);
        // One entry also proves that the drag ended once.
        EXPECT_EQ (watcher.texts, std::vector<juce::String> { c.text });
        EXPECT_TRUE (watcher.visibleDuringChange);
        EXPECT_FALSE (c.label->isVisible());
    }
}

// Follows 3.3333 through the round trip. The write carries 0.33333, the parameter then reports
// 0.333, in steps of a thousandth, and the refresh brings the knob to 3.33.
TEST_F (FooterTest, WrittenKnobValueComesBackOnTheParametersGrid)
{
    ParameterRecorder recorder;
    recorder.attach (*processor.getParameters()[Vantor::hostParameterIndex ("Input Level")]);

    drag (footer.inputKnob, 3.3333);

    // Stops the test here if the count is wrong, because the next line indexes the second event.
    ASSERT_EQ (recorder.events.size(), 3u);
    EXPECT_NEAR (recorder.events[1].value, 0.33333f, 1.0e-7f);
    EXPECT_NEAR (host (Vantor::hostParameterIndex ("Input Level")), 0.333f, 1.0e-7f);

    // Before this call the knob has only been set by the drag; the refresh replaces its value with
    // the parameter's rounded one.
    footer.refreshFromProcessor();
    EXPECT_NEAR (footer.inputKnob.getValue(), 3.33, 1.0e-6);
}

TEST_F (FooterTest, DoubleClickReturnsEachKnobToItsDefaultInOneGesture)
{
    // The reset is in knob units, so 5.0 for the level knobs is 0.5 at the host.
    struct Case { Vantor::FilmStripKnob* knob; juce::Label* label; int parameter; double reset; const char* text; };
    const Case cases[] {
        { &footer.inputKnob, &footer.inputLabel, Vantor::hostParameterIndex ("Input Level"), 5.0, "0.0 dB" },
        { &footer.outputKnob, &footer.outputLabel, Vantor::hostParameterIndex ("Output Level"), 5.0, "0.0 dB" },
        { &footer.gateKnob, &footer.gateLabel, Vantor::hostParameterIndex ("Noise Gate Threshold"), 0.0, "-90.0 dB" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.parameter);
        // 8.0 differs from every default in the table, so the reset has to change the value. It is
        // set silently, which leaves the parameter alone.
        c.knob->setValue (8.0, juce::dontSendNotification);

        ParameterRecorder recorder;
        recorder.attach (*processor.getParameters()[c.parameter]);
        LabelWatcher watcher (*c.knob, *c.label);

        doubleClick (*c.knob);

        EXPECT_EQ (c.knob->getValue(), c.reset);
        EXPECT_NEAR (host (c.parameter), c.reset / 10.0, 1.0e-7);
        // The two presses before the double-click are empty gestures; the reset is one of its own.
        auto kinds = recorder.kinds();
        // Counts over all gestures, so a value written by one of the two presses would show up
        // here.
        EXPECT_EQ (std::count (kinds.begin(), kinds.end(), Kind::value), 1);
        // Guards the step back by three from the end on the next line.
        ASSERT_GE (kinds.size(), 3u);
        EXPECT_EQ (std::vector<Kind> (kinds.end() - 3, kinds.end()), (std::vector<Kind> { Kind::gestureStart, Kind::value, Kind::gestureEnd }));
        // Guards back(), which is undefined on an empty vector.
        ASSERT_FALSE (watcher.texts.empty());
        EXPECT_EQ (watcher.texts.back(), c.text);
        EXPECT_TRUE (watcher.visibleDuringChange);
        EXPECT_FALSE (c.label->isVisible());
    }
}

// Sets the parameters from the host side and expects each knob at ten times the value, for example
// 0.25 at 2.5. A refresh that notified the knob's listeners would write back to the host and could
// show a read-out, so both are checked.
TEST_F (FooterTest, RefreshSetsTheKnobsWithoutWritingBack)
{
    setHost (Vantor::hostParameterIndex ("Input Level"), 0.25f);
    setHost (Vantor::hostParameterIndex ("Output Level"), 0.75f);
    setHost (Vantor::hostParameterIndex ("Noise Gate Threshold"), 0.5f);

    ParameterRecorder recorder;
    // Listens to all parameters, so a write to an unrelated one would fail the test as well.
    recorder.attachAll (processor);
    footer.refreshFromProcessor();

    EXPECT_NEAR (footer.inputKnob.getValue(), 2.5, 1.0e-6);
    EXPECT_NEAR (footer.outputKnob.getValue(), 7.5, 1.0e-6);
    EXPECT_NEAR (footer.gateKnob.getValue(), 5.0, 1.0e-6);
    EXPECT_TRUE (recorder.events.empty());
    EXPECT_FALSE (footer.inputLabel.isVisible());
}

//==================================================================================================
// Buttons

TEST_F (FooterTest, AmplifierModelSelectsOneButtonWhichCannotBeClickedOff)
{
    // Host value and the index of the button it selects: the three models sit at the start, middle
    // and end of the range.
    const std::pair<float, int> cases[] { { 0.0f, 0 }, { 0.5f, 1 }, { 1.0f, 2 } };

    for (const auto& [value, selected] : cases)
    {
        SCOPED_TRACE (value);
        setHost (Vantor::hostParameterIndex ("Amp A Model"), value);
        footer.refreshFromProcessor();

        for (int k = 0; k < 3; ++k)
        {
            EXPECT_EQ (footer.ampButtons[k]->getToggleState(), k == selected) << k;
            // The selected button is disabled, so a user's click cannot reach it and switch it
            // off.
            EXPECT_EQ (footer.ampButtons[k]->isEnabled(), k != selected) << k;
        }
    }
}

// Clicks each model with the lock off and then on. The parameter is written either way, while the
// cabinet goes to the metadata only under the lock.
TEST_F (FooterTest, AmplifierClickWritesTheModelAndWithTheLockOnItsCabinet)
{
    for (const bool locked : { false, true })
    {
        // Seeded straight into the map, so it counts as the program's state and not as a write by
        // the footer. No refresh follows, so the click itself has to consult the metadata.
        footer.metadata[QVLZantheraKVAudioProcessor::ampCabinetALockedKey] = Vantor::Variant (locked);

        // Each index differs from the one before, also from the last 1 to the first 2 of the
        // second pass, so those clicks land on a button that is not selected and disabled.
        for (int i : { 2, 0, 1 })
        {
            SCOPED_TRACE (juce::String (i) + (locked ? " locked" : ""));
            footer.metadataWrites.clear();
            ParameterRecorder recorder;
            recorder.attach (*processor.getParameters()[Vantor::hostParameterIndex ("Amp A Model")]);

            click (*footer.ampButtons[i]);

            EXPECT_EQ (recorder.kinds(), (std::vector<Kind> { Kind::gestureStart, Kind::value, Kind::gestureEnd }));
            // The click writes the middle of the model's third of the range: 1/6, 3/6 or 5/6. The
            // tolerance leaves room for rounding to thousandths, as 0.1667 to 0.167 is off by
            // about 0.0003.
            EXPECT_NEAR (host (Vantor::hostParameterIndex ("Amp A Model")), (2 * i + 1) / 6.0, 0.0006);

            if (locked)
            {
                ASSERT_EQ (footer.metadataWrites.size(), 1u);
                EXPECT_EQ (footer.metadataWrites[0].first, "InternalCabinetA");
                // Cabinet names count from 1 and button indices from 0, so button 2 gives "Cab 3".
                EXPECT_EQ (text (footer.metadataWrites[0].second), "Cab " + std::to_string (i + 1));
            }
            else
            {
                EXPECT_TRUE (footer.metadataWrites.empty());
            }

            // No refresh has run since the click, so the click alone must have moved the
            // selection.
            for (int k = 0; k < 3; ++k)
            {
                EXPECT_EQ (footer.ampButtons[k]->getToggleState(), k == i) << k;
                EXPECT_EQ (footer.ampButtons[k]->isEnabled(), k != i) << k;
            }
        }
    }
}

TEST_F (FooterTest, ModuleButtonsChooseThePageAndKeepTheirStateOnChainBPages)
{
    // The page for each button. Pages 3 and 4 are left out because they belong to chain B and have
    // no button here.
    const int modes[] { 0, 1, 2, 5 };

    for (int j = 0; j < 4; ++j)
    {
        SCOPED_TRACE (j);
        footer.requestedModes.clear();
        click (*footer.moduleButtons[j]);
        ASSERT_EQ (footer.requestedModes, std::vector<int> { modes[j] });

        footer.refreshFromProcessor();
        for (int k = 0; k < 4; ++k)
        {
            EXPECT_EQ (footer.moduleButtons[k]->getToggleState(), k == j) << k;
            EXPECT_EQ (footer.moduleButtons[k]->isEnabled(), k != j) << k;
        }
    }

    // Selects button 2 without a refresh at page 2. The loop then goes straight to pages 3 and 4,
    // so the selection it finds can only come from the click and from refreshes that left it
    // alone.
    click (*footer.moduleButtons[2]);
    for (int chainBPage : { 3, 4 })
    {
        footer.viewMode = chainBPage;
        footer.refreshFromProcessor();
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ (footer.moduleButtons[k]->getToggleState(), k == 2) << chainBPage << " " << k;
    }
}

TEST_F (FooterTest, SwitchesWriteOnOrOffInsideOneGesture)
{
    // Holds pointers, since the chain switches come from an array of pointers and the gate and
    // tuner buttons are members of the footer.
    struct Case { juce::Button* button; int parameter; };
    const Case cases[] {
        { footer.onOffButtons[0], Vantor::hostParameterIndex ("Stomps Status") }, { footer.onOffButtons[1], Vantor::hostParameterIndex ("Amp A Status") }, { footer.onOffButtons[2], Vantor::hostParameterIndex ("Cab A Status") },
        { footer.onOffButtons[3], Vantor::hostParameterIndex ("Effects Status") }, { &footer.gateButton, Vantor::hostParameterIndex ("Noise Gate Status") }, { &footer.tunerButton, Vantor::hostParameterIndex ("Tuner Status") },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.parameter);
        for (const float start : { 0.0f, 1.0f })
        {
            // The host value is set and taken up first, so the button starts in the state that the
            // click must reverse. Both directions are tried: 0 to 1 and 1 to 0.
            setHost (c.parameter, start);
            footer.refreshFromProcessor();
            EXPECT_EQ (c.button->getToggleState(), start == 1.0f);

            ParameterRecorder recorder;
            recorder.attach (*processor.getParameters()[c.parameter]);
            click (*c.button);

            const float expected = start == 1.0f ? 0.0f : 1.0f;
            // Gesture events compare with a value of 0; only the middle event carries the new
            // state.
            EXPECT_EQ (recorder.events, (std::vector<ParameterRecorder::Event> {
                                            { c.parameter, Kind::gestureStart, 0.0f },
                                            { c.parameter, Kind::value, expected },
                                            { c.parameter, Kind::gestureEnd, 0.0f } }));
            EXPECT_EQ (host (c.parameter), expected);
        }
    }
}

TEST_F (FooterTest, LockWritesItsStateAndOnLockingTheModelsCabinet)
{
    setHost (Vantor::hostParameterIndex ("Amp A Model"), 0.5f);
    footer.refreshFromProcessor();
    ASSERT_FALSE (footer.lockButton.getToggleState());

    click (footer.lockButton);
    // The entries are indexed below, so a wrong count has to end the test.
    ASSERT_EQ (footer.metadataWrites.size(), 2u);
    EXPECT_EQ (footer.metadataWrites[0].first, "AmpCabinetALocked");
    EXPECT_EQ (footer.metadataWrites[0].second, Vantor::Variant (true));
    EXPECT_EQ (footer.metadataWrites[1].first, "InternalCabinetA");
    EXPECT_EQ (text (footer.metadataWrites[1].second), "Cab 2");

    footer.metadataWrites.clear();
    click (footer.lockButton);
    ASSERT_EQ (footer.metadataWrites.size(), 1u);
    EXPECT_EQ (footer.metadataWrites[0].second, Vantor::Variant (false));

    // The refresh follows the metadata, whatever the button last showed.
    footer.metadata["AmpCabinetALocked"] = Vantor::Variant (true);
    footer.refreshFromProcessor();
    EXPECT_TRUE (footer.lockButton.getToggleState());
}

// Uses the plain footer, with neither a parent nor a page switcher. A page button still lights up
// on a click, and a refresh without a known page must not undo that.
TEST_F (FooterTest, AlonePageButtonsAskNoEditorAndMetadataIsTheProgramsOwn)
{
    FooterComponent alone (processor, "Footer");
    alone.refreshFromProcessor();

    click (*alone.moduleButtons[0]);
    EXPECT_TRUE (alone.moduleButtons[0]->getToggleState());
    alone.refreshFromProcessor();   // mode -1: the buttons stay as they are
    EXPECT_TRUE (alone.moduleButtons[0]->getToggleState());

    // An entry that is missing or not a boolean counts as unlocked, hence the type check before
    // getBool().
    const auto& locked = processor.getCurrentProgramObject().getMetadataValue ("AmpCabinetALocked");
    EXPECT_EQ (alone.lockButton.getToggleState(), locked.isBool() && locked.getBool());
}

namespace
{
    /** The window's pages as a footer reaches them: the mode shown and every page asked for. */
    struct RecordingPageSwitcher : PageSwitcher
    {
        int mode = 1;
        std::vector<int> requests;

        int getViewMode() const override        { return mode; }
        // Shows the requested page at once, so a refresh after a click would read the new mode.
        void setViewMode (int newMode) override  { requests.push_back (newMode); mode = newMode; }
    };
}

TEST_F (FooterTest, GivenPageSwitcherTakesThePageButtonsAndGivesTheModeWithoutAParent)
{
    // Declared before the footer, which is given a pointer to it, so it is destroyed after the
    // footer.
    RecordingPageSwitcher pages;
    FooterComponent given (processor, "Footer");
    given.setPageSwitcher (&pages);
    // Rules out a parent as the source of the page, so what follows rests on the switcher alone.
    ASSERT_EQ (given.getParentComponent(), nullptr);

    click (*given.moduleButtons[3]);
    EXPECT_EQ (pages.requests, std::vector<int> { 5 });

    // Changes the page behind the footer's back: the button clicked last was 3, and the refresh
    // must move the selection to 2.
    pages.mode = 2;
    given.refreshFromProcessor();
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ (given.moduleButtons[k]->getToggleState(), k == 2) << k;
}

//==================================================================================================
// Meters and tuner

TEST_F (FooterTest, MetersShowTheShapedLevels)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Input left, input right, output left, output right, and the frames they give.
    struct Case { std::array<float, 4> levels; std::array<int, 4> frames; };
    // The output meters reach the same frame at half the input level: 0.1 against 0.2 gives 5, and
    // 0.3 against 0.6 gives 9. Levels beyond the range stay on frame 11, and NaN or an infinity of
    // either sign shows silence.
    const Case cases[] {
        { { 0.0f, 0.0f, 0.0f, 0.0f }, { 0, 0, 0, 0 } },
        { { 0.2f, 0.2f, 0.1f, 0.1f }, { 5, 5, 5, 5 } },
        { { 1.0f, 2.0f, 1.0f, 4.0f }, { 10, 11, 11, 11 } },
        { { 0.6f, 0.0f, 0.3f, 0.3f }, { 9, 0, 9, 9 } },      // mono in, mono out copied
        { { nan, inf, -inf, nan }, { 0, 0, 0, 0 } },
    };

    for (const auto& c : cases)
    {
        footer.levels = c.levels;
        footer.refreshFromProcessor();
        const std::array<int, 4> frames { footer.inputMeterLeft.getCurrentFrame(), footer.inputMeterRight.getCurrentFrame(),
                                          footer.outputMeterLeft.getCurrentFrame(), footer.outputMeterRight.getCurrentFrame() };
        // Compares the four frames as one array and prints the levels, which identify the failing
        // case.
        EXPECT_EQ (frames, c.frames) << c.levels[0] << " " << c.levels[1] << " " << c.levels[2] << " " << c.levels[3];
    }
}

TEST_F (FooterTest, TunerShowsNeedleNoteAndInTuneMarks)
{
    setHost (Vantor::hostParameterIndex ("Tuner Status"), 1.0f);

    // Deviation, needle frame, marks frame (-1 hidden).
    struct Case { double deviation; int needle; int marks; };
    // In the finite cases the needle frame is 68 times the deviation, rounded up: 0.55 gives 37.4,
    // so 38. The marks show from 0.45 to 0.55 inclusive, with frames falling from 9 to 0 as the
    // deviation rises; 0.4499 and 0.5501 lie just outside. NaN rests the needle at 0 and hides the
    // marks.
    const Case cases[] {
        { 0.0, 0, -1 }, { 0.5, 34, 5 }, { 1.0, 68, -1 }, { 0.45, 31, 9 }, { 0.55, 38, 0 },
        { 0.4499, 31, -1 }, { 0.5501, 38, -1 }, { 0.48, 33, 7 },
        { std::numeric_limits<double>::quiet_NaN(), 0, -1 },
    };

    int note = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.deviation);
        // Steps by 5 modulo 12: 5, 10, 3 and so on. The nine cases get nine different notes, so
        // each refresh must hide the previous note as well as show the new one.
        note = (note + 5) % 12;
        footer.reading = { c.deviation, 440.0, 48, note };
        footer.refreshFromProcessor();

        EXPECT_EQ (footer.tunerMeter.getCurrentFrame(), c.needle);
        EXPECT_EQ (footer.tunerMarks.isVisible(), c.marks >= 0);
        // The frame is compared only while the marks are visible; the hidden cases use -1, which
        // is no frame.
        if (c.marks >= 0)
        {
            EXPECT_EQ (footer.tunerMarks.getCurrentFrame(), c.marks);
        }
        for (int k = 0; k < 12; ++k)
            EXPECT_EQ (footer.noteImages[(size_t) k].isVisible(), k == note) << k;
    }
}

// Goes through off, on and off again. Off from the start shows no note at all, while off after
// running shows the silent display: needle at 0, note 0 and no marks.
TEST_F (FooterTest, TunerSwitchedOffShowsTheSilentDisplayOnlyAfterItRan)
{
    auto visibleNotes = [this]
    {
        std::vector<int> shown;
        for (int k = 0; k < 12; ++k)
            if (footer.noteImages[(size_t) k].isVisible())
                shown.push_back (k);
        return shown;
    };

    setHost (Vantor::hostParameterIndex ("Tuner Status"), 0.0f);
    footer.refreshFromProcessor();
    EXPECT_TRUE (visibleNotes().empty());
    EXPECT_FALSE (footer.tunerMarks.isVisible());

    setHost (Vantor::hostParameterIndex ("Tuner Status"), 1.0f);
    // A reading inside the marks' range with a note other than 0, so the silent display that
    // follows differs from it in needle, note and marks.
    footer.reading = { 0.52, 330.0, 43, 7 };
    footer.refreshFromProcessor();
    EXPECT_EQ (visibleNotes(), std::vector<int> { 7 });
    EXPECT_TRUE (footer.tunerMarks.isVisible());

    setHost (Vantor::hostParameterIndex ("Tuner Status"), 0.0f);
    footer.refreshFromProcessor();
    EXPECT_EQ (footer.tunerMeter.getCurrentFrame(), 0);
    EXPECT_EQ (visibleNotes(), std::vector<int> { 0 });
    EXPECT_FALSE (footer.tunerMarks.isVisible());
}

TEST_F (FooterTest, TunedSineShowsNoteANeedleCentredAndTheMarks)
{
    // The real tuner hears 440 Hz; the footer shows what it reads.
    Vantor::GuitarTuner tuner ("Tuner", 44100.0f);
    std::vector<double> block (64);
    double phase = 0.0;
    // Feeds three windows' worth of samples in blocks of 64. The phase runs on across blocks,
    // since a restart in each block would break the sine and disturb the pitch.
    for (int start = 0; start < 3 * Vantor::GuitarTuner::windowSize; start += 64)
    {
        for (auto& sample : block)
        {
            sample = 0.5 * std::sin (phase);
            phase += 2.0 * std::numbers::pi * 440.0 / 44100.0;
        }
        // Input and output are the same buffer, which is harmless because the block is refilled
        // before each call.
        tuner.processMonoToMono (block.data(), block.data(), 64);
    }

    tuner.getReading (&footer.reading);
    ASSERT_NEAR (footer.reading.frequency, 440.0, 1.0);

    setHost (Vantor::hostParameterIndex ("Tuner Status"), 1.0f);
    footer.refreshFromProcessor();

    EXPECT_EQ (footer.tunerMeter.getCurrentFrame(), 34);
    EXPECT_TRUE (footer.noteImages[0].isVisible());
    ASSERT_TRUE (footer.tunerMarks.isVisible());
    // The measured deviation is only near the centre, so the expected marks frame is worked out
    // from it instead of being fixed as a number.
    const double marksValue = Vantor::FooterReadouts::tunerMarksValue (footer.reading.deviation);
    EXPECT_EQ (footer.tunerMarks.getCurrentFrame(), Vantor::FilmStripKnob::frameIndexFor (marksValue / 10.0, 10, false));

    // The probe artwork shows the same frames: needle and note over the footer's picture.
    footer.setBounds (0, 0, FooterComponent::width, FooterComponent::height);
    const auto picture = snapshotOf (footer);
    // Bounds in the parent include the transform. The needle is drawn at half size, so its
    // untransformed bounds would give the wrong pixel.
    const auto needleCentre = footer.tunerMeter.getBoundsInParent().getCentre();
    const auto code = probeAt (picture, needleCentre.x, needleCentre.y);
    EXPECT_EQ (code.frame, 34);
    // The entry identifies the artwork. Comparing it with a probe of the component itself proves
    // that the needle, and no other image, is drawn at that point.
    EXPECT_EQ (code.entry, probeAtCentreOf (footer.tunerMeter).entry);
    // The marks' middle is clear: the note A shows through at the display's centre.
    const auto noteCode = probeAt (picture, 304, 92);
    EXPECT_TRUE (noteCode.isValid());
    EXPECT_EQ (noteCode.entry, probeAtCentreOf (footer.noteImages[0]).entry);
}

//==================================================================================================
// Layout

TEST_F (FooterTest, ControlsSitAtTheirCentresAtTheirScale)
{
    footer.setBounds (0, 0, FooterComponent::width, FooterComponent::height);

    EXPECT_EQ (footer.getWidth(), 949);
    EXPECT_EQ (footer.getHeight(), 174);
    // Centres are checked in footer coordinates after any scaling, so a control can change its
    // artwork size and still pass while it stays in place.
    EXPECT_EQ (footer.ampButtons[2]->getBoundsInParent().getCentre(), juce::Point<int> (397, 114));
    EXPECT_EQ (footer.onOffButtons[2]->getBoundsInParent().getCentre(), juce::Point<int> (619, 118));
    EXPECT_EQ (footer.lockButton.getBoundsInParent().getCentre(), juce::Point<int> (651, 118));
    EXPECT_EQ (footer.outputMeterRight.getBoundsInParent().getCentre(), juce::Point<int> (930, 112));
    EXPECT_EQ (footer.gateKnob.getBoundsInParent().getCentre(), juce::Point<int> (228, 115));
    // The marks at three quarters: centred within the rounding of the inverse-transformed centre.
    const auto marks = footer.tunerMarks.getBounds().toFloat().transformedBy (footer.tunerMarks.getTransform());
    EXPECT_NEAR (marks.getCentreX(), 304.0f, 0.5f);
    EXPECT_NEAR (marks.getCentreY(), 92.0f, 0.5f);
    EXPECT_FLOAT_EQ (marks.getWidth(), 0.75f * (float) footer.tunerMarks.getWidth());
    EXPECT_EQ (footer.tunerMeter.getBoundsInParent().getWidth(), footer.tunerMeter.getWidth() / 2);
    EXPECT_EQ (footer.gateLabel.getBounds(), juce::Rectangle<int> (208, 136, 40, 16));
    EXPECT_EQ (footer.versionLabel.getBounds(), juce::Rectangle<int> (825, 154, 90, 16));
    EXPECT_EQ (footer.versionLabel.getText(), "v1.5.0 x86_64");
    EXPECT_EQ (footer.moduleButtons[3]->getTooltip(), "Effects");
    // The needle only displays a value and is disabled, so a user cannot drag it.
    EXPECT_FALSE (footer.tunerMeter.isEnabled());
    EXPECT_TRUE (footer.tunerMarks.isEnabled());

    EXPECT_EQ (footer.inputLabel.findColour (juce::Label::backgroundColourId), juce::Colour (0xff000000));
    EXPECT_EQ (footer.inputLabel.findColour (juce::Label::outlineColourId), juce::Colour (0xff808080));
    EXPECT_EQ (footer.inputLabel.getJustificationType(), juce::Justification::centred);
}

//==================================================================================================
// Through the processor's audio block

TEST (FooterWithProcessor, SineThroughTheBlockShowsNoteANeedleCentredMarksAndInputMeters)
{
    QVLZantheraKVAudioProcessor processor;
    FooterComponent footer (processor, "Footer");
    footer.setBounds (0, 0, FooterComponent::width, FooterComponent::height);
    // Switched on before the first block, so the tuner is on for all of the audio that follows.
    processor.getParameters()[Vantor::hostParameterIndex ("Tuner Status")]->setValueNotifyingHost (1.0f);
    processor.prepareToPlay (44100.0, 64);

    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;
    double phase = 0.0;
    for (int start = 0; start < 3 * Vantor::GuitarTuner::windowSize; start += 64)
    {
        for (int i = 0; i < 64; ++i)
        {
            const auto sample = static_cast<float> (0.5 * std::sin (phase));
            // Both channels are refilled for every block because processBlock() works in place and
            // leaves its output in the buffer.
            buffer.setSample (0, i, sample);
            buffer.setSample (1, i, sample);
            phase += 2.0 * std::numbers::pi * 440.0 / 44100.0;
        }
        processor.processBlock (buffer, midi);
    }

    Vantor::GuitarTuner::Reading reading {};
    // Takes the reading from the processor's tuner after the last block, so the expected marks
    // frame below comes from the same audio that the footer shows.
    processor.getTuner().getReading (&reading);
    ASSERT_NEAR (reading.frequency, 440.0, 1.0);

    footer.refreshFromProcessor();

    EXPECT_EQ (footer.tunerMeter.getCurrentFrame(), 34);
    for (int k = 0; k < 12; ++k)
        EXPECT_EQ (footer.noteImages[(size_t) k].isVisible(), k == 0) << k;
    ASSERT_TRUE (footer.tunerMarks.isVisible());
    EXPECT_EQ (footer.tunerMarks.getCurrentFrame(),
               Vantor::FilmStripKnob::frameIndexFor (Vantor::FooterReadouts::tunerMarksValue (reading.deviation) / 10.0, 10, false));

    const auto picture = snapshotOf (footer);
    const auto needleCentre = footer.tunerMeter.getBoundsInParent().getCentre();
    EXPECT_EQ (probeAt (picture, needleCentre.x, needleCentre.y).frame, 34);

    // The default routing is mono: the chain takes the left input alone and the right input meter
    // stays at silence; the mono output is copied to both sides.
    EXPECT_GT (footer.inputMeterLeft.getCurrentFrame(), 0);
    // Both input channels carried the same sine, so a 0 here comes from the routing and not from a
    // silent input.
    EXPECT_EQ (footer.inputMeterRight.getCurrentFrame(), 0);
    EXPECT_EQ (footer.outputMeterRight.getCurrentFrame(), footer.outputMeterLeft.getCurrentFrame());
    processor.releaseResources();
}

// Repeats the lock and amplifier clicks against the processor's real metadata. The entries are
// read right after each click, before pending parameter changes are taken up again.
TEST (FooterWithProcessor, LockAndLockedAmplifierChoiceReachTheProgramsMetadata)
{
    QVLZantheraKVAudioProcessor processor;
    FooterComponent footer (processor, "Footer");
    processor.getParameters()[Vantor::hostParameterIndex ("Amp A Model")]->setValueNotifyingHost (0.0f);
    // Takes up the model change before the refresh, so the footer and the processor start from the
    // same model, index 0.
    processor.takeUpPendingParameterChanges();
    footer.refreshFromProcessor();
    ASSERT_FALSE (footer.lockButton.getToggleState());

    click (footer.lockButton);
    EXPECT_EQ (processor.getMetadata ("AmpCabinetALocked"), Vantor::Variant (true));
    EXPECT_EQ (text (processor.getMetadata ("InternalCabinetA")), "Cab 1");

    click (*footer.ampButtons[2]);
    // The locked choice replaces the "Cab 1" written on locking, as button 2 stands for the third
    // model.
    EXPECT_EQ (text (processor.getMetadata ("InternalCabinetA")), "Cab 3");

    // Takes up the clicked model and refreshes, so the button states checked next have to survive
    // a reading from the processor.
    processor.takeUpPendingParameterChanges();
    footer.refreshFromProcessor();
    EXPECT_TRUE (footer.lockButton.getToggleState());
    EXPECT_TRUE (footer.ampButtons[2]->getToggleState());

    click (footer.lockButton);
    EXPECT_EQ (processor.getMetadata ("AmpCabinetALocked"), Vantor::Variant (false));
    // Unlocking does not put the earlier cabinet back.
    EXPECT_EQ (text (processor.getMetadata ("InternalCabinetA")), "Cab 3");
}
