/*
 * Keeps a unit's parameters and metadata in two parallel programs and passes changes on to the
 * unit through virtual hooks. The current program supplies values, while flags, ranges and
 * defaults are read from the default program, so both must hold the same parameters at the same
 * indices. Single changes run through setParameter or setMetadata, which check the lock, ask the
 * unit, store, call the hook and then tell the listeners. Whole programs either take that path
 * entry by entry or are copied in one go and pushed out by applyAllParameters, which asks and
 * tells no one but the unit.
 */
#include "framework/model/ProgrammableComponent.h"

#include <cmath>

namespace Vantor
{
    namespace
    {
        const char* const defaultProgramName = "Default";

        /** A NaN on either side counts as different. */
        bool differs (float current, float candidate) noexcept
        {
            return ! (current == candidate);
        }

        /** Into 0..1; a NaN passes through for the caller to replace. Infinities clamp. */
        float clampToUnitInterval (float value) noexcept
        {
            // Both comparisons are false for a NaN, so it falls through to the last return. 1.7
            // gives 1, minus infinity gives 0 and 0.3 stays 0.3.
            if (value < 0.0f)
                return 0.0f;

            if (value > 1.0f)
                return 1.0f;

            return value;
        }
    }

    ProgrammableComponent::ProgrammableComponent (const String& componentName, int32 parameterCount)
        : name (componentName),
          currentProgram (defaultProgramName, parameterCount, componentName),
          defaultProgram (defaultProgramName, parameterCount, componentName)
    {
    }

    ProgrammableComponent::~ProgrammableComponent() = default;

    float ProgrammableComponent::sanitiseParameterValue (int32 index, float value) const noexcept
    {
        if (! std::isnan (value))
            return clampToUnitInterval (value);

        // The stored default is itself unchecked, so it is tested too: for a NaN input, a stored
        // 0.4 gives 0.4, a stored 1.5 gives 1 and a stored NaN gives 0.
        const float fallback = defaultProgram.getParameterStoredValue (index);
        return std::isnan (fallback) ? 0.0f : clampToUnitInterval (fallback);
    }

    //==================================================================================================
    bool ProgrammableComponent::setParameter (int32 index, float value)
    {
        // A NaN from a host or an editor says nothing about the wanted setting: refusing it keeps
        // the user's value (programs read from files are made safe before they get here).
        if (std::isnan (value) || (getParameterFlags (index) & ParameterFlags::Locked) != 0)
            return false;

        // NaN is already ruled out, so this only clamps: 1.2 becomes 1, and acceptParameterValue,
        // the hooks and the listeners see 1.
        const float safe = sanitiseParameterValue (index, value);

        if (! acceptParameterValue (index, safe))
            return false;

        // Runs before the write, so an override can still read the old value with getParameter;
        // parameterChanged runs after it and finds the new one there.
        parameterAboutToChange (index, safe);
        currentProgram.setParameterValue (index, safe); // marks modified only when it differs
        parameterChanged (index, safe);

        for (int32 i = 0; i < listeners.size(); ++i)
            listeners[i]->parameterValueChanged (*this, index, safe);

        return true;
    }

    bool ProgrammableComponent::setParameterUnitValue (int32 index, float unitValue)
    {
        // The converted value needs no check here, since setParameter clamps it or refuses a NaN.
        // Both calls are virtual, so a unit's own range or setter applies.
        return setParameter (index, getParameterRange (index).toNormalisedValue (unitValue));
    }

    bool ProgrammableComponent::setParameterDefault (int32 index, float value)
    {
        // A NaN keeps the default that is there (sanitising falls back to it).
        const float safe = sanitiseParameterValue (index, value);

        // Nothing has been written yet, so a refusal leaves both programs as they were.
        if (! acceptParameterValue (index, safe))
            return false;

        currentProgram.setParameterStoredValue (index, safe); // each refused when read only
        defaultProgram.setParameterStoredValue (index, safe);

        // setProgram reads a source's values, not its stored values, so the default program needs
        // both to agree when it is loaded.
        defaultProgram.setParameterValue (index, safe); // changes and marks modified only when it differs

        parameterDefaultChanged (index, safe);
        return true;
    }

