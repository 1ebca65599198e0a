/*
 * Checks a ring-buffer delay line and the mixer built around it by feeding signals whose delayed
 * form is known in advance and comparing sample by sample. The helpers carry most tests: ramp
 * makes the input, runSamples or processBlock pushes it through, and delayedRamp gives the
 * expected output. Since a ramp numbers its samples, a wrong value also shows which sample was
 * read instead. Line tests run for float and double and cover indices, taps, clearing, copying and
 * growth; mixer tests cover the conversion between milliseconds and samples, rate changes and the
 * two per-sample functions. Most checks depend on what was fed before them, so the order of calls
 * within a test matters.
 */
#include "dsp/processing/DelayLine.h"
#include "dsp/processing/DelayMixer.h"

#include "support/AllocationChecker.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

using Vantor::DelayLine;
using Vantor::DelayMixer;
using Vantor::int32;

namespace
{
    /** Distinct, exactly representable samples: 1, 2, 3 ... */
    template <typename T>
    std::vector<T> ramp (int32 n, T start = T (1))
    {
        std::vector<T> values (static_cast<size_t> (n));

        // Float holds whole numbers exactly up to 2^24, far above the ramp lengths used here, so
        // the tests can compare with exact equality.
        for (int32 i = 0; i < n; ++i)
            values[size_t (i)] = start + T (i);

        return values;
    }

    /** What a delay of d gives for input ramp (n): the input d calls earlier, silence before. */
    template <typename T>
    std::vector<T> delayedRamp (int32 n, int32 d)
    {
        std::vector<T> values (size_t (n), T (0));

        // Matches only a ramp that starts at 1: with d = 3, index 3 holds 1 and index 4 holds 2.
        // When d is n or more the loop never runs and the result is pure silence.
        for (int32 i = d; i < n; ++i)
            values[size_t (i)] = T (i - d + 1);

        return values;
    }

    // Pushes the input through one call at a time. The line is taken by reference and keeps its
    // state, so a later call continues the same signal and checks made after it see the advanced
    // indices.
    template <typename T>
    std::vector<T> runSamples (DelayLine<T>& line, const std::vector<T>& in)
    {
        std::vector<T> out;

        for (T x : in)
            out.push_back (line.processSample (x));

        return out;
    }
}

//==============================================================================
template <typename T>
class DelayLineTyped : public ::testing::Test {};

using SampleTypes = ::testing::Types<float, double>;
// Instantiates each typed test below once per sample type; inside a test, TypeParam is that type.
TYPED_TEST_SUITE (DelayLineTyped, SampleTypes);

TYPED_TEST (DelayLineTyped, DelaysByTheConstructedDelay)
{
    using T = TypeParam;

    // Delay 0 returns the input itself; capacity - 1 is the longest; 30 samples wrap several times.
    for (int32 delay : { 0, 1, 3, 7 })
    {
        // Adds the loop value to a failure message, which otherwise would not say which delay
        // failed.
        SCOPED_TRACE (delay);
        DelayLine<T> line (44100.0f, 8, delay);
        EXPECT_EQ (runSamples (line, ramp<T> (30)), delayedRamp<T> (30, delay));
    }
}

TYPED_TEST (DelayLineTyped, ProcessBlockMatchesSamplesAndIgnoresEmptyBlocks)
{
    using T = TypeParam;
    // Capacity 5 with delay 3 starts with the write index at 3 and the read index at 0, which is
    // why 3 is the value expected after the empty blocks.
    DelayLine<T> line (44100.0f, 5, 3);

    std::vector<T> block = ramp<T> (12);
    // A marker the ramp never contains, so a write of even one sample by an empty block would
    // show.
    T untouched = T (-1);
    line.processBlock (block.data(), &untouched, 0);
    line.processBlock (block.data(), &untouched, -4);
    EXPECT_EQ (untouched, T (-1));
    EXPECT_EQ (line.getWriteIndex(), 3) << "an empty block must not advance the line";

    // In place, in two blocks.
    line.processBlock (block.data(), block.data(), 5);
    // The second block must pick up where the first stopped. Its first output is sample 6 delayed
    // by 3, so 3, a value written during the first block and since overwritten in the caller's
    // buffer by the in-place output.
    line.processBlock (block.data() + 5, block.data() + 5, 7);
    EXPECT_EQ (block, delayedRamp<T> (12, 3));
}

