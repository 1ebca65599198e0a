#include "dsp/cabinet/FFTConvolverDualBlock.h"
#include "dsp/cabinet/VelvetNoiseReverbProcessor.h"

#include "support/AllocationChecker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

using namespace Vantor;

namespace
{
    using Velvet = VelvetNoiseFFTConvolver<float>;

    std::vector<float> noise (size_t n, uint32 seed)
    {
        std::mt19937 rng (seed);
        std::uniform_real_distribution<float> d (-1.0f, 1.0f);
        std::vector<float> x (n);
        for (auto& v : x)
            v = d (rng);
        return x;
    }

    std::vector<double> directConvolution (const std::vector<float>& x, const std::vector<float>& h)
    {
        std::vector<double> y (x.size(), 0.0);
        for (size_t i = 0; i < x.size(); ++i)
            for (size_t k = 0; k < h.size() && k <= i; ++k)
                y[i] += double (h[k]) * double (x[i - k]);
        return y;
    }

    /** Runs x through process in calls of irregular length (1 to 2.5 blocks). */
    std::vector<float> runIrregular (FFTConvolverDualBlock<float, 1>& convolver, const std::vector<float>& x, int32 block, uint32 seed)
    {
        std::vector<float> y (x.size());
        std::mt19937 rng (seed);
        std::uniform_int_distribution<int32> length (1, block * 5 / 2);

        for (size_t done = 0; done < x.size();)
        {
            const size_t n = std::min (size_t (length (rng)), x.size() - done);
            std::copy (x.begin() + long (done), x.begin() + long (done + n), y.begin() + long (done));
            convolver.process (y.data() + done, y.data() + done, int32 (n));   // in place
            done += n;
        }

        return y;
    }

    /** The velvet-noise processor as the renderer's late reflections, prepared for blocks of n. */
    struct PreparedReverb
    {
        explicit PreparedReverb (float fs, int32 n) : reverb ("Late Reflections", fs)
        {
            reverb.setBlockSize (n);
            reverb.applyAllParameters();
        }

        VelvetNoiseReverbProcessor<float> reverb;
    };
}

TEST (VelvetNoise, PulsesFillEveryWholeCellOnceWithBalancedPlacesAndSigns)
{
    // 400 ms at 44100 Hz, 16000 pulses per second: cells of 3 samples, 5880 pulses of 100 / 5880.
    const auto q = Velvet::makeResponse (44100.0f, 16000, 400.0f, 0.0f, 1);
    ASSERT_EQ (q.size(), 17640u);

    int places[3] = {}, positive = 0;
    double magnitudes = 0.0;

    for (size_t cell = 0; cell < q.size() / 3; ++cell)
    {
        int pulses = 0;
        for (int i = 0; i < 3; ++i)
        {
            const float v = q[cell * 3 + size_t (i)];
            if (v == 0.0f)
                continue;

            ++pulses;
            ++places[i];
            positive += v > 0.0f ? 1 : 0;
            EXPECT_FLOAT_EQ (std::fabs (v), 100.0f / 5880.0f);
            magnitudes += std::fabs (v);
        }
        ASSERT_EQ (pulses, 1) << "cell " << cell;
    }

    EXPECT_NEAR (magnitudes, 100.0, 1.0e-3);

    // Places 1/4, 1/2, 1/4 and signs 1/2 each; tolerance about four standard deviations.
    EXPECT_NEAR (places[0] / 5880.0, 0.25, 0.025);
    EXPECT_NEAR (places[1] / 5880.0, 0.50, 0.025);
    EXPECT_NEAR (places[2] / 5880.0, 0.25, 0.025);
    EXPECT_NEAR (positive / 5880.0, 0.5, 0.03);

    // A last partial cell holds no pulse: 17642 samples are 5880 cells and two samples more.
    const auto longer = Velvet::makeResponse (44100.0f, 16000, 17642.0f * 1000.0f / 44100.0f, 0.0f, 1);
    ASSERT_EQ (longer.size(), 17642u);
    EXPECT_EQ (longer[17640], 0.0f);
    EXPECT_EQ (longer[17641], 0.0f);
    EXPECT_TRUE (std::equal (q.begin(), q.end(), longer.begin()));

    // The decay shapes the same pulses.
    const auto decayed = Velvet::makeResponse (44100.0f, 16000, 400.0f, 0.23f, 1);
    for (size_t i = 0; i < q.size(); i += 7)
        ASSERT_EQ (decayed[i], q[i] * std::exp (-float (i) / (17640.0f * 0.23f))) << i;
}

