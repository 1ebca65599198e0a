#include "framework/core/NumberText.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>

#if defined (_WIN32)
 #include <locale.h>
#else
 #include <locale.h>
 #if defined (__APPLE__)
  #include <xlocale.h>
 #endif
#endif

namespace Vantor::NumberText
{
    namespace
    {
        bool isBlank (char c) noexcept
        {
            return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
        }

        bool isDigit (char c) noexcept
        {
            return c >= '0' && c <= '9';
        }

       #if defined (_WIN32)
        // Made once and kept until unload; the CRT's *_l functions take it explicitly.
        _locale_t cLocale() noexcept
        {
            static const _locale_t locale = _create_locale (LC_ALL, "C");
            return locale;
        }

        template <typename T>
        int32 formatValue (char* destination, int64 capacity, T value, const char* format) noexcept
        {
            if (format == nullptr)
                return -1;

            const int length = _scprintf_l (format, cLocale(), value);

            if (length < 0)
                return -1;

            if (destination != nullptr && capacity > 0)
            {
                // _snprintf_l neither terminates nor reports the length when it truncates.
                _snprintf_l (destination, (size_t) capacity, format, cLocale(), value);
                destination[length < capacity ? length : capacity - 1] = 0;
            }

            return length;
        }

        double toDouble (const char* text) noexcept
        {
            return _strtod_l (text, nullptr, cLocale());
        }
       #else
        // Made once and kept until unload. If the C library cannot make it (it always can for
        // "C"), uselocale (0) below only queries and the thread keeps its own locale.
        locale_t cLocale() noexcept
        {
            static const locale_t locale = newlocale (LC_ALL_MASK, "C", (locale_t) 0);
            return locale;
        }

        /** Switches the calling thread, and only it, to the "C" locale; restores what the thread
            had before (its own locale or the global one) on exit. */
        class ScopedCLocale
        {
        public:
            ScopedCLocale() noexcept : previous (uselocale (cLocale())) {}
            ~ScopedCLocale() { uselocale (previous); }

            ScopedCLocale (const ScopedCLocale&) = delete;
            ScopedCLocale& operator= (const ScopedCLocale&) = delete;

        private:
            locale_t previous;
        };

        template <typename T>
        int32 formatValue (char* destination, int64 capacity, T value, const char* format) noexcept
        {
            if (format == nullptr)
                return -1;

            if (destination == nullptr)
                capacity = 0;

            const ScopedCLocale scope;
            const int length = std::snprintf (destination, (size_t) capacity, format, value);
            return length < 0 ? -1 : (int32) length;
        }

        double toDouble (const char* text) noexcept
        {
            const ScopedCLocale scope;
            return std::strtod (text, nullptr);
        }
       #endif

        template <typename T>
        std::string formatToString (T value, const char* format)
        {
            char local[64];
            const int32 length = formatValue (local, (int64) sizeof (local), value, format);

            if (length < 0)
                return {};

            if (length < (int32) sizeof (local))
                return std::string (local, (size_t) length);

            std::string text ((size_t) length, '\0');
            formatValue (text.data(), (int64) length + 1, value, format);
            return text;
        }

        /** Magnitude read with saturation at limit; digits past the limit are still consumed. */
        uint64 readDigits (const char*& p, uint64 limit) noexcept
        {
            uint64 value = 0;

            for (; isDigit (*p); ++p)
            {
                const uint64 digit = (uint64) (*p - '0');
                value = value > (limit - digit) / 10 ? limit : value * 10 + digit;
            }

            return value;
        }
    }

    int32 formatInt (char* destination, int64 capacity, int32 value, const char* printfFormat) noexcept
    {
        return formatValue (destination, capacity, (int) value, printfFormat);
    }

    int32 formatDouble (char* destination, int64 capacity, double value, const char* printfFormat) noexcept
    {
        return formatValue (destination, capacity, value, printfFormat);
    }

    std::string formatInt (int32 value, const char* printfFormat)
    {
        return formatToString ((int) value, printfFormat);
    }

    std::string formatDouble (double value, const char* printfFormat)
    {
        return formatToString (value, printfFormat);
    }

    int64 parseInt64 (const char* text, const char** end) noexcept
    {
        const char* p = text;

        while (isBlank (*p))
            ++p;

        const bool negative = *p == '-';

        if (*p == '-' || *p == '+')
            ++p;

        if (! isDigit (*p))
        {
            if (end != nullptr)
                *end = text;

            return 0;
        }

        const uint64 limit = negative ? (uint64) std::numeric_limits<int64>::max() + 1
                                      : (uint64) std::numeric_limits<int64>::max();
        const uint64 magnitude = readDigits (p, limit);

        if (end != nullptr)
            *end = p;

        // Two's complement negation in unsigned arithmetic: also right for the most negative value.
        return negative ? (int64) (0 - magnitude) : (int64) magnitude;
    }

    int32 parseInt (const char* text, const char** end) noexcept
    {
        const int64 value = parseInt64 (text, end);

        if (value > std::numeric_limits<int32>::max())
            return std::numeric_limits<int32>::max();

        if (value < std::numeric_limits<int32>::min())
            return std::numeric_limits<int32>::min();

        return (int32) value;
    }

    double parseDouble (const char* text, const char** end) noexcept
    {
        const char* p = text;

        while (isBlank (*p))
            ++p;

        const char* const start = p;
        const bool negative = *p == '-';

        if (*p == '-' || *p == '+')
            ++p;

        const char* const mantissa = p;
        int digits = 0;

        for (; isDigit (*p); ++p)
            ++digits;

        const bool loneZero = digits == 1 && *mantissa == '0';

        if (*p == '.')
            for (++p; isDigit (*p); ++p)
                ++digits;

        if (digits == 0)
        {
            if (end != nullptr)
                *end = text;

            return 0.0;
        }

        // "0x..." is hexadecimal to strtod; here it is the number 0 followed by other text.
        if (loneZero && (*p == 'x' || *p == 'X'))
        {
            if (end != nullptr)
                *end = p;

            return negative ? -0.0 : 0.0;
        }

        if (*p == 'e' || *p == 'E')
        {
            const char* exponent = p + 1;

            if (*exponent == '+' || *exponent == '-')
                ++exponent;

            if (isDigit (*exponent))
            {
                while (isDigit (*exponent))
                    ++exponent;

                p = exponent;
            }
        }

        if (end != nullptr)
            *end = p;

        // The span [start, p) has exactly the decimal syntax strtod reads in the "C" locale, and
        // what follows cannot extend it, so strtod reads this span and nothing else.
        return toDouble (start);
    }
}
