/*
 * Pins down how Array, PointersArray, OwnedPointersArray and HeapBlock grow, shift, copy and give
 * up their contents. Array is tested mostly with Tracked, a handle whose static counters report
 * leaks and can make a copy fail on demand; makeArray builds the input and contents turns the
 * result into plain integers. The ArrayTest fixture resets those counters around each test and
 * requires that no value is left alive. The pointer arrays are told apart by who deletes the
 * elements: PointersArray never does, while OwnedPointersArray is checked through a log of deleted
 * ids. Many expected capacities follow one rule, needed count * 3 / 2 + 1 in integer arithmetic.
 */
#include "framework/core/Array.h"
#include "framework/core/HeapBlock.h"
#include "framework/core/OwnedPointersArray.h"
#include "framework/core/PointersArray.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

using namespace Vantor;

namespace
{
    /** A relocatable handle that owns a heap value, like the framework's text and value handles:
        a missed destruction leaks, a double destruction double-frees and a stale byte copy left in
        a slot is read after free, all of which AddressSanitizer reports; `live` counts the values
        in existence so leaks show without it too. Its all-zero state (no value) is the empty value
        and equals nothing, not even another empty value. */
    struct Tracked
    {
        static inline int32 live = 0;

        /** Copies that may still be made before one throws as a failed allocation would; -1 for
            no limit. */
        static inline int32 copiesBeforeFailure = -1;

        int32* value = nullptr;

        Tracked() = default;

        // Left implicit so that tests can pass plain integers wherever an element is expected, as
        // in removeLastOccurrence (5).
        Tracked (int32 v) : value (new int32 (v)) { ++live; }

        // live goes up only once the copy exists. If newCopy throws, the constructor never
        // completes and no destructor runs for this object, so the count stays balanced.
        Tracked (const Tracked& other)
            : value (other.value != nullptr ? newCopy (*other.value) : nullptr)
        {
            if (value != nullptr)
                ++live;
        }

        Tracked& operator= (const Tracked& other)
        {
            // The copy is made before anything changes, so a throw leaves this object as it was.
            // After the swap the local owns the old value and frees it on return, which also makes
            // self-assignment harmless.
            Tracked copy (other);
            std::swap (value, copy.value);
            return *this;
        }

        ~Tracked()
        {
            if (value != nullptr)
            {
                --live;
                delete value;
            }
        }

        bool operator== (const Tracked& other) const
        {
            return value != nullptr && other.value != nullptr && *value == *other.value;
        }

        static int32* newCopy (int32 v)
        {
            // A limit of 1 lets one copy through, drops to 0 and makes the next one throw. The
            // limit then stays at 0 until a test sets it again; -1 passes both checks untouched.
            if (copiesBeforeFailure == 0)
                throw std::bad_alloc();

            if (copiesBeforeFailure > 0)
                --copiesBeforeFailure;

            return new int32 (v);
        }
    };

}

// It holds no pointer into itself and its zero bytes are the empty value.
template <> struct Vantor::IsRelocatable<Tracked> : std::true_type {};

namespace
{
    // Stands for a slot without a value in the lists that contents returns, so a real element of
    // -1 would look the same there.
    constexpr int32 empty = -1;

    std::vector<int32> contents (const Array<Tracked>& array)
    {
        std::vector<int32> result;

        for (const auto& element : array)
            result.push_back (element.value != nullptr ? *element.value : empty);

        return result;
    }

    // Adds one element at a time, so the capacity follows the growth steps: two elements leave 2
    // allocated, six leave 10.
    Array<Tracked> makeArray (std::initializer_list<int32> values)
    {
        Array<Tracked> array;

        for (auto v : values)
            array.add (v);

        return array;
    }

    /** Every test ends with all arrays destroyed, so no Tracked value may be left alive. */
    class ArrayTest : public ::testing::Test
    {
    protected:
        void SetUp() override       { Tracked::live = 0; }

        void TearDown() override
        {
            // The limit is static and would otherwise carry over into the next test, whose first
            // copies could then throw.
            Tracked::copiesBeforeFailure = -1;
            EXPECT_EQ (Tracked::live, 0) << "leaked or doubly destroyed elements";
        }
    };
}

