/*
 * Runs audio blocks through a unit by way of stored function pointers, for float and double, which
 * are replaced when mode, state or channel configuration changes. A call lands in a forward
 * function that leads to the unit's own processing, a copy, silence, a silent run or a tail.
 * Channel-array calls choose their buffers first and then pass through the per-configuration
 * entry, unless they copy or clear whole arrays. Silent runs and tails count samples in
 * advanceTransition, which moves the state on and binds again. Binding can happen on two threads,
 * so it repeats until its inputs hold still.
 */
#include "dsp/processing/AudioProcessor.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>

namespace Vantor
{
    namespace
    {
        // Routes of the channel-array entries besides the five configurations.
        constexpr int32 copyAllRoute = -1;
        // These values share one template parameter with the configurations in forwardChannels, so
        // they must differ from the five configuration values.
        constexpr int32 zeroAllRoute = -2;

        // At 44100 Hz this makes 11025 samples.
        constexpr float initialTransitionMs = 250.0f;

        // The test of n also guards the conversion to size_t, where a negative count would become
        // huge. memmove allows buffers that overlap in part.
        template <typename T>
        void copySamples (const T* source, T* destination, int32 n) noexcept
        {
            // In-place processing hands the same buffer in and out.
            if (n > 0 && source != destination)
                std::memmove (destination, source, sizeof (T) * static_cast<std::size_t> (n));
        }

        // fill_n writes nothing for a count of 0 or below.
        template <typename T>
        void zeroSamples (T* destination, int32 n) noexcept
        {
            std::fill_n (destination, n, T (0));
        }

        // Mixes into what the destination already holds, so runTail has to write the dry signal
        // there first.
        template <typename T>
        void addSamples (const T* source, T* destination, int32 n) noexcept
        {
            for (int32 i = 0; i < n; ++i)
                destination[i] += source[i];
        }

        /** Sample counts come from float or double arithmetic on values that callers control (a
            tail of 120 s at a high rate, a zero or NaN rate): converting an out-of-range value to
            int32 is undefined, so saturate, and let NaN mean an empty transition. */
        int32 toSampleCount (double samples) noexcept
        {
            // NaN has to be caught first: both range comparisons below are false for it, and it
            // would reach the cast.
            if (std::isnan (samples))
                return 0;

            if (samples >= static_cast<double> (std::numeric_limits<int32>::max()))
                return std::numeric_limits<int32>::max();

            if (samples <= static_cast<double> (std::numeric_limits<int32>::min()))
                return std::numeric_limits<int32>::min();

            // The cast drops the fraction. Callers round up beforehand, so a transition is not cut
            // short by a partial sample.
            return static_cast<int32> (samples);
        }

        /** Single precision, as the delay effects compute their tail lengths. */
        int32 transitionLengthFor (float ms, float rate) noexcept
        {
            // 10 ms at 44100 Hz gives 441 samples. A negative ms gives a negative length, which
            // the first counted block already reaches.
            return toSampleCount (static_cast<double> (std::ceil (ms * rate / 1000.0f)));
        }

        // MonoToMono is the one configuration without a second output; its callers pass null for
        // it, so code that touches out2 has to ask here first.
        constexpr bool isTwoOutputConfiguration (int32 configuration) noexcept
        {
            return configuration != MonoToMono;
        }
    }

    //==================================================================================================
    AudioProcessor::AudioProcessor (int32 numInputsToUse, int32 numOutputsToUse, float rate)
        : sampleRate (rate),
          numInputs (numInputsToUse),
          numOutputs (numOutputsToUse),
          transitionLength (transitionLengthFor (initialTransitionMs, rate)),
          transitionSampleRate (rate)
    {
        // The channel-array entries get a valid route before the first bind, because
        // bindProcessEntries leaves them alone for some combinations of mode and state. Hooks
        // reached from here run in this class's own empty versions, since the derived part of the
        // object does not exist yet.
        storeChannelEntries<MonoToMono>();
        bindProcessEntries();
    }

    AudioProcessor::~AudioProcessor() = default;

    //==================================================================================================
    void AudioProcessor::setSampleRate (float fs)
    {
        // The transition keeps its duration in ms across rate changes, also for a refused rate.
        const double ms = static_cast<double> (transitionLength.load()) * 1000.0 / static_cast<double> (transitionSampleRate);
        // The old length is turned into ms at the old rate and back at the new one: 11025 samples
        // at 44100 Hz are 250 ms, which makes 24000 samples at 96000 Hz.
        transitionLength.store (toSampleCount (std::ceil (static_cast<double> (fs) * ms / 1000.0)));
        // Kept apart from sampleRate because it also follows a refused rate. It has to name the
        // rate in which transitionLength is expressed, or the next conversion would start from the
        // wrong duration.
        transitionSampleRate = fs;

        if (fs == sampleRate)
            return;

        // A refused rate leaves sampleRate as it was and reaches neither prepare nor
        // sampleRateChanged.
        if (! validateSampleRate (fs).ok)
            return;

        // The new rate is stored before the hooks run, so prepare can already read it from the
        // member. sampleRateChanged comes last, when the unit is prepared, and is the one that
        // learns the old rate.
        const float oldRate = sampleRate;
        sampleRate = fs;
        prepare (fs);
        sampleRateChanged (oldRate, fs);
    }

