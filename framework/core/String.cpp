/*
 * Builds, shares and transforms UTF-8 texts that sit behind a reference-counted holder. A new text
 * is written into a malloc'd block with its terminator, then handed to adopt, which wraps it in a
 * holder and stores the character count beside it; after that the bytes are not written again, so
 * copies can share one holder. Input in other forms is read as code points by the two sources and
 * written out by encode, while slices and joins copy bytes directly. A String without a holder is
 * null, which differs from an empty text: searches, equality and conversions test for it before
 * touching bytes. Positions and lengths are in characters unless a name says bytes, so methods
 * walk from the start to turn an index into an address.
 */
#include "framework/core/String.h"

#include "framework/core/LowerCaseTable.h"
#include "framework/core/NumberText.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace Vantor
{
    namespace
    {
        // Failure leaves as an exception, so callers use the block without a null test. The block
        // comes from malloc, which is why adopt gives it back with std::free and not delete.
        char* allocateBytes (int64 numBytes)
        {
            if (void* block = std::malloc ((std::size_t) numBytes))
                return static_cast<char*> (block);

            throw std::bad_alloc();
        }

        /** Code points of UTF-8 bytes by the character walk; 0 at the end. A decoded zero (an
            overlong C0 80, or a lead byte 0xF8..0xFF) also ends the text. */
        struct Utf8Source
        {
            const char* p;

            // At the terminator p stays where it is, so further calls keep answering 0 instead of
            // walking out of the text.
            uint32 next() noexcept
            {
                if (*p == 0)
                    return 0;

                // The value is decoded before p moves, because both calls work from the start of
                // the same character.
                const uint32 value = Utf8::decodeCharacter (p);
                p = Utf8::nextCharacter (p);
                return value;
            }
        };

        /** Code points of wide units; a high surrogate followed by a low one is joined. The unit
            after a high surrogate is only looked at, never stepped over, when it is not a low
            surrogate: so a lone high surrogate just before the terminator stays in range. */
        template <typename Unit>
        struct WideSource
        {
            const Unit* p;

            // Stays on the terminator once it is reached, like Utf8Source::next, which lets skip
            // run into the end and encode still find an empty rest.
            uint32 next() noexcept
            {
                const uint32 unit = (uint32) *p;

                if (unit == 0)
                    return 0;

                ++p;

                if (unit >= 0xD800 && unit <= 0xDBFF)
                {
                    const uint32 low = (uint32) *p;

                    if (low >= 0xDC00 && low <= 0xDFFF)
                    {
                        ++p;
                        // Each half carries ten bits above the 0x10000 base: D83D DE00 gives 0x3D
                        // * 0x400 + 0x200 + 0x10000 = 0x1F600.
                        return (unit - 0xD800) * 0x400 + (low - 0xDC00) + 0x10000;
                    }
                }

                // Reached by ordinary units and by surrogates without a partner, which are passed
                // on unchanged. Where wchar_t is 32 bits wide, a whole code point takes this way
                // too.
                return unit;
            }

            // Counts a joined pair as one. A count past the end stops at the terminator, and a
            // negative count skips nothing.
            void skip (int64 numCodePoints) noexcept
            {
                while (numCodePoints-- > 0 && next() != 0) {}
            }
        };

        // The transform for encode when the text is to be kept as it is; toLowerCase passes a
        // mapping in its place.
        struct Unchanged
        {
            uint32 operator() (uint32 codePoint) const noexcept { return codePoint; }
        };

        // Every byte is a character start in these, so the walk count is the byte count.
        constexpr char nullWord[] = "<null>";

        // The bytes of String::empty: static, so the holder over them needs no allocation and no
        // dynamic initialisation.
        char emptyBytes[1] = { 0 };

        /** The holder of String::empty. A union member is never destroyed implicitly, so the
            holder stays valid while other static Strings are destroyed at unload, in any order. */
        union ImmortalEmptyHolder
        {
            CharPointer<0> holder;

            // The Immortal tag picks the holder's constructor for static bytes. Being constexpr,
            // it lets emptyHolder be built at compile time.
            constexpr ImmortalEmptyHolder() noexcept : holder (emptyBytes, CharPointer<0>::Immortal {}) {}
            ~ImmortalEmptyHolder() {}
        };

        // constinit turns a loss of constant initialisation into a compile error. String::empty
        // below stores this holder's address, so the holder has to be ready without running code.
        constinit ImmortalEmptyHolder emptyHolder;
    }

    // Constant initialisation: both exist before any dynamic initialiser of any translation unit
    // runs, so other static objects may copy them whatever the order of initialisation.
    constinit const String String::empty { &emptyHolder.holder, 0, String::Adopt {} };
    // Has no holder, unlike empty, which has one over zero characters. The difference shows in
    // comparisons: empty equals itself, null does not.
    constinit const String String::null {};

    //==============================================================================
    String String::adopt (char* ownedBytes, int64 count)
    {
        // Takes ownership of a malloc'd, terminated block; count must be what the character walk
        // over it gives, since it is stored unchecked. The nothrow form returns control on
        // failure, so that the block can be freed before the exception leaves; a throwing new
        // would leak it.
        CharPointer<0>* newHolder = new (std::nothrow) CharPointer<0> (ownedBytes);

        if (newHolder == nullptr)
        {
            std::free (ownedBytes);
            throw std::bad_alloc();
        }

        // A heap holder starts at count 0, so this raises it to 1 for result. The pointer is then
        // stored directly, because going through another String would count the reference twice.
        newHolder->incReferenceCount();

        String result;
        result.holder = newHolder;
        result.characterCount = count;
        return result;
    }

    String String::copyOfBytes (const char* bytes, int64 numBytes)
    {
        // Covers ranges whose end lies before their start, as the byte-range constructor can pass:
        // they give an empty text.
        if (numBytes < 0)
            numBytes = 0;

        char* block = allocateBytes (numBytes + 1);
        std::memcpy (block, bytes, (std::size_t) numBytes);
        block[numBytes] = 0;
        // The walk receives no length, so the terminator must be in place first. A zero byte
        // inside the copied range ends the count there.
        return adopt (block, Utf8::countCharacters (block));
    }

    /** Measures, allocates exactly, then writes the UTF-8 form of the transformed code points. */
    template <typename Source, typename Transform>
    String String::encode (Source source, Transform transform)
    {
        // The text is read twice, so transform must give the same answer for the same code point
        // both times; otherwise the second pass would not fit the block sized by the first. For
        // U+00E9 alone the first pass finds 2 bytes, and 3 are allocated.
        int64 numBytes = 0;
        int64 count = 0;

        // Measuring advances a copy, which leaves source at the start for the writing pass.
        Source measuring = source;

        for (uint32 codePoint = measuring.next(); codePoint != 0; codePoint = measuring.next())
        {
            numBytes += Utf8::encodedLength (transform (codePoint));
            ++count;
        }

        char* const block = allocateBytes (numBytes + 1);
        char* out = block;

        for (uint32 codePoint = source.next(); codePoint != 0; codePoint = source.next())
            out += Utf8::encode (transform (codePoint), out);

        *out = 0;

        // Well-formed output: one character per code point written, so the count is the walk.
        return adopt (block, count);
    }

    // Formats into a local buffer first and goes to the formatter again only when the text did not
    // fit. This relies on the formatter returning the full length without the terminator, even
    // when it had to cut the output, as snprintf does.
    template <typename Formatter, typename Value>
    String String::formatNumber (Formatter formatter, Value value, const char* printfFormat)
    {
        char local[64];
        const int32 length = formatter (local, (int64) sizeof (local), value, printfFormat);

        // A negative length is the formatter's failure report; it becomes an empty text, not a
        // null one.
        if (length < 0)
            return copyOfBytes ("", 0);

        char* const block = allocateBytes ((int64) length + 1);

        // The terminator needs a place too: length 63 fills the 64 bytes exactly and is copied,
        // while length 64 is formatted again with a capacity of 65.
        if (length < (int32) sizeof (local))
            std::memcpy (block, local, (std::size_t) length + 1);
        else
            formatter (block, (int64) length + 1, value, printfFormat);

        return adopt (block, Utf8::countCharacters (block));
    }

    //==============================================================================
    String::String (const char* text)
        : String (text == nullptr ? String() : encode (Utf8Source { text }, Unchanged {}))
    {
    }

    // Both positions are byte offsets, not characters, and are not checked against the length of
    // text, so the caller must keep them inside it. A null text gives a null String.
    String::String (const char* text, int64 startByte, int64 endByte)
        : String (text == nullptr ? String() : copyOfBytes (text + startByte, endByte - startByte))
    {
    }

    // A null pointer leaves the String null, whereas a start at or past the end gives an empty
    // one. startCodePoint counts a surrogate pair as one where units are 16 bits wide.
    String::String (const wchar_t* text, int64 startCodePoint)
    {
        if (text != nullptr)
        {
            WideSource<wchar_t> source { text };
            source.skip (startCodePoint);
            *this = encode (source, Unchanged {});
        }
    }

    String::String (const char16_t* text, int64 startCodePoint)
    {
        if (text != nullptr)
        {
            WideSource<char16_t> source { text };
            source.skip (startCodePoint);
            *this = encode (source, Unchanged {});
        }
    }

    String::String (int value, const char* printfFormat)
        : String (formatNumber ([] (char* destination, int64 capacity, int v, const char* format)
                                {
                                    return NumberText::formatInt (destination, capacity, v, format);
                                },
                                value, printfFormat))
    {
    }

    // Zero bypasses the format, so it reads "0" whatever decimals were asked for. Negative zero
    // compares equal to 0.0 and loses its sign the same way.
    String::String (double value, const char* printfFormat)
        : String (value == 0.0 ? copyOfBytes ("0", 1)
                               : formatNumber ([] (char* destination, int64 capacity, double v, const char* format)
                                               {
                                                   return NumberText::formatDouble (destination, capacity, v, format);
                                               },
                                               value, printfFormat))
    {
    }

    // Widening is exact, so the digits printed are those of the stored float: with enough decimals
    // 0.1f shows as 0.10000000149 and not 0.1.
    String::String (float value, const char* printfFormat)
        : String ((double) value, printfFormat)
    {
    }

    String::String (bool value, bool asWord)
        : String (asWord ? (value ? copyOfBytes ("true", 4) : copyOfBytes ("false", 5))
                         : copyOfBytes (value ? "1" : "0", 1))
    {
    }

    // Shares the bytes: only the pointer and the count are copied, and the holder gains one owner.
    String::String (const String& other) noexcept
        : holder (other.holder), characterCount (other.characterCount)
    {
        if (holder != nullptr)
            holder->incReferenceCount();
    }

    // Takes over other's reference, so the reference count stays as it is. other is left null and
    // its destructor has nothing to drop.
    String::String (String&& other) noexcept
        : holder (other.holder), characterCount (other.characterCount)
    {
        other.holder = nullptr;
        other.characterCount = 0;
    }

    // Dropping the last reference deletes the holder; a null or moved-from String owns none.
    String::~String()
    {
        if (holder != nullptr)
            holder->decReferenceCount();
    }

    String& String::operator= (const String& other) noexcept
    {
        // Equal holders cover self-assignment and two nulls, and spare a pair of atomic
        // operations.
        if (holder != other.holder)
        {
            if (other.holder != nullptr)
                other.holder->incReferenceCount();

            // By the time the old reference is dropped, which may delete the old holder, this
            // String already points to the new one with its reference taken.
            CharPointer<0>* const previous = holder;
            holder = other.holder;

            if (previous != nullptr)
                previous->decReferenceCount();
        }

        characterCount = other.characterCount;
        return *this;
    }

    // Moving onto itself must be caught, because clearing other would clear this and lose the
    // text. Two different Strings with the same holder need no special case: other gives up its
    // pointer and the count falls by one.
    String& String::operator= (String&& other) noexcept
    {
        if (this != &other)
        {
            CharPointer<0>* const previous = holder;
            holder = other.holder;
            characterCount = other.characterCount;
            other.holder = nullptr;
            other.characterCount = 0;

            if (previous != nullptr)
                previous->decReferenceCount();
        }

        return *this;
    }

    // Passes through c_str, so the text ends at the first zero byte in bytes even when the
    // std::string is longer.
    String String::fromByteString (const std::string& bytes)
    {
        return String (bytes.c_str());
    }

    String String::fromByteString (const char* bytes)
    {
        return String (bytes);
    }

    //==============================================================================
    int64 String::getNumBytes (bool includeTerminator) const noexcept
    {
        // A null text has 0 bytes even when the terminator is asked for, as there is no block to
        // hold one.
        return holder == nullptr ? 0 : holder->getNumBytes (includeTerminator);
    }

    // Null for a null String, so callers must test before reading. The bytes belong to the holder,
    // so the pointer must not outlive the last String that shares it.
    const char* String::toUTF8() const noexcept
    {
        return holder == nullptr ? nullptr : holder->getBytes();
    }

    bool String::operator== (const String& other) const noexcept
    {
        // Null equals nothing, another null included; isNull is the test for it.
        if (holder == nullptr || other.holder == nullptr)
            return false;

        if (holder == other.holder)
            return true;

        // Equal bytes always walk to equal counts.
        return characterCount == other.characterCount && holder->equals (*other.holder);
    }

    // The polynomial hash with factor 31, over bytes and not characters: "ab" gives 31 * 97 + 98 =
    // 3105. Null and empty both hash to 0 although they are not equal.
    int32 String::hashCode() const noexcept
    {
        if (holder == nullptr)
            return 0;

        // Unsigned arithmetic wraps by definition; the result is the same two's-complement value.
        uint32 hash = 0;

        // The cast through int8 makes bytes from 0x80 up count as negative on platforms with
        // signed and unsigned char alike: 0xC3 adds -61. Dropping it would change the hash of
        // non-ASCII texts.
        for (const char* p = holder->getBytes(); *p != 0; ++p)
            hash = 31u * hash + (uint32) (int32) (int8) *p;

        return (int32) hash;
    }

    // The result is a character index, or -1 when nothing is found or either side is null.
    int64 String::indexOf (const String& other, int64 start) const noexcept
    {
        if (holder == nullptr || other.holder == nullptr)
            return -1;

        return Utf8::indexOf (holder->getBytes(), characterCount, other.holder->getBytes(), other.characterCount, start);
    }

    bool String::contains (const String& other, int64 start) const noexcept
    {
        return indexOf (other, start) >= 0;
    }

    bool String::containsChar (int32 codePoint, int64 start) const noexcept
    {
        // Zero ends every text and values beyond U+10FFFF are never stored.
        if (holder == nullptr || codePoint <= 0 || codePoint > 0x10FFFF)
            return false;

        // Room for the longest encoding, four bytes, and a zero left by the initialiser, so the
        // character can be searched for as a text of length 1.
        char bytes[5] = {};
        Utf8::encode ((uint32) codePoint, bytes);
        return Utf8::indexOf (holder->getBytes(), characterCount, bytes, 1, start) >= 0;
    }

    int64 String::lastIndexOf (const String& other) const noexcept
    {
        if (holder == nullptr || other.holder == nullptr)
            return -1;

        // The search begins at the last character and works back, so the last argument is an index
        // and not a length.
        return Utf8::lastIndexOf (holder->getBytes(), characterCount, other.holder->getBytes(), other.characterCount, characterCount - 1);
    }

    // Compares exactly other's bytes from the character at index, without its terminator, so more
    // text may follow: "catalog" matches "tal" at 2. An empty other matches, since zero bytes are
    // compared.
    bool String::matchesAt (const String& other, int64 index) const noexcept
    {
        if (holder == nullptr || other.holder == nullptr)
            return other.isNullOrEmpty();

        const char* const otherBytes = other.holder->getBytes();
        const char* const p = Utf8::skipCharacters (holder->getBytes(), index);
        return std::strncmp (p, otherBytes, std::strlen (otherBytes)) == 0;
    }

    bool String::endsWith (const String& other) const noexcept
    {
        if (holder == nullptr || other.holder == nullptr)
            return other.isNullOrEmpty();

        // Keeps the number of characters to skip from going negative. For "photo.png" and ".png"
        // it is 9 - 4 = 5, which lands on the dot.
        if (other.characterCount > characterCount)
            return false;

        // Terminators compared too: the tail must be exactly other's bytes, not merely start with them.
        const char* const tail = Utf8::skipCharacters (holder->getBytes(), characterCount - other.characterCount);
        return std::strcmp (tail, other.holder->getBytes()) == 0;
    }

    int32 String::getIntValue() const noexcept
    {
        return holder == nullptr ? 0 : NumberText::parseInt (holder->getBytes());
    }

    double String::getDoubleValue() const noexcept
    {
        return holder == nullptr ? 0.0 : NumberText::parseDouble (holder->getBytes());
    }

    std::string String::toByteString() const
    {
        return holder == nullptr ? std::string() : std::string (holder->getBytes(), (std::size_t) holder->getNumBytes (false));
    }

    //==============================================================================
    String String::concatenate (const String& other) const
    {
        // Nothing to add, so the holder is shared and no block is made. A null text joined with an
        // empty one therefore stays null.
        if (other.characterCount < 1 || other.holder == nullptr)
            return *this;

        if (holder == nullptr)
            return other;

        // The left length leaves out the terminator and the right one includes it, so the sum is
        // the exact block size and the second copy also ends the text.
        const int64 leftBytes = holder->getNumBytes (false);
        const int64 rightBytes = other.holder->getNumBytes (true);
        char* const block = allocateBytes (leftBytes + rightBytes);
        std::memcpy (block, holder->getBytes(), (std::size_t) leftBytes);
        std::memcpy (block + leftBytes, other.holder->getBytes(), (std::size_t) rightBytes);

        // Walked again rather than added: a sequence cut short at the end of the left bytes joins
        // with the first bytes of the right ones.
        return adopt (block, Utf8::countCharacters (block));
    }

    // A null pointer becomes a null String and adds nothing here; the word for null is written by
    // the operator that takes two Strings.
    String String::operator+ (const char* text) const
    {
        return concatenate (String (text));
    }

    String String::operator+ (int value) const
    {
        return concatenate (String (value, "%i"));
    }

    String String::operator+ (const wchar_t* text) const
    {
        return concatenate (String (text, 0));
    }

    String operator+ (const String& left, const String& right)
    {
        // Only a null right side is spelled out: "a" + null gives "a<null>". A null left side is
        // dropped by concatenate, so null + "b" gives "b".
        if (right.isNull())
            return left.concatenate (String (nullWord));

        return left.concatenate (right);
    }

    String String::substring (int64 start) const
    {
        return substring (start, characterCount);
    }

    String String::substring (int64 start, int64 end) const
    {
        if (holder == nullptr)
            return {};

        // The range covers the whole text, so the holder is shared instead of copied.
        if (start <= 0 && end >= characterCount)
            return *this;

        const char* const first = Utf8::skipCharacters (holder->getBytes(), start);
        // The second walk continues from first, so it needs the distance and not end itself: (2,
        // 5) skips 2 characters, then 3 more. A negative start counts as 0 here. An end at or
        // before start gives an empty text, not null.
        const char* const last = end > start ? Utf8::skipCharacters (first, end - (start > 0 ? start : 0)) : first;
        return copyOfBytes (first, last - first);
    }

    String String::replace (const String& target, const String& replacement) const
    {
        // A null text or target yields -1 and returns here, so both holders can be used without a
        // test further down.
        const int64 first = indexOf (target, 0);

        if (first < 0)
            return *this;

        // A null replacement works like an empty one: occurrences are removed.
        const char* const replacementBytes = replacement.holder != nullptr ? replacement.holder->getBytes() : "";

        if (std::strcmp (target.holder->getBytes(), replacementBytes) == 0)
            return *this;

        const char* const targetBytes = target.holder->getBytes();
        const int64 targetLength = target.holder->getNumBytes (false);
        const int64 replacementLength = (int64) std::strlen (replacementBytes);
        const char* const text = holder->getBytes();
        const char* const start = Utf8::skipCharacters (text, first);

        // Occurrences are tried at character starts only, and scanning resumes right after each
        // replaced target, so inserted text is never searched.
        const auto occursAt = [&] (const char* p)
        {
            // The first-byte test also settles an empty target: its first byte is the terminator,
            // which the loops below stop at, so it does not match and p still advances by
            // characters.
            return *p == *targetBytes && std::strncmp (p, targetBytes, (std::size_t) targetLength) == 0;
        };

        // This pass only counts, to size the block. It must step exactly as the writing pass below
        // does, or the output would not fit.
        int64 occurrences = 0;

        for (const char* p = start; *p != 0;)
        {
            if (occursAt (p))
            {
                ++occurrences;
                p += targetLength;
            }
            else
            {
                p = Utf8::nextCharacter (p);
            }
        }

        const int64 textLength = holder->getNumBytes (false);
        // The difference may be negative when the replacement is shorter. Replacing "-" by "::" in
        // "a-b-c" needs 5 + 2 * (2 - 1) + 1 = 8 bytes.
        char* const block = allocateBytes (textLength + occurrences * (replacementLength - targetLength) + 1);
        char* out = block;

        // The text before the first occurrence is known to hold no match and is copied in one
        // piece.
        std::memcpy (out, text, (std::size_t) (start - text));
        out += start - text;

        for (const char* p = start; *p != 0;)
        {
            if (occursAt (p))
            {
                std::memcpy (out, replacementBytes, (std::size_t) replacementLength);
                out += replacementLength;
                p += targetLength;
            }
            else
            {
                const char* const next = Utf8::nextCharacter (p);
                std::memcpy (out, p, (std::size_t) (next - p));
                out += next - p;
                p = next;
            }
        }

        *out = 0;
        return adopt (block, Utf8::countCharacters (block));
    }

    String String::trimCharacter (int32 codePoint) const
    {
        if (holder == nullptr)
            return {};

        const auto isTrimmed = [codePoint] (const char* p)
        {
            return (int32) Utf8::decodeCharacter (p) == codePoint;
        };

        // Leading run, but at most length() - 1 characters; then the trailing run, never reaching
        // back into the leading one.
        const char* p = holder->getBytes();
        // With x trimmed, "xxaxx" stops at index 2 and keeps "a". For "xxx" the limit stops at
        // index 2 as well, and the trailing scan then drops that last x, giving an empty text.
        int64 index = 0;

        for (; index < characterCount - 1 && isTrimmed (p); ++index)
            p = Utf8::nextCharacter (p);

        const char* const first = p;
        // Moves to just behind the latest character that is kept, so occurrences between kept
        // characters survive and only the closing run falls away.
        const char* last = first;

        for (; *p != 0; p = Utf8::nextCharacter (p))
            if (! isTrimmed (p))
                last = Utf8::nextCharacter (p);

        // Nothing was cut at either end, so the holder is shared.
        if (first == holder->getBytes() && *last == 0)
            return *this;

        return copyOfBytes (first, last - first);
    }

    // Without an occurrence the whole text comes back. For "key=value" and "=" the index is 3,
    // giving "key", or "key=" when other is included.
    String String::upToFirstOccurrenceOf (const String& other, bool includeOther) const
    {
        const int64 index = indexOf (other, 0);

        if (index < 0)
            return *this;

        return substring (0, includeOther ? index + other.characterCount : index);
    }

    String String::toLowerCase() const
    {
        if (holder == nullptr)
            return {};

        // Goes through encode because a lower-case form may take a different number of bytes than
        // the original, so the text cannot be changed in place.
        return encode (Utf8Source { holder->getBytes() }, [] (uint32 codePoint) { return LowerCaseTable::toLower (codePoint); });
    }
}

