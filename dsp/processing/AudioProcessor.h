#pragma once

#include "dsp/processing/AudioComponent.h"
#include "dsp/processing/ChannelConfiguration.h"
#include "dsp/processing/ModuleState.h"
#include "framework/core/Result.h"
#include "framework/core/Types.h"

#include <atomic>
#include <type_traits>

namespace Vantor
{
    /** Base of every DSP unit: sample rate, block size, channel counts, tempo, the unit's mode and
        state, and the table of process entries through which every process call is routed.

        The route (own processing, bypass copy, silence, silent run or tail) is chosen when the mode,
        the state or the channel configuration changes, never per call: a process call is one load
        of an entry and one indirect call. Mode and state may be changed from the thread that
        delivers parameter changes while the audio thread is inside a process call, and a silent run
        or tail switches the state from the audio thread, so every entry and every field that both
        threads touch is atomic; nothing locks and no process path allocates.

        Every process operation exists for double and float samples; a block of n <= 0 samples
        returns at once from every entry. */
    class AudioProcessor : public AudioComponent
    {
    public:
        /** The six entries of one sample type: the channel-array entry, then configurations 0 to 4.
            Each entry takes the unit first and forwards to one of its virtual operations, so the
            concrete unit's overrides take effect. */
        template <typename T>
        struct ProcessEntrySet
        {
            using ChannelsEntry = void (*) (AudioProcessor&, T**, T**, int32, int32, int32);
            using MonoToMonoEntry = void (*) (AudioProcessor&, const T*, T*, int32);
            using MonoToTwoEntry = void (*) (AudioProcessor&, const T*, T*, T*, int32);
            using TwoToTwoEntry = void (*) (AudioProcessor&, const T*, const T*, T*, T*, int32);

            std::atomic<ChannelsEntry> channels { nullptr };
            std::atomic<MonoToMonoEntry> monoToMono { nullptr };
            std::atomic<MonoToTwoEntry> monoToDualMono { nullptr };
            std::atomic<MonoToTwoEntry> monoToStereo { nullptr };
            std::atomic<TwoToTwoEntry> stereoToStereo { nullptr };
            std::atomic<TwoToTwoEntry> dualMonoToDualMono { nullptr };
        };

        /** The twelve process entries: single precision first, then double precision. */
        struct ProcessEntries
        {
            ProcessEntrySet<float> singlePrecision;
            ProcessEntrySet<double> doublePrecision;
        };

        static_assert (std::atomic<ProcessEntrySet<double>::TwoToTwoEntry>::is_always_lock_free,
                       "the audio thread must never wait for an entry");

        /** Ring-out is computed in chunks of this many samples on the stack in the tail state. */
        static constexpr int32 tailChunkSize = 32;

        AudioProcessor (int32 numInputs, int32 numOutputs, float sampleRate);
        ~AudioProcessor() override;

        AudioProcessor (const AudioProcessor&) = delete;
        AudioProcessor& operator= (const AudioProcessor&) = delete;

        //==============================================================================================
        // Virtual operations, in the order of the virtual table: double form first, float form next.

        /** Rescales the silent-run/tail length to fs (always), then, when fs differs and
            validateSampleRate accepts it, stores it and calls prepare and sampleRateChanged. */
        virtual void setSampleRate (float fs);

        /** When n differs and validateBlockSize accepts it, stores it and calls prepareBlockSize
            and blockSizeChanged. Not called during a process call of the same unit. */
        virtual void setBlockSize (int32 n);

        /** Clears the unit's signal state through onReset; parameters, mode and state stay. */
        virtual void reset();

        virtual void copyStateFrom (AudioProcessor& other);

    protected:
        virtual Result validateSampleRate (float fs);
        virtual Result validateBlockSize (int32 n);
        virtual void sampleRateChanged (float oldRate, float newRate);
        /** Units set up their DSP for the new rate here. */
        virtual void prepare (float fs);
        virtual void blockSizeChanged (int32 oldSize, int32 newSize);
        /** Units size their per-block buffers here: process calls must not allocate. */
        virtual void prepareBlockSize (int32 n);
        /** Units clear their DSP state here. */
        virtual void onReset();
        virtual void onCopyStateFrom (AudioProcessor& other);