    // Works in the order of setSampleRate: an unchanged size returns early, a refused one changes
    // nothing, and an accepted one is stored before prepareBlockSize and then blockSizeChanged
    // run.
    void AudioProcessor::setBlockSize (int32 n)
    {
        if (n == blockSize)
            return;

        if (! validateBlockSize (n).ok)
            return;

        const int32 oldSize = blockSize;
        blockSize = n;
        prepareBlockSize (n);
        blockSizeChanged (oldSize, n);
    }

    // Leaves the clearing to the unit. Mode, state and the transition counter stay as they are, so
    // a silent run or tail in progress goes on counting.
    void AudioProcessor::reset()
    {
        onReset();
    }

    // Hands the other unit to the hook and copies nothing itself; mode, state and the bound
    // entries of this unit are not touched here.
    void AudioProcessor::copyStateFrom (AudioProcessor& other)
    {
        onCopyStateFrom (other);
    }

    // The base accepts whatever rate it is given, zero and NaN included. A unit with limits
    // returns a Result whose ok is false, and setSampleRate then stops before storing the rate.
    Result AudioProcessor::validateSampleRate (float)
    {
        return Result::success();
    }

    Result AudioProcessor::validateBlockSize (int32)
    {
        return Result::success();
    }

    // Empty defaults, so that a unit implements just the events it needs. onReset and
    // onCopyStateFrom are in this group too, which means that reset and copyStateFrom have no
    // effect on a unit that does not implement them.
    void AudioProcessor::sampleRateChanged (float, float) {}
    void AudioProcessor::prepare (float) {}
    void AudioProcessor::blockSizeChanged (int32, int32) {}
    void AudioProcessor::prepareBlockSize (int32) {}
    void AudioProcessor::onReset() {}
    void AudioProcessor::onCopyStateFrom (AudioProcessor&) {}

    //==================================================================================================
    void AudioProcessor::processChannels (double** inputs, double** outputs, int32 numInputChannels, int32 numOutputChannels, int32 n)
    {
        // Uses the entry last stored by storeChannelEntries, so the route was chosen at binding
        // time and the block itself causes no switch over mode, state or configuration.
        callChannelsEntry (inputs, outputs, numInputChannels, numOutputChannels, n);
    }

    void AudioProcessor::processChannels (float** inputs, float** outputs, int32 numInputChannels, int32 numOutputChannels, int32 n)
    {
        callChannelsEntry (inputs, outputs, numInputChannels, numOutputChannels, n);
    }

    // These public calls go through the entry for their configuration and precision. They do not
    // look at the configured one: a caller may use processMonoToStereo while channelConfiguration
    // says MonoToMono, because storeConfigurationEntries fills the entries for all five.
    void AudioProcessor::processMonoToMono (const double* in, double* out, int32 n) { callMonoToMonoEntry (in, out, n); }
    void AudioProcessor::processMonoToMono (const float* in, float* out, int32 n) { callMonoToMonoEntry (in, out, n); }
    void AudioProcessor::processMonoToDualMono (const double* in, double* out1, double* out2, int32 n) { callMonoToDualMonoEntry (in, out1, out2, n); }
    void AudioProcessor::processMonoToDualMono (const float* in, float* out1, float* out2, int32 n) { callMonoToDualMonoEntry (in, out1, out2, n); }
    void AudioProcessor::processMonoToStereo (const double* in, double* out1, double* out2, int32 n) { callMonoToStereoEntry (in, out1, out2, n); }
    void AudioProcessor::processMonoToStereo (const float* in, float* out1, float* out2, int32 n) { callMonoToStereoEntry (in, out1, out2, n); }

    void AudioProcessor::processStereoToStereo (const double* in1, const double* in2, double* out1, double* out2, int32 n)
    {
        callStereoToStereoEntry (in1, in2, out1, out2, n);
    }

    void AudioProcessor::processStereoToStereo (const float* in1, const float* in2, float* out1, float* out2, int32 n)
    {
        callStereoToStereoEntry (in1, in2, out1, out2, n);
    }

    void AudioProcessor::processDualMonoToDualMono (const double* in1, const double* in2, double* out1, double* out2, int32 n)
    {
        callDualMonoToDualMonoEntry (in1, in2, out1, out2, n);
    }

    void AudioProcessor::processDualMonoToDualMono (const float* in1, const float* in2, float* out1, float* out2, int32 n)
    {
        callDualMonoToDualMonoEntry (in1, in2, out1, out2, n);
    }

    // Judges by the channel counts given to the constructor. A unit with 1 input and 2 outputs
    // supports the three mono-input configurations and neither of the two-input ones.
    // setChannelConfiguration does not ask this method, so callers check first.
    bool AudioProcessor::supportsChannelConfiguration (int32 configuration) const
    {
        if (numOutputs <= 0 || numInputs <= 0)
            return false;

        switch (configuration)
        {
            case MonoToMono:         return true;
            case MonoToDualMono:
            case MonoToStereo:       return numOutputs > 1;
            case StereoToStereo:
            case DualMonoToDualMono: return numInputs > 1 && numOutputs > 1;
            default:                 return false;
        }
    }

    // Bypassed in either place is enough, which differs from getEffectiveState: a mode of Muted
    // over a state of Bypassed is effectively Muted, yet reports the bypass latency.
    float AudioProcessor::getLatency() const
    {
        if (mode.load() == Bypassed || state.load() == Bypassed)
            return getBypassLatency();

        return getProcessingLatency();
    }

