/*
 * Routes host values to the processing units and to the processor's own gains and mixer. A live
 * change passes dispatchParameter, which clamps it, lets the cabinet lock replace it, routes it
 * and only then remembers it; a whole program passes applyProgram, which remembers all its values
 * before routing the first. The handlers for effect status, positions, pedals and routing mode
 * read that memory, so the moment of storing decides what they see. dispatchPending picks between
 * the two paths from the marks and the program request it takes.
 */
#include "plugin/processor/ParameterDispatcher.h"

#include "plugin/processor/CabinetLock.h"
#include "plugin/processor/HostParameterTable.h"

#include "dsp/processing/ModuleState.h"

#include <cmath>

namespace Vantor
{
    namespace
    {
        /** The host parameters whose last carried values other changes look at. */
        enum HostIndex : int32
        {
            // Enumerator values must be compile-time constants, so the names are looked up while
            // building, and moving a row within the table moves these indices with it.
            stompsStatus = hostParameterIndex ("Stomps Status"),
            delayStatus = hostParameterIndex ("Delay Status"),
            delayPosition = hostParameterIndex ("Delay Position"),
            reverbStatus = hostParameterIndex ("Reverb Status"),
            reverbPosition = hostParameterIndex ("Reverb Position"),
            pedalsRoutingMode = hostParameterIndex ("Pedals Routing Mode")
        };

        /** A delay's or reverb's status: the same parameter of both. */
        constexpr int32 effectStatusParameter = FilteredLongPlateReverb::statusParameter;
        // dispatchEffect compares against this one number for delays and reverbs alike. If the two
        // classes numbered their status differently, another parameter of the delay would be taken
        // for its status; the build stops here instead.
        static_assert (effectStatusParameter == FilteredPingPongDelayEffect<double>::statusParameter);

        template <size_t N>
        void setOnAll (std::array<ProgrammableComponent*, N>& units, int32 unitIndex, float value) noexcept
        {
            for (ProgrammableComponent* unit : units)
                if (unit != nullptr)
                    unit->setParameter (unitIndex, value);
        }

        // The amplifier controls are not ProgrammableComponents, so their arrays need an overload
        // of their own. Callers write the same call for both kinds.
        template <size_t N>
        void setOnAll (std::array<AmplifierUnitControls*, N>& units, int32 unitIndex, float value) noexcept
        {
            for (AmplifierUnitControls* unit : units)
                if (unit != nullptr)
                    unit->setParameter (unitIndex, value);
        }

        float on (bool condition) noexcept { return condition ? 1.0f : 0.0f; }
    }

    // The targets are copied, but the units behind their pointers and the held values are not, so
    // both must outlive the dispatcher.
    ParameterDispatcher::ParameterDispatcher (const ParameterDispatchTargets& targetsToUse, const PendingParameterValues& heldValues)
        : targets (targetsToUse), held (heldValues)
    {
        // The memory starts at the table's defaults without a call to any unit. Until another
        // value has been carried for an index, dispatchPending therefore takes a marked default
        // for one already carried.
        for (int32 i = 0; i < numValues; ++i)
            dispatched[(size_t) i] = hostParameters[(size_t) i].defaultValue;
    }

    float ParameterDispatcher::getDispatchedValue (int32 index) const noexcept
    {
        return index >= 0 && index < numValues ? dispatched[(size_t) index] : 0.0f;
    }

    //==================================================================================================
    void ParameterDispatcher::dispatchParameter (int32 index, float value) noexcept
    {
        // NaN has to be stopped before the clamp: both of the clamp's comparisons are false for
        // it, so it would come out unchanged.
        if (index < 0 || index >= numValues || std::isnan (value))
            return;

        // The lock may replace the value, and it is the replaced value that is routed and
        // remembered, so the memory matches what the units received.
        const float carried = heldByLock (index, PendingParameterValues::clampToRange (value));
        // Routing comes before storing, because dispatchEffect recognises a switch from off to on
        // by the old status. With 0 remembered, a status of 1 starts the effect and clears it; a
        // second 1 finds 1 remembered and changes nothing. Storing first would make every
        // switch-on look like a repeat.
        dispatch (index, carried);
        dispatched[(size_t) index] = carried;
    }

