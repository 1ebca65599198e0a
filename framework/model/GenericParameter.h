#pragma once

#include "framework/core/Allocators.h"
#include "framework/core/OwnedPointersArray.h"
#include "framework/core/String.h"
#include "framework/core/Types.h"
#include "framework/model/NumericParameterRangeSlice.h"
#include "framework/model/ParameterRange.h"
#include "framework/model/ParameterRangeSlice.h"

namespace Vantor
{
    /** A parameter as the editor shows it: a normalised value (0..1, the form in which every host
        parameter travels) with conversions to its unit value, to text, and from typed text back.

        The normalised range is divided into slices in ascending order; each maps its part of 0..1
        onto a unit range with a curve. Lookups take the first slice that contains the value.

        A normalised value that no slice contains (below 0, above 1, a gap between slices, an end a
        slice leaves out) is shown through the nearest slice at its nearest end, and NaN through
        the first slice at its start, so a stray host value shows an end value, never garbage.

        Not copyable: the parameter owns its slices. */
    template <typename T>
    class GenericParameter
    {
    public:
        /** value and default value := value; one numeric slice over the whole range 0..1, end
            included, with the given unit range, unit and printf format. */
        GenericParameter (const String& name, T value, const ParameterRange& range, const String& unit,
                          const String& format);

        /** Deletes every slice. */
        virtual ~GenericParameter() = default;

        //==============================================================================================
        // Virtual operations, in the order of the virtual table.

        /** normalisedToUnitValue of the current value. */
        virtual T getUnitValue() const;

        /** normalisedToText of the current value. */
        virtual String getText() const;

        /** The current value through the slice at that index, with unit; empty text for an index
            outside the slices. */
        virtual String getSliceTextWithUnit (int32 sliceIndex) const;

        /** Reads typed text as a unit value (see ParameterTextMapping::prepareTypedText; the
            parameter's unit may follow the number). True with out := the number when a slice's
            unit range contains it; false, out untouched, for text that is not a number or a number
            no slice contains. */
        virtual bool textToUnitValue (const String& text, T& out) const;

        /** Reads typed text as a unit value and gives its normalised value: through the inverse
            curve of the first slice whose unit range contains it, else 0 when it lies below the
            first slice's min and 1 when above the last slice's max (a typed value beyond the range
            moves the control to its end). False, out untouched, for text that is not a number and
            for a number in no slice that is neither below nor above the whole range (an excluded
            end or a gap between slices): there is no value to give it. */
        virtual bool textToNormalisedValue (const String& text, T& out) const;

        /** normalisedToTextWithUnit of the current value. */
        virtual String getTextWithUnit() const;

        virtual void setValue (T newValue);

        /** The unit value of a normalised value through the slice that contains it. */
        virtual T normalisedToUnitValue (T normalised) const;

        /** The text of the slice that contains the value. */
        virtual String normalisedToText (T normalised) const;

        /** The text with unit of the slice that contains the value. */
        virtual String normalisedToTextWithUnit (T normalised) const;

        //==============================================================================================
        const String& getName() const noexcept  { return name; }
        T getValue() const noexcept             { return value; }
        T getDefaultValue() const noexcept      { return defaultValue; }
        const String& getUnit() const noexcept  { return unit; }

        /** Appends a slice, which the parameter owns from then on. Slices go in ascending
            normalised order; the caller keeps them so. */
        void addSlice (NumericParameterRangeSlice<T>* slice);

        int32 getNumSlices() const noexcept { return slices.size(); }

        /** The slice at that index, or null outside the slices. */
        const NumericParameterRangeSlice<T>* getSlice (int32 index) const noexcept;

    protected:
        /** No slice yet: for parameters that lay out their own slices with addSlice. Until they
            do, unit values read as 0, texts are empty and no typed text is taken. */
        GenericParameter (const String& name, T value, const String& unit);

    private:
        String name;
        T value;
        T defaultValue;
        String unit;

        // Base pointers, deleted through the slices' virtual destructor. Only addSlice fills it,
        // and only with numeric slices, which the lookups rely on.
        OwnedPointersArray<ParameterRangeSlice<T>, ObjectAllocator> slices { 16 };

        /** The slice for a normalised value (see the class comment) and the value moved into it;
            null only without slices. */
        const NumericParameterRangeSlice<T>* sliceForNormalised (T normalised, T& inside) const noexcept;

        /** The first slice whose unit range contains the value, or null. */
        const NumericParameterRangeSlice<T>* sliceForUnitValue (float unitValue) const noexcept;
    };

    extern template class GenericParameter<float>;
    extern template class GenericParameter<double>;
}
