#include "plugin/processor/ParameterDispatcher.h"

#include "plugin/processor/CabinetLock.h"
#include "plugin/processor/HostParameterTable.h"

#include "dsp/processing/ModuleState.h"

#include <cmath>

namespace Vantor
{
    namespace
    {
        enum HostIndex : int32
        {
            inputLevel = hostParameterIndex ("Input Level"),
            stompsStatus = hostParameterIndex ("Stomps Status"),
            effectsStatus = hostParameterIndex ("Effects Status"),
            delayStatus = hostParameterIndex ("Delay Status"),
            delayPosition = hostParameterIndex ("Delay Position"),
            reverbStatus = hostParameterIndex ("Reverb Status"),
            reverbPosition = hostParameterIndex ("Reverb Position"),
            pedalsRoutingMode = hostParameterIndex ("Pedals Routing Mode"),
            mixerMode = hostParameterIndex ("Mixer Mode"),
            mixerChainALevel = hostParameterIndex ("Mixer Chain A Level"),
            mixerChainBLevel = hostParameterIndex ("Mixer Chain B Level"),
            mixerChainASolo = hostParameterIndex ("Mixer Chain A Solo"),
            mixerChainBSolo = hostParameterIndex ("Mixer Chain B Solo"),
            mixerLevel = hostParameterIndex ("Mixer Level"),
            routing = hostParameterIndex ("Routing"),
            outputLevel = hostParameterIndex ("Output Level")
        };

        /** The amplifier simulator's pedal routing; the cabinet's engine choice; a unit's status. */
        constexpr int32 pedalsRoutingParameter = 4;
        constexpr int32 cabinetModelParameter = 1;
        constexpr int32 statusParameter = 0;

        template <size_t N>
        void setOnAll (std::array<ProgrammableComponent*, N>& units, int32 unitIndex, float value) noexcept
        {
            for (ProgrammableComponent* unit : units)
                if (unit != nullptr)
                    unit->setParameter (unitIndex, value);
        }

        template <size_t N>
        void setOnAll (std::array<AmplifierUnitControls*, N>& units, int32 unitIndex, float value) noexcept
        {
            for (AmplifierUnitControls* unit : units)
                if (unit != nullptr)
                    unit->setParameter (unitIndex, value);
        }

        float on (bool condition) noexcept { return condition ? 1.0f : 0.0f; }
    }

    ParameterDispatcher::ParameterDispatcher (const ParameterDispatchTargets& targetsToUse, const PendingParameterValues& heldValues)
        : targets (targetsToUse), held (heldValues)
    {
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
        if (index < 0 || index >= numValues || std::isnan (value))
            return;

        const float carried = heldByLock (index, PendingParameterValues::clampToRange (value));
        dispatch (index, carried);
        dispatched[(size_t) index] = carried;
    }

    float ParameterDispatcher::heldByLock (int32 index, float value) noexcept
    {
        const int32 chain = CabinetLock::chainOfCabinetModel (index);

        if (chain < 0 || value == CabinetLock::lockedCabinetModel || ! held.isCabinetLocked (chain))
            return value;

        lockChanges.fetch_add (1, std::memory_order_acq_rel);
        return CabinetLock::lockedCabinetModel;
    }

    void ParameterDispatcher::applyProgram (const float* programValues) noexcept
    {
        for (int32 i = 0; i < numValues; ++i)
        {
            const float value = programValues[i];
            dispatched[(size_t) i] = std::isnan (value) ? hostParameters[(size_t) i].defaultValue
                                                        : PendingParameterValues::clampToRange (value);
        }

        applyingProgram = true;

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

            for (int32 i = 0; i < numValues; ++i)
                programValues[(size_t) i] = pending.getValue (i);

            applyProgram (programValues.data());
            return;
        }

