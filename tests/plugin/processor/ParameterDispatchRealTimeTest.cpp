#include "plugin/processor/ParameterDispatcher.h"

#include "plugin/processor/PendingParameterValues.h"

#include "dsp/cabinet/CabSimulator.h"
#include "dsp/effects/FilteredLongPlateReverb.h"
#include "dsp/effects/FilteredPingPongDelayEffect.h"
#include "dsp/effects/GuitarTuner.h"
#include "dsp/effects/LoFi.h"
#include "dsp/effects/NoiseGate.h"
#include "dsp/processing/DelayLine.h"

#include "tests/plugin/processor/FactoryProgramExpectations.h"
#include "tests/support/AllocationChecker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace Vantor;

namespace
{
    /** Stands for an amplifier simulator: keeps nothing, allocates nothing. */
    class SilentAmplifier final : public AmplifierUnitControls
    {
    public:
        void setParameter (int32, float) override {}
        void setPedalsEnabled (bool) override {}
    };

    using Delay = FilteredPingPongDelayEffect<double, DelayLine>;

    /** The processor's units as it builds them, prepared for 512-sample blocks. */
    struct UnitRig
    {
        GuitarTuner tuner { "Guitar Tuner", 44100.0f };
        NoiseGate gateL { "Noise Gate", 44100.0f }, gateR { "Noise Gate", 44100.0f };
        Delay delayPreL { "Filtered Ping Pong Delay", 0.01, 1000.0, 44100.0f };
        Delay delayPreR { "Filtered Ping Pong Delay", 0.01, 1000.0, 44100.0f };
        Delay delayPost { "Filtered Ping Pong Delay", 0.01, 1000.0, 44100.0f };
        FilteredLongPlateReverb reverbPreL { "Long Plate Reverb", 44100.0f }, reverbPreR { "Long Plate Reverb", 44100.0f },
                                reverbPost { "Long Plate Reverb", 44100.0f };
        LoFi loFiL { "LoFi", 44100.0f }, loFiR { "LoFi", 44100.0f };
        CabSimulator cabAL { 44100.0f }, cabAR { 44100.0f }, cabBL { 44100.0f }, cabBR { 44100.0f };
        SilentAmplifier amps[4];
        GainsAndMixer members;
        PendingParameterValues held;
        ParameterDispatcher dispatcher { targets(), held };

        UnitRig()
        {
            for (AudioProcessor* unit : std::initializer_list<AudioProcessor*> { &tuner, &gateL, &gateR, &delayPreL, &delayPreR, &delayPost,
                                                                                &reverbPreL, &reverbPreR, &reverbPost, &loFiL, &loFiR,
                                                                                &cabAL, &cabAR, &cabBL, &cabBR })
                unit->setBlockSize (512);

            // As the processor does: its delays take parameters on the audio thread.
            for (Delay* delay : { &delayPreL, &delayPreR, &delayPost })
                delay->reserveForEveryDivision();
        }

        ParameterDispatchTargets targets()
        {
            ParameterDispatchTargets t;
            t.tuner = &tuner;
            t.noiseGates = { &gateL, &gateR };
            t.delays = { RoutedEffectUnit::of (delayPreL), RoutedEffectUnit::of (delayPreR), RoutedEffectUnit::of (delayPost) };
            t.reverbs = { RoutedEffectUnit::of (reverbPreL), RoutedEffectUnit::of (reverbPreR), RoutedEffectUnit::of (reverbPost) };
            t.loFis = { &loFiL, &loFiR };
            t.amplifiersA = { &amps[0], &amps[1] };
            t.amplifiersB = { &amps[2], &amps[3] };
            t.cabinetsA = { &cabAL, &cabAR };
            t.cabinetsB = { &cabBL, &cabBR };
            t.cabinetSelectorsA = { &cabAL, &cabAR };
            t.cabinetSelectorsB = { &cabBL, &cabBR };
            t.gainsAndMixer = &members;
            return t;
        }
    };
}

TEST (ParameterDispatchRealTime, EveryIndexAtEveryKindOfValueReachesTheUnitsWithoutAllocatingOrLocking)
{
    UnitRig rig;
    ASSERT_TRUE (rig.held.isCabinetLocked (0) && rig.held.isCabinetLocked (1));   // the amplifier models pick cabinets

    for (const float value : { 0.0f, 0.5f, 1.0f, -1.0f, 2.0f, NAN, 0.7f })
    {
        for (int32 index = 0; index < PendingParameterValues::numValues; ++index)
        {
            SCOPED_TRACE (std::to_string (index) + " at " + std::to_string (value));
            EXPECT_NO_ALLOCATION (rig.held.record (index, value));
            EXPECT_NO_ALLOCATION (rig.dispatcher.dispatchParameter (index, value));
        }

        EXPECT_NO_ALLOCATION (rig.dispatcher.dispatchPending (rig.held));
    }

    // The amplifier models last at 0.7 with the locks on: the next block of every cabinet plays "Cab 3",
    // also without allocating or locking.
    std::vector<float> block (512, 0.25f);

    for (CabSimulator* cabinet : { &rig.cabAL, &rig.cabAR, &rig.cabBL, &rig.cabBR })
    {
        EXPECT_EQ (cabinet->getBuiltInCabinet(), BuiltInCabinet::number (3));
        EXPECT_NO_ALLOCATION (cabinet->processMonoToMono (block.data(), block.data(), 512));
        EXPECT_EQ (cabinet->getPlayingBuiltInCabinet(), BuiltInCabinet::number (3));
    }
}

TEST (ParameterDispatchRealTime, AWholeProgramReachesTheUnitsWithoutAllocatingOrLocking)
{
    UnitRig rig;
    Program program = Testing::makeTemplateProgram();

    for (int32 i = 0; i < program.getNumParameters(); ++i)
        program.setParameterValue (i, 1.0f - program.getParameterValue (i));

    rig.held.takeProgram (program);
    EXPECT_NO_ALLOCATION (rig.dispatcher.dispatchPending (rig.held));
    EXPECT_EQ (rig.delayPost.getParameter (Delay::delayTimeParameter), program.getParameterValue (hostParameterIndex ("Delay Delay Time")));
    EXPECT_EQ (rig.dispatcher.getLockChanges(), 0u);                                // the program's own cabinet holds
    EXPECT_EQ (rig.cabAL.getBuiltInCabinet(), BuiltInCabinet::number (1));
}
