/*
 * Builds zip archives byte by byte in memory and checks how ZipFile lists and extracts their
 * members. makeArchive writes the archive and records where each header, data run and directory
 * record begins, so a case can overwrite one field with put16 or put32 and leave the rest intact.
 * Extraction goes through extractInto into a Block, whose allocated size and bytes are then
 * compared with the source content. Damage to the directory must leave no entries, whereas damage
 * to one member must fail only that member's extraction. The last tests feed in cut and
 * bit-flipped archives and replay fuzzer files from disk.
 */
#include "framework/core/MemoryOutputStream.h"
#include "framework/core/ZipFile.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <climits>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

using Vantor::HeapBlock;
using Vantor::int32;
using Vantor::int64;
using Vantor::MemoryOutputStream;
using Vantor::OutputStream;
using Vantor::Result;
using Vantor::String;
using Vantor::uint16;
using Vantor::uint32;
using Vantor::uint64;
using Vantor::ZipFile;

namespace
{
    using Block = HeapBlock<unsigned char, Vantor::StandardAllocator>;

    // Null turns into "(null)", so a null string cannot pass where an empty one is expected.
    std::string text (const String& s)
    {
        return s.isNull() ? std::string ("(null)") : s.toByteString();
    }

    // The whole allocation counts as content, so a block even one byte larger than what was
    // written fails the comparison.
    std::string contentOf (const Block& block)
    {
        return std::string (reinterpret_cast<const char*> (block.getData()), (std::size_t) block.getAllocated());
    }

    //==============================================================================================
    // A minimal zip writer (local headers, central directory, end record), so that every field
    // of the archive is under the test's control.

    constexpr uint16 june15th2021 = uint16 (((2021 - 1980) << 9) | (6 << 5) | 15);
    // Zip times store seconds halved, so 42 becomes 21 and the packed value is 28672 + 960 + 21 =
    // 29653. An odd second could not be represented and would not come back unchanged.
    constexpr uint16 twoThirtyPm = uint16 ((14 << 11) | (30 << 5) | (42 / 2));

    // Method 8 deflates the content; for other values makeArchive stores the bytes as they are and
    // writes the number unchanged into both headers.
    struct Member
    {
        std::string name;
        std::string content;
        uint16 method = 8;
        std::string comment = {};
    };

    // The archive's bytes along with the offsets of its parts, one per member in the three
    // vectors. Offsets count from the start of bytes and stay right only while nothing is inserted
    // or removed before them.
    struct Archive
    {
        std::string bytes;
        std::vector<std::size_t> localHeaders, data, centralRecords;
        std::size_t centralDirectory = 0, endRecord = 0;

        const char* begin() const { return bytes.data(); }
        uint64 size() const { return bytes.size(); }

        // Overwrites in place, low byte first as zip requires, so the size and the recorded
        // offsets are unaffected. The caller must keep at + 1 within bytes.
        void put16 (std::size_t at, uint32 value)
        {
            bytes[at] = char (value & 0xFF);
            bytes[at + 1] = char ((value >> 8) & 0xFF);
        }

        void put32 (std::size_t at, uint32 value)
        {
            // The low half goes first: 0x02014b50 is laid down as 50 4B 01 02.
            put16 (at, value & 0xFFFF);
            put16 (at + 2, value >> 16);
        }
    };

    // Grows the string, unlike put16, and is meant for building headers field by field.
    void append16 (std::string& out, uint32 value)
    {
        out += char (value & 0xFF);
        out += char ((value >> 8) & 0xFF);
    }

    void append32 (std::string& out, uint32 value)
    {
        append16 (out, value & 0xFFFF);
        append16 (out, value >> 16);
    }

