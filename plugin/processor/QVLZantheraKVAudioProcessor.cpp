#include "plugin/processor/QVLZantheraKVAudioProcessor.h"

#include "plugin/processor/CabinetLock.h"
#include "plugin/processor/FactoryBankInstaller.h"
#include "plugin/processor/HostParameterTable.h"

#include "dsp/processing/ModuleState.h"
#include "framework/core/ArraySorting.h"
#include "framework/core/DirectoryIterator.h"
#include "framework/core/File.h"
#include "framework/core/JSON.h"
#include "framework/core/Variant.h"
#include "framework/model/ParameterRange.h"
#include "framework/model/PluginProperties.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>

using namespace Vantor;

namespace
{
    constexpr float unitSampleRate = 44100.0f;
    constexpr float meterTimeMs = 200.0f;

    /** The plug-in's version number, to which every loaded bank is brought. */
    int32 pluginVersion()
    {
        return PluginProperties::getInstance().getVersionNumber();
    }

    constexpr int delayBpmSyncIndex = hostParameterIndex ("Delay BPM Sync");
    constexpr int routingIndex = hostParameterIndex ("Routing");

    /** The tempo of a host position that carries none. */
    constexpr double defaultHostTempo = 120.0;

    Array<PolyphaseIIRPrototype<double>> makeOversamplerPrototypes()
    {
        Array<PolyphaseIIRPrototype<double>> prototypes (static_cast<int32> (QVLZantheraKVAudioProcessor::oversamplerPrototypes.size()));

        for (const auto& prototype : QVLZantheraKVAudioProcessor::oversamplerPrototypes)
            prototypes.add (prototype);

        return prototypes;
    }

    /** ceil (ms x fs / 1000) in single precision; 0 when that falls outside 1..INT_MAX. */
    int32 millisecondsToSamples (float ms, float sampleRate)
    {
        const float samples = std::ceil (sampleRate * ms / 1000.0f);
        return samples >= 1.0f && samples <= static_cast<float> (INT_MAX) ? static_cast<int32> (samples) : 0;
    }
}

