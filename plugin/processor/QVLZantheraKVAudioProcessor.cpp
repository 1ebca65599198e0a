#include "plugin/processor/QVLZantheraKVAudioProcessor.h"

#include "plugin/editor/QVLZantheraKVAudioProcessorEditor.h"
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

#include <climits>
#include <cmath>

using namespace Vantor;

namespace
{
    constexpr float unitSampleRate = 44100.0f;
    constexpr float meterTimeMs = 200.0f;
    constexpr int editorTimerHz = 30;

    /** The plug-in's version number, to which every loaded bank is brought. */
    int32 pluginVersion()
    {
        return PluginProperties::getInstance().getVersionNumber();
    }

    /** Programs up to this version describe their cabinets as a choice of four. */
    constexpr int32 lastVersionWithOldCabinets = 1099;

    constexpr int cabAModelIndex = 106;
    constexpr int cabBModelIndex = 108;
    constexpr int firstCabinetRendererIndex = 117;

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

    // The four amplifier simulators (two per oversampler, left then right, each created at 44100 Hz
    // and set to its oversampler's rate times its factor before it is handed over) are created
    // here once the amplifier simulator exists.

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
    for (int number = 1; number <= 17; ++number)
        irFileToCabinet.set (String (number, "%02i") + " IR.wav", String ("Cab ") + (number + 3));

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
}

QVLZantheraKVAudioProcessor::~QVLZantheraKVAudioProcessor()
{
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
    if (program.getVersion() > lastVersionWithOldCabinets)
        return Result::success();

    const bool wasReadOnly = program.isReadOnly();
    const bool wasModified = program.isModified();
    program.setReadOnly (false);

    struct Chain { int modelIndex; const char* internalCabinetKey; const char* irPathKey; };
    const Chain chains[] { { cabAModelIndex, internalCabinetAKey, irPathAKey },
                           { cabBModelIndex, internalCabinetBKey, irPathBKey } };

    if (program.getNumParameters() > cabBModelIndex)
    {
        // The old choice of four: three built-in cabinets, then the user's impulse-response file.
        for (const Chain& chain : chains)
        {
            int step = static_cast<int> (program.getParameterValue (chain.modelIndex) * 4.0f);

            if (step > 3)
                step -= 1;

            program.setParameterValue (chain.modelIndex, step == 3 ? 1.0f : 0.0f);

            if (step <= 2)
                program.setMetadataValue (chain.internalCabinetKey, Variant (String ("Cab ") + (step + 1)));
        }

        // Impulse responses that once shipped as files are built-in cabinets now.
        for (const Chain& chain : chains)
        {
            const Variant& path = program.getMetadataValue (chain.irPathKey);

            if (program.getParameterValue (chain.modelIndex) < 0.5f || ! path.isString())
                continue;

            const String fileName = File (path.getString()).getFileName (true);

            if (irFileToCabinet.contains (fileName))
            {
                program.setParameterValue (chain.modelIndex, 0.0f);
                program.setMetadataValue (chain.internalCabinetKey, Variant (irFileToCabinet.get (fileName)));
                program.setMetadataValue (chain.irPathKey, Variant (""));
            }
        }
    }

    // The cabinet renderer's parameters did not exist: they start at their defaults.
    for (int index = firstCabinetRendererIndex; index < numHostParameters && index < program.getNumParameters(); ++index)
        program.setParameterValue (index, hostParameters[static_cast<size_t> (index)].defaultValue);

    if (! wasModified)
        program.storeValues();

    program.setBank (program.getBank(), pluginVersion());
    program.setReadOnly (wasReadOnly);
    return Result::success();
}

