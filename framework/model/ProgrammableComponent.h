#pragma once

#include "framework/core/PointersArray.h"
#include "framework/core/Result.h"
#include "framework/core/String.h"
#include "framework/core/Types.h"
#include "framework/core/Variant.h"
#include "framework/model/ParameterRange.h"
#include "framework/model/ParametricComponent.h"
#include "framework/model/Program.h"

namespace Vantor
{
    /** The parameter face of every processing unit: named normalised parameters, metadata and
        programs, and the hooks through which the unit learns of changes.

        Two Programs: the current one holds the values in force, the default one the definitions
        (ranges, flags, records) and the default values; both are built with the same parameters
        and definitions are always written into both. Values are read from and written to the
        current program, definitions and defaults come from the default program, and the
        parameter count is the default program's.

        Every parameter value that reaches the unit is a finite number within 0..1. Values come
        from hosts, editors and program files that may carry anything (an out-of-range number, an
        infinity, a NaN), and units index tables and size delay lines from them, so they are made
        safe here, at the one door every value passes (setParameter, setParameterDefault and
        applyAllParameters, which setProgram and loadDefaultProgram end in), instead of in every
        unit: a value below 0 (-inf included) becomes 0, above 1 (+inf included) becomes 1, and a
        NaN becomes the parameter's default (the default program's stored value, itself made safe
        the same way, 0 when it is NaN too). The hooks, the listeners and the current program all
        see the safe value.

        Calls from one operation to another go through the virtual table, so a unit's overrides
        take part. No operation takes a lock. Changes arrive on the thread that changes parameters;
        the one caller on the audio thread is a crossfader setting its standby copy, which is why
        setParameter allocates nothing. */
    class ProgrammableComponent
    {
    public:
        /** Told of every accepted change. The units of this system register none. */
        class ParameterChangeListener
        {
        public:
            virtual ~ParameterChangeListener() = default;
            virtual void parameterValueChanged (ProgrammableComponent& component, int32 index, float value) = 0;
            virtual void metadataValueChanged (ProgrammableComponent& component, const String& name, const Variant& value) = 0;
        };

        /** Both programs are Program ("Default", parameterCount, name): placeholders "Parameter i"
            with value 0.5 and the default range. The unit's constructor then defines each index
            with insertParameter. */
        ProgrammableComponent (const String& name, int32 parameterCount);

        ProgrammableComponent (const ProgrammableComponent&) = delete;
        ProgrammableComponent& operator= (const ProgrammableComponent&) = delete;

        virtual ~ProgrammableComponent();

        //==============================================================================================
        // Virtual operations, in the order of the virtual table.

        /** Refused (false, nothing happens) for a NaN, when the parameter is ParameterFlags::Locked in the
            default program, or when acceptParameterValue refuses the (clamped) value. Otherwise: parameterAboutToChange;
            the current program's value becomes the value (marked modified only when it differs);
            parameterChanged, also for an equal value; every listener in order; true. */
        virtual bool setParameter (int32 index, float value);

        /** Converts with the default program's range (ParameterRange::toNormalisedValue) and
            returns setParameter of the result. */
        virtual bool setParameterUnitValue (int32 index, float unitValue);

        /** false when acceptParameterValue refuses. Otherwise the stored value of both programs
            becomes the value (each unless read only), the default program's value too (marking it
            modified when it differs), then parameterDefaultChanged; true. The current value is not
            touched and the lock is not consulted. */
        virtual bool setParameterDefault (int32 index, float value);

        /** ORs the flags into the parameter of both programs. */
        virtual void addParameterFlags (int32 index, int32 flags);

        /** "Metadata locked" (code 0) when the entry is ParameterFlags::Locked in the default program. Otherwise
            the verdict of validateMetadata; only when it is a success is the current program's
            value set (marked modified when it differs), metadataChanged run and the listeners told. */
        virtual Result setMetadata (const String& name, const Variant& value);

        /** ORs the flags into the entry of both programs. */
        virtual void addMetadataFlags (const String& name, int32 flags);