//==============================================================================
TEST_F (ArrayTest, AppendingGrowsByHalfPlusOne)
{
    Array<Tracked> array;
    EXPECT_EQ (array.getAllocated(), 0);

    std::vector<int64> allocations;

    for (int32 i = 0; i < 40; ++i)
    {
        array.append (i);

        if (allocations.empty() || allocations.back() != array.getAllocated())
            allocations.push_back (array.getAllocated());
    }

    // Each step is the needed count * 3 / 2 + 1: 1 gives 2, 3 gives 5, 6 gives 10, 11 gives 17, 18
    // gives 28 and 29 gives 44.
    EXPECT_EQ (allocations, (std::vector<int64> { 2, 5, 10, 17, 28, 44 }));

    Array<Tracked> presized (16);
    EXPECT_EQ (presized.getAllocated(), 16);

    for (int32 i = 0; i < 16; ++i)
        presized.append (i);

    EXPECT_EQ (presized.getAllocated(), 16);
    presized.append (16);
    // The seventeenth element does not fit, and 17 * 3 / 2 + 1 is 26.
    EXPECT_EQ (presized.getAllocated(), 26);
    EXPECT_EQ (presized.size(), 17);

    // A count of zero or below is accepted and allocates nothing.
    EXPECT_EQ (Array<Tracked> (0).getAllocated(), 0);
    EXPECT_EQ (Array<Tracked> (-3).getAllocated(), 0);
}

TEST_F (ArrayTest, BulkOperationsGrowToTheNeededCountAndNothingButClearShrinks)
{
    auto six = makeArray ({ 1, 2, 3, 4, 5, 6 });          // allocated 10

    Array<Tracked> appended = makeArray ({ 7, 8 });       // allocated 2
    appended.appendArray (six);
    // Capacity is worked out once from the final count of 8. Growing element by element from 2
    // would have passed through 5 and ended at 10.
    EXPECT_EQ (appended.getAllocated(), 8 * 3 / 2 + 1);

    Array<Tracked> inserted = makeArray ({ 7, 8 });
    inserted.insertArray (1, six);
    EXPECT_EQ (inserted.getAllocated(), 13);
    EXPECT_EQ (contents (inserted), (std::vector<int32> { 7, 1, 2, 3, 4, 5, 6, 8 }));

    Array<Tracked> resized;
    resized.resize (5);
    EXPECT_EQ (resized.getAllocated(), 8);

    Array<Tracked> assigned;
    assigned = six;
    EXPECT_EQ (assigned.getAllocated(), 10);

    Array<Tracked> cleared;
    // The argument asks for room, not elements: 4 * 3 / 2 + 1 gives 7 slots while the size stays
    // 0.
    cleared.clear (4);
    EXPECT_EQ (cleared.getAllocated(), 7);
    EXPECT_EQ (cleared.size(), 0);

    const Array<Tracked> copy (six);
    EXPECT_EQ (copy.getAllocated(), six.getAllocated());

    // Removals keep the storage for refilling.
    six.removeRange (0, 3, false);
    six.remove (0);
    six.removeLast();
    six.resize (0);
    EXPECT_EQ (six.getAllocated(), 10);
    // Room for 3 is already there, so the larger block stays. Only clear() without an argument
    // gives the storage back.
    six.clear (3);
    EXPECT_EQ (six.getAllocated(), 10);

    six.clear();
    EXPECT_EQ (six.getAllocated(), 0);
    EXPECT_EQ (six.size(), 0);
}

TEST_F (ArrayTest, InsertAndRemoveShiftTheTail)
{
    auto array = makeArray ({ 1, 2, 3 });

    EXPECT_TRUE (array.insert (1, 9));
    EXPECT_TRUE (array.insertFirst (0));
    // An index equal to the size is valid and appends.
    EXPECT_TRUE (array.insert (array.size(), 4));
    EXPECT_EQ (contents (array), (std::vector<int32> { 0, 1, 9, 2, 3, 4 }));

    // The removed element comes back by value, and the temporary lives until the end of the
    // statement, so reading through its pointer is valid.
    EXPECT_EQ (*array.remove (2).value, 9);
    EXPECT_EQ (*array.removeFirst().value, 0);
    EXPECT_EQ (*array.removeLast().value, 4);
    EXPECT_EQ (contents (array), (std::vector<int32> { 1, 2, 3 }));

    EXPECT_TRUE (array.set (1, 7));
    EXPECT_EQ (contents (array), (std::vector<int32> { 1, 7, 3 }));

    // The two differ on empty input: insertArray reports success, whereas appendArray returns
    // false because nothing was added.
    EXPECT_TRUE (array.insertArray (0, Array<Tracked>()));
    EXPECT_FALSE (array.appendArray (Array<Tracked>()));
    EXPECT_EQ (contents (array), (std::vector<int32> { 1, 7, 3 }));
}

