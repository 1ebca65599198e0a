/*
 * Builds one channel's amplifier chain, runs audio blocks through it and turns parameter values
 * into changes on its units. The constructor creates and owns the pedals and wrapped amplifiers,
 * points the three selected pointers at the first of each kind, then applies the parameter values.
 * After that parameterChanged either handles a value here or looks up the unit's own index in a
 * binder and forwards it. The block path and the parameter path meet only in the selected pointers
 * and in what the units hold.
 */
#include "dsp/amps/AmpSimulator.h"

#include "dsp/amps/EVH5150III/EVH5150III.h"
#include "dsp/amps/MaxonOD808/MaxonOD808Lite.h"
#include "dsp/amps/Mordane/Mordane.h"
#include "dsp/amps/Peavey5150/Peavey5150.h"
#include "dsp/amps/VoxAC30/VoxAC30.h"
#include "dsp/processing/ModuleState.h"
#include "framework/core/String.h"

#include <memory>

using namespace Vantor;

namespace
{
    using Sections = AmplifierModel::Sections;

    /** count peaking sections with gain 1: flat at every rate, so the wrapper's filters leave the
        model's sound alone while keeping its place for voicing. */
    std::unique_ptr<Sections> flatSections (int32 count, float sampleRate)
    {
        auto sections = std::make_unique<Sections> (count);

        for (int32 i = 0; i < count; ++i)
        {
            // At gain 1 a peaking filter passes its input unchanged, so frequency and Q have no
            // audible effect until a voicing changes the gain.
            VicanekFilter<double> section;
            section.sampleRate = sampleRate;
            section.frequency = 1000.0f;
            section.q = 0.70710677f;
            section.gain = 1.0f;
            section.outputGain = 1.0f;
            section.mix = 1.0f;
            section.type = VicanekFilter<double>::peaking;
            section.design();
            sections->append (section);
        }

        return sections;
    }

    // Returns a raw pointer the caller must take over; the constructor hands it straight to the
    // owning array.
    AmplifierModel* wrap (std::unique_ptr<AmplifierModel::Model> model, float sampleRate)
    {
        return new AmplifierModel (std::move (model), flatSections (2, sampleRate), flatSections (1, sampleRate), 1.0, sampleRate);
    }

    template <std::size_t size>
    void fill (ParameterBinder& binder, const std::array<AmpSimulator::Binding, size>& table)
    {
        for (const auto& binding : table)
            binder.bind (binding.chainIndex, binding.unitIndex);
    }

    constexpr ParameterRange unitRange { 0.0f, 1.0f, 0, 0.0f, 0.0f, true, true };
}

AmpSimulator::AmpSimulator (float sampleRate)
    : ProgrammableSpecializedAudioProcessor<double> ("AmpSimulator", numParameters, 1, 1, sampleRate)
{
    // Everything runs at the chain's rate from the start, so a chain that is never prepared runs
    // at that rate as it is.
    amplifierModels.append (wrap (std::make_unique<EVH5150III> ("Amp 1", sampleRate), sampleRate));
    // The append order fixes the indices: Target::amp1 to amp3 (0 to 2) and the decoded "Amp
    // Model" both index this array, so reordering these lines would send parameters to the wrong
    // amplifier.
    amplifierModels.append (wrap (std::make_unique<Peavey5150> ("Amp 2", sampleRate), sampleRate));
    amplifierModels.append (wrap (std::make_unique<VoxAC30> ("Amp 3", sampleRate), sampleRate));

    // The bias is in volts, so it goes to the model through the unit-value setter, not as a 0 to 1
    // value like the forwarded parameters.
    getAmplifierModel (0).getModel().setParameterUnitValue (EVH5150III::biasMainParameter, amp1And2MainBias);
    getAmplifierModel (1).getModel().setParameterUnitValue (Peavey5150::biasMainParameter, amp1And2MainBias);

    // Latency alignment: amps 1 and 3 are delayed to line up with amp 2. Amp 2 keeps mix 0, so its
    // line has no effect. The delays keep their time when the rate changes.
    auto& amp1Latency = getAmplifierModel (0).getLatencyDelay();
    amp1Latency.setMix (1.0);
    amp1Latency.setDelayMs (amp1LatencyMs);

    // This delay is counted in samples at the construction rate: 3 samples at 44.1 kHz are about
    // 0.068 ms, which becomes 12 samples at 176.4 kHz.
    auto& amp3Latency = getAmplifierModel (2).getLatencyDelay();
    amp3Latency.setMix (1.0);
    amp3Latency.setDelaySamples (amp3LatencySamples);

    // The gain is negative, so besides lowering the level by about 38 dB it inverts the polarity
    // in this mode.
    getAmplifierModel (2).getModel().setCircuitModeGain (AmpSimulatorProcessor<double>::powerAmpOnly, amp3PowerAmpOnlyGain);

    overdrives.append (new MaxonOD808Lite ("Overdrive", sampleRate));
    distortions.append (new Mordane ("Mordane", sampleRate));

    fill (amp1Bindings, amp1BindingTable);
    fill (amp2Bindings, amp2BindingTable);
    fill (amp3Bindings, amp3BindingTable);
    fill (overdriveBindings, overdriveBindingTable);
    fill (distortionBindings, distortionBindingTable);

    // doProcessMonoToMono uses these pointers without a null check, so they must be set before the
    // first block. The release stores pair with its acquire loads.
    selectedAmplifier.store (amplifierModels[0], std::memory_order_release);
    selectedOverdrive.store (overdrives[0], std::memory_order_release);
    selectedDistortion.store (distortions[0], std::memory_order_release);

    for (const auto& parameter : namedParameters)
        insertParameter (parameter.index, parameter.name, parameter.defaultValue, unitRange);

    // Comes last because parameterChanged needs the units and the filled binders.
    applyAllParameters();
}

