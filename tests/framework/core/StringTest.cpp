/*
 * Pins down the behaviour of String, of the reference-counted holder behind it, and of the number
 * and lower-case helpers it is tested with. The first tests cover ownership: null against empty,
 * shared holders, balanced counts, moves by raw bytes and use from several threads. The next ones
 * cover how bytes, wide text and numbers become UTF-8, and then searching and editing by character
 * index. The last group covers number parsing, formatting under a comma locale and the holder's
 * own operations. Most text results are compared as raw bytes through bytesOf, while sharesHolder
 * shows where an operation hands back the same buffer instead of a copy.
 */
#include "framework/core/LowerCaseTable.h"
#include "framework/core/NumberText.h"
#include "framework/core/String.h"

#include "support/ScopedLocale.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <thread>
#include <vector>

using Vantor::int32;
using Vantor::int64;
using Vantor::String;
using Vantor::uint32;

/** Skips the test without a comma locale, except on CI where it must run. */
#define REQUIRE_COMMA_LOCALE(locale)                                                      \
    if (! (locale).available())                                                           \
    {                                                                                     \
        if (std::getenv ("CI") != nullptr)                                                \
            FAIL() << "no locale with a decimal comma is installed";                      \
        GTEST_SKIP() << "no locale with a decimal comma (localedef -i de_DE -f UTF-8 de_DE.UTF-8)"; \
    }

namespace
{
    // Dynamic initialisation of this translation unit, which may run before or after the
    // framework's: only correct when String::empty is constant-initialised.
    const String copiedAtStartup = String::empty;
    const String builtAtStartup = String::empty + "startup";

    // Comparing std::string copies keeps these checks independent of String's own operator==, and
    // lets a failure print the stored bytes.
    std::string bytesOf (const String& s)
    {
        return s.toByteString();
    }

    // The null test matters: two null strings both have a null pointer, and without it they would
    // count as sharing a holder.
    bool sharesHolder (const String& a, const String& b)
    {
        return a.getCharPointer() != nullptr && a.getCharPointer() == b.getCharPointer();
    }
}

//==============================================================================
TEST (String, NullAndEmptyAreDistinct)
{
    const String null;
    const String empty ("");

    EXPECT_TRUE (null.isNull());
    EXPECT_FALSE (empty.isNull());
    EXPECT_TRUE (null.isEmpty() && empty.isEmpty());
    EXPECT_TRUE (null.isNullOrEmpty() && empty.isNullOrEmpty());
    EXPECT_EQ (null.toUTF8(), nullptr);
    EXPECT_STREQ (empty.toUTF8(), "");

    // Null is unequal even to another null, so operator== cannot be used to test for it; isNull is
    // the way to ask.
    EXPECT_FALSE (null == String());
    EXPECT_FALSE (null == empty);
    EXPECT_FALSE (empty == null);
    EXPECT_TRUE (empty == String::empty);
    EXPECT_TRUE (String::null.isNull());
    EXPECT_FALSE (String::empty.isNull());
    EXPECT_EQ (String::empty.length(), 0);
}

TEST (String, ConstantsAreReadyForStaticInitialisersOfOtherUnits)
{
    // The copy was made during static initialisation, so a shared holder here shows that
    // String::empty already pointed at its final bytes by then and was not set up again
    // afterwards.
    EXPECT_TRUE (sharesHolder (copiedAtStartup, String::empty));
    EXPECT_EQ (bytesOf (builtAtStartup), "startup");

    // Copies come and go without ever freeing the static bytes.
    const int32 before = String::empty.getCharPointer()->getReferenceCount();
    {
        // Each of the 100 elements adds one reference, and the vector's destructor gives them back
        // at the end of the block. The count is compared with an earlier reading because other
        // strings, such as copiedAtStartup, hold references too.
        std::vector<String> copies (100, String::empty);
        EXPECT_EQ (String::empty.getCharPointer()->getReferenceCount(), before + 100);
    }
    EXPECT_EQ (String::empty.getCharPointer()->getReferenceCount(), before);
}

TEST (String, AllZeroBytesAreTheNullStringAndBytesCanBeMoved)
{
    static_assert (Vantor::IsRelocatable<String>::value);

    // Zeroed storage must read as a null string without a constructor having run, so the null
    // state has to remain the all-zero bit pattern.
    alignas (String) unsigned char zeros[sizeof (String)] = {};
    EXPECT_TRUE (reinterpret_cast<const String*> (zeros)->isNull());

    // Relocate by copying bytes, as the arrays do: the count is untouched.
    const String original ("moved by bytes");
    // The String built in first is deliberately not destroyed. After the memcpy both buffers hold
    // the same pointer but stand for one reference, so the count is 2 with original. Destroying
    // the relocated one brings it to 1; destroying first as well would release that reference
    // twice.
    alignas (String) unsigned char first[sizeof (String)];
    alignas (String) unsigned char second[sizeof (String)];
    new (first) String (original);
    std::memcpy (second, first, sizeof (String));
    EXPECT_EQ (original.getCharPointer()->getReferenceCount(), 2);
    auto* relocated = reinterpret_cast<String*> (second);
    EXPECT_EQ (bytesOf (*relocated), "moved by bytes");
    relocated->~String();
    EXPECT_EQ (original.getCharPointer()->getReferenceCount(), 1);
}

