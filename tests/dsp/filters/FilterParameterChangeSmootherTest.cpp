/*
 * Drives a smoother that owns a filter and moves its control toward a target in small steps,
 * recomputing the filter at each one. Most tests follow one path: build a smoother, set a target,
 * feed samples until the glide ends, then compare control, counter and recompute count with worked
 * values or with a plain filter built at the expected control. Comparisons are mostly exact, so
 * the order of the floating-point operations matters as well as the result. The last two tests
 * cover allocation while gliding and targets sent from a second thread.
 */
#include "dsp/filters/FilterParameterChangeSmoother.h"

#include "StandInCircuitFilters.h"
#include "support/AllocationChecker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <thread>
#include <vector>

using namespace Vantor;
using namespace Vantor::FilterTesting;

namespace
{
    using Interstage = StandInCircuitFilter<4, 1>;
    using Smoother = FilterParameterChangeSmoother<double, Interstage>;

    // The models' settings: single-precision 0.001 and 0.01.
    constexpr float threshold = 0.001f;
    // A step keeps 0.99 of the control and adds 0.01 of the target, so the remaining distance
    // shrinks to 0.99 of itself. The step counts expected below all follow from this and the
    // threshold; changing either constant invalidates them.
    constexpr float coefficient = 0.01f;

    // The smoother takes ownership of the filter, so tests reach it only through getFilter().
    // Building the filter already counts as one recompute, which is why the expected counts below
    // start from 1.
    std::unique_ptr<Smoother> makeSmoother (float control, float fs = 44100.0f)
    {
        return std::make_unique<Smoother> (std::make_unique<Interstage> (fs, interstage4, control), threshold, coefficient);
    }

    // Depends on the index alone, so two processors given the same n receive identical input and
    // their outputs can be compared exactly.
    double testSignal (int n)
    {
        return std::sin (0.05 * n) + 0.3 * std::sin (0.37 * n);
    }

    /** Processes until the glide ends; returns the number of samples it took. */
    int glideToRest (Smoother& smoother, int limit = 100000)
    {
        int samples = 0;

        // The limit keeps a glide that never ends from hanging the run. In that case the returned
        // count equals the limit and the caller's comparison fails.
        while (smoother.isGliding() && samples < limit)
        {
            smoother.processSample (testSignal (samples));
            ++samples;
        }

        return samples;
    }

    // With no target set, the smoother must match the bare filter bit for bit, leave the counter
    // at 0 and trigger no recompute beyond the one from construction.
    TEST (FilterParameterChangeSmoother, AFreshSmootherRestsAndPlaysTheFilterUnchanged)
    {
        auto smoother = makeSmoother (0.3f);
        Interstage reference (44100.0f, interstage4, 0.3f);

        EXPECT_FALSE (smoother->isGliding());
        EXPECT_EQ (smoother->getTargetParameter (0), 0.3f);
        EXPECT_EQ (smoother->getSampleRate(), 44100.0f);

        for (int n = 0; n < 1000; ++n)
            ASSERT_EQ (smoother->processSample (testSignal (n)), reference.processSample (testSignal (n))) << n;

        EXPECT_EQ (smoother->getSampleCounter(), 0u);
        EXPECT_EQ (smoother->getFilter().recomputes, 1);
    }

