/*
 * Drives a push-pull power stage one sample at a time and checks its output, its parameter
 * decoding and its behaviour under threads. Each input becomes two grid voltages, each half looks
 * its own up in a curve, and the difference push minus pull passes a DC blocker. Stages are filled
 * either with stored curves or with straight lines whose results can be worked out by hand. Order
 * matters throughout: curves go in first, then biases, then priming, which settles the blocker at
 * the quiescent difference so that silence gives zero.
 */
#include "dsp/circuits/PentodeCurves.h"
#include "dsp/circuits/PushPullPentodeStages.h"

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

namespace
{
    using PowerStage = ParametricPushPullPentodeCoupledStages;

    // The negative sign moves the pull grid against the push grid: 1 V at the input takes push up
    // by 1 V and pull down by 1.06 V.
    constexpr double pullGain = -1.06;

    /** A power stage as the high-gain models build it: curves of types 0 to 2 installed, biases
        at their defaults, each type primed at its quiescent grid voltages. */
    std::unique_ptr<PowerStage> makeHighGainPowerStage (PentodeCurveModel model)
    {
        auto stage = std::make_unique<PowerStage> (PentodeCurves::getComponents (model), 1, -49.0, pullGain, 44100.0, false);
        PentodeCurves::get (model).installInto (*stage);
        // A value of 0.5 decodes to a main bias of 30 * 0.5 - 60 = -45 V, which replaces the -49 V
        // given to the constructor, and to push and pull offsets of 20 * 0.5 - 10 = 0 V.
        stage->setParameter (PowerStage::mainBiasParameter, 0.5f);
        stage->setParameter (PowerStage::pushBiasOffsetParameter, 0.5f);
        stage->setParameter (PowerStage::pullBiasOffsetParameter, 0.5f);
        // Priming has to follow the curves and biases, because it settles on what the curves give
        // at these voltages. Type 2 sits at -57 V since its own grid offset of -12 V adds to the
        // -45 V.
        stage->primeStages (0, -45.0, -45.0);
        stage->primeStages (1, -45.0, -45.0);
        stage->primeStages (2, -57.0, -57.0);
        return stage;
    }

    /** Straight-line stand-in curves over a wide grid range: y = slope x. */
    void loadLine (PushPullPentodeStage& half, double slope)
    {
        // Three points on one line make the interpolated value exact to rounding, and a slope of 0
        // gives a half that contributes nothing.
        const double x[] { -1000.0, 0.0, 1000.0 };
        const double y[] { -1000.0 * slope, 0.0, 1000.0 * slope };
        half.loadOutputCurve (x, y, 3);
        half.loadScreenCurrentCurve (x, y, 3);
    }

    void loadLinesIntoEveryType (PowerStage& stage, double pushSlope, double pullSlope)
    {
        // All types get curves because a type without them cannot be selected.
        for (int type = 0; type < PowerStage::numTypes; ++type)
        {
            loadLine (stage.getStages (type).getPushStage(), pushSlope);
            loadLine (stage.getStages (type).getPullStage(), pullSlope);
        }
    }

    double blockerCoefficient (double fs)
    {
        // Reads the coefficient from a filter built with the same 10.0 setting as the reference
        // filter below, so expected values follow the sample rate without repeating the formula.
        return DCBlockingFilter (10.0, fs).poleCoefficient;
    }
}

TEST (PushPullPentodeStages, QuiescentInputGivesZeroFromTheFirstSample)
{
    for (auto model : { PentodeCurveModel::evh5150III, PentodeCurveModel::peavey5150 })
    {
        auto stage = makeHighGainPowerStage (model);

        for (int type = 0; type <= 2; ++type)
        {
            // Each type was primed separately, so switching to it must not bring in a step from
            // the type used before.
            stage->setPentodeType (type);
            ASSERT_EQ (stage->getPentodeType(), type);

            for (int i = 0; i < 64; ++i)
                ASSERT_EQ (stage->processSample (0.0), 0.0) << "type " << type << ", sample " << i;
        }
    }
}

