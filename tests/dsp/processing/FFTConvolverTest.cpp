/*
 * Checks a partitioned FFT convolver by running the same signal through it and through a
 * reference, then bounding the difference. Helpers build seeded noise and decaying responses, feed
 * the signal through process() in chosen call lengths, and measure the error as a peak or in dB.
 * The reference is a direct sum in double for shorter responses, and a uniformly partitioned
 * convolver where the direct sum would be too slow or where bit-equal output is expected. A
 * convolver carries its history from one call to the next, so each comparison has to start from
 * one that is new, cleared, repartitioned or just assigned. The stress test adds a second thread
 * that publishes responses while this one convolves.
 */
#include "dsp/processing/ConcurrentObject.h"
#include "dsp/processing/FFTConvolver.h"
#include "dsp/processing/UniformFFTConvolver.h"

#include "support/AllocationChecker.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <random>
#include <thread>
#include <vector>

using Vantor::int32;
using Convolver = Vantor::FFTConvolver<float, 1>;

namespace
{
    std::vector<float> randomSignal (int32 n, unsigned seed)
    {
        return Vantor::Testing::whiteNoise<float> (size_t (n), seed);
    }

    /** Random taps under a slow exponential decay, like a cabinet response. */
    std::vector<float> randomImpulse (int32 length, unsigned seed)
    {
        // The decay reaches about exp(-3), or 0.05, at the last tap whatever the length. The tail
        // stays far above the error limits, so a lost or misplaced last partition shows up in the
        // comparison.
        auto h = randomSignal (length, seed);
        for (int32 k = 0; k < length; ++k)
            h[size_t (k)] *= std::exp (-3.0f * float (k) / float (std::max (length, 1)));
        return h;
    }

    // Sums every product in double, so its own rounding is negligible beside the float result
    // under test. The bound k <= i treats samples before the start as zero, and the output stops
    // at the length of x: the tail that would ring on after the input is left out, just as
    // process() returns one sample per input sample.
    std::vector<double> directConvolution (const std::vector<float>& x, const std::vector<float>& h)
    {
        std::vector<double> y (x.size(), 0.0);
        for (size_t i = 0; i < x.size(); ++i)
            for (size_t k = 0; k < h.size() && k <= i; ++k)
                y[i] += double (h[k]) * double (x[i - k]);
        return y;
    }

    /** Runs x through the convolver in calls of the given lengths (repeated as needed). */
    template <typename AnyConvolver>
    std::vector<float> convolveInCalls (AnyConvolver& convolver, const std::vector<float>& x, const std::vector<int32>& callLengths)
    {
        std::vector<float> y (x.size(), 0.0f);
        size_t position = 0, call = 0;

        while (position < x.size())
        {
            // The lengths are used in rotation and the last call is cut to what remains: 10
            // samples with { 4, 3 } give calls of 4, 3 and 3. A zero length is passed on to
            // process() but does not advance the position, so the list needs at least one positive
            // entry or the loop never ends. An empty list would divide by zero.
            const auto n = std::min (size_t (callLengths[call++ % callLengths.size()]), x.size() - position);
            convolver.process (x.data() + position, y.data() + position, int32 (n));
            position += n;
        }

        return y;
    }

    /** Float error of the transforms grows with the sum of the taps' magnitudes (inputs within +-1). */
    double tolerance (const std::vector<float>& h)
    {
        // Sums below 1 count as 1, so very quiet responses do not get an unreachable limit.
        // Magnitudes adding up to 50 allow 2e-6 * 50 + 1e-6 = 1.01e-4.
        double sum = 0.0;
        for (const auto v : h)
            sum += std::fabs (v);
        return 2e-6 * std::max (sum, 1.0) + 1e-6;
    }

    /** Taps the head's and the stages' partitions hold between them. */
    int64_t coveredTaps (const Convolver& convolver)
    {
        // The head's taps plus block size times partition count for each stage. Partitions are
        // whole blocks, so the sum may exceed the impulse length, but a smaller sum would mean
        // that some taps are never convolved. The cast comes before the product so that it is
        // formed in 64 bits.
        int64_t covered = convolver.getHeadLength();
        for (int32 k = 0; k < convolver.getStageCount(); ++k)
            covered += int64_t (convolver.getStageBlockSize (k)) * convolver.getStagePartitionCount (k);
        return covered;
    }

