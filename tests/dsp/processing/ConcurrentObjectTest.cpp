/*
 * Checks a one-writer, one-reader hand-over of whole values: set() publishes, and a value reaches
 * get() only after update() takes it, while getLatest() and getSpare() show the writer's side.
 * Single-threaded tests pin down visibility, slot separation and copy counts. The stress tests
 * then run a writer against a reader thread with values whose contents follow from a sequence
 * number, so tearing, going backwards or allocating in the reader can be counted and checked after
 * the join.
 */
#include "dsp/processing/ConcurrentObject.h"

#include "support/AllocationChecker.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <thread>
#include <vector>

using Vantor::ConcurrentObject;
using Vantor::int32;
using Vantor::int64;

namespace
{
    struct ParameterChange
    {
        int32 index;
        float value;
    };
}

TEST (ConcurrentObject, FreshObjectHoldsTheInitialValue)
{
    ConcurrentObject<ParameterChange> change ({ 3, -1.0f });

    // Starts as true so that the expectation below fails unless update() really returned false.
    bool taken = true;
    EXPECT_NO_ALLOCATION (taken = change.update());
    EXPECT_FALSE (taken);
    EXPECT_EQ (change.get().index, 3);
    EXPECT_EQ (change.get().value, -1.0f);
    EXPECT_EQ (change.getLatest().value, -1.0f);
    EXPECT_EQ (change.getSpare().index, 3);
}

TEST (ConcurrentObject, TakesThePublishedValueOnce)
{
    ConcurrentObject<int> object (0);

    object.set (7);
    EXPECT_EQ (object.get(), 0) << "a published value is invisible until taken";
    EXPECT_EQ (object.getLatest(), 7);

    bool taken = false;
    EXPECT_NO_ALLOCATION (taken = object.update());
    EXPECT_TRUE (taken);
    EXPECT_EQ (object.get(), 7);

    // With nothing published since the last take, update() reports false and the reader keeps its
    // value.
    EXPECT_FALSE (object.update());
    EXPECT_EQ (object.get(), 7);
}

TEST (ConcurrentObject, NewestValueWins)
{
    ConcurrentObject<int> object (0);

    object.set (1);
    object.set (2);
    object.set (3);
    EXPECT_EQ (object.getLatest(), 3);

    EXPECT_TRUE (object.update());
    EXPECT_EQ (object.get(), 3);
    EXPECT_FALSE (object.update());
}

TEST (ConcurrentObject, SlotsRotateWithoutSharing)
{
    ConcurrentObject<int> object (0);

    // Twelve rounds let the slots change roles repeatedly, so a clash that appears only after some
    // rotations is still caught.
    for (int value = 1; value <= 12; ++value)
    {
        object.set (value);

        // Publishing hands the writer a slot that neither the reader nor the newest value uses.
        EXPECT_NE (&object.getSpare(), &object.get());
        EXPECT_NE (&object.getSpare(), &object.getLatest());

        EXPECT_TRUE (object.update());
        EXPECT_EQ (object.get(), value);
        EXPECT_NE (&object.getSpare(), &object.get());

        // Writing the spare must never disturb what the reader holds.
        object.getSpare() = -value;
        EXPECT_EQ (object.get(), value);
    }
}

TEST (ConcurrentObject, SetWithTheSpareSlotPublishesInPlace)
{
    struct CountedCopy
    {
        int value = 0;
        int* copies = nullptr;

        CountedCopy (int v, int* counter) : value (v), copies (counter) {}
        CountedCopy (const CountedCopy&) = default;

        // Counts assignments only. Copy construction is defaulted and leaves the counter alone, so
        // seeding the object from its initial value does not disturb the expected zero.
        CountedCopy& operator= (const CountedCopy& other)
        {
            value = other.value;
            copies = other.copies;
            ++*copies;
            return *this;
        }
    };

    int copies = 0;
    ConcurrentObject<CountedCopy> object (CountedCopy (0, &copies));

    object.getSpare().value = 42;
    // Passing the spare slot itself must publish it without an assignment, which would raise the
    // counter to 1.
    object.set (object.getSpare());
    EXPECT_EQ (copies, 0);

    EXPECT_TRUE (object.update());
    EXPECT_EQ (object.get().value, 42);

    // A value from outside the slots has to be assigned into one, hence exactly one copy.
    object.set (CountedCopy (43, &copies));
    EXPECT_EQ (copies, 1);
    EXPECT_TRUE (object.update());
    EXPECT_EQ (object.get().value, 43);
}

//==============================================================================
// One writer publishes numbered values as fast as it can while one reader takes them. Every value
// is derived entirely from its number, so a torn value (parts of two writes) shows as a mismatch.