void QVLZantheraKVAudioProcessor::applyCurrentProgram()
{
    const Program& program = programBanks.getCurrentBank().getCurrentProgram();
    const auto& parameters = getParameters();
    const int count = std::min (static_cast<int> (program.getNumParameters()), std::min (parameters.size(), numHostParameters));

    for (int index = 0; index < count; ++index)
    {
        const float value = program.getParameterValue (index);
        parameters[index]->setValue (value);
        dispatchParameter (index, value);
    }

    for (const auto& entry : program.getMetadataMap())
        onMetadataChanged (entry.key, entry.value.value);

    undoRedoHandler.clear();
}

//==================================================================================================
void QVLZantheraKVAudioProcessor::parameterValueChanged (int parameterIndex, float newValue)
{
    if (programBanks.getCurrentBankIndex() < 0 || parameterIndex < 0 || parameterIndex >= numHostParameters)
        return;

    Program& program = programBanks.getCurrentBank().getCurrentProgram();

    if (parameterIndex >= program.getNumParameters() || program.getParameterValue (parameterIndex) == newValue)
        return;

    dispatchParameter (parameterIndex, newValue);

    const bool wasModified = program.isModified();
    program.setParameterValue (parameterIndex, newValue);

    if (! wasModified)
        if (auto* editor = openEditor.load())
            editor->presetListNeedsRefresh.store (true);
}

void QVLZantheraKVAudioProcessor::dispatchParameter (int index, float v)
{
    if (index < 0 || index >= numHostParameters)
        return;

    const Program& program = programBanks.getCurrentBank().getCurrentProgram();
    const auto programValue = [&program] (int i) { return i < program.getNumParameters() ? program.getParameterValue (i) : 0.0f; };

    if (tunerBindings.isHostIndexBound (index))
    {
        tuner.setParameter (tunerBindings.getComponentIndex (index), v);
        return;
    }

    if (noiseGateBindings.isHostIndexBound (index))
    {
        const int32 u = noiseGateBindings.getComponentIndex (index);
        noiseGateL.setParameter (u, v);
        noiseGateR.setParameter (u, v);
        return;
    }

    // Switching the delays or reverbs on wakes only the units of the chosen position.
    const auto dispatchEffect = [&] (const ParameterBinder& bindings, int statusIndex, int positionIndex,
                                     auto& preL, auto& preR, auto& post)
    {
        if (index == statusIndex && v >= 0.5f)
        {
            if (programValue (statusIndex) >= 0.5f)
                return;

            const bool postPosition = programValue (positionIndex) >= 0.5f;
            preL.setParameter (0, postPosition ? 0.0f : 1.0f);
            preR.setParameter (0, postPosition ? 0.0f : 1.0f);
            post.setParameter (0, postPosition ? 1.0f : 0.0f);
            preL.reset();
            preR.reset();
            post.reset();
            return;
        }

        const int32 u = bindings.getComponentIndex (index);
        preL.setParameter (u, v);
        preR.setParameter (u, v);
        post.setParameter (u, v);
    };

    if (delayBindings.isHostIndexBound (index))
    {
        dispatchEffect (delayBindings, 6, 16, delayPreL, delayPreR, delayPost);
        return;
    }

    if (reverbBindings.isHostIndexBound (index))
    {
        dispatchEffect (reverbBindings, 17, 25, reverbPreL, reverbPreR, reverbPost);
        return;
    }

    // The pedals and amplifiers go to the amplifier simulators of both oversamplers, once those
    // units exist.
    if (overdriveBindings.isHostIndexBound (index) || distortionBindings.isHostIndexBound (index)
        || ampSimABindings.isHostIndexBound (index) || ampSimBBindings.isHostIndexBound (index))
        return;

    if (cabSimABindings.isHostIndexBound (index))
    {
        const int32 u = cabSimABindings.getComponentIndex (index);
        cabinetAL.setParameter (u, v);
        cabinetAR.setParameter (u, v);
        return;
    }

    if (cabSimBBindings.isHostIndexBound (index))
    {
        const int32 u = cabSimBBindings.getComponentIndex (index);
        cabinetBL.setParameter (u, v);
        cabinetBR.setParameter (u, v);
        return;
    }

    if (loFiBindings.isHostIndexBound (index))
    {
        const int32 u = loFiBindings.getComponentIndex (index);
        loFiL.setParameter (u, v);
        loFiR.setParameter (u, v);
        return;
    }

    const auto setPositionStates = [&] (int statusIndex, auto& preL, auto& preR, auto& post)
    {
        const bool on = programValue (statusIndex) >= 0.5f;
        const bool postPosition = v >= 0.5f;
        preL.setState (on && ! postPosition ? Normal : Bypassed);
        preR.setState (on && ! postPosition ? Normal : Bypassed);
        post.setState (on && postPosition ? Normal : Bypassed);
    };

    switch (index)
    {
        case 0:   inputGain = 2.0f * v; break;
        case 5:
        {
            const int32 mode = v >= 0.5f ? Normal : Bypassed;
            for (Vantor::AudioProcessor* unit : { static_cast<Vantor::AudioProcessor*> (&delayPreL), static_cast<Vantor::AudioProcessor*> (&delayPreR),
                                          static_cast<Vantor::AudioProcessor*> (&delayPost), static_cast<Vantor::AudioProcessor*> (&reverbPreL),
                                          static_cast<Vantor::AudioProcessor*> (&reverbPreR), static_cast<Vantor::AudioProcessor*> (&reverbPost) })
                unit->setMode (mode, true);
            break;
        }
        case 16:  setPositionStates (6, delayPreL, delayPreR, delayPost); break;
        case 25:  setPositionStates (17, reverbPreL, reverbPreR, reverbPost); break;
        // "Stomps Status" (4) and "Pedals Routing Mode" (48) switch the pedals of the amplifier
        // simulators, once those exist.
        case 109: mixerEnabled = v >= 0.5f; break;
        case 110: chainALevel = 2.0f * v; break;
        case 111: chainBLevel = 2.0f * v; break;
        case 112: chainASolo = v >= 0.5f ? 1.0f : 0.0f; break;
        case 113: chainBSolo = v >= 0.5f ? 1.0f : 0.0f; break;
        case 114: mixerLevel = v; break;
        case 116: outputGain = 2.0f * v; break;
        default:  break;
    }
}

