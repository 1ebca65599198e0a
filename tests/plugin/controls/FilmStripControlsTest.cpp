/*
 * Checks the image-strip controls, the slider gestures, the combo box and the value label by
 * driving the components directly and reading back what they draw or report. Drawing tests paint a
 * control into an image and compare a code made of artwork index and frame number, so the wrong
 * strip fails as well as the wrong frame. Gesture tests hand synthetic mouse or key calls to a
 * control, then read its value and the recorded notifications. Where a call is deferred,
 * pumpMessages has to run before its effect is checked.
 */
#include "support/EditorTestSupport.h"

#include "plugin/controls/ComboBoxWithClickCallback.h"
#include "plugin/controls/FilmStripKickButton.h"
#include "plugin/controls/FilmStripKnob.h"
#include "plugin/controls/FilmStripToggleButton.h"
#include "plugin/controls/KnobListeningValueLabel.h"
#include "plugin/controls/VerticalFader.h"

#include <limits>

using namespace Vantor;
using namespace Vantor::Testing;
using Artwork::ProbeCode;

namespace
{
    juce::Image imageOf (std::string_view name)
    {
        // The detour through std::string is needed because a string_view need not end in a null
        // character.
        return PluginResourceLoader::getImage (juce::String (std::string (name)));
    }

    ProbeCode code (std::string_view name, int frame)
    {
        return { Artwork::indexOf (name), frame };
    }

    // Modifier sets are compared as a whole by the configuration trigger, so Ctrl with the right
    // button is a different gesture from the right button alone.
    const juce::ModifierKeys left (juce::ModifierKeys::leftButtonModifier);
    const juce::ModifierKeys right (juce::ModifierKeys::rightButtonModifier);
    const juce::ModifierKeys ctrlRight (juce::ModifierKeys::rightButtonModifier | juce::ModifierKeys::ctrlModifier);

    /** A parent that shows one control at half scale, centred on (50, 50), as the pages do. */
    struct HalfScaleStage : juce::Component
    {
        explicit HalfScaleStage (juce::Component& control)
        {
            setSize (100, 100);
            addAndMakeVisible (control);
            // The transform is set before the position, so that the centre is placed in the
            // stage's coordinates with the half scale already in force.
            control.setTransform (PluginResourceLoader::getHalfScaleTransform());
            control.setCentrePosition (50, 50);
        }
    };
}

// Values 0 to 1 run over frames 0 to 128 of a 129-frame strip, and inversion mirrors the index:
// value 0 shows 128 - 0 = 128. The middle frame 64 is its own mirror image, so 0.5 gives 64 both
// ways. The strips of 12 and 3 frames show that the last index follows the frame count.
TEST (FilmStripKnob, ShowsTheFrameOfItsValue)
{
    struct Case { std::string_view image; int frames; bool inverted; double value; int frame; };
    const Case cases[] = {
        { "KnobGate.png", 129, false, 0.0, 0 },
        { "KnobGate.png", 129, false, 0.5, 64 },
        { "KnobGate.png", 129, false, 0.999, 128 },
        { "KnobGate.png", 129, false, 1.0, 128 },
        { "KnobGate.png", 129, true, 0.0, 128 },
        { "KnobGate.png", 129, true, 0.5, 64 },
        { "KnobGate.png", 129, true, 1.0, 0 },
        { "MeterIO.png", 12, true, 1.0, 0 },
        { "MeterIO.png", 12, true, 0.0, 11 },
        { "KnobTubeSelector3.png", 3, true, 0.0, 2 },
    };

    for (const auto& c : cases)
    {
        const auto& entry = artworkEntry (c.image);
        FilmStripKnob knob (imageOf (c.image), c.frames, c.inverted, {});
        knob.setValue (c.value, juce::dontSendNotification);

        // The knob takes its size from one frame of the strip, not from the whole image.
        EXPECT_EQ (knob.getBounds(), juce::Rectangle<int> (0, 0, entry.frameWidth, entry.frameHeight)) << c.image;
        EXPECT_EQ (probeAtCentreOf (knob), code (c.image, c.frame)) << c.image << " at " << c.value << (c.inverted ? " inverted" : "");
    }
}

