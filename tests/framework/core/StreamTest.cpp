/*
 * Checks the output and input streams byte for byte, largely through tables of cases. Output
 * formats are tested by running a lambda on a memory stream and comparing the bytes it leaves in
 * the block. Tests that touch files use a fixture that gives each one an empty folder under the
 * redirected special folder root. Many input tests run over a table of sources that serves the
 * same bytes from memory and from a file, so both kinds of stream are held to the same behaviour.
 */
#include "framework/core/File.h"
#include "framework/core/FileInputStream.h"
#include "framework/core/FileOutputStream.h"
#include "framework/core/MemoryInputStream.h"
#include "framework/core/MemoryOutputStream.h"
#include "framework/core/Platform.h"

#include "SpecialFolderRoot.h"
#include "support/TextAndBytes.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using Vantor::File;
using Vantor::FileInputStream;
using Vantor::FileOutputStream;
using Vantor::HeapBlock;
using Vantor::InputStream;
using Vantor::int16;
using Vantor::int32;
using Vantor::int64;
using Vantor::MemoryInputStream;
using Vantor::MemoryOutputStream;
using Vantor::OutputStream;
using Vantor::Result;
using Vantor::String;
using Vantor::uint16;
using Vantor::uint32;
using Vantor::uint64;
using VantorTest::SpecialFolderRoot;

namespace fs = std::filesystem;

using namespace Vantor::Testing;

namespace
{
    // Expected messages are taken from the platform for an error number, so the tests do not
    // depend on the wording of the system.
    std::string systemText (int errorNumber)
    {
        return text (Vantor::Platform::getErrorText (errorNumber));
    }

    // The length is passed along with the pointer, so zero bytes inside the block are kept rather
    // than ending the string.
    std::string contentOf (const HeapBlock<unsigned char>& block)
    {
        return std::string (reinterpret_cast<const char*> (block.getData()), (std::size_t) block.getAllocated());
    }

    /** What a stream writes, caught in memory. */
    std::string writtenBy (const std::function<void (OutputStream&)>& writer)
    {
        HeapBlock<unsigned char> block;
        MemoryOutputStream stream (block);
        writer (stream);
        // The stream is still open and has not been flushed here. That is enough because a memory
        // stream puts each write straight into the block.
        return contentOf (block);
    }

    class StreamTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // Suite and test name together give each test its own folder, so files of one test
            // never meet those of another.
            const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
            folder = SpecialFolderRoot::path() + "/work/" + info->test_suite_name() + "." + info->name();
            // Clearing first matters when a test is repeated in the same process, since the root
            // path stays the same. File streams append to what they find, so leftovers would
            // change the results.
            fs::remove_all (folder);
            fs::create_directories (folder);
        }

        File fileNamed (const char* name) const
        {
            return File (bytes (folder + "/" + name));
        }

        std::string folder;
    };
}

//==============================================================================
TEST (OutputStreamText, LineFeedsBecomeCarriageReturnLineFeed)
{
    struct Case { const char* in; const char* out; };

    // A line feed gets a carriage return only if none stands directly before it. In "x\r\r\ny\n"
    // the first line feed has one and is left alone, while the last becomes "\r\n". Carriage
    // returns on their own pass unchanged.
    const Case cases[] =
    {
        { "a\nb\r\nc", "a\r\nb\r\nc" },
        { "", "" },
        { "\n", "\r\n" },
        { "\n\n", "\r\n\r\n" },
        { "\r", "\r" },
        { "x\r\r\ny\n", "x\r\r\ny\r\n" },
        { "{ \"Name\" : \"Bank\" }", "{ \"Name\" : \"Bank\" }" },
        { "\xC3\xA9\n\xC3\xA9", "\xC3\xA9\r\n\xC3\xA9" },
    };

    for (const Case& c : cases)
    {
        // Filled in from inside the lambda, because writtenBy returns the bytes and not the result
        // of the write.
        bool ok = false;
        EXPECT_EQ (writtenBy ([&] (OutputStream& s) { ok = s.writeText (String (c.in)); }), c.out) << c.in;
        EXPECT_TRUE (ok);
    }

    // A null string writes nothing and still counts as a success.
    EXPECT_EQ (writtenBy ([] (OutputStream& s) { EXPECT_TRUE (s.writeText (String())); }), "");

    // The raw text write converts nothing on a memory stream.
    EXPECT_EQ (writtenBy ([] (OutputStream& s) { s.write ("a\nb"); }), "a\nb");
}

