/*
 * Checks that host parameter changes arrive at the right amplifier units of the processor. There
 * are four units, numbered 0 to 3 as chain times two plus channel, and the helpers and tests share
 * that numbering. The tests feed changes through parameterValueChanged, run one silent block, then
 * read the units back with getParameter. A hand-written route table supplies the expected
 * destinations, so a wrong mapping shows up as a difference in a full snapshot of all units. The
 * static audio buffer in runBlock is shared by the tests, and a first block is run before any
 * allocation check.
 */
#include "plugin/processor/QVLZantheraKVAudioProcessor.h"

#include "dsp/processing/ModuleState.h"
#include "plugin/processor/HostParameterTable.h"
#include "support/AllocationChecker.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

using namespace Vantor;

namespace
{
    using Processor = QVLZantheraKVAudioProcessor;

    void runBlock (Processor& processor)
    {
        // Static, so the sample memory is allocated on the first call only. Later calls can then
        // sit inside EXPECT_NO_ALLOCATION without the helper itself allocating.
        static juce::AudioBuffer<float> buffer (2, 32);
        static juce::MidiBuffer midi;
        // processBlock works in place, so the previous call's output has to be wiped to give
        // silent input again.
        buffer.clear();
        processor.processBlock (buffer, midi);
    }

    /** Every parameter value of the four chains: chain A left, right, chain B left, right. */
    using ChainValues = std::array<std::array<float, AmpSimulator::numParameters>, 4>;

    ChainValues chainValues (const Processor& processor)
    {
        ChainValues values {};

        // Unit 3, for example, is read from chain 3 / 2 = 1, channel 3 % 2 = 1.
        for (int unit = 0; unit < 4; ++unit)
            for (int i = 0; i < AmpSimulator::numParameters; ++i)
                values[(size_t) unit][(size_t) i] = processor.getAmpSimulator (unit / 2, unit % 2).getParameter (i);

        return values;
    }

    enum Chains { bothChains, chainAOnly, chainBOnly };

    struct Route
    {
        int hostIndex;
        // Index passed to AmpSimulator::getParameter, which is separate from the host's numbering.
        int unitIndex;
        Chains chains;
    };

    /** Where each amplifier-related host parameter must land, written out from the host table. */
    std::vector<Route> amplifierRoutes()
    {
        std::vector<Route> routes {
            { hostParameterIndex ("OD Status"), 0, bothChains }, { hostParameterIndex ("OD Model"), 1, bothChains },
            { hostParameterIndex ("OD1 Drive"), 7, bothChains }, { hostParameterIndex ("OD1 Tone"), 8, bothChains },
            { hostParameterIndex ("OD1 Level"), 9, bothChains },
            { hostParameterIndex ("Dist Status"), 2, bothChains }, { hostParameterIndex ("Dist Model"), 3, bothChains },
            { hostParameterIndex ("Amp A Status"), 5, chainAOnly }, { hostParameterIndex ("Amp A Model"), 6, chainAOnly },
            { hostParameterIndex ("Amp 2A Resonance"), 34, chainAOnly }, { hostParameterIndex ("Amp 2A Presence"), 33, chainAOnly },
            { hostParameterIndex ("Amp B Status"), 5, chainBOnly }, { hostParameterIndex ("Amp B Model"), 6, chainBOnly },
            { hostParameterIndex ("Amp 2B Resonance"), 34, chainBOnly }, { hostParameterIndex ("Amp 2B Presence"), 33, chainBOnly },
        };

        // Runs of host parameters that reach the unit parameters one to one, from a first unit index on.
        constexpr int distGain = hostParameterIndex ("Dist Gain");
        // Pins the run's length at compile time: a difference of 7 means eight entries, matching
        // the loop below. Inserting or removing a host parameter inside the run breaks the build
        // instead of silently shifting routes.
        static_assert (hostParameterIndex ("Dist Volume") - distGain == 7);

        // Covers unit parameters 10 to 17; "Dist Volume" is i = 7 and lands on 17.
        for (int i = 0; i < 8; ++i)
            routes.push_back ({ distGain + i, 10 + i, bothChains });

        constexpr int amp1A = hostParameterIndex ("Amp 1A Status"), amp1B = hostParameterIndex ("Amp 1B Status");
        static_assert (hostParameterIndex ("Amp 2A Focus") - amp1A == 14 && hostParameterIndex ("Amp 2B Focus") - amp1B == 14);

        // Covers unit parameters 18 to 32. Presence (33) and Resonance (34) are listed singly
        // above, because there the host names map in their own order, and the next run resumes at
        // 35.
        for (int i = 0; i < 15; ++i)
        {
            routes.push_back ({ amp1A + i, 18 + i, chainAOnly });
            routes.push_back ({ amp1B + i, 18 + i, chainBOnly });
        }

        constexpr int amp2AVolume = hostParameterIndex ("Amp 2A Volume"), amp2BVolume = hostParameterIndex ("Amp 2B Volume");
        static_assert (hostParameterIndex ("Amp 3A Tremolo Depth") - amp2AVolume == 10
                       && hostParameterIndex ("Amp 3B Tremolo Depth") - amp2BVolume == 10);

        // Covers unit parameters 35 to 45, the eleven entries that the difference of 10 asserts.
        for (int i = 0; i < 11; ++i)
        {
            routes.push_back ({ amp2AVolume + i, 35 + i, chainAOnly });
            routes.push_back ({ amp2BVolume + i, 35 + i, chainBOnly });
        }

        return routes;
    }