// A proportion that is not finite counts as 0, even positive infinity, and is then mirrored if
// inverted, which is why NaN gives 128 there. A finite one is held to the range instead: 1.5 gives
// 128, or 0 when inverted. The 1.0e300 case needs that limit applied before the conversion to int,
// as the number fits no int.
TEST (FilmStripKnob, FrameIndexStaysInsideTheStrip)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double infinity = std::numeric_limits<double>::infinity();

    struct Case { double proportion; bool inverted; int frame; };
    const Case cases[] = {
        { nan, false, 0 }, { nan, true, 128 },
        { infinity, false, 0 }, { -infinity, false, 0 },
        { -0.25, false, 0 }, { 1.5, false, 128 }, { 1.5, true, 0 },
        { 1.0e300, false, 128 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (FilmStripKnob::frameIndexFor (c.proportion, 129, c.inverted), c.frame) << c.proportion;
}

// Pins the settings that other tests and the feel of the knob depend on: an interval of 0 makes it
// continuous, 250 is the drag distance in pixels for the full range, and 0.5 is the value a
// double-click returns to.
TEST (FilmStripKnob, IsSetUpAsTheEditorsKnob)
{
    FilmStripKnob knob (imageOf ("KnobGate.png"), 129, false, {});

    EXPECT_EQ (knob.getSliderStyle(), juce::Slider::RotaryVerticalDrag);
    EXPECT_EQ (knob.getMinimum(), 0.0);
    EXPECT_EQ (knob.getMaximum(), 1.0);
    EXPECT_EQ (knob.getInterval(), 0.0);
    EXPECT_EQ (knob.getTextBoxPosition(), juce::Slider::NoTextBox);
    EXPECT_EQ (knob.getMouseDragSensitivity(), 250);
    EXPECT_EQ (knob.getDoubleClickReturnValue(), 0.5);
    EXPECT_TRUE (knob.isDoubleClickReturnEnabled());
}

TEST (FilmStripControls, ANullImageGivesAnEmptyControl)
{
    FilmStripKnob knob ({}, 1, false, {});
    FilmStripToggleButton toggle ({}, false, {});
    FilmStripKickButton kick ({}, true, {});

    // The casts give the braced list a single element type; three different pointer types would
    // not deduce one.
    for (juce::Component* control : { static_cast<juce::Component*> (&knob), static_cast<juce::Component*> (&toggle),
                                       static_cast<juce::Component*> (&kick) })
        EXPECT_TRUE (control->getBounds().isEmpty());

    // The fader is given its size by the caller, so it is not empty without a head image; it must
    // simply paint nothing, neither in the middle nor on the bottom row.
    VerticalFader fader ({}, {});
    fader.setSize (60, 200);
    const juce::Image picture = snapshotOf (fader);
    EXPECT_EQ (picture.getPixelAt (30, 100).getAlpha(), 0);
    EXPECT_EQ (picture.getPixelAt (30, 199).getAlpha(), 0);
}

// The frame is 1 when exactly one of state and inversion is true. For the toggle the state is its
// toggle state, for the kick button it is being held down, so the two are set through different
// calls below.
TEST (FilmStripButtons, ShowTheFrameOfTheirState)
{
    struct Case { bool kick; bool inverted; bool state; int frame; };
    const Case cases[] = {
        { false, false, false, 0 }, { false, false, true, 1 },
        { false, true, false, 1 }, { false, true, true, 0 },
        { true, false, false, 0 }, { true, false, true, 1 },
        { true, true, false, 1 }, { true, true, true, 0 },    // inverted: lit at rest, dark while pressed
    };

    const auto& entry = artworkEntry ("ButtonOnOffLarge.png");

    for (const auto& c : cases)
    {
        std::unique_ptr<juce::Button> button;

        if (c.kick)
        {
            button = std::make_unique<FilmStripKickButton> (imageOf (entry.name), c.inverted, juce::String());
            button->setState (c.state ? juce::Button::buttonDown : juce::Button::buttonNormal);
        }
        else
        {
            button = std::make_unique<FilmStripToggleButton> (imageOf (entry.name), c.inverted, juce::String());
            button->setToggleState (c.state, juce::dontSendNotification);
        }

        EXPECT_EQ (button->getBounds(), juce::Rectangle<int> (0, 0, entry.frameWidth, entry.frameHeight));
        EXPECT_EQ (probeAtCentreOf (*button), code (entry.name, c.frame))
            << (c.kick ? "kick" : "toggle") << (c.inverted ? " inverted" : "") << (c.state ? " on" : " off");
    }
}

// One click leaves the toggle switched on, while the kick button calls its function once and keeps
// no state.
TEST (FilmStripButtons, ToggleFlipsOnClickAndKickOnlyReports)
{
    FilmStripToggleButton toggle (imageOf ("ButtonPower.png"), false, {});
    FilmStripKickButton kick (imageOf ("ButtonForward.png"), false, {});
    int kicks = 0;
    kick.onClick = [&kicks] { ++kicks; };

    click (toggle);
    click (kick);

    EXPECT_TRUE (toggle.getToggleState());
    EXPECT_FALSE (kick.getToggleState());
    EXPECT_EQ (kicks, 1);
}

// The head travels the fader's height less its own, 200 - 40 = 160 pixels, with the maximum at the
// top: value 5 of 10 gives y 80, 0 gives 160 and 10 gives 0. Across, it is centred in whole
// pixels: (60 - 31) / 2 = 14.
TEST (VerticalFader, DrawsItsHeadWhereTheValueSays)
{
    juce::Image head (juce::Image::ARGB, 31, 40, false, juce::SoftwareImageType());
    // The image was created without being cleared, so this also gives each of its pixels a defined
    // colour.
    head.clear (head.getBounds(), juce::Colours::orange);
    VerticalFader fader (head, {});
    fader.setSize (60, 200);

    struct Case { double value; int y; };
    for (const auto& c : { Case { 5.0, 80 }, Case { 0.0, 160 }, Case { 10.0, 0 } })
    {
        fader.setValue (c.value, juce::dontSendNotification);
        EXPECT_EQ (fader.getHeadPosition(), juce::Point<int> (14, c.y)) << c.value;

        const juce::Image picture = snapshotOf (fader);
        // The head covers columns 14 to 44 and 40 rows from y. Its first and last corners must be
        // orange and the columns just outside, 13 and 45, transparent, which catches a shift or a
        // stretch by one pixel.
        EXPECT_EQ (picture.getPixelAt (14, c.y), juce::Colours::orange) << c.value;
        EXPECT_EQ (picture.getPixelAt (44, c.y + 39), juce::Colours::orange) << c.value;
        EXPECT_EQ (picture.getPixelAt (13, c.y).getAlpha(), 0) << c.value;
        EXPECT_EQ (picture.getPixelAt (45, c.y).getAlpha(), 0) << c.value;
        // Reads the row just above the head; at y 0 there is none, so row 40 just below it is read
        // instead.
        EXPECT_EQ (picture.getPixelAt (20, c.y > 0 ? c.y - 1 : c.y + 40).getAlpha(), 0) << c.value;
    }
}

// A return to the default must reach listeners as one complete gesture, start, value and end, so
// that whoever records gestures sees a closed one. The right-button variants must leave the value
// at 0.2 and send nothing at all, not even an empty gesture.
TEST (SliderMidiAware, DoubleClickAndAltClickReturnToTheDefault)
{
    using Kind = SliderRecorder::Kind;

    struct Case { const char* what; std::function<void (juce::Component&)> act; double value; std::vector<Kind> kinds; };
    const Case cases[] = {
        { "double-click", [] (juce::Component& c) { c.mouseDoubleClick (mouseEventAt (c, left, 2)); },
          0.5, { Kind::dragStart, Kind::value, Kind::dragEnd } },
        { "right-button double-click", [] (juce::Component& c) { c.mouseDoubleClick (mouseEventAt (c, right, 2)); },
          0.2, {} },
        { "Alt-click", [] (juce::Component& c) { c.mouseDown (mouseEventAt (c, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::altModifier))); },
          0.5, { Kind::dragStart, Kind::value, Kind::dragEnd } },
        { "Ctrl + right button", [] (juce::Component& c) { c.mouseDown (mouseEventAt (c, ctrlRight)); c.mouseDrag (mouseEventAt (c, ctrlRight)); c.mouseUp (mouseEventAt (c, ctrlRight)); },
          0.2, {} },
    };

    for (const auto& c : cases)
    {
        // Each case gets a fresh knob and recorder, so neither value nor notifications carry over.
        // The start value 0.2 differs from the default 0.5, otherwise a return to it could not be
        // seen.
        FilmStripKnob knob (imageOf ("KnobGate.png"), 129, false, {});
        knob.setValue (0.2, juce::dontSendNotification);
        SliderRecorder recorder (knob);

        c.act (knob);

        EXPECT_EQ (knob.getValue(), c.value) << c.what;
        EXPECT_EQ (recorder.kinds, c.kinds) << c.what;
    }
}