TEST (OutputStreamText, Utf16Form)
{
    // The expected bytes contain zeros, so they are built with an explicit length; a plain literal
    // would end at the first one.
    struct Case { const char* in; bool byteOrderMark; std::string out; };

    // Units are written low byte first. The fourth-byte form F0 9F 98 80 is U+1F600: less 0x10000
    // it leaves 0xF600, whose upper ten bits give D83D and lower ten DE00, hence 3D D8 00 DE. Line
    // feeds are widened to "\r\n" here too, and the byte order mark is written even for empty
    // text.
    const Case cases[] =
    {
        { "A", true, std::string ("\xFF\xFE\x41\x00", 4) },
        { "A", false, std::string ("\x41\x00", 2) },
        { "a\nb", false, std::string ("a\0\r\0\n\0b\0", 8) },
        { "\r\n", false, std::string ("\r\0\n\0", 4) },
        { "\xC3\xA9", false, std::string ("\xE9\x00", 2) },
        { "\xF0\x9F\x98\x80", false, std::string ("\x3D\xD8\x00\xDE", 4) },
        { "", true, std::string ("\xFF\xFE", 2) },
    };

    for (const Case& c : cases)
        EXPECT_EQ (writtenBy ([&] (OutputStream& s) { EXPECT_TRUE (s.writeText (String (c.in), true, c.byteOrderMark)); }), c.out) << c.in;
}

TEST (OutputStreamText, ValuesAsText)
{
    struct Case { const char* what; std::function<void (OutputStream&)> write; std::string out; };

    // Zero of either sign prints as a bare "0", other floating-point values with six decimals. A
    // char is taken as a code point, so 0xE9 comes out as the two UTF-8 bytes C3 A9, while a
    // wchar_t prints as its number. Text sent through the operator has its line feeds converted.
    const Case cases[] =
    {
        { "zero", [] (OutputStream& s) { s << 0.0; }, "0" },
        { "negative zero", [] (OutputStream& s) { s << -0.0; }, "0" },
        { "double", [] (OutputStream& s) { s << 1.5; }, "1.500000" },
        { "float", [] (OutputStream& s) { s << 0.25f; }, "0.250000" },
        { "bool", [] (OutputStream& s) { s << true << false; }, "truefalse" },
        { "char above 127", [] (OutputStream& s) { s << (char) 0xE9; }, "\xC3\xA9" },
        { "unsigned char", [] (OutputStream& s) { s << (unsigned char) 'A'; }, "A" },
        { "wchar_t as number", [] (OutputStream& s) { s << L'A'; }, "65" },
        { "int32", [] (OutputStream& s) { s << (int32) -5; }, "-5" },
        { "uint32", [] (OutputStream& s) { s << std::numeric_limits<uint32>::max(); }, "4294967295" },
        { "int64", [] (OutputStream& s) { s << std::numeric_limits<int64>::min(); }, "-9223372036854775808" },
        { "uint64", [] (OutputStream& s) { s << std::numeric_limits<uint64>::max(); }, "18446744073709551615" },
        { "int16", [] (OutputStream& s) { s << (int16) -32768; }, "-32768" },
        { "uint16", [] (OutputStream& s) { s << (uint16) 65535; }, "65535" },
        { "text", [] (OutputStream& s) { s << "x\ny" << String ("\n"); }, "x\r\ny\r\n" },
    };

    for (const Case& c : cases)
        EXPECT_EQ (writtenBy (c.write), c.out) << c.what;
}

