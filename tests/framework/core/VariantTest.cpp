/*
 * Fixes the value semantics of Variant, a tagged value that can hold nested objects and arrays,
 * and of Result. Trees are built with objectOf and arrayOf, then compared, copied, moved or
 * assigned, and read back through getObjectReference and getArrayReference. Recurring concerns are
 * who owns a nested list after an operation and whether a value survives when its source lies
 * inside the target. List addresses taken before a move show whether storage was handed over or
 * copied.
 */
#include "framework/core/Result.h"
#include "framework/core/Variant.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Vantor;

namespace
{
    // Members go in through setValue in the order given, so a repeated name would replace the
    // earlier value in its place instead of adding a second member.
    Variant objectOf (std::initializer_list<std::pair<const char*, Variant>> members)
    {
        Variant object (Variant::Type::Object);

        for (const auto& [name, value] : members)
            object.getObjectReference().setValue (String (name), value);

        return object;
    }

    // Elements are appended in order to a list that starts out as the empty Array value, growing
    // as needed.
    Variant arrayOf (std::initializer_list<Variant> elements)
    {
        Variant array (Variant::Type::Array);

        for (const auto& element : elements)
            array.getArrayReference().add (element);

        return array;
    }
}

TEST (Variant, EmptyValuesOfEachType)
{
    EXPECT_TRUE (Variant().isNull());
    EXPECT_EQ (Variant (Variant::Type::Bool).getBool(), false);
    EXPECT_EQ (Variant (Variant::Type::Int).getInt(), 0);
    EXPECT_EQ (Variant (Variant::Type::Double).getDouble(), 0.0);

    const Variant text (Variant::Type::String);
    ASSERT_TRUE (text.isString());
    // An empty String value holds a null string, not "", which is why two of them compare unequal
    // in the equality table.
    EXPECT_TRUE (text.getString().isNull());

    const Variant object (Variant::Type::Object);
    EXPECT_EQ (object.getObjectReference().size(), 0);
    // Storage differs by type: an empty object has allocated nothing, while an empty array already
    // has room for 16 elements.
    EXPECT_EQ (object.getObjectReference().getAllocated(), 0);

    const Variant array (Variant::Type::Array);
    EXPECT_EQ (array.getArrayReference().size(), 0);
    EXPECT_EQ (array.getArrayReference().getAllocated(), 16);
}

TEST (Variant, TypeTestsAndNumberKinds)
{
    const Variant i (3), d (2.5), b (true), s ("x");
    EXPECT_TRUE (i.isInt() && i.isNumber() && ! i.isDouble());
    EXPECT_TRUE (d.isDouble() && d.isNumber() && ! d.isInt());
    // A bool is kept apart from the number kinds, so isNumber cannot stand in for "scalar".
    EXPECT_TRUE (b.isBool() && ! b.isNumber());
    EXPECT_TRUE (s.isString());
    EXPECT_EQ (s.getString(), String ("x"));
}

TEST (Variant, EqualityFollowsTypeAndValue)
{
    struct Case { Variant a, b; bool equal; const char* what; };
    const double nan = std::numeric_limits<double>::quiet_NaN();

    // The type is part of the value, so 1 and 1.0 differ. Null, NaN and null strings are unequal
    // even to their own kind, and this carries into containers: an array holding one null differs
    // from another such array, while two empty arrays are equal. Objects also compare member
    // order.
    const Case cases[] = {
        { Variant(), Variant(), false, "two nulls are unequal" },
        { Variant (true), Variant (1), false, "bool true and int 1" },
        { Variant (1), Variant (1.0), false, "int and double" },
        { Variant (0.0), Variant (-0.0), true, "+0 and -0" },
        { Variant (nan), Variant (nan), false, "NaN" },
        { Variant ("a"), Variant ("a"), true, "equal text" },
        { Variant (Variant::Type::String), Variant (Variant::Type::String), false, "null strings" },
        { objectOf ({ { "a", 1 }, { "b", 2 } }), objectOf ({ { "a", 1 }, { "b", 2 } }), true, "same members" },
        { objectOf ({ { "a", 1 }, { "b", 2 } }), objectOf ({ { "b", 2 }, { "a", 1 } }), false, "member order" },
        { arrayOf ({ 1, "x" }), arrayOf ({ 1, "x" }), true, "equal arrays" },
        { Variant (Variant::Type::Array), Variant (Variant::Type::Array), true, "empty arrays" },
        { arrayOf ({ Variant() }), arrayOf ({ Variant() }), false, "array holding null" },
    };

    for (const auto& c : cases)
    {
        // Checking both operators ensures that != is the exact opposite of ==, including for null
        // and NaN, where two unequal operands look alike.
        EXPECT_EQ (c.a == c.b, c.equal) << c.what;
        EXPECT_EQ (c.a != c.b, ! c.equal) << c.what;
    }

    const auto object = objectOf ({ { "n", Variant() } });
    // Comparing member by member would give false here, since null is unequal to null; the true
    // result depends on recognising the same object first.
    EXPECT_TRUE (object == object) << "an object value is equal to itself even with a null member";

    const auto array = arrayOf ({ Variant() });
    EXPECT_FALSE (array == array) << "arrays have no identity test";
}

