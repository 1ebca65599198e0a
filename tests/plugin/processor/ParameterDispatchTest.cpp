#include "plugin/processor/ParameterDispatcher.h"

#include "plugin/processor/HostParameterTable.h"
#include "plugin/processor/PendingParameterValues.h"

#include "dsp/processing/ModuleState.h"
#include "dsp/processing/ProgrammableSpecializedAudioProcessor.h"

#include "tests/plugin/processor/FactoryProgramExpectations.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

using namespace Vantor;

namespace
{
    /** A host parameter by name; a name no parameter has does not compile. */
    consteval int32 h (std::string_view name) { return hostParameterIndex (name); }

    using Delay = FilteredPingPongDelayEffect<double>;

    /** A delay's or reverb's status. */
    constexpr int32 effectStatus = Delay::statusParameter;
    static_assert (effectStatus == FilteredLongPlateReverb::statusParameter);

    /** A unit with count plain parameters (placeholders at 0.5) and the cabinet's metadata entry;
        counts its resets. */
    class SpyUnit final : public ProgrammableSpecializedAudioProcessor<double>,
                          public BuiltInCabinetSelector
    {
    public:
        SpyUnit (const char* unitName, int32 count)
            : ProgrammableSpecializedAudioProcessor<double> (unitName, count, 1, 1, 44100.0f)
        {
            addMetadata ("InternalCabinet", Variant ("Cab 9"));
        }

        void onReset() override { ++resets; }
        void selectBuiltInCabinet (BuiltInCabinet cabinet) noexcept override { selected = cabinet; }

        int32 resets = 0;
        BuiltInCabinet selected;
    };

    class FakeAmplifier final : public AmplifierUnitControls
    {
    public:
        explicit FakeAmplifier (const char* unitName) : name (unitName) { values.fill (-1.0f); }

        void setParameter (int32 index, float value) override
        {
            if (index >= 0 && index < (int32) values.size())
                values[(size_t) index] = value;
        }

        void setPedalsEnabled (bool enabled) override { pedals = enabled ? 1 : 0; }

        std::string name;
        std::array<float, 46> values;
        int pedals = -1;
    };

    using Change = std::tuple<std::string, int32, float>;   // unit, unit index, new value

    /** Every unit the dispatch reaches, as spies, and the dispatcher over them. */
    struct SpyRig
    {
        SpyUnit tuner { "tuner", 3 };
        SpyUnit gates[2] { { "gateL", 4 }, { "gateR", 4 } };
        SpyUnit delays[3] { { "delayPreL", 13 }, { "delayPreR", 13 }, { "delayPost", 13 } };
        SpyUnit reverbs[3] { { "reverbPreL", 15 }, { "reverbPreR", 15 }, { "reverbPost", 15 } };
        SpyUnit loFis[2] { { "loFiL", 3 }, { "loFiR", 3 } };
        SpyUnit cabinets[4] { { "cabAL", 9 }, { "cabAR", 9 }, { "cabBL", 9 }, { "cabBR", 9 } };
        FakeAmplifier amps[4] { FakeAmplifier ("ampA1"), FakeAmplifier ("ampA2"), FakeAmplifier ("ampB1"), FakeAmplifier ("ampB2") };
        GainsAndMixer members;
        PendingParameterValues held;
        ParameterDispatcher dispatcher { targets(), held };

        ParameterDispatchTargets targets()
        {
            ParameterDispatchTargets t;
            t.tuner = &tuner;
            t.noiseGates = { &gates[0], &gates[1] };
            t.delays = { RoutedEffectUnit::of (delays[0]), RoutedEffectUnit::of (delays[1]), RoutedEffectUnit::of (delays[2]) };
            t.reverbs = { RoutedEffectUnit::of (reverbs[0]), RoutedEffectUnit::of (reverbs[1]), RoutedEffectUnit::of (reverbs[2]) };
            t.loFis = { &loFis[0], &loFis[1] };
            t.amplifiersA = { &amps[0], &amps[1] };
            t.amplifiersB = { &amps[2], &amps[3] };
            t.cabinetsA = { &cabinets[0], &cabinets[1] };
            t.cabinetsB = { &cabinets[2], &cabinets[3] };
            t.cabinetSelectorsA = { &cabinets[0], &cabinets[1] };
            t.cabinetSelectorsB = { &cabinets[2], &cabinets[3] };
            t.gainsAndMixer = &members;
            return t;
        }

        std::vector<SpyUnit*> units()
        {
            std::vector<SpyUnit*> all { &tuner };
            for (auto* group : { &gates[0], &gates[1], &delays[0], &delays[1], &delays[2], &reverbs[0], &reverbs[1], &reverbs[2],
                                 &loFis[0], &loFis[1], &cabinets[0], &cabinets[1], &cabinets[2], &cabinets[3] })
                all.push_back (group);
            return all;
        }

        /** Every parameter value of every unit. */
        std::vector<Change> snapshot()
        {
            std::vector<Change> values;

            for (SpyUnit* unit : units())
                for (int32 i = 0; i < unit->getNumParameters(); ++i)
                    values.emplace_back (unit->getName().toByteString(), i, unit->getParameter (i));

            for (const FakeAmplifier& amp : amps)
                for (size_t i = 0; i < amp.values.size(); ++i)
                    values.emplace_back (amp.name, (int32) i, amp.values[i]);

            return values;
        }

