/*
 * Exercises the containers that refuse duplicates and the linked list of the core library, mostly
 * by comparing their whole contents after a few calls. The value sets are read through texts(),
 * which takes an Array, so a Set is checked as its base type. The owning sets run in a fixture
 * that counts live objects: the count is zeroed before each test and must be zero again after it,
 * so a missed or repeated deletion shows at the end. The list tests read through values(), which
 * walks the links in both directions and compares the results before handing them back.
 */
#include "framework/core/LinkedList.h"
#include "framework/core/OwnedPointersSet.h"
#include "framework/core/Set.h"
#include "framework/core/String.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <type_traits>
#include <vector>

using namespace Vantor;

namespace
{
    /** A record that, like a program bank, is a duplicate of another when the names are equal
        ignoring letter case. */
    struct NamedRecord
    {
        String name;

        // A null name equals nothing, not even another null name, which matches how null strings
        // behave in the sets below. Otherwise both names are folded to lower case and compared
        // whole, so "Factory" and "FACTORY" both become "factory" and are equal.
        bool operator== (const NamedRecord& other) const
        {
            if (name.isNull() || other.name.isNull())
                return false;

            std::string a = name.toByteString(), b = other.name.toByteString();

            // The bytes pass through unsigned char because std::tolower is undefined for negative
            // values other than EOF, and the bytes of non-ASCII UTF-8 text are negative where char
            // is signed.
            for (auto* text : { &a, &b })
                for (auto& c : *text)
                    c = (char) std::tolower ((unsigned char) c);

            return a == b;
        }
    };
}

// A specialisation must stand in a namespace that encloses the template's own, so the unnamed
// namespace is closed before it and opened again after. It also has to come before anything
// instantiates the template for NamedRecord.
template <> struct Vantor::IsRelocatable<NamedRecord> : std::true_type {};

namespace
{
    // Null elements appear as "<null>", so an expectation can tell them from empty strings.
    std::vector<std::string> texts (const Array<String>& array)
    {
        std::vector<std::string> result;

        for (const auto& element : array)
            result.push_back (element.isNull() ? "<null>" : element.toByteString());

        return result;
    }

    using Texts = std::vector<std::string>;

    //==============================================================================
    TEST (SetTest, RefusesDuplicatesThroughEveryInsertion)
    {
        Set<String> set;
        Array<String>& asArray = set;   // the refusals must hold for callers that see an Array

        EXPECT_TRUE (set.append ("A"));
        EXPECT_FALSE (set.append ("A"));
        // The duplicate is refused wherever it is aimed: at the element itself here, and at the
        // end position (index 1 with one element) through the Array reference below.
        EXPECT_FALSE (set.insert (0, "A"));
        EXPECT_FALSE (set.insertFirst ("A"));
        EXPECT_FALSE (asArray.add ("A"));
        EXPECT_FALSE (asArray.addIfAbsent ("A"));
        EXPECT_FALSE (asArray.insert (1, "A"));
        EXPECT_EQ (texts (set), (Texts { "A" }));

        EXPECT_TRUE (asArray.append ("a"));        // equality is exact text
        EXPECT_TRUE (set.insertFirst ("b"));
        EXPECT_TRUE (set.insert (1, "c"));
        // Starting from "A", "a": inserting "b" first gives b, A, a, and "c" at index 1 then lands
        // between b and A.
        EXPECT_EQ (texts (set), (Texts { "b", "c", "A", "a" }));
    }

    // A set looks for an equal element before it accepts one. Since a null string equals nothing,
    // that search finds no match and the second null is stored like the first.
    TEST (SetTest, NullStringsEqualNothingSoSeveralAreHeld)
    {
        Set<String> set;
        EXPECT_TRUE (set.append (String()));
        EXPECT_TRUE (set.append (String()));
        EXPECT_EQ (set.size(), 2);
    }

