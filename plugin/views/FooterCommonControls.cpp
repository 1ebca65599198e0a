/*
 * Creates the controls that a footer shows for levels, noise gate, meters and tuner, and ties them
 * to the host parameters. They are added to a footer component passed in, which also supplies the
 * listeners and the layout. The footer adds the controls, registers its listeners, lays the
 * controls out once it has its size, and then calls the refresh repeatedly. The refresh is the
 * path by which parameter values, meter levels and tuner readings reach the display, and it sends
 * no notification for the values set here.
 */
#include "plugin/views/FooterCommonControls.h"

#include "plugin/controls/PluginResourceLoader.h"
#include "plugin/processor/QVLZantheraKVAudioProcessor.h"
#include "plugin/views/FooterReadouts.h"

namespace Readouts = Vantor::FooterReadouts;

namespace
{
    constexpr int knobFrames = 129;
    constexpr int meterFrames = 12;
    constexpr int needleFrames = 69;
    constexpr int marksFrames = 10;

    // Entry k becomes noteImages[k], which refreshTuner shows by index, so the order matters: 0 is
    // "NoteA.png" and 3 is "NoteC.png".
    const char* const noteImageNames[12] { "NoteA.png", "NoteAs.png", "NoteB.png", "NoteC.png", "NoteCs.png", "NoteD.png",
                                           "NoteDs.png", "NoteE.png", "NoteF.png", "NoteFs.png", "NoteG.png", "NoteGs.png" };

    juce::Image image (const char* name) { return Vantor::PluginResourceLoader::getImage (name); }

    // Chosen when the code is compiled, so it names the architecture of the build, not of the
    // machine: an x86_64 build run under translation still says "x86_64".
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
        // JUCE's project settings supply this macro; the number below serves builds that do not
        // define it.
        return JucePlugin_VersionString;
       #else
        return "1.5.0";
       #endif
    }
}

FooterCommonControls::FooterCommonControls (QVLZantheraKVAudioProcessor& processor, const char* tunerButtonImage)
    : gateButton (image ("ButtonNoiseGate.png"), true, {}),
      tunerButton (image (tunerButtonImage), true, {}),
      inputKnob (image ("KnobInOut.png"), knobFrames, false, {}),
      outputKnob (image ("KnobInOut.png"), knobFrames, false, {}),
      gateKnob (image ("KnobGate.png"), knobFrames, false, {}),
      inputMeterLeft (image ("MeterIO.png"), meterFrames, true, {}),
      outputMeterLeft (image ("MeterIO.png"), meterFrames, true, {}),
      inputMeterRight (image ("MeterIO.png"), meterFrames, true, {}),
      outputMeterRight (image ("MeterIO.png"), meterFrames, true, {}),
      tunerMeter (image ("MeterTuner.png"), needleFrames, false, {}),
      tunerMarks (image ("TunerMarksGradient.png"), marksFrames, false, {}),
      inputLabel (Vantor::ValueLabel::Look::footer),
      outputLabel (Vantor::ValueLabel::Look::footer),
      gateLabel (Vantor::ValueLabel::Look::footer),
      owner (processor)
{
    for (size_t k = 0; k < noteImages.size(); ++k)
        noteImages[k].setImage (image (noteImageNames[k]));

    for (auto* strip : { &inputMeterLeft, &outputMeterLeft, &inputMeterRight, &outputMeterRight })
    {
        strip->setEnabled (false);
        // The slider snaps to multiples of the interval, here 1/12: a level of 5.03 is held as
        // 5.0.
        strip->setRange (0.0, 10.0, 1.0 / meterFrames);
        // Opaque means JUCE does not paint the footer behind the strip, so its picture has to
        // cover the whole of its bounds.
        strip->setOpaque (true);
    }

    tunerMeter.setEnabled (false);
    tunerMeter.setRange (0.0, 10.0, 1.0 / needleFrames);
    tunerMeter.setOpaque (true);
    tunerMarks.setRange (0.0, 10.0, 1.0 / marksFrames);

    // Ranges before any listener: nothing reaches the host while the footer is built.
    for (auto* knob : { &inputKnob, &outputKnob, &gateKnob })
        knob->setRange (0.0, 10.0, 0.0);

    inputKnob.setDoubleClickReturnValue (true, 5.0, juce::ModifierKeys::altModifier);
    outputKnob.setDoubleClickReturnValue (true, 5.0, juce::ModifierKeys::altModifier);
    gateKnob.setDoubleClickReturnValue (true, 0.0, juce::ModifierKeys::altModifier);

    const auto levelText = [] (double knobValue) { return Readouts::levelText (knobValue); };
    knobAttachments.add (inputKnob, hostParameter (inputLevelParameter), &inputLabel, levelText);
    knobAttachments.add (outputKnob, hostParameter (outputLevelParameter), &outputLabel, levelText);
    knobAttachments.add (gateKnob, hostParameter (gateThresholdParameter), &gateLabel,
                         [&processor] (double knobValue)
                         {
                             // The range is looked up each time the text is made. Knob value 7.5
                             // becomes 0.75 before the mapping, and the clamp keeps values outside
                             // 0 to 10 at the ends. The lambda refers to the processor directly,
                             // so the processor must outlive the attachments.
                             const auto range = processor.getNoiseGate (0).getParameterRange (Vantor::NoiseGate::thresholdParameter);
                             return Readouts::thresholdText (juce::jlimit (0.0, 1.0, knobValue / 10.0), range);
                         });

    switchAttachments.add (gateButton, hostParameter (gateStatusParameter));
    switchAttachments.add (tunerButton, hostParameter (tunerStatusParameter));
}

