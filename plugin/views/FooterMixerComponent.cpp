#include "plugin/views/FooterMixerComponent.h"

#include "plugin/controls/PluginResourceLoader.h"
#include "plugin/processor/QVLZantheraKVAudioProcessor.h"
#include "plugin/views/MixerFooterReadouts.h"

#include <cmath>
#include <mutex>
#include <string>

namespace
{
    juce::Image image (const char* name) { return Vantor::PluginResourceLoader::getImage (name); }

    constexpr const char* noteImageNames[12] = { "NoteA.png", "NoteAs.png", "NoteB.png", "NoteC.png", "NoteCs.png", "NoteD.png",
                                                 "NoteDs.png", "NoteE.png", "NoteF.png", "NoteFs.png", "NoteG.png", "NoteGs.png" };

    juce::String productVersion()
    {
       #ifdef JucePlugin_VersionString
        return JucePlugin_VersionString;
       #else
        return "1.5.0";
       #endif
    }

    juce::String processorArchitecture()
    {
       #if defined (__x86_64__) || defined (_M_X64)
        return "x86_64";
       #elif defined (__aarch64__) || defined (_M_ARM64)
        return "arm64";
       #elif defined (__i386__) || defined (_M_IX86)
        return "i386";
       #else
        return "unknown";
       #endif
    }

    juce::String toJuce (const Vantor::String& text)
    {
        return juce::String::fromUTF8 (text.toUTF8(), static_cast<int> (text.getNumBytes (false)));
    }

}