//==============================================================================
// Text operations of the path code and of name comparisons.
namespace Vantor
{
    namespace
    {
        /** What toLowerCase writes for a code point, as a value: its lower-case form, or U+FFFD
            for values that have no UTF-8 form. UTF-8 keeps code-point order and no character's
            bytes are a prefix of another's, so comparing these values in sequence answers exactly
            what comparing the bytes of two lower-cased copies would, without making the copies. */
        uint32 lowerCaseKey (uint32 codePoint) noexcept
        {
            const uint32 lower = LowerCaseTable::toLower (codePoint);
            return lower > 0x10FFFF ? 0xFFFDu : lower;
        }

        // Writes the character as a terminated text and returns its byte count. Zero and values
        // past U+10FFFF return 0 and leave bytes untouched, so callers must check the result
        // before comparing.
        int32 encodeCharacter (int32 codePoint, char (&bytes)[5]) noexcept
        {
            if (codePoint <= 0 || codePoint > 0x10FFFF)
                return 0;

            const int32 numBytes = Utf8::encode ((uint32) codePoint, bytes);
            bytes[numBytes] = 0;
            return numBytes;
        }
    }

    bool String::equalsIgnoreCase (const String& other) const noexcept
    {
        if (holder == nullptr || other.holder == nullptr)
            return false;

        if (holder == other.holder)
            return true;

        Utf8Source a { holder->getBytes() };
        Utf8Source b { other.holder->getBytes() };

        for (;;)
        {
            const uint32 x = a.next();
            const uint32 y = b.next();

            // With one side at its end, x == y holds only if both are, so a text that is merely
            // the start of the other is not equal.
            if (x == 0 || y == 0)
                return x == y;

            if (lowerCaseKey (x) != lowerCaseKey (y))
                return false;
        }
    }

