#pragma once

#include "dsp/effects/PitchAccumulator.h"
#include "framework/core/Array.h"
#include "framework/core/String.h"

#include <atomic>
#include <type_traits>

namespace Vantor
{
    /** An interval of frequencies (or octaves) with the shape of a parameter range in double
        precision; the tuner's notes include their lower edge and exclude the upper one, so that
        neighbouring notes share an edge without overlapping. */
    struct TunerInterval
    {
        double minimum = 0.0;
        double maximum = 0.0;
        int32 curveType = 0;
        float curveParameter1 = 0.0f;
        float curveParameter2 = 0.0f;
        bool includeMin = true;
        bool includeMax = false;

        bool contains (double x) const noexcept
        {
            return (x == minimum && includeMin) || (x == maximum && includeMax) || (minimum < x && x < maximum);
        }
    };

    /** One semitone of the tuner's scale. */
    struct TunerNoteRange
    {
        String name;
        double centre = 0.0;                // Hz
        double reference = 0.0;             // Hz, the scale's reference (13.75 Hz for the guitar tuner)
        TunerInterval frequencyRange;       // Hz, [lower edge, upper edge)
        TunerInterval octaveRange;          // octaves above the reference, [(i - 0.5) / 12, (i + 0.5) / 12)

        /** Notes are told apart by name. */
        bool operator== (const TunerNoteRange& other) const noexcept { return name == other.name; }
    };

    template <> struct IsRelocatable<TunerNoteRange> : std::true_type {};

    /** The pitch-tracking engine of the tuner: a sliding-window pitch tracker and a scale of 88
        semitones from a reference, with the position of a frequency inside its semitone.

        The scale is 88 notes from r0 = reference / 16 upwards (13.75 Hz for a reference of 220 Hz),
        each from a quarter tone below its centre r0 2^(i/12) to a quarter tone above. Note i is
        named after the note i semitones above A ("A0", "A0#", "B0", "C1" ... "C8"), so the names
        sit one octave below scientific pitch notation (440 Hz is "A5"); only the position within
        the octave is ever shown.

        Threads: the audio thread feeds samples and resets; the sample rate and the last frequency
        are atomics and the scale never changes after construction, so another thread may read
        the frequency, the deviation and the note ranges at any time. Nothing allocates after
        construction. */
    template <typename T>
    class Tuner
    {
    public:
        using TunerRange = TunerNoteRange;

        static constexpr int32 numNotes = 88;

        /** What findRange answers besides a note index. */
        enum RangeSearch : int32
        {
            belowScale = -1,
            aboveScale = -2,
            noRange = -3
        };

        /** method: the detector's peak picking (the guitar tuner uses 2); windowSize: a power of two
            of at least 4; hop: samples between analyses (0: the window size). */
        Tuner (int32 method, int32 windowSize, float sampleRate, int32 hop, float referenceFrequency);
        ~Tuner();

        Tuner (const Tuner&) = delete;
        Tuner& operator= (const Tuner&) = delete;

        /** Only the conversion to Hz follows the rate; the analysis works in cycles per sample. */
        void setSampleRate (float fs) noexcept      { sampleRate.store (fs, std::memory_order_relaxed); }
        float getSampleRate() const noexcept        { return sampleRate.load (std::memory_order_relaxed); }

        /** Sample rate x last frequency; 0 before the first analysis. */
        double getFrequency() const noexcept;

        /** The index of the note holding f, or belowScale under the first note, aboveScale at or
            above the top edge of the last, noRange when no note holds it (a NaN). */
        int32 findRange (double f) const noexcept;

        /** The position of the current frequency inside its note, 0 to 1, 0.5 on the centre; 0 below
            the scale and 1 above it. */
        double getDeviation() const noexcept        { return getDeviation (getFrequency()); }
        double getDeviation (double frequency) const noexcept;

        const Array<TunerRange>& getRanges() const noexcept { return ranges; }
        PitchAccumulator<T>& getAccumulator() noexcept      { return accumulator; }
        const PitchAccumulator<T>& getAccumulator() const noexcept { return accumulator; }

        /** "A0", "A0#", "B0", "C1" ... "G7#", "C8": made once per process on first use. */
        static const Array<String>& getNoteNames();

    private:
        Array<TunerRange> ranges;
        PitchAccumulator<T> accumulator;
        std::atomic<float> sampleRate;
    };

    extern template class Tuner<double>;
}