    /** Level of y - reference against the reference's, in dB. */
    template <typename Reference>
    double nullDepthDb (const std::vector<float>& y, const std::vector<Reference>& reference)
    {
        // Compares energies over the whole run, so -120 dB means an error of about one millionth
        // of the reference in RMS terms. The floor of 1e-300 keeps the logarithm finite when both
        // signals are identical. The reference must not be silent, as its energy is the divisor,
        // and must be at least as long as y.
        double difference = 0.0, signal = 0.0;
        for (size_t i = 0; i < y.size(); ++i)
        {
            difference += (double (y[i]) - double (reference[i])) * (double (y[i]) - double (reference[i]));
            signal += double (reference[i]) * double (reference[i]);
        }
        return 10.0 * std::log10 (std::max (difference, 1e-300) / signal);
    }

    double worstDifference (const std::vector<float>& y, const std::vector<double>& expected)
    {
        // The peak is taken instead of an average, so a single wrong sample at a block boundary
        // cannot be hidden by thousands of good ones.
        double worst = 0.0;
        for (size_t i = 0; i < y.size(); ++i)
            worst = std::max (worst, std::fabs (double (y[i]) - expected[i]));
        return worst;
    }
}

TEST (FFTConvolver, DefaultConvolverPassesTheInputThrough)
{
    Convolver convolver;
    EXPECT_EQ (convolver.getBlockSize(), 64);
    EXPECT_EQ (convolver.getFFTSize(), 128);
    EXPECT_EQ (convolver.getPartitionCount(), 1);
    EXPECT_EQ (convolver.getImpulseLength(), 64);

    const auto x = randomSignal (2000, 1);
    // The 0 in the list checks that an empty call between two others does not disturb the running
    // block, and 200 crosses several block boundaries within one call.
    const auto y = convolveInCalls (convolver, x, { 1, 7, 64, 0, 200, 3, 128 });

    for (size_t i = 0; i < x.size(); ++i)
        ASSERT_NEAR (y[i], x[i], 1e-6) << i;
}

TEST (FFTConvolver, SingleTapScalesWithoutDelay)
{
    const float gain = -0.625f;
    Convolver convolver (&gain, 1, 32, 0.0f);
    EXPECT_EQ (convolver.getImpulseLength(), 1);
    EXPECT_EQ (convolver.getPartitionCount(), 1);

    // Output sample i must already hold gain * x[i], even for a call of one sample. The convolver
    // therefore cannot wait for a full block of 32 before it answers.
    const auto x = randomSignal (500, 2);
    const auto y = convolveInCalls (convolver, x, { 5, 32, 1, 100 });

    for (size_t i = 0; i < x.size(); ++i)
        ASSERT_NEAR (y[i], gain * x[i], 1e-6) << i;
}

TEST (FFTConvolver, EqualsDirectConvolution)
{
    struct Case
    {
        int32 taps, blockSize;
        std::vector<int32> callLengths;
    };

    // Responses shorter than, equal to and longer than a block, partial last partitions, block
    // sizes from the smallest FFT up, calls of one sample, of a block, of many blocks, and mixed.
    const Case cases[] {
        { 200, 64, { 1 } },
        { 200, 64, { 64 } },
        { 200, 64, { 1000 } },
        { 1, 2, { 1, 3 } },
        { 37, 4, { 5, 2, 9 } },
        { 100, 8, { 8, 1, 15 } },
        { 300, 16, { 17, 16, 3 } },
        { 64, 64, { 63, 65 } },
        { 65, 64, { 64 } },
        { 1000, 32, { 32, 31, 33, 1 } },
        { 3000, 128, { 256, 100, 7 } },
        { 5000, 1024, { 1024, 333, 2048 } },
        { 4096, 256, { 4096 } },
    };

    unsigned seed = 10;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::Message() << c.taps << " taps, block " << c.blockSize << ", first call " << c.callLengths[0]);

        const auto h = randomImpulse (c.taps, seed++);
        Convolver convolver (h.data(), c.taps, c.blockSize, 0.0f);
        EXPECT_EQ (convolver.getImpulseLength(), c.taps);
        EXPECT_GE (coveredTaps (convolver), c.taps);

        // The input is at least three times as long as the response, so every partition
        // contributes for most of the run. The extra 11 samples make each of these runs end inside
        // a block: 200 taps at block 64 give 611 samples, which is 9 blocks and 35 samples.
        const auto x = randomSignal (std::max (3 * c.taps, 4 * c.blockSize) + 11, seed++);
        const auto y = convolveInCalls (convolver, x, c.callLengths);
        EXPECT_LT (worstDifference (y, directConvolution (x, h)), tolerance (h));
    }
}

