#pragma once

#include "plugin/controls/ValueLabel.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace Vantor
{
    /** The one road from a control to its host parameter. An edit reaches the host inside a
        change gesture, which the processor records as one undo step: a knob begins its gesture at
        drag start, writes on every change and ends it at drag end; a switch or a stepped choice
        writes begin, value and end at once. The few writes that follow from another edit go
        without a gesture of their own.

        The way back is polled: the owner's refresh sets the control from the host value without
        notification, so a value the host changed moves the control and nothing is sent back.
        Message thread only; the parameter outlives the attachment. */
    class HostParameterAttachment
    {
    public:
        explicit HostParameterAttachment (juce::AudioProcessorParameter& parameter) noexcept : parameter (&parameter) {}

        juce::AudioProcessorParameter& getParameter() const noexcept  { return *parameter; }
        float getValue() const                                          { return parameter->getValue(); }

        void beginGesture();
        void setValueAsPartOfGesture (float normalisedValue);
        void endGesture();

        /** begin, value, end: one complete gesture. */
        void setValueAsCompleteGesture (float normalisedValue);

        /** A one-off write that makes no gesture of its own, so no undo step (the mixer's solo
            switches, the cabinet model a cabinet choice implies). */
        void setValueOutsideGesture (float normalisedValue)  { setValueAsPartOfGesture (normalisedValue); }

    private:
        juce::AudioProcessorParameter* parameter;
    };

    /** A knob (or fader) on its host parameter, with the read-out it shows while dragged.

        The host value is the knob's proportion of its range, clamped to 0..1 (one minus that when
        inverted); the refresh puts the knob at minimum + (maximum - minimum) x host value. The
        read-out, when there is one, gets readOutText (knob value) at drag start and on every
        change, is shown from drag start to drag end, and is otherwise left to its owner. */
    class KnobAttachment : public HostParameterAttachment
    {
    public:
        using ReadOutText = std::function<juce::String (double knobValue)>;

        KnobAttachment (juce::Slider& knob, juce::AudioProcessorParameter& parameter,
                        ValueLabel* readOut = nullptr, ReadOutText readOutText = {});

        /** The host value runs against the knob: 1 at the knob's minimum. */
        KnobAttachment& inverted() noexcept                 { isInverted = true; return *this; }

        /** At drag start the read-out shows the host's value rather than the knob's (the two part
            when the host moved the parameter since the last refresh). */
        KnobAttachment& readOutFromHostAtDragStart() noexcept { readOutFromHost = true; return *this; }

        juce::Slider& getControl() const noexcept           { return *knob; }
        ValueLabel* getReadOut() const noexcept             { return readOut; }

        // The knob's listener calls, handed on by the control's owner.
        void knobValueChanged();
        void knobDragStarted();
        void knobDragEnded();

        /** Sets the knob from the host value, without notification. */
        void refresh();

        /** The host value of the knob's position. */
        float hostValueOfKnob() const;

        /** The knob position of the host's value. */
        double knobValueOfHost() const;

    private:
        void showReadOut (double knobValue);

        juce::Slider* knob;
        ValueLabel* readOut;
        ReadOutText readOutText;
        bool isInverted = false;
        bool readOutFromHost = false;
    };

    /** A two-state button on its host parameter: a click writes 1 or 0 from the button's new
        toggle state in one gesture; the refresh turns it on from 0.5 up (below 0.5 when
        onBelowHalf). */
    class SwitchAttachment : public HostParameterAttachment
    {
    public:
        SwitchAttachment (juce::Button& button, juce::AudioProcessorParameter& parameter, bool onBelowHalf = false) noexcept
            : HostParameterAttachment (parameter), button (&button), onBelowHalf (onBelowHalf) {}

        juce::Button& getControl() const noexcept  { return *button; }

        void buttonClicked();
        void refresh();

    private:
        juce::Button* button;
        bool onBelowHalf;
    };

    /** A view's attachments of one kind, found by their control: the view hands the control's
        callbacks here. */
    template <typename Attachment>
    class AttachmentList
    {
    public:
        template <typename... Arguments>
        Attachment& add (Arguments&&... arguments)
        {
            attachments.push_back (std::make_unique<Attachment> (std::forward<Arguments> (arguments)...));
            return *attachments.back();
        }

        Attachment* find (const juce::Component* control) const noexcept
        {
            for (const auto& attachment : attachments)
                if (&attachment->getControl() == control)
                    return attachment.get();

            return nullptr;
        }

        /** Every control from its host value, without notification. */
        void refresh()
        {
            for (const auto& attachment : attachments)
                attachment->refresh();
        }

    protected:
        /** Calls that operation of the control's attachment; false when the control has none. */
        bool handOn (const juce::Component* control, void (Attachment::*operation)())
        {
            Attachment* attachment = find (control);

            if (attachment != nullptr)
                (attachment->*operation)();

            return attachment != nullptr;
        }

    private:
        std::vector<std::unique_ptr<Attachment>> attachments;
    };

    /** A view's knob attachments. */
    class KnobAttachments : public AttachmentList<KnobAttachment>
    {
    public:
        bool sliderValueChanged (const juce::Slider* knob)  { return handOn (knob, &KnobAttachment::knobValueChanged); }
        bool sliderDragStarted (const juce::Slider* knob)   { return handOn (knob, &KnobAttachment::knobDragStarted); }
        bool sliderDragEnded (const juce::Slider* knob)     { return handOn (knob, &KnobAttachment::knobDragEnded); }
    };

    /** A view's switch attachments. */
    class SwitchAttachments : public AttachmentList<SwitchAttachment>
    {
    public:
        bool buttonClicked (const juce::Button* button)     { return handOn (button, &SwitchAttachment::buttonClicked); }
    };
}
