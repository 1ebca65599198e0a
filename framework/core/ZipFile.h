#pragma once

#include "framework/core/OutputStream.h"
#include "framework/core/OwnedPointersArray.h"
#include "framework/core/Result.h"
#include "framework/core/String.h"
#include "framework/core/Types.h"

#include <cstdlib>
#include <memory>

namespace Vantor
{
    /** Read-only access to a zip archive held in memory: lists its members and inflates one
        member at a time into an OutputStream.

        The archive is copied at construction, so the caller's block may go away afterwards. Only
        single-disk archives without zip64 records are read, with members stored (method 0) or
        deflated (method 8); anything else gives no entries or fails extraction.

        Every byte of the archive is untrusted: every offset and size of the central directory
        and of the local headers is checked against the archive's length, and a member never
        inflates into more than the size its central-directory record declares. Extraction only
        ever writes to the given stream, so member names (which may hold "..", absolute paths or
        any bytes) are never used as paths here.

        A ZipFile is filled at construction and never changes; one thread uses it at a time. */
    class ZipFile
    {
    public:
        /** One member of the central directory, as listed at construction. */
        struct Entry
        {
            ZipFile* owner;

            /** The member's index in the central directory, the one extract takes. */
            int32 index;

            /** As stored (separators as in the archive), at most 259 bytes, cut at a zero byte. */
            String name;

            /** At most 255 bytes, cut at a zero byte. */
            String comment;

            uint64 uncompressedSize;
            uint64 compressedSize;

            /** The member's CRC-32. */
            uint64 crc;

            /** 0 stored, 8 deflated; other methods are listed but cannot be extracted. */
            int32 method;

            /** The member's DOS date and time taken as local time, in seconds since 1970-01-01
                (mktime); -1 when that time cannot be represented. */
            int64 time;
        };

        /** What the lookup by name gives when nothing matches. */
        static constexpr Entry* noEntry = nullptr;

        /** Name of every ZipFile: the archive only ever comes from memory. */
        static constexpr const char* inMemoryName = "IN_MEMORY_FILE";

        /** Copies size bytes at data and lists the archive's members. Never fails: a block that
            is no readable archive (or that cannot be copied) gives a ZipFile without entries. */
        ZipFile (const char* data, uint64 size);

        virtual ~ZipFile();

        ZipFile (const ZipFile&) = delete;
        ZipFile& operator= (const ZipFile&) = delete;

        const String& getName() const noexcept { return name; }

        int getNumEntries() const noexcept { return entries.size(); }

        /** The entry at that list position; the caller keeps it within 0 to count - 1. */
        Entry* getEntry (int position) const noexcept;

        /** The first entry whose name equals name byte for byte (case matters); noEntry for a
            null name and when none matches. */
        Entry* getEntry (const String& name) const noexcept;

        /** Inflates the member with that central-directory index, checks its CRC-32, and only then
            writes its bytes to out in one write at out's position. Gives a copy of out's status
            afterwards; a write that out refuses gives out's failure (or "KO" when out recorded
            none). Every other failure (index out of range, damaged or unsupported member,
            checksum mismatch, no memory) gives ok false, code 0, "KO", and out is not touched. */
        Result extract (int memberIndex, OutputStream& out);

    private:
        /** Where a member's data lies and how to check it; one per entry, same index. */
        struct Member
        {
            uint64 localHeaderOffset;
            uint64 compressedSize;
            uint64 uncompressedSize;
            uint32 crc;
            uint16 flags;
            uint16 method;
        };

        struct FreeDeleter
        {
            void operator() (void* block) const noexcept { std::free (block); }
        };

        String name;
        OwnedPointersArray<Entry> entries { 16 };

        std::unique_ptr<unsigned char[], FreeDeleter> archive;
        uint64 archiveSize = 0;
        std::unique_ptr<Member[]> members;
        uint32 numMembers = 0;

        void openArchive (const char* data, uint64 size);
        bool readCentralDirectory();

        /** The member's data inside the archive, after the checks that need no decoding (method,
            encryption, bounds, a declared size deflate could reach); null when one fails. */
        const unsigned char* locateData (const Member& member) const noexcept;

        /** The member's bytes into buffer (its uncompressed size exactly); false when the data is
            damaged or fails its checksum. */
        bool decode (const Member& member, const unsigned char* data, unsigned char* buffer) const noexcept;
    };
}
