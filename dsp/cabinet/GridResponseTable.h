#pragma once

#include "dsp/cabinet/RadialIR4DCabinetGrid.h"
#include "dsp/processing/FFTConvolver.h"
#include "framework/core/Types.h"
#include "framework/core/Uncopyable.h"

#include <memory>
#include <mutex>
#include <vector>

namespace Vantor
{
    /** One-shot conversion of a whole impulse response from sourceRate to destinationRate into
        exactly destinationLength samples, aligned with the input; runs off the audio thread. The
        cabinet's resampler layer has this form. */
    using ImpulseResponseResampler = bool (*) (const float* source, int32 sourceLength,
                                               float* destination, int32 destinationLength,
                                               float sourceRate, float destinationRate);

    /** Every grid response already taken through the part of the renderer's chain that follows
        the interpolation: convolved with the cabinet response and cut to ns samples, then (at a
        processing rate other than the grid's) converted to L + 1 = trunc (ns x fs / sr) + 1
        samples and scaled by sr / fs.

        That chain is linear, so the response at any microphone position is the weighted sum of
        the entries of its 16 cell corners: a microphone move costs 16 x (L + 1) multiply-adds and
        no convolution or conversion. Building the table costs a convolution and a conversion per
        grid response and allocates: it runs where the cabinet response or the rate changes, never
        on the audio thread. A built table never changes; it is shared read-only.

        A grid that is null or has counts below what the renderer needs gives an unusable table;
        a null slot gives a null entry (the renderer then plays the unit impulse). */
    class GridResponseTable : private Uncopyable
    {
    public:
        /** Builds the table; the cabinet response's taps are used as they stand. */
        GridResponseTable (const RadialIR4DCabinetGrid* grid, const FFTConvolver<float, 1>& cabinetResponse,
                           float sampleRate, ImpulseResponseResampler resampler);

        /** Whether the grid can be interpolated: non-null, nc, nd and nr at least 2, na at least 1,
            ns at least 1 and a positive rate. */
        static bool isUsable (const RadialIR4DCabinetGrid* grid) noexcept;

        /** Samples of every entry at sampleRate: ns at the grid's own rate, else trunc (ns x fs / sr)
            + 1 (single precision, as the renderer has always computed it); 0 for an unusable grid. */
        static int32 responseLengthAt (const RadialIR4DCabinetGrid* grid, float sampleRate) noexcept;

        bool isUsable() const noexcept                  { return usable; }
        int32 getResponseLength() const noexcept        { return responseLength; }
        float getSampleRate() const noexcept            { return sampleRate; }

        /** The entry of grid slot index slot, or null for a null slot or an unusable table. */
        const float* getResponse (int64 slot) const noexcept
        {
            return usable && slot >= 0 && slot < int64 (entries.size()) && entries[size_t (slot)] >= 0
                       ? data.data() + int64 (entries[size_t (slot)]) * responseLength
                       : nullptr;
        }

        /** Different for every table built in the process: identifies the table a response came
            from, also when a later table reuses the memory of a freed one. */
        uint64 getSerial() const noexcept               { return serial; }

        /** Bytes held by the entries. */
        int64 getMemoryBytes() const noexcept           { return int64 (data.size() * sizeof (float)); }

    private:
        bool usable = false;
        int32 responseLength = 0;
        float sampleRate = 0.0f;
        uint64 serial = 0;
        std::vector<int32> entries;   // per slot: index of its response in data, -1 for none
        std::vector<float> data;      // distinct responses one after the other
    };

    /** The last table built, kept for the processors that share it (the two cores of one
        renderer, which hold the same cabinet response at the same rate): a request with the same
        grid, rate and cabinet taps gets the same table instead of a second one. Writers only
        (construction, prepare, cabinet-response changes); never the audio thread. */
    class GridResponseTableCache : private Uncopyable
    {
    public:
        std::shared_ptr<const GridResponseTable> get (const RadialIR4DCabinetGrid* grid, const FFTConvolver<float, 1>& cabinetResponse,
                                                      float sampleRate, ImpulseResponseResampler resampler);

    private:
        std::mutex lock;
        const RadialIR4DCabinetGrid* lastGrid = nullptr;
        float lastRate = 0.0f;
        ImpulseResponseResampler lastResampler = nullptr;
        std::vector<float> lastTaps;
        std::shared_ptr<const GridResponseTable> last;
    };
}