    public:
        // Each calls through the bound entry of its precision and configuration.
        virtual void processChannels (double** inputs, double** outputs, int32 numInputChannels, int32 numOutputChannels, int32 n);
        virtual void processChannels (float** inputs, float** outputs, int32 numInputChannels, int32 numOutputChannels, int32 n);
        virtual void processMonoToMono (const double* in, double* out, int32 n);
        virtual void processMonoToMono (const float* in, float* out, int32 n);
        virtual void processMonoToDualMono (const double* in, double* out1, double* out2, int32 n);
        virtual void processMonoToDualMono (const float* in, float* out1, float* out2, int32 n);
        virtual void processMonoToStereo (const double* in, double* out1, double* out2, int32 n);
        virtual void processMonoToStereo (const float* in, float* out1, float* out2, int32 n);
        virtual void processStereoToStereo (const double* in1, const double* in2, double* out1, double* out2, int32 n);
        virtual void processStereoToStereo (const float* in1, const float* in2, float* out1, float* out2, int32 n);
        virtual void processDualMonoToDualMono (const double* in1, const double* in2, double* out1, double* out2, int32 n);
        virtual void processDualMonoToDualMono (const float* in1, const float* in2, float* out1, float* out2, int32 n);

        /** Whether the unit's channel counts allow the configuration. Process calls do not check it. */
        virtual bool supportsChannelConfiguration (int32 configuration) const;

        /** The bypass latency when the mode or the state is Bypassed, else the processing latency. */
        virtual float getLatency() const;
        virtual float getProcessingLatency() const;
        virtual float getBypassLatency() const;

    protected:
        virtual void tempoChanged (float bpm);
        virtual void modeWillChange (int32 newMode, bool force);
        virtual void modeChanged (int32 newMode);
        virtual void stateWillChange (int32 newState);
        virtual void stateChanged (int32 newState);
        /** Called whenever the channel-array entries are bound anew. */
        virtual void channelConfigurationChanged (int32 configuration);

    public:
        /** Grow per-channel work buffers; empty here, the scratch-owning units implement them. */
        virtual void ensureInputScratch (int32 channels);
        virtual void ensureOutputScratch (int32 channels);

    protected:
        // The unit's own processing. The mono-to-two-channel defaults run the mono operation into
        // out1 and duplicate it; the others do nothing.
        virtual void doProcessMonoToMono (const double* in, double* out, int32 n);
        virtual void doProcessMonoToMono (const float* in, float* out, int32 n);
        virtual void doProcessMonoToStereo (const double* in, double* out1, double* out2, int32 n);
        virtual void doProcessMonoToStereo (const float* in, float* out1, float* out2, int32 n);
        virtual void doProcessMonoToDualMono (const double* in, double* out1, double* out2, int32 n);
        virtual void doProcessMonoToDualMono (const float* in, float* out1, float* out2, int32 n);
        virtual void doProcessStereoToStereo (const double* in1, const double* in2, double* out1, double* out2, int32 n);
        virtual void doProcessStereoToStereo (const float* in1, const float* in2, float* out1, float* out2, int32 n);
        virtual void doProcessDualMonoToDualMono (const double* in1, const double* in2, double* out1, double* out2, int32 n);
        virtual void doProcessDualMonoToDualMono (const float* in1, const float* in2, float* out1, float* out2, int32 n);

        // Muted: zero every output. A unit that must keep analysing while silent overrides these.
        virtual void processMutedMonoToMono (const double* in, double* out, int32 n);
        virtual void processMutedMonoToMono (const float* in, float* out, int32 n);
        virtual void processMutedMonoToDualMono (const double* in, double* out1, double* out2, int32 n);
        virtual void processMutedMonoToDualMono (const float* in, float* out1, float* out2, int32 n);
        virtual void processMutedMonoToStereo (const double* in, double* out1, double* out2, int32 n);
        virtual void processMutedMonoToStereo (const float* in, float* out1, float* out2, int32 n);
        virtual void processMutedStereoToStereo (const double* in1, const double* in2, double* out1, double* out2, int32 n);
        virtual void processMutedStereoToStereo (const float* in1, const float* in2, float* out1, float* out2, int32 n);
        virtual void processMutedDualMonoToDualMono (const double* in1, const double* in2, double* out1, double* out2, int32 n);
        virtual void processMutedDualMonoToDualMono (const float* in1, const float* in2, float* out1, float* out2, int32 n);

        // Silent run: the unit processes the real input (its state keeps up), its output is replaced
        // by silence; after the transition length the state switches to the transition target.
        virtual void processSilentRunMonoToMono (const double* in, double* out, int32 n);
        virtual void processSilentRunMonoToMono (const float* in, float* out, int32 n);
        virtual void processSilentRunMonoToDualMono (const double* in, double* out1, double* out2, int32 n);
        virtual void processSilentRunMonoToDualMono (const float* in, float* out1, float* out2, int32 n);
        virtual void processSilentRunMonoToStereo (const double* in, double* out1, double* out2, int32 n);
        virtual void processSilentRunMonoToStereo (const float* in, float* out1, float* out2, int32 n);
        virtual void processSilentRunStereoToStereo (const double* in1, const double* in2, double* out1, double* out2, int32 n);
        virtual void processSilentRunStereoToStereo (const float* in1, const float* in2, float* out1, float* out2, int32 n);
        virtual void processSilentRunDualMonoToDualMono (const double* in1, const double* in2, double* out1, double* out2, int32 n);
        virtual void processSilentRunDualMonoToDualMono (const float* in1, const float* in2, float* out1, float* out2, int32 n);

