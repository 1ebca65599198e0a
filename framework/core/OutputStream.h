#pragma once

#include "framework/core/Result.h"
#include "framework/core/String.h"
#include "framework/core/Types.h"

namespace Vantor
{
    /** A sink of bytes with a position: the abstract writer of files and memory blocks.

        Typed values go out as their little-endian bytes; texts as UTF-8 (or UTF-16) with each
        line feed that is not already preceded by a carriage return written as CR LF; operator<<
        writes the textual form of a value that way. status records the last failure (nothing
        resets it): after a series of writes, callers look at it. A stream belongs to one thread
        at a time. */
    class OutputStream
    {
    public:
        virtual ~OutputStream() = default;

        /** The text's bytes up to its terminating zero, unconverted (true for a null text). */
        virtual bool write (const char* text);

        /** A wchar_t goes out as one 16-bit unit, the form files written on Windows hold; a
            character beyond U+FFFF, which that form cannot hold, goes out as U+FFFD. */
        virtual bool writeValue (wchar_t value);
        virtual bool writeValue (char value);
        virtual bool writeValue (unsigned char value);
        virtual bool writeValue (double value);
        virtual bool writeValue (float value);
        virtual bool writeValue (uint64 value);
        virtual bool writeValue (int64 value);
        virtual bool writeValue (uint32 value);
        virtual bool writeValue (int32 value);
        virtual bool writeValue (uint16 value);
        virtual bool writeValue (int16 value);

        /** One byte, 0 or 1. */
        virtual bool writeValue (bool value);

        /** writeText (text, false, false). */
        virtual bool writeText (const String& text);

        /** UTF-8: runs of bytes as they are, a LF not preceded by CR as CR LF. UTF-16 (asUTF16):
            FF FE first when writeByteOrderMark, then each character's little-endian units, with
            a 0x000D unit before a LF not preceded by CR. False as soon as one write fails; the
            empty text writes nothing and succeeds. */
        virtual bool writeText (const String& text, bool asUTF16, bool writeByteOrderMark);

        virtual bool write (const void* data, int64 numBytes) = 0;
        virtual void flush() = 0;
        virtual int64 getPosition() = 0;
        virtual bool setPosition (int64 newPosition) = 0;

        /** flush. */
        virtual void close();

        virtual OutputStream& operator<< (const String& text);
        virtual OutputStream& operator<< (const char* text);
        virtual OutputStream& operator<< (wchar_t value);           // the code value, "%i"
        virtual OutputStream& operator<< (char value);              // the character U+0000..U+00FF
        virtual OutputStream& operator<< (unsigned char value);     // as char
        virtual OutputStream& operator<< (double value);            // "%f", zero as "0"
        virtual OutputStream& operator<< (float value);             // as double
        virtual OutputStream& operator<< (uint64 value);
        virtual OutputStream& operator<< (int64 value);
        virtual OutputStream& operator<< (uint32 value);
        virtual OutputStream& operator<< (int32 value);
        virtual OutputStream& operator<< (uint16 value);
        virtual OutputStream& operator<< (int16 value);
        virtual OutputStream& operator<< (bool value);              // "true" / "false"

        void setStatus (const Result& newStatus) { status = newStatus; }

        /** The last failure; ok, code 0, "OK" while there was none. */
        Result status { Result::success() };

    protected:
        OutputStream() = default;

    private:
        bool writeLittleEndian (uint64 bits, int numBytes);
    };
}
