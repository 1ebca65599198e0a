/*
 * Checks that a scoped counter sees the heap traffic and mutex locks of its own thread. A table of
 * allocation forms drives the first test, where one scope surrounds the acquire call and a second
 * one the release call. Later tests cover heap-free work, a second thread, nested scopes, locks
 * and the two assertion macros. The scopes follow one order: construct, run the code under test,
 * stop, then read the counts.
 */
#include "support/AllocationChecker.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

using Vantor::int64;
using Vantor::Testing::ScopedAllocationCheck;

namespace
{
    // Hides a pointer from the optimiser, which may otherwise drop a new/delete or malloc/free pair.
    template <typename T>
    T* escape (T* pointer)
    {
        asm volatile ("" : : "r" (pointer) : "memory");
        return pointer;
    }

    // An alignment of 64 exceeds the usual default of operator new, so new and delete of this type
    // go through the overloads that take std::align_val_t.
    struct alignas (64) WideBlock
    {
        char bytes[64];
    };

    struct AllocationForm
    {
        const char* name;
        void* (*acquire)();
        void (*release) (void*);
        int64 allocations = 1;   // made by acquire
        int64 deallocations = 0; // made by acquire
        // When set, the acquire counts are checked only if alignedCFormsVisible is true; the
        // release check still applies.
        bool alignedCForm = false;
    };

    // ThreadSanitizer's runtime does not pass the aligned C entry points to its allocation hooks.
   #if defined (__SANITIZE_THREAD__)
    constexpr bool alignedCFormsVisible = false;
   #else
    constexpr bool alignedCFormsVisible = true;
   #endif

    void freeBlock (void* block) { std::free (block); }

    // Rows without numbers keep the defaults of 1 allocation and 0 deallocations. Growing by
    // realloc counts 2 and 1: malloc (16) is the first allocation, and the move to 65536 bytes
    // counts as a new block plus a released one. The std::vector row counts 2 because the vector
    // object and its buffer of 1000 floats are separate blocks.
    const AllocationForm allocationForms[]
    {
        { "new",                 [] () -> void* { return escape (new int (1)); },
                                 [] (void* p) { delete escape (static_cast<int*> (p)); } },
        { "new[]",               [] () -> void* { return escape (new int[8]); },
                                 [] (void* p) { delete[] escape (static_cast<int*> (p)); } },
        { "nothrow new",         [] () -> void* { return escape (new (std::nothrow) int (1)); },
                                 [] (void* p) { delete escape (static_cast<int*> (p)); } },
        { "nothrow new[]",       [] () -> void* { return escape (new (std::nothrow) int[8]); },
                                 [] (void* p) { delete[] escape (static_cast<int*> (p)); } },
        { "aligned new",         [] () -> void* { return escape (new WideBlock); },
                                 [] (void* p) { delete escape (static_cast<WideBlock*> (p)); } },
        { "aligned new[]",       [] () -> void* { return escape (new WideBlock[3]); },
                                 [] (void* p) { delete[] escape (static_cast<WideBlock*> (p)); } },
        { "aligned nothrow new", [] () -> void* { return escape (new (std::nothrow) WideBlock); },
                                 [] (void* p) { delete escape (static_cast<WideBlock*> (p)); } },
        { "operator new",        [] () -> void* { return escape (::operator new (40)); },
                                 [] (void* p) { ::operator delete (escape (p), 40); } },
        { "malloc",              [] () -> void* { return escape (std::malloc (40)); }, freeBlock },
        { "calloc",              [] () -> void* { return escape (std::calloc (10, 4)); }, freeBlock },
        { "realloc of null",     [] () -> void* { return escape (std::realloc (nullptr, 40)); }, freeBlock },
        { "realloc that grows",  [] () -> void* { return escape (std::realloc (escape (std::malloc (16)), 1 << 16)); },
                                 freeBlock, 2, 1 },
        { "aligned_alloc",       [] () -> void* { return escape (std::aligned_alloc (64, 128)); }, freeBlock, 1, 0, true },
        { "posix_memalign",      [] () -> void*
                                 {
                                     void* block = nullptr;
                                     // posix_memalign reports failure through its return value, so
                                     // that case is turned into the null the test looks for.
                                     return posix_memalign (&block, 64, 128) == 0 ? escape (block) : nullptr;
                                 }, freeBlock, 1, 0, true },
        { "memalign",            [] () -> void* { return escape (memalign (64, 128)); }, freeBlock, 1, 0, true },
        { "valloc",              [] () -> void* { return escape (valloc (128)); }, freeBlock, 1, 0, true },
        { "strdup",              [] () -> void* { return escape (strdup ("allocated inside the C library")); }, freeBlock },
        { "std::vector",         [] () -> void* { return escape (new std::vector<float> (1000)); },
                                 [] (void* p) { delete escape (static_cast<std::vector<float>*> (p)); }, 2, 0 },
    };
}

