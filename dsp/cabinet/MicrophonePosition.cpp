/*
 * Finds the grid cell around a microphone position and the 16 weights that blend its corners. Each
 * axis gets a low index, its neighbour and a fraction between the two; the weights are products of
 * those fractions and sum to 1 up to rounding.
 */
#include "dsp/cabinet/MicrophonePosition.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Vantor
{
    namespace
    {
        /** Lower index of the step pair around position p (0 to 1) on an axis of steps + 1 points. */
        int32 lowerStep (int32 steps, float p) noexcept
        {
            // The last point has no upper neighbour, so p = 1 with 4 steps gives k = 4 and returns
            // 3; the fraction then comes out as 1.
            const auto k = int32 (float (steps) * p);
            return k >= steps ? k - 1 : k;
        }

        float fraction (float p, int32 lo, float step) noexcept
        {
            // Rounding in the index or the product can put p slightly outside the pair; the clamp
            // keeps the weights from going negative.
            return std::clamp ((p - float (lo) * step) / step, 0.0f, 1.0f);
        }
    }

    bool MicrophoneCell::operator== (const MicrophoneCell& other) const noexcept
    {
        // Weights are compared by their bits, so 0 and -0 differ there, although they are equal in
        // radius and angle.
        return rLo == other.rLo && rHi == other.rHi && sLo == other.sLo && sHi == other.sHi
            && zLo == other.zLo && zHi == other.zHi && wLo == other.wLo && wHi == other.wHi
            && radius == other.radius && angle == other.angle
            && std::memcmp (weights, other.weights, sizeof (weights)) == 0;
    }

    MicrophoneCell MicrophoneCell::locate (int32 nc, int32 na, int32 nd, int32 nr, float ex, float ey, float z, float w) noexcept
    {
        MicrophoneCell cell;

        cell.zLo = lowerStep (nd - 1, z);
        cell.zHi = cell.zLo + 1;
        cell.wLo = lowerStep (nr - 1, w);
        cell.wHi = cell.wLo + 1;

        // The corners of the square lie outside the disc: ex = ey = 1 gives 1.414, clamped to 1.
        cell.radius = std::min (std::sqrt (ex * ex + ey * ey), 1.0f);
        cell.rLo = lowerStep (nc - 1, cell.radius);
        cell.rHi = cell.rLo + 1;

        constexpr float twoPi = 6.28318548f;
        float angle = std::atan2 (ey, ex);
        // atan2 returns negative angles for the lower half: straight down is -pi/2, which becomes
        // 3 pi/2 and is stored as 0.75.
        if (angle < 0.0f)
            angle += twoPi;
        cell.angle = angle / twoPi;

        // With 8 sides, an angle of 0.95 gives 7.6: low side 7, high side 0, fraction 0.6. An
        // angle rounded up to 1 gives k = na and steps back.
        const auto k = int32 (float (na) * cell.angle);
        cell.sLo = k >= na ? k - 1 : k;
        cell.sHi = cell.sLo == na - 1 ? 0 : cell.sLo + 1;

        const float fr = fraction (cell.radius, cell.rLo, 1.0f / float (nc - 1));
        const float fs = fraction (cell.angle, cell.sLo, 1.0f / float (na));
        const float fz = fraction (z, cell.zLo, 1.0f / float (nd - 1));
        const float fw = fraction (w, cell.wLo, 1.0f / float (nr - 1));

        for (int32 c = 0; c < 16; ++c)
            cell.weights[c] = ((c & 1) != 0 ? fr : 1.0f - fr) * ((c & 2) != 0 ? fs : 1.0f - fs)
                            * ((c & 4) != 0 ? fz : 1.0f - fz) * ((c & 8) != 0 ? fw : 1.0f - fw);

        return cell;
    }
}
