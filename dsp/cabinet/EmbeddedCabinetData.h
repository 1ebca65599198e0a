#pragma once

#include "framework/core/Types.h"

namespace Vantor::EmbeddedCabinetData
{
    /** The cabinet data compiled into the program. Both sources are written at build time by
        tools/cabinet-data (the cabinet archive with "Config.json" and the microphone grid, and the
        twenty built-in impulse responses); they are constant and live as long as the program. */

    /** The cabinet archive: a zip file, read through ZipFile. */
    const char* getArchiveData() noexcept;
    uint64 getArchiveSize() noexcept;

    /** One built-in impulse response at 44100 Hz, stored at its own scale. */
    struct BuiltInTable
    {
        const float* samples;
        int32 length;
    };

    /** "Cab 1" .. "Cab 20". */
    constexpr int32 builtInTableCount = 20;

    /** Table index 0 .. 19 for "Cab 1" .. "Cab 20"; { nullptr, 0 } outside that range. */
    BuiltInTable getBuiltInTable (int32 index) noexcept;
}
