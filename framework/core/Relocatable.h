#pragma once

#include <type_traits>

namespace Vantor
{
    /** Whether a T may be moved to another address by copying its bytes, leaving the old bytes
        behind without running a destructor on them, and whether its all-zero byte pattern is a
        valid empty value. The framework's arrays shift and grow their storage that way.

        Trivially copyable types qualify. Handles that are not trivially copyable but hold no
        pointer into themselves (reference-counted texts, tagged values, paths...) opt in by
        specialising this next to their definition:

            template <> struct IsRelocatable<String> : std::true_type {};
    */
    template <typename T> struct IsRelocatable : std::is_trivially_copyable<T> {};
}
