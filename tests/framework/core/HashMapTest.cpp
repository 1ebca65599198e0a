/*
 * Checks HashMap and LinkedHashMap against exact bucket counts, thresholds, hook counts and key
 * orders. Most string tests fill a map through store, which derives the value from the key, and
 * read it back through keysOf, which verifies that pairing while it collects the order. Probe
 * wraps either map to expose what the public interface does not show. Every test builds its own
 * maps, so no state passes between them and they can run in any order. The expected orders follow
 * from the hash, the bucket index and the newest-first chains together, so a change to one of
 * these can alter many of the lists.
 */
#include "framework/core/HashMap.h"
#include "framework/core/LinkedHashMap.h"
#include "framework/core/String.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

using namespace Vantor;

namespace
{
    using Texts = std::vector<std::string>;

    /** A map that counts its hook calls and rehashes and shows its bucket storage. */
    template <typename Base>
    class Probe : public Base
    {
    public:
        using Base::Base;
        using Base::operator=;
        using Entry = typename Base::Entry;

        // Inherited constructors do not include the base's copy constructor, so copying a plain
        // map into a probe needs this one. Whatever the base does while it is being constructed
        // goes uncounted: a virtual call cannot reach the overrides below at that stage, and the
        // counters are set to zero only afterwards.
        explicit Probe (const Base& other) : Base (other) {}

        int32 accessed = 0, added = 0, updated = 0, removed = 0, rehashes = 0;

        // Reports the allocated size of the bucket array, which can exceed the number of buckets
        // in use. The this-> is required because buckets belongs to a base that depends on a
        // template parameter.
        int64 getBucketSlots() const { return this->buckets.getAllocated(); }

    protected:
        // Each override counts and then forwards, so the map under test still gets its own hook
        // behaviour and the probe only observes.
        void entryAccessed (Entry* e) override  { ++accessed; Base::entryAccessed (e); }
        void entryAdded (Entry* e) override     { ++added; Base::entryAdded (e); }
        void entryUpdated (Entry* e) override   { ++updated; Base::entryUpdated (e); }
        void entryRemoved (Entry* e) override   { ++removed; Base::entryRemoved (e); }
        void rehash (int32 n) override          { ++rehashes; Base::rehash (n); }
    };

    using StringMap = HashMap<String, String>;
    using LinkedStringMap = LinkedHashMap<String, String>;

    /** Keys in iteration order; checks that each value is the key followed by "!" and that the
        count agrees with the walk. */
    template <typename Map>
    Texts keysOf (const Map& map)
    {
        Texts keys;

        for (const auto& entry : map)
        {
            // The pair is checked with EXPECT rather than ASSERT, so a wrong value is reported
            // while the walk goes on and the full key list can still be compared by the caller.
            keys.push_back (entry.key.toByteString());
            EXPECT_EQ (entry.value.toByteString(), keys.back() + "!");
        }

        EXPECT_EQ ((int32) keys.size(), map.size());
        return keys;
    }

    // Stores the key with the value keysOf expects, so "gain" gets "gain!". Keys stored any other
    // way must keep to this form if keysOf is to read the map. The value's character pointer lives
    // only until the statement ends, so the map has to keep its own text.
    template <typename Map>
    void store (Map& map, const std::string& key)
    {
        map.set (key.c_str(), (key + "!").c_str());
    }

    // Both ends are included, and the result is empty when first is greater than last.
    Texts numbered (const std::string& prefix, int32 first, int32 last)
    {
        Texts names;

        for (int32 i = first; i <= last; ++i)
            names.push_back (prefix + std::to_string (i));

        return names;
    }

    // With first at 1, index i holds "Cab i+1": keys[12] is "Cab 13", the thirteenth key.
    Texts cabinets (int32 first, int32 last)
    {
        return numbered ("Cab ", first, last);
    }

