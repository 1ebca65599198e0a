/*
 * Tests the link between editor controls and host parameters in both directions. Going out, a
 * slider or button call passes through an attachment, which turns it into parameter gestures and
 * values and updates the read-out. Coming in, refresh copies the host's value to the control and
 * must send nothing back. A recorder attached to the parameters after the setup shows exactly what
 * each step sent. The fixture owns the processor, knob and read-out, so they outlive the
 * attachments built in each test.
 */
#include "plugin/controls/HostParameterAttachment.h"
#include "plugin/controls/ValueLabel.h"

#include "plugin/processor/HostParameterTable.h"
#include "plugin/processor/QVLZantheraKVAudioProcessor.h"
#include "support/EditorTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Vantor;
using namespace Vantor::Testing;
using Kind = ParameterRecorder::Kind;

namespace
{
    /** A view's share of the knob road: it listens to the knob and hands the calls on. Records
        whether the read-out was visible at each value change. */
    struct KnobOwner : juce::Slider::Listener
    {
        // The knob keeps a plain pointer to this listener, so the destructor has to remove it;
        // knob and attachment must both outlive the owner.
        KnobOwner (juce::Slider& knobToOwn, KnobAttachment& attachmentToUse) : knob (knobToOwn), attachment (attachmentToUse)
        {
            knob.addListener (this);
        }
        ~KnobOwner() override { knob.removeListener (this); }

        void sliderValueChanged (juce::Slider*) override
        {
            attachment.knobValueChanged();
            // Checked after the attachment has handled the change. One hidden moment turns the
            // flag false for good, and the attachment must have a read-out, as the pointer is used
            // directly.
            readOutShownAtEveryChange = readOutShownAtEveryChange && attachment.getReadOut()->isVisible();
        }
        void sliderDragStarted (juce::Slider*) override    { attachment.knobDragStarted(); }
        void sliderDragEnded (juce::Slider*) override      { attachment.knobDragEnded(); }

        juce::Slider& knob;
        KnobAttachment& attachment;
        bool readOutShownAtEveryChange = true;
    };

    class Attachments : public ::testing::Test
    {
    protected:
        juce::AudioProcessorParameter& parameter (int index)
        {
            return *processor.getParameters()[index];
        }

        static juce::String tenths (double knobValue) { return juce::String (knobValue, 1); }

        QVLZantheraKVAudioProcessor processor;
        juce::Slider knob;
        ValueLabel readOut { ValueLabel::Look::page };
    };
}

TEST_F (Attachments, AKnobDragIsOneGestureOfEveryMoveAndOneUndoStep)
{
    auto& level = parameter (hostParameterIndex ("Input Level"));
    level.setValueNotifyingHost (0.5f);
    // Forgets the step made by setting the start value, so that the drag is the only one in the
    // history.
    processor.getUndoRedoHandler().clear();
    knob.setRange (0.0, 10.0, 0.0);
    knob.setValue (5.0, juce::dontSendNotification);

    KnobAttachment attachment (knob, level, &readOut, tenths);
    KnobOwner owner (knob, attachment);
    ParameterRecorder recorder;
    recorder.attach (level);

    {
        // Opens the gesture here and closes it at the end of the block; the three synchronous
        // moves in between arrive one by one, not merged.
        const juce::Slider::ScopedDragNotification drag (knob);
        EXPECT_TRUE (readOut.isVisible());
        for (double value : { 6.0, 7.0, 8.5 })
            knob.setValue (value, juce::sendNotificationSync);
    }

    EXPECT_EQ (recorder.kinds(), (std::vector { Kind::gestureStart, Kind::value, Kind::value, Kind::value, Kind::gestureEnd }));
    // The knob's 8.5 on a range of 0 to 10 is 0.85 for the host, while the read-out keeps the
    // knob's own scale.
    EXPECT_NEAR (level.getValue(), 0.85f, 1.0e-6f);
    EXPECT_TRUE (owner.readOutShownAtEveryChange);
    EXPECT_FALSE (readOut.isVisible());
    EXPECT_EQ (readOut.getText(), "8.5");

    // The whole drag is one step back.
    auto& history = processor.getUndoRedoHandler();
    ASSERT_TRUE (history.canUndo());
    EXPECT_TRUE (history.undo());
    EXPECT_NEAR (level.getValue(), 0.5f, 1.0e-6f);
    // A second step here would mean that the moves were stored separately.
    EXPECT_FALSE (history.canUndo());
}

