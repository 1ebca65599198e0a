/*
 * Reads a file through the Platform calls, keeping a logical position apart from the system's own.
 * The constructor opens the handle once; a failure leaves it invalid with the reason in status,
 * and reads then give 0 bytes. setPosition only records the wanted offset, and the next read
 * carries out the pending seek before it takes bytes and advances the position by the count that
 * arrived.
 */
#include "framework/core/FileInputStream.h"

#include <algorithm>

namespace Vantor
{
    FileInputStream::FileInputStream (const File& fileToRead)
        : file (fileToRead)
    {
        open();
    }

    FileInputStream::~FileInputStream()
    {
        close();
    }

    void FileInputStream::open()
    {
        const String& path = file.getFullPathName();

        if (path.isNull())
        {
            setStatus (Result::failure (File::noPathMessage));
            return;
        }

        if (const int error = Platform::openFileForReading (path.toUTF8(), handle); error != 0)
        {
            // Set again so that isOpen answers false whatever the failed call left in the handle.
            handle = Platform::invalidFileHandle;
            setStatus (Platform::errorResult (error));
        }
    }

    void FileInputStream::close()
    {
        if (isOpen())
            Platform::closeFile (handle);

        // An invalid handle makes a second close, such as the destructor's after an explicit one,
        // do nothing.
        handle = Platform::invalidFileHandle;
    }

    int FileInputStream::readInternal (void* buffer, int numBytes)
    {
        if (! isOpen())
            return 0;

        int64 count = 0;

        if (const int error = Platform::readFile (handle, buffer, numBytes, count); error != 0)
            setStatus (Platform::errorResult (error));

        return (int) count;
    }

    int FileInputStream::read (void* buffer, int numBytes)
    {
        if (numBytes <= 0 || ! isOpen())
            return 0;

        // The flag starts true, so the first read seeks too. It is cleared only after a successful
        // seek, so a failed one is tried again by the next read.
        if (needToSeek)
        {
            int64 reported = 0;

            if (Platform::seekFile (handle, position, Platform::SeekOrigin::start, reported) != 0 || reported < 0)
                return 0;

            needToSeek = false;
        }

        const int count = readInternal (buffer, numBytes);
        position += count;
        return count;
    }

    int64 FileInputStream::getPosition()
    {
        return position;
    }

    bool FileInputStream::setPosition (int64 newPosition)
    {
        if (newPosition == position)
            return true;

        // In a 100-byte file 250 becomes 100 and -5 becomes 0.
        const int64 clamped = std::clamp<int64> (newPosition, 0, std::max<int64> (0, getTotalLength()));

        if (clamped != position)
            needToSeek = true;

        position = clamped;
        return true;
    }

    int64 FileInputStream::getTotalLength()
    {
        // The open file, not the path: after a replacement the path names another file.
        if (isOpen())
        {
            int64 size = 0;
            return Platform::getFileSize (handle, size) == 0 ? size : 0;
        }

        return file.getSize();
    }
}
