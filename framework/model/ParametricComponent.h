#pragma once

#include "framework/core/Array.h"
#include "framework/core/HashMap.h"
#include "framework/core/OwnedPointersSet.h"
#include "framework/core/String.h"
#include "framework/core/Types.h"
#include "framework/core/Variant.h"
#include "framework/model/ParameterFlags.h"
#include "framework/model/ParameterRange.h"

namespace Vantor
{
    /** A container of named parameters and named metadata: the ground of the preset model.

        A parameter is a float normalised to 0..1 with the ParameterRange that maps it to a unit
        value; metadata are named Variants (a cabinet choice, an impulse-response path, a lock
        switch). Every value exists twice, current and stored, so that the component can go back to
        its last stored state.

        Parameters are addressed by position (their index) and by name, metadata by name only; names
        compare exactly (String equality: a null name equals nothing). By-name parameter operations
        act on the first match in index order and do nothing when no parameter has the name. Index
        arguments must lie in 0..count - 1 (not checked). Metadata operations assume the entry
        exists: a missing name is ignored by the setters and answered with an empty record (null
        values, flags 0) by the getters.

        Walks over the metadata (store, revert, copy, JSON writing, applying a program) follow the
        map's iteration order, which is part of the saved form.

        No value is clamped or checked here: a program read from a file holds whatever the file
        said. ProgrammableComponent sanitises values where they enter a processing unit. */
    class ParametricComponent
    {
    public:
        /** One parameter. The two integers are 1 and 2 in every record the system creates and are
            read nowhere; they are carried and copied as plain fields. */
        struct Parameter
        {
            String name;
            float value = 0.0f;
            float storedValue = 0.0f;
            ParameterRange range;
            int32 firstInteger = 1;
            int32 secondInteger = 2;
            String unit;
            Array<String> valueTexts;
            int32 flags = 0;
        };

        /** One metadata entry. */
        struct Metadata
        {
            String name;
            Variant value;
            Variant storedValue;
            int32 flags = 0;
        };

        using MetadataMap = HashMap<String, Metadata>;

        /** count placeholders "Parameter 0" .. "Parameter count-1", each with value and stored
            value defaultValue, the default range, an empty unit, no value texts and flags 0; no
            metadata. */
        ParametricComponent (int32 count, float defaultValue);

        /** Every parameter record copied in order; the metadata map assigned from the source's
            (see operator=), so it iterates in the source's order. */
        ParametricComponent (const ParametricComponent& other);

        /** Replaces every parameter by a copy of the source's, then the metadata map's content by
            the source's entries (own bucket count kept, the source's load settings taken, entries
            inserted in the source's iteration order). */
        ParametricComponent& operator= (const ParametricComponent& other);

        virtual ~ParametricComponent();

        //==============================================================================================
        // Virtual operations, in the order of the virtual table. Program overrides both forms of
        // setParameterValue and setParameterStoredValue, setMetadataValue, setMetadataStoredValue,
        // revertToStoredValues and storeValues.

        virtual void setParameterValue (const String& name, float value);
        virtual void setParameterValue (int32 index, float value);
        virtual void setParameterStoredValue (const String& name, float value);
        virtual void setParameterStoredValue (int32 index, float value);
        virtual void setParameterRange (const String& name, const ParameterRange& range);
        virtual void setParameterRange (int32 index, const ParameterRange& range);

        /** Finds the index and calls the index form through the virtual table. */
        virtual void setParameterUnitValue (const String& name, float unitValue);

        /** value := the range's normalised form of the unit value (ParameterRange::toNormalisedValue). */
        virtual void setParameterUnitValue (int32 index, float unitValue);

        virtual void addParameterFlags (const String& name, int32 flags);
        virtual void addParameterFlags (int32 index, int32 flags);
        virtual void setMetadataValue (const String& name, const Variant& value);
        virtual void setMetadataStoredValue (const String& name, const Variant& value);
        virtual void addMetadataFlags (const String& name, int32 flags);

        /** Every value back to its stored value. With notify, every parameter (index order) and
            then every metadata entry (iteration order) is set again to its value through the
            virtual setters, so that a derived class sees each value. */
        virtual void revertToStoredValues (bool notify);

        /** Every stored value := its current value, parameters first, then metadata. */
        virtual void storeValues();

        //==============================================================================================
        int32 getNumParameters() const noexcept               { return parameters.size(); }
        const Parameter& getParameterRecord (int32 index) const noexcept { return *parameters[index]; }

        /** The first parameter whose name equals name exactly, or -1. */
        int32 indexOfParameter (const String& name) const;

        float getParameterValue (int32 index) const noexcept          { return parameters[index]->value; }
        float getParameterStoredValue (int32 index) const noexcept    { return parameters[index]->storedValue; }

        /** The entry of that name; an empty record (null name and values, flags 0) when there is none. */
        const Metadata& getMetadata (const String& name) const;

        /** The current value of that entry; Variant::null when there is none. */
        const Variant& getMetadataValue (const String& name) const;

        const MetadataMap& getMetadataMap() const noexcept { return metadata; }

        /** Replaces the parameter at index by a new record {name, value = stored value =
            defaultValue, range, integers 1 and 2, empty unit, no value texts, flags 0}; the other
            parameters keep their positions. Nothing happens when the component has parameters and
            index >= count (a parameter is never appended this way); a component without
            parameters receives the record as its only one. */
        void insertParameter (int32 index, const String& name, float defaultValue, const ParameterRange& range);

        /** Puts {name, value = stored value = value, flags 0} into the map: a new entry, or a full
            replacement of an existing one (its flags become 0 too). */
        void addMetadata (const String& name, const Variant& value);

    protected:
        Parameter& parameterAt (int32 index) noexcept   { return *parameters[index]; }

        /** The entry of that name, or null. */
        Metadata* findMetadata (const String& name) noexcept;
        const Metadata* findMetadata (const String& name) const noexcept;

        MetadataMap& getMutableMetadataMap() noexcept   { return metadata; }

    private:
        void copyParametersFrom (const ParametricComponent& other);

        static constexpr int32 initialParameterStorage = 16;
        static constexpr int32 metadataCapacity = 16;
        static constexpr float metadataLoadFactor = 0.75f;

        OwnedPointersSet<Parameter, ObjectAllocator> parameters { initialParameterStorage };
        MetadataMap metadata { metadataCapacity, metadataLoadFactor };
    };
}