        /** Which unit parameters a dispatch changed. */
        std::set<Change> changesOf (int32 index, float value)
        {
            const std::vector<Change> before = snapshot();
            dispatcher.dispatchParameter (index, value);
            const std::vector<Change> after = snapshot();
            std::set<Change> changes;

            for (size_t i = 0; i < before.size(); ++i)
                if (std::get<2> (before[i]) != std::get<2> (after[i]))
                    changes.insert (after[i]);

            return changes;
        }

        float status (SpyUnit& unit) { return unit.getParameter (effectStatus); }
    };

    using Units = std::vector<std::string>;

    const Units tunerUnit { "tuner" }, gateUnits { "gateL", "gateR" },
        delayUnits { "delayPreL", "delayPreR", "delayPost" }, reverbUnits { "reverbPreL", "reverbPreR", "reverbPost" },
        pedalUnits { "ampA1", "ampA2", "ampB1", "ampB2" }, loFiUnits { "loFiL", "loFiR" };

    /** A host parameter by name, the units it reaches and the parameter it sets on each. */
    struct Binding
    {
        std::string host;
        Units units;
        int32 unitParameter;
    };

    /** What every host parameter that reaches units reaches, written out by name. */
    std::vector<Binding> expectedBindings()
    {
        std::vector<Binding> bindings
        {
            { "Tuner Status", tunerUnit, GuitarTuner::statusParameter },
            { "Noise Gate Status", gateUnits, NoiseGate::statusParameter },
            { "Noise Gate Threshold", gateUnits, NoiseGate::thresholdParameter },
            { "Delay Status", delayUnits, Delay::statusParameter },
            { "Delay Delay Time", delayUnits, Delay::delayTimeParameter },
            { "Delay Delay Tempo", delayUnits, Delay::delayTempoParameter },
            { "Delay BPM Sync", delayUnits, Delay::bpmSyncParameter },
            { "Delay Feedback", delayUnits, Delay::feedbackParameter },
            { "Delay Mix", delayUnits, Delay::wetLevelParameter },
            { "Delay HPF", delayUnits, Delay::hpfFrequencyParameter },
            { "Delay LPF", delayUnits, Delay::lpfFrequencyParameter },
            { "Delay Mod Rate", delayUnits, Delay::modulationRateParameter },
            { "Delay Mod Depth", delayUnits, Delay::modulationDepthParameter },
            { "Reverb Status", reverbUnits, FilteredLongPlateReverb::statusParameter },
            { "Reverb Wet Level", reverbUnits, FilteredLongPlateReverb::wetLevelParameter },
            { "Reverb Pre Delay", reverbUnits, FilteredLongPlateReverb::preDelayParameter },
            { "Reverb Time", reverbUnits, FilteredLongPlateReverb::timeParameter },
            { "Reverb HPF", reverbUnits, FilteredLongPlateReverb::hpfFrequencyParameter },
            { "Reverb LPF", reverbUnits, FilteredLongPlateReverb::lpfFrequencyParameter },
            { "Reverb Mod Rate", reverbUnits, FilteredLongPlateReverb::preModulationRateParameter },
            { "Reverb Mod Depth", reverbUnits, FilteredLongPlateReverb::preModulationDepthParameter },
            { "LoFi Status", loFiUnits, LoFi::statusParameter },
            { "LoFi Frequency", loFiUnits, LoFi::frequencyParameter },
            { "LoFi Gain", loFiUnits, LoFi::gainParameter },
            { "OD Status", pedalUnits, AmpSimulator::overdriveStatus },
            { "OD Model", pedalUnits, AmpSimulator::overdriveModel },
            { "OD1 Drive", pedalUnits, AmpSimulator::overdriveDrive },
            { "OD1 Tone", pedalUnits, AmpSimulator::overdriveTone },
            { "OD1 Level", pedalUnits, AmpSimulator::overdriveLevel },
            { "Dist Status", pedalUnits, AmpSimulator::distortionStatus },
            { "Dist Model", pedalUnits, AmpSimulator::distortionModel },
            { "Dist Gain", pedalUnits, AmpSimulator::distortionGain },
            { "Dist Focus", pedalUnits, AmpSimulator::distortionFocus },
            { "Dist Bass", pedalUnits, AmpSimulator::distortionBass },
            { "Dist LoMids", pedalUnits, AmpSimulator::distortionLoMids },
            { "Dist HiMids", pedalUnits, AmpSimulator::distortionHiMids },
            { "Dist Treble", pedalUnits, AmpSimulator::distortionTreble },
            { "Dist Shape", pedalUnits, AmpSimulator::distortionShape },
            { "Dist Volume", pedalUnits, AmpSimulator::distortionVolume },
        };

        // Both chains alike: "Amp 2A Resonance" reaches the simulator's resonance although the
        // simulator keeps presence first.
        const std::pair<const char*, int32> amplifier[]
        {
            { "Amp # Status", AmpSimulator::ampStatus }, { "Amp # Model", AmpSimulator::ampModel },
            { "Amp 1# Status", AmpSimulator::amp1Status }, { "Amp 1# Gain", AmpSimulator::amp1Gain },
            { "Amp 1# Bass", AmpSimulator::amp1Bass }, { "Amp 1# Mids", AmpSimulator::amp1Mids },
            { "Amp 1# Treble", AmpSimulator::amp1Treble }, { "Amp 1# Resonance", AmpSimulator::amp1Resonance },
            { "Amp 1# Presence", AmpSimulator::amp1Presence }, { "Amp 1# Volume", AmpSimulator::amp1Volume },
            { "Amp 1# Tubes", AmpSimulator::amp1PentodesType },
            { "Amp 2# Status", AmpSimulator::amp2Status }, { "Amp 2# Gain", AmpSimulator::amp2Gain },
            { "Amp 2# Bass", AmpSimulator::amp2Bass }, { "Amp 2# Mids", AmpSimulator::amp2Mids },
            { "Amp 2# Treble", AmpSimulator::amp2Treble }, { "Amp 2# Focus", AmpSimulator::amp2Focus },
            { "Amp 2# Resonance", AmpSimulator::amp2Resonance }, { "Amp 2# Presence", AmpSimulator::amp2Presence },
            { "Amp 2# Volume", AmpSimulator::amp2Volume }, { "Amp 2# Tubes", AmpSimulator::amp2PentodesType },
            { "Amp 3# Status", AmpSimulator::amp3Status }, { "Amp 3# Mode", AmpSimulator::amp3Mode },
            { "Amp 3# Gain", AmpSimulator::amp3Gain }, { "Amp 3# Bass", AmpSimulator::amp3Bass },
            { "Amp 3# Treble", AmpSimulator::amp3Treble }, { "Amp 3# Tone Cut", AmpSimulator::amp3ToneCut },
            { "Amp 3# Volume", AmpSimulator::amp3Volume }, { "Amp 3# Tremolo Speed", AmpSimulator::amp3TremoloRate },
            { "Amp 3# Tremolo Depth", AmpSimulator::amp3TremoloDepth },
        };

        const std::pair<const char*, int32> cabinet[]
        {
            { "Cab # Status", CabSimulator::statusParameter }, { "Cab # Model", CabSimulator::modelParameter },
            { "Cab # Mic X", CabSimulator::micXParameter }, { "Cab # Mic Y", CabSimulator::micYParameter },
            { "Cab # Mic Z", CabSimulator::micZParameter }, { "Cab # Mic W", CabSimulator::micWParameter },
            { "Cab # HPF", CabSimulator::highPassParameter }, { "Cab # LPF", CabSimulator::lowPassParameter },
            { "Cab # Resonance", CabSimulator::resonanceParameter },
        };

        for (const char* chain : { "A", "B" })
        {
            auto named = [chain] (std::string name) { return name.replace (name.find ('#'), 1, chain); };
            const std::string c (chain);

            for (const auto& [name, unitParameter] : amplifier)
                bindings.push_back ({ named (name), { "amp" + c + "1", "amp" + c + "2" }, unitParameter });

            for (const auto& [name, unitParameter] : cabinet)
                bindings.push_back ({ named (name), { "cab" + c + "L", "cab" + c + "R" }, unitParameter });
        }

        return bindings;
    }
}

