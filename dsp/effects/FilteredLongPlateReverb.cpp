/*
 * Runs audio through a short modulated pre-delay, a pair of crossfaded reverb cores and a
 * high-pass and low-pass pair, then mixes the result with a copy of the pre-delay's output.
 * Parameter changes arrive in parameterChanged(), which leaves them in atomics, in the filter
 * hand-over or with the crossfader. The three doProcess methods call beginBlock() first, which
 * collects the pending reset, core values and filter designs, and then work through the block in
 * slices that fit the internal buffers. finishChannel() ends each slice with filtering, gains and
 * mix.
 */
#include "dsp/effects/FilteredLongPlateReverb.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

namespace Vantor
{
    template class DattorroReverb<double>;

    namespace
    {
        constexpr float builtRate = 44100.0f;

        // The fourth field is 9 for curve type 1, which the two filter frequencies use, and 0 for
        // the straight ranges.
        ParameterRange rangeOf (float minimum, float maximum, int32 curveType = 0)
        {
            return { minimum, maximum, curveType, curveType == 1 ? 9.0f : 0.0f, 0.0f, true, true };
        }

        // Replaces subnormal results, which can be very slow to compute with, by zero. The limit
        // is the smallest normal double, about 2.2e-308, so audible values pass unchanged, and so
        // does NaN, because its comparison is false.
        double flushed (double value) noexcept
        {
            return std::abs (value) < std::numeric_limits<double>::min() ? 0.0 : value;
        }

        /** Core parameters that fade: the two that change delay lengths. */
        constexpr bool isCrossfaded (int32 coreIndex) noexcept
        {
            return coreIndex == DattorroReverb<double>::preDelayParameter || coreIndex == DattorroReverb<double>::timeParameter;
        }
    }

