// A fixed amount of work for instruction counts: one amplifier chain as the amp benchmarks build
// it (4x oversampler at 48 kHz, 64-sample blocks, guitar-level noise), run for a given number of
// host samples after a short settling run. Under valgrind's callgrind the counts are steady on a
// busy machine where timings are not:
//
//     valgrind --tool=callgrind --toggle-collect='*workloadBlocks*' build/bench/vantor_amp_chain_workload <amp 0-2> <pedals 0/1> [host samples]
//
// Instructions per host sample = the collected total / host samples.

#include "AmpBenchSupport.h"

#include "dsp/amps/AmpSimulator.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

using namespace Vantor;
using namespace Vantor::AmpBench;

namespace
{
    [[gnu::noinline]] double workloadBlocks (OversampledChain& chain, BlockFeed& feed, long blocks)
    {
        for (long b = 0; b < blocks; ++b)
        {
            feed.process (chain);
            feed.advance();
        }

        return 0.0;
    }
}

int main (int argc, char** argv)
{
    if (argc < 3)
    {
        std::fprintf (stderr, "usage: %s <amp 0-2> <pedals 0/1> [host samples]\n", argv[0]);
        return 2;
    }

    const int amp = std::atoi (argv[1]);
    const bool pedals = std::atoi (argv[2]) != 0;
    const long samples = argc > 3 ? std::atol (argv[3]) : 48000;

    auto unit = std::make_unique<AmpSimulator> (44100.0f);
    unit->setParameter (AmpSimulator::ampModel, (float (amp) + 0.5f) / 3.0f);
    unit->setPedalsEnabled (pedals);
    unit->setParameter (AmpSimulator::overdriveStatus, 1.0f);
    unit->setParameter (AmpSimulator::distortionStatus, 1.0f);
    auto chain = makeOversampled (std::move (unit));

    BlockFeed feed (guitarLevelNoise (25));
    for (int b = 0; b < 64; ++b)       // settling, outside the collected function
    {
        feed.process (*chain);
        feed.advance();
    }

    workloadBlocks (*chain, feed, samples / blockSize);
    std::printf ("amp %d pedals %d: %ld host samples\n", amp, pedals ? 1 : 0, samples);
    return 0;
}