namespace
{
    // Fixed size: a torn copy mixes two numbers.
    struct StampedBlock
    {
        int64 sequence = 0;
        std::array<int64, 62> values {};

        // Neighbouring numbers lie 1000003 apart, far more than the index range of 62, so an
        // element left from another write cannot match. Number 2 gives 2000006, 2000007 and so on.
        void fill (int64 number)
        {
            sequence = number;
            for (size_t i = 0; i < values.size(); ++i)
                values[i] = number * 1000003 + int64 (i);
        }

        bool isConsistent() const
        {
            for (size_t i = 0; i < values.size(); ++i)
                if (values[i] != sequence * 1000003 + int64 (i))
                    return false;
            return true;
        }
    };

    // Owns its storage and replaces it on every copy and fill, as a convolver rebuilds its
    // partitions: a reader holding a slot the writer refills would read freed storage (caught by the
    // sanitizer builds) or a size that does not match the contents.
    struct StampedVector
    {
        std::vector<int64> values { 0 };

        StampedVector() = default;
        StampedVector (const StampedVector&) = default;

        // Builds a new vector and moves it in. Plain vector assignment could reuse the old buffer,
        // and the storage would then not be replaced on each copy.
        StampedVector& operator= (const StampedVector& other)
        {
            values = std::vector<int64> (other.values);
            return *this;
        }

        // The length cycles through 1 to 97: number 96 gives 97 elements, 97 gives 1 and 98 gives
        // 2.
        void fill (int64 number)
        {
            values = std::vector<int64> (size_t (1 + number % 97), number);
        }

        bool isConsistent() const
        {
            // The empty test must come first because the size test reads values[0].
            if (values.empty() || values.size() != size_t (1 + values[0] % 97))
                return false;
            for (const int64 value : values)
                if (value != values[0])
                    return false;
            return true;
        }

        int64 sequenceNumber() const { return values[0]; }
    };

    int64 sequenceOf (const StampedBlock& value)  { return value.sequence; }
    int64 sequenceOf (const StampedVector& value) { return value.sequenceNumber(); }

    template <typename Stamped>
    void runHandOver (int64 publications)
    {
        Stamped initial;
        // Number 0 makes the starting value pass isConsistent() and match lastSeen. A default
        // StampedBlock would fail, since element i must equal i.
        initial.fill (0);
        ConcurrentObject<Stamped> object (initial);

        std::atomic<bool> readerReady { false };
        // Plain integers suffice: only the reader changes them while it runs, and the writer's
        // thread looks at them after join().
        int64 torn = 0, backwards = 0, repeated = 0, taken = 0, lastSeen = 0;
        int64 readerAllocations = 0, readerDeallocations = 0;

        std::thread reader ([&]
        {
            Vantor::Testing::ScopedAllocationCheck check;
            readerReady.store (true);

            // Ends only when the final number is seen, so a lost last publication would leave this
            // loop spinning.
            while (lastSeen < publications)
            {
                const bool isNew = object.update();
                // The reference stays in use until the next update(), so the writer must not touch
                // this slot meanwhile.
                const Stamped& value = object.get();
                const int64 sequence = sequenceOf (value);

                if (! value.isConsistent())
                    ++torn;
                if (sequence < lastSeen)
                    ++backwards;
                if (isNew && sequence == lastSeen)
                    ++repeated;

                // May end far below the number of publications, as the reader skips values that
                // were replaced before it looked.
                taken += isNew ? 1 : 0;
                lastSeen = sequence;
            }

            check.stop();
            readerAllocations = check.allocations();
            readerDeallocations = check.deallocations();
        });

        // Waits for the reader to start, so that publishing does not finish before there is anyone
        // to race with.
        while (! readerReady.load())
            std::this_thread::yield();

        Stamped local;

        for (int64 number = 1; number <= publications; ++number)
        {
            // Alternate between filling in place and copying, the two ways owners publish.
            if (number % 2 == 0)
            {
                object.getSpare().fill (number);
                object.set (object.getSpare());
            }
            else
            {
                local.fill (number);
                object.set (local);
            }
        }

        reader.join();

        EXPECT_EQ (torn, 0);
        EXPECT_EQ (backwards, 0);
        EXPECT_EQ (repeated, 0) << "a taken value must be newer than the one before";
        EXPECT_GE (taken, 1);
        EXPECT_EQ (lastSeen, publications);
        EXPECT_EQ (readerAllocations, 0);
        EXPECT_EQ (readerDeallocations, 0);
    }
}

TEST (ConcurrentObjectStress, ReaderNeverSeesATornOrOlderValue)
{
    runHandOver<StampedBlock> (200000);
}

TEST (ConcurrentObjectStress, ReaderNeverSeesAValueBeingReallocated)
{
    runHandOver<StampedVector> (100000);
}
