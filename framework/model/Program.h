#pragma once

#include "framework/core/Result.h"
#include "framework/core/String.h"
#include "framework/core/Types.h"
#include "framework/core/Variant.h"
#include "framework/model/ParametricComponent.h"

#include <atomic>

namespace Vantor
{
    class Program;

    /** Told by Program::fromVariant about what the text holds but the program does not. The
        records are temporaries holding the name and value read; they live for the call only. */
    class ProgramReadListener
    {
    public:
        virtual ~ProgramReadListener() = default;

        /** A "Parameters" element whose name no parameter of the program has. */
        virtual void unmatchedParameter (Program& program, const ParametricComponent::Parameter& read) = 0;

        /** A "Metadata" member whose name the program's map does not hold. */
        virtual void unmatchedMetadata (Program& program, const ParametricComponent::Metadata& read) = 0;
    };

    /** One preset: a ParametricComponent with a name, the model it belongs to, a few attributes and
        a JSON form. The JSON form is the plug-in state, the copied preset and each element of a
        bank file's "Programs" array, so its member names, order and number text are a file format.

        Marks: modified (values changed since the last store, revert, copy or read), unsaved (came
        from a restored plug-in state and is in no bank file yet; never touched by reading), read
        only (factory programs: renaming, storing and the stored-value setters are refused; the
        value setters and reading still work), copyable (the editor may copy it to its clipboard).

        Values are carried exactly as given or read, without clamping: a program is data. The unit
        that receives a program sanitises each value (ProgrammableComponent). */
    class Program : public ParametricComponent
    {
    public:
        /** count placeholder parameters with value and stored value 0.5; not modified, not read
            only, not unsaved, copyable, null bank, version 0. */
        Program (const String& name, int32 count, const String& model);

        /** Everything copied (parameters, metadata, model, name, the read-only, unsaved and
            copyable marks, bank, version); the copy is not modified. */
        Program (const Program& other);

        /** The copy, then: not read only, not unsaved, copyable, the new name, every stored value
            := its current value, not modified. Used when a preset is saved under a new name. */
        Program (const String& newName, const Program& source);

        /** As the previous one, then bank and version set (a restored state becoming a program of
            a bank). */
        Program (const String& newName, const Program& source, const String& bankName, int32 version);

        /** As the copy constructor: everything taken, not modified. */
        Program& operator= (const Program& other);

        ~Program() override;

        //==============================================================================================
        // Overrides. A value setter changes the value and marks the program modified only when the
        // new value differs (a NaN on either side counts as different; metadata compare with
        // Variant inequality, under which two nulls differ); it works on a read-only program too.

        void setParameterValue (const String& name, float value) override;
        void setParameterValue (int32 index, float value) override;

        /** Nothing when read only. */
        void setParameterStoredValue (const String& name, float value) override;
        void setParameterStoredValue (int32 index, float value) override;

        void setMetadataValue (const String& name, const Variant& value) override;

        /** Nothing when read only. */
        void setMetadataStoredValue (const String& name, const Variant& value) override;

        /** The base operation, then not modified (also when read only). */
        void revertToStoredValues (bool notify) override;

        /** Nothing at all when read only; else the base operation, then not modified. */
        void storeValues() override;

        //==============================================================================================
        /** Renames unless read only. */
        void setName (const String& newName);

        /** Sets both, also when read only. */
        void setBank (const String& bankName, int32 bankVersion);

        void setReadOnly (bool shouldBeReadOnly) noexcept   { readOnly = shouldBeReadOnly; }
        void setUnsaved (bool shouldBeUnsaved) noexcept     { unsaved = shouldBeUnsaved; }
        void setModified() noexcept                         { modified = true; }

        const String& getName() const noexcept      { return name; }
        const String& getModel() const noexcept     { return model; }
        bool isModified() const noexcept            { return modified; }
        bool isReadOnly() const noexcept            { return readOnly; }
        bool isUnsaved() const noexcept             { return unsaved; }
        bool isCopyable() const noexcept            { return copyable; }
        const String& getBank() const noexcept      { return bank; }
        int32 getVersion() const noexcept           { return version; }

        /** For every parameter of the source (index order) whose name this program has, the
            by-name setParameterValue; then for every metadata entry of the source (its iteration
            order) whose name this program holds, setMetadataValue; both through the virtual table.
            The program becomes modified exactly when some value differed. */
        void copyValuesFrom (const ParametricComponent& source);

        /** Fills an object Variant (normally empty) with the program form, each member set by name:
              "Model"       the model (null when the model is null)
              "Name"        the name
              "Attributes"  { "Read Only", "Copyable", "Bank" (null when null), "Version" }
              "Parameters"  [ { name : current value as a double }, ... ] in index order, leaving
                            out parameters flagged ParameterFlags::NotWrittenToProgram
              "Metadata"    { name : current value, ... } in the map's iteration order, leaving out
                            flagged entries; written only when the map holds an entry (then also
                            when every entry is flagged, as an empty object).
            The modified and unsaved marks are not written. */
        void toVariant (Variant& object) const;

        /** Reads the program form. Failures are Result (false, message, 0) with these messages:
              "JSON root is not an Object."      nothing changed
              "Program Name not valid."          nothing changed ("Name" missing or not a string)
              "Parameters array not valid."      "Model" and "Attributes" already taken
              "Metadata object not valid."       name and parameters already taken
            "Model" is taken when it is a string. "Attributes", when an object, sets Read Only (a
            bool, else false), Copyable (a bool, else true), Bank (when a string, else unchanged)
            and Version (an int, else 0: a double is not taken); without it those stay. Each
            "Parameters" element is used when it is an object whose first member's value is a
            number: the parameter of that name (first exact match) takes it, as a float, as value
            and stored value (also when read only; the modified mark is not touched); other
            elements are skipped and names the program lacks go to the listener. "Metadata" (absent
            or null: nothing) sets value and stored value of each entry the map holds; other names
            go to the listener. On success the program is not modified. Parameters and metadata
            the text does not mention keep their values. */
        Result fromVariant (const Variant& value, ProgramReadListener* listener = nullptr);

    private:
        void copyAttributesFrom (const Program& other);

        String model;
        String name;
        // Written by the parameter thread and, for a crossfaded unit's copies, by the audio
        // thread (each on other parameters of the same program): a mark both may set.
        std::atomic<bool> modified { false };
        bool readOnly = false;
        bool unsaved = false;
        bool copyable = true;
        String bank;
        int32 version = 0;
    };
}
