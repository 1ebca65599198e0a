/*
 * Turns the grid's impulse responses into a flat store of finished ones, each convolved with the
 * cabinet response and, at another rate, resampled and rescaled. The constructor gives every
 * distinct sample pointer an index, sizes the store, then fills it one response at a time. Lookups
 * go from slot to index to offset, so slots that share samples share an entry. The cache holds the
 * last table behind a mutex and builds a new one when the grid, rate, resampler or taps differ.
 */
#include "dsp/cabinet/GridResponseTable.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <unordered_map>

namespace Vantor
{
    namespace
    {
        std::atomic<uint64> nextSerial { 1 };
    }

    bool GridResponseTable::isUsable (const RadialIR4DCabinetGrid* grid) noexcept
    {
        return grid != nullptr && grid->nc >= 2 && grid->na >= 1 && grid->nd >= 2 && grid->nr >= 2
            && grid->ns >= 1 && grid->sr > 0.0f && std::isfinite (grid->sr) && grid->getNumSlots() > 0;
    }

    int32 GridResponseTable::responseLengthAt (const RadialIR4DCabinetGrid* grid, float fs) noexcept
    {
        if (! isUsable (grid) || ! (fs > 0.0f) || ! std::isfinite (fs))
            return 0;

        if (fs == grid->sr)
            return grid->ns;

        const float ratio = fs / grid->sr;
        const float length = float (grid->ns) * ratio;
        // With ns 1000, sr 48000 and fs 44100 the length is 918.75, which gives 919. The bound
        // keeps the cast and the added 1 inside int32.
        return length < 2.0e9f ? int32 (length) + 1 : 0;
    }

    GridResponseTable::GridResponseTable (const RadialIR4DCabinetGrid* grid, const FFTConvolver<float, 1>& cabinetResponse,
                                          float fs, ImpulseResponseResampler resampler)
        : sampleRate (fs), serial (nextSerial.fetch_add (1))
    {
        responseLength = responseLengthAt (grid, fs);
        usable = responseLength > 0 && (fs == grid->sr || resampler != nullptr);

        if (! usable)
        {
            responseLength = 0;
            return;
        }

        const int32 ns = grid->ns;
        const bool convert = fs != grid->sr;
        const float ratio = fs / grid->sr;
        const float scale = 1.0f / ratio;

        // The centre response sits in the slots of every side: convert each distinct one once.
        std::unordered_map<const float*, int32> indexOf;
        entries.assign (size_t (grid->getNumSlots()), -1);

        for (int64 slot = 0; slot < grid->getNumSlots(); ++slot)
        {
            const float* samples = grid->irs[size_t (slot)];

            if (samples == nullptr)
                continue;

            // Identity is the address, not the contents: slots holding pointers A, B, A get
            // indices 0, 1, 0.
            const auto found = indexOf.find (samples);

            if (found != indexOf.end())
            {
                entries[size_t (slot)] = found->second;
                continue;
            }

            const auto index = int32 (indexOf.size());
            indexOf.emplace (samples, index);
            entries[size_t (slot)] = index;
        }

        data.assign (indexOf.size() * size_t (responseLength), 0.0f);

        // The first ns samples of the linear convolution, through a convolver that starts from
        // silence for every response, as the renderer convolves its interpolated response.
        FFTConvolver<float, 1> convolver (cabinetResponse);
        std::vector<float> convolved (static_cast<size_t> (ns));

        for (const auto& [samples, index] : indexOf)
        {
            // Without these two calls the tail of the previous response would run into this one,
            // and the result would depend on the map's unspecified order.
            convolver.preparePartitions();
            convolver.clearOverlap();
            convolver.process (samples, convolved.data(), ns);

            float* destination = data.data() + int64 (index) * responseLength;

            if (! convert)
            {
                std::copy (convolved.begin(), convolved.end(), destination);
                continue;
            }

            // A failed conversion leaves a silent entry rather than a null one, so getResponse
            // still returns a pointer for this slot.
            if (! resampler (convolved.data(), ns, destination, responseLength, grid->sr, fs))
                std::fill (destination, destination + responseLength, 0.0f);

            // At twice the grid's rate there are about twice as many taps, so each is halved to
            // keep the convolution's gain.
            for (int32 i = 0; i < responseLength; ++i)
                destination[i] *= scale;
        }
    }

    std::shared_ptr<const GridResponseTable> GridResponseTableCache::get (const RadialIR4DCabinetGrid* grid, const FFTConvolver<float, 1>& cabinetResponse,
                                                                          float fs, ImpulseResponseResampler resampler)
    {
        const float* taps = cabinetResponse.getImpulseResponse();
        const int32 length = cabinetResponse.getImpulseLength();

        std::lock_guard<std::mutex> guard (lock);

        const bool same = last != nullptr && lastGrid == grid && lastRate == fs && lastResampler == resampler
                       && int32 (lastTaps.size()) == length && std::equal (lastTaps.begin(), lastTaps.end(), taps);

        if (! same)
        {
            // Built with the lock held, so a second caller with the same request waits and then
            // gets this table. Holders of the previous table keep it alive through their own
            // pointers.
            last = std::make_shared<GridResponseTable> (grid, cabinetResponse, fs, resampler);
            lastGrid = grid;
            lastRate = fs;
            lastResampler = resampler;
            lastTaps.assign (taps, taps + length);
        }

        return last;
    }
}