TYPED_TEST (DelayLineTyped, TapsReadBackFromTheNewestSample)
{
    using T = TypeParam;
    DelayLine<T> line (44100.0f, 6, 2);

    // 9 samples: the write index has wrapped to 5 (9 + 2 mod 6), so taps straddle the wrap.
    runSamples (line, ramp<T> (9));

    EXPECT_EQ (line.tap (1), T (9));
    EXPECT_EQ (line.tap (2), T (8));
    // Age counts back from the newest sample, which has age 1: with 9 newest, age 5 is 9 - 4 = 5.
    EXPECT_EQ (line.tap (5), T (5));
    EXPECT_EQ (line.tap (6), T (4)) << "the oldest sample held";
    EXPECT_EQ (line.tap (0), T (4)) << "age 0 is the slot the next write takes: the oldest";

    // Both calls peek at what the next processSample will return without advancing the line.
    // Sample 10 is next and the delay is 2, so all three lines expect 8.
    EXPECT_EQ (line.output(), T (8));
    EXPECT_EQ (line.currentOutput(), T (8));
    EXPECT_EQ (line.processSample (T (10)), T (8));

    // The interpolated taps, at every position across the wrap.
    for (int32 extra = 0; extra < 6; ++extra)
    {
        SCOPED_TRACE (extra);
        EXPECT_EQ (line.tapFractional (T (1)), line.tap (1));
        // A fractional tap blends linearly towards the older neighbour. In the first pass the
        // newest sample is 10, so 2.25 gives 9 + 0.25 * (8 - 9) = 8.75. Quarters and small whole
        // numbers are exact in binary, which permits exact comparison.
        EXPECT_EQ (line.tapFractional (T (2.25)), line.tap (2) + T (0.25) * (line.tap (3) - line.tap (2)));
        EXPECT_EQ (line.tapFractional (T (4.5)), (line.tap (4) + line.tap (5)) / T (2));
        EXPECT_EQ (line.tapFractional (T (5.75)), line.tap (5) + T (0.75) * (line.tap (6) - line.tap (5)));
        // Moves the write index one slot on, so six passes put the wrap between each pair of
        // neighbouring slots in turn.
        line.processSample (T (11 + extra));
    }
}

TYPED_TEST (DelayLineTyped, TapMsConvertsAtTheLineRate)
{
    using T = TypeParam;
    DelayLine<T> line (1000.0f, 16, 4);
    runSamples (line, ramp<T> (20));

    // 2.5 ms at 1 kHz is 2.5 samples back (0.001 is single precision, hence the tolerance).
    EXPECT_NEAR (double (line.tapMs (T (2.5))), double (line.tapFractional (T (2.5))), 1e-5);
    // After 20 samples age 2 holds 19 and age 3 holds 18, so halfway between them is 18.5. This
    // pins the value itself, where the check above only compares two ways of reading it.
    EXPECT_NEAR (double (line.tapMs (T (2.5))), 18.5, 1e-5);
}

TYPED_TEST (DelayLineTyped, ClearRestartsSilentWithTheStoredDelay)
{
    using T = TypeParam;
    DelayLine<T> line (44100.0f, 8, 3);
    // Starting at 50 leaves no zero in the input, and 11 samples overwrite all 8 slots, so
    // anything clear leaves behind is seen by the taps.
    runSamples (line, ramp<T> (11, T (50)));

    // Moves the read index away from the stored delay of 3. The checks after clear then tell the
    // two apart: the write index must come back to 3, not 1.
    line.setDelay (1);
    line.clear();

    EXPECT_EQ (line.getReadIndex(), 0);
    EXPECT_EQ (line.getWriteIndex(), 3);

    // Age 8 equals the capacity and is the oldest slot; age 0 names that same slot, so the whole
    // buffer is covered.
    for (int32 age = 0; age <= 8; ++age)
        EXPECT_EQ (line.tap (age), T (0));

    EXPECT_EQ (runSamples (line, ramp<T> (10)), delayedRamp<T> (10, 3));
}