    //==============================================================================
    TEST (HashMapTest, BucketCountIsTheCapacityRoundedUpToAPowerOfTwo)
    {
        // The threshold is the bucket count times the load factor with the fraction dropped: 32 *
        // 0.75 gives 24, and 1 * 0.75 gives 0. It comes from the rounded count, not the requested
        // capacity, so 100 at 0.5 gives 64 rather than 50. Slots are the array's allocation, where
        // 128 buckets take 128 * 3 / 2 + 1 = 193.
        struct Case { int32 capacity; float loadFactor; int32 buckets, threshold; int64 slots; };

        const Case cases[] = {
            { 16,  0.75f, 16,  12, 16 },
            { 17,  0.75f, 32,  24, 49 },   // the pointer array's growth: 32 * 3 / 2 + 1
            { 1,   0.75f, 1,   0,  16 },
            { 100, 0.5f,  128, 64, 193 },
            { 12,  1.0f,  16,  16, 16 },
            { 0,   0.75f, 1,   0,  16 },   // below 1: taken as 1, never a map without buckets
            { -5,  0.75f, 1,   0,  16 },
        };

        for (const auto& c : cases)
        {
            const Probe<StringMap> map (c.capacity, c.loadFactor);
            EXPECT_EQ (map.getBucketCount(), c.buckets) << c.capacity;
            EXPECT_EQ (map.getThreshold(), c.threshold) << c.capacity;
            EXPECT_EQ (map.getBucketSlots(), c.slots) << c.capacity;
            EXPECT_EQ (map.getLoadFactor(), c.loadFactor);
        }

        const StringMap defaults;
        EXPECT_EQ (defaults.getBucketCount(), 16);
        EXPECT_EQ (defaults.getThreshold(), 12);
    }

    TEST (HashMapTest, BucketIndexOfStringAndIntKeys)
    {
        struct StringCase { const char* key; int32 buckets, index; };

        // A negative remainder wraps to the top of the range. The hash of "IRPathA" leaves -13 for
        // both 16 and 32 buckets, giving 16 - 13 = 3 and 32 - 13 = 19. For 64 buckets it leaves
        // -45, which would wrap to 19 as well, but the shifts turn that into 17.
        const StringCase stringCases[] = {
            { "IRPathA",           16, 3 },    // negative hash, remainder -13
            { "IRPathB",           16, 4 },
            { "AmpCabinetBLocked", 16, 8 },
            { "IRPathA",           32, 19 },
            { "InternalCabinetB",  32, 6 },    // remainder -25: the mixing shifts matter
            { "AmpCabinetBLocked", 32, 25 },
            { "IRPathA",           64, 17 },
            { "",                  16, 0 },
        };

        for (const auto& c : stringCases)
            EXPECT_EQ (StringMap::getBucketIndex (c.key, c.buckets), c.index) << c.key << " " << c.buckets;

        constexpr int32 mostNegative = std::numeric_limits<int32>::min();

        struct IntCase { int32 key, buckets, index; };

        // Key 17 shows that the remainder is taken before the bits are mixed. In 16 buckets the
        // remainder 1 stays 1, whereas mixing first would give 17 ^ 1 = 16 and so bucket 0. The
        // most negative key must still give an index inside the table, even with a single bucket.
        const IntCase intCases[] = {
            { 17, 16, 1 }, { -3, 16, 3 }, { 100, 16, 4 }, { mostNegative, 16, 0 }, { mostNegative, 1, 0 },
            { 17, 32, 16 },   // 17 ^ (17 >> 4)
            { 0x7fffffff, 1 << 30, 0x3c7c3bc7 },
        };

        // The inner parentheses keep the comma between the template arguments from splitting the
        // macro's arguments. The braced Texts lists further down are wrapped for the same reason.
        for (const auto& c : intCases)
            EXPECT_EQ ((HashMap<int32, int32>::getBucketIndex (c.key, c.buckets)), c.index) << c.key;

        // Integer keys hash to their absolute value. The most negative one has no positive
        // counterpart in 32 bits and stays negative, as string hashes may, so the bucket index has
        // to cope with negative hashes.
        EXPECT_EQ (DefaultHashGenerator::generateHash (-3), 3);
        EXPECT_EQ (DefaultHashGenerator::generateHash (mostNegative), mostNegative);
        EXPECT_EQ (DefaultHashGenerator::generateHash (String ("IRPathA")), -1507231469);
    }