TEST (Variant, CopiesAreDeepAndIndependent)
{
    auto original = objectOf ({ { "list", arrayOf ({ 1, 2 }) }, { "name", "amp" } });
    Variant copy (original);

    copy.getObjectReference().setValue ("name", "cab");
    // getValue returns a const reference, so the cast is needed to grow the nested list in place.
    // If the copy shared that list, the original would show 3 elements below instead of 2.
    const_cast<Variant&> (copy.getObjectReference().getValue ("list")).getArrayReference().add (3);

    EXPECT_EQ (original.getObjectReference().getValue ("name").getString(), String ("amp"));
    EXPECT_EQ (original.getObjectReference().getValue ("list").getArrayReference().size(), 2);
    EXPECT_EQ (copy.getObjectReference().getValue ("list").getArrayReference().size(), 3);

    Variant assigned;
    assigned = original;
    EXPECT_TRUE (assigned == original);
    // Self-assignment has to leave the tree intact; releasing the old value before reading the
    // source would destroy both.
    assigned = assigned;
    EXPECT_TRUE (assigned == original);
}

TEST (Variant, AssigningAMemberOfItselfKeepsTheValue)
{
    auto tree = objectOf ({ { "inner", objectOf ({ { "x", 7 } }) } });
    // The source is a member of the target, so its value must be secured before the old tree is
    // released: { inner: { x: 7 } } becomes { x: 7 }.
    tree = tree.getObjectReference().getValue ("inner");

    ASSERT_TRUE (tree.isObject());
    EXPECT_EQ (tree.getObjectReference().getValue ("x").getInt(), 7);
}

TEST (Variant, AssigningAListFromInsideItselfKeepsTheList)
{
    // The list assigned lives inside the tree being replaced.
    auto object = objectOf ({ { "inner", objectOf ({ { "x", 7 }, { "y", "text" } }) } });
    // Assigns a bare member list, not a Variant, so the list overload needs the same protection
    // against releasing its source too early.
    object = object.getObjectReference()[0].value.getObjectReference();

    ASSERT_TRUE (object.isObject());
    ASSERT_EQ (object.getObjectReference().size(), 2);
    EXPECT_EQ (object.getObjectReference().getValue ("x").getInt(), 7);
    EXPECT_EQ (object.getObjectReference().getValue ("y").getString(), String ("text"));

    auto array = arrayOf ({ arrayOf ({ 1, "two" }) });
    array = array.getArrayReference()[0].getArrayReference();

    ASSERT_TRUE (array.isArray());
    ASSERT_EQ (array.getArrayReference().size(), 2);
    EXPECT_EQ (array.getArrayReference()[0].getInt(), 1);
    EXPECT_EQ (array.getArrayReference()[1].getString(), String ("two"));
}