TEST (String, CopiesShareAndAssignmentKeepsCountsBalanced)
{
    String a ("text");
    const auto* holder = a.getCharPointer();
    EXPECT_EQ (holder->getReferenceCount(), 1);

    String b (a);
    EXPECT_TRUE (sharesHolder (a, b));
    EXPECT_EQ (holder->getReferenceCount(), 2);

    // Assigning a string to itself, or to one that already shares its holder, must leave the count
    // at 2. Releasing the old holder before taking the new one would be dangerous if this were the
    // last reference.
    b = b;
    b = a;
    EXPECT_EQ (holder->getReferenceCount(), 2);

    String c ("other");
    c = a;
    EXPECT_EQ (holder->getReferenceCount(), 3);

    // A move hands over the reference instead of adding one: a, b and moved make 3, and c is left
    // null. Clearing b and moved below takes the count back to 1, held by a, which also keeps the
    // raw holder pointer valid throughout.
    String moved (std::move (c));
    EXPECT_TRUE (c.isNull());
    EXPECT_EQ (holder->getReferenceCount(), 3);

    b = String::null;
    moved = String();
    EXPECT_EQ (holder->getReferenceCount(), 1);
}

TEST (String, ReferenceCountsSurviveManyThreads)
{
    const String shared ("shared between threads");
    std::atomic<bool> go { false };
    std::vector<std::thread> threads;

    for (int t = 0; t < 8; ++t)
    {
        threads.emplace_back ([&shared, &go]
        {
            // The threads wait for the flag so that their loops overlap, rather than the first
            // ones finishing before the last are started.
            while (! go.load())
                std::this_thread::yield();

            String local;

            for (int i = 0; i < 20000; ++i)
            {
                // One pass is balanced: the copy adds a reference, local takes another, the move
                // adds none, and the last two assignments release and retake one. When the pass
                // ends local still holds a reference, which goes when the thread's function
                // returns.
                String copy (shared);
                local = copy;
                String moved (std::move (copy));
                local = String::empty;
                local = moved;
            }
        });
    }

    go = true;

    for (auto& thread : threads)
        thread.join();

    // The count is read after the joins, when the thread-local strings are gone. A lost or doubled
    // update would leave a value other than 1, or would have freed the text too early.
    EXPECT_EQ (shared.getCharPointer()->getReferenceCount(), 1);
    EXPECT_EQ (bytesOf (shared), "shared between threads");
}

TEST (String, LastReferenceMayBeDroppedOnAnotherThread)
{
    // Each holder is made here and freed by whichever thread lets go last.
    for (int round = 0; round < 200; ++round)
    {
        String text = String ("round ") + round;
        // The capture takes its own reference before the thread starts, so text can be cleared at
        // once without pulling the bytes from under the reader. Length and byte count agree
        // because the text is plain ASCII.
        std::thread reader ([copy = text] { EXPECT_EQ (copy.length(), copy.getNumBytes()); });
        text = String();
        reader.join();
    }
}

//==============================================================================
TEST (String, NormalisingConstructionRepairsUtf8)
{
    // Here stored is the UTF-8 after repair and count the number of characters in it. Overlong
    // forms are decoded and written again: C1 81 gives 1 * 64 + 1 = 0x41, "A". A sequence cut
    // short uses the bits it has: E2 82 gives 2 * 64 + 2 = 0x82, stored as C2 82.
    struct Case { const char* input; std::string stored; int64 count; };

    const Case cases[] =
    {
        { "plain", "plain", 5 },
        { "caf\xC3\xA9", "caf\xC3\xA9", 4 },
        { "\xF0\x9F\x8E\xB8!", "\xF0\x9F\x8E\xB8!", 2 },              // four-byte form kept
        { "A\x93" "B", "A\xC2\x93" "B", 3 },                           // stray continuation byte becomes U+0093
        { "a\xC0\x80" "b", "a", 1 },                                   // overlong zero ends the text
        { "\xC1\x81\xE0\x80\xAF", "A/", 2 },                           // overlong forms shortened
        { "ab\xF8" "cd", "ab", 2 },                                    // 0xF8..0xFF lead ends the text
        { "ab\xFF", "ab", 2 },
        { "\xED\xA0\x80", "\xED\xA0\x80", 1 },                         // surrogate value kept as three bytes
        { "\xF4\x90\x80\x80x", "\xEF\xBF\xBDx", 2 },                   // above U+10FFFF: replacement character
        { "\xF7\xBF\xBF\xBF", "\xEF\xBF\xBD", 1 },
        { "a\xE2\x82", "a\xC2\x82", 2 },                               // cut short by the terminator
        { "a\xF0\x9F", "a\x1F", 2 },                                   // F0 9F: bits 000 011111
        { "", "", 0 },
    };

    for (const Case& c : cases)
    {
        const String s (c.input);
        EXPECT_EQ (bytesOf (s), c.stored) << "input " << c.input;
        EXPECT_EQ (s.length(), c.count) << "input " << c.input;
        EXPECT_EQ (s.getNumBytes (true), (int64) c.stored.size() + 1);
    }

    // A null pointer gives the null string, whereas "" in the table gives an empty one with a zero
    // terminator.
    EXPECT_TRUE (String ((const char*) nullptr).isNull());
    EXPECT_EQ (bytesOf (String::fromByteString (std::string ("A\x93"))), "A\xC2\x93");
    EXPECT_EQ (bytesOf (String::fromByteString ("x")), "x");
}

