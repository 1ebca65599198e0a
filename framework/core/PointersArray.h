#pragma once

#include "framework/core/Array.h"

namespace Vantor
{
    /** An array of pointers that does not own what they point to: clearing, resetting and removing
        drop or null the pointers and never delete. Equality is pointer identity.

        Adds two operations to the array's virtual interface: a move that can fill a null gap
        instead of shifting everything, and setting the count directly (new positions hold null),
        as bucket tables and listener lists need. */
    template <typename T>
    class PointersArray : public Array<T*>
    {
    public:
        using Array<T*>::Array;

        /** Moves the pointer at from to to. With useGap, the first null pointer found searching
            from to back toward from absorbs the shift: only the pointers between it and to move,
            the others stay put, and position from becomes null. Without useGap, or when there is
            no null pointer in that range, this is move (from, to). */
        virtual void moveUsingGap (int32 from, int32 to, bool useGap)
        {
            this->assertIsLive (from);
            this->assertIsLive (to);

            if (useGap && from != to)
            {
                T** data = this->elements();
                T* const moving = data[from];

                if (to > from)
                {
                    for (int32 gap = to; gap > from; --gap)
                    {
                        if (data[gap] == nullptr)
                        {
                            this->relocate (gap, gap + 1, to - gap);
                            data[to] = moving;
                            data[from] = nullptr;
                            return;
                        }
                    }
                }
                else
                {
                    for (int32 gap = to; gap < from; ++gap)
                    {
                        if (data[gap] == nullptr)
                        {
                            this->relocate (to + 1, to, gap - to);
                            data[to] = moving;
                            data[from] = nullptr;
                            return;
                        }
                    }
                }
            }

            this->move (from, to);
        }

        /** Sets the count to n: positions past the old count hold null, pointers past n are
            dropped (never deleted). */
        virtual void setCount (int32 n)
        {
            assert (n >= 0);
            n = n < 0 ? 0 : n;  // also shows the optimiser that the zero-fill below is sane
            this->growToHold (n);

            if (n < this->count)
                this->zeroFill (n, this->count);

            this->count = n;
        }
    };
}