TEST (PushPullPentodeStages, CurvesLoadedAfterTheGlobalOffsetWaitForPriming)
{
    const auto model = PentodeCurveModel::voxAC30;
    // Type 4 has no grid offset of its own, so the bias of -45 V alone sets its quiescent grid
    // voltage until the global offset is changed.
    PowerStage stage (PentodeCurves::getComponents (model), 4, -45.0, pullGain, 44100.0, false);

    // Without curves the pair stays silent rather than reaching for a missing table.
    EXPECT_EQ (stage.processSample (1.0), 0.0);

    // The offset brings the grids to -45 + 45 = 0 V, but with no curves loaded yet there is
    // nothing to prime on.
    stage.setBiasOffset (45.0);
    PentodeCurves::get (model).installInto (stage);

    // The halves differ at the quiescent grid voltage of 0 V: unprimed, that difference comes out.
    EXPECT_GT (std::abs (stage.processSample (0.0)), 0.1);

    stage.primeStages (4, 0.0, 0.0);
    EXPECT_EQ (stage.processSample (0.0), 0.0);
    EXPECT_EQ (stage.processSample (0.0), 0.0);

    // Once the curves are in, a new global offset primes at the new quiescent grid voltages.
    stage.setBiasOffset (40.0);
    // The grids now rest at -45 + 40 = -5 V, and no primeStages call was needed.
    EXPECT_EQ (stage.processSample (0.0), 0.0);
}

TEST (PushPullPentodeStages, ResetReturnsToThePrimedState)
{
    auto stage = makeHighGainPowerStage (PentodeCurveModel::evh5150III);
    std::vector<double> first, second;

    for (auto* run : { &first, &second })
    {
        // The run breaks off at 30 * sin (19.99), about 27 V, so the blocker is far from its
        // resting state when reset is called. A reset that left something behind would show in the
        // second run.
        for (int i = 0; i < 2000; ++i)
            run->push_back (stage->processSample (30.0 * std::sin (0.01 * i)));

        stage->reset();
    }

    // Exact equality is intended: the same start state and the same inputs must repeat bit for
    // bit.
    EXPECT_EQ (first, second);
    EXPECT_EQ (stage->processSample (0.0), 0.0);
}

TEST (PushPullPentodeStages, GridVoltagesFollowBiasOffsetsAndType)
{
    // Type 2 carries a grid offset of -12 V. Main bias -54 V, push +3 V, pull -2 V, global +1.5 V.
    auto stage = makeHighGainPowerStage (PentodeCurveModel::peavey5150);
    stage->setPentodeType (2);
    stage->setParameter (PowerStage::mainBiasParameter, 0.2f);
    stage->setParameter (PowerStage::pushBiasOffsetParameter, 0.65f);
    stage->setParameter (PowerStage::pullBiasOffsetParameter, 0.4f);
    stage->setBiasOffset (1.5);

    // The float is widened before the arithmetic so that the reference carries the same rounding
    // as the parameter. A double 0.2 would shift the bias by about 1e-7 V.
    const double mainBias = 30.0 * double (0.2f) - 60.0;
    const double pushOffset = 20.0 * double (0.65f) - 10.0;
    const double pullOffset = 20.0 * double (0.4f) - 10.0;
    const double t = -12.0 + 1.5;
    const auto& pair = stage->getStages (2);
    const auto& push = *pair.getPushStage().getOutputCurve();
    const auto& pull = *pair.getPullStage().getOutputCurve();

    DCBlockingFilter expected (10.0, 44100.0);
    // At rest push sits at -54 + 3 - 10.5 = -61.5 V and pull at -54 - 2 - 10.5 = -66.5 V. The
    // reference starts from the difference of the curves there, as a primed stage does.
    expected.setState (push.evaluate (mainBias + pushOffset + t) - pull.evaluate (mainBias + pullOffset + t), 0.0, true);

    for (double x : { 5.0, -7.5, 20.0, 0.0 })
    {
        // The gain scales only the input, not the biases or offsets. For x = 5 push goes to -56.5
        // V and pull to -66.5 - 5.3 = -71.8 V.
        const double reference = expected.processSample (push.evaluate (mainBias + x + pushOffset + t)
                                                         - pull.evaluate (mainBias + pullGain * x + pullOffset + t));
        EXPECT_NEAR (stage->processSample (x), reference, 1e-9 * std::abs (reference) + 1e-12) << x;
    }
}

