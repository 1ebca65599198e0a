#include "dsp/amps/PotTapers.h"

#include <gtest/gtest.h>

#include <limits>

using namespace Vantor;

namespace
{
    TEST (PotTapers, TapersAndClampInSinglePrecision)
    {
        struct Case { float x, audio, rational, clamped; };

        // Exact float results: both tapers are evaluated in the stated order in single precision.
        const Case cases[]
        {
            { 0.0f,  0.0f,                     0.0f,                             0.005f },
            { 0.25f, (0.25f + 0.25f) * 0.1f,   0.25f / (5.5f - 4.5f * 0.25f),    0.25f },
            { 0.5f,  0.1f,                     0.15384616f,                      0.5f },
            { 0.75f, 0.25f * 1.8f + 0.1f,      0.75f / (5.5f - 4.5f * 0.75f),    0.75f },
            { 1.0f,  1.0f,                     1.0f,                             0.995f },
            { 1.5f,  1.0f * 1.8f + 0.1f,       1.5f / (5.5f - 4.5f * 1.5f),      0.995f },
            { -1.0f, -0.2f,                    -1.0f / 10.0f,                    0.005f },
        };

        for (const auto& c : cases)
        {
            EXPECT_EQ (audioTaper (c.x), c.audio) << c.x;
            EXPECT_EQ (rationalTaper (c.x), c.rational) << c.x;
            EXPECT_EQ (clampPotPosition (c.x), c.clamped) << c.x;
        }

        // 0.2 x up to the middle, continuous there.
        EXPECT_EQ (audioTaper (0.5f), 0.1f);
        EXPECT_NEAR (audioTaper (0.5000001f), 0.1f, 1e-6f);

        // A NaN fails every comparison of the clamp and lands on the upper limit.
        const float nan = std::numeric_limits<float>::quiet_NaN();
        EXPECT_EQ (clampPotPosition (nan), 0.995f);
        EXPECT_EQ (clampPotPosition (audioTaper (nan)), 0.995f);
        EXPECT_EQ (clampPotPosition (rationalTaper (nan)), 0.995f);
        EXPECT_EQ (clampPotPosition (std::numeric_limits<float>::infinity()), 0.995f);
        EXPECT_EQ (clampPotPosition (-std::numeric_limits<float>::infinity()), 0.005f);
    }
}