    TEST (HashMapTest, PlainMapIteratesInBucketOrderLinkedMapInInsertionOrder)
    {
        StringMap plain;
        LinkedStringMap linked;

        // These keys fall into buckets 8, 4 and 3 of 16, so insertion order is the exact reverse
        // of bucket order and the two maps cannot agree by chance.
        for (const char* key : { "AmpCabinetBLocked", "IRPathB", "IRPathA" })
        {
            store (plain, key);
            store (linked, key);
        }

        EXPECT_EQ (keysOf (plain), (Texts { "IRPathA", "IRPathB", "AmpCabinetBLocked" }));
        EXPECT_EQ (keysOf (linked), (Texts { "AmpCabinetBLocked", "IRPathB", "IRPathA" }));

        // Through a HashMap reference the linked map walks its buckets.
        EXPECT_EQ (keysOf (static_cast<const StringMap&> (linked)), keysOf (plain));
    }

    TEST (HashMapTest, IntKeysIncludingTheMostNegative)
    {
        HashMap<int32, int32> map;
        constexpr int32 mostNegative = std::numeric_limits<int32>::min();

        for (int32 key : { 100, -3, mostNegative, 17 })
            map.set (key, key / 2);

        std::vector<int32> keys;

        for (const auto& entry : map)
            keys.push_back (entry.key);

        // The keys sit in buckets 0, 1, 3 and 4, which is the order of the walk whatever order
        // they were added in.
        EXPECT_EQ (keys, (std::vector<int32> { mostNegative, 17, -3, 100 }));
        EXPECT_EQ (map.get (mostNegative), mostNegative / 2);
        EXPECT_FALSE (map.contains (3));   // -3 hashes like 3 but is another key
    }

    //==============================================================================
    TEST (HashMapTest, ThirteenthKeyDoublesTheBuckets)
    {
        Probe<StringMap> map;
        const Texts keys = cabinets (1, 25);

        for (int32 i = 0; i < 12; ++i)
            store (map, keys[(size_t) i]);

        for (int32 i = 0; i < 12; ++i)
            store (map, keys[(size_t) i]);   // existing keys: updated, never a rehash

        EXPECT_EQ (map.size(), 12);
        EXPECT_EQ (map.updated, 12);
        EXPECT_EQ (map.rehashes, 0);
        EXPECT_EQ (map.getBucketCount(), 16);

        // Twelve entries equal the threshold of 16 * 0.75 and still fit. Growth comes with the
        // entry that exceeds it, here the thirteenth, and then the twenty-fifth against a
        // threshold of 24.
        store (map, keys[12]);
        EXPECT_EQ (map.getBucketCount(), 32);
        EXPECT_EQ (map.getThreshold(), 24);
        EXPECT_EQ (map.getBucketSlots(), 49);

        for (int32 i = 13; i < 24; ++i)
            store (map, keys[(size_t) i]);

        EXPECT_EQ (map.getBucketCount(), 32);
        store (map, keys[24]);
        EXPECT_EQ (map.getBucketCount(), 64);
        EXPECT_EQ (map.getThreshold(), 48);
        EXPECT_EQ (map.rehashes, 2);

        // A rehash replaces entries without running hooks.
        EXPECT_EQ (map.added, 25);
        EXPECT_EQ (map.removed, 0);
        EXPECT_EQ (map.size(), 25);

        // Each key must still be found after two moves to new buckets, which fails if a rehash
        // places an entry by a different index than the lookup uses.
        for (const auto& key : keys)
            EXPECT_EQ (map.get (key.c_str()).toByteString(), key + "!");
    }