TEST (Variant, MovingHandsTheTreeOverAndLeavesNull)
{
    auto original = objectOf ({ { "list", arrayOf ({ 1, "two" }) } });
    // Remembers where the nested list lives; a copy would place an equal list at another address,
    // which comparing values could not reveal.
    const Array<Variant>* const list = &original.getObjectReference().getValue ("list").getArrayReference();

    Variant moved (std::move (original));
    // The source must be null after the move, a stronger promise than the valid but unspecified
    // state usual for moved-from library types.
    EXPECT_TRUE (original.isNull());
    EXPECT_EQ (&moved.getObjectReference().getValue ("list").getArrayReference(), list) << "taken over, not copied";

    // Starts with a string so that the move has an old payload to replace.
    Variant assigned ("old text");
    assigned = std::move (moved);
    EXPECT_TRUE (moved.isNull());
    EXPECT_EQ (&assigned.getObjectReference().getValue ("list").getArrayReference(), list);

    assigned = std::move (assigned);
    EXPECT_EQ (&assigned.getObjectReference().getValue ("list").getArrayReference(), list) << "self-move keeps the value";

    // A value moved out of the tree it replaces survives the release of that tree.
    auto nested = arrayOf ({ arrayOf ({ 5, "six" }) });
    // The inner array is taken out of the very array that is about to be released, giving [5,
    // "six"] in place of [[5, "six"]].
    nested = std::move (nested.getArrayReference()[0]);
    ASSERT_TRUE (nested.isArray());
    ASSERT_EQ (nested.getArrayReference().size(), 2);
    EXPECT_EQ (nested.getArrayReference()[1].getString(), String ("six"));

    // Members moved in replace in place or append, as with copies.
    Variant object (Variant::Type::Object);
    Variant first (arrayOf ({ 1 })), second ("b"), third (3);
    object.getObjectReference().setValue ("a", std::move (first));
    object.getObjectReference().setValue ("b", std::move (second));
    // The second "a" replaces the array at index 0 instead of appending, leaving a = 3, b = "b"
    // and a size of 2. The source ends up null on both the replacing and the appending path.
    object.getObjectReference().setValue ("a", std::move (third));
    EXPECT_TRUE (first.isNull() && second.isNull() && third.isNull());
    ASSERT_EQ (object.getObjectReference().size(), 2);
    EXPECT_EQ (object.getObjectReference()[0].name, String ("a"));
    EXPECT_EQ (object.getObjectReference()[0].value.getInt(), 3);
    EXPECT_EQ (object.getObjectReference()[1].value.getString(), String ("b"));
}

TEST (Variant, ScalarAssignmentReplacesAnyPayload)
{
    Variant v = objectOf ({ { "a", arrayOf ({ "x", "y" }) } });
    v = 5;
    EXPECT_TRUE (v.isInt());
    EXPECT_EQ (v.getInt(), 5);

    v = String ("text");
    EXPECT_EQ (v.getString(), String ("text"));
    // A literal has to become text; C++ would otherwise also allow a pointer to convert to bool.
    v = "other";
    EXPECT_EQ (v.getString(), String ("other"));

    v = 2.5;
    EXPECT_EQ (v.getDouble(), 2.5);
    v = false;
    EXPECT_TRUE (v.isBool());

    // Room for 4 with one element used: the assigned value must report 4 again, neither shrunk to
    // 1 nor raised to the 16 of an empty Array value.
    Array<Variant> elements (4);
    elements.add (1);
    v = elements;
    ASSERT_TRUE (v.isArray());
    EXPECT_EQ (v.getArrayReference().getAllocated(), 4) << "a new array keeps the source's storage size";
}

TEST (Variant, MembersKeepTheirPositionWhenReplaced)
{
    auto object = objectOf ({ { "a", 1 }, { "b", 2 } });
    auto& members = object.getObjectReference();

    members.setValue ("a", "changed");
    // An unknown name is appended, so "c" lands at index 2 behind the two existing members.
    members.setValue ("c", 3);

    ASSERT_EQ (members.size(), 3);
    EXPECT_EQ (members[0].name, String ("a"));
    EXPECT_EQ (members[0].value.getString(), String ("changed"));
    EXPECT_EQ (members[2].name, String ("c"));

    EXPECT_TRUE (members.contains ("b"));
    EXPECT_FALSE (members.contains ("z"));
    EXPECT_FALSE (members.contains (String())) << "a null name never matches";

    const Variant& missing = members.getValue ("z");
    // A failed lookup yields a reference to the shared Variant::null, so comparing addresses
    // detects an absent name without testing the value.
    EXPECT_EQ (&missing, &Variant::null);
    EXPECT_TRUE (missing.isNull());
}

TEST (Result, CarriesOutcomeCodeAndMessage)
{
    const Result ok = Result::success();
    const Result copy (ok);
    EXPECT_TRUE (copy.ok);
    EXPECT_EQ (copy.code, 0);
    EXPECT_EQ (copy.message, String ("OK"));

    Result failed (false, "Unexpected value.", -3);
    // Assigning a Result to itself must keep the message text as well as the flag and code.
    failed = failed;
    EXPECT_FALSE (failed.ok);
    EXPECT_EQ (failed.code, -3);
    EXPECT_EQ (failed.message, String ("Unexpected value."));
}