        for (int32 word = 0; word < PendingParameterValues::numWords; ++word)
        {
            std::uint64_t marks = pending.takePendingForUnits (word);

            for (int32 bit = 0; marks != 0; ++bit, marks >>= 1)
            {
                const int32 index = word * 64 + bit;

                if ((marks & 1) == 0 || index >= numValues)
                    continue;

                const float value = pending.getValue (index);

                if (value != dispatched[(size_t) index])
                    dispatchParameter (index, value);
            }
        }
    }

    //==================================================================================================
    void ParameterDispatcher::dispatch (int32 index, float value) noexcept
    {
        if (tunerBindings.isHostIndexBound (index))
        {
            if (targets.tuner != nullptr)
                targets.tuner->setParameter (tunerBindings.getComponentIndex (index), value);
        }
        else if (noiseGateBindings.isHostIndexBound (index))
            setOnAll (targets.noiseGates, noiseGateBindings.getComponentIndex (index), value);
        else if (delayBindings.isHostIndexBound (index))
            dispatchEffect (targets.delays, delayStatus, delayPosition, index, delayBindings.getComponentIndex (index), value);
        else if (reverbBindings.isHostIndexBound (index))
            dispatchEffect (targets.reverbs, reverbStatus, reverbPosition, index, reverbBindings.getComponentIndex (index), value);
        else if (overdriveBindings.isHostIndexBound (index))
            setOnAllAmplifiers (overdriveBindings.getComponentIndex (index), value);
        else if (distortionBindings.isHostIndexBound (index))
            setOnAllAmplifiers (distortionBindings.getComponentIndex (index), value);
        else if (ampSimABindings.isHostIndexBound (index))
            dispatchAmplifierChain (targets.amplifiersA, 0, index, ampSimABindings.getComponentIndex (index), value);
        else if (ampSimBBindings.isHostIndexBound (index))
            dispatchAmplifierChain (targets.amplifiersB, 1, index, ampSimBBindings.getComponentIndex (index), value);
        else if (cabSimABindings.isHostIndexBound (index))
            setOnAll (targets.cabinetsA, cabSimABindings.getComponentIndex (index), value);
        else if (cabSimBBindings.isHostIndexBound (index))
            setOnAll (targets.cabinetsB, cabSimBBindings.getComponentIndex (index), value);
        else if (loFiBindings.isHostIndexBound (index))
            setOnAll (targets.loFis, loFiBindings.getComponentIndex (index), value);
        else
            dispatchUnbound (index, value);
    }

    void ParameterDispatcher::dispatchEffect (std::array<RoutedEffectUnit, 3>& units, int32 statusIndex, int32 positionIndex,
                                              int32 index, int32 unitIndex, float value) noexcept
    {
        if (index != statusIndex || value < 0.5f)
        {
            for (RoutedEffectUnit& unit : units)
                if (unit.parameters != nullptr)
                    unit.parameters->setParameter (unitIndex, value);

            return;
        }

        // Switching on: only the units of the chosen position run, from a cleared state.
        if (dispatched[(size_t) statusIndex] >= 0.5f)
            return;

        const bool post = dispatched[(size_t) positionIndex] >= 0.5f;
        const float statuses[3] = { on (! post), on (! post), on (post) };

        for (size_t i = 0; i < units.size(); ++i)
            if (units[i].parameters != nullptr)
                units[i].parameters->setParameter (statusParameter, statuses[i]);

        for (RoutedEffectUnit& unit : units)
            if (unit.processor != nullptr)
                unit.processor->reset();
    }

    void ParameterDispatcher::setPosition (std::array<RoutedEffectUnit, 3>& units, int32 statusIndex, float value) noexcept
    {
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
        setOnAll (chain == 0 ? targets.cabinetsA : targets.cabinetsB, cabinetModelParameter, CabinetLock::lockedCabinetModel);
        dispatched[(size_t) cabinetModel] = CabinetLock::lockedCabinetModel;
        lockChanges.fetch_add (1, std::memory_order_acq_rel);
    }

    void ParameterDispatcher::setOnAllAmplifiers (int32 unitIndex, float value) noexcept
    {
        setOnAll (targets.amplifiersA, unitIndex, value);
        setOnAll (targets.amplifiersB, unitIndex, value);
    }

    void ParameterDispatcher::dispatchUnbound (int32 index, float value) noexcept
    {
        GainsAndMixer* members = targets.gainsAndMixer;

        switch (index)
        {
            case stompsStatus:
            {
                const bool enabled = value >= 0.5f;

                for (auto* chain : { &targets.amplifiersA, &targets.amplifiersB })
                    for (AmplifierUnitControls* unit : *chain)
                        if (unit != nullptr)
                            unit->setPedalsEnabled (enabled);

                setOnAllAmplifiers (pedalsRoutingParameter, enabled ? dispatched[(size_t) pedalsRoutingMode] : 0.0f);
                break;
            }

            case effectsStatus:
            {
                const int32 mode = value >= 0.5f ? Normal : Bypassed;

                for (auto* effects : { &targets.delays, &targets.reverbs })
                    for (RoutedEffectUnit& unit : *effects)
                        if (unit.processor != nullptr)
                            unit.processor->setMode (mode, true);
                break;
            }

            case delayPosition:     setPosition (targets.delays, delayStatus, value); break;
            case reverbPosition:    setPosition (targets.reverbs, reverbStatus, value); break;

            case pedalsRoutingMode:
                if (dispatched[(size_t) stompsStatus] >= 0.5f)
                    setOnAllAmplifiers (pedalsRoutingParameter, value);
                break;

            case routing:
                break;  // the audio block reads the routing itself

            default:
                break;
        }

        if (members == nullptr)
            return;

        switch (index)
        {
            case inputLevel:        members->inputGain.store (2.0f * value, std::memory_order_relaxed); break;
            case mixerMode:         members->mixerEnabled.store (value >= 0.5f, std::memory_order_relaxed); break;
            case mixerChainALevel:  members->chainALevel.store (2.0f * value, std::memory_order_relaxed); break;
            case mixerChainBLevel:  members->chainBLevel.store (2.0f * value, std::memory_order_relaxed); break;
            case mixerChainASolo:   members->chainASolo.store (on (value >= 0.5f), std::memory_order_relaxed); break;
            case mixerChainBSolo:   members->chainBSolo.store (on (value >= 0.5f), std::memory_order_relaxed); break;
            case mixerLevel:        members->mixerLevel.store (value, std::memory_order_relaxed); break;
            case outputLevel:       members->outputGain.store (2.0f * value, std::memory_order_relaxed); break;
            default:                break;
        }
    }
}