TEST (String, ByteRangeIsCopiedAsItIs)
{
    const char* json = "{\"k\xE9y\":1}";
    // The range is in bytes with an exclusive end: 2 to 5 takes k, E9 and y. The stray E9 is kept,
    // unlike in the constructor that takes only text.
    const String key (json, 2, 5);
    EXPECT_EQ (bytesOf (key), "k\xE9y");
    EXPECT_EQ (key.length(), 2); // E9 announces two continuation bytes and takes 'y' with it

    // The lead byte announces three bytes but the range ends after two, so counting must stop at
    // the end of the text and still report one character.
    const String cut ("\xE2\x82", 0, 2);
    EXPECT_EQ (cut.length(), 1);
    EXPECT_EQ (cut.getNumBytes(), 2);

    EXPECT_EQ (bytesOf (String ("abc", 1, 1)), "");
}

TEST (String, WideTextJoinsSurrogatePairsAndStopsAtTheTerminator)
{
    EXPECT_EQ (bytesOf (String (L"A\u00E9\U0001F3B8")), "A\xC3\xA9\xF0\x9F\x8E\xB8");
    EXPECT_EQ (String (L"A\u00E9\U0001F3B8").length(), 3);
    EXPECT_EQ (bytesOf (String (L"abc", 1)), "bc");
    // Offset 5 lies beyond the terminator at index 3, so the skip has to stop there instead of
    // jumping ahead by five.
    EXPECT_EQ (bytesOf (String (L"abc", 5)), "");

    // The pair gives 0x10000 + (0x3C << 10) + 0x3B8 = 0x1F3B8, the same character as in the
    // literal above, stored as four bytes.
    const wchar_t pair[] = { 0xD83C, 0xDFB8, 0 };
    EXPECT_EQ (bytesOf (String (pair)), "\xF0\x9F\x8E\xB8");

    // A high surrogate last: taken alone, and nothing after the terminator is read.
    const wchar_t* loneHigh = new wchar_t[3] { L'A', 0xD83C, 0 };
    const String high (loneHigh);
    delete[] loneHigh;
    EXPECT_EQ (bytesOf (high), "A\xED\xA0\xBC");
    EXPECT_EQ (high.length(), 2);

    // A high surrogate followed by something other than a low one is written alone as three bytes,
    // and the letter after it must not be swallowed.
    const wchar_t highThenLetter[] = { 0xD83C, L'x', 0 };
    EXPECT_EQ (bytesOf (String (highThenLetter)), "\xED\xA0\xBCx");

    const wchar_t outOfRange[] = { (wchar_t) 0x110000, 0 };
    EXPECT_EQ (bytesOf (String (outOfRange)), "\xEF\xBF\xBD");

    EXPECT_EQ (bytesOf (String (u"\u00E9\U0001F3B8")), "\xC3\xA9\xF0\x9F\x8E\xB8");
    // The heap block ends right at the terminator, so a memory checker can catch a read that looks
    // for the second half of the pair beyond it.
    const char16_t* lastHigh = new char16_t[2] { 0xD83C, 0 };
    EXPECT_EQ (String (lastHigh).length(), 1);
    delete[] lastHigh;
}