    // The order matters: ranges and defaults come first, then all values are applied while `built`
    // is still false, then the two fading parameters are registered, and only then does `built`
    // switch the other core settings to the atomic route.
    FilteredLongPlateReverb::FilteredLongPlateReverb (const String& name, float sampleRate)
        : ProgrammableSpecializedAudioProcessor<double> (name, numParameters, 2, 2, sampleRate),
          crossfader (std::make_unique<Core> (builtRate), std::make_unique<Core> (builtRate), crossfadeMs, 1),
          preDelay1 ("Filtered Ping Pong Delay", 0.01, 1000.0, builtRate),
          preDelay2 ("Filtered Ping Pong Delay", 0.01, 1000.0, builtRate),
          filters (builtRate)
    {
        // The fade never has to jump for want of room: its buffers match the dry copies.
        crossfader.setBlockSize (TemporaryBufferHolder<double, 2>::initialSize);

        // Each pre-delay is a fixed 1 ms delay with its own filters and oscillator, moving its read
        // position by at most 0.2 ms.
        for (auto* unit : { &preDelay1, &preDelay2 })
        {
            // The delay time set to 0 below is the low end of this range, which gives the 1 ms;
            // the range therefore has to be in place first.
            unit->setParameterRange (PreDelay::delayTimeParameter, rangeOf (1.0f, 2.0f));
            // With no dry level and no feedback the unit puts out the delayed signal alone, once.
            // That output feeds the cores and also serves as the dry signal.
            unit->setParameter (PreDelay::dryLevelParameter, 0.0f);
            unit->setParameter (PreDelay::wetLevelParameter, 1.0f);
            unit->setParameter (PreDelay::bpmSyncParameter, 0.0f);
            unit->setParameter (PreDelay::delayTimeParameter, 0.0f);
            unit->setParameter (PreDelay::feedbackParameter, 0.0f);

            // At 44100 Hz, 0.2 ms is 8.82 samples, rounded up to a span of 9.
            const float span = std::ceil (unit->getSampleRate() * 0.2f / 1000.0f);
            unit->setModulationSpan (span >= 1.0f && span <= 2147483647.0f ? int32 (span) : 0);
        }

        // The cores deliver the reverb signal alone; this unit mixes dry and wet itself.
        crossfader.setParameter (Core::dryParameter, 0.0);
        crossfader.setParameter (Core::wetParameter, 1.0);

        // Defaults are positions from 0 to 1, not values in the parameter's own unit: the 0 for
        // "HPF Frequency" stands for the low end, 20, and the 1 for "LPF Frequency" for the high
        // end, 22050.
        insertParameter (statusParameter, "Status", 1.0f, rangeOf (0.0f, 1.0f));
        insertParameter (dryLevelParameter, "Dry Level", 1.0f, rangeOf (0.0f, 1.0f));
        insertParameter (wetLevelParameter, "Wet Level", 0.5f, rangeOf (0.0f, 1.0f));
        insertParameter (preDelayParameter, "Pre Delay", 0.0f, rangeOf (0.0f, 200.0f));
        insertParameter (earlyReflectionsParameter, "Early Reflections", 0.5f, rangeOf (0.0f, 1.0f));
        insertParameter (bandwidthParameter, "Bandwidth", 1.0f, rangeOf (0.0f, 1.0f));
        insertParameter (decayParameter, "Decay", 0.0f, rangeOf (0.0f, 1.0f));
        insertParameter (dampingParameter, "Damping", 0.5f, rangeOf (0.0f, 1.0f));
        insertParameter (densityParameter, "Density", 0.45f, rangeOf (0.0f, 1.0f));
        insertParameter (timeParameter, "Time", 1.0f, rangeOf (0.1f, 1.0f));
        insertParameter (modulationParameter, "Modulation", 1.0f, rangeOf (0.0f, 1.0f));
        insertParameter (hpfFrequencyParameter, "HPF Frequency", 0.0f, rangeOf (20.0f, 1000.0f, 1));
        insertParameter (lpfFrequencyParameter, "LPF Frequency", 1.0f, rangeOf (4000.0f, 22050.0f, 1));
        insertParameter (preModulationRateParameter, "Pre Modulation Rate", 0.0f, rangeOf (0.1f, 10.0f));
        insertParameter (preModulationDepthParameter, "Pre Modulation Depth", 0.0f, rangeOf (0.0f, 1.0f));

        filters.getHighPassDesign().frequency = getParameterUnitValue (hpfFrequencyParameter);
        filters.getLowPassDesign().frequency = getParameterUnitValue (lpfFrequencyParameter);
        filters.publish();

        // No hand-over slot exists yet: every core parameter reaches both cores directly.
        applyAllParameters();

        crossfader.registerParameter (Core::preDelayParameter);
        crossfader.registerParameter (Core::timeParameter);
        // From here on, core settings that do not fade wait in coreValues until beginBlock() takes
        // them.
        built = true;

        // A unit built for another rate converts its parts, which all start at 44100 Hz.
        if (sampleRate != builtRate)
            prepare (sampleRate);
    }

    FilteredLongPlateReverb::~FilteredLongPlateReverb() = default;

    //==============================================================================
    void FilteredLongPlateReverb::prepare (float fs)
    {
        // Cores: lengths kept in ms, lines sized for the longest settings at fs, then silence; the
        // fade keeps its 500 ms.
        crossfader.setSampleRate (fs);
        preDelay1.setSampleRate (fs);
        preDelay2.setSampleRate (fs);
        filters.setSampleRate (fs);
        // Setting the rate only changes the design fields. Coefficients depend on the rate, so
        // both filters are designed anew here, and the sections get them at the next beginBlock().
        filters.publish();
    }

    // The crossfader and the dry copies get the same size because sliceLength() takes the smaller
    // of the two; enlarging only one would not lengthen the slices.
    void FilteredLongPlateReverb::prepareBlockSize (int32 n)
    {
        crossfader.setBlockSize (n);
        preDelay1.setBlockSize (n);
        preDelay2.setBlockSize (n);
        dryCopies.setSize (n);
    }

    // Only raises a flag, so the delay lines and filter states are never cleared while a block is
    // running. Several resets before the next block collapse into one.
    void FilteredLongPlateReverb::onReset()
    {
        resetRequested.store (true, std::memory_order_release);
    }