// The host's 0.25 becomes 2.5 on a range of 0 to 10, and 1 - 0.25 = 0.75 on the inverted selector.
// Reading the knob back through hostValueOfKnob must undo both steps and give 0.25 again.
TEST_F (Attachments, AHostChangeMovesTheKnobAndNothingGoesBack)
{
    struct Case { int index; bool inverted; float hostValue; double minimum, maximum, knobValue; };
    const Case cases[] {
        { hostParameterIndex ("Output Level"), false, 0.25f, 0.0, 10.0, 2.5 },
        { hostParameterIndex ("Amp 1A Tubes"), true, 0.25f, 0.0, 1.0, 0.75 },   // an inverted selector
        { hostParameterIndex ("Cab A HPF"), false, 1.0f, 0.0, 1.0, 1.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.index);
        auto& target = parameter (c.index);
        knob.setRange (c.minimum, c.maximum, 0.0);
        KnobAttachment attachment (knob, target, &readOut, tenths);
        if (c.inverted)
            attachment.inverted();
        // Connected on purpose: if refresh moved the knob with a notification, this listener would
        // write the value back to the host and the recorder would catch it.
        KnobOwner owner (knob, attachment);

        target.setValueNotifyingHost (c.hostValue);     // the host's automation
        ParameterRecorder recorder;
        // Attached after the host's own change, so that one is not counted, and to the whole
        // processor, so a write to a wrong parameter would show too.
        recorder.attachAll (processor);

        attachment.refresh();

        EXPECT_DOUBLE_EQ (knob.getValue(), c.knobValue);
        EXPECT_TRUE (recorder.events.empty());
        EXPECT_FALSE (readOut.isVisible());
        EXPECT_FLOAT_EQ (attachment.hostValueOfKnob(), c.hostValue);
    }
}

// Knob and host disagree on purpose, 0.0 against 0.3, with no refresh in between. By default the
// read-out starts from the knob and shows "0.0"; with the option it starts from the host, 0.3 * 10
// = 3.0.
TEST_F (Attachments, TheReadOutCanStartFromTheHostsValue)
{
    auto& level = parameter (hostParameterIndex ("Mixer Chain A Level"));
    knob.setRange (0.0, 10.0, 0.0);
    knob.setValue (0.0, juce::dontSendNotification);
    level.setValueNotifyingHost (0.3f);     // moved since the last refresh

    KnobAttachment fromKnob (knob, level, &readOut, tenths);
    fromKnob.knobDragStarted();
    EXPECT_EQ (readOut.getText(), "0.0");
    fromKnob.knobDragEnded();

    KnobAttachment fromHost (knob, level, &readOut, tenths);
    fromHost.readOutFromHostAtDragStart().knobDragStarted();
    EXPECT_EQ (readOut.getText(), "3.0");
    EXPECT_TRUE (readOut.isVisible());
    fromHost.knobDragEnded();
    EXPECT_FALSE (readOut.isVisible());
}

