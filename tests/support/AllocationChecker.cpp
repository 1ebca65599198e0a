#include "support/AllocationChecker.h"

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <new>

/*  The counting functions and the allocation entry points live in this one file on purpose: a test
    that uses ScopedAllocationCheck pulls this object out of the static support library, and with it
    the replacements below, so the checker can never be linked without the means to see anything. */

#if defined (__SANITIZE_ADDRESS__) || defined (__SANITIZE_THREAD__) || defined (__SANITIZE_HWADDRESS__)
 #define VANTOR_SANITIZER_OWNS_ALLOCATOR 1
#elif defined (__has_feature)
 #if __has_feature (address_sanitizer) || __has_feature (thread_sanitizer) \
     || __has_feature (memory_sanitizer) || __has_feature (hwaddress_sanitizer)
  #define VANTOR_SANITIZER_OWNS_ALLOCATOR 1
 #endif
#endif

#ifndef VANTOR_SANITIZER_OWNS_ALLOCATOR
 #define VANTOR_SANITIZER_OWNS_ALLOCATOR 0
 #include <atomic>
 #include <dlfcn.h>
 #include <malloc.h>
 #include <pthread.h>
#endif

namespace
{
    using Vantor::int64;

    // Per-thread tallies in the executable's static TLS block: reading them inside malloc can
    // neither allocate nor recurse, which a lazily created TLS block could.
    [[gnu::tls_model ("initial-exec")]] thread_local int checkDepth = 0;
    [[gnu::tls_model ("initial-exec")]] thread_local int64 allocationTally = 0;
    [[gnu::tls_model ("initial-exec")]] thread_local int64 deallocationTally = 0;
    [[gnu::tls_model ("initial-exec")]] thread_local int64 lockTally = 0;

    inline void countAllocation() noexcept
    {
        if (checkDepth > 0)
            ++allocationTally;
    }

    inline void countDeallocation (const volatile void* pointer) noexcept
    {
        if (checkDepth > 0 && pointer != nullptr)
            ++deallocationTally;
    }

    [[maybe_unused]] inline void countLock() noexcept
    {
        if (checkDepth > 0)
            ++lockTally;
    }
}

#if VANTOR_SANITIZER_OWNS_ALLOCATOR

//==============================================================================
// The sanitizer runtime replaces the allocator; replacing it again would bypass its bookkeeping.
// Its hooks fire for every allocation and release, whatever the entry point.

extern "C" int __sanitizer_install_malloc_and_free_hooks (void (*onAllocation) (const volatile void*, std::size_t),
                                                          void (*onRelease) (const volatile void*));

namespace
{
    void onSanitizerAllocation (const volatile void*, std::size_t) { countAllocation(); }
    void onSanitizerRelease (const volatile void* pointer)         { countDeallocation (pointer); }

    void ensureCountingInstalled() noexcept
    {
        static const bool installed = __sanitizer_install_malloc_and_free_hooks (onSanitizerAllocation,
                                                                                onSanitizerRelease) != 0;
        if (! installed)
        {
            std::fputs ("ScopedAllocationCheck: the sanitizer refused the allocation hooks\n", stderr);
            std::abort();
        }
    }

    bool locksAreCounted() noexcept { return false; }
}

#else

//==============================================================================
// Ordinary builds: the executable's definitions of the C allocation functions take precedence over
// the C library's for every caller (the C and C++ runtimes included); they count and forward to the
// C library's own entry points, so memory from either side may be released by the other.

extern "C"
{
    void* __libc_malloc (std::size_t) noexcept;
    void* __libc_calloc (std::size_t, std::size_t) noexcept;
    void* __libc_realloc (void*, std::size_t) noexcept;
    void __libc_free (void*) noexcept;
    void* __libc_memalign (std::size_t, std::size_t) noexcept;
    void* __libc_valloc (std::size_t) noexcept;
    void* __libc_pvalloc (std::size_t) noexcept;

    void* malloc (std::size_t size) noexcept
    {
        countAllocation();
        return __libc_malloc (size);
    }

    void free (void* pointer) noexcept
    {
        countDeallocation (pointer);
        __libc_free (pointer);
    }

    void* calloc (std::size_t count, std::size_t size) noexcept
    {
        countAllocation();
        return __libc_calloc (count, size);
    }

    // A resize is a new block plus the release of the old one, however the C library carries it out;
    // realloc (p, 0) only releases.
    void* realloc (void* pointer, std::size_t size) noexcept
    {
        if (pointer == nullptr || size != 0)
            countAllocation();

        countDeallocation (pointer);
        return __libc_realloc (pointer, size);
    }

    void* reallocarray (void* pointer, std::size_t count, std::size_t size) noexcept
    {
        std::size_t bytes = 0;

        if (__builtin_mul_overflow (count, size, &bytes))
        {
            errno = ENOMEM;
            return nullptr;
        }

        return realloc (pointer, bytes);
    }

    void* memalign (std::size_t alignment, std::size_t size) noexcept
    {
        countAllocation();
        return __libc_memalign (alignment, size);
    }

    void* aligned_alloc (std::size_t alignment, std::size_t size) noexcept
    {
        countAllocation();
        return __libc_memalign (alignment, size);
    }

    int posix_memalign (void** result, std::size_t alignment, std::size_t size) noexcept
    {
        countAllocation();

        if (alignment == 0 || alignment % sizeof (void*) != 0 || (alignment & (alignment - 1)) != 0)
            return EINVAL;

        const int savedErrno = errno;  // posix_memalign reports through its result, never errno
        void* block = __libc_memalign (alignment, size);
        errno = savedErrno;

        if (block == nullptr)
            return ENOMEM;

        *result = block;
        return 0;
    }

    void* valloc (std::size_t size) noexcept
    {
        countAllocation();
        return __libc_valloc (size);
    }

    void* pvalloc (std::size_t size) noexcept
    {
        countAllocation();
        return __libc_pvalloc (size);
    }

    // std::mutex locks through here. The C library's entry is found once, by symbol lookup past
    // this executable.
    int pthread_mutex_lock (pthread_mutex_t* mutex) noexcept
    {
        using LockFunction = int (*) (pthread_mutex_t*);
        static std::atomic<LockFunction> next { nullptr };

        LockFunction lock = next.load (std::memory_order_relaxed);

        if (lock == nullptr)
        {
            lock = reinterpret_cast<LockFunction> (dlsym (RTLD_NEXT, "pthread_mutex_lock"));

            if (lock == nullptr)
                std::abort();

            next.store (lock, std::memory_order_relaxed);
        }

        countLock();
        return lock (mutex);
    }
}