    // Compresses in a single call with fixed settings, so repeating it on the same content gives
    // the same size. Tests use this to work out the compressed size that makeArchive wrote.
    std::string deflateRaw (const std::string& content)
    {
        z_stream stream {};
        // Negative window bits select raw deflate without the zlib header and trailer, the form
        // zip members use.
        EXPECT_EQ (deflateInit2 (&stream, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);

        // deflateBound gives the worst-case size for this stream's settings, so it has to follow
        // deflateInit2; with that much room one Z_FINISH call reaches the end of the stream.
        std::string out (deflateBound (&stream, (uLong) content.size()), '\0');
        stream.next_in = reinterpret_cast<Bytef*> (const_cast<char*> (content.data()));
        stream.avail_in = (uInt) content.size();
        stream.next_out = reinterpret_cast<Bytef*> (out.data());
        stream.avail_out = (uInt) out.size();
        EXPECT_EQ (deflate (&stream, Z_FINISH), Z_STREAM_END);
        // Drops the unused part of the worst-case buffer, because the string's size is later
        // written to the headers as the compressed size.
        out.resize (stream.total_out);
        deflateEnd (&stream);
        return out;
    }

    // Zip checksums cover the uncompressed content, so this takes the original bytes even for
    // deflated members.
    uint32 crcOf (const std::string& content)
    {
        return (uint32) crc32 (0, reinterpret_cast<const Bytef*> (content.data()), (uInt) content.size());
    }

    // Writes local headers and data straight into the archive while collecting the central records
    // in a separate string, which is appended afterwards. Sizes and checksums appear in both
    // places and agree until a test alters one of them. With no members, only the end record is
    // written.
    Archive makeArchive (const std::vector<Member>& members)
    {
        Archive archive;
        std::string central;

        for (const auto& member : members)
        {
            const std::string stored = member.method == 8 ? deflateRaw (member.content) : member.content;
            // The archive's length before the header is appended is the header's offset, which the
            // central record later points back to.
            const uint32 offset = (uint32) archive.bytes.size();
            archive.localHeaders.push_back (offset);

            std::string& out = archive.bytes;
            // The fixed part of a local header is 30 bytes, followed by the name and then the
            // data. For a first member named "a" the data therefore begins at offset 31. The extra
            // field length sits at offset 28.
            append32 (out, 0x04034b50);
            append16 (out, 20);
            append16 (out, 0);
            append16 (out, member.method);
            append16 (out, twoThirtyPm);
            append16 (out, june15th2021);
            append32 (out, crcOf (member.content));
            append32 (out, (uint32) stored.size());
            append32 (out, (uint32) member.content.size());
            append16 (out, (uint32) member.name.size());
            append16 (out, 0);
            out += member.name;
            archive.data.push_back (out.size());
            out += stored;

            // Only relative for now, since the directory's final position is unknown until the
            // last member's data has been written.
            archive.centralRecords.push_back (central.size());
            // The fixed part is 46 bytes. Tests patch it by offset: flags at 8, method at 10,
            // checksum at 16, compressed size at 20, uncompressed size at 24, name length at 28
            // and local header offset at 42. Changing the order of these appends would redirect
            // those patches.
            append32 (central, 0x02014b50);
            append16 (central, 20);
            append16 (central, 20);
            append16 (central, 0);
            append16 (central, member.method);
            append16 (central, twoThirtyPm);
            append16 (central, june15th2021);
            append32 (central, crcOf (member.content));
            append32 (central, (uint32) stored.size());
            append32 (central, (uint32) member.content.size());
            append16 (central, (uint32) member.name.size());
            append16 (central, 0);
            append16 (central, (uint32) member.comment.size());
            append16 (central, 0);
            append16 (central, 0);
            append32 (central, 0);
            append32 (central, offset);
            central += member.name;
            central += member.comment;
        }

        archive.centralDirectory = archive.bytes.size();

        // Turns the relative positions into archive offsets: a record at 47 in a directory
        // starting at 200 ends up at 247.
        for (auto& record : archive.centralRecords)
            record += archive.centralDirectory;

        archive.bytes += central;
        archive.endRecord = archive.bytes.size();

        std::string& out = archive.bytes;
        // The end record is 22 bytes with an empty comment: member counts at 8 and 10, directory
        // size at 12 and directory offset at 16.
        append32 (out, 0x06054b50);
        append16 (out, 0);
        append16 (out, 0);
        // The first count is for this disk and the second for the whole archive. They must match
        // in a single-part archive, and one case changes just the first.
        append16 (out, (uint32) members.size());
        append16 (out, (uint32) members.size());
        append32 (out, (uint32) central.size());
        append32 (out, (uint32) archive.centralDirectory);
        append16 (out, 0);
        return archive;
    }

    // Repeats short lines with numbers cycling from 0 to 116, which deflate shrinks well, then
    // cuts to the exact size, possibly in the middle of a line.
    std::string compressible (std::size_t size)
    {
        std::string content;

        for (std::size_t i = 0; content.size() < size; ++i)
            content += "{ \"mic\": " + std::to_string (i % 117) + " }\n";

        content.resize (size);
        return content;
    }

    // The standard fixes mt19937's output for a given seed, so the bytes are the same on each run,
    // and they hardly compress at all.
    std::string noise (std::size_t size, unsigned seed)
    {
        std::mt19937 random (seed);
        std::string content (size, '\0');

        for (auto& c : content)
            c = char (random() & 0xFF);

        return content;
    }

    // The stream is destroyed on return, so callers inspect the block after it has finished with
    // it.
    Result extractInto (ZipFile& zip, int index, Block& block)
    {
        MemoryOutputStream out (block);
        return zip.extract (index, out);
    }

    // The plain failure: not ok, yet with code 0, so the code alone cannot tell it from success.
    void expectKO (const Result& result)
    {
        EXPECT_FALSE (result.ok);
        EXPECT_EQ (result.code, 0);
        EXPECT_EQ (text (result.message), "KO");
    }

    /** A sink that refuses every write, with or without recording why. */
    class RefusingStream : public OutputStream
    {
    public:
        explicit RefusingStream (bool recordsFailure) : records (recordsFailure) {}

        bool write (const void*, int64) override
        {
            // Recorded before returning false, so extract can find the reason in the stream's
            // status once the write has failed.
            if (records)
                setStatus (Result::failure ("No space left on device", 28));

            return false;
        }

        void flush() override {}
        int64 getPosition() override { return 0; }
        bool setPosition (int64) override { return false; }

    private:
        bool records;
    };
}

//==================================================================================================
TEST (ZipFileListing, EntriesDescribeTheMembers)
{
    const std::string config = compressible (5000);
    const std::string wave = noise (777, 1);
    const Archive archive = makeArchive ({
        { "Config.json", config, 8, "grid layout" },
        { "P01/M1.wav", wave, 0 },
        { "empty.txt", "", 0 },
    });

    ZipFile zip (archive.begin(), archive.size());

    EXPECT_EQ (text (zip.getName()), "IN_MEMORY_FILE");
    ASSERT_EQ (zip.getNumEntries(), 3);

    // content is a reference, so config, wave and none have to outlive the table.
    struct Expected { const char* name; const char* comment; const std::string& content; int32 method; uint64 stored; };
    const std::string none;
    const Expected expected[] =
    {
        { "Config.json", "grid layout", config, 8, deflateRaw (config).size() },
        { "P01/M1.wav", "", wave, 0, wave.size() },
        { "empty.txt", "", none, 0, 0 },
    };

    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE (i);
        const ZipFile::Entry* entry = zip.getEntry (i);
        ASSERT_NE (entry, nullptr);
        // Each entry points back to its archive and carries its own position, which is the index
        // extract takes.
        EXPECT_EQ (entry->owner, &zip);
        EXPECT_EQ (entry->index, i);
        EXPECT_EQ (text (entry->name), expected[i].name);
        EXPECT_EQ (text (entry->comment), expected[i].comment);
        EXPECT_EQ (entry->uncompressedSize, expected[i].content.size());
        // For the deflated member this is the length of its compressed form, computed again with
        // the same settings; for stored members it equals the content size.
        EXPECT_EQ (entry->compressedSize, expected[i].stored);
        EXPECT_EQ (entry->crc, crcOf (expected[i].content));
        EXPECT_EQ (entry->method, expected[i].method);
    }

