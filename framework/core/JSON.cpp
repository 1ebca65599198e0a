#include "framework/core/JSON.h"

#include "framework/core/CharPointer.h"
#include "framework/core/NumberText.h"
#include "framework/core/StringBuilder.h"

#include <cmath>
#include <limits>
#include <string>
#include <utility>

namespace Vantor::JSON
{
    namespace
    {
        //==============================================================================
        // Reader

        bool isBlank (char c) noexcept
        {
            return c == ' ' || (c >= 0x09 && c <= 0x0D);
        }

        bool isDigit (char c) noexcept
        {
            return c >= '0' && c <= '9';
        }

        int32 hexDigitValue (char c) noexcept
        {
            if (c >= '0' && c <= '9') return c - '0';
            if (c >= 'a' && c <= 'f') return c - 'a' + 10;
            if (c >= 'A' && c <= 'F') return c - 'A' + 10;
            return -1;
        }

        bool atEnd (const Cursor& cursor) noexcept
        {
            return *cursor.position == 0;
        }

        void skipBlanks (Cursor& cursor) noexcept
        {
            while (isBlank (*cursor.position))
                ++cursor.position;
        }

        /** Steps over one whole character; stays on the terminator. */
        void advance (Cursor& cursor) noexcept
        {
            if (*cursor.position != 0)
                cursor.position = Utf8::nextCharacter (cursor.position);
        }

        Result fail (Variant& value, const char* message)
        {
            value = Variant::null;
            return Result (false, String (message), 0);
        }

        /** Counts one more open object or array for as long as it is being read. */
        class NestingScope
        {
        public:
            explicit NestingScope (Cursor& c) noexcept : cursor (c) { ++cursor.depth; }
            ~NestingScope() { --cursor.depth; }

            NestingScope (const NestingScope&) = delete;
            NestingScope& operator= (const NestingScope&) = delete;

            bool tooDeep() const noexcept { return cursor.depth > maxNestingDepth; }

        private:
            Cursor& cursor;
        };

        /** Reads [p, end) as a hexadecimal number the way the C library's strtol does with base
            16: optional blanks, sign and "0x" prefix, then hexadecimal digits up to the first
            other character. False when no digit is read at all. */
        bool readHexadecimal (const char* p, const char* end, int64& result) noexcept
        {
            while (p < end && isBlank (*p))
                ++p;

            const bool negative = p < end && *p == '-';

            if (p < end && (*p == '-' || *p == '+'))
                ++p;

            // "0x" counts as a prefix only when a digit follows; otherwise the 0 is the number.
            if (end - p >= 3 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && hexDigitValue (p[2]) >= 0)
                p += 2;

            int64 magnitude = 0;
            bool anyDigit = false;

            for (; p < end && hexDigitValue (*p) >= 0; ++p)
            {
                magnitude = magnitude * 16 + hexDigitValue (*p);
                anyDigit = true;
            }

            result = negative ? -magnitude : magnitude;
            return anyDigit;
        }

        /** Decodes the content of a string value that holds escapes, walking it by characters as
            the scan did. False for a \u escape without four characters or without digits. */
        bool decodeEscapes (const char* p, const char* const end, std::string& decoded)
        {
            decoded.reserve ((size_t) (end - p));

            while (p < end)
            {
                const char escaped = p + 1 < end && *p == '\\' ? p[1] : 0;

                if (escaped == '"' || escaped == '\\')
                {
                    decoded += escaped;
                    p += 2;
                    continue;
                }

                // Any other character is copied as it stands; so is a backslash left over when a
                // \u escape took the backslash before it as one of its four characters.
                if (escaped != 'u')
                {
                    const char* const next = Utf8::nextCharacter (p);
                    decoded.append (p, (size_t) ((next < end ? next : end) - p));
                    p = next;
                    continue;
                }

                p += 2;

                const char* const digits = p;

                for (int32 i = 0; i < 4; ++i)
                {
                    if (p >= end)
                        return false;

                    p = Utf8::nextCharacter (p);
                }

                if (p > end)
                    return false;

                int64 codePoint = 0;

                if (! readHexadecimal (digits, p, codePoint))
                    return false;

                if (codePoint < 0 || codePoint > 0x10FFFF)
                {
                    decoded += '?';
                }
                else if (codePoint != 0)
                {
                    // Surrogates are written on their own, as three bytes: pairs are not joined.
                    char bytes[4];
                    decoded.append (bytes, (size_t) Utf8::encode ((uint32) codePoint, bytes));
                }
            }

            return true;
        }