TEST_F (ArrayTest, AFailedElementCopyLeavesTheArrayWhole)
{
    // A copy that fails part way (a failed allocation) must neither lose, leak nor half-make
    // elements; the fixture checks that every value is destroyed exactly once.
    const auto source = makeArray ({ 7, 8, 9 });
    auto array = makeArray ({ 1, 2, 3 });
    const std::vector<int32> original { 1, 2, 3 };

    // No copy is allowed at all, so the insertion fails on its only element.
    Tracked::copiesBeforeFailure = 0;
    EXPECT_THROW (array.insert (1, source[0]), std::bad_alloc);
    EXPECT_EQ (contents (array), original);

    // The first source element is copied and the second throws, so the one already made must be
    // destroyed and the tail must be back in place.
    Tracked::copiesBeforeFailure = 1;
    EXPECT_THROW (array.insertArray (1, source), std::bad_alloc);
    EXPECT_EQ (contents (array), original);

    Tracked::copiesBeforeFailure = 1;
    EXPECT_THROW (array.appendArray (source), std::bad_alloc);
    EXPECT_EQ (contents (array), original);

    Tracked::copiesBeforeFailure = 1;
    EXPECT_THROW ({ const Array<Tracked> copy (source); }, std::bad_alloc);

    // Assignment gives up the old elements first; a failed copy leaves the array empty.
    Tracked::copiesBeforeFailure = 1;
    EXPECT_THROW (array = source, std::bad_alloc);
    EXPECT_TRUE (array.isEmpty());

    // Lifts the limit to show that the array emptied by the failed assignment can still be filled
    // and shifted as usual.
    Tracked::copiesBeforeFailure = -1;
    array.insertArray (0, source);
    array.insert (1, 5);
    EXPECT_EQ (contents (array), (std::vector<int32> { 7, 5, 8, 9 }));
}

TEST_F (ArrayTest, VacatedSlotsHoldEmptyValues)
{
    // Each case vacates slots and re-exposes them with resize: they must be empty, never a stale
    // byte copy of an element that was moved or destroyed.
    auto array = makeArray ({ 1, 2, 3, 4 });
    // Removing the last element shifts nothing, so the vacated slot is the removed element's own.
    array.remove (3);
    array.resize (4);
    EXPECT_EQ (contents (array), (std::vector<int32> { 1, 2, 3, empty }));

    array = makeArray ({ 1, 2, 3, 4 });
    // Here the tail moves down by one, and the last slot would still hold the bytes of 4 if it
    // were not cleared.
    array.remove (0);
    array.resize (4);
    EXPECT_EQ (contents (array), (std::vector<int32> { 2, 3, 4, empty }));

    array = makeArray ({ 1, 2, 3, 4, 5 });
    array.removeRange (1, 3, true);
    array.resize (5);
    EXPECT_EQ (contents (array), (std::vector<int32> { 1, 5, empty, empty, empty }));

    array = makeArray ({ 1, 2 });
    // Five elements do not fit into the 2 slots allocated, so this covers new storage; shrinking
    // to 1 and growing to 2 below covers slots that were used before.
    array.resize (5);
    EXPECT_EQ (contents (array), (std::vector<int32> { 1, 2, empty, empty, empty }));
    array.resize (1);
    array.resize (2);
    EXPECT_EQ (contents (array), (std::vector<int32> { 1, empty }));

    array = makeArray ({ 1, 2, 3 });
    // Empties the values but keeps the count, unlike clear.
    array.resetElements();
    EXPECT_EQ (contents (array), (std::vector<int32> { empty, empty, empty }));

    array = makeArray ({ 1, 2, 3 });
    array.clear (0);
    array.resize (3);
    EXPECT_EQ (contents (array), (std::vector<int32> { empty, empty, empty }));
}

TEST_F (ArrayTest, RemoveRange)
{
    struct Case { int32 first, last; bool inclusive; std::vector<int32> expected; };

    // With 1 and 3, the exclusive form removes indexes 1 and 2 and leaves 1 and 4; the inclusive
    // form takes index 3 as well. Equal bounds remove nothing or one element, and 4, the size
    // itself, is a valid start for an empty range.
    const Case cases[] = {
        { 1, 3, false, { 1, 4 } },
        { 1, 3, true, { 1 } },
        { 0, 0, false, { 1, 2, 3, 4 } },
        { 0, 3, true, {} },
        { 4, 4, false, { 1, 2, 3, 4 } },
        { 2, 2, true, { 1, 2, 4 } },
    };

    for (const auto& c : cases)
    {
        auto array = makeArray ({ 1, 2, 3, 4 });
        array.removeRange (c.first, c.last, c.inclusive);
        EXPECT_EQ (contents (array), c.expected) << c.first << ".." << c.last << (c.inclusive ? " inclusive" : "");
    }
}

