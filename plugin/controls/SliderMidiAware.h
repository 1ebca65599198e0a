#pragma once

#include "plugin/controls/MidiConfigurableControl.h"

namespace Vantor
{
    /** A slider set up as a knob of the editor: range 0 to 1, no text box, vertical drag over 250
        pixels of its own coordinates (so a knob drawn at half scale crosses its range over 125
        screen pixels), and a double-click or Alt-click that returns it to 0.5.

        Ctrl with the right mouse button opens the value label for typing (when a page has given
        one) instead of starting a drag; a double-click with the right button does nothing. */
    class SliderMidiAware : public juce::Slider,
                            public MidiConfigurableControl
    {
    public:
        /** JUCE's own default drag sensitivity. */
        static constexpr int mouseDragSensitivity = 250;

        /** The right mouse button with Ctrl. */
        static constexpr int valueEditModifiers = juce::ModifierKeys::rightButtonModifier | juce::ModifierKeys::ctrlModifier;

        SliderMidiAware (juce::Slider::SliderStyle style, const juce::String& name);

        void mouseDown (const juce::MouseEvent& event) override;
        void mouseDrag (const juce::MouseEvent& event) override;
        void mouseUp (const juce::MouseEvent& event) override;
        void mouseDoubleClick (const juce::MouseEvent& event) override;

        /** Not owned; shown and opened for typing on Ctrl + right button. */
        juce::Label* valueLabel = nullptr;
    };
}
