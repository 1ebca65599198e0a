/*
 * Loads a zip archive from a memory block and unpacks single members after checking them. The
 * constructor runs openArchive, which copies the block and has readCentralDirectory fill two
 * parallel lists joined by index: entries for callers, members for extraction. Later, extract
 * passes a member through locateData, which finds and bounds-checks its data, then through decode,
 * which copies or inflates it and compares the CRC-32; the stream is written last. Offsets and
 * sizes are widened to uint64, so sums of the format's 32-bit fields cannot wrap.
 */
#include "framework/core/ZipFile.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <new>

namespace Vantor
{
    namespace
    {
        // Record layouts of the zip format (PKWARE APPNOTE, sections 4.3.7, 4.3.12 and 4.3.16).
        constexpr uint32 localHeaderSignature = 0x04034b50;
        constexpr uint32 centralHeaderSignature = 0x02014b50;
        constexpr uint32 endOfCentralDirectorySignature = 0x06054b50;
        constexpr uint32 zip64LocatorSignature = 0x07064b50;

        constexpr uint64 localHeaderSize = 30;
        constexpr uint64 centralHeaderSize = 46;
        constexpr uint64 endOfCentralDirectorySize = 22;
        constexpr uint64 zip64LocatorSize = 20;
        constexpr uint64 maxArchiveCommentSize = 0xFFFF;

        // What a member record keeps of the name and the comment (with room for a terminator).
        constexpr uint64 maxNameBytes = 259;
        // Must not exceed maxNameBytes, because textOf sizes its one buffer from that constant for
        // names and comments alike.
        constexpr uint64 maxCommentBytes = 255;

        constexpr uint16 encryptedFlag = 0x0001;
        constexpr uint16 strongEncryptionFlag = 0x0040;

        constexpr uint16 storedMethod = 0;
        constexpr uint16 deflatedMethod = 8;

        /** Deflate cannot expand one input byte into more than 1032 output bytes (a 258-byte match
            costs at least two bits), so a declared size beyond that comes from a forged record and
            must not be allocated. */
        constexpr uint64 maxDeflateRatio = 1032;

        uint16 readUInt16 (const unsigned char* p) noexcept
        {
            return uint16 (p[0] | (p[1] << 8));
        }

        // Widens each byte before shifting; promoted to int, a top byte of 128 or more would shift
        // into the sign bit. The bytes 50 4b 03 04 give 0x04034b50 on hosts of either byte order.
        uint32 readUInt32 (const unsigned char* p) noexcept
        {
            return uint32 (p[0]) | (uint32 (p[1]) << 8) | (uint32 (p[2]) << 16) | (uint32 (p[3]) << 24);
        }

        /** A text of at most maxBytes bytes, ending at the first zero byte as a C string would. */
        String textOf (const unsigned char* bytes, uint64 numBytes, uint64 maxBytes)
        {
            // The zero fill supplies the terminator even when 259 bytes are used: of a 300-byte
            // name the first 259 are kept, and a lookup by the full name then finds nothing.
            char copy[maxNameBytes + 1] = {};
            std::memcpy (copy, bytes, (std::size_t) std::min (numBytes, maxBytes));
            return String (copy);
        }

        /** DOS date and time fields are local time; mktime reads them the way the archive's
            writer meant them. */
        int64 timeFromDos (uint16 dosTime, uint16 dosDate) noexcept
        {
            std::tm fields {};
            // Leaves it to mktime to work out whether daylight saving applied on that date; 0
            // would shift summer times where clocks change.
            fields.tm_isdst = -1;
            // DOS counts years from 1980 and months from 1, std::tm years from 1900 and months
            // from 0. A date of 0x5A21 holds year 45, month 1 and day 1, which become 125, 0 and
            // 1: 1 January 2025.
            fields.tm_year = ((dosDate >> 9) & 127) + 80;
            fields.tm_mon = ((dosDate >> 5) & 15) - 1;
            fields.tm_mday = dosDate & 31;
            fields.tm_hour = (dosTime >> 11) & 31;
            fields.tm_min = (dosTime >> 5) & 63;
            fields.tm_sec = (dosTime << 1) & 62;
            return (int64) std::mktime (&fields);
        }

