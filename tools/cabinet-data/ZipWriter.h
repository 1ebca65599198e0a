#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace CabinetDataTool
{
    /** Writes a single-disk zip archive in memory: local headers and member data in the order the
        members are added, then the central directory and its end record. Every member carries the
        same fixed DOS time stamp and deflate runs at a fixed level, so equal input gives equal
        bytes on every run. Also builds damaged archives for tests (a wrong checksum, a stored
        member whose bytes are not what the directory claims). */
    class ZipWriter
    {
    public:
        enum class Method : std::uint16_t
        {
            stored = 0,
            deflated = 8
        };

        /** Appends a member. With wrongChecksum the recorded CRC-32 is off by one, so a reader
            that checks it refuses the member. */
        void add (const std::string& name, const std::vector<std::uint8_t>& bytes,
                  Method method = Method::deflated, bool wrongChecksum = false);

        /** The whole archive: members, central directory, end record. */
        std::vector<std::uint8_t> finish() const;

    private:
        struct Member
        {
            std::string name;
            std::uint32_t crc = 0;
            std::uint32_t uncompressedSize = 0;
            std::uint32_t compressedSize = 0;
            std::uint16_t method = 0;
            std::uint32_t localHeaderOffset = 0;
        };

        std::vector<Member> members;
        std::vector<std::uint8_t> body;
    };

    /** Raw deflate (no zlib header) at level 9; equal input gives equal output. */
    std::vector<std::uint8_t> deflateRaw (const std::vector<std::uint8_t>& bytes);
}