FooterMixerComponent::FooterMixerComponent (QVLZantheraKVAudioProcessor& owner, const juce::String& componentName)
    : juce::Component (componentName),
      processor (owner),
      effectsPageButton (image ("ButtonFxModule.png"), true, {}),
      stompsPowerButton (image ("ButtonPower.png"), false, {}),
      ampAPowerButton (image ("ButtonPower.png"), false, {}),
      ampBPowerButton (image ("ButtonPower.png"), false, {}),
      cabinetAPowerButton (image ("ButtonPower.png"), false, {}),
      cabinetBPowerButton (image ("ButtonPower.png"), false, {}),
      effectsOnOffButton (image ("ButtonOnOffLarge.png"), true, {}),
      ampANextButton (image ("ButtonForward.png"), false, {}),
      ampAPreviousButton (image ("ButtonBack.png"), false, {}),
      cabinetANextButton (image ("ButtonForward.png"), false, {}),
      cabinetAPreviousButton (image ("ButtonBack.png"), false, {}),
      ampBNextButton (image ("ButtonForward.png"), false, {}),
      ampBPreviousButton (image ("ButtonBack.png"), false, {}),
      cabinetBNextButton (image ("ButtonForward.png"), false, {}),
      cabinetBPreviousButton (image ("ButtonBack.png"), false, {}),
      lockAButton (image ("ButtonLockMixerMode.png"), false, {}),
      lockBButton (image ("ButtonLockMixerMode.png"), false, {}),
      soloAButton (image ("ButtonSolo.png"), false, {}),
      soloBButton (image ("ButtonSolo.png"), false, {}),
      chainALevelKnob (image ("KnobGate.png"), 129, false, {}),
      chainBLevelKnob (image ("KnobGate.png"), 129, false, {}),
      mixFader (image ("FaderHead.png"), {}),
      gateButton (image ("ButtonNoiseGate.png"), true, {}),
      tunerButton (image ("ButtonTuner.png"), true, {}),
      inputKnob (image ("KnobInOut.png"), 129, false, {}),
      outputKnob (image ("KnobInOut.png"), 129, false, {}),
      gateKnob (image ("KnobGate.png"), 129, false, {}),
      inputMeterLeft (image ("MeterIO.png"), 12, true, {}),
      outputMeterLeft (image ("MeterIO.png"), 12, true, {}),
      inputMeterRight (image ("MeterIO.png"), 12, true, {}),
      outputMeterRight (image ("MeterIO.png"), 12, true, {}),
      tunerMeter (image ("MeterTuner.png"), 69, false, {}),
      tunerMarks (image ("TunerMarksGradient.png"), 10, false, {})
{
    for (int i = 0; i < 3; ++i)
    {
        const auto picture = image (("Amp" + std::to_string (i + 1) + "Small.png").c_str());
        ampAImages[static_cast<size_t> (i)].setImage (picture);
        ampBImages[static_cast<size_t> (i)].setImage (picture);
    }

    cabinetAImage.setImage (image ("Cab1Small.png"));
    cabinetBImage.setImage (image ("Cab1Small.png"));

    for (size_t k = 0; k < noteImages.size(); ++k)
        noteImages[k].setImage (image (noteImageNames[k]));

    for (auto* label : { &cabinetALabel, &cabinetBLabel })
    {
        label->setColour (juce::Label::backgroundColourId, juce::Colours::black);
        label->setJustificationType (juce::Justification::centred);
    }

    for (size_t i = 0; i < 3; ++i)
    {
        addChildComponent (ampAImages[i]);
        addChildComponent (ampBImages[i]);
    }

    for (juce::Component* child : std::initializer_list<juce::Component*> {
             &cabinetAImage, &cabinetBImage, &cabinetALabel, &cabinetBLabel,
             &pedalsPageButton, &ampAPageButton, &ampBPageButton, &cabinetAPageButton, &cabinetBPageButton, &effectsPageButton,
             &stompsPowerButton, &ampAPowerButton, &ampBPowerButton, &cabinetAPowerButton, &cabinetBPowerButton, &effectsOnOffButton,
             &ampANextButton, &ampAPreviousButton, &cabinetANextButton, &cabinetAPreviousButton,
             &ampBNextButton, &ampBPreviousButton, &cabinetBNextButton, &cabinetBPreviousButton,
             &lockAButton, &lockBButton, &soloAButton, &soloBButton, &chainALevelKnob, &chainBLevelKnob, &mixFader })
        addAndMakeVisible (child);

    for (auto& note : noteImages)
        addChildComponent (note);

    for (juce::Component* child : std::initializer_list<juce::Component*> {
             &gateButton, &tunerButton, &inputKnob, &outputKnob, &gateKnob,
             &inputMeterLeft, &outputMeterLeft, &inputMeterRight, &outputMeterRight, &tunerMeter, &versionLabel })
        addAndMakeVisible (child);

    for (juce::Component* child : std::initializer_list<juce::Component*> {
             &inputLabel, &outputLabel, &gateLabel, &chainALevelLabel, &chainBLevelLabel, &mixLabel, &tunerMarks })
        addChildComponent (child);

    for (auto* page : { &pedalsPageButton, &ampAPageButton, &ampBPageButton, &cabinetAPageButton, &cabinetBPageButton })
        page->setAlpha (0.0f);

    for (juce::Button* button : std::initializer_list<juce::Button*> {
             &pedalsPageButton, &ampAPageButton, &ampBPageButton, &cabinetAPageButton, &cabinetBPageButton, &effectsPageButton,
             &stompsPowerButton, &ampAPowerButton, &ampBPowerButton, &cabinetAPowerButton, &cabinetBPowerButton, &effectsOnOffButton,
             &ampANextButton, &ampAPreviousButton, &cabinetANextButton, &cabinetAPreviousButton,
             &ampBNextButton, &ampBPreviousButton, &cabinetBNextButton, &cabinetBPreviousButton,
             &lockAButton, &lockBButton, &soloAButton, &soloBButton, &gateButton, &tunerButton })
        button->addListener (this);

    for (juce::Slider* slider : std::initializer_list<juce::Slider*> {
             &chainALevelKnob, &chainBLevelKnob, &mixFader, &inputKnob, &outputKnob, &gateKnob })
        slider->addListener (this);

    for (auto* display : { &inputMeterLeft, &outputMeterLeft, &inputMeterRight, &outputMeterRight })
    {
        display->setEnabled (false);
        display->setRange (0.0, 10.0, 1.0 / 12.0);
        display->setOpaque (true);
    }

    tunerMeter.setEnabled (false);
    tunerMeter.setRange (0.0, 10.0, 1.0 / 69.0);
    tunerMeter.setOpaque (true);
    tunerMarks.setRange (0.0, 10.0, 1.0 / 10.0);

    for (juce::Slider* slider : std::initializer_list<juce::Slider*> {
             &inputKnob, &outputKnob, &gateKnob, &chainALevelKnob, &chainBLevelKnob, &mixFader })
    {
        slider->setRange (0.0, 10.0);
        slider->setDoubleClickReturnValue (true, slider == &gateKnob ? 0.0 : 5.0);
    }

    setSize (width, height);
}

