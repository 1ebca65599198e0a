#pragma once

#include "dsp/amps/AmplifierModel.h"
#include "dsp/processing/ProgrammableSpecializedAudioProcessor.h"
#include "framework/core/OwnedPointersArray.h"
#include "framework/core/Types.h"
#include "framework/model/ParameterBinder.h"

#include <array>
#include <atomic>

/** The amplifier chain of one audio channel: an overdrive pedal, a distortion pedal and one of
    three amplifier models, run in place on a block of double samples at the oversampled rate.
    The plug-in processor owns four (two chains, two channels each) and drives them through the 46
    parameters below and the pedal switch (setPedalsEnabled).

    The chain owns every unit it can run and builds them all in its constructor: three wrapped
    amplifier models (amp 1 high-gain, amp 2 high-gain, amp 3 class-A top-boost), the overdrive and
    the distortion. A block runs only the selected pedal of each kind and the selected amplifier;
    the others keep their parameters and are prepared and reset with the rest, so switching costs
    nothing but a pointer store.

    Routing. With the pedals routed in front of the power stage ("Pedals Routing Mode" on), every
    model runs its power amplifier only, and the latency alignment of amps 1 and 3 (a few samples of
    delay that line their output up with amp 2's) is mixed out. The pedal switch combines with each
    pedal's own status through the units' mode: a pedal runs when the switch is on and its status
    is on.

    Threads. Parameter changes and the pedal switch arrive on whatever thread the host or the editor
    uses while the audio thread runs blocks. Every value the two share is an atomic store: the
    selected units (read once per block), the models' circuit mode, the latency mixes and the units'
    states and modes. Parameter changes allocate nothing and take no lock; the binders are filled in
    the constructor and only read afterwards. In the plug-in the changes arrive on the audio thread
    itself: the processor notes host and editor changes as they come and applies them at the top of
    its next block, before running the chain (before playback, on the thread that builds or
    prepares it). */
class AmpSimulator final : public Vantor::ProgrammableSpecializedAudioProcessor<double>
{
public:
    using int32 = Vantor::int32;
    using AmplifierModel = Vantor::AmplifierModel;
    using Unit = Vantor::ProgrammableSpecializedAudioProcessor<double>;

    enum Parameter : int32
    {
        overdriveStatus = 0,
        overdriveModel = 1,
        distortionStatus = 2,
        distortionModel = 3,
        pedalsRoutingMode = 4,
        ampStatus = 5,
        ampModel = 6,
        overdriveDrive = 7,
        overdriveTone = 8,
        overdriveLevel = 9,
        distortionGain = 10,
        distortionFocus = 11,
        distortionBass = 12,
        distortionLoMids = 13,
        distortionHiMids = 14,
        distortionTreble = 15,
        distortionShape = 16,
        distortionVolume = 17,
        amp1Status = 18,
        amp1Gain = 19,
        amp1Bass = 20,
        amp1Mids = 21,
        amp1Treble = 22,
        amp1Resonance = 23,
        amp1Presence = 24,
        amp1Volume = 25,
        amp1PentodesType = 26,
        amp2Status = 27,
        amp2Gain = 28,
        amp2Bass = 29,
        amp2Mids = 30,
        amp2Treble = 31,
        amp2Focus = 32,
        amp2Presence = 33,
        amp2Resonance = 34,
        amp2Volume = 35,
        amp2PentodesType = 36,
        amp3Status = 37,
        amp3Mode = 38,
        amp3Gain = 39,
        amp3Bass = 40,
        amp3Treble = 41,
        amp3ToneCut = 42,
        amp3Volume = 43,
        amp3TremoloRate = 44,
        amp3TremoloDepth = 45,
        numParameters = 46
    };

    /** A named parameter: all have the range 0..1, linear, both ends included. */
    struct NamedParameter
    {
        int32 index;
        const char* name;
        float defaultValue;
    };

