#pragma once

#include "plugin/controls/MidiConfigurableControl.h"

namespace Vantor
{
    /** A fader drawn as a head image that moves over the component: value 0 puts the head at the
        bottom, 10 at the top. Vertical dragging changes the value. The page sets the size, the
        range (which stays 0 to 10, as the drawing assumes) and the double-click value. A null
        head image draws nothing. */
    class VerticalFader : public juce::Slider,
                          public MidiConfigurableControl
    {
    public:
        VerticalFader (const juce::Image& headImage, const juce::String& name);

        void paint (juce::Graphics& g) override;

        /** Where the head's top-left corner is drawn at the current value and size. */
        juce::Point<int> getHeadPosition() const noexcept;

        void mouseDown (const juce::MouseEvent& event) override;
        void mouseDrag (const juce::MouseEvent& event) override;
        void mouseUp (const juce::MouseEvent& event) override;

    private:
        juce::Image headImage;
        juce::Image backgroundImage;    // none: the page's background shows the track
    };
}