FooterMixerComponent::~FooterMixerComponent() = default;

//==================================================================================================
void FooterMixerComponent::paint (juce::Graphics& g)
{
    g.drawImage (image ("FooterMixer.png"), getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit, false);
}

std::vector<FooterMixerComponent::Placement> FooterMixerComponent::layoutTable()
{
    std::vector<Placement> table {
        { &pedalsPageButton, { 270, 104 } }, { &ampAPageButton, { 444, 59 } }, { &ampBPageButton, { 444, 129 } },
        { &cabinetAPageButton, { 626, 59 } }, { &cabinetBPageButton, { 626, 129 } },
        { &effectsPageButton, { 855, 87 } }, { &effectsOnOffButton, { 855, 131 } }, { &stompsPowerButton, { 309, 60 } },
        { &ampAPowerButton, { 541, 40 } }, { &ampANextButton, { 541, 59 } }, { &ampAPreviousButton, { 541, 78 } },
        { &ampBPowerButton, { 541, 110 } }, { &ampBNextButton, { 541, 129 } }, { &ampBPreviousButton, { 541, 148 } },
        { &cabinetAPowerButton, { 669, 40 } }, { &cabinetANextButton, { 669, 59 } }, { &cabinetAPreviousButton, { 669, 78 } },
        { &cabinetBPowerButton, { 669, 110 } }, { &cabinetBNextButton, { 669, 129 } }, { &cabinetBPreviousButton, { 669, 148 } },
        { &cabinetALabel, { 626, 59 } }, { &cabinetBLabel, { 626, 129 } },
        { &lockAButton, { 565, 59 } }, { &lockBButton, { 565, 129 } }, { &soloAButton, { 764, 59 } }, { &soloBButton, { 764, 129 } },
        { &chainALevelKnob, { 728, 67 } }, { &chainBLevelKnob, { 728, 137 } }, { &mixFader, { 794, 96 } },
        { &chainALevelLabel, { 728, 31 } }, { &chainBLevelLabel, { 728, 101 } }, { &mixLabel, { 794, 60 } },
        { &inputKnob, { 20, 42 } }, { &outputKnob, { 927, 42 } }, { &inputLabel, { 20, 16 } }, { &outputLabel, { 927, 16 } },
        { &gateButton, { 70, 68 } }, { &gateKnob, { 70, 115 } }, { &gateLabel, { 70, 144 } }, { &tunerButton, { 146, 48 } },
        { &tunerMeter, { 132, 117 } }, { &tunerMarks, { 156, 117 } },
        { &inputMeterLeft, { 16, 112 } }, { &inputMeterRight, { 25, 112 } }, { &outputMeterLeft, { 922, 112 } }, { &outputMeterRight, { 930, 112 } },
    };


    for (size_t i = 0; i < 3; ++i)
    {
        table.push_back ({ &ampAImages[i], { 442, 59 } });
        table.push_back ({ &ampBImages[i], { 442, 129 } });
    }

    table.push_back ({ &cabinetAImage, { 626, 59 } });
    table.push_back ({ &cabinetBImage, { 626, 129 } });

    for (auto& note : noteImages)
        table.push_back ({ &note, { 156, 117 } });

    return table;
}

