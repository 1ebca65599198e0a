#pragma once

#include <cstddef>

/*  The editor's own face, compiled into the plug-in so that read-outs and captions look the same
    on every machine: Liberation Sans Regular (metric-compatible with Arial, SIL Open Font Licence
    1.1), taken from Debian's fonts-liberation2 at build time. JUCE makes a typeface of it with
    juce::Typeface::createSystemTypefaceFor (data, size). */
namespace Vantor::EmbeddedTypeface
{
    extern const unsigned char sansRegular[];
    extern const std::size_t sansRegularSize;
}
