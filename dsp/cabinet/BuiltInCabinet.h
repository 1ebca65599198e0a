#pragma once

#include "framework/core/String.h"
#include "framework/core/Types.h"

namespace Vantor
{
    /** One of the built-in cabinets "Cab 1" .. "Cab 20", as the code passes it around: a number.
        Programs and cabinet metadata keep the cabinet's name (its key in the cabinet store);
        fromName and getName are the two crossings between the forms. A default-constructed value
        (number 0) stands for no cabinet. Cheap to copy, allocation-free except getName. */
    class BuiltInCabinet
    {
    public:
        static constexpr int32 count = 20;

        constexpr BuiltInCabinet() noexcept = default;

        /** Cabinet n (1..count); no cabinet for any other n. */
        static constexpr BuiltInCabinet number (int32 n) noexcept   { return BuiltInCabinet (n >= 1 && n <= count ? n : 0); }

        /** The cabinet whose key is exactly name ("Cab 7"); no cabinet for anything else (another
            case, a leading zero, a number outside 1..count). */
        static BuiltInCabinet fromName (const String& name)
        {
            for (int32 n = 1; n <= count; ++n)
                if (name == nameOf (n))
                    return BuiltInCabinet (n);

            return {};
        }

        /** The number a stepping control reads from a stored name: the integer after its first
            four characters, 0 when none reads (it may lie outside 1..count). */
        static int32 numberInName (const String& name)   { return name.substring (4).getIntValue(); }

        /** "Cab n"; the empty text for no cabinet. */
        String getName() const                          { return isValid() ? nameOf (value) : String(); }

        constexpr int32 getNumber() const noexcept      { return value; }
        constexpr int32 getIndex() const noexcept       { return value - 1; }
        constexpr bool isValid() const noexcept         { return value >= 1 && value <= count; }

        constexpr bool operator== (const BuiltInCabinet&) const noexcept = default;

    private:
        constexpr explicit BuiltInCabinet (int32 n) noexcept : value (n) {}

        static String nameOf (int32 n)                  { return String ("Cab ") + String (n); }

        int32 value = 0;
    };
}

namespace Vantor
{
    /** A unit that plays a built-in cabinet chosen from any thread, the audio thread included:
        selecting only posts the choice (no allocation, lock or wait), and the unit takes it at
        its next block. */
    class BuiltInCabinetSelector
    {
    public:
        virtual ~BuiltInCabinetSelector() = default;
        virtual void selectBuiltInCabinet (BuiltInCabinet cabinet) noexcept = 0;
    };
}