TEST_F (ArrayTest, OccurrenceOperations)
{
    // The only match is at index 0, so a backward search that stops at 1 would miss it.
    auto onlyAtZero = makeArray ({ 5, 1, 2 });
    EXPECT_TRUE (onlyAtZero.removeLastOccurrence (5));
    EXPECT_EQ (contents (onlyAtZero), (std::vector<int32> { 1, 2 }));

    auto repeated = makeArray ({ 5, 1, 5, 2 });
    EXPECT_TRUE (repeated.removeLastOccurrence (5));
    EXPECT_EQ (contents (repeated), (std::vector<int32> { 5, 1, 2 }));

    repeated = makeArray ({ 1, 5, 2, 5 });
    EXPECT_TRUE (repeated.removeFirstOccurrence (5));
    EXPECT_EQ (contents (repeated), (std::vector<int32> { 1, 2, 5 }));
    EXPECT_FALSE (repeated.removeFirstOccurrence (9));
    EXPECT_FALSE (repeated.removeLastOccurrence (9));

    // The last two matches are adjacent. After a removal the next element slides into the freed
    // index, and a walk that stepped on regardless would skip it.
    auto all = makeArray ({ 1, 2, 1, 1 });
    EXPECT_TRUE (all.removeAllOccurrences (1));
    EXPECT_EQ (contents (all), (std::vector<int32> { 2 }));
    EXPECT_FALSE (all.removeAllOccurrences (7));
    EXPECT_EQ (contents (all), (std::vector<int32> { 2 }));

    auto counted = makeArray ({ 3, 1, 3, 3 });
    EXPECT_EQ (counted.countOccurrences (3), 3);
    EXPECT_EQ (counted.countOccurrences (8), 0);
    EXPECT_EQ (counted.indexOf (1), 1);
    EXPECT_EQ (counted.indexOf (8), -1);

    EXPECT_FALSE (counted.addIfAbsent (1));
    EXPECT_TRUE (counted.addIfAbsent (8));
    EXPECT_EQ (contents (counted), (std::vector<int32> { 3, 1, 3, 3, 8 }));

    // The empty value equals nothing, not even itself.
    counted.resize (7);
    // Indexes 5 and 6 are empty after the resize, yet searching for an empty value finds neither
    // of them.
    EXPECT_EQ (counted.countOccurrences (Tracked()), 0);
    EXPECT_EQ (counted.indexOf (Tracked()), -1);
    EXPECT_FALSE (counted.removeAllOccurrences (Tracked()));
}

TEST_F (ArrayTest, RemoveArrayAndRetainArray)
{
    auto array = makeArray ({ 1, 2, 3, 2, 4 });
    // Both occurrences of 2 go, not just the first, and the 9 that matches nothing is ignored.
    array.removeArray (makeArray ({ 2, 4, 9 }));
    EXPECT_EQ (contents (array), (std::vector<int32> { 1, 3 }));

    array = makeArray ({ 1, 2, 3, 2, 4 });
    // The survivors keep their own order and their duplicates; the order of the argument has no
    // influence.
    array.retainArray (makeArray ({ 4, 2, 9 }));
    EXPECT_EQ (contents (array), (std::vector<int32> { 2, 2, 4 }));

    array.retainArray (Array<Tracked>());
    EXPECT_EQ (array.size(), 0);

    // Elements that equal nothing are never "contained", so they go too, and the walk ends.
    array = makeArray ({ 1, 2 });
    array.resize (4);
    array.append (3);
    array.retainArray (makeArray ({ 1, 3 }));
    EXPECT_EQ (contents (array), (std::vector<int32> { 1, 3 }));

    array = makeArray ({ 1, 2, 1 });
    // The argument is the very array being emptied, so the elements to look for must not disappear
    // while the removal is still reading them.
    array.removeArray (array);
    EXPECT_EQ (array.size(), 0);
}

TEST_F (ArrayTest, RetainArrayTerminatesOnValuesThatEqualNothing)
{
    // A NaN is not equal to itself, so searching for it finds nothing.
    const double nan = std::numeric_limits<double>::quiet_NaN();

    Array<double> array;
    array.add (1.0);
    array.add (nan);
    array.add (2.0);

    EXPECT_EQ (array.countOccurrences (nan), 0);

    Array<double> keep;
    keep.add (2.0);
    keep.add (nan);
    // The NaN goes although keep holds one too, because no comparison between them succeeds. Only
    // 2.0 is found and stays.
    array.retainArray (keep);

    ASSERT_EQ (array.size(), 1);
    EXPECT_EQ (array[0], 2.0);
}

