#pragma once

#include "framework/core/File.h"
#include "framework/core/InputStream.h"
#include "framework/core/Platform.h"
#include "framework/core/Uncopyable.h"

namespace Vantor
{
    /** Reads a file from its start, without a buffer of its own: each read is one system read
        (readNextLine reads byte by byte; whole files go in one read of their size).

        A file that cannot be opened (missing, a directory, no permission) leaves the stream
        without a file: status holds the system's message and every read gives 0 bytes. */
    class FileInputStream : public InputStream, public Uncopyable
    {
    public:
        explicit FileInputStream (const File& file);

        /** close. */
        ~FileInputStream() override;

        int read (void* buffer, int numBytes) override;
        int64 getPosition() override;

        /** Moves to newPosition clamped to [0, getTotalLength()]; the file is repositioned at
            the next read. */
        bool setPosition (int64 newPosition) override;

        /** The size of the open file, asked anew each time; the size of the path when the file
            is not open; 0 when unavailable. */
        int64 getTotalLength() override;

        /** Closes the file: later reads give 0 bytes. */
        void close();

        bool isOpen() const noexcept { return handle != Platform::invalidFileHandle; }
        const File& getFile() const noexcept { return file; }

    private:
        void open();
        int readInternal (void* buffer, int numBytes);

        File file;
        Platform::FileHandle handle = Platform::invalidFileHandle;
        int64 position = 0;
        bool needToSeek = true;
    };
}
