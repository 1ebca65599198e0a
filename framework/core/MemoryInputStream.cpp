/*
 * Serves reads from a borrowed block through a position that the constructor, read and setPosition
 * keep within [0, size], so a read near the end copies fewer bytes and one at the end returns 0.
 */
#include "framework/core/MemoryInputStream.h"

#include <algorithm>
#include <cstring>

namespace Vantor
{
    MemoryInputStream::MemoryInputStream (const void* dataToRead, int64 numBytes) noexcept
        : data (static_cast<const char*> (dataToRead)), size (dataToRead != nullptr ? std::max<int64> (numBytes, 0) : 0)
    {
    }

    int MemoryInputStream::read (void* buffer, int numBytes)
    {
        // With size 10 and position 8, a request for 4 bytes gives 2; a negative request gives 0.
        const int count = (int) std::clamp<int64> (size - position, 0, std::max (numBytes, 0));

        if (count > 0)
            std::memcpy (buffer, data + position, (std::size_t) count);

        position += count;
        return count;
    }

    int64 MemoryInputStream::getPosition()
    {
        return position;
    }

    bool MemoryInputStream::setPosition (int64 newPosition)
    {
        position = std::clamp<int64> (newPosition, 0, size);
        return true;
    }

    int64 MemoryInputStream::getTotalLength()
    {
        return size;
    }
}
