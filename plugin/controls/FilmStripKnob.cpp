/*
 * Picks one frame of a vertical film strip from the slider's value and draws it over the
 * component. Painting turns the value into a proportion of the range, the proportion into a frame
 * index, and the index into the top edge of the source rectangle.
 */
#include "plugin/controls/FilmStripKnob.h"

#include <cmath>

namespace Vantor
{
    // Members initialise in declaration order: numFrames is raised to at least 1 before
    // frameHeight divides by it, and both sizes are ready before sourceArea uses them.
    FilmStripKnob::FilmStripKnob (const juce::Image& strip, int frames, bool invertedStrip, const juce::String& name)
        : SliderMidiAware (juce::Slider::RotaryVerticalDrag, name),
          filmStrip (strip),
          numFrames (juce::jmax (1, frames)),
          frameWidth (strip.getWidth()),
          frameHeight (strip.getHeight() / numFrames),
          inverted (invertedStrip),
          sourceArea (0, 0, frameWidth, frameHeight)
    {
        jassert (frames >= 1);
        setSize (frameWidth, frameHeight);
    }

    int FilmStripKnob::frameIndexFor (double proportion, int frames, bool invertedStrip) noexcept
    {
        const double scaled = static_cast<double> (frames) * proportion;
        int frame = 0;

        // The integer of a NaN or of a huge value is undefined: decide before converting.
        if (std::isfinite (scaled))
            frame = scaled >= static_cast<double> (frames) ? frames - 1 : scaled <= 0.0 ? 0 : static_cast<int> (scaled);

        // With 64 frames, proportion 0.5 gives frame 32, or 31 when inverted; proportion 1 gives
        // 63, or 0 when inverted.
        return invertedStrip ? frames - 1 - frame : frame;
    }

    int FilmStripKnob::getCurrentFrame() const noexcept
    {
        const double range = getMaximum() - getMinimum();
        // A range of zero width would divide by zero, so it counts as the minimum.
        const double proportion = range != 0.0 ? (getValue() - getMinimum()) / range : 0.0;
        return frameIndexFor (proportion, numFrames, inverted);
    }

    void FilmStripKnob::paint (juce::Graphics& g)
    {
        // The integer division gives a height of 0 when the strip has fewer pixel rows than
        // frames.
        if (! filmStrip.isValid() || frameHeight <= 0)
            return;

        sourceArea.setY (getCurrentFrame() * frameHeight);

        g.setImageResamplingQuality (juce::Graphics::mediumResamplingQuality);
        g.drawImage (filmStrip, 0, 0, getWidth(), getHeight(),
                     sourceArea.getX(), sourceArea.getY(), sourceArea.getWidth(), sourceArea.getHeight(), false);
    }
}