    float ParameterDispatcher::heldByLock (int32 index, float value) noexcept
    {
        const int32 chain = CabinetLock::chainOfCabinetModel (index);

        // A value already at the locked model passes without being counted, so the counter moves
        // here only when a value was really replaced.
        if (chain < 0 || value == CabinetLock::lockedCabinetModel || ! held.isCabinetLocked (chain))
            return value;

        lockChanges.fetch_add (1, std::memory_order_acq_rel);
        return CabinetLock::lockedCabinetModel;
    }

    void ParameterDispatcher::applyProgram (const float* programValues) noexcept
    {
        // A NaN becomes the table's default here, while a live one is dropped: a program has to
        // supply a value for every index, and keeping the old one would mix two programs.
        for (int32 i = 0; i < numValues; ++i)
        {
            const float value = programValues[i];
            dispatched[(size_t) i] = std::isnan (value) ? hostParameters[(size_t) i].defaultValue
                                                        : PendingParameterValues::clampToRange (value);
        }

        // While this is set, dispatchAmplifierChain passes amplifier models on but leaves the
        // cabinets alone. It must be cleared again below, or a lock would stop picking cabinets on
        // live changes.
        applyingProgram = true;

        // The memory is already complete, so the order of rows does not matter to a handler that
        // looks at another value. With a delay status of 1 and a position of 1, setPosition sees
        // the status as on even if the position's row comes first. These values go straight to
        // dispatch and so do not pass heldByLock.
        for (int32 i = 0; i < numValues; ++i)
            dispatch (i, dispatched[(size_t) i]);

        applyingProgram = false;
    }

    void ParameterDispatcher::dispatchPending (PendingParameterValues& pending) noexcept
    {
        if (pending.takeProgramApplication())
        {
            // Every value goes now; single marks taken with it would only repeat them.
            for (int32 word = 0; word < PendingParameterValues::numWords; ++word)
                pending.takePendingForUnits (word);

            std::array<float, numValues> programValues;

            // The values are read after the marks were taken. A change recorded in between leaves
            // its mark set, so the next call picks it up if this loop read the older value.
            for (int32 i = 0; i < numValues; ++i)
                programValues[(size_t) i] = pending.getValue (i);

            applyProgram (programValues.data());
            return;
        }

        for (int32 word = 0; word < PendingParameterValues::numWords; ++word)
        {
            std::uint64_t marks = pending.takePendingForUnits (word);

            // The loop ends once no marks are left above the current bit, so a word with few
            // changes costs little. Bit 3 of word 1 stands for index 1 * 64 + 3 = 67.
            for (int32 bit = 0; marks != 0; ++bit, marks >>= 1)
            {
                const int32 index = word * 64 + bit;

                // The last word can have more bits than there are values left, so the index is
                // checked before it is used.
                if ((marks & 1) == 0 || index >= numValues)
                    continue;

                const float value = pending.getValue (index);

                // This compares with what the units last got, not with what was last recorded.
                // While the lock keeps a cabinet model at 0, a newly marked 0.4 still differs from
                // the remembered 0 and goes through the lock again.
                if (value != dispatched[(size_t) index])
                    dispatchParameter (index, value);
            }
        }
    }

    //==================================================================================================
    void ParameterDispatcher::dispatch (int32 index, float value) noexcept
    {
        // The index is not checked here; the callers pass only indices within the table.
        const HostParameter& parameter = hostParameters[(size_t) index];
        const int32 unitParameter = parameter.unitParameter;

        switch (parameter.unit)
        {
            case ParameterUnit::tuner:
                if (targets.tuner != nullptr)
                    targets.tuner->setParameter (unitParameter, value);
                break;

            case ParameterUnit::noiseGates:     setOnAll (targets.noiseGates, unitParameter, value); break;
            case ParameterUnit::delays:         dispatchEffect (targets.delays, delayStatus, delayPosition, unitParameter, value); break;
            case ParameterUnit::reverbs:        dispatchEffect (targets.reverbs, reverbStatus, reverbPosition, unitParameter, value); break;
            // The pedals' parameters belong to the amplifier simulators, so one host value goes to
            // the amplifiers of both chains.
            case ParameterUnit::overdrive:
            case ParameterUnit::distortion:     setOnAllAmplifiers (unitParameter, value); break;
            case ParameterUnit::amplifiersA:    dispatchAmplifierChain (targets.amplifiersA, 0, index, unitParameter, value); break;
            case ParameterUnit::amplifiersB:    dispatchAmplifierChain (targets.amplifiersB, 1, index, unitParameter, value); break;
            case ParameterUnit::cabinetsA:      setOnAll (targets.cabinetsA, unitParameter, value); break;
            case ParameterUnit::cabinetsB:      setOnAll (targets.cabinetsB, unitParameter, value); break;
            case ParameterUnit::loFis:          setOnAll (targets.loFis, unitParameter, value); break;
            case ParameterUnit::processor:      dispatchToProcessor (unitParameter, value); break;
        }
    }