// Knob and label point at each other: the label follows the knob, and the knob needs valueLabel to
// open it. The value is set without notification, so the 0.25 in the text field has to be fetched
// from the knob rather than from a change call.
TEST (SliderMidiAware, CtrlRightButtonOpensTheValueLabelForTyping)
{
    FilmStripKnob knob (imageOf ("KnobGate.png"), 129, false, {});
    KnobListeningValueLabel label (&knob);
    knob.valueLabel = &label;
    knob.setValue (0.25, juce::dontSendNotification);

    knob.mouseDown (mouseEventAt (knob, ctrlRight));

    EXPECT_TRUE (label.isVisible());
    ASSERT_TRUE (label.isBeingEdited());
    EXPECT_EQ (label.getCurrentTextEditor()->getText(), "0.25");
    // Opening the field must not itself move the knob.
    EXPECT_EQ (knob.getValue(), 0.25);
}

// The function runs before the list is built, so it may refill the box: the list that opens holds
// the two items added during the call, not the empty contents from before.
TEST (ComboBoxWithClickCallback, RunsItsFunctionOnceBeforeTheListOpens)
{
    using OpenedList = HeadlessMenusLookAndFeel::OpenedList;

    juce::Component window;
    window.setSize (400, 300);
    HeadlessMenusLookAndFeel lookAndFeel (window);

    ComboBoxWithClickCallback box ({});
    ComboBoxWithClickCallback plain ({});
    int calls = 0;
    // Starts at a number the call cannot produce here, so the later 0 proves that the function ran
    // and found no list open.
    size_t listsOpenDuringCall = 99;

    box.onClick = [&]
    {
        ++calls;
        listsOpenDuringCall = lookAndFeel.listsOpened.size();
        box.clear (juce::dontSendNotification);
        box.addItem ("Refilled", 7);
        box.addItem ("Again", 8);
    };
    plain.addItem ("Only", 1);

    for (auto* combo : { &box, &plain })
    {
        combo->setLookAndFeel (&lookAndFeel);
        combo->setSize (120, 20);
        window.addAndMakeVisible (combo);
    }

    box.showPopup();
    box.hidePopup();
    plain.showPopup();      // no function: opens as a plain combo box
    plain.hidePopup();
    pumpMessages();

    EXPECT_EQ (calls, 1);
    EXPECT_EQ (listsOpenDuringCall, 0u);
    // Each entry pairs a box with its item count. The single entry per box also shows that
    // refilling from inside the function did not open a second list.
    EXPECT_EQ (lookAndFeel.listsOpened, (std::vector<OpenedList> { { &box, 2 }, { &plain, 1 } }));

    box.setLookAndFeel (nullptr);
    plain.setLookAndFeel (nullptr);
}