    // Gives -1, 0 or 1. Null is read as empty here, so the two compare as 0, while
    // equalsIgnoreCase answers false for a null.
    int32 String::compareIgnoreCase (const String& other) const noexcept
    {
        Utf8Source a { holder != nullptr ? holder->getBytes() : "" };
        Utf8Source b { other.holder != nullptr ? other.holder->getBytes() : "" };

        for (;;)
        {
            const uint32 x = a.next();
            const uint32 y = b.next();

            // The text that ends first sorts first: "abc" comes before "abcd".
            if (x == 0 || y == 0)
                return x == y ? 0 : (x == 0 ? -1 : 1);

            const uint32 lowerX = lowerCaseKey (x);
            const uint32 lowerY = lowerCaseKey (y);

            if (lowerX != lowerY)
                return lowerX < lowerY ? -1 : 1;
        }
    }

    String String::fromCodePoint (int32 codePoint)
    {
        // Zero would end the text at once, so it and negative values give an empty text, not null.
        if (codePoint <= 0)
            return copyOfBytes ("", 0);

        char bytes[5] = {};
        // The encoding runs while the arguments are evaluated, so bytes is filled before
        // copyOfBytes reads it.
        return copyOfBytes (bytes, Utf8::encode ((uint32) codePoint, bytes));
    }

