#pragma once

#include "dsp/effects/Tuner.h"
#include "dsp/processing/ProgrammableSpecializedAudioProcessor.h"

namespace Vantor
{
    /** The chromatic tuner of the signal chain. While on it passes its input through unchanged
        (or, muted, silences it) and analyses the first input channel: a pitch estimate over the
        last 4096 samples after every 1024, kept until the next one. The editor polls getReading.

        Parameters, linear ranges:
          0 "Status"       0 to 1      default 1    off (Bypassed) below 0.5
          1 "Mute"         0 to 1      default 0    silent output (Muted) at 0.5 and above
          2 "Sensitivity"  200 to 800  default 0.5  (500) no effect on any output

        Bypassed, the tuner copies its inputs and does not analyse, so the reading keeps its last
        value. Normal and Muted both analyse. The window and the hop are counted in
        samples whatever the rate: at 96 kHz an analysis covers 42.7 ms and runs every 10.7 ms.

        Threads: processing and reset on the audio thread; getReading on any other thread
        (the last frequency and the sample rate are atomics, the scale is fixed); parameter changes
        reach the state through the base's atomic routing (in the plug-in they come on the audio
        thread at the top of a block, and the editor reads getReading on the message thread). */
    class GuitarTuner final : public ProgrammableSpecializedAudioProcessor<double>
    {
    public:
        enum ParameterIndex : int32
        {
            statusParameter = 0,
            muteParameter = 1,
            sensitivityParameter = 2,
            numParameters = 3
        };

        /** What the editor shows. */
        struct Reading
        {
            double deviation = 0.0;     // 0 to 1, 0.5 on the note
            double frequency = 0.0;     // Hz
            int32 noteIndex = 0;        // 0 to 87; 0 also below the scale, 87 also above it
            int32 noteInOctave = 0;     // 0 A, 1 A#, 2 B, 3 C, ... 11 G#
        };

        static constexpr int32 windowSize = 4096;
        static constexpr int32 hopSize = 1024;

        /** Analysis at the given rate; the parameters are applied at once (Status on, Mute off). */
        GuitarTuner (const String& name, float sampleRate);
        ~GuitarTuner() override;

        /** The current reading, from one load of the last frequency. */
        void getReading (Reading* out) const noexcept;

        /** The reading the tuner gives for a frequency in Hz. */
        Reading readingFor (double frequency) const noexcept;

        void parameterChanged (int32 index, float value) override;

        const Tuner<double>& getTuner() const noexcept { return tuner; }

    protected:
        using AudioProcessor::doProcessMonoToMono;
        using AudioProcessor::doProcessStereoToStereo;
        using AudioProcessor::processMutedMonoToMono;
        using AudioProcessor::processMutedStereoToStereo;

        void prepare (float fs) override;
        /** Window, counters and last frequency cleared: the reading returns to 0 Hz. */
        void onReset() override;

        // Analyse the first input; pass (or, muted, silence) the audio. In place allowed.
        void doProcessMonoToMono (const double* in, double* out, int32 n) override;
        void doProcessStereoToStereo (const double* inL, const double* inR, double* outL, double* outR, int32 n) override;
        void processMutedMonoToMono (const double* in, double* out, int32 n) override;
        void processMutedStereoToStereo (const double* inL, const double* inR, double* outL, double* outR, int32 n) override;

    private:
        void analyse (const double* in, int32 n) noexcept;

        Tuner<double> tuner;
    };
}
