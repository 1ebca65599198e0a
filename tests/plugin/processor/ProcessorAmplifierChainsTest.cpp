#include "plugin/processor/QVLZantheraKVAudioProcessor.h"

#include "dsp/processing/ModuleState.h"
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
        static juce::AudioBuffer<float> buffer (2, 32);
        static juce::MidiBuffer midi;
        buffer.clear();
        processor.processBlock (buffer, midi);
    }

    /** Every parameter value of the four chains: chain A left, right, chain B left, right. */
    using ChainValues = std::array<std::array<float, AmpSimulator::numParameters>, 4>;

    ChainValues chainValues (const Processor& processor)
    {
        ChainValues values {};

        for (int unit = 0; unit < 4; ++unit)
            for (int i = 0; i < AmpSimulator::numParameters; ++i)
                values[(size_t) unit][(size_t) i] = processor.getAmpSimulator (unit / 2, unit % 2).getParameter (i);

        return values;
    }

    enum Chains { bothChains, chainAOnly, chainBOnly };

    struct Route
    {
        int hostIndex;
        int unitIndex;
        Chains chains;
    };

    /** Where each amplifier-related host parameter must land, written out from the host table. */
    std::vector<Route> amplifierRoutes()
    {
        std::vector<Route> routes {
            { 29, 0, bothChains }, { 30, 1, bothChains }, { 37, 7, bothChains }, { 38, 8, bothChains }, { 39, 9, bothChains },
            { 31, 2, bothChains }, { 32, 3, bothChains },
            { 33, 5, chainAOnly }, { 34, 6, chainAOnly }, { 64, 34, chainAOnly }, { 65, 33, chainAOnly },
            { 35, 5, chainBOnly }, { 36, 6, chainBOnly }, { 92, 34, chainBOnly }, { 93, 33, chainBOnly },
        };

        for (int i = 0; i < 8; ++i)
            routes.push_back ({ 40 + i, 10 + i, bothChains });

        for (int i = 0; i < 15; ++i)
        {
            routes.push_back ({ 49 + i, 18 + i, chainAOnly });
            routes.push_back ({ 77 + i, 18 + i, chainBOnly });
        }

        for (int i = 0; i < 11; ++i)
        {
            routes.push_back ({ 66 + i, 35 + i, chainAOnly });
            routes.push_back ({ 94 + i, 35 + i, chainBOnly });
        }

        return routes;
    }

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
        ASSERT_EQ (oversampler.getNumInnerUnits(), 2);

        for (int channel = 0; channel < 2; ++channel)
        {
            SCOPED_TRACE (std::to_string (chain) + "/" + std::to_string (channel));
            const AmpSimulator& amplifier = processor.getAmpSimulator (chain, channel);
            EXPECT_EQ (oversampler.getInnerUnit (channel), &amplifier);
            EXPECT_EQ (amplifier.getSampleRate(), 8.0f * 44100.0f);
            EXPECT_EQ (amplifier.getParameter (AmpSimulator::ampModel), program.getParameterValue (chain == 0 ? 34 : 36));
            EXPECT_EQ (amplifier.getParameter (AmpSimulator::amp1Gain), program.getParameterValue (chain == 0 ? 50 : 78));
            EXPECT_EQ (amplifier.getParameter (AmpSimulator::overdriveDrive), program.getParameterValue (37));
        }
    }
}

TEST (ProcessorAmplifierChains, EveryAmplifierHostIndexReachesItsChainParameterWithoutAllocating)
{
    Processor processor;
    runBlock (processor);

    for (const Route& route : amplifierRoutes())
    {
        SCOPED_TRACE ("host index " + std::to_string (route.hostIndex));
        const float held = processor.getParameters()[route.hostIndex]->getValue();
        const float value = held < 0.5f ? 0.8f : 0.2f;
        ChainValues expected = chainValues (processor);

        for (int unit = 0; unit < 4; ++unit)
            if (reaches (route.chains, unit))
                expected[(size_t) unit][(size_t) route.unitIndex] = value;

        EXPECT_NO_ALLOCATION (processor.parameterValueChanged (route.hostIndex, value), runBlock (processor));
        EXPECT_EQ (chainValues (processor), expected);
    }
}

TEST (ProcessorAmplifierChains, PedalSwitchAndRoutingReachEveryChain)
{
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
    EXPECT_NO_ALLOCATION (processor.parameterValueChanged (4, 1.0f), processor.parameterValueChanged (48, 1.0f), runBlock (processor));
    routingOnEveryChain (1.0f);
    pedalsModeOnEveryChain (Normal);

    // Off: pedals forced off, routing forced to 0 while host parameter 48 keeps its value.
    EXPECT_NO_ALLOCATION (processor.parameterValueChanged (4, 0.0f), runBlock (processor));
    routingOnEveryChain (0.0f);
    pedalsModeOnEveryChain (Bypassed);

    // A routing change while off reaches no chain...
    EXPECT_NO_ALLOCATION (processor.parameterValueChanged (48, 0.7f), runBlock (processor));
    routingOnEveryChain (0.0f);

    // ...and on again restores the routing the host parameter holds.
    EXPECT_NO_ALLOCATION (processor.parameterValueChanged (4, 0.9f), runBlock (processor));
    routingOnEveryChain (0.7f);
    pedalsModeOnEveryChain (Normal);
}
