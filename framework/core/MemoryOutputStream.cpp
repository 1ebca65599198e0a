#include "framework/core/MemoryOutputStream.h"

#include <cstdint>
#include <cstring>
#include <limits>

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

        // A position set far past the end must not wrap the end of the write around.
        if (numBytes > std::numeric_limits<int64>::max() - position)
            return false;

        const int64 needed = position + numBytes;

        // The bytes may come from the target itself: growing can move them, and they may overlap
        // the place they are written to.
        const auto address = reinterpret_cast<std::uintptr_t> (data);
        const auto blockStart = reinterpret_cast<std::uintptr_t> (target.getData());
        const bool fromTarget = blockStart != 0 && address >= blockStart
                             && address < blockStart + (std::uintptr_t) target.getAllocated();
        const std::size_t sourceOffset = fromTarget ? (std::size_t) (address - blockStart) : 0;
        const void* source = data;

        // Bytes between the old end and position, after a setPosition past the end, stay zero.
        // A block that cannot grow stays as it was and the write is refused: a member too large
        // for memory must fail its extraction, not end the host.
        if (target.getAllocated() < needed && ! target.trySetAllocated (needed))
            return false;

        if (fromTarget)
            source = target.getData() + sourceOffset;

        std::memmove (target.getData() + position, source, (std::size_t) numBytes);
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