namespace
{
    enum class Leave { returnKey, escapeKey, focusLost };

    /** Opens the label's editor, types the text and leaves the field. (Without a display nothing
        holds the keyboard focus, so the editor's key events are handed over as JUCE would.) */
    void typeInto (KnobListeningValueLabel& label, const juce::String& text, Leave leave)
    {
        label.showEditor();
        auto* editor = label.getCurrentTextEditor();
        // A fatal failure in a helper leaves only the helper; the calling test goes on to its own
        // expectations.
        ASSERT_NE (editor, nullptr);
        editor->setText (text, true);

        switch (leave)
        {
            case Leave::returnKey: label.textEditorReturnKeyPressed (*editor); break;
            case Leave::escapeKey: label.textEditorEscapeKeyPressed (*editor); break;
            case Leave::focusLost: label.textEditorFocusLost (*editor); break;
        }

        // Lets calls deferred by closing the field run, so callers can check the knob and label at
        // once.
        pumpMessages();
    }
}

// The range is 0 to 1, so value and proportion are the same number. Synchronous notification
// matters here: the label has its new text by the time setValue returns, without a message loop.
// The formatter receives the proportion, 0.5, and makes "50 %" of it.
TEST (KnobListeningValueLabel, ShowsTheKnobsProportion)
{
    juce::Slider knob;
    knob.setRange (0.0, 1.0);
    KnobListeningValueLabel label (&knob);

    EXPECT_EQ (label.getBounds(), juce::Rectangle<int> (0, 0, 48, 20));
    knob.setValue (0.25, juce::sendNotificationSync);
    EXPECT_EQ (label.getText(), "0.25");

    label.formatter = [] (float proportion) { return juce::String (proportion * 100.0f, 0) + " %"; };
    knob.setValue (0.5, juce::sendNotificationSync);
    EXPECT_EQ (label.getText(), "50 %");
}

