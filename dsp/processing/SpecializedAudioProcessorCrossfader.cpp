#include "dsp/processing/SpecializedAudioProcessorCrossfader.h"

#include "dsp/processing/CrossfadeCurve.h"

#include <cassert>
#include <utility>

namespace Vantor
{
    template <typename T>
    SpecializedAudioProcessorCrossfader<T>::SpecializedAudioProcessorCrossfader (std::unique_ptr<Unit> activeUnit, std::unique_ptr<Unit> standbyUnit,
                                                                                 float crossfadeMs, int32 curveTypeToUse)
        : Unit (activeUnit->getName(), activeUnit->getNumParameters(), activeUnit->getNumInputs(), activeUnit->getNumOutputs(), activeUnit->getSampleRate()),
          changes (16),
          curveType (curveTypeToUse)
    {
        assert (activeUnit != nullptr && standbyUnit != nullptr);
        units[0] = std::move (activeUnit);
        units[1] = std::move (standbyUnit);
        Unit& active = *units[0];

        setCrossfadeLength (CrossfadeCurve::lengthInSamples (crossfadeMs, active.getSampleRate()));

        // The hooks below pass each of these on to both copies, so the three agree from here on.
        this->setMode (active.getMode(), true);
        this->setState (active.getState());
        this->setChannelConfiguration (active.getChannelConfiguration());

        for (int32 i = 0; i < active.getNumParameters(); ++i)
            this->insertParameter (i, active.getParameterDefinition (i).name, active.getParameterDefault (i), active.getParameterRange (i));

        for (const auto& entry : active.getCurrentProgram().getMetadataMap())
            this->addMetadata (entry.key, entry.value.value);

        // Nothing is registered yet, so every value goes straight to both copies.
        this->applyAllParameters();
    }

    template <typename T>
    SpecializedAudioProcessorCrossfader<T>::~SpecializedAudioProcessorCrossfader()
    {
        const int32 heard = activeIndex.load (std::memory_order_relaxed);
        units[1 - heard].reset();
        units[heard].reset();
    }

    template <typename T>
    void SpecializedAudioProcessorCrossfader<T>::registerParameter (int32 index)
    {
        if (findChange (index) == nullptr)
            changes.add (new ConcurrentObject<ParameterChange> (ParameterChange { index, T (-1) }));
    }

    template <typename T>
    ConcurrentObject<typename SpecializedAudioProcessorCrossfader<T>::ParameterChange>*
    SpecializedAudioProcessorCrossfader<T>::findChange (int32 index) const noexcept
    {
        // The index of an entry never changes, so the writer may read it from its latest slot.
        for (int32 i = 0; i < changes.size(); ++i)
            if (changes[i]->getLatest().index == index)
                return changes[i];

        return nullptr;
    }

    template <typename T>
    void SpecializedAudioProcessorCrossfader<T>::setCrossfadeLength (int32 length) noexcept
    {
        crossfadeLength = length;
        crossfadeIncrement = CrossfadeCurve::incrementFor<T> (length);
        crossfadePosition = 0;
    }

    //==================================================================================================
    template <typename T>
    void SpecializedAudioProcessorCrossfader<T>::prepare (float fs)
    {
        const float ms = CrossfadeCurve::lengthInMilliseconds (crossfadeLength, getActive().getSampleRate());
        setCrossfadeLength (CrossfadeCurve::lengthInSamples (ms, fs));
        getActive().setSampleRate (fs);
        getStandby().setSampleRate (fs);
    }

    template <typename T>
    void SpecializedAudioProcessorCrossfader<T>::prepareBlockSize (int32 n)
    {
        getActive().setBlockSize (n);
        getStandby().setBlockSize (n);

        if (n <= 0 || n > BaseSpecializedAudioProcessor<T>::maximumScratchCapacity)
            return;

        const int32 capacity = BaseSpecializedAudioProcessor<T>::nextPowerOfTwo (n);

        if (capacity <= mixBufferCapacity)
            return;

        for (auto& buffer : mixBuffers)
        {
            AlignedArray<T> grown (capacity);
            buffer = std::move (grown);
        }

        mixBufferCapacity = capacity;
    }

    template <typename T>
    void SpecializedAudioProcessorCrossfader<T>::onReset()
    {
        getActive().reset();
        getStandby().reset();
        crossfadePosition = 0;
    }

    template <typename T>
    bool SpecializedAudioProcessorCrossfader<T>::supportsChannelConfiguration (int32 configuration) const
    {
        return getActive().supportsChannelConfiguration (configuration);
    }

    template <typename T>
    void SpecializedAudioProcessorCrossfader<T>::tempoChanged (float bpm)
    {
        units[0]->setTempo (bpm);
        units[1]->setTempo (bpm);
    }

    template <typename T>
    void SpecializedAudioProcessorCrossfader<T>::modeChanged (int32 mode)
    {
        units[0]->setMode (mode, true);
        units[1]->setMode (mode, true);
    }

    template <typename T>
    void SpecializedAudioProcessorCrossfader<T>::stateChanged (int32 state)
    {
        units[0]->setState (state);
        units[1]->setState (state);
    }

    template <typename T>
    void SpecializedAudioProcessorCrossfader<T>::channelConfigurationChanged (int32 configuration)
    {
        units[0]->setChannelConfiguration (configuration);
        units[1]->setChannelConfiguration (configuration);
    }

