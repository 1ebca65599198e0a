/*
 * Exercises the JSON writer and reader against each other and against fixed tables of exact text
 * and exact messages. Small helpers build Variant trees or byte-exact texts, JSON::parse and
 * JSON::toString turn one into the other, and the results are compared as bytes. The tables pin
 * the dialect as it is, lenient forms included, so a change in a message or in spacing shows up
 * here. Further tests cover the shared nesting limit, allocation growth, random trees, a comma
 * locale and parallel use. The tests keep no state between them and can run in any order.
 */
#include "framework/core/JSON.h"

#include "support/AllocationChecker.h"
#include "support/ScopedLocale.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace Vantor;

namespace
{
    /** Skips the test without a comma locale, except on CI where it must run. */
    #define REQUIRE_COMMA_LOCALE(locale)                                                      \
        if (! (locale).available())                                                           \
        {                                                                                     \
            if (std::getenv ("CI") != nullptr)                                                \
                FAIL() << "no locale with a decimal comma is installed";                      \
            GTEST_SKIP() << "no locale with a decimal comma (localedef -i de_DE -f UTF-8 de_DE.UTF-8)"; \
        }

    // Comparisons go through std::string so that gtest compares and prints the encoded bytes,
    // malformed ones included, rather than String objects.
    std::string bytesOf (const String& s)
    {
        return s.toByteString();
    }

    /** The bytes exactly as given, in a buffer of exactly their size plus the terminator, so that
        AddressSanitizer sees any read past the end of the text. */
    String raw (const std::string& bytes)
    {
        return String (bytes.data(), 0, (int64) bytes.size());
    }

    // Members go in through setValue, by name. Tests that need a null or empty name call add with
    // a NamedVariant instead.
    Variant objectOf (std::initializer_list<std::pair<String, Variant>> members)
    {
        Variant object (Variant::Type::Object);

        for (const auto& [name, value] : members)
            object.getObjectReference().setValue (name, value);

        return object;
    }

    Variant arrayOf (std::initializer_list<Variant> elements)
    {
        Variant array (Variant::Type::Array);

        for (const auto& element : elements)
            array.getArrayReference().add (element);

        return array;
    }

    /** depth arrays, each the only element of the one around it. */
    Variant nestedArrays (int32 depth)
    {
        // The root counts as the first level, so the loop starts at 1: a depth of 1 gives [ ] and
        // a depth of 3 gives [ [ [ ] ] ]. The innermost array stays empty.
        Variant root (Variant::Type::Array);
        Variant* innermost = &root;

        for (int32 i = 1; i < depth; ++i)
        {
            innermost->getArrayReference().add (Variant (Variant::Type::Array));
            // The pointer is taken again after each add because the new element lives inside the
            // array just changed. It stays valid afterwards, since each array receives only this
            // one element.
            innermost = &innermost->getArrayReference()[0];
        }

        return root;
    }

    /** Arrays below the root, following the first element down. */
    int32 arrayDepthOf (const Variant& value)
    {
        // Counts levels the way nestedArrays builds them. For [ [ ] ] the root is stepped through,
        // depth becomes 1, and the empty inner array returns 2. A value that is not an array gives
        // 0.
        int32 depth = 0;

        for (const Variant* v = &value; v->isArray(); ++depth)
        {
            // An empty array has no first element to follow, and the loop's increment has not yet
            // run for it, hence the added 1.
            if (v->getArrayReference().isEmpty())
                return depth + 1;

            v = &v->getArrayReference()[0];
        }

        return depth;
    }

    // Keeps the outcome and the tree together, so a test can check the message first and then look
    // into the value.
    struct Parsed
    {
        Result result;
        Variant value;
    };

    Parsed parseText (const String& text)
    {
        // The value starts as null. A text refused at its root leaves the target untouched, so
        // such a failure shows null here too.
        Parsed parsed { Result::success(), Variant() };
        parsed.result = JSON::parse (text, parsed.value);
        return parsed;
    }

    /** The value a one-element array text holds. */
    Variant onlyElement (const std::string& text)
    {
        // Uses EXPECT and ADD_FAILURE because the ASSERT macros return without a value and do not
        // fit a function that returns a Variant. A bad text is recorded as a failure and the
        // caller goes on with null.
        const Parsed parsed = parseText (raw (text));
        EXPECT_TRUE (parsed.result.ok) << text << ": " << bytesOf (parsed.result.message);

        // The shape is checked before indexing: element 0 exists only if the parse gave an array
        // of exactly one element.
        if (! parsed.result.ok || ! parsed.value.isArray() || parsed.value.getArrayReference().size() != 1)
        {
            ADD_FAILURE() << text << " did not give one element";
            return Variant();
        }

        return parsed.value.getArrayReference()[0];
    }
}