    TEST (FilterParameterChangeSmoother, GlideLengthsAndWhereTheyEnd)
    {
        // At interval 1 a glide of k steps takes k samples and k recomputes; it ends on the first
        // step within the threshold, not on the target.
        struct Case { float from, to; int steps; };
        // The step count is the smallest k for which distance x 0.99^k is within 0.001. For 0.2 to
        // 0.8 the distance is 0.6: after 636 steps about 0.001005 remains, after 637 about
        // 0.000995, so the glide ends at 637. Direction does not matter, hence 688 both for 0 to 1
        // and for 1 to 0.
        const Case cases[] { { 0.0f, 1.0f, 688 }, { 0.2f, 0.8f, 637 }, { 0.5f, 0.6f, 459 }, { 1.0f, 0.0f, 688 } };

        for (const auto& c : cases)
        {
            auto smoother = makeSmoother (c.from);
            smoother->setTargetParameter (0, c.to);
            EXPECT_TRUE (smoother->isGliding());

            const int samples = glideToRest (*smoother);
            const float reached = smoother->getFilter().getParameter (0);

            EXPECT_EQ (samples, c.steps) << c.from << " -> " << c.to;
            EXPECT_EQ (smoother->getFilter().recomputes, 1 + c.steps);
            EXPECT_LE (std::abs (reached - c.to), threshold);
            EXPECT_NE (reached, c.to);
            EXPECT_EQ (smoother->getTargetParameter (0), c.to);
        }

        auto smoother = makeSmoother (0.0f);
        smoother->setTargetParameter (0, 1.0f);
        glideToRest (*smoother);
        // Pins the exact float that 688 rounded steps from 0 accumulate to. The rate-change test
        // below expects the same value, so both depend on the same step arithmetic.
        EXPECT_EQ (smoother->getFilter().getParameter (0), 0.99900705f);

        // The filter's coefficients follow the stepped control, not the target.
        Interstage atReached (44100.0f, interstage4, 0.99900705f);

        for (int i = 0; i <= 4; ++i)
            EXPECT_EQ (smoother->getFilter().digitalDenominator[i], atReached.digitalDenominator[i]);
    }

    // The interval is the rate divided by 44100, rounded down and at least 1, so the time between
    // steps stays roughly constant. 384000 gives 8.7 and therefore 8, not 9. Zero, negative, NaN,
    // infinite and absurdly large rates fall back to 1.
    TEST (FilterParameterChangeSmoother, StepIntervalFollowsTheRate)
    {
        struct Case { float fs; int32 interval; };
        const Case cases[] { { 44100.0f, 1 }, { 48000.0f, 1 }, { 88200.0f, 2 }, { 96000.0f, 2 }, { 132300.0f, 3 },
                             { 176400.0f, 4 }, { 192000.0f, 4 }, { 352800.0f, 8 }, { 384000.0f, 8 },
                             { 22050.0f, 1 }, { 0.0f, 1 }, { -48000.0f, 1 }, { std::numeric_limits<float>::quiet_NaN(), 1 },
                             { std::numeric_limits<float>::infinity(), 1 }, { 1e30f, 1 } };

        for (const auto& c : cases)
            EXPECT_EQ (Smoother::intervalFor (c.fs), c.interval) << c.fs;

        auto smoother = makeSmoother (0.5f, 176400.0f);
        EXPECT_EQ (smoother->getUpdateInterval(), 4);

        // A new rate re-discretises the filter and resizes the interval.
        smoother->setSampleRate (44100.0f);
        EXPECT_EQ (smoother->getUpdateInterval(), 1);
        EXPECT_EQ (smoother->getSampleRate(), 44100.0f);
        Interstage reference (44100.0f, interstage4, 0.5f);

        for (int i = 0; i <= 4; ++i)
            EXPECT_EQ (smoother->getFilter().digitalNumerator[i], reference.digitalNumerator[i]);

        // A rate below 44100 gives a quotient under one, which must still yield an interval of 1.
        smoother->setSampleRate (32000.0f);
        EXPECT_EQ (smoother->getUpdateInterval(), 1);
    }

