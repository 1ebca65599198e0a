#pragma once

#include "framework/core/Types.h"

#include <bit>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace Vantor
{
    /** Process-wide store of the tables that table-driven stages compute at construction.

        A stage's curve depends only on the device laws, the component values that enter its
        equations and its output tap, never on the sample rate; solving it costs milliseconds,
        and the plug-in's processor is constructed several times in one process (host scans,
        temporary instances), each time with four amplifier chains. So every distinct curve is
        solved once per process and then shared read-only by every stage that asks for it.

        Thread safety: the map is guarded by a mutex held only to find or insert an entry; the
        entry is then built outside every lock, marked as in progress under its own mutex.
        Concurrent first requests for one key therefore build it exactly once (the others wait on
        the entry's condition variable for that build), while different keys build in parallel.
        A build that throws leaves the entry unbuilt, wakes the waiters, and the next request
        (or a waiter) tries again. Entries live until the program unloads. Call only from
        construction code, never from the audio thread: a lookup takes a lock and may allocate.

        The key identifies laws by address: it suits the process-wide laws and model sets, which
        never move or die. */
    class TransferCurveCache
    {
    public:
        class Key
        {
        public:
            explicit Key (int32 kind)                { words.push_back (uint64 (kind)); }

            Key& add (double value)                  { words.push_back (std::bit_cast<uint64> (value)); return *this; }
            Key& add (int32 value)                   { words.push_back (uint64 (uint32 (value))); return *this; }
            Key& add (const void* address)           { words.push_back (uint64 (reinterpret_cast<std::uintptr_t> (address))); return *this; }

            bool operator< (const Key& other) const noexcept    { return words < other.words; }

        private:
            std::vector<uint64> words;
        };

        /** The value stored under key, built by build on first use. All values stored under one
            key must have the same type T (stages put their kind into the key). */
        template <typename T>
        static std::shared_ptr<const T> get (const Key& key, const std::function<std::shared_ptr<const T>()>& build)
        {
            return std::static_pointer_cast<const T> (getOrBuild (key, [&build] { return std::shared_ptr<const void> (build()); }));
        }

        /** Number of entries built so far (for tests and diagnostics). */
        static size_t getNumBuiltEntries();

        /** How many builds have run in this process: a second construction of the same stage
            must not add one. */
        static uint64 getNumBuilds();

    private:
        static std::shared_ptr<const void> getOrBuild (const Key&, const std::function<std::shared_ptr<const void>()>&);
    };
}
