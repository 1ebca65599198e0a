/*
 * Draws one of two frames stacked in a strip image, with the frame size fixed at construction and
 * the source row picked from the state on each draw.
 */
#include "plugin/controls/TwoFrameStrip.h"

namespace Vantor
{
    TwoFrameStrip::TwoFrameStrip (const juce::Image& stripImage, bool invertedStrip)
        : image (stripImage),
          frameWidth (stripImage.isValid() ? stripImage.getWidth() : 0),
          frameHeight (stripImage.isValid() ? stripImage.getHeight() / 2 : 0),
          inverted (invertedStrip)
    {
    }

    void TwoFrameStrip::draw (juce::Graphics& g, const juce::Component& component, bool state) const
    {
        // A strip one pixel high halves to a frame height of 0, so it draws nothing either.
        if (! image.isValid() || frameHeight <= 0)
            return;

        g.drawImage (image, 0, 0, component.getWidth(), component.getHeight(),
                     0, frameFor (state) * frameHeight, frameWidth, frameHeight, false);
    }
}
