#pragma once

#include "framework/core/Array.h"
#include "framework/core/Relocatable.h"
#include "framework/core/String.h"

#include <utility>

namespace Vantor
{
    class Variant;
    class NamedVariant;

    // A Variant is a type tag and one word of payload (a number or an owning pointer), and a
    // NamedVariant a String and a Variant: both may be moved by their bytes, and all-zero bytes
    // are the null value.
    template <> struct IsRelocatable<Variant> : std::true_type {};
    template <> struct IsRelocatable<NamedVariant> : std::true_type {};

    /** Lookup by member name for the member list of an object value. Members keep the order in
        which they were added; names compare byte for byte and the setter keeps them unique. */
    template <>
    class ArrayOperations<NamedVariant>
    {
    public:
        /** True when a member has this name; a null name never matches. */
        bool contains (const String& name) const;

        /** The first member of that name, or Variant::null when there is none. */
        const Variant& getValue (const String& name) const;

        /** Replaces the value of the member of that name in place, or appends a new member. */
        void setValue (const String& name, const Variant& value);

        /** As above, taking value's tree over instead of copying it; value is null after. */
        void setValue (const String& name, Variant&& value);

    private:
        int32 indexOfName (const String& name) const;
        const Array<NamedVariant>& members() const;
        Array<NamedVariant>& members();
    };

    /** The framework's tagged value and the in-memory form of all JSON: null, bool, int, double,
        string, object (ordered named members) or array.

        A Variant owns its payload outright: copying copies the whole tree below it (only String
        text is shared, by reference count) and destroying it destroys the tree. Moving hands the
        tree over without copying and leaves the source null. Accessors do not
        check the type; callers test it first. */
    class Variant
    {
    public:
        enum class Type : int32
        {
            Null = 0,
            Bool = 1,
            Int = 2,
            Double = 3,
            String = 4,
            Object = 5,
            Array = 6
        };

        /** The shared null value that lookups of missing members return. Never modified. */
        static const Variant null;

        constexpr Variant() noexcept {}
        Variant (bool value) noexcept;
        Variant (int value) noexcept;
        Variant (double value) noexcept;
        Variant (const char* text);
        Variant (const String& text);
        Variant (const Array<NamedVariant>& members);

        /** An empty value of the given type: false, 0, 0.0, a null String, an object without
            members or storage, or an array without elements and 16 element slots. */
        explicit Variant (Type emptyOfType);

        Variant (const Variant& other);
        Variant (Variant&& other) noexcept;
        ~Variant();

        Variant& operator= (const Variant& other);
        Variant& operator= (Variant&& other) noexcept;
        Variant& operator= (bool value);
        Variant& operator= (int value);
        Variant& operator= (double value);
        Variant& operator= (String text);
        Variant& operator= (const Array<NamedVariant>& members);
        Variant& operator= (const Array<Variant>& elements);

        // Keeps literals and other narrow types from picking the bool overloads.
        Variant& operator= (const char* text) { return *this = String (text); }

        Type getType() const noexcept { return type; }

        bool isNull() const noexcept { return type == Type::Null; }
        bool isBool() const noexcept { return type == Type::Bool; }
        bool isInt() const noexcept { return type == Type::Int; }
        bool isDouble() const noexcept { return type == Type::Double; }
        bool isNumber() const noexcept { return type == Type::Int || type == Type::Double; }
        bool isString() const noexcept { return type == Type::String; }
        bool isObject() const noexcept { return type == Type::Object; }
        bool isArray() const noexcept { return type == Type::Array; }

        bool getBool() const noexcept { return payload.boolean; }
        int32 getInt() const noexcept { return payload.integer; }
        double getDouble() const noexcept { return payload.real; }
        String getString() const { return *payload.string; }
        Array<NamedVariant> getObject() const;

        Array<NamedVariant>& getObjectReference() noexcept { return *payload.object; }
        const Array<NamedVariant>& getObjectReference() const noexcept { return *payload.object; }
        Array<Variant>& getArrayReference() noexcept { return *payload.array; }
        const Array<Variant>& getArrayReference() const noexcept { return *payload.array; }

        /** Null values are unequal, even to each other; doubles compare as IEEE numbers; objects
            compare member by member in order; arrays element by element. */
        bool operator== (const Variant& other) const;
        bool operator!= (const Variant& other) const { return ! operator== (other); }

    private:
        void copyPayloadFrom (const Variant& other);
        void releasePayload() noexcept;
        void becomeEmpty (Type newType);

        Type type = Type::Null;

        union Payload
        {
            bool boolean;
            int32 integer;
            double real;
            String* string;
            Array<NamedVariant>* object;
            Array<Variant>* array;
        };

        Payload payload { .real = 0.0 };
    };

    /** A member of an object value: its name and its value. */
    class NamedVariant
    {
    public:
        NamedVariant() = default;
        NamedVariant (const String& memberName, const Variant& memberValue) : name (memberName), value (memberValue) {}

        NamedVariant (const String& memberName, Variant&& memberValue) : name (memberName), value (std::move (memberValue)) {}

        NamedVariant (const NamedVariant&) = default;
        NamedVariant& operator= (const NamedVariant&) = default;
        NamedVariant (NamedVariant&&) noexcept = default;
        NamedVariant& operator= (NamedVariant&&) noexcept = default;

        /** Both names present and equal by bytes, and the values equal. */
        bool operator== (const NamedVariant& other) const { return name == other.name && value == other.value; }

        Variant& getValue() noexcept { return value; }
        const Variant& getValue() const noexcept { return value; }

        String name;
        Variant value;
    };
}
