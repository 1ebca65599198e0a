/*
 * Walks, decodes, encodes and searches zero-terminated UTF-8 text, and gives the shared buffer
 * holder its methods on top of those free functions. The walks advance with nextCharacter, so
 * character indices mean the same thing in counting, skipping and searching. The holder stores no
 * character count: its index methods walk from the first byte on each call, and their cost grows
 * with the text. Ownership is simple: the block is freed once, either by the release hook or by
 * the destructor.
 */
#include "framework/core/CharPointer.h"

#include <cstdlib>
#include <cstring>

namespace Vantor
{
    namespace Utf8
    {
        int64 countCharacters (const char* text) noexcept
        {
            int64 count = 0;

            // The test for zero comes before each step because nextCharacter must not start on the
            // terminator. The bytes 61 C3 A9 count as 2, and a lone C3 before the terminator
            // counts as 1.
            for (const char* p = text; *p != 0; p = nextCharacter (p))
                ++count;

            return count;
        }

        const char* skipCharacters (const char* text, int64 index) noexcept
        {
            const char* p = text;

            for (; index > 0 && *p != 0; --index)
                p = nextCharacter (p);

            return p;
        }

        uint32 decodeCharacter (const char* p) noexcept
        {
            const uint8 lead = (uint8) *p;
            const int32 announced = continuationBytes (lead);

            // Leads from 0xF8 up announce 4 or 5 bytes, and leadMask has only four entries, so
            // they must leave before it is indexed.
            if (announced > 3)
                return 0;

            // Indexed by the announced count. Entry 0 keeps the whole byte, which is why ASCII and
            // stray continuation bytes decode to their own value.
            static constexpr uint8 leadMask[] = { 0xFF, 0x1F, 0x0F, 0x07 };
            uint32 value = lead & leadMask[announced];

            // The zero terminator is not a continuation byte, so this never reads past it.
            for (int32 i = 1; i <= announced; ++i)
            {
                const uint8 next = (uint8) p[i];

                if ((next & 0xC0) != 0x80)
                    break;

                // For E2 82 AC the value goes from 0x2 to 0x82 and then to 0x20AC.
                value = (value << 6) | (next & 0x3F);
            }

            return value;
        }

        int32 encode (uint32 codePoint, char* destination) noexcept
        {
            uint8* out = reinterpret_cast<uint8*> (destination);

            // Replaced before the length is chosen, so the value takes the three-byte branch and
            // agrees with encodedLength. The destination needs room for up to 4 bytes.
            if (codePoint > 0x10FFFF)
                codePoint = 0xFFFD;

            if (codePoint < 0x80)
            {
                out[0] = (uint8) codePoint;
                return 1;
            }

            if (codePoint < 0x800)
            {
                // U+00E9 gives C3 (0xC0 | 3) and then A9 (0x80 | 0x29).
                out[0] = (uint8) (0xC0 | (codePoint >> 6));
                out[1] = (uint8) (0x80 | (codePoint & 0x3F));
                return 2;
            }

            if (codePoint < 0x10000)
            {
                out[0] = (uint8) (0xE0 | (codePoint >> 12));
                out[1] = (uint8) (0x80 | ((codePoint >> 6) & 0x3F));
                out[2] = (uint8) (0x80 | (codePoint & 0x3F));
                return 3;
            }

            // The cap above leaves at most 0x10FFFF here, so the shift gives at most 4 and the
            // lead byte never exceeds 0xF4.
            out[0] = (uint8) (0xF0 | (codePoint >> 18));
            out[1] = (uint8) (0x80 | ((codePoint >> 12) & 0x3F));
            out[2] = (uint8) (0x80 | ((codePoint >> 6) & 0x3F));
            out[3] = (uint8) (0x80 | (codePoint & 0x3F));
            return 4;
        }

        namespace
        {
            // other's bytes hold no zero, so a mismatch shows up at the text's terminator at the
            // latest: strncmp never reads past either end.
            bool bytesMatch (const char* p, const char* other, std::size_t otherBytes) noexcept
            {
                return *p == *other && std::strncmp (p, other, otherBytes) == 0;
            }
        }

