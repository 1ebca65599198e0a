#pragma once

#include "framework/core/Array.h"

#include <algorithm>

namespace Vantor
{
    /** An Array that never holds two equal values: an ordered sequence without duplicates, not a
        sorted or hashed structure. Membership is a linear search with T's operator==, so a value
        that equals nothing (a null String) can be held several times.

        Only the operations that bring values in are changed; add and addIfAbsent refuse duplicates
        too, because they reach append through the virtual table. Callers that hold the set as an
        Array& get the same refusals. */
    template <typename T>
    class Set : public Array<T>
    {
        using Base = Array<T>;

    public:
        using Base::Base;

        Set() noexcept = default;

        /** Replaces the element at index; false, and no change, when value equals any element,
            the one at index included. */
        bool set (int32 index, const T& value) override
        {
            if (this->indexOf (value) >= 0)
                return false;

            return Base::set (index, value);
        }

        /** False, and no change, for a value equal to a held one. */
        bool insert (int32 index, const T& value) override
        {
            if (this->indexOf (value) >= 0)
                return false;

            return Base::insert (index, value);
        }

        bool insertFirst (const T& value) override
        {
            if (this->indexOf (value) >= 0)
                return false;

            return this->insert (0, value);
        }

        bool append (const T& value) override
        {
            if (this->indexOf (value) >= 0)
                return false;

            return this->insert (this->count, value);
        }

        /** Offers element i of other at index + i, in order; true only when every one was taken.
            A refused element does not shift the following ones, so the accepted ones need not be
            contiguous. When refusals would leave index + i past the end, the element is appended
            instead: inserting past the end would write outside the live elements. */
        bool insertArray (int32 index, const Array<T>& other) override
        {
            if (&other == this)
            {
                // Accepted elements would grow other while it is walked.
                const Array<T> snapshot (other);
                return insertArray (index, snapshot);
            }

            bool insertedAll = true;

            for (int32 i = 0; i < other.size(); ++i)
                if (! this->insert (std::min (index + i, this->count), other[i]))
                    insertedAll = false;

            return insertedAll;
        }

        /** add for each of other's elements, in order; true only when every one was added (so
            true for an empty other). */
        bool appendArray (const Array<T>& other) override
        {
            if (&other == this)
            {
                const Array<T> snapshot (other);
                return appendArray (snapshot);
            }

            bool addedAll = true;

            for (int32 i = 0; i < other.size(); ++i)
                if (! this->add (other[i]))
                    addedAll = false;

            return addedAll;
        }
    };

    /** A set of pointers that does not own what they point to; duplicates are the same pointer. */
    template <typename T>
    class PointersSet : public Set<T*>
    {
    public:
        using Set<T*>::Set;

        PointersSet() noexcept = default;
    };
}
