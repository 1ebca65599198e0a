#pragma once

#include "dsp/cabinet/RadialIR4DCabinetGrid.h"
#include "framework/core/Types.h"

namespace Vantor
{
    /** Where a microphone stands in the grid: the cell of neighbouring grid steps around it on the
        radius, side, Z and W axes, and the weights of the cell's 16 corners.

        The position is (ex, ey) on the disc in front of the speaker (-1 to 1 each; radius clamped
        to 1, angle 0 along +X, 0.25 straight up, a full turn 1), z and w from 0 to 1. Corner
        (i_r, i_s, i_z, i_w), each 0 for the low and 1 for the high neighbour, is stored at
        i_r + 2 i_s + 4 i_z + 8 i_w; its weight is the product of the four fractions (or one minus
        them). The side axis is circular: past the last side comes side 0 again. */
    struct MicrophoneCell
    {
        int32 rLo = 0, rHi = 1, sLo = 0, sHi = 0, zLo = 0, zHi = 1, wLo = 0, wHi = 1;
        float radius = 0.0f, angle = 0.0f;
        float weights[16] = { 1.0f };

        /** Grid slot of corner c (0 .. 15). */
        int64 cornerSlot (const RadialIR4DCabinetGrid& grid, int32 c) const noexcept
        {
            return grid.slotIndex ((c & 1) != 0 ? rHi : rLo, (c & 2) != 0 ? sHi : sLo,
                                   (c & 4) != 0 ? zHi : zLo, (c & 8) != 0 ? wHi : wLo);
        }

        bool operator== (const MicrophoneCell& other) const noexcept;

        /** The cell for a grid of nc radius steps, na sides, nd Z steps and nr W steps (nc, nd,
            nr at least 2, na at least 1), in single precision. */
        static MicrophoneCell locate (int32 nc, int32 na, int32 nd, int32 nr, float ex, float ey, float z, float w) noexcept;
    };
}
