#pragma once

#include "plugin/processor/AttachedAmplifierControls.h"
#include "plugin/processor/ParameterDispatcher.h"
#include "plugin/processor/PendingParameterValues.h"
#include "plugin/processor/ProcessorSignalChain.h"
#include "plugin/processor/ProgramMigration.h"

#include "dsp/cabinet/CabSimulator.h"
#include "dsp/effects/FilteredLongPlateReverb.h"
#include "dsp/effects/FilteredPingPongDelayEffect.h"
#include "dsp/effects/GuitarTuner.h"
#include "dsp/effects/LoFi.h"
#include "dsp/effects/NoiseGate.h"
#include "dsp/processing/DelayLine.h"
#include "dsp/processing/PeakDetector.h"
#include "dsp/processing/PolyphaseIIROversamplerWrapper.h"
#include "dsp/processing/PolyphaseIIRPrototype.h"
#include "dsp/processing/TemporaryBufferHolder.h"
#include "framework/core/Array.h"
#include "framework/core/HashMap.h"
#include "framework/core/Result.h"
#include "framework/core/String.h"
#include "framework/model/AbstractUndoRedoHandler.h"
#include "framework/model/Program.h"
#include "framework/model/ProgramBank.h"
#include "framework/model/ProgramBankAggregator.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

/** The host-facing processor: one per plug-in instance, created by every format client through
    createPluginFilter and deleted by the host.

    It owns the whole signal chain (tuner, gates, delays, reverbs, lo-fi units, the two oversampled
    amplifier chains, meters and cabinets), the preset banks read from the banks folder, the
    parameter bindings, the mixer state, the audio block's work buffers, the undo history and the
    table of former impulse-response files. Construction installs the factory banks when missing,
    reads every bank of the banks folder, creates the 131 host parameters with the current
    program's values as their defaults and applies that program; it may run on any thread, several
    times in one process and on several threads at once.

    The presets live in the plug-in's own banks, so the host's program list holds the single entry
    "Default" and selecting or renaming it does nothing. */
