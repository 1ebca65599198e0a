#include "dsp/processing/FFTConvolver.h"

#include "support/AllocationChecker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

using Vantor::int32;
using Convolver = Vantor::FFTConvolver<float, 1>;

namespace
{
    std::vector<float> noise (int32 n, unsigned seed)
    {
        std::mt19937 rng (seed);
        std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
        std::vector<float> x (static_cast<size_t> (n));
        for (auto& v : x)
            v = dist (rng);
        return x;
    }

    void runInto (Convolver& convolver, const std::vector<float>& input, int32 call, std::vector<float>& out) noexcept
    {
        for (size_t i = 0; i < input.size(); i += size_t (call))
            convolver.process (input.data() + i, out.data() + i, int32 (std::min (size_t (call), input.size() - i)));
    }

    std::vector<float> run (Convolver& convolver, const std::vector<float>& input, int32 call)
    {
        std::vector<float> out (input.size());
        runInto (convolver, input, call, out);
        return out;
    }
}

TEST (FFTConvolverRefillTest, RefilledConvolverPlaysLikeANewOne)
{
    // Longer, shorter and longer again than the response held before, with trailing taps below the
    // threshold that must be trimmed as by the constructor. Tolerance: float rounding of the sums.
    Convolver convolver;
    convolver.reserve (4096, 128);

    const auto input = noise (3000, 7);

    for (int32 length : { 4000, 300, 64, 2230, 10, 4096 })
    {
        auto taps = noise (length, unsigned (length));
        for (int32 k = length / 2; k < length; ++k)
            taps[size_t (k)] *= 1.0e-7f;

        // History before the refill must not leak into the new response.
        run (convolver, noise (500, 3), 37);

        ASSERT_NO_ALLOCATION (convolver.replaceTaps (taps.data(), length, 128, 1.0e-6f));

        Convolver fresh (taps.data(), length, 128, 1.0e-6f);
        EXPECT_EQ (convolver.getImpulseLength(), fresh.getImpulseLength()) << length;
        EXPECT_EQ (convolver.getBlockSize(), 128);

        std::vector<float> got (input.size());
        ASSERT_NO_ALLOCATION (runInto (convolver, input, 100, got));
        const auto expected = run (fresh, input, 100);

        for (size_t i = 0; i < input.size(); ++i)
            ASSERT_NEAR (got[i], expected[i], 1.0e-4f) << "length " << length << " sample " << i;
    }
}

TEST (FFTConvolverRefillTest, ReserveKeepsTheTapsAndAChangedBlockSizeStillWorks)
{
    const auto taps = noise (700, 11);
    Convolver convolver (taps.data(), 700, 64, 0.0f);
    convolver.reserve (2048, 256);
    EXPECT_EQ (convolver.getBlockSize(), 256);
    EXPECT_EQ (convolver.getImpulseLength(), 700);

    Convolver fresh (taps.data(), 700, 256, 0.0f);
    const auto input = noise (1500, 5);
    const auto got = run (convolver, input, 256);
    const auto expected = run (fresh, input, 256);

    for (size_t i = 0; i < input.size(); ++i)
        ASSERT_NEAR (got[i], expected[i], 1.0e-4f) << i;

    // A block size other than the reserved one is taken too (it allocates: not on the audio thread).
    convolver.replaceTaps (taps.data(), 700, 32, 0.0f);
    Convolver fresh32 (taps.data(), 700, 32, 0.0f);
    const auto got32 = run (convolver, input, 50);
    const auto expected32 = run (fresh32, input, 50);

    for (size_t i = 0; i < input.size(); ++i)
        ASSERT_NEAR (got32[i], expected32[i], 1.0e-4f) << i;
}

TEST (FFTConvolverRefillTest, LongResponsesRefillWithoutAllocating)
{
    // Room for a response that reaches the largest stage; shorter ones use fewer stages and
    // partitions, and the head alone.
    Convolver convolver;
    convolver.reserve (40000, 64);
    const auto input = noise (50000, 9);

    for (int32 length : { 40000, 9000, 300, 33000 })
    {
        const auto taps = noise (length, unsigned (length));
        run (convolver, noise (700, 4), 64);

        ASSERT_NO_ALLOCATION (convolver.replaceTaps (taps.data(), length, 64, 0.0f));

        Convolver fresh (taps.data(), length, 64, 0.0f);
        std::vector<float> got (input.size());
        ASSERT_NO_ALLOCATION (runInto (convolver, input, 64, got));
        const auto expected = run (fresh, input, 64);

        for (size_t i = 0; i < input.size(); ++i)
            ASSERT_EQ (got[i], expected[i]) << "length " << length << " sample " << i;
    }
}
