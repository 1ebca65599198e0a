/*
 * Implements a preset on top of the parameter and metadata container: change tracking, read-only
 * protection, copying and the JSON form. The value setters compare first and set the modified mark
 * only on a real difference, then let the base class do the write. The stored-value operations
 * check the read-only mark instead. Reading works differently from editing: fromVariant writes the
 * records directly, passing by the setters, and clears the modified mark at the end. Copies carry
 * both current and stored values, so a copy can still be reverted.
 */
#include "framework/model/Program.h"

#include <cmath>
#include <limits>

namespace Vantor
{
    namespace
    {
        /** Whether a new float value counts as a change: a NaN on either side always does. */
        bool differs (float current, float candidate) noexcept
        {
            // Zeros of either sign compare equal, so replacing 0.0 by -0.0 is no change.
            return ! (current == candidate);
        }

        /** A JSON number as a float. A double beyond the float range becomes an infinity, as IEEE
            rounding gives; the cast itself would be undefined for such values. */
        float toFloat (const Variant& number) noexcept
        {
            // Large integers round to the nearest float: 16777217 becomes 16777216.
            if (number.isInt())
                return static_cast<float> (number.getInt());

            const double real = number.getDouble();
            constexpr double largest = static_cast<double> (std::numeric_limits<float>::max());

            // 1e39, for example, ends here as infinity. A NaN fails both range tests and passes
            // through the last cast as a NaN.
            if (real > largest)
                return std::numeric_limits<float>::infinity();

            if (real < -largest)
                return -std::numeric_limits<float>::infinity();

            return static_cast<float> (real);
        }

        // A null text is written as a JSON null rather than as a string. For "Model" and "Bank"
        // fromVariant then keeps what the reading program already has, since it takes these from
        // strings only.
        Variant stringOrNull (const String& text)
        {
            return text.isNull() ? Variant() : Variant (text);
        }

        const char* const rootNotAnObject = "JSON root is not an Object.";
        const char* const nameNotValid = "Program Name not valid.";
        const char* const parametersNotValid = "Parameters array not valid.";
        const char* const metadataNotValid = "Metadata object not valid.";
    }

    Program::Program (const String& programName, int32 count, const String& programModel)
        : ParametricComponent (count, 0.5f), model (programModel), name (programName)
    {
    }

    Program::Program (const Program& other)
        : ParametricComponent (other)
    {
        // The attributes are copied by hand because std::atomic has no copy constructor, which
        // rules out a defaulted one here.
        copyAttributesFrom (other);
    }

    Program::Program (const String& newName, const Program& source)
        : Program (source)
    {
        readOnly = false;
        unsaved = false;
        copyable = true;
        name = newName;
        // The source's current values become the new preset's stored state: a parameter at 0.7
        // with 0.5 stored arrives as 0.7 and 0.7, so a later revert keeps the edit that was saved.
        ParametricComponent::storeValues();
        modified = false;
    }

    Program::Program (const String& newName, const Program& source, const String& bankName, int32 bankVersion)
        : Program (newName, source)
    {
        bank = bankName;
        version = bankVersion;
    }

    Program& Program::operator= (const Program& other)
    {
        // Self-assignment must do nothing at all; copyAttributesFrom would otherwise clear the
        // modified mark of a program that still has unsaved edits.
        if (&other != this)
        {
            ParametricComponent::operator= (other);
            copyAttributesFrom (other);
        }

        return *this;
    }

    Program::~Program() = default;

    void Program::copyAttributesFrom (const Program& other)
    {
        model = other.model;
        name = other.name;
        modified = false;
        readOnly = other.readOnly;
        unsaved = other.unsaved;
        copyable = other.copyable;
        bank = other.bank;
        version = other.version;
    }

    //==================================================================================================
    void Program::setParameterValue (const String& parameterName, float value)
    {
        const int32 index = indexOfParameter (parameterName);

        // The index test comes first because getParameterValue does not check its argument, and an
        // unknown name gives -1.
        if (index >= 0 && differs (getParameterValue (index), value))
        {
            ParametricComponent::setParameterValue (index, value);
            modified = true;
        }
    }

