#pragma once

#include "framework/core/Types.h"
#include "framework/core/Uncopyable.h"

#include <atomic>

namespace Vantor
{
    /** Hands the newest value of a T from one writer thread (parameter changes, a newly loaded
        impulse response) to one reader thread (the audio thread) without locks, waiting or
        allocation. Only the newest value matters: values published between two takes are
        superseded and never seen.

        Three slots rotate between the sides (a triple buffer): the reader owns one, the writer owns
        one (the spare), the third lies in between and holds the newest published value. Publishing
        swaps the spare with the one in between and marks it new; taking swaps the reader's slot
        with it. Each swap is one atomic exchange, so every slot belongs to exactly one side at any
        moment and the writer can never fill the slot the reader is using. With only two slots that
        cannot be guaranteed: a write starting while the reader swaps lands in the slot the reader
        has just taken, and for a T that owns memory (a convolver) the audio thread would read freed
        storage.

        Ordering: the exchanges are acquire-release. The writer's release makes the filled slot
        visible to the reader that acquires it; the reader's release makes its finished use of the
        slot it hands back happen before the writer acquires and overwrites that slot.

        T must be copy-constructible (every slot starts as a copy of the initial value) and
        copy-assignable (set copies into the spare). A T whose copy allocates does so on the
        writer's thread only. */
    template <typename T>
    class ConcurrentObject : private Uncopyable
    {
    public:
        explicit ConcurrentObject (const T& initialValue)
            : slots { initialValue, initialValue, initialValue }
        {
        }

        //==============================================================================
        // Writer side: one thread only.

        /** Copies value into the spare slot (unless value is the spare slot itself, filled in
            place through getSpare) and publishes it as the newest value. */
        void set (const T& value)
        {
            if (&value != &slots[spare])
                slots[spare] = value;

            latest = spare;
            spare = uint8 (middle.exchange (uint8 (spare | newValueFlag), std::memory_order_acq_rel) & slotMask);
        }

        /** The slot the next set publishes, for filling large values in place before calling
            set (getSpare()). It holds an older value, not necessarily the newest. */
        T& getSpare() noexcept                  { return slots[spare]; }

        /** The value most recently published (the initial value before the first set). The reader
            may be using this slot: read only what the reader does not modify. */
        const T& getLatest() const noexcept     { return slots[latest]; }

        /** Calls f on each of the three slots, for setting them all up (reserving room in them)
            while neither side runs: construction, or preparation with the reader stopped. */
        template <typename Function>
        void forEachSlotWhileIdle (Function&& f)
        {
            for (auto& slot : slots)
                f (slot);
        }

        //==============================================================================
        // Reader side: one thread only.

        /** Takes the newest published value if there is one; returns whether it did. */
        bool update() noexcept
        {
            if ((middle.load (std::memory_order_relaxed) & newValueFlag) == 0)
                return false;

            read = uint8 (middle.exchange (read, std::memory_order_acq_rel) & slotMask);
            return true;
        }

        /** The value taken by the last update (the initial value before the first one). */
        T& get() noexcept                       { return slots[read]; }
        const T& get() const noexcept           { return slots[read]; }

    private:
        static constexpr uint8 slotMask = 3;
        static constexpr uint8 newValueFlag = 4;

        static_assert (std::atomic<uint8>::is_always_lock_free, "the hand-over must never block");

        T slots[3];

        std::atomic<uint8> middle { 1 };  // index of the slot in between, plus newValueFlag when unread
        uint8 read = 0;                   // reader's slot
        uint8 spare = 2;                  // writer's slot
        uint8 latest = 1;                 // writer's record of its last published slot
    };
}
