#pragma once

#include "framework/core/Types.h"

#include <string>

namespace Vantor::NumberText
{
    /** Number text that never depends on the process locale.

        Banks, plug-in state and parameter text are written and read with "." as the decimal
        separator. A host may switch the process to a locale with a decimal comma (de_DE, fr_FR...),
        and the C library's printf and strtod follow it, which would write "0,500000" and read
        "0,5" as 0. These helpers format and parse in the "C" locale on the calling thread only,
        without touching the process-wide locale or other threads. */

    /** snprintf of one int through a printf format ("%i", "%d"...): writes at most capacity bytes
        including the terminator (nothing when capacity is 0, destination may then be null) and
        returns the length of the full text without the terminator, or -1 when the format fails. */
    int32 formatInt (char* destination, int64 capacity, int32 value, const char* printfFormat) noexcept;

    /** As formatInt for one double ("%f", "%g", "%.3f"...). No special case for zero. */
    int32 formatDouble (char* destination, int64 capacity, double value, const char* printfFormat) noexcept;

    /** The full text as a std::string (empty when the format fails). */
    std::string formatInt (int32 value, const char* printfFormat = "%i");
    std::string formatDouble (double value, const char* printfFormat = "%f");

    /** Reads a decimal integer: skips leading blanks (tab, line feed, vertical tab, form feed,
        carriage return, space), then an optional sign and the digits up to the first other
        character. Gives 0 when no digit is read. Values beyond the range saturate to the
        smallest or largest value of the type. When end is given it receives the position after the
        last digit read, or text itself when nothing was read. */
    int32 parseInt (const char* text, const char** end = nullptr) noexcept;
    int64 parseInt64 (const char* text, const char** end = nullptr) noexcept;

    /** Reads a decimal floating-point number after leading blanks: optional sign, digits with an
        optional fraction (at least one digit in all), optional exponent. Hexadecimal forms,
        "inf" and "nan" are not numbers here. Gives 0.0 when nothing is read; end as for parseInt.
        Out-of-range values give +-HUGE_VAL or a (signed) zero / denormal as strtod does. */
    double parseDouble (const char* text, const char** end = nullptr) noexcept;
}
