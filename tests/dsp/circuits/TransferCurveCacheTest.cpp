/*
 * Checks that circuit stages with equal equations share one solved transfer curve instead of
 * solving it again. A stage's model laws, component values and tap decide which curve it gets,
 * while its sample rate does not. Sharing is proved by comparing object addresses, and solving by
 * a build counter common to the whole process, so the tests compare counts before and after and
 * use component values of their own. The last test calls the cache directly with small integers to
 * follow a builder that throws.
 */
#include "dsp/circuits/CathodyneStage.h"
#include "dsp/circuits/JFETStages.h"
#include "dsp/circuits/TriodeStages.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <memory>
#include <thread>
#include <vector>

using namespace Vantor;

namespace
{
    TriodeStageComponents triodeRecord (double vb)
    {
        // Only the first entry varies, so two records are equal exactly when their vb is equal.
        return TriodeStageComponents { { vb, 47000, 100000, 1500, 470000, 1e12, 0.0, 2.2e-8, 0.0, 0.0 } };
    }
}

TEST (TransferCurveCache, EqualStagesShareOneCurve)
{
    const auto& set = CircuitModels::korenTriodeSet();
    const UnbypassedCathodeTriodeStage a (set, triodeRecord (301.0), plateTap, 44100);
    // Taken after the first stage, so the count already includes its build and must stand still
    // for the second.
    const auto buildsAfterFirst = TransferCurveCache::getNumBuilds();

    // Same laws, values and tap at another rate: the same curve object, nothing solved again.
    const UnbypassedCathodeTriodeStage b (set, triodeRecord (301.0), plateTap, 192000);
    EXPECT_EQ (a.getOutputCurve().get(), b.getOutputCurve().get());
    EXPECT_EQ (TransferCurveCache::getNumBuilds(), buildsAfterFirst);

    // Anything that enters the equations makes another curve: the tap, a value, the laws.
    const UnbypassedCathodeTriodeStage otherTap (set, triodeRecord (301.0), cathodeTap, 44100);
    const UnbypassedCathodeTriodeStage otherSupply (set, triodeRecord (302.0), plateTap, 44100);
    const UnbypassedCathodeTriodeStage otherLaws (CircuitModels::vantorTriodeSet(), triodeRecord (301.0), plateTap, 44100);
    EXPECT_NE (otherTap.getOutputCurve().get(), a.getOutputCurve().get());
    EXPECT_NE (otherSupply.getOutputCurve().get(), a.getOutputCurve().get());
    EXPECT_NE (otherLaws.getOutputCurve().get(), a.getOutputCurve().get());

    // A curve outlives the stage that built it and is found again.
    const TransferCurve* first;
    {
        const UnbypassedCathodeTriodeStage temporary (set, triodeRecord (303.0), plateTap, 44100);
        // Only the raw address is kept, so the test itself does not keep the curve alive once the
        // temporary stage is gone.
        first = temporary.getOutputCurve().get();
    }
    const UnbypassedCathodeTriodeStage later (set, triodeRecord (303.0), plateTap, 44100);
    EXPECT_EQ (later.getOutputCurve().get(), first);

    // The other stage kinds share the same way.
    const CathodyneStageComponents follower { { 380, 10000, 1e6, 100, 1000, 100000, 50000, 1e12, 1e12, 0, 0, 0, 0 } };
    const CathodyneStage k1 (set, follower, cathodyneCathodeTap, 44100), k2 (set, follower, cathodyneCathodeTap, 48000);
    EXPECT_EQ (k1.getOutputCurve().get(), k2.getOutputCurve().get());

    const JFETStageComponents output { { 9, 50000, 1, 3300, 1e12, 100000, 0, 1e-6, 0, 0 } };
    const JFETStageUnbypassedSource j1 (CircuitModels::jfetModelSet (0), output, sourceTap, 44100);
    const JFETStageUnbypassedSource j2 (CircuitModels::jfetModelSet (0), output, sourceTap, 44100);
    EXPECT_EQ (j1.getOutputCurve().get(), j2.getOutputCurve().get());
    // The grid current curve is shared as well, not just the output curve.
    EXPECT_EQ (j1.getGridCurrentCurve().get(), j2.getGridCurrentCurve().get());
}

