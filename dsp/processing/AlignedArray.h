#pragma once

#include "framework/core/Types.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <utility>

namespace Vantor
{
    /** A zero-filled array of trivially copyable values on a cache-line boundary, for SIMD loops
        that use aligned 16-byte loads and stores. The allocation is padded up to the next whole
        line and the padding is zero too, so vector loops may run over a count rounded up to the
        vector width without reading garbage.

        It allocates only in its constructor, resize and copies; element access never does. */
    template <typename T>
    class AlignedArray
    {
        static_assert (std::is_trivially_copyable_v<T>, "elements are moved as bytes");

    public:
        static constexpr std::size_t alignment = 64;

        AlignedArray() noexcept = default;

        explicit AlignedArray (int64 count)      { resize (count); }

        AlignedArray (const AlignedArray& other)
        {
            resize (other.count);

            if (count > 0)
                std::memcpy (data, other.data, byteCountFor (count));
        }

        AlignedArray (AlignedArray&& other) noexcept
            : data (std::exchange (other.data, nullptr)), count (std::exchange (other.count, 0))
        {
        }

        AlignedArray& operator= (const AlignedArray& other)
        {
            if (this != &other)
            {
                if (count != other.count)
                {
                    release();
                    resize (other.count);
                }

                if (count > 0)
                    std::memcpy (data, other.data, byteCountFor (count));
            }

            return *this;
        }

        AlignedArray& operator= (AlignedArray&& other) noexcept
        {
            if (this != &other)
            {
                release();
                data = std::exchange (other.data, nullptr);
                count = std::exchange (other.count, 0);
            }

            return *this;
        }

        ~AlignedArray()                           { release(); }

        /** Keeps the first min (old, new) values and zero-fills the rest; 0 frees the storage. */
        void resize (int64 newCount)
        {
            if (newCount < 0)
                newCount = 0;

            if (newCount == count)
                return;

            T* fresh = nullptr;

            if (newCount > 0)
            {
                const auto bytes = byteCountFor (newCount);
                fresh = static_cast<T*> (std::aligned_alloc (alignment, bytes));

                // As with the other storage blocks: carrying on would write through a null pointer.
                if (fresh == nullptr)
                    std::abort();

                std::memset (static_cast<void*> (fresh), 0, bytes);

                if (count > 0)
                    std::memcpy (static_cast<void*> (fresh), data, sizeof (T) * std::size_t (std::min (count, newCount)));
            }

            release();
            data = fresh;
            count = newCount;
        }

        /** Sets every value, padding included, to zero. */
        void clear() noexcept
        {
            if (data != nullptr)
                std::memset (static_cast<void*> (data), 0, byteCountFor (count));
        }

        T* get() noexcept                          { return data; }
        const T* get() const noexcept              { return data; }
        int64 size() const noexcept                { return count; }

        T& operator[] (int64 index) noexcept               { return data[index]; }
        const T& operator[] (int64 index) const noexcept   { return data[index]; }

    private:
        static std::size_t byteCountFor (int64 n) noexcept
        {
            const auto bytes = sizeof (T) * std::size_t (n);
            return (bytes + alignment - 1) / alignment * alignment;
        }

        void release() noexcept
        {
            std::free (data);
            data = nullptr;
            count = 0;
        }

        T* data = nullptr;
        int64 count = 0;
    };
}