    /** The named parameters in the order the constructor defines them. The six indices left out
        (23, 26, 36, 38, 44, 45) keep the placeholder "Parameter <index>" with default 0.5; they are
        forwarded like the others. */
    static constexpr std::array<NamedParameter, 40> namedParameters {{
        { overdriveStatus, "OD Status", 0.0f },
        { overdriveModel, "OD Model", 0.0f },
        { distortionStatus, "Dist Status", 0.0f },
        { distortionModel, "Dist Model", 0.0f },
        { ampStatus, "Amp Status", 1.0f },
        { ampModel, "Amp Model", 0.0f },
        { pedalsRoutingMode, "Pedals Routing Mode", 0.0f },
        { overdriveDrive, "OD Drive", 0.0f },
        { overdriveTone, "OD Tone", 0.5f },
        { overdriveLevel, "OD Level", 0.5f },
        { distortionGain, "Dist Gain", 0.5f },
        { distortionFocus, "Dist Focus", 0.0f },
        { distortionBass, "Dist Bass", 0.5f },
        { distortionLoMids, "Dist LoMids", 0.5f },
        { distortionHiMids, "Dist HiMids", 0.5f },
        { distortionTreble, "Dist Treble", 0.5f },
        { distortionShape, "Dist Shape", 0.0f },
        { distortionVolume, "Dist Volume", 0.5f },
        { amp1Status, "Amp 1 Status", 1.0f },
        { amp1Gain, "Amp 1 Gain", 0.5f },
        { amp1Bass, "Amp 1 Bass", 0.5f },
        { amp1Mids, "Amp 1 Mids", 0.5f },
        { amp1Treble, "Amp 1 Treble", 0.5f },
        { amp1Presence, "Amp 1 Presence", 0.5f },
        { amp1Volume, "Amp 1 Volume", 0.5f },
        { amp2Status, "Amp 2 Status", 1.0f },
        { amp2Gain, "Amp 2 Gain", 0.5f },
        { amp2Bass, "Amp 2 Bass", 0.5f },
        { amp2Mids, "Amp 2 Mids", 0.5f },
        { amp2Treble, "Amp 2 Treble", 0.5f },
        { amp2Focus, "Amp 2 Focus", 0.5f },
        { amp2Resonance, "Amp 2 Resonance", 0.5f },
        { amp2Presence, "Amp 2 Presence", 0.5f },
        { amp2Volume, "Amp 2 Volume", 0.5f },
        { amp3Status, "Amp 3 Status", 1.0f },
        { amp3Gain, "Amp 3 Gain", 0.5f },
        { amp3Bass, "Amp 3 Bass", 0.5f },
        { amp3Treble, "Amp 3 Treble", 0.5f },
        { amp3ToneCut, "Amp 3 Tone Cut", 0.5f },
        { amp3Volume, "Amp 3 Volume", 0.5f },
    }};

    /** The units the binders reach. */
    enum class Target : int32
    {
        amp1 = 0,
        amp2 = 1,
        amp3 = 2,
        overdrive = 3,
        distortion = 4
    };

    static constexpr int32 numTargets = 5;

    /** One forwarded parameter: this chain's index and the target unit's index. */
    struct Binding
    {
        int32 chainIndex;
        int32 unitIndex;
    };

    /** What each binder holds, in the order it is filled. The wrappers have their models' indices. */
    static constexpr std::array<Binding, 9> amp1BindingTable {{
        { 18, 0 }, { 19, 1 }, { 20, 2 }, { 21, 3 }, { 22, 4 }, { 23, 7 }, { 24, 6 }, { 25, 5 }, { 26, 11 } }};
    static constexpr std::array<Binding, 10> amp2BindingTable {{
        { 27, 0 }, { 28, 1 }, { 29, 2 }, { 30, 3 }, { 31, 5 }, { 32, 4 }, { 33, 7 }, { 34, 8 }, { 35, 6 }, { 36, 12 } }};
    static constexpr std::array<Binding, 9> amp3BindingTable {{
        { 37, 0 }, { 38, 1 }, { 39, 2 }, { 40, 3 }, { 41, 4 }, { 42, 6 }, { 43, 5 }, { 44, 11 }, { 45, 12 } }};
    static constexpr std::array<Binding, 3> overdriveBindingTable {{ { 7, 1 }, { 8, 2 }, { 9, 3 } }};
    static constexpr std::array<Binding, 8> distortionBindingTable {{
        { 10, 5 }, { 11, 7 }, { 12, 8 }, { 13, 9 }, { 14, 10 }, { 15, 11 }, { 16, 6 }, { 17, 12 } }};

    static constexpr int32 numAmplifierModels = 3;

