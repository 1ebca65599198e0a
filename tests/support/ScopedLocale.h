#pragma once

namespace Vantor::Testing
{
    /** Switches the process to a locale whose decimal separator is a comma for the lifetime of the
        object, as a host may do. available() is false when no such locale is installed. */
    class ScopedCommaLocale
    {
    public:
        ScopedCommaLocale();
        ~ScopedCommaLocale();

        ScopedCommaLocale (const ScopedCommaLocale&) = delete;
        ScopedCommaLocale& operator= (const ScopedCommaLocale&) = delete;

        bool available() const noexcept { return active; }

    private:
        bool active = false;
        char previous[256] {};
    };
}
