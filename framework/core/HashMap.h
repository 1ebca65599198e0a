#pragma once

#include "framework/core/DefaultHashGenerator.h"
#include "framework/core/PointersArray.h"
#include "framework/core/Types.h"

#include <cassert>
#include <limits>
#include <type_traits>
#include <utility>

namespace Vantor
{
    /** The framework's associative container: a chained hash table whose bucket count is a power
        of two and doubles when the entry count before an insertion reaches the threshold
        (bucket count x load factor).

        Iteration runs over the buckets from index 0 upward, each chain from its head; a new entry
        becomes the head of its chain. That order is a function of the hashes, the bucket count
        and the insertion history, and saved metadata is written in it, so the bucket index
        function, the growth rule and the rehash order below must not change.

        Four hooks tell a derived class when an entry is read (get), added, updated (set of an
        existing key) or removed (remove, assignment); LinkedHashMap keeps insertion order with
        them. Keys compare with operator==; String keys must not be null. Pointer values are not
        owned.

        References from get, entries seen by hooks and running iterations stay valid only until
        the next insertion of a new key, which may rehash and so replace every entry. Removing the
        entry an iteration is on is safe. Not safe for concurrent use. */
    template <typename K, typename V, typename HashGenerator = DefaultHashGenerator>
    class HashMap
    {
    public:
        /** One key and its value; a heap node in the chain of its bucket. */
        class Entry
        {
        public:
            const K key;
            V value;

            /** The following entry of the same bucket, or null. */
            Entry* getNext() const noexcept { return next; }

        private:
            friend class HashMap;

            template <typename ValueArg>
            Entry (const K& k, ValueArg&& v, Entry* nextEntry)
                : key (k), value (std::forward<ValueArg> (v)), next (nextEntry)
            {
            }

            Entry* next;
        };

        /** 16 buckets, load factor 0.75, threshold 12: what every map of the system uses. */
        HashMap()
            : HashMap (16, 0.75f)
        {
        }

        /** Buckets: initialCapacity rounded up to a power of two, at most 2^30. A capacity below
            1 is taken as 1: a map without buckets could not place a key. */
        explicit HashMap (int32 initialCapacity, float loadFactorToUse = 0.75f)
            : buckets (initialBucketSlots), loadFactor (loadFactorToUse)
        {
            // A factor of 0 or below would double the buckets at every insertion.
            assert (loadFactor > 0.0f);

            const int32 numBuckets = bucketCountFor (initialCapacity);
            threshold = thresholdFor (numBuckets, loadFactor);
            buckets.setCount (numBuckets);
        }

        /** Same bucket count, threshold and load factor; each chain copied in its order, so the
            copy iterates as other does. No hooks run. */
        HashMap (const HashMap& other)
            : buckets (initialBucketSlots),
              count (other.count),
              threshold (other.threshold),
              loadFactor (other.loadFactor)
        {
            buckets.setCount (other.buckets.size());

            for (int32 i = 0; i < buckets.size(); ++i)
            {
                Entry** tail = &buckets[i];

                for (const Entry* entry = other.buckets[i]; entry != nullptr; entry = entry->next)
                {
                    *tail = new Entry (entry->key, entry->value, nullptr);
                    tail = &(*tail)->next;
                }
            }
        }

        /** Removes every entry (entryRemoved for each), takes other's load factor and threshold
            while keeping this map's bucket count, then sets other's entries in other's bucket
            order, so hooks and rehashes run as for new entries. */
        HashMap& operator= (const HashMap& other)
        {
            if (&other == this)
                return *this;

            removeAllEntries();
            takeLoadSettingsFrom (other);

            for (const Entry& entry : other)
                set (entry.key, entry.value);

            return *this;
        }

        /** Destroys every entry; no hooks run. */
        virtual ~HashMap()
        {
            for (int32 i = 0; i < buckets.size(); ++i)
                deleteChain (buckets[i]);
        }

        //==============================================================================
        /** Stores value under key: replaces the value of an equal key (entryUpdated), or adds an
            entry at the head of its chain (entryAdded) and doubles the buckets when the count
            before the insertion has reached the threshold. */
        void set (const K& key, const V& value)     { store (key, value); }
        void set (const K& key, V&& value)          { store (key, std::move (value)); }

