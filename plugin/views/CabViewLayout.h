#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

/** Where the cabinet page places its five small knobs (mic Z, mic W, resonance, HPF, LPF), in page
    pixels of the drawn knob's centre, and the scale they are drawn at: the page places them from
    here, and the artwork generator captions the page's background from the same points. */
namespace Vantor::CabViewLayout
{
    inline constexpr std::array<juce::Point<int>, 5> smallKnobCentres { { { 106, 86 }, { 106, 128 }, { 106, 169 }, { 106, 211 }, { 106, 252 } } };

    /** Drawn size of a small knob: its 64-pixel frame at a scale of 0.33, rounded. */
    inline constexpr int smallKnobSize = 21;
}