        //==============================================================================
        // Writer

        void appendValue (StringBuilder& out, const Variant& value, int32 depth);

        /** Text as well-formed UTF-8. The bytes of a String are not always well formed (the reader
            keeps string values and keys as raw bytes), and the writer's output as a whole is
            normalised; normalising each text on its own first keeps a malformed sequence from
            swallowing the closing quote or from ending the whole output early. */
        String wellFormed (const String& text)
        {
            return String (text.toUTF8());
        }

        void appendMembers (StringBuilder& out, const Array<NamedVariant>& members, int32 depth)
        {
            out.append ("{ ");
            bool first = true;

            for (int32 i = 0; i < members.size(); ++i)
            {
                const NamedVariant& member = members[i];
                const String name = wellFormed (member.name);

                // The text has no way to say an empty name (the reader refuses "" as a key), and
                // one such member would make the whole file unreadable.
                if (name.isNullOrEmpty())
                    continue;

                if (! first)
                    out.append (", ");

                first = false;

                // Names are written as they are: keys have no escapes in this dialect (so a name
                // holding a quote cannot be written faithfully; the system's names hold none).
                out.append ("\"").append (name).append ("\" : ");
                appendValue (out, member.value, depth);
            }

            out.append (" }");
        }

        void appendElements (StringBuilder& out, const Array<Variant>& elements, int32 depth)
        {
            out.append ("[ ");

            for (int32 i = 0; i < elements.size(); ++i)
            {
                if (i > 0)
                    out.append (", ");

                appendValue (out, elements[i], depth);
            }

            out.append (" ]");
        }

        /** depth: objects and arrays open around value. */
        void appendValue (StringBuilder& out, const Variant& value, int32 depth)
        {
            switch (value.getType())
            {
                case Variant::Type::Bool:
                    out.append (value.getBool() ? "true" : "false");
                    return;

                case Variant::Type::Int:
                    out.append (String (value.getInt(), "%i"));
                    return;

                case Variant::Type::Double:
                    // "%f" would print nan or inf, which is no number to the reader.
                    if (std::isfinite (value.getDouble()))
                        out.append (String (value.getDouble(), "%f"));
                    else
                        out.append ("null");
                    return;

                case Variant::Type::String:
                {
                    const String text = value.getString();

                    if (text.isNull())
                        out.append ("null");
                    else
                        out.append ("\"").append (escape (wellFormed (text))).append ("\"");

                    return;
                }

                case Variant::Type::Object:
                    if (depth < maxNestingDepth)
                        appendMembers (out, value.getObjectReference(), depth + 1);
                    else
                        out.append ("null");
                    return;

                case Variant::Type::Array:
                    if (depth < maxNestingDepth)
                        appendElements (out, value.getArrayReference(), depth + 1);
                    else
                        out.append ("null");
                    return;

                case Variant::Type::Null:
                    break;
            }

            out.append ("null");
        }
    }

    //==============================================================================
    Result parse (const String& text, Variant& value)
    {
        // A reference of our own to the bytes: text may live inside the tree that filling value
        // destroys.
        const String source (text);
        static const char emptyText[] = "";
        Cursor cursor { source.isNull() ? emptyText : source.toUTF8(), 0 };

        skipBlanks (cursor);

        if (atEnd (cursor))
        {
            value = Variant::null;
            return Result::success();
        }

        const char first = *cursor.position;

        if (first == '{' || first == '[')
        {
            ++cursor.position;
            return first == '{' ? parseObject (cursor, value) : parseArray (cursor, value);
        }

        // A byte-order mark lands here too: the files this reads are written without one.
        return Result (false, String ("Not a valid JSON root."), 0);
    }

