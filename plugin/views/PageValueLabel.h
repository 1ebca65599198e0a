#pragma once

#include "plugin/views/ViewValueLabel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstddef>
#include <utility>

namespace Vantor
{
    /** The read-out a page shows beside a knob while it is dragged (48 x 16). Pages add it hidden
        and set its text without notification. */
    class PageValueLabel : public ViewValueLabel
    {
    public:
        static constexpr int labelWidth = pageWidth;
        static constexpr int labelHeight = height;

        PageValueLabel() : ViewValueLabel (pageWidth) {}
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