TEST (OutputStreamText, ValuesAsLittleEndianBytes)
{
    struct Case { const char* what; std::function<bool (OutputStream&)> write; std::string out; };

    // The low byte comes first, so 0x12345678 is written as 78 56 34 12 and the float 1.0,
    // 0x3F800000, as 00 00 80 3F. A wchar_t takes two bytes; a value that does not fit is replaced
    // by U+FFFD, written FD FF. That last case needs a platform whose wchar_t is wider than 16
    // bits.
    const Case cases[] =
    {
        { "int32", [] (OutputStream& s) { return s.writeValue ((int32) 1); }, std::string ("\x01\0\0\0", 4) },
        { "uint32", [] (OutputStream& s) { return s.writeValue ((uint32) 0x12345678); }, "\x78\x56\x34\x12" },
        { "int16", [] (OutputStream& s) { return s.writeValue ((int16) -2); }, "\xFE\xFF" },
        { "uint16", [] (OutputStream& s) { return s.writeValue ((uint16) 0xABCD); }, "\xCD\xAB" },
        { "int64", [] (OutputStream& s) { return s.writeValue ((int64) -1); }, std::string (8, '\xFF') },
        { "uint64", [] (OutputStream& s) { return s.writeValue ((uint64) 0x0102030405060708ull); }, "\x08\x07\x06\x05\x04\x03\x02\x01" },
        { "double", [] (OutputStream& s) { return s.writeValue (1.0); }, std::string ("\0\0\0\0\0\0\xF0\x3F", 8) },
        { "float", [] (OutputStream& s) { return s.writeValue (1.0f); }, std::string ("\0\0\x80\x3F", 4) },
        { "bool", [] (OutputStream& s) { return s.writeValue (true) && s.writeValue (false); }, std::string ("\x01\0", 2) },
        { "char", [] (OutputStream& s) { return s.writeValue ('z'); }, "z" },
        { "unsigned char", [] (OutputStream& s) { return s.writeValue ((unsigned char) 0x80); }, "\x80" },
        { "wchar_t", [] (OutputStream& s) { return s.writeValue (L'\u00E9'); }, std::string ("\xE9\0", 2) },
        { "wchar_t beyond 16 bits", [] (OutputStream& s) { return s.writeValue ((wchar_t) 0x1F600); }, "\xFD\xFF" },
    };

    for (const Case& c : cases)
    {
        bool ok = false;
        EXPECT_EQ (writtenBy ([&] (OutputStream& s) { ok = c.write (s); }), c.out) << c.what;
        EXPECT_TRUE (ok) << c.what;
    }
}

//==============================================================================
TEST (MemoryOutputStreamTest, BlockGrowsToExactlyWhatWasWritten)
{
    HeapBlock<unsigned char> block;
    MemoryOutputStream stream (block);

    EXPECT_TRUE (stream.write ("abc", 3));
    EXPECT_TRUE (stream.write ("def", 3));
    EXPECT_EQ (contentOf (block), "abcdef");
    EXPECT_EQ (stream.getPosition(), 6);

    // Past the end: the gap stays zero; the block is only grown by the write.
    EXPECT_TRUE (stream.setPosition (8));
    EXPECT_EQ (block.getAllocated(), 6);
    EXPECT_TRUE (stream.write ("x", 1));
    // The write at position 8 needs nine bytes, and positions 6 and 7, which nothing wrote, read
    // as zero.
    EXPECT_EQ (contentOf (block), std::string ("abcdef\0\0x", 9));

    // Inside: overwritten in place, no growth.
    EXPECT_TRUE (stream.setPosition (1));
    EXPECT_TRUE (stream.write ("B", 1));
    EXPECT_EQ (contentOf (block), std::string ("aBcdef\0\0x", 9));

    EXPECT_FALSE (stream.setPosition (-1));
    // The refused move leaves the position where the last write put it: 1 plus one byte.
    EXPECT_EQ (stream.getPosition(), 2);
    EXPECT_TRUE (stream.write (nullptr, 0));
    EXPECT_FALSE (stream.write ("x", -1));
    // On a memory stream these refusals show only in the return values. The file stream differs:
    // there a negative position also sets the status.
    EXPECT_TRUE (stream.status.ok);
}

TEST (MemoryOutputStreamTest, AGrowthThatCannotBeAllocatedIsRefusedAndChangesNothing)
{
    HeapBlock<unsigned char> block;
    MemoryOutputStream stream (block);
    ASSERT_TRUE (stream.write ("abc", 3));
    // Kept to show that the refused growth leaves the block at the same address, not merely with
    // the same bytes.
    const unsigned char* const before = block.getData();

    // Some petabytes: more than any allocator hands out (the sanitizer build lets it say so).
    const int64 farAway = int64 (1) << 52;
    // Moving far past the end succeeds because no memory is requested until a write. The one-byte
    // write below then needs 2^52 + 1 bytes, just over four pebibytes.
    ASSERT_TRUE (stream.setPosition (farAway));
    EXPECT_FALSE (stream.write ("x", 1));

    EXPECT_EQ (block.getData(), before);
    EXPECT_EQ (contentOf (block), "abc");
    // The position is not rolled back by the failed write, so the test has to return to 3 itself
    // before it can append again.
    EXPECT_EQ (stream.getPosition(), farAway);

    ASSERT_TRUE (stream.setPosition (3));
    EXPECT_TRUE (stream.write ("d", 1)) << "the stream stays usable";
    EXPECT_EQ (contentOf (block), "abcd");
}

