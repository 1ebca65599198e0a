#pragma once

#include "framework/core/Allocators.h"
#include "framework/core/Set.h"
#include "framework/core/Uncopyable.h"

namespace Vantor
{
    /** A set of pointers that owns what they point to: it refuses a pointer it already holds and
        deletes an element exactly when it leaves through remove (and everything that reaches it:
        the occurrence removals, removeFirst, removeLast, removeArray, retainArray), set, clear or
        the destructor. Callers keep no pointer to an element after removing it: remove returns
        null.

        removeRange, resize and resetElements only drop their pointers (resize shrinking, the
        others always); the caller owns those elements from then on. */
    template <typename T, typename Allocator = ObjectAllocator>
    class OwnedPointersSet : public PointersSet<T>, public Uncopyable
    {
        using Base = PointersSet<T>;

    public:
        OwnedPointersSet() noexcept = default;

        explicit OwnedPointersSet (int32 initialCapacity)
            : Base (initialCapacity)
        {
        }

        ~OwnedPointersSet() override
        {
            clear();
        }

        /** Stores object at index and deletes the element it replaces; returns whether the pointer
            changed. A pointer held at another position is refused (false): holding it twice would
            delete its element twice. */
        bool set (int32 index, T* const& object) override
        {
            this->assertIsLive (index);
            T*& stored = this->elements()[index];

            if (stored == object || this->indexOf (object) >= 0)
                return false;

            T* const replaced = stored;
            stored = object;
            deleteElement (replaced);
            return true;
        }

        /** Removes, deleting, each of other's pointers that this set holds. */
        void removeArray (const Array<T*>& other) override
        {
            if (&other == this)
            {
                // Removing from other while walking it would skip elements.
                const Array<T*> snapshot (other);
                removeArray (snapshot);
                return;
            }

            for (int32 i = 0; i < other.size(); ++i)
            {
                const int32 index = this->indexOf (other[i]);

                if (index >= 0)
                    this->remove (index);
            }
        }

        /** Removes, deleting, every element that other does not hold; the rest keep their order. */
        void retainArray (const Array<T*>& other) override
        {
            int32 index = 0;

            while (index < this->count)
            {
                if (other.indexOf (this->elements()[index]) >= 0)
                    ++index;
                else
                    this->remove (index);
            }
        }

        /** Deletes every element, first to last; the storage stays allocated for refilling. */
        void clear() override
        {
            while (this->count > 0)
                this->remove (0);
        }

        /** Takes the pointer out and deletes the element; always returns null. */
        T* remove (int32 index) override
        {
            deleteElement (Base::remove (index));
            return nullptr;
        }

    private:
        static void deleteElement (T* element) noexcept
        {
            if (element != nullptr)
                Allocator::destroy (element);
        }
    };
}
