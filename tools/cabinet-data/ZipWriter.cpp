/*
 * Builds a zip archive in memory. Adding a member appends its local header and data to a shared
 * byte buffer and keeps a record of the same values. Finishing copies that buffer and writes the
 * central directory from the records, so both places agree on checksum, sizes and method. All
 * numbers go through the little-endian put helpers, and a zlib failure ends the process.
 */
#include "tools/cabinet-data/ZipWriter.h"

#include <zlib.h>

#include <cstdlib>
#include <cstdio>

namespace CabinetDataTool
{
    namespace
    {
        // 2020-01-01 00:00:00 in MS-DOS form: a fixed stamp keeps the archive reproducible.
        constexpr std::uint16_t dosTime = 0;
        // Years since 1980 start at bit 9, the month at bit 5, the day at bit 0: 40 << 9 | 32 | 1
        // is 0x5021.
        constexpr std::uint16_t dosDate = ((2020 - 1980) << 9) | (1 << 5) | 1;
        constexpr std::uint16_t versionNeeded = 20;  // 2.0: deflate

        // Low byte first, as zip requires; bits above the low 16 are dropped.
        void put16 (std::vector<std::uint8_t>& out, std::uint32_t value)
        {
            out.push_back (std::uint8_t (value & 0xff));
            out.push_back (std::uint8_t ((value >> 8) & 0xff));
        }

        // Low half first, so 0x04034b50 comes out as the bytes 50 4b 03 04.
        void put32 (std::vector<std::uint8_t>& out, std::uint32_t value)
        {
            put16 (out, value & 0xffff);
            put16 (out, value >> 16);
        }

        void putText (std::vector<std::uint8_t>& out, const std::string& text)
        {
            out.insert (out.end(), text.begin(), text.end());
        }

        [[noreturn]] void fail (const char* what)
        {
            std::fprintf (stderr, "zip writer: %s\n", what);
            std::abort();
        }
    }

    std::vector<std::uint8_t> deflateRaw (const std::vector<std::uint8_t>& bytes)
    {
        z_stream stream {};

        // Negative window bits select raw deflate, without the zlib header and trailer that a zip
        // member must not contain.
        if (deflateInit2 (&stream, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            fail ("deflateInit2 failed");

        // The buffer holds the worst case, so a single Z_FINISH call can consume all input and
        // return Z_STREAM_END.
        std::vector<std::uint8_t> out (deflateBound (&stream, uLong (bytes.size())) + 16);
        stream.next_in = const_cast<Bytef*> (bytes.data());
        stream.avail_in = uInt (bytes.size());
        stream.next_out = out.data();
        stream.avail_out = uInt (out.size());

        if (deflate (&stream, Z_FINISH) != Z_STREAM_END)
            fail ("deflate did not finish");

        out.resize (stream.total_out);
        deflateEnd (&stream);
        return out;
    }

    void ZipWriter::add (const std::string& name, const std::vector<std::uint8_t>& bytes, Method method, bool wrongChecksum)
    {
        Member member;
        member.name = name;
        // The CRC covers the uncompressed bytes, whichever method is used.
        member.crc = std::uint32_t (crc32 (0L, bytes.data(), uInt (bytes.size())));

        if (wrongChecksum)
            member.crc += 1;

        member.method = std::uint16_t (method);
        member.uncompressedSize = std::uint32_t (bytes.size());
        // Must be read before the header is appended. A first member with a 5-byte name and 10
        // stored bytes takes 30 + 5 + 10, so the second starts at 45.
        member.localHeaderOffset = std::uint32_t (body.size());

        const std::vector<std::uint8_t> data = method == Method::deflated ? deflateRaw (bytes) : bytes;
        member.compressedSize = std::uint32_t (data.size());

        put32 (body, 0x04034b50);
        put16 (body, versionNeeded);
        put16 (body, 0);  // flags
        put16 (body, member.method);
        put16 (body, dosTime);
        put16 (body, dosDate);
        put32 (body, member.crc);
        put32 (body, member.compressedSize);
        put32 (body, member.uncompressedSize);
        put16 (body, std::uint32_t (name.size()));
        put16 (body, 0);  // extra field
        putText (body, name);
        body.insert (body.end(), data.begin(), data.end());

        members.push_back (member);
    }

    // Leaves body untouched, so members can still be added and the archive finished again. With no
    // members the result is just the 22-byte end record.
    std::vector<std::uint8_t> ZipWriter::finish() const
    {
        std::vector<std::uint8_t> out = body;
        const auto directoryOffset = std::uint32_t (out.size());

        for (const auto& member : members)
        {
            put32 (out, 0x02014b50);
            put16 (out, versionNeeded);  // made by: MS-DOS attributes, version 2.0
            put16 (out, versionNeeded);
            put16 (out, 0);
            put16 (out, member.method);
            put16 (out, dosTime);
            put16 (out, dosDate);
            put32 (out, member.crc);
            put32 (out, member.compressedSize);
            put32 (out, member.uncompressedSize);
            put16 (out, std::uint32_t (member.name.size()));
            put16 (out, 0);  // extra field
            put16 (out, 0);  // comment
            put16 (out, 0);  // disk
            put16 (out, 0);  // internal attributes
            put32 (out, 0);  // external attributes
            put32 (out, member.localHeaderOffset);
            putText (out, member.name);
        }

        // Measured before the end record is appended, which is not part of the directory.
        const auto directorySize = std::uint32_t (out.size()) - directoryOffset;
        put32 (out, 0x06054b50);
        put16 (out, 0);
        put16 (out, 0);
        // Entries on this disk, then entries in total: equal because there is one disk.
        put16 (out, std::uint32_t (members.size()));
        put16 (out, std::uint32_t (members.size()));
        put32 (out, directorySize);
        put32 (out, directoryOffset);
        put16 (out, 0);
        return out;
    }
}