// Only the return key commits. A decimal comma and surrounding spaces are accepted, numbers
// outside the range are held at its ends, and text without a number leaves 0.3 alone instead of
// counting as 0. Escape and loss of focus both discard what was typed. However the field is left,
// it closes and the label hides.
TEST (KnobListeningValueLabel, TypedTextSetsTheKnob)
{
    struct Case { const char* typed; Leave leave; double value; };
    const Case cases[] = {
        { "0,75", Leave::returnKey, 0.75 },
        { " 0.5 ", Leave::returnKey, 0.5 },
        { "2", Leave::returnKey, 1.0 },        // held at the maximum
        { "-3", Leave::returnKey, 0.0 },
        { "loud", Leave::returnKey, 0.3 },     // not a number: unchanged
        { "", Leave::returnKey, 0.3 },
        { "0.9", Leave::escapeKey, 0.3 },       // cancelled
        { "0.9", Leave::focusLost, 0.3 },
    };

    for (const auto& c : cases)
    {
        juce::Slider knob;
        knob.setRange (0.0, 1.0);
        knob.setValue (0.3);
        KnobListeningValueLabel label (&knob);

        typeInto (label, c.typed, c.leave);

        EXPECT_NEAR (knob.getValue(), c.value, 1.0e-6) << '"' << c.typed << '"';
        EXPECT_FALSE (label.isBeingEdited()) << c.typed;
        EXPECT_FALSE (label.isVisible()) << c.typed;
    }
}

// The parser's result is a value in the knob's own range, not a proportion: "60" becomes 60 / 10 =
// 6.0 on a range of 0 to 10.
TEST (KnobListeningValueLabel, AParserReadsTheTextInstead)
{
    juce::Slider knob;
    knob.setRange (0.0, 10.0);
    KnobListeningValueLabel label (&knob);
    label.parser = [] (const juce::String& text) { return text.getFloatValue() / 10.0f; };

    typeInto (label, "60", Leave::returnKey);
    pumpMessages();     // the parser's value arrives asynchronously

    EXPECT_NEAR (knob.getValue(), 6.0, 1.0e-6);
}