TEST (VelvetNoise, ResponseIsTheSameAcrossRunsAndInstancesAndDegenerateLengthsAreSilent)
{
    const auto a = Velvet::makeResponse (48000.0f, 16000, 400.0f, 0.23f, 1);
    const auto b = Velvet::makeResponse (48000.0f, 16000, 400.0f, 0.23f, 1);
    EXPECT_EQ (a, b);
    EXPECT_NE (a, Velvet::makeResponse (48000.0f, 16000, 400.0f, 0.23f, 2));

    // The renderer's 0.4 ms: 18 samples and 6 pulses at 44100 Hz.
    const auto shortest = Velvet::makeResponse (44100.0f, 16000, 0.4f, 0.23f, 1);
    EXPECT_EQ (shortest.size(), 18u);
    EXPECT_EQ (std::count_if (shortest.begin(), shortest.end(), [] (float v) { return v != 0.0f; }), 6);

    // Shorter than a cell (no pulse), zero length, a zero density: all zeros, never NaN.
    struct Case { const char* what; float ms; int32 density; size_t length; };
    const Case cases[] = { { "one sample", 0.01f, 16000, 1 }, { "two samples", 0.04f, 16000, 2 },
                           { "0 ms", 0.0f, 16000, 0 }, { "negative", -5.0f, 16000, 0 }, { "density 0", 10.0f, 0, 441 } };

    for (const auto& c : cases)
    {
        const auto q = Velvet::makeResponse (44100.0f, c.density, c.ms, 0.23f, 1);
        EXPECT_EQ (q.size(), c.length) << c.what;
        for (const float v : q)
            EXPECT_EQ (v, 0.0f) << c.what;
    }

    // Two processors with the same settings give the same output.
    PreparedReverb one (44100.0f, 128), two (44100.0f, 128);
    const auto x = noise (5000, 4);
    std::vector<float> y1 (x.size()), y2 (x.size());
    one.reverb.processMonoToMono (x.data(), y1.data(), int32 (x.size()));
    two.reverb.processMonoToMono (x.data(), y2.data(), int32 (x.size()));
    EXPECT_EQ (y1, y2);
}

TEST (VelvetNoise, DualBlockEqualsDirectConvolution)
{
    // Responses within the head, up to two tail blocks and beyond, against the direct sum in
    // double, for head blocks below, at and above the tail block and calls of irregular length.
    // Tolerance: 2e-5 of the output's scale (single-precision FFT rounding).
    const auto x = noise (7000, 1);

    for (const int32 length : { 0, 50, 2048, 3000, 4096, 6500 })
    {
        const auto h = noise (size_t (length), uint32 (length + 7));
        const auto reference = directConvolution (x, h);
        double scale = 1.0;
        for (const double v : reference)
            scale = std::max (scale, std::fabs (v));

        for (const int32 block : { 64, 1000, 2048, 4096 })
        {
            FFTConvolverDualBlock<float, 1> convolver;
            convolver.init (block, 2048, h.data(), length);
            EXPECT_EQ (convolver.hasTailInput(), length > std::max (block, 2048) && length > 0) << length << " / " << block;

            const auto y = runIrregular (convolver, x, block, uint32 (block));
            double worst = 0.0;
            for (size_t i = 0; i < x.size(); ++i)
                worst = std::max (worst, std::fabs (double (y[i]) - reference[i]));

            EXPECT_LE (worst, 2.0e-5 * scale) << "length " << length << ", block " << block;
        }
    }
}