    TEST (FilterParameterChangeSmoother, StepsFallOnAGridThatOutlivesTheGlide)
    {
        // Interval 4. From 0.5 a target 0.00103 away takes three steps (0.00103 x 0.99^2 is above
        // the threshold, x 0.99^3 not), at counter 0, 4 and 8; the glide ends with the counter at 9.
        auto smoother = makeSmoother (0.5f, 176400.0f);
        auto& filter = smoother->getFilter();

        // The target has to be this close for the glide to end after a few steps, which leaves the
        // counter at 9, between two multiples of 4.
        smoother->setTargetParameter (0, 0.50103f);
        EXPECT_EQ (glideToRest (*smoother), 9);
        EXPECT_EQ (filter.recomputes, 1 + 3);
        EXPECT_EQ (smoother->getSampleCounter(), 9u);

        // Resting: the counter stands still.
        for (int n = 0; n < 10; ++n)
            smoother->processSample (0.0);

        EXPECT_EQ (smoother->getSampleCounter(), 9u);

        // The next glide's first step falls on counter 12: its fourth sample.
        const float before = filter.getParameter (0);
        smoother->setTargetParameter (0, 0.2f);

        // These samples run at counters 9, 10 and 11. The new glide is active but no multiple of 4
        // has been reached, so neither the control nor the recompute count may move.
        for (int n = 0; n < 3; ++n)
        {
            smoother->processSample (0.0);
            EXPECT_EQ (filter.recomputes, 4) << n;
            EXPECT_EQ (filter.getParameter (0), before) << n;
        }

        smoother->processSample (0.0);
        EXPECT_EQ (filter.recomputes, 5);
        EXPECT_EQ (smoother->getSampleCounter(), 13u);
        // Written in the same form as the smoother's step so that both round alike. An
        // algebraically equal form such as before + 0.01f * (0.2f - before) could differ in the
        // last bit and fail.
        EXPECT_EQ (filter.getParameter (0), 0.99f * before + 0.01f * 0.2f);

        // The step comes before the sample is filtered: the sample it falls on already runs the new
        // coefficients.
        auto probe = makeSmoother (0.5f);
        Interstage stepped (44100.0f, interstage4, 0.99f * 0.5f + 0.01f * 0.9f);
        probe->setTargetParameter (0, 0.9f);
        EXPECT_EQ (probe->processSample (1.0), stepped.processSample (1.0));
    }

    // Setting a target starts a glide even when there is no distance to cover, because the
    // threshold is checked after a step rather than when the target is set. That costs one sample
    // and one recompute, after which the smoother rests.
    TEST (FilterParameterChangeSmoother, TargetEqualToTheControlTakesExactlyOneStep)
    {
        auto smoother = makeSmoother (0.25f);
        smoother->setTargetParameter (0, 0.25f);

        EXPECT_EQ (glideToRest (*smoother), 1);
        EXPECT_EQ (smoother->getFilter().recomputes, 2);
        EXPECT_EQ (smoother->getFilter().getParameter (0), 0.25f);

        smoother->processSample (0.0);
        EXPECT_EQ (smoother->getFilter().recomputes, 2);
    }

    TEST (FilterParameterChangeSmoother, ANewTargetRedirectsTheGlideFromWhereItIs)
    {
        auto smoother = makeSmoother (0.0f);
        smoother->setTargetParameter (0, 1.0f);

        for (int n = 0; n < 100; ++n)
            smoother->processSample (0.0);

        const float partWay = smoother->getFilter().getParameter (0);
        // After 100 steps from 0 toward 1 the control is 1 - 0.99^100, about 0.634.
        EXPECT_GT (partWay, 0.5f);
        EXPECT_LT (partWay, 0.7f);

        smoother->setTargetParameter (0, 0.0f);
        smoother->processSample (0.0);
        // The first step after the redirect starts from the part-way control, not from the old
        // target, so the control does not jump.
        EXPECT_EQ (smoother->getFilter().getParameter (0), 0.99f * partWay + 0.01f * 0.0f);

        glideToRest (*smoother);
        EXPECT_LE (std::abs (smoother->getFilter().getParameter (0)), threshold);
    }

