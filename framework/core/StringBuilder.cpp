#include "framework/core/StringBuilder.h"

#include <cstring>

namespace Vantor
{
    static constexpr int64 initialSize = 128;

    StringBuilder::StringBuilder()
    {
        buffer.setAllocated (initialSize);
    }

    StringBuilder& StringBuilder::append (const String& text, int start)
    {
        const int64 total = text.getNumBytes (false);

        if (start < total)
            appendBytes (text.toUTF8() + start, total - start);

        return *this;
    }

    StringBuilder& StringBuilder::append (const char* bytes, int start)
    {
        const char* from = bytes + start;
        appendBytes (from, static_cast<int64> (std::strlen (from)));
        return *this;
    }

    String StringBuilder::toString() const
    {
        return String (buffer.getData());
    }

    void StringBuilder::appendBytes (const char* bytes, int64 numBytes)
    {
        if (numBytes <= 0)
            return;

        const int64 needed = length + numBytes;

        // Sizes stay of the form 254 * 2^k + 1: double the usable part until the text and its
        // terminator fit. setAllocated zero-fills the new part, so the text stays terminated.
        if (needed >= buffer.getAllocated())
        {
            int64 size = 2 * buffer.getAllocated() - 2;

            while (size < needed)
                size *= 2;

            buffer.setAllocated (size | 1);
        }

        std::memcpy (buffer.getData() + length, bytes, static_cast<size_t> (numBytes));
        length = needed;
    }
}
