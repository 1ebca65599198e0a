#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstddef>
#include <utility>

namespace Vantor
{
    /** The read-out a page shows beside a knob while it is dragged: 48 x 16, "Arial" 12 points,
        centred, on black with a grey outline. Pages add it hidden and set its text without
        notification. */
    class PageValueLabel : public juce::Label
    {
    public:
        static constexpr int labelWidth = 48;
        static constexpr int labelHeight = 16;

        PageValueLabel()
        {
            setFont (juce::Font ("Arial", 12.0f, juce::Font::plain));
            setJustificationType (juce::Justification::centred);
            setColour (juce::Label::backgroundColourId, juce::Colours::black);
            setColour (juce::Label::outlineColourId, juce::Colour (128, 128, 128));
            setSize (labelWidth, labelHeight);
        }
    };

    /** An array of N controls made in place by make (index), for controls that can be neither
        copied nor moved (every JUCE component). */
    template <typename Control, std::size_t N, typename Make>
    std::array<Control, N> makeControlArray (Make&& make)
    {
        return [&]<std::size_t... I> (std::index_sequence<I...>)
        {
            return std::array<Control, N> { make (I)... };
        } (std::make_index_sequence<N> {});
    }
}