std::vector<juce::ImageComponent*> FooterMixerComponent::pictures()
{
    std::vector<juce::ImageComponent*> all { &cabinetAImage, &cabinetBImage };

    for (size_t i = 0; i < 3; ++i)
    {
        all.push_back (&ampAImages[i]);
        all.push_back (&ampBImages[i]);
    }

    for (auto& note : noteImages)
        all.push_back (&note);

    return all;
}

void FooterMixerComponent::resized()
{
    const auto& halfScale = Vantor::PluginResourceLoader::getHalfScaleTransform();

    for (auto* child : getChildren())
    {
        const bool fullSize = child == &tunerMarks || dynamic_cast<juce::Label*> (child) != nullptr
                           || child == &pedalsPageButton || child == &ampAPageButton || child == &ampBPageButton
                           || child == &cabinetAPageButton || child == &cabinetBPageButton;
        child->setTransform (fullSize ? juce::AffineTransform() : halfScale);
    }

    pedalsPageButton.setSize (118, 70);
    for (auto* page : { &ampAPageButton, &ampBPageButton })
        page->setSize (172, 64);
    for (auto* page : { &cabinetAPageButton, &cabinetBPageButton })
        page->setSize (60, 61);

    for (auto* picture : pictures())
        picture->setSize (picture->getImage().getWidth(), picture->getImage().getHeight());

    cabinetALabel.setSize (cabinetAImage.getImage().getWidth() / 2, 18);
    cabinetBLabel.setSize (cabinetBImage.getImage().getWidth() / 2, 18);
    mixFader.setSize (80, 296);
    mixLabel.setSize (72, 16);

    for (const auto& placement : layoutTable())
        placement.control->setCentrePosition (placement.centre);

    versionLabel.setBounds (getWidth() - 124, getHeight() - 20, 72, 16);
    versionLabel.setText ("v" + productVersion() + " " + processorArchitecture(), juce::dontSendNotification);
    versionLabel.setFont (juce::Font ("Arial", 12.0f, juce::Font::plain));
    versionLabel.setJustificationType (juce::Justification::right);
}

//==================================================================================================
juce::AudioProcessorParameter& FooterMixerComponent::hostParameter (int index) const
{
    return *processor.getParameters()[index];
}

float FooterMixerComponent::parameterValue (int index) const
{
    return hostParameter (index).getValue();
}

void FooterMixerComponent::writeWithGesture (int index, float value)
{
    auto& parameter = hostParameter (index);
    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost (value);
    parameter.endChangeGesture();
}

std::optional<int> FooterMixerComponent::readEditorViewMode()
{
    if (pageSwitcher != nullptr)
        return pageSwitcher->getViewMode();

    return std::nullopt;
}

void FooterMixerComponent::showEditorPage (int mode)
{
    if (pageSwitcher != nullptr)
        pageSwitcher->setViewMode (mode);
}

Vantor::Variant FooterMixerComponent::readMetadata (const char* key)
{
    return processor.getMetadata (Vantor::String (key));
}

void FooterMixerComponent::writeMetadata (const char* key, const Vantor::Variant& value)
{
    processor.setMetadata (Vantor::String (key), value);
}

int FooterMixerComponent::builtInCabinetCount()
{
    return static_cast<int> (Vantor::CabSimulator::CabinetHandler::getInstance().getBuiltInIRs().size());
}

float FooterMixerComponent::storedProgramParameter (int index)
{
    // The host may restore another program on its own thread meanwhile.
    const std::scoped_lock lock (processor.getProgramLock());
    processor.takeUpPendingParameterChanges();
    return processor.getCurrentProgramObject().getParameterValue (index);
}

bool FooterMixerComponent::metadataFlag (const char* key)
{
    const auto value = readMetadata (key);
    return value.isBool() && value.getBool();
}