    // A unit that delays its signal overrides these. The two are separate because a bypassed block
    // is a plain copy by default and adds no delay.
    float AudioProcessor::getProcessingLatency() const { return 0.0f; }
    float AudioProcessor::getBypassLatency() const { return 0.0f; }

    // Empty defaults for the notifications. The WillChange hooks run while the old value is still
    // stored, the Changed hooks after the new one is stored; for mode and state, rebinding falls
    // in between. Some are reached from advanceTransition, so they can run in the middle of audio
    // processing.
    void AudioProcessor::tempoChanged (float) {}
    void AudioProcessor::modeWillChange (int32, bool) {}
    void AudioProcessor::modeChanged (int32) {}
    void AudioProcessor::stateWillChange (int32) {}
    void AudioProcessor::stateChanged (int32) {}
    void AudioProcessor::channelConfigurationChanged (int32) {}
    void AudioProcessor::ensureInputScratch (int32) {}
    void AudioProcessor::ensureOutputScratch (int32) {}

    //==================================================================================================
    void AudioProcessor::doProcessMonoToMono (const double*, double*, int32) {}
    // Writes nothing, so the output keeps what it held. A unit has to override the precisions it
    // is run in, as neither version falls back on the other.
    void AudioProcessor::doProcessMonoToMono (const float*, float*, int32) {}

    // Runs the mono processing once and duplicates the result. Running it once per output would
    // advance the unit's internal state twice for one block. Since out2 is written last, it may
    // share the buffer of in.
    void AudioProcessor::doProcessMonoToStereo (const double* in, double* out1, double* out2, int32 n)
    {
        doProcessMonoToMono (in, out1, n);
        copySamples<double> (out1, out2, n);
    }

    void AudioProcessor::doProcessMonoToStereo (const float* in, float* out1, float* out2, int32 n)
    {
        doProcessMonoToMono (in, out1, n);
        copySamples<float> (out1, out2, n);
    }

    // Same result as for MonoToStereo by default, but a hook of its own, so a unit can treat two
    // independent outputs differently from a stereo pair.
    void AudioProcessor::doProcessMonoToDualMono (const double* in, double* out1, double* out2, int32 n)
    {
        doProcessMonoToMono (in, out1, n);
        copySamples<double> (out1, out2, n);
    }

    void AudioProcessor::doProcessMonoToDualMono (const float* in, float* out1, float* out2, int32 n)
    {
        doProcessMonoToMono (in, out1, n);
        copySamples<float> (out1, out2, n);
    }

    // There is no fallback to the mono processing here: one set of internal state cannot serve two
    // different inputs in turn. A unit with two inputs has to override these, or its outputs stay
    // unwritten.
    void AudioProcessor::doProcessStereoToStereo (const double*, const double*, double*, double*, int32) {}
    void AudioProcessor::doProcessStereoToStereo (const float*, const float*, float*, float*, int32) {}
    void AudioProcessor::doProcessDualMonoToDualMono (const double*, const double*, double*, double*, int32) {}
    void AudioProcessor::doProcessDualMonoToDualMono (const float*, const float*, float*, float*, int32) {}

    //==================================================================================================
    void AudioProcessor::processMutedMonoToMono (const double*, double* out, int32 n) { zeroSamples (out, n); }
    // The muted group ignores the input and does not run the unit, so delays and filters inside it
    // stand still. A silent run gives the same zeros but keeps the unit going.
    void AudioProcessor::processMutedMonoToMono (const float*, float* out, int32 n) { zeroSamples (out, n); }
    void AudioProcessor::processMutedMonoToDualMono (const double*, double* out1, double* out2, int32 n) { zeroSamples (out1, n); zeroSamples (out2, n); }
    void AudioProcessor::processMutedMonoToDualMono (const float*, float* out1, float* out2, int32 n) { zeroSamples (out1, n); zeroSamples (out2, n); }
    void AudioProcessor::processMutedMonoToStereo (const double*, double* out1, double* out2, int32 n) { zeroSamples (out1, n); zeroSamples (out2, n); }
    void AudioProcessor::processMutedMonoToStereo (const float*, float* out1, float* out2, int32 n) { zeroSamples (out1, n); zeroSamples (out2, n); }
    void AudioProcessor::processMutedStereoToStereo (const double*, const double*, double* out1, double* out2, int32 n) { zeroSamples (out1, n); zeroSamples (out2, n); }
    void AudioProcessor::processMutedStereoToStereo (const float*, const float*, float* out1, float* out2, int32 n) { zeroSamples (out1, n); zeroSamples (out2, n); }
    void AudioProcessor::processMutedDualMonoToDualMono (const double*, const double*, double* out1, double* out2, int32 n) { zeroSamples (out1, n); zeroSamples (out2, n); }
    void AudioProcessor::processMutedDualMonoToDualMono (const float*, const float*, float* out1, float* out2, int32 n) { zeroSamples (out1, n); zeroSamples (out2, n); }

