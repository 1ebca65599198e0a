#pragma once

#include "plugin/controls/MidiConfigurableControl.h"
#include "plugin/controls/TwoFrameStrip.h"

namespace Vantor
{
    /** A switch or lamp: clicking toggles it (JUCE's toggle button), and it shows frame 1 when its
        state differs from the inverted flag. Sized to one frame; a null image gives 0 x 0. */
    class FilmStripToggleButton : public juce::ToggleButton,
                                  public MidiConfigurableControl
    {
    public:
        FilmStripToggleButton (const juce::Image& image, bool inverted, const juce::String& name);

        void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

        void mouseDown (const juce::MouseEvent& event) override;
        void mouseDrag (const juce::MouseEvent& event) override;
        void mouseUp (const juce::MouseEvent& event) override;

    private:
        TwoFrameStrip strip;
    };
}
