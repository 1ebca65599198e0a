#pragma once

#include "framework/core/HeapBlock.h"
#include "framework/core/Relocatable.h"
#include "framework/core/Types.h"

#include <cassert>
#include <concepts>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

namespace Vantor
{
    /** Extra operations that only make sense for one element type (for example lookup by name in
        the member list of an object value). Empty unless specialised next to that type; the
        specialisation reaches the array by a static_cast to Array<T>. */
    template <typename T>
    class ArrayOperations
    {
    };

    /** The framework's growable array of values.

        Elements live at positions 0 to size() - 1 of a zero-filled HeapBlock; every slot past the
        count holds zero bytes, which is the element type's empty value, so growing the count
        exposes empty values. Shifting moves element bytes in one block move, which is why T must
        be relocatable (see IsRelocatable). Storage grows to (needed count) * 3 / 2 + 1 and is only
        returned by clear() and the destructor, so refilled arrays do not allocate again.

        The operations are virtual so that derived containers change behaviour for callers that
        hold an Array by reference: sets refuse duplicates in the insertion operations, owning
        arrays delete in the removal operations. Operations that are documented to call another
        operation call it through the virtual table.

        Positions are not checked (debug builds assert); keeping them in range is the caller's
        duty. Not safe for concurrent use. */
    template <typename T>
    class Array : public ArrayOperations<T>
    {
    public:
        Array() noexcept = default;

        /** Zeroed storage for initialCapacity elements, count 0; no storage when it is <= 0. */
        explicit Array (int32 initialCapacity)
            : storage (initialCapacity > 0 ? initialCapacity : 0)
        {
        }

        /** Same count and allocation as other, each element copied. */
        Array (const Array& other)
            : storage (other.storage.getAllocated())
        {
            copyConstruct (0, other.elements(), other.count);
            count = other.count;
        }

        /** Destroys this array's elements and copies other's; keeps (and if needed grows) the storage. */
        Array& operator= (const Array& other)
        {
            if (&other == this)
                return *this;

            destroyAndZero (0, count);
            count = 0;
            growToHold (other.count);
            copyConstruct (0, other.elements(), other.count);
            count = other.count;
            return *this;
        }

        //==============================================================================
        // The virtual interface; the order is that of the virtual table derived containers rely on.

        virtual ~Array()
        {
            static_assert (IsRelocatable<T>::value,
                           "Array<T> moves its elements as raw bytes and treats all-zero bytes as the empty "
                           "value. If T is safe for that (no pointer into itself, zero bytes mean empty), "
                           "specialise Vantor::IsRelocatable<T> next to T's definition.");

            destroyElements (0, count);
        }

        /** True when both hold the same number of pairwise equal elements in the same order. */
        virtual bool equals (const Array& other) const
        {
            if (count != other.count)
                return false;

            for (int32 i = 0; i < count; ++i)
                if (! elementsEqual (elements()[i], other.elements()[i]))
                    return false;

            return true;
        }

        virtual bool set (int32 index, const T& value)
        {
            assertIsLive (index);
            elements()[index] = value;
            return true;
        }

        /** removeAllOccurrences of each of other's elements, in order. */
        virtual void removeArray (const Array& other)
        {
            if (&other == this)
            {
                // Removing from other while walking it would skip elements.
                const Array snapshot (other);
                Array::removeArray (snapshot);
                return;
            }

            for (int32 i = 0; i < other.count; ++i)
                removeAllOccurrences (other.elements()[i]);
        }

        /** Removes every element that no element of other equals, keeping the order of the rest. */
        virtual void retainArray (const Array& other)
        {
            int32 index = 0;

            while (index < count)
            {
                if (other.indexOf (elements()[index]) >= 0)
                {
                    ++index;
                    continue;
                }

                // An element that equals nothing, not even itself (a null text, a NaN), is not found
                // by the occurrence search; remove it by position or the walk would never advance.
                const T element (elements()[index]);

                if (! removeAllOccurrences (element))
                    remove (index);
            }
        }

        /** Destroys every element and frees the storage. */
        virtual void clear()
        {
            destroyElements (0, count);
            count = 0;
            storage.setAllocated (0);
        }

        /** Destroys every element in place; the array then holds size() empty values. */
        virtual void resetElements()
        {
            destroyAndZero (0, count);
        }

        /** Inserts a copy of value at index (0 to size()), moving the following elements up. */
        virtual bool insert (int32 index, const T& value)
        {
            assert (index >= 0 && index <= count);

            if (refersToElement (value))
            {
                // Growing or shifting would move the referenced element out from under us.
                const T copy (value);
                return Array::insert (index, copy);
            }

            growToHold (int64 (count) + 1);
            relocate (index + 1, index, count - index);
            zeroFill (index, index + 1);

            try
            {
                ::new (slot (index)) T (value);
            }
            catch (...)
            {
                // Nothing was made in the slot: close the gap again.
                relocate (index, index + 1, count - index);
                zeroFill (count, count + 1);
                throw;
            }

            ++count;
            return true;
        }