TYPED_TEST (DelayLineTyped, EraseSoundsExactlyLikeClear)
{
    using T = TypeParam;

    // A null test: one line erased in constant time, one zeroed by clear, driven alike through
    // random writes (some longer than the line, so the erased one wraps and becomes whole
    // again), erasures at any position, delay changes up and down (reaching back into what was
    // erased) and growth; after every step each read the line offers must agree exactly, whole
    // and fractional taps at every age included. Bursts of infinities and NaNs land before some
    // erasures, as in the recovery from a non-finite block: a weight-0 neighbour of a fractional
    // tap must not bring them back.
    const T nan = std::numeric_limits<T>::quiet_NaN();
    const T infinity = std::numeric_limits<T>::infinity();
    // NaN compares unequal even to itself, so two NaNs have to be accepted as a match explicitly.
    const auto same = [] (T a, T b) { return a == b || (std::isnan (a) && std::isnan (b)); };

    for (const int32 initialCapacity : { 1, 2, 13, 16 })
    {
        SCOPED_TRACE (initialCapacity);
        DelayLine<T> erased (44100.0f, initialCapacity, initialCapacity / 2);
        DelayLine<T> cleared (44100.0f, initialCapacity, initialCapacity / 2);
        // Seeded with the capacity, so a failing run repeats exactly and the traced capacity and
        // step are enough to find it again.
        std::mt19937 random { std::uint32_t (initialCapacity) };
        const auto pick = [&random] (int32 low, int32 high) { return std::uniform_int_distribution<int32> (low, high) (random); };

        for (int32 step = 0; step < 1500; ++step)
        {
            SCOPED_TRACE (step);
            const int32 capacity = erased.getCapacity();

            // Cases 0 to 3 come up once in seven each, and the default block of noise takes the
            // remaining three in seven. Random values are drawn once per step and given to both
            // lines; drawing separately would let them drift apart.
            switch (pick (0, 6))
            {
                case 0:
                    erased.erase();
                    cleared.clear();
                    break;

                case 1:
                {
                    // Small lines may be asked for up to twice their capacity, which makes them
                    // grow; from 64 values on the delay stays inside the line. That bounds the
                    // growth: the largest reachable capacity is 208, from 52 with a delay of 104,
                    // and the loops over every age stay affordable.
                    const int32 d = pick (0, capacity < 64 ? 2 * capacity : capacity - 1);
                    erased.changeDelay (d);
                    cleared.changeDelay (d);
                    break;
                }

                case 2:
                {
                    // setDelay only moves the read index and does not grow the line, so the
                    // longest delay drawn is capacity - 1.
                    const int32 d = pick (0, capacity - 1);
                    erased.setDelay (d);
                    cleared.setDelay (d);
                    break;
                }

                case 3:
                    for (const T x : { infinity, nan, -infinity })
                        ASSERT_TRUE (same (erased.processSample (x), cleared.processSample (x)));
                    break;

                default:
                {
                    // Lengths reach 2 * capacity + 1, so some blocks refill the whole line and
                    // others only part of it. Seeding with the step gives each block different
                    // noise.
                    const auto in = Vantor::Testing::whiteNoise<T> (size_t (pick (1, 2 * capacity + 1)), std::uint32_t (step));
                    std::vector<T> outErased (in.size()), outCleared (in.size());
                    erased.processBlock (in.data(), outErased.data(), int32 (in.size()));
                    cleared.processBlock (in.data(), outCleared.data(), int32 (in.size()));

                    for (size_t i = 0; i < in.size(); ++i)
                        ASSERT_TRUE (same (outErased[i], outCleared[i])) << "sample " << i;
                    break;
                }
            }

            ASSERT_EQ (erased.getCapacity(), cleared.getCapacity());
            // Made anew each step with equal capacity. Reading the copy as well checks that
            // copyFrom carries over whatever state erase left, not just the sample values.
            DelayLine<T> copy (44100.0f, erased.getCapacity(), 0);
            copy.copyFrom (erased);

            for (const DelayLine<T>* line : { &erased, &copy })
            {
                ASSERT_TRUE (same (line->output(), cleared.output()));

                for (int32 age = 0; age <= erased.getCapacity(); ++age)
                    ASSERT_TRUE (same (line->tap (age), cleared.tap (age))) << "age " << age;

                // Stops one short of the capacity because a fractional tap also reads the next
                // older sample, whose age may be at most the capacity. Fraction 0 is the case
                // where that neighbour has weight 0 but may hold an infinity, and 0 times infinity
                // is NaN.
                for (int32 whole = 1; whole < erased.getCapacity(); ++whole)
                    for (const T fraction : { T (0), T (0.25), T (0.5) })
                        ASSERT_TRUE (same (line->tapFractional (T (whole) + fraction), cleared.tapFractional (T (whole) + fraction)))
                            << "tap " << whole << " + " << fraction;
            }
        }
    }
}

