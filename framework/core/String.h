#pragma once

#include "framework/core/CharPointer.h"
#include "framework/core/Relocatable.h"
#include "framework/core/Types.h"

#include <string>
#include <type_traits>

namespace juce { class String; }

namespace Vantor
{
    /** The framework's text: an immutable value over reference-counted UTF-8 bytes.

        Copies share one holder; every operation that yields other text builds a new holder, and no
        operation changes bytes a String already holds, so Strings may be shared between threads
        (the count is atomic). The character count is computed once, when the bytes are made.

        Counts and indices are characters of the lead-byte walk (see Utf8), never bytes.

        The null String (no holder, what String() gives) is not the empty String (a holder with
        just the terminator). Both are empty for isEmpty(); operator== holds for neither.

        Layout is exactly { holder, characterCount } and the all-zero bytes are the null String, so
        containers may move Strings by copying their bytes (IsRelocatable). */
    class String
    {
    public:
        /** The null String. */
        constexpr String() noexcept = default;

        /** Normalised copy of zero-terminated UTF-8: stray continuation bytes become the
            characters U+0080..U+00BF, overlong forms are shortened, and a decoded zero (such as
            C0 80) or a lead byte 0xF8..0xFF ends the text there. A null pointer gives the null
            String. Implicit, so text literals can be passed where a String is expected. */
        String (const char* text);

        /** The bytes [startByte, endByte) of text copied as they are (not normalised). */
        String (const char* text, int64 startByte, int64 endByte);

        /** Wide text from code point startCodePoint on. wchar_t holds UTF-32 on Linux and macOS
            and UTF-16 on Windows: each unit is taken as a code point, and a surrogate pair (a unit
            0xD800..0xDBFF followed by one 0xDC00..0xDFFF) is joined into one. A null pointer gives
            the null String. */
        explicit String (const wchar_t* text, int64 startCodePoint = 0);

        /** UTF-16 text from code point startCodePoint on, surrogate pairs joined as above. */
        explicit String (const char16_t* text, int64 startCodePoint = 0);

        /** One int through a printf format; callers pass "%i" or "%d". */
        explicit String (int value, const char* printfFormat = "%i");

        /** One double through a printf format; a value equal to zero (+0.0 or -0.0) gives "0".
            With "%f": six decimals and "." as separator whatever the process locale. */
        explicit String (double value, const char* printfFormat = "%f");

        /** As the double form, on the value widened to double. */
        explicit String (float value, const char* printfFormat = "%f");

        /** "true" / "false" with asWord, "1" / "0" without. */
        String (bool value, bool asWord);

        String (const String& other) noexcept;
        String (String&& other) noexcept;
        ~String();

        /** Takes the other holder first, then drops the old one (safe for self-assignment). */
        String& operator= (const String& other) noexcept;
        String& operator= (String&& other) noexcept;

        /** As String (const char*) on the bytes (up to the first zero byte). */
        static String fromByteString (const std::string& bytes);
        static String fromByteString (const char* bytes);

        /** Process-wide constants, usable from any static initialiser: both are initialised
            before any dynamic initialisation and outlive every other static object. */
        static const String empty;
        static const String null;

        //==============================================================================
        bool isNull() const noexcept { return holder == nullptr; }
        bool isEmpty() const noexcept { return characterCount <= 0; }
        bool isNullOrEmpty() const noexcept { return holder == nullptr || characterCount <= 0; }

        /** Number of characters; 0 for the null String. */
        int64 length() const noexcept { return characterCount; }

        /** Byte length, plus 1 with includeTerminator; 0 for the null String. */
        int64 getNumBytes (bool includeTerminator = false) const noexcept;

        /** The zero-terminated bytes; null for the null String. */
        const char* toUTF8() const noexcept;

        /** The holder, for code that works on holders directly; null for the null String. */
        const CharPointer<0>* getCharPointer() const noexcept { return holder; }

        /** Same bytes; false when either side is null (two null Strings are not equal). */
        bool operator== (const String& other) const noexcept;

        /** h = 31 h + byte over the bytes, each byte a signed 8-bit value, wrapping at 32 bits
            (the hash maps' key hash: it must stay exactly this). 0 for the null String. */
        int32 hashCode() const noexcept;

        /** First character index at or after start where other's bytes occur; -1 when there is
            none, when other is empty or null, or when start is not below length(). */
        int64 indexOf (const String& other, int64 start = 0) const noexcept;
        bool contains (const String& other, int64 start = 0) const noexcept;

        /** Whether the UTF-8 form of the code point occurs at or after character start. */
        bool containsChar (int32 codePoint, int64 start = 0) const noexcept;

