#include "plugin/views/FooterComponent.h"

#include "plugin/controls/PluginResourceLoader.h"
#include "plugin/processor/QVLZantheraKVAudioProcessor.h"
#include "plugin/views/FooterLayout.h"
#include "plugin/views/FooterReadouts.h"

#include <cmath>

using Vantor::FilmStripKnob;
using Vantor::FilmStripToggleButton;
using Vantor::PluginResourceLoader;
namespace Readouts = Vantor::FooterReadouts;

namespace
{
    constexpr int inOutFrames = 129;
    constexpr int meterFrames = 12;
    constexpr int needleFrames = 69;
    constexpr int marksFrames = 10;
    constexpr float marksScale = 0.75f;

    const char* const noteImageNames[12] { "NoteA.png", "NoteAs.png", "NoteB.png", "NoteC.png", "NoteCs.png", "NoteD.png",
                                           "NoteDs.png", "NoteE.png", "NoteF.png", "NoteFs.png", "NoteG.png", "NoteGs.png" };
    const char* const ampImageNames[3] { "ButtonAmp1.png", "ButtonAmp2.png", "ButtonAmp3.png" };
    const char* const moduleImageNames[4] { "ButtonStompModule.png", "ButtonAmpModule.png", "ButtonCabModule.png", "ButtonFxModule.png" };
    const char* const onOffImageNames[4] { "ButtonOnOffLarge.png", "ButtonOnOffLarge.png", "ButtonOnOffSmall.png", "ButtonOnOffLarge.png" };
    const char* const moduleTooltips[4] { "Stomp boxes", "Amplifiers", "Cabinets", "Effects" };

    using namespace Vantor::FooterLayout;

    constexpr const char* lockKey = QVLZantheraKVAudioProcessor::ampCabinetALockedKey;
    constexpr const char* cabinetKey = QVLZantheraKVAudioProcessor::internalCabinetAKey;

    juce::Image image (const char* name) { return PluginResourceLoader::getImage (name); }

    juce::String architectureName()
    {
       #if defined (__x86_64__) || defined (_M_X64)
        return "x86_64";
       #elif defined (__aarch64__) || defined (_M_ARM64)
        return "arm64";
       #elif defined (__i386__) || defined (_M_IX86)
        return "x86";
       #else
        return "unknown";
       #endif
    }

    juce::String versionName()
    {
       #ifdef JucePlugin_VersionString
        return JucePlugin_VersionString;
       #else
        return "1.5.0";
       #endif
    }

    // The processor's meter and metadata calls, each taken in the form the class offers.
    template <typename Processor>
    float meterLevel (const Processor& processor, int index)
    {
        if constexpr (requires { processor.getMeterLevel (index); })
            return static_cast<float> (processor.getMeterLevel (index));
        else
            return processor.getMeter (index).getLevel();
    }

    template <typename Processor>
    void setProgramMetadata (Processor& processor, const Vantor::String& key, const Vantor::Variant& value)
    {
        // A processor without metadata writes leaves the lock to the next refresh, which shows
        // the program's own value again.
        if constexpr (requires { processor.setMetadata (key, value); })
            processor.setMetadata (key, value);
    }
}

FooterComponent::ValueLabel::~ValueLabel() = default;