TEST (String, NumbersAndBooleansAsText)
{
    // String writes either zero as a bare "0", whatever the format says. NumberText::formatDouble
    // has no such rule and gives "0.000000" for the same input.
    EXPECT_EQ (bytesOf (String (-0.0, "%f")), "0");
    EXPECT_EQ (bytesOf (String (0.0, "%f")), "0");
    EXPECT_EQ (bytesOf (String (2.5, "%f")), "2.500000");
    EXPECT_EQ (bytesOf (String (0.5)), "0.500000");
    EXPECT_EQ (bytesOf (String (1.0)), "1.000000");
    EXPECT_EQ (bytesOf (String (-1.25f, "%f")), "-1.250000");
    EXPECT_EQ (bytesOf (String (0.0f, "%f")), "0");
    // 1e300 has 301 digits before the point, then the point and six decimals: 308 characters, so a
    // small fixed buffer would not be enough.
    EXPECT_EQ (bytesOf (String (1e300, "%f")).size(), 308u);
    EXPECT_EQ (bytesOf (String (42, "%i")), "42");
    EXPECT_EQ (bytesOf (String (-7, "%d")), "-7");
    // The second argument chooses between words and digits.
    EXPECT_EQ (bytesOf (String (true, true)), "true");
    EXPECT_EQ (bytesOf (String (false, true)), "false");
    EXPECT_EQ (bytesOf (String (true, false)), "1");
    EXPECT_EQ (bytesOf (String (false, false)), "0");
}

TEST (String, Concatenation)
{
    const String abc ("abc");

    EXPECT_EQ (bytesOf (String::empty + abc), "abc");
    // Joining with an empty or null string through concatenate returns the left holder itself,
    // without allocating.
    EXPECT_TRUE (sharesHolder (abc.concatenate (String::empty), abc));
    EXPECT_TRUE (sharesHolder (abc.concatenate (String::null), abc));
    EXPECT_TRUE (sharesHolder (abc + String::empty, abc));
    // operator+ treats null differently from concatenate: it adds the six characters "<null>",
    // hence the length of 7.
    EXPECT_EQ (bytesOf (String ("x") + String::null), "x<null>");
    EXPECT_EQ ((String ("x") + String::null).length(), 7);
    EXPECT_EQ (bytesOf (String::null.concatenate (abc)), "abc");

    const String joined = abc + String ("d\xC3\xA9");
    EXPECT_EQ (bytesOf (joined), "abcd\xC3\xA9");
    EXPECT_EQ (joined.length(), 5);

    EXPECT_EQ (bytesOf (abc + "\x93"), "abc\xC2\x93"); // the text part is normalised
    EXPECT_EQ (bytesOf (abc + 12), "abc12");
    EXPECT_EQ (bytesOf (abc + L"\u00E9"), "abc\xC3\xA9");
    EXPECT_EQ (bytesOf ("pre" + abc), "preabc");

    // Bytes are joined as they are, and the count is walked over the result.
    const String cut ("\xC3", 0, 1);
    const String rejoined = cut + String ("\xA9", 0, 1);
    EXPECT_EQ (rejoined.length(), 1);
    EXPECT_EQ (bytesOf (rejoined), "\xC3\xA9");
}

TEST (String, EqualityAndHash)
{
    EXPECT_TRUE (String ("abc") == String ("abc"));
    EXPECT_FALSE (String ("abc") == String ("abd"));
    EXPECT_FALSE (String ("abc") == String ("abcd"));
    EXPECT_TRUE (String ("abc") == "abc");
    EXPECT_TRUE (String ("abc") != "ab");

    EXPECT_EQ (String ("abc").hashCode(), 96354);
    // The hash is h * 31 + byte, taken over signed bytes and not over code points: C3 is -61 and
    // A9 is -87, so -61 * 31 - 87 = -1978. For "abc" it is (97 * 31 + 98) * 31 + 99 = 96354.
    // Reading the bytes as unsigned would change the value for non-ASCII text.
    EXPECT_EQ (String ("\xC3\xA9").hashCode(), -1978);
    EXPECT_EQ (String ("hello world").hashCode(), 1794106052);
    EXPECT_EQ (String ("Gr\xC3\xBC\xC3\x9F" "e aus K\xC3\xB6ln").hashCode(), -1750902940);
    EXPECT_EQ (String::empty.hashCode(), 0);
}