void QVLZantheraKVAudioProcessor::onMetadataChanged (const String& name, const Variant& value)
{
    // The built-in cabinet and the impulse-response path of each chain reach its two cabinets; a
    // value a cabinet refuses leaves it as it was.
    if (cabSimABindings.containsHostName (name))
    {
        const String cabinetName = cabSimABindings.getComponentName (name);
        cabinetAL.setMetadata (cabinetName, value);
        cabinetAR.setMetadata (cabinetName, value);
    }
    else if (cabSimBBindings.containsHostName (name))
    {
        const String cabinetName = cabSimBBindings.getComponentName (name);
        cabinetBL.setMetadata (cabinetName, value);
        cabinetBR.setMetadata (cabinetName, value);
    }
}

//==================================================================================================
const juce::String QVLZantheraKVAudioProcessor::getName() const
{
    return "QVL Zanthera - Brennick Solvane";
}

void QVLZantheraKVAudioProcessor::prepareToPlay (double, int)
{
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
    juce::ScopedNoDenormals noDenormals;

    // The buffer holds as many channels as the wider side: with a mono input the second output
    // channel arrives holding whatever the host left there.
    const int numInputs = getTotalNumInputChannels();
    const int numSamples = buffer.getNumSamples();

    if (numInputs == 1)
        for (int channel = 1; channel < buffer.getNumChannels(); ++channel)
            buffer.copyFrom (channel, 0, buffer, 0, 0, numSamples);
    else if (numInputs == 0)
        buffer.clear();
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

juce::AudioProcessorEditor* QVLZantheraKVAudioProcessor::createEditor()
{
    auto* editor = new QVLZantheraKVAudioProcessorEditor (*this);
    editor->startTimerHz (editorTimerHz);
    return editor;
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