TYPED_TEST (DelayLineTyped, CopyFromContinuesTheSameSignal)
{
    using T = TypeParam;
    DelayLine<T> source (44100.0f, 8, 3);
    // Different stored delay and different contents, so the checks below can tell what is taken
    // from the source and what the copy keeps.
    DelayLine<T> copy (44100.0f, 8, 5);
    runSamples (source, ramp<T> (13));
    runSamples (copy, ramp<T> (4, T (100)));

    copy.copyFrom (source);

    EXPECT_EQ (copy.getDelay(), 5) << "the stored delay stays";
    EXPECT_EQ (copy.getReadIndex(), source.getReadIndex());
    // The copy follows the source's 3-sample delay although its own stored delay is still 5,
    // because the output depends on the copied read and write positions.
    EXPECT_EQ (runSamples (copy, ramp<T> (10, T (20))), runSamples (source, ramp<T> (10, T (20))));
}

TYPED_TEST (DelayLineTyped, SetDelayMovesOnlyTheReadIndex)
{
    using T = TypeParam;
    DelayLine<T> line (44100.0f, 8, 3);
    runSamples (line, ramp<T> (10));

    // The contents stay: the next output is the sample written d calls before it.
    line.setDelay (5);
    // The stored delay is still the constructed 3; it is what clear and growth go back to. The
    // output already follows the new read index: 11 - 5 = 6.
    EXPECT_EQ (line.getDelay(), 3);
    EXPECT_EQ (line.processSample (T (11)), T (6));

    // With delay 0 the read and write positions coincide, so the input must be written before the
    // output is read to get 12 back.
    line.setDelay (0);
    EXPECT_EQ (line.processSample (T (12)), T (12));

    line.setDelay (7);
    EXPECT_EQ (line.processSample (T (13)), T (6));
}

TYPED_TEST (DelayLineTyped, EnsureCapacityDoublesPastTheDelay)
{
    using T = TypeParam;

    struct Case
    {
        int32 capacity, maxDelay, expected;
    };

    // The capacity must be strictly greater than the delay, and it doubles until it is. For 882
    // and 1764, one doubling gives 1764, which is still not greater, so the result is 3528. For 3
    // and 100 the steps are 6, 12, 24, 48, 96, 192.
    const Case cases[] = {
        { 882, 881, 882 },
        { 882, 882, 1764 },
        { 882, 1000, 1764 },
        { 882, 1764, 3528 },
        { 882, 5000, 7056 },
        { 1, 0, 1 },
        { 1, 1, 2 },
        { 3, 100, 192 },
    };

    for (const Case& c : cases)
    {
        SCOPED_TRACE (::testing::Message() << c.capacity << " for " << c.maxDelay);
        DelayLine<T> line (44100.0f, c.capacity, c.capacity / 2);
        // Three samples past a full turn leave the read index at 3 in the 882-value lines, so
        // being left alone differs visibly from being reset to 0.
        runSamples (line, ramp<T> (c.capacity + 3));
        const int32 readIndex = line.getReadIndex();

        line.ensureCapacity (c.maxDelay);
        EXPECT_EQ (line.getCapacity(), c.expected);

        if (c.expected == c.capacity)
        {
            EXPECT_EQ (line.getReadIndex(), readIndex) << "a large enough line is left alone";
            continue;
        }

        // Grown: a fresh silent line with the stored delay.
        EXPECT_EQ (line.getReadIndex(), 0);
        EXPECT_EQ (line.getWriteIndex(), c.capacity / 2);

        for (int32 age = 0; age <= line.getCapacity(); ++age)
            ASSERT_EQ (line.tap (age), T (0));

        // For the 882-value lines the delay of 441 exceeds the 10 samples, so silence is expected
        // throughout; the lines grown from 1 and 3 values have delays 0 and 1 and return the ramp.
        EXPECT_EQ (runSamples (line, ramp<T> (10)), delayedRamp<T> (10, c.capacity / 2));
    }
}