    TEST (SetTest, EqualityOfTheElementTypeDecidesDuplicates)
    {
        // The 16 is not an element count: the set starts empty, as the final size of 2 shows.
        Set<NamedRecord> banks (16);
        EXPECT_TRUE (banks.append ({ "Factory" }));
        EXPECT_FALSE (banks.append ({ "FACTORY" }));
        EXPECT_FALSE (banks.set (0, { "factory" }));   // even over the element it would replace
        EXPECT_TRUE (banks.append ({ "User" }));
        EXPECT_EQ (banks.size(), 2);
    }

    // The search for an equal element covers the slot being replaced as well. Storing a value over
    // itself therefore returns false, and callers must not read that false as "the value is
    // absent".
    TEST (SetTest, SetRefusesAValueEqualToAnyElement)
    {
        Set<String> set;
        set.append ("x");
        set.append ("y");

        EXPECT_FALSE (set.set (0, "x"));   // the element at the index itself
        EXPECT_FALSE (set.set (0, "y"));
        EXPECT_TRUE (set.set (0, "z"));
        // At this point set[0] is "z", so the value is refused because of index 0, and "y" stays
        // at index 1.
        EXPECT_FALSE (set.set (1, set[0]));   // a reference into the set itself
        EXPECT_EQ (texts (set), (Texts { "z", "y" }));
    }

    // False means that at least one element was refused, not that nothing was added: of x, y, x
    // the first two are stored and the repeated x turns the result to false.
    TEST (SetTest, AppendArrayAddsEachNewElementAndReportsRefusals)
    {
        Array<String> source;
        source.add ("x");
        source.add ("y");
        source.add ("x");

        Set<String> set;
        EXPECT_FALSE (set.appendArray (source));
        EXPECT_EQ (texts (set), (Texts { "x", "y" }));

        EXPECT_TRUE (set.appendArray (Array<String>()));   // nothing refused
        EXPECT_EQ (set.size(), 2);
    }

    TEST (SetTest, AppendingOrInsertingItselfTerminates)
    {
        // The null text is not a duplicate of itself, so it is taken again; walking a copy keeps
        // the loop from chasing the elements it adds.
        Set<String> set;
        set.append ("x");
        set.append (String());

        // The copy holds x and null. The x is refused, which makes the result false, and the null
        // is accepted, so two elements become three.
        EXPECT_FALSE (set.appendArray (set));
        EXPECT_EQ (texts (set), (Texts { "x", "<null>", "<null>" }));

        // Now the copy holds x, null, null. The x is refused at index 0, and the two nulls go in
        // at indexes 1 and 2, which makes five elements.
        EXPECT_FALSE (set.insertArray (0, set));
        EXPECT_EQ (texts (set), (Texts { "x", "<null>", "<null>", "<null>", "<null>" }));
    }

    TEST (SetTest, InsertArrayOffersElementIAtIndexPlusI)
    {
        struct Case { Texts initial; int32 index; Texts offered; bool result; Texts expected; };

        // In the second case x goes to index 1 (a, x, b, c), a is refused at index 2, and y still
        // goes to index 3, giving a, x, b, y, c. In the fourth, b is due at index 3 while the set
        // holds one element, so it lands at the end.
        const Case cases[] = {
            { { "a", "b", "c" }, 1, { "x", "y" },      true,  { "a", "x", "y", "b", "c" } },
            // A refused element does not shift the following ones.
            { { "a", "b", "c" }, 1, { "x", "a", "y" }, false, { "a", "x", "b", "y", "c" } },
            { { "a", "b", "c" }, 0, { "a", "x" },      false, { "a", "x", "b", "c" } },
            // Refusals at the end would leave index + i past the count: the element is appended.
            { { "a" },           1, { "a", "a", "b" }, false, { "a", "b" } },
            { {},                0, { "x", "x", "y" }, false, { "x", "y" } },
        };

        for (const auto& c : cases)
        {
            Set<String> set;
            // The offered values are held in a plain Array because several cases need repeats in
            // them, which a Set would drop before the call under test.
            Array<String> offered;

            for (const auto& t : c.initial)
                set.add (t.c_str());

            for (const auto& t : c.offered)
                offered.add (t.c_str());

            EXPECT_EQ (set.insertArray (c.index, offered), c.result);
            EXPECT_EQ (texts (set), c.expected);
        }
    }

