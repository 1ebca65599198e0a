#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Vantor
{
    /** The two-frame strip of a switch, lamp or button: frame 0 on top, frame 1 below it. */
    struct TwoFrameStrip
    {
        explicit TwoFrameStrip (const juce::Image& image, bool inverted);

        /** Frame 1 when the state differs from the inverted flag, else frame 0. */
        int frameFor (bool state) const noexcept { return state != inverted ? 1 : 0; }

        /** Draws that frame over the whole component, scaled to fit, through the context's
            transform. Nothing for a null image. */
        void draw (juce::Graphics& g, const juce::Component& component, bool state) const;

        juce::Image image;
        int frameWidth;
        int frameHeight;
        bool inverted;
    };
}