TYPED_TEST (DelayLineTyped, ChangeDelayGrowsOnlyWhenNeeded)
{
    using T = TypeParam;
    DelayLine<T> line (44100.0f, 8, 3);
    runSamples (line, ramp<T> (10));

    line.changeDelay (3);
    EXPECT_EQ (line.processSample (T (11)), T (8)) << "the same delay changes nothing";

    line.changeDelay (6);
    EXPECT_EQ (line.getDelay(), 6);
    EXPECT_EQ (line.getCapacity(), 8);
    // Sample 12 with delay 6 gives 6, written before the change, so no silence is inserted.
    EXPECT_EQ (line.processSample (T (12)), T (6)) << "within the capacity the signal stays";

    // 20 does not fit in 8 values, so the capacity doubles to 32 and the old contents are dropped:
    // 20 silent samples, then 1 to 5.
    line.changeDelay (20);
    EXPECT_EQ (line.getDelay(), 20);
    EXPECT_EQ (line.getCapacity(), 32);
    EXPECT_EQ (runSamples (line, ramp<T> (25)), delayedRamp<T> (25, 20));

    line.clear();
    // Unlike setDelay, changeDelay also replaces the stored delay, so clear now restarts at 20
    // rather than at the constructed 3.
    EXPECT_EQ (line.getWriteIndex(), 20);
}

TYPED_TEST (DelayLineTyped, AudioPathAllocatesNothing)
{
    using T = TypeParam;
    // All delays used in the measured block, up to 40, fit in 64 values. A longer one would make
    // changeDelay grow the line, which allocates. The vector is built beforehand for the same
    // reason.
    DelayLine<T> line (44100.0f, 64, 10);
    DelayLine<T> other (44100.0f, 64, 10);
    std::vector<T> block = ramp<T> (100);
    T sum = T (0);

    EXPECT_NO_ALLOCATION (
        line.processBlock (block.data(), block.data(), 100);
        sum += line.processSample (T (1)) + line.tap (3) + line.output() + line.currentOutput();
        sum += line.tapFractional (T (2.5)) + line.tapMs (T (0.1));
        line.setDelay (20);
        line.changeDelay (40);
        other.copyFrom (line);
        line.erase();
        sum += line.processSample (T (1)) + line.tap (3) + line.tapFractional (T (2.5));
        line.clear());

    EXPECT_TRUE (std::isfinite (double (sum)));
}

//==============================================================================
TEST (DelayMixer, ConstructsATenMillisecondDelay)
{
    struct Case
    {
        float sampleRate;
        int32 delay, capacity;
        float delayMs;
    };

    // A rate below 100 Hz leaves no room for 10 ms: a one-value line without delay.
    const Case cases[] = {
        { 44100.0f, 441, 882, 10.0f },
        { 48000.0f, 480, 960, 10.0f },
        { 44150.0f, 441, 882, 441.0f / 44150.0f * 1000.0f },
        { 50.0f, 0, 1, 0.0f },
        { 0.0f, 0, 1, 0.0f },
        { std::numeric_limits<float>::quiet_NaN(), 0, 1, 0.0f },
    };

    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.sampleRate);
        DelayMixer<float> mixer (c.sampleRate);
        EXPECT_EQ (mixer.getDelaySamples(), c.delay);
        EXPECT_EQ (mixer.getLine().getCapacity(), c.capacity);
        EXPECT_EQ (mixer.getLine().getWriteIndex(), c.delay);
        EXPECT_EQ (mixer.getLine().getReadIndex(), 0);
        EXPECT_FLOAT_EQ (mixer.getDelayMs(), c.delayMs);
        EXPECT_EQ (mixer.getMix(), 1.0f);
        EXPECT_EQ (mixer.getProcessFunction(), &DelayMixer<float>::processSample);

        // Whatever the rate, the line runs.
        EXPECT_EQ (mixer.process (2.0f), c.delay == 0 ? 2.0f : 0.0f);
    }

    // The longer constructor takes rate, capacity and delay: 44100 samples at 44100 Hz are 1000
    // ms.
    DelayMixer<double> latency (44100.0f, 88200, 44100);
    EXPECT_EQ (latency.getLine().getCapacity(), 88200);
    EXPECT_EQ (latency.getDelaySamples(), 44100);
    EXPECT_EQ (latency.getDelayMs(), 1000.0);
}

