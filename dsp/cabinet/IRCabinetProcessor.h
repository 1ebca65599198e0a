#pragma once

#include "dsp/cabinet/SpeakerResonanceFilter.h"
#include "dsp/filters/FilterFactorizerWrapper.h"
#include "dsp/filters/IIRFilter.h"
#include "dsp/filters/TDFII.h"
#include "dsp/filters/VicanekFilter.h"
#include "dsp/processing/AlignedArray.h"
#include "dsp/processing/ConcurrentObject.h"
#include "dsp/processing/DelayMixer.h"
#include "dsp/processing/FFTConvolver.h"
#include "dsp/processing/ProcessorCrossfader.h"
#include "dsp/processing/SpecializedAudioProcessor.h"
#include "framework/core/Types.h"

#include <atomic>
#include <mutex>
#include <type_traits>

namespace Vantor
{
    /** The convolution engine of every cabinet: a mono unit that plays its input through a
        loudspeaker's impulse response, by partitioned FFT convolution with no added latency
        (FFTConvolver: a head at the block size, longer partitions for the tail), inside a fixed
        chain:

            in -> speaker resonance (blended by the resonance amount) -> crossfaded delay
               -> input level (and phase) -> convolution -> high-pass -> low-pass -> output level

        The resonance filter is SpeakerResonanceFilter run as sections; it always runs, also at
        amount 0, so that its state is continuous when the amount moves. The delay stage is two
        DelayMixer copies under a ProcessorCrossfader: a new delay length fades in over 10 ms
        (linear), and the stage is transparent (mix 0) until an owner asks for a delay. The
        high- and low-pass are matched second-order sections (Q 1/sqrt 2) at 10 Hz and 22000 Hz
        until an owner moves them. A fresh engine convolves with a 64-tap unit impulse.

        Hand-over (what owners build on):

        - Impulse responses cross as whole convolvers, FFTConvolver<float, 1>, through a three-slot
          ConcurrentObject. setImpulseResponse copies the given convolver into the spare slot on the
          caller's thread (taps, partitions and their FFTs: it allocates) and publishes it; the audio
          thread takes the newest at the start of its next block and starts it from silence, so
          the old response's tail is cut, not faded. Two publishes before a block: only the second
          is heard. Off-audio-thread publishers (a user file loaded on the metadata thread,
          prepareBlockSize on whatever thread the host prepares on) are serialised by a lock that
          the audio thread never takes.
        - An owner that publishes from the audio thread (the microphone-position renderer
          recomputing its response) takes no lock: it fills getSpareImpulseResponse in place and
          calls publishSpareImpulseResponse. It must then be this engine's only publisher while it
          does so (it never lets setImpulseResponse or prepareBlockSize run at the same time).
        - getBlockSize is the block size of the newest published convolver, readable from any
          thread without a lock; build new convolvers with it (and tailThreshold).
        - setDelay posts the new length through the crossfader's hand-over, which has one writer:
          an owner calls it from one thread at a time.
        - The resonance amount, the levels and the phase flag are atomics, read once per block.
          setPhaseInverted keeps the flag apart from the level, and the audio thread applies the
          sign: an owner passes its level to setInputLevel unsigned and the inversion holds.
        - Each high- or low-pass design crosses whole (a record through a ConcurrentObject taken at
          a block start), never coefficient by coefficient. Its setter is for one thread (the
          parameter thread); a design made at a stale rate is made again on the audio thread.
        - setDelay and the level, resonance, phase and filter setters take no lock and allocate
          nothing: they may run on the parameter thread or, for one owner at a time, on the audio
          thread.

        Both delay lines hold maximumDelayMs from construction and after every rate change, so a
        delay change taken on the audio thread never grows a line; longer requests are held to it.

        Blocks of any length work: a block longer than the size prepared by setBlockSize (64 before
        the first) is run in slices of that size, each a block of its own. prepare, prepareBlockSize
        and reset run while the unit is not processed, except that reset (onReset) allocates
        nothing and may run on the audio thread between blocks.

        Only IRCabinetProcessor<float, 1> exists. */
    template <typename T, int N>
    class IRCabinetProcessor : public SpecializedAudioProcessor<T>
    {
        static_assert (std::is_same_v<T, float> && N == 1, "the cabinet engine runs one channel of floats");

    public:
        using Convolver = FFTConvolver<float, 1>;
        using ResonanceFilter = FilterFactorizerWrapper<float, IIRFilter<float, 4, TDFII, 0>, 4>;
        using DelayStage = ProcessorCrossfader<DelayMixer<float>, float>;
        using FilterDesign = VicanekFilter<double>;

        /** The longest delay an owner asks: the renderer's 20 ms delay control, or its microphone
            distance delay (well under a millisecond), with room to spare. */
        static constexpr float maximumDelayMs = 25.0f;

        /** Trailing taps below this magnitude are dropped when a response is partitioned. */
        static constexpr float tailThreshold = 1.0e-6f;

        static constexpr float defaultHighPassHz = 10.0f;
        static constexpr float defaultLowPassHz = 22000.0f;
        static constexpr float delayCrossfadeMs = 10.0f;

        explicit IRCabinetProcessor (float sampleRate);
        ~IRCabinetProcessor() override;

        //==============================================================================================
        // Impulse response.

        /** Copies convolver (block size and taps) into the spare slot, partitions it, clears its
            history and publishes it for the next block. Allocates; never on the audio thread. */
        void setImpulseResponse (const Convolver& convolver);