TEST (PushPullPentodeStages, PullGridSwingsSixPercentMoreWithOppositeSign)
{
    // With one half flat, a 1 V step of the input shows the other half's grid step in the first
    // output sample (scaled by the DC blocker's coefficient).
    const double a = blockerCoefficient (44100.0);
    const auto components = PentodeCurves::getComponents (PentodeCurveModel::evh5150III);

    for (const auto& [pushSlope, pullSlope, expected] : { std::tuple { 1.0, 0.0, 1.0 }, std::tuple { 0.0, 1.0, 1.06 } })
    {
        PowerStage stage (components, 0, -45.0, pullGain, 44100.0, false);
        loadLinesIntoEveryType (stage, pushSlope, pullSlope);
        // The value does not change the bias; the call is there to prime. Without it the sloped
        // half's resting value at -45 V would come out as a step.
        stage.setBiasOffset (0.0);

        EXPECT_EQ (stage.processSample (0.0), 0.0);
        // In the second case pull falls by 1.06 V and is subtracted, so the output rises by 1.06
        // before the coefficient is applied.
        EXPECT_NEAR (stage.processSample (1.0), a * expected, 1e-12);
    }
}

TEST (PushPullPentodeStages, ParametersDecodeIntoBiasesAndTypes)
{
    PowerStage stage (PentodeCurves::getComponents (PentodeCurveModel::evh5150III), 1, -49.0, pullGain, 44100.0, false);
    EXPECT_EQ (stage.getMainBias(), -49.0);
    EXPECT_EQ (stage.getPullInputGain(), -1.06);
    EXPECT_EQ (stage.getPentodeType(), 1);

    for (const auto& [v, bias, offset] : { std::tuple { 0.0f, -60.0, -10.0 }, std::tuple { 0.5f, -45.0, 0.0 }, std::tuple { 1.0f, -30.0, 10.0 } })
    {
        stage.setParameter (PowerStage::mainBiasParameter, v);
        stage.setParameter (PowerStage::pushBiasOffsetParameter, v);
        // Pull gets the mirrored value, so its offset must be the negative of push's; swapped
        // parameters would fail at both ends of the range.
        stage.setParameter (PowerStage::pullBiasOffsetParameter, 1.0f - v);
        EXPECT_EQ (stage.getMainBias(), bias);
        EXPECT_EQ (stage.getPushBiasOffset(), offset);
        EXPECT_EQ (stage.getPullBiasOffset(), -offset);
    }

    // Indices outside 0 to 3 are ignored, so the main bias keeps the -30 V from the last pass of
    // the loop.
    stage.setParameter (4, 0.0f);
    stage.setParameter (-1, 0.0f);
    EXPECT_EQ (stage.getMainBias(), -30.0);

    loadLinesIntoEveryType (stage, 1.0, 0.5);

    const float nan = std::numeric_limits<float>::quiet_NaN();

    // The expected types follow 7 v cut to a whole number and held to 0 to 6: 0.2857 gives 1.9999
    // and so 1, while 1.0 gives 7 and so 6. NaN needs its own handling, since converting it to an
    // integer is undefined.
    for (const auto& [v, type] : { std::pair { 1.0f, 6 }, std::pair { 0.999f, 6 }, std::pair { 0.1f, 0 }, std::pair { 0.5f, 3 },
                                   std::pair { 0.2857f, 1 }, std::pair { 0.0f, 0 }, std::pair { 2.0f, 6 }, std::pair { 0.8f, 5 },
                                   std::pair { -0.5f, 0 }, std::pair { 0.3f, 2 }, std::pair { nan, 0 } })
    {
        stage.setParameter (PowerStage::pentodeTypeParameter, v);
        EXPECT_EQ (stage.getPentodeType(), type) << v;
    }

    // Direct selection is held to the same range: 7 ends at 6 and -3 at 0.
    for (const auto& [n, type] : { std::pair { 0, 0 }, std::pair { 3, 3 }, std::pair { 6, 6 }, std::pair { 7, 6 },
                                   std::pair { 5, 5 }, std::pair { -3, 0 }, std::pair { 1, 1 } })
    {
        stage.setPentodeType (n);
        EXPECT_EQ (stage.getPentodeType(), type) << n;
    }

    for (int type = 0; type < PowerStage::numTypes; ++type)
        EXPECT_EQ (stage.getTypeGridOffset (type), PentodeTypeConstants::types[type].gridOffset);
}

