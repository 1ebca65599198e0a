/*
 * Checks how StringBuilder grows and stores bytes, then how StringTokenizer splits text. The
 * builder tests append text and look at allocated size, length and the terminating zero, or turn
 * the buffer into a String and compare that. The tokenizer test runs a table of cases through a
 * helper that drains a tokenizer into a vector.
 */
#include "framework/core/StringBuilder.h"
#include "framework/core/StringTokenizer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Vantor;

TEST (StringBuilder, GrowsThroughOddSizesAndStaysTerminated)
{
    StringBuilder builder;
    EXPECT_EQ (builder.getAllocatedSize(), 128);

    const std::string first (200, 'a'), second (254, 'b');
    builder.append (first.c_str());
    // Growth goes from n to 2n - 1: 128 becomes 255, enough for 200 bytes, and later 255 becomes
    // 509, enough for 454.
    EXPECT_EQ (builder.getAllocatedSize(), 255);
    EXPECT_EQ (builder.getBytes()[200], 0);

    builder.append (second.c_str());
    EXPECT_EQ (builder.getAllocatedSize(), 509);
    EXPECT_EQ (builder.getLength(), 454);
    EXPECT_EQ (builder.getBytes()[454], 0);

    builder.append ("").append (String (""));
    EXPECT_EQ (builder.getAllocatedSize(), 509);
    EXPECT_EQ (builder.getLength(), 454);

    EXPECT_EQ (builder.toString().toByteString(), first + second);
}

TEST (StringBuilder, OneLargeAppendSkipsSizes)
{
    StringBuilder builder;
    builder.append (std::string (1500, 'x').c_str());
    // The same rule applied repeatedly gives 128, 255, 509, 1017 and 2033, the first size that
    // holds 1500 bytes.
    EXPECT_EQ (builder.getAllocatedSize(), 2033);
}

TEST (StringBuilder, AppendsFromAByteOffset)
{
    StringBuilder builder;
    // Offset 2 skips "xx"; for "ab" it equals the length, so nothing is added.
    builder.append (String ("{ ")).append (String ("xxvalue"), 2).append ("ab", 2);
    EXPECT_EQ (builder.toString(), String ("{ value"));
}

TEST (StringBuilder, NormalisesStrayBytes)
{
    StringBuilder builder;
    // The literal is split because B is a hex digit and would otherwise be read as part of the
    // escape.
    builder.append ("A\x93" "B");
    const String text = builder.toString();
    EXPECT_EQ (text.length(), 3);
    EXPECT_EQ (text.toByteString(), std::string ("A\xc2\x93" "B"));
}

namespace
{
    std::vector<std::string> tokens (const String& text, char separator, bool returnSeparators)
    {
        std::vector<std::string> result;
        StringTokenizer tokenizer (text, separator, returnSeparators);

        while (tokenizer.hasMoreTokens())
            result.push_back (tokenizer.nextToken().toByteString());

        return result;
    }
}

TEST (StringTokenizer, SplitsAtTheSeparator)
{
    using Tokens = std::vector<std::string>;

    // Empty tokens are dropped, so "..1..5.." gives two, while returned separators come one at a
    // time, even when adjacent.
    struct Case { const char* text; char separator; bool returnSeparators; Tokens expected; };
    const Case cases[] = {
        { "1.5.0", '.', false, { "1", "5", "0" } },
        { "..1..5..", '.', false, { "1", "5" } },
        { "....", '.', false, {} },
        { "", '.', false, {} },
        { "1500", '.', false, { "1500" } },
        { "a,,b", ',', true, { "a", ",", ",", "b" } },
        { ",a", ',', true, { ",", "a" } },
        { "a,", ',', true, { "a", "," } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (tokens (c.text, c.separator, c.returnSeparators), c.expected) << c.text;

    EXPECT_TRUE (tokens (String(), '.', false).empty());
    EXPECT_TRUE (tokens (String(), '.', true).empty());
}
