/*
 * Presents two instances of a processing unit, one active and one standby, as a single unit of the
 * same kind. The constructor takes its shape, settings and parameters from the active instance.
 * From then on, the change hooks forward mode, state, tempo, metadata and parameter edits to both
 * instances, so that they stay alike. Audio takes one path: each doProcess entry calls
 * processBlock with its configuration, which hands the engine a callback that runs one instance
 * through runUnit. The engine owns both instances and holds the fade length and mix buffers that
 * the preparation hooks update.
 */
#include "dsp/processing/SpecializedAudioProcessorCrossfader.h"

#include "dsp/processing/CrossfadeCurve.h"

#include <utility>

namespace Vantor
{
    // The base class is constructed before the engine member, so activeUnit is still readable in
    // the first initialiser and is moved from only in the second. Swapping these roles would
    // dereference an empty pointer. activeUnit must not be null.
    template <typename T>
    SpecializedAudioProcessorCrossfader<T>::SpecializedAudioProcessorCrossfader (std::unique_ptr<Unit> activeUnit, std::unique_ptr<Unit> standbyUnit,
                                                                                 float crossfadeMs, int32 curveTypeToUse)
        : Unit (activeUnit->getName(), activeUnit->getNumParameters(), activeUnit->getNumInputs(), activeUnit->getNumOutputs(), activeUnit->getSampleRate()),
          engine (std::move (activeUnit), std::move (standbyUnit), curveTypeToUse)
    {
        // The constructor argument has been moved from by now, so the unit is reached through the
        // engine.
        Unit& active = engine.getActive();

        engine.setCrossfadeLength (CrossfadeCurve::lengthInSamples (crossfadeMs, active.getSampleRate()));

        // The hooks below pass each of these on to both copies, so the three agree from here on.
        this->setMode (active.getMode(), true);
        // Virtual calls made in a constructor body resolve to this class's overrides, so these
        // setters can already reach the hooks below, but not those of a further derived class.
        this->setState (active.getState());
        this->setChannelConfiguration (active.getChannelConfiguration());

        // Parameters are inserted in ascending index order, so an index means the same parameter
        // here and in the copies. The hooks rely on this when they pass an index on unchanged.
        for (int32 i = 0; i < active.getNumParameters(); ++i)
            this->insertParameter (i, active.getParameterDefinition (i).name, active.getParameterDefault (i), active.getParameterRange (i));

        for (const auto& entry : active.getCurrentProgram().getMetadataMap())
            this->addMetadata (entry.key, entry.value.value);

        // Nothing is registered yet, so every value goes straight to both copies.
        this->applyAllParameters();
    }

    template <typename T>
    SpecializedAudioProcessorCrossfader<T>::~SpecializedAudioProcessorCrossfader() = default;

    // Once an index is registered, parameterChanged may find its value taken by the engine instead
    // of setting it on the copies directly.
    template <typename T>
    void SpecializedAudioProcessorCrossfader<T>::registerParameter (int32 index)
    {
        engine.registerParameter (index);
    }

    //==================================================================================================
    template <typename T>
    void SpecializedAudioProcessorCrossfader<T>::prepare (float fs)
    {
        // The fade is stored in samples, so its duration must be worked out from the old rate
        // before the copies receive the new one. For example, 480 samples at 48 kHz are 10 ms,
        // which becomes 960 samples at 96 kHz. With the setSampleRate calls first, the sample
        // count would stay at 480 and the fade would shrink to 5 ms.
        const float ms = CrossfadeCurve::lengthInMilliseconds (engine.getCrossfadeLength(), getActive().getSampleRate());
        engine.setCrossfadeLength (CrossfadeCurve::lengthInSamples (ms, fs));
        getActive().setSampleRate (fs);
        getStandby().setSampleRate (fs);
    }

    template <typename T>
    void SpecializedAudioProcessorCrossfader<T>::prepareBlockSize (int32 n)
    {
        getActive().setBlockSize (n);
        getStandby().setBlockSize (n);

        // These are the bounds that BaseSpecializedAudioProcessor::setBlockSize applies; beyond
        // them the rounding up to a power of two below has no valid int32 result.
        if (n <= 0 || n > BaseSpecializedAudioProcessor<T>::maximumScratchCapacity)
            return;

        // Rounding up matches the growth of the scratch buffers: a block size of 480 asks for 512
        // samples, and a later change to 500 asks for the same 512.
        engine.growMixBuffers (BaseSpecializedAudioProcessor<T>::nextPowerOfTwo (n));
    }

    template <typename T>
    void SpecializedAudioProcessorCrossfader<T>::onReset()
    {
        getActive().reset();
        getStandby().reset();
        engine.restartFade();
    }

    template <typename T>
    bool SpecializedAudioProcessorCrossfader<T>::supportsChannelConfiguration (int32 configuration) const
    {
        // The active copy answers for both, so the two units must support the same configurations.
        return getActive().supportsChannelConfiguration (configuration);
    }

    template <typename T>
    void SpecializedAudioProcessorCrossfader<T>::tempoChanged (float bpm)
    {
        // Addressing the copies by position reaches each exactly once, even if the roles swap
        // between the two calls.
        engine.getCopy (0).setTempo (bpm);
        engine.getCopy (1).setTempo (bpm);
    }

    template <typename T>
    void SpecializedAudioProcessorCrossfader<T>::modeChanged (int32 mode)
    {
        engine.getCopy (0).setMode (mode, true);
        engine.getCopy (1).setMode (mode, true);
    }

    template <typename T>
    void SpecializedAudioProcessorCrossfader<T>::stateChanged (int32 state)
    {
        engine.getCopy (0).setState (state);
        engine.getCopy (1).setState (state);
    }

