#pragma once

#include "framework/core/HashMap.h"
#include "framework/core/LinkedList.h"

namespace Vantor
{
    /** A HashMap that iterates in insertion order: its entries are also held, oldest first, in a
        list of entry pointers. Setting an existing key again or reading it keeps its position;
        removing it takes it out of the list. A rehash rebuilds the list in the same order.

        Iterating through a HashMap& reference walks the buckets instead; iterate the
        LinkedHashMap itself (or getOrder) for insertion order. Finding an entry in the list is
        linear, which suits the short maps this is used for. */
    template <typename K, typename V, typename HashGenerator = DefaultHashGenerator>
    class LinkedHashMap : public HashMap<K, V, HashGenerator>
    {
        using Base = HashMap<K, V, HashGenerator>;

    public:
        using Entry = typename Base::Entry;

        LinkedHashMap() = default;

        explicit LinkedHashMap (int32 initialCapacity, float loadFactorToUse = 0.75f)
            : Base (initialCapacity, loadFactorToUse)
        {
        }

        /** Same buckets as other, and the same insertion order. No hooks run. */
        LinkedHashMap (const LinkedHashMap& other)
            : Base (other)
        {
            for (const Entry* entry : other.order)
                order.append (this->getEntry (entry->key));
        }

        /** As the HashMap assignment, with other's entries set in other's insertion order. */
        LinkedHashMap& operator= (const LinkedHashMap& other)
        {
            if (&other == this)
                return *this;

            this->removeAllEntries();
            this->takeLoadSettingsFrom (other);

            for (const Entry* entry : other.order)
                this->set (entry->key, entry->value);

            return *this;
        }

        /** Frees the list nodes (not the entries), then the entries go as in HashMap. */
        ~LinkedHashMap() override = default;

        /** The entries, oldest first. */
        const LinkedList<Entry*>& getOrder() const noexcept { return order; }

        //==============================================================================
        /** Walks the entries oldest first. Removing the current entry during the walk is safe;
            any other removal or a new key invalidates the walk. */
        template <bool isConst>
        class Iterator
        {
        public:
            using ListIterator = typename LinkedList<Entry*>::template Iterator<isConst>;
            using Reference = std::conditional_t<isConst, const Entry&, Entry&>;
            using EntryPointer = std::conditional_t<isConst, const Entry*, Entry*>;

            explicit Iterator (ListIterator position) noexcept : inner (position) {}

            Reference operator*() const noexcept        { return **inner; }
            EntryPointer operator->() const noexcept    { return *inner; }
            Iterator& operator++() noexcept             { ++inner; return *this; }

            bool operator== (const Iterator& other) const noexcept  { return inner == other.inner; }

        private:
            ListIterator inner;
        };

        Iterator<false> begin() noexcept            { return Iterator<false> (order.begin()); }
        Iterator<false> end() noexcept              { return Iterator<false> (order.end()); }
        Iterator<true> begin() const noexcept       { return Iterator<true> (order.begin()); }
        Iterator<true> end() const noexcept         { return Iterator<true> (order.end()); }

    protected:
        void entryAdded (Entry* entry) override
        {
            order.append (entry);
        }

        void entryRemoved (Entry* entry) override
        {
            const int32 index = order.indexOf (entry);

            if (index >= 0)
                order.remove (index);
        }

        /** Stores every entry, oldest first, into a fresh linked map, whose entryAdded rebuilds
            the list in the same order, then exchanges tables and lists. */
        void rehash (int32 newBucketCount) override
        {
            LinkedHashMap resized (newBucketCount, this->loadFactor);

            // The old entries are destroyed right after, so their values can be moved.
            for (Entry* entry : order)
                resized.store (entry->key, std::move (entry->value));

            this->swapContents (resized);
            order.swapWith (resized.order);
        }

    private:
        LinkedList<Entry*> order;
    };
}
