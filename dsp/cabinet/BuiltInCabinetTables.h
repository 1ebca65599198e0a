#pragma once

#include "dsp/cabinet/BuiltInCabinet.h"
#include "dsp/cabinet/GridResponseTable.h"
#include "dsp/cabinet/RadialIR4DCabinetGrid.h"
#include "framework/core/Types.h"
#include "framework/core/Uncopyable.h"

#include <array>
#include <memory>
#include <vector>

namespace Vantor
{
    /** The response tables of all built-in cabinets at one processing rate, built ahead so that
        choosing a built-in cabinet costs the audio thread a pointer hand-over instead of a table
        build (a convolution and a rate conversion per grid response, which allocates).

        Each entry is what the renderer would build for that cabinet's rendered response: the
        response cut to the grid's ns samples and its quiet tail (below 1e-6) dropped, never below
        64 taps, then every grid response convolved with it and converted to the rate
        (GridResponseTable). A built set never changes and is shared read-only by every renderer
        at that rate; whoever plays one of its tables holds the set. Built off the audio thread. */
    class BuiltInCabinetTables : private Uncopyable
    {
    public:
        /** One rendered cabinet response per built-in cabinet, in number order. */
        struct Source
        {
            const float* samples = nullptr;
            int32 length = 0;
        };

        BuiltInCabinetTables (const RadialIR4DCabinetGrid* grid, float sampleRate, ImpulseResponseResampler resampler,
                              const std::array<Source, BuiltInCabinet::count>& sources);

        /** The table of a cabinet; null for no cabinet or one without a source. */
        const GridResponseTable* getTable (BuiltInCabinet cabinet) const noexcept
        {
            return cabinet.isValid() ? tables[size_t (cabinet.getIndex())].get() : nullptr;
        }

        /** The cabinet response a cabinet's table was built from (its taps after trimming). */
        const std::vector<float>& getCabinetResponse (BuiltInCabinet cabinet) const noexcept
        {
            static const std::vector<float> none;
            return cabinet.isValid() ? responses[size_t (cabinet.getIndex())] : none;
        }

        float getSampleRate() const noexcept         { return sampleRate; }
        const RadialIR4DCabinetGrid* getGrid() const noexcept { return grid; }

        /** Bytes held by the tables' entries and the cabinet responses. */
        int64 getMemoryBytes() const noexcept;

        /** How many taps of samples (length of them) the renderer keeps as a cabinet response. */
        static int32 trimmedLength (const float* samples, int32 length, const RadialIR4DCabinetGrid* grid) noexcept;

    private:
        const RadialIR4DCabinetGrid* grid;
        float sampleRate;
        std::array<std::unique_ptr<const GridResponseTable>, BuiltInCabinet::count> tables;
        std::array<std::vector<float>, BuiltInCabinet::count> responses;
    };
}