// The tail stages against a direct convolution in double, with small blocks so that a short
// response already spans several stages, and calls that cut across every block boundary.
TEST (FFTConvolver, StagesNullAgainstDirectConvolution)
{
    struct Case
    {
        int32 taps, blockSize;
        std::vector<int32> callLengths;
        int32 minimumStages;
    };

    const Case cases[] {
        { 6000, 4, { 4 }, 2 },
        { 9000, 4, { 7, 4, 1, 40 }, 2 },
        { 20000, 16, { 16, 5 }, 2 },
        { 9000, 64, { 48, 100, 3 }, 1 },
        { 20000, 128, { 128, 500 }, 1 },
    };

    unsigned seed = 40;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::Message() << c.taps << " taps, block " << c.blockSize << ", first call " << c.callLengths[0]);

        const auto h = randomImpulse (c.taps, seed++);
        Convolver convolver (h.data(), c.taps, c.blockSize, 0.0f);
        // Guards the purpose of the test: if a changed partitioning built fewer stages for these
        // lengths, the comparison below could still pass without exercising them.
        ASSERT_GE (convolver.getStageCount(), c.minimumStages);

        // After the first c.taps samples the whole response is in play, and 20000 more follow in
        // that state.
        const auto x = randomSignal (c.taps + 20000, seed++);
        EXPECT_LT (nullDepthDb (convolveInCalls (convolver, x, c.callLengths), directConvolution (x, h)), -120.0);
    }
}

// Long responses, up to the largest stage block with many partitions, against the uniformly
// partitioned convolver.
TEST (FFTConvolver, LongResponsesNullAgainstTheUniformConvolver)
{
    struct Case
    {
        int32 taps, blockSize;
        std::vector<int32> callLengths;
    };

    const Case cases[] {
        { 150000, 128, { 128 } },
        { 150000, 128, { 17, 128, 300 } },
        { 60000, 16, { 16 } },
        { 150000, 1024, { 1024, 700 } },
    };

    unsigned seed = 60;
    bool largestReached = false;

    // The direct sum would need over ten billion products for 150000 taps, hence the uniform
    // convolver as reference. Both get the same taps, block size and call lengths.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::Message() << c.taps << " taps, block " << c.blockSize << ", first call " << c.callLengths[0]);

        const auto h = randomImpulse (c.taps, seed++);
        Convolver convolver (h.data(), c.taps, c.blockSize, 0.0f);
        // Has to come before the next check, which uses the stage count minus one as an index.
        ASSERT_GT (convolver.getStageCount(), 0);
        ASSERT_GT (convolver.getStagePartitionCount (convolver.getStageCount() - 1), 2);
        // Gathered over all cases, because a single case that reaches the largest stage block is
        // enough. The check after the loop fails if none does, for instance after
        // largestStageBlock has been raised.
        largestReached = largestReached || convolver.getStageBlockSize (convolver.getStageCount() - 1) == Convolver::largestStageBlock;

        Vantor::UniformFFTConvolver<float, 1> reference (h.data(), c.taps, c.blockSize, 0.0f);
        const auto x = randomSignal (c.taps + 3 * Convolver::largestStageBlock, seed++);
        EXPECT_LT (nullDepthDb (convolveInCalls (convolver, x, c.callLengths), convolveInCalls (reference, x, c.callLengths)), -120.0);
    }

    EXPECT_TRUE (largestReached);
}