FooterComponent::FooterComponent (QVLZantheraKVAudioProcessor& owner, const juce::String& componentName)
    : juce::Component (componentName),
      processor (&owner),
      lockButton (image ("ButtonLock.png"), true, {}),
      gateButton (image ("ButtonNoiseGate.png"), true, {}),
      tunerButton (image ("ButtonTunerSmall.png"), true, {}),
      inputKnob (image ("KnobInOut.png"), inOutFrames, false, {}),
      outputKnob (image ("KnobInOut.png"), inOutFrames, false, {}),
      gateKnob (image ("KnobGate.png"), inOutFrames, false, {}),
      inputMeterLeft (image ("MeterIO.png"), meterFrames, true, {}),
      outputMeterLeft (image ("MeterIO.png"), meterFrames, true, {}),
      inputMeterRight (image ("MeterIO.png"), meterFrames, true, {}),
      outputMeterRight (image ("MeterIO.png"), meterFrames, true, {}),
      tunerMeter (image ("MeterTuner.png"), needleFrames, false, {}),
      tunerMarks (image ("TunerMarksGradient.png"), marksFrames, false, {})
{
    for (auto* name : ampImageNames)
        ampButtons.add (new FilmStripToggleButton (image (name), true, {}));
    for (auto* name : moduleImageNames)
        moduleButtons.add (new FilmStripToggleButton (image (name), true, {}));
    for (auto* name : onOffImageNames)
        onOffButtons.add (new FilmStripToggleButton (image (name), true, {}));

    for (size_t k = 0; k < noteImages.size(); ++k)
        noteImages[k].setImage (image (noteImageNames[k]));

    for (auto* buttons : { &ampButtons, &moduleButtons, &onOffButtons })
        for (auto* button : *buttons)
        {
            addAndMakeVisible (button);
            button->addListener (this);
        }

    for (auto& note : noteImages)
        addChildComponent (note);

    for (juce::Component* child : std::initializer_list<juce::Component*> {
             &lockButton, &gateButton, &tunerButton, &inputKnob, &outputKnob, &gateKnob, &inputMeterLeft,
             &outputMeterLeft, &inputMeterRight, &outputMeterRight, &tunerMeter, &versionLabel })
        addAndMakeVisible (child);

    for (juce::Component* child : std::initializer_list<juce::Component*> { &inputLabel, &outputLabel, &gateLabel, &tunerMarks })
        addChildComponent (child);

    for (auto* button : { &lockButton, &gateButton, &tunerButton })
        button->addListener (this);
    for (auto* knob : { &inputKnob, &outputKnob, &gateKnob })
        knob->addListener (this);

    for (auto* strip : { &inputMeterLeft, &outputMeterLeft, &inputMeterRight, &outputMeterRight })
    {
        strip->setEnabled (false);
        strip->setRange (0.0, 10.0, 1.0 / meterFrames);
        strip->setOpaque (true);
    }
    tunerMeter.setEnabled (false);
    tunerMeter.setRange (0.0, 10.0, 1.0 / needleFrames);
    tunerMeter.setOpaque (true);
    tunerMarks.setRange (0.0, 10.0, 1.0 / marksFrames);

    for (auto* knob : { &inputKnob, &outputKnob, &gateKnob })
        knob->setRange (0.0, 10.0, 0.0);
    inputKnob.setDoubleClickReturnValue (true, 5.0, juce::ModifierKeys::altModifier);
    outputKnob.setDoubleClickReturnValue (true, 5.0, juce::ModifierKeys::altModifier);
    gateKnob.setDoubleClickReturnValue (true, 0.0, juce::ModifierKeys::altModifier);

    for (int j = 0; j < moduleButtons.size(); ++j)
        moduleButtons[j]->setTooltip (moduleTooltips[j]);

    setSize (width, height);
}

FooterComponent::~FooterComponent()
{
    for (auto* knob : { &inputKnob, &outputKnob, &gateKnob })
        knob->removeListener (this);
}

void FooterComponent::paint (juce::Graphics& g)
{
    g.drawImage (image ("Footer.png"), getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit, false);
}

void FooterComponent::resized()
{
    const auto& half = PluginResourceLoader::getHalfScaleTransform();

    const auto place = [&half] (juce::Component& control, juce::Point<int> centre)
    {
        control.setTransform (half);
        control.setCentrePosition (centre);
    };

    for (int i = 0; i < ampButtons.size(); ++i)
        place (*ampButtons[i], ampCentres[(size_t) i]);
    for (int j = 0; j < moduleButtons.size(); ++j)
        place (*moduleButtons[j], moduleCentres[(size_t) j]);
    for (int j = 0; j < onOffButtons.size(); ++j)
        place (*onOffButtons[j], onOffCentres[(size_t) j]);

    place (lockButton, lockCentre);
    place (gateButton, gateButtonCentre);
    place (tunerButton, tunerButtonCentre);
    place (inputKnob, inputKnobCentre);
    place (outputKnob, outputKnobCentre);
    place (gateKnob, gateKnobCentre);
    place (inputMeterLeft, { 16, 112 });
    place (inputMeterRight, { 25, 112 });
    place (outputMeterLeft, { 922, 112 });
    place (outputMeterRight, { 930, 112 });
    place (tunerMeter, tunerMeterCentre);

    inputLabel.setCentrePosition (20, 16);
    outputLabel.setCentrePosition (927, 16);
    gateLabel.setCentrePosition (228, 144);

    for (auto& note : noteImages)
    {
        const auto picture = note.getImage();
        note.setTransform (half);
        note.setSize (picture.getWidth(), picture.getHeight());
        note.setCentrePosition (tunerDisplayCentre);
    }

    tunerMarks.setTransform (juce::AffineTransform::scale (marksScale));
    tunerMarks.setCentrePosition (tunerDisplayCentre);

    versionLabel.setText ("v" + versionName() + " " + architectureName(), juce::dontSendNotification);
    versionLabel.setFont (juce::Font ("Arial", 12.0f, juce::Font::plain));
    versionLabel.setJustificationType (juce::Justification::right);
    versionLabel.setBounds (getWidth() - 124, getHeight() - 20, 90, 16);
}