        // Tail: the input passes dry and the unit's response to silence (a delay's pending echoes)
        // is added on top; after the transition length the state switches to the transition target.
        virtual void processTailMonoToMono (const double* in, double* out, int32 n);
        virtual void processTailMonoToMono (const float* in, float* out, int32 n);
        virtual void processTailMonoToDualMono (const double* in, double* out1, double* out2, int32 n);
        virtual void processTailMonoToDualMono (const float* in, float* out1, float* out2, int32 n);
        virtual void processTailMonoToStereo (const double* in, double* out1, double* out2, int32 n);
        virtual void processTailMonoToStereo (const float* in, float* out1, float* out2, int32 n);
        virtual void processTailStereoToStereo (const double* in1, const double* in2, double* out1, double* out2, int32 n);
        virtual void processTailStereoToStereo (const float* in1, const float* in2, float* out1, float* out2, int32 n);
        virtual void processTailDualMonoToDualMono (const double* in1, const double* in2, double* out1, double* out2, int32 n);
        virtual void processTailDualMonoToDualMono (const float* in1, const float* in2, float* out1, float* out2, int32 n);

        // Bypassed: copy; a mono input goes to both outputs of the mono-to-two-channel calls.
        virtual void processBypassedMonoToMono (const double* in, double* out, int32 n);
        virtual void processBypassedMonoToMono (const float* in, float* out, int32 n);
        virtual void processBypassedMonoToDualMono (const double* in, double* out1, double* out2, int32 n);
        virtual void processBypassedMonoToDualMono (const float* in, float* out1, float* out2, int32 n);
        virtual void processBypassedMonoToStereo (const double* in, double* out1, double* out2, int32 n);
        virtual void processBypassedMonoToStereo (const float* in, float* out1, float* out2, int32 n);
        virtual void processBypassedStereoToStereo (const double* in1, const double* in2, double* out1, double* out2, int32 n);
        virtual void processBypassedStereoToStereo (const float* in1, const float* in2, float* out1, float* out2, int32 n);
        virtual void processBypassedDualMonoToDualMono (const double* in1, const double* in2, double* out1, double* out2, int32 n);
        virtual void processBypassedDualMonoToDualMono (const float* in1, const float* in2, float* out1, float* out2, int32 n);

    public:
        //==============================================================================================
        // Routing. Safe to call from the parameter thread while the audio thread processes.

        /** Imposes a mode (Normal lets the own state decide). Without force, a running silent run or
            tail keeps its entries until it switches the state itself. Equal mode: nothing. */
        void setMode (int32 newMode, bool force);

        /** Sets the unit's own state and rebinds. Equal state: nothing, no hook. */
        void setState (int32 newState);

        /** Length (in ms at the current rate) and target of the silent run or tail; restart sets the
            elapsed count back to 0. Lengths beyond the int32 range saturate. */
        void setStateTransition (float ms, int32 targetState, bool restart);

        void setTempo (float bpm);

        /** Chooses which per-configuration call the channel-array entries use. Values outside 0 to 4
            make them write silence. Left unbound while the own state is Bypassed or Muted. */
        void setChannelConfiguration (int32 configuration);

        //==============================================================================================
        // Calls straight through a bound entry, as the virtual process operations of this class do.
        // For units that drive one precision from the other and must honour the routing.

        template <typename T>
        void callChannelsEntry (T** inputs, T** outputs, int32 numInputChannels, int32 numOutputChannels, int32 n)
        {
            entriesFor<T>().channels.load (std::memory_order_acquire) (*this, inputs, outputs, numInputChannels, numOutputChannels, n);
        }

        template <typename T>
        void callMonoToMonoEntry (const T* in, T* out, int32 n)
        {
            entriesFor<T>().monoToMono.load (std::memory_order_acquire) (*this, in, out, n);
        }

        template <typename T>
        void callMonoToDualMonoEntry (const T* in, T* out1, T* out2, int32 n)
        {
            entriesFor<T>().monoToDualMono.load (std::memory_order_acquire) (*this, in, out1, out2, n);
        }

        template <typename T>
        void callMonoToStereoEntry (const T* in, T* out1, T* out2, int32 n)
        {
            entriesFor<T>().monoToStereo.load (std::memory_order_acquire) (*this, in, out1, out2, n);
        }

        template <typename T>
        void callStereoToStereoEntry (const T* in1, const T* in2, T* out1, T* out2, int32 n)
        {
            entriesFor<T>().stereoToStereo.load (std::memory_order_acquire) (*this, in1, in2, out1, out2, n);
        }

