#pragma once

#include "dsp/processing/ModuleState.h"
#include "dsp/processing/ProgrammableSpecializedAudioProcessor.h"
#include "framework/core/String.h"
#include "framework/core/Types.h"

#include <array>
#include <atomic>

namespace Vantor
{
    /** Base of the amplifier models. A model is split into its preamplifier and its power
        amplifier; the circuit mode picks what a block runs: both in series (full amplifier), the
        preamplifier alone, or the power amplifier alone (the chain routes its pedals in front of
        the power stage that way). Each mode has its own fixed output gain, which also carries the
        polarity the model's last stage gives its signal.

        The circuit mode is written from the parameter thread (a model's "Circuit Mode", the
        chain's routing) while the audio thread dispatches on it: it is an atomic, read once per
        block, and every write is held to the three modes. In the plug-in the parameter thread is
        the audio thread between blocks (see AmpSimulator). The gains are set while the model is
        built and only read afterwards. */
    template <typename T>
    class AmpSimulatorProcessor : public ProgrammableSpecializedAudioProcessor<T>
    {
    public:
        enum CircuitMode : int32
        {
            fullAmp = 0,
            preampOnly = 1,
            powerAmpOnly = 2
        };

        static constexpr int32 numCircuitModes = 3;

        using Operation = void (AmpSimulatorProcessor::*) (const T*, T*, int32);

        /** What a circuit mode runs and the gain applied to its output. */
        struct CircuitModeEntry
        {
            AmpSimulatorProcessor* processor;
            Operation operation;
            double gain;
        };

        /** One input, one output; circuit mode 0 (full amplifier). */
        AmpSimulatorProcessor (const String& name, int32 parameterCount, float sampleRate,
                               double fullAmpGain, double preampGain, double powerAmpGain);

        ~AmpSimulatorProcessor() override;

        //==============================================================================
        /** The model's two halves, in and out of the same length; in and out may be one buffer. */
        virtual void processPreamp (const T* in, T* out, int32 n) = 0;
        virtual void processPowerAmp (const T* in, T* out, int32 n) = 0;

        /** The preamplifier from in to out, then the power amplifier in place on out. */
        virtual void processFullAmp (const T* in, T* out, int32 n);

        //==============================================================================
        /** Any thread. Values outside 0..2 are held to the nearest mode. */
        void setCircuitMode (int32 mode) noexcept;
        int32 getCircuitMode() const noexcept       { return circuitMode.load (std::memory_order_relaxed); }

        /** While the model is built (not while audio runs). Modes outside 0..2 are ignored. */
        void setCircuitModeGain (int32 mode, double gain) noexcept;
        double getCircuitModeGain (int32 mode) const noexcept;

        //==============================================================================
        /** The decoding every model applies to its normalised controls. A status is Normal when the
            value is at least 0.5, else Bypassed (NaN too). */
        static int32 decodeStatus (float value) noexcept
        {
            return value >= 0.5f ? ModuleState::Normal : ModuleState::Bypassed;
        }

        /** A choice of k items: int (k x value) in single precision, truncated, with the value 1
            folded into the last item; anything below 0 (NaN too) gives item 0, beyond 1 the last. */
        static int32 decodeChoice (float value, int32 k) noexcept
        {
            const float scaled = float (k) * value;

            if (! (scaled >= 1.0f))
                return 0;

            return scaled < float (k) ? int32 (scaled) : k - 1;
        }

    protected:
        using AudioProcessor::doProcessMonoToMono;

        /** The circuit-mode dispatch: the mode's operation, then its gain. */
        void doProcessMonoToMono (const T* in, T* out, int32 n) override;

    private:
        std::array<CircuitModeEntry, numCircuitModes> circuitModes;
        std::atomic<int32> circuitMode { fullAmp };
    };

    extern template class AmpSimulatorProcessor<double>;
}
