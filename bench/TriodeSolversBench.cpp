// Per-sample cost of the Newton-solved triode stages (the cathode-coupled pair and the gain stage
// with cathode follower) at 192 kHz, on plucked guitar-like notes at a moderate and at a loud
// level. Counters: ns_per_sample; core_pct_192k, the share of one core that one channel takes
// at 192 kHz (both inverted rates: the console shows them with a trailing "s" that is no unit);
// mean_iterations and worst_iterations over the signal.
//
// Two more figures bound the cost of a single sample: the slowest sample of the loud signal,
// replayed from its own starting state, and a sample whose iteration never settles and runs to
// the iteration cap (161 for the pair, 1794 for the follower), driven by a grid law with a
// current step that Newton cannot resolve.

#include "dsp/circuits/CircuitModelSets.h"
#include "dsp/circuits/TriodeStageSolvers.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

using namespace Vantor;

namespace
{
    constexpr double sampleRate = 192000.0;

    const TriodePairStageComponents pairComponents { { 324, 68000, 220000, 1500, 500000, 1e12, 0, 3.1830988618379068e-8, 0, 25e-6,
                                                       324, 100000, 830000, 47e-9 } };
    const TriodePairStageSolver::NodeVoltages pairOperatingPoint { 0, 207.64207369363504, 2.129336287198202, 0, 234.93421402301311, 0 };

    const TriodeFollowerStageComponents followerComponents { { 282, 1000, 100000, 1500, 0, 25e-6, 282, 56000, 110000, 220e-9 } };
    const TriodeFollowerStageSolver::NodeVoltages followerOperatingPoint { 0, 178.50492734992494, 1.4566343017146839, 177.96019579556622, 0 };

    /** Input peaks in volts at the stage's grid resistor: moderate, loud. */
    constexpr double pairLevels[] { 1.0, 8.0 };
    constexpr double followerLevels[] { 5.0, 40.0 };

    /** Plucked notes: a few decaying harmonics each, a new note every 0.1 s. */
    std::vector<double> guitarLikeSignal (double seconds, double peak)
    {
        const double notes[] { 82.41, 196.0, 329.63, 110.0 };
        std::vector<double> x (size_t (seconds * sampleRate));

        for (size_t n = 0; n < x.size(); ++n)
        {
            const double t = double (n) / sampleRate;
            const int note = int (t / 0.1);
            const double tn = t - 0.1 * note, f = notes[note % 4];
            double v = 0.0;

            for (int h = 1; h <= 5; ++h)
                v += std::sin (2.0 * std::numbers::pi * h * f * tn) * std::exp (-tn * 8.0 * h) / h;

            x[n] = peak * 0.6 * v;
        }

        return x;
    }

    TriodePairStageSolver makePair (const TriodeModelSet& set)
    {
        TriodePairStageSolver pair (set, pairComponents, sampleRate);
        pair.setLoadCompensation (true);
        pair.setInitialState (pairOperatingPoint, true);
        return pair;
    }

    TriodeFollowerStageSolver makeFollower (const TriodeModelSet& setA)
    {
        TriodeFollowerStageSolver follower (setA, CircuitModels::vantorTriodeSet(), followerComponents, float (sampleRate));
        follower.setLoadCompensation (true);
        follower.setInitialState (followerOperatingPoint, true);
        return follower;
    }