    // Lookup by name is exact and takes the first match.
    EXPECT_EQ (zip.getEntry (String ("Config.json")), zip.getEntry (0));
    EXPECT_EQ (zip.getEntry (String ("empty.txt")), zip.getEntry (2));
    // A difference in case, a mere prefix, an empty name and a null name all end in noEntry, which
    // is compared as a pointer.
    EXPECT_EQ (zip.getEntry (String ("config.json")), ZipFile::noEntry);
    EXPECT_EQ (zip.getEntry (String ("Config")), ZipFile::noEntry);
    EXPECT_EQ (zip.getEntry (String ("")), ZipFile::noEntry);
    EXPECT_EQ (zip.getEntry (String()), ZipFile::noEntry);

    const Archive twice = makeArchive ({ { "a", "first", 0 }, { "a", "second", 0 } });
    ZipFile duplicates (twice.begin(), twice.size());
    // Both members are called "a", so the lookup has to return the very entry at index 0, not one
    // that merely looks the same.
    EXPECT_EQ (duplicates.getEntry (String ("a")), duplicates.getEntry (0));
}

TEST (ZipFileListing, TimesAreTheMembersLocalDateAndTime)
{
    const Archive archive = makeArchive ({ { "a", "x", 0 } });
    ZipFile zip (archive.begin(), archive.size());
    ASSERT_EQ (zip.getNumEntries(), 1);

    const std::time_t time = (std::time_t) zip.getEntry (0)->time;
    std::tm local {};
    // Zip times carry no time zone. Converting back with the local zone must return the packed
    // fields, whichever zone the machine is set to.
    ASSERT_NE (localtime_r (&time, &local), nullptr);

    EXPECT_EQ (local.tm_year + 1900, 2021);
    EXPECT_EQ (local.tm_mon + 1, 6);
    EXPECT_EQ (local.tm_mday, 15);
    EXPECT_EQ (local.tm_hour, 14);
    EXPECT_EQ (local.tm_min, 30);
    EXPECT_EQ (local.tm_sec, 42);
}