        template <typename T>
        void callDualMonoToDualMonoEntry (const T* in1, const T* in2, T* out1, T* out2, int32 n)
        {
            entriesFor<T>().dualMonoToDualMono.load (std::memory_order_acquire) (*this, in1, in2, out1, out2, n);
        }

        //==============================================================================================
        float getSampleRate() const noexcept { return sampleRate; }
        int32 getBlockSize() const noexcept { return blockSize; }
        const ProcessEntries& getProcessEntries() const noexcept { return processEntries; }
        int32 getMode() const noexcept { return mode.load (std::memory_order_relaxed); }
        int32 getState() const noexcept { return state.load (std::memory_order_relaxed); }
        /** The mode when it is not Normal, else the own state: what the bound entries do. */
        int32 getEffectiveState() const noexcept;
        int32 getChannelConfiguration() const noexcept { return channelConfiguration.load (std::memory_order_relaxed); }
        int32 getNumInputs() const noexcept { return numInputs; }
        int32 getNumOutputs() const noexcept { return numOutputs; }
        float getTempo() const noexcept { return tempo; }
        /** 64 bits: a silent run or tail whose target equals the state counts for the whole session. */
        int64 getTransitionCounter() const noexcept { return transitionCounter.load (std::memory_order_relaxed); }
        int32 getTransitionTargetState() const noexcept { return transitionTargetState.load (std::memory_order_relaxed); }
        int32 getTransitionLength() const noexcept { return transitionLength.load (std::memory_order_relaxed); }
        float getTransitionSampleRate() const noexcept { return transitionSampleRate; }
        int32 getInputChannelIndex() const noexcept { return inputChannelIndex; }
        int32 getOutputChannelIndex() const noexcept { return outputChannelIndex; }

    protected:
        /** Lets tests reach the end of a very long transition without processing it all. */
        void setTransitionCounterForTesting (int64 samples) noexcept { transitionCounter.store (samples); }

    private:
        template <typename T>
        ProcessEntrySet<T>& entriesFor() noexcept
        {
            static_assert (std::is_same_v<T, float> || std::is_same_v<T, double>);

            if constexpr (std::is_same_v<T, double>)
                return processEntries.doublePrecision;
            else
                return processEntries.singlePrecision;
        }

        // Binding (defined in the .cpp, where all instances live).
        void bindProcessEntries();
        void bindChannelEntries (int32 configuration);
        template <int32 group> void storeConfigurationEntries();
        template <int32 route> void storeChannelEntries();

        // Entry functions: `group` is the ModuleState whose operations they forward to, `route` a
        // ChannelConfiguration or one of the copy-all / zero-all routes of the .cpp.
        template <typename T, int32 group> static void forwardMonoToMono (AudioProcessor&, const T*, T*, int32);
        template <typename T, int32 group> static void forwardMonoToDualMono (AudioProcessor&, const T*, T*, T*, int32);
        template <typename T, int32 group> static void forwardMonoToStereo (AudioProcessor&, const T*, T*, T*, int32);
        template <typename T, int32 group> static void forwardStereoToStereo (AudioProcessor&, const T*, const T*, T*, T*, int32);
        template <typename T, int32 group> static void forwardDualMonoToDualMono (AudioProcessor&, const T*, const T*, T*, T*, int32);
        template <typename T, int32 route> static void forwardChannels (AudioProcessor&, T**, T**, int32, int32, int32);

        // Bodies shared by the five configurations; unused arguments of a configuration are null.
        template <typename T, int32 configuration> void runDoProcess (const T* in1, const T* in2, T* out1, T* out2, int32 n);
        template <typename T, int32 configuration> void runSilentRun (const T* in1, const T* in2, T* out1, T* out2, int32 n);
        template <typename T, int32 configuration> void runTail (const T* in1, const T* in2, T* out1, T* out2, int32 n);

        /** Counts n processed samples of a silent run or tail (runningState) and switches the state
            to the transition target at the end. */
        void advanceTransition (int32 n, int32 runningState);

        //==============================================================================================
        float sampleRate;
        int32 blockSize = 0;
        ProcessEntries processEntries;
        std::atomic<int32> mode { Normal };
        std::atomic<int32> state { Normal };
        std::atomic<int32> channelConfiguration { MonoToMono };
        int32 numInputs;
        int32 numOutputs;
        float tempo = 120.0f;
        std::atomic<int64> transitionCounter { 0 };
        std::atomic<int32> transitionTargetState { Normal };
        std::atomic<int32> transitionLength { 0 };
        float transitionSampleRate;
        int32 inputChannelIndex = 0;
        int32 outputChannelIndex = 0;
    };
}