TEST_F (ArrayTest, MoveAndSwap)
{
    struct Case { int32 from, to; std::vector<int32> expected; };

    // The second index is where the element ends up once the others have closed the gap: moving 0
    // to 3 slides 2, 3 and 4 down and puts 1 last.
    const Case cases[] = {
        { 0, 3, { 2, 3, 4, 1 } },
        { 3, 0, { 4, 1, 2, 3 } },
        { 1, 2, { 1, 3, 2, 4 } },
        { 2, 2, { 1, 2, 3, 4 } },
    };

    for (const auto& c : cases)
    {
        auto array = makeArray ({ 1, 2, 3, 4 });
        array.move (c.from, c.to);
        EXPECT_EQ (contents (array), c.expected) << c.from << " -> " << c.to;
    }

    auto array = makeArray ({ 1, 2, 3 });
    array.swap (0, 2);
    EXPECT_EQ (contents (array), (std::vector<int32> { 3, 2, 1 }));
    array.swap (1, 1);
    EXPECT_EQ (contents (array), (std::vector<int32> { 3, 2, 1 }));
}

TEST_F (ArrayTest, CopiesAreIndependentAndEqual)
{
    auto original = makeArray ({ 1, 2, 3 });
    Array<Tracked> copy (original);

    EXPECT_TRUE (copy.equals (original));
    copy.set (0, 9);
    EXPECT_FALSE (copy.equals (original));
    EXPECT_EQ (contents (original), (std::vector<int32> { 1, 2, 3 }));

    copy = original;
    EXPECT_TRUE (copy.equals (original));

    auto& alias = copy;
    // Assignment gives up the old elements before copying, so without special handling of the same
    // object there would be nothing left to copy.
    copy = alias;
    EXPECT_EQ (contents (copy), (std::vector<int32> { 1, 2, 3 }));

    EXPECT_FALSE (copy.equals (makeArray ({ 1, 2 })));
    // Equality goes by the elements alone; allocations of 0 and 8 make no difference.
    EXPECT_TRUE (Array<Tracked>().equals (Array<Tracked> (8)));

    Array<Tracked> other = makeArray ({ 7 });
    copy.swapWith (other);
    EXPECT_EQ (contents (copy), (std::vector<int32> { 7 }));
    EXPECT_EQ (contents (other), (std::vector<int32> { 1, 2, 3 }));
}

TEST_F (ArrayTest, ValuesTakenFromTheArrayItselfSurviveGrowthAndShifting)
{
    auto array = makeArray ({ 1, 2 });                    // full: the next append reallocates
    ASSERT_EQ (array.getAllocated(), 2);
    // If array[0] is a reference, it points into the block that growth replaces, so its value must
    // be secured before the old block goes.
    array.append (array[0]);
    EXPECT_EQ (contents (array), (std::vector<int32> { 1, 2, 1 }));

    // Four elements fit into the 5 slots, so nothing is reallocated, but the shift moves a 1 into
    // index 1. Reading the argument after that would insert 1 instead of 2.
    array.insert (0, array[1]);
    EXPECT_EQ (contents (array), (std::vector<int32> { 2, 1, 2, 1 }));

    // Removing the first 2 brings a 1 to index 0. A search that kept reading through the argument
    // would then go on to remove the ones.
    EXPECT_TRUE (array.removeAllOccurrences (array[0]));
    EXPECT_EQ (contents (array), (std::vector<int32> { 1, 1 }));

    array = makeArray ({ 1, 2 });
    // The gap splits the source in two, with its first element before the gap and its second after
    // it; both must still be read correctly.
    array.insertArray (1, array);
    EXPECT_EQ (contents (array), (std::vector<int32> { 1, 1, 2, 2 }));

    // The number of elements to copy has to be fixed beforehand, as the source grows along with
    // the target.
    array.appendArray (array);
    EXPECT_EQ (contents (array), (std::vector<int32> { 1, 1, 2, 2, 1, 1, 2, 2 }));
}

//==============================================================================
namespace
{
    /** Records the removals and refuses insertions of negative values, the way derived
        containers hook into the array's operations. */
    class HookedArray : public Array<Tracked>
    {
    public:
        std::vector<int32> removedPositions;

        bool insert (int32 index, const Tracked& value) override
        {
            // An empty value has no integer to test, so it is let through; checking the pointer
            // first keeps the read valid.
            if (value.value != nullptr && *value.value < 0)
                return false;

            return Array<Tracked>::insert (index, value);
        }

        Tracked remove (int32 index) override
        {
            // The index refers to the array as it stands just before this removal, so later
            // entries are counted in the already shortened array.
            removedPositions.push_back (index);
            return Array<Tracked>::remove (index);
        }
    };
}