    //==============================================================================
    void FilteredLongPlateReverb::parameterChanged (int32 index, float v)
    {
        if (index < 0 || index >= numParameters)
            return;

        // The incoming value is in the parameter's own unit; gains, filter frequencies and core
        // settings below use its 0 to 1 position instead. A "Pre Delay" of 50 ms in the range 0 to
        // 200 becomes 0.25.
        const float u = getParameterRange (index).toUnitValue (v);

        switch (index)
        {
            case statusParameter:
                setState (v >= 0.5f ? Normal : Bypassed);
                break;

            case dryLevelParameter:
                // Relaxed order is enough, since no other data has to become visible together with
                // a gain.
                dryGain.store (double (u), std::memory_order_relaxed);
                break;

            case wetLevelParameter:
                wetGain.store (double (u), std::memory_order_relaxed);
                break;

            case hpfFrequencyParameter:
                // The design gets the 0 to 1 position, not a frequency in Hz. publish() then hands
                // over both filters, although only one has changed.
                filters.getHighPassDesign().frequency = u;
                filters.publish();
                break;

            case lpfFrequencyParameter:
                filters.getLowPassDesign().frequency = u;
                filters.publish();
                break;

            case preModulationRateParameter:
                preDelay1.setParameter (PreDelay::modulationRateParameter, v);
                preDelay2.setParameter (PreDelay::modulationRateParameter, v);
                break;

            case preModulationDepthParameter:
                preDelay1.setParameter (PreDelay::modulationDepthParameter, v);
                preDelay2.setParameter (PreDelay::modulationDepthParameter, v);
                break;

            default:
            {
                // Relies on the core numbering its parameters in the same order as this unit does
                // from "Pre Delay" on: 3 becomes 0, "Time" 9 becomes 6 and "Modulation" 10 becomes
                // 7.
                const int32 coreIndex = index - preDelayParameter;

                if (! built || isCrossfaded (coreIndex))
                {
                    crossfader.setParameter (coreIndex, double (u));
                }
                else
                {
                    // The value must be stored before the flag. The release store pairs with the
                    // acquiring exchange in beginBlock(), so whoever sees the flag also sees this
                    // value or a newer one. Of several changes between two blocks, the last one
                    // counts.
                    coreValues[coreIndex].store (double (u), std::memory_order_relaxed);
                    coreValuePending[coreIndex].store (true, std::memory_order_release);
                }
                break;
            }
        }
    }

    //==============================================================================
    void FilteredLongPlateReverb::beginBlock() noexcept
    {
        // Runs once per block, before the first slice, so settings collected here hold for all
        // slices of that block. The exchange reads and clears the flag in one step, so a reset
        // requested meanwhile is kept for the next block.
        if (resetRequested.exchange (false, std::memory_order_acq_rel))
        {
            crossfader.reset();
            preDelay1.reset();
            preDelay2.reset();
            filters.resetStates();

            for (int32 c = 0; c < 2; ++c)
                std::memset (dryCopies[c], 0, sizeof (double) * size_t (dryCopies.getCapacity()));
        }

        // Settings that act at once, on both cores alike.
        for (int32 i = 0; i < numCoreParameters; ++i)
        {
            // Clearing the flag before loading the value means a change arriving in between is at
            // worst applied twice, never lost. Entries of the two fading parameters are not
            // flagged once `built` is set, so the loop passes over them.
            if (coreValuePending[i].exchange (false, std::memory_order_acq_rel))
            {
                const double value = coreValues[i].load (std::memory_order_relaxed);
                crossfader.getActive().setParameter (i, value);
                // The standby core must follow too, or the next fade would bring in a core with
                // outdated settings.
                crossfader.getStandby().setParameter (i, value);
            }
        }

        filters.take();
    }

    int32 FilteredLongPlateReverb::sliceLength() const noexcept
    {
        // With capacities of 512 and 256, a block of 600 runs as 256, 256 and 88 samples. The
        // lower limit of 1 keeps the loops over `offset` advancing.
        return std::max (int32 (1), std::min (dryCopies.getCapacity(), crossfader.getMixBufferCapacity()));
    }

