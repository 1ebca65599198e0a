/*
 * Runs a block through a fixed chain in slices of at most sliceLength samples, each slice first
 * taking the newest impulse response and filter designs. Control code prepares whole convolvers
 * and designs in spare slots and publishes them, while plain gains and mixes cross as atomics. The
 * audio side takes everything from a new design except its histories, so the running sections
 * continue smoothly. A rate change redesigns those sections at once, and a stale design that
 * arrives later is recomputed. Preparation sizes the scratch buffer, the slices and the delay
 * lines before processing starts.
 */
#include "dsp/cabinet/IRCabinetProcessor.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

namespace Vantor
{
    namespace
    {
        constexpr int32 initialSliceLength = 64;
        constexpr float butterworthQ = 0.707106769f;

        // The resonance filter's sections: zeros and poles grouped in order, ascending moduli,
        // histories carried over, linear crossfade when the roots move by 1000 rad/s or more.
        constexpr int32 pairInOrder = 1;
        constexpr int32 ascendingModuli = 0;
        constexpr int32 carryHistories = 0;
        constexpr int32 linearCrossfade = 1;
        constexpr float rootMoveThreshold = 1000.0f;

        // Builds a section at unit gain and fully wet, for the constructor; design() runs once the
        // fields are set because the coefficients follow from them.
        VicanekFilter<double> makeDesign (float fs, float hz, int32 type) noexcept
        {
            VicanekFilter<double> design;
            design.sampleRate = fs;
            design.frequency = hz;
            design.q = butterworthQ;
            design.gain = 1.0f;
            design.outputGain = 1.0f;
            design.mix = 1.0f;
            design.type = type;
            design.variant = false;
            design.design();
            return design;
        }

        /** Takes source's design into the running section, keeping the section's state. */
        void takeDesign (VicanekFilter<double>& section, const VicanekFilter<double>& source) noexcept
        {
            // The assignment below copies source whole, its histories included, so the running
            // ones are put aside first. Losing them would make the output jump at every control
            // change.
            const double x1 = section.x1, x2 = section.x2, y1 = section.y1, y2 = section.y2;
            section = source;
            section.x1 = x1;
            section.x2 = x2;
            section.y1 = y1;
            section.y2 = y2;
        }

        /** Whole samples of ms at fs, rounded up, with room for rounding: 0 for rates that are not
            a positive finite number. */
        int32 samplesFor (float ms, float fs) noexcept
        {
            // 25 ms at 44100 Hz is 1102.5 samples, which gives 1103.
            const double samples = std::ceil (double (ms) * double (fs) / 1000.0);

            if (! (samples >= 0.0))
                return 0;

            return int32 (std::min (samples, double (DelayMixer<float>::maximumDelay)));
        }
    }

    //==================================================================================================
    template <typename T, int N>
    IRCabinetProcessor<T, N>::IRCabinetProcessor (float sampleRate)
        : SpecializedAudioProcessor<T> (1, 1, sampleRate),
          resonanceFilter (std::make_unique<SpeakerResonanceFilter<float>> (sampleRate),
                           pairInOrder, ascendingModuli, carryHistories, linearCrossfade, rootMoveThreshold, false),
          impulseResponse (Convolver()),
          highPass (makeDesign (sampleRate, defaultHighPassHz, VicanekFilter<double>::highPass)),
          lowPass (makeDesign (sampleRate, defaultLowPassHz, VicanekFilter<double>::lowPass)),
          highPassDesign (highPass),
          lowPassDesign (lowPass),
          delay (std::make_unique<DelayMixer<float>> (sampleRate), std::make_unique<DelayMixer<float>> (sampleRate),
                 delayCrossfadeMs, 0),
          designRate (sampleRate),
          publishedBlockSize (impulseResponse.getLatest().getBlockSize()),
          scratch (initialSliceLength),
          sliceLength (initialSliceLength)
    {
        delay.registerParameter (0);
        delay.registerParameter (1);
        delay.setBlockSize (initialSliceLength);
        reserveDelayCapacity (sampleRate);

        // The mix is not crossfaded: both copies take it at once, and the stage starts transparent.
        delay.setParameter (2, 0.0f);
    }

    template <typename T, int N>
    IRCabinetProcessor<T, N>::~IRCabinetProcessor() = default;

    //==================================================================================================
    template <typename T, int N>
    void IRCabinetProcessor<T, N>::setImpulseResponse (const Convolver& convolver)
    {
        const std::lock_guard<std::mutex> lock (publisherLock);
        publishLocked (convolver);
    }

    template <typename T, int N>
    void IRCabinetProcessor<T, N>::publishLocked (const Convolver& convolver)
    {
        impulseResponse.set (convolver);
        // Stored after the set, so that getBlockSize reports a size only once a convolver of that
        // size can be taken.
        publishedBlockSize.store (impulseResponse.getLatest().getBlockSize(), std::memory_order_release);
    }