    void Program::setParameterValue (int32 index, float value)
    {
        if (differs (getParameterValue (index), value))
        {
            // The qualified call is needed: an unqualified one would dispatch back to this
            // override and recurse.
            ParametricComponent::setParameterValue (index, value);
            modified = true;
        }
    }

    void Program::setParameterStoredValue (const String& parameterName, float value)
    {
        // The modified mark stays as it is, because it follows the current values and not the
        // stored ones.
        if (! readOnly)
            ParametricComponent::setParameterStoredValue (parameterName, value);
    }

    void Program::setParameterStoredValue (int32 index, float value)
    {
        if (! readOnly)
            ParametricComponent::setParameterStoredValue (index, value);
    }

    void Program::setMetadataValue (const String& entryName, const Variant& value)
    {
        const Metadata* entry = findMetadata (entryName);

        // An unknown name must not mark the program modified, so the entry is looked up before the
        // base setter is called.
        if (entry != nullptr && entry->value != value)
        {
            ParametricComponent::setMetadataValue (entryName, value);
            modified = true;
        }
    }

    void Program::setMetadataStoredValue (const String& entryName, const Variant& value)
    {
        if (! readOnly)
            ParametricComponent::setMetadataStoredValue (entryName, value);
    }

    void Program::revertToStoredValues (bool notify)
    {
        ParametricComponent::revertToStoredValues (notify);
        // Cleared after the base call, not before: with notify the base sends each value through
        // the virtual setters again, and a NaN parameter or a null metadata value counts as
        // different there and would set the mark.
        modified = false;
    }

    void Program::storeValues()
    {
        // Leaving early also keeps the modified mark, so an edited read-only program goes on
        // reporting its edits.
        if (readOnly)
            return;

        ParametricComponent::storeValues();
        modified = false;
    }

    //==================================================================================================
    void Program::setName (const String& newName)
    {
        if (! readOnly)
            name = newName;
    }

    void Program::setBank (const String& bankName, int32 bankVersion)
    {
        bank = bankName;
        version = bankVersion;
    }

    void Program::copyValuesFrom (const ParametricComponent& source)
    {
        // Only current values are taken over; the stored ones stay, so revertToStoredValues undoes
        // the copy. If the source holds a name twice, with 0.2 and then 0.8, both go to this
        // program's first match, which ends at 0.8.
        for (int32 i = 0; i < source.getNumParameters(); ++i)
        {
            const Parameter& parameter = source.getParameterRecord (i);

            if (indexOfParameter (parameter.name) >= 0)
                setParameterValue (parameter.name, parameter.value);
        }

        for (const auto& entry : source.getMetadataMap())
            if (findMetadata (entry.key) != nullptr)
                setMetadataValue (entry.key, entry.value.value);
    }

    //==================================================================================================
    void Program::toVariant (Variant& object) const
    {
        // The caller hands an object; anything else would be read as one.
        if (! object.isObject())
            object = Variant (Variant::Type::Object);

        auto& members = object.getObjectReference();

        members.setValue ("Model", stringOrNull (model));
        members.setValue ("Name", stringOrNull (name));

        Variant attributes (Variant::Type::Object);
        auto& attributeMembers = attributes.getObjectReference();
        attributeMembers.setValue ("Read Only", Variant (readOnly));
        attributeMembers.setValue ("Copyable", Variant (copyable));
        attributeMembers.setValue ("Bank", stringOrNull (bank));
        // Written as an int because fromVariant accepts nothing else for it and would read a
        // double back as 0.
        attributeMembers.setValue ("Version", Variant (static_cast<int> (version)));
        members.setValue ("Attributes", attributes);

        Variant parameterArray (Variant::Type::Array);
        auto& elements = parameterArray.getArrayReference();

        for (int32 i = 0; i < getNumParameters(); ++i)
        {
            const Parameter& parameter = getParameterRecord (i);

            // A bit test, so other flags on the parameter do not matter.
            if ((parameter.flags & ParameterFlags::NotWrittenToProgram) != 0)
                continue;

            // One object per parameter, inside an array, keeps index order and lets two parameters
            // share a name. Widening float to double is exact, so toFloat gives back the same
            // float from this value.
            Variant element (Variant::Type::Object);
            element.getObjectReference().setValue (parameter.name, Variant (static_cast<double> (parameter.value)));
            elements.add (element);
        }

        members.setValue ("Parameters", parameterArray);

        if (getMetadataMap().isEmpty())
            return;

        Variant metadataObject (Variant::Type::Object);
        auto& metadataMembers = metadataObject.getObjectReference();

        for (const auto& entry : getMetadataMap())
            if ((entry.value.flags & ParameterFlags::NotWrittenToProgram) == 0)
                metadataMembers.setValue (entry.key, entry.value.value);

        members.setValue ("Metadata", metadataObject);
    }