    TEST (HashMapTest, IterationOrderBeforeAndAfterGrowth)
    {
        // Chains hold the newest entry first; a rehash walks the old buckets in order and pushes
        // each entry onto its new chain, reversing entries that meet in one new bucket.
        StringMap map;
        const Texts keys = cabinets (1, 20);

        for (int32 i = 0; i < 12; ++i)
            store (map, keys[(size_t) i]);

        EXPECT_EQ (keysOf (map), (Texts { "Cab 1", "Cab 2", "Cab 3", "Cab 4", "Cab 5", "Cab 6", "Cab 10",
                                          "Cab 7", "Cab 11", "Cab 8", "Cab 12", "Cab 9" }));

        store (map, keys[12]);
        EXPECT_EQ (keysOf (map), (Texts { "Cab 1", "Cab 3", "Cab 2", "Cab 5", "Cab 4", "Cab 7", "Cab 10",
                                          "Cab 6", "Cab 9", "Cab 12", "Cab 8", "Cab 11", "Cab 13" }));

        // These seven keys bring the count to 20, below the threshold of 24. No second rehash
        // happens, so the earlier keys keep their relative order and the new ones are only slotted
        // in between.
        for (int32 i = 13; i < 20; ++i)
            store (map, keys[(size_t) i]);

        EXPECT_EQ (keysOf (map), (Texts { "Cab 15", "Cab 16", "Cab 17", "Cab 18", "Cab 19", "Cab 1", "Cab 3",
                                          "Cab 2", "Cab 5", "Cab 4", "Cab 7", "Cab 10", "Cab 20", "Cab 6",
                                          "Cab 9", "Cab 12", "Cab 8", "Cab 11", "Cab 14", "Cab 13" }));

        // Int keys 1, 17, 33 share bucket 1 of 16 (newest first); in 32 buckets 1 and 33 meet
        // again in reverse of the order the walk met them, and 17 moves to bucket 16.
        HashMap<int32, int32> ints;

        for (int32 key : { 1, 17, 33 })
            ints.set (key, 0);

        std::vector<int32> order;

        for (const auto& entry : ints)
            order.push_back (entry.key);

        EXPECT_EQ (order, (std::vector<int32> { 33, 17, 1 }));

        // Ten more keys make thirteen in all, so storing 11 is what pushes the map past its
        // threshold of 12 and into 32 buckets.
        for (int32 key = 2; key <= 11; ++key)
            ints.set (key, 0);

        order.clear();

        for (const auto& entry : ints)
            order.push_back (entry.key);

        EXPECT_EQ (ints.getBucketCount(), 32);
        EXPECT_EQ (order, (std::vector<int32> { 1, 33, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 17 }));
    }

    // A single bucket has threshold 0, so the first key already exceeds it and gives 2 buckets
    // with threshold 1. The second key gives 4 with threshold 3, and the third only reaches that
    // limit, so nothing grows.
    TEST (HashMapTest, CapacityOneDoublesAtTheFirstKey)
    {
        StringMap map (1, 0.75f);
        store (map, "b");
        EXPECT_EQ (map.getBucketCount(), 2);
        EXPECT_EQ (map.getThreshold(), 1);

        store (map, "a");
        EXPECT_EQ (map.getBucketCount(), 4);
        EXPECT_EQ (map.getThreshold(), 3);

        store (map, "c");
        EXPECT_EQ (map.getBucketCount(), 4);
        EXPECT_EQ (keysOf (map), (Texts { "a", "b", "c" }));
    }

    //==============================================================================
    TEST (HashMapTest, HooksAndRemoval)
    {
        Probe<StringMap> map;
        store (map, "gain");
        store (map, "gain");
        EXPECT_EQ (map.added, 1);
        EXPECT_EQ (map.updated, 1);

        EXPECT_TRUE (map.contains ("gain"));
        EXPECT_FALSE (map.contains ("Gain"));
        EXPECT_EQ (map.getEntry ("tone"), nullptr);
        // Neither contains nor getEntry counts as an access, whether the key is found or not. Only
        // get runs the access hook here.
        EXPECT_EQ (map.accessed, 0);

        map.get ("gain") = "gain!";   // get hands out the stored value
        EXPECT_EQ (map.accessed, 1);
        EXPECT_EQ (map.getEntry ("gain")->value, String ("gain!"));

        store (map, "tone");
        EXPECT_TRUE (map.remove ("gain"));
        EXPECT_EQ (map.size(), 1);
        EXPECT_EQ (map.removed, 1);
        // Removing an absent key returns false and runs no hook, so the removal count stays at 1.
        EXPECT_FALSE (map.remove ("gain"));
        EXPECT_EQ (map.removed, 1);
        EXPECT_FALSE (map.contains ("gain"));
        EXPECT_EQ (keysOf (map), (Texts { "tone" }));
    }