TEST (TransferCurveCache, StressConcurrentFirstConstructions)
{
    // Several threads construct the same new stages at the same moment: each curve is solved
    // exactly once and every thread receives that one object.
    constexpr int threadCount = 8;
    const auto& set = CircuitModels::korenTriodeSet();
    // These values differ from those in the test above; a curve already in the cache would not be
    // built again and the count below would fall short.
    const CathodyneStageComponents follower { { 377, 10000, 1e6, 100, 1000, 100000, 50000, 1e12, 1e12, 0, 0, 0, 0 } };
    const JFETStageComponents jfet { { 9, 47000, 2, 3300, 1e12, 100000, 0, 1e-6, 0, 0 } };

    const auto buildsBefore = TransferCurveCache::getNumBuilds();
    // Sized before the threads start, so each thread writes only its own element and needs no
    // lock.
    std::vector<const void*> triodeCurves (threadCount), cathodyneCurves (threadCount), jfetCurves (threadCount);
    std::latch start (threadCount);
    std::vector<std::thread> threads;

    for (int t = 0; t < threadCount; ++t)
    {
        threads.emplace_back ([&, t]
        {
            // Holds each thread until all eight have arrived, which makes the first requests for a
            // curve collide.
            start.arrive_and_wait();
            // The rates run from 44100 to 352800, and the triode curve must still be the same one.
            const UnbypassedCathodeTriodeStage triode (set, triodeRecord (311.0), plateTap, 44100.0 * (t + 1));
            const CathodyneStage cathodyne (set, follower, cathodyneCathodeTap, 44100);
            const JFETStageUnbypassedSource output (CircuitModels::jfetModelSet (0), jfet, sourceTap, 44100);
            triodeCurves[size_t (t)] = triode.getOutputCurve().get();
            cathodyneCurves[size_t (t)] = cathodyne.getOutputCurve().get();
            jfetCurves[size_t (t)] = output.getOutputCurve().get();
        });
    }

    // Joining comes before any read of the arrays or the counter, so all the threads' writes are
    // finished and visible.
    for (auto& thread : threads)
        thread.join();

    // 24 stages are constructed but only three builds are added, one for each kind of stage.
    EXPECT_EQ (TransferCurveCache::getNumBuilds(), buildsBefore + 3);

    for (int t = 1; t < threadCount; ++t)
    {
        EXPECT_EQ (triodeCurves[size_t (t)], triodeCurves[0]);
        EXPECT_EQ (cathodyneCurves[size_t (t)], cathodyneCurves[0]);
        EXPECT_EQ (jfetCurves[size_t (t)], jfetCurves[0]);
    }
}

TEST (TransferCurveCache, AFailedBuildIsRetried)
{
    const TransferCurveCache::Key key = TransferCurveCache::Key (99).add (1.5);
    int calls = 0;

    // The return type is spelled out because a lambda that only throws would otherwise be deduced
    // to return void. The builder's exception must reach the caller.
    EXPECT_THROW (TransferCurveCache::get<int> (key, [&]() -> std::shared_ptr<const int>
    {
        ++calls;
        throw std::runtime_error ("no memory");
    }), std::runtime_error);

    // The failed attempt must leave nothing behind under the key, so this builder runs and brings
    // the calls to 2.
    const auto value = TransferCurveCache::get<int> (key, [&] { ++calls; return std::make_shared<const int> (42); });
    // This builder would return 7, but the stored 42 is found first and the builder is not called.
    const auto again = TransferCurveCache::get<int> (key, [&] { ++calls; return std::make_shared<const int> (7); });

    EXPECT_EQ (*value, 42);
    EXPECT_EQ (again.get(), value.get());
    EXPECT_EQ (calls, 2);
}