    template <typename T, int N>
    void IRCabinetProcessor<T, N>::publishSpareImpulseResponse() noexcept
    {
        // The spare slot itself: set copies nothing.
        impulseResponse.set (impulseResponse.getSpare());
        publishedBlockSize.store (impulseResponse.getLatest().getBlockSize(), std::memory_order_release);
    }

    template <typename T, int N>
    void IRCabinetProcessor<T, N>::reserveImpulseResponses (int32 taps, int32 blockSize)
    {
        const std::lock_guard<std::mutex> lock (publisherLock);
        impulseResponse.forEachSlotWhileIdle ([taps, blockSize] (Convolver& slot) { slot.reserve (taps, blockSize); });
    }

    //==================================================================================================
    template <typename T, int N>
    void IRCabinetProcessor<T, N>::setDelayProcessFunction (DelayMixer<float>::ProcessFunction function) noexcept
    {
        // Active and standby change places as fades run, so both need the same function.
        delay.getActive().setProcessFunction (function);
        delay.getStandby().setProcessFunction (function);
    }

    template <typename T, int N>
    void IRCabinetProcessor<T, N>::setDelay (float ms)
    {
        if (ms == 0.0f)
        {
            delayMix.store (0.0f, std::memory_order_relaxed);
            return;
        }

        // The comparison is false for NaN and negative values, which become 0: 40 gives 25 and -3
        // gives 0, in both cases with the mix at 1.
        const float held = ms > 0.0f ? std::min (ms, maximumDelayMs) : 0.0f;
        delayMix.store (1.0f, std::memory_order_relaxed);
        delay.setParameter (0, held);
    }

    template <typename T, int N>
    void IRCabinetProcessor<T, N>::setHighPassFrequency (float hz) noexcept
    {
        highPassHz.store (hz, std::memory_order_relaxed);
        publishDesign (highPassDesign, hz);
    }

    template <typename T, int N>
    void IRCabinetProcessor<T, N>::setLowPassFrequency (float hz) noexcept
    {
        lowPassHz.store (hz, std::memory_order_relaxed);
        publishDesign (lowPassDesign, hz);
    }

    template <typename T, int N>
    void IRCabinetProcessor<T, N>::publishDesign (ConcurrentObject<FilterDesign>& handOver, float hz) noexcept
    {
        // The newest published record carries the type and the controls that never move here.
        FilterDesign& spare = handOver.getSpare();
        // The copy may bring old histories along; takeDesign discards them when the audio thread
        // takes the record.
        spare = handOver.getLatest();
        spare.sampleRate = designRate.load (std::memory_order_relaxed);
        spare.frequency = hz;
        spare.mix = 1.0f;
        spare.design();
        handOver.set (spare);
    }

    template <typename T, int N>
    float IRCabinetProcessor<T, N>::getInputLevel() const noexcept
    {
        // processSlice applies this same value, so a level of 0.5 with the phase inverted is both
        // reported and applied as -0.5.
        const float level = inputLevel.load (std::memory_order_relaxed);
        return isPhaseInverted() ? -level : level;
    }

    //==================================================================================================
    template <typename T, int N>
    void IRCabinetProcessor<T, N>::prepare (float fs)
    {
        // Stored first, so that a setter called from here on designs at the new rate.
        designRate.store (fs, std::memory_order_relaxed);

        // The running sections take the rate now; a design still waiting in a hand-over was made
        // at the old rate and is made again when the audio thread takes it.
        highPass.sampleRate = fs;
        highPass.design();
        lowPass.sampleRate = fs;
        lowPass.design();

        resonanceFilter.setSampleRate (fs);
        delay.setSampleRate (fs);
        reserveDelayCapacity (fs);
    }

    template <typename T, int N>
    void IRCabinetProcessor<T, N>::reserveDelayCapacity (float fs)
    {
        // Two samples beyond the longest delay: one for the line's own rule (capacity above the
        // delay), one for rounding in the conversion from milliseconds.
        const int32 longest = std::min (samplesFor (maximumDelayMs, fs) + 2, DelayMixer<float>::maximumDelay);
        // At 44100 Hz this asks for 1103 + 2 = 1105 samples. Both copies need the room, since
        // either may carry the next length.
        delay.getActive().getLine().ensureCapacity (longest);
        delay.getStandby().getLine().ensureCapacity (longest);
    }

