#pragma once

#include "plugin/controls/MidiConfigurableControl.h"

#include <functional>

namespace Vantor
{
    /** A combo box that runs a function each time its list is about to open, so a page can refill
        the items just before they are shown. */
    class ComboBoxWithClickCallback : public juce::ComboBox,
                                      public MidiConfigurableControl
    {
    public:
        explicit ComboBoxWithClickCallback (const juce::String& name);

        void showPopup() override;

        void mouseDown (const juce::MouseEvent& event) override;
        void mouseDrag (const juce::MouseEvent& event) override;
        void mouseUp (const juce::MouseEvent& event) override;

        /** Runs before the list opens; may be empty. */
        std::function<void()> onClick;
    };
}
