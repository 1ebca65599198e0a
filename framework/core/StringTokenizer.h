#pragma once

#include "framework/core/String.h"

namespace Vantor
{
    /** Splits a text at a one-character separator, for example a version text "1.5.0" at '.'.

        Without returnSeparators the text is trimmed of the separator at both ends and runs of
        separators produce no empty tokens; with it, every separator comes back as a token of its
        own and nothing is skipped. */
    class StringTokenizer
    {
    public:
        StringTokenizer (const String& text, char separator, bool returnSeparators = false);

        bool hasMoreTokens() const noexcept;
        String nextToken();

    private:
        String text;
        String separator;
        int64 position = 0;
        bool returnSeparators = false;
    };
}