FooterCommonControls::~FooterCommonControls() = default;

juce::AudioProcessorParameter& FooterCommonControls::hostParameter (int index) const
{
    return *owner.getParameters()[index];
}

// The order of the calls is the stacking order, back to front: note pictures, the footer's own
// controls, the common controls, the value labels, and the tuner marks on top. The footer does not
// take ownership of what is added.
void FooterCommonControls::addCommonControls (juce::Component& footer, std::initializer_list<juce::Component*> visibleFirst,
                                              std::initializer_list<juce::Component*> hiddenLabels)
{
    for (auto& note : noteImages)
        footer.addChildComponent (note);

    for (auto* child : visibleFirst)
        footer.addAndMakeVisible (child);

    for (juce::Component* child : std::initializer_list<juce::Component*> {
             &gateButton, &tunerButton, &inputKnob, &outputKnob, &gateKnob, &inputMeterLeft,
             &outputMeterLeft, &inputMeterRight, &outputMeterRight, &tunerMeter, &versionLabel })
        footer.addAndMakeVisible (child);

    for (auto* label : { &inputLabel, &outputLabel, &gateLabel })
        footer.addChildComponent (label);

    for (auto* label : hiddenLabels)
        footer.addChildComponent (label);

    footer.addChildComponent (tunerMarks);
}

void FooterCommonControls::listenToCommonControls (juce::Slider::Listener& sliderListener, juce::Button::Listener& buttonListener)
{
    for (auto* button : { &gateButton, &tunerButton })
        button->addListener (&buttonListener);
    for (auto* knob : { &inputKnob, &outputKnob, &gateKnob })
        knob->addListener (&sliderListener);
}

// Needs the same two listeners that were registered, and must cover the same five controls as
// listenToCommonControls; a control added to one belongs in the other.
void FooterCommonControls::stopListeningToCommonControls (juce::Slider::Listener& sliderListener, juce::Button::Listener& buttonListener)
{
    for (auto* button : { &gateButton, &tunerButton })
        button->removeListener (&buttonListener);
    for (auto* knob : { &inputKnob, &outputKnob, &gateKnob })
        knob->removeListener (&sliderListener);
}