//==================================================================================================
void FooterMixerComponent::buttonClicked (juce::Button* button)
{
    const auto switchValue = [button] { return button->getToggleState() ? 1.0f : 0.0f; };

    const std::pair<juce::Button*, int> pages[] = {
        { &pedalsPageButton, 0 }, { &ampAPageButton, 1 }, { &cabinetAPageButton, 2 },
        { &ampBPageButton, 3 }, { &cabinetBPageButton, 4 }, { &effectsPageButton, 5 } };

    for (const auto& [page, mode] : pages)
        if (button == page)
            return showEditorPage (mode);

    const std::pair<juce::Button*, int> switches[] = {
        { &stompsPowerButton, stompsStatusParameter }, { &effectsOnOffButton, effectsStatusParameter },
        { &gateButton, gateStatusParameter }, { &tunerButton, tunerStatusParameter },
        { &ampAPowerButton, chainA.ampStatus }, { &ampBPowerButton, chainB.ampStatus },
        { &cabinetAPowerButton, chainA.cabinetStatus }, { &cabinetBPowerButton, chainB.cabinetStatus } };

    for (const auto& [toggle, index] : switches)
        if (button == toggle)
            return writeWithGesture (index, switchValue());

    if (button == &ampANextButton || button == &ampAPreviousButton)
        stepAmplifier (chainA, button == &ampANextButton);
    else if (button == &ampBNextButton || button == &ampBPreviousButton)
        stepAmplifier (chainB, button == &ampBNextButton);
    else if (button == &cabinetANextButton || button == &cabinetAPreviousButton)
        stepCabinet (chainA, button == &cabinetANextButton);
    else if (button == &cabinetBNextButton || button == &cabinetBPreviousButton)
        stepCabinet (chainB, button == &cabinetBNextButton);
    else if (button == &lockAButton || button == &lockBButton)
        setLock (button == &lockAButton ? chainA : chainB, button->getToggleState());
    else if (button == &soloAButton || button == &soloBButton)
        setSolo (button == &soloAButton ? chainA : chainB, button->getToggleState());
}

void FooterMixerComponent::stepAmplifier (const ChainBinding& chain, bool next)
{
    const float value = MixerFooterReadouts::amplifierStep (parameterValue (chain.ampModel), next);
    writeWithGesture (chain.ampModel, value);

    if (metadataFlag (chain.lockKey))
        writeMetadata (chain.cabinetKey, Vantor::Variant (QVLZantheraKVAudioProcessor::cabinetFollowingAmplifier (value).getName()));
}

void FooterMixerComponent::stepCabinet (const ChainBinding& chain, bool next)
{
    writeMetadata (chain.lockKey, Vantor::Variant (false));

    const bool wasImpulseResponse = parameterValue (chain.cabinetModel) >= 0.5f;
    const auto current = readMetadata (chain.cabinetKey);
    const juce::String name = current.isString() ? toJuce (current.getString()) : juce::String();
    const auto step = MixerFooterReadouts::cabinetStep (wasImpulseResponse, name,
                                                        builtInCabinetCount(), next);

    if (step.name.isNotEmpty())
        writeMetadata (chain.cabinetKey, Vantor::Variant (Vantor::String (step.name.toRawUTF8())));

    // Leaving the impulse response or reaching it writes the cabinet model; a step between two
    // built-in cabinets changes only the name.
    if (wasImpulseResponse || step.impulseResponse)
        hostParameter (chain.cabinetModel).setValueNotifyingHost (step.impulseResponse ? 1.0f : 0.0f);
}

void FooterMixerComponent::setLock (const ChainBinding& chain, bool locked)
{
    writeMetadata (chain.lockKey, Vantor::Variant (locked));

    if (locked)
        writeMetadata (chain.cabinetKey,
                       Vantor::Variant (QVLZantheraKVAudioProcessor::cabinetFollowingAmplifier (storedProgramParameter (chain.ampModel)).getName()));
}