        /** The sole-writer path (see the class comment): the slot the next publish hands over. It
            holds an older response; fill it completely, history cleared, before publishing. */
        Convolver& getSpareImpulseResponse() noexcept       { return impulseResponse.getSpare(); }

        /** Publishes the spare slot as it stands. No lock, no allocation. */
        void publishSpareImpulseResponse() noexcept;

        /** Room for responses of up to taps taps at blockSize in every slot of the hand-over, so
            that an owner publishing through the sole-writer path refills the spare without
            allocating. Allocates; only while the unit is not processed (construction, prepare,
            prepareBlockSize of the owner). The slots keep their responses. */
        void reserveImpulseResponses (int32 taps, int32 blockSize);

        /** Block size of the newest published convolver. Note that this hides
            AudioProcessor::getBlockSize, the block size the unit was prepared for. */
        int32 getBlockSize() const noexcept                 { return publishedBlockSize.load (std::memory_order_acquire); }

        //==============================================================================================
        // Controls.

        /** 0 switches the delayed path off (mix 0; the length stays). Anything else switches it on
            (mix 1) and crossfades to ms, held to 0 .. maximumDelayMs (NaN counts as 0); the
            stage keeps the length in whole samples, ceil (ms x fs / 1000). */
        void setDelay (float ms);

        /** The per-sample function of both delay units (DelayMixer::processSample or
            processSampleFractional). Before processing starts. */
        void setDelayProcessFunction (DelayMixer<float>::ProcessFunction function) noexcept;

        /** Share of the resonance filter in the signal: 0 dry, 1 fully filtered. */
        void setResonance (float amount) noexcept           { resonance.store (amount, std::memory_order_relaxed); }

        void setHighPassFrequency (float hz) noexcept;
        void setLowPassFrequency (float hz) noexcept;

        /** Linear gains in front of the convolution and at the end. */
        void setInputLevel (float gain) noexcept            { inputLevel.store (gain, std::memory_order_relaxed); }
        void setOutputLevel (float gain) noexcept           { outputLevel.store (gain, std::memory_order_relaxed); }

        /** Inverts the polarity of the input level; setting the current value changes nothing. */
        void setPhaseInverted (bool inverted) noexcept      { phaseInverted.store (inverted, std::memory_order_relaxed); }
        bool isPhaseInverted() const noexcept               { return phaseInverted.load (std::memory_order_relaxed); }

        //==============================================================================================
        // Readings.

        /** The input gain as applied: the level, negated while the phase is inverted. */
        float getInputLevel() const noexcept;
        float getOutputLevel() const noexcept               { return outputLevel.load (std::memory_order_relaxed); }
        float getResonance() const noexcept                 { return resonance.load (std::memory_order_relaxed); }
        float getHighPassFrequency() const noexcept         { return highPassHz.load (std::memory_order_relaxed); }
        float getLowPassFrequency() const noexcept          { return lowPassHz.load (std::memory_order_relaxed); }

        /** The audio path's parts, for inspection from the audio thread or while it is idle. */
        const ResonanceFilter& getResonanceFilter() const noexcept  { return resonanceFilter; }
        const DelayStage& getDelayStage() const noexcept    { return delay; }
        const FilterDesign& getHighPass() const noexcept    { return highPass; }
        const FilterDesign& getLowPass() const noexcept     { return lowPass; }
        const Convolver& getConvolverInUse() const noexcept { return impulseResponse.get(); }

    protected:
        /** The filters and the delay take fs, keeping their frequencies in Hz and the delay in
            ms; the delay lines are sized for maximumDelayMs at fs. The impulse response is the
            owner's concern at a new rate. */
        void prepare (float fs) override;

        /** Rebuilds the newest response at block size n and publishes it; sizes the work buffers
            and the slice length for blocks of n. */
        void prepareBlockSize (int32 n) override;

        /** Silence: filter states, the convolver's history, both delay lines, a running delay
            fade. Allocates nothing and takes no lock. */
        void onReset() override;

        using SpecializedAudioProcessor<T>::doProcessMonoToMono;
        void doProcessMonoToMono (const float* in, float* out, int32 n) override;

    private:
        void processSlice (const float* in, float* out, int32 n) noexcept;
        void takeFilterDesigns() noexcept;
        void publishDesign (ConcurrentObject<FilterDesign>& handOver, float hz) noexcept;
        void reserveDelayCapacity (float fs);
        void publishLocked (const Convolver& convolver);

        ResonanceFilter resonanceFilter;
        ConcurrentObject<Convolver> impulseResponse;

        // Audio side: the running sections (design and state); writer side: the hand-overs.
        FilterDesign highPass;
        FilterDesign lowPass;
        ConcurrentObject<FilterDesign> highPassDesign;
        ConcurrentObject<FilterDesign> lowPassDesign;

        DelayStage delay;

        std::atomic<float> inputLevel { 1.0f };
        std::atomic<float> outputLevel { 1.0f };
        std::atomic<float> resonance { 0.0f };
        std::atomic<bool> phaseInverted { false };
        std::atomic<float> delayMix { 0.0f };
        std::atomic<float> highPassHz { defaultHighPassHz };
        std::atomic<float> lowPassHz { defaultLowPassHz };
        std::atomic<float> designRate;
        std::atomic<int32> publishedBlockSize;

        std::mutex publisherLock;    // off-audio-thread publishers of responses; never the audio thread

        AlignedArray<float> scratch;
        int32 sliceLength = 0;
    };

    extern template class IRCabinetProcessor<float, 1>;
}