TEST (PushPullPentodeStages, TypesWithoutCurvesCannotBeSelected)
{
    auto stage = makeHighGainPowerStage (PentodeCurveModel::evh5150III);
    stage->setPentodeType (1);

    // The value 1.0 decodes to type 6, which has no curves here, so the request is dropped and
    // type 1 stays.
    stage->setParameter (PowerStage::pentodeTypeParameter, 1.0f);
    EXPECT_EQ (stage->getPentodeType(), 1);
    stage->setPentodeType (4);
    EXPECT_EQ (stage->getPentodeType(), 1);
    EXPECT_TRUE (std::isfinite (stage->processSample (3.0)));

    stage->setParameter (PowerStage::pentodeTypeParameter, 0.1f);
    EXPECT_EQ (stage->getPentodeType(), 0);
}

TEST (PushPullPentodeStages, SampleRateReachesThePairsBlocker)
{
    // After a held step the blocker's output decays by its pole coefficient per sample.
    auto stage = makeHighGainPowerStage (PentodeCurveModel::evh5150III);
    stage->setSampleRate (88200.0);
    stage->reset();

    EXPECT_EQ (stage->processSample (0.0), 0.0);
    const double y0 = stage->processSample (2.0);
    const double y1 = stage->processSample (2.0);
    // Guards the division below; a zero first output would make the ratio meaningless.
    EXPECT_NE (y0, 0.0);
    EXPECT_NEAR (y1 / y0, blockerCoefficient (88200.0), 1e-12);
}

TEST (PushPullPentodeStages, DrivenHardTheOutputStaysFiniteAndBounded)
{
    // Far beyond the tables the curves continue along their end chords: the plate stays at the
    // supply below, and both halves sit near their saturation voltage above.
    auto stage = makeHighGainPowerStage (PentodeCurveModel::evh5150III);

    for (int type = 0; type <= 2; ++type)
    {
        stage->setPentodeType (type);
        stage->reset();

        // The sine covers 12 radians, almost two full cycles, so both halves are driven to both
        // extremes. The pull grid swings by 424 V.
        for (int i = 0; i < 4000; ++i)
        {
            const double y = stage->processSample (400.0 * std::sin (0.003 * i));
            ASSERT_TRUE (std::isfinite (y));
            ASSERT_LT (std::abs (y), 1100.0);
        }
    }
}

TEST (PushPullPentodeStages, ProcessingAndParameterChangesDoNotAllocate)
{
    auto stage = makeHighGainPowerStage (PentodeCurveModel::peavey5150);
    double sum = 0.0;

    EXPECT_NO_ALLOCATION (
        for (int i = 0; i < 512; ++i)
        {
            // 4 and 7 share no factor, so within 28 samples each parameter meets all seven values
            // from 0 to 1, type changes included.
            stage->setParameter (i % 4, float (i % 7) / 6.0f);
            sum += stage->processSample (10.0 * std::sin (0.05 * i));
        }
        stage->setPentodeType (1);
        stage->reset();
        stage->setSampleRate (96000.0));

    // One infinite or NaN sample would stay in the sum, so this single check covers the whole
    // loop.
    EXPECT_TRUE (std::isfinite (sum));
}

TEST (PushPullPentodeStages, ParameterChangesWhileProcessingStress)
{
    auto stage = makeHighGainPowerStage (PentodeCurveModel::evh5150III);
    std::atomic<bool> running { true };

    std::thread writer ([&]
    {
        // The fixed seed repeats the sequence of values, though not how the two threads
        // interleave.
        std::mt19937 random (19);
        std::uniform_real_distribution<float> value (0.0f, 1.0f);

        while (running.load())
        {
            stage->setParameter (int (random() % 4), value (random));
            // Draws 0 to 7, which includes types without curves and one number past the last type.
            stage->setPentodeType (int (random() % 8));
        }
    });

    bool finite = true;

    // The result is gathered in a flag because leaving the test early would destroy a joinable
    // thread and end the program. Once the flag is false, no further samples are processed.
    for (int i = 0; i < 200000; ++i)
        finite = finite && std::isfinite (stage->processSample (20.0 * std::sin (0.002 * i)));

    // Must come before the join, or the writer would loop forever.
    running = false;
    writer.join();

    EXPECT_TRUE (finite);
    EXPECT_LE (stage->getPentodeType(), 2);
}
