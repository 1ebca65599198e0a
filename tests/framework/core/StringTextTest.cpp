/*
 * Pins down String's text operations: comparison without regard to case, null against empty text,
 * building from a code point, replacing a character, and testing the first or last character. The
 * comparison table runs through referenceCompare, which works on lower-cased copies, and then
 * through compareIgnoreCase and equalsIgnoreCase in both directions, so table, reference and both
 * methods have to agree. sharesHolder looks at character pointers, which tells a shared buffer
 * from an equal copy. The tests share no state and can run in any order.
 */
#include "framework/core/String.h"

#include <gtest/gtest.h>

#include <string>

using Vantor::int32;
using Vantor::String;

namespace
{
    /** The definition the allocation-free comparisons must match: lower-cased copies, bytes. */
    int32 referenceCompare (const String& a, const String& b)
    {
        // std::string compares bytes as unsigned values, so 0x7A sorts before 0xC3 even on
        // platforms where char is signed.
        const int c = a.toLowerCase().toByteString().compare (b.toLowerCase().toByteString());
        // compare may give any positive or negative number; folding it to -1, 0 or 1 lets the
        // table state exact results and lets the swapped call be checked by negation.
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }

    bool sharesHolder (const String& a, const String& b)
    {
        // The null check keeps two strings without a buffer from counting as shared.
        return a.getCharPointer() != nullptr && a.getCharPointer() == b.getCharPointer();
    }
}

//==============================================================================
TEST (StringText, IgnoreCaseComparisonsMatchLowerCasedBytes)
{
    struct Case { const char* a; const char* b; int32 expected; };

    const Case cases[] =
    {
        { "Bank", "bank", 0 },
        { "01 Presets", "01 PRESETS", 0 },
        { "\xC3\x89t\xC3\xA9", "\xC3\xA9T\xC3\x89", 0 },          // Été / éTÉ: Latin-1 capitals fold
        { "\xCE\xA9", "\xCF\x89", 0 },                            // Greek capital omega folds
        { "a", "b", -1 },
        { "B", "a", 1 },
        { "ab", "abc", -1 },                                     // a prefix comes first
        { "", "", 0 },
        { "", "a", -1 },
        { "Sub", "A.bank", 1 },
        { "z", "\xC3\xA9", -1 },                                 // byte order: 'z' < C3 A9
        { "[", "A", -1 },                                        // lower-cased: 0x5B < 0x61, though 0x5B > 0x41
        { "\xF4\x90\x80\x80", "\xEF\xBF\xBD", 0 },               // beyond U+10FFFF lower-cases to U+FFFD
        { "a\xC0\x80z", "A", 0 },                                // a decoded zero ends the text
        { "\x80", "\xC2\x80", 0 },                               // a stray byte is the character U+0080
    };

    for (const Case& c : cases)
    {
        SCOPED_TRACE (std::string (c.a) + " | " + c.b);
        // The length counts bytes, not characters: "\xC3\x89t\xC3\xA9" passes 5 for its three
        // characters.
        const String a (c.a, 0, (Vantor::int64) std::char_traits<char>::length (c.a));
        const String b (c.b, 0, (Vantor::int64) std::char_traits<char>::length (c.b));

        EXPECT_EQ (referenceCompare (a, b), c.expected);
        EXPECT_EQ (a.compareIgnoreCase (b), c.expected);
        // Swapping the operands must flip the sign: "Sub" against "A.bank" gives 1, so the reverse
        // gives -1, while 0 stays 0.
        EXPECT_EQ (b.compareIgnoreCase (a), -c.expected);
        EXPECT_EQ (a.equalsIgnoreCase (b), c.expected == 0);
        EXPECT_EQ (b.equalsIgnoreCase (a), c.expected == 0);
    }
}

