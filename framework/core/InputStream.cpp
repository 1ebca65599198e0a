/*
 * Builds the text, line, block and UTF-8 operations of a stream on the read, position and length
 * calls its derived class supplies. Whole reads check the size, take a zero-filled buffer, then
 * loop over read until the request is met or a read gives nothing. Line and block reading call
 * read directly. A refused size or a failed buffer allocation goes into status, while the caller
 * gets empty text or false.
 */
#include "framework/core/InputStream.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace Vantor
{
    namespace
    {
        /** A zero-filled block for a whole read; null when there is no memory for it. */
        struct ReadBuffer
        {
            // The extra byte stays zero, so the content is terminated even when the read fills the
            // block: 5 bytes take 6.
            explicit ReadBuffer (int64 numBytes)
                : bytes (static_cast<char*> (std::calloc ((std::size_t) numBytes + 1, 1)))
            {
            }

            ~ReadBuffer() { std::free (bytes); }

            // A copy would free the same block twice.
            ReadBuffer (const ReadBuffer&) = delete;
            ReadBuffer& operator= (const ReadBuffer&) = delete;

            char* bytes;
        };

        /** Reads up to numBytes (at most maximumTextBytes) with as many reads as it takes. */
        int64 readFully (InputStream& stream, char* destination, int64 numBytes)
        {
            int64 total = 0;

            while (total < numBytes)
            {
                const int count = stream.read (destination + total, (int) std::min<int64> (numBytes - total, 0x7fffffff));

                // Ends on a failed read as well as at the end; the bytes gathered so far still
                // count.
                if (count <= 0)
                    break;

                total += count;
            }

            return total;
        }

        Result noMemoryFor (int64 numBytes)
        {
            char text[96];
            std::snprintf (text, sizeof (text), "Not enough memory to read %lld bytes", (long long) numBytes);
            return Result::failure (String (text));
        }
    }

    bool InputStream::refuseTooLarge (int64 numBytes)
    {
        if (numBytes <= maximumTextBytes)
            return false;

        char text[128];
        std::snprintf (text, sizeof (text), "Too large to read at once: %lld bytes (at most %lld)",
                       (long long) numBytes, (long long) maximumTextBytes);
        setStatus (Result::failure (String (text)));
        return true;
    }

    bool InputStream::isExhausted()
    {
        return getPosition() >= getTotalLength();
    }

    String InputStream::readString (int64 numBytes)
    {
        if (numBytes <= 0 || refuseTooLarge (numBytes))
            return String::empty;

        ReadBuffer buffer (numBytes);

        if (buffer.bytes == nullptr)
        {
            setStatus (noMemoryFor (numBytes));
            return String::empty;
        }

        // The count can go unused: a read of 4 bytes out of 10 leaves byte 4 zero, which ends the
        // text.
        readFully (*this, buffer.bytes, numBytes);
        return String (buffer.bytes);
    }

    String InputStream::readEntireStreamAsString()
    {
        return readString (getTotalLength() - getPosition());
    }

    String InputStream::readNextLine()
    {
        std::string line;
        line.reserve (64);

        for (char c = 0; read (&c, 1) == 1;)
        {
            if (c == 0 || c == '\n')
                break;

            if (c == '\r')
            {
                // CR LF is one line end; after a lone CR the next byte belongs to the next line.
                const int64 afterReturn = getPosition();
                char next = 0;

                // For a, CR, b the peek moves the position from 2 to 3, so it is put back to 2 and
                // b starts the next line.
                if (read (&next, 1) != 1 || next != '\n')
                    setPosition (afterReturn);

                break;
            }

            line += c;
        }

        return String (line.data(), 0, (int64) line.size());
    }

    void InputStream::readIntoMemoryBlock (HeapBlock<char>& block, int chunkSize)
    {
        // With 0, a pass would ask for nothing and get 0, which is not a short read, so the loop
        // would never end.
        if (chunkSize <= 0)
            return;

        while (! isExhausted())
        {
            const int64 remaining = getTotalLength() - getPosition();
            const int numBytes = (int) std::min<int64> (chunkSize, remaining);
            const int64 oldSize = block.getAllocated();

            // Growing may move the storage, so getData is called only afterwards.
            block.setAllocated (oldSize + numBytes);
            const int count = read (block.getData() + oldSize, numBytes);

            // The block keeps exactly the bytes read, no zero tail for a short or failed read.
            if (count < numBytes)
            {
                block.setAllocated (oldSize + std::max (count, 0));
                break;
            }
        }
    }

    bool InputStream::isValidUTF8()
    {
        const int64 start = getPosition();
        const int64 remaining = getTotalLength() - start;

        if (remaining <= 0)
            return true;

        if (refuseTooLarge (remaining))
            return false;

        ReadBuffer buffer (remaining);

        if (buffer.bytes == nullptr)
        {
            setStatus (noMemoryFor (remaining));
            return false;
        }

        const int64 count = readFully (*this, buffer.bytes, remaining);
        // Put back before the verdict, so both outcomes keep the position; the returns above come
        // before any read.
        setPosition (start);
        return isValidUTF8Block (buffer.bytes, count);
    }

    bool InputStream::isValidUTF8Block (const char* data, int64 numBytes) noexcept
    {
        // Unsigned, since plain char may be signed and a lead such as 0xC3 would then compare as
        // negative.
        const auto* bytes = reinterpret_cast<const uint8*> (data);

        for (int64 i = 0; i < numBytes;)
        {
            const uint8 lead = bytes[i];

            if (lead == 0)
                return i == numBytes - 1;

            if (lead < 0xC0)
            {
                ++i;
                continue;
            }

            if (lead >= 0xFC)
                return false;

            const int64 continuation = lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : lead < 0xF8 ? 3 : 4;

            // Lead 0xE2 at index 5 needs indexes 6 and 7, so a 7-byte block is refused before the
            // loop below reads past it.
            if (i + continuation >= numBytes)
                return false;

            for (int64 k = 1; k <= continuation; ++k)
                if ((bytes[i + k] & 0xC0) != 0x80)
                    return false;

            i += continuation + 1;
        }

        return true;
    }
}
