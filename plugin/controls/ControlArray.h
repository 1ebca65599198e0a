#pragma once

#include <array>
#include <cstddef>
#include <utility>

namespace Vantor
{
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