TEST (StringText, NullNamesEqualNothing)
{
    const String null;

    // Equality and ordering differ for null: it compares as 0 with "" further down, yet is not
    // equal to it, so a zero from compareIgnoreCase does not imply equalsIgnoreCase.
    EXPECT_FALSE (null.equalsIgnoreCase (null));
    EXPECT_FALSE (null.equalsIgnoreCase (String ("")));
    EXPECT_FALSE (String ("").equalsIgnoreCase (null));
    EXPECT_TRUE (String ("").equalsIgnoreCase (String ("")));

    // Ordering treats null as empty rather than failing.
    EXPECT_EQ (null.compareIgnoreCase (String ("")), 0);
    EXPECT_EQ (null.compareIgnoreCase (String ("a")), -1);
}

TEST (StringText, FromCodePointGivesOneCharacter)
{
    struct Case { int32 codePoint; const char* bytes; };

    // One case for each UTF-8 length from one to four bytes, then 0x110000, the first value past
    // the Unicode range, which becomes U+FFFD.
    const Case cases[] =
    {
        { '/', "/" },
        { 0xE9, "\xC3\xA9" },
        { 0x20AC, "\xE2\x82\xAC" },
        { 0x1F600, "\xF0\x9F\x98\x80" },
        { 0x110000, "\xEF\xBF\xBD" },
    };

    for (const Case& c : cases)
    {
        const String s = String::fromCodePoint (c.codePoint);
        EXPECT_EQ (s.toByteString(), c.bytes);
        EXPECT_EQ (s.length(), 1);
    }

    // Code point 0 gives a string that is empty but not null, so callers testing isNull still see
    // a value.
    EXPECT_FALSE (String::fromCodePoint (0).isNull());
    EXPECT_TRUE (String::fromCodePoint (0).isEmpty());
    EXPECT_TRUE (String::fromCodePoint (-5).isEmpty());
}

TEST (StringText, ReplaceCharacterReplacesEveryByteAndSharesWhenUnchanged)
{
    const String windowsPath ("C:\\IRs\\05 IR.wav");
    const String replaced = windowsPath.replaceCharacter ('\\', '/');

    EXPECT_EQ (replaced.toByteString(), "C:/IRs/05 IR.wav");
    EXPECT_EQ (replaced.length(), windowsPath.length());
    EXPECT_EQ (windowsPath.toByteString(), "C:\\IRs\\05 IR.wav");

    // With no '|' to find, or a replacement equal to the original, the result must be the same
    // buffer and not an equal copy.
    EXPECT_TRUE (sharesHolder (windowsPath.replaceCharacter ('|', '/'), windowsPath));
    EXPECT_TRUE (sharesHolder (windowsPath.replaceCharacter ('\\', '\\'), windowsPath));
    EXPECT_TRUE (String().replaceCharacter ('a', 'b').isNull());

    // Multi-byte characters around the replaced bytes keep their count.
    const String accented ("\xC3\xA9/\xC3\xA9");
    EXPECT_EQ (accented.replaceCharacter ('/', '-').length(), 3);

    // Replacing with zero ends the text there: "ab/cd" becomes two characters, and the length must
    // follow.
    const String cut = String ("ab/cd").replaceCharacter ('/', 0);
    EXPECT_EQ (cut.toByteString(), "ab");
    EXPECT_EQ (cut.length(), 2);
}

TEST (StringText, StartsAndEndsWithCharTestWholeCharacters)
{
    EXPECT_TRUE (String ("/a/b/").endsWithChar ('/'));
    EXPECT_TRUE (String ("/a/b/").startsWithChar ('/'));
    EXPECT_FALSE (String ("/a/b").endsWithChar ('/'));
    EXPECT_FALSE (String ("a/").startsWithChar ('/'));

    EXPECT_TRUE (String ("caf\xC3\xA9").endsWithChar (0xE9));
    EXPECT_TRUE (String ("\xC3\xA9t\xC3\xA9").startsWithChar (0xE9));
    EXPECT_FALSE (String ("caf\xC3\xA9").endsWithChar (0xA9));       // a trailing byte is not a character

    EXPECT_FALSE (String ("").endsWithChar ('/'));
    EXPECT_FALSE (String ("").startsWithChar ('/'));
    EXPECT_FALSE (String().endsWithChar ('/'));
    EXPECT_FALSE (String().startsWithChar ('/'));
    // Code point 0 does not match the start of non-empty text.
    EXPECT_FALSE (String ("a").startsWithChar (0));
}