// With no knob to set, typed text has nowhere to go, so the earlier text comes back instead of
// "3".
TEST (KnobListeningValueLabel, WithoutAKnobKeepsItsText)
{
    KnobListeningValueLabel label (nullptr);
    label.setText ("120 ms", juce::dontSendNotification);
    // Shown first, so that the final check proves that leaving the field hides it.
    label.setVisible (true);

    typeInto (label, "3", Leave::returnKey);

    EXPECT_EQ (label.getText(), "120 ms");
    EXPECT_FALSE (label.isBeingEdited());
    EXPECT_FALSE (label.isVisible());
}

TEST (KnobListeningValueLabel, IsVisibleExactlyWhileTheKnobIsDragged)
{
    juce::Slider knob;
    knob.setRange (0.0, 1.0);
    KnobListeningValueLabel label (&knob);
    EXPECT_FALSE (label.isVisible());

    {
        // Sends the drag start when constructed and the drag end when destroyed, so the braces
        // mark the length of the gesture.
        const juce::Slider::ScopedDragNotification gesture (knob);
        EXPECT_TRUE (label.isVisible());
        knob.setValue (0.6, juce::sendNotificationSync);
        EXPECT_EQ (label.getText(), "0.60");
    }

    EXPECT_FALSE (label.isVisible());

    // With this flag set, the end of a drag must no longer hide the label.
    label.alwaysVisible = true;
    label.setVisible (true);
    drag (knob, 0.7);
    EXPECT_TRUE (label.isVisible());
}

// The label unregisters itself if it is destroyed first, and must not reach for the knob if that
// has gone first. The second case has no value to compare, so getting to the end is the result.
TEST (KnobListeningValueLabel, EitherMayGoFirst)
{
    auto knob = std::make_unique<juce::Slider>();
    {
        KnobListeningValueLabel label (knob.get());
    }
    knob->setValue (0.5);     // no listener left behind

    auto label = std::make_unique<KnobListeningValueLabel> (knob.get());
    knob.reset();
    label.reset();
    SUCCEED();
}

// Checks that artwork stored at double size is drawn without resampling on a display of scale 2,
// since half scale times 2 is 1. The meter at 0.25 lies 3 frames from the start of 12, which
// inversion turns into 11 - 3 = 8; the inverted kick button shows frame 1 at rest.
TEST (FilmStripControls, DrawTheStoredFramePixelForPixelAtScaleTwo)
{
    struct Case { const char* what; std::string_view image; int frames; std::function<std::unique_ptr<juce::Component> (const juce::Image&)> make; int frame; };
    const Case cases[] = {
        { "knob", "KnobGate.png", 129,
          [] (const juce::Image& strip) { auto knob = std::make_unique<FilmStripKnob> (strip, 129, false, juce::String());
                                          knob->setValue (0.5, juce::dontSendNotification); return std::unique_ptr<juce::Component> (std::move (knob)); }, 64 },
        { "inverted meter", "MeterIO.png", 12,
          [] (const juce::Image& strip) { auto knob = std::make_unique<FilmStripKnob> (strip, 12, true, juce::String());
                                          knob->setValue (0.25, juce::dontSendNotification); return std::unique_ptr<juce::Component> (std::move (knob)); }, 8 },
        { "toggle", "ButtonOnOffLarge.png", 2,
          [] (const juce::Image& strip) { auto button = std::make_unique<FilmStripToggleButton> (strip, false, juce::String());
                                          button->setToggleState (true, juce::dontSendNotification); return std::unique_ptr<juce::Component> (std::move (button)); }, 1 },
        { "kick", "ButtonForward.png", 2,
          [] (const juce::Image& strip) { return std::unique_ptr<juce::Component> (std::make_unique<FilmStripKickButton> (strip, true, juce::String())); }, 1 },
    };

    for (const auto& c : cases)
    {
        const juce::Image strip = imageOf (c.image);
        const auto control = c.make (strip);
        HalfScaleStage stage (*control);
        const juce::Image frame = frameOf (strip, c.frame, c.frames);

        // Scale 1: half size, centred where the page put it, resampled.
        const juce::Image normal = snapshotOf (stage, 1.0f);
        // A frame 64 pixels wide, say, would start at 50 - 16 = 34 and be 32 wide.
        EXPECT_EQ (control->getBoundsInParent(), juce::Rectangle<int> (50 - frame.getWidth() / 4, 50 - frame.getHeight() / 4,
                                                                       frame.getWidth() / 2, frame.getHeight() / 2)) << c.what;
        EXPECT_EQ (probeAt (normal, 50, 50), code (c.image, c.frame)) << c.what;

        // Scale 2: every stored pixel on one pixel, the checker ring intact.
        const juce::Image doubled = snapshotOf (stage, 2.0f);
        // The same frame in the doubled 200-pixel picture would start at 100 - 32 = 68 and keep
        // its full 64 pixels.
        const juce::Point<int> origin (100 - frame.getWidth() / 2, 100 - frame.getHeight() / 2);
        EXPECT_TRUE (holdsPixelForPixel (doubled, origin, frame)) << c.what;

        // At scale 1 the ring is averaged away, which is what tells the two apart.
        const juce::Colour corner = normal.getPixelAt (origin.x / 2, origin.y / 2);
        EXPECT_TRUE (corner != juce::Colours::black && corner != juce::Colours::white) << c.what;
    }
}

