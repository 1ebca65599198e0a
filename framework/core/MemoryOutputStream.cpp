#include "framework/core/MemoryOutputStream.h"

#include <cstring>

namespace Vantor
{
    MemoryOutputStream::MemoryOutputStream (HeapBlock<unsigned char, StandardAllocator>& targetBlock) noexcept
        : target (targetBlock)
    {
    }

    bool MemoryOutputStream::write (const void* data, int64 numBytes)
    {
        if (numBytes == 0)
            return true;

        if (numBytes < 0 || data == nullptr)
            return false;

        const int64 needed = position + numBytes;

        // Bytes between the old end and position, after a setPosition past the end, stay zero.
        if (target.getAllocated() < needed)
            target.setAllocated (needed);

        std::memcpy (target.getData() + position, data, (std::size_t) numBytes);
        position = needed;
        return true;
    }

    int64 MemoryOutputStream::getPosition()
    {
        return position;
    }

    bool MemoryOutputStream::setPosition (int64 newPosition)
    {
        if (newPosition < 0)
            return false;

        position = newPosition;
        return true;
    }
}