        uint32 crcOf (const unsigned char* data, uint64 size) noexcept
        {
            uLong crc = crc32 (0L, Z_NULL, 0);

            // zlib takes lengths as uInt.
            while (size > 0)
            {
                const uInt chunk = (uInt) std::min<uint64> (size, 1u << 30);
                crc = crc32 (crc, data, chunk);
                data += chunk;
                size -= chunk;
            }

            return uint32 (crc);
        }

        /** Raw deflate data (no zlib header) into exactly outputSize bytes. False when the stream
            is damaged, ends early, needs more input than given or yields more or fewer bytes. */
        bool inflateRaw (const unsigned char* input, uint64 inputSize, unsigned char* output, uint64 outputSize) noexcept
        {
            z_stream stream {};

            // Negative window bits select raw deflate, the form zip members use. That form carries
            // no checksum, which is why decode compares the CRC-32 afterwards.
            if (inflateInit2 (&stream, -MAX_WBITS) != Z_OK)
                return false;

            constexpr uint64 maxChunk = 1u << 30;
            uint64 inputLeft = inputSize;
            uint64 outputLeft = outputSize;
            stream.next_in = const_cast<Bytef*> (input);
            stream.next_out = output;

            // One spare output byte past the declared size: a stream longer than declared fills it
            // and stops there, instead of looking merely unfinished.
            unsigned char spare = 0;
            bool usingSpare = false;
            int status = Z_OK;

            for (;;)
            {
                // zlib's avail fields are uInt, so input and output are handed over in pieces of
                // at most 1 GiB. inflate advances next_in and next_out itself, so only the counts
                // need refilling.
                if (stream.avail_in == 0 && inputLeft > 0)
                {
                    stream.avail_in = (uInt) std::min (inputLeft, maxChunk);
                    inputLeft -= stream.avail_in;
                }

                if (stream.avail_out == 0)
                {
                    if (outputLeft > 0)
                    {
                        stream.avail_out = (uInt) std::min (outputLeft, maxChunk);
                        outputLeft -= stream.avail_out;
                    }
                    else if (! usingSpare)
                    {
                        // With an output size of 0 the first pass already lands here, which also
                        // replaces a null output pointer that inflate would reject.
                        usingSpare = true;
                        stream.next_out = &spare;
                        stream.avail_out = 1;
                    }
                    else
                    {
                        break;
                    }
                }

                const uInt inputBefore = stream.avail_in;
                const uInt outputBefore = stream.avail_out;
                status = inflate (&stream, Z_NO_FLUSH);

                if (status == Z_STREAM_END || (status != Z_OK && status != Z_BUF_ERROR))
                    break;

                const bool progressed = stream.avail_in != inputBefore || stream.avail_out != outputBefore;
                const bool inputExhausted = stream.avail_in == 0 && inputLeft == 0;

                // Without this exit a truncated stream would loop forever: its input is used up,
                // output space remains and inflate changes nothing.
                if (! progressed && (inputExhausted || stream.avail_out != 0))
                    break;
            }

            inflateEnd (&stream);

            // total_out counts the spare byte as well, so a stream one byte too long fails even if
            // it ends properly: 101 against a declared 100.
            return status == Z_STREAM_END && stream.total_out == outputSize;
        }
    }

    //==================================================================================================
    ZipFile::ZipFile (const char* data, uint64 size)
        : name (inMemoryName)
    {
        openArchive (data, size);
    }

    ZipFile::~ZipFile() = default;

    ZipFile::Entry* ZipFile::getEntry (int position) const noexcept
    {
        return entries[position];
    }

    ZipFile::Entry* ZipFile::getEntry (const String& nameToFind) const noexcept
    {
        if (nameToFind.isNull())
            return noEntry;

        // Scans in directory order, so of two members with the same name the first wins; the later
        // one can still be reached by position.
        for (int32 i = 0; i < entries.size(); ++i)
        {
            Entry* const entry = entries[i];

            // operator== never holds for a null name.
            if (entry->name == nameToFind)
                return entry;
        }

        return noEntry;
    }

