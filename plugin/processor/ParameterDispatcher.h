#pragma once

#include "plugin/processor/ParameterBindings.h"
#include "plugin/processor/PendingParameterValues.h"

#include "dsp/cabinet/BuiltInCabinet.h"
#include "dsp/processing/AudioProcessor.h"
#include "framework/core/Types.h"
#include "framework/core/Variant.h"
#include "framework/model/ProgrammableComponent.h"

#include <array>
#include <atomic>

namespace Vantor
{
    /** What the dispatch needs of an amplifier simulator: its parameters and its pedal switch. */
    class AmplifierUnitControls
    {
    public:
        virtual ~AmplifierUnitControls() = default;
        virtual void setParameter (int32 index, float value) = 0;
        virtual void setPedalsEnabled (bool enabled) = 0;
    };

    /** The controls of one amplifier simulator of type Amplifier (not owned). */
    template <typename Amplifier>
    class AmplifierUnitControlsOf final : public AmplifierUnitControls
    {
    public:
        explicit AmplifierUnitControlsOf (Amplifier& unitToControl) noexcept : unit (unitToControl) {}

        void setParameter (int32 index, float value) override   { unit.setParameter (index, value); }
        void setPedalsEnabled (bool enabled) override           { unit.setPedalsEnabled (enabled); }

    private:
        Amplifier& unit;
    };

    /** A delay or reverb: its parameters, and its mode, state and reset. */
    struct RoutedEffectUnit
    {
        ProgrammableComponent* parameters = nullptr;
        AudioProcessor* processor = nullptr;

        template <typename Unit>
        static RoutedEffectUnit of (Unit& unit) noexcept { return { &unit, &unit }; }
    };

    /** The gains and the A/B mixer the audio block applies: written by the dispatch, read by the
        audio block, both atomics so that any thread may look. */
    struct GainsAndMixer
    {
        std::atomic<float> inputGain { 1.0f };
        std::atomic<float> outputGain { 1.0f };
        std::atomic<bool> mixerEnabled { false };
        std::atomic<float> chainALevel { 0.5f };
        std::atomic<float> chainBLevel { 0.5f };
        std::atomic<float> chainASolo { 0.0f };
        std::atomic<float> chainBSolo { 0.0f };
        std::atomic<float> mixerLevel { 0.5f };
    };

    /** The units and members a host parameter reaches. Left (or mono) first; amplifier
        simulators and cabinets per chain. A null entry is skipped (a unit not built). */
    struct ParameterDispatchTargets
    {
        ProgrammableComponent* tuner = nullptr;
        std::array<ProgrammableComponent*, 2> noiseGates {};
        std::array<RoutedEffectUnit, 3> delays {};      // pre-amplifier left, right; post-amplifier
        std::array<RoutedEffectUnit, 3> reverbs {};     // the same
        std::array<ProgrammableComponent*, 2> loFis {};
        std::array<AmplifierUnitControls*, 2> amplifiersA {};
        std::array<AmplifierUnitControls*, 2> amplifiersB {};
        std::array<ProgrammableComponent*, 2> cabinetsA {};
        std::array<ProgrammableComponent*, 2> cabinetsB {};
        std::array<BuiltInCabinetSelector*, 2> cabinetSelectorsA {};    // the same cabinets, choosing a built-in cabinet
        std::array<BuiltInCabinetSelector*, 2> cabinetSelectorsB {};
        GainsAndMixer* gainsAndMixer = nullptr;
    };