    //==================================================================================================
    template <typename T>
    bool SpecializedAudioProcessorCrossfader<T>::acceptParameterValue (int32 index, float value)
    {
        return getActive().acceptParameterValue (index, value);
    }

    template <typename T>
    Result SpecializedAudioProcessorCrossfader<T>::validateMetadata (const String& name, const Variant& value)
    {
        return getActive().checkMetadata (name, value);
    }

    template <typename T>
    void SpecializedAudioProcessorCrossfader<T>::parameterChanged (int32 index, float value)
    {
        if (crossfadeEnabled)
        {
            if (auto* change = findChange (index))
            {
                ParameterChange& spare = change->getSpare();
                spare.index = index;
                spare.value = T (value);
                change->set (spare);
                return;
            }
        }

        Unit& active = getActive();
        Unit& standby = getStandby();
        active.setParameter (index, value);
        standby.setParameter (index, value);
    }

    template <typename T>
    void SpecializedAudioProcessorCrossfader<T>::parameterDefaultChanged (int32 index, float value)
    {
        units[0]->setParameterDefault (index, value);
        units[1]->setParameterDefault (index, value);
    }

    template <typename T>
    void SpecializedAudioProcessorCrossfader<T>::parameterRangeChanged (int32 index, const ParameterRange& range)
    {
        units[0]->setParameterRange (index, range);
        units[1]->setParameterRange (index, range);
    }

    template <typename T>
    void SpecializedAudioProcessorCrossfader<T>::defaultProgramStored()
    {
        units[0]->storeCurrentProgramAsDefault();
        units[1]->storeCurrentProgramAsDefault();
    }

    template <typename T>
    void SpecializedAudioProcessorCrossfader<T>::metadataChanged (const String& name, const Variant& value)
    {
        // A copy's refusal changes nothing: the crossfader's own entry was validated against the
        // active copy already.
        units[0]->setMetadata (name, value);
        units[1]->setMetadata (name, value);
    }

    //==================================================================================================
    template <typename T>
    void SpecializedAudioProcessorCrossfader<T>::takeChanges()
    {
        if (! crossfadeEnabled || fading || changes.size() == 0)
            return;

        Unit& active = getActive();
        Unit& standby = getStandby();

        for (int32 i = 0; i < changes.size(); ++i)
        {
            if (! changes[i]->update())
                continue;

            const ParameterChange& change = changes[i]->get();

            // A NaN on either side counts as a change.
            if (change.value == T (active.getParameter (change.index)))
                continue;

            standby.setParameter (change.index, float (change.value));

            // A refused value (a locked parameter) leaves the copies equal: nothing to fade to.
            if (! (standby.getParameter (change.index) == active.getParameter (change.index)))
                fading = true;
        }

        if (copyStateOnChange && fading)
            standby.copyStateFrom (active);
    }

    template <typename T>
    void SpecializedAudioProcessorCrossfader<T>::finishFade()
    {
        Unit& active = getActive();
        Unit& standby = getStandby();

        for (int32 i = 0; i < changes.size(); ++i)
        {
            const int32 index = changes[i]->get().index;
            const float value = standby.getParameter (index);

            if (! (active.getParameter (index) == value))
                active.setParameter (index, value);
        }

        activeIndex.store (1 - activeIndex.load (std::memory_order_relaxed), std::memory_order_release);
        active.reset();
        fading = false;
        crossfadePosition = 0;
    }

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
        if (n <= 0)
            return;

        takeChanges();

        if (fading && (crossfadeLength <= 0 || n > mixBufferCapacity))
            finishFade();

        if (! fading)
        {
            runUnit<configuration> (getActive(), in1, in2, out1, out2, n);
            return;
        }

        T* const mix1 = mixBuffers[0].get();
        T* const mix2 = mixBuffers[1].get();

        // The standby first: it must read the caller's input before the active copy overwrites it
        // in an in-place call.
        runUnit<configuration> (getStandby(), in1, in2, mix1, mix2, n);
        runUnit<configuration> (getActive(), in1, in2, out1, out2, n);

        const T start = T (crossfadePosition) * crossfadeIncrement;
        CrossfadeCurve::blend (out1, mix1, n, start, crossfadeIncrement, curveType);

        if constexpr (configuration != MonoToMono)
            CrossfadeCurve::blend (out2, mix2, n, start, crossfadeIncrement, curveType);

        crossfadePosition = n > crossfadeLength - crossfadePosition ? crossfadeLength : crossfadePosition + n;

        if (crossfadePosition >= crossfadeLength)
            finishFade();
    }

    template <typename T>
    void SpecializedAudioProcessorCrossfader<T>::doProcessMonoToMono (const T* in, T* out, int32 n)
    {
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

    template <typename T>
    void SpecializedAudioProcessorCrossfader<T>::doProcessDualMonoToDualMono (const T* in1, const T* in2, T* out1, T* out2, int32 n)
    {
        processBlock<DualMonoToDualMono> (in1, in2, out1, out2, n);
    }

    //==================================================================================================
    template class SpecializedAudioProcessorCrossfader<float>;
    template class SpecializedAudioProcessorCrossfader<double>;
}