//======================================================================================================
TEST (ParameterDispatch, EveryBoundHostIndexReachesItsUnitParameterOnEveryUnitOfItsRowAndNothingElse)
{
    std::set<int32> bound;

    for (const Binding& binding : expectedBindings())
    {
        SCOPED_TRACE (binding.host);
        const int32 host = indexOfHostParameter (binding.host);
        ASSERT_GE (host, 0) << "no such host parameter";
        EXPECT_TRUE (bound.insert (host).second) << "listed twice";

        SpyRig rig;
        rig.held.setCabinetLocked (0, false);
        rig.held.setCabinetLocked (1, false);

        std::set<Change> expected;
        for (const std::string& unit : binding.units)
            expected.emplace (unit, binding.unitParameter, 0.25f);

        EXPECT_EQ (rig.changesOf (host, 0.25f), expected);
    }

    // The others reach no unit parameter of their own (the stomps status and the pedals routing
    // mode are the pedal switch).
    for (int32 host = 0; host < numHostParameters; ++host)
    {
        if (bound.count (host) != 0 || host == h ("Stomps Status") || host == h ("Pedals Routing Mode"))
            continue;

        SCOPED_TRACE (hostParameters[(size_t) host].name);
        SpyRig rig;
        EXPECT_TRUE (rig.changesOf (host, 0.25f).empty());
    }
}