TEST (VelvetNoise, DryAndWetLevelsMixTheConvolution)
{
    const auto x = noise (3000, 9);
    PreparedReverb reference (44100.0f, 256);
    reference.reverb.setParameter (1, 0.0f);
    reference.reverb.setParameter (2, 1.0f);
    std::vector<float> wetOnly (x.size());
    reference.reverb.processMonoToMono (x.data(), wetOnly.data(), int32 (x.size()));

    // The pure convolution is the generated response convolved with the input.
    const auto& dual = reference.reverb.getConvolver().getDualBlock();
    const std::vector<float> h (dual.getResponse(), dual.getResponse() + dual.getResponseLength());
    const auto direct = directConvolution (x, h);
    for (size_t i = 0; i < x.size(); i += 13)
        ASSERT_NEAR (wetOnly[i], direct[i], 1.0e-4) << i;

    struct Case { float dry, wet; };
    for (const Case c : { Case { 1.0f, 0.0f }, Case { 0.3f, 0.0f }, Case { 1.0f, 0.5f }, Case { 0.0f, 0.25f } })
    {
        PreparedReverb unit (44100.0f, 256);
        unit.reverb.setParameter (1, c.dry);
        unit.reverb.setParameter (2, c.wet);
        std::vector<float> y = x;
        unit.reverb.processMonoToMono (y.data(), y.data(), int32 (y.size()));   // in place

        for (size_t i = 0; i < x.size(); ++i)
            ASSERT_NEAR (y[i], c.dry * x[i] + c.wet * wetOnly[i], 1.0e-5f) << c.dry << " / " << c.wet << " at " << i;
    }

    // 0 ms: the wet path is silent.
    PreparedReverb silent (44100.0f, 256);
    silent.reverb.getConvolver().setLengthMs (0.0f);
    silent.reverb.getConvolver().generate();
    silent.reverb.setParameter (1, 0.0f);
    silent.reverb.setParameter (2, 1.0f);
    std::vector<float> y (x.size());
    silent.reverb.processMonoToMono (x.data(), y.data(), int32 (x.size()));
    EXPECT_TRUE (std::all_of (y.begin(), y.end(), [] (float v) { return v == 0.0f; }));

    // Status below 0.5 bypasses.
    PreparedReverb bypassed (44100.0f, 256);
    bypassed.reverb.setParameter (0, 0.4f);
    bypassed.reverb.processMonoToMono (x.data(), y.data(), int32 (x.size()));
    EXPECT_EQ (y, x);
}

TEST (VelvetNoise, RateAndBlockChangesKeepTheResponseAndProcessingAllocatesNothing)
{
    PreparedReverb unit (44100.0f, 64);
    auto& velvet = unit.reverb.getConvolver();
    const std::vector<float> at44 (velvet.getDualBlock().getResponse(), velvet.getDualBlock().getResponse() + velvet.getDualBlock().getResponseLength());
    EXPECT_EQ (velvet.getLengthMs(), 400.0f);
    EXPECT_EQ (at44.size(), 17640u);

    unit.reverb.setSampleRate (48000.0f);
    EXPECT_EQ (velvet.getLengthMs(), 400.0f);
    EXPECT_EQ (velvet.getDualBlock().getResponseLength(), 19200);
    unit.reverb.setSampleRate (44100.0f);
    EXPECT_TRUE (std::equal (at44.begin(), at44.end(), velvet.getDualBlock().getResponse()));

    // A new block size re-partitions the same response: blocks of 64 and one long block agree.
    const auto x = noise (3000, 2);
    std::vector<float> inBlocks (x.size()), inOne (x.size());

    for (size_t i = 0; i < x.size(); i += 64)
        ASSERT_NO_ALLOCATION (unit.reverb.processMonoToMono (x.data() + i, inBlocks.data() + i, int32 (std::min<size_t> (64, x.size() - i))));

    unit.reverb.reset();
    ASSERT_NO_ALLOCATION (unit.reverb.processMonoToMono (x.data(), inOne.data(), int32 (x.size())));   // slices of the prepared size
    for (size_t i = 0; i < x.size(); ++i)
        ASSERT_NEAR (inOne[i], inBlocks[i], 1.0e-5f) << i;

    unit.reverb.setBlockSize (512);
    EXPECT_EQ (velvet.getDualBlock().getHeadBlockSize(), 512);
    EXPECT_TRUE (std::equal (at44.begin(), at44.end(), velvet.getDualBlock().getResponse()));

    // A non-finite block, then a reset: the next block is finite again.
    std::vector<float> bad (512, std::numeric_limits<float>::quiet_NaN()), out (512);
    unit.reverb.processMonoToMono (bad.data(), out.data(), 512);
    ASSERT_NO_ALLOCATION (unit.reverb.reset(), unit.reverb.processMonoToMono (x.data(), out.data(), 512));
    EXPECT_TRUE (std::all_of (out.begin(), out.end(), [] (float v) { return std::isfinite (v); }));
}