//==================================================================================================
QVLZantheraKVAudioProcessor::QVLZantheraKVAudioProcessor()
    : juce::AudioProcessor (BusesProperties().withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                             .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      tuner ("Guitar Tuner", unitSampleRate),
      noiseGateL ("Noise Gate", unitSampleRate),
      noiseGateR ("Noise Gate", unitSampleRate),
      delayPreL ("Filtered Ping Pong Delay", 0.01, 1000.0, unitSampleRate),
      delayPreR ("Filtered Ping Pong Delay", 0.01, 1000.0, unitSampleRate),
      delayPost ("Filtered Ping Pong Delay", 0.01, 1000.0, unitSampleRate),
      reverbPreL ("Long Plate Reverb", unitSampleRate),
      reverbPreR ("Long Plate Reverb", unitSampleRate),
      reverbPost ("Long Plate Reverb", unitSampleRate),
      loFiL ("LoFi", unitSampleRate),
      loFiR ("LoFi", unitSampleRate),
      oversamplerA (makeOversamplerPrototypes(), unitSampleRate),
      oversamplerB (makeOversamplerPrototypes(), unitSampleRate),
      inputMeterL (unitSampleRate, meterTimeMs),
      inputMeterR (unitSampleRate, meterTimeMs),
      outputMeterL (unitSampleRate, meterTimeMs),
      outputMeterR (unitSampleRate, meterTimeMs),
      cabinetAL (unitSampleRate),
      cabinetAR (unitSampleRate),
      cabinetBL (unitSampleRate),
      cabinetBR (unitSampleRate),
      programBanks (PluginProperties::getInstance()),
      dispatcher (makeDispatchTargets(), heldValues),
      undoRedoHandler (*this)
{
    // Zero everything, tempo included, so that the first block passes the host's tempo on.
    positionInfo = juce::AudioPlayHead::PositionInfo();
    positionInfo.setBpm (0.0);
    positionInfo.setTimeInSamples (0);
    positionInfo.setTimeInSeconds (0.0);
    positionInfo.setPpqPosition (0.0);
    positionInfo.setPpqPositionOfLastBarStart (0.0);
    positionInfo.setIsPlaying (false);
    positionInfo.setIsRecording (false);
    positionInfo.setIsLooping (false);

    // A failed install changes nothing here: the scan reads whatever the folder holds.
    FactoryBankInstaller::getInstance().install();

    // The four amplifier chains, two per oversampler (left, then right): each built at 44100 Hz,
    // set to the rate it will run at inside its oversampler, then handed over (the oversampler
    // owns it from then on).
    for (int chain = 0; chain < 2; ++chain)
    {
        Oversampler& oversampler = chain == 0 ? oversamplerA : oversamplerB;

        for (int channel = 0; channel < 2; ++channel)
        {
            auto amplifier = std::make_unique<AmpSimulator> (unitSampleRate);
            amplifier->setSampleRate (oversampler.getSampleRate() * static_cast<float> (oversampler.getOversamplingFactor()));
            amplifierControls[(size_t) (2 * chain + channel)].attach (*amplifier);
            oversampler.addInnerUnit (std::move (amplifier));
        }
    }

    for (NoiseGate* gate : { &noiseGateL, &noiseGateR })
    {
        gate->setParameterRange (NoiseGate::thresholdParameter, { -90.0f, 0.0f, 0, 0.0f, 0.0f });
        gate->setParameter (NoiseGate::thresholdParameter, 0.0f);
        gate->setParameterRange (NoiseGate::attackParameter, { 0.01f, 50.0f, 0, 0.0f, 0.0f });
        gate->setParameterUnitValue (NoiseGate::attackParameter, 5.0f);
        gate->setParameterRange (NoiseGate::decayParameter, { 1.0f, 200.0f, 0, 0.0f, 0.0f });
        gate->setParameterUnitValue (NoiseGate::decayParameter, 10.0f);
        gate->storeCurrentProgramAsDefault();
    }

    for (Delay* delay : { &delayPreL, &delayPreR, &delayPost })
    {
        delay->setModulationSpan (millisecondsToSamples (0.2f, delay->getSampleRate()));
        delay->setParameterRange (Delay::delayTimeParameter, { 1.0f, 2000.0f, 0, 0.0f, 0.0f });
        delay->setParameterRange (Delay::hpfFrequencyParameter, { 20.0f, 1000.0f, 1, 9.0f, 0.0f });
        delay->setParameterRange (Delay::lpfFrequencyParameter, { 1000.0f, 22050.0f, 1, 9.0f, 0.0f });
        delay->setParameter (Delay::modulationTypeParameter, 0.1f);
        delay->storeCurrentProgramAsDefault();
    }

    for (FilteredLongPlateReverb* reverb : { &reverbPreL, &reverbPreR, &reverbPost })
    {
        using R = FilteredLongPlateReverb;
        reverb->setParameterRange (R::hpfFrequencyParameter, { 20.0f, 1000.0f, 1, 9.0f, 0.0f });
        reverb->setParameterRange (R::lpfFrequencyParameter, { 1000.0f, 22050.0f, 1, 9.0f, 0.0f });
        reverb->setParameterRange (R::wetLevelParameter, { 0.0f, 1.0f, 0, 0.0f, 0.0f });

        static constexpr std::pair<int32, float> settings[] {
            { R::statusParameter, 0.0f },
            { R::preDelayParameter, 0.0f },
            { R::earlyReflectionsParameter, 0.0f },
            { R::decayParameter, 0.5f },
            { R::bandwidthParameter, 0.86f },
            { R::dampingParameter, 0.575f },
            { R::densityParameter, 0.523f },
            { R::modulationParameter, 0.894f },
            { R::lpfFrequencyParameter, 1.0f },
            { R::hpfFrequencyParameter, 0.0f },
        };

        for (const auto& [index, value] : settings)
            reverb->setParameter (index, value);

        reverb->storeCurrentProgramAsDefault();
    }

    // The impulse responses that earlier versions shipped as files "01 IR.wav" to "17 IR.wav" are
    // the built-in cabinets "Cab 4" to "Cab 20" now.
    fillIRFileToCabinetTable (irFileToCabinet);

    const Program defaultProgram = makeDefaultProgram();

    loadProgramBanks (getProgramBanksFolder(), defaultProgram, programBanks);

    for (int32 bank = 0; bank < programBanks.getNumBanks(); ++bank)
        upgradeProgramBank (programBanks.getBank (bank));

    const Program& current = programBanks.getCurrentBankIndex() >= 0 ? programBanks.getCurrentBank().getCurrentProgram()
                                                                      : defaultProgram;

    for (int index = 0; index < numHostParameters; ++index)
    {
        const String& name = defaultProgram.getParameterRecord (index).name;
        const float defaultValue = index < current.getNumParameters() ? current.getParameterValue (index)
                                                                      : defaultProgram.getParameterValue (index);
        const juce::String juceName = juce::String::fromUTF8 (name.toUTF8());

        auto parameter = std::make_unique<juce::AudioParameterFloat> (juce::ParameterID (juceName, 0), juceName,
                                                                      juce::NormalisableRange<float> (0.0f, 1.0f, 0.001f),
                                                                      defaultValue);
        parameter->addListener (this);
        addParameter (parameter.release());
    }

    applyCurrentProgram();

    // No audio runs yet: the units take the program here, on the constructing thread.
    dispatcher.dispatchPending (heldValues);
    followedLockChanges = dispatcher.getLockChanges();

    // Without a message loop (a bare test) no timer could call back.
    if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
        lockFollower.startTimerHz (lockFollowerHz);
}

ParameterDispatchTargets QVLZantheraKVAudioProcessor::makeDispatchTargets()
{
    ParameterDispatchTargets targets;
    targets.tuner = &tuner;
    targets.noiseGates = { &noiseGateL, &noiseGateR };
    targets.delays = { RoutedEffectUnit::of (delayPreL), RoutedEffectUnit::of (delayPreR), RoutedEffectUnit::of (delayPost) };
    targets.reverbs = { RoutedEffectUnit::of (reverbPreL), RoutedEffectUnit::of (reverbPreR), RoutedEffectUnit::of (reverbPost) };
    targets.loFis = { &loFiL, &loFiR };
    // Attached to their chains in the constructor body, before any value is dispatched.
    targets.amplifiersA = { &amplifierControls[0], &amplifierControls[1] };
    targets.amplifiersB = { &amplifierControls[2], &amplifierControls[3] };
    targets.cabinetsA = { &cabinetAL, &cabinetAR };
    targets.cabinetsB = { &cabinetBL, &cabinetBR };
    targets.cabinetSelectorsA = { &cabinetAL, &cabinetAR };
    targets.cabinetSelectorsB = { &cabinetBL, &cabinetBR };
    targets.gainsAndMixer = &gainsAndMixer;
    return targets;
}

QVLZantheraKVAudioProcessor::~QVLZantheraKVAudioProcessor()
{
    lockFollower.stopTimer();

    // The host deletes the editor first; a parameter still calling back would find no listener.
    for (auto* parameter : getParameters())
        parameter->removeListener (this);
}

//==================================================================================================
Program QVLZantheraKVAudioProcessor::makeDefaultProgram()
{
    Program program ("Default", numHostParameters, String());

    for (const HostParameter& parameter : hostParameters)
        program.insertParameter (parameter.index, parameter.name, parameter.defaultValue, ParameterRange());

    program.addMetadata (internalCabinetAKey, Variant ("Cab 1"));
    program.addMetadata (irPathAKey, Variant (""));
    program.addMetadata (ampCabinetALockedKey, Variant (true));
    program.addMetadata (internalCabinetBKey, Variant ("Cab 1"));
    program.addMetadata (irPathBKey, Variant (""));
    program.addMetadata (ampCabinetBLockedKey, Variant (true));
    return program;
}

void QVLZantheraKVAudioProcessor::loadProgramBanks (const File& folder, const Program& templateProgram, ProgramBankAggregator& banks)
{
    const ApplicationDescriptor& descriptor = banks.getApplicationDescriptor();

    // Which held banks were read from the file named exactly after them: such a bank is where the
    // editor saves, so a differently named copy must not hide it.
    Array<String> banksFromOwnFile (16);

    if (folder.isDirectory())
    {
        Array<File> entries (16);

        for (DirectoryIterator iterator (folder); iterator.hasNext();)
            entries.add (iterator.next());

        if (entries.size() >= 2)
            entries.sort (File::CaseInsensitiveTypeAndNameComparator::getInstance(), 0, entries.size() - 1, true);

        for (int32 i = 0; i < entries.size(); ++i)
        {
            const File& file = entries[i];

            if (file.getFileExtension (true) != ProgramBank::fileExtension || file.isDirectory())
                continue;

            ProgramBank bank ("Default", templateProgram, descriptor);

            if (! bank.readFromFile (file).ok)
                continue;

            // A bank pointing at no program of its own list would be current with nothing to play.
            if (bank.getNumPrograms() > 0
                && (bank.getCurrentProgramIndex() < 0 || bank.getCurrentProgramIndex() >= bank.getNumPrograms()))
                bank.setCurrentProgramIndex (0);

            const bool fromOwnFile = file.getFileName (true) == bank.getName() + ProgramBank::fileExtension;
            const int32 held = banks.indexOfBank (bank.getName());

            if (held >= 0)
            {
                const bool heldFromOwnFile = banksFromOwnFile.indexOf (banks.getBank (held).getName()) >= 0;

                if (heldFromOwnFile && ! fromOwnFile)
                    continue;

                if (heldFromOwnFile)
                    banksFromOwnFile.removeFirstOccurrence (banks.getBank (held).getName());

                banks.removeBank (held);
            }

            banks.addBank (bank, false);

            if (fromOwnFile)
                banksFromOwnFile.add (bank.getName());
        }
    }

    const int32 factory = banks.indexOfBank (firstFactoryBankName);

    if (factory >= 0 && banks.getBank (factory).getNumPrograms() > 0)
    {
        banks.setCurrentBankIndex (factory);
        return;
    }

    const int32 heldDefault = banks.indexOfBank ("Default");

    if (heldDefault >= 0)
        banks.removeBank (heldDefault);

    banks.addBank (ProgramBank ("Default", templateProgram, descriptor), true);
    banks.setCurrentBankIndex (banks.indexOfBank ("Default"));
}

void QVLZantheraKVAudioProcessor::upgradeProgramBank (ProgramBank& bank)
{
    for (int32 index = 0; index < bank.getNumPrograms(); ++index)
        migrateProgram (bank.getProgram (index));

    const bool wasReadOnly = bank.isReadOnly();
    bank.setReadOnly (false);
    bank.setVersion (pluginVersion());
    bank.setReadOnly (wasReadOnly);
}

Result QVLZantheraKVAudioProcessor::migrateProgram (Program& program)
{
    return Vantor::migrateProgram (program, irFileToCabinet);
}

void QVLZantheraKVAudioProcessor::selectProgram (int index, bool force)
{
    const std::lock_guard<std::recursive_mutex> lock (programLock);
    takeUpPendingParameterChanges();

    if (programBanks.getCurrentBankIndex() < 0)
        return;

    ProgramBank& bank = programBanks.getCurrentBank();

    // An index outside the bank would make a program current that does not exist.
    if (index < 0 || index >= bank.getNumPrograms() || (! force && index == bank.getCurrentProgramIndex()))
        return;

    bank.setCurrentProgramIndex (index);
    applyCurrentProgramLocked();
}

void QVLZantheraKVAudioProcessor::selectProgramBank (int index)
{
    const std::lock_guard<std::recursive_mutex> lock (programLock);
    takeUpPendingParameterChanges();

    if (index < 0 || index >= programBanks.getNumBanks() || index == programBanks.getCurrentBankIndex())
        return;

    const ProgramBank& bank = programBanks.getBank (index);

    if (bank.getCurrentProgramIndex() < 0 || bank.getCurrentProgramIndex() >= bank.getNumPrograms())
        return;

    programBanks.setCurrentBankIndex (index);
    applyCurrentProgramLocked();
}

void QVLZantheraKVAudioProcessor::applyCurrentProgram()
{
    const std::lock_guard<std::recursive_mutex> lock (programLock);
    takeUpPendingParameterChanges();
    applyCurrentProgramLocked();
}

void QVLZantheraKVAudioProcessor::applyCurrentProgramLocked()
{
    Program& program = programBanks.getCurrentBank().getCurrentProgram();
    const auto& parameters = getParameters();
    const int count = std::min (static_cast<int> (program.getNumParameters()), std::min (parameters.size(), numHostParameters));

    for (int index = 0; index < count; ++index)
        parameters[index]->setValue (program.getParameterValue (index));

    // The units take the whole program at the next block, each value seeing the program's others.
    heldValues.takeProgram (program);

    // Each entry is read when its turn comes: a lock that is on may have changed its chain's
    // cabinet name in the program meanwhile.
    Array<String> names (program.getMetadataMap().size());

    for (const auto& entry : program.getMetadataMap())
        names.add (entry.key);

    for (int32 i = 0; i < names.size(); ++i)
    {
        const Variant value = program.getMetadataValue (names[i]);
        onMetadataChanged (names[i], value);
    }

    undoRedoHandler.clear();
}

//==================================================================================================
Variant QVLZantheraKVAudioProcessor::getMetadata (const String& name)
{
    const std::lock_guard<std::recursive_mutex> lock (programLock);
    takeUpPendingParameterChanges();
    return getCurrentProgramObject().getMetadataValue (name);
}

Result QVLZantheraKVAudioProcessor::setMetadata (const String& name, const Variant& value)
{
    const std::lock_guard<std::recursive_mutex> lock (programLock);
    takeUpPendingParameterChanges();

    // Copies: value may be the program's own entry, which applying changes.
    const Variant oldValue = getCurrentProgramObject().getMetadataValue (name);
    const Variant newValue = value;
    const Result result = applyMetadata (name, newValue);

    if (result.ok)
        undoRedoHandler.addAction ({ Variant ("Metadata"), Variant (name), oldValue, newValue });

    return result;
}

Result QVLZantheraKVAudioProcessor::applyMetadata (const String& name, const Variant& value)
{
    const std::lock_guard<std::recursive_mutex> lock (programLock);
    takeUpPendingParameterChanges();

    const bool known = name == internalCabinetAKey || name == irPathAKey || name == ampCabinetALockedKey
                    || name == internalCabinetBKey || name == irPathBKey || name == ampCabinetBLockedKey;

    // The program holds the six entries only: another name would be stored nowhere.
    if (! known)
        return Result::failure ("Unknown Metadata key: " + name);

    const Variant newValue = value;
    const Result result = routeMetadataToCabinets (name, newValue);

    if (! result.ok)
        return result;

    onMetadataChanged (name, newValue);

    Program& program = programBanks.getCurrentBank().getCurrentProgram();
    const bool wasModified = program.isModified();
    program.setMetadataValue (name, newValue);

    if (! wasModified && program.isModified())
        programListChanges.fetch_add (1, std::memory_order_acq_rel);

    return result;
}

Result QVLZantheraKVAudioProcessor::routeMetadataToCabinets (const String& name, const Variant& value)
{
    const std::lock_guard<std::recursive_mutex> lock (programLock);

    auto askBoth = [&] (const ParameterBinder& bindings, CabSimulator& first, CabSimulator& second)
    {
        const String cabinetName = bindings.getComponentName (name);
        const Result result = first.checkMetadata (cabinetName, value);
        return result.ok ? second.checkMetadata (cabinetName, value) : result;
    };

    if (dispatcher.cabSimABindings.containsHostName (name))
        return askBoth (dispatcher.cabSimABindings, cabinetAL, cabinetAR);

    if (dispatcher.cabSimBBindings.containsHostName (name))
        return askBoth (dispatcher.cabSimBBindings, cabinetBL, cabinetBR);

    return Result::success();
}

//==================================================================================================
void QVLZantheraKVAudioProcessor::parameterValueChanged (int parameterIndex, float newValue)
{
    heldValues.record (parameterIndex, newValue);
}

void QVLZantheraKVAudioProcessor::dispatchParameter (int index, float value)
{
    dispatcher.dispatchParameter (index, value);
}

void QVLZantheraKVAudioProcessor::takeUpPendingParameterChanges()
{
    const std::lock_guard<std::recursive_mutex> lock (programLock);

    if (programBanks.getCurrentBankIndex() >= 0
        && heldValues.writePendingInto (programBanks.getCurrentBank().getCurrentProgram()))
        programListChanges.fetch_add (1, std::memory_order_acq_rel);

    undoRedoHandler.takeUpGestures();
}

void QVLZantheraKVAudioProcessor::onMetadataChanged (const String& name, const Variant& value)
{
    const std::lock_guard<std::recursive_mutex> lock (programLock);

    // The built-in cabinet and the impulse-response path of each chain reach its two cabinets,
    // here (loading a cabinet or a file is no work for the audio thread); a value a cabinet
    // refuses leaves it as it was.
    if (dispatcher.cabSimABindings.containsHostName (name))
    {
        const String cabinetName = dispatcher.cabSimABindings.getComponentName (name);
        cabinetAL.setMetadata (cabinetName, value);
        cabinetAR.setMetadata (cabinetName, value);
        return;
    }

    if (dispatcher.cabSimBBindings.containsHostName (name))
    {
        const String cabinetName = dispatcher.cabSimBBindings.getComponentName (name);
        cabinetBL.setMetadata (cabinetName, value);
        cabinetBR.setMetadata (cabinetName, value);
        return;
    }

    const int32 chain = CabinetLock::chainOfLockKey (name);

    if (chain < 0)
        return;

    const CabinetLock::Chain& keys = CabinetLock::chains[chain];
    const bool locked = CabinetLock::isOn (value);
    heldValues.setCabinetLocked (chain, locked);

    if (! locked)
    {
        // The lock may have held the chain's cabinet model at the built-in cabinet in the units
        // while the host asked for another value: they take the host's value again.
        heldValues.markForUnits (keys.cabinetModelIndex);
        return;
    }

    // The chain's cabinet follows its amplifier model.
    const auto& parameters = getParameters();
    const BuiltInCabinet cabinet = CabinetLock::cabinetFor (parameters[keys.amplifierModelIndex]->getValue());

    // The host hears of the switch to the built-in cabinet (of nothing when it is set already);
    // the program takes it at once.
    auto* cabinetModel = parameters[keys.cabinetModelIndex];

    if (cabinetModel->getValue() != CabinetLock::lockedCabinetModel)
    {
        cabinetModel->setValueNotifyingHost (CabinetLock::lockedCabinetModel);
        takeUpPendingParameterChanges();
    }

    setMetadata (keys.cabinetKey, Variant (cabinet.getName()));
}

void QVLZantheraKVAudioProcessor::followCabinetLocks()
{
    const uint32 changes = dispatcher.getLockChanges();
    const auto& parameters = getParameters();

    // A host value that reached the units inside a program application (which the lock leaves to
    // the program) is not counted: a locked chain whose host parameter shows another cabinet
    // model is followed all the same.
    const auto showsAnotherModel = [&] (const CabinetLock::Chain& keys)
    {
        return heldValues.isCabinetLocked (keys.chain)
            && parameters[keys.cabinetModelIndex]->getValue() != CabinetLock::lockedCabinetModel;
    };

    if (changes == followedLockChanges && ! showsAnotherModel (CabinetLock::chains[0]) && ! showsAnotherModel (CabinetLock::chains[1]))
        return;

    const std::lock_guard<std::recursive_mutex> lock (programLock);
    followedLockChanges = changes;
    takeUpPendingParameterChanges();

    if (programBanks.getCurrentBankIndex() < 0)
        return;

    for (const CabinetLock::Chain& keys : CabinetLock::chains)
    {
        // A lock let go meanwhile: the units take the host's value again (onMetadataChanged).
        if (! heldValues.isCabinetLocked (keys.chain))
            continue;

        // Told again even when the parameter here already reads 0: a format client may still
        // pass the host the value the lock held back after it was set to 0 here.
        parameters[keys.cabinetModelIndex]->setValueNotifyingHost (CabinetLock::lockedCabinetModel);
        takeUpPendingParameterChanges();

        // What the units play is the program's cabinet, stored without an undo action of its own:
        // undoing the amplifier change brings the cabinet back through the lock.
        const BuiltInCabinet playing = (keys.chain == 0 ? cabinetAL : cabinetBL).getBuiltInCabinet();
        const Variant name (playing.getName());

        if (playing.isValid() && ! (getCurrentProgramObject().getMetadataValue (keys.cabinetKey) == name))
            applyMetadata (keys.cabinetKey, name);
    }
}

BuiltInCabinet QVLZantheraKVAudioProcessor::cabinetFollowingAmplifier (float amplifierModelValue) noexcept
{
    return CabinetLock::cabinetFor (amplifierModelValue);
}

//==================================================================================================
const juce::String QVLZantheraKVAudioProcessor::getName() const
{
    return "QVL Zanthera - Brennick Solvane";
}

void QVLZantheraKVAudioProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    // The cabinets reload their impulse-response files for a new rate: nothing else may touch
    // their metadata meanwhile.
    const std::lock_guard<std::recursive_mutex> lock (programLock);

    // The audio thread is not running: this thread owns the units meanwhile.
    dispatcher.dispatchPending (heldValues);
    signalChain.prepare (sampleRate, maximumExpectedSamplesPerBlock);
}