//==============================================================================
// The global operators new and delete, replaced so that every form reaches the counting functions
// above even where the C++ runtime is linked statically.

namespace
{
    void* allocateOrThrow (std::size_t size, std::size_t alignment)
    {
        if (size == 0)
            size = 1;

        for (;;)
        {
            void* block = alignment > __STDCPP_DEFAULT_NEW_ALIGNMENT__ ? aligned_alloc (alignment, size)
                                                                      : malloc (size);
            if (block != nullptr)
                return block;

            const std::new_handler handler = std::get_new_handler();

            if (handler == nullptr)
                throw std::bad_alloc();

            handler();
        }
    }

    void* allocateOrNull (std::size_t size, std::size_t alignment) noexcept
    {
        try
        {
            return allocateOrThrow (size, alignment);
        }
        catch (...)
        {
            return nullptr;
        }
    }

    bool locksAreCounted() noexcept { return true; }

    void ensureCountingInstalled() noexcept {}
}

void* operator new (std::size_t size)                                              { return allocateOrThrow (size, 0); }
void* operator new[] (std::size_t size)                                            { return allocateOrThrow (size, 0); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept              { return allocateOrNull (size, 0); }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept            { return allocateOrNull (size, 0); }
void* operator new (std::size_t size, std::align_val_t alignment)                  { return allocateOrThrow (size, std::size_t (alignment)); }
void* operator new[] (std::size_t size, std::align_val_t alignment)                { return allocateOrThrow (size, std::size_t (alignment)); }
void* operator new (std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept   { return allocateOrNull (size, std::size_t (alignment)); }
void* operator new[] (std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept { return allocateOrNull (size, std::size_t (alignment)); }

void operator delete (void* block) noexcept                                        { free (block); }
void operator delete[] (void* block) noexcept                                      { free (block); }
void operator delete (void* block, std::size_t) noexcept                           { free (block); }
void operator delete[] (void* block, std::size_t) noexcept                         { free (block); }
void operator delete (void* block, const std::nothrow_t&) noexcept                 { free (block); }
void operator delete[] (void* block, const std::nothrow_t&) noexcept               { free (block); }
void operator delete (void* block, std::align_val_t) noexcept                      { free (block); }
void operator delete[] (void* block, std::align_val_t) noexcept                    { free (block); }
void operator delete (void* block, std::size_t, std::align_val_t) noexcept         { free (block); }
void operator delete[] (void* block, std::size_t, std::align_val_t) noexcept       { free (block); }
void operator delete (void* block, std::align_val_t, const std::nothrow_t&) noexcept   { free (block); }
void operator delete[] (void* block, std::align_val_t, const std::nothrow_t&) noexcept { free (block); }

#endif

//==============================================================================
namespace Vantor::Testing
{
    ScopedAllocationCheck::ScopedAllocationCheck() noexcept
    {
        ensureCountingInstalled();

        allocationsAtStart = allocationTally;
        deallocationsAtStart = deallocationTally;
        locksAtStart = lockTally;
        ++checkDepth;
    }

    ScopedAllocationCheck::~ScopedAllocationCheck()
    {
        stop();
    }

    void ScopedAllocationCheck::stop() noexcept
    {
        if (! running)
            return;

        --checkDepth;
        allocationCount = allocationTally - allocationsAtStart;
        deallocationCount = deallocationTally - deallocationsAtStart;
        lockCount = lockTally - locksAtStart;
        running = false;
    }

    int64 ScopedAllocationCheck::allocations() const noexcept
    {
        return running ? allocationTally - allocationsAtStart : allocationCount;
    }

    int64 ScopedAllocationCheck::deallocations() const noexcept
    {
        return running ? deallocationTally - deallocationsAtStart : deallocationCount;
    }

    int64 ScopedAllocationCheck::locks() const noexcept
    {
        return running ? lockTally - locksAtStart : lockCount;
    }

    bool ScopedAllocationCheck::isClean() const noexcept
    {
        return allocations() == 0 && deallocations() == 0 && locks() == 0;
    }

    std::string ScopedAllocationCheck::describe (const char* statement) const
    {
        std::string text ("`");
        text.append (statement).append ("` on the calling thread: ");
        text.append (std::to_string (allocations())).append (" allocation(s), ");
        text.append (std::to_string (deallocations())).append (" deallocation(s), ");
        text.append (std::to_string (locks())).append (" mutex lock(s); code the audio thread runs must show none");
        return text;
    }

    bool ScopedAllocationCheck::detectsLocks() noexcept
    {
        return locksAreCounted();
    }
}