AmpSimulator::~AmpSimulator() = default;

//==================================================================================================
int32 AmpSimulator::decodeChoice (float value, int32 count) noexcept
{
    // With three amplifiers, 0.5 gives 1.5 and so item 1, while 1.0 gives 3.0 and is held at item
    // 2. The range is checked before the cast, since converting NaN or an out-of-range float to an
    // integer is undefined.
    const float scaled = float (count) * value;

    if (! (scaled >= 1.0f))
        return 0;

    return scaled < float (count) ? int32 (scaled) : count - 1;
}

int32 AmpSimulator::decodeStatus (float value) noexcept
{
    return value >= 0.5f ? ModuleState::Normal : ModuleState::Bypassed;
}

const ParameterBinder& AmpSimulator::getBinder (Target target) const noexcept
{
    switch (target)
    {
        case Target::amp1: return amp1Bindings;
        case Target::amp2: return amp2Bindings;
        case Target::amp3: return amp3Bindings;
        case Target::overdrive: return overdriveBindings;
        case Target::distortion: break;
    }

    return distortionBindings;
}

//==================================================================================================
void AmpSimulator::setPedalsEnabled (bool enabled)
{
    const int32 mode = enabled ? ModuleState::Normal : ModuleState::Bypassed;

    for (int32 i = 0; i < overdrives.getCount(); ++i)
        overdrives[i]->setMode (mode, true);

    for (int32 i = 0; i < distortions.getCount(); ++i)
        distortions[i]->setMode (mode, true);

    // With the switch off the mix is 1 whatever the routing; with it on, the routing last stored
    // by parameterChanged decides.
    setLatencyMixes (enabled && pedalsBeforePowerStage.load (std::memory_order_relaxed));
}

// Mix 1 applies the alignment delay and 0 leaves it out. Amp 2 is the reference the others line up
// with, so its delay is not touched.
void AmpSimulator::setLatencyMixes (bool pedalsInFrontOfPowerStage) noexcept
{
    const double mix = pedalsInFrontOfPowerStage ? 0.0 : 1.0;
    getAmplifierModel (0).getLatencyDelay().setMix (mix);
    getAmplifierModel (2).getLatencyDelay().setMix (mix);
}

//==================================================================================================
void AmpSimulator::prepare (float fs)
{
    // Units that are not selected must follow too: selecting one later only swaps a pointer and
    // would not correct its rate.
    for (int32 i = 0; i < amplifierModels.getCount(); ++i)
        amplifierModels[i]->setSampleRate (fs);

    for (int32 i = 0; i < overdrives.getCount(); ++i)
        overdrives[i]->setSampleRate (fs);

    for (int32 i = 0; i < distortions.getCount(); ++i)
        distortions[i]->setSampleRate (fs);
}

void AmpSimulator::onReset()
{
    for (int32 i = 0; i < amplifierModels.getCount(); ++i)
        amplifierModels[i]->reset();

    for (int32 i = 0; i < overdrives.getCount(); ++i)
        overdrives[i]->reset();

    for (int32 i = 0; i < distortions.getCount(); ++i)
        distortions[i]->reset();
}

