#pragma once

#include "framework/core/String.h"

namespace Vantor
{
    /** One part of a parameter's normalised range (0..1) with its own way of showing values as
        text. A GenericParameter divides its range into such slices and deletes them through this
        class, hence the virtual destructor.

        The virtual operations below are the whole interface of a slice, in this order. */
    template <typename T>
    class ParameterRangeSlice
    {
    public:
        virtual ~ParameterRangeSlice() = default;

        /** Whether both slices cover the same normalised span with the same unit range. */
        virtual bool operator== (const ParameterRangeSlice& other) const = 0;

        virtual bool operator!= (const ParameterRangeSlice& other) const
        {
            return ! operator== (other);
        }

        /** The unit value of a normalised value inside the slice, as text. */
        virtual String getText (T normalised) const = 0;

        /** As getText, followed by the unit. */
        virtual String getTextWithUnit (T normalised) const = 0;
    };
}