    Result parseObject (Cursor& cursor, Variant& value)
    {
        const NestingScope nesting (cursor);

        if (nesting.tooDeep())
            return fail (value, "Maximum nesting depth exceeded.");

        value = Variant (Variant::Type::Object);

        for (;;)
        {
            skipBlanks (cursor);

            if (atEnd (cursor))
                return fail (value, "Unexpected end-of-input in object declaration");

            const char c = *cursor.position;

            if (c == '}')
            {
                ++cursor.position;
                return Result::success();
            }

            if (c != '"')
                return fail (value, "Expected object member declaration.");

            // Keys are raw bytes up to the next quote: a backslash has no meaning here.
            const char* const keyStart = ++cursor.position;

            while (! atEnd (cursor) && *cursor.position != '"')
                advance (cursor);

            if (atEnd (cursor))
                return fail (value, "Expected terminating \" char.");

            const String key (keyStart, 0, cursor.position - keyStart);
            ++cursor.position;

            if (key.isEmpty())
                return fail (value, "Expected object member declaration.");

            // Whatever stands between the key and the colon is passed over.
            skipBlanks (cursor);

            while (! atEnd (cursor) && *cursor.position != ':')
                advance (cursor);

            if (atEnd (cursor))
                return fail (value, "Expected ':' char.");

            ++cursor.position;

            Variant member;
            const Result memberResult = parseValue (cursor, member);

            if (! memberResult.ok)
                return memberResult;

            // Moved, not copied: a copy per level would make parse time grow with size x depth.
            value.getObjectReference().setValue (key, std::move (member));

            skipBlanks (cursor);
            const char separator = *cursor.position;
            advance (cursor);

            if (separator == '}')
                return Result::success();

            if (separator != ',')
                return fail (value, "Expected object member declaration.");
        }
    }

    Result parseArray (Cursor& cursor, Variant& value)
    {
        const NestingScope nesting (cursor);

        if (nesting.tooDeep())
            return fail (value, "Maximum nesting depth exceeded.");

        value = Variant (Variant::Type::Array);

        for (;;)
        {
            skipBlanks (cursor);

            if (atEnd (cursor))
                return fail (value, "Unexpected end-of-input in object declaration.");

            if (*cursor.position == ']')
            {
                ++cursor.position;
                return Result::success();
            }

            Variant element;
            const Result elementResult = parseValue (cursor, element);

            if (! elementResult.ok)
                return elementResult;

            Array<Variant>& elements = value.getArrayReference();
            elements.add (Variant());
            elements[elements.size() - 1] = std::move (element);

            skipBlanks (cursor);
            const char separator = *cursor.position;
            advance (cursor);

            if (separator == ']')
                return Result::success();

            if (separator != ',')
                return fail (value, "Expected end of array character ']'.");
        }
    }

    Result parseValue (Cursor& cursor, Variant& value)
    {
        skipBlanks (cursor);
        const char* const p = cursor.position;

        switch (*p)
        {
            case '"':
                ++cursor.position;
                return parseString (cursor, value);

            case '[':
                ++cursor.position;
                return parseArray (cursor, value);

            case '{':
                ++cursor.position;
                return parseObject (cursor, value);

            // A misspelt word still gives its value, but the cursor stays on its first letter so
            // that the enclosing object or array fails on it. The && chains stop at the
            // terminator, so nothing past the end is read.
            case 't':
                value = true;
                if (p[1] == 'r' && p[2] == 'u' && p[3] == 'e')
                    cursor.position += 4;
                return Result::success();

            case 'f':
                value = false;
                if (p[1] == 'a' && p[2] == 'l' && p[3] == 's' && p[4] == 'e')
                    cursor.position += 5;
                return Result::success();

            case 'n':
                value = Variant::null;
                if (p[1] == 'u' && p[2] == 'l' && p[3] == 'l')
                    cursor.position += 4;
                return Result::success();

            default:
                if (*p == '+' || *p == '-' || isDigit (*p))
                    return parseNumber (cursor, value);

                return fail (value, "Unexpected value.");
        }
    }