TEST (DelayMixer, ParametersSetWholeSampleDelays)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float oneSampleMs = 1.0f / 44100.0f * 1000.0f;

    struct Case
    {
        int32 index;
        float value;
        int32 delay, capacity;
        float delayMs, samplesParameter;
    };

    // At 44100 Hz from 441 samples in 882. Whatever is asked, the milliseconds stored back are
    // those of the whole-sample delay and at least one sample.
    const Case cases[] = {
        { 0, 5.0f, 221, 882, 221.0f / 44100.0f * 1000.0f, 221.0f },
        { 0, 10.0f, 441, 882, 10.0f, 441.0f },
        { 0, 0.001f, 1, 882, oneSampleMs, 1.0f },
        { 0, 30.0f, 1323, 1764, 1323.0f / 44100.0f * 1000.0f, 1323.0f },
        { 0, 0.0f, 0, 882, oneSampleMs, 1.0f },
        { 0, -3.0f, 0, 882, oneSampleMs, 1.0f },
        { 0, nan, 0, 882, oneSampleMs, 1.0f },
        { 1, 0.4f, 0, 882, oneSampleMs, 1.0f },
        { 1, 300.9f, 300, 882, 300.0f / 44100.0f * 1000.0f, 300.0f },
        { 1, 881.0f, 881, 882, 881.0f / 44100.0f * 1000.0f, 881.0f },
        { 1, 882.0f, 882, 1764, 20.0f, 882.0f },
        { 1, -5.0f, 0, 882, oneSampleMs, 1.0f },
        { 1, nan, 0, 882, oneSampleMs, 1.0f },
        { 1, 1.0e30f, DelayMixer<float>::maximumDelay, 882 << 15,
          float (DelayMixer<float>::maximumDelay) / 44100.0f * 1000.0f, float (DelayMixer<float>::maximumDelay) },
    };

    for (const Case& c : cases)
    {
        SCOPED_TRACE (::testing::Message() << c.index << ": " << c.value);
        DelayMixer<float> mixer (44100.0f);
        mixer.setParameter (c.index, c.value);

        EXPECT_EQ (mixer.getDelaySamples(), c.delay);
        EXPECT_EQ (mixer.getLine().getCapacity(), c.capacity);
        EXPECT_FLOAT_EQ (mixer.getDelayMs(), c.delayMs);
        EXPECT_FLOAT_EQ (mixer.getParameter (0), c.delayMs);
        EXPECT_FLOAT_EQ (mixer.getParameter (1), c.samplesParameter);
        EXPECT_EQ (mixer.getParameter (2), 1.0f);
    }

    DelayMixer<float> mixer (44100.0f);
    // Index 2 is the mix. Indices outside 0 to 2 are ignored when set, and index 3 reads as 0.
    mixer.setParameter (2, 0.25f);
    mixer.setParameter (3, 7.0f);
    mixer.setParameter (-1, 7.0f);
    EXPECT_EQ (mixer.getMix(), 0.25f);
    EXPECT_EQ (mixer.getParameter (2), 0.25f);
    EXPECT_EQ (mixer.getParameter (3), 0.0f);
    EXPECT_EQ (mixer.getDelaySamples(), 441);
}

TEST (DelayMixer, MillisecondsReadBackAsTheSameDelay)
{
    // The stored milliseconds of a whole-sample delay, given to a second unit (what a crossfader
    // does when a fade ends), must give the same delay, and read back as that many samples.
    for (float sampleRate : { 44100.0f, 48000.0f, 96000.0f })
    {
        DelayMixer<float> source (sampleRate);
        DelayMixer<float> copy (sampleRate);

        // Milliseconds are rounded up to samples, so a stored value even slightly too large could
        // turn n into n + 1. Trying every length covers the different ways single precision
        // rounds. The lines also grow along the way once n reaches their capacity.
        for (int32 n = 1; n <= 5000; ++n)
        {
            source.setParameter (1, float (n));
            ASSERT_EQ (source.getParameter (1), float (n)) << n << " at " << sampleRate;

            copy.setParameter (0, source.getParameter (0));
            ASSERT_EQ (copy.getDelaySamples(), n) << n << " at " << sampleRate;
            ASSERT_EQ (copy.getParameter (0), source.getParameter (0));
        }
    }
}