    //==============================================================================
    /** Counts live instances so that missed and extra deletions both show. */
    struct Owned
    {
        static inline int32 live = 0;
        int32 id;

        // The count rises only here. A copied Owned would lower it on destruction without having
        // raised it, so the tests hand these objects around by pointer.
        explicit Owned (int32 i) : id (i) { ++live; }
        ~Owned() { --live; }
    };

    class OwnedPointersSetTest : public ::testing::Test
    {
    protected:
        // Zeroed each time so that a leak in one failed test does not make the following ones fail
        // too.
        void SetUp() override { Owned::live = 0; }
        // The sets are locals of the test bodies, so their destructors have run by the time the
        // count is checked.
        void TearDown() override { EXPECT_EQ (Owned::live, 0); }

        // A null pointer is listed as -1, a value no test uses as an id.
        std::vector<int32> ids (const Array<Owned*>& array)
        {
            std::vector<int32> result;

            for (auto* element : array)
                result.push_back (element != nullptr ? element->id : -1);

            return result;
        }
    };

    TEST_F (OwnedPointersSetTest, RefusesAPointerItHoldsThroughEveryInsertion)
    {
        OwnedPointersSet<Owned> set (16);
        Owned* a = new Owned (1);
        Owned* b = new Owned (2);

        EXPECT_TRUE (set.append (a));
        EXPECT_FALSE (set.append (a));
        EXPECT_FALSE (set.insert (0, a));
        EXPECT_FALSE (set.insertFirst (a));
        EXPECT_FALSE (set.add (a));
        EXPECT_TRUE (set.insertFirst (b));

        Array<Owned*> both;
        both.add (a);
        both.add (b);
        // Both pointers in the list are held already, so the call adds nothing and leaves the
        // order 2, 1 made by insertFirst.
        EXPECT_FALSE (set.appendArray (both));
        EXPECT_FALSE (set.insertArray (0, both));
        EXPECT_EQ (ids (set), (std::vector<int32> { 2, 1 }));
        EXPECT_EQ (Owned::live, 2);
    }

    TEST_F (OwnedPointersSetTest, RemovalsDeleteTheElement)
    {
        OwnedPointersSet<Owned> set;

        for (int32 i = 0; i < 6; ++i)
            set.add (new Owned (i));

        // The element is deleted by the removal, so there is no live pointer to return and the
        // result is null.
        EXPECT_EQ (set.remove (0), nullptr);
        EXPECT_EQ (Owned::live, 5);

        // The argument refers to the very slot being removed, so the set must not read it again
        // after the elements have shifted. Of 1 to 5, this takes 1 and removeLast takes 5.
        EXPECT_TRUE (set.removeFirstOccurrence (set[0]));   // reference into the set
        set.removeLast();
        EXPECT_EQ (ids (set), (std::vector<int32> { 2, 3, 4 }));
        EXPECT_EQ (Owned::live, 3);

        const int64 allocated = set.getAllocated();
        set.clear();
        EXPECT_EQ (set.size(), 0);
        EXPECT_EQ (set.getAllocated(), allocated);   // kept for refilling
        EXPECT_EQ (Owned::live, 0);
    }

    TEST_F (OwnedPointersSetTest, RemoveArrayAndRetainArrayDeleteWhatLeaves)
    {
        OwnedPointersSet<Owned> set;
        Owned* elements[5];

        for (int32 i = 0; i < 5; ++i)
            set.add (elements[i] = new Owned (i));

        Array<Owned*> listed;
        listed.add (elements[3]);
        listed.add (elements[1]);
        listed.add (elements[3]);   // already gone when reached
        // Deleting element 3 leaves a dangling pointer in the last entry of the list. It may be
        // compared with what the set holds but not dereferenced.
        set.removeArray (listed);
        EXPECT_EQ (ids (set), (std::vector<int32> { 0, 2, 4 }));
        EXPECT_EQ (Owned::live, 3);

        Array<Owned*> kept;
        kept.add (elements[4]);
        set.retainArray (kept);
        EXPECT_EQ (ids (set), (std::vector<int32> { 4 }));
        EXPECT_EQ (Owned::live, 1);

        // A second element makes the next call meaningful: the set shrinks while it serves as the
        // list of what to remove, and both 4 and 7 must still go.
        set.add (new Owned (7));
        set.removeArray (set);   // itself: every element goes
        EXPECT_TRUE (set.isEmpty());
    }

