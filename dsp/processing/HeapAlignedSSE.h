#pragma once

#include <cstddef>
#include <cstdlib>
#include <new>

#if defined (_WIN32)
 #include <malloc.h>
#endif

namespace Vantor
{
    /** A base that makes `new` and `delete` of the deriving unit use 16-byte aligned heap memory,
        so that members laid out for aligned SSE loads and stores are aligned on every heap, also
        where the C allocator guarantees only 8 bytes (32-bit hosts).

        Deleting the unit through any base whose destructor is virtual (AudioComponent,
        AudioProcessor, ProgrammableComponent) releases with the matching aligned release, because
        the deallocation function is looked up in the class of the object's dynamic type. A unit
        that asks for more than 16 (alignas) gets its own alignment. Placement new stays usable.

        Carries no data; its destructor is not virtual, so hold units through their other bases. */
    class HeapAlignedSSE
    {
    public:
        static constexpr std::size_t alignment = 16;

        static void* operator new (std::size_t bytes)                              { return allocate (bytes, alignment); }
        static void* operator new[] (std::size_t bytes)                            { return allocate (bytes, alignment); }
        static void* operator new (std::size_t bytes, std::align_val_t wanted)     { return allocate (bytes, static_cast<std::size_t> (wanted)); }
        static void* operator new[] (std::size_t bytes, std::align_val_t wanted)   { return allocate (bytes, static_cast<std::size_t> (wanted)); }
        static void* operator new (std::size_t, void* where) noexcept              { return where; }
        static void* operator new[] (std::size_t, void* where) noexcept            { return where; }

        static void operator delete (void* block) noexcept                         { release (block); }
        static void operator delete[] (void* block) noexcept                       { release (block); }
        static void operator delete (void* block, std::align_val_t) noexcept      { release (block); }
        static void operator delete[] (void* block, std::align_val_t) noexcept    { release (block); }
        static void operator delete (void*, void*) noexcept                        {}
        static void operator delete[] (void*, void*) noexcept                      {}

    protected:
        HeapAlignedSSE() = default;
        ~HeapAlignedSSE() = default;

    private:
        static void* allocate (std::size_t bytes, std::size_t wanted)
        {
            const std::size_t align = wanted > alignment ? wanted : alignment;

            // aligned_alloc wants a whole number of alignment units, and at least one.
            const std::size_t rounded = bytes == 0 ? align : (bytes + align - 1) / align * align;

            if (rounded < bytes)
                throw std::bad_alloc();

           #if defined (_WIN32)
            void* block = _aligned_malloc (rounded, align);
           #else
            void* block = std::aligned_alloc (align, rounded);
           #endif

            if (block == nullptr)
                throw std::bad_alloc();

            return block;
        }

        static void release (void* block) noexcept
        {
           #if defined (_WIN32)
            _aligned_free (block);
           #else
            std::free (block);
           #endif
        }
    };
}