        virtual bool insertFirst (const T& value)
        {
            return insert (0, value);
        }

        virtual bool append (const T& value)
        {
            return insert (count, value);
        }

        /** Inserts copies of other's elements at index, in order, with one shift of the tail. */
        virtual bool insertArray (int32 index, const Array& other)
        {
            assert (index >= 0 && index <= count);

            if (&other == this)
            {
                const Array copy (other);
                return Array::insertArray (index, copy);
            }

            const int32 numNew = other.count;
            growToHold (int64 (count) + numNew);
            relocate (index + numNew, index, count - index);
            zeroFill (index, index + numNew);

            try
            {
                copyConstruct (index, other.elements(), numNew);
            }
            catch (...)
            {
                // copyConstruct left the gap empty: close it again.
                relocate (index, index + numNew, count - index);
                zeroFill (count, count + numNew);
                throw;
            }

            count += numNew;
            return true;
        }

        /** Takes the element at index out, moving the following elements down. */
        virtual T remove (int32 index)
        {
            assertIsLive (index);

            T removed (std::move (elements()[index]));
            destroyElements (index, index + 1);
            relocate (index, index + 1, count - index - 1);
            --count;
            zeroFill (count, count + 1);
            return removed;
        }

        /** Removes first to last, last included when inclusive. */
        virtual void removeRange (int32 first, int32 last, bool inclusive)
        {
            const int32 end = inclusive ? last + 1 : last;
            assert (first >= 0 && first <= end && end <= count);

            destroyElements (first, end);
            relocate (first, end, count - end);
            const int32 newCount = count - (end - first);
            zeroFill (newCount, count);
            count = newCount;
        }

        /** Destroys the elements past n, or exposes empty values up to n. */
        virtual void resize (int32 n)
        {
            assert (n >= 0);

            if (n < count)
                destroyAndZero (n, count);

            growToHold (n);
            count = n;
        }

        virtual bool removeFirstOccurrence (const T& value)
        {
            const int32 index = indexOf (value);

            if (index < 0)
                return false;

            remove (index);
            return true;
        }

        virtual bool removeLastOccurrence (const T& value)
        {
            for (int32 index = count - 1; index >= 0; --index)
            {
                if (elementsEqual (elements()[index], value))
                {
                    remove (index);
                    return true;
                }
            }

            return false;
        }

        /** Removes every element equal to value; true when there was at least one. */
        virtual bool removeAllOccurrences (const T& value)
        {
            if (refersToElement (value))
            {
                // After the first removal the reference would see whatever moved into its slot.
                const T copy (value);
                return Array::removeAllOccurrences (copy);
            }

            bool removedAny = false;

            for (int32 index = indexOf (value); index >= 0; index = indexOf (value))
            {
                remove (index);
                removedAny = true;
            }

            return removedAny;
        }

        virtual T removeFirst()
        {
            assert (count > 0);
            return remove (0);
        }

        virtual T removeLast()
        {
            assert (count > 0);
            return remove (count - 1);
        }

        virtual bool add (const T& value)
        {
            return append (value);
        }

        virtual bool addIfAbsent (const T& value)
        {
            if (indexOf (value) >= 0)
                return false;

            return add (value);
        }

        /** Copies other's elements after the last one; false, and no change, when other is empty. */
        virtual bool appendArray (const Array& other)
        {
            const int32 numNew = other.count;

            if (numNew == 0)
                return false;

            growToHold (int64 (count) + numNew);

            // Read other's storage only after growing: other may be this array.
            copyConstruct (count, other.elements(), numNew);
            count += numNew;
            return true;
        }

        /** The element at from ends at to; the elements between shift one position toward from. */
        virtual void move (int32 from, int32 to)
        {
            assertIsLive (from);
            assertIsLive (to);

            if (from == to)
                return;

            T* data = elements();
            T moving (std::move (data[from]));

            if (to < from)
                for (int32 i = from; i > to; --i)
                    data[i] = std::move (data[i - 1]);
            else
                for (int32 i = from; i < to; ++i)
                    data[i] = std::move (data[i + 1]);

            data[to] = std::move (moving);
        }

        virtual void swap (int32 a, int32 b)
        {
            assertIsLive (a);
            assertIsLive (b);

            if (a == b)
                return;

            T* data = elements();
            T held (std::move (data[a]));
            data[a] = std::move (data[b]);
            data[b] = std::move (held);
        }