    TEST_F (OwnedPointersSetTest, SetReplacesAndDeletesButNeverHoldsAPointerTwice)
    {
        OwnedPointersSet<Owned> set;
        Owned* a = new Owned (1);
        Owned* b = new Owned (2);
        set.add (a);
        set.add (b);

        EXPECT_FALSE (set.set (0, a));   // already there: nothing deleted
        EXPECT_EQ (Owned::live, 2);

        // b held at position 1: storing it at 0 too would delete it twice later.
        EXPECT_FALSE (set.set (0, b));
        EXPECT_EQ (ids (set), (std::vector<int32> { 1, 2 }));

        // Owned 1 is deleted as Owned 3 takes its place, so the live count stays at 2.
        EXPECT_TRUE (set.set (0, new Owned (3)));
        EXPECT_EQ (ids (set), (std::vector<int32> { 3, 2 }));
        EXPECT_EQ (Owned::live, 2);
    }

    TEST_F (OwnedPointersSetTest, RangeRemovalAndResizeOnlyDropPointers)
    {
        Owned* kept[3];

        {
            OwnedPointersSet<Owned> set;
            set.add (new Owned (0));

            // Each pointer is stored in the local array as well, because the set will let go of
            // these three without deleting them.
            for (auto*& element : kept)
                set.add (element = new Owned (1));

            set.removeRange (1, 2, true);
            set.resize (1);
            EXPECT_EQ (ids (set), (std::vector<int32> { 0 }));
            // The set is down to one element, yet all four objects are alive: ownership of the
            // three dropped ones has passed to the test, which deletes them at the end.
            EXPECT_EQ (Owned::live, 4);
        }

        EXPECT_EQ (Owned::live, 3);   // the destructor deleted what it still held

        for (auto* element : kept)
            delete element;
    }

    // The check lies in the fixture's TearDown, where twenty constructions must be matched by
    // twenty deletions.
    TEST_F (OwnedPointersSetTest, DestructorDeletesEveryElement)
    {
        {
            OwnedPointersSet<Owned> set;

            for (int32 i = 0; i < 20; ++i)
                set.add (new Owned (i));
        }

        // A copy would hold the same pointers and delete each of them a second time, so copying
        // has to fail at compile time.
        static_assert (! std::is_copy_constructible_v<OwnedPointersSet<Owned>>);
    }

    //==============================================================================
    std::vector<std::string> values (const LinkedList<String>& list)
    {
        std::vector<std::string> result;

        for (const auto& value : list)
            result.push_back (value.toByteString());

        // The backward links must agree with the forward ones.
        std::vector<std::string> backward;

        // Each value is put at the front, so the walk from last to first ends up in forward order
        // and can be compared directly.
        for (auto* node = list.getLast(); node != nullptr; node = node->getPrevious())
            backward.insert (backward.begin(), node->value.toByteString());

        EXPECT_EQ (result, backward);
        EXPECT_EQ ((int32) result.size(), list.size());
        return result;
    }

