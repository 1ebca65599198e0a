#pragma once

#include "framework/core/ReferenceCountedObject.h"
#include "framework/core/Types.h"

namespace Vantor
{
    /** Character walk and code-point coding over zero-terminated UTF-8 bytes.

        A character begins at a lead byte, and the lead byte alone says how many bytes the
        character takes; the bytes after it are not inspected. Text is not always well formed
        (byte-range copies and concatenations keep bytes as they are), so every walk also stops at
        the terminating zero: a sequence cut short by the terminator counts as one character ending
        there, and no walk ever steps past the terminator. */
    namespace Utf8
    {
        /** Continuation bytes a byte announces when it stands where a character begins. A stray
            continuation byte 0x80..0xBF announces none: it is a character of its own. */
        constexpr int32 continuationBytes (uint8 lead) noexcept
        {
            return lead < 0xC0 ? 0 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : lead < 0xF8 ? 3 : lead < 0xFC ? 4 : 5;
        }

        /** Start of the character after the one at p (p must not point at the terminator). */
        inline const char* nextCharacter (const char* p) noexcept
        {
            int32 remaining = continuationBytes ((uint8) *p);

            for (++p; remaining > 0 && *p != 0; --remaining)
                ++p;

            return p;
        }

        /** Number of characters up to the terminator. */
        int64 countCharacters (const char* text) noexcept;

        /** Start of character index (the start for an index of 0 or less, the terminator when the
            text has fewer characters). */
        const char* skipCharacters (const char* text, int64 index) noexcept;

        /** Value of the character starting at p. The lead byte gives its own value (bytes below
            0xC0) or its low 5, 4 or 3 bits; then, for leads 0xC0..0xF7, up to the announced number
            of following bytes add six bits each, stopping at the first byte that is not a
            continuation byte. Leads 0xF8..0xFF give 0. Overlong forms give their plain value (so
            C0 80 gives 0); values above U+10FFFF are possible from malformed four-byte forms. */
        uint32 decodeCharacter (const char* p) noexcept;

        /** Bytes encode() writes for a code point. */
        constexpr int32 encodedLength (uint32 codePoint) noexcept
        {
            return codePoint < 0x80 ? 1 : codePoint < 0x800 ? 2 : codePoint < 0x10000 ? 3 : codePoint <= 0x10FFFF ? 4 : 3;
        }

        /** Writes the UTF-8 form of a code point (no terminator) and returns the number of bytes.
            Surrogate values are written as three bytes like any other value. Values above
            U+10FFFF have no UTF-8 form: they are written as U+FFFD REPLACEMENT CHARACTER, so the
            text keeps one character in their place and the damage stays visible. */
        int32 encode (uint32 codePoint, char* destination) noexcept;

        /** First character index at or after start where the bytes of other (otherCount characters)
            begin; -1 when start is not below textCount, when other is empty or longer than the
            text, or when there is no occurrence. Only character starts are tried. */
        int64 indexOf (const char* text, int64 textCount, const char* other, int64 otherCount, int64 start) noexcept;

        /** Largest character index j where other's bytes begin and j + otherCount - 1 <= limit
            (limit is capped at textCount - 1); -1 when there is none, when the text is empty, and
            when other is empty or longer than the text. */
        int64 lastIndexOf (const char* text, int64 textCount, const char* other, int64 otherCount, int64 limit) noexcept;
    }

    template <int Encoding> class CharPointer;

    /** The shared, immutable UTF-8 buffer behind a String: one heap block holding the bytes and a
        terminating zero, owned by this holder and freed by the release hook when the last String
        lets go. The bytes never change once a String holds the holder.

        Character indices are counts of the walk of Utf8::nextCharacter, never byte offsets. */
    template <>
    class CharPointer<0> final : public ReferenceCountedObject<CharPointer<0>>
    {
    public:
        /** Takes ownership of a block from std::malloc holding zero-terminated bytes. The count
            starts at 0: the String that receives the holder raises it. */
        explicit CharPointer (char* ownedBytes) noexcept;

        /** For process-wide constants over static bytes that must outlive every String: the count
            starts at 2 (one reference for the constant's own String, one that is never given back),
            so it never returns to 0 and the static bytes are never freed. */
        struct Immortal {};

        constexpr CharPointer (char* staticBytes, Immortal) noexcept
            : ReferenceCountedObject<CharPointer<0>> (2), buffer (staticBytes)
        {
        }

        ~CharPointer() override;

        /** The release hook: frees the bytes. */
        void release() override;

        /** Address of the first byte of character index; an index of 0 or less gives the start. */
        virtual const char* charPointerAt (int index) const noexcept;
        virtual const char* charPointerAt (int64 index) const noexcept;

        /** True when both holders point at the very same byte block (identity, not content). */
        virtual bool isSameBuffer (const CharPointer& other) const noexcept;

        /** Last character index where other's text occurs, searched up to the last character. */
        virtual int64 lastIndexOf (const CharPointer& other) const noexcept;

        /** Number of characters minus one; -1 for empty text. */
        virtual int64 lastCharIndex() const noexcept;

        /** Value of character index (see Utf8::decodeCharacter); 0 at or past the end. */
        virtual int32 codePointAt (int64 index) const noexcept;

        /** Byte length without the terminator, plus 1 when includeTerminator is set. */
        virtual int64 getNumBytes (bool includeTerminator) const noexcept;

        /** Frees the byte block and clears the pointer. */
        virtual void freeBuffer() noexcept;

        /** Same byte length and same bytes, terminator included. */
        virtual bool equals (const CharPointer& other) const noexcept;

        /** First character index at or after start where other's text occurs (Utf8::indexOf). */
        int64 indexOf (const CharPointer& other, int64 start) const noexcept;

        /** Last character index j with other's text at j and ending at or before character limit
            (Utf8::lastIndexOf). */
        int64 lastIndexOf (const CharPointer& other, int64 limit) const noexcept;

        const char* getBytes() const noexcept { return buffer; }

    private:
        char* buffer;
    };
}
