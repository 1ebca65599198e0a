#pragma once

#include "dsp/processing/CrossfadeEngine.h"
#include "dsp/processing/ProgrammableSpecializedAudioProcessor.h"
#include "framework/core/Result.h"
#include "framework/core/String.h"
#include "framework/core/Types.h"
#include "framework/core/Variant.h"
#include "framework/model/ParameterRange.h"

#include <memory>

namespace Vantor
{
    /** A processing unit made of two identical programmable units of which one is heard. A change
        of a parameter that cannot move while the signal runs (a microphone position that swaps
        impulse responses) goes to the idle copy, and the output fades from the heard copy to the
        changed one over a fixed time along a curve; then the roles swap, the old copy takes the
        new values and is reset.

        The crossfader's own parameters, metadata, mode, state and channel configuration mirror
        the copies': every change of them is passed on to both. A registered parameter is handed
        to the audio thread through a ConcurrentObject and taken at the start of the next block;
        any other parameter (or any, with crossfading disabled) is set on both copies at once from
        the calling thread. While a fade runs, new changes wait in their hand-over (the newest wins)
        and start the next fade at the first block after it; a change that leaves the standby equal
        to the active copy (a refused value) starts none. While the crossfader itself is
        bypassed or muted, its own entries answer and neither copy runs.

        During a fade the standby copy runs first, into the mix buffers, then the active copy into
        the real outputs, so both read the caller's input even in place. Processing allocates
        nothing: the mix buffers grow when the block size is prepared. A fade length of 0 samples
        or a block longer than the mix buffers finishes the switch at once instead of fading. */
    template <typename T>
    class SpecializedAudioProcessorCrossfader : public ProgrammableSpecializedAudioProcessor<T>
    {
    public:
        using Unit = ProgrammableSpecializedAudioProcessor<T>;

    private:
        /** How the engine reaches a unit: through its normalised parameters, reset and state copy. */
        struct UnitAccess
        {
            static T get (const Unit& unit, int32 index)                 { return T (unit.getParameter (index)); }
            static void set (Unit& unit, int32 index, T value)           { unit.setParameter (index, float (value)); }
            static void clear (Unit& unit)                               { unit.reset(); }
            static void copyState (Unit& destination, Unit& source)       { destination.copyStateFrom (source); }
        };

        using Engine = CrossfadeEngine<Unit, T, UnitAccess>;

    public:
        /** A parameter index and its new normalised value. */
        using ParameterChange = typename Engine::ParameterChange;

        /** Takes both units over (built alike). The crossfader gets the active unit's name,
            parameter count, channel counts, rate, mode, state and channel configuration, defines
            its parameters and metadata from the active unit's defaults and pushes them into both
            units. The fade lasts crossfadeMs, shaped by mapCurve of curveType. */
        SpecializedAudioProcessorCrossfader (std::unique_ptr<Unit> activeUnit, std::unique_ptr<Unit> standbyUnit, float crossfadeMs, int32 curveType);
        ~SpecializedAudioProcessorCrossfader() override;

        /** Makes changes of index fade (once per index). Owners register right after
            construction, before any block is processed: the list is not guarded. */
        void registerParameter (int32 index);

        /** Configuration, before processing starts: with crossfading disabled every change goes to
            both copies at once; with state copying a fade starts from the active copy's signal. */
        void setCrossfadeEnabled (bool enabled) noexcept        { engine.setCrossfadeEnabled (enabled); }
        void setCopyStateOnChange (bool copy) noexcept          { engine.setCopyStateOnChange (copy); }

        /** The copy that is heard, and the other. They swap when a fade ends (audio thread). */
        Unit& getActive() const noexcept        { return engine.getActive(); }
        Unit& getStandby() const noexcept       { return engine.getStandby(); }

        bool isCrossfadeEnabled() const noexcept        { return engine.isCrossfadeEnabled(); }
        bool isFading() const noexcept                  { return engine.isFading(); }
        int32 getCurveType() const noexcept             { return engine.getCurveType(); }
        int32 getCrossfadeLength() const noexcept       { return engine.getCrossfadeLength(); }
        int32 getCrossfadePosition() const noexcept     { return engine.getCrossfadePosition(); }
        T getCrossfadeIncrement() const noexcept        { return engine.getCrossfadeIncrement(); }
        int32 getMixBufferCapacity() const noexcept     { return engine.getMixBufferCapacity(); }
        int32 getNumRegisteredParameters() const noexcept   { return engine.getNumRegisteredParameters(); }

        //==============================================================================================
        bool supportsChannelConfiguration (int32 configuration) const override;

        // The component face: answers are the active copy's, changes go to both copies.
        bool acceptParameterValue (int32 index, float value) override;
        Result validateMetadata (const String& name, const Variant& value) override;
        void parameterChanged (int32 index, float value) override;
        void parameterDefaultChanged (int32 index, float value) override;
        void parameterRangeChanged (int32 index, const ParameterRange& range) override;
        void defaultProgramStored() override;
        void metadataChanged (const String& name, const Variant& value) override;

    protected:
        /** Keeps the fade's length in milliseconds (from the active copy's rate before the change),
            restarts a running fade from 0 and gives both copies fs. */
        void prepare (float fs) override;
        /** Both copies take n; the mix buffers grow to the next power of two >= n. */
        void prepareBlockSize (int32 n) override;
        /** Resets both copies; a running fade restarts from 0. */
        void onReset() override;
        void tempoChanged (float bpm) override;
        void modeChanged (int32 mode) override;
        void stateChanged (int32 state) override;
        void channelConfigurationChanged (int32 configuration) override;

        using AudioProcessor::doProcessMonoToMono;
        using AudioProcessor::doProcessMonoToStereo;
        using AudioProcessor::doProcessMonoToDualMono;
        using AudioProcessor::doProcessStereoToStereo;
        using AudioProcessor::doProcessDualMonoToDualMono;

        void doProcessMonoToMono (const T* in, T* out, int32 n) override;
        void doProcessMonoToStereo (const T* in, T* out1, T* out2, int32 n) override;
        void doProcessMonoToDualMono (const T* in, T* out1, T* out2, int32 n) override;
        void doProcessStereoToStereo (const T* in1, const T* in2, T* out1, T* out2, int32 n) override;
        void doProcessDualMonoToDualMono (const T* in1, const T* in2, T* out1, T* out2, int32 n) override;

    private:
        template <int32 configuration>
        void processBlock (const T* in1, const T* in2, T* out1, T* out2, int32 n);

        template <int32 configuration>
        static void runUnit (Unit& unit, const T* in1, const T* in2, T* out1, T* out2, int32 n);

        Engine engine;
    };

    extern template class SpecializedAudioProcessorCrossfader<float>;
    extern template class SpecializedAudioProcessorCrossfader<double>;
}