//==============================================================================
TEST (JSON, WriterSeparatorsAndScalars)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();

    // Doubles are written with six decimals, but a zero of either sign becomes a plain 0. 1.0e-7
    // is not zero, so it rounds to 0.000000 instead. Empty containers keep both inner blanks,
    // which is why they show two spaces.
    const struct { Variant value; const char* text; } cases[] =
    {
        { objectOf ({ { "a", 1 }, { "b", "x" } }),                 R"({ "a" : 1, "b" : "x" })" },
        { Variant (Variant::Type::Object),                          "{  }" },
        { arrayOf ({ 1, 2 }),                                       "[ 1, 2 ]" },
        { Variant (Variant::Type::Array),                           "[  ]" },
        { objectOf ({ { "list", arrayOf ({ true, false, Variant() }) }, { "o", Variant (Variant::Type::Object) } }),
                                                                    R"({ "list" : [ true, false, null ], "o" : {  } })" },
        { 0.25,                                                     "0.250000" },
        { 0.0,                                                      "0" },
        { -0.0,                                                     "0" },
        { -2.5,                                                     "-2.500000" },
        { 1.0e-7,                                                   "0.000000" },
        { -7,                                                       "-7" },
        { std::numeric_limits<int32>::min(),                        "-2147483648" },
        // "%f" would print nan / inf, which the reader refuses.
        { arrayOf ({ nan, inf, -inf }),                             "[ null, null, null ]" },
        { Variant (Variant::Type::String),                          "null" },
        { Variant(),                                                "null" },
        { "a\\b\"c",                                                R"("a\\b\"c")" },
        { "\\u0041",                                                R"("\\u0041")" },
        // Control characters, line breaks and non-ASCII text are written as their own bytes.
        { "tab\there\nline \xC3\xA9 \x01",                          "\"tab\there\nline \xC3\xA9 \x01\"" },
        // Keys are written as they are stored: no escaping.
        { objectOf ({ { "k\\ey", 1 } }),                            R"({ "k\ey" : 1 })" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (bytesOf (JSON::toString (c.value)), c.text);

    // The container overloads take the bare member or element array and must give the same
    // brackets and spacing as toString does for a Variant.
    Array<NamedVariant> members;
    members.setValue ("n", 2);
    EXPECT_EQ (bytesOf (JSON::objectToString (members)), R"({ "n" : 2 })");

    Array<Variant> elements;
    elements.add ("s");
    EXPECT_EQ (bytesOf (JSON::arrayToString (elements)), R"([ "s" ])");

    // The input is two characters, a backslash and a quote; each gains a backslash in front,
    // giving four. A null String stays null instead of turning into an empty one.
    EXPECT_EQ (bytesOf (JSON::escape ("\\\"")), R"(\\\")");
    EXPECT_TRUE (JSON::escape (String()).isNull());
}

TEST (JSON, WriterLeavesOutMembersWithoutName)
{
    // An empty key would make the reader refuse the whole text; a null name has no text at all.
    Variant object (Variant::Type::Object);
    // The nameless members stand at the front and between the named ones, so a writer that counted
    // them for its separators would leave a comma before "a" or two commas between "a" and "b".
    object.getObjectReference().add (NamedVariant (String(), 1));
    object.getObjectReference().add (NamedVariant ("a", 2));
    object.getObjectReference().add (NamedVariant ("", 3));
    object.getObjectReference().add (NamedVariant ("b", 4));

    const String text = JSON::toString (object);
    EXPECT_EQ (bytesOf (text), R"({ "a" : 2, "b" : 4 })");
    EXPECT_TRUE (parseText (text).result.ok);
}

TEST (JSON, WriterKeepsMalformedTextFromBreakingTheStructure)
{
    // The output is normalised as a whole; were these bytes written raw, the cut-off C3 would
    // swallow its closing quote and F8 would end the output in the middle of the string.
    const Variant tree = objectOf ({ { raw ("k\xC3"), arrayOf ({ raw ("ab\xC3"), raw ("a\xF8" "b\"c"), raw ("x\xC0\x80y") }) } });

    const String text = JSON::toString (tree);
    // A cut-off C3 keeps only the payload bits of a two-byte lead, 0xC3 & 0x1F = 0x03, so it
    // becomes the byte 03. F8 and the overlong zero C0 80 each end their own string, which drops
    // the rest of that text but leaves the closing quote, the commas and the brackets in place.
    EXPECT_EQ (bytesOf (text), "{ \"k\x03\" : [ \"ab\x03\", \"a\", \"x\" ] }");

    const Parsed parsed = parseText (text);
    EXPECT_TRUE (parsed.result.ok) << bytesOf (parsed.result.message);
}

TEST (JSON, WriterWritesContainersBeyondTheDepthLimitAsNull)
{
    // Exactly at the limit, the writer keeps every level and the reader accepts every level, so
    // both sides must count the root in the same way.
    const Parsed fits = parseText (JSON::toString (nestedArrays (JSON::maxNestingDepth)));
    ASSERT_TRUE (fits.result.ok) << bytesOf (fits.result.message);
    EXPECT_EQ (arrayDepthOf (fits.value), JSON::maxNestingDepth);

    // The tree is 100 levels too deep. The first array past the limit is written as null, which
    // keeps the text itself within what the reader accepts.
    const String text = JSON::toString (nestedArrays (JSON::maxNestingDepth + 100));
    const Parsed parsed = parseText (text);
    ASSERT_TRUE (parsed.result.ok) << bytesOf (parsed.result.message);

    const Variant* innermost = &parsed.value;

    // The root is level 1, so after maxNestingDepth - 1 steps the pointer stands on the last array
    // that was written as an array. Its only element must be the null that replaced the level
    // below.
    for (int32 i = 1; i < JSON::maxNestingDepth; ++i)
        innermost = &innermost->getArrayReference()[0];

    ASSERT_TRUE (innermost->isArray());
    ASSERT_EQ (innermost->getArrayReference().size(), 1);
    EXPECT_TRUE (innermost->getArrayReference()[0].isNull());
}

//==============================================================================
TEST (JSON, ReaderFailureMessages)
{
    // Messages are compared in full, down to the full stop that the array form of the end-of-input
    // message has and the object form has not. Where the text ends matters: after { "a" : 1 the
    // reader wants a comma or a brace and reports a missing member declaration, while after a
    // comma it reports the end of input. In [ nul ] the cursor stays on the n, so the closing
    // bracket is not found.
    const struct { std::string text; const char* message; } cases[] =
    {
        { "x",                              "Not a valid JSON root." },
        { "\xEF\xBB\xBF{}",                 "Not a valid JSON root." },
        { "  \"a\"",                        "Not a valid JSON root." },
        { "{",                              "Unexpected end-of-input in object declaration" },
        { R"({ "a" : 1, )",                 "Unexpected end-of-input in object declaration" },
        { R"({ "abc)",                      "Expected terminating \" char." },
        { R"({ "a" 1 })",                   "Expected ':' char." },
        { R"({ "" : 1 })",                  "Expected object member declaration." },
        { R"({ 1 })",                       "Expected object member declaration." },
        { R"({ "a" : 1 "b" : 2 })",         "Expected object member declaration." },
        { R"({ "a" : 1)",                   "Expected object member declaration." },
        // The misspelt word gives true, but the cursor stays on the t.
        { R"({ "a" : tru })",               "Expected object member declaration." },
        { "[",                              "Unexpected end-of-input in object declaration." },
        { "[ 1, ",                          "Unexpected end-of-input in object declaration." },
        { "[ 1 2 ]",                        "Expected end of array character ']'." },
        { "[ 1",                            "Expected end of array character ']'." },
        { "[ nul ]",                        "Expected end of array character ']'." },
        { "[ .5 ]",                         "Unexpected value." },
        { "[ , 1 ]",                        "Unexpected value." },
        { R"({ "a" : })",                   "Unexpected value." },
        { R"([ "abc ])",                    "Expected end of string character '\"'." },
        { R"([ "a\/b" ])",                  "Invalid character escaping sequence." },
        { R"([ "a\nb" ])",                  "Invalid character escaping sequence." },
        { R"([ "\u12" ])",                  "Invalid unicode escaping sequence." },
        { R"([ "\uzzzz" ])",                "Invalid unicode escaping sequence." },
        { R"([ "\u" ])",                    "Invalid unicode escaping sequence." },
        { "[ 12abc ]",                      "Number format not valid: 12abc" },
        { R"({ "a" : 1e999 })",             "Number format not valid: 1e999" },
        { "[ 0x10 ]",                       "Number format not valid: 0x10" },
        { "[ -inf ]",                       "Number format not valid: -inf" },
        { "[ -nan ]",                       "Number format not valid: -nan" },
        { "[ 1e ]",                         "Number format not valid: 1e" },
        { "[ - ]",                          "Number format not valid: -" },
        { "[ +-1 ]",                        "Number format not valid: +-1" },
        { "[ 1.2.3 ]",                      "Number format not valid: 1.2.3" },
        { std::string (JSON::maxNestingDepth + 1, '['), "Maximum nesting depth exceeded." },
    };

    for (const auto& c : cases)
    {
        const Parsed parsed = parseText (raw (c.text));
        EXPECT_FALSE (parsed.result.ok) << c.text;
        // These failures all carry the code 0, so only the message tells them apart.
        EXPECT_EQ (parsed.result.code, 0) << c.text;
        EXPECT_EQ (bytesOf (parsed.result.message), c.message) << c.text;
    }
}

