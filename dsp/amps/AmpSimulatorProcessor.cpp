/*
 * Runs an amplifier block through a table of three entries, each pairing a member function with an
 * output gain. A mode setter picks the entry, and the block method loads that index once, calls
 * the entry's function and scales the result. Derived models supply the two halves.
 */
#include "dsp/amps/AmpSimulatorProcessor.h"

namespace Vantor
{
    // The entries must stay in CircuitMode order, because the mode value indexes the table. The
    // member pointers name virtual functions, so a call through them lands on the derived model's
    // override.
    template <typename T>
    AmpSimulatorProcessor<T>::AmpSimulatorProcessor (const String& name, int32 parameterCount, float sampleRate,
                                                     double fullAmpGain, double preampGain, double powerAmpGain)
        : ProgrammableSpecializedAudioProcessor<T> (name, parameterCount, 1, 1, sampleRate),
          circuitModes { { { this, &AmpSimulatorProcessor::processFullAmp, fullAmpGain },
                           { this, &AmpSimulatorProcessor::processPreamp, preampGain },
                           { this, &AmpSimulatorProcessor::processPowerAmp, powerAmpGain } } }
    {
    }

    template <typename T>
    AmpSimulatorProcessor<T>::~AmpSimulatorProcessor() = default;

    template <typename T>
    void AmpSimulatorProcessor<T>::processFullAmp (const T* in, T* out, int32 n)
    {
        processPreamp (in, out, n);
        processPowerAmp (out, out, n);
    }

    template <typename T>
    void AmpSimulatorProcessor<T>::setCircuitMode (int32 mode) noexcept
    {
        // The clamp keeps the later table lookup in bounds, as that lookup has no check: -1
        // becomes 0 and 7 becomes 2.
        circuitMode.store (mode < fullAmp ? fullAmp : (mode > powerAmpOnly ? powerAmpOnly : mode), std::memory_order_relaxed);
    }

    template <typename T>
    void AmpSimulatorProcessor<T>::setCircuitModeGain (int32 mode, double gain) noexcept
    {
        if (mode >= 0 && mode < numCircuitModes)
            circuitModes[size_t (mode)].gain = gain;
    }

    template <typename T>
    double AmpSimulatorProcessor<T>::getCircuitModeGain (int32 mode) const noexcept
    {
        return mode >= 0 && mode < numCircuitModes ? circuitModes[size_t (mode)].gain : 0.0;
    }

    template <typename T>
    void AmpSimulatorProcessor<T>::doProcessMonoToMono (const T* in, T* out, int32 n)
    {
        if (n <= 0)
            return;

        const CircuitModeEntry& entry = circuitModes[size_t (circuitMode.load (std::memory_order_relaxed))];
        (entry.processor->*entry.operation) (in, out, n);

        const T gain = T (entry.gain);

        // Full amp mode gets its own gain alone; the gains of the other two modes are not
        // multiplied in.
        for (int32 i = 0; i < n; ++i)
            out[i] = out[i] * gain;
    }

    // The member definitions live in this source file, so another sample type needs its own
    // instantiation here to link.
    template class AmpSimulatorProcessor<double>;
}