    Result parseString (Cursor& cursor, Variant& value)
    {
        const char* const start = cursor.position;
        bool hasEscapes = false;

        for (;;)
        {
            const char c = *cursor.position;

            // A backslash as the last byte of the text also ends up here.
            if (c == 0)
                return fail (value, "Expected end of string character '\"'.");

            if (c == '"')
                break;

            if (c == '\\')
            {
                const char escaped = cursor.position[1];

                if (escaped == 0)
                {
                    ++cursor.position;
                    continue;
                }

                if (escaped != '"' && escaped != '\\' && escaped != 'u')
                    return fail (value, "Invalid character escaping sequence.");

                hasEscapes = true;
                cursor.position += 2;
                continue;
            }

            advance (cursor);
        }

        const char* const end = cursor.position;
        ++cursor.position;

        if (! hasEscapes)
        {
            value = String (start, 0, end - start);
            return Result::success();
        }

        std::string decoded;

        if (! decodeEscapes (start, end, decoded))
            return fail (value, "Invalid unicode escaping sequence.");

        value = String (decoded.c_str(), 0, (int64) decoded.size());
        return Result::success();
    }

    // A token is valid when all of it reads as one decimal number: optional sign, digits with an
    // optional fraction, optional exponent, and a finite value (one that underflows reads as
    // zero or a denormal; one that overflows is refused). Hexadecimal, infinity and nan forms are
    // not numbers. A token with ".", "e" or "E" becomes a double; any other becomes an int when
    // it fits in 32 bits and a double otherwise, so that no digits are lost.
    Result parseNumber (Cursor& cursor, Variant& value)
    {
        const char* const start = cursor.position;
        const char* tokenEnd = start + 1;

        while (*tokenEnd != 0 && ! isBlank (*tokenEnd) && *tokenEnd != ',' && *tokenEnd != '}' && *tokenEnd != ']')
            ++tokenEnd;

        // The number grammar holds none of the bytes that end a token, so the read stops inside it.
        const char* readEnd = start;
        const double real = NumberText::parseDouble (start, &readEnd);

        if (readEnd != tokenEnd || ! std::isfinite (real))
        {
            value = Variant::null;
            return Result (false, String ("Number format not valid: ") + String (start, 0, tokenEnd - start), 0);
        }

        bool isReal = false;

        for (const char* p = start; p < tokenEnd; ++p)
            isReal = isReal || *p == '.' || *p == 'e' || *p == 'E';

        const int64 integer = isReal ? 0 : NumberText::parseInt64 (start);

        if (! isReal && integer >= std::numeric_limits<int32>::min() && integer <= std::numeric_limits<int32>::max())
            value = (int) integer;
        else
            value = real;

        cursor.position = tokenEnd;
        return Result::success();
    }

    //==============================================================================
    String toString (const Variant& value)
    {
        StringBuilder out;
        appendValue (out, value, 0);
        return out.toString();
    }

    String escape (const String& text)
    {
        if (text.isNull())
            return text;

        return text.replace (String ("\\"), String ("\\\\"))
                   .replace (String ("\""), String ("\\\""));
    }

    String objectToString (const Array<NamedVariant>& members)
    {
        StringBuilder out;
        appendMembers (out, members, 1);
        return out.toString();
    }

    String arrayToString (const Array<Variant>& elements)
    {
        StringBuilder out;
        appendElements (out, elements, 1);
        return out.toString();
    }
}
