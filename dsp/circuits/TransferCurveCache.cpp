#include "dsp/circuits/TransferCurveCache.h"

#include <atomic>
#include <map>
#include <mutex>

namespace Vantor
{
    namespace
    {
        struct Entry
        {
            std::once_flag once;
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
            entry = &store.entries.try_emplace (key).first->second;
        }

        std::call_once (entry->once, [&]
        {
            entry->value = build();
            store.builds.fetch_add (1, std::memory_order_relaxed);
            entry->built.store (true, std::memory_order_release);
        });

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
