#pragma once

#include "framework/core/Allocators.h"
#include "framework/core/PointersArray.h"
#include "framework/core/Uncopyable.h"

namespace Vantor
{
    /** A pointer array that owns its elements: an element is deleted exactly when it leaves the
        array through remove (and every operation that reaches it: the occurrence removals,
        removeFirst, removeLast, removeArray, retainArray), set, clear, resize, setCount or the
        destructor. removeRange and resetElements only drop their pointers; the caller then owns
        those elements.

        Callers keep no pointer to an element after removing it: remove returns null. */
    template <typename T, typename Allocator = ObjectAllocator>
    class OwnedPointersArray : public PointersArray<T>, public Uncopyable
    {
        using Base = PointersArray<T>;

    public:
        OwnedPointersArray() noexcept = default;

        explicit OwnedPointersArray (int32 initialCapacity)
            : Base (initialCapacity)
        {
        }

        ~OwnedPointersArray() override
        {
            for (int32 i = 0; i < this->count; ++i)
                deleteElement (this->elements()[i]);
        }

        /** Stores object at index and deletes the element it replaces; false, deleting nothing,
            when object is already the one stored there. */
        bool set (int32 index, T* const& object) override
        {
            this->assertIsLive (index);
            T*& stored = this->elements()[index];

            if (stored == object)
                return false;

            T* const replaced = stored;
            stored = object;
            deleteElement (replaced);
            return true;
        }

        /** Deletes every element; the storage stays allocated for refilling. */
        void clear() override
        {
            for (int32 i = 0; i < this->count; ++i)
            {
                T* const element = this->elements()[i];
                this->elements()[i] = nullptr;
                deleteElement (element);
            }

            this->count = 0;
        }

        /** Takes the pointer out and deletes the element; always returns null. */
        T* remove (int32 index) override
        {
            deleteElement (Base::remove (index));
            return nullptr;
        }

        /** Shrinking deletes the elements from n to the end, in ascending order; growing exposes
            null positions. */
        void resize (int32 n) override
        {
            assert (n >= 0);

            if (n < this->count)
            {
                while (this->count > n)
                    this->remove (n);
            }
            else
            {
                Base::resize (n);
            }
        }

        /** Adds each of other's pointers in order; this array owns them from then on. */
        bool appendArray (const Array<T*>& other) override
        {
            // Adding our own pointers again would delete each element twice.
            assert (&other != this);

            const int32 numNew = other.size();

            for (int32 i = 0; i < numNew; ++i)
                this->add (other[i]);

            return true;
        }

        void setCount (int32 n) override
        {
            if (n == this->count)
                return;

            this->growToHold (n);

            if (n < this->count)
                this->resize (n);

            this->count = n;
        }

    private:
        static void deleteElement (T* element) noexcept
        {
            if (element != nullptr)
                Allocator::destroy (element);
        }
    };
}