TEST (ParameterDispatch, EachBindingHoldsTheHostParametersOfItsUnitsBothWays)
{
    const ParameterDispatcher dispatcher ({}, PendingParameterValues {});
    const std::pair<const ParameterBinder*, Units> bindings[]
    {
        { &dispatcher.tunerBindings, tunerUnit }, { &dispatcher.noiseGateBindings, gateUnits },
        { &dispatcher.delayBindings, delayUnits }, { &dispatcher.reverbBindings, reverbUnits },
        { &dispatcher.loFiBindings, loFiUnits },
        { &dispatcher.ampSimABindings, { "ampA1", "ampA2" } }, { &dispatcher.ampSimBBindings, { "ampB1", "ampB2" } },
        { &dispatcher.cabSimABindings, { "cabAL", "cabAR" } }, { &dispatcher.cabSimBBindings, { "cabBL", "cabBR" } },
    };

    for (const Binding& binding : expectedBindings())
    {
        SCOPED_TRACE (binding.host);
        const int32 host = indexOfHostParameter (binding.host);
        int32 holders = 0;

        for (const auto& [binder, units] : bindings)
        {
            if (! binder->isHostIndexBound (host))
                continue;

            ++holders;
            EXPECT_EQ (units, binding.units);
            EXPECT_EQ (binder->getComponentIndex (host), binding.unitParameter);
            EXPECT_EQ (binder->getHostIndex (binding.unitParameter), host);
        }

        // The pedals' knobs belong to the overdrive or the distortion binding.
        if (binding.units == pedalUnits)
        {
            const bool overdrive = binding.host.rfind ("OD", 0) == 0;
            const ParameterBinder& pedal = overdrive ? (const ParameterBinder&) dispatcher.overdriveBindings
                                                     : (const ParameterBinder&) dispatcher.distortionBindings;
            EXPECT_EQ (pedal.getComponentIndexOr (host, -1), binding.unitParameter);
            ++holders;
        }

        EXPECT_EQ (holders, 1);
    }
}

TEST (ParameterDispatch, CabinetBindingsTranslateTheProgramsMetadataNames)
{
    const CabSimAParameterBindings a;
    const CabSimBParameterBindings b;

    EXPECT_EQ (a.getComponentName ("IRPathA").toByteString(), "IRPath");
    EXPECT_EQ (a.getComponentName ("InternalCabinetA").toByteString(), "InternalCabinet");
    EXPECT_EQ (b.getComponentName ("IRPathB").toByteString(), "IRPath");
    EXPECT_EQ (b.getComponentName ("InternalCabinetB").toByteString(), "InternalCabinet");
    EXPECT_EQ (b.getHostName ("InternalCabinet").toByteString(), "InternalCabinetB");

    for (const char* unbound : { "AmpCabinetALocked", "AmpCabinetBLocked", "IRPathB" })
        EXPECT_FALSE (a.containsHostName (unbound)) << unbound;
}

TEST (ParameterDispatch, SwitchingADelayOrReverbOnRunsOnlyThePositionChosenFromACleanState)
{
    struct Case { int32 status, position; bool reverb; float positionValue; };

    for (const Case c : { Case { h ("Delay Status"), h ("Delay Position"), false, 1.0f }, Case { h ("Delay Status"), h ("Delay Position"), false, 0.0f }, Case { h ("Reverb Status"), h ("Reverb Position"), true, 1.0f }, Case { h ("Reverb Status"), h ("Reverb Position"), true, 0.2f } })
    {
        SCOPED_TRACE (hostParameters[(size_t) c.status].name + std::string (" at position ") + std::to_string (c.positionValue));
        SpyRig rig;
        SpyUnit* units = c.reverb ? rig.reverbs : rig.delays;
        const bool post = c.positionValue >= 0.5f;

        rig.dispatcher.dispatchParameter (c.position, c.positionValue);
        rig.dispatcher.dispatchParameter (c.status, 1.0f);
        EXPECT_EQ (rig.status (units[0]), post ? 0.0f : 1.0f);
        EXPECT_EQ (rig.status (units[1]), post ? 0.0f : 1.0f);
        EXPECT_EQ (rig.status (units[2]), post ? 1.0f : 0.0f);

        for (int i = 0; i < 3; ++i)
            EXPECT_EQ (units[i].resets, 1) << i;

        // Already on: 0.9 after 1.0 reaches nothing.
        EXPECT_TRUE (rig.changesOf (c.status, 0.9f).empty());
        EXPECT_EQ (units[2].resets, 1);

        // Off switches all three off.
        rig.dispatcher.dispatchParameter (c.status, 0.0f);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ (rig.status (units[i]), 0.0f) << i;

        // The other kind is left alone.
        SpyUnit* others = c.reverb ? rig.delays : rig.reverbs;
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_EQ (others[i].resets, 0);
            EXPECT_EQ (rig.status (others[i]), 0.5f);
        }
    }
}

TEST (ParameterDispatch, PositionsSetTheStatesFromTheStatusLastCarried)
{
    struct Case { float status, position; int32 pre, post; };

    const Case cases[] =
    {
        { 0.0f, 0.0f, Bypassed, Bypassed },     // off: all three out, wherever the position
        { 0.0f, 1.0f, Bypassed, Bypassed },
        { 1.0f, 0.0f, Normal, Bypassed },
        { 1.0f, 0.7f, Bypassed, Normal },
    };

    for (const Case& c : cases)
    {
        for (const auto& [status, position, reverb] : { std::tuple { h ("Delay Status"), h ("Delay Position"), false }, std::tuple { h ("Reverb Status"), h ("Reverb Position"), true } })
        {
            SCOPED_TRACE (std::to_string (status) + ": " + std::to_string (c.status) + ", " + std::to_string (c.position));
            SpyRig rig;
            SpyUnit* units = reverb ? rig.reverbs : rig.delays;
            rig.dispatcher.dispatchParameter (status, c.status);
            rig.dispatcher.dispatchParameter (position, c.position);
            EXPECT_EQ (units[0].getState(), c.pre);
            EXPECT_EQ (units[1].getState(), c.pre);
            EXPECT_EQ (units[2].getState(), c.post);
        }
    }
}

