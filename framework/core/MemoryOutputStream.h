#pragma once

#include "framework/core/HeapBlock.h"
#include "framework/core/OutputStream.h"

namespace Vantor
{
    /** Writes into a block that the caller owns and keeps alive. The block is neither emptied at
        construction nor freed by the stream; a write past its end grows it to exactly the end of
        that write, so after writes from position 0 its size is the number of bytes written. A write
        that would need a block the allocator cannot provide returns false and changes nothing. */
    class MemoryOutputStream : public OutputStream
    {
    public:
        explicit MemoryOutputStream (HeapBlock<unsigned char, StandardAllocator>& target) noexcept;

        using OutputStream::write;

        bool write (const void* data, int64 numBytes) override;

        /** Nothing to do: the bytes are in the block already. */
        void flush() override {}

        int64 getPosition() override;

        /** False for a negative position; the block is not resized until the next write. */
        bool setPosition (int64 newPosition) override;

    private:
        HeapBlock<unsigned char, StandardAllocator>& target;
        int64 position = 0;
    };
}
