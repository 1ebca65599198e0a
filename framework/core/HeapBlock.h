#pragma once

#include "framework/core/Allocators.h"
#include "framework/core/Types.h"
#include "framework/core/Uncopyable.h"

#include <cassert>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>

namespace Vantor
{
    /** A run of raw storage for elements of type T, zero-filled whenever it grows.

        It never constructs or destroys elements: a new slot holds all-zero bytes, and owners such
        as Array run element lifetimes themselves before the storage goes. Used alone it is a byte
        or text buffer.

        When the allocator cannot provide storage the process is aborted: the old block is left
        untouched (realloc keeps it), and carrying on would mean writing through a null pointer.
        Owners that can answer a failure instead (the memory output stream) use trySetAllocated. */
    template <typename T, typename Allocator = StandardAllocator>
    class HeapBlock : public Uncopyable
    {
    public:
        HeapBlock() noexcept = default;

        /** Storage for numElements zeroed elements; none when numElements <= 0. */
        explicit HeapBlock (int64 numElements)
        {
            if (numElements > 0)
            {
                data = static_cast<T*> (Allocator::allocateZeroed (toByteCount (numElements) / sizeof (T), sizeof (T)));

                if (data == nullptr)
                    std::abort();

                allocated = numElements;
            }
        }

        virtual ~HeapBlock()
        {
            static_assert (alignof (T) <= alignof (std::max_align_t),
                           "the C allocator only guarantees alignof (std::max_align_t)");
            Allocator::release (data);
        }

        T* getData() noexcept                   { return data; }
        const T* getData() const noexcept       { return data; }
        int64 getAllocated() const noexcept     { return allocated; }

        T& operator[] (int64 index) noexcept
        {
            assert (index >= 0 && index < allocated);
            return data[index];
        }

        const T& operator[] (int64 index) const noexcept
        {
            assert (index >= 0 && index < allocated);
            return data[index];
        }

        /** Reallocates to numElements, keeping the leading elements' bytes and zero-filling the
            slots past the old size; 0 frees the storage. */
        void setAllocated (int64 numElements)
        {
            assert (numElements >= 0);

            if (numElements == allocated)
                return;

            if (numElements <= 0)
            {
                Allocator::release (data);
                data = nullptr;
                allocated = 0;
                return;
            }

            // Elements are relocatable by contract, so moving their bytes with realloc is sound.
            auto* grown = static_cast<T*> (Allocator::reallocate (static_cast<void*> (data), toByteCount (numElements)));

            if (grown == nullptr)
                std::abort();

            if (numElements > allocated)
                std::memset (static_cast<void*> (grown + allocated), 0, toByteCount (numElements - allocated));

            data = grown;
            allocated = numElements;
        }

        /** As setAllocated, except that a size the allocator cannot provide leaves the block as it
            was and gives false instead of aborting. */
        bool trySetAllocated (int64 numElements) noexcept
        {
            if (numElements < 0
                 || static_cast<uint64> (numElements) > std::numeric_limits<std::size_t>::max() / sizeof (T))
                return false;

            if (numElements == allocated)
                return true;

            if (numElements == 0)
            {
                setAllocated (0);
                return true;
            }

            auto* grown = static_cast<T*> (Allocator::reallocate (static_cast<void*> (data), toByteCount (numElements)));

            if (grown == nullptr)
                return false;

            if (numElements > allocated)
                std::memset (static_cast<void*> (grown + allocated), 0, toByteCount (numElements - allocated));

            data = grown;
            allocated = numElements;
            return true;
        }

        void swapWith (HeapBlock& other) noexcept
        {
            std::swap (data, other.data);
            std::swap (allocated, other.allocated);
        }

    private:
        static std::size_t toByteCount (int64 numElements) noexcept
        {
            // Beyond this the byte count wraps and realloc would hand back a block too small.
            if (static_cast<uint64> (numElements) > std::numeric_limits<std::size_t>::max() / sizeof (T))
                std::abort();

            return static_cast<std::size_t> (numElements) * sizeof (T);
        }

        T* data = nullptr;
        int64 allocated = 0;
    };
}