    // The null arguments stand for channels that the configuration lacks. runSilentRun selects its
    // code by the configuration at compile time and does not touch them.
    void AudioProcessor::processSilentRunMonoToMono (const double* in, double* out, int32 n) { runSilentRun<double, MonoToMono> (in, nullptr, out, nullptr, n); }
    void AudioProcessor::processSilentRunMonoToMono (const float* in, float* out, int32 n) { runSilentRun<float, MonoToMono> (in, nullptr, out, nullptr, n); }
    void AudioProcessor::processSilentRunMonoToDualMono (const double* in, double* out1, double* out2, int32 n) { runSilentRun<double, MonoToDualMono> (in, nullptr, out1, out2, n); }
    void AudioProcessor::processSilentRunMonoToDualMono (const float* in, float* out1, float* out2, int32 n) { runSilentRun<float, MonoToDualMono> (in, nullptr, out1, out2, n); }
    void AudioProcessor::processSilentRunMonoToStereo (const double* in, double* out1, double* out2, int32 n) { runSilentRun<double, MonoToStereo> (in, nullptr, out1, out2, n); }
    void AudioProcessor::processSilentRunMonoToStereo (const float* in, float* out1, float* out2, int32 n) { runSilentRun<float, MonoToStereo> (in, nullptr, out1, out2, n); }
    void AudioProcessor::processSilentRunStereoToStereo (const double* in1, const double* in2, double* out1, double* out2, int32 n) { runSilentRun<double, StereoToStereo> (in1, in2, out1, out2, n); }
    void AudioProcessor::processSilentRunStereoToStereo (const float* in1, const float* in2, float* out1, float* out2, int32 n) { runSilentRun<float, StereoToStereo> (in1, in2, out1, out2, n); }
    void AudioProcessor::processSilentRunDualMonoToDualMono (const double* in1, const double* in2, double* out1, double* out2, int32 n) { runSilentRun<double, DualMonoToDualMono> (in1, in2, out1, out2, n); }
    void AudioProcessor::processSilentRunDualMonoToDualMono (const float* in1, const float* in2, float* out1, float* out2, int32 n) { runSilentRun<float, DualMonoToDualMono> (in1, in2, out1, out2, n); }

    // As with the silent run, null marks a missing channel. For the mono-input configurations
    // runTail copies the one input to both outputs and never reads in2.
    void AudioProcessor::processTailMonoToMono (const double* in, double* out, int32 n) { runTail<double, MonoToMono> (in, nullptr, out, nullptr, n); }
    void AudioProcessor::processTailMonoToMono (const float* in, float* out, int32 n) { runTail<float, MonoToMono> (in, nullptr, out, nullptr, n); }
    void AudioProcessor::processTailMonoToDualMono (const double* in, double* out1, double* out2, int32 n) { runTail<double, MonoToDualMono> (in, nullptr, out1, out2, n); }
    void AudioProcessor::processTailMonoToDualMono (const float* in, float* out1, float* out2, int32 n) { runTail<float, MonoToDualMono> (in, nullptr, out1, out2, n); }
    void AudioProcessor::processTailMonoToStereo (const double* in, double* out1, double* out2, int32 n) { runTail<double, MonoToStereo> (in, nullptr, out1, out2, n); }
    void AudioProcessor::processTailMonoToStereo (const float* in, float* out1, float* out2, int32 n) { runTail<float, MonoToStereo> (in, nullptr, out1, out2, n); }
    void AudioProcessor::processTailStereoToStereo (const double* in1, const double* in2, double* out1, double* out2, int32 n) { runTail<double, StereoToStereo> (in1, in2, out1, out2, n); }
    void AudioProcessor::processTailStereoToStereo (const float* in1, const float* in2, float* out1, float* out2, int32 n) { runTail<float, StereoToStereo> (in1, in2, out1, out2, n); }
    void AudioProcessor::processTailDualMonoToDualMono (const double* in1, const double* in2, double* out1, double* out2, int32 n) { runTail<double, DualMonoToDualMono> (in1, in2, out1, out2, n); }
    void AudioProcessor::processTailDualMonoToDualMono (const float* in1, const float* in2, float* out1, float* out2, int32 n) { runTail<float, DualMonoToDualMono> (in1, in2, out1, out2, n); }

    // The bypassed group copies without running the unit. copySamples skips the copy when input
    // and output are the same buffer, so bypassing in place costs next to nothing.
    void AudioProcessor::processBypassedMonoToMono (const double* in, double* out, int32 n) { copySamples (in, out, n); }
    void AudioProcessor::processBypassedMonoToMono (const float* in, float* out, int32 n) { copySamples (in, out, n); }
    void AudioProcessor::processBypassedMonoToDualMono (const double* in, double* out1, double* out2, int32 n) { copySamples (in, out1, n); copySamples (in, out2, n); }
    void AudioProcessor::processBypassedMonoToDualMono (const float* in, float* out1, float* out2, int32 n) { copySamples (in, out1, n); copySamples (in, out2, n); }
    void AudioProcessor::processBypassedMonoToStereo (const double* in, double* out1, double* out2, int32 n) { copySamples (in, out1, n); copySamples (in, out2, n); }
    void AudioProcessor::processBypassedMonoToStereo (const float* in, float* out1, float* out2, int32 n) { copySamples (in, out1, n); copySamples (in, out2, n); }
    // out1 is complete before in2 is read. Processing in place is fine, but out1 must not share a
    // buffer with in2, or the second channel would receive the first one's samples.
    void AudioProcessor::processBypassedStereoToStereo (const double* in1, const double* in2, double* out1, double* out2, int32 n) { copySamples (in1, out1, n); copySamples (in2, out2, n); }
    void AudioProcessor::processBypassedStereoToStereo (const float* in1, const float* in2, float* out1, float* out2, int32 n) { copySamples (in1, out1, n); copySamples (in2, out2, n); }
    void AudioProcessor::processBypassedDualMonoToDualMono (const double* in1, const double* in2, double* out1, double* out2, int32 n) { copySamples (in1, out1, n); copySamples (in2, out2, n); }
    void AudioProcessor::processBypassedDualMonoToDualMono (const float* in1, const float* in2, float* out1, float* out2, int32 n) { copySamples (in1, out1, n); copySamples (in2, out2, n); }