namespace
{
    /** A knob whose configuration menu the test can look into. */
    struct InspectableKnob : FilmStripKnob
    {
        InspectableKnob() : FilmStripKnob (imageOf ("KnobGate.png"), 129, false, {}) {}
        // Handed out by const reference, so the test reads the live menu but cannot change it.
        const juce::PopupMenu& menu() const { return configurationMenu; }
    };
}

TEST (ConfigurableControl, TheMenuTriggersOnlyWhenItHoldsItems)
{
    InspectableKnob knob;
    knob.setValue (0.2, juce::dontSendNotification);
    SliderRecorder recorder (knob);

    // Empty, as everywhere in the editor: a right click is the slider's own.
    EXPECT_FALSE (knob.isConfigurationTrigger (right));

    knob.addMenuItem ("Learn", [] {});
    knob.addMenuItem ("Forget", [] {});
    EXPECT_TRUE (knob.isConfigurationTrigger (right));
    EXPECT_FALSE (knob.isConfigurationTrigger (ctrlRight));     // the flags must match exactly
    EXPECT_FALSE (knob.isConfigurationTrigger (left));

    // Sent while the menu has items, so neither call may reach the slider, where it would start a
    // drag and be recorded.
    knob.mouseDown (mouseEventAt (knob, right));
    knob.mouseDrag (mouseEventAt (knob, right));
    EXPECT_TRUE (recorder.kinds.empty()) << "the trigger's press and drags are consumed";

    ConfigurableControl::ConfigurationMenuItemStatusChecker checker;
    checker.isEnabled = [] (int, const juce::String& text) { return text == "Learn"; };
    // The checker is asked with each item's text and enables only "Learn". It has no function for
    // ticks, so both items stay unticked. The states are refreshed by hand here, as the menu is
    // never opened.
    knob.setMenuItemStatusChecker (&checker);
    knob.updateMenuItemStates();

    std::vector<std::pair<bool, bool>> states;
    for (juce::PopupMenu::MenuItemIterator items (knob.menu()); items.next();)
        states.emplace_back (items.getItem().isEnabled, items.getItem().isTicked);

    EXPECT_EQ (states, (std::vector<std::pair<bool, bool>> { { true, false }, { false, false } }));

    // Emptying the menu gives the right click back to the slider.
    knob.clearMenuItems();
    EXPECT_FALSE (knob.isConfigurationTrigger (right));
}