// The level knobs, their labels and the meters have fixed places here, while the gate and tuner
// parts follow the layout passed in.
std::vector<FooterCommonControls::Placement> FooterCommonControls::commonPlacements (const Layout& layout)
{
    std::vector<Placement> table {
        { &inputKnob, { 20, 42 } }, { &outputKnob, { 927, 42 } }, { &inputLabel, { 20, 16 } }, { &outputLabel, { 927, 16 } },
        { &gateButton, layout.gateButton }, { &gateKnob, layout.gateKnob }, { &gateLabel, layout.gateLabel },
        { &tunerButton, layout.tunerButton }, { &tunerMeter, layout.tunerMeter }, { &tunerMarks, layout.tunerDisplay },
        { &inputMeterLeft, { 16, 112 } }, { &inputMeterRight, { 25, 112 } }, { &outputMeterLeft, { 922, 112 } }, { &outputMeterRight, { 930, 112 } },
    };

    // The notes share one centre with the tuner marks, which works because refreshTuner shows at
    // most one note at a time.
    for (auto& note : noteImages)
        table.push_back ({ &note, layout.tunerDisplay });

    return table;
}

void FooterCommonControls::layOutCommonControls (const Layout& layout, juce::Rectangle<int> footerBounds)
{
    const auto& half = Vantor::PluginResourceLoader::getHalfScaleTransform();

    // The value labels and the version label are left out and keep their full size; the tuner
    // marks get a scale of their own below.
    for (juce::Component* control : std::initializer_list<juce::Component*> {
             &gateButton, &tunerButton, &inputKnob, &outputKnob, &gateKnob, &inputMeterLeft,
             &outputMeterLeft, &inputMeterRight, &outputMeterRight, &tunerMeter })
        control->setTransform (half);

    for (auto& note : noteImages)
    {
        const auto picture = note.getImage();
        note.setTransform (half);
        // The size must be set before the centre, since centring works from the current size. A
        // picture of 80 x 60 is then drawn as 40 x 30 at half scale.
        note.setSize (picture.getWidth(), picture.getHeight());
    }

    tunerMarks.setTransform (juce::AffineTransform::scale (layout.tunerMarksScale));

    // The centre is given in footer pixels of the drawn control, so it is set after the transform.
    for (const auto& placement : commonPlacements (layout))
        placement.control->setCentrePosition (placement.centre);

    versionLabel.setText ("v" + versionName() + " " + architectureName(), juce::dontSendNotification);
    versionLabel.setFont (juce::Font ("Arial", 12.0f, juce::Font::plain));
    versionLabel.setJustificationType (juce::Justification::right);
    // Measured from the right and bottom edges: a footer of 949 x 150 puts the label's top left
    // corner at { 825, 130 }.
    versionLabel.setBounds (footerBounds.getWidth() - 124, footerBounds.getHeight() - 20, layout.versionLabelWidth, 16);
}

//==================================================================================================
void FooterCommonControls::refreshCommonControls()
{
    knobAttachments.refresh();
    switchAttachments.refresh();

    // The position in this array is also the index given to readMeterLevel, so it must follow the
    // processor's numbering. Entries 0 and 1 are the input pair, for which k < 2 passes true to
    // meterValue; 2 and 3 are the output pair.
    const std::array<Vantor::FilmStripKnob*, 4> meters { &inputMeterLeft, &inputMeterRight, &outputMeterLeft, &outputMeterRight };
    for (int k = 0; k < 4; ++k)
        meters[(size_t) k]->setValue (Readouts::meterValue (readMeterLevel (k), k < 2), juce::dontSendNotification);

    refreshTuner();
}

void FooterCommonControls::refreshTuner()
{
    if (Readouts::isOn (hostParameter (tunerStatusParameter).getValue()))
    {
        // One reading serves the needle, the note and the marks, so the three show the same
        // moment.
        const auto reading = readTuner();

        tunerMeter.setValue (Readouts::tunerNeedleValue (reading.deviation), juce::dontSendNotification);

        const int note = Readouts::noteImageIndex (reading.noteInOctave);
        // Going through all the notes hides the previous one as well; an index that matches none
        // leaves them all hidden.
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

float FooterCommonControls::readMeterLevel (int index) const
{
    return owner.getMeterLevel (index);
}

Vantor::GuitarTuner::Reading FooterCommonControls::readTuner() const
{
    // Cleared first, so a field that getReading leaves alone holds zero.
    Vantor::GuitarTuner::Reading reading {};
    owner.getTuner().getReading (&reading);
    return reading;
}