TEST (ParameterDispatch, StompsSwitchThePedalsAndTheirRoutingOnAllFourAmplifiers)
{
    SpyRig rig;
    rig.dispatcher.dispatchParameter (h ("Pedals Routing Mode"), 0.7f);

    for (const FakeAmplifier& amp : rig.amps)
        EXPECT_EQ (amp.values[AmpSimulator::pedalsRoutingMode], 0.7f) << amp.name;

    rig.dispatcher.dispatchParameter (h ("Stomps Status"), 0.0f);
    for (const FakeAmplifier& amp : rig.amps)
    {
        EXPECT_EQ (amp.pedals, 0) << amp.name;
        EXPECT_EQ (amp.values[AmpSimulator::pedalsRoutingMode], 0.0f) << amp.name;
    }

    // While off, the routing reaches no unit but is kept.
    EXPECT_TRUE (rig.changesOf (h ("Pedals Routing Mode"), 0.3f).empty());
    EXPECT_EQ (rig.dispatcher.getDispatchedValue (h ("Pedals Routing Mode")), 0.3f);

    rig.dispatcher.dispatchParameter (h ("Stomps Status"), 0.5f);
    for (const FakeAmplifier& amp : rig.amps)
    {
        EXPECT_EQ (amp.pedals, 1) << amp.name;
        EXPECT_EQ (amp.values[AmpSimulator::pedalsRoutingMode], 0.3f) << amp.name;
    }
}

TEST (ParameterDispatch, EffectsStatusBypassesTheSixDelaysAndReverbsOnly)
{
    SpyRig rig;
    rig.dispatcher.dispatchParameter (h ("Effects Status"), 0.4f);

    for (SpyUnit* unit : { &rig.delays[0], &rig.delays[1], &rig.delays[2], &rig.reverbs[0], &rig.reverbs[1], &rig.reverbs[2] })
        EXPECT_EQ (unit->getMode(), Bypassed) << unit->getName().toByteString();

    for (SpyUnit* unit : { &rig.loFis[0], &rig.loFis[1], &rig.gates[0], &rig.tuner, &rig.cabinets[0] })
        EXPECT_EQ (unit->getMode(), Normal) << unit->getName().toByteString();

    rig.dispatcher.dispatchParameter (h ("Effects Status"), 0.5f);
    EXPECT_EQ (rig.delays[2].getMode(), Normal);
    EXPECT_EQ (rig.reverbs[0].getMode(), Normal);
}

TEST (ParameterDispatch, ALockedChainsAmplifierModelPicksItsBuiltInCabinet)
{
    struct Case { float value; bool locked; int32 cabinet; };

    const Case cases[] =
    {
        { 0.0f, true, 1 }, { 0.3333f, true, 1 }, { 0.34f, true, 2 }, { 0.5f, true, 2 }, { 0.7f, true, 3 }, { 1.0f, true, 3 },
        { 0.5f, false, 0 }, { 1.0f, false, 0 },
    };

    for (const Case& c : cases)
    {
        for (int32 chain = 0; chain < 2; ++chain)
        {
            SCOPED_TRACE (std::to_string (chain) + " " + std::to_string (c.value) + (c.locked ? " locked" : " unlocked"));
            SpyRig rig;
            rig.held.setCabinetLocked (chain, c.locked);
            rig.held.setCabinetLocked (1 - chain, true);

            for (SpyUnit& cabinet : rig.cabinets)
                cabinet.setParameter (1, 0.9f);

            rig.dispatcher.dispatchParameter (chain == 0 ? h ("Amp A Model") : h ("Amp B Model"), c.value);

            // The cabinets of the chain are handed the cabinet on this (the audio) thread, their
            // model goes to the built-in cabinet, and the message thread is told by the count.
            for (int32 i = 0; i < 4; ++i)
            {
                const bool ofChain = i / 2 == chain;
                SpyUnit& cabinet = rig.cabinets[i];
                EXPECT_EQ (cabinet.selected.getNumber(), ofChain && c.locked ? c.cabinet : 0) << i;
                EXPECT_EQ (cabinet.getMetadata ("InternalCabinet"), Variant ("Cab 9")) << i;
                EXPECT_EQ (cabinet.getParameter (CabSimulator::modelParameter), ofChain && c.locked ? 0.0f : 0.9f) << i;
                EXPECT_EQ (rig.amps[i].values[AmpSimulator::ampModel], ofChain ? c.value : -1.0f) << i;
            }

            EXPECT_EQ (rig.dispatcher.getLockChanges(), c.locked ? 1u : 0u);
        }
    }
}