// A response within the head's share is convolved by the uniform convolver alone: the same
// output bit for bit.
TEST (FFTConvolver, ShortResponsesMatchTheUniformConvolverExactly)
{
    for (const int32 blockSize : { 32, 64, 128 })
    {
        // This length must still fit the head without any stage, which the stage count of 0 below
        // confirms. Only then can the outputs be compared with ==, since adding a stage's output
        // would change the rounding.
        const int32 taps = 2 * Convolver::stageGrowth * blockSize;
        const auto h = randomImpulse (taps, unsigned (blockSize));
        Convolver convolver (h.data(), taps, blockSize, 0.0f);
        Vantor::UniformFFTConvolver<float, 1> reference (h.data(), taps, blockSize, 0.0f);
        EXPECT_EQ (convolver.getStageCount(), 0);

        const auto x = randomSignal (4000, 3);
        EXPECT_EQ (convolveInCalls (convolver, x, { 5, blockSize, 77 }), convolveInCalls (reference, x, { 5, blockSize, 77 }));
    }
}

TEST (FFTConvolver, RandomResponsesAndRandomCallLengths)
{
    // The fixed seed makes the trials repeatable, but all of them draw from this one generator: an
    // added or removed draw changes every later trial. The distributions are not specified bit for
    // bit by the standard, so another standard library may produce other cases.
    std::mt19937 rng (77);

    for (int trial = 0; trial < 12; ++trial)
    {
        // Powers of two from 2 to 512.
        const int32 blockSize = 1 << std::uniform_int_distribution<int32> (1, 9) (rng);
        const int32 taps = std::uniform_int_distribution<int32> (1, 2500) (rng);
        SCOPED_TRACE (::testing::Message() << taps << " taps, block " << blockSize);

        std::vector<int32> calls (40);
        for (auto& n : calls)
            n = std::uniform_int_distribution<int32> (0, 3 * blockSize) (rng);

        const auto h = randomImpulse (taps, rng());
        Convolver convolver (h.data(), taps, blockSize, 0.0f);

        const auto x = randomSignal (2 * taps + 5 * blockSize, rng());
        std::vector<int32> nonZero = calls;
        // The drawn lengths may be 0, and if all 40 were, convolveInCalls would never advance. The
        // appended 1 guarantees progress.
        nonZero.push_back (1);
        const auto y = convolveInCalls (convolver, x, nonZero);
        EXPECT_LT (worstDifference (y, directConvolution (x, h)), tolerance (h));
    }
}

TEST (FFTConvolver, ProcessesInPlace)
{
    const auto h = randomImpulse (150, 3);
    Convolver convolver (h.data(), 150, 32, 0.0f);

    const auto x = randomSignal (700, 4);
    auto buffer = x;
    size_t position = 0;
    // The lengths add up to the 700 samples of the buffer. Input and output are the same memory
    // here, so process() must have taken a sample before it writes over it; the untouched x serves
    // as input for the reference.
    for (const int32 n : { 20, 32, 100, 1, 547 })
    {
        convolver.process (buffer.data() + position, buffer.data() + position, n);
        position += size_t (n);
    }

    EXPECT_LT (worstDifference (buffer, directConvolution (x, h)), tolerance (h));
}