    //==================================================================================================
    void AudioProcessor::setMode (int32 newMode, bool force)
    {
        // Setting the current mode again does nothing, even with force, so this call cannot be
        // used to rebind or to restart a transition.
        if (newMode == mode.load())
            return;

        modeWillChange (newMode, force);
        mode.store (newMode);

        // A running silent run or tail ends by itself and then rebinds from the new mode.
        const int32 ownState = state.load();

        // With force the new mode takes over at once, in the middle of a tail if need be. Without
        // it the entries of the running transition stay bound until advanceTransition ends the
        // transition and calls bindProcessEntries.
        if (force || (ownState != SilentRun && ownState != Tail))
            bindProcessEntries();

        modeChanged (newMode);
    }

    void AudioProcessor::setState (int32 newState)
    {
        // Setting Tail or SilentRun while it is already running therefore does not restart its
        // counter; setStateTransition with restart does that.
        if (newState == state.load())
            return;

        stateWillChange (newState);
        // Stored before binding, because bindProcessEntries reads the state from the member. While
        // the mode is not Normal the new state is kept, but the mode goes on choosing the
        // per-configuration entries.
        state.store (newState);
        bindProcessEntries();
        stateChanged (newState);
    }

    void AudioProcessor::setStateTransition (float ms, int32 targetState, bool restart)
    {
        // The length is in samples at transitionSampleRate, the rate that setSampleRate later uses
        // to convert it. 100 ms at 48000 Hz gives 4800.
        transitionLength.store (transitionLengthFor (ms, transitionSampleRate));
        transitionTargetState.store (targetState);

        // Without restart the samples counted so far still count: if 8000 have passed and the new
        // length is 4800, the transition ends with the next block. Zeroing the counter last means
        // that the new count begins with length and target in place.
        if (restart)
            transitionCounter.store (0);
    }

    void AudioProcessor::setTempo (float bpm)
    {
        // Written so that a NaN on either side counts as a change.
        if (bpm == tempo)
            return;

        tempo = bpm;
        // Called after the store, so the hook finds the new tempo in the member as well.
        tempoChanged (bpm);
    }

    void AudioProcessor::setChannelConfiguration (int32 configuration)
    {
        // Stored even if nothing is bound below. A unit in Bypassed or Muted picks the
        // configuration up in bindProcessEntries when its state changes to one that binds channel
        // entries.
        channelConfiguration.store (configuration);

        // Bound again if the state or the configuration moved on another thread meanwhile, so
        // that the entries left behind match the values left behind.
        for (;;)
        {
            const int32 ownState = state.load();

            // In these states the channel-array entries copy or clear whole arrays, and a
            // configured route must not replace them. The mode is not examined: under a mode of
            // Bypassed, a configured route still ends in the bypassed per-configuration entry.
            if (ownState == Bypassed || ownState == Muted)
                return;

            const int32 boundConfiguration = channelConfiguration.load();
            bindChannelEntries (boundConfiguration);

            if (state.load() == ownState && channelConfiguration.load() == boundConfiguration)
            {
                // Announced after the check has passed, so a binding that had to be repeated is
                // reported once, with the configuration that stayed.
                channelConfigurationChanged (boundConfiguration);
                return;
            }
        }
    }

    // A mode other than Normal wins over the state: mode Muted with state Tail gives Muted, mode
    // Normal with state Tail gives Tail. The relaxed loads impose no order on other memory, and
    // the two values may stem from slightly different moments, so this is a reading and not a
    // basis for binding.
    int32 AudioProcessor::getEffectiveState() const noexcept
    {
        const int32 currentMode = mode.load (std::memory_order_relaxed);
        return currentMode != Normal ? currentMode : state.load (std::memory_order_relaxed);
    }