    TEST (HashMapTest, RemovingFromTheMiddleOfAChain)
    {
        // "Cab 10" and "Cab 7" share a bucket of 16, as do "Cab 11" and "Cab 8".
        StringMap map;

        for (const auto& key : cabinets (1, 12))
            store (map, key);

        // Chains hold the newest entry first, so "Cab 10" precedes "Cab 7" and has to be linked
        // past it. Removing "Cab 11" instead makes the bucket itself point to "Cab 8". The lookups
        // at the end confirm that both neighbours can still be reached.
        EXPECT_TRUE (map.remove ("Cab 7"));    // second in its chain
        EXPECT_TRUE (map.remove ("Cab 11"));   // head of its chain
        EXPECT_EQ (keysOf (map), (Texts { "Cab 1", "Cab 2", "Cab 3", "Cab 4", "Cab 5", "Cab 6", "Cab 10",
                                          "Cab 8", "Cab 12", "Cab 9" }));
        EXPECT_TRUE (map.contains ("Cab 10"));
        EXPECT_TRUE (map.contains ("Cab 8"));
    }

    TEST (HashMapTest, RemovingTheCurrentEntryDuringIteration)
    {
        StringMap plain;
        LinkedStringMap linked;

        for (const auto& key : cabinets (1, 20))
        {
            store (plain, key);
            store (linked, key);
        }

        int32 visited = 0;

        // Visits 0, 2, 4 up to 18 remove their entry, which leaves ten of twenty. All twenty are
        // visited only if the iterator can move on without reading the entry that the body has
        // just removed.
        for (auto& entry : plain)
            if (visited++ % 2 == 0)
                plain.remove (entry.key);

        EXPECT_EQ (visited, 20);
        EXPECT_EQ (plain.size(), 10);

        for (auto& entry : plain)
            plain.remove (entry.key);

        EXPECT_TRUE (plain.isEmpty());

        Texts seen;

        for (auto& entry : linked)
        {
            // The key is copied out before the removal, because entry must not be used once remove
            // has run.
            seen.push_back (entry.key.toByteString());
            linked.remove (entry.key);
        }

        // The linked map walks a list that shrinks under it, so a position that failed to allow
        // for the removal would skip entries. The order list must end up empty along with the
        // buckets.
        EXPECT_EQ (seen, cabinets (1, 20));
        EXPECT_TRUE (linked.isEmpty());
        EXPECT_EQ (linked.getOrder().size(), 0);
    }

    TEST (HashMapTest, PointerKeysCompareByIdentity)
    {
        // Both integers hold 0, so a map comparing what the pointers refer to would treat the two
        // keys as one.
        int32 a = 0, b = 0;
        HashMap<int32*, String> map;
        map.set (&a, "a");
        map.set (&b, "b");
        EXPECT_EQ (map.get (&a), String ("a"));
        EXPECT_TRUE (map.remove (&b));
        EXPECT_FALSE (map.contains (&b));
        EXPECT_EQ (map.size(), 1);
    }

    //==============================================================================
    TEST (HashMapTest, CopyKeepsBucketsAndIterationOrder)
    {
        StringMap original;

        for (const auto& key : cabinets (1, 20))
            store (original, key);

        original.remove ("Cab 3");

        // The source grew to 32 buckets and has lost a key. The copy must repeat its chains as
        // they stand, since storing the keys afresh could order entries within a bucket
        // differently.
        Probe<StringMap> copy (original);
        EXPECT_EQ (keysOf (copy), keysOf (original));
        EXPECT_EQ (copy.getBucketCount(), 32);
        EXPECT_EQ (copy.getThreshold(), 24);
        EXPECT_EQ (copy.added, 0);

        // Changing the copy in both directions, one key added and one removed, shows that the two
        // maps share no entries.
        store (copy, "Cab 3");
        copy.remove ("Cab 1");
        EXPECT_TRUE (original.contains ("Cab 1"));
        EXPECT_FALSE (original.contains ("Cab 3"));
    }