    template <typename T, int N>
    void IRCabinetProcessor<T, N>::prepareBlockSize (int32 n)
    {
        {
            const std::lock_guard<std::mutex> lock (publisherLock);
            const Convolver& newest = impulseResponse.getLatest();
            // A separate convolver is built because newest refers to a slot of the hand-over, and
            // publishing copies the result into the spare one. The taps stay, apart from trailing
            // ones under tailThreshold.
            const Convolver rebuilt (newest.getImpulseResponse(), newest.getImpulseLength(), n, tailThreshold);
            publishLocked (rebuilt);
        }

        const int32 capacity = BaseSpecializedAudioProcessor<T>::nextPowerOfTwo (n);

        if (scratch.size() < capacity)
        {
            AlignedArray<float> grown (capacity);
            scratch = std::move (grown);
        }

        delay.setBlockSize (capacity);
        // Slices use n itself, not the rounded capacity: after preparing 96, the capacity is 128
        // and a call of 200 samples runs as 96, 96 and 8.
        sliceLength = n;
    }

    template <typename T, int N>
    void IRCabinetProcessor<T, N>::onReset()
    {
        resonanceFilter.reset();
        // get() is the slot in use by the audio side, so a reset must not overlap processing. A
        // response still waiting keeps its place and starts from silence when taken.
        impulseResponse.get().clearHistory();
        delay.reset();
        highPass.reset();
        lowPass.reset();
    }

    //==================================================================================================
    template <typename T, int N>
    void IRCabinetProcessor<T, N>::doProcessMonoToMono (const float* in, float* out, int32 n)
    {
        // The step is sliceLength even on the last, shorter slice, which just ends the loop.
        // sliceLength must be above zero for the loop to advance.
        for (int32 done = 0; done < n; done += sliceLength)
            processSlice (in + done, out + done, std::min (sliceLength, n - done));
    }

    template <typename T, int N>
    void IRCabinetProcessor<T, N>::takeFilterDesigns() noexcept
    {
        // update() tells whether a newer design was waiting; without one, the section is left
        // untouched.
        if (highPassDesign.update())
            takeDesign (highPass, highPassDesign.get());

        if (lowPassDesign.update())
            takeDesign (lowPass, lowPassDesign.get());

        const float fs = this->getSampleRate();

        for (FilterDesign* section : { &highPass, &lowPass })
        {
            // Catches a design made before a rate change: one for 5000 Hz at 44100 is recomputed
            // for 5000 Hz at the current rate.
            if (! (section->sampleRate == fs))
            {
                section->sampleRate = fs;
                section->design();
            }
        }
    }

    template <typename T, int N>
    void IRCabinetProcessor<T, N>::processSlice (const float* in, float* out, int32 n) noexcept
    {
        // Both are taken once at the top, so one response and one pair of designs serve the whole
        // slice.
        impulseResponse.update();
        takeFilterDesigns();

        // Resonance: the filter runs whatever the amount, so that its state stays continuous.
        float* const filtered = scratch.get();
        // Written to scratch because in and out may be the same buffer and the dry input is still
        // needed for the blend.
        resonanceFilter.process (in, filtered, n);

        const float amount = resonance.load (std::memory_order_relaxed);

        if (amount == 0.0f)
        {
            if (in != out)
                std::memmove (out, in, sizeof (float) * size_t (n));
        }
        else if (amount == 1.0f)
        {
            std::memcpy (out, filtered, sizeof (float) * size_t (n));
        }
        else
        {
            // With amount 0.25, an input of 1.0 and a filtered 0.6 give 0.75 + 0.15 = 0.9.
            for (int32 i = 0; i < n; ++i)
                out[i] = in[i] * (1.0f - amount) + filtered[i] * amount;
        }

        // Delay: the mix reaches both copies here, on the audio thread; only the length crosses
        // through the crossfader's hand-over.
        const float mix = delayMix.load (std::memory_order_relaxed);
        delay.getActive().setMix (mix);
        delay.getStandby().setMix (mix);

        delay.process (out, out, n);

        const float gain = getInputLevel();

        if (gain != 1.0f)
            for (int32 i = 0; i < n; ++i)
                out[i] *= gain;

        Convolver& convolver = impulseResponse.get();
        convolver.process (out, out, n);

        // The sections run in double, where a decaying tail is still far from subnormal when it
        // crosses the float's subnormal range: flushed here, so that units downstream never
        // receive subnormal samples.
        const float level = outputLevel.load (std::memory_order_relaxed);

        for (int32 i = 0; i < n; ++i)
        {
            // The level goes in before the test below, so that samples a low output level pushes
            // into the subnormal range are flushed too.
            const float y = lowPass.processSample (highPass.processSample (out[i])) * level;
            // 1e-39 becomes 0 while 1e-37 passes, as the smallest normal float is about 1.18e-38.
            out[i] = std::abs (y) < std::numeric_limits<float>::min() ? 0.0f : y;
        }
    }

    // The member bodies live in this file and the header declares this instantiation extern, so
    // other code links against the one made here.
    template class IRCabinetProcessor<float, 1>;
}