    //==================================================================================================
    void AudioProcessor::bindProcessEntries()
    {
        // Both the parameter thread (setState, setMode) and the audio thread (the end of a silent
        // run or tail) bind. Entry stores and the reads of mode, state and configuration are
        // sequentially consistent, and a binder that finds its inputs changed after storing binds
        // again; so whichever binder stores last leaves entries that match the final values.
        for (;;)
        {
            // The three inputs are read once per pass into locals. The rest of the pass works from
            // these copies, and the check at the end compares the members with them.
            const int32 currentMode = mode.load();
            const int32 ownState = state.load();
            const int32 configuration = channelConfiguration.load();
            const int32 effective = currentMode != Normal ? currentMode : ownState;

            bool bindChannels = false;

            switch (effective)
            {
                case Normal:
                    storeConfigurationEntries<Normal>();
                    // Channel binding is put off until after the switch, since the unit's own
                    // state can still veto it.
                    bindChannels = true;
                    break;

                case Bypassed:
                    storeConfigurationEntries<Bypassed>();
                    // Covers as many channels as the call brings, not just the configured pair: 6
                    // inputs and 6 outputs are copied in full.
                    storeChannelEntries<copyAllRoute>();
                    break;

                case Muted:
                    storeConfigurationEntries<Muted>();
                    // Clears the outputs of the call whatever the configuration is, so channels
                    // outside it do not keep old data.
                    storeChannelEntries<zeroAllRoute>();
                    break;

                case SilentRun:
                    // Zeroed before the entries are stored, so the first block that arrives
                    // through them counts from the start. Binding again while the transition runs,
                    // as a forced mode change to it does, starts the count anew.
                    transitionCounter.store (0);
                    storeConfigurationEntries<SilentRun>();
                    bindChannels = true;
                    break;

                case Tail:
                    // A silent run that leads into a tail thereby starts the tail at 0 and not at
                    // the length the silent run has used up.
                    transitionCounter.store (0);
                    storeConfigurationEntries<Tail>();
                    bindChannels = true;
                    break;

                default:
                    // An unknown mode or state stores nothing, so the entries of the previous
                    // binding remain in use and no pointer is left empty.
                    return;
            }

            // An own state of Bypassed or Muted keeps the channel-array entries it bound, also when
            // a silent-run or tail mode drives the per-configuration entries.
            if (bindChannels && (ownState == Bypassed || ownState == Muted))
                bindChannels = false;

            if (bindChannels)
                bindChannelEntries (configuration);

            // If the state moved from Tail to Bypassed while the Tail entries were being stored,
            // the comparison fails and the next pass stores the Bypassed ones. Dropping one of the
            // three comparisons would let such a stale binding stay.
            if (mode.load() == currentMode && state.load() == ownState && channelConfiguration.load() == configuration)
            {
                // Reported here because setChannelConfiguration binds nothing in Bypassed and
                // Muted; the unit hears of a configuration set during that time when its channel
                // entries are bound again.
                if (bindChannels)
                    channelConfigurationChanged (configuration);

                return;
            }
        }
    }

    // Turns the runtime value into a template argument, so forwardChannels needs no switch per
    // block. An unknown configuration gives silence on the outputs of the call, since there is no
    // telling which buffers it would use.
    void AudioProcessor::bindChannelEntries (int32 configuration)
    {
        switch (configuration)
        {
            case MonoToMono:         storeChannelEntries<MonoToMono>(); break;
            case MonoToDualMono:     storeChannelEntries<MonoToDualMono>(); break;
            case MonoToStereo:       storeChannelEntries<MonoToStereo>(); break;
            case StereoToStereo:     storeChannelEntries<StereoToStereo>(); break;
            case DualMonoToDualMono: storeChannelEntries<DualMonoToDualMono>(); break;
            default:                 storeChannelEntries<zeroAllRoute>(); break;
        }
    }

    // Fills the entries of the five configurations in both precisions with one group, as the next
    // call may use any of them. The stores are separate, so a block on another thread can meet old
    // and new entries side by side; each pointer is valid by itself, and a late block from an old
    // entry is what advanceTransition tests for.
    template <int32 group>
    void AudioProcessor::storeConfigurationEntries()
    {
        auto store = [] (auto& entries, auto sample)
        {
            using T = decltype (sample);
            entries.monoToMono.store (&forwardMonoToMono<T, group>);
            entries.monoToDualMono.store (&forwardMonoToDualMono<T, group>);
            entries.monoToStereo.store (&forwardMonoToStereo<T, group>);
            entries.stereoToStereo.store (&forwardStereoToStereo<T, group>);
            entries.dualMonoToDualMono.store (&forwardDualMonoToDualMono<T, group>);
        };

        // The zeros carry nothing but their type: the lambda derives T from 0.0f as float and from
        // 0.0 as double.
        store (processEntries.singlePrecision, 0.0f);
        store (processEntries.doublePrecision, 0.0);
    }

    // Both precisions get the same route, so a host may switch between float and double buffers
    // without a new binding.
    template <int32 route>
    void AudioProcessor::storeChannelEntries()
    {
        processEntries.singlePrecision.channels.store (&forwardChannels<float, route>);
        processEntries.doublePrecision.channels.store (&forwardChannels<double, route>);
    }

    //==================================================================================================
    // Entry functions. Hosts send empty blocks; every entry returns at once for n <= 0, so no
    // operation behind an entry sees such a block.

    template <typename T, int32 group>
    void AudioProcessor::forwardMonoToMono (AudioProcessor& unit, const T* in, T* out, int32 n)
    {
        if (n <= 0)
            return;

        // The group is fixed at compile time, so an entry contains one call. The unit's method
        // still decides what a group means, as a unit may replace, for instance, its bypass to
        // match its latency.
        if constexpr (group == Normal)         unit.doProcessMonoToMono (in, out, n);
        else if constexpr (group == Bypassed)  unit.processBypassedMonoToMono (in, out, n);
        else if constexpr (group == Muted)     unit.processMutedMonoToMono (in, out, n);
        else if constexpr (group == SilentRun) unit.processSilentRunMonoToMono (in, out, n);
        else                                   unit.processTailMonoToMono (in, out, n);
    }