        virtual int32 countOccurrences (const T& value) const
        {
            int32 occurrences = 0;

            for (int32 i = 0; i < count; ++i)
                if (elementsEqual (elements()[i], value))
                    ++occurrences;

            return occurrences;
        }

        //==============================================================================
        T& operator[] (int32 index) noexcept                { assertIsLive (index); return elements()[index]; }
        const T& operator[] (int32 index) const noexcept    { assertIsLive (index); return elements()[index]; }
        T& getReference (int32 index) noexcept              { return (*this)[index]; }
        const T& getReference (int32 index) const noexcept  { return (*this)[index]; }

        int32 size() const noexcept                         { return count; }
        int32 getCount() const noexcept                     { return count; }
        bool isEmpty() const noexcept                       { return count == 0; }

        /** Number of element slots the storage holds (live ones and zeroed spares). */
        int64 getAllocated() const noexcept                 { return storage.getAllocated(); }

        /** The first position whose element equals value, or -1. */
        int32 indexOf (const T& value) const
        {
            for (int32 i = 0; i < count; ++i)
                if (elementsEqual (elements()[i], value))
                    return i;

            return -1;
        }

        /** Destroys every element but keeps the storage, growing it to hold at least minimumSize
            elements, so that refilling does not allocate. */
        void clear (int32 minimumSize)
        {
            destroyAndZero (0, count);
            count = 0;
            growToHold (minimumSize);
        }

        /** Exchanges contents and storage with other without copying an element. */
        void swapWith (Array& other) noexcept
        {
            storage.swapWith (other.storage);
            std::swap (count, other.count);
        }

        T* begin() noexcept                 { return elements(); }
        T* end() noexcept                   { return elements() + count; }
        const T* begin() const noexcept     { return elements(); }
        const T* end() const noexcept       { return elements() + count; }

    protected:
        //==============================================================================
        T* elements() noexcept              { return storage.getData(); }
        const T* elements() const noexcept  { return storage.getData(); }

        void* slot (int32 index) noexcept   { return static_cast<void*> (elements() + index); }

        static bool elementsEqual (const T& a, const T& b)
        {
            static_assert (requires (const T& x, const T& y) { { x == y } -> std::convertible_to<bool>; },
                           "Array<T> searches with T's operator==; give the element type one");
            return a == b;
        }

        /** Grows the storage to needed * 3 / 2 + 1 slots when it holds fewer than needed. */
        void growToHold (int64 needed)
        {
            if (storage.getAllocated() >= needed)
                return;

            // Counts are int32 and the growth arithmetic must stay within it.
            assert (needed * 3 <= std::numeric_limits<int32>::max());
            storage.setAllocated (needed * 3 / 2 + 1);
        }

        void destroyElements (int32 first, int32 end) noexcept
        {
            if constexpr (! std::is_trivially_destructible_v<T>)
                for (int32 i = first; i < end; ++i)
                    std::destroy_at (elements() + i);
        }

        void zeroFill (int32 first, int32 end) noexcept
        {
            if (end > first)
                std::memset (slot (first), 0, sizeof (T) * static_cast<std::size_t> (end - first));
        }

        void destroyAndZero (int32 first, int32 end) noexcept
        {
            destroyElements (first, end);
            zeroFill (first, end);
        }

        /** Copies numElements elements into the empty slots from first on. When a copy throws,
            the copies already made are destroyed and their slots zeroed before the exception
            goes on, so the slots are empty again and nothing leaks. */
        void copyConstruct (int32 first, const T* source, int32 numElements)
        {
            int32 made = 0;

            try
            {
                for (; made < numElements; ++made)
                    ::new (slot (first + made)) T (source[made]);
            }
            catch (...)
            {
                destroyAndZero (first, first + made);
                throw;
            }
        }

        /** Moves the bytes of numElements elements; the ranges may overlap. The source slots keep
            stale bytes that the caller overwrites or zero-fills. */
        void relocate (int32 destination, int32 source, int32 numElements) noexcept
        {
            if (numElements > 0)
                std::memmove (slot (destination), static_cast<const void*> (elements() + source),
                              sizeof (T) * static_cast<std::size_t> (numElements));
        }

        /** Whether value lives inside this array's storage. */
        bool refersToElement (const T& value) const noexcept
        {
            const auto address = reinterpret_cast<std::uintptr_t> (std::addressof (value));
            const auto first = reinterpret_cast<std::uintptr_t> (elements());
            return address >= first
                && address < first + static_cast<std::uintptr_t> (storage.getAllocated()) * sizeof (T);
        }

        void assertIsLive ([[maybe_unused]] int32 index) const noexcept
        {
            assert (index >= 0 && index < count);
        }

        HeapBlock<T, StandardAllocator> storage;
        int32 count = 0;
    };
}
