/*
 * Cuts a text into tokens by advancing a character position through it from one separator to the
 * next. Callers test hasMoreTokens() before each nextToken(), because nextToken() does not check
 * for the end itself.
 */
#include "framework/core/StringTokenizer.h"

namespace Vantor
{
    static String separatorText (char separator)
    {
        const char bytes[2] { separator, 0 };
        return String (bytes);
    }

    StringTokenizer::StringTokenizer (const String& textToSplit, char separatorByte, bool shouldReturnSeparators)
        : separator (separatorText (separatorByte)),
          returnSeparators (shouldReturnSeparators)
    {
        // The cast keeps a byte from 0x80 up a positive code point where char is signed.
        if (textToSplit.isNull() || returnSeparators)
            text = textToSplit;
        else
            text = textToSplit.trimCharacter (static_cast<unsigned char> (separatorByte));
    }

    bool StringTokenizer::hasMoreTokens() const noexcept
    {
        return position < text.length();
    }

    String StringTokenizer::nextToken()
    {
        const int64 textLength = text.length();
        const int64 separatorLength = separator.length();
        int64 i = text.indexOf (separator, position);

        if (returnSeparators)
        {
            if (i == -1)
                i = textLength;

            // A separator at the position is itself the token. "1.5" at '.' gives "1", ".", "5".
            if (i == position)
            {
                position = i + separatorLength;
                return separator;
            }

            String token = text.substring (position, i);
            position = i;
            return token;
        }

        const int64 tokenEnd = (i == -1) ? textLength : i;
        String token = text.substring (position, tokenEnd);
        position = (i == -1) ? textLength : i + separatorLength;

        // Skips the rest of a run, so "a..b" gives "a" then "b".
        while (position < textLength && text.matchesAt (separator, position))
            position += separatorLength;

        return token;
    }
}