class QVLZantheraKVAudioProcessor : public juce::AudioProcessor,
                                    public juce::AudioProcessorParameter::Listener
{
public:
    /** One stereo input bus "Input" and one stereo output bus "Output". */
    QVLZantheraKVAudioProcessor();
    ~QVLZantheraKVAudioProcessor() override;

    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;

    /** Stereo in with stereo out, or mono in with stereo out; nothing else. */
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    /** Real-time safe: no allocation, lock or system call. */
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;
    using juce::AudioProcessor::processBlock;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;

    /** A new editor for this processor, its timer already running at 30 Hz. The host owns it.
        Defined with the editor (plugin/editor), so that the processor's code does not depend on
        the editor's. */
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    /** Appends the current program as one line of JSON text followed by one zero byte, after
        taking up the pending parameter values. Any thread; takes the processor lock. */
    void getStateInformation (juce::MemoryBlock& destData) override;

    /** Restores a block written by getStateInformation (or by an earlier version): the program
        is read into a copy of the current bank's template, brought to the current form, put back
        into the bank it names (restoreProgram) and applied. A block that is not acceptable
        (isAcceptableStateBlock), does not parse or holds no program changes nothing at all.
        Any thread; takes the processor lock. */
    void setStateInformation (const void* data, int sizeInBytes) override;

    /** Whether a block may hold a state: at least two bytes, "{" first, "}" and a zero byte last,
        and up to that zero byte (the only one) text that passes a lenient UTF-8 walk. */
    static bool isAcceptableStateBlock (const void* data, std::size_t sizeInBytes) noexcept;

    /** Puts a restored program into its bank and makes it current: a program of the same name
        there (ignoring case) takes its values; otherwise it is appended, marked unsaved. When no
        bank has the program's bank name it is appended to the current bank, with " 2" added to
        its name as often as needed to make the name free. Does not apply it. */
    void restoreProgram (Vantor::Program program);

    //==============================================================================================
    /** Host and editor changes, on any thread (several at once): only recorded. A value equal on
        the parameter's grid to the one held is ignored, a NaN too, others are clamped to 0..1.
        The audio thread carries the recorded values to the units at the start of its next block
        (or preparation); the current program takes them at takeUpPendingParameterChanges.
        Allocates nothing, takes no lock. */
    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int parameterIndex, bool gestureIsStarting) override;

    /** Carries one normalised host parameter value to the units and the processor's members.
        Indices no binding or case handles are ignored. Only the thread that owns the units may
        call it: the audio thread, or the constructor before any audio runs. */
    void dispatchParameter (int index, float value);

    /** Off the audio thread, under the program lock: the recorded host changes go into the
        current program (the program list change count goes up when that program has just become
        modified). The editor's timer calls it at every tick; saving the state calls it first. */
    void takeUpPendingParameterChanges();

    /** Message thread: when the cabinet lock acted on the audio thread since the last call (a
        locked amplifier model picked its cabinet, or a locked chain's cabinet model was held at
        the built-in cabinet), the host parameter "Cab A/B Model" of each locked chain goes to 0
        with host notification, and the program's "InternalCabinetA/B" becomes the cabinet its
        units play (no undo action: it follows the amplifier change). The processor's own timer
        calls it; until the message thread runs (an offline render without a message loop) the
        units already play the right cabinet and only the host parameter and program wait. */
    void followCabinetLocks();

    /** The built-in cabinet that goes with an amplifier model value while its chain is locked
        ("Cab 1" to "Cab 3"): the editor asks here and never applies the rule itself. */
    static Vantor::BuiltInCabinet cabinetFollowingAmplifier (float amplifierModelValue) noexcept;

    //==============================================================================================
    // Programs and metadata. Off the audio thread: each takes the program lock and first takes up
    // the recorded host changes (into the program that was current when they were made).

    /** Makes program index of the current bank current and applies it. Nothing happens when index
        already is the current program and force is false, or when index lies outside the bank.
        Unsaved edits of the program that was current stay as they are (the editor reverts them
        itself when the user asks). */
    void selectProgram (int index, bool force);

    /** Makes bank index current and applies that bank's current program. Nothing happens when
        index already is the current bank (even with unsaved edits) or lies outside the banks. */
    void selectProgramBank (int index);

    /** Every parameter of the current program into its host parameter (the host is not told) and
        the units (at the next block, or at once in the constructor), every metadata entry to the
        units (a lock that is on brings its chain's cabinet in line, see onMetadataChanged); then
        the undo history is cleared. The program's values and modified mark stay, except where a
        lock changed its cabinet. */
    void applyCurrentProgram();

    /** A copy of the current program's value of one of the six metadata keys, taken under the
        program lock (another thread may change the program right after); the null value for any
        other name. */
    Vantor::Variant getMetadata (const Vantor::String& name);

    /** applyMetadata, then, when it succeeded, a "Metadata" undo action from the old value to
        this one. */
    Vantor::Result setMetadata (const Vantor::String& name, const Vantor::Variant& value);

    /** Checks the value with the chain's cabinets (a cabinet or impulse-response file they refuse
        fails, changing nothing), gives it to the units, stores it in the current program and raises
        the program list change count when that program has just become modified. No undo action
        (undo and redo use it). A name that is not one of the six keys fails with "Unknown
        Metadata key: " + name. */
    Vantor::Result applyMetadata (const Vantor::String& name, const Vantor::Variant& value);

    /** Whether both cabinets of the chain a cabinet key names accept the value; changes nothing.
        Ok for the lock keys. */
    Vantor::Result routeMetadataToCabinets (const Vantor::String& name, const Vantor::Variant& value);

    /** Migrates every program of the bank and stamps bank and programs with the plug-in's version
        number, also when the bank is read only. */
    void upgradeProgramBank (Vantor::ProgramBank& bank);

    /** Brings a program written before version 1.1.0 (cabinet choice of four, no cabinet renderer
        parameters) to the current form in place, and makes every program's values safe (see
        Vantor::migrateProgram). Always ok. */
    Vantor::Result migrateProgram (Vantor::Program& program);

    /** One metadata entry reaching the units. A cabinet or impulse-response path goes to both
        cabinets of its chain (one that refuses keeps its previous cabinet). A lock set to the
        boolean true makes the chain's cabinet follow its amplifier model (CabinetLock): "Cab A/B
        Model" goes to 0 (built-in cabinet) with host notification, and the built-in cabinet
        "Cab 1" to "Cab 3" of the selected amplifier is set through setMetadata. Any lock value
        reaches the dispatch's copy (anything but true counts as off); a lock let go has the units
        take the host's cabinet model again. */
    void onMetadataChanged (const Vantor::String& name, const Vantor::Variant& value);

    //==============================================================================================
    /** The metadata keys of every program. */
    static constexpr const char* internalCabinetAKey = "InternalCabinetA";
    static constexpr const char* irPathAKey = "IRPathA";
    static constexpr const char* ampCabinetALockedKey = "AmpCabinetALocked";
    static constexpr const char* internalCabinetBKey = "InternalCabinetB";
    static constexpr const char* irPathBKey = "IRPathB";
    static constexpr const char* ampCabinetBLockedKey = "AmpCabinetBLocked";

    /** The 2x stages of both amplifier oversamplers, steepest first: a factor of 8 at most. */
    static constexpr std::array<Vantor::PolyphaseIIRPrototype<double>, 3> oversamplerPrototypes
    {{
        { 0.01, 0.0, 8 },
        { 0.025, 0.0, 4 },
        { 0.05, 0.0, 2 },
    }};

    /** The name of the first factory bank, current after construction when it was loaded. */
    static constexpr const char* firstFactoryBankName = "01 Brennick Solvane Presets";

    /** The program "Default" (131 parameters at the built-in defaults, six metadata entries): the
        template of every bank. */
    static Vantor::Program makeDefaultProgram();

    /** Reads the banks of folder into banks, each into a copy of templateProgram, and selects the
        current one. Entries are taken in listing order (folders first, then names ignoring case);
        only names ending exactly in ".bank" are read, and a file that cannot be read, parsed or
        accepted is skipped. A bank whose name (ignoring case) is already held replaces it, except
        that a bank read from the file named exactly after it (name + ".bank") is never replaced
        by one from a differently named file. The first factory bank becomes current when loaded;
        otherwise a bank "Default" on templateProgram is added (replacing one of that name) and
        made current. A folder that does not exist gives just that bank "Default". Writes nothing. */
    static void loadProgramBanks (const Vantor::File& folder, const Vantor::Program& templateProgram,
                                  Vantor::ProgramBankAggregator& banks);

    //==============================================================================================
    // Read by the editor, the tests and (later) the audio block.
    const Vantor::ProgramBankAggregator& getProgramBanks() const noexcept     { return programBanks; }
    /** The banks for the editor's bank and preset commands (message thread, under the program lock). */
    Vantor::ProgramBankAggregator& getProgramBanks() noexcept                 { return programBanks; }
    const Vantor::Program& getCurrentProgramObject() const noexcept           { return programBanks.getCurrentBank().getCurrentProgram(); }
    const juce::AudioPlayHead::PositionInfo& getPositionInfo() const noexcept { return positionInfo; }
    const Vantor::HashMap<Vantor::String, Vantor::String>& getIRFileToCabinet() const noexcept { return irFileToCabinet; }

    /** The units, for the editor's views and the tests. */
    const Vantor::GuitarTuner& getTuner() const noexcept                      { return tuner; }
    const Vantor::NoiseGate& getNoiseGate (int channel) const noexcept        { return channel == 0 ? noiseGateL : noiseGateR; }
    using Delay = Vantor::FilteredPingPongDelayEffect<double, Vantor::DelayLine>;
    /** 0 pre-amplifier left, 1 pre-amplifier right, 2 post-amplifier. */
    const Delay& getDelay (int position) const noexcept                       { return position == 0 ? delayPreL : position == 1 ? delayPreR : delayPost; }
    const Vantor::FilteredLongPlateReverb& getReverb (int position) const noexcept
    {
        return position == 0 ? reverbPreL : position == 1 ? reverbPreR : reverbPost;
    }
    const Vantor::LoFi& getLoFi (int channel) const noexcept                  { return channel == 0 ? loFiL : loFiR; }
    using Oversampler = Vantor::PolyphaseIIROversamplerWrapper<double, 1>;
    const Oversampler& getOversampler (int chain) const noexcept              { return chain == 0 ? oversamplerA : oversamplerB; }
    /** The amplifier chain of chain 0 (A) or 1 (B), channel 0 (left or mono) or 1 (right); its
        oversampler owns it. */
    const AmpSimulator& getAmpSimulator (int chain, int channel) const noexcept { return *amplifierControls[(size_t) (2 * chain + channel)].get(); }
    /** 0 chain A left, 1 chain A right, 2 chain B left, 3 chain B right. */
    const Vantor::CabSimulator& getCabinet (int index) const noexcept
    {
        return index == 0 ? cabinetAL : index == 1 ? cabinetAR : index == 2 ? cabinetBL : cabinetBR;
    }
    const Vantor::PeakDetector<float>& getMeter (int index) const noexcept
    {
        return index == 0 ? inputMeterL : index == 1 ? inputMeterR : index == 2 ? outputMeterL : outputMeterR;
    }

    struct MixerState
    {
        float inputGain, outputGain;
        bool mixerEnabled;
        float chainALevel, chainBLevel, chainASolo, chainBSolo, mixerLevel;
    };
    MixerState getMixerState() const noexcept
    {
        return { gainsAndMixer.inputGain.load(), gainsAndMixer.outputGain.load(), gainsAndMixer.mixerEnabled.load(),
                 gainsAndMixer.chainALevel.load(), gainsAndMixer.chainBLevel.load(), gainsAndMixer.chainASolo.load(),
                 gainsAndMixer.chainBSolo.load(), gainsAndMixer.mixerLevel.load() };
    }
    int getMixBufferCapacity() const noexcept { return mixBuffers.getCapacity(); }
    int getMixBufferSize() const noexcept { return mixBuffers.getSize(); }

    /** The block size the units are prepared for (0 before playback was first prepared): longer
        host blocks run through the chain in slices of it. */
    int getPreparedBlockSize() const noexcept { return signalChain.getPreparedBlockSize(); }

    /** The level of meter 0 input L, 1 input R, 2 output L, 3 output R as the audio block last
        left it: any thread, no lock. */
    float getMeterLevel (int index) const noexcept { return signalChain.getMeterLevel (index); }

    /** Banks, programs and the undo history are touched off the audio thread under this lock
        (recursive). It is taken before any host parameter's listener lock, never after. */
    std::recursive_mutex& getProgramLock() noexcept { return programLock; }

    /** Counts the times the current program became modified (a parameter or metadata value of a
        program that was not yet modified changed): raised under the program lock by whichever
        thread took up the change, never lowered. The processor does not know its editors; each
        editor's tick compares the count with the one it saw last and refills its lists when it
        moved. Any thread, no lock. */
    std::uint32_t getProgramListChangeCount() const noexcept { return programListChanges.load (std::memory_order_acquire); }

    //==============================================================================================
    /** Undo history of parameter gestures and metadata changes. Every operation takes the
        program lock; undo and redo first take up the pending parameter changes. A gesture keeps
        its own start value per host parameter, so gestures on different parameters may overlap;
        each completed gesture becomes one action, also when the value did not change. */
    class UndoRedoHandler : public Vantor::AbstractUndoRedoHandler
    {
    public:
        explicit UndoRedoHandler (QVLZantheraKVAudioProcessor& owner);

        ActionList::Node* addAction (const Action& action) override;
        bool canUndo() const override;
        bool canRedo() const override;
        bool undo() override;
        bool redo() override;
        void clear() override;

        /** Notes the current value of the host parameter as the gesture's start. A second begin
            on a parameter whose gesture runs keeps the first start. */
        void beginGesture (int index);

        /** Records ("Parameter", index, start value, current value) for the gesture running on
            that parameter; an end without a running gesture records nothing. */
        void endGesture (int index);

        /** Records ("Metadata", name, old value, new value). */
        void addMetadataAction (const Vantor::Variant& name, const Vantor::Variant& oldValue, const Vantor::Variant& newValue);

        /** Moves the gestures completed since the last call into the history, oldest first. Every
            history operation does it first; takeUpPendingParameterChanges too. */
        void takeUpGestures();

    protected:
        void undoAction (const Action& action) override;
        void redoAction (const Action& action) override;

    private:
        void apply (const Action& action, const Vantor::Variant& value);

        static constexpr int numGestureSlots = 131;

        QVLZantheraKVAudioProcessor& processor;

        // Gestures arrive under their host parameter's listener lock, and undo sets host
        // parameters under the program lock: so gestures take only this lock (nothing is called
        // while it is held), and completed ones wait here until the history takes them up under
        // the program lock.
        mutable std::mutex gestureLock;
        std::array<double, numGestureSlots> gestureStartValues {};
        std::array<bool, numGestureSlots> gestureRunning {};
        std::vector<Action> completedGestures;
    };

    UndoRedoHandler& getUndoRedoHandler() noexcept                            { return undoRedoHandler; }

