/*
 * Holds an ordered list of parameter records and a map of named metadata entries, each with a
 * current value, a stored value and flags. Setters that take a name search for the record and do
 * nothing when it is unknown; those that take an index go straight to it. storeValues copies
 * current values over the stored ones, and revertToStoredValues goes the other way, passing the
 * values through the setters again on request. The list owns its parameter records, so copying a
 * component duplicates each of them.
 */
#include "framework/model/ParametricComponent.h"

namespace Vantor
{
    namespace
    {
        /** What the getters answer for a name that has no entry (callers only use names they added). */
        constinit const ParametricComponent::Metadata missingMetadata {};
    }

    ParametricComponent::ParametricComponent (int32 count, float defaultValue)
    {
        // A count of 3 creates "Parameter 0" to "Parameter 2"; zero or a negative count leaves the
        // list empty. Value and stored value start equal, so reverting at once changes nothing.
        for (int32 i = 0; i < count; ++i)
        {
            auto* parameter = ObjectAllocator::create<Parameter>();
            parameter->name = String ("Parameter ") + i;
            parameter->value = defaultValue;
            parameter->storedValue = defaultValue;
            parameter->unit = String::empty;
            parameters.add (parameter);
        }
    }

    ParametricComponent::ParametricComponent (const ParametricComponent& other)
    {
        copyParametersFrom (other);
        metadata = other.metadata;
    }

    ParametricComponent& ParametricComponent::operator= (const ParametricComponent& other)
    {
        // Without this test a self-assignment would delete, in clear(), the very records it is
        // about to copy.
        if (&other == this)
            return *this;

        parameters.clear(); // deletes every record; the storage stays for the copies
        copyParametersFrom (other);
        metadata = other.metadata;
        return *this;
    }

    ParametricComponent::~ParametricComponent() = default;

    void ParametricComponent::copyParametersFrom (const ParametricComponent& other)
    {
        // Appends to whatever the list holds, so it must be empty beforehand. Each record is a new
        // object because the list deletes its contents; sharing the pointers would delete them
        // twice.
        for (int32 i = 0; i < other.parameters.size(); ++i)
            parameters.add (ObjectAllocator::create<Parameter> (*other.parameters[i]));
    }

    //==================================================================================================
    void ParametricComponent::setParameterValue (const String& name, float value)
    {
        const int32 index = indexOfParameter (name);

        if (index >= 0)
            parameterAt (index).value = value;
    }

    void ParametricComponent::setParameterValue (int32 index, float value)
    {
        parameterAt (index).value = value;
    }

    void ParametricComponent::setParameterStoredValue (const String& name, float value)
    {
        const int32 index = indexOfParameter (name);

        if (index >= 0)
            parameterAt (index).storedValue = value;
    }

    void ParametricComponent::setParameterStoredValue (int32 index, float value)
    {
        parameterAt (index).storedValue = value;
    }

    void ParametricComponent::setParameterRange (const String& name, const ParameterRange& range)
    {
        const int32 index = indexOfParameter (name);

        if (index >= 0)
            parameterAt (index).range = range;
    }

    void ParametricComponent::setParameterRange (int32 index, const ParameterRange& range)
    {
        parameterAt (index).range = range;
    }

    void ParametricComponent::setParameterUnitValue (const String& name, float unitValue)
    {
        const int32 index = indexOfParameter (name);

        // Resolves the name, then leaves the conversion to the index overload so that it exists in
        // one place.
        if (index >= 0)
            setParameterUnitValue (index, unitValue);
    }

    void ParametricComponent::setParameterUnitValue (int32 index, float unitValue)
    {
        Parameter& parameter = parameterAt (index);
        // On a linear range of 0 to 10, a unit value of 2.5 is kept as 0.25, and 12 as 1. The
        // record is written directly, without setParameterValue, and the stored value stays as it
        // was.
        parameter.value = parameter.range.toNormalisedValue (unitValue);
    }

    void ParametricComponent::addParameterFlags (const String& name, int32 flags)
    {
        const int32 index = indexOfParameter (name);

        if (index >= 0)
            parameterAt (index).flags |= flags;
    }

    void ParametricComponent::addParameterFlags (int32 index, int32 flags)
    {
        // The OR keeps the bits already set: adding 2 and later 4 leaves 6.
        parameterAt (index).flags |= flags;
    }

    void ParametricComponent::setMetadataValue (const String& name, const Variant& value)
    {
        // The pointer leads into the map, so the entry is changed in place. An unknown name gives
        // null and is ignored; no entry is created for it.
        if (Metadata* entry = findMetadata (name))
            entry->value = value;
    }

