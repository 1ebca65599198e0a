#pragma once

#include "plugin/controls/FilmStripKnob.h"
#include "plugin/controls/FilmStripToggleButton.h"
#include "plugin/controls/HostParameterAttachment.h"
#include "plugin/controls/ValueLabel.h"
#include "plugin/processor/HostParameterTable.h"

#include "dsp/effects/GuitarTuner.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <initializer_list>
#include <vector>

class QVLZantheraKVAudioProcessor;

/** The controls both footers carry, built, attached, laid out and refreshed here once: the input
    and output level knobs with their read-outs and the four level meters, the noise gate switch
    and threshold knob with its read-out, the tuner switch and display (needle, note names, in-tune
    marks) and the version text. Each footer derives from it, places these controls where its
    artwork has them (Layout) and adds its own knobs and switches to the same attachment lists, so
    one refresh sets them all. Message thread only. */
class FooterCommonControls
{
public:
    /** Host parameters of the common controls. */
    enum CommonHostParameter : int
    {
        inputLevelParameter = Vantor::hostParameterIndex ("Input Level"),
        tunerStatusParameter = Vantor::hostParameterIndex ("Tuner Status"),
        gateStatusParameter = Vantor::hostParameterIndex ("Noise Gate Status"),
        gateThresholdParameter = Vantor::hostParameterIndex ("Noise Gate Threshold"),
        outputLevelParameter = Vantor::hostParameterIndex ("Output Level")
    };

    /** Where a control's drawing is centred, in footer pixels. */
    struct Placement
    {
        juce::Component* control;
        juce::Point<int> centre;
    };

    /** What differs between the footers: centres of the gate and tuner controls, the scale of the
        in-tune marks and the width of the version text. */
    struct Layout
    {
        juce::Point<int> gateButton, gateKnob, gateLabel, tunerButton, tunerMeter, tunerDisplay;
        float tunerMarksScale;
        int versionLabelWidth;
    };

    virtual ~FooterCommonControls();

    Vantor::FilmStripToggleButton gateButton;
    Vantor::FilmStripToggleButton tunerButton;
    Vantor::FilmStripKnob inputKnob, outputKnob, gateKnob;
    Vantor::FilmStripKnob inputMeterLeft, outputMeterLeft, inputMeterRight, outputMeterRight;
    Vantor::FilmStripKnob tunerMeter;
    Vantor::FilmStripKnob tunerMarks;
    std::array<juce::ImageComponent, 12> noteImages;
    Vantor::ValueLabel inputLabel, outputLabel, gateLabel;
    juce::Label versionLabel;

protected:
    FooterCommonControls (QVLZantheraKVAudioProcessor& processor, const char* tunerButtonImage);

    /** Adds the controls to the footer, in drawing order: the note names (hidden), then
        visibleFirst, then the switches, knobs, meters, needle and version text; hidden on top, the
        three read-outs, then hiddenLabels, then the in-tune marks. */
    void addCommonControls (juce::Component& footer, std::initializer_list<juce::Component*> visibleFirst,
                            std::initializer_list<juce::Component*> hiddenLabels);

    /** The footer listens to the knobs and switches and hands their calls to the attachments. */
    void listenToCommonControls (juce::Slider::Listener& sliderListener, juce::Button::Listener& buttonListener);
    void stopListeningToCommonControls (juce::Slider::Listener& sliderListener, juce::Button::Listener& buttonListener);

    /** Every common control placed (the version text is placed by its corner, not listed). */
    std::vector<Placement> commonPlacements (const Layout& layout);

    /** Transforms, sizes and places the common controls in a footer of that size. */
    void layOutCommonControls (const Layout& layout, juce::Rectangle<int> footerBounds);

    /** Every attached knob and switch from its host parameter, the meters and the tuner display,
        all without notification. */
    void refreshCommonControls();

    /** The host parameter at that index (hostParameterIndex gives it from the name). */
    juce::AudioProcessorParameter& hostParameter (int index) const;

    // What the audio thread leaves for the editor: a meter level (0 input left, 1 input right,
    // 2 output left, 3 output right) and the tuner's latest reading.
    virtual float readMeterLevel (int index) const;
    virtual Vantor::GuitarTuner::Reading readTuner() const;

    Vantor::KnobAttachments knobAttachments;
    Vantor::SwitchAttachments switchAttachments;

private:
    void refreshTuner();

    QVLZantheraKVAudioProcessor& owner;
};
