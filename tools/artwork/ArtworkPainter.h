#pragma once

#include "tools/artwork/ArtworkManifest.h"

#include <juce_graphics/juce_graphics.h>

namespace Vantor::Artwork
{
    enum class Style
    {
        production, // the face the plug-in ships with
        probe       // one coded colour per frame, for tests (see ArtworkManifest.h)
    };

    /** Draws the whole strip of one entry of the manifest: numFrames frames of frameWidth x
        frameHeight stacked from top to bottom, on a software image, the same pixels on every run. */
    juce::Image drawStrip (int entryIndex, Style style, const juce::Typeface::Ptr& face);

    /** The resource archive: every entry of the manifest as a PNG at the zip root, in manifest
        order, with a fixed entry time, then "README.txt" saying how to remake it. The same bytes
        on every run. */
    juce::MemoryBlock buildArchive (Style style, const juce::Typeface::Ptr& face);

    /** The text of the archive's "README.txt". */
    juce::String describeArchive (Style style);
}