    TEST (FilterParameterChangeSmoother, BlockProcessingEqualsSampleProcessing)
    {
        // Targets set between blocks of odd sizes, mid-glide and at rest, at interval 4.
        auto perSample = makeSmoother (0.1f, 176400.0f);
        auto perBlock = makeSmoother (0.1f, 176400.0f);
        // The sizes make blocks start off the step grid: after the first block of 1 the counter
        // stands at 1, so the next begins inside an interval. The 4096 block is long enough for a
        // glide to end within it.
        const int sizes[] { 1, 7, 64, 333, 1024, 5, 4096, 2, 1500, 3000 };
        const float targets[] { 0.9f, 0.9f, 0.3f, 0.35f, 0.35f, 1.0f, 0.0f, 0.0f, 0.6f, 0.6f };
        std::vector<double> in, out, reference;
        int n = 0;

        for (size_t b = 0; b < std::size (sizes); ++b)
        {
            perSample->setTargetParameter (0, targets[b]);
            perBlock->setTargetParameter (0, targets[b]);

            in.resize (size_t (sizes[b]));
            out.assign (size_t (sizes[b]), 0.0);

            // The index runs on across blocks, so the signal is continuous over block boundaries.
            for (auto& v : in)
                v = testSignal (n++);

            perBlock->processBlock (in.data(), out.data(), int32 (in.size()));

            for (size_t i = 0; i < in.size(); ++i)
                ASSERT_EQ (out[i], perSample->processSample (in[i])) << "block " << b << " sample " << i;

            ASSERT_EQ (perBlock->getFilter().getParameter (0), perSample->getFilter().getParameter (0));
            ASSERT_EQ (perBlock->getSampleCounter(), perSample->getSampleCounter());
            ASSERT_EQ (perBlock->isGliding(), perSample->isGliding());
        }

        // In place, and n of 0 or less touches nothing.
        perBlock->processBlock (in.data(), in.data(), 0);
        perBlock->processBlock (in.data(), in.data(), -3);
        EXPECT_EQ (perBlock->getSampleCounter(), perSample->getSampleCounter());
    }

    TEST (FilterParameterChangeSmoother, ResetClearsTheFilterStateOnlyAndTheGlideGoesOn)
    {
        auto smoother = makeSmoother (0.0f);
        smoother->setTargetParameter (0, 1.0f);

        for (int n = 0; n < 50; ++n)
            smoother->processSample (testSignal (n));

        const float partWay = smoother->getFilter().getParameter (0);
        const uint64 counter = smoother->getSampleCounter();
        smoother->reset();

        EXPECT_TRUE (smoother->isGliding());
        EXPECT_EQ (smoother->getFilter().getParameter (0), partWay);
        EXPECT_EQ (smoother->getTargetParameter (0), 1.0f);
        EXPECT_EQ (smoother->getSampleCounter(), counter);

        // One state per order of the fourth-order filter; all must be exactly zero for the silence
        // check that follows.
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ (smoother->getFilter().structure.state[i], 0.0);

        // Silence in, silence out, and the glide continues from where it was.
        EXPECT_EQ (smoother->processSample (0.0), 0.0);
        EXPECT_EQ (smoother->getFilter().getParameter (0), 0.99f * partWay + 0.01f * 1.0f);
    }

    TEST (FilterParameterChangeSmoother, ImpulseResponseShowsThePartWayControl)
    {
        auto smoother = makeSmoother (0.0f, 48000.0f);
        smoother->setTargetParameter (0, 1.0f);

        for (int n = 0; n < 200; ++n)
            smoother->processSample (testSignal (n));

        const float partWay = smoother->getFilter().getParameter (0);
        ASSERT_GT (partWay, 0.5f);
        ASSERT_LT (partWay, 0.99f);

        Interstage reference (48000.0f, interstage4, partWay);

        // The response is requested at the running rate and at twice that rate; both must match a
        // filter fixed at the part-way control, with the glide still active afterwards.
        for (const float fs : { 48000.0f, 96000.0f })
        {
            std::vector<double> a (512), b (512);
            smoother->getImpulseResponse (a.data(), 512, fs);
            reference.getImpulseResponse (b.data(), 512, fs);
            EXPECT_EQ (a, b) << fs;
        }

        EXPECT_TRUE (smoother->isGliding());
    }

