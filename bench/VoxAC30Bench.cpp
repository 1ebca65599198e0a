// Cost of the top-boost amplifier model as the chain runs it: one channel at 48 kHz through the
// 4x oversampler (the model at 192 kHz), per host sample; the worst 64-sample block while "Bass"
// moves every block; and, on the same input, the worst single sample of each Newton-solved valve
// stage. The worst figures on a loaded machine include preemptions: read them with the means.

#include "AmpBenchSupport.h"

#include "dsp/amps/VoxAC30/VoxAC30.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

using namespace Vantor;
using namespace Vantor::AmpBench;

namespace
{
    constexpr std::uint32_t inputSeed = 30;

    std::unique_ptr<OversampledChain> makeChain()
    {
        return makeOversampledModel<VoxAC30> ("Amp 3", VoxAC30::fullAmp);
    }

    /** Time per block of 64 host samples; counters: ns per host sample and the share of one
        core that one channel takes at 48 kHz (in percent). */
    void BM_VoxAC30OversampledPerHostSample (benchmark::State& state)
    {
        auto chain = makeChain();
        runPerHostSample (state, *chain, BlockFeed (guitarLevelNoise (inputSeed)));
    }

    /** Each iteration moves "Bass" and runs one block; the reported time is the worst block seen
        (manual time), against a block period of 64 / 48000 s = 1.333 ms. */
    void BM_VoxAC30WorstBlockWithMovingBass (benchmark::State& state)
    {
        auto chain = makeChain();
        runWorstBlockWithMovingParameter (state, *chain, innerUnit<VoxAC30> (*chain), VoxAC30::bassParameter,
                                          BlockFeed (guitarLevelNoise (inputSeed)));
    }

    /** The model's preamplifier path up to the follower, run from the model's own stages (copies
        at the operating point), with each solver call timed alone. */
    class SolverProbe final : public SpecializedAudioProcessor<double>
    {
    public:
        explicit SolverProbe (float rate)
            : SpecializedAudioProcessor<double> (1, 1, rate),
              model ("Amp 3", rate),
              pair (model.getFirstStage()),
              follower (model.getSecondStage()),
              inputFilter (5000.0, rate),
              interstage (pair.getOutputResistance(), rate)
        {
        }

        double worstPair = 0.0, worstFollower = 0.0, totalPair = 0.0, totalFollower = 0.0, samples = 0.0;
        int mostPairIterations = 0, mostFollowerIterations = 0;

        /** Per-sample times in 10 ns bins up to 100 us (the last bin takes the rest). */
        std::vector<int64_t> pairHistogram = std::vector<int64_t> (10001, 0), followerHistogram = std::vector<int64_t> (10001, 0);

        /** The time below which the given share of samples stayed, in ns. */
        static double percentile (const std::vector<int64_t>& histogram, double share)
        {
            int64_t total = 0;

            for (const auto count : histogram)
                total += count;

            int64_t seen = 0;

            for (size_t bin = 0; bin < histogram.size(); ++bin)
                if ((seen += histogram[bin]) >= int64_t (share * double (total)))
                    return double (bin + 1) * 10.0;

            return 0.0;
        }

    protected:
        using AudioProcessor::doProcessMonoToMono;

        void prepare (float fs) override
        {
            pair.setSampleRate (double (fs));
            follower.setSampleRate (fs);
            inputFilter.setSampleRate (fs);
            interstage.setSampleRate (fs);
        }

        void doProcessMonoToMono (const double* in, double* out, int32 n) override
        {
            for (int32 i = 0; i < n; ++i)
            {
                const double x = inputFilter.processSample (in[i]);

                auto start = std::chrono::steady_clock::now();
                const double a = pair.processSample (x);
                const double pairSeconds = secondsSince (start);

                const double b = interstage.processSample (a);

                start = std::chrono::steady_clock::now();
                out[i] = follower.processSample (b);
                const double followerSeconds = secondsSince (start);

                ++pairHistogram[std::min<size_t> (size_t (pairSeconds * 1e8), 10000)];
                ++followerHistogram[std::min<size_t> (size_t (followerSeconds * 1e8), 10000)];
                worstPair = std::max (worstPair, pairSeconds);
                worstFollower = std::max (worstFollower, followerSeconds);
                totalPair += pairSeconds;
                totalFollower += followerSeconds;
                samples += 1.0;
                mostPairIterations = std::max (mostPairIterations, pair.getLastIterationCount());
                mostFollowerIterations = std::max (mostFollowerIterations, follower.getLastIterationCount());
            }
        }

    private:
        VoxAC30 model;
        TriodePairStageSolver pair;
        TriodeFollowerStageSolver follower;
        VoxAC30InputFilterTopBoost inputFilter;
        VoxAC30Interstage12TopBoost interstage;
    };

    /** The solvers' share of the moving-bass run: the same input through the same oversampler,
        the stages timed per sample (the bass moves after them). Argument: input level in percent
        of that run's (100: guitar level; 200: driven twice as hard). */
    void BM_VoxAC30SolversWorstSample (benchmark::State& state)
    {
        auto chain = makeOversampled (std::make_unique<SolverProbe> (44100.0f));
        auto& probe = innerUnit<SolverProbe> (*chain);
        BlockFeed feed (guitarLevelNoise (inputSeed, 0.6 * double (state.range (0)) / 100.0));

        for (auto _ : state)
        {
            feed.process (*chain);
            feed.advance();
        }

        state.counters["pair_worst_ns"] = probe.worstPair * 1e9;
        state.counters["follower_worst_ns"] = probe.worstFollower * 1e9;
        state.counters["pair_mean_ns"] = probe.samples > 0.0 ? probe.totalPair / probe.samples * 1e9 : 0.0;
        state.counters["follower_mean_ns"] = probe.samples > 0.0 ? probe.totalFollower / probe.samples * 1e9 : 0.0;
        state.counters["pair_p9999_ns"] = SolverProbe::percentile (probe.pairHistogram, 0.9999);
        state.counters["follower_p9999_ns"] = SolverProbe::percentile (probe.followerHistogram, 0.9999);
        state.counters["pair_most_iterations"] = probe.mostPairIterations;
        state.counters["follower_most_iterations"] = probe.mostFollowerIterations;
    }
}

BENCHMARK (BM_VoxAC30OversampledPerHostSample)->Unit (benchmark::kNanosecond);
BENCHMARK (BM_VoxAC30WorstBlockWithMovingBass)->UseManualTime()->Iterations (20000)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_VoxAC30SolversWorstSample)->Arg (100)->Arg (200)->Iterations (20000)->Unit (benchmark::kMicrosecond);