    Result Program::fromVariant (const Variant& value, ProgramReadListener* listener)
    {
        if (! value.isObject())
            return Result::failure (rootNotAnObject);

        const auto& members = value.getObjectReference();
        const Variant& nameValue = members.getValue ("Name");

        // Both checks up to here come before the first write, so a text that fails them leaves the
        // program untouched.
        if (! nameValue.isString())
            return Result::failure (nameNotValid);

        const Variant& modelValue = members.getValue ("Model");

        if (modelValue.isString())
            model = modelValue.getString();

        const Variant& attributes = members.getValue ("Attributes");

        if (attributes.isObject())
        {
            const auto& attributeMembers = attributes.getObjectReference();
            const Variant& readOnlyValue = attributeMembers.getValue ("Read Only");
            const Variant& copyableValue = attributeMembers.getValue ("Copyable");
            const Variant& bankValue = attributeMembers.getValue ("Bank");
            const Variant& versionValue = attributeMembers.getValue ("Version");

            // This may make the program read only in the middle of reading, which is one reason
            // the values further down are not written through the setters.
            readOnly = readOnlyValue.isBool() ? readOnlyValue.getBool() : false;
            copyable = copyableValue.isBool() ? copyableValue.getBool() : true;

            if (bankValue.isString())
                bank = bankValue.getString();

            version = versionValue.isInt() ? versionValue.getInt() : 0;
        }

        const Variant& parameterArray = members.getValue ("Parameters");

        if (! parameterArray.isArray())
            return Result::failure (parametersNotValid);

        // The name was checked at the top but is taken only now, so a missing parameter array
        // leaves the old name standing beside the new model and attributes.
        name = nameValue.getString();

        for (const Variant& element : parameterArray.getArrayReference())
        {
            // The empty test protects the access to member 0 just below.
            if (! element.isObject() || element.getObjectReference().isEmpty())
                continue;

            const NamedVariant& first = element.getObjectReference()[0];

            if (! first.value.isNumber())
                continue;

            const float number = toFloat (first.value);
            const int32 index = indexOfParameter (first.name);

            if (index >= 0)
            {
                // Written straight into the record: the stored-value setter would refuse on a
                // read-only program, and the value setter would mark it modified. An element {
                // "A": 1 } sets both value and storedValue of parameter "A" to 1.0.
                Parameter& parameter = parameterAt (index);
                parameter.value = number;
                parameter.storedValue = number;
            }
            else if (listener != nullptr)
            {
                // Only the name and the two values come from the text; range, unit and flags are
                // the record's defaults. The listener is called in mid-read, before later elements
                // and the metadata have been applied.
                Parameter read;
                read.name = first.name;
                read.value = number;
                read.storedValue = number;
                listener->unmatchedParameter (*this, read);
            }
        }

        const Variant& metadataObject = members.getValue ("Metadata");

        if (metadataObject.isObject())
        {
            // The walk follows the text's members and not the map, so the text's order decides the
            // order of listener calls.
            for (const NamedVariant& member : metadataObject.getObjectReference())
            {
                if (Metadata* entry = findMetadata (member.name))
                {
                    entry->value = member.value;
                    entry->storedValue = member.value;
                }
                else if (listener != nullptr)
                {
                    const Metadata read { member.name, member.value, member.value, 0 };
                    listener->unmatchedMetadata (*this, read);
                }
            }
        }
        else if (! metadataObject.isNull())
        {
            // An array, string or number in this place is an error, and the modified mark then
            // keeps its earlier state although parameters have changed.
            return Result::failure (metadataNotValid);
        }

        // Coming last, this also clears a mark that a listener caused by calling setters on the
        // program.
        modified = false;
        return Result::success();
    }
}