TEST (JSON, FailedRootLeavesValueUnchangedOtherFailuresNull)
{
    // The starting value 42 appears in neither text, so finding it afterwards proves that the
    // parse did not write to the target. The byte order mark makes the first text fail at its
    // root.
    Variant value (42);
    EXPECT_FALSE (JSON::parse (raw ("\xEF\xBB\xBF{ \"a\" : 1 }"), value).ok);
    ASSERT_TRUE (value.isInt());
    EXPECT_EQ (value.getInt(), 42);

    // Here the root brace is accepted and the failure comes later, at the missing closing brace.
    // By then the old 42 must be gone, and no half-built object may be left in its place.
    EXPECT_FALSE (JSON::parse ("{ \"a\" : 1", value).ok);
    EXPECT_TRUE (value.isNull());
}

TEST (JSON, TextHeldByTheTargetTreeIsReadWhole)
{
    // The text is a member name inside the very tree the parse replaces.
    Variant tree (Variant::Type::Object);
    // The key is a complete JSON text of its own, with three elements of different kinds.
    tree.getObjectReference().setValue (String ("[ 1, \"two\", [ 3 ] ]"), Variant (0));

    // The name belongs to the object that tree holds, and the parse replaces that object with an
    // array. Releasing the old content before the last character is read would take the text away
    // in mid-parse.
    ASSERT_TRUE (JSON::parse (tree.getObjectReference()[0].name, tree).ok);
    ASSERT_TRUE (tree.isArray());
    ASSERT_EQ (tree.getArrayReference().size(), 3);
    EXPECT_EQ (tree.getArrayReference()[1].getString(), String ("two"));
    // The nested 3 stands at the very end of the text, so it arrives only if the text was readable
    // to its last bracket.
    EXPECT_EQ (tree.getArrayReference()[2].getArrayReference()[0].getInt(), 3);
}

