#pragma once

#include "framework/core/String.h"
#include "framework/core/Types.h"

#include <cstdint>

namespace Vantor
{
    /** The key hash of the hash maps. Iteration order of a plain map follows the buckets, and
        metadata is written and applied in that order, so these hashes must stay exactly as they
        are: changing one reorders saved presets.

        Keys must not be null Strings: a null String has no hash and equals nothing. */
    struct DefaultHashGenerator
    {
        /** h = 31 h + signed byte over the UTF-8 bytes, wrapping at 32 bits. */
        static int32 generateHash (const String& key) noexcept
        {
            return key.hashCode();
        }

        /** The absolute value; the most negative int32 has none and hashes to itself. */
        static int32 generateHash (int32 key) noexcept
        {
            // Negating in uint32 wraps the most negative value onto itself without overflow.
            return key < 0 ? static_cast<int32> (0u - static_cast<uint32> (key)) : key;
        }

        /** Identity keys: the address folded to 32 bits. */
        template <typename T>
        static int32 generateHash (T* key) noexcept
        {
            const auto address = static_cast<uint64> (reinterpret_cast<std::uintptr_t> (key));
            return static_cast<int32> (static_cast<uint32> (address ^ (address >> 32)));
        }
    };
}