TEST (ParameterDispatch, ALockedChainsCabinetModelStaysOnTheBuiltInCabinetUntilTheLockGoes)
{
    SpyRig rig;
    rig.held.setCabinetLocked (0, true);
    rig.held.setCabinetLocked (1, false);

    // Chain A is held at the built-in cabinet (and the message thread told); chain B plays its value.
    rig.dispatcher.dispatchParameter (h ("Cab A Model"), 0.7f);
    rig.dispatcher.dispatchParameter (h ("Cab B Model"), 0.7f);
    EXPECT_EQ (rig.cabinets[0].getParameter (CabSimulator::modelParameter), 0.0f);
    EXPECT_EQ (rig.cabinets[1].getParameter (CabSimulator::modelParameter), 0.0f);
    EXPECT_EQ (rig.cabinets[2].getParameter (CabSimulator::modelParameter), 0.7f);
    EXPECT_EQ (rig.dispatcher.getDispatchedValue (h ("Cab A Model")), 0.0f);
    EXPECT_EQ (rig.dispatcher.getLockChanges(), 1u);

    // 0 itself is what the lock wants: nothing to tell.
    rig.dispatcher.dispatchParameter (h ("Cab A Model"), 0.0f);
    EXPECT_EQ (rig.dispatcher.getLockChanges(), 1u);

    // The lock let go and the held value marked again: the units take the host's value.
    rig.held.record (h ("Cab A Model"), 0.7f);
    rig.dispatcher.dispatchPending (rig.held);
    EXPECT_EQ (rig.cabinets[0].getParameter (CabSimulator::modelParameter), 0.0f);
    rig.held.setCabinetLocked (0, false);
    rig.held.markForUnits (h ("Cab A Model"));
    rig.dispatcher.dispatchPending (rig.held);
    EXPECT_EQ (rig.cabinets[0].getParameter (CabSimulator::modelParameter), 0.7f);
    EXPECT_EQ (rig.cabinets[1].getParameter (CabSimulator::modelParameter), 0.7f);
}

TEST (ParameterDispatch, GainsAndMixerTakeTheirValues)
{
    struct Case { int32 index; float value; float GainsAndMixer::* member; float expected; };

    const Case cases[] =
    {
        { h ("Input Level"), 0.25f, nullptr, 0.5f },
        { h ("Output Level"), 1.0f, nullptr, 2.0f },
        { h ("Mixer Chain A Level"), 0.5f, nullptr, 1.0f },
        { h ("Mixer Chain B Level"), 0.75f, nullptr, 1.5f },
        { h ("Mixer Chain A Solo"), 0.5f, nullptr, 1.0f },
        { h ("Mixer Chain A Solo"), 0.49f, nullptr, 0.0f },
        { h ("Mixer Chain B Solo"), 0.6f, nullptr, 1.0f },
        { h ("Mixer Level"), 0.3f, nullptr, 0.3f },
        { h ("Input Level"), 1.0e30f, nullptr, 2.0f },      // clamped to 1 first
        { h ("Output Level"), -1.0f, nullptr, 0.0f },
    };

    auto read = [] (GainsAndMixer& m, int32 index)
    {
        switch (index)
        {
            case h ("Input Level"): return m.inputGain.load();
            case h ("Mixer Chain A Level"): return m.chainALevel.load();
            case h ("Mixer Chain B Level"): return m.chainBLevel.load();
            case h ("Mixer Chain A Solo"): return m.chainASolo.load();
            case h ("Mixer Chain B Solo"): return m.chainBSolo.load();
            case h ("Mixer Level"): return m.mixerLevel.load();
            default: return m.outputGain.load();
        }
    };

    for (const Case& c : cases)
    {
        SCOPED_TRACE (hostParameters[(size_t) c.index].name + std::string (" ") + std::to_string (c.value));
        SpyRig rig;
        rig.dispatcher.dispatchParameter (c.index, c.value);
        EXPECT_EQ (read (rig.members, c.index), c.expected);
    }

    SpyRig rig;
    rig.dispatcher.dispatchParameter (h ("Mixer Mode"), 0.5f);
    EXPECT_TRUE (rig.members.mixerEnabled.load());
    rig.dispatcher.dispatchParameter (h ("Mixer Mode"), 0.4f);
    EXPECT_FALSE (rig.members.mixerEnabled.load());
}

TEST (ParameterDispatch, BadValuesAndIndicesAreMendedOrIgnored)
{
    SpyRig rig;
    rig.dispatcher.dispatchParameter (h ("Delay Delay Time"), 5.0f);
    EXPECT_EQ (rig.delays[0].getParameter (Delay::delayTimeParameter), 1.0f);
    rig.dispatcher.dispatchParameter (h ("Delay Delay Time"), -3.0f);
    EXPECT_EQ (rig.delays[0].getParameter (Delay::delayTimeParameter), 0.0f);

    EXPECT_TRUE (rig.changesOf (h ("Delay Delay Time"), NAN).empty());
    EXPECT_EQ (rig.dispatcher.getDispatchedValue (h ("Delay Delay Time")), 0.0f);
    EXPECT_TRUE (rig.changesOf (numHostParameters, 0.3f).empty());
    EXPECT_TRUE (rig.changesOf (-1, 0.3f).empty());
    EXPECT_EQ (rig.dispatcher.getDispatchedValue (numHostParameters), 0.0f);
}