    //==================================================================================================
    void ZipFile::openArchive (const char* data, uint64 size)
    {
        entries.clear();
        members.reset();
        numMembers = 0;
        archive.reset();
        archiveSize = 0;

        // The lower limit keeps the subtraction of 22 in readCentralDirectory from wrapping; the
        // upper one matters where size_t is narrower than 64 bits and the casts below would cut
        // the size.
        if (data == nullptr || size < endOfCentralDirectorySize || size > uint64 (SIZE_MAX))
            return;

        archive.reset (static_cast<unsigned char*> (std::malloc ((std::size_t) size)));

        if (archive == nullptr)
            return;

        std::memcpy (archive.get(), data, (std::size_t) size);
        archiveSize = size;

        // A directory that cannot be read in full gives no entries at all, never a partial list.
        if (! readCentralDirectory())
        {
            entries.clear();
            members.reset();
            numMembers = 0;
            archive.reset();
            archiveSize = 0;
        }
    }

    bool ZipFile::readCentralDirectory()
    {
        const unsigned char* const bytes = archive.get();

        // The end record is the last 22 bytes plus a comment of at most 65535 bytes: search
        // backwards for its signature.
        const uint64 lastStart = archiveSize - endOfCentralDirectorySize;
        const uint64 firstStart = lastStart > maxArchiveCommentSize ? lastStart - maxArchiveCommentSize : 0;
        uint64 endRecord = 0;
        bool found = false;

        // start-- compares before it decrements, so the body sees lastStart first and firstStart
        // last, even when that is 0. An archive of 100 bytes is searched from 78 down to 0, one of
        // 100000 bytes from 99978 down to 34443.
        for (uint64 start = lastStart + 1; start-- > firstStart;)
        {
            // The signature can also turn up in other data, so a candidate counts only if its own
            // declared comment fits in the bytes left.
            if (readUInt32 (bytes + start) == endOfCentralDirectorySignature
                && start + endOfCentralDirectorySize + readUInt16 (bytes + start + 20) <= archiveSize)
            {
                endRecord = start;
                found = true;
                break;
            }
        }

        if (! found)
            return false;

        const unsigned char* const end = bytes + endRecord;
        const uint16 diskNumber = readUInt16 (end + 4);
        const uint16 directoryDisk = readUInt16 (end + 6);
        const uint16 membersOnDisk = readUInt16 (end + 8);
        const uint16 memberCount = readUInt16 (end + 10);
        const uint64 directorySize = readUInt32 (end + 12);
        const uint64 directoryOffset = readUInt32 (end + 16);

        // Zip64 archives (a locator before the end record, or its saturated fields) are not read.
        if (endRecord >= zip64LocatorSize && readUInt32 (bytes + endRecord - zip64LocatorSize) == zip64LocatorSignature)
            return false;

        if (memberCount == 0xFFFF || directorySize == 0xFFFFFFFF || directoryOffset == 0xFFFFFFFF)
            return false;

        // Spanned archives are refused; some writers number the only disk 1 instead of 0.
        const bool singleDisk = (diskNumber == 0 && directoryDisk == 0) || (diskNumber == 1 && directoryDisk == 1);

        if (! singleDisk || membersOnDisk != memberCount)
            return false;

        // The directory has to end before the end record, and the claimed count must be backed by
        // 46 bytes per member (3 members need 138) before a table of that length is allocated.
        if (directoryOffset + directorySize > endRecord || uint64 (memberCount) * centralHeaderSize > directorySize)
            return false;

        members.reset (new (std::nothrow) Member[memberCount == 0 ? 1 : memberCount]);

        if (members == nullptr)
            return false;

        const uint64 directoryEnd = directoryOffset + directorySize;
        uint64 position = directoryOffset;

        for (uint32 i = 0; i < memberCount; ++i)
        {
            if (position + centralHeaderSize > directoryEnd)
                return false;

            const unsigned char* const record = bytes + position;

            if (readUInt32 (record) != centralHeaderSignature)
                return false;

            const uint16 nameLength = readUInt16 (record + 28);
            const uint16 extraLength = readUInt16 (record + 30);
            const uint16 commentLength = readUInt16 (record + 32);
            const uint64 recordSize = centralHeaderSize + nameLength + extraLength + commentLength;

            if (position + recordSize > directoryEnd)
                return false;

            Member& member = members[i];
            member.flags = readUInt16 (record + 8);
            member.method = readUInt16 (record + 10);
            member.crc = readUInt32 (record + 16);
            member.compressedSize = readUInt32 (record + 20);
            member.uncompressedSize = readUInt32 (record + 24);
            member.localHeaderOffset = readUInt32 (record + 42);

            // Saturated fields mean that the real value sits in a zip64 extra field. One such
            // member makes the whole archive unreadable.
            if (member.compressedSize == 0xFFFFFFFF || member.uncompressedSize == 0xFFFFFFFF
                || member.localHeaderOffset == 0xFFFFFFFF || readUInt16 (record + 34) == 0xFFFF)
                return false;

            // Each pass adds one entry and fills one member record, so an entry's position, its
            // index and its place in members are the same number.
            auto* entry = new (std::nothrow) Entry {
                this,
                int32 (i),
                textOf (record + centralHeaderSize, nameLength, maxNameBytes),
                textOf (record + centralHeaderSize + nameLength + extraLength, commentLength, maxCommentBytes),
                member.uncompressedSize,
                member.compressedSize,
                member.crc,
                int32 (member.method),
                timeFromDos (readUInt16 (record + 12), readUInt16 (record + 14))
            };

            if (entry == nullptr)
                return false;

            entries.add (entry);
            position += recordSize;
        }

        numMembers = memberCount;
        return true;
    }

