// Construction cost of the table-driven circuit stages, solved (a curve no stage asked for before)
// and taken from the process-wide curve cache (a second stage with the same circuit), and the
// per-sample cost of a stage: curve lookup, DC blocker, output scale.

#include "dsp/circuits/CathodyneStage.h"
#include "dsp/circuits/JFETStages.h"
#include "dsp/circuits/TriodeStages.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

using namespace Vantor;

namespace
{
    // The circuits the amplifiers and the pedal build. Each "solved" iteration nudges the supply by
    // a few nanovolts so that its curve is new to the cache, which is what a first construction
    // in a process costs; "cached" iterations build the same circuit again.
    TriodeStageComponents unbypassedRecord (double vb)
    {
        // Values are positional, so their order must follow the component struct's fields. Only
        // the supply varies between calls. The same record also builds the fully bypassed triode,
        // at 340 instead of 380.
        return TriodeStageComponents { { vb, 48672.57, 220000, 2200, 2000000, 1e12, 0.0, 1e-6, 0.0, 0.0 } };
    }

    FeedbackTriodeStageComponents feedbackRecord (double vb)
    {
        return FeedbackTriodeStageComponents { { vb, 500000, 100000, 2200, 500000, 1e12, 0.0, 1e-6, 0.0, 1e6 } };
    }

    CathodyneStageComponents cathodyneRecord (double vb)
    {
        return CathodyneStageComponents { { vb, 10000, 1e6, 100, 1000, 100000, 50000, 1e12, 1e12, 0, 0, 0, 0 } };
    }

    JFETStageComponents jfetRecord (double vdd)
    {
        return JFETStageComponents { { vdd, 50000, 1, 3300, 1e12, 100000, 0, 1e-6, 0, 0 } };
    }

    // Returns a supply that no earlier call has returned for the same nominal value. The counter
    // is static, so it keeps rising across benchmarks and across the repeated trial runs the
    // library makes to choose an iteration count; a local counter would restart and hit curves
    // already cached. The third call in the process with 380.0 gives 380.000000003. Doubles near
    // 380 are about 6e-14 apart, so steps of 1e-9 stay distinct.
    double nudgedSupply (double nominal)
    {
        static double counter = 0.0;
        counter += 1.0;
        return nominal + counter * 1e-9;
    }

    // Times one construction per iteration, and also the destruction, because the stage goes out
    // of scope inside the timed loop. With fresh false the supply is the bare nominal value, which
    // nudgedSupply does not produce since it increments before use. The first such iteration may
    // still have to solve the curve; later ones find it in the cache.
    template <typename Make>
    void construct (benchmark::State& state, Make&& make, bool fresh, double nominal)
    {
        for (auto _ : state)
        {
            auto stage = make (fresh ? nudgedSupply (nominal) : nominal);
            // The stage is otherwise unused, so without this the compiler could drop work from its
            // construction.
            benchmark::DoNotOptimize (stage);
        }
    }

    // Each maker fixes everything but the supply, which lets construct and perSample share one
    // calling form: a double in, a stage by value out.
    auto makeUnbypassed = [] (double vb) { return UnbypassedCathodeTriodeStage (CircuitModels::korenTriodeSet(), unbypassedRecord (vb), plateTap, 352800); };
    auto makeFeedback = [] (double vb) { return UnbypassedCathodeWithLoadToGridFeedbackTriodeStage (CircuitModels::korenTriodeSet(), feedbackRecord (vb), plateTap, 352800); };
    auto makeCathodyne = [] (double vb) { return CathodyneStage (CircuitModels::korenTriodeSet(), cathodyneRecord (vb), cathodyneCathodeTap, 352800); };
    auto makeJFET = [] (double vdd) { return JFETStageUnbypassedSource (CircuitModels::jfetModelSet (0), jfetRecord (vdd), sourceTap, 352800); };
    auto makeBypassed = [] (double vb) { return FullyBypassedCathodeTriodeStage (CircuitModels::korenTriodeSet(), unbypassedRecord (vb), 352800); };
    // Has its own component values and model set 1, where makeJFET uses set 0, so the two JFET
    // timings differ in more than the bypassing.
    auto makeJFETBypassed = [] (double vdd)
    {
        return JFETStageFullyBypassedSource (CircuitModels::jfetModelSet (1), JFETStageComponents { { vdd, 73000, 3300, 680, 180000, 1e12, 0, 1e-7, 0, 1e-12 } }, 352800);
    };