TEST (JSON, ReaderAcceptsLenientForms)
{
    // Each text, read and written again.
    const struct { std::string text; const char* written; } cases[] =
    {
        { "",                                           "null" },
        { " \t\r\n\v\f",                                "null" },
        { "\r\n  { \"a\" : 1 } trailing text",          R"({ "a" : 1 })" },
        { R"({"a":1,"b":[2,3]})",                       R"({ "a" : 1, "b" : [ 2, 3 ] })" },
        { R"({ "a" : 1, })",                            R"({ "a" : 1 })" },
        { "[ 1, 2, ]",                                  "[ 1, 2 ]" },
        { "{}",                                         "{  }" },
        { "[]",                                         "[  ]" },
        { "[true,false,null]",                          "[ true, false, null ]" },
        // Whatever stands between a key and its colon is passed over.
        { R"({ "a" 1, "b" : 2 })",                      R"({ "a" : 2 })" },
        // A repeated key replaces the value and keeps its first position.
        { R"({ "a" : 1, "b" : 2, "a" : 3 })",           R"({ "a" : 3, "b" : 2 })" },
        // Keys are raw bytes: backslashes stay, and the key ends at the first quote.
        { R"({ "a\\b" : 1 })",                          R"({ "a\\b" : 1 })" },
        { R"({ "a\" : 1 })",                            R"({ "a\" : 1 })" },
        { "{ \"\xE2\x80\x9C\" : \"\xC3\xA9\" }",        "{ \"\xE2\x80\x9C\" : \"\xC3\xA9\" }" },
        { "[ 1 ] ]",                                    "[ 1 ]" },
    };

    // In { "a" 1, "b" : 2 } the reader looks for a colon after the key "a" and finds the one
    // behind "b", so "a" receives 2 and no member "b" exists. In { "a\" : 1 } the backslash does
    // not protect the quote, so the key is the two bytes a and backslash.
    for (const auto& c : cases)
    {
        const Parsed parsed = parseText (raw (c.text));
        ASSERT_TRUE (parsed.result.ok) << c.text << ": " << bytesOf (parsed.result.message);
        EXPECT_EQ (bytesOf (parsed.result.message), "OK");
        // Writing the tree again checks structure, order and values in one comparison, whatever
        // spacing the input had.
        EXPECT_EQ (bytesOf (JSON::toString (parsed.value)), c.written) << c.text;
    }

    // A null String reads like an empty text: the parse succeeds and gives null.
    EXPECT_TRUE (parseText (String()).result.ok);
    EXPECT_TRUE (parseText (String()).value.isNull());
}