        virtual const ParametricComponent::Parameter& getParameterDefinition (int32 index) const;
        /** The default program's stored value. */
        virtual float getParameterDefault (int32 index) const;
        /** The current program's value. */
        virtual float getParameter (int32 index) const;
        /** min + (max - min) x mapCurve (getParameter (index)) with the default program's range. */
        virtual float getParameterUnitValue (int32 index) const;
        virtual int32 getParameterFlags (int32 index) const;
        virtual ParameterRange getParameterRange (int32 index) const;
        /** The current program's map. */
        virtual const ParametricComponent::MetadataMap& getMetadataMap() const;
        /** The current program's value; Variant::null for a name it does not hold. */
        virtual const Variant& getMetadata (const String& name) const;
        /** The default program's flags of the entry; 0 for a name it does not hold. */
        virtual int32 getMetadataFlags (const String& name) const;

        /** The current values become the defaults: the current program stores its values (unless
            read only); the default program's stored values take the current values (parameters
            by position, metadata by name; unless read only), it reverts to them with notification
            and is no longer modified; then defaultProgramStored. */
        virtual void storeCurrentProgramAsDefault();

        /** parameterChanged (i, value) for every parameter of the current program in index order
            with its current value (made safe, and written back when that changed it), then
            metadataChanged for every entry of the current program in iteration order. No listener
            is told and nothing is refused: this pushes the whole current state into the unit. */
        virtual void applyAllParameters();

        /** setProgram (the default program, false). */
        virtual void loadDefaultProgram();

        /** Takes the values of the source whose names the current program has. With notify:
            setParameter for each such parameter (source index order; locked and refused values are
            skipped by setParameter), then setMetadata for each such entry (source iteration order;
            failures dropped). Without: the current program's copyValuesFrom (no hooks), then
            applyAllParameters. */
        virtual void setProgram (const Program& source, bool notify);

        /** Writes the range into both programs, then parameterRangeChanged. */
        virtual void setParameterRange (int32 index, const ParameterRange& range);

        /** ParametricComponent::insertParameter on the current, then on the default program. */
        virtual void insertParameter (int32 index, const String& name, float defaultValue, const ParameterRange& range);

        /** ParametricComponent::addMetadata on the current, then on the default program; no hook. */
        virtual void addMetadata (const String& name, const Variant& value);

        //==============================================================================================
        // Hooks the units override; these defaults accept everything and do nothing. Public, since
        // a crossfader asks the components of the units it owns.

        virtual bool acceptParameterValue (int32 index, float value);
        virtual Result validateMetadata (const String& name, const Variant& value);
        virtual void parameterAboutToChange (int32 index, float value);
        /** Where a unit takes a new value (every unit overrides it). */
        virtual void parameterChanged (int32 index, float value);
        virtual void parameterDefaultChanged (int32 index, float value);
        virtual void parameterRangeChanged (int32 index, const ParameterRange& range);
        virtual void defaultProgramStored();
        virtual void metadataChanged (const String& name, const Variant& value);

        //==============================================================================================
        /** The default program's parameter count. */
        int32 getNumParameters() const noexcept { return defaultProgram.getNumParameters(); }

        /** What validateMetadata answers; nothing changes. */
        Result checkMetadata (const String& name, const Variant& value);

        /** The unit's component name (also the model of both programs). */
        const String& getName() const noexcept { return name; }

        const Program& getCurrentProgram() const noexcept { return currentProgram; }
        const Program& getDefaultProgram() const noexcept { return defaultProgram; }

        /** Listeners are not owned; a listener already in the list is not added again. Adding may
            allocate: never from the audio thread. */
        void addParameterChangeListener (ParameterChangeListener* listener);
        void removeParameterChangeListener (ParameterChangeListener* listener);

        /** v made safe for parameter index: NaN gives the parameter's default (itself made safe,
            0 when NaN), else v clamped to 0..1. Allocates nothing. */
        float sanitiseParameterValue (int32 index, float value) const noexcept;

    private:
        String name;
        Program currentProgram;
        Program defaultProgram;
        PointersArray<ParameterChangeListener> listeners { 16 };
    };
}
