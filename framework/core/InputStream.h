#pragma once

#include "framework/core/HeapBlock.h"
#include "framework/core/Result.h"
#include "framework/core/String.h"
#include "framework/core/Types.h"

namespace Vantor
{
    /** A source of bytes with a position: the abstract reader of files and memory blocks.

        Derived streams give read, getPosition, setPosition and getTotalLength; the text and
        block readers here are built on them. Failures are recorded in status (the last one
        wins; nothing resets it), and the operations themselves answer with counts, empty texts
        or false. A stream belongs to one thread at a time. */
    class InputStream
    {
    public:
        virtual ~InputStream() = default;

        /** Reads up to numBytes into buffer and moves on by the count read, which is returned
            (0 at the end, on failure and for numBytes of 0 or below). */
        virtual int read (void* buffer, int numBytes) = 0;

        virtual int64 getPosition() = 0;

        /** Moves to newPosition, clamped to [0, getTotalLength()]; true. */
        virtual bool setPosition (int64 newPosition) = 0;

        /** Whether the position has reached the total length. */
        virtual bool isExhausted();

        virtual int64 getTotalLength() = 0;

        /** The next numBytes bytes read as text: up to the first zero byte, as UTF-8. The empty
            text for 0 bytes; more than maximumTextBytes are refused (status records why) rather
            than cut. */
        virtual String readString (int64 numBytes);

        /** The bytes up to the next line end (LF, CR or CR LF, not included), a zero byte or the
            end of the stream, taken as they are; the empty text at the end. */
        virtual String readNextLine();

        /** readString of every byte from the position to the end. */
        virtual String readEntireStreamAsString();

        /** Appends the remaining bytes to block, reading chunkSize bytes at a time (chunkSize
            must be positive); the block grows by exactly the bytes read. */
        virtual void readIntoMemoryBlock (HeapBlock<char>& block, int chunkSize);

        /** Whether the remaining bytes are valid by isValidUTF8Block; the position is kept. */
        virtual bool isValidUTF8();

        /** The UTF-8 test of the plug-in's state blocks, walking from the first byte:
            - a byte below 0x80 stands alone, and so does a stray 0x80 to 0xBF;
            - 0xC0 to 0xDF, 0xE0 to 0xEF, 0xF0 to 0xF7 and 0xF8 to 0xFB must be followed by 1, 2,
              3 or 4 bytes from 0x80 to 0xBF, all inside the block;
            - 0xFC to 0xFF are refused;
            - a zero byte is accepted only as the very last byte.
            This is deliberately looser than strict UTF-8 (overlong forms, surrogates, code points
            past U+10FFFF, five-byte forms and stray continuation bytes pass): it is the very test
            the plug-in applies to a state block it restores, so text judged here is judged the
            same way there, and blocks written by earlier versions stay readable. */
        static bool isValidUTF8Block (const char* data, int64 numBytes) noexcept;

        /** The most bytes read whole into one text or one check: the int32 range, which the read
            counts and the toolkit's strings use. Larger streams are refused, never truncated. */
        static constexpr int64 maximumTextBytes = 0x7fffffff;

        /** The last failure; ok, code 0, "OK" while there was none. */
        Result status { Result::success() };

    protected:
        InputStream() = default;

        void setStatus (const Result& newStatus) { status = newStatus; }

        /** Records the refusal of a read too large to hold; false for a size that fits. */
        bool refuseTooLarge (int64 numBytes);
    };
}
