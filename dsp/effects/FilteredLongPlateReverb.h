#pragma once

#include "dsp/effects/DattorroReverb.h"
#include "dsp/effects/FilterDesignHandOver.h"
#include "dsp/effects/FilteredPingPongDelayEffect.h"
#include "dsp/processing/ProcessorCrossfader.h"
#include "dsp/processing/ProgrammableSpecializedAudioProcessor.h"
#include "dsp/processing/TemporaryBufferHolder.h"
#include "framework/core/String.h"

#include <atomic>

namespace Vantor
{
    /** The reverb unit of the signal chain: a short modulated pre-delay (one unit per input
        channel), two plate cores under a crossfader so that the settings that change delay
        lengths ("Pre Delay", "Time") move without clicks, a high-pass and a low-pass section on
        the reverb signal, and dry and wet gains. The dry signal is the pre-delay's output.

        Parameters: 0 "Status", 1 "Dry Level", 2 "Wet Level", 3 "Pre Delay" (0 to 200 ms),
        4 "Early Reflections", 5 "Bandwidth", 6 "Decay", 7 "Damping", 8 "Density", 9 "Time"
        (0.1 to 1), 10 "Modulation", 11 "HPF Frequency", 12 "LPF Frequency", 13 "Pre Modulation
        Rate", 14 "Pre Modulation Depth".

        Threads. Parameters arrive on the control thread while the audio thread processes (in the
        plug-in, the audio thread itself at the top of a block, where the processor applies what
        host and editor changed).
        "Pre Delay" and "Time" cross through the crossfader's hand-over and fade from the old core
        (tail included) to one that starts empty, over 500 ms. The other core settings cross
        through atomics and reach both cores at the start of the next block, without a fade (a
        core's one-pole coefficient and its complement are then never seen half-written). Gains
        are atomics; the filter designs cross whole; a reset is flagged and done by the audio
        thread before its next block. The cores' lines are sized for the longest "Pre Delay" and
        "Time" at every rate, so taking a crossfaded change never allocates.

        Blocks longer than the prepared size run in slices of it. */
    class FilteredLongPlateReverb : public ProgrammableSpecializedAudioProcessor<double>
    {
    public:
        using Core = DattorroReverb<double>;
        using Crossfader = ProcessorCrossfader<Core, double>;
        using PreDelay = FilteredPingPongDelayEffect<double, DelayLine>;

        enum Parameter : int32
        {
            statusParameter = 0,
            dryLevelParameter = 1,
            wetLevelParameter = 2,
            preDelayParameter = 3,
            earlyReflectionsParameter = 4,
            bandwidthParameter = 5,
            decayParameter = 6,
            dampingParameter = 7,
            densityParameter = 8,
            timeParameter = 9,
            modulationParameter = 10,
            hpfFrequencyParameter = 11,
            lpfFrequencyParameter = 12,
            preModulationRateParameter = 13,
            preModulationDepthParameter = 14,
            numParameters = 15
        };

        static constexpr float crossfadeMs = 500.0f;

        FilteredLongPlateReverb (const String& name, float sampleRate);
        ~FilteredLongPlateReverb() override;

        //==============================================================================
        double getDryGain() const noexcept      { return dryGain.load (std::memory_order_relaxed); }
        double getWetGain() const noexcept      { return wetGain.load (std::memory_order_relaxed); }

        /** Inspection (audio thread, or while it is stopped). */
        Crossfader& getCrossfader() noexcept                    { return crossfader; }
        PreDelay& getPreDelay (int32 index) noexcept            { return index == 0 ? preDelay1 : preDelay2; }
        const FilterDesignHandOver& getFilters() const noexcept { return filters; }

    protected:
        void prepare (float fs) override;
        void prepareBlockSize (int32 n) override;
        void onReset() override;

        void doProcessMonoToMono (const double* in, double* out, int32 n) override;
        void doProcessMonoToStereo (const double* in, double* outL, double* outR, int32 n) override;
        void doProcessStereoToStereo (const double* inL, const double* inR, double* outL, double* outR, int32 n) override;

    public:
        void parameterChanged (int32 index, float value) override;

    private:
        /** Core parameters 1 to 5 and 7, which act on both cores at once. */
        static constexpr int32 numCoreParameters = 10;

        void beginBlock() noexcept;
        int32 sliceLength() const noexcept;
        void finishChannel (double* out, const double* dry, int32 section1, int32 section2, int32 n) noexcept;

        Crossfader crossfader;
        PreDelay preDelay1, preDelay2;
        FilterDesignHandOver filters;
        std::atomic<double> dryGain { 1.0 };
        std::atomic<double> wetGain { 0.5 };
        TemporaryBufferHolder<double, 2> dryCopies;

        std::atomic<double> coreValues[numCoreParameters] {};
        std::atomic<bool> coreValuePending[numCoreParameters] {};
        std::atomic<bool> resetRequested { false };
        bool built = false;
    };
}