    TEST (FilterParameterChangeSmoother, RateChangeMidGlideKeepsThePartWayControl)
    {
        auto smoother = makeSmoother (0.0f, 44100.0f);
        smoother->setTargetParameter (0, 1.0f);

        for (int n = 0; n < 100; ++n)
            smoother->processSample (0.0);

        const float partWay = smoother->getFilter().getParameter (0);
        smoother->setSampleRate (176400.0f);

        EXPECT_TRUE (smoother->isGliding());
        EXPECT_EQ (smoother->getUpdateInterval(), 4);
        Interstage reference (176400.0f, interstage4, partWay);

        for (int i = 0; i <= 4; ++i)
            EXPECT_EQ (smoother->getFilter().digitalNumerator[i], reference.digitalNumerator[i]);

        // 588 steps remain, at one per 4 samples.
        EXPECT_EQ (glideToRest (*smoother), 4 * (688 - 100 - 1) + 1);
        EXPECT_EQ (smoother->getFilter().getParameter (0), 0.99900705f);
    }

    TEST (FilterParameterChangeSmoother, GlidingAllocatesNothing)
    {
        auto smoother = makeSmoother (0.0f, 176400.0f);
        // The buffer is allocated here, outside the checked expressions, so only the smoother's
        // own work is measured.
        std::vector<double> block (512, 0.25);
        double y = 0;

        EXPECT_NO_ALLOCATION (smoother->setTargetParameter (0, 1.0f));
        EXPECT_NO_ALLOCATION (for (int n = 0; n < 1000; ++n) y += smoother->processSample (0.5));
        EXPECT_NO_ALLOCATION (smoother->setTargetParameter (0, 0.2f));
        // The 4096 samples cover the redirected glide, which needs about 2600, and the rest after
        // it, so both block paths are checked.
        EXPECT_NO_ALLOCATION (for (int b = 0; b < 8; ++b) smoother->processBlock (block.data(), block.data(), 512));
        EXPECT_NO_ALLOCATION (smoother->reset());
        EXPECT_TRUE (std::isfinite (y));
        // The first 1000 samples alone hold 250 steps, which with the one from construction
        // already exceeds the bound. This proves the checks ran over real recomputes.
        EXPECT_GT (smoother->getFilter().recomputes, 1000 / 4);
    }

    TEST (FilterParameterChangeSmoother, StressTargetsFromAnotherThreadAreNeverLost)
    {
        // The control thread sends bursts of targets while the audio thread glides; whatever the
        // interleaving, the glide ends within the threshold of the last target sent.
        for (int run = 0; run < 40; ++run)
        {
            auto smoother = makeSmoother (0.5f, 176400.0f);
            std::atomic<bool> done { false };
            // A plain float is enough: only the control thread writes it while running, and this
            // thread reads it after join(), which orders the two accesses.
            float last = 0.5f;

            std::thread control ([&]
            {
                // Seeding with the run number makes the targets repeatable, though the
                // interleaving of the threads still varies.
                std::mt19937 random { uint32 (run) };
                std::uniform_real_distribution<float> value (0.0f, 1.0f);

                for (int i = 0; i < 200; ++i)
                {
                    last = value (random);
                    smoother->setTargetParameter (0, last);

                    if (i % 16 == 0)
                        std::this_thread::yield();
                }

                done = true;
            });

            std::vector<double> block (64);
            int blocks = 0;

            // The second condition guarantees at least 8 blocks even when the control thread
            // finishes before the first one is processed.
            while (! done.load() || blocks < 8)
            {
                for (size_t i = 0; i < block.size(); ++i)
                    block[i] = testSignal (int (i));

                smoother->processBlock (block.data(), block.data(), int32 (block.size()));
                ++blocks;
            }

            control.join();

            // The glide may already have ended on the last target; otherwise it ends within the
            // length of a full-range glide.
            int samples = 0;

            // A full-range glide takes 688 steps, at most 2752 samples at interval 4 including the
            // wait for the first grid point, so 2800 is enough.
            while (smoother->isGliding() && samples < 4 * 700)
            {
                smoother->processSample (0.0);
                ++samples;
            }

            EXPECT_FALSE (smoother->isGliding()) << "run " << run;
            EXPECT_LE (std::abs (smoother->getFilter().getParameter (0) - last), threshold) << "run " << run;
        }
    }
}