TEST (DelayMixer, MixesDelayedAndDry)
{
    DelayMixer<float> mixer (1000.0f);      // 10 samples
    mixer.setParameter (1, 3.0f);

    const std::vector<float> in = ramp<float> (12);
    const std::vector<float> delayed = delayedRamp<float> (12, 3);
    std::vector<float> out (12);

    mixer.setMix (0.0f);
    mixer.processBlock (in.data(), out.data(), 6);
    mixer.setMix (0.5f);
    mixer.processBlock (in.data() + 6, out.data() + 6, 3);
    mixer.setMix (1.0f);
    mixer.processBlock (in.data() + 9, out.data() + 9, 3);

    for (size_t i = 0; i < 12; ++i)
    {
        SCOPED_TRACE (i);
        // Mix 0 is the input alone, mix 1 the delayed signal alone. At index 6 the halves give 0.5
        // * (7 + 4) = 5.5, and that 4 was written while the mix was still 0.
        const float expected = i < 6 ? in[i] : i < 9 ? 0.5f * (in[i] + delayed[i]) : delayed[i];
        EXPECT_FLOAT_EQ (out[i], expected) << "the line keeps running under mix 0";
    }

    float untouched = -1.0f;
    mixer.processBlock (in.data(), &untouched, 0);
    mixer.processBlock (in.data(), &untouched, -1);
    EXPECT_EQ (untouched, -1.0f);
    // Sample 13 with delay 3 gives 10; each sample wrongly consumed by the empty blocks would
    // shift this.
    EXPECT_FLOAT_EQ (mixer.process (13.0f), 10.0f) << "empty blocks advanced nothing";
}

TEST (DelayMixer, FractionalEntryReadsAfterWriting)
{
    // A delay of d samples gives the input of d - 1 samples earlier: the tap is read after the
    // input has been written. Delays 0 and 1 both give the input itself.
    for (int32 delay : { 0, 1, 2, 5, 19 })
    {
        SCOPED_TRACE (delay);
        DelayMixer<float> mixer (1000.0f);
        mixer.setParameter (1, float (delay));
        // Replaces the function that process and processBlock run for each sample; everything else
        // about the mixer stays as set.
        mixer.setProcessFunction (&DelayMixer<float>::processSampleFractional);

        // Fill the line first, so the oldest sample held is never mistaken for silence.
        std::vector<float> warmUp = ramp<float> (40, 1000.0f);
        mixer.processBlock (warmUp.data(), warmUp.data(), 40);

        // A delay of 5 reads 4 samples back, so output 4 is the first that shows this ramp, with
        // value 1. Earlier outputs still come from the warm-up and are not compared.
        const int32 back = delay > 1 ? delay - 1 : 0;
        const std::vector<float> in = ramp<float> (30);
        std::vector<float> out (30);
        mixer.processBlock (in.data(), out.data(), 30);

        for (int32 i = back; i < 30; ++i)
            ASSERT_NEAR (out[size_t (i)], in[size_t (i - back)], 1e-3f) << i;
    }
}

TEST (DelayMixer, FractionalEntryNeverReadsBelowOneSample)
{
    // One sample at 44100 Hz, then half the rate: the line keeps one whole sample, while the
    // stored milliseconds are now half a sample. Reading half a sample back would blend the
    // input with the oldest sample in the line.
    DelayMixer<float> mixer (44100.0f);
    mixer.setParameter (1, 1.0f);
    // The stored milliseconds amount to 0.5 samples at the new rate and round up to 1, which gives
    // the mismatch the two assertions below confirm before the real check.
    mixer.setSampleRate (22050.0f);
    ASSERT_EQ (mixer.getDelaySamples(), 1);
    ASSERT_LT (mixer.getDelayMs() * 22050.0f * 0.001f, 1.0f);

    mixer.setProcessFunction (&DelayMixer<float>::processSampleFractional);

    // 1000 samples fill all 882 slots, so the oldest one is well away from zero and any blend with
    // it would clearly change the outputs expected below.
    for (float x : ramp<float> (1000, 1.0f))
        mixer.process (x);

    EXPECT_EQ (mixer.process (-7.0f), -7.0f);
    EXPECT_EQ (mixer.process (3.0f), 3.0f);
}