void AmpSimulator::doProcessMonoToMono (const double* in, double* out, int32 n)
{
    if (n <= 0)
        return;

    // Each pointer once: a selection arriving meanwhile takes effect at the next block.
    Unit* const overdrive = selectedOverdrive.load (std::memory_order_acquire);
    Unit* const distortion = selectedDistortion.load (std::memory_order_acquire);
    AmplifierModel* const amplifier = selectedAmplifier.load (std::memory_order_acquire);

    // Only the overdrive reads in; the later units work on out. It therefore has to be called even
    // when bypassed, or they would process whatever out held before.
    overdrive->processMonoToMono (in, out, n);
    distortion->processMonoToMono (out, out, n);
    amplifier->processMonoToMono (out, out, n);
}

//==================================================================================================
AmpSimulator::Target AmpSimulator::targetOf (int32 index) noexcept
{
    // Relies on the enum keeping each unit's indices contiguous: 7 to 9, 10 to 17, 18 to 26, 27 to
    // 36, then 37 to 45. Anything else falls through to amp 3, so the caller checks the range
    // first.
    if (index >= overdriveDrive && index < distortionGain)
        return (Target::overdrive);

    if (index >= distortionGain && index < amp1Status)
        return (Target::distortion);

    if (index >= amp1Status && index < amp2Status)
        return (Target::amp1);

    if (index >= amp2Status && index < amp3Status)
        return (Target::amp2);

    return (Target::amp3);
}

void AmpSimulator::parameterChanged (int32 index, float value)
{
    switch (index)
    {
        // The status goes to the units' state, while setPedalsEnabled writes their mode, so
        // neither overwrites the other.
        case overdriveStatus:
            for (int32 i = 0; i < overdrives.getCount(); ++i)
                overdrives[i]->setState (decodeStatus (value));
            return;

        case distortionStatus:
            for (int32 i = 0; i < distortions.getCount(); ++i)
                distortions[i]->setState (decodeStatus (value));
            return;

        case overdriveModel:
            selectedOverdrive.store (overdrives[decodeChoice (value, overdrives.getCount())], std::memory_order_release);
            return;

        case distortionModel:
            selectedDistortion.store (distortions[decodeChoice (value, distortions.getCount())], std::memory_order_release);
            return;

        case pedalsRoutingMode:
        {
            const bool inFrontOfPowerStage = value >= 0.5f;
            pedalsBeforePowerStage.store (inFrontOfPowerStage, std::memory_order_relaxed);
            const int32 mode = inFrontOfPowerStage ? AmpSimulatorProcessor<double>::powerAmpOnly
                                                   : AmpSimulatorProcessor<double>::fullAmp;

            // Every model gets the mode, so an amplifier selected later already follows the
            // current routing.
            for (int32 i = 0; i < amplifierModels.getCount(); ++i)
                amplifierModels[i]->getModel().setCircuitMode (mode);

            setLatencyMixes (inFrontOfPowerStage);
            return;
        }

        // This switch sets the state of every wrapper; an amplifier's own status sets its
        // wrapper's mode further down, so the two stay independent.
        case ampStatus:
            for (int32 i = 0; i < amplifierModels.getCount(); ++i)
                amplifierModels[i]->setState (decodeStatus (value));
            return;

        case ampModel:
            selectedAmplifier.store (amplifierModels[decodeChoice (value, amplifierModels.getCount())], std::memory_order_release);
            return;

        default:
            break;
    }

    // Indices 0 to 6 have returned above, so this stops negative ones and those from 46 up.
    if (index < overdriveDrive || index >= numParameters)
        return;

    const Target target = targetOf (index);
    // The unit's numbering differs from the chain's and is not a fixed offset: index 22 becomes
    // unit index 4, but 23 becomes 7.
    const int32 unitIndex = getBinder (target).getComponentIndex (index);

    switch (target)
    {
        case Target::overdrive:
            overdrives[0]->setParameter (unitIndex, value);
            return;

        case Target::distortion:
            distortions[0]->setParameter (unitIndex, value);
            return;

        case Target::amp1:
        case Target::amp2:
        case Target::amp3:
            break;
    }

    // The target's value doubles as the array index. The wrapper is changed whether or not it is
    // selected, so its settings are in place when it is switched in.
    AmplifierModel& wrapper = *amplifierModels[int32 (target)];
    wrapper.setParameter (unitIndex, value);

    // A switched-off amplifier is bypassed as a whole (sections, delay and gain), not only its model.
    if (index == amp1Status || index == amp2Status || index == amp3Status)
        wrapper.setMode (decodeStatus (value), true);
}