//==================================================================================================
juce::AudioProcessorParameter& FooterComponent::hostParameter (int index) const
{
    return *processor->getParameters()[index];
}

float FooterComponent::hostValue (int index) const
{
    return hostParameter (index).getValue();
}

void FooterComponent::writeSwitch (int index, bool on)
{
    auto& parameter = hostParameter (index);
    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost (on ? 1.0f : 0.0f);
    parameter.endChangeGesture();
}

int FooterComponent::parameterOf (const juce::Slider* knob) const noexcept
{
    if (knob == &inputKnob)
        return inputLevelParameter;
    if (knob == &outputKnob)
        return outputLevelParameter;
    if (knob == &gateKnob)
        return gateThresholdParameter;
    return -1;
}

FooterComponent::ValueLabel* FooterComponent::labelOf (const juce::Slider* knob) noexcept
{
    return knob == &inputKnob ? &inputLabel : knob == &outputKnob ? &outputLabel : knob == &gateKnob ? &gateLabel : nullptr;
}

void FooterComponent::updateLabelText (juce::Slider* knob)
{
    const double value = knob->getValue();
    juce::String text;

    if (knob == &gateKnob)
    {
        const auto range = processor->getNoiseGate (0).getParameterRange (Vantor::NoiseGate::thresholdParameter);
        text = Readouts::thresholdText (juce::jlimit (0.0, 1.0, value / 10.0), range.minimum, range.maximum);
    }
    else
    {
        text = Readouts::levelText (value);
    }

    labelOf (knob)->setText (text, juce::dontSendNotification);
}

void FooterComponent::sliderValueChanged (juce::Slider* slider)
{
    const int index = parameterOf (slider);
    if (index < 0)
        return;

    hostParameter (index).setValueNotifyingHost (static_cast<float> (juce::jlimit (0.0, 1.0, slider->getValue() / 10.0)));
    updateLabelText (slider);
}

void FooterComponent::sliderDragStarted (juce::Slider* slider)
{
    const int index = parameterOf (slider);
    if (index < 0)
        return;

    hostParameter (index).beginChangeGesture();
    updateLabelText (slider);
    labelOf (slider)->setVisible (true);
}

void FooterComponent::sliderDragEnded (juce::Slider* slider)
{
    const int index = parameterOf (slider);
    if (index < 0)
        return;

    hostParameter (index).endChangeGesture();
    labelOf (slider)->setVisible (false);
}

void FooterComponent::selectOnly (juce::OwnedArray<FilmStripToggleButton>& buttons, int selected)
{
    for (int k = 0; k < buttons.size(); ++k)
    {
        buttons[k]->setToggleState (k == selected, juce::dontSendNotification);
        buttons[k]->setEnabled (k != selected);
    }
}

void FooterComponent::buttonClicked (juce::Button* button)
{
    if (const int i = ampButtons.indexOf (static_cast<FilmStripToggleButton*> (button)); i >= 0)
    {
        auto& model = hostParameter (ampAModelParameter);
        model.beginChangeGesture();
        model.setValueNotifyingHost (Readouts::amplifierChoiceValue (i));
        model.endChangeGesture();

        // The host parameter holds the value just written; the program takes it up only at the
        // next tick, so the cabinet is chosen from the parameter.
        const auto locked = readMetadata (lockKey);
        if (locked.isBool() && locked.getBool())
            writeMetadata (cabinetKey, Vantor::Variant (QVLZantheraKVAudioProcessor::cabinetFollowingAmplifier (model.getValue()).getName()));

        selectOnly (ampButtons, i);
        return;
    }

    if (const int j = moduleButtons.indexOf (static_cast<FilmStripToggleButton*> (button)); j >= 0)
    {
        // The effects page's button is left to the next refresh, which reads the page shown.
        if (moduleViewModes[(size_t) j] != effectsMode)
            selectOnly (moduleButtons, j);

        requestViewMode (moduleViewModes[(size_t) j]);
        return;
    }

    if (const int j = onOffButtons.indexOf (static_cast<FilmStripToggleButton*> (button)); j >= 0)
    {
        writeSwitch (onOffParameters[(size_t) j], button->getToggleState());
        return;
    }

    if (button == &lockButton)
    {
        const bool on = lockButton.getToggleState();
        writeMetadata (lockKey, Vantor::Variant (on));
        if (on)
            writeMetadata (cabinetKey, Vantor::Variant (QVLZantheraKVAudioProcessor::cabinetFollowingAmplifier (hostValue (ampAModelParameter)).getName()));
    }
    else if (button == &gateButton)
    {
        writeSwitch (gateStatusParameter, gateButton.getToggleState());
    }
    else if (button == &tunerButton)
    {
        writeSwitch (tunerStatusParameter, tunerButton.getToggleState());
    }
}