private:
    /** The units and members the dispatch reaches. */
    Vantor::ParameterDispatchTargets makeDispatchTargets();

    /** applyCurrentProgram with the program lock held and the pending changes taken up. */
    void applyCurrentProgramLocked();

    //==============================================================================================
    // The units, at 44100 Hz until the host prepares playback.
    Vantor::GuitarTuner tuner;
    Vantor::NoiseGate noiseGateL, noiseGateR;
    Delay delayPreL, delayPreR, delayPost;
    Vantor::FilteredLongPlateReverb reverbPreL, reverbPreR, reverbPost;
    Vantor::LoFi loFiL, loFiR;
    // Chain A and chain B; each owns the two amplifier simulators of its chain (left, right).
    Oversampler oversamplerA, oversamplerB;
    Vantor::PeakDetector<float> inputMeterL, inputMeterR, outputMeterL, outputMeterR;
    // Cabinets of chain A and chain B, left (or mono) and right.
    Vantor::CabSimulator cabinetAL, cabinetAR, cabinetBL, cabinetBR;

    juce::AudioPlayHead::PositionInfo positionInfo;
    Vantor::ProgramBankAggregator programBanks;

    // Gains and mixer: written by the dispatch, read by the audio block.
    Vantor::GainsAndMixer gainsAndMixer;

    // The dispatch's handles on the four amplifier chains (chain A left, right, chain B left,
    // right), attached when the constructor creates the chains; declared before the dispatch.
    std::array<Vantor::AttachedAmplifierControls, 4> amplifierControls;

    // Host changes recorded on any thread; the dispatch that carries them to the units the host
    // parameter table names, on the audio thread.
    Vantor::PendingParameterValues heldValues;
    Vantor::ParameterDispatcher dispatcher;

    // Banks, programs and the undo history are touched under it, never on the audio thread.
    mutable std::recursive_mutex programLock;

    Vantor::TemporaryBufferHolder<float, 4> mixBuffers;
    UndoRedoHandler undoRedoHandler;
    Vantor::IRFileToCabinetTable irFileToCabinet { 16, 0.75f };

    std::atomic<std::uint32_t> programListChanges { 0 };

    // The message thread's side of the cabinet lock: polls the dispatcher's count (the audio
    // thread only counts up, which allocates nothing and posts no message).
    struct LockFollower final : juce::Timer
    {
        explicit LockFollower (QVLZantheraKVAudioProcessor& ownerToUse) : owner (ownerToUse) {}
        void timerCallback() override   { owner.followCabinetLocks(); }
        QVLZantheraKVAudioProcessor& owner;
    };

    static constexpr int lockFollowerHz = 30;
    uint32_t followedLockChanges = 0;       // message thread
    LockFollower lockFollower { *this };

    //==============================================================================================
    // The audio block and playback preparation.

    /** The gains and mixer values as the dispatch left them, read once per block. */
    ProcessorSignalChain::MixerSettings currentMixerSettings() const noexcept
    {
        return { gainsAndMixer.inputGain.load (std::memory_order_relaxed), gainsAndMixer.outputGain.load (std::memory_order_relaxed),
                 gainsAndMixer.mixerEnabled.load (std::memory_order_relaxed),
                 gainsAndMixer.chainALevel.load (std::memory_order_relaxed), gainsAndMixer.chainBLevel.load (std::memory_order_relaxed),
                 gainsAndMixer.chainASolo.load (std::memory_order_relaxed), gainsAndMixer.chainBSolo.load (std::memory_order_relaxed),
                 gainsAndMixer.mixerLevel.load (std::memory_order_relaxed) };
    }

    /** The host's tempo to the three delays while "Delay BPM Sync" is on (audio thread). */
    void updateTempoFromHost() noexcept;

    ProcessorSignalChain signalChain { { tuner, noiseGateL, noiseGateR, delayPreL, delayPreR, delayPost,
                                         reverbPreL, reverbPreR, reverbPost, loFiL, loFiR,
                                         oversamplerA, oversamplerB,
                                         inputMeterL, inputMeterR, outputMeterL, outputMeterR,
                                         cabinetAL, cabinetAR, cabinetBL, cabinetBR, mixBuffers } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVLZantheraKVAudioProcessor)
};
