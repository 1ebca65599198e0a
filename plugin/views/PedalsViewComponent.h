#pragma once

#include "plugin/controls/FilmStripKnob.h"
#include "plugin/controls/FilmStripToggleButton.h"
#include "plugin/controls/HostParameterAttachment.h"
#include "plugin/controls/ValueLabel.h"
#include "plugin/views/PedalsViewLayout.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <optional>

class QVLZantheraKVAudioProcessor;

/** The page of the two pre-amplifier pedals: the overdrive (drive, tone, level, footswitch, lamp),
    the distortion (six knobs, status and focus footswitches, shape switch) and the pedal routing
    footswitch with its two lamps, over "PedalsView.png". 949 x 338; the editor places it and
    calls refreshFromProcessor on its 30 Hz tick while it is shown.

    The page holds no value of its own: knobs and switches write their host parameters inside a
    change gesture (one gesture, one undo step), and the refresh sets every control back from the
    host parameters without notification, so polling never writes to the host. The control
    tables below are the page's layout and bindings; the tests read them too. */
class PedalsViewComponent : public juce::Component,
                            public juce::Slider::Listener,
                            public juce::Button::Listener
{
public:
    static constexpr int width = 949;
    static constexpr int height = 338;

    /** Frames of every knob strip of the page. */
    static constexpr int knobFrames = 128;

    using KnobSpec = Vantor::PedalsViewLayout::KnobSpec;
    using ButtonSpec = Vantor::PedalsViewLayout::ButtonSpec;

    /** The page's layout and bindings (PedalsViewLayout.h). */
    static constexpr auto knobTable = Vantor::PedalsViewLayout::knobTable;
    static constexpr auto buttonTable = Vantor::PedalsViewLayout::buttonTable;

    enum ButtonIndex
    {
        overdriveFootswitch, distortionFootswitch, focusFootswitch, shapeSwitch, routingFootswitch,
        overdriveLamp, distortionLamp, focusLamp, upperRoutingLamp, lowerRoutingLamp
    };

    /** The read-out shown above a knob while it is dragged (48 x 16). */
    using ValueLabel = Vantor::ValueLabel;

    PedalsViewComponent (QVLZantheraKVAudioProcessor& processor, const juce::String& componentName);
    ~PedalsViewComponent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    void sliderValueChanged (juce::Slider* slider) override;
    void sliderDragStarted (juce::Slider* slider) override;
    void sliderDragEnded (juce::Slider* slider) override;
    void buttonClicked (juce::Button* button) override;

    /** Sets every control from the host parameters, without notification. */
    void refreshFromProcessor();

    /** The knob value's read-out: one decimal, "0.0" to "10.0". */
    static juce::String knobText (double knobValue);

    // The controls, by table row, for the editor's tests.
    Vantor::FilmStripKnob& getKnob (int row) noexcept                   { return knobs[static_cast<size_t> (row)]; }
    Vantor::FilmStripToggleButton& getButton (int row) noexcept         { return buttons[static_cast<size_t> (row)]; }
    ValueLabel& getValueLabel (int row) noexcept                        { return valueLabels[static_cast<size_t> (row)]; }

private:
    juce::AudioProcessorParameter& hostParameter (int index) const;

    QVLZantheraKVAudioProcessor* processor;
    std::array<Vantor::FilmStripKnob, knobTable.size()> knobs;
    std::array<Vantor::FilmStripToggleButton, buttonTable.size()> buttons;
    std::array<ValueLabel, knobTable.size()> valueLabels;
    Vantor::KnobAttachments knobAttachments;
    Vantor::SwitchAttachments switchAttachments;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PedalsViewComponent)
};
