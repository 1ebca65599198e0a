#pragma once

#include "dsp/effects/Gate.h"
#include "dsp/processing/ProgrammableSpecializedAudioProcessor.h"

namespace Vantor
{
    /** The unit that silences the guitar between notes: a Gate<double> with the parameter face
        and process entries of a processing unit, one input and one output.

        Parameters, all linear ranges:
          0 "Status"     0 to 1       default 1     Normal at 0.5 and above, else Bypassed
          1 "Threshold"  -90 to 0 dB  default 0.4   (-54 dB)
          2 "Attack"     0.01 to 50   default 0.1   (5.009 ms)
          3 "Decay"      1 to 200     default 0.25  (50.75 ms)

        The constructor does not apply the parameters: the gate keeps its own initial values
        (threshold 0 dB, 10 ms, 100 ms, detectors at 44100 Hz whatever the unit's rate) until the
        owner applies a program and prepares the unit. Parameter changes take effect from the next
        sample without smoothing; they may come from any one thread while the audio thread processes
        (see Gate); in the plug-in, the audio thread itself at the top of a block. While bypassed
        the gate does not run, so its gain resumes from where it stood. */
    class NoiseGate final : public ProgrammableSpecializedAudioProcessor<double>
    {
    public:
        enum ParameterIndex : int32
        {
            statusParameter = 0,
            thresholdParameter = 1,
            attackParameter = 2,
            decayParameter = 3,
            numParameters = 4
        };

        NoiseGate (const String& name, float sampleRate);
        ~NoiseGate() override;

        void parameterChanged (int32 index, float value) override;

        const Gate<double>& getGate() const noexcept { return gate; }

    protected:
        using AudioProcessor::doProcessMonoToMono;

        /** Both detectors take fs; the times in ms stay. */
        void prepare (float fs) override;
        /** Gain and detector levels back to 0: the gate closes. */
        void onReset() override;
        /** out[i] = gate (in[i]); in place allowed. */
        void doProcessMonoToMono (const double* in, double* out, int32 n) override;

    private:
        Gate<double> gate;
    };
}