TEST (JSON, ReaderNumbers)
{
    // A token with a point or an exponent gives a double even when its value is whole, as 1. and
    // 1e3 do. Without either, the result is an int if it fits in 32 bits: 2147483647 is still an
    // int and 2147483648 is a double.
    const struct { const char* token; Variant::Type type; double value; } cases[] =
    {
        { "+5",                     Variant::Type::Int,    5.0 },
        { "-12",                    Variant::Type::Int,    -12.0 },
        { "007",                    Variant::Type::Int,    7.0 },
        { "-0",                     Variant::Type::Int,    0.0 },
        { "2147483647",             Variant::Type::Int,    2147483647.0 },
        { "-2147483648",            Variant::Type::Int,    -2147483648.0 },
        // Beyond 32 bits: a double, so no digits are lost.
        { "2147483648",             Variant::Type::Double, 2147483648.0 },
        { "-2147483649",            Variant::Type::Double, -2147483649.0 },
        { "123456789012345678901",  Variant::Type::Double, 123456789012345678901.0 },
        { "1e3",                    Variant::Type::Double, 1000.0 },
        { "1E3",                    Variant::Type::Double, 1000.0 },
        { "0.25",                   Variant::Type::Double, 0.25 },
        { "-1.5e-2",                Variant::Type::Double, -0.015 },
        { "1.",                     Variant::Type::Double, 1.0 },
        { "0",                      Variant::Type::Int,    0.0 },
        // Underflow reads as zero; only overflow is refused.
        { "1e-400",                 Variant::Type::Double, 0.0 },
    };

    for (const auto& c : cases)
    {
        // The same token is read with a blank, a closing bracket and a closing brace right behind
        // it, because each of them has to end the number.
        for (const char* form : { "[ %s ]", "[%s]", "{\"n\":%s}" })
        {
            char text[128];
            std::snprintf (text, sizeof (text), form, c.token);

            const Parsed parsed = parseText (text);
            ASSERT_TRUE (parsed.result.ok) << text << ": " << bytesOf (parsed.result.message);
            const Variant& number = parsed.value.isArray() ? parsed.value.getArrayReference()[0]
                                                           : parsed.value.getObjectReference().getValue ("n");

            ASSERT_EQ (number.getType(), c.type) << text;
            // The comparison is exact. A 32-bit int converts to double without loss, and -1.5e-2
            // has to give the very same double as the literal -0.015 in the table.
            EXPECT_EQ (number.isInt() ? (double) number.getInt() : number.getDouble(), c.value) << text;
        }
    }

    // The double zero is written 0 and so reads back as an int.
    EXPECT_TRUE (onlyElement (bytesOf (JSON::toString (arrayOf ({ 0.0 })))).isInt());
}

TEST (JSON, ReaderStrings)
{
    const struct { std::string literal; std::string bytes; } cases[] =
    {
        { R"("plain")",                 "plain" },
        { R"("a\\b\"c")",               "a\\b\"c" },
        { R"("\\u0041")",               "\\u0041" },
        { R"("\u0041\u0042")",          "AB" },
        { R"("\u00e9\u20AC")",          "\xC3\xA9\xE2\x82\xAC" },
        { R"("x\u0000y")",              "xy" },
        { R"("\u12345")",               "\xE1\x88\xB4" "5" },
        // Surrogates are encoded on their own; pairs are not joined.
        { R"("\uD83D\uDE00")",          "\xED\xA0\xBD\xED\xB8\x80" },
        // The four characters read like a C hexadecimal number: blanks, sign and 0x are allowed,
        // the digits end at the first other character, and a negative reading gives "?".
        { R"("\u 041")",                "A" },
        { R"("\u+041")",                "A" },
        { R"("\u0x41")",                "A" },
        { R"("\u41zz")",                "A" },
        { R"("\u-001")",                "?" },
        // A \u escape takes the backslash of an escaped pair as one of its four characters; the
        // other backslash is then an ordinary character.
        { R"("\u000\\x")",              "\\x" },
        // A lead byte announces how many bytes its character takes, so the quote after C3 belongs
        // to the character and does not end the string. Raw content is kept as it is.
        { "\"\xC3\"x\"",                "\xC3\"x" },
        { "\"\x01\t\n\"",               "\x01\t\n" },
    };

    for (const auto& c : cases)
    {
        // The brackets are needed because the reader accepts only an object or an array as the
        // root; a bare string would be refused.
        const Variant value = onlyElement ("[" + c.literal + "]");
        ASSERT_TRUE (value.isString()) << c.literal;
        EXPECT_EQ (bytesOf (value.getString()), c.bytes) << c.literal;
    }
}

