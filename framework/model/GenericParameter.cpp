/*
 * Converts a parameter's normalised value to unit values and text, and typed text back, by finding
 * the responsible slice and letting it do the mapping. Outgoing conversions go through
 * sliceForNormalised, which also moves stray values into the slice it picks; typed numbers go
 * through sliceForUnitValue, which only accepts a slice that contains them. The current value is
 * stored as given and converted anew on each read. The lookups depend on the slices having been
 * added in ascending order.
 */
#include "framework/model/GenericParameter.h"

#include "framework/model/ParameterTextMapping.h"

#include <cmath>

namespace Vantor
{
    // The initial value is a normalised one, not a unit value: with a linear range of 0 to 200,
    // 0.5 starts the parameter at 100.
    template <typename T>
    GenericParameter<T>::GenericParameter (const String& parameterName, T initialValue, const ParameterRange& range,
                                           const String& unitText, const String& format)
        : name (parameterName),
          value (initialValue),
          defaultValue (initialValue),
          unit (unitText)
    {
        // Created with ObjectAllocator because the array that takes ownership is declared with the
        // same allocator.
        addSlice (ObjectAllocator::create<NumericParameterRangeSlice<T>> (0.0f, 1.0f, true, range, unitText, format));
    }

    template <typename T>
    GenericParameter<T>::GenericParameter (const String& parameterName, T initialValue, const String& unitText)
        : name (parameterName),
          value (initialValue),
          defaultValue (initialValue),
          unit (unitText)
    {
    }

    //==============================================================================================
    template <typename T>
    T GenericParameter<T>::getUnitValue() const
    {
        // Calls the virtual conversion, so a derived class that overrides normalisedToUnitValue
        // changes this result as well.
        return normalisedToUnitValue (value);
    }

    template <typename T>
    String GenericParameter<T>::getText() const
    {
        return normalisedToText (value);
    }

    template <typename T>
    String GenericParameter<T>::getSliceTextWithUnit (int32 sliceIndex) const
    {
        if (sliceIndex < 0 || sliceIndex >= slices.size())
            return String::empty;

        // The value is passed on as it is, without the move to a slice's end that
        // sliceForNormalised makes, even when this slice does not contain it.
        return slices[sliceIndex]->getTextWithUnit (value);
    }

    template <typename T>
    bool GenericParameter<T>::textToUnitValue (const String& text, T& out) const
    {
        float typed = 0.0f;

        if (! ParameterTextMapping::parseTypedValue (text, unit, typed))
            return false;

        // A number outside the slices is refused here, not moved to an end: with a range of 0 to
        // 100, "150" fails, while textToNormalisedValue turns it into 1.
        if (sliceForUnitValue (typed) == nullptr)
            return false;

        // Written only after both checks have passed, which keeps out untouched on failure. The
        // number was parsed as a float, so a double parameter gains no extra precision.
        out = (T) typed;
        return true;
    }

    template <typename T>
    bool GenericParameter<T>::textToNormalisedValue (const String& text, T& out) const
    {
        float typed = 0.0f;

        if (! ParameterTextMapping::parseTypedValue (text, unit, typed))
            return false;

        if (const auto* slice = sliceForUnitValue (typed))
        {
            out = slice->unitToNormalisedValue (typed);
            return true;
        }

        // Must precede the end checks below, where getSlice (0) would be null without slices.
        if (slices.isEmpty())
            return false;

        // Looks only at the first slice's minimum and, further down, the last slice's maximum,
        // which relies on ascending order. For a range of 20 to 20000, "5" gives 0 and "30000"
        // gives 1. The comparisons are strict, so a number equal to an excluded end falls through
        // to the final false.
        if (typed < getSlice (0)->getUnitRange().minimum)
        {
            out = (T) 0;
            return true;
        }

        if (typed > getSlice (slices.size() - 1)->getUnitRange().maximum)
        {
            out = (T) 1;
            return true;
        }

        // An excluded end or a gap between slices: no normalised value stands for this number.
        return false;
    }

    template <typename T>
    String GenericParameter<T>::getTextWithUnit() const
    {
        return normalisedToTextWithUnit (value);
    }

    template <typename T>
    void GenericParameter<T>::setValue (T newValue)
    {
        // Stored without a range check, so getValue returns exactly this; values outside the
        // slices are dealt with when they are converted.
        value = newValue;
    }

