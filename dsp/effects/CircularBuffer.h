#pragma once

#include "framework/core/Types.h"
#include "framework/core/Uncopyable.h"

#include <algorithm>
#include <cassert>
#include <memory>

namespace Vantor
{
    /** A fixed-size shift register of T: the oldest value at index 0, the newest at size - 1, so
        the contents can be handed to an analysis as one contiguous window in time order. Zero-filled
        at construction, the only allocation. */
    template <typename T>
    class CircularBuffer : private Uncopyable
    {
    public:
        explicit CircularBuffer (int32 numValues)
            : data (new T[size_t (std::max (numValues, int32 (0)))]()),
              size (std::max (numValues, int32 (0)))
        {
        }

        virtual ~CircularBuffer() = default;

        /** Shifts the contents n places towards index 0 and copies the n values to the end;
            0 <= n <= size. */
        virtual void push (const T* values, int32 n) noexcept
        {
            assert (n <= size);

            if (n <= 0)
                return;

            std::copy (data.get() + n, data.get() + size, data.get());
            std::copy (values, values + n, data.get() + size - n);
        }

        virtual void push (T value) noexcept
        {
            push (&value, 1);
        }

        void clear() noexcept                   { std::fill (data.get(), data.get() + size, T (0)); }

        const T* getData() const noexcept       { return data.get(); }
        int32 getSize() const noexcept          { return size; }
        T operator[] (int32 index) const noexcept { return data[size_t (index)]; }

    private:
        std::unique_ptr<T[]> data;
        int32 size;
    };
}