TEST (JSON, ScansStopAtTheEndOfTextInsideACharacter)
{
    // Each text ends inside a multi-byte character (or right after a backslash) at a different
    // scan; run under AddressSanitizer, any step past the terminator is caught.
    const struct { std::string text; std::string message; } cases[] =
    {
        { " \xE2",                       "Not a valid JSON root." },
        { "{ \xF0",                      "Expected object member declaration." },
        { "{ \"\xE2",                    "Expected terminating \" char." },
        { "{ \"a\xFC\"",                 "Expected terminating \" char." },
        { "{ \"a\" \xF0",                "Expected ':' char." },
        { "{ \"a\" : 1 \xE2",            "Expected object member declaration." },
        { "{ \"a\" : \xC3",              "Unexpected value." },
        { "[ 1 \xE2",                    "Expected end of array character ']'." },
        { "[ \"\xF0",                    "Expected end of string character '\"'." },
        { "[ \"\xFC\"",                  "Expected end of string character '\"'." },
        { "[ \"\\",                      "Expected end of string character '\"'." },
        { "[ \"\\u\xE2",                 "Expected end of string character '\"'." },
        { "[ 1\xC3",                     "Number format not valid: 1\xC3" },
        { "[ t",                         "Expected end of array character ']'." },
        { "[ tr",                        "Expected end of array character ']'." },
        { "[ fals",                      "Expected end of array character ']'." },
        { "[ n",                         "Expected end of array character ']'." },
    };

    // FC announces a six-byte character, so the quote behind it is taken as part of that character
    // and the string or key counts as unclosed. In the case 1 followed by C3, the stray byte
    // belongs to the number token and appears in the message. Words cut short, such as t or fals,
    // leave the cursor at their start, where a closing bracket was expected.
    for (const auto& c : cases)
    {
        const Parsed parsed = parseText (raw (c.text));
        EXPECT_FALSE (parsed.result.ok) << c.text;
        EXPECT_EQ (bytesOf (parsed.result.message), c.message) << c.text;
    }
}

TEST (JSON, HostileNestingIsRefused)
{
    // As many closing as opening brackets, so that the deepest permitted nest is also a complete
    // text.
    const std::string exact = std::string (JSON::maxNestingDepth, '[') + std::string (JSON::maxNestingDepth, ']');
    const Parsed fits = parseText (raw (exact));
    ASSERT_TRUE (fits.result.ok) << bytesOf (fits.result.message);
    EXPECT_EQ (arrayDepthOf (fits.value), JSON::maxNestingDepth);

    // Neither this text nor the mixed one is ever closed. The limit has to stop the reader long
    // before it reaches the end, otherwise a different message would come back.
    std::string objects;

    for (int32 i = 0; i < 100000; ++i)
        objects += "{\"a\":";

    std::string mixed;

    // Each repeat opens an array and an object, so 50000 repeats reach the same 100000 levels as
    // the other two texts.
    for (int32 i = 0; i < 50000; ++i)
        mixed += "[{\"a\":";

    // The expected message holds only while maxNestingDepth is below 100000. A reader that called
    // itself for each level without a limit could run out of stack on these texts.
    for (const std::string& text : { std::string (100000, '['), objects, mixed })
    {
        const Parsed parsed = parseText (raw (text));
        EXPECT_FALSE (parsed.result.ok);
        EXPECT_EQ (parsed.result.code, 0);
        EXPECT_EQ (bytesOf (parsed.result.message), "Maximum nesting depth exceeded.");
    }
}

// A finished element is handed to its parent, never copied into it: the work of a parse grows with
// the size of the text, not with size x depth. Counted in allocations: doubling the depth of a
// nest of arrays (or objects) that each hold a few numbers doubles them, where copying up every
// level would make them four times as many.
TEST (JSON, NestedTextCostsWhatFlatTextCosts)
{
    // A depth of 2 gives [1,2,[1,2,3]] for arrays and {"a":1,"b":2,"c":{"a":1,"b":2,"c":3}} for
    // objects. Each level adds the same amount of text, so the text length grows in step with the
    // depth.
    auto nested = [] (int32 depth, bool objects)
    {
        std::string text;

        for (int32 i = 0; i < depth; ++i)
            text += objects ? "{\"a\":1,\"b\":2,\"c\":" : "[1,2,";

        text += "3";

        for (int32 i = 0; i < depth; ++i)
            text += objects ? "}" : "]";

        return text;
    };

    for (const bool objects : { false, true })
    {
        int64 allocations[2] {};

        // Measures depth 200 first and 400 second. Both must stay within maxNestingDepth, or the
        // parse would fail instead of being measured.
        for (int32 i = 0; i < 2; ++i)
        {
            // The text and the target exist before counting starts, so building them does not add
            // to the figures.
            const String text (nested (200 * (i + 1), objects).c_str());
            Variant value;
            Testing::ScopedAllocationCheck check;
            const Result result = JSON::parse (text, value);
            // Counting ends before the assertion, so that whatever gtest allocates is left out.
            check.stop();
            ASSERT_TRUE (result.ok) << bytesOf (result.message);
            allocations[i] = check.allocations();
        }

        // Growth with the text size gives a ratio near 2 and copying at every level one near 4.
        // The bound of 2.5 leaves room for container growth steps and still tells the two apart.
        EXPECT_LT (double (allocations[1]), 2.5 * double (allocations[0]))
            << (objects ? "objects: " : "arrays: ") << allocations[0] << " then " << allocations[1];
    }
}