    void ProgrammableComponent::addParameterFlags (int32 index, int32 flags)
    {
        // Lock tests and getParameterFlags read the default program; the current one is kept alike
        // so that the definitions do not drift apart.
        currentProgram.addParameterFlags (index, flags);
        defaultProgram.addParameterFlags (index, flags);
    }

    Result ProgrammableComponent::setMetadata (const String& entryName, const Variant& value)
    {
        if ((getMetadataFlags (entryName) & ParameterFlags::Locked) != 0)
            return Result::failure ("Metadata locked");

        // The unit's verdict is returned unchanged, so the caller receives the unit's own failure
        // message.
        Result verdict = validateMetadata (entryName, value);

        if (verdict.ok)
        {
            // Stored before the hook, so an override of metadataChanged that calls getMetadata
            // already finds the new value.
            currentProgram.setMetadataValue (entryName, value);
            metadataChanged (entryName, value);

            for (int32 i = 0; i < listeners.size(); ++i)
                listeners[i]->metadataValueChanged (*this, entryName, value);
        }

        return verdict;
    }

    void ProgrammableComponent::addMetadataFlags (const String& entryName, int32 flags)
    {
        currentProgram.addMetadataFlags (entryName, flags);
        defaultProgram.addMetadataFlags (entryName, flags);
    }

    const ParametricComponent::Parameter& ProgrammableComponent::getParameterDefinition (int32 index) const
    {
        return defaultProgram.getParameterRecord (index);
    }

    float ProgrammableComponent::getParameterDefault (int32 index) const
    {
        return defaultProgram.getParameterStoredValue (index);
    }

    float ProgrammableComponent::getParameter (int32 index) const
    {
        return currentProgram.getParameterValue (index);
    }

    float ProgrammableComponent::getParameterUnitValue (int32 index) const
    {
        // With a range of 20 to 220 and a curve result of 0.25, this gives 20 + 200 x 0.25 = 70.
        return getParameterRange (index).toUnitValue (getParameter (index));
    }

    int32 ProgrammableComponent::getParameterFlags (int32 index) const
    {
        return defaultProgram.getParameterRecord (index).flags;
    }

    ParameterRange ProgrammableComponent::getParameterRange (int32 index) const
    {
        return defaultProgram.getParameterRecord (index).range;
    }

    const ParametricComponent::MetadataMap& ProgrammableComponent::getMetadataMap() const
    {
        return currentProgram.getMetadataMap();
    }

    const Variant& ProgrammableComponent::getMetadata (const String& entryName) const
    {
        return currentProgram.getMetadataValue (entryName);
    }

    int32 ProgrammableComponent::getMetadataFlags (const String& entryName) const
    {
        return defaultProgram.getMetadata (entryName).flags;
    }

    void ProgrammableComponent::storeCurrentProgramAsDefault()
    {
        // Unless read only: stored := current, not modified.
        currentProgram.storeValues();

        // Matching by position relies on insertParameter having put each parameter at the same
        // index in both programs.
        for (int32 i = 0; i < defaultProgram.getNumParameters(); ++i)
            defaultProgram.setParameterStoredValue (i, currentProgram.getParameterValue (i)); // by position

        for (const auto& entry : currentProgram.getMetadataMap())
            defaultProgram.setMetadataStoredValue (entry.key, entry.value.value);

        // Must follow the two loops: reverting copies stored values into the values, so doing it
        // earlier would bring back the old defaults. The hook comes last and sees the finished
        // state.
        defaultProgram.revertToStoredValues (true);
        defaultProgramStored();
    }

    void ProgrammableComponent::applyAllParameters()
    {
        for (int32 i = 0; i < currentProgram.getNumParameters(); ++i)
        {
            // A held 1.3 is written back as 1 and the unit is given 1. Neither the lock nor
            // acceptParameterValue is asked, so locked parameters are pushed too.
            const float value = currentProgram.getParameterValue (i);
            const float safe = sanitiseParameterValue (i, value);

            // What the program holds must be what the unit was given.
            if (differs (value, safe))
                currentProgram.setParameterValue (i, safe);

            parameterChanged (i, safe);
        }

        // Passed on as held, without asking validateMetadata.
        for (const auto& entry : currentProgram.getMetadataMap())
            metadataChanged (entry.key, entry.value.value);
    }

