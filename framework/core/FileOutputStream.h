#pragma once

#include "framework/core/File.h"
#include "framework/core/HeapBlock.h"
#include "framework/core/OutputStream.h"
#include "framework/core/Platform.h"
#include "framework/core/Uncopyable.h"

namespace Vantor
{
    /** Writes a file through a buffer of the caller's size.

        The file is opened (and created when missing) at construction and the stream starts at
        its end, so writing appends unless the caller rewinds and truncates. Small writes gather
        in the buffer; a write that alone fills the buffer goes to the file directly.

        A stream whose file could not be opened (or that was closed) refuses every write of one
        byte or more: nothing it is given could ever reach the file, so it never reports success
        for it. Failures are recorded in status; close writes out the buffer and flushes the file
        to the disk, and a failure there is recorded too, so callers look at status after close.

        To replace a file's content without risking a half-written file, use
        File::replaceWithText or File::replaceWithData instead. */
    class FileOutputStream : public OutputStream, public Uncopyable
    {
    public:
        /** Opens the file; bufferSize below 1 means no buffer. */
        FileOutputStream (const File& file, int64 bufferSize);

        /** close. */
        ~FileOutputStream() override;

        using OutputStream::write;

        /** The text as writeText (text, false, false): line feeds are converted here too. */
        bool write (const char* text) override;

        bool write (const void* data, int64 numBytes) override;

        /** Writes out the buffer, then flushes the file to the disk. */
        void flush() override;

        /** The logical position: the bytes written, those still in the buffer included. */
        int64 getPosition() override;

        /** Writes out the buffer and moves the file position; whether it is now newPosition. */
        bool setPosition (int64 newPosition) override;

        /** Writes out the buffer, flushes and closes the file. */
        void close() override;

        /** Flushes, then cuts the file at the current position. Without an open file: a copy of
            the status (the reason it is not open). */
        Result truncate();

        /** Empties the file: the next write starts at byte 0. */
        Result rewindAndTruncate();

        bool isOpen() const noexcept { return handle != Platform::invalidFileHandle; }
        const File& getFile() const noexcept { return file; }

    private:
        void open();

        /** Passes bytes to the file, recording a failure; the count that went out. */
        int64 writeToFile (const void* data, int64 numBytes);

        /** The buffered bytes to the file; whether all went out. The buffer is empty after. */
        bool writeOutBuffer();

        File file;
        Platform::FileHandle handle = Platform::invalidFileHandle;
        HeapBlock<char, StandardAllocator> buffer;
        int64 bufferSize;
        int64 position = 0;
        int64 bytesInBuffer = 0;
    };
}