    template <typename T, int32 group>
    void AudioProcessor::forwardMonoToDualMono (AudioProcessor& unit, const T* in, T* out1, T* out2, int32 n)
    {
        if (n <= 0)
            return;

        // The base answers the Normal case by running the mono processing and copying its result,
        // unless the unit brings its own version.
        if constexpr (group == Normal)         unit.doProcessMonoToDualMono (in, out1, out2, n);
        else if constexpr (group == Bypassed)  unit.processBypassedMonoToDualMono (in, out1, out2, n);
        else if constexpr (group == Muted)     unit.processMutedMonoToDualMono (in, out1, out2, n);
        else if constexpr (group == SilentRun) unit.processSilentRunMonoToDualMono (in, out1, out2, n);
        else                                   unit.processTailMonoToDualMono (in, out1, out2, n);
    }

    template <typename T, int32 group>
    void AudioProcessor::forwardMonoToStereo (AudioProcessor& unit, const T* in, T* out1, T* out2, int32 n)
    {
        if (n <= 0)
            return;

        // Kept apart from the dual-mono entry even though the arguments are the same, so that the
        // unit is told whether the two outputs form a stereo pair.
        if constexpr (group == Normal)         unit.doProcessMonoToStereo (in, out1, out2, n);
        else if constexpr (group == Bypassed)  unit.processBypassedMonoToStereo (in, out1, out2, n);
        else if constexpr (group == Muted)     unit.processMutedMonoToStereo (in, out1, out2, n);
        else if constexpr (group == SilentRun) unit.processSilentRunMonoToStereo (in, out1, out2, n);
        else                                   unit.processTailMonoToStereo (in, out1, out2, n);
    }

    template <typename T, int32 group>
    void AudioProcessor::forwardStereoToStereo (AudioProcessor& unit, const T* in1, const T* in2, T* out1, T* out2, int32 n)
    {
        if (n <= 0)
            return;

        // Both inputs are passed on as they came. In the Normal group the result rests on the
        // unit's override, as the base version writes no output.
        if constexpr (group == Normal)         unit.doProcessStereoToStereo (in1, in2, out1, out2, n);
        else if constexpr (group == Bypassed)  unit.processBypassedStereoToStereo (in1, in2, out1, out2, n);
        else if constexpr (group == Muted)     unit.processMutedStereoToStereo (in1, in2, out1, out2, n);
        else if constexpr (group == SilentRun) unit.processSilentRunStereoToStereo (in1, in2, out1, out2, n);
        else                                   unit.processTailStereoToStereo (in1, in2, out1, out2, n);
    }

    template <typename T, int32 group>
    void AudioProcessor::forwardDualMonoToDualMono (AudioProcessor& unit, const T* in1, const T* in2, T* out1, T* out2, int32 n)
    {
        if (n <= 0)
            return;

        // Differs from the stereo entry in the methods it calls: the channels are meant to be
        // independent, and a unit may handle them without any link between the two.
        if constexpr (group == Normal)         unit.doProcessDualMonoToDualMono (in1, in2, out1, out2, n);
        else if constexpr (group == Bypassed)  unit.processBypassedDualMonoToDualMono (in1, in2, out1, out2, n);
        else if constexpr (group == Muted)     unit.processMutedDualMonoToDualMono (in1, in2, out1, out2, n);
        else if constexpr (group == SilentRun) unit.processSilentRunDualMonoToDualMono (in1, in2, out1, out2, n);
        else                                   unit.processTailDualMonoToDualMono (in1, in2, out1, out2, n);
    }

    // The configured routes call the public process methods, not the unit's hooks, and so pass
    // through a second entry, which holds the current group. That is why one route serves Normal,
    // SilentRun and Tail alike. The caller has to supply the buffers a route indexes, as the
    // counts are not checked there.
    template <typename T, int32 route>
    void AudioProcessor::forwardChannels (AudioProcessor& unit, T** inputs, T** outputs, int32 numInputChannels, int32 numOutputChannels, int32 n)
    {
        if (n <= 0)
            return;

        // The configured routes use fixed channels and leave the counts of the call to the caller.
        if constexpr (route == copyAllRoute)
        {
            // The smaller count keeps the loop inside both arrays: 2 inputs and 1 output copy one
            // channel.
            const int32 channels = std::min (numInputChannels, numOutputChannels);

            for (int32 i = 0; i < channels; ++i)
                copySamples<T> (inputs[i], outputs[i], n);
        }
        else if constexpr (route == zeroAllRoute)
        {
            // Runs over the output count alone; the input array is not looked at and may hold
            // fewer channels.
            for (int32 i = 0; i < numOutputChannels; ++i)
                zeroSamples (outputs[i], n);
        }
        else if constexpr (route == MonoToMono)
            unit.processMonoToMono (inputs[unit.inputChannelIndex], outputs[unit.outputChannelIndex], n);
        else if constexpr (route == MonoToDualMono)
            unit.processMonoToDualMono (inputs[unit.inputChannelIndex], outputs[0], outputs[1], n);
        else if constexpr (route == MonoToStereo)
            unit.processMonoToStereo (inputs[unit.inputChannelIndex], outputs[0], outputs[1], n);
        else if constexpr (route == StereoToStereo)
            unit.processStereoToStereo (inputs[0], inputs[1], outputs[0], outputs[1], n);
        else
            unit.processDualMonoToDualMono (inputs[0], inputs[1], outputs[0], outputs[1], n);
    }