TEST (ZipFileListing, NamesAndCommentsKeepTheirLimits)
{
    const std::string longName (300, 'n');
    const std::string longComment (300, 'c');
    // The explicit lengths keep the zero bytes inside the strings; a plain literal would stop at
    // the first one and the case would be lost.
    const Archive archive = makeArchive ({
        { longName, "x", 0, longComment },
        { std::string ("a\0b", 3), "y", 0, std::string ("c\0d", 3) },
        { "../../outside/evil.wav", "z", 0 },
        { "/absolute.wav", "w", 0 },
    });

    ZipFile zip (archive.begin(), archive.size());
    ASSERT_EQ (zip.getNumEntries(), 4);

    // Names are cut to 259 bytes and comments to 255, while a zero byte ends the text early, so
    // the three bytes "a\0b" list as "a".
    EXPECT_EQ (text (zip.getEntry (0)->name), std::string (259, 'n'));
    EXPECT_EQ (text (zip.getEntry (0)->comment), std::string (255, 'c'));
    EXPECT_EQ (text (zip.getEntry (1)->name), "a");
    EXPECT_EQ (text (zip.getEntry (1)->comment), "c");

    // Names are only ever text: they are listed as stored and never name a place to write.
    EXPECT_EQ (text (zip.getEntry (2)->name), "../../outside/evil.wav");
    EXPECT_EQ (text (zip.getEntry (3)->name), "/absolute.wav");

    Block block;
    EXPECT_TRUE (extractInto (zip, 2, block).ok);
    EXPECT_EQ (contentOf (block), "z");
}