TEST (MemoryOutputStreamTest, TargetIsNeitherEmptiedNorFreed)
{
    // The block has content before the stream exists. The stream starts at position 0, not at the
    // end, so "ab" replaces WX and leaves YZ in place.
    HeapBlock<unsigned char> block (4);
    std::memcpy (block.getData(), "WXYZ", 4);

    {
        MemoryOutputStream stream (block);
        stream.write ("ab", 2);
        stream.close();
    }

    EXPECT_EQ (contentOf (block), "abYZ");
}

TEST (MemoryOutputStreamTest, BytesOfTheTargetItselfCanBeWritten)
{
    HeapBlock<unsigned char> block;
    MemoryOutputStream stream (block);
    stream.write ("abcd", 4);

    // Appending the block to itself grows it, which may move the bytes being copied.
    EXPECT_TRUE (stream.write (block.getData(), 4));
    EXPECT_EQ (contentOf (block), "abcdabcd");

    // Overlapping source and destination inside the block.
    EXPECT_TRUE (stream.setPosition (2));
    // Bytes 0 to 5, "abcdab", go to positions 2 to 7. A plain forward copy would read bytes it had
    // already overwritten and produce "abababab", so the copy must allow for overlap.
    EXPECT_TRUE (stream.write (block.getData(), 6));
    EXPECT_EQ (contentOf (block), "ababcdab");

    // A write whose end would lie beyond the largest position is refused.
    EXPECT_TRUE (stream.setPosition (std::numeric_limits<Vantor::int64>::max()));
    EXPECT_FALSE (stream.write ("x", 1));
    EXPECT_EQ (contentOf (block), "ababcdab");
}

//==============================================================================
TEST_F (StreamTest, FileStreamAppendsUntilRewoundAndTruncated)
{
    const File file = fileNamed ("bank.bank");
    writeBytes (folder + "/bank.bank", "old content");

    {
        FileOutputStream stream (file, 16384);
        ASSERT_TRUE (stream.isOpen());
        // An existing file is opened at its end: "old content" is 11 bytes long.
        EXPECT_EQ (stream.getPosition(), 11);
        EXPECT_TRUE (stream.writeText (String ("+more")));
    }

    // The stream's scope has closed, so its buffered text has reached the file before it is read
    // back.
    EXPECT_EQ (readBytes (folder + "/bank.bank"), "old content+more");

    {
        FileOutputStream stream (file, 16384);
        stream.write ("unflushed", 9);

        // The nine bytes are still in the buffer at this point. Neither they nor the old content
        // may turn up in the file afterwards, and writing goes on from position 0.
        const Result truncated = stream.rewindAndTruncate();
        EXPECT_TRUE (truncated.ok);
        EXPECT_EQ (text (truncated.message), "OK");
        EXPECT_EQ (stream.getPosition(), 0);
        EXPECT_TRUE (stream.writeText (String ("new")));
    }

    EXPECT_EQ (readBytes (folder + "/bank.bank"), "new");
}

