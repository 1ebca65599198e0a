#pragma once

#include "framework/core/Allocators.h"
#include "framework/core/Types.h"
#include "framework/core/Uncopyable.h"

#include <cassert>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <type_traits>

namespace Vantor
{
    /** N equally long work buffers of T for a block of audio (the plug-in processor's mix buffers,
        a reverb's dry copies). A new holder has N zeroed buffers of 512 values. setSize grows them
        (never shrinks) and is called where the block size is prepared, so the audio thread only
        reads and writes them. */
    template <typename T, int32 N, typename Allocator = StandardAllocator>
    class TemporaryBufferHolder : public Uncopyable
    {
        static_assert (std::is_trivially_copyable_v<T>, "buffers are grown by moving their bytes");
        static_assert (N > 0);

    public:
        static constexpr int32 initialSize = 512;

        TemporaryBufferHolder()
        {
            for (auto& buffer : buffers)
            {
                buffer = static_cast<T*> (Allocator::allocateZeroed (static_cast<std::size_t> (initialSize), sizeof (T)));

                // Carrying on would write through a null pointer.
                if (buffer == nullptr)
                    std::abort();
            }
        }

        ~TemporaryBufferHolder()
        {
            for (auto* buffer : buffers)
                Allocator::release (buffer);
        }

        /** Size := n. When n exceeds the capacity, every buffer is reallocated to n values (its
            values kept, the added part zeroed so that nothing reads indeterminate samples) and the
            capacity becomes n. */
        void setSize (int32 n)
        {
            if (n > capacity)
            {
                const std::size_t oldBytes = sizeof (T) * static_cast<std::size_t> (capacity);
                const std::size_t newBytes = sizeof (T) * static_cast<std::size_t> (n);

                for (auto& buffer : buffers)
                {
                    auto* grown = static_cast<T*> (Allocator::reallocate (buffer, newBytes));

                    if (grown == nullptr)
                        std::abort();

                    std::memset (reinterpret_cast<char*> (grown) + oldBytes, 0, newBytes - oldBytes);
                    buffer = grown;
                }

                capacity = n;
            }

            size = n;
        }

        int32 getSize() const noexcept          { return size; }
        int32 getCapacity() const noexcept      { return capacity; }

        T* getBuffer (int32 index) noexcept                 { assert (index >= 0 && index < N); return buffers[index]; }
        const T* getBuffer (int32 index) const noexcept     { assert (index >= 0 && index < N); return buffers[index]; }
        T* operator[] (int32 index) noexcept                { return getBuffer (index); }
        const T* operator[] (int32 index) const noexcept    { return getBuffer (index); }

    private:
        int32 size = initialSize;
        int32 capacity = initialSize;
        T* buffers[N] {};
    };
}
