/*
 * Carries edits from sliders and buttons to host parameters, and host values back to the controls.
 * A knob's edit spans three callbacks, with the gesture opened at drag start and closed at drag
 * end, while a click does all of it in one call. The two conversions between knob position and
 * host value mirror each other, so a change to one needs the same change in the other.
 */
#include "plugin/controls/HostParameterAttachment.h"

namespace Vantor
{
    void HostParameterAttachment::beginGesture()
    {
        parameter->beginChangeGesture();
    }

    void HostParameterAttachment::setValueAsPartOfGesture (float normalisedValue)
    {
        parameter->setValueNotifyingHost (normalisedValue);
    }

    void HostParameterAttachment::endGesture()
    {
        parameter->endChangeGesture();
    }

    void HostParameterAttachment::setValueAsCompleteGesture (float normalisedValue)
    {
        // The value must fall between begin and end, or the host sees it outside the gesture.
        beginGesture();
        setValueAsPartOfGesture (normalisedValue);
        endGesture();
    }

    //==============================================================================================
    KnobAttachment::KnobAttachment (juce::Slider& knobToAttach, juce::AudioProcessorParameter& parameter,
                                    ValueLabel* label, ReadOutText text)
        : HostParameterAttachment (parameter),
          knob (&knobToAttach),
          readOut (label),
          readOutText (std::move (text))
    {
    }

    float KnobAttachment::hostValueOfKnob() const
    {
        const double span = knob->getMaximum() - knob->getMinimum();
        // On a range of 0 to 10, a knob at 2.5 gives 0.25, or 0.75 when inverted. A range of zero
        // width counts as proportion 0, which becomes 1 when inverted.
        const double proportion = juce::jlimit (0.0, 1.0, span != 0.0 ? (knob->getValue() - knob->getMinimum()) / span : 0.0);
        return static_cast<float> (isInverted ? 1.0 - proportion : proportion);
    }

    double KnobAttachment::knobValueOfHost() const
    {
        double value = juce::jlimit (0.0, 1.0, static_cast<double> (getValue()));

        // The inversion is undone before scaling: host value 0.75 becomes 0.25, which puts a knob
        // of range 0 to 10 back at 2.5.
        if (isInverted)
            value = 1.0 - value;

        const double minimum = knob->getMinimum();
        return minimum + (knob->getMaximum() - minimum) * value;
    }

    void KnobAttachment::showReadOut (double knobValue)
    {
        if (readOut != nullptr && readOutText != nullptr)
            readOut->showText (readOutText (knobValue));
    }

    void KnobAttachment::knobValueChanged()
    {
        setValueAsPartOfGesture (hostValueOfKnob());
        showReadOut (knob->getValue());
    }

    void KnobAttachment::knobDragStarted()
    {
        beginGesture();

        if (readOut == nullptr)
            return;

        // The text is set before the label appears, so no old value flashes up. Without a text
        // function the label still appears, with the text it already had.
        showReadOut (readOutFromHost ? knobValueOfHost() : knob->getValue());
        readOut->setVisible (true);
    }

    void KnobAttachment::knobDragEnded()
    {
        endGesture();

        if (readOut != nullptr)
            readOut->setVisible (false);
    }

    void KnobAttachment::refresh()
    {
        // A notification here would run the listeners, and knobValueChanged would write the value
        // back to the host.
        knob->setValue (knobValueOfHost(), juce::dontSendNotification);
    }

    //==============================================================================================
    void SwitchAttachment::buttonClicked()
    {
        setValueAsCompleteGesture (button->getToggleState() ? 1.0f : 0.0f);
    }

    void SwitchAttachment::refresh()
    {
        const bool atLeastHalf = getValue() >= 0.5f;
        // The comparison acts as an exclusive or: with onBelowHalf set, 0.2 turns the button on
        // and 0.5 turns it off.
        button->setToggleState (atLeastHalf != onBelowHalf, juce::dontSendNotification);
    }
}
