/*
 * Builds a table of 88 semitones and places a frequency in it. The constructor fills the table
 * once, taking labels from a shared static list; afterwards it is only read. For a reading, the
 * tracker's last result is scaled to Hz, findRange picks the semitone, and getDeviation turns the
 * place between its edges into 0 to 1.
 */
#include "dsp/effects/Tuner.h"

#include <cmath>

namespace Vantor
{
    template <typename T>
    Tuner<T>::Tuner (int32 method, int32 windowSize, float fs, int32 hop, float referenceFrequency)
        : ranges (numNotes),
          accumulator (method, windowSize, fs, hop),
          sampleRate (fs)
    {
        const float r0 = referenceFrequency * 0.0625f;
        const auto& names = getNoteNames();

        for (int32 i = 0; i < numNotes; ++i)
        {
            TunerRange note;
            note.name = names[i];
            note.centre = double (r0 * std::pow (2.0f, float (i) / 12.0f));   // single precision
            note.reference = r0;
            // Note i's upper edge and note i + 1's lower edge use the same exponent, (i + 0.5) /
            // 12, so they match exactly and leave no gap.
            note.frequencyRange.minimum = double (r0) * std::pow (2.0, (double (i) - 0.5) / 12.0);
            note.frequencyRange.maximum = double (r0) * std::pow (2.0, (double (i) + 0.5) / 12.0);
            note.octaveRange.minimum = (double (i) - 0.5) / 12.0;
            note.octaveRange.maximum = (double (i) + 0.5) / 12.0;
            ranges.append (note);
        }
    }

    template <typename T>
    Tuner<T>::~Tuner() = default;

    template <typename T>
    double Tuner<T>::getFrequency() const noexcept
    {
        return double (getSampleRate()) * accumulator.getLastFrequency();
    }

    template <typename T>
    int32 Tuner<T>::findRange (double f) const noexcept
    {
        // A NaN fails both scale tests and every contains call, so it ends at noRange.
        if (f < ranges[0].frequencyRange.minimum)
            return belowScale;

        if (f >= ranges[numNotes - 1].frequencyRange.maximum)
            return aboveScale;

        for (int32 i = 0; i < numNotes; ++i)
            if (ranges[i].frequencyRange.contains (f))
                return i;

        return noRange;
    }

    template <typename T>
    double Tuner<T>::getDeviation (double f) const noexcept
    {
        const int32 index = findRange (f);

        // Must come before the index < 0 test, since aboveScale is negative too.
        if (index == aboveScale)
            return 1.0;

        if (index < 0)
            return 0.0;

        // Scaled so that the centre lands in the middle of the note: linear in f within the note.
        const auto& note = ranges[index];
        const double lower = note.frequencyRange.minimum, upper = note.frequencyRange.maximum;
        // The edges' mean is about 1.0004 times the centre, so the lower edge reads about 0.007,
        // and values just under the upper edge scale past it and are clamped to 1.
        const double scaled = f * ((lower + upper) / 2.0) / note.centre;

        if (scaled > upper)
            return 1.0;

        if (scaled < lower)
            return 0.0;

        return double (float ((scaled - lower) / (upper - lower)));
    }

    template <typename T>
    const Array<String>& Tuner<T>::getNoteNames()
    {
        static const Array<String> names = []
        {
            static const char* const letters[] { "A", "A", "B", "C", "C", "D", "D", "E", "F", "F", "G", "G" };
            static const bool sharp[] { false, true, false, false, true, false, true, false, false, true, false, true };
            Array<String> table (numNotes);

            for (int32 i = 0; i < numNotes; ++i)
            {
                // The octave digit changes at each C (index 3, 15, ...).
                const int32 octave = (i + 9) / 12;
                // A natural's third character is a terminator: i = 0 gives "A0", i = 1 "A0#". The
                // octave stays one digit, as i = 87 gives 96 / 12 = 8.
                const char text[] { letters[i % 12][0], char ('0' + octave), sharp[i % 12] ? '#' : '\0', '\0' };
                table.append (String (text));
            }

            return table;
        }();

        return names;
    }

    template class Tuner<double>;
}