    String String::replaceCharacter (char from, char to) const
    {
        // A from of 0 is turned away because strchr would find the terminator and report it as a
        // match.
        if (holder == nullptr || from == to || from == 0)
            return *this;

        const char* const text = holder->getBytes();
        const char* const first = std::strchr (text, from);

        if (first == nullptr)
            return *this;

        // One byte replaces one byte, so the copy has the original size, terminator included.
        const int64 numBytes = holder->getNumBytes (true);
        char* const block = allocateBytes (numBytes);
        std::memcpy (block, text, (std::size_t) numBytes);

        // Starts at the first match, found in the original and carried over to the copy as an
        // offset.
        for (char* p = block + (first - text); *p != 0; ++p)
        {
            if (*p == from)
            {
                *p = to;

                // A zero ends the text at this place, so later matches no longer matter: replacing
                // '/' by 0 in "a/b/c" leaves "a".
                if (to == 0)
                    break;
            }
        }

        // Bytes, not characters, were replaced: a non-ASCII byte may change where characters begin.
        return adopt (block, Utf8::countCharacters (block));
    }

    bool String::endsWithChar (int32 codePoint) const noexcept
    {
        char bytes[5] = {};

        // encodeCharacter fills bytes as part of this test, so they are ready once it has been
        // passed.
        if (holder == nullptr || characterCount <= 0 || encodeCharacter (codePoint, bytes) == 0)
            return false;

        // Comparing up to the terminator makes the last character match as a whole.
        return std::strcmp (Utf8::skipCharacters (holder->getBytes(), characterCount - 1), bytes) == 0;
    }

    bool String::startsWithChar (int32 codePoint) const noexcept
    {
        char bytes[5] = {};
        const int32 numBytes = encodeCharacter (codePoint, bytes);

        if (holder == nullptr || characterCount <= 0 || numBytes == 0)
            return false;

        const char* const text = holder->getBytes();
        // The step to the next character must equal the encoded length before bytes are compared,
        // which keeps memcmp inside the first character.
        return Utf8::nextCharacter (text) - text == numBytes && std::memcmp (text, bytes, (std::size_t) numBytes) == 0;
    }
}