void FooterMixerComponent::setSolo (const ChainBinding& chain, bool on)
{
    hostParameter (chain.solo).setValueNotifyingHost (on ? 1.0f : 0.0f);
    hostParameter (chain.otherSolo).setValueNotifyingHost (0.0f);
}

//==================================================================================================
FooterMixerComponent::SliderBinding FooterMixerComponent::bindingOf (juce::Slider* slider)
{
    if (slider == &inputKnob)        return { inputLevelParameter, &inputLabel };
    if (slider == &outputKnob)       return { outputLevelParameter, &outputLabel };
    if (slider == &gateKnob)         return { gateThresholdParameter, &gateLabel };
    if (slider == &chainALevelKnob)  return { chainA.level, &chainALevelLabel };
    if (slider == &chainBLevelKnob)  return { chainB.level, &chainBLevelLabel };
    if (slider == &mixFader)         return { mixerLevelParameter, &mixLabel };
    return {};
}

juce::String FooterMixerComponent::readoutFor (juce::Slider* slider, double normalised) const
{
    if (slider == &inputKnob || slider == &outputKnob)
        return MixerFooterReadouts::ioLevelText (10.0 * normalised);

    if (slider == &gateKnob)
    {
        const auto range = processor.getNoiseGate (0).getParameterRange (Vantor::NoiseGate::thresholdParameter);
        const float mapped = Vantor::mapCurveInverse (static_cast<float> (normalised), range.curveType,
                                                      range.curveParameter1, range.curveParameter2);
        return MixerFooterReadouts::decibelText (range.minimum + (range.maximum - range.minimum) * mapped);
    }

    if (slider == &mixFader)
        return MixerFooterReadouts::mixText (normalised);

    return MixerFooterReadouts::chainLevelText (static_cast<float> (normalised));
}

void FooterMixerComponent::sliderValueChanged (juce::Slider* slider)
{
    const auto binding = bindingOf (slider);

    if (binding.parameter < 0)
        return;

    const double normalised = juce::jlimit (0.0, 1.0, (slider->getValue() - slider->getMinimum()) / (slider->getMaximum() - slider->getMinimum()));
    hostParameter (binding.parameter).setValueNotifyingHost (static_cast<float> (normalised));
    binding.label->setText (readoutFor (slider, normalised), juce::dontSendNotification);
}

void FooterMixerComponent::sliderDragStarted (juce::Slider* slider)
{
    const auto binding = bindingOf (slider);

    if (binding.parameter < 0)
        return;

    hostParameter (binding.parameter).beginChangeGesture();

    // The level and mix read-outs start from the parameter, the others from the knob.
    const bool fromParameter = slider == &chainALevelKnob || slider == &chainBLevelKnob || slider == &mixFader;
    const double normalised = fromParameter ? static_cast<double> (parameterValue (binding.parameter))
                                            : juce::jlimit (0.0, 1.0, slider->getValue() / 10.0);
    binding.label->setText (readoutFor (slider, normalised), juce::dontSendNotification);
    binding.label->setVisible (true);
}

void FooterMixerComponent::sliderDragEnded (juce::Slider* slider)
{
    const auto binding = bindingOf (slider);

    if (binding.parameter < 0)
        return;

    hostParameter (binding.parameter).endChangeGesture();
    binding.label->setVisible (false);
}