        int64 indexOf (const char* text, int64 textCount, const char* other, int64 otherCount, int64 start) noexcept
        {
            if (start < 0)
                start = 0;

            if (start >= textCount || otherCount <= 0 || otherCount > textCount)
                return -1;

            const std::size_t otherBytes = std::strlen (other);
            const char* p = skipCharacters (text, start);

            // i and p move together, one character at a time. The condition stops once fewer than
            // otherCount characters remain: with 5 characters and an other of 2, the last start
            // tried is 3.
            for (int64 i = start; textCount - i >= otherCount; ++i)
            {
                if (bytesMatch (p, other, otherBytes))
                    return i;

                p = nextCharacter (p);
            }

            return -1;
        }

        int64 lastIndexOf (const char* text, int64 textCount, const char* other, int64 otherCount, int64 limit) noexcept
        {
            if (textCount <= 0 || otherCount <= 0 || otherCount > textCount)
                return -1;

            if (limit > textCount - 1)
                limit = textCount - 1;

            // The last start whose match still ends at or before limit. For "ab" in "abab", limit
            // 2 gives 1 and finds index 0, while limit 3 gives 2 and finds index 2. A negative
            // result skips the loop and leaves -1.
            const int64 lastStart = limit - otherCount + 1;
            const std::size_t otherBytes = std::strlen (other);
            const char* p = text;
            int64 found = -1;

            // Characters differ in width, so the scan runs forwards and keeps overwriting found;
            // the last match wins.
            for (int64 i = 0; i <= lastStart; ++i)
            {
                if (bytesMatch (p, other, otherBytes))
                    found = i;

                p = nextCharacter (p);
            }

            return found;
        }
    }

    CharPointer<0>::CharPointer (char* ownedBytes) noexcept
        : buffer (ownedBytes)
    {
    }

    CharPointer<0>::~CharPointer()
    {
        // Normally already done by the release hook; covers a holder deleted without one.
        std::free (buffer);
    }

    void CharPointer<0>::release()
    {
        freeBuffer();
    }

    const char* CharPointer<0>::charPointerAt (int index) const noexcept
    {
        return Utf8::skipCharacters (buffer, index);
    }

    const char* CharPointer<0>::charPointerAt (int64 index) const noexcept
    {
        return Utf8::skipCharacters (buffer, index);
    }

    bool CharPointer<0>::isSameBuffer (const CharPointer& other) const noexcept
    {
        return buffer == other.buffer;
    }

    int64 CharPointer<0>::lastIndexOf (const CharPointer& other) const noexcept
    {
        return lastIndexOf (other, lastCharIndex());
    }

    int64 CharPointer<0>::lastCharIndex() const noexcept
    {
        return Utf8::countCharacters (buffer) - 1;
    }

    int32 CharPointer<0>::codePointAt (int64 index) const noexcept
    {
        const char* p = Utf8::skipCharacters (buffer, index);
        // A result of 0 does not prove the end was reached: C0 80 and leads from 0xF8 up decode to
        // 0 as well.
        return *p == 0 ? 0 : (int32) Utf8::decodeCharacter (p);
    }

    int64 CharPointer<0>::getNumBytes (bool includeTerminator) const noexcept
    {
        return (int64) std::strlen (buffer) + (includeTerminator ? 1 : 0);
    }

    void CharPointer<0>::freeBuffer() noexcept
    {
        std::free (buffer);
        // Clearing the pointer turns the destructor's later free into a no-op. The text methods
        // must not be called after this, since they read through buffer.
        buffer = nullptr;
    }

    bool CharPointer<0>::equals (const CharPointer& other) const noexcept
    {
        const int64 numBytes = getNumBytes (true);
        // The lengths are compared first, which keeps memcmp inside both blocks.
        return numBytes == other.getNumBytes (true) && std::memcmp (buffer, other.buffer, (std::size_t) numBytes) == 0;
    }

    int64 CharPointer<0>::indexOf (const CharPointer& other, int64 start) const noexcept
    {
        return Utf8::indexOf (buffer, Utf8::countCharacters (buffer), other.buffer, Utf8::countCharacters (other.buffer), start);
    }

    int64 CharPointer<0>::lastIndexOf (const CharPointer& other, int64 limit) const noexcept
    {
        return Utf8::lastIndexOf (buffer, Utf8::countCharacters (buffer), other.buffer, Utf8::countCharacters (other.buffer), limit);
    }
}