    template <typename T>
    T GenericParameter<T>::normalisedToUnitValue (T normalised) const
    {
        T inside = normalised;
        const auto* slice = sliceForNormalised (normalised, inside);
        // The slice receives inside, not the original argument: for one slice over 0..1, an input
        // of -0.2 is mapped as 0.
        return slice != nullptr ? slice->normalisedToUnitValue (inside) : (T) 0;
    }

    template <typename T>
    String GenericParameter<T>::normalisedToText (T normalised) const
    {
        T inside = normalised;
        const auto* slice = sliceForNormalised (normalised, inside);
        return slice != nullptr ? slice->getText (inside) : String::empty;
    }

    template <typename T>
    String GenericParameter<T>::normalisedToTextWithUnit (T normalised) const
    {
        T inside = normalised;
        const auto* slice = sliceForNormalised (normalised, inside);
        return slice != nullptr ? slice->getTextWithUnit (inside) : String::empty;
    }

    //==============================================================================================
    template <typename T>
    void GenericParameter<T>::addSlice (NumericParameterRangeSlice<T>* slice)
    {
        // A null slice is ignored, which lets the lookups use each stored pointer unchecked.
        // Slices are appended without sorting.
        if (slice != nullptr)
            slices.add (slice);
    }

    template <typename T>
    const NumericParameterRangeSlice<T>* GenericParameter<T>::getSlice (int32 index) const noexcept
    {
        if (index < 0 || index >= slices.size())
            return nullptr;

        // The downcast holds because addSlice is the only way in and accepts numeric slices only.
        return static_cast<const NumericParameterRangeSlice<T>*> (slices[index]);
    }

    template <typename T>
    const NumericParameterRangeSlice<T>* GenericParameter<T>::sliceForNormalised (T normalised, T& inside) const noexcept
    {
        const int32 numSlices = slices.size();

        // Leaves inside untouched, and guarantees below that getSlice (0) and nearest are not
        // null.
        if (numSlices == 0)
            return nullptr;

        for (int32 i = 0; i < numSlices; ++i)
        {
            const auto* slice = getSlice (i);

            if (slice->containsNormalisedValue (normalised))
            {
                inside = normalised;
                return slice;
            }
        }

        // NaN has to be caught before the distance search: its comparisons are all false, so it
        // would get distance 0 from the first slice and be passed on still as NaN.
        if (std::isnan (normalised))
        {
            inside = (T) getSlice (0)->getNormalisedStart();
            return getSlice (0);
        }

        // No slice holds it: the nearest one, the earlier on a tie, at its nearest end.
        const NumericParameterRangeSlice<T>* nearest = nullptr;
        T nearestDistance = (T) 0;

        for (int32 i = 0; i < numSlices; ++i)
        {
            const auto* slice = getSlice (i);
            const T start = (T) slice->getNormalisedStart();
            const T end = (T) slice->getNormalisedEnd();
            // The distance is 0 for a value sitting on an end that its slice excludes; that slice
            // is then chosen and the value stays at the end.
            const T distance = normalised < start ? start - normalised : (normalised > end ? normalised - end : (T) 0);

            // The strict comparison keeps the earlier slice on a tie: with slices 0..0.25 and
            // 0.75..1, 0.5 is 0.25 away from both, so the first is taken and inside becomes 0.25.
            if (nearest == nullptr || distance < nearestDistance)
            {
                nearest = slice;
                nearestDistance = distance;
            }
        }

        const T start = (T) nearest->getNormalisedStart();
        const T end = (T) nearest->getNormalisedEnd();
        inside = normalised < start ? start : (normalised > end ? end : normalised);
        return nearest;
    }

    template <typename T>
    const NumericParameterRangeSlice<T>* GenericParameter<T>::sliceForUnitValue (float unitValue) const noexcept
    {
        // Where unit ranges overlap, the slice added first wins, so typed text resolves to the
        // lower normalised position.
        for (int32 i = 0; i < slices.size(); ++i)
            if (getSlice (i)->containsUnitValue (unitValue))
                return getSlice (i);

        return nullptr;
    }

    // The member templates are defined in this source file, so these instantiations supply the
    // code for the header's extern declarations. Another value type needs a line in both places.
    template class GenericParameter<float>;
    template class GenericParameter<double>;
}