    // Both runs of a pair use the same maker and nominal supply, so the gap between them is the
    // cost of solving the curve.
    void UnbypassedTriodeSolved (benchmark::State& s)   { construct (s, makeUnbypassed, true, 380.0); }
    void UnbypassedTriodeCached (benchmark::State& s)   { construct (s, makeUnbypassed, false, 380.0); }
    void FeedbackTriodeSolved (benchmark::State& s)     { construct (s, makeFeedback, true, 380.0); }
    void FeedbackTriodeCached (benchmark::State& s)     { construct (s, makeFeedback, false, 380.0); }
    void CathodyneSolved (benchmark::State& s)          { construct (s, makeCathodyne, true, 380.0); }
    void CathodyneCached (benchmark::State& s)          { construct (s, makeCathodyne, false, 380.0); }
    void JFETUnbypassedSolved (benchmark::State& s)     { construct (s, makeJFET, true, 9.0); }
    void JFETUnbypassedCached (benchmark::State& s)     { construct (s, makeJFET, false, 9.0); }
    void FullyBypassedTriode (benchmark::State& s)      { construct (s, makeBypassed, false, 340.0); }
    void JFETFullyBypassed (benchmark::State& s)        { construct (s, makeJFETBypassed, false, 9.0); }

    // Builds the stage once before the timed loop, so only processing is measured. State inside
    // the stage carries over from block to block.
    template <typename Make>
    void perSample (benchmark::State& state, Make&& make, double nominal, double amplitude)
    {
        auto stage = make (nominal);
        constexpr int blockSize = 256;
        std::vector<double> block (blockSize);

        // A step of 0.05 radians gives a period of about 126 samples, so the block holds roughly
        // two full swings between plus and minus amplitude.
        for (int i = 0; i < blockSize; ++i)
            block[size_t (i)] = amplitude * std::sin (i * 0.05);

        for (auto _ : state)
        {
            // Each result feeds back into the buffer, so every output is needed and the next pass
            // sees slightly different input. The 1e-9 factor keeps the change small: an output of
            // 100 moves its sample by 1e-7 per pass.
            for (double& x : block)
                x = stage.processSample (x) * 1e-9 + x;   // keeps the input moving through the table

            benchmark::DoNotOptimize (block.data());
        }

        // Counts samples rather than blocks, so the reported item rate is samples per second.
        state.SetItemsProcessed (state.iterations() * blockSize);
    }

    void UnbypassedTriodeProcess (benchmark::State& s)  { perSample (s, makeUnbypassed, 380.0, 5.0); }
    void FeedbackTriodeProcess (benchmark::State& s)    { perSample (s, makeFeedback, 380.0, 5.0); }
    void CathodyneProcess (benchmark::State& s)         { perSample (s, makeCathodyne, 380.0, 20.0); }
    void JFETUnbypassedProcess (benchmark::State& s)    { perSample (s, makeJFET, 9.0, 2.0); }
}

// Solved runs print milliseconds and cached runs microseconds, so convert before comparing a pair.
BENCHMARK (UnbypassedTriodeSolved)->Name ("Circuits/UnbypassedTriodeSolved")->Unit (benchmark::kMillisecond);
BENCHMARK (UnbypassedTriodeCached)->Name ("Circuits/UnbypassedTriodeCached")->Unit (benchmark::kMicrosecond);
BENCHMARK (FeedbackTriodeSolved)->Name ("Circuits/FeedbackTriodeSolved")->Unit (benchmark::kMillisecond);
BENCHMARK (FeedbackTriodeCached)->Name ("Circuits/FeedbackTriodeCached")->Unit (benchmark::kMicrosecond);
BENCHMARK (CathodyneSolved)->Name ("Circuits/CathodyneSolved")->Unit (benchmark::kMillisecond);
BENCHMARK (CathodyneCached)->Name ("Circuits/CathodyneCached")->Unit (benchmark::kMicrosecond);
BENCHMARK (JFETUnbypassedSolved)->Name ("Circuits/JFETUnbypassedSolved")->Unit (benchmark::kMillisecond);
BENCHMARK (JFETUnbypassedCached)->Name ("Circuits/JFETUnbypassedCached")->Unit (benchmark::kMicrosecond);
BENCHMARK (FullyBypassedTriode)->Name ("Circuits/FullyBypassedTriode")->Unit (benchmark::kMicrosecond);
BENCHMARK (JFETFullyBypassed)->Name ("Circuits/JFETFullyBypassed")->Unit (benchmark::kMicrosecond);
// With no unit set, the time is in nanoseconds for a whole block of 256 samples: 2560 ns would
// mean 10 ns per sample.
BENCHMARK (UnbypassedTriodeProcess)->Name ("Circuits/UnbypassedTriodeProcess");
BENCHMARK (FeedbackTriodeProcess)->Name ("Circuits/FeedbackTriodeProcess");
BENCHMARK (CathodyneProcess)->Name ("Circuits/CathodyneProcess");
BENCHMARK (JFETUnbypassedProcess)->Name ("Circuits/JFETUnbypassedProcess");
