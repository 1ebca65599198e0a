/*
 * Wraps a single soxr one-shot call between two float buffers. The destination is cleared before
 * the other arguments are checked, so a later early return leaves silence rather than stale
 * samples. Only lengths and rates that passed the checks reach the converter, and its result is
 * narrowed to float at the very end.
 */
#include "dsp/cabinet/ImpulseResponseResampler.h"

#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace Vantor
{
    namespace
    {
        bool isUsableRate (float rate) noexcept
        {
            // Infinity would pass the sign test alone, hence the finiteness test.
            return std::isfinite (rate) && rate > 0.0f;
        }
    }

    bool resampleImpulseResponse (const float* source, int32 sourceLength,
                                  float* destination, int32 destinationLength,
                                  float sourceRate, float destinationRate)
    {
        if (destination == nullptr || destinationLength < 0)
            return false;

        std::fill (destination, destination + destinationLength, 0.0f);

        if (sourceLength < 0 || (source == nullptr && sourceLength > 0)
             || ! isUsableRate (sourceRate) || ! isUsableRate (destinationRate))
            return false;

        if (sourceLength == 0 || destinationLength == 0)
            return true;

        // Converted in double precision from end to end: float input and output would put their
        // rounding (about -150 dB) above the filter's rejection.
        std::vector<double> input (source, source + sourceLength);
        std::vector<double> output (std::size_t (destinationLength), 0.0);

        const soxr_io_spec_t io = soxr_io_spec (SOXR_FLOAT64_I, SOXR_FLOAT64_I);
        soxr_quality_spec_t quality = soxr_quality_spec (SOXR_32_BITQ | SOXR_LINEAR_PHASE, 0);
        // Set after soxr_quality_spec, which fills the whole structure and would overwrite it.
        quality.passband_end = 0.98;

        std::size_t written = 0;
        // The null after the input length discards the count of samples consumed, so output beyond
        // the destination is dropped without an error: 1000 samples taken from 48 to 96 kHz into
        // 1500 keep only the first 1500 of about 2000.
        const soxr_error_t error = soxr_oneshot (double (sourceRate), double (destinationRate), 1,
                                                 input.data(), std::size_t (sourceLength), nullptr,
                                                 output.data(), std::size_t (destinationLength), &written,
                                                 &io, &quality, nullptr);

        if (error != nullptr)
            return false;

        written = std::min (written, std::size_t (destinationLength));

        for (std::size_t i = 0; i < written; ++i)
            destination[i] = float (output[i]);

        return true;
    }
}