    //==================================================================================================
    template <typename T, int32 configuration>
    void AudioProcessor::runDoProcess (const T* in1, const T* in2, T* out1, T* out2, int32 n)
    {
        // Calls the unit's processing directly. Going through the public process methods would
        // reach the silent-run or tail entry that is running right now, and recurse without end.
        if constexpr (configuration == MonoToMono)          doProcessMonoToMono (in1, out1, n);
        else if constexpr (configuration == MonoToDualMono) doProcessMonoToDualMono (in1, out1, out2, n);
        else if constexpr (configuration == MonoToStereo)   doProcessMonoToStereo (in1, out1, out2, n);
        else if constexpr (configuration == StereoToStereo) doProcessStereoToStereo (in1, in2, out1, out2, n);
        else                                                doProcessDualMonoToDualMono (in1, in2, out1, out2, n);
    }

    // Feeds the real input to the unit and throws the result away, so that its delays and filters
    // fill up before it is heard. The output buffers serve as working space for that.
    template <typename T, int32 configuration>
    void AudioProcessor::runSilentRun (const T* in1, const T* in2, T* out1, T* out2, int32 n)
    {
        if (n <= 0)
            return;

        runDoProcess<T, configuration> (in1, in2, out1, out2, n);

        // Has to follow the processing: the unit has just written its result here, and with
        // in-place buffers clearing earlier would also wipe the input.
        zeroSamples (out1, n);

        if constexpr (isTwoOutputConfiguration (configuration))
            zeroSamples (out2, n);

        // Comes last, because it may change the state and rebind. The current block is finished
        // under the old state, and the next one uses the new entries.
        advanceTransition (n, SilentRun);
    }

    // Passes the input through dry and adds what the unit still gives off when fed with silence.
    // When the transition length is reached, the state moves on to the target.
    template <typename T, int32 configuration>
    void AudioProcessor::runTail (const T* in1, const T* in2, T* out1, T* out2, int32 n)
    {
        if (n <= 0)
            return;

        constexpr bool twoInputs = configuration == StereoToStereo || configuration == DualMonoToDualMono;
        // Separate from twoInputs because the mono-input configurations with two outputs need
        // their second output filled from in1.
        constexpr bool twoOutputs = isTwoOutputConfiguration (configuration);

        // Dry pass-through first, as in the bypassed state.
        copySamples (in1, out1, n);

        if constexpr (twoInputs)
            copySamples (in2, out2, n);
        else if constexpr (twoOutputs)
            copySamples (in1, out2, n);

        // The unit never sees the real input here: it processes silence in place, so what comes
        // out is only what it still holds (a delay's pending echoes), added on top of the dry signal.
        T ring1[tailChunkSize] = {};
        // Zeroed like ring1: in the two-input configurations it is the second input of the first
        // chunk. In the mono-input ones it only receives output, and MonoToMono leaves it unused.
        T ring2[tailChunkSize] = {};

        // The working buffers have a fixed size on the stack, so a block of any length is cut into
        // pieces. One of two and a half chunks takes three passes, the last of them half as long.
        for (int32 offset = 0; offset < n; offset += tailChunkSize)
        {
            const int32 length = std::min (tailChunkSize, n - offset);

            runDoProcess<T, configuration> (ring1, ring2, ring1, ring2, length);

            addSamples (ring1, out1 + offset, length);
            // The buffer is input and output at once. Without clearing, the echoes of this chunk
            // would enter the unit as the input of the next one and the tail would feed itself.
            zeroSamples (ring1, length);

            if constexpr (twoOutputs)
            {
                addSamples (ring2, out2 + offset, length);
                // ring2 is cleared for the same reason where it is an input, and so that it starts
                // empty where it is merely an output.
                zeroSamples (ring2, length);
            }
        }

        // The whole block is counted once, after its last chunk, so a state change cannot fall
        // between two chunks.
        advanceTransition (n, Tail);
    }

    void AudioProcessor::advanceTransition (int32 n, int32 runningState)
    {
        // fetch_add returns the value before the addition, so n is added again to include this
        // block. With a length of 11025 and blocks of 512, the transition ends after block 22, at
        // 11264 samples; the end falls on a block boundary and not on the exact sample.
        const int64 counted = transitionCounter.fetch_add (n) + n;
        const int32 target = transitionTargetState.load();
        const int32 currentMode = mode.load();
        // Not const, because a failed compare_exchange_strong writes the value it found into it.
        int32 ownState = state.load();

        // This call may have picked up its entry just before the parameter thread rebound: when
        // neither mode nor state asks for this transition any more, the new binding decides.
        if (ownState != runningState && currentMode != runningState)
            return;

        // With a target equal to the state there is nothing to move to. A silent run or tail that
        // is driven by the mode then simply goes on until the mode changes.
        if (counted < transitionLength.load() || target == ownState)
            return;

        // Runs before the exchange is decided, so a unit can see stateWillChange for a target
        // without a stateChanged for it when another thread's state wins. Work that must be paired
        // belongs in stateChanged.
        stateWillChange (target);

        // A state set meanwhile from the parameter thread wins over the end of the transition: it
        // has bound its own entries, and overwriting it would lose the user's change.
        if (state.compare_exchange_strong (ownState, target))
        {
            // Also the point where a mode set without force during the transition takes effect, as
            // the binding reads the mode afresh. A target of SilentRun or Tail gets its counter
            // zeroed there, provided the mode is Normal.
            bindProcessEntries();
            stateChanged (target);
        }
    }
}