TEST_F (ArrayTest, DerivedOverridesApplyToTheOperationsThatCallThem)
{
    HookedArray hooked;
    // All calls go through the base type, so the overrides take effect only where Array's own
    // operations reach insert and remove virtually.
    Array<Tracked>& array = hooked;

    EXPECT_FALSE (array.add (-1));
    EXPECT_FALSE (array.append (-1));
    EXPECT_FALSE (array.insertFirst (-1));
    EXPECT_FALSE (array.addIfAbsent (-1));

    for (int32 v : { 1, 2, 3, 1, 4, 5 })
        EXPECT_TRUE (array.add (v));

    array.removeAllOccurrences (1);                 // [2, 3, 4, 5]
    array.removeFirst();                            // [3, 4, 5]
    array.removeLast();                             // [3, 4]
    array.removeArray (makeArray ({ 4 }));          // [3]
    array.append (6);
    array.retainArray (makeArray ({ 6 }));          // [6]
    array.removeFirstOccurrence (6);
    // The two ones go at 0 and then 2, since the second has moved down from 3. removeFirst logs 0,
    // removeLast 2, removing the 4 logs 1, dropping the 3 logs 0 and the final 6 logs 0.
    EXPECT_EQ (hooked.removedPositions, (std::vector<int32> { 0, 2, 0, 2, 1, 0, 0 }));
    EXPECT_EQ (array.size(), 0);

    // The bulk insertions do not go through insert.
    auto negative = makeArray ({ -5 });
    // makeArray builds a plain Array, which accepts -5. Adding it in bulk succeeds here too, so a
    // derived class that must filter every element has to override these operations as well.
    EXPECT_TRUE (array.appendArray (negative));
    EXPECT_TRUE (array.insertArray (0, negative));
    EXPECT_EQ (contents (hooked), (std::vector<int32> { -5, -5 }));
}

//==============================================================================
TEST (PointersArray, DropsPointersWithoutDeleting)
{
    // These live on the stack, so an array that tried to delete them would corrupt memory.
    int a = 1, b = 2, c = 3;
    PointersArray<int> array;
    array.add (&a);
    array.add (&b);
    array.add (&c);

    EXPECT_EQ (array.remove (1), &b);
    EXPECT_EQ (array.indexOf (&c), 1);

    int copyOfC = 3;
    EXPECT_EQ (array.indexOf (&copyOfC), -1) << "pointers compare by identity";

    // The slots stay and become null, whereas clear below drops both the elements and the storage.
    array.resetElements();
    EXPECT_EQ (array.size(), 2);
    EXPECT_EQ (array[0], nullptr);
    EXPECT_EQ (array[1], nullptr);

    array.clear();
    EXPECT_EQ (array.size(), 0);
    EXPECT_EQ (array.getAllocated(), 0);
}

TEST (PointersArray, MoveUsingGap)
{
    int a = 0, b = 0, d = 0, e = 0;
    struct Case { int32 from, to; bool useGap; std::vector<int*> before, after; };

    // With a gap, only the elements between the target and the null shift, and the source slot
    // becomes null. Moving 0 to 3 with the null at 2 slides &d into it, puts &a at 3 and leaves &b
    // alone. Without the flag the null shifts like any other element.
    const Case cases[] = {
        { 0, 3, true,  { &a, &b, nullptr, &d }, { nullptr, &b, &d, &a } },
        { 0, 3, false, { &a, &b, nullptr, &d }, { &b, nullptr, &d, &a } },
        { 0, 3, true,  { &a, &b, &d, &e },      { &b, &d, &e, &a } },        // no gap: plain move
        { 3, 0, true,  { &a, nullptr, &b, &d }, { &d, &a, &b, nullptr } },
        { 3, 1, true,  { &a, &b, nullptr, &d }, { &a, &d, &b, nullptr } },
        { 1, 3, true,  { &a, &b, &d, nullptr }, { &a, nullptr, &d, &b } },  // gap at to itself
        { 2, 2, true,  { &a, &b, nullptr, &d }, { &a, &b, nullptr, &d } },
    };

    for (const auto& c : cases)
    {
        PointersArray<int> array;

        for (auto* p : c.before)
            array.add (p);

        array.moveUsingGap (c.from, c.to, c.useGap);

        std::vector<int*> after (array.begin(), array.end());
        EXPECT_EQ (after, c.after) << c.from << " -> " << c.to << (c.useGap ? " with gap" : "");
    }
}