TEST (AllocationChecker, CatchesEveryAllocationAndReleaseForm)
{
    for (const auto& form : allocationForms)
    {
        void* block = nullptr;
        ScopedAllocationCheck acquiring;
        block = form.acquire();
        acquiring.stop();

        ASSERT_NE (block, nullptr) << form.name;

        if (alignedCFormsVisible || ! form.alignedCForm)
        {
            EXPECT_EQ (acquiring.allocations(), form.allocations) << form.name;
            EXPECT_EQ (acquiring.deallocations(), form.deallocations) << form.name;
            EXPECT_FALSE (acquiring.isClean()) << form.name;
        }

        ScopedAllocationCheck releasing;
        form.release (block);
        releasing.stop();

        EXPECT_EQ (releasing.allocations(), 0) << form.name;
        // A lower bound, since a release may free more than one block: deleting the vector frees
        // its buffer and the object.
        EXPECT_GE (releasing.deallocations(), 1) << form.name;
    }
}

TEST (AllocationChecker, StackWorkIsClean)
{
    ScopedAllocationCheck check;

    std::array<float, 256> samples {};
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = float ((i * 7919) % 257) * 0.01f;

    std::sort (samples.begin(), samples.end());
    char text[64];
    std::memcpy (text, "no heap here", 13);
    std::atomic<int> counter { 0 };
    counter.fetch_add (int (samples[17]) + text[0]);
    // Freeing null does nothing, and the check below expects it not to count as a deallocation.
    std::free (nullptr);

    check.stop();
    EXPECT_TRUE (check.isClean()) << check.describe ("stack work");
}

TEST (AllocationChecker, IgnoresOtherThreads)
{
    // Handshake: 0 holds the worker, 1 lets it allocate, 2 says it has finished. The worker's
    // allocations therefore fall inside the main thread's check.
    std::atomic<int> stage { 0 };
    int64 workerCount = 0;

    // The thread is started before the check: creating a thread allocates on the creating one.
    std::thread worker ([&]
    {
        while (stage.load() == 0)
            std::this_thread::yield();

        ScopedAllocationCheck own;
        for (int i = 0; i < 100; ++i)
            delete escape (new std::vector<int> (64));
        own.stop();
        workerCount = own.allocations();

        stage.store (2);
    });

    ScopedAllocationCheck check;
    stage.store (1);

    while (stage.load() != 2)
        std::this_thread::yield();

    check.stop();
    worker.join();

    EXPECT_TRUE (check.isClean()) << check.describe ("waiting for an allocating thread");
    // 100 vectors, each with one block for the object and one for its 64 ints.
    EXPECT_EQ (workerCount, 200);
}

TEST (AllocationChecker, NestedScopesBothCount)
{
    ScopedAllocationCheck outer;
    {
        ScopedAllocationCheck inner;
        delete escape (new int (3));
        inner.stop();
        // outer is still counting here, so its total of 1 below also needs these passing
        // assertions to stay off the heap.
        EXPECT_EQ (inner.allocations(), 1);
        EXPECT_EQ (inner.deallocations(), 1);
    }
    outer.stop();
    EXPECT_EQ (outer.allocations(), 1);
    EXPECT_EQ (outer.deallocations(), 1);

    // Counting ends at stop, the count stays.
    delete escape (new int (4));
    EXPECT_EQ (outer.allocations(), 1);
}

TEST (AllocationChecker, CountsMutexLocksWhereSupported)
{
    if (! ScopedAllocationCheck::detectsLocks())
        GTEST_SKIP() << "mutex locks are not observable in sanitizer builds";

    std::mutex mutex;
    ScopedAllocationCheck check;
    mutex.lock();
    mutex.unlock();
    check.stop();

    // The lock and unlock pair counts once, and that alone makes isClean false.
    EXPECT_EQ (check.locks(), 1);
    EXPECT_EQ (check.allocations(), 0);
    EXPECT_FALSE (check.isClean());
}

namespace
{
    // Lives outside the function because the failed assertion returns from it, leaving the caller
    // to free the block.
    int* heldByFailingCheck = nullptr;

    // ASSERT macros return from their function, and EXPECT_FATAL_FAILURE cannot use the test's
    // local variables, so the statement sits in a function of its own.
    void allocateUnderAssert()
    {
        ASSERT_NO_ALLOCATION (heldByFailingCheck = escape (new int (5)));
        heldByFailingCheck = nullptr;  // not reached: the failed assertion returns
    }
}

TEST (AllocationChecker, MacrosReportAllocations)
{
    int sum = 0;
    EXPECT_NO_ALLOCATION (for (int i = 0; i < 10; ++i) sum += i);
    ASSERT_NO_ALLOCATION (sum *= 2);
    // 0 to 9 add up to 45, doubled to 90, which shows that each macro ran its statement exactly
    // once.
    EXPECT_EQ (sum, 90);

    std::vector<int>* held = nullptr;
    // One object and one buffer for its single element make 2 allocations. held keeps them alive
    // past the check, hence 0 deallocations.
    EXPECT_NONFATAL_FAILURE (EXPECT_NO_ALLOCATION (held = escape (new std::vector<int> (1, 2))),
                             "2 allocation(s), 0 deallocation(s)");
    delete held;

    EXPECT_FATAL_FAILURE (allocateUnderAssert(), "1 allocation(s)");
    // Non-null proves the function returned at the failed assertion, ahead of its reset to null.
    EXPECT_NE (heldByFailingCheck, nullptr);
    delete heldByFailingCheck;
}
