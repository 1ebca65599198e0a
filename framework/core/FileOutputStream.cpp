/*
 * Writes a file through a buffer, appending from the end found at opening. Bytes pass from write
 * into the buffer and on to the system when it would fill, or at flush, setPosition, truncate and
 * close. The logical position therefore runs ahead of the system's while bytes wait in the buffer,
 * and whatever moves or cuts the file empties the buffer first. Failed system calls leave their
 * message in status.
 */
#include "framework/core/FileOutputStream.h"

#include <cstring>

namespace Vantor
{
    FileOutputStream::FileOutputStream (const File& fileToWrite, int64 bufferSizeToUse)
        : file (fileToWrite), buffer (bufferSizeToUse), bufferSize (bufferSizeToUse)
    {
        open();
    }

    FileOutputStream::~FileOutputStream()
    {
        close();
    }

    void FileOutputStream::open()
    {
        const String& path = file.getFullPathName();

        if (path.isNull())
        {
            setStatus (Result::failure (File::noPathMessage));
            return;
        }

        // Held in a local until the seek has succeeded too, so isOpen is never true for a file
        // whose end is unknown.
        Platform::FileHandle opened = Platform::invalidFileHandle;
        int error = Platform::openFileForWriting (path.toUTF8(), opened);
        int64 end = 0;

        if (error == 0)
        {
            error = Platform::seekFile (opened, 0, Platform::SeekOrigin::end, end);

            // The member handle was not set, so the destructor would not close this one.
            if (error != 0)
                Platform::closeFile (opened);
        }

        if (error != 0)
        {
            setStatus (Platform::errorResult (error));
            return;
        }

        handle = opened;
        position = end;
    }

    int64 FileOutputStream::writeToFile (const void* data, int64 numBytes)
    {
        int64 written = 0;
        const int error = Platform::writeFile (handle, data, numBytes, written);

        if (error != 0)
            setStatus (Platform::errorResult (error));

        return written;
    }

    bool FileOutputStream::writeOutBuffer()
    {
        const int64 numBytes = bytesInBuffer;
        // Cleared before the write, so a later flush does not send the same bytes again, even
        // after a failure.
        bytesInBuffer = 0;
        return numBytes <= 0 || (isOpen() && writeToFile (buffer.getData(), numBytes) == numBytes);
    }

    bool FileOutputStream::write (const char* text)
    {
        return writeText (String (text), false, false);
    }

    bool FileOutputStream::write (const void* data, int64 numBytes)
    {
        if (numBytes == 0)
            return true;

        if (numBytes < 0 || ! isOpen())
            return false;

        // Older bytes go out first to keep the order. With a buffer of 8 holding 5, a write of 3
        // sends the 5 and then stores the 3, while a write of 8 sends the 5 and then goes directly
        // to the file. With a size of 0 or less each write takes the direct way, so the copy below
        // is not reached.
        if (numBytes + bytesInBuffer >= bufferSize)
        {
            if (! writeOutBuffer())
                return false;

            if (numBytes >= bufferSize)
            {
                const int64 written = writeToFile (data, numBytes);
                // A partial write still advances the position by what went out.
                position += written;
                return written == numBytes;
            }
        }

        std::memcpy (buffer.getData() + bytesInBuffer, data, (std::size_t) numBytes);
        position += numBytes;
        bytesInBuffer += numBytes;
        return true;
    }

    void FileOutputStream::flush()
    {
        writeOutBuffer();

        if (isOpen())
            if (const int error = Platform::syncFile (handle); error != 0)
                setStatus (Platform::errorResult (error));
    }

    int64 FileOutputStream::getPosition()
    {
        return position;
    }

    bool FileOutputStream::setPosition (int64 newPosition)
    {
        if (newPosition == position)
            return true;

        if (! isOpen())
            return false;

        // The buffered bytes belong at the old position, so they must leave before the seek.
        writeOutBuffer();
        int64 reported = 0;

        if (const int error = Platform::seekFile (handle, newPosition, Platform::SeekOrigin::start, reported); error != 0)
        {
            setStatus (Platform::errorResult (error));

            // The position stays wherever the system has it.
            if (Platform::seekFile (handle, 0, Platform::SeekOrigin::current, reported) == 0)
                position = reported;

            return false;
        }

        position = reported;
        return position == newPosition;
    }

    void FileOutputStream::close()
    {
        flush();

        if (isOpen())
        {
            if (const int error = Platform::closeFile (handle); error != 0)
                setStatus (Platform::errorResult (error));

            // Lets the destructor call close again after an explicit close without closing the
            // handle twice.
            handle = Platform::invalidFileHandle;
        }
    }

    Result FileOutputStream::truncate()
    {
        if (! isOpen())
            return status;

        // Brings the system's position up to the logical one: with 10 bytes in the file and 4 in
        // the buffer, the cut falls at 14 and not at 10.
        flush();
        int64 current = 0;
        int error = Platform::seekFile (handle, 0, Platform::SeekOrigin::current, current);

        if (error == 0)
            error = Platform::truncateFile (handle, current);

        return Platform::errorResult (error);
    }

    // setPosition can return false while status is still ok, for instance on a stream closed
    // without an error, so that case gets its own message instead of an ok result.
    Result FileOutputStream::rewindAndTruncate()
    {
        // Cutting anywhere but at 0 would leave old bytes for the next write to land behind.
        if (! setPosition (0))
            return status.ok ? Result::failure ("Cannot move to the start of the file") : status;

        return truncate();
    }
}