TEST_F (Attachments, ASwitchClickIsOneCompleteGestureAndTheRefreshReadsFromHalf)
{
    auto& gate = parameter (hostParameterIndex ("Noise Gate Status"));
    juce::ToggleButton button;

    for (bool on : { true, false })
    {
        SwitchAttachment attachment (button, gate);
        // The button is set silently and buttonClicked called by hand, so the attachment sees the
        // state a button has after a click.
        button.setToggleState (on, juce::dontSendNotification);
        ParameterRecorder recorder;
        recorder.attach (gate);

        attachment.buttonClicked();

        // Asserted first, because the value is read by index from the events below.
        ASSERT_EQ (recorder.events.size(), 3u);
        EXPECT_EQ (recorder.kinds(), (std::vector { Kind::gestureStart, Kind::value, Kind::gestureEnd }));
        EXPECT_EQ (recorder.events[1].value, on ? 1.0f : 0.0f);
    }

    struct Case { float hostValue; bool onBelowHalf; bool on; };
    // Exactly 0.5 belongs to the upper half in both modes: it means on normally, and off when the
    // button is on below half.
    const Case cases[] { { 0.5f, false, true }, { 0.499f, false, false }, { 0.5f, true, false }, { 0.0f, true, true } };

    for (const auto& c : cases)
    {
        gate.setValueNotifyingHost (c.hostValue);
        SwitchAttachment attachment (button, gate, c.onBelowHalf);
        ParameterRecorder recorder;
        recorder.attach (gate);

        attachment.refresh();

        EXPECT_EQ (button.getToggleState(), c.on) << c.hostValue << (c.onBelowHalf ? " on below half" : "");
        EXPECT_TRUE (recorder.events.empty());
    }
}

TEST_F (Attachments, AListFindsEachControlsAttachmentAndLeavesOthersAlone)
{
    juce::Slider other;
    KnobAttachments knobs;
    auto& attachment = knobs.add (knob, parameter (hostParameterIndex ("Input Level")), &readOut, tenths);

    // Comparing addresses shows that add returns the stored attachment itself, not a copy.
    EXPECT_EQ (knobs.find (&knob), &attachment);
    EXPECT_EQ (knobs.find (&other), nullptr);
    // The result tells whether the list holds the slider. For a foreign one it is false and
    // nothing changes, so the read-out stays hidden.
    EXPECT_FALSE (knobs.sliderDragStarted (&other));
    EXPECT_FALSE (readOut.isVisible());
    EXPECT_TRUE (knobs.sliderDragStarted (&knob));
    EXPECT_TRUE (readOut.isVisible());
    EXPECT_TRUE (knobs.sliderDragEnded (&knob));
}

//==================================================================================================
TEST (ValueLabel, EachLookKeepsItsSizeFontColoursAndEditing)
{
    struct Case { ValueLabel::Look look; int width, height; bool editable; };
    const Case cases[] {
        { ValueLabel::Look::footer, 40, 16, false },
        { ValueLabel::Look::page, 48, 16, false },
        { ValueLabel::Look::knob, 48, 20, true },
    };

    for (const auto& c : cases)
    {
        ValueLabel label (c.look);
        SCOPED_TRACE (label.getWidth());
        EXPECT_EQ (label.getBounds(), juce::Rectangle<int> (0, 0, c.width, c.height));
        EXPECT_EQ (label.isEditableOnSingleClick(), c.editable);
        EXPECT_FALSE (label.isEditableOnDoubleClick());
        EXPECT_EQ (label.getJustificationType(), juce::Justification (juce::Justification::centred));
        EXPECT_TRUE (label.getText().isEmpty());

        // The knob look borrows its colours from the slider's text box, whatever they are, while
        // the other looks have fixed ones; hence the two ways of checking.
        if (c.look == ValueLabel::Look::knob)
        {
            EXPECT_EQ (label.findColour (juce::Label::backgroundColourId), label.findColour (juce::Slider::textBoxBackgroundColourId));
            EXPECT_EQ (label.findColour (juce::Label::textColourId), label.findColour (juce::Slider::textBoxTextColourId));
        }
        else
        {
            EXPECT_EQ (label.getFont().getTypefaceName(), "Arial");
            EXPECT_FLOAT_EQ (label.getFont().getHeight(), 12.0f);
            EXPECT_EQ (label.findColour (juce::Label::backgroundColourId), juce::Colour (0xff000000));
            EXPECT_EQ (label.findColour (juce::Label::outlineColourId), juce::Colour (0xff808080));
        }

        label.showText ("1.5 dB");
        EXPECT_EQ (label.getText(), "1.5 dB");
    }

    // The knob look of a label built with a knob is the same as without one.
    juce::Slider knob;
    ValueLabel following (&knob);
    EXPECT_EQ (following.getBounds(), juce::Rectangle<int> (0, 0, 48, 20));
    EXPECT_TRUE (following.isEditableOnSingleClick());
}
