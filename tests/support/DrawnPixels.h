#pragma once

// Drawing into images and reading what was drawn, for tests of painting code.

#include <juce_graphics/juce_graphics.h>

namespace Vantor::Testing
{
    /** A transparent ARGB image of that size, with something drawn into it. */
    template <typename Draw>
    juce::Image drawInto (int width, int height, Draw&& draw)
    {
        juce::Image image (juce::Image::ARGB, width, height, true);
        {
            juce::Graphics g (image);
            draw (g);
        }
        return image;
    }

    /** Largest alpha of any pixel of the area. */
    inline juce::uint8 maximumAlpha (const juce::Image& image, juce::Rectangle<int> area)
    {
        juce::uint8 result = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                result = juce::jmax (result, image.getPixelAt (x, y).getAlpha());
        return result;
    }
}