void QVLZantheraKVAudioProcessor::releaseResources()
{
}

bool QVLZantheraKVAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    if (layouts.inputBuses.size() != 1 || layouts.outputBuses.size() != 1)
        return false;

    const juce::AudioChannelSet& input = layouts.getMainInputChannelSet();
    return layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo()
        && (input == juce::AudioChannelSet::stereo() || input == juce::AudioChannelSet::mono());
}

void QVLZantheraKVAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // The filters' and oversamplers' tails decay into subnormals: flushed for the whole call, the
    // caller's floating-point mode restored on every exit.
    juce::ScopedNoDenormals noDenormals;

    // Host changes recorded since the last block reach the units first.
    dispatcher.dispatchPending (heldValues);

    const int numSamples = buffer.getNumSamples();
    const int numInputs = std::min (getTotalNumInputChannels(), buffer.getNumChannels());
    const int numOutputs = std::min (getTotalNumOutputChannels(), buffer.getNumChannels());

    for (int channel = numInputs; channel < numOutputs; ++channel)
        buffer.clear (channel, 0, numSamples);

    const int sliceSize = signalChain.getPreparedBlockSize();

    // Nothing is sized before the host prepares playback.
    if (sliceSize <= 0 || numOutputs <= 0)
    {
        buffer.clear();
        return;
    }

    updateTempoFromHost();

    const auto routing = ProcessorSignalChain::routingFor (getParameters()[routingIndex]->getValue(), numOutputs);
    const ProcessorSignalChain::MixerSettings settings = currentMixerSettings();

    float* const left = buffer.getWritePointer (0);
    float* const right = numOutputs >= 2 ? buffer.getWritePointer (1) : nullptr;

    // A block longer than prepared runs whole through the chain in slices of the prepared size;
    // an empty block still runs once, so that every unit sees its call and the meters settle.
    int offset = 0;
    do
    {
        const int n = std::min (sliceSize, numSamples - offset);
        signalChain.process (left + offset, right != nullptr ? right + offset : nullptr, n, routing, numOutputs, settings);
        offset += n;
    }
    while (offset < numSamples);
}