TEST (ZipFileListing, UnreadableDirectoriesGiveNoEntries)
{
    const Archive base = makeArchive ({ { "Config.json", compressible (300), 8 }, { "P1.wav", "abc", 0 } });

    // Each case builds its own bytes on demand, working on a copy of base, so no damage carries
    // over to the next case.
    struct Case { const char* what; std::function<std::string()> make; };

    // Most cases change a single field of a good archive. Raising the directory offset by 1 with
    // its size unchanged makes the directory overlap the end record by one byte; raising both
    // counts to 3 claims a member that has no record.
    const Case cases[] =
    {
        { "empty block", [] { return std::string(); } },
        { "text", [] { return std::string ("This is no archive, only text long enough to be searched."); } },
        { "archive without members", [] { return makeArchive ({}).bytes; } },
        { "end record cut short", [&] { return base.bytes.substr (0, base.bytes.size() - 1); } },
        { "directory beyond the end record", [&] { Archive a = base; a.put32 (a.endRecord + 16, (uint32) a.centralDirectory + 1); return a.bytes; } },
        { "directory offset beyond the block", [&] { Archive a = base; a.put32 (a.endRecord + 16, 0xFFFFFFF0u); return a.bytes; } },
        { "directory size beyond the block", [&] { Archive a = base; a.put32 (a.endRecord + 12, 0x7FFFFFFFu); return a.bytes; } },
        { "more members than the directory holds", [&] { Archive a = base; a.put16 (a.endRecord + 8, 3); a.put16 (a.endRecord + 10, 3); return a.bytes; } },
        { "member counts disagree", [&] { Archive a = base; a.put16 (a.endRecord + 8, 1); return a.bytes; } },
        { "spanned over disks", [&] { Archive a = base; a.put16 (a.endRecord + 4, 2); return a.bytes; } },
        { "zip64 sizes", [&] { Archive a = base; a.put32 (a.centralRecords[1] + 24, 0xFFFFFFFFu); return a.bytes; } },
        { "zip64 locator", [&] {
              Archive a = base;
              std::string locator;
              append32 (locator, 0x07064b50);
              locator += std::string (16, '\0');
              // The 20-byte locator goes between the directory and the end record. Everything
              // before it keeps its offset, so the directory fields remain correct and the locator
              // is the sole difference.
              a.bytes.insert (a.endRecord, locator);
              return a.bytes; } },
        { "broken central signature", [&] { Archive a = base; a.put32 (a.centralRecords[1], 0x02014b51); return a.bytes; } },
        { "central name running past the directory", [&] { Archive a = base; a.put16 (a.centralRecords[1] + 28, 0xFFFF); return a.bytes; } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const std::string bytes = c.make();
        ZipFile zip (bytes.data(), bytes.size());

        // One bad record empties the whole listing, even when the fault is in the second record
        // and the first is intact; there is no partial list.
        EXPECT_EQ (zip.getNumEntries(), 0);
        EXPECT_EQ (zip.getEntry (String ("Config.json")), ZipFile::noEntry);

        Block block;
        // With no entries, index 0 is out of range, so extraction fails and the block remains
        // unallocated.
        expectKO (extractInto (zip, 0, block));
        EXPECT_EQ (block.getAllocated(), 0);
    }

    // A null pointer must not be read even though the given size is 100.
    ZipFile nothing (nullptr, 100);
    EXPECT_EQ (nothing.getNumEntries(), 0);
}

//==================================================================================================
TEST (ZipFileExtract, MembersComeOutWithTheirExactBytes)
{
    // Noise gains nothing from deflate, so its compressed form is no smaller than the content. The
    // empty deflated member still has a short stream in the archive but must come out as zero
    // bytes.
    const std::vector<Member> members =
    {
        { "stored.wav", noise (4099, 2), 0 },
        { "deflated.json", compressible (200000), 8 },
        { "deflated-noise.wav", noise (70000, 3), 8 },
        { "empty-stored", "", 0 },
        { "empty-deflated", "", 8 },
    };

    const Archive archive = makeArchive (members);
    ZipFile zip (archive.begin(), archive.size());
    ASSERT_EQ (zip.getNumEntries(), (int) members.size());

    for (int i = 0; i < (int) members.size(); ++i)
    {
        SCOPED_TRACE (members[(std::size_t) i].name);
        Block block;
        const Result result = extractInto (zip, i, block);

        EXPECT_TRUE (result.ok);
        EXPECT_EQ (result.code, 0);
        EXPECT_EQ (text (result.message), "OK");
        // The block must be exactly as long as the content, with no spare room left from writing.
        EXPECT_EQ (block.getAllocated(), (int64) members[(std::size_t) i].content.size());
        EXPECT_EQ (contentOf (block), members[(std::size_t) i].content);
    }
}

TEST (ZipFileExtract, WritesAtTheStreamsPositionAndPassesOnItsStatus)
{
    const Archive archive = makeArchive ({ { "a", "member", 8 }, { "empty", "", 0 } });
    ZipFile zip (archive.begin(), archive.size());

    Block block;
    MemoryOutputStream out (block);
    out.write ("head", 4);
    // Extraction continues at the current position instead of rewinding: 4 bytes of "head" plus 6
    // of "member" give 10.
    EXPECT_TRUE (zip.extract (0, out).ok);
    EXPECT_EQ (contentOf (block), "headmember");

    // The result is the stream's status, including a failure it recorded before.
    out.setStatus (Result::failure ("earlier failure", 5));
    const Result result = zip.extract (0, out);
    EXPECT_FALSE (result.ok);
    EXPECT_EQ (text (result.message), "earlier failure");
    EXPECT_EQ (result.code, 5);

    // An empty member writes nothing.
    Block empty;
    MemoryOutputStream emptyOut (empty);
    EXPECT_TRUE (zip.extract (1, emptyOut).ok);
    EXPECT_EQ (emptyOut.getPosition(), 0);
}

TEST (ZipFileExtract, ARefusedWriteIsNoSuccess)
{
    const Archive archive = makeArchive ({ { "a", "member", 0 } });
    ZipFile zip (archive.begin(), archive.size());

    RefusingStream silent (false);
    // The stream refuses without giving a reason, so extract cannot just return its status, which
    // would not show the failure; it answers with the plain KO.
    expectKO (zip.extract (0, silent));

    RefusingStream recording (true);
    const Result result = zip.extract (0, recording);
    EXPECT_FALSE (result.ok);
    // When the stream did record a reason, that message is passed on in place of KO.
    EXPECT_EQ (text (result.message), "No space left on device");
}

TEST (ZipFileExtract, IndicesOutsideTheDirectoryGiveKO)
{
    const Archive archive = makeArchive ({ { "a", "x", 0 }, { "b", "y", 8 } });
    ZipFile zip (archive.begin(), archive.size());

    // With two members, 2 is the first index past the end. The integer limits check that no
    // arithmetic on the index comes before the range test.
    for (int index : { -1, 2, 3, INT_MIN, INT_MAX })
    {
        SCOPED_TRACE (index);
        Block block;
        expectKO (extractInto (zip, index, block));
        EXPECT_EQ (block.getAllocated(), 0);
    }
}

TEST (ZipFileExtract, TheCallersBlockMayGoAfterConstruction)
{
    std::string bytes = makeArchive ({ { "a", "kept", 8 } }).bytes;
    ZipFile zip (bytes.data(), bytes.size());
    // Overwriting and then releasing the bytes means that a reader still relying on the caller's
    // memory would no longer find the archive there.
    std::fill (bytes.begin(), bytes.end(), '\0');
    bytes.clear();
    bytes.shrink_to_fit();

    Block block;
    EXPECT_TRUE (extractInto (zip, 0, block).ok);
    EXPECT_EQ (contentOf (block), "kept");
}

TEST (ZipFileExtract, DamagedMembersGiveKOAndLeaveTheStreamAlone)
{
    const std::string content = compressible (3000);
    const Archive base = makeArchive ({ { "stored", content, 0 }, { "deflated", content, 8 } });
    // Positions of the two central records, to which the field offsets are added below: deflated +
    // 24, for example, is the second member's declared uncompressed size.
    const std::size_t stored = base.centralRecords[0], deflated = base.centralRecords[1];
    const uint32 deflatedSize = (uint32) deflateRaw (content).size();

    struct Case { const char* what; int member; std::function<void (Archive&)> damage; };

    // The content is 3000 bytes, so 3001 and 2999 test one byte too many and one too few. Sizes
    // and checksums are altered in the central record alone, leaving the local header with the old
    // values. Cutting the compressed size in half ends the stream before its final block.
    const Case cases[] =
    {
        { "stored data altered", 0, [&] (Archive& a) { a.bytes[a.data[0] + 10] ^= 1; } },
        { "deflated data altered", 1, [&] (Archive& a) { a.bytes[a.data[1] + deflatedSize / 2] ^= 0x10; } },
        { "stored checksum altered", 0, [&] (Archive& a) { a.put32 (stored + 16, crcOf (content) ^ 1); } },
        { "deflated checksum altered", 1, [&] (Archive& a) { a.put32 (deflated + 16, crcOf (content) ^ 0x80000000u); } },
        { "declared larger than the stream", 1, [&] (Archive& a) { a.put32 (deflated + 24, 3001); } },
        { "declared smaller than the stream", 1, [&] (Archive& a) { a.put32 (deflated + 24, 2999); } },
        { "declared far beyond what deflate can give", 1, [&] (Archive& a) { a.put32 (deflated + 24, 0xFFFFFFF0u); } },
        { "stream cut short", 1, [&] (Archive& a) { a.put32 (deflated + 20, deflatedSize / 2); } },
        { "stored sizes disagree", 0, [&] (Archive& a) { a.put32 (stored + 24, 2999); } },
        { "stored data beyond the block", 0, [&] (Archive& a) { a.put32 (stored + 20, 0x7FFFFFFFu); a.put32 (stored + 24, 0x7FFFFFFFu); } },
        { "local header beyond the block", 1, [&] (Archive& a) { a.put32 (deflated + 42, (uint32) a.bytes.size() - 10); } },
        { "local header offset far away", 1, [&] (Archive& a) { a.put32 (deflated + 42, 0xFFFFFFFEu); } },
        { "local signature broken", 1, [&] (Archive& a) { a.bytes[a.localHeaders[1]] = 'Q'; } },
        { "local extra field past the block", 1, [&] (Archive& a) { a.put16 (a.localHeaders[1] + 28, 0xFFFF); } },
        { "unsupported method", 1, [&] (Archive& a) { a.put16 (deflated + 10, 12); } },
        { "encrypted", 0, [&] (Archive& a) { a.put16 (stored + 8, 1); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Starts from an undamaged copy, so that each failure has a single cause.
        Archive archive = base;
        c.damage (archive);
        ZipFile zip (archive.begin(), archive.size());
        // The directory remains readable in these cases, so both members are listed and the damage
        // comes to light only on extraction.
        ASSERT_EQ (zip.getNumEntries(), 2);

        Block block;
        expectKO (extractInto (zip, c.member, block));
        // Nothing may reach the stream before the member has passed its checks, so a failed
        // extraction leaves the block unallocated.
        EXPECT_EQ (block.getAllocated(), 0);

        // The other member is not affected.
        Block other;
        // Both members hold the same content, and 1 - member turns 0 into 1 and 1 into 0, so the
        // undamaged one is always the one read here.
        EXPECT_TRUE (extractInto (zip, 1 - c.member, other).ok);
        EXPECT_EQ (contentOf (other), content);
    }
}

//==================================================================================================
// Whatever is done to the bytes, the reader stays inside the archive (the sanitizer builds check
// that) and never hands out bytes that fail the member's size or checksum.
TEST (ZipFileHostile, CutAndFlippedArchivesAreHandled)
{
    const Archive base = makeArchive ({ { "Config.json", compressible (600), 8, "c" }, { "P1.wav", noise (50, 4), 0 } });

    // A failed extraction is acceptable for altered bytes, and so is an empty listing. Only a
    // reported success is held to the entry's size and checksum, and those may themselves have
    // been altered.
    const auto check = [] (const std::string& bytes)
    {
        ZipFile zip (bytes.data(), bytes.size());

        for (int i = 0; i < zip.getNumEntries(); ++i)
        {
            const ZipFile::Entry* entry = zip.getEntry (i);
            Block block;

            if (extractInto (zip, entry->index, block).ok)
            {
                EXPECT_EQ ((uint64) block.getAllocated(), entry->uncompressedSize);
                EXPECT_EQ (crcOf (contentOf (block)), entry->crc);
            }
        }
    };

    // Tries each proper prefix, from the empty string up to one byte short of the full archive.
    for (std::size_t length = 0; length < base.bytes.size(); ++length)
        check (base.bytes.substr (0, length));

    for (std::size_t at = 0; at < base.bytes.size(); ++at)
    {
        // Flips the lowest and the highest bit of each byte in turn: 0x50 becomes 0x51 and then
        // 0xD0. Small changes disturb flags and signatures, large ones throw lengths and offsets
        // far out.
        for (int bit : { 0, 7 })
        {
            std::string flipped = base.bytes;
            flipped[at] = char (flipped[at] ^ (1 << bit));
            check (flipped);
        }
    }
}

// Fuzzer findings and seeds, replayed on every build. Every seed is a valid archive whose members
// all extract; a finding only has to be read without fault.
TEST (ZipFileHostile, ReplaysFuzzerFiles)
{
    const auto root = std::filesystem::path (VANTOR_SOURCE_DIR) / "fuzz";
    int replayed = 0;

    for (const char* folder : { "regressions/zipfile", "corpus/zipfile" })
    {
        // An absent folder is skipped without failing; the count at the end catches the case where
        // neither one supplied a file.
        if (! std::filesystem::is_directory (root / folder))
            continue;

        // Compares the first six characters, so "corpus/zipfile" counts as seeds and
        // "regressions/zipfile" does not.
        const bool isSeed = std::strncmp (folder, "corpus", 6) == 0;

        for (const auto& file : std::filesystem::directory_iterator (root / folder))
        {
            if (! file.is_regular_file())
                continue;

            SCOPED_TRACE (file.path().string());
            std::ifstream in (file.path(), std::ios::binary);
            // Binary mode keeps the bytes unchanged, and the extra parentheses stop the compiler
            // from reading the line as a function declaration.
            const std::string bytes ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
            ZipFile zip (bytes.data(), bytes.size());

            if (isSeed)
            {
                // Without this check a seed that lists nothing would pass unnoticed, because the
                // loop below would not run.
                EXPECT_GT (zip.getNumEntries(), 0);
            }

            for (int i = 0; i < zip.getNumEntries(); ++i)
            {
                const ZipFile::Entry* entry = zip.getEntry (i);
                Block block;
                const Result result = extractInto (zip, entry->index, block);

                if (isSeed)
                {
                    EXPECT_TRUE (result.ok) << text (entry->name);
                }

                if (result.ok)
                {
                    // Holds for findings as well: they may fail to extract, but a success has to
                    // deliver the size the entry declares.
                    EXPECT_EQ ((uint64) block.getAllocated(), entry->uncompressedSize);
                }
            }

            ++replayed;
        }
    }

    // The seeds are part of the tree; finding none means the path above went wrong.
    EXPECT_GT (replayed, 0);
}
