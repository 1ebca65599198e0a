#pragma once

#include "framework/core/Types.h"
#include "framework/core/Uncopyable.h"

#include <atomic>

namespace Vantor
{
    /** Base of objects shared between owners by a reference count (the text holders of String).

        The count is changed only by atomic increment and decrement with sequentially consistent
        ordering, so owners on different threads may take and drop references freely. The owner
        whose decrement takes the count from 1 to 0 calls the release hook and then deletes the
        object; nothing else ever frees it. A new object starts with the count given to the
        constructor (0 for heap objects: the first owner raises it to 1).

        T is the concrete class; objects are deleted through the virtual destructor. */
    template <typename T>
    class ReferenceCountedObject : public Uncopyable
    {
    public:
        virtual ~ReferenceCountedObject() = default;

        /** Called once, just before the object is deleted by its last owner. */
        virtual void release() {}

        void incReferenceCount() noexcept
        {
            referenceCount.fetch_add (1, std::memory_order_seq_cst);
        }

        /** Drops one reference; the last one releases and deletes the object. */
        void decReferenceCount() noexcept
        {
            if (referenceCount.fetch_sub (1, std::memory_order_seq_cst) == 1)
            {
                release();
                delete this;
            }
        }

        int32 getReferenceCount() const noexcept
        {
            return referenceCount.load (std::memory_order_seq_cst);
        }

    protected:
        constexpr explicit ReferenceCountedObject (int32 initialCount = 0) noexcept
            : referenceCount (initialCount)
        {
        }

        std::atomic<int32> referenceCount;
    };
}
