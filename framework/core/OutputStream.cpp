/*
 * Turns typed values and texts into bytes and passes them to the write (data, numBytes) of the
 * derived stream, which decides where they go. Typed values reach it through writeLittleEndian.
 * The operators build a text first and send it through writeText, which also adjusts line ends.
 * They return the stream rather than the result of the write, so a chain carries on after a failed
 * write.
 */
#include "framework/core/OutputStream.h"

#include "framework/core/CharPointer.h"

#include <bit>
#include <cstdio>
#include <cstring>

namespace Vantor
{
    namespace
    {
        template <typename Value>
        String formatted (const char* printfFormat, Value value)
        {
            // The longest 64-bit decimal, such as 18446744073709551615, has 20 characters, so 32
            // hold it with its terminator.
            char text[32];
            std::snprintf (text, sizeof (text), printfFormat, value);
            return String (text);
        }
    }

    // Writes the lowest numBytes bytes of bits, lowest first: 0x1234 with 2 goes out as 34 12.
    // numBytes must not exceed 8, the size of the local buffer.
    bool OutputStream::writeLittleEndian (uint64 bits, int numBytes)
    {
        // Byte by byte, so the stored form is the same on every processor.
        unsigned char bytes[8];

        for (int i = 0; i < numBytes; ++i)
            bytes[i] = (unsigned char) (bits >> (8 * i));

        return write (bytes, numBytes);
    }

    bool OutputStream::write (const char* text)
    {
        return text == nullptr || write (text, (int64) std::strlen (text));
    }

    bool OutputStream::writeValue (wchar_t value)
    {
        const uint32 codePoint = (uint32) value;
        return writeLittleEndian (codePoint > 0xFFFF ? 0xFFFDu : codePoint, 2);
    }

    bool OutputStream::writeValue (char value)          { return writeLittleEndian ((uint8) value, 1); }
    bool OutputStream::writeValue (unsigned char value) { return writeLittleEndian (value, 1); }
    bool OutputStream::writeValue (double value)        { return writeLittleEndian (std::bit_cast<uint64> (value), 8); }
    // The bit pattern is stored, not a converted number: 1.0f is 0x3F800000 and goes out as 00 00
    // 80 3F.
    bool OutputStream::writeValue (float value)         { return writeLittleEndian (std::bit_cast<uint32> (value), 4); }
    bool OutputStream::writeValue (uint64 value)        { return writeLittleEndian (value, 8); }
    bool OutputStream::writeValue (int64 value)         { return writeLittleEndian ((uint64) value, 8); }
    bool OutputStream::writeValue (uint32 value)        { return writeLittleEndian (value, 4); }
    bool OutputStream::writeValue (int32 value)         { return writeLittleEndian ((uint32) value, 4); }
    bool OutputStream::writeValue (uint16 value)        { return writeLittleEndian (value, 2); }
    bool OutputStream::writeValue (int16 value)         { return writeLittleEndian ((uint16) value, 2); }
    bool OutputStream::writeValue (bool value)          { return writeLittleEndian (value ? 1u : 0u, 1); }

    bool OutputStream::writeText (const String& text)
    {
        return writeText (text, false, false);
    }

    bool OutputStream::writeText (const String& text, bool asUTF16, bool writeByteOrderMark)
    {
        const char* const bytes = text.toUTF8();

        if (! asUTF16)
        {
            if (bytes == nullptr)
                return true;

            // runStart marks the first byte not yet written, so unchanged stretches go out in one
            // call. For "a", LF, "b" the writes are "a", CR LF, "b".
            const char* runStart = bytes;
            const char* p = bytes;

            // Comparing single bytes is enough, because every byte of a multi-byte UTF-8 character
            // is 0x80 or above and cannot look like CR or LF.
            for (char previous = 0; *p != 0; previous = *p++)
            {
                if (*p == '\n' && previous != '\r')
                {
                    // With two line feeds in a row the second finds an empty run, which is
                    // skipped, and still gets its own CR.
                    if ((p > runStart && ! write (runStart, p - runStart)) || ! write ("\r\n", 2))
                        return false;

                    runStart = p + 1;
                }
            }

            return p == runStart || write (runStart, p - runStart);
        }

        if (writeByteOrderMark && ! writeLittleEndian (0xFEFF, 2))
            return false;

        if (bytes == nullptr)
            return true;

        uint32 previous = 0;

        for (const char* p = bytes; *p != 0; p = Utf8::nextCharacter (p))
        {
            uint32 codePoint = Utf8::decodeCharacter (p);

            if (codePoint == 0)
                break;

            // previous starts at 0, so a line feed that opens the text gets its CR too.
            if (codePoint == '\n' && previous != '\r' && ! writeLittleEndian (0x000D, 2))
                return false;

            previous = codePoint;

            // Values above the Unicode maximum are replaced before the split below, which keeps
            // both surrogates in their ranges: 0x10FFFF gives the highest first unit, 0xDBFF.
            if (codePoint > 0x10FFFF)
                codePoint = 0xFFFD;

            if (codePoint >= 0x10000)
            {
                // 0xD7C0 is 0xD800 less 0x40, which takes off the 0x10000 offset within the
                // shifted value. U+1F600 becomes 0xD7C0 + 0x7D = 0xD83D, then 0xDC00 | 0x200 =
                // 0xDE00.
                if (! writeLittleEndian (0xD7C0 + (codePoint >> 10), 2) || ! writeLittleEndian (0xDC00 | (codePoint & 0x3FF), 2))
                    return false;
            }
            else if (! writeLittleEndian (codePoint, 2))
            {
                return false;
            }
        }

        return true;
    }

    void OutputStream::close()
    {
        flush();
    }

    OutputStream& OutputStream::operator<< (const String& text)  { writeText (text); return *this; }
    OutputStream& OutputStream::operator<< (const char* text)    { writeText (String (text)); return *this; }
    OutputStream& OutputStream::operator<< (wchar_t value)       { writeText (String ((int) value, "%i")); return *this; }
    // The cast keeps a char above 0x7F from turning negative where char is signed: byte E9 becomes
    // U+00E9, written in UTF-8 as C3 A9.
    OutputStream& OutputStream::operator<< (char value)          { writeText (String::fromCodePoint ((uint8) value)); return *this; }
    OutputStream& OutputStream::operator<< (unsigned char value) { writeText (String::fromCodePoint (value)); return *this; }
    OutputStream& OutputStream::operator<< (double value)        { writeText (String (value, "%f")); return *this; }
    OutputStream& OutputStream::operator<< (float value)         { writeText (String ((double) value, "%f")); return *this; }
    // The cast matches the argument to %llu, since a 64-bit type may be unsigned long on some
    // platforms.
    OutputStream& OutputStream::operator<< (uint64 value)        { writeText (formatted ("%llu", (unsigned long long) value)); return *this; }
    OutputStream& OutputStream::operator<< (int64 value)         { writeText (formatted ("%lld", (long long) value)); return *this; }
    OutputStream& OutputStream::operator<< (uint32 value)        { writeText (formatted ("%u", (unsigned int) value)); return *this; }
    OutputStream& OutputStream::operator<< (int32 value)         { writeText (String ((int) value, "%i")); return *this; }
    OutputStream& OutputStream::operator<< (uint16 value)        { writeText (formatted ("%u", (unsigned int) value)); return *this; }
    OutputStream& OutputStream::operator<< (int16 value)         { writeText (String ((int) value, "%i")); return *this; }
    OutputStream& OutputStream::operator<< (bool value)          { writeText (String (value, true)); return *this; }
}
