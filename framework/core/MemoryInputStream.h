#pragma once

#include "framework/core/InputStream.h"

namespace Vantor
{
    /** Reads a block of bytes that the caller owns and keeps alive (nothing is copied). */
    class MemoryInputStream : public InputStream
    {
    public:
        MemoryInputStream (const void* data, int64 numBytes) noexcept;

        int read (void* buffer, int numBytes) override;
        int64 getPosition() override;

        /** Moves to newPosition clamped to [0, the block's size]. */
        bool setPosition (int64 newPosition) override;

        int64 getTotalLength() override;

    private:
        const char* data;
        int64 size;
        int64 position = 0;
    };
}