//==============================================================================
TEST (String, SearchCountsCharactersNotBytes)
{
    // The characters are é a b c é a b c, at indices 0 to 7, in ten bytes. A search that returned
    // byte offsets would put the first "bc" at 3 instead of 2.
    const String text ("\xC3\xA9" "abc\xC3\xA9" "abc");

    EXPECT_EQ (text.indexOf (String ("bc")), 2);
    EXPECT_EQ (text.indexOf (String ("bc"), 3), 6);
    EXPECT_EQ (text.indexOf (String ("bc"), 7), -1);
    EXPECT_EQ (text.indexOf (String ("\xC3\xA9"), 1), 4);
    // An empty target is reported as not found in both directions, while matchesAt and endsWith
    // accept an empty text.
    EXPECT_EQ (text.indexOf (String ("")), -1);
    EXPECT_EQ (text.indexOf (String ("x")), -1);
    EXPECT_EQ (text.indexOf (String ("c"), 8), -1);
    EXPECT_EQ (String ("ab").indexOf (String ("abc")), -1);
    EXPECT_EQ (String ("abc").indexOf (String ("abc")), 0);

    EXPECT_EQ (text.lastIndexOf (String ("abc")), 5);
    EXPECT_EQ (text.lastIndexOf (String ("\xC3\xA9")), 4);
    EXPECT_EQ (text.lastIndexOf (String ("c")), 7);
    EXPECT_EQ (text.lastIndexOf (String ("")), -1);
    EXPECT_EQ (String ("").lastIndexOf (String ("a")), -1);

    EXPECT_TRUE (text.contains (String ("c\xC3\xA9")));
    EXPECT_FALSE (text.contains (String ("c\xC3\xA9"), 4));
    EXPECT_TRUE (text.containsChar (0xE9));
    EXPECT_TRUE (text.containsChar (0xE9, 4));
    EXPECT_FALSE (text.containsChar (0xE9, 5));
    EXPECT_FALSE (text.containsChar (0xE8));
    // The terminating zero is not part of the text, so looking for character 0 must fail.
    EXPECT_FALSE (text.containsChar (0));

    // Only character starts are tried: A9 inside the two-byte é is no match.
    EXPECT_EQ (text.indexOf (String ("\xA9", 0, 1)), -1);
}

TEST (String, PrefixAndSuffixCompareEveryByte)
{
    const String hello ("h\xC3\xA9llo");

    EXPECT_TRUE (hello.matchesAt (String ("ll"), 2));
    EXPECT_TRUE (hello.matchesAt (String ("h\xC3\xA9"), 0));
    // é and è share the lead byte C3 and differ in the second one, so comparing just the first
    // byte of each character would wrongly match.
    EXPECT_FALSE (hello.matchesAt (String ("h\xC3\xA8"), 0));
    EXPECT_FALSE (hello.matchesAt (String ("lo!"), 3));
    EXPECT_TRUE (hello.matchesAt (String (""), 3));
    // Index 5 is the end of the text, where an empty text still fits.
    EXPECT_TRUE (hello.matchesAt (String (""), 5));

    EXPECT_TRUE (hello.endsWith (String ("llo")));
    EXPECT_TRUE (hello.endsWith (hello));
    EXPECT_TRUE (hello.endsWith (String ("")));
    // The suffix is one byte longer than the text, so the lengths must be compared before stepping
    // back from the end.
    EXPECT_FALSE (hello.endsWith (String ("xh\xC3\xA9llo")));
    EXPECT_FALSE (String ("\xC3\xA9").endsWith (String ("\xC3\xA8")));
    EXPECT_FALSE (String ("\xC3\xA9").endsWith (String ("\xC3", 0, 1)));
}

TEST (String, Substring)
{
    const String text ("a\xC3\xA9" "bc");

    // Both indices count characters and the end is exclusive: 1 to 3 takes é and b, which is three
    // bytes.
    EXPECT_EQ (bytesOf (text.substring (1, 3)), "\xC3\xA9" "b");
    EXPECT_EQ (text.substring (1, 3).length(), 2);
    EXPECT_EQ (bytesOf (text.substring (2)), "bc");
    EXPECT_EQ (bytesOf (text.substring (4)), "");
    // An empty range gives an empty string, not null; a range from 0 to the end gives back the
    // same holder.
    EXPECT_FALSE (text.substring (2, 2).isNull());
    EXPECT_TRUE (sharesHolder (text.substring (0), text));
}

TEST (String, ReplaceNeverSearchesInsertedText)
{
    // The search resumes after the matched text and does not look at what was inserted. In "aaaa"
    // the target "aa" matches at 0 and 2, giving "aa", which is not reduced again to "a".
    struct Case { const char* text; const char* target; const char* replacement; const char* expected; };

    const Case cases[] =
    {
        { "a\\b", "\\", "\\\\", "a\\\\b" },
        { "aaa", "a", "bb", "bbbbbb" },
        { "aaaa", "aa", "a", "aa" },
        { "abcabc", "b", "", "acac" },
        { "x\xC3\xA9y\xC3\xA9", "\xC3\xA9", "e", "xeye" },
        { "path/to/file", "/", "\\", "path\\to\\file" },
    };

    for (const Case& c : cases)
    {
        const String result = String (c.text).replace (String (c.target), String (c.replacement));
        EXPECT_EQ (bytesOf (result), c.expected) << c.text;
        EXPECT_EQ (result.length(), String (c.expected).length());
    }

    const String text ("abc");
    // With no match, a replacement equal to the target, or an empty target, the text comes back
    // with its own holder. An empty target has to be handled apart, since it would match without
    // moving forward.
    EXPECT_TRUE (sharesHolder (text.replace (String ("x"), String ("y")), text));
    EXPECT_TRUE (sharesHolder (text.replace (String ("b"), String ("b")), text));
    EXPECT_TRUE (sharesHolder (text.replace (String (""), String ("y")), text));
}

