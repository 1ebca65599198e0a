/*
 * Sets up an unfilled grid, storing the counts as given and allocating slots only for a positive
 * product.
 */
#include "dsp/cabinet/RadialIR4DCabinetGrid.h"

namespace Vantor
{
    RadialIR4DCabinetGrid::RadialIR4DCabinetGrid (int32 radiusSteps, int32 sides, int32 zSteps, int32 wSteps, int32 samplesPerResponse, float sampleRate)
        : nc (radiusSteps), na (sides), nd (zSteps), nr (wSteps), ns (samplesPerResponse), sr (sampleRate)
    {
        // Widening the first factor makes the whole product 64-bit.
        const int64 product = int64 (nc) * na * nd * nr;

        if (product >= 1)
        {
            numSlots = product;
            // The trailing parentheses null every pointer.
            irs.reset (new const float*[size_t (product)]());
        }
    }
}