    void ParameterDispatcher::dispatchEffect (std::array<RoutedEffectUnit, 3>& units, int32 statusIndex, int32 positionIndex,
                                              int32 unitIndex, float value) noexcept
    {
        // Ordinary parameters go to all three units, so the ones not in use are already up to date
        // when the position changes. Switching off also goes to all three, whichever of them was
        // running.
        if (unitIndex != effectStatusParameter || value < 0.5f)
        {
            for (RoutedEffectUnit& unit : units)
                if (unit.parameters != nullptr)
                    unit.parameters->setParameter (unitIndex, value);

            return;
        }

        // Switching on: only the units of the chosen position run, from a cleared state.
        if (dispatched[(size_t) statusIndex] >= 0.5f)
            return;

        // A position of 0.2 gives the statuses 1, 1, 0 (the pair before the amplifier), and 0.8
        // gives 0, 0, 1 (the one after it).
        const bool post = dispatched[(size_t) positionIndex] >= 0.5f;
        const float statuses[3] = { on (! post), on (! post), on (post) };

        for (size_t i = 0; i < units.size(); ++i)
            if (units[i].parameters != nullptr)
                units[i].parameters->setParameter (effectStatusParameter, statuses[i]);

        for (RoutedEffectUnit& unit : units)
            if (unit.processor != nullptr)
                unit.processor->reset();
    }

    void ParameterDispatcher::setPosition (std::array<RoutedEffectUnit, 3>& units, int32 statusIndex, float value) noexcept
    {
        // The status comes from memory, but the position must come from the argument, since a live
        // change is remembered only after this call. With the status on, 0.7 gives Bypassed,
        // Bypassed, Normal; with the status off, all three are Bypassed whatever the position.
        const bool running = dispatched[(size_t) statusIndex] >= 0.5f;
        const bool post = value >= 0.5f;
        const int32 states[3] = { running && ! post ? Normal : Bypassed,
                                  running && ! post ? Normal : Bypassed,
                                  running && post ? Normal : Bypassed };

        for (size_t i = 0; i < units.size(); ++i)
            if (units[i].processor != nullptr)
                units[i].processor->setState (states[i]);
    }

    void ParameterDispatcher::dispatchAmplifierChain (std::array<AmplifierUnitControls*, 2>& amplifiers,
                                                      int32 chain, int32 index, int32 unitIndex, float value) noexcept
    {
        // The amplifiers get their parameter in every case; what follows concerns only the chain's
        // amplifier model, changed live under a lock.
        setOnAll (amplifiers, unitIndex, value);

        // A program brings its own cabinet ("Cab A/B Model" after this index, then its built-in
        // cabinet metadata, where the processor applies the lock), which would overrule the pick.
        if (CabinetLock::chainOfAmplifierModel (index) != chain || applyingProgram || ! held.isCabinetLocked (chain))
            return;

        const BuiltInCabinet cabinet = CabinetLock::cabinetFor (value);

        for (BuiltInCabinetSelector* selector : chain == 0 ? targets.cabinetSelectorsA : targets.cabinetSelectorsB)
            if (selector != nullptr)
                selector->selectBuiltInCabinet (cabinet);

        const int cabinetModel = CabinetLock::chains[chain].cabinetModelIndex;
        setOnAll (chain == 0 ? targets.cabinetsA : targets.cabinetsB, CabSimulator::modelParameter, CabinetLock::lockedCabinetModel);
        // This change bypasses dispatchParameter, so the memory is corrected by hand. If it kept
        // an old 0.4 while the cabinets stand at 0, a later 0.4 after unlocking would be skipped
        // by dispatchPending as already carried.
        dispatched[(size_t) cabinetModel] = CabinetLock::lockedCabinetModel;
        // Counted even if the cabinet model was 0 before, because the built-in cabinet was picked
        // anew.
        lockChanges.fetch_add (1, std::memory_order_acq_rel);
    }