TEST (ParameterDispatch, AProgramIsCarriedWithItsOwnValuesInPlace)
{
    // The units ran with the delay off; the program turns it on behind the amplifiers.
    SpyRig rig;
    rig.dispatcher.dispatchParameter (h ("Delay Status"), 0.0f);
    rig.dispatcher.dispatchParameter (h ("Delay Position"), 0.0f);

    Program program = Testing::makeTemplateProgram();
    program.setParameterValue (h ("Delay Status"), 1.0f);
    program.setParameterValue (h ("Delay Position"), 1.0f);
    program.setParameterValue (h ("Mixer Chain A Level"), 0.25f);
    program.setParameterValue (h ("Amp B Model"), 1.0f);
    program.setParameterValue (h ("Cab B Model"), 0.7f);
    std::array<float, numHostParameters> values;
    for (int32 i = 0; i < numHostParameters; ++i)
        values[(size_t) i] = program.getParameterValue (i);

    rig.dispatcher.applyProgram (values.data());

    // Switching on found the program already on: no status, no reset; the position then set the states.
    EXPECT_EQ (rig.delays[2].resets, 0);
    EXPECT_EQ (rig.status (rig.delays[2]), 0.0f);
    EXPECT_EQ (rig.delays[0].getState(), Bypassed);
    EXPECT_EQ (rig.delays[2].getState(), Normal);
    EXPECT_EQ (rig.members.chainALevel.load(), 0.5f);
    EXPECT_EQ (rig.dispatcher.getDispatchedValue (h ("Delay Status")), 1.0f);

    // Locked chains: the program's own cabinet model and metadata hold, no cabinet is picked.
    EXPECT_TRUE (rig.held.isCabinetLocked (0));
    EXPECT_EQ (rig.dispatcher.getLockChanges(), 0u);
    for (const SpyUnit& cabinet : rig.cabinets)
        EXPECT_FALSE (cabinet.selected.isValid());
    EXPECT_EQ (rig.cabinets[2].getParameter (CabSimulator::modelParameter), program.getParameterValue (h ("Cab B Model")));

    for (int32 i = 0; i < numHostParameters; ++i)
        EXPECT_EQ (rig.dispatcher.getDispatchedValue (i), values[(size_t) i]) << i;
}

//======================================================================================================
TEST (PendingParameterValues, RecordsOnlyRealChangesOnTheParametersGrid)
{
    PendingParameterValues held;

    EXPECT_FALSE (held.record (h ("Delay Feedback"), 0.5f));             // the default already
    EXPECT_FALSE (held.record (h ("Delay Feedback"), 0.5004f));          // same grid point
    EXPECT_FALSE (held.record (h ("Delay Feedback"), NAN));
    EXPECT_FALSE (held.record (numHostParameters, 0.2f));
    EXPECT_FALSE (held.record (-1, 0.2f));
    EXPECT_EQ (held.takePendingForUnits (0), 0u);

    EXPECT_TRUE (held.record (h ("Delay Feedback"), 0.166667f));
    EXPECT_FALSE (held.record (h ("Delay Feedback"), 0.167f));           // a host echoing what it read
    EXPECT_EQ (held.getValue (h ("Delay Feedback")), 0.166667f);

    EXPECT_TRUE (held.record (h ("Amp 3B Treble"), 5.0f));
    EXPECT_EQ (held.getValue (h ("Amp 3B Treble")), 1.0f);
    EXPECT_FALSE (held.record (h ("Amp 3B Treble"), 1.0e30f));
    EXPECT_TRUE (held.record (h ("Cab B LPF"), -1.0f));
    EXPECT_EQ (held.getValue (h ("Cab B LPF")), 0.0f);

    EXPECT_EQ (held.takePendingForUnits (0), std::uint64_t (1) << h ("Delay Feedback"));
    EXPECT_EQ (held.takePendingForUnits (1), std::uint64_t (1) << (h ("Amp 3B Treble") - 64));
    EXPECT_EQ (held.takePendingForUnits (2), std::uint64_t (1) << (h ("Cab B LPF") - 128));
    EXPECT_EQ (held.takePendingForUnits (0), 0u);
    EXPECT_TRUE (held.hasPendingForProgram());
}

TEST (PendingParameterValues, TheProgramTakesPendingValuesAndTheEditorHearsOnlyOfTheFirstEdit)
{
    PendingParameterValues held;
    Program program = Testing::makeTemplateProgram();

    held.record (h ("Reverb Time"), 0.9f);
    held.record (h ("Noise Gate Threshold"), 0.7f);
    EXPECT_TRUE (held.writePendingInto (program));
    EXPECT_EQ (program.getParameterValue (h ("Reverb Time")), 0.9f);
    EXPECT_EQ (program.getParameterValue (h ("Noise Gate Threshold")), 0.7f);
    EXPECT_FALSE (held.hasPendingForProgram());

    held.record (h ("Reverb HPF"), 0.1f);
    EXPECT_FALSE (held.writePendingInto (program));     // already modified
    EXPECT_FALSE (held.writePendingInto (program));     // nothing pending

    program.storeValues();
    held.record (h ("Reverb HPF"), 0.2f);
    EXPECT_TRUE (held.writePendingInto (program));

    // Changed and changed back before the program took it: no edit to report.
    program.storeValues();
    held.record (h ("Reverb LPF"), 0.9f);
    held.record (h ("Reverb LPF"), 1.0f);
    EXPECT_FALSE (held.writePendingInto (program));
    EXPECT_FALSE (program.isModified());
}

