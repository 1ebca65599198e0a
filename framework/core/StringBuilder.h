#pragma once

#include "framework/core/HeapBlock.h"
#include "framework/core/String.h"
#include "framework/core/Uncopyable.h"

namespace Vantor
{
    /** Collects UTF-8 bytes in one growing, zero-filled buffer; the text is zero-terminated at
        every moment. The JSON writer builds every object and array with it. */
    class StringBuilder : private Uncopyable
    {
    public:
        StringBuilder();
        virtual ~StringBuilder() = default;

        /** Appends the bytes of text from byte offset start to its end. */
        StringBuilder& append (const String& text, int start = 0);

        /** Appends zero-terminated bytes from byte offset start to their end. */
        StringBuilder& append (const char* bytes, int start = 0);

        /** The collected text, normalised like any text built from bytes. */
        String toString() const;

        int64 getLength() const noexcept { return length; }
        int64 getAllocatedSize() const noexcept { return buffer.getAllocated(); }
        const char* getBytes() const noexcept { return buffer.getData(); }

    private:
        void appendBytes (const char* bytes, int64 numBytes);

        HeapBlock<char, StandardAllocator> buffer;
        int64 length = 0;
    };
}