    void ParameterDispatcher::setOnAllAmplifiers (int32 unitIndex, float value) noexcept
    {
        setOnAll (targets.amplifiersA, unitIndex, value);
        setOnAll (targets.amplifiersB, unitIndex, value);
    }

    void ParameterDispatcher::dispatchToProcessor (int32 processorParameter, float value) noexcept
    {
        // Null is tested only after the first switch: the cases that reach units work without the
        // gains and mixer.
        GainsAndMixer* members = targets.gainsAndMixer;

        switch (processorParameter)
        {
            case ProcessorParameter::stompsStatus:
            {
                const bool enabled = value >= 0.5f;

                for (auto* chain : { &targets.amplifiersA, &targets.amplifiersB })
                    for (AmplifierUnitControls* unit : *chain)
                        if (unit != nullptr)
                            unit->setPedalsEnabled (enabled);

                // Pedals that are off always go with routing mode 0. Switching them on sends the
                // remembered mode, which may have changed in the meantime.
                setOnAllAmplifiers (AmpSimulator::pedalsRoutingMode, enabled ? dispatched[(size_t) pedalsRoutingMode] : 0.0f);
                return;
            }

            case ProcessorParameter::effectsStatus:
            {
                // This sets the units' mode, whereas setPosition sets their state, and it neither
                // reads nor changes the remembered delay and reverb statuses or positions.
                const int32 mode = value >= 0.5f ? Normal : Bypassed;

                for (auto* effects : { &targets.delays, &targets.reverbs })
                    for (RoutedEffectUnit& unit : *effects)
                        if (unit.processor != nullptr)
                            unit.processor->setMode (mode, true);
                return;
            }

            case ProcessorParameter::delayPosition:     setPosition (targets.delays, delayStatus, value); return;
            case ProcessorParameter::reverbPosition:    setPosition (targets.reverbs, reverbStatus, value); return;

            case ProcessorParameter::pedalsRoutingMode:
                // With the pedals off, a new mode is only remembered. For example, a mode of 1
                // sent now leaves the amplifiers at 0, and the next switch-on passes the 1 to
                // them.
                if (dispatched[(size_t) stompsStatus] >= 0.5f)
                    setOnAllAmplifiers (AmpSimulator::pedalsRoutingMode, value);
                return;

            case ProcessorParameter::routing:
                return;     // the audio block reads the routing itself

            default:
                break;
        }

        if (members == nullptr)
            return;

        switch (processorParameter)
        {
            // Gains and chain levels span 0 to 2, so a host value of 0.5 is unity and 1 doubles
            // the signal; the mixer level below is stored unscaled. Relaxed stores are enough
            // because each number stands alone and announces no other data.
            case ProcessorParameter::inputLevel:        members->inputGain.store (2.0f * value, std::memory_order_relaxed); break;
            case ProcessorParameter::mixerMode:         members->mixerEnabled.store (value >= 0.5f, std::memory_order_relaxed); break;
            case ProcessorParameter::mixerChainALevel:  members->chainALevel.store (2.0f * value, std::memory_order_relaxed); break;
            case ProcessorParameter::mixerChainBLevel:  members->chainBLevel.store (2.0f * value, std::memory_order_relaxed); break;
            // A solo switch is stored as a float of exactly 0 or 1, so 0.7 becomes 1.
            case ProcessorParameter::mixerChainASolo:   members->chainASolo.store (on (value >= 0.5f), std::memory_order_relaxed); break;
            case ProcessorParameter::mixerChainBSolo:   members->chainBSolo.store (on (value >= 0.5f), std::memory_order_relaxed); break;
            case ProcessorParameter::mixerLevel:        members->mixerLevel.store (value, std::memory_order_relaxed); break;
            case ProcessorParameter::outputLevel:       members->outputGain.store (2.0f * value, std::memory_order_relaxed); break;
            default:                                    break;
        }
    }
}