        /** Last character index where other's bytes occur, else -1 (also for an empty other). */
        int64 lastIndexOf (const String& other) const noexcept;

        /** Whether all of other's bytes occur at character index; true for an empty other. */
        bool matchesAt (const String& other, int64 index) const noexcept;

        /** Whether the text ends with other's bytes; true for an empty other. */
        bool endsWith (const String& other) const noexcept;

        /** The text read as a decimal int32 after leading blanks; 0 when no digit is read.
            Numbers outside the int32 range saturate to INT32_MIN / INT32_MAX. */
        int32 getIntValue() const noexcept;

        /** The text read as a decimal double after leading blanks; 0.0 when nothing is read.
            "." is the decimal separator whatever the process locale. */
        double getDoubleValue() const noexcept;

        /** Copy of the bytes; empty for the null String. */
        std::string toByteString() const;

        /** The same text for the GUI toolkit; the null String gives an empty juce::String.
            Defined in the toolkit-linked part of the build. */
        juce::String toJuceString() const;

        //==============================================================================
        /** This followed by other, bytes as they are; an empty or null other gives a copy of this
            (sharing its holder). A null receiver counts as empty text. */
        String concatenate (const String& other) const;

        /** This followed by String (text). */
        String operator+ (const char* text) const;

        /** This followed by the value printed with "%i". */
        String operator+ (int value) const;

        /** This followed by String (text, 0). */
        String operator+ (const wchar_t* text) const;

        /** Characters [start, end) (start to the end of the text for the one-argument form).
            Requires 0 <= start <= end <= length(). */
        String substring (int64 start) const;
        String substring (int64 start, int64 end) const;

        /** Every occurrence of target replaced by replacement, scanning left to right; inserted
            text is never searched again. Shares this holder when nothing changes. */
        String replace (const String& target, const String& replacement) const;

        /** Leading and trailing runs of the code point removed (text made only of it gives ""). */
        String trimCharacter (int32 codePoint) const;

        /** Text before the first occurrence of other (through its end with includeOther); the
            whole text when other does not occur. */
        String upToFirstOccurrenceOf (const String& other, bool includeOther) const;

        /** Each character lower-cased through LowerCaseTable; the null String stays null. */
        String toLowerCase() const;

        //==============================================================================
        /** Whether both texts are equal once lower-cased with toLowerCase (same bytes); false when
            either is null. Names of banks and programs compare this way. Allocates nothing. */
        bool equalsIgnoreCase (const String& other) const noexcept;

        /** Both texts lower-cased with toLowerCase, then compared as byte strings: -1, 0 or 1.
            A null text counts as empty. Allocates nothing. */
        int32 compareIgnoreCase (const String& other) const noexcept;

        /** A one-character text holding the code point's UTF-8 form (values above U+10FFFF give
            U+FFFD, see Utf8::encode); the empty text for a code point of 0 or below. */
        static String fromCodePoint (int32 codePoint);

        /** A copy with every byte equal to from replaced by to; shares this holder when from
            equals to or does not occur. Meant for ASCII characters (path separators). A to of
            zero ends the text at the first replaced byte. */
        String replaceCharacter (char from, char to) const;

        /** Whether the last (first) character is exactly the UTF-8 form of the code point; false
            for null or empty text and for code points that are not characters (0 or below, above
            U+10FFFF). */
        bool endsWithChar (int32 codePoint) const noexcept;
        bool startsWithChar (int32 codePoint) const noexcept;

    private:
        CharPointer<0>* holder = nullptr;
        int64 characterCount = 0;

        struct Adopt {};

        /** Takes a holder whose count already accounts for this String (constants). */
        constexpr String (CharPointer<0>* existingHolder, int64 count, Adopt) noexcept
            : holder (existingHolder), characterCount (count)
        {
        }

        /** A new holder over a std::malloc block, whose character count is already known. */
        static String adopt (char* ownedBytes, int64 count);

        static String copyOfBytes (const char* bytes, int64 numBytes);

        template <typename Source, typename Transform>
        static String encode (Source source, Transform transform);

        template <typename Formatter, typename Value>
        static String formatNumber (Formatter formatter, Value value, const char* printfFormat);
    };

    /** left followed by right, where a null right operand is written as "<null>". */
    String operator+ (const String& left, const String& right);

    template <> struct IsRelocatable<String> : std::true_type {};

    static_assert (sizeof (String) == sizeof (void*) + sizeof (int64), "String must stay { holder, characterCount }");
    static_assert (std::is_standard_layout_v<String>);
}