TEST_F (StreamTest, FileStreamBuffersSmallWritesAndPassesLargeOnes)
{
    // Each step: bytes written, then the file's size on disk and the stream's position.
    struct Step { int64 numBytes; int64 onDisk; int64 position; };
    struct Case { const char* what; int64 bufferSize; std::vector<Step> steps; };

    // With 16 bytes of buffer, a write smaller than the free space is held back; any other first
    // sends out what is buffered. In the last buffered case 6 bytes wait and 10 are free, so a
    // write of 10 pushes the 6 to disk and is held itself. A write of 16 or more goes directly to
    // the file, after earlier bytes.
    const Case cases[] =
    {
        { "two small writes", 16, { { 10, 0, 10 }, { 10, 10, 20 } } },
        { "one write filling the buffer", 16, { { 16, 16, 16 } } },
        { "large write on an empty buffer", 16, { { 40, 40, 40 } } },
        { "large write after buffered bytes", 16, { { 5, 0, 5 }, { 40, 45, 45 } } },
        { "exactly filling what is left", 16, { { 6, 0, 6 }, { 10, 6, 16 } } },
        { "no buffer", 0, { { 1, 1, 1 }, { 3, 4, 4 } } },
    };

    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.what);
        const std::string path = folder + "/buffered.bin";
        // All cases share one path and the stream appends, so the file of the previous case must
        // go or its size would be added to the expected ones.
        fs::remove (path);

        FileOutputStream stream (File (bytes (path)), c.bufferSize);
        std::string expected;

        for (const Step& step : c.steps)
        {
            // The fill letter depends on the bytes written so far: after 5 bytes of "a" comes "f".
            // Chunks written in the wrong order would therefore show in the final comparison.
            const std::string data ((std::size_t) step.numBytes, (char) ('a' + expected.size() % 26));
            expected += data;

            EXPECT_TRUE (stream.write (data.data(), step.numBytes));
            // The size is read from disk without flushing, so it counts only what has left the
            // buffer, while the position also counts the bytes still held.
            EXPECT_EQ ((int64) fs::file_size (path), step.onDisk);
            EXPECT_EQ (stream.getPosition(), step.position);
        }

        stream.flush();
        EXPECT_EQ (readBytes (path), expected);
        EXPECT_TRUE (stream.status.ok);
    }
}

TEST_F (StreamTest, FileStreamTextWriteConvertsLineFeeds)
{
    {
        FileOutputStream stream (fileNamed ("lines.txt"), 8);
        // On a file stream even the raw text write converts line feeds, unlike on a memory stream,
        // where the same call leaves "a\nb" as it is.
        EXPECT_TRUE (stream.write ("a\nb"));
        // This adds five bytes to the four already written, "a\r\nb", which is more than the
        // 8-byte buffer holds, so the converted text also crosses a flush.
        EXPECT_TRUE (stream.writeText (String ("\nc\r\n")));
        stream << "d\n" << 1.5;
    }

    EXPECT_EQ (readBytes (folder + "/lines.txt"), "a\r\nb\r\nc\r\nd\r\n1.500000");
}

TEST_F (StreamTest, FileStreamMovesThroughTheFile)
{
    const std::string path = folder + "/positions.txt";

    {
        FileOutputStream stream (File (bytes (path)), 64);
        stream.write ("hello world", 11);

        // The eleven bytes may still be in the 64-byte buffer. They have to keep their place in
        // the file although the position now moves back.
        EXPECT_TRUE (stream.setPosition (6));
        EXPECT_EQ (stream.getPosition(), 6);
        stream.write ("W", 1);

        EXPECT_FALSE (stream.setPosition (-1));
        EXPECT_FALSE (stream.status.ok);
        EXPECT_EQ (text (stream.status.message), systemText (EINVAL));
        // Position 6 plus the one byte just written; the refused move changed the status but not
        // the position.
        EXPECT_EQ (stream.getPosition(), 7);

        // Cut at the current position: what follows it goes.
        EXPECT_TRUE (stream.setPosition (5));
        // Moving and cutting still work after the earlier failure, so a failed status does not
        // lock the stream.
        EXPECT_TRUE (stream.truncate().ok);
    }

    EXPECT_EQ (readBytes (path), "hello");
}

TEST_F (StreamTest, UnopenedFileStreamRefusesEveryWrite)
{
    // A folder with that name makes the first case fail to open with EISDIR.
    fs::create_directory (folder + "/folder");

    struct Case { const char* what; File file; std::string message; };

    const Case cases[] =
    {
        { "a folder", fileNamed ("folder"), systemText (EISDIR) },
        { "a missing folder", fileNamed ("missing/f.bank"), systemText (ENOENT) },
        { "no path", File ("${nowhere}/f.bank"), File::noPathMessage },
    };

    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.what);
        FileOutputStream stream (c.file, 16384);

        EXPECT_FALSE (stream.isOpen());
        EXPECT_FALSE (stream.status.ok);
        EXPECT_EQ (text (stream.status.message), c.message);

        // A small write would only reach a buffer that can never be written out.
        EXPECT_FALSE (stream.write ("x", 1));
        EXPECT_FALSE (stream.writeText (String ("{ }")));
        // Writing zero bytes succeeds even without an open file, since nothing is lost.
        EXPECT_TRUE (stream.write ("", 0));

        const Result truncated = stream.rewindAndTruncate();
        EXPECT_FALSE (truncated.ok);
        // Later calls report the reason the file could not be opened, not a general error about a
        // closed stream.
        EXPECT_EQ (text (truncated.message), c.message);
        EXPECT_EQ (text (stream.truncate().message), c.message);
    }

    // Opening a file for writing does not create the folder it should lie in.
    EXPECT_FALSE (fs::exists (folder + "/missing"));
}

