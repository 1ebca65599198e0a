/*
 * Sets up a slider as an editor knob and sorts its mouse events before JUCE sees them. A press is
 * tested for the configuration trigger, then for the value-edit combination, and otherwise starts
 * a normal drag.
 */
#include "plugin/controls/SliderMidiAware.h"

namespace Vantor
{
    SliderMidiAware::SliderMidiAware (juce::Slider::SliderStyle style, const juce::String& name)
        : juce::Slider (name)
    {
        setSliderStyle (style);
        setSliderSnapsToMousePosition (false);
        setMouseDragSensitivity (mouseDragSensitivity);
        // An interval of 0 makes the range continuous, with no snapping to steps.
        setRange (0.0, 1.0, 0.0);
        setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
        setDoubleClickReturnValue (true, 0.5, juce::ModifierKeys::altModifier);
        setPopupMenuEnabled (false);
    }

    void SliderMidiAware::mouseDown (const juce::MouseEvent& event)
    {
        if (isConfigurationTrigger (event.mods))
            return;

        // The flags must match exactly: with Shift held as well, the press goes on to the slider.
        if (event.mods.getRawFlags() == valueEditModifiers)
        {
            if (valueLabel != nullptr)
            {
                // The label is usually hidden between drags, and its editor can take keyboard
                // focus only while it is showing.
                valueLabel->setVisible (true);
                valueLabel->showEditor();
            }

            return;
        }

        juce::Slider::mouseDown (event);
    }

    void SliderMidiAware::mouseDrag (const juce::MouseEvent& event)
    {
        if (! isConfigurationTrigger (event.mods))
            juce::Slider::mouseDrag (event);
    }

    void SliderMidiAware::mouseUp (const juce::MouseEvent& event)
    {
        if (isConfigurationTrigger (event.mods))
            showConfigurationMenu();
        else
            juce::Slider::mouseUp (event);
    }

    void SliderMidiAware::mouseDoubleClick (const juce::MouseEvent& event)
    {
        if (! event.mods.isRightButtonDown())
            juce::Slider::mouseDoubleClick (event);
    }
}