    void FilteredLongPlateReverb::finishChannel (double* out, const double* dry, int32 highPass, int32 lowPass, int32 n) noexcept
    {
        // Gains are read once per slice, so a change takes effect at a slice boundary and both
        // factors stay constant within the loop.
        const double wet = wetGain.load (std::memory_order_relaxed);
        const double dryLevel = dryGain.load (std::memory_order_relaxed);
        auto& hp = filters[highPass];
        auto& lp = filters[lowPass];

        // The filters act on the reverb signal only; the dry part is added after them. With wet
        // 0.5 and dry 1, a filtered sample of 0.4 and a dry sample of 0.2 give 0.4. The sections
        // run even at wet 0, so their states keep following the signal.
        for (int32 i = 0; i < n; ++i)
            out[i] = flushed (lp.processSample (hp.processSample (out[i])) * wet + dryLevel * dry[i]);
    }

    void FilteredLongPlateReverb::doProcessMonoToMono (const double* in, double* out, int32 n)
    {
        beginBlock();
        const int32 slice = sliceLength();
        double* const dryL = dryCopies[0];

        for (int32 offset = 0; offset < n; offset += slice)
        {
            const int32 m = std::min (slice, n - offset);
            double* const o = out + offset;
            preDelay1.processMonoToMono (in + offset, o, m);
            // The crossfader works in place and overwrites the pre-delay's output, so the dry
            // signal has to be saved first.
            std::memcpy (dryL, o, sizeof (double) * size_t (m));
            crossfader.process (o, o, m);
            finishChannel (o, dryL, FilterDesignHandOver::highPassLeft, FilterDesignHandOver::lowPassLeft, m);
        }
    }

    void FilteredLongPlateReverb::doProcessMonoToStereo (const double* in, double* outL, double* outR, int32 n)
    {
        beginBlock();
        const int32 slice = sliceLength();
        double* const dryL = dryCopies[0];

        for (int32 offset = 0; offset < n; offset += slice)
        {
            const int32 m = std::min (slice, n - offset);
            double* const l = outL + offset;
            double* const r = outR + offset;
            // One input needs only the first pre-delay, and both outputs share its dry copy. The
            // left output doubles as the cores' input buffer.
            preDelay1.processMonoToMono (in + offset, l, m);
            std::memcpy (dryL, l, sizeof (double) * size_t (m));
            crossfader.processMonoToStereo (l, l, r, m);
            finishChannel (l, dryL, FilterDesignHandOver::highPassLeft, FilterDesignHandOver::lowPassLeft, m);
            finishChannel (r, dryL, FilterDesignHandOver::highPassRight, FilterDesignHandOver::lowPassRight, m);
        }
    }

    void FilteredLongPlateReverb::doProcessStereoToStereo (const double* inL, const double* inR, double* outL, double* outR, int32 n)
    {
        beginBlock();
        const int32 slice = sliceLength();
        double* const dryL = dryCopies[0];
        double* const dryR = dryCopies[1];

        for (int32 offset = 0; offset < n; offset += slice)
        {
            const int32 m = std::min (slice, n - offset);
            double* const l = outL + offset;
            double* const r = outR + offset;

            // Both inputs are read before either output is written (a caller may run in place
            // with the channels crossed).
            preDelay1.processMonoToMono (inL + offset, dryL, m);
            preDelay2.processMonoToMono (inR + offset, dryR, m);
            // Here the pre-delays wrote straight into the dry copies, so the outputs are filled
            // from them, the reverse of the mono paths. The crossfader then works in place and
            // leaves the dry copies intact for the mix.
            std::memcpy (l, dryL, sizeof (double) * size_t (m));
            std::memcpy (r, dryR, sizeof (double) * size_t (m));
            crossfader.processStereo (l, r, l, r, m);
            // Each channel has its own pair of sections, since the filter states must not mix left
            // and right; the coefficients are the same.
            finishChannel (l, dryL, FilterDesignHandOver::highPassLeft, FilterDesignHandOver::lowPassLeft, m);
            finishChannel (r, dryR, FilterDesignHandOver::highPassRight, FilterDesignHandOver::lowPassRight, m);
        }
    }
}