    template <typename Solver>
    void guitar (benchmark::State& state, Solver solver, double peak)
    {
        const auto input = guitarLikeSignal (1.0, peak);
        int64_t samples = 0, iterations = 0;
        int worst = 0;

        for (auto _ : state)
        {
            for (const double x : input)
            {
                benchmark::DoNotOptimize (solver.processSample (x));
                iterations += solver.getLastIterationCount();
                worst = std::max (worst, solver.getLastIterationCount());
            }

            samples += int64_t (input.size());
        }

        state.SetItemsProcessed (samples);
        state.counters["ns_per_sample"] = benchmark::Counter (double (samples) * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
        state.counters["core_pct_192k"] = benchmark::Counter (double (samples) / (sampleRate * 100.0),
                                                              benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
        state.counters["mean_iterations"] = double (iterations) / double (samples);
        state.counters["worst_iterations"] = worst;
    }

    /** Replays the loud signal's slowest sample (most iterations) from the state it started in. */
    template <typename Solver>
    void slowestSample (benchmark::State& state, Solver solver, double peak)
    {
        const auto input = guitarLikeSignal (1.0, peak);
        Solver before = solver, worstStart = solver;
        double worstInput = 0.0;
        int worst = 0;

        for (const double x : input)
        {
            before = solver;
            solver.processSample (x);

            if (solver.getLastIterationCount() > worst)
            {
                worst = solver.getLastIterationCount();
                worstStart = before;
                worstInput = x;
            }
        }

        for (auto _ : state)
        {
            Solver s = worstStart;
            benchmark::DoNotOptimize (s.processSample (worstInput));
        }

        state.counters["iterations"] = worst;
    }

    /** A grid law with a current step of +-height at a grid-to-cathode voltage of -1 V and no
        slope: the damped Newton iteration never settles on it. */
    class SteppedGridLaw final : public TriodeGridCurrentModel
    {
    public:
        explicit SteppedGridLaw (double stepHeight) : height (stepHeight) {}

        double getCurrent (double vg, double vk, double) const noexcept override    { return vg - vk > -1.0 ? height : -height; }
        double getPlateDerivative (double, double, double) const noexcept override   { return 0.0; }
        double getGridDerivative (double, double, double) const noexcept override    { return 0.0; }
        double getCathodeDerivative (double, double, double) const noexcept override { return 0.0; }

        void getCurrentAndDerivatives (double vg, double vk, double vp,
                                       double& current, double& dVg, double& dVk, double& dVp) const noexcept override
        {
            current = getCurrent (vg, vk, vp);
            dVg = dVk = dVp = 0.0;
        }

        double solveGridNode (double&, double, double, double) const noexcept override     { return 0.0; }

    private:
        double height;
    };

    template <typename Solver>
    void cappedSample (benchmark::State& state, Solver solver)
    {
        for (auto _ : state)
        {
            solver.reset();
            benchmark::DoNotOptimize (solver.processSample (0.0));
        }

        state.counters["iterations"] = solver.getLastIterationCount();
        state.counters["ns_per_iteration"] = benchmark::Counter (double (state.iterations()) * solver.getLastIterationCount() * 1e-9,
                                                                 benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    }

    const TriodeModelSet& steppedSet (double stepHeight)
    {
        static const SteppedGridLaw pairLaw (1e-4), followerLaw (1e-3);
        static const auto& base = CircuitModels::capacitanceFreeVantorTriodeSet();
        static const TriodeModelSet pairSet { &pairLaw, base.plateModel, base.rp, base.cgk, base.cgp, base.cpk };
        static const TriodeModelSet followerSet { &followerLaw, base.plateModel, base.rp, base.cgk, base.cgp, base.cpk };
        return stepHeight < 5e-4 ? pairSet : followerSet;
    }

    void pairGuitar (benchmark::State& state)
    {
        guitar (state, makePair (CircuitModels::capacitanceFreeVantorTriodeSet()), pairLevels[state.range (0)]);
    }

    void followerGuitar (benchmark::State& state)
    {
        guitar (state, makeFollower (CircuitModels::capacitanceFreeVantorTriodeSet()), followerLevels[state.range (0)]);
    }

    void pairSlowestSample (benchmark::State& state)
    {
        slowestSample (state, makePair (CircuitModels::capacitanceFreeVantorTriodeSet()), pairLevels[1]);
    }

    void followerSlowestSample (benchmark::State& state)
    {
        slowestSample (state, makeFollower (CircuitModels::capacitanceFreeVantorTriodeSet()), followerLevels[1]);
    }

    void pairCappedSample (benchmark::State& state)        { cappedSample (state, makePair (steppedSet (1e-4))); }
    void followerCappedSample (benchmark::State& state)    { cappedSample (state, makeFollower (steppedSet (1e-3))); }
}

BENCHMARK (pairGuitar)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);
BENCHMARK (followerGuitar)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);
BENCHMARK (pairSlowestSample);
BENCHMARK (followerSlowestSample);
BENCHMARK (pairCappedSample);
BENCHMARK (followerCappedSample);