    void ProgrammableComponent::loadDefaultProgram()
    {
        // Takes the path without notification, so locks do not hold values back and listeners hear
        // nothing.
        setProgram (defaultProgram, false);
    }

    void ProgrammableComponent::setProgram (const Program& source, bool notify)
    {
        if (! notify)
        {
            // All values are copied before the first hook runs, so a parameterChanged override
            // that reads other parameters sees the complete new program.
            currentProgram.copyValuesFrom (source);
            applyAllParameters();
            return;
        }

        // Matched by name because the source may order its parameters differently: one at 4 there
        // and 1 here is set at index 1. Hooks run after each single change, so an override may
        // still see old values of parameters that come later.
        for (int32 i = 0; i < source.getNumParameters(); ++i)
        {
            const ParametricComponent::Parameter& parameter = source.getParameterRecord (i);
            const int32 index = currentProgram.indexOfParameter (parameter.name);

            // Made safe first because setParameter refuses a NaN, which would leave the old value
            // standing; this way the parameter takes its default.
            if (index >= 0)
                setParameter (index, sanitiseParameterValue (index, parameter.value));
        }

        // Names the current program lacks are passed over, so a source cannot bring in new
        // entries.
        for (const auto& entry : source.getMetadataMap())
            if (currentProgram.getMetadataMap().contains (entry.key))
                setMetadata (entry.key, entry.value.value);
    }

    void ProgrammableComponent::setParameterRange (int32 index, const ParameterRange& range)
    {
        // Only parameterRangeChanged runs, not parameterChanged, so a unit that keeps a converted
        // value must convert it again in that hook.
        currentProgram.setParameterRange (index, range);
        defaultProgram.setParameterRange (index, range);
        parameterRangeChanged (index, range);
    }

    void ProgrammableComponent::insertParameter (int32 index, const String& parameterName, float defaultValue, const ParameterRange& range)
    {
        // Same index in both programs, which the rest of the class depends on. No hook runs, so
        // the unit is not given the default value until something such as applyAllParameters
        // pushes it.
        currentProgram.insertParameter (index, parameterName, defaultValue, range);
        defaultProgram.insertParameter (index, parameterName, defaultValue, range);
    }

    void ProgrammableComponent::addMetadata (const String& entryName, const Variant& value)
    {
        currentProgram.addMetadata (entryName, value);
        defaultProgram.addMetadata (entryName, value);
    }

    //==================================================================================================
    bool ProgrammableComponent::acceptParameterValue (int32, float)                     { return true; }
    Result ProgrammableComponent::validateMetadata (const String&, const Variant&)      { return Result::success(); }
    void ProgrammableComponent::parameterAboutToChange (int32, float)                   {}
    void ProgrammableComponent::parameterChanged (int32, float)                         {}
    void ProgrammableComponent::parameterDefaultChanged (int32, float)                  {}
    void ProgrammableComponent::parameterRangeChanged (int32, const ParameterRange&)    {}
    void ProgrammableComponent::defaultProgramStored()                                  {}
    void ProgrammableComponent::metadataChanged (const String&, const Variant&)         {}

    //==================================================================================================
    Result ProgrammableComponent::checkMetadata (const String& entryName, const Variant& value)
    {
        // The lock is not consulted, so setMetadata can still fail with "Metadata locked" after a
        // success here.
        return validateMetadata (entryName, value);
    }

    void ProgrammableComponent::addParameterChangeListener (ParameterChangeListener* listener)
    {
        // Keeping null and duplicates out lets the notification loops call each pointer unchecked
        // and tell each listener once per change.
        if (listener != nullptr && listeners.indexOf (listener) < 0)
            listeners.add (listener);
    }

    void ProgrammableComponent::removeParameterChangeListener (ParameterChangeListener* listener)
    {
        // The list holds plain pointers, so a listener must be removed before it is destroyed.
        listeners.removeAllOccurrences (listener);
    }
}