    template <typename T>
    void SpecializedAudioProcessorCrossfader<T>::channelConfigurationChanged (int32 configuration)
    {
        engine.getCopy (0).setChannelConfiguration (configuration);
        engine.getCopy (1).setChannelConfiguration (configuration);
    }

    //==================================================================================================
    template <typename T>
    bool SpecializedAudioProcessorCrossfader<T>::acceptParameterValue (int32 index, float value)
    {
        // Only the active copy judges the value, yet parameterChanged can pass it to both, so the
        // two must accept the same values.
        return getActive().acceptParameterValue (index, value);
    }

    template <typename T>
    Result SpecializedAudioProcessorCrossfader<T>::validateMetadata (const String& name, const Variant& value)
    {
        return getActive().checkMetadata (name, value);
    }

    // The value is offered to the engine first. When publish returns true the copies are not
    // touched here; otherwise, as for an unregistered index, both are set directly.
    template <typename T>
    void SpecializedAudioProcessorCrossfader<T>::parameterChanged (int32 index, float value)
    {
        if (engine.publish (index, T (value)))
            return;

        // Both copies by position, not by role: a fade may end between two reads of the active
        // index, and the same copy would then be set twice while the other missed the change.
        engine.getCopy (0).setParameter (index, value);
        engine.getCopy (1).setParameter (index, value);
    }

    template <typename T>
    void SpecializedAudioProcessorCrossfader<T>::parameterDefaultChanged (int32 index, float value)
    {
        engine.getCopy (0).setParameterDefault (index, value);
        engine.getCopy (1).setParameterDefault (index, value);
    }

    template <typename T>
    void SpecializedAudioProcessorCrossfader<T>::parameterRangeChanged (int32 index, const ParameterRange& range)
    {
        engine.getCopy (0).setParameterRange (index, range);
        engine.getCopy (1).setParameterRange (index, range);
    }

    template <typename T>
    void SpecializedAudioProcessorCrossfader<T>::defaultProgramStored()
    {
        // Each copy stores its own current program, so the defaults agree only as far as the
        // copies' current values do.
        engine.getCopy (0).storeCurrentProgramAsDefault();
        engine.getCopy (1).storeCurrentProgramAsDefault();
    }

    template <typename T>
    void SpecializedAudioProcessorCrossfader<T>::metadataChanged (const String& name, const Variant& value)
    {
        // A copy's refusal changes nothing: the crossfader's own entry was validated against the
        // active copy already.
        engine.getCopy (0).setMetadata (name, value);
        engine.getCopy (1).setMetadata (name, value);
    }

    //==================================================================================================
    template <typename T>
    template <int32 configuration>
    void SpecializedAudioProcessorCrossfader<T>::runUnit (Unit& unit, const T* in1, const T* in2, T* out1, T* out2, int32 n)
    {
        // The unit's own entries, so its mode and state apply.
        if constexpr (configuration == MonoToMono)
            unit.processMonoToMono (in1, out1, n);
        else if constexpr (configuration == MonoToDualMono)
            unit.processMonoToDualMono (in1, out1, out2, n);
        else if constexpr (configuration == MonoToStereo)
            unit.processMonoToStereo (in1, out1, out2, n);
        else if constexpr (configuration == StereoToStereo)
            unit.processStereoToStereo (in1, in2, out1, out2, n);
        else
            unit.processDualMonoToDualMono (in1, in2, out1, out2, n);
    }

    template <typename T>
    template <int32 configuration>
    void SpecializedAudioProcessorCrossfader<T>::processBlock (const T* in1, const T* in2, T* out1, T* out2, int32 n)
    {
        // The engine chooses which unit runs and where its output goes, so o1 and o2 need not be
        // the caller's buffers. The inputs and n are captured by value: each call of the callback
        // covers the whole block from its first sample.
        engine.processBlock (n, out1, out2, [in1, in2, n] (Unit& unit, T* o1, T* o2)
        {
            runUnit<configuration> (unit, in1, in2, o1, o2, n);
        });
    }

    template <typename T>
    void SpecializedAudioProcessorCrossfader<T>::doProcessMonoToMono (const T* in, T* out, int32 n)
    {
        // The null pointers are never dereferenced by runUnit, whose mono-to-mono branch uses only
        // in1 and out1. The engine also receives the null second output.
        processBlock<MonoToMono> (in, nullptr, out, nullptr, n);
    }

    template <typename T>
    void SpecializedAudioProcessorCrossfader<T>::doProcessMonoToStereo (const T* in, T* out1, T* out2, int32 n)
    {
        processBlock<MonoToStereo> (in, nullptr, out1, out2, n);
    }

    template <typename T>
    void SpecializedAudioProcessorCrossfader<T>::doProcessMonoToDualMono (const T* in, T* out1, T* out2, int32 n)
    {
        processBlock<MonoToDualMono> (in, nullptr, out1, out2, n);
    }

    template <typename T>
    void SpecializedAudioProcessorCrossfader<T>::doProcessStereoToStereo (const T* in1, const T* in2, T* out1, T* out2, int32 n)
    {
        processBlock<StereoToStereo> (in1, in2, out1, out2, n);
    }

    // This configuration has no test of its own in runUnit but lands in the final else. A further
    // configuration would need a branch before it, or it would run as dual mono.
    template <typename T>
    void SpecializedAudioProcessorCrossfader<T>::doProcessDualMonoToDualMono (const T* in1, const T* in2, T* out1, T* out2, int32 n)
    {
        processBlock<DualMonoToDualMono> (in1, in2, out1, out2, n);
    }

    //==================================================================================================
    template class SpecializedAudioProcessorCrossfader<float>;
    // The member definitions are visible only in this source file, so a sample type other than
    // these two would fail to link.
    template class SpecializedAudioProcessorCrossfader<double>;
}