//==================================================================================================
void FooterComponent::refreshFromProcessor()
{
    selectOnly (ampButtons, Readouts::amplifierChoiceOf (hostValue (ampAModelParameter)));

    // Pages 3 and 4 (chain B, mixer view only) have no module button: the buttons keep their state.
    const int mode = currentViewMode();
    for (int j = 0; j < moduleButtons.size(); ++j)
        if (moduleViewModes[(size_t) j] == mode)
            selectOnly (moduleButtons, j);

    for (int j = 0; j < onOffButtons.size(); ++j)
        onOffButtons[j]->setToggleState (Readouts::isOn (hostValue (onOffParameters[(size_t) j])), juce::dontSendNotification);

    const auto locked = readMetadata (lockKey);
    lockButton.setToggleState (locked.isBool() && locked.getBool(), juce::dontSendNotification);
    gateButton.setToggleState (Readouts::isOn (hostValue (gateStatusParameter)), juce::dontSendNotification);
    tunerButton.setToggleState (Readouts::isOn (hostValue (tunerStatusParameter)), juce::dontSendNotification);

    inputKnob.setValue (10.0 * hostValue (inputLevelParameter), juce::dontSendNotification);
    outputKnob.setValue (10.0 * hostValue (outputLevelParameter), juce::dontSendNotification);
    gateKnob.setValue (10.0 * hostValue (gateThresholdParameter), juce::dontSendNotification);

    const std::array<FilmStripKnob*, 4> meters { &inputMeterLeft, &inputMeterRight, &outputMeterLeft, &outputMeterRight };
    for (int k = 0; k < 4; ++k)
        meters[(size_t) k]->setValue (Readouts::meterValue (readMeterLevel (k), k < 2), juce::dontSendNotification);

    refreshTuner();
}

void FooterComponent::refreshTuner()
{
    if (Readouts::isOn (hostValue (tunerStatusParameter)))
    {
        const auto reading = readTuner();

        tunerMeter.setValue (Readouts::tunerNeedleValue (reading.deviation), juce::dontSendNotification);

        const int note = Readouts::noteImageIndex (reading.noteInOctave);
        for (int k = 0; k < (int) noteImages.size(); ++k)
            noteImages[(size_t) k].setVisible (k == note);

        const bool inTune = Readouts::tunerMarksShown (reading.deviation);
        tunerMarks.setVisible (inTune);
        if (inTune)
            tunerMarks.setValue (Readouts::tunerMarksValue (reading.deviation), juce::dontSendNotification);
        return;
    }

    // Switched off: the display of a tuner that hears nothing, set once.
    if (tunerMeter.getValue() != 0.0)
    {
        tunerMeter.setValue (0.0, juce::dontSendNotification);
        for (int k = 0; k < (int) noteImages.size(); ++k)
            noteImages[(size_t) k].setVisible (k == 0);
        tunerMarks.setVisible (false);
    }
}

//==================================================================================================
int FooterComponent::currentViewMode() const
{
    return pageSwitcher != nullptr ? pageSwitcher->getViewMode() : -1;
}

void FooterComponent::requestViewMode (int mode)
{
    if (pageSwitcher != nullptr)
        pageSwitcher->setViewMode (mode);
}

Vantor::Variant FooterComponent::readMetadata (const char* key) const
{
    return processor->getMetadata (Vantor::String (key));
}

void FooterComponent::writeMetadata (const char* key, const Vantor::Variant& value)
{
    setProgramMetadata (*processor, Vantor::String (key), value);
}

float FooterComponent::readMeterLevel (int index) const
{
    return meterLevel (*processor, index);
}

Vantor::GuitarTuner::Reading FooterComponent::readTuner() const
{
    Vantor::GuitarTuner::Reading reading {};
    processor->getTuner().getReading (&reading);
    return reading;
}