TEST_F (StreamTest, ClosedFileStreamRefusesWrites)
{
    FileOutputStream stream (fileNamed ("closed.txt"), 64);
    stream.write ("kept", 4);
    stream.close();

    EXPECT_FALSE (stream.isOpen());
    EXPECT_FALSE (stream.write ("lost", 4));
    // Closing is not an error: the write is refused through its return value and the status stays
    // as it was.
    EXPECT_TRUE (stream.status.ok);
    // The four bytes fitted in the buffer, so closing must have written them out; the stream
    // object itself still exists here.
    EXPECT_EQ (readBytes (folder + "/closed.txt"), "kept");
}

//==============================================================================
namespace
{
    /** The same bytes through each kind of input stream. */
    struct InputSource
    {
        const char* name;
        std::function<std::unique_ptr<InputStream> (const std::string& content, const std::string& folder)> make;
    };

    // The bytes sit in a base class because bases are built in the order they are listed. They
    // exist before the memory stream takes their address and outlive it on destruction; as a
    // member they would be built after the stream.
    struct OwnedBytes
    {
        std::string bytes;
    };

    /** A memory stream over its own copy of the bytes. */
    class OwnedMemoryInputStream : private OwnedBytes, public MemoryInputStream
    {
    public:
        // Inside this class "bytes" is the inherited string, which hides the helper function of
        // the same name used elsewhere in the tests.
        explicit OwnedMemoryInputStream (const std::string& content)
            : OwnedBytes { content }, MemoryInputStream (bytes.data(), (int64) bytes.size())
        {
        }
    };

    // The lambdas state their return type so that each converts its own stream to the common base
    // pointer. The memory source has no use for the folder.
    const InputSource inputSources[] =
    {
        { "memory", [] (const std::string& content, const std::string&) -> std::unique_ptr<InputStream>
            {
                return std::make_unique<OwnedMemoryInputStream> (content);
            } },
        { "file", [] (const std::string& content, const std::string& folder) -> std::unique_ptr<InputStream>
            {
                // A file of its own for each stream, so that open streams never share one.
                static int counter = 0;
                const std::string path = folder + "/input-" + std::to_string (++counter) + ".bin";
                writeBytes (path, content);
                return std::make_unique<FileInputStream> (File (bytes (path)));
            } },
    };
}

TEST_F (StreamTest, LinesEndAtLineFeedsReturnsAndZeroBytes)
{
    struct Case { std::string content; std::vector<std::string> lines; };

    // A carriage return followed by a line feed ends one line, not two, while "\r\r" ends two. The
    // last entry of each list is a read past the end, which gives an empty line.
    const Case cases[] =
    {
        { "a\rb\nc\r\n", { "a", "b", "c", "" } },
        { "one\r\n\r\ntwo", { "one", "", "two", "" } },
        { "\r\r", { "", "", "" } },
        { std::string ("x\0y", 3), { "x", "y", "" } },
        { "", { "" } },
        { std::string (200, 'L') + "\n", { std::string (200, 'L'), "" } },
    };

    for (const InputSource& source : inputSources)
    {
        for (const Case& c : cases)
        {
            SCOPED_TRACE (std::string (source.name) + ": " + c.content);
            auto stream = source.make (c.content, folder);

            for (const std::string& line : c.lines)
                EXPECT_EQ (text (stream->readNextLine()), line);

            EXPECT_TRUE (stream->isExhausted());
        }
    }
}