//==============================================================================
TEST (JSON, WrittenTreeReadsBackUnchanged)
{
    // The doubles are chosen to survive six decimals exactly. The name contains a backslash
    // followed by u0041 as plain text, which must come back as those six characters and not as the
    // letter A.
    const Variant tree = objectOf ({
        { "Name", "Lead \"Crunch\" \\ 2 \\u0041 \xC3\xA9" },
        { "Version", 1500 },
        { "Gain", 0.25 },
        { "Negative", -3.5 },
        { "Flags", arrayOf ({ true, false, Variant() }) },
        { "Nested", objectOf ({ { "Empty", Variant (Variant::Type::Array) }, { "k\\ey", -1 } }) },
    });

    const String text = JSON::toString (tree);
    const Parsed parsed = parseText (text);
    ASSERT_TRUE (parsed.result.ok) << bytesOf (parsed.result.message);

    const auto& members = parsed.value.getObjectReference();
    ASSERT_EQ (members.size(), 6);
    EXPECT_EQ (bytesOf (members.getValue ("Name").getString()), "Lead \"Crunch\" \\ 2 \\u0041 \xC3\xA9");
    EXPECT_EQ (members.getValue ("Version").getInt(), 1500);
    EXPECT_EQ (members.getValue ("Gain").getDouble(), 0.25);
    EXPECT_EQ (members.getValue ("Negative").getDouble(), -3.5);
    // The key holds a single backslash. Neither side escapes keys, so it has to be found again
    // under the same four bytes.
    EXPECT_EQ (members.getValue ("Nested").getObjectReference().getValue ("k\\ey").getInt(), -1);
    EXPECT_EQ (bytesOf (JSON::toString (parsed.value)), bytesOf (text));
}

TEST (JSON, RandomTreesReadBack)
{
    // Any tree the writer writes must read back: raw and malformed text bytes, non-finite and
    // extreme numbers, names the writer has to leave out. After one round trip the text is
    // stable (the first round settles -0.000000 into 0 and merges names that normalise alike).
    std::mt19937 random (20240611);
    // Gives 0 to n - 1, so n must be positive. The generator has a fixed seed, which lets a
    // failing tree be built again by running the same binary.
    auto below = [&random] (int32 n) { return (int32) (random() % (uint32) n); };

    auto randomBytes = [&] (bool forKey)
    {
        std::string bytes;
        // The length runs from 0 to 7. Zero is wanted too: it gives empty strings, and for a key
        // an empty name that the writer leaves out.
        const int32 length = below (8);

        for (int32 i = 0; i < length; ++i)
        {
            char c;

            switch (below (4))
            {
                // The literal has twelve characters, and below (13) can also pick its terminator,
                // so zero bytes occur inside the text as well.
                case 0:  c = "\"\\u{}[]:, \t\n"[below (13)]; break;
                // Covers 80 to FF, which includes stray continuation bytes, cut-off leads and
                // bytes such as F8 that start no valid character. The default case covers
                // printable ASCII, 20 to 7E.
                case 1:  c = (char) (0x80 + below (0x80)); break;
                default: c = (char) (0x20 + below (0x5F)); break;
            }

            // A key has no way to hold a quote in this dialect (keys have no escapes).
            if (! (forKey && c == '"'))
                bytes += c;
        }

        return raw (bytes);
    };

    // Nine entries; the below (9) that picks from them has to change along with this list. The
    // largest double takes over 300 digits when written with decimals, which tests the length of
    // number the writer and reader can handle.
    const double specials[] = { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                                -std::numeric_limits<double>::infinity(), -0.0, 1.0e-9, -1.0e-9, 1.0e300,
                                std::numeric_limits<double>::max(), std::numeric_limits<double>::denorm_min() };

    // A std::function rather than auto, because the lambda calls itself by name.
    std::function<Variant (int32)> randomValue = [&] (int32 depth) -> Variant
    {
        // Beyond depth 4 only cases 0 to 5 remain, which are plain values, so the recursion ends.
        // Containers hold at most four entries and occur at depths 0 to 4, which bounds the
        // deepest level at 4^5 = 1024 values.
        switch (below (depth > 4 ? 6 : 8))
        {
            case 0:  return Variant();
            case 1:  return Variant (below (2) == 0);
            case 2:  return Variant ((int) random());
            // One in three is a special value. The others scale a signed 32-bit number by a power
            // of two from -40 to 39, giving both tiny fractions and numbers far beyond the int
            // range.
            case 3:  return below (3) == 0 ? Variant (specials[below (9)])
                                           : Variant (std::ldexp ((double) (int32) random(), below (80) - 40));
            case 4:  return below (8) == 0 ? Variant (Variant::Type::String) : Variant (randomBytes (false));
            case 5:  return Variant (randomBytes (false));
            case 6:
            {
                Variant object (Variant::Type::Object);
                const int32 count = below (5);

                // Uses add, so repeated names stay in the tree and reach the writer. The order in
                // which the two arguments are evaluated is not fixed by C++, so another compiler
                // may build different trees from the same seed.
                for (int32 i = 0; i < count; ++i)
                    object.getObjectReference().add (NamedVariant (below (10) == 0 ? String() : randomBytes (true), randomValue (depth + 1)));

                return object;
            }
            default:
            {
                Variant array (Variant::Type::Array);
                const int32 count = below (5);

                for (int32 i = 0; i < count; ++i)
                    array.getArrayReference().add (randomValue (depth + 1));

                return array;
            }
        }
    };

    for (int32 trial = 0; trial < 2000; ++trial)
    {
        Variant root = randomValue (0);

        // The reader refuses a plain value at the root, so such a value is wrapped in an array of
        // one element.
        if (! root.isObject() && ! root.isArray())
            root = arrayOf ({ root });

        const String first = JSON::toString (root);
        const Parsed once = parseText (first);
        ASSERT_TRUE (once.result.ok) << bytesOf (first) << ": " << bytesOf (once.result.message);

        // The first text is not compared with the second, because they may rightly differ: 1.0e-9
        // is written as 0.000000, reads back as a double zero and is then written as 0. From the
        // second text on, nothing may change any more.
        const String second = JSON::toString (once.value);
        const Parsed twice = parseText (second);
        ASSERT_TRUE (twice.result.ok) << bytesOf (second) << ": " << bytesOf (twice.result.message);
        EXPECT_EQ (bytesOf (JSON::toString (twice.value)), bytesOf (second));
    }
}

