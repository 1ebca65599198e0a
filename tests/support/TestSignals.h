#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

// Test signals shared by the tests and the benchmarks. Header-only and free of the test framework,
// so the benchmarks include it too.
namespace Vantor::Testing
{
    /** n samples of white noise, uniform in [-1, 1), the same for a seed on every run and host: a
        32-bit Mersenne Twister drawn through the standard uniform distribution of T. Different
        seeds give independent signals (the channels of a stereo test, a signal and an impulse). */
    template <typename T = float>
    std::vector<T> whiteNoise (std::size_t n, std::uint32_t seed)
    {
        std::mt19937 random (seed);
        std::uniform_real_distribution<T> uniform (T (-1), T (1));
        std::vector<T> samples (n);

        for (auto& sample : samples)
            sample = uniform (random);

        return samples;
    }
}
