#pragma once

#include "framework/core/Result.h"
#include "framework/core/String.h"
#include "framework/core/Types.h"
#include "framework/core/Variant.h"

namespace Vantor::JSON
{
    /** The framework's JSON dialect: the one-line text of banks, plug-in state, copied presets and
        archive configurations, and the Variant trees it stands for.

        Writer: "{ ", members as "\"name\" : value" joined by ", ", " }"; arrays likewise with "[ "
        and " ]"; ints with "%i"; doubles with "%f" (six decimals, "." whatever the locale) and zero
        as 0; true, false, null; strings quoted with backslash and quote escaped and every other
        byte written as it is. No line breaks.

        Reader: accepts trailing commas, text after the root and stray text between a key and its
        colon; keys are raw bytes without escapes. Every failure has ok false, code 0 and a fixed
        message; the value is then unusable.

        Everything the writer writes, the reader reads back. No state is kept between calls: any
        number of threads may write and parse different trees and texts at once. */

    /** Objects and arrays nested deeper than this are refused by the reader ("Maximum nesting
        depth exceeded.") and written as null by the writer, so that a hostile or corrupt file
        cannot exhaust the stack. The system's own trees are a handful of levels deep. */
    constexpr int32 maxNestingDepth = 512;

    /** The tree as one line of text. */
    String toString (const Variant& value);

    /** Fills value from the text. Empty or blank text gives null and ok. A text whose first
        non-blank character is neither "{" nor "[" fails with "Not a valid JSON root." and leaves
        value as it was; any other failure leaves value null or partly filled. Text after the root
        is not looked at. A null text counts as empty. */
    Result parse (const String& text, Variant& value);

    /** The interface of objects that turn themselves into and out of a Variant. */
    class Convertible
    {
    public:
        /** A value describing the object. */
        virtual Variant toVariant() const = 0;

        /** Replaces the object's contents from the value. */
        virtual Result fromVariant (const Variant& value) = 0;

        virtual ~Convertible() = default;
    };

    //==============================================================================
    // The steps of the reader and writer. parse and toString are the entry points; these are for
    // code that reads or writes one construct on its own.

    /** The reader's position in zero-terminated UTF-8 text. It moves by whole characters (the
        lead-byte walk), so a byte inside a multi-byte character is never taken for a quote,
        bracket or separator, and it never moves past the terminating zero. */
    struct Cursor
    {
        const char* position = nullptr;

        /** Objects and arrays open around the position. */
        int32 depth = 0;
    };

    /** The members of an object, the cursor just past its "{"; the cursor ends past the "}". */
    Result parseObject (Cursor& cursor, Variant& value);

    /** The elements of an array, the cursor just past its "["; the cursor ends past the "]". */
    Result parseArray (Cursor& cursor, Variant& value);

    /** Any value, after blanks. */
    Result parseValue (Cursor& cursor, Variant& value);

    /** A string value, the cursor just past its opening quote. Escapes: \" \\ and \u with four
        hexadecimal digits. */
    Result parseString (Cursor& cursor, Variant& value);

    /** A number, the cursor on its sign or first digit. */
    Result parseNumber (Cursor& cursor, Variant& value);

    /** Every backslash doubled, then every quote preceded by a backslash. */
    String escape (const String& text);

    /** "{ " members " }" and "[ " elements " ]" as toString writes them. */
    String objectToString (const Array<NamedVariant>& members);
    String arrayToString (const Array<Variant>& elements);
}