        /** The value under key, after entryAccessed; the key must be present (see contains). */
        V& get (const K& key)
        {
            Entry* const entry = getEntry (key);
            assert (entry != nullptr);
            entryAccessed (entry);
            return entry->value;
        }

        bool contains (const K& key) const
        {
            return getEntry (key) != nullptr;
        }

        /** The entry with an equal key, or null; no hook runs. */
        Entry* getEntry (const K& key) noexcept
        {
            for (Entry* entry = buckets[getBucketIndex (key, buckets.size())]; entry != nullptr; entry = entry->next)
                if (entry->key == key)
                    return entry;

            return nullptr;
        }

        const Entry* getEntry (const K& key) const noexcept
        {
            for (const Entry* entry = buckets[getBucketIndex (key, buckets.size())]; entry != nullptr; entry = entry->next)
                if (entry->key == key)
                    return entry;

            return nullptr;
        }

        /** Unlinks and destroys the entry with an equal key, after entryRemoved; false when there
            is none. */
        bool remove (const K& key)
        {
            Entry** link = &buckets[getBucketIndex (key, buckets.size())];

            for (Entry* entry = *link; entry != nullptr; link = &entry->next, entry = entry->next)
            {
                if (entry->key == key)
                {
                    *link = entry->next;
                    --count;
                    entryRemoved (entry);
                    delete entry;
                    return true;
                }
            }

            return false;
        }

        int32 size() const noexcept             { return count; }
        int32 getCount() const noexcept         { return count; }
        bool isEmpty() const noexcept           { return count == 0; }

        int32 getBucketCount() const noexcept   { return buckets.size(); }
        int32 getThreshold() const noexcept     { return threshold; }
        float getLoadFactor() const noexcept    { return loadFactor; }

        /** The bucket of key among numBuckets (a power of two): the signed remainder of the hash
            (negative for a negative hash), mixed so that higher remainder bits reach the mask once
            there are 32 buckets or more. With 16 buckets this is the remainder AND 15. */
        static int32 getBucketIndex (const K& key, int32 numBuckets) noexcept
        {
            const int32 remainder = HashGenerator::generateHash (key) % numBuckets;
            const int32 spread = remainder ^ (remainder >> 12) ^ (remainder >> 20);
            const int32 mixed = spread ^ (spread >> 7) ^ (spread >> 4);
            return mixed & (numBuckets - 1);
        }

        //==============================================================================
        /** Walks the entries in bucket order. The following entry is found before the current
            one is handed out, so removing the current entry during the walk is safe; any other
            removal or a new key invalidates the walk. */
        template <bool isConst>
        class Iterator
        {
        public:
            using MapPointer = std::conditional_t<isConst, const HashMap*, HashMap*>;
            using EntryPointer = std::conditional_t<isConst, const Entry*, Entry*>;
            using Reference = std::conditional_t<isConst, const Entry&, Entry&>;

            /** At the first entry of bucket index or later; the end when map is null. */
            Iterator (MapPointer mapToWalk, int32 bucket) noexcept
                : map (mapToWalk)
            {
                if (map != nullptr)
                {
                    followingBucket = bucket - 1;
                    following = nullptr;
                    findFollowing();
                    ++(*this);
                }
            }

            Reference operator*() const noexcept        { return *current; }
            EntryPointer operator->() const noexcept    { return current; }

            Iterator& operator++() noexcept
            {
                current = following;

                if (current != nullptr)
                    findFollowing();

                return *this;
            }

            bool operator== (const Iterator& other) const noexcept  { return current == other.current; }

        private:
            /** Moves following from its entry to the next one in bucket order. */
            void findFollowing() noexcept
            {
                if (following != nullptr && following->getNext() != nullptr)
                {
                    following = following->getNext();
                    return;
                }

                following = nullptr;

                while (++followingBucket < map->buckets.size())
                {
                    following = map->buckets[followingBucket];

                    if (following != nullptr)
                        return;
                }
            }

            MapPointer map = nullptr;
            EntryPointer current = nullptr;
            EntryPointer following = nullptr;
            int32 followingBucket = 0;
        };

