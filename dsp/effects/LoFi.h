#pragma once

#include "dsp/filters/VicanekFilter.h"
#include "dsp/processing/ConcurrentObject.h"
#include "dsp/processing/ProgrammableSpecializedAudioProcessor.h"

#include <atomic>

namespace Vantor
{
    /** The lo-fi unit's soft clipper: its fixed shape (two knees at +-0.25, each side a rational
        curve meeting the line with equal value and slope); the drive and the make-up gain are the
        unit's and passed in. */
    struct LoFiClipper
    {
        double positiveKneeMagnitude = 0.25;
        double negativeKneeMagnitude = 0.25;
        double outputOffset = 0.0;
        double positiveSign = 1.0;
        double negativeSign = -1.0;
        double positiveK = 0.0625;
        double positiveD = 0.5;
        double negativeK = 0.0625;
        double negativeD = 0.5;
        double positiveSlope = 1.0;
        double negativeSlope = -1.0;
        double positiveKnee = 0.25;     // magnitude x sign
        double negativeKnee = -0.25;

        /** a = x drive; a NaN takes the linear branch. */
        double process (double x, double drive, double makeUp) const noexcept
        {
            const double a = x * drive;

            if (a < negativeKnee)
                return outputOffset + makeUp * ((a - negativeSign * negativeK) / (negativeSlope * a + negativeD));

            if (a > positiveKnee)
                return outputOffset + makeUp * ((a - positiveSign * positiveK) / (positiveSlope * a + positiveD));

            return outputOffset + makeUp * a;
        }
    };

    /** Band-limited distortion at the end of the chain: the signal is driven into a soft clipper
        with two knees and then narrowed by a band-pass section (peak gain 1 at its centre), which
        gives the thin, boxy sound of a small speaker or a telephone line. One input, one output.

        The clipper is linear with slope 1 between the knees at +-0.25 of the driven signal; beyond
        them y = +-(|a| - 0.0625) / (|a| + 0.5), which meets the line with the same value and slope
        at the knee and approaches +-1. A make-up gain that falls as the drive rises keeps the
        loudness roughly level: (4 v + 1) / drive for the normalised "Gain" v, 1 at the bottom of
        the range and 0.125 at the top.

        Parameters:
          0 "Status"     0 to 1        linear                     default 1    Normal at 0.5 and above
          1 "Gain"       drive 1 to 40 linear                     default 0    (drive 1)
          2 "Frequency"  100 to 7000   slow start (curve 1, p 9)  default 0.5  (790 Hz)

        The constructor does not apply the parameters (the owner does); the filter starts at
        1000 Hz, Q 1/sqrt 2, designed for 44100 Hz whatever the unit's rate until prepare runs.

        Threads: parameter changes (and prepare) come from one thread at a time while the audio
        thread processes; in the plug-in, the audio thread itself at the top of a block (and the
        preparing thread before playback). The drive and the make-up gain are atomics read per
        sample. A new band-pass design is made on the changing thread and handed over as a whole
        record through a ConcurrentObject, taken by the audio thread at the start of a block, so a
        block never runs with coefficients of two designs; the filter's state stays with the audio
        thread. */
    class LoFi final : public ProgrammableSpecializedAudioProcessor<double>
    {
    public:
        enum ParameterIndex : int32
        {
            statusParameter = 0,
            gainParameter = 1,
            frequencyParameter = 2,
            numParameters = 3
        };

        LoFi (const String& name, float sampleRate);
        ~LoFi() override;

        void parameterChanged (int32 index, float value) override;

        /** The clipper alone, with the current drive and make-up gain. */
        double clipSample (double x) const noexcept
        {
            return clipper.process (x, drive.load (std::memory_order_relaxed), makeUpGain.load (std::memory_order_relaxed));
        }

        double getDrive() const noexcept                        { return drive.load (std::memory_order_relaxed); }
        double getMakeUpGain() const noexcept                   { return makeUpGain.load (std::memory_order_relaxed); }
        /** The latest design, as made by the changing thread. */
        const VicanekFilter<double>& getDesign() const noexcept { return design; }
        /** The section the audio thread runs (coefficients of the design taken last, and state). */
        const VicanekFilter<double>& getFilter() const noexcept { return filter; }

    protected:
        using AudioProcessor::doProcessMonoToMono;

        /** The band-pass is designed again for fs at the same frequency. */
        void prepare (float fs) override;
        /** Clears the filter's state. */
        void onReset() override;
        /** n <= 0 does nothing; else the clipper over the block into out, then the band-pass in
            place. in and out may be the same buffer. */
        void doProcessMonoToMono (const double* in, double* out, int32 n) override;

    private:
        void publishDesign() noexcept;

        static constexpr LoFiClipper clipper {};

        std::atomic<double> drive { 1.0 };
        std::atomic<double> makeUpGain { 1.0 };
        VicanekFilter<double> design;                       // changing thread
        ConcurrentObject<VicanekFilter<double>> designs;
        VicanekFilter<double> filter;                       // audio thread
    };
}