TEST (DelayMixer, RateChangesKeepTheDelayInTime)
{
    struct Case
    {
        int32 delay;
        float newRate;
        int32 expected;
    };

    // From 44100 Hz; the milliseconds are single precision, the rounding up double precision.
    // 3 samples are 0.068027213 ms, and 176400 x that / 1000 is slightly above 12.
    const Case cases[] = {
        { 4, 176400.0f, 16 },
        { 4, 352800.0f, 32 },
        { 3, 176400.0f, 13 },
        { 3, 88200.0f, 7 },
        { 3, 352800.0f, 25 },
        { 44100, 48000.0f, 48000 },
        { 0, 96000.0f, 0 },
    };

    for (const Case& c : cases)
    {
        SCOPED_TRACE (::testing::Message() << c.delay << " at " << c.newRate);
        DelayMixer<double> latency (44100.0f, 88200, 44100);
        latency.setParameter (1, double (c.delay));
        const double delayMs = latency.getDelayMs();

        latency.setSampleRate (c.newRate);
        EXPECT_EQ (latency.getDelaySamples(), c.expected);
        EXPECT_EQ (latency.getSampleRate(), c.newRate);
        // Keeping the milliseconds means later rate changes start from the requested time and not
        // from an already rounded sample count.
        EXPECT_EQ (latency.getDelayMs(), delayMs) << "the stored milliseconds stay";
    }

    DelayMixer<float> mixer (44100.0f);
    mixer.setSampleRate (48000.0f);
    EXPECT_EQ (mixer.getDelaySamples(), 480);
    EXPECT_EQ (mixer.getLine().getCapacity(), 882) << "480 samples fit the line built at 44100 Hz";
    EXPECT_EQ (mixer.getParameter (1), 480.0f);

    // The same rate again leaves the line running.
    std::vector<float> in = ramp<float> (500);
    mixer.processBlock (in.data(), in.data(), 500);
    mixer.setSampleRate (48000.0f);
    // This is sample 501, and 480 back is sample 21. Had setting the same rate cleared the line,
    // the output would be 0.
    EXPECT_EQ (mixer.process (0.0f), 21.0f);
}

TEST (DelayMixer, CopyAndClearForTheCrossfader)
{
    DelayMixer<float> active (1000.0f);
    DelayMixer<float> standby (1000.0f);
    std::vector<float> in = ramp<float> (25);
    active.processBlock (in.data(), in.data(), 25);

    // Both mixers have 10 samples of delay, so once the line is copied they must agree from the
    // first sample, including the ten outputs that come from input only active has seen.
    standby.copyFrom (active);
    for (float x : ramp<float> (15, 100.0f))
        ASSERT_EQ (standby.process (x), active.process (x));

    active.clear();
    for (int32 i = 0; i < 10; ++i)
        ASSERT_EQ (active.process (5.0f), 0.0f);

    // The ten calls above used up the delay of 10, so the eleventh returns the first 5 written
    // after clear.
    EXPECT_EQ (active.process (5.0f), 5.0f);
}

TEST (DelayMixer, DelayChangesWithinTheLineAllocateNothing)
{
    DelayMixer<float> active (44100.0f);
    DelayMixer<float> standby (44100.0f);
    // Standby runs the fractional function, so one measured block covers both per-sample paths.
    standby.setProcessFunction (&DelayMixer<float>::processSampleFractional);
    std::vector<float> block = ramp<float> (256);
    float sum = 0.0f;

    // No step exceeds the 882 values of the lines: 5 ms is 221 samples, then 300, and the change
    // to 48000 Hz makes that 327. Both lines also have equal capacity for copyFrom.
    EXPECT_NO_ALLOCATION (
        standby.setParameter (0, 5.0f);
        standby.setParameter (1, 300.0f);
        standby.setParameter (2, 0.5f);
        standby.setSampleRate (48000.0f);
        standby.copyFrom (active);
        active.processBlock (block.data(), block.data(), 256);
        standby.processBlock (block.data(), block.data(), 256);
        sum += active.process (1.0f) + standby.process (1.0f) + active.getParameter (1);
        active.clear());

    EXPECT_TRUE (std::isfinite (sum));
}
