#pragma once

#include "framework/core/Types.h"

namespace Vantor
{
    /** An order over values of T, handed to the sorting operations of the containers. */
    template <typename T>
    class AbstractComparator
    {
    public:
        virtual ~AbstractComparator() = default;

        /** Negative when a comes before b, 0 when neither comes first, positive when a comes after b. */
        virtual int32 compare (const T& a, const T& b) const = 0;

        virtual bool equals (const T& a, const T& b) const = 0;
    };
}