    // Units 0 and 1 belong to chain A, 2 and 3 to chain B. For chainBOnly and unit 2 both
    // comparisons are false, hence equal, and the result is true; for chainAOnly and unit 2 they
    // differ, and it is false.
    bool reaches (Chains chains, int unit)
    {
        return chains == bothChains || (chains == chainAOnly) == (unit < 2);
    }
}

TEST (ProcessorAmplifierChains, EachOversamplerOwnsTwoChainsAtItsRateHoldingTheProgram)
{
    Processor processor;
    const Program& program = processor.getCurrentProgramObject();

    for (int chain = 0; chain < 2; ++chain)
    {
        const auto& oversampler = processor.getOversampler (chain);
        // An assertion rather than an expectation, since the loop below indexes both inner units.
        ASSERT_EQ (oversampler.getNumInnerUnits(), 2);

        for (int channel = 0; channel < 2; ++channel)
        {
            SCOPED_TRACE (std::to_string (chain) + "/" + std::to_string (channel));
            const AmpSimulator& amplifier = processor.getAmpSimulator (chain, channel);
            // Compares addresses: the oversampler must hold the very object that getAmpSimulator
            // returns, not an equal copy.
            EXPECT_EQ (oversampler.getInnerUnit (channel), &amplifier);
            // Eight times 44100 is 352800, which a float holds exactly, so exact comparison is
            // sound.
            EXPECT_EQ (amplifier.getSampleRate(), 8.0f * 44100.0f);
            EXPECT_EQ (amplifier.getParameter (AmpSimulator::ampModel), program.getParameterValue (chain == 0 ? hostParameterIndex ("Amp A Model") : hostParameterIndex ("Amp B Model")));
            EXPECT_EQ (amplifier.getParameter (AmpSimulator::amp1Gain), program.getParameterValue (chain == 0 ? hostParameterIndex ("Amp 1A Gain") : hostParameterIndex ("Amp 1B Gain")));
            EXPECT_EQ (amplifier.getParameter (AmpSimulator::overdriveDrive), program.getParameterValue (hostParameterIndex ("OD1 Drive")));
        }
    }
}

TEST (ProcessorAmplifierChains, EveryAmplifierHostIndexReachesItsChainParameterWithoutAllocating)
{
    Processor processor;
    // Warm-up block, so that first-call allocations, such as the static buffer in runBlock, fall
    // outside the checked section.
    runBlock (processor);

    for (const Route& route : amplifierRoutes())
    {
        SCOPED_TRACE (hostParameters[(size_t) route.hostIndex].name);
        const float held = processor.getParameters()[route.hostIndex]->getValue();
        // Picks a value well away from the current one: 0.3 gives 0.8, and 0.5 gives 0.2. A change
        // that never arrives therefore can't pass by coincidence.
        const float value = held < 0.5f ? 0.8f : 0.2f;
        // Taken afresh for each route, because changes from earlier routes stay in the processor.
        ChainValues expected = chainValues (processor);

        for (int unit = 0; unit < 4; ++unit)
            if (reaches (route.chains, unit))
                expected[(size_t) unit][(size_t) route.unitIndex] = value;

        EXPECT_NO_ALLOCATION (processor.parameterValueChanged (route.hostIndex, value), runBlock (processor));
        // Comparing every parameter of all four units also catches a value that leaks into the
        // wrong chain or a neighbouring index.
        EXPECT_EQ (chainValues (processor), expected);
    }
}

TEST (ProcessorAmplifierChains, PedalSwitchAndRoutingReachEveryChain)
{
    constexpr int stompsStatus = hostParameterIndex ("Stomps Status"), pedalsRoutingMode = hostParameterIndex ("Pedals Routing Mode");
    Processor processor;
    runBlock (processor);

    auto routingOnEveryChain = [&] (float expected)
    {
        for (int unit = 0; unit < 4; ++unit)
            EXPECT_EQ (processor.getAmpSimulator (unit / 2, unit % 2).getParameter (AmpSimulator::pedalsRoutingMode), expected) << unit;
    };

    auto pedalsModeOnEveryChain = [&] (int32 expected)
    {
        for (int unit = 0; unit < 4; ++unit)
        {
            const AmpSimulator& amplifier = processor.getAmpSimulator (unit / 2, unit % 2);
            EXPECT_EQ (amplifier.getSelectedOverdrive()->getMode(), expected) << unit;
            EXPECT_EQ (amplifier.getSelectedDistortion()->getMode(), expected) << unit;
        }
    };

    // Switch on with the pedals routed in front of the power stage.
    EXPECT_NO_ALLOCATION (processor.parameterValueChanged (stompsStatus, 1.0f), processor.parameterValueChanged (pedalsRoutingMode, 1.0f), runBlock (processor));
    routingOnEveryChain (1.0f);
    pedalsModeOnEveryChain (Normal);

    // Off: pedals forced off, routing forced to 0 while the host's "Pedals Routing Mode" keeps its value.
    EXPECT_NO_ALLOCATION (processor.parameterValueChanged (stompsStatus, 0.0f), runBlock (processor));
    routingOnEveryChain (0.0f);
    pedalsModeOnEveryChain (Bypassed);

    // A routing change while off reaches no chain...
    EXPECT_NO_ALLOCATION (processor.parameterValueChanged (pedalsRoutingMode, 0.7f), runBlock (processor));
    routingOnEveryChain (0.0f);

    // ...and on again restores the routing the host parameter holds.
    EXPECT_NO_ALLOCATION (processor.parameterValueChanged (stompsStatus, 0.9f), runBlock (processor));
    routingOnEveryChain (0.7f);
    pedalsModeOnEveryChain (Normal);
}
