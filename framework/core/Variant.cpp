/*
 * Implements a tagged value that can hold a whole tree of named members and elements. The type
 * says which payload member is live; for String, Object and Array that is a heap pointer owned by
 * this value alone, and releasePayload() is where it is deleted. Copies allocate their own
 * payload, while moves hand the pointer over and leave the source Null. Assignments secure the new
 * content before releasing the old, since the source may lie inside the tree being replaced. The
 * name lookups at the top work on the member list of an Object.
 */
#include "framework/core/Variant.h"

namespace Vantor
{
    // constinit guarantees constant initialisation, so getValue() can return a reference to it
    // even while other static objects are still being constructed.
    constinit const Variant Variant::null;

    //==============================================================================
    int32 ArrayOperations<NamedVariant>::indexOfName (const String& name) const
    {
        // Linear search in which the first match wins. A null name matches nothing, because
        // String's operator== is false for null, so setValue() with a null name appends a member
        // every time.
        const auto& list = members();

        for (int32 i = 0; i < list.size(); ++i)
            if (list[i].name == name)
                return i;

        return -1;
    }

    const Array<NamedVariant>& ArrayOperations<NamedVariant>::members() const
    {
        // The downcast is valid only because this class serves as a base of Array<NamedVariant>;
        // an object of this type on its own must not reach it.
        return static_cast<const Array<NamedVariant>&> (*this);
    }

    Array<NamedVariant>& ArrayOperations<NamedVariant>::members()
    {
        return static_cast<Array<NamedVariant>&> (*this);
    }

    bool ArrayOperations<NamedVariant>::contains (const String& name) const
    {
        return indexOfName (name) >= 0;
    }

    const Variant& ArrayOperations<NamedVariant>::getValue (const String& name) const
    {
        const int32 index = indexOfName (name);
        // A missing name and a member that holds null look the same to the caller; contains()
        // tells them apart. The reference is into the list, so don't keep it across changes to the
        // list.
        return index >= 0 ? members()[index].value : Variant::null;
    }

    void ArrayOperations<NamedVariant>::setValue (const String& name, const Variant& value)
    {
        const int32 index = indexOfName (name);

        // An existing member keeps its place in the list; a new name goes to the end.
        if (index >= 0)
            members()[index].value = value;
        else
            members().add (NamedVariant (name, value));
    }

    void ArrayOperations<NamedVariant>::setValue (const String& name, Variant&& value)
    {
        const int32 index = indexOfName (name);

        if (index >= 0)
        {
            members()[index].value = std::move (value);
            return;
        }

        // Adding a member copies it: add a null one and move the value into its slot.
        members().add (NamedVariant (name, Variant()));
        members()[members().size() - 1].value = std::move (value);
    }

    //==============================================================================
    Variant::Variant (bool value) noexcept : type (Type::Bool) { payload.boolean = value; }
    Variant::Variant (int value) noexcept : type (Type::Int) { payload.integer = value; }
    Variant::Variant (double value) noexcept : type (Type::Double) { payload.real = value; }

    Variant::Variant (const char* text) : type (Type::String)
    {
        // A null pointer gives a value of type String around the null String, not a Null value.
        payload.string = new String (text);
    }

    Variant::Variant (const String& text) : type (Type::String)
    {
        payload.string = new String (text);
    }

    Variant::Variant (const Array<NamedVariant>& members) : type (Type::Object)
    {
        payload.object = new Array<NamedVariant> (members);
    }

    Variant::Variant (Type emptyOfType)
    {
        becomeEmpty (emptyOfType);
    }

    Variant::Variant (const Variant& other)
    {
        copyPayloadFrom (other);
    }

    Variant::Variant (Variant&& other) noexcept
        : type (other.type), payload (other.payload)
    {
        // The source must give up its type, or both destructors would delete the same payload.
        other.type = Type::Null;
        other.payload.real = 0.0;
    }

    Variant::~Variant()
    {
        releasePayload();
    }

    // Overwrites the payload without releasing it, so it may only run on a value that owns nothing
    // yet, as in the constructor. An empty String here is the null String, which compares unequal
    // even to another null String.
    void Variant::becomeEmpty (Type newType)
    {
        type = newType;
        payload.real = 0.0;

        switch (newType)
        {
            case Type::String: payload.string = new String(); break;
            case Type::Object: payload.object = new Array<NamedVariant>(); break;
            case Type::Array:  payload.array = new Array<Variant> (16); break;
            default: break;
        }
    }