    void ParametricComponent::setMetadataStoredValue (const String& name, const Variant& value)
    {
        if (Metadata* entry = findMetadata (name))
            entry->storedValue = value;
    }

    void ParametricComponent::addMetadataFlags (const String& name, int32 flags)
    {
        if (Metadata* entry = findMetadata (name))
            entry->flags |= flags;
    }

    void ParametricComponent::revertToStoredValues (bool notify)
    {
        // All parameters and metadata are restored before the first setter is called below, so a
        // setter that looks at other values finds them reverted already.
        for (int32 i = 0; i < parameters.size(); ++i)
            parameterAt (i).value = parameterAt (i).storedValue;

        for (auto& entry : metadata)
            entry.value.value = entry.value.storedValue;

        if (! notify)
            return;

        // The values are in place by now, and these calls hand them to the setters once more,
        // parameters before metadata. Each value is read just before its own call, so a change
        // made during an earlier call is what gets passed on.
        for (int32 i = 0; i < parameters.size(); ++i)
            setParameterValue (i, parameterAt (i).value);

        for (auto& entry : metadata)
        {
            // A copy: the setter may replace the very value it is handed (nulls never compare equal).
            const Variant value (entry.value.value);
            setMetadataValue (entry.key, value);
        }
    }

    void ParametricComponent::storeValues()
    {
        // Makes the present state the one that revertToStoredValues returns to; the earlier stored
        // values are lost.
        for (int32 i = 0; i < parameters.size(); ++i)
            parameterAt (i).storedValue = parameterAt (i).value;

        for (auto& entry : metadata)
            entry.value.storedValue = entry.value.value;
    }

    //==================================================================================================
    int32 ParametricComponent::indexOfParameter (const String& name) const
    {
        // A linear search in which the first match wins, so of two records with the same name the
        // later one can be reached by index only.
        for (int32 i = 0; i < parameters.size(); ++i)
            if (parameters[i]->name == name)
                return i;

        return -1;
    }

    const ParametricComponent::Metadata& ParametricComponent::getMetadata (const String& name) const
    {
        const Metadata* entry = findMetadata (name);
        // A missing name is answered with one shared constant record, which lets the method return
        // a reference without adding an entry to the map.
        return entry != nullptr ? *entry : missingMetadata;
    }

    const Variant& ParametricComponent::getMetadataValue (const String& name) const
    {
        const Metadata* entry = findMetadata (name);
        // Both branches name objects that outlive the call, so the returned reference never refers
        // to a temporary.
        return entry != nullptr ? entry->value : Variant::null;
    }

    ParametricComponent::Metadata* ParametricComponent::findMetadata (const String& name) noexcept
    {
        // The map's keys must not be null; a null name matches nothing anyway.
        if (name.isNull())
            return nullptr;

        MetadataMap::Entry* entry = metadata.getEntry (name);
        return entry != nullptr ? &entry->value : nullptr;
    }

    // Read-only twin of the lookup above, with the same null rule; the const getters use it.
    const ParametricComponent::Metadata* ParametricComponent::findMetadata (const String& name) const noexcept
    {
        if (name.isNull())
            return nullptr;

        const MetadataMap::Entry* entry = metadata.getEntry (name);
        return entry != nullptr ? &entry->value : nullptr;
    }

    void ParametricComponent::insertParameter (int32 index, const String& name, float defaultValue, const ParameterRange& range)
    {
        const int32 count = parameters.size();

        // This replaces the record at index and does not shift the others: with three records,
        // index 1 replaces the second and index 3 is ignored. In an empty list the index is not
        // looked at, and the record becomes the first one. Testing before the allocation means an
        // ignored call has nothing to release.
        if (count > 0 && index >= count)
            return;

        auto* parameter = ObjectAllocator::create<Parameter>();
        parameter->name = name;
        parameter->value = defaultValue;
        parameter->storedValue = defaultValue;
        parameter->range = range;
        parameter->unit = String::empty;

        if (count == 0)
            parameters.add (parameter);
        else
            parameters.set (index, parameter); // deletes the record it replaces
    }

    void ParametricComponent::addMetadata (const String& name, const Variant& value)
    {
        if (name.isNull())
            return;

        // The value goes in twice, as current and as stored, so a revert returns to it. An
        // existing entry of that name is replaced as a whole, and its flags go back to 0.
        metadata.set (name, Metadata { name, value, value, 0 });
    }
}
