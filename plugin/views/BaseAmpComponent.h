#pragma once

#include "framework/model/ParameterBinder.h"
#include "plugin/controls/FilmStripKnob.h"
#include "plugin/controls/FilmStripToggleButton.h"
#include "plugin/controls/HostParameterAttachment.h"
#include "plugin/controls/ValueLabel.h"
#include "plugin/views/AmpPanelControls.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <span>
#include <vector>

class QVLZantheraKVAudioProcessor;

/** The 949 x 338 face of one amplifier model: a skin with film-strip knobs, a power switch and
    its LED. The panel keeps no value of its own: its controls write host parameters inside change
    gestures, and refreshFromProcessor sets every control back from the host parameters without
    notification, so polling never writes to the host or the undo history.

    Which host parameter a control drives comes from the binder the view hands in (control index
    -> host index), so one panel class serves both chains. The layout comes from the panel's
    control table (AmpPanelControls). */
class BaseAmpComponent : public juce::Component,
                         public juce::Slider::Listener,
                         public juce::Button::Listener
{
public:
    static constexpr int width = 949;
    static constexpr int height = 338;

    /** The read-out shown while a knob is dragged: 48 x 16, "Arial" 12, black with a grey rim. */
    using ValueLabel = Vantor::ValueLabel;

    /** The images of a panel. */
    struct Artwork
    {
        const char* skin;
        const char* knobStrip;
        const char* powerSwitch;
        bool powerSwitchInverted;
        const char* led;
        bool ledInverted;
    };

    /** binder is copied. */
    BaseAmpComponent (QVLZantheraKVAudioProcessor& processor, const Vantor::ParameterBinder& binder,
                      const juce::String& componentName);
    ~BaseAmpComponent() override;

    /** Sets every control from the host parameters, without notification. */
    virtual void refreshFromProcessor() = 0;

    void sliderValueChanged (juce::Slider* slider) override = 0;
    void buttonClicked (juce::Button* button) override = 0;

    /** The control placed for that row of the table, for the editor's and the tests' look-ups. */
    juce::Component* getControlFor (const Vantor::AmpPanelControls::Control& row) const noexcept;

    /** The value label of that knob; nullptr for any other component. */
    ValueLabel* getValueLabelOf (const juce::Component& knob) const noexcept;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void sliderDragStarted (juce::Slider* slider) override;
    void sliderDragEnded (juce::Slider* slider) override;

protected:
    /** Builds the knobs, the power switch and the LED of the table's rows, adds them visible in
        row order and their labels hidden after them. Rows of other kinds are left to the panel,
        which hands their components to place() and then sets the panel's size, which lays
        everything out. */
    void buildCommonControls (std::span<const Vantor::AmpPanelControls::Control> table, const Artwork& artwork);

    /** Records a panel-made control for layout and dimming. */
    void place (const Vantor::AmpPanelControls::Control& row, juce::Component& control);

    juce::AudioProcessorParameter& hostParameter (int hostIndex) const;
    juce::AudioProcessorParameter& parameterOfControl (int controlIndex) const;

    /** begin, value, end on the control's host parameter. */
    void writeInOneGesture (int controlIndex, float value);

    /** An attached slider's share: its host value to its parameter and the read-out. False when
        the slider has no attachment on this panel. */
    bool handleKnobValueChanged (juce::Slider* slider);

    /** Attaches a panel-made slider to its control's host parameter, without a read-out. */
    Vantor::KnobAttachment& attachSlider (juce::Slider& slider, int controlIndex);

    /** The power switch's share of buttonClicked. False when the button is not the switch. */
    bool handlePowerClicked (juce::Button* button);

    /** Knobs, power switch and LED from the host parameters, then the dimming. */
    void refreshCommonControls();

    /** Alpha 0.4 on the dimmed rows when the pedals sit behind the amplifiers and are on. */
    void applyDimming();

    Vantor::ParameterBinder binder;
    QVLZantheraKVAudioProcessor* processor;

private:
    struct Knob
    {
        const Vantor::AmpPanelControls::Control* row;
        std::unique_ptr<Vantor::FilmStripKnob> knob;
        std::unique_ptr<ValueLabel> label;
    };

    struct Placed
    {
        const Vantor::AmpPanelControls::Control* row;
        juce::Component* control;
    };

    const Knob* findKnob (const juce::Component* slider) const noexcept;

    const char* skinName = nullptr;
    std::vector<Knob> knobs;
    std::unique_ptr<Vantor::FilmStripToggleButton> powerSwitch;
    std::unique_ptr<Vantor::FilmStripToggleButton> led;
    std::vector<Placed> placed;
    Vantor::KnobAttachments knobAttachments;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BaseAmpComponent)
};