    TEST (HashMapTest, AssignmentKeepsOwnBucketsAndTakesTheSourceThreshold)
    {
        StringMap source;

        for (const char* key : { "AmpCabinetBLocked", "IRPathB", "IRPathA" })
            store (source, key);

        // The target starts with 64 buckets and a threshold of 48, the source with 16 and 12, so
        // the checks can tell which figure came from which map. Unlike copy construction,
        // assignment runs the hooks: two removals for the old entries, then three additions.
        Probe<StringMap> target (64, 0.75f);
        store (target, "old 1");
        store (target, "old 2");

        target = source;
        EXPECT_EQ (target.removed, 2);
        EXPECT_EQ (target.added, 5);   // two before, three from the source
        EXPECT_EQ (target.getBucketCount(), 64);
        EXPECT_EQ (target.getThreshold(), 12);
        EXPECT_EQ (keysOf (target), (Texts { "IRPathA", "IRPathB", "AmpCabinetBLocked" }));

        // The source's threshold counts from now on: the 13th entry doubles the 64 buckets.
        for (const auto& key : cabinets (1, 9))
            store (target, key);

        EXPECT_EQ (target.getBucketCount(), 64);
        store (target, "Cab 10");
        EXPECT_EQ (target.getBucketCount(), 128);
        EXPECT_EQ (target.getThreshold(), 96);

        // The reference has the base type, so this assigns through the base operator. Clearing the
        // target before noticing that it is also the source would lose all thirteen entries.
        const StringMap& itself = target;
        target = itself;
        EXPECT_EQ (target.size(), 13);
    }

    //==============================================================================
    TEST (LinkedHashMapTest, KeepsInsertionOrderThroughRehashesUpdatesAndRemovals)
    {
        Probe<LinkedStringMap> map;
        const Texts all = numbered ("k", 1, 20);
        Texts keys;

        for (const auto& key : all)
        {
            keys.push_back (key);
            store (map, key);
            // The order is compared after each key, so the rehash at the thirteenth is covered the
            // moment it happens.
            EXPECT_EQ (keysOf (map), keys);
        }

        EXPECT_EQ (map.rehashes, 1);
        EXPECT_EQ (map.getBucketCount(), 32);

        map.set ("k5", "k5!");   // the value is replaced in place
        // Reading a key does not move it, and neither does replacing its value: the order remains
        // that of first insertion.
        EXPECT_EQ (map.get ("k5"), String ("k5!"));
        EXPECT_EQ (keysOf (map), keys);

        EXPECT_TRUE (map.remove ("k5"));
        // Index 4 is "k5", as the names start at "k1".
        keys.erase (keys.begin() + 4);
        EXPECT_EQ (keysOf (map), keys);
        EXPECT_EQ (map.getOrder().size(), 19);

        store (map, "k5");   // comes back at the end
        keys.push_back ("k5");
        EXPECT_EQ (keysOf (map), keys);
        EXPECT_EQ (map.getOrder()[0]->key, String ("k1"));
    }

    TEST (LinkedHashMapTest, CopiesAndAssignmentsKeepInsertionOrder)
    {
        LinkedStringMap original;
        Texts keys = cabinets (1, 20);

        // Storing from "Cab 20" down to "Cab 1" makes the expected order depend on insertion
        // alone, so a copy that rebuilt its list from the buckets or in ascending order would be
        // noticed.
        for (auto it = keys.rbegin(); it != keys.rend(); ++it)
            store (original, *it);

        const Texts reversed (keys.rbegin(), keys.rend());

        LinkedStringMap copy (original);
        EXPECT_EQ (keysOf (copy), reversed);

        copy.remove ("Cab 20");   // the copy's list holds its own entries
        store (copy, "Cab 20");
        EXPECT_EQ (keysOf (original), reversed);

        LinkedStringMap assigned;
        // An entry that must vanish from the buckets and from the order list when the assignment
        // replaces the contents.
        store (assigned, "gone");
        assigned = original;
        EXPECT_EQ (keysOf (assigned), reversed);
        // Own 16 buckets kept with the source's threshold of 24: twenty entries do not rehash.
        EXPECT_EQ (assigned.getBucketCount(), 16);
        EXPECT_EQ (assigned.getThreshold(), 24);

        // Self-assignment has to preserve the order list as well as the entries.
        const LinkedStringMap& itself = assigned;
        assigned = itself;
        EXPECT_EQ (keysOf (assigned), reversed);
    }
}
