#pragma once

#include <juce_graphics/juce_graphics.h>

/** Where the mixer view's footer has the controls its background names, in footer pixels of the
    control's centre, with the sizes of the controls drawn without artwork. The artwork generator
    captions "FooterMixer.png" from these points; the whole-editor check compares every caption
    with the bounds the footer gives its controls, so a control moved without this table fails it. */
namespace Vantor::MixerFooterLayout
{
    inline constexpr juce::Point<int> inputKnobCentre { 20, 42 };
    inline constexpr juce::Point<int> outputKnobCentre { 927, 42 };
    inline constexpr juce::Point<int> gateKnobCentre { 70, 115 };

    /** The area that opens the pedals page. */
    inline constexpr juce::Point<int> pedalsPageCentre { 270, 104 };
    inline constexpr juce::Point<int> pedalsPageSize { 118, 70 };

    /** Chain A's row, then chain B's, 70 pixels lower. */
    inline constexpr int chainBOffset = 70;
    inline constexpr juce::Point<int> ampPageCentre { 444, 59 };
    inline constexpr juce::Point<int> ampPageSize { 172, 64 };
    inline constexpr juce::Point<int> cabinetPageCentre { 626, 59 };
    inline constexpr juce::Point<int> cabinetPageSize { 60, 61 };
    inline constexpr juce::Point<int> levelKnobCentre { 728, 67 };
    inline constexpr juce::Point<int> soloCentre { 764, 59 };
    inline constexpr juce::Point<int> lockCentre { 565, 59 };

    /** The A/B mix fader: its whole area. */
    inline constexpr juce::Point<int> faderCentre { 794, 96 };
    inline constexpr juce::Point<int> faderSize { 40, 148 };
}