TEST_F (StreamTest, PositionsAreClampedToTheStream)
{
    for (const InputSource& source : inputSources)
    {
        SCOPED_TRACE (source.name);
        // Input streams clamp where output streams refuse: moving to 50 ends at 10, moving to -3
        // ends at 0, and both calls return true.
        auto stream = source.make ("0123456789", folder);

        EXPECT_EQ (stream->getTotalLength(), 10);
        EXPECT_TRUE (stream->setPosition (4));
        EXPECT_EQ (text (stream->readString (3)), "456");
        EXPECT_EQ (stream->getPosition(), 7);

        EXPECT_TRUE (stream->setPosition (50));
        EXPECT_EQ (stream->getPosition(), 10);
        EXPECT_TRUE (stream->isExhausted());
        char c = 0;
        EXPECT_EQ (stream->read (&c, 1), 0);

        EXPECT_TRUE (stream->setPosition (-3));
        EXPECT_EQ (stream->getPosition(), 0);
        EXPECT_FALSE (stream->isExhausted());
        // Reading zero bytes leaves the position at 0, so the next read still returns all ten
        // digits.
        EXPECT_EQ (text (stream->readString (0)), "");
        EXPECT_EQ (text (stream->readEntireStreamAsString()), "0123456789");
        EXPECT_TRUE (stream->status.ok);
    }
}

TEST_F (StreamTest, TextReadsStopAtAZeroByte)
{
    for (const InputSource& source : inputSources)
    {
        auto stream = source.make (std::string ("ab\0cd", 5), folder);
        // The zero byte ends the returned text but not the reading: all five bytes are consumed,
        // which is why the stream is exhausted afterwards.
        EXPECT_EQ (text (stream->readString (5)), "ab") << source.name;
        EXPECT_TRUE (stream->isExhausted()) << source.name;
    }
}

TEST_F (StreamTest, BlocksGrowByExactlyTheBytesRead)
{
    const std::string content = "The quick brown fox jumps over the lazy dog";

    for (const InputSource& source : inputSources)
    {
        // The sizes cover single bytes, chunks that leave a remainder (43 bytes in 16s end with
        // 11) and one larger than the whole content.
        for (int chunkSize : { 1, 3, 16, 1000 })
        {
            SCOPED_TRACE (std::string (source.name) + " chunk " + std::to_string (chunkSize));
            auto stream = source.make (content, folder);

            // The block starts with two bytes that must survive, since reading appends. The final
            // size has to be exactly 45, with no spare room left from the last chunk.
            HeapBlock<char> block (2);
            std::memcpy (block.getData(), "<<", 2);
            stream->readIntoMemoryBlock (block, chunkSize);

            EXPECT_EQ (std::string (block.getData(), (std::size_t) block.getAllocated()), "<<" + content);
        }
    }
}

TEST_F (StreamTest, MissingOrUnreadableFilesReadAsEmptyText)
{
    fs::create_directory (folder + "/folder");

    struct Case { const char* what; File file; std::string message; };

    // On POSIX a folder can be opened for reading and it is the read that fails, so the stream has
    // to turn folders away itself for isOpen to be false.
    const Case cases[] =
    {
        { "missing", fileNamed ("missing.bank"), systemText (ENOENT) },
        { "folder", fileNamed ("folder"), systemText (EISDIR) },
        { "no path", File(), File::noPathMessage },
    };

    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.what);
        FileInputStream stream (c.file);

        EXPECT_FALSE (stream.isOpen());
        // A failure reads as empty text, the same as an empty file. Only the status tells the two
        // apart.
        EXPECT_EQ (text (stream.readEntireStreamAsString()), "");
        EXPECT_EQ (text (stream.readNextLine()), "");
        EXPECT_FALSE (stream.status.ok);
        EXPECT_EQ (text (stream.status.message), c.message);
    }
}

TEST_F (StreamTest, ClosedFileStreamReadsNothing)
{
    writeBytes (folder + "/data.txt", "data");
    FileInputStream stream (fileNamed ("data.txt"));
    stream.close();

    char buffer[4] = {};
    EXPECT_EQ (stream.read (buffer, 4), 0);
    // The length stays available after closing although nothing can be read any more.
    EXPECT_EQ (stream.getTotalLength(), 4);
}

TEST_F (StreamTest, OpenFileKeepsReadingItsOwnContentWhenReplaced)
{
    const File file = fileNamed ("bank.bank");
    writeBytes (folder + "/bank.bank", "first version, rather long");

    FileInputStream stream (file);
    // The replacement must put a new file under the name instead of overwriting the old one in
    // place. The open stream then keeps the old content, 26 bytes, and does not see "second".
    ASSERT_TRUE (file.replaceWithText (String ("second")).ok);

    EXPECT_EQ (stream.getTotalLength(), 26);
    EXPECT_EQ (text (stream.readEntireStreamAsString()), "first version, rather long");
}

