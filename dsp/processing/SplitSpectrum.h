#pragma once

#include "dsp/processing/AlignedArray.h"
#include "framework/core/Types.h"

namespace Vantor
{
    /** A complex spectrum as two aligned float arrays, real and imaginary parts apart, so that
        spectra are multiplied four bins at a time without shuffles. The storage is padded with
        zeros to a whole number of vectors; loops may run over the padding. */
    class SplitSpectrum
    {
    public:
        SplitSpectrum() = default;
        explicit SplitSpectrum (int64 count)     { resize (count); }

        /** Keeps the first min (old, new) bins and zeroes the rest. */
        void resize (int64 newCount)
        {
            if (newCount == count)
                return;

            re.resize (newCount);
            im.resize (newCount);
            count = newCount;
        }

        /** Zeroes every bin, padding included. */
        void clear() noexcept
        {
            re.clear();
            im.clear();
        }

        int64 size() const noexcept              { return count; }

        AlignedArray<float> re, im;

    private:
        int64 count = 0;
    };
}
