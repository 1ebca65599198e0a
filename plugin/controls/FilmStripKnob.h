#pragma once

#include "plugin/controls/SliderMidiAware.h"

namespace Vantor
{
    /** A knob, meter or needle drawn from a film strip of N frames stacked from top to bottom:
        frame k shows the values from k/N up to (k+1)/N of the range, the maximum the last frame;
        an inverted knob counts the frames from the bottom.

        The component is one frame in size; pages give it the half-scale transform, and the
        frame is drawn straight from the strip through the graphics context's transform, so on a
        2x display each stored pixel lands on one screen pixel. A null strip gives a 0 x 0 knob
        that draws nothing. */
    class FilmStripKnob : public SliderMidiAware
    {
    public:
        /** numFrames must be at least 1. */
        FilmStripKnob (const juce::Image& filmStrip, int numFrames, bool inverted, const juce::String& name);

        void paint (juce::Graphics& g) override;

        /** The frame shown at that proportion of the range. A proportion that is not a number or
            infinite shows the first frame (before inversion); the result always lies in 0..N-1. */
        static int frameIndexFor (double proportion, int numFrames, bool inverted) noexcept;

        /** The frame the knob shows at its current value. */
        int getCurrentFrame() const noexcept;

    private:
        juce::Image filmStrip;
        int numFrames;
        int frameWidth;
        int frameHeight;
        bool inverted;
        juce::Rectangle<int> sourceArea;
    };
}