TEST_F (StreamTest, TooLargeStreamsAreRefusedNotTruncated)
{
    // A sparse file: its length counts, its bytes take no room.
    const std::string path = folder + "/huge.bin";
    const int64 length = InputStream::maximumTextBytes + 4097;
    writeBytes (path, "x");
    // Growing the file this way fills it with zeros after the "x", and the check of the total
    // length below confirms that the full size is seen.
    fs::resize_file (path, (std::uintmax_t) length);

    FileInputStream stream (File (bytes (path)));
    ASSERT_EQ (stream.getTotalLength(), length);

    EXPECT_EQ (text (stream.readEntireStreamAsString()), "");
    EXPECT_FALSE (stream.status.ok);
    EXPECT_EQ (text (stream.status.message),
               "Too large to read at once: " + std::to_string (length) + " bytes (at most 2147483647)");
    // The refusal comes before anything is read, so the position has not moved.
    EXPECT_EQ (stream.getPosition(), 0);

    EXPECT_FALSE (stream.isValidUTF8());

    // The end of it still reads.
    stream.setPosition (length - 2);
    EXPECT_EQ (text (stream.readEntireStreamAsString()), "");     // the sparse bytes are zeros
    EXPECT_EQ (stream.getPosition(), length);
}

//==============================================================================
TEST (InputStreamUtf8, BlocksAreCheckedByTheStateRules)
{
    struct Case { std::string bytes; bool valid; };

    // A lead byte fixes how many continuation bytes must follow, and the end may not cut them
    // short. The check is looser than strict UTF-8: five-byte forms and stray continuation bytes
    // pass, and a zero is accepted as the very last byte. Literals such as "\xC3" "A" are split
    // because the hex escape would otherwise take in the A as a digit.
    const Case cases[] =
    {
        { "", true },
        { "{ }", true },
        { std::string ("{ }\0", 4), true },                       // zero as the very last byte
        { std::string ("{\0}", 3), false },                       // zero before the end
        { std::string ("\0\0", 2), false },
        { "\xC3\xA9", true },
        { "\xC3", false },                                        // cut short by the end
        { "\xC3" "A", false },                                    // not a continuation byte
        { "\xE2\x82\xAC", true },
        { "\xE2\x82", false },
        { "\xF0\x9F\x98\x80", true },
        { "\xF0\x9F\x98", false },
        { "\xF8\x88\x80\x80\x80", true },                         // five-byte forms pass
        { "\xFC\x84\x80\x80\x80\x80", false },                    // six-byte leads are refused
        { "\xFF", false },
        { "\x80", true },                                         // a stray continuation byte stands alone
        { "a\xBF" "b", true },
    };

    // The bytes are printed through PrintToString so that unprintable ones appear as escapes in a
    // failure message.
    for (const Case& c : cases)
        EXPECT_EQ (InputStream::isValidUTF8Block (c.bytes.data(), (int64) c.bytes.size()), c.valid) << testing::PrintToString (c.bytes);
}

TEST_F (StreamTest, ValidityCheckKeepsThePosition)
{
    for (const InputSource& source : inputSources)
    {
        SCOPED_TRACE (source.name);

        auto valid = source.make ("ab\xC3\xA9", folder);
        EXPECT_TRUE (valid->setPosition (1));
        EXPECT_TRUE (valid->isValidUTF8());
        // The check has to read to the end to reach its verdict and then return to where it began,
        // so the text read next still starts at "b".
        EXPECT_EQ (valid->getPosition(), 1);
        EXPECT_EQ (text (valid->readEntireStreamAsString()), "b\xC3\xA9");

        // Only what follows the position is checked.
        auto tail = source.make ("\xC3\xA9", folder);
        EXPECT_TRUE (tail->isValidUTF8());
        tail->setPosition (1);
        EXPECT_TRUE (tail->isValidUTF8());         // the lone A9 is a stray byte, taken alone
        tail->setPosition (0);

        // The valid "ok" before it does not help: FF can neither start a sequence nor continue
        // one.
        auto invalid = source.make ("ok\xFF", folder);
        EXPECT_FALSE (invalid->isValidUTF8());
    }
}