    /** Carries host parameter values to the processing units and the processor's gains and mixer.

        The host parameter table names what each index reaches: a unit parameter of every unit of
        one kind, or one of the processor's own (gains, mixer, the effects' mode, the delay and
        reverb positions, the pedals switch and routing), decoded here. One look-up in the table
        and one switch route a change. Switching a delay or reverb on, the positions and the pedals look at
        other parameters' values: those are the values this dispatcher last carried (the units'
        view, with one writer), and while a whole program is applied, that program's values.

        The cabinet lock (CabinetLock) comes from the held values (PendingParameterValues): with
        chain A's lock on, "Amp A Model" also picks the built-in cabinet of chain A's cabinets
        (and likewise B), which they play from their next block (the built-in cabinets are
        prepared ahead, so the choice is a hand-over), and their "Cab Model" goes to the built-in
        cabinet; a live "Cab A Model" other than 0 reaches them as 0 while the lock holds. Each
        time the lock acts, getLockChanges counts up, so that the message thread can bring the
        host parameter and the program in line (the audio thread only counts).

        One thread dispatches: the audio thread (dispatchPending at the start of each block and of
        each preparation), or the constructing thread before any audio runs. Real-time safe: no
        allocation, lock or file access; values are clamped to 0..1 and a NaN is ignored. */
    class ParameterDispatcher
    {
    public:
        static constexpr int32 numValues = PendingParameterValues::numValues;

        ParameterDispatcher (const ParameterDispatchTargets& targets, const PendingParameterValues& heldValues);

        ParameterDispatcher (const ParameterDispatcher&) = delete;
        ParameterDispatcher& operator= (const ParameterDispatcher&) = delete;

        /** One live change: carried to the units, then remembered. Indices outside 0..130 and
            NaN are ignored. */
        void dispatchParameter (int32 index, float value) noexcept;

        /** A whole program (numValues values): every value remembered first, then each carried in
            index order, so that each one sees the program's other values. A locked amplifier
            model picks no cabinet here: the program's own cabinet settings follow. */
        void applyProgram (const float* programValues) noexcept;

        /** What pending holds for the units: a program application, else the changed indices in
            ascending order (a value equal to the one last carried is skipped). */
        void dispatchPending (PendingParameterValues& pending) noexcept;

        /** How often the lock has acted on a live change (picked a cabinet or held a cabinet
            model at 0). Any thread. */
        uint32 getLockChanges() const noexcept      { return lockChanges.load (std::memory_order_acquire); }

        /** The value last carried for index (0 outside 0..130). */
        float getDispatchedValue (int32 index) const noexcept;

        //==============================================================================================
        /** The table's targets by kind of unit, both ways, for whoever asks what a unit parameter
            is bound to; the processor translates the cabinets' metadata names with them. */
        const TunerParameterBindings tunerBindings;
        const NoiseGateParameterBindings noiseGateBindings;
        const DelayParameterBindings delayBindings;
        const ReverbParameterBindings reverbBindings;
        const OverdriveParameterBindings overdriveBindings;
        const DistortionParameterBindings distortionBindings;
        const AmpSimAParameterBindings ampSimABindings;
        const AmpSimBParameterBindings ampSimBBindings;
        const CabSimAParameterBindings cabSimABindings;
        const CabSimBParameterBindings cabSimBBindings;
        const LoFiParameterBindings loFiBindings;

    private:
        void dispatch (int32 index, float value) noexcept;
        void dispatchEffect (std::array<RoutedEffectUnit, 3>& units, int32 statusIndex, int32 positionIndex,
                             int32 unitIndex, float value) noexcept;
        void setPosition (std::array<RoutedEffectUnit, 3>& units, int32 statusIndex, float value) noexcept;
        void dispatchAmplifierChain (std::array<AmplifierUnitControls*, 2>& amplifiers,
                                     int32 chain, int32 index, int32 unitIndex, float value) noexcept;
        void setOnAllAmplifiers (int32 unitIndex, float value) noexcept;
        void dispatchToProcessor (int32 processorParameter, float value) noexcept;

        ParameterDispatchTargets targets;
        const PendingParameterValues& held;
        std::array<float, numValues> dispatched {};
        bool applyingProgram = false;

        /** The value a live change carries: a locked chain's cabinet model stays at 0. */
        float heldByLock (int32 index, float value) noexcept;

        std::atomic<uint32> lockChanges { 0 };
    };
}
