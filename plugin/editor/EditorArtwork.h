#pragma once

#include <juce_graphics/juce_graphics.h>

/** Where the editor window takes its pictures from: the entries of the resource archive, and the
    half-scale transform under which every film strip is shown (strips are stored at twice the
    size they are shown at). Until the archive is read, every picture is a null image, which the
    window and its controls accept: nothing is painted and image controls are 0 x 0. */
namespace EditorArtwork
{
    inline juce::Image getImage (const juce::String& /*entryName*/)
    {
        return {};
    }

    inline const juce::AffineTransform& getHalfScaleTransform()
    {
        static const juce::AffineTransform halfScale = juce::AffineTransform::scale (0.5f);
        return halfScale;
    }
}