void QVLZantheraKVAudioProcessor::updateTempoFromHost() noexcept
{
    auto* playHead = getPlayHead();

    if (playHead == nullptr || getParameters()[delayBpmSyncIndex]->getValue() < 0.5f)
        return;

    const double previous = positionInfo.getBpm().orFallback (0.0);

    if (const auto position = playHead->getPosition())
    {
        positionInfo = *position;

        if (! positionInfo.getBpm().hasValue())
            positionInfo.setBpm (defaultHostTempo);
    }

    const double tempo = positionInfo.getBpm().orFallback (defaultHostTempo);

    if (tempo != previous || std::isnan (tempo) || std::isnan (previous))
        for (Delay* delay : { &delayPreL, &delayPreR, &delayPost })
            delay->setTempo (static_cast<float> (tempo));
}

double QVLZantheraKVAudioProcessor::getTailLengthSeconds() const
{
    return 0.0;
}

bool QVLZantheraKVAudioProcessor::acceptsMidi() const
{
    return false;
}

bool QVLZantheraKVAudioProcessor::producesMidi() const
{
    return false;
}

bool QVLZantheraKVAudioProcessor::isMidiEffect() const
{
    return false;
}

bool QVLZantheraKVAudioProcessor::hasEditor() const
{
    return true;
}

int QVLZantheraKVAudioProcessor::getNumPrograms()
{
    return 1;
}

int QVLZantheraKVAudioProcessor::getCurrentProgram()
{
    return 0;
}

void QVLZantheraKVAudioProcessor::setCurrentProgram (int)
{
}

const juce::String QVLZantheraKVAudioProcessor::getProgramName (int)
{
    return "Default";
}

void QVLZantheraKVAudioProcessor::changeProgramName (int, const juce::String&)
{
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new QVLZantheraKVAudioProcessor();
}