TEST (String, TrimCharacter)
{
    // The character to trim is a code point, so 0xE9 removes both bytes of é. It is removed at the
    // two ends but not inside, and text made up of nothing else becomes empty rather than null.
    struct Case { const char* text; int32 ch; const char* expected; };

    const Case cases[] =
    {
        { "..a..", '.', "a" },
        { "....", '.', "" },
        { ".", '.', "" },
        { "", '.', "" },
        { "a", '.', "a" },
        { ".a.b.", '.', "a.b" },
        { "\xC3\xA9x\xC3\xA9\xC3\xA9", 0xE9, "x" },
        { "  name ", ' ', "name" },
    };

    for (const Case& c : cases)
    {
        const String result = String (c.text).trimCharacter (c.ch);
        EXPECT_EQ (bytesOf (result), c.expected) << c.text;
        EXPECT_FALSE (result.isNull());
    }
}

TEST (String, UpToFirstOccurrence)
{
    const String text ("key=value=x");

    // The flag decides whether the searched text is part of the result, and it then counts whole:
    // "=v" gives "key=v". If nothing is found, the text itself is returned.
    EXPECT_EQ (bytesOf (text.upToFirstOccurrenceOf (String ("="), false)), "key");
    EXPECT_EQ (bytesOf (text.upToFirstOccurrenceOf (String ("="), true)), "key=");
    EXPECT_EQ (bytesOf (text.upToFirstOccurrenceOf (String ("=v"), true)), "key=v");
    EXPECT_TRUE (sharesHolder (text.upToFirstOccurrenceOf (String (":"), true), text));
}

//==============================================================================
TEST (String, LowerCaseTableIsExactlyTheFixedOne)
{
    int mapped = 0;

    // Counting the mappings over the whole code point range catches an added or lost entry that
    // the sample below does not list.
    for (uint32 codePoint = 1; codePoint <= 0x10FFFF; ++codePoint)
        if (Vantor::LowerCaseTable::toLower (codePoint) != codePoint)
            ++mapped;

    EXPECT_EQ (mapped, 669);

    // The table is fixed and differs from Unicode's current mappings: U+0400 and U+1E9E stay as
    // they are here, where Unicode lowers them to U+0450 and U+00DF. Swapping in a library
    // function would therefore break these cases.
    struct Case { uint32 from; uint32 to; };

    const Case cases[] =
    {
        { 'A', 'a' }, { 'Z', 'z' }, { '@', '@' }, { '[', '[' }, { 'a', 'a' },
        { 0xC0, 0xE0 }, { 0xD7, 0xD7 }, { 0xDE, 0xFE }, { 0xDF, 0xDF },
        { 0x0100, 0x0101 }, { 0x0101, 0x0101 }, { 0x012E, 0x012F }, { 0x0130, 0x0069 },
        { 0x0139, 0x013A }, { 0x013A, 0x013A }, { 0x0178, 0x00FF }, { 0x017D, 0x017E },
        { 0x018E, 0x0258 }, { 0x018F, 0x0259 }, { 0x0189, 0x0189 }, { 0x01B1, 0x028A },
        { 0x01C4, 0x01C6 }, { 0x01C5, 0x01C6 }, { 0x01DB, 0x01DC }, { 0x0216, 0x0217 }, { 0x0218, 0x0218 },
        { 0x0391, 0x03B1 }, { 0x03A2, 0x03A2 }, { 0x03A3, 0x03C3 }, { 0x038F, 0x03CE },
        { 0x0400, 0x0400 }, { 0x0401, 0x0451 }, { 0x040D, 0x040D }, { 0x0416, 0x0436 }, { 0x0480, 0x0481 },
        { 0x0531, 0x0561 }, { 0x10A0, 0x10D0 }, { 0x10C5, 0x10F5 },
        { 0x1E94, 0x1E95 }, { 0x1E9E, 0x1E9E }, { 0x1EF8, 0x1EF9 },
        { 0x1F08, 0x1F00 }, { 0x1F59, 0x1F51 }, { 0x1F5A, 0x1F5A }, { 0x1F5F, 0x1F57 },
        { 0x24B6, 0x24D0 }, { 0xFF21, 0xFF41 }, { 0xFF30, 0xFF50 }, { 0xFF3B, 0xFF3B },
        { 0x10400, 0x10400 },
    };

    for (const Case& c : cases)
        EXPECT_EQ (Vantor::LowerCaseTable::toLower (c.from), c.to) << std::hex << c.from;
}

