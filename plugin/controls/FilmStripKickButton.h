#pragma once

#include "plugin/controls/MidiConfigurableControl.h"
#include "plugin/controls/TwoFrameStrip.h"

namespace Vantor
{
    /** A momentary button: JUCE reports its clicks, and it shows frame 1 while it is drawn down
        unless inverted (then frame 1 at rest). Sized to one frame; a null image gives 0 x 0. */
    class FilmStripKickButton : public juce::Button,
                                public MidiConfigurableControl
    {
    public:
        FilmStripKickButton (const juce::Image& image, bool inverted, const juce::String& name);

        void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

        void mouseDown (const juce::MouseEvent& event) override;
        void mouseDrag (const juce::MouseEvent& event) override;
        void mouseUp (const juce::MouseEvent& event) override;

    private:
        TwoFrameStrip strip;
    };
}