TEST (JSON, NumbersIgnoreACommaLocale)
{
    const Vantor::Testing::ScopedCommaLocale locale;
    // The macro expands to FAIL or GTEST_SKIP, which return from the function they stand in. It
    // therefore has to stay in the test body, after the locale object it asks.
    REQUIRE_COMMA_LOCALE (locale);

    // Number formatting that followed the locale would write 0,250000, which the reader would take
    // for two elements.
    EXPECT_EQ (bytesOf (JSON::toString (arrayOf ({ 0.25, -1.5, 1000000.125 }))), "[ 0.250000, -1.500000, 1000000.125000 ]");

    const Parsed parsed = parseText ("[ 0.5, 1e3, 2.5E-1, 7 ]");
    ASSERT_TRUE (parsed.result.ok);
    const auto& elements = parsed.value.getArrayReference();
    EXPECT_EQ (elements[0].getDouble(), 0.5);
    EXPECT_EQ (elements[1].getDouble(), 1000.0);
    EXPECT_EQ (elements[2].getDouble(), 0.25);
    EXPECT_EQ (elements[3].getInt(), 7);

    // The comma separates elements whatever the locale says, so this is an array of 0 and 5.
    const Parsed comma = parseText ("[ 0,5 ]");
    ASSERT_TRUE (comma.result.ok);
    EXPECT_EQ (comma.value.getArrayReference().size(), 2);
}

TEST (JSON, ThreadsWriteAndParseAtOnce)
{
    const Variant tree = objectOf ({ { "a", arrayOf ({ 1, 2.5, "x\\\"y" }) }, { "b", objectOf ({ { "c", true } }) } });
    // Computed on one thread before the others start, so each of the 4 x 500 round trips is
    // compared with a result that had no concurrency.
    const std::string expected = bytesOf (JSON::toString (tree));
    // The threads only count mismatches, and the single assertion runs on the main thread after
    // they have ended.
    std::atomic<int> mismatches { 0 };

    std::vector<std::thread> threads;

    // The lambda captures by reference: tree and expected are only read, mismatches is atomic, and
    // all of them outlive the threads because of the joins below. The value and text of each round
    // are local to it.
    for (int32 t = 0; t < 4; ++t)
        threads.emplace_back ([&]
        {
            for (int32 i = 0; i < 500; ++i)
            {
                Variant value;
                const String text = JSON::toString (tree);

                if (! JSON::parse (text, value).ok || bytesOf (JSON::toString (value)) != expected)
                    ++mismatches;
            }
        });

    // Destroying a std::thread that was not joined ends the program, and the counter is final only
    // once all four have finished.
    for (auto& thread : threads)
        thread.join();

    EXPECT_EQ (mismatches.load(), 0);
}