    //==================================================================================================
    Result ZipFile::extract (int memberIndex, OutputStream& out)
    {
        const Result failed = Result::failure ("KO");

        // The cast folds the negative case into the upper bound: -1 becomes 4294967295, which is
        // beyond any 16-bit member count.
        if (archive == nullptr || uint32 (memberIndex) >= numMembers)
            return failed;

        const Member& member = members[uint32 (memberIndex)];
        const unsigned char* const data = locateData (member);

        if (data == nullptr)
            return failed;

        const uint64 size = member.uncompressedSize;
        std::unique_ptr<unsigned char[], FreeDeleter> buffer;

        // An empty member keeps a null buffer. It is still decoded and checked, but nothing is
        // written, so the result is whatever status out already had.
        if (size > 0)
        {
            buffer.reset (static_cast<unsigned char*> (std::malloc ((std::size_t) size)));

            if (buffer == nullptr)
                return failed;
        }

        if (! decode (member, data, buffer.get()))
            return failed;

        // A refused write is never reported as a success, even when out keeps no failure of its own.
        if (size > 0 && ! out.write (buffer.get(), (int64) size))
            return out.status.ok ? failed : out.status;

        return out.status;
    }

    const unsigned char* ZipFile::locateData (const Member& member) const noexcept
    {
        if ((member.flags & (encryptedFlag | strongEncryptionFlag)) != 0)
            return nullptr;

        if (member.method == storedMethod)
        {
            // decode copies uncompressedSize bytes, while the bounds check below covers
            // compressedSize; only equality makes that check hold for the copy.
            if (member.compressedSize != member.uncompressedSize)
                return nullptr;
        }
        else if (member.method == deflatedMethod)
        {
            // With 10 compressed bytes the limit is 11 * 1032 = 11352. extract allocates the
            // declared size, so this test has to come first.
            if (member.uncompressedSize > (member.compressedSize + 1) * maxDeflateRatio)
                return nullptr;
        }
        else
        {
            return nullptr;
        }

        const uint64 offset = member.localHeaderOffset;

        if (offset + localHeaderSize > archiveSize)
            return nullptr;

        const unsigned char* const header = archive.get() + offset;

        if (readUInt32 (header) != localHeaderSignature)
            return nullptr;

        // The local name and extra field may differ in length from the central record's.
        const uint64 dataStart = offset + localHeaderSize + readUInt16 (header + 26) + readUInt16 (header + 28);

        // With the header at 100, a name of 8 and an extra field of 4 bytes, the data starts at
        // 142. Its length comes from the central record, since a local header may leave its sizes
        // zero.
        if (dataStart + member.compressedSize > archiveSize)
            return nullptr;

        return archive.get() + dataStart;
    }

    // Expects a member that locateData has accepted and a buffer of its uncompressed size, which
    // may be null only when that size is 0; hence the size test before memcpy.
    bool ZipFile::decode (const Member& member, const unsigned char* data, unsigned char* buffer) const noexcept
    {
        const uint64 size = member.uncompressedSize;

        if (member.method == storedMethod)
        {
            if (size > 0)
                std::memcpy (buffer, data, (std::size_t) size);
        }
        else if (! inflateRaw (data, member.compressedSize, buffer, size))
        {
            return false;
        }

        return crcOf (buffer, size) == member.crc;
    }
}
