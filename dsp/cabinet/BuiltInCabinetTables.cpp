/*
 * Turns one rendered response per cabinet into the table a renderer plays, all for a single
 * processing rate. The constructor trims each response, keeps the remaining taps and convolves the
 * grid with them through a temporary convolver. A cabinet whose source is null or empty is
 * skipped, so its table stays null.
 */
#include "dsp/cabinet/BuiltInCabinetTables.h"

#include <algorithm>
#include <cmath>

namespace Vantor
{
    int32 BuiltInCabinetTables::trimmedLength (const float* samples, int32 length, const RadialIR4DCabinetGrid* grid) noexcept
    {
        if (samples == nullptr || length < 1)
            return 0;

        int32 n = std::min (length, grid != nullptr && grid->ns > 0 ? grid->ns : length);

        // The scan starts at the end and stops at the first tap of at least 1e-6, so quiet taps
        // inside the response stay. A 50-tap input is returned whole.
        while (n > 64 && std::fabs (samples[n - 1]) < 1.0e-6f)
            --n;

        return n;
    }

    BuiltInCabinetTables::BuiltInCabinetTables (const RadialIR4DCabinetGrid* gridToUse, float fs, ImpulseResponseResampler resampler,
                                                const std::array<Source, BuiltInCabinet::count>& sources)
        : grid (gridToUse), sampleRate (fs)
    {
        for (size_t i = 0; i < sources.size(); ++i)
        {
            const int32 n = trimmedLength (sources[i].samples, sources[i].length, grid);

            if (n < 1)
                continue;

            responses[i].assign (sources[i].samples, sources[i].samples + n);
            const FFTConvolver<float, 1> cabinetResponse (responses[i].data(), n, 64, 0.0f);
            tables[i] = std::make_unique<const GridResponseTable> (grid, cabinetResponse, fs, resampler);
        }
    }

    int64 BuiltInCabinetTables::getMemoryBytes() const noexcept
    {
        int64 bytes = 0;

        for (size_t i = 0; i < tables.size(); ++i)
        {
            if (tables[i] != nullptr)
                bytes += tables[i]->getMemoryBytes();

            bytes += int64 (responses[i].size() * sizeof (float));
        }

        return bytes;
    }
}