TEST (String, ToLowerCase)
{
    EXPECT_EQ (bytesOf (String ("\xC3\x80\xCE\xA3\xD0\x96").toLowerCase()), "\xC3\xA0\xCF\x83\xD0\xB6"); // ÀΣЖ
    EXPECT_EQ (bytesOf (String ("\xEF\xBC\xB0").toLowerCase()), "\xEF\xBD\x90");                        // fullwidth P
    EXPECT_EQ (bytesOf (String ("\xD0\x80\xE1\xBA\x9E").toLowerCase()), "\xD0\x80\xE1\xBA\x9E");        // U+0400, U+1E9E
    // İ takes two bytes and i takes one, so the result shrinks from seven bytes to six and its
    // size must not be copied from the input.
    EXPECT_EQ (bytesOf (String ("Bank \xC4\xB0").toLowerCase()), "bank i");                             // İ -> i, shorter
    EXPECT_EQ (String ("MiXeD 123").toLowerCase(), String ("mixed 123"));
    EXPECT_TRUE (String::null.toLowerCase().isNull());
    EXPECT_FALSE (String::empty.toLowerCase().isNull());
}

//==============================================================================
TEST (String, ReadingNumbers)
{
    struct IntCase { const char* text; int32 expected; };

    // Leading white space and one sign are accepted, then digits up to the first other character.
    // Without digits right after the sign, as in "- 5", the result is 0, and values out of range
    // are clamped to the nearest limit instead of wrapping.
    const IntCase ints[] =
    {
        { "42", 42 }, { "  42abc", 42 }, { "\t\n\v\f\r 7", 7 }, { "-17", -17 }, { "+5", 5 },
        { "abc", 0 }, { "", 0 }, { "- 5", 0 }, { "3.9", 3 },
        { "2147483647", std::numeric_limits<int32>::max() },
        { "2147483648", std::numeric_limits<int32>::max() },
        { "99999999999999999999999", std::numeric_limits<int32>::max() },
        { "-2147483648", std::numeric_limits<int32>::min() },
        { "-2147483649", std::numeric_limits<int32>::min() },
    };

    for (const IntCase& c : ints)
        EXPECT_EQ (String (c.text).getIntValue(), c.expected) << c.text;

    struct DoubleCase { const char* text; double expected; };

    // An exponent without digits is ignored, so "1e" is 1. Hexadecimal and "inf" are not
    // recognised: "0x10" stops at the x with 0. The "-0" case does not check the sign, because
    // -0.0 == 0.0.
    const DoubleCase doubles[] =
    {
        { "2.5", 2.5 }, { " -1e3x", -1000.0 }, { ".5", 0.5 }, { "5.", 5.0 }, { "1.25E+2", 125.0 },
        { "1e", 1.0 }, { "abc", 0.0 }, { "", 0.0 }, { ".", 0.0 }, { "0x10", 0.0 }, { "inf", 0.0 },
        { "0.500000", 0.5 }, { "-0", 0.0 },
    };

    for (const DoubleCase& c : doubles)
        EXPECT_EQ (String (c.text).getDoubleValue(), c.expected) << c.text;

    EXPECT_EQ (String::null.getIntValue(), 0);
}

TEST (NumberText, FormatsIntoBuffersLikeSnprintf)
{
    char small[4];
    // The return value is the full length, 8 for "2.500000", although three characters and the
    // terminator fit. A null buffer of size 0 can thus be used to measure, as the next call does.
    EXPECT_EQ (Vantor::NumberText::formatDouble (small, sizeof (small), 2.5, "%f"), 8);
    EXPECT_STREQ (small, "2.5");
    EXPECT_EQ (Vantor::NumberText::formatInt (nullptr, 0, -123, "%i"), 4);
    EXPECT_EQ (Vantor::NumberText::formatInt (123456, "%i"), "123456");
    EXPECT_EQ (Vantor::NumberText::formatDouble (0.0, "%f"), "0.000000");
    EXPECT_EQ (Vantor::NumberText::formatDouble (1e100, "%f").size(), 108u);

    const char* text = "  -12.5e1rest";
    const char* end = nullptr;
    // The end pointer is left on the first character not used: -12.5e1 is read as -125, leaving
    // "rest", while parseInt stops at the point. When nothing can be read, it stays at the start
    // of the text.
    EXPECT_EQ (Vantor::NumberText::parseDouble (text, &end), -125.0);
    EXPECT_STREQ (end, "rest");
    EXPECT_EQ (Vantor::NumberText::parseInt (text, &end), -12);
    EXPECT_STREQ (end, ".5e1rest");
    EXPECT_EQ (Vantor::NumberText::parseInt ("x", &end), 0);
    EXPECT_STREQ (end, "x");
    EXPECT_EQ (Vantor::NumberText::parseInt64 ("-9223372036854775808"), std::numeric_limits<int64>::min());
    EXPECT_EQ (Vantor::NumberText::parseInt64 ("9223372036854775808"), std::numeric_limits<int64>::max());
}