TEST (FFTConvolver, EmptyCallsTouchNothing)
{
    Convolver convolver;
    float in[4] { 1.0f, 2.0f, 3.0f, 4.0f };
    float out[4] { 9.0f, 9.0f, 9.0f, 9.0f };

    convolver.process (in, out, 0);
    convolver.process (in, out, -5);
    for (const float v : out)
        EXPECT_EQ (v, 9.0f);

    // And no sample was taken into the block.
    convolver.process (in, out, 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR (out[i], in[i], 1e-6);
}

TEST (FFTConvolver, TrimsQuietTailsButKeepsSixtyFourTaps)
{
    struct Case
    {
        int32 length;
        int32 loudTaps;        // taps at the start at 0.5, the rest at 1e-7
        float threshold;
        int32 expectedLength;
    };

    // The cases sit around the floor of 64 taps: 100 loud taps of 300 leave 100, none leaves 64,
    // and a response of only 40 is kept whole because it is already below the floor. 64 and 65
    // loud taps check both sides of the edge.
    const Case cases[] {
        { 300, 100, 1e-6f, 100 },
        { 300, 0, 1e-6f, 64 },
        { 40, 0, 1e-6f, 40 },
        { 300, 100, -1e-6f, 100 },   // the threshold counts by magnitude
        { 300, 100, 0.0f, 300 },     // 0 keeps everything
        { 300, 64, 1e-6f, 64 },
        { 300, 65, 1e-6f, 65 },
        { 0, 0, 1e-6f, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::Message() << c.length << " taps, " << c.loudTaps << " loud, threshold " << c.threshold);

        std::vector<float> taps (static_cast<size_t> (c.length), 1e-7f);
        // Alternating signs make sure that trimming looks at magnitudes: comparing signed values
        // would take a tap of -0.5 for a quiet one.
        for (int32 k = 0; k < c.loudTaps; ++k)
            taps[size_t (k)] = k % 2 == 0 ? 0.5f : -0.5f;

        Convolver convolver (taps.data(), c.length, 64, c.threshold);
        EXPECT_EQ (convolver.getImpulseLength(), c.expectedLength);
        // Rounds up to whole blocks of 64: 65 taps need 2 partitions, 64 need 1, and an empty
        // response has none.
        EXPECT_EQ (convolver.getPartitionCount(), (c.expectedLength + 63) / 64);
    }
}

TEST (FFTConvolver, NoTapsGiveSilence)
{
    Convolver convolver (nullptr, 0, 64, 1e-6f);
    auto buffer = randomSignal (100, 5);
    // Runs in place, so the output has to be written as zeros; returning early without writing
    // would leave the input noise in the buffer.
    convolver.process (buffer.data(), buffer.data(), 100);

    for (const float v : buffer)
        EXPECT_EQ (v, 0.0f);
}

TEST (FFTConvolver, BlockSizeRoundsUpAndRepartitions)
{
    const auto h = randomImpulse (1000, 6);
    Convolver convolver (h.data(), 1000, 64, 0.0f);
    EXPECT_EQ (convolver.getPartitionCount(), 16);

    convolver.setBlockSize (100, true);
    EXPECT_EQ (convolver.getBlockSize(), 128);
    EXPECT_EQ (convolver.getFFTSize(), 256);
    EXPECT_EQ (convolver.getPartitionCount(), 8);

    // Repartitioning restarts the convolution from silence.
    const auto x = randomSignal (1500, 7);
    EXPECT_LT (worstDifference (convolveInCalls (convolver, x, { 100 }), directConvolution (x, h)), tolerance (h));

    // Sizes below two still give a working convolver.
    for (const int32 size : { 1, 0, -3 })
    {
        // The second and third passes ask for sizes that round to the 2 already in place. They
        // must restart from silence all the same, because the pass before left its input in the
        // history and the reference starts from zero.
        convolver.setBlockSize (size, true);
        EXPECT_EQ (convolver.getBlockSize(), 2);
        EXPECT_LT (worstDifference (convolveInCalls (convolver, x, { 3 }), directConvolution (x, h)), tolerance (h));
    }
}

TEST (FFTConvolver, AssignmentStartsTheNewResponseFromSilence)
{
    const auto first = randomImpulse (500, 8);
    const auto second = randomImpulse (90, 9);
    Convolver target (first.data(), 500, 32, 0.0f);
    // The requested block of 100 is rounded up to 128. The target runs with 32, so the checks
    // after the assignment show that it takes over the source's partitioning along with its taps:
    // 90 taps fit one block of 128.
    const Convolver source (second.data(), 90, 100, 0.0f);

    // Give the target history and a pending overlap.
    auto noise = randomSignal (777, 10);
    target.process (noise.data(), noise.data(), 777);

    target = source;
    EXPECT_EQ (target.getBlockSize(), 128);
    EXPECT_EQ (target.getImpulseLength(), 90);
    EXPECT_EQ (target.getPartitionCount(), 1);

    const auto x = randomSignal (600, 11);
    EXPECT_LT (worstDifference (convolveInCalls (target, x, { 50, 128 }), directConvolution (x, second)), tolerance (second));

    // A copy starts from silence too; self-assignment leaves the running convolution alone.
    Convolver copy (target);
    EXPECT_LT (worstDifference (convolveInCalls (copy, x, { 128 }), directConvolution (x, second)), tolerance (second));

    Convolver running (second.data(), 90, 32, 0.0f);
    // 300 samples at block 32 stop 12 samples into a block, so the self-assignment below happens
    // with a partly filled block and a pending overlap. If it reset either, the joined output
    // would depart from the direct convolution at sample 300. The reference is used because
    // compilers may warn about a plain self-assignment.
    const auto y1 = convolveInCalls (running, std::vector<float> (x.begin(), x.begin() + 300), { 40 });
    auto& alias = running;
    running = alias;
    const auto y2 = convolveInCalls (running, std::vector<float> (x.begin() + 300, x.end()), { 40 });

    std::vector<float> joined (y1);
    joined.insert (joined.end(), y2.begin(), y2.end());
    EXPECT_LT (worstDifference (joined, directConvolution (x, second)), tolerance (second));
}

TEST (FFTConvolver, ClearOverlapDropsTheTailOfTheLastBlock)
{
    std::vector<float> h (32, 0.0f);
    h[20] = 1.0f;   // a pure delay of 20 samples in a single partition
    Convolver convolver (h.data(), 32, 32, 0.0f);

    std::vector<float> impulse (32, 0.0f), out (32);
    impulse[16] = 1.0f;
    convolver.process (impulse.data(), out.data(), 32);

    // The echo at 36 lies in the overlap of the first block; clearing it removes it.
    std::vector<float> silence (32, 0.0f);
    convolver.clearOverlap();
    // Without the clearing, the echo would appear at index 4 of this block (16 + 20 - 32).
    convolver.process (silence.data(), out.data(), 32);

    for (const float v : out)
        EXPECT_NEAR (v, 0.0f, 1e-6);
}

TEST (FFTConvolver, ProcessingAllocatesNothing)
{
    const auto h = randomImpulse (3000, 12);
    Convolver convolver (h.data(), 3000, 64, 0.0f);
    auto buffer = randomSignal (1000, 13);

    // The calls of 1 and 63 samples together fill exactly one block, so both the partial path and
    // the block's transform are covered; the call of 1000 then runs through 15 blocks and ends
    // within the next.
    EXPECT_NO_ALLOCATION (convolver.process (buffer.data(), buffer.data(), 1),
                          convolver.process (buffer.data(), buffer.data(), 63),
                          convolver.process (buffer.data(), buffer.data(), 1000));

    // Taking over a new response on the audio thread is a pointer exchange.
    Vantor::ConcurrentObject<Convolver> handOver (convolver);
    // Building the response allocates, so it stays outside the checked expression below, which
    // covers only the take and the convolution.
    handOver.set (Convolver (h.data(), 500, 128, 0.0f));

    EXPECT_NO_ALLOCATION (handOver.update(), handOver.get().process (buffer.data(), buffer.data(), 1000));
    EXPECT_EQ (handOver.get().getBlockSize(), 128);
}

//==============================================================================
// The cabinet's hand-over: one thread publishes new responses (allocating) while the audio thread
// takes them at block starts and convolves. Every response is a single tap g followed by zeros,
// so each output sample must be g times its input for the response the audio thread holds.

TEST (FFTConvolverStress, ResponsesReplacedWhileConvolving)
{
    // Lengths vary from 64 to 963 taps and gains from 0.25 to 1.125 in steps of 0.125; sequence 1
    // gives 101 taps with gain 0.375. Consecutive responses differ in gain, so output computed
    // with the wrong one fails the check. The gains are exact in float, which allows the exact
    // comparison at the end.
    auto makeResponse = [] (int32 sequence, std::vector<float>& taps)
    {
        taps.assign (static_cast<size_t> (64 + (sequence * 37) % 900), 0.0f);
        taps[0] = 0.25f + float (sequence % 8) * 0.125f;
    };

    std::vector<float> initial;
    makeResponse (0, initial);
    Vantor::ConcurrentObject<Convolver> handOver (Convolver (initial.data(), int32 (initial.size()), 64, 0.0f));

    std::atomic<bool> done { false };
    std::atomic<int32> published { 0 };

    std::thread writer ([&]
    {
        std::vector<float> taps;
        for (int32 sequence = 1; sequence <= 400; ++sequence)
        {
            makeResponse (sequence, taps);
            // Cycles through 32, 64, 128 and 16, so the partitioning changes with every response
            // as well.
            const int32 blockSize = 16 << (sequence % 4);
            handOver.set (Convolver (taps.data(), int32 (taps.size()), blockSize, 0.0f));
            published.store (sequence, std::memory_order_release);
        }
        done.store (true, std::memory_order_release);
    });

    std::mt19937 rng (99);
    std::vector<float> in (512), out (512);
    int32 takes = 0, failures = 0;

    for (;;)
    {
        // Read before the take: a take after done has been seen finds the last response.
        const bool finished = done.load (std::memory_order_acquire);

        if (handOver.update())
            ++takes;

        // Fetched again on each pass, since update() may have put another response in place. The
        // gain is read from the same object that convolves, so the check needs no knowledge of
        // which sequence number was taken.
        auto& convolver = handOver.get();
        const float gain = convolver.getImpulseResponse()[0];
        const auto n = std::uniform_int_distribution<int32> (1, 512) (rng);

        for (int32 i = 0; i < n; ++i)
            in[size_t (i)] = std::uniform_real_distribution<float> (-1.0f, 1.0f) (rng);

        convolver.process (in.data(), out.data(), n);

        // Only tap 0 is non-zero, so no output sample depends on earlier input. The check
        // therefore holds from the first sample after an exchange, though the new convolver starts
        // with an empty history.
        for (int32 i = 0; i < n; ++i)
            if (std::fabs (out[size_t (i)] - gain * in[size_t (i)]) > 1e-5f)
                ++failures;

        // Leaves only after the final response has been taken and convolved once. If done is set
        // after it was read above, one more pass follows.
        if (finished)
            break;
    }

    // Must stay an EXPECT: a failing ASSERT would return before join(), and destroying a thread
    // that is still joinable terminates the program.
    EXPECT_EQ (handOver.get().getImpulseResponse()[0], 0.25f + float (400 % 8) * 0.125f);
    writer.join();
    EXPECT_EQ (failures, 0);
    EXPECT_GT (takes, 0);
    EXPECT_EQ (published.load(), 400);
}

// After clearHistory a convolver that has run (mid-block, with a non-finite sample in its ring)
// continues exactly as a fresh one with the same taps, and allocates nothing doing so.
TEST (FFTConvolver, ClearHistoryForgetsEverythingProcessed)
{
    const auto h = randomImpulse (700, 5);
    Convolver used (h.data(), 700, 64, 0.0f);
    Convolver fresh (h.data(), 700, 64, 0.0f);

    auto dirty = randomSignal (300, 6);
    // NaN survives additions and multiplications, so a single value left in the history would
    // spread through a transform into the later output, and NaN never compares equal. The 300
    // samples also stop 44 into a block of 64.
    dirty[100] = std::numeric_limits<float>::quiet_NaN();
    used.process (dirty.data(), dirty.data(), 300);

    EXPECT_NO_ALLOCATION (used.clearHistory());

    const auto x = randomSignal (2000, 7);
    const auto a = convolveInCalls (used, x, { 13, 64, 200, 1, 500 });
    const auto b = convolveInCalls (fresh, x, { 13, 64, 200, 1, 500 });

    // Exact equality also requires the position within the block to be reset: a different offset
    // would group the samples differently in the transforms and change the rounding.
    for (size_t i = 0; i < x.size(); ++i)
        ASSERT_EQ (a[i], b[i]) << "at " << i;
}