TEST (PendingParameterValues, AProgramInForceReplacesTheValuesAndReachesTheUnitsAsOneApplication)
{
    SpyRig rig;
    Program program = Testing::makeTemplateProgram();
    program.setParameterValue (h ("Delay Status"), 1.0f);
    program.setParameterValue (h ("Delay Position"), 0.0f);
    program.setParameterValue (h ("Delay Delay Time"), NAN);
    program.setParameterValue (h ("Delay Delay Tempo"), 4.0f);
    program.setMetadataValue ("AmpCabinetALocked", Variant (false));
    program.setMetadataValue ("AmpCabinetBLocked", Variant (1));     // only the boolean true locks

    rig.held.record (h ("Amp 1A Gain"), 0.9f);            // an edit of the program being replaced
    rig.held.takeProgram (program);
    EXPECT_FALSE (rig.held.hasPendingForProgram());
    EXPECT_FALSE (rig.held.isCabinetLocked (0));
    EXPECT_FALSE (rig.held.isCabinetLocked (1));
    EXPECT_EQ (rig.held.getValue (h ("Delay Delay Time")), hostParameters[(size_t) h ("Delay Delay Time")].defaultValue);
    EXPECT_EQ (rig.held.getValue (h ("Delay Delay Tempo")), 1.0f);
    EXPECT_EQ (rig.held.getValue (h ("Amp 1A Gain")), 0.5f);

    rig.dispatcher.dispatchPending (rig.held);
    EXPECT_EQ (rig.delays[0].getState(), Normal);
    EXPECT_EQ (rig.delays[2].getState(), Bypassed);
    EXPECT_EQ (rig.delays[0].resets, 0);
    EXPECT_EQ (rig.amps[0].values[AmpSimulator::amp1Gain], 0.5f);
    EXPECT_EQ (rig.delays[0].getParameter (Delay::delayTempoParameter), 1.0f);
    EXPECT_FALSE (rig.held.takeProgramApplication());
    EXPECT_EQ (rig.held.takePendingForUnits (0), 0u);
}

TEST (PendingParameterValues, PendingChangesReachTheUnitsInIndexOrder)
{
    // Delay on before the amplifiers: the status goes first (position still post), then the
    // position moves it.
    SpyRig rig;
    rig.held.record (h ("Delay Position"), 0.0f);
    rig.held.record (h ("Delay Status"), 1.0f);
    rig.dispatcher.dispatchPending (rig.held);

    EXPECT_EQ (rig.status (rig.delays[2]), 1.0f);
    EXPECT_EQ (rig.delays[2].resets, 1);
    EXPECT_EQ (rig.delays[0].getState(), Normal);
    EXPECT_EQ (rig.delays[1].getState(), Normal);
    EXPECT_EQ (rig.delays[2].getState(), Bypassed);

    // A value set and set back before the block is not carried again.
    rig.held.record (h ("Delay Status"), 0.0f);
    rig.held.record (h ("Delay Status"), 1.0f);
    rig.dispatcher.dispatchPending (rig.held);
    EXPECT_EQ (rig.delays[2].resets, 1);
}

//======================================================================================================
TEST (PendingParameterValues, StressTwoWritersAUnitThreadAndAProgramThreadEndInAgreement)
{
    SpyRig rig;
    Program program = Testing::makeTemplateProgram();
    std::mutex programLock;
    std::atomic<bool> writing { true };

    // Locked chains keep their cabinet model at the built-in cabinet in the units: the agreement
    // of every value is checked without the locks.
    rig.held.setCabinetLocked (0, false);
    rig.held.setCabinetLocked (1, false);
    std::atomic<int> writersDone { 0 };

    std::atomic<int> started { 0 };
    auto startTogether = [&] { ++started; while (started.load() < 4) std::this_thread::yield(); };

    auto writer = [&] (uint32_t seed)
    {
        startTogether();

        for (int round = 0; round < 50000; ++round)
        {
            seed = seed * 1664525u + 1013904223u;
            const int32 index = (int32) ((seed >> 8) % static_cast<decltype (seed)> (numHostParameters));
            const float value = (float) ((seed >> 12) % 1001u) / 1000.0f;
            rig.held.record (index, value);
        }

        if (++writersDone == 2)
            writing = false;
    };

    std::thread first (writer, 1u), second (writer, 2u);

    std::thread audio ([&]
    {
        startTogether();

        while (writing)
            rig.dispatcher.dispatchPending (rig.held);
    });

    std::thread message ([&]
    {
        startTogether();

        while (writing)
        {
            const std::lock_guard<std::mutex> lock (programLock);
            rig.held.writePendingInto (program);
        }
    });

    first.join();
    second.join();
    audio.join();
    message.join();

    rig.dispatcher.dispatchPending (rig.held);
    rig.held.writePendingInto (program);

    for (int32 i = 0; i < numHostParameters; ++i)
    {
        EXPECT_EQ (rig.dispatcher.getDispatchedValue (i), rig.held.getValue (i)) << i;
        EXPECT_EQ (program.getParameterValue (i), rig.held.getValue (i)) << i;
    }

    // The units hold what was carried last: the delay time reached all three delays.
    EXPECT_EQ (rig.delays[2].getParameter (Delay::delayTimeParameter), rig.held.getValue (h ("Delay Delay Time")));
    EXPECT_EQ (rig.amps[3].values[AmpSimulator::amp1Status], rig.held.getValue (h ("Amp 1B Status")));
}
