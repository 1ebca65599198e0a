#pragma once

#include "framework/core/Types.h"

namespace Vantor::LowerCaseTable
{
    /** The lower-case form of a code point, or the code point itself when it has none here.

        This is the framework's own fixed table of 669 capitals (Basic Latin, Latin-1, Latin
        Extended-A and the first part of Extended-B, Greek, Cyrillic, Armenian, Georgian, Latin
        Extended Additional, Greek Extended, circled and fullwidth Latin letters), not the full
        Unicode mapping. It must not change: bank and program names compare through it, so a
        different table would make names equal or unequal differently than before. */
    uint32 toLower (uint32 codePoint) noexcept;
}
