/*
 * Passes audio through, or silences it, while feeding the input to a pitch tuner's accumulator,
 * and turns the tuner's frequency into a note reading on request. The status and mute parameters
 * together pick the processor state: bypassed, muted or normal. The plain and the muted routines
 * both analyse the input before they write the output, so tuning goes on while the output is
 * silent.
 */
#include "dsp/effects/GuitarTuner.h"

#include <algorithm>
#include <cstring>

namespace Vantor
{
    namespace
    {
        constexpr int32 peakPickingMethod = PitchDetector<double>::firstClearPeak;
        constexpr float scaleReference = 220.0f;

        ParameterRange linearRange (float minimum, float maximum) noexcept
        {
            ParameterRange range;
            range.minimum = minimum;
            range.maximum = maximum;
            return range;
        }

        void copySamples (const double* in, double* out, int32 n) noexcept
        {
            // memmove copes with partly overlapping buffers; when in equals out the samples are
            // already in place.
            if (in != out && n > 0)
                std::memmove (out, in, size_t (n) * sizeof (double));
        }

        void clearSamples (double* out, int32 n) noexcept
        {
            if (n > 0)
                std::fill (out, out + n, 0.0);
        }
    }

    GuitarTuner::GuitarTuner (const String& name, float sampleRate)
        : ProgrammableSpecializedAudioProcessor<double> (name, numParameters, 2, 2, sampleRate),
          tuner (peakPickingMethod, windowSize, sampleRate, hopSize, scaleReference)
    {
        insertParameter (statusParameter, "Status", 1.0f, linearRange (0.0f, 1.0f));
        insertParameter (muteParameter, "Mute", 0.0f, linearRange (0.0f, 1.0f));
        insertParameter (sensitivityParameter, "Sensitivity", 0.5f, linearRange (200.0f, 800.0f));
        applyAllParameters();
    }

    GuitarTuner::~GuitarTuner() = default;

    void GuitarTuner::getReading (Reading* out) const noexcept
    {
        *out = readingFor (tuner.getFrequency());
    }

    GuitarTuner::Reading GuitarTuner::readingFor (double frequency) const noexcept
    {
        Reading reading;
        reading.deviation = tuner.getDeviation (frequency);
        reading.frequency = frequency;

        // The note is looked up with the frequency in single precision.
        const int32 index = tuner.findRange (double (float (frequency)));
        // A frequency above the scale reads as the last note; otherwise a negative index reads as
        // note 0.
        reading.noteIndex = index == Tuner<double>::aboveScale ? Tuner<double>::numNotes - 1 : std::max (index, int32 (0));
        // Index 25 gives 25 % 12 = 1.
        reading.noteInOctave = reading.noteIndex >= 1 ? reading.noteIndex % 12 : 0;
        return reading;
    }

    void GuitarTuner::parameterChanged (int32 index, float)
    {
        if (index != statusParameter && index != muteParameter)
            return;   // "Sensitivity" changes nothing

        // Both values are read back because either change needs the pair. Status is tested first:
        // status 0.3 with mute 1 gives Bypassed, status 1 with mute 0.5 gives Muted.
        const float status = getParameter (statusParameter);
        const float mute = getParameter (muteParameter);
        setState (status < 0.5f ? Bypassed : (mute >= 0.5f ? Muted : Normal));
    }

    void GuitarTuner::prepare (float fs)
    {
        tuner.setSampleRate (fs);
    }

    void GuitarTuner::onReset()
    {
        tuner.getAccumulator().reset();
    }

    void GuitarTuner::analyse (const double* in, int32 n) noexcept
    {
        if (n > 0)
            tuner.getAccumulator().process (in, n);
    }

    void GuitarTuner::doProcessMonoToMono (const double* in, double* out, int32 n)
    {
        analyse (in, n);
        copySamples (in, out, n);
    }

    void GuitarTuner::doProcessStereoToStereo (const double* inL, const double* inR, double* outL, double* outR, int32 n)
    {
        // Only the left channel reaches the tuner; the right one is just copied.
        analyse (inL, n);
        copySamples (inL, outL, n);
        copySamples (inR, outR, n);
    }

    void GuitarTuner::processMutedMonoToMono (const double* in, double* out, int32 n)
    {
        // Analysis must come before clearing: if in and out are the same buffer, the tuner would
        // otherwise be fed zeros.
        analyse (in, n);
        clearSamples (out, n);
    }

    void GuitarTuner::processMutedStereoToStereo (const double* inL, const double*, double* outL, double* outR, int32 n)
    {
        analyse (inL, n);
        clearSamples (outL, n);
        clearSamples (outR, n);
    }
}