TEST (PointersArray, SetCountExposesNullsAndDropsTheTail)
{
    int a = 0, b = 0;
    PointersArray<int> array;
    array.setCount (16);
    EXPECT_EQ (array.size(), 16);
    EXPECT_EQ (array.getAllocated(), 25);
    // Null pointers compare equal to each other, so they can be counted, unlike the empty Tracked
    // values.
    EXPECT_EQ (array.countOccurrences (nullptr), 16);

    array.set (0, &a);
    array.set (15, &b);
    // Dropping to 15 cuts off the slot holding &b, and growing again must show null there, not the
    // old pointer.
    array.setCount (15);
    array.setCount (16);
    EXPECT_EQ (array[0], &a);
    EXPECT_EQ (array[15], nullptr);
}

//==============================================================================
namespace
{
    /** Logs its id when deleted, through a virtual destructor. */
    struct Counted
    {
        explicit Counted (std::vector<int32>& log, int32 id) : deletions (log), id (id) {}
        virtual ~Counted() { deletions.push_back (id); }

        // A reference, so the log must outlive the object. The fixture holds it as a member, and
        // arrays local to a test body are destroyed before that.
        std::vector<int32>& deletions;
        int32 id;
    };

    struct DerivedCounted : Counted
    {
        DerivedCounted (std::vector<int32>& log, int32 id, bool& flag) : Counted (log, id), destroyed (flag) {}
        // Runs only if deletion through a Counted pointer reaches the derived destructor; the base
        // part then logs the id.
        ~DerivedCounted() override { destroyed = true; }

        bool& destroyed;
    };

    class OwnedPointersArrayTest : public ::testing::Test
    {
    protected:
        Counted* make (int32 id) { return new Counted (deleted, id); }

        void fill (OwnedPointersArray<Counted>& array, int32 n)
        {
            // The ids match the starting positions, so the log can be read as a list of original
            // indexes.
            for (int32 i = 0; i < n; ++i)
                array.add (make (i));
        }

        std::vector<int32> deleted;
    };
}

TEST_F (OwnedPointersArrayTest, SetDeletesOnlyTheReplacedElement)
{
    OwnedPointersArray<Counted> array;
    fill (array, 2);

    // Setting the pointer already in the slot returns false and deletes nothing; deleting first
    // would leave the slot pointing at a dead object.
    EXPECT_FALSE (array.set (0, array[0]));
    EXPECT_TRUE (deleted.empty());

    EXPECT_TRUE (array.set (0, make (10)));
    EXPECT_EQ (deleted, (std::vector<int32> { 0 }));
    EXPECT_EQ (array[0]->id, 10);

    EXPECT_TRUE (array.set (1, nullptr));
    EXPECT_EQ (deleted, (std::vector<int32> { 0, 1 }));
}

TEST_F (OwnedPointersArrayTest, RemovalsDelete)
{
    OwnedPointersArray<Counted> array;
    fill (array, 8);

    // The element is deleted on removal, so null is returned where PointersArray would hand the
    // pointer back.
    EXPECT_EQ (array.remove (1), nullptr);
    EXPECT_EQ (deleted, (std::vector<int32> { 1 }));

    EXPECT_EQ (array.removeFirst(), nullptr);
    EXPECT_EQ (array.removeLast(), nullptr);
    EXPECT_EQ (deleted, (std::vector<int32> { 1, 0, 7 }));

    EXPECT_TRUE (array.removeFirstOccurrence (array[1]));            // 3
    EXPECT_TRUE (array.removeAllOccurrences (array[0]));             // 2
    EXPECT_EQ (deleted, (std::vector<int32> { 1, 0, 7, 3, 2 }));

    // A plain Array of pointers owns nothing. Once removeArray has run, its entry points to a
    // deleted object, so it is cleared before being used again.
    Array<Counted*> others;
    others.add (array[0]);                                          // 4
    array.removeArray (others);
    EXPECT_EQ (deleted.back(), 4);

    others.clear();
    others.add (array[1]);                                          // keep 6, drop 5
    array.retainArray (others);
    EXPECT_EQ (deleted.back(), 5);
    ASSERT_EQ (array.size(), 1);
    EXPECT_EQ (array[0]->id, 6);
}

TEST_F (OwnedPointersArrayTest, ResizeAndSetCountDeleteTheTail)
{
    OwnedPointersArray<Counted> array;
    fill (array, 5);

    array.resize (1);
    EXPECT_EQ (array.size(), 1);
    EXPECT_EQ (deleted, (std::vector<int32> { 1, 2, 3, 4 }));

    array.resize (3);
    EXPECT_EQ (array.size(), 3);
    EXPECT_EQ (array[2], nullptr);

    array.setCount (6);
    // Only the last slot is filled. Shrinking to 1 then deletes 50, while the null slots in
    // between add nothing to the log.
    array.set (5, make (50));
    EXPECT_EQ (array.size(), 6);

    array.setCount (1);
    EXPECT_EQ (array.size(), 1);
    EXPECT_EQ (deleted, (std::vector<int32> { 1, 2, 3, 4, 50 }));
    EXPECT_EQ (array[0]->id, 0);
}

