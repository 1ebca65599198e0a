#pragma once

#include <cstddef>
#include <cstdlib>
#include <utility>

namespace Vantor
{
    /** Storage policy of the containers: raw zero-filled blocks from the C allocator, so that a
        block can grow in place with realloc and new slots start as all-zero bytes. */
    struct StandardAllocator
    {
        static void* allocateZeroed (std::size_t numElements, std::size_t elementSize) noexcept
        {
            return std::calloc (numElements, elementSize);
        }

        /** realloc semantics: on failure the old block stays valid and null is returned. */
        static void* reallocate (void* block, std::size_t numBytes) noexcept
        {
            return std::realloc (block, numBytes);
        }

        static void release (void* block) noexcept
        {
            std::free (block);
        }
    };

    /** Element policy of the owning containers: objects come from new and go through delete, so a
        virtual destructor of the element class runs. */
    struct ObjectAllocator
    {
        template <typename T, typename... Args>
        static T* create (Args&&... args)
        {
            return new T (std::forward<Args> (args)...);
        }

        template <typename T>
        static void destroy (T* object) noexcept
        {
            static_assert (sizeof (T) > 0, "deleting an object of incomplete type skips its destructor");
            delete object;
        }
    };
}
