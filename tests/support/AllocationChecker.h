#pragma once

#include "framework/core/Types.h"
#include "framework/core/Uncopyable.h"

#include <gtest/gtest.h>

#include <string>

namespace Vantor::Testing
{
    /** Counts what the calling thread does to the heap, and where the platform allows it its mutex
        locks, from construction until stop() (or destruction). Code the audio thread runs must show
        none of either: allocation and release take locks inside the C allocator and may page in
        memory, so their worst-case time is unbounded.

        Other threads are never counted, so a writer thread may allocate freely while the reader's
        path is checked. Scopes may nest; an outer scope also counts what inner ones saw.

        Every form is caught: new and new[] (plain, nothrow, aligned), malloc, calloc, realloc,
        reallocarray, aligned_alloc, posix_memalign, memalign, valloc, pvalloc and allocations made
        inside the C and C++ libraries (strdup, containers). Releases through free and every delete
        form are counted as deallocations. In ordinary builds the allocation functions of the
        executable are replaced by counting forwarders to the C library; in AddressSanitizer and
        ThreadSanitizer builds, whose runtimes own the allocator, the sanitizer's allocation hooks
        count instead; ThreadSanitizer's hooks miss aligned_alloc, posix_memalign, memalign and valloc
        (its aligned new is seen), so those four are caught in ordinary and AddressSanitizer builds
        only. Mutex locks (pthread_mutex_lock, hence std::mutex) are seen only in ordinary builds;
        see detectsLocks().

        A scope belongs to the thread that created it: stop it (or let it end) on that thread. */
    class ScopedAllocationCheck : private Uncopyable
    {
    public:
        ScopedAllocationCheck() noexcept;
        ~ScopedAllocationCheck();

        /** Ends counting; the counts stay readable. Further calls do nothing. */
        void stop() noexcept;

        int64 allocations() const noexcept;
        int64 deallocations() const noexcept;
        int64 locks() const noexcept;

        /** No allocation, deallocation or lock so far. */
        bool isClean() const noexcept;

        /** What the statement did, for a failure message. Call after stop(): it allocates. */
        std::string describe (const char* statement) const;

        /** Whether mutex locks are counted in this build. */
        static bool detectsLocks() noexcept;

    private:
        int64 allocationsAtStart = 0, deallocationsAtStart = 0, locksAtStart = 0;
        int64 allocationCount = 0, deallocationCount = 0, lockCount = 0;
        bool running = true;
    };
}

/*  Runs the statement (anything that compiles as one, commas allowed) inside a ScopedAllocationCheck
    and fails the test when the calling thread allocated, released heap memory or locked a mutex.
    The failure message counts each; it is built after counting has stopped. */
#define VANTOR_NO_ALLOCATION_CHECK_(failure, ...) \
    do \
    { \
        ::Vantor::Testing::ScopedAllocationCheck vantorAllocationCheck_; \
        __VA_ARGS__; \
        vantorAllocationCheck_.stop(); \
        if (! vantorAllocationCheck_.isClean()) \
            failure() << vantorAllocationCheck_.describe (#__VA_ARGS__); \
    } while (false)

#define EXPECT_NO_ALLOCATION(...) VANTOR_NO_ALLOCATION_CHECK_ (ADD_FAILURE, __VA_ARGS__)
#define ASSERT_NO_ALLOCATION(...) VANTOR_NO_ALLOCATION_CHECK_ (FAIL, __VA_ARGS__)
