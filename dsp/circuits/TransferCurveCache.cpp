/*
 * Keeps one shared value per key for the whole process and runs the build function only when a key
 * has no value yet. The store lock covers finding or adding an entry; the entry's own lock covers
 * its value and building flag. Callers of the same key wait for the running build, while other
 * keys proceed.
 */
#include "dsp/circuits/TransferCurveCache.h"

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>

namespace Vantor
{
    namespace
    {
        /** One key's value. Not std::call_once: a build that throws must leave the entry free
            for another try, which call_once does not guarantee on every platform. */
        struct Entry
        {
            std::mutex lock;
            std::condition_variable finished;
            bool building = false;
            std::shared_ptr<const void> value;
            std::atomic<bool> built { false };
        };

        struct Store
        {
            std::mutex lock;
            std::map<TransferCurveCache::Key, Entry> entries;   // nodes never move
            std::atomic<uint64> builds { 0 };
        };

        Store& getStore()
        {
            static Store store;
            return store;
        }
    }

    std::shared_ptr<const void> TransferCurveCache::getOrBuild (const Key& key, const std::function<std::shared_ptr<const void>()>& build)
    {
        auto& store = getStore();
        Entry* entry;

        {
            const std::lock_guard<std::mutex> guard (store.lock);
            // The pointer is used after the store lock is released, which holds because map nodes
            // stay put and no code here erases an entry.
            entry = &store.entries.try_emplace (key).first->second;
        }

        std::unique_lock<std::mutex> entryLock (entry->lock);

        // Another thread may be building this key: wait for its result (or its failure).
        entry->finished.wait (entryLock, [entry] { return entry->value != nullptr || ! entry->building; });

        if (entry->value != nullptr)
            return entry->value;

        entry->building = true;
        // Building without a lock lets other keys be served meanwhile. The build must not request
        // its own key, as it would wait for itself.
        entryLock.unlock();

        std::shared_ptr<const void> value;

        try
        {
            value = build();
        }
        catch (...)
        {
            // The exception reaches this caller only; a woken waiter finds no value and no build
            // running, and tries its own build.
            entryLock.lock();
            entry->building = false;
            entry->finished.notify_all();
            throw;
        }

        entryLock.lock();
        entry->value = std::move (value);
        entry->building = false;
        store.builds.fetch_add (1, std::memory_order_relaxed);
        // The atomic flag lets getNumBuiltEntries count under the store lock alone, without taking
        // each entry's lock.
        entry->built.store (true, std::memory_order_release);
        entry->finished.notify_all();
        return entry->value;
    }

    size_t TransferCurveCache::getNumBuiltEntries()
    {
        auto& store = getStore();
        const std::lock_guard<std::mutex> guard (store.lock);
        size_t count = 0;

        for (const auto& [key, entry] : store.entries)
            count += entry.built.load (std::memory_order_acquire) ? 1 : 0;

        return count;
    }

    uint64 TransferCurveCache::getNumBuilds()
    {
        return getStore().builds.load (std::memory_order_relaxed);
    }
}