    /** Amp 1's latency alignment in milliseconds (at least one sample): 4 samples at 44.1 kHz. */
    static constexpr double amp1LatencyMs = 0.0907;
    /** Amp 3's latency alignment in samples at the construction rate. */
    static constexpr int32 amp3LatencySamples = 3;
    /** The "Bias Main" the chain gives amps 1 and 2 at construction, in volts. */
    static constexpr float amp1And2MainBias = -45.0f;
    /** Amp 3's output gain in power-amplifier-only mode. */
    static constexpr double amp3PowerAmpOnlyGain = -0.0125;

    //==============================================================================================
    /** Builds every unit at sampleRate (the processor passes 44100 Hz) and applies the defaults:
        pedals bypassed, every amplifier on, amp 1 selected, full-amplifier circuit mode, the
        latency alignment of amps 1 and 3 mixed in. */
    explicit AmpSimulator (float sampleRate);
    ~AmpSimulator() override;

    /** The processor's pedal switch: both pedals are forced Bypassed (off) or left to their own
        status (on), and the latency mixes of amps 1 and 3 follow (mixed out only when the pedals
        are on and routed in front of the power stage). The models' circuit mode stays: it follows
        "Pedals Routing Mode" alone. Any thread. */
    void setPedalsEnabled (bool enabled);

    //==============================================================================================
    // The chain's units, for the processor's inspection and for tests.

    AmplifierModel& getAmplifierModel (int32 index) noexcept            { return *amplifierModels[index]; }
    const AmplifierModel& getAmplifierModel (int32 index) const noexcept { return *amplifierModels[index]; }
    Unit& getOverdrive() noexcept                                       { return *overdrives[0]; }
    Unit& getDistortion() noexcept                                      { return *distortions[0]; }
    int32 getNumOverdrives() const noexcept                             { return overdrives.getCount(); }
    int32 getNumDistortions() const noexcept                            { return distortions.getCount(); }

    AmplifierModel* getSelectedAmplifier() const noexcept   { return selectedAmplifier.load (std::memory_order_acquire); }
    Unit* getSelectedOverdrive() const noexcept             { return selectedOverdrive.load (std::memory_order_acquire); }
    Unit* getSelectedDistortion() const noexcept            { return selectedDistortion.load (std::memory_order_acquire); }

    const Vantor::ParameterBinder& getBinder (Target target) const noexcept;

    //==============================================================================================
    /** The item a choice value selects among count items: int (count x value) in single precision,
        truncated, the top value folded into the last item, and held within 0..count - 1 (NaN and
        values below 0 give 0). */
    static int32 decodeChoice (float value, int32 count) noexcept;

    /** Normal from 0.5 up, else Bypassed (NaN too). */
    static int32 decodeStatus (float value) noexcept;

protected:
    /** Every wrapper, then every overdrive, then every distortion at the new rate. */
    void prepare (float fs) override;

    /** Every wrapper, overdrive and distortion, in that order. */
    void onReset() override;

    using Vantor::AudioProcessor::doProcessMonoToMono;

    /** The selected overdrive from in to out, then the selected distortion and the selected
        amplifier in place, each through its process entry (so its state and mode apply). */
    void doProcessMonoToMono (const double* in, double* out, int32 n) override;

    void parameterChanged (int32 index, float value) override;

private:
    void setLatencyMixes (bool pedalsInFrontOfPowerStage) noexcept;
    /** The unit a forwarded index (7 to 45) reaches. */
    static Target targetOf (int32 index) noexcept;

    // Declared in construction order: the binders go first when the chain is destroyed, then the
    // distortions, the overdrives and the wrappers.
    Vantor::OwnedPointersArray<AmplifierModel> amplifierModels { numAmplifierModels };
    Vantor::OwnedPointersArray<Unit> overdrives { 1 };
    Vantor::OwnedPointersArray<Unit> distortions { 1 };
    std::atomic<AmplifierModel*> selectedAmplifier { nullptr };
    std::atomic<Unit*> selectedOverdrive { nullptr };
    std::atomic<Unit*> selectedDistortion { nullptr };
    // "Pedals Routing Mode" as last applied, for the pedal switch: the switch may come from
    // another thread than the parameter, so it does not read the stored value.
    std::atomic<bool> pedalsBeforePowerStage { false };
    Vantor::ParameterBinder amp1Bindings, amp2Bindings, amp3Bindings, overdriveBindings, distortionBindings;
};