//==================================================================================================
void FooterMixerComponent::refreshFromProcessor()
{
    if (const auto mode = readEditorViewMode())
        showEditorPage (*mode);

    lockAButton.setToggleState (metadataFlag (chainA.lockKey), juce::dontSendNotification);
    lockBButton.setToggleState (metadataFlag (chainB.lockKey), juce::dontSendNotification);

    const auto isOn = [this] (int index) { return parameterValue (index) >= 0.5f; };
    gateButton.setToggleState (isOn (gateStatusParameter), juce::dontSendNotification);
    tunerButton.setToggleState (isOn (tunerStatusParameter), juce::dontSendNotification);

    const std::pair<juce::Slider*, int> knobs[] = {
        { &inputKnob, inputLevelParameter }, { &outputKnob, outputLevelParameter }, { &gateKnob, gateThresholdParameter },
        { &chainALevelKnob, chainA.level }, { &chainBLevelKnob, chainB.level }, { &mixFader, mixerLevelParameter } };
    double values[6];

    for (size_t i = 0; i < 6; ++i)
        values[i] = knobs[i].first->getMinimum() + (knobs[i].first->getMaximum() - knobs[i].first->getMinimum()) * parameterValue (knobs[i].second);

    for (size_t i = 0; i < 6; ++i)
        knobs[i].first->setValue (values[i], juce::dontSendNotification);

    inputMeterLeft.setValue (MixerFooterReadouts::meterValue (processor.getMeterLevel (0), true), juce::dontSendNotification);
    inputMeterRight.setValue (MixerFooterReadouts::meterValue (processor.getMeterLevel (1), true), juce::dontSendNotification);
    outputMeterLeft.setValue (MixerFooterReadouts::meterValue (processor.getMeterLevel (2), false), juce::dontSendNotification);
    outputMeterRight.setValue (MixerFooterReadouts::meterValue (processor.getMeterLevel (3), false), juce::dontSendNotification);

    if (isOn (tunerStatusParameter))
    {
        Vantor::GuitarTuner::Reading reading {};
        processor.getTuner().getReading (&reading);
        const double deviation = MixerFooterReadouts::tunerDeviation (reading.deviation);
        tunerMeter.setValue (10.0 * deviation, juce::dontSendNotification);

        for (size_t k = 0; k < noteImages.size(); ++k)
            noteImages[k].setVisible (static_cast<int> (k) == reading.noteInOctave);

        const bool marks = MixerFooterReadouts::tunerMarksShown (deviation);
        tunerMarks.setVisible (marks);

        if (marks)
            tunerMarks.setValue (MixerFooterReadouts::tunerMarksValue (deviation), juce::dontSendNotification);
    }
    else if (tunerMeter.getValue() != 0.0)
    {
        tunerMeter.setValue (0.0, juce::dontSendNotification);

        for (size_t k = 0; k < noteImages.size(); ++k)
            noteImages[k].setVisible (k == 0);

        tunerMarks.setVisible (false);
    }

    const int ampA = MixerFooterReadouts::amplifierIndexOf (parameterValue (chainA.ampModel));
    const int ampB = MixerFooterReadouts::amplifierIndexOf (parameterValue (chainB.ampModel));

    for (size_t i = 0; i < 3; ++i)
    {
        ampAImages[i].setVisible (static_cast<int> (i) == ampA);
        ampBImages[i].setVisible (static_cast<int> (i) == ampB);
    }

    const auto cabinetText = [this] (const ChainBinding& chain)
    {
        if (parameterValue (chain.cabinetModel) >= 0.5f)
            return juce::String ("IR");

        const auto name = readMetadata (chain.cabinetKey);
        return name.isString() ? toJuce (name.getString()) : juce::String();
    };
    cabinetALabel.setText (cabinetText (chainA), juce::dontSendNotification);
    cabinetBLabel.setText (cabinetText (chainB), juce::dontSendNotification);

    const std::pair<juce::Button*, int> toggles[] = {
        { &stompsPowerButton, stompsStatusParameter }, { &ampAPowerButton, chainA.ampStatus }, { &ampBPowerButton, chainB.ampStatus },
        { &cabinetAPowerButton, chainA.cabinetStatus }, { &cabinetBPowerButton, chainB.cabinetStatus },
        { &effectsOnOffButton, effectsStatusParameter }, { &soloAButton, chainA.solo }, { &soloBButton, chainB.solo } };

    for (const auto& [toggle, index] : toggles)
        toggle->setToggleState (isOn (index), juce::dontSendNotification);
}