        Iterator<false> begin() noexcept            { return Iterator<false> (this, 0); }
        Iterator<false> end() noexcept              { return Iterator<false> (nullptr, 0); }
        Iterator<true> begin() const noexcept       { return Iterator<true> (this, 0); }
        Iterator<true> end() const noexcept         { return Iterator<true> (nullptr, 0); }

    protected:
        //==============================================================================
        // Hooks for derived maps; all do nothing here.
        virtual void entryAccessed (Entry*) {}
        virtual void entryAdded (Entry*) {}
        virtual void entryUpdated (Entry*) {}
        virtual void entryRemoved (Entry*) {}

        /** Rebuilds the table with newBucketCount buckets: every entry, in bucket order, is
            stored into a fresh map, landing at the head of its new chain (so entries that share
            a new bucket come out in reverse of the order met), then the tables are exchanged and
            the old entries destroyed. No hook of this map runs. */
        virtual void rehash (int32 newBucketCount)
        {
            HashMap resized (newBucketCount, loadFactor);

            // The old entries are destroyed right after, so their values can be moved.
            for (Entry& entry : *this)
                resized.store (entry.key, std::move (entry.value));

            swapContents (resized);
        }

        //==============================================================================
        template <typename ValueArg>
        void store (const K& key, ValueArg&& value)
        {
            Entry*& head = buckets[getBucketIndex (key, buckets.size())];

            for (Entry* entry = head; entry != nullptr; entry = entry->next)
            {
                if (entry->key == key)
                {
                    entry->value = std::forward<ValueArg> (value);
                    entryUpdated (entry);
                    return;
                }
            }

            Entry* const entry = new Entry (key, std::forward<ValueArg> (value), head);
            head = entry;
            entryAdded (entry);

            const int32 previousCount = count;
            count = previousCount + 1;

            // Past 2^30 buckets the doubled count would not fit an int32; chains just grow.
            if (previousCount >= threshold && buckets.size() < maximumBuckets)
                rehash (buckets.size() * 2);
        }

        /** Removes every entry, bucket by bucket and each chain from its head, calling
            entryRemoved for each before destroying it; the bucket count stays. */
        void removeAllEntries()
        {
            for (int32 i = 0; i < buckets.size(); ++i)
            {
                while (Entry* const entry = buckets[i])
                {
                    buckets[i] = entry->next;
                    --count;
                    entryRemoved (entry);
                    delete entry;
                }
            }
        }

        void takeLoadSettingsFrom (const HashMap& other) noexcept
        {
            loadFactor = other.loadFactor;
            threshold = other.threshold;
        }

        /** Exchanges buckets, counts, thresholds and load factors. */
        void swapContents (HashMap& other) noexcept
        {
            buckets.swapWith (other.buckets);
            std::swap (count, other.count);
            std::swap (threshold, other.threshold);
            std::swap (loadFactor, other.loadFactor);
        }

        static constexpr int32 initialBucketSlots = 16;
        static constexpr int32 maximumBuckets = 1 << 30;

        PointersArray<Entry> buckets;
        int32 count = 0;
        int32 threshold = 0;
        float loadFactor;

    private:
        static int32 bucketCountFor (int32 initialCapacity) noexcept
        {
            const int32 capacity = initialCapacity < 1 ? 1 : initialCapacity;

            int32 c = capacity < maximumBuckets ? capacity - 1 : maximumBuckets - 1;
            c |= c >> 1;
            c |= c >> 2;
            c |= c >> 4;
            c |= c >> 8;
            c |= c >> 16;
            return c + 1;
        }

        /** numBuckets x loadFactor in single precision, truncated toward zero. */
        static int32 thresholdFor (int32 numBuckets, float factor) noexcept
        {
            const float product = static_cast<float> (numBuckets) * factor;

            // Converting a float outside the int32 range (or a NaN) is undefined.
            if (! (product > 0.0f))
                return 0;

            if (product >= 2147483648.0f)
                return std::numeric_limits<int32>::max();

            return static_cast<int32> (product);
        }

        static void deleteChain (Entry* entry) noexcept
        {
            while (entry != nullptr)
            {
                Entry* const next = entry->next;
                delete entry;
                entry = next;
            }
        }
    };
}
