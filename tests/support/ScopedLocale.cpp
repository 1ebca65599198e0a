/*
 * Tries candidate locales until one yields a decimal comma, then restores the saved one on
 * destruction.
 */
#include "support/ScopedLocale.h"

#include <clocale>
#include <cstring>
#include <initializer_list>

namespace Vantor::Testing
{
    ScopedCommaLocale::ScopedCommaLocale()
    {
        // Copied because later setlocale calls may overwrite the returned string.
        if (const char* current = std::setlocale (LC_ALL, nullptr))
            std::strncpy (previous, current, sizeof (previous) - 1);

        for (const char* name : { "de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "nl_NL.UTF-8" })
        {
            if (std::setlocale (LC_ALL, name) != nullptr && std::strcmp (std::localeconv()->decimal_point, ",") == 0)
            {
                active = true;
                return;
            }
        }

        // A candidate may have been set yet failed the comma test; the destructor won't undo it
        // while active is false.
        std::setlocale (LC_ALL, previous);
    }

    ScopedCommaLocale::~ScopedCommaLocale()
    {
        if (active)
            std::setlocale (LC_ALL, previous);
    }
}
