#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

/** Where the normal view's footer places its controls, in footer pixels of the drawn control's
    centre: the footer places them from here, and the artwork generator captions the footer's
    background from the same points. */
namespace Vantor::FooterLayout
{
    inline constexpr std::array<juce::Point<int>, 3> ampCentres { { { 375, 70 }, { 419, 70 }, { 397, 114 } } };
    inline constexpr std::array<juce::Point<int>, 4> moduleCentres { { { 503, 74 }, { 569, 74 }, { 635, 74 }, { 701, 74 } } };
    inline constexpr std::array<juce::Point<int>, 4> onOffCentres { { { 503, 118 }, { 569, 118 }, { 619, 118 }, { 701, 118 } } };
    inline constexpr juce::Point<int> tunerDisplayCentre { 304, 92 };
    inline constexpr juce::Point<int> lockCentre { 651, 118 };
    inline constexpr juce::Point<int> gateButtonCentre { 228, 68 };
    inline constexpr juce::Point<int> tunerButtonCentre { 316, 53 };
    inline constexpr juce::Point<int> inputKnobCentre { 20, 42 };
    inline constexpr juce::Point<int> outputKnobCentre { 927, 42 };
    inline constexpr juce::Point<int> gateKnobCentre { 228, 115 };
    inline constexpr juce::Point<int> tunerMeterCentre { 276, 92 };
}
