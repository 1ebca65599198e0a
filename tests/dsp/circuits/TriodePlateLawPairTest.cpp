/*
 * Compares the paired plate-current evaluation with two separate scalar calls, bit for bit.
 * Hand-picked edge voltages and 2000 random ones form one list; each point goes to side A together
 * with a partner from the same list on side B. Side B runs once with the same model as side A and
 * once with an altered one.
 */
#include "dsp/circuits/CircuitModelSets.h"
#include "dsp/circuits/TriodePlateCurrentModels.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <random>
#include <vector>

using namespace Vantor;

namespace
{
    // Comparing bytes accepts two NaNs with identical bits and tells 0.0 from -0.0; == would do
    // the opposite in both cases.
    bool sameBits (double a, double b)
    {
        return std::memcmp (&a, &b, sizeof (double)) == 0;
    }

    // The paired evaluation the per-sample solvers use must give exactly what two scalar calls
    // give, on both sides, everywhere: conducting, cut off (D <= 0), at and around the pole of the
    // plate factor, with a negative current, and with non-finite voltages.
    TEST (VantorTriodePlateLawPair, SameBitsAsTwoScalarCallsEverywhere)
    {
        const auto& shared = CircuitModels::vantorPlateLaw();
        auto parameters = CircuitModelConstants::vantorPlate;
        parameters.mu *= 0.8;
        parameters.offsetVoltage += 3.0;
        // Different parameters expose a mix-up of the two sides' models, which passing the same
        // model twice would hide.
        const VantorTriodePlateCurrentModel other (parameters);

        const double pole = -CircuitModelConstants::vantorPlate.saturationVoltage;
        const double nan = std::numeric_limits<double>::quiet_NaN();
        const double inf = std::numeric_limits<double>::infinity();

        // Each entry holds the grid, cathode and plate voltages. Two entries put the
        // plate-to-cathode voltage on the pole, the second with the cathode raised to 1 V.
        std::vector<std::array<double, 3>> points {
            { -1.0, 1.5, 250.0 }, { -8.0, 0.0, 300.0 }, { -40.0, 0.0, 100.0 }, { 0.0, 0.0, pole }, { 1.0, 1.0, 1.0 + pole },
            { 0.5, 0.0, -2.0 }, { 2.0, 0.0, -3.0 }, { 0.0, 0.0, 0.0 }, { nan, 0.0, 200.0 }, { 0.0, 0.0, inf }, { -inf, 0.0, 200.0 },
        };

        // The fixed seed repeats the same points on every run, so a reported index can be looked
        // up again.
        std::mt19937 random (7u);
        std::uniform_real_distribution<double> grid (-60.0, 10.0), cathode (-2.0, 5.0), plate (-20.0, 450.0);

        for (int i = 0; i < 2000; ++i)
            points.push_back ({ grid (random), cathode (random), plate (random) });

        for (const auto* lawB : { &shared, &other })
        {
            for (std::size_t i = 0; i < points.size(); ++i)
            {
                const auto& a = points[i];
                // With 11 + 2000 = 2011 points, a prime, the stride of 7 uses each point exactly
                // once as B. Point 0 meets point 3, an ordinary set of voltages beside the pole.
                const auto& b = points[(i * 7 + 3) % points.size()];
                double pairA[4], pairB[4], oneA[4], oneB[4];

                VantorTriodePlateCurrentModel::getCurrentsAndDerivativesOfTwo (shared, a[0], a[1], a[2], pairA, *lawB, b[0], b[1], b[2], pairB);
                shared.getCurrentAndDerivatives (a[0], a[1], a[2], oneA[0], oneA[1], oneA[2], oneA[3]);
                lawB->getCurrentAndDerivatives (b[0], b[1], b[2], oneB[0], oneB[1], oneB[2], oneB[3]);

                for (int k = 0; k < 4; ++k)
                {
                    EXPECT_TRUE (sameBits (pairA[k], oneA[k])) << "A " << i << " " << k << ": " << pairA[k] << " vs " << oneA[k];
                    EXPECT_TRUE (sameBits (pairB[k], oneB[k])) << "B " << i << " " << k << ": " << pairB[k] << " vs " << oneB[k];
                }
            }
        }
    }
}