TEST_F (OwnedPointersArrayTest, ClearDeletesAndKeepsTheStorage)
{
    OwnedPointersArray<Counted> array;
    fill (array, 3);
    array.add (nullptr);
    const auto allocated = array.getAllocated();

    array.clear();
    EXPECT_EQ (deleted, (std::vector<int32> { 0, 1, 2 }));
    EXPECT_EQ (array.size(), 0);
    // The storage is kept, unlike in PointersArray, whose clear frees it. The null element is
    // passed over without an entry in the log.
    EXPECT_EQ (array.getAllocated(), allocated);
}

TEST_F (OwnedPointersArrayTest, DestructorDeletesThroughTheVirtualDestructor)
{
    bool derivedDestroyed = false;

    {
        OwnedPointersArray<Counted> array;
        fill (array, 2);
        // Goes between 0 and 1, so the expected log of 0, 9, 1 also shows that elements are
        // deleted in index order.
        array.insert (1, new DerivedCounted (deleted, 9, derivedDestroyed));
        array.add (nullptr);
    }

    EXPECT_TRUE (derivedDestroyed);
    EXPECT_EQ (deleted, (std::vector<int32> { 0, 9, 1 }));
}

TEST_F (OwnedPointersArrayTest, AppendArrayTakesOwnership)
{
    OwnedPointersArray<Counted> array;
    // Appending an empty array reports success here, whereas Array::appendArray returns false for
    // one.
    EXPECT_TRUE (array.appendArray (PointersArray<Counted>()));

    {
        // Still holds both pointers when its scope ends but deletes neither, so the elements
        // survive with the owning array as their only owner.
        PointersArray<Counted> incoming;
        incoming.add (make (1));
        incoming.add (make (2));
        EXPECT_TRUE (array.appendArray (incoming));
    }

    EXPECT_TRUE (deleted.empty());
    array.clear();
    EXPECT_EQ (deleted, (std::vector<int32> { 1, 2 }));
}

TEST_F (OwnedPointersArrayTest, RemoveRangeAndResetElementsHandTheElementsBack)
{
    OwnedPointersArray<Counted> array;
    fill (array, 4);
    // Keeps the raw pointers, because neither call below deletes or returns the elements and the
    // array forgets them.
    const std::vector<Counted*> elements (array.begin(), array.end());

    array.removeRange (1, 2, false);
    EXPECT_EQ (array.size(), 3);
    array.resetElements();
    EXPECT_EQ (array.size(), 3);
    EXPECT_TRUE (deleted.empty());

    // The test now owns all four and deletes each once, the one taken out by removeRange included.
    // Had the array deleted one as well, this would be a double deletion.
    for (auto* element : elements)
        delete element;

    EXPECT_EQ (deleted, (std::vector<int32> { 0, 1, 2, 3 }));
}

//==============================================================================
TEST (HeapBlock, GrowsZeroFilledKeepsContentsAndFreesAtZero)
{
    HeapBlock<char> block;
    EXPECT_EQ (block.getData(), nullptr);
    EXPECT_EQ (block.getAllocated(), 0);

    block.setAllocated (4);
    block[0] = 'a';
    block[3] = 'd';
    // Growing may move the block, so the old bytes must be carried over and the new ones set to
    // zero.
    block.setAllocated (4096);

    EXPECT_EQ (block.getAllocated(), 4096);
    EXPECT_EQ (block[0], 'a');
    EXPECT_EQ (block[3], 'd');

    for (int64 i = 4; i < 4096; ++i)
        ASSERT_EQ (block[i], 0) << "at " << i;

    block.setAllocated (2);
    EXPECT_EQ (block[1], 0);
    // The earlier contents past the shrink are not brought back; regrown bytes count as new and
    // read as zero.
    block.setAllocated (3);
    EXPECT_EQ (block[2], 0) << "a byte past a shrink comes back zeroed";

    // Zero releases the block, which returns to the null pointer and zero size of a new one.
    block.setAllocated (0);
    EXPECT_EQ (block.getData(), nullptr);
    EXPECT_EQ (block.getAllocated(), 0);

    HeapBlock<uint8> bytes (3);
    EXPECT_EQ (bytes.getAllocated(), 3);
    // The bytes are unsigned and added as int, so the sum is zero only if each of them is.
    EXPECT_EQ (bytes[0] + bytes[1] + bytes[2], 0);
}