    // Like becomeEmpty(), this expects a value that owns nothing: an old pointer would be leaked.
    // Owned types get a new heap object, so each side can later delete its own.
    void Variant::copyPayloadFrom (const Variant& other)
    {
        type = other.type;
        payload.real = 0.0;

        switch (other.type)
        {
            case Type::Bool:   payload.boolean = other.payload.boolean; break;
            case Type::Int:    payload.integer = other.payload.integer; break;
            case Type::Double: payload.real = other.payload.real; break;
            case Type::String: payload.string = new String (*other.payload.string); break;
            case Type::Object: payload.object = new Array<NamedVariant> (*other.payload.object); break;
            case Type::Array:  payload.array = new Array<Variant> (*other.payload.array); break;
            case Type::Null:   break;
        }
    }

    void Variant::releasePayload() noexcept
    {
        switch (type)
        {
            case Type::String: delete payload.string; break;
            case Type::Object: delete payload.object; break;
            case Type::Array:  delete payload.array; break;
            default: break;
        }

        // Back to Null, so a second call, or the destructor after an assignment, deletes nothing
        // twice.
        type = Type::Null;
        payload.real = 0.0;
    }

    Variant& Variant::operator= (const Variant& other)
    {
        if (this != &other)
        {
            // Copy first: other may live inside the tree this value is about to release.
            Variant copy (other);
            releasePayload();
            type = copy.type;
            payload = copy.payload;
            // The payload now belongs to this value; as Null, the local copy deletes nothing when
            // it goes out of scope.
            copy.type = Type::Null;
        }

        return *this;
    }

    Variant& Variant::operator= (Variant&& other) noexcept
    {
        if (this != &other)
        {
            // Take the tree over first: other may live inside the tree this value releases, and
            // is null by the time that goes.
            const Type takenType = other.type;
            const Payload takenPayload = other.payload;
            other.type = Type::Null;
            other.payload.real = 0.0;

            releasePayload();
            type = takenType;
            payload = takenPayload;
        }

        return *this;
    }

    Variant& Variant::operator= (bool value)
    {
        // Only a change of type needs a release: a Bool owns no heap object and is simply
        // overwritten. The int and double forms work the same way.
        if (type != Type::Bool)
        {
            releasePayload();
            type = Type::Bool;
        }

        payload.boolean = value;
        return *this;
    }

    Variant& Variant::operator= (int value)
    {
        if (type != Type::Int)
        {
            releasePayload();
            type = Type::Int;
        }

        payload.integer = value;
        return *this;
    }

    Variant& Variant::operator= (double value)
    {
        if (type != Type::Double)
        {
            releasePayload();
            type = Type::Double;
        }

        payload.real = value;
        return *this;
    }

    Variant& Variant::operator= (String text)
    {
        if (type == Type::String)
        {
            *payload.string = text;
            return *this;
        }

        // Text was passed by value and holds its own share of the characters, so it survives even
        // if it came from the tree released here.
        releasePayload();
        type = Type::String;
        payload.string = new String (text);
        return *this;
    }

    Variant& Variant::operator= (const Array<NamedVariant>& members)
    {
        if (type == Type::Object)
        {
            // Copy first: members may be a list inside the tree the assignment destroys.
            const Array<NamedVariant> copy (members);
            *payload.object = copy;
            return *this;
        }

        // The copy is made before the release because members may belong to this value's own tree.
        // If the allocation throws, the old value is still intact.
        auto* copy = new Array<NamedVariant> (members);
        releasePayload();
        type = Type::Object;
        payload.object = copy;
        return *this;
    }

    Variant& Variant::operator= (const Array<Variant>& elements)
    {
        if (type == Type::Array)
        {
            // Copy first: elements may be a list inside the tree the assignment destroys.
            const Array<Variant> copy (elements);
            *payload.array = copy;
            return *this;
        }

        auto* copy = new Array<Variant> (elements);
        releasePayload();
        type = Type::Array;
        payload.array = copy;
        return *this;
    }

    Array<NamedVariant> Variant::getObject() const
    {
        // Requires type Object, which is not checked here. The caller gets a copy, so changes to
        // it don't reach this value.
        return *payload.object;
    }

    bool Variant::operator== (const Variant& other) const
    {
        // No conversion between types: Int 1 and Double 1.0 are unequal.
        if (type != other.type)
            return false;

        switch (type)
        {
            // Null equals nothing, not even another Null, so comparing with Variant::null cannot
            // serve as a null test.
            case Type::Null:   return false;
            case Type::Bool:   return payload.boolean == other.payload.boolean;
            case Type::Int:    return payload.integer == other.payload.integer;
            case Type::Double: return payload.real == other.payload.real;
            case Type::String: return *payload.string == *other.payload.string;
            // The pointer test makes an object equal to itself without looking at its members;
            // arrays have no such shortcut.
            case Type::Object: return payload.object == other.payload.object || payload.object->equals (*other.payload.object);
            case Type::Array:  return payload.array->equals (*other.payload.array);
        }

        return false;
    }
}