    TEST (LinkedListTest, PositionsMovesAndRemovals)
    {
        LinkedList<String> list;
        list.append ("a");
        list.append ("b");
        list.append ("c");
        EXPECT_EQ (list[0], String ("a"));
        EXPECT_EQ (list[2], String ("c"));

        // The second index is the position after the move: a leaves the front of a, b, c and ends
        // at index 2.
        list.move (0, 2);
        EXPECT_EQ (values (list), (Texts { "b", "c", "a" }));

        EXPECT_EQ (list.remove (2), String ("a"));
        EXPECT_EQ (values (list), (Texts { "b", "c" }));
        // Removing the last node must also step the list's last pointer back to c, or the append
        // that follows would attach to a removed node.
        EXPECT_EQ (list.getLast()->value, String ("c"));

        list.append ("d");
        list.move (2, 0);
        EXPECT_EQ (values (list), (Texts { "d", "b", "c" }));
        list.move (1, 1);
        EXPECT_EQ (values (list), (Texts { "d", "b", "c" }));

        EXPECT_EQ (list.remove (1), String ("b"));
        EXPECT_EQ (values (list), (Texts { "d", "c" }));
        EXPECT_EQ (list.remove (0), String ("d"));
        EXPECT_EQ (values (list), (Texts { "c" }));
    }

    TEST (LinkedListTest, InsertAtEachPosition)
    {
        LinkedList<String> list;
        auto* x = list.insert (0, "x");   // into an empty list: as append
        EXPECT_EQ (list.getLast(), x);
        EXPECT_EQ (x->getPrevious(), nullptr);

        list.insert (0, "first");
        list.insert (1, "middle");
        // The list holds three values here, so index 3 is the end and the insertion acts as an
        // append.
        list.insert (3, "end");
        EXPECT_EQ (values (list), (Texts { "first", "middle", "x", "end" }));
        EXPECT_EQ (x->value, String ("x"));   // nodes stay valid while others come and go

        // The value is a reference into the fourth node, "end", which must stay readable until the
        // new node has taken it.
        list.insert (1, list[3]);   // a value held by the list itself
        EXPECT_EQ (values (list), (Texts { "first", "end", "middle", "x", "end" }));
    }

    TEST (LinkedListTest, RemovingTheOnlyNodeEmptiesTheList)
    {
        LinkedList<String> list;
        list.append ("only");
        EXPECT_EQ (list.remove (0), String ("only"));
        EXPECT_EQ (list.getLast(), nullptr);
        EXPECT_EQ (list.size(), 0);
        EXPECT_EQ (list.getFirst(), nullptr);
        EXPECT_TRUE (list.begin() == list.end());

        // Appending after the list ran empty shows that removal left neither end pointing at the
        // old node.
        list.append ("again");
        EXPECT_EQ (values (list), (Texts { "again" }));
    }

    TEST (LinkedListTest, IndexOfUsesEqualityAndIdentityForPointers)
    {
        LinkedList<String> list;
        list.append ("a");
        list.append ("b");
        list.append ("b");
        EXPECT_EQ (list.indexOf ("b"), 1);
        EXPECT_EQ (list.indexOf ("z"), -1);
        EXPECT_EQ (list.indexOf (String()), -1);

        // Both integers are 0, so a comparison of the pointed-to values would wrongly find q; only
        // the addresses tell them apart.
        int32 p = 0, q = 0;
        LinkedList<int32*> pointers;
        pointers.append (&p);
        EXPECT_EQ (pointers.indexOf (&p), 0);
        EXPECT_EQ (pointers.indexOf (&q), -1);
    }

    TEST (LinkedListTest, CopiesAreDeep)
    {
        LinkedList<String> original;
        original.append ("a");
        original.append ("b");

        LinkedList<String> copy (original);
        copy.remove (0);
        copy.append ("c");

        LinkedList<String> assigned;
        assigned.append ("old");
        assigned = copy;
        const auto& itself = assigned;
        // The source is the list being overwritten, so its values must not be lost before they are
        // copied.
        assigned = itself;
        // Changing the copy after the assignment shows that the assigned list has nodes of its
        // own: it keeps b, c while the copy is left with c.
        copy.remove (0);

        EXPECT_EQ (values (original), (Texts { "a", "b" }));
        EXPECT_EQ (values (copy), (Texts { "c" }));
        EXPECT_EQ (values (assigned), (Texts { "b", "c" }));
    }
}
