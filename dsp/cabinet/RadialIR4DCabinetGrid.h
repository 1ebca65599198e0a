#pragma once

#include "framework/core/Types.h"
#include "framework/core/Uncopyable.h"

#include <memory>

namespace Vantor
{
    /** The microphone-position grid of cabinet impulse responses, known to the renderer as
        RadialIR4DCabinetProcessor::IRHandler: one response per radius step r (centre included),
        side s, distance step z and fourth-axis step w, each ns samples at rate sr, plus the
        render settings of the grid's configuration.

        The slots only point at samples owned elsewhere (the loader's decoded files); a slot that
        was never filled is null. The grid is filled once, by the loader, and only read after. */
    class RadialIR4DCabinetGrid : private Uncopyable
    {
    public:
        /** Counts as read from the configuration; no slot array when their product is below 1. */
        RadialIR4DCabinetGrid (int32 radiusSteps, int32 sides, int32 zSteps, int32 wSteps, int32 samplesPerResponse, float sampleRate);

        /** Frees the slot array only: the samples belong to the loader. */
        virtual ~RadialIR4DCabinetGrid() = default;

        /** nc x na x nd x nr, or 0 when that is below 1. */
        int64 getNumSlots() const noexcept { return numSlots; }

        /** w + (z + (s + r x na) x nd) x nr: W varies fastest, then Z, then side, then radius. */
        int64 slotIndex (int32 r, int32 s, int32 z, int32 w) const noexcept
        {
            return w + (z + (s + int64 (r) * na) * nd) * int64 (nr);
        }

        int32 nc;     // radius steps, centre included
        int32 na;     // sides (angle sectors)
        int32 nd;     // Z steps
        int32 nr;     // W steps
        int32 ns;     // samples used from each response
        float sr;     // sample rate of the responses, Hz

        /** One pointer per slot to sample 0 of its response; null until filled. */
        std::unique_ptr<const float*[]> irs;

        bool sdd = false;    // distance delay on
        float zmin = 0.0f;   // microphone distance in metres at Z = 0
        float zmax = 0.0f;   // and at Z = 1
        float rgl = 0.0f;    // level slopes of the radius, Z and W axes, dB
        float zgl = 0.0f;
        float wgl = 0.0f;

    private:
        int64 numSlots = 0;
    };
}