TEST (NumberText, IgnoresADecimalCommaLocale)
{
    const Vantor::Testing::ScopedCommaLocale locale;
    REQUIRE_COMMA_LOCALE (locale);

    EXPECT_EQ (bytesOf (String (0.5, "%f")), "0.500000");
    EXPECT_EQ (bytesOf (String (-2.25f, "%f")), "-2.250000");
    EXPECT_EQ (Vantor::NumberText::formatDouble (1234.5, "%.1f"), "1234.5");
    EXPECT_EQ (String ("0.5").getDoubleValue(), 0.5);
    // The comma is not a decimal separator even under this locale, so reading stops after the 0.
    EXPECT_EQ (String ("0,5").getDoubleValue(), 0.0);
    EXPECT_EQ (Vantor::NumberText::parseDouble ("1.5e2"), 150.0);

    // The thread's locale is restored: the C library itself still writes a comma.
    char direct[32];
    std::snprintf (direct, sizeof (direct), "%.1f", 0.5);
    EXPECT_STREQ (direct, "0,5");
}

TEST (NumberText, OtherThreadsKeepTheirLocaleWhileNumbersAreWritten)
{
    const Vantor::Testing::ScopedCommaLocale locale;
    // FAIL and GTEST_SKIP both return from the enclosing function, so the macro must stand in the
    // test body and come before the thread starts; destroying a std::thread that is still joinable
    // ends the program.
    REQUIRE_COMMA_LOCALE (locale);

    std::atomic<bool> stop { false };
    std::atomic<int> wrongSeparators { 0 };

    std::thread other ([&]
    {
        char text[32];

        while (! stop.load())
        {
            // If writing a number on the main thread switched the locale for the whole process,
            // this call would at times print "0.5". Failures are counted here and checked after
            // the join.
            std::snprintf (text, sizeof (text), "%.1f", 0.5);

            if (std::strcmp (text, "0,5") != 0)
                ++wrongSeparators;
        }
    });

    for (int i = 0; i < 2000; ++i)
        EXPECT_EQ (bytesOf (String (0.5)), "0.500000");

    stop = true;
    other.join();
    EXPECT_EQ (wrongSeparators.load(), 0);
}

//==============================================================================
TEST (CharPointer, HolderOperations)
{
    const String text ("a\xC3\xA9" "b");
    // The reference does not own the holder; it stays valid because text lives to the end of the
    // test.
    const auto& holder = *text.getCharPointer();

    EXPECT_STREQ (holder.charPointerAt (2), "b");
    EXPECT_STREQ (holder.charPointerAt ((int64) 1), "\xC3\xA9" "b");
    // A negative index is clamped to the start of the bytes.
    EXPECT_EQ (holder.charPointerAt (-3), holder.getBytes());
    EXPECT_EQ (holder.lastCharIndex(), 2);
    EXPECT_EQ (String::empty.getCharPointer()->lastCharIndex(), -1);
    EXPECT_EQ (holder.codePointAt (1), 0xE9);
    // Index 3 is the end of the three characters, where the terminator is read as 0.
    EXPECT_EQ (holder.codePointAt (3), 0);
    EXPECT_EQ (holder.getNumBytes (false), 4);
    EXPECT_EQ (holder.getNumBytes (true), 5);

    const String copy (text);
    const String same ("a\xC3\xA9" "b");
    EXPECT_TRUE (holder.isSameBuffer (*copy.getCharPointer()));
    // isSameBuffer compares identity, so equal text in another holder does not count; equals
    // compares the contents.
    EXPECT_FALSE (holder.isSameBuffer (*same.getCharPointer()));
    EXPECT_TRUE (holder.equals (*same.getCharPointer()));
    EXPECT_FALSE (holder.equals (*String ("a\xC3\xA9").getCharPointer()));

    EXPECT_EQ (holder.indexOf (*String ("b").getCharPointer(), 0), 2);
    EXPECT_EQ (String ("abab").getCharPointer()->lastIndexOf (*String ("ab").getCharPointer()), 2);
    // The limit is exclusive: a start below 2 is required, which rules out the match at 2 and
    // leaves the one at 0.
    EXPECT_EQ (String ("abab").getCharPointer()->lastIndexOf (*String ("ab").getCharPointer(), 2), 0);

    // Raw bytes with a 0xF8 lead: one character, value 0.
    const String raw ("\xF8" "abcd", 0, 5);
    EXPECT_EQ (raw.length(), 1);
    EXPECT_EQ (raw.getCharPointer()->codePointAt (0), 0);
}
