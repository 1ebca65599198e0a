#pragma once

#include "plugin/editor/FilmStripKnob.h"
#include "plugin/editor/FilmStripToggleButton.h"
#include "plugin/views/PageValueLabel.h"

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

    struct KnobSpec
    {
        const char* image;
        int hostParameter;
        juce::Point<int> centre;
        juce::Point<int> labelCentre;
        double doubleClickValue;
    };

    /** Overdrive drive, tone, level; distortion gain, bass, low mids, high mids, treble, volume.
        Knobs run 0 to 10 and write value / 10. */
    static constexpr std::array<KnobSpec, 9> knobTable
    {{
        { "KnobOdBig.png",    37, { 161, 110 }, { 161,  64 }, 0.0 },
        { "KnobOdSmall.png",  38, { 196, 152 }, { 196, 108 }, 5.0 },
        { "KnobOdBig.png",    39, { 233, 110 }, { 233,  64 }, 5.0 },
        { "KnobMordane.png",  40, { 404, 142 }, { 404, 106 }, 5.0 },
        { "KnobMordane.png",  42, { 404,  80 }, { 404,  44 }, 5.0 },
        { "KnobMordane.png",  43, { 455,  80 }, { 455,  44 }, 5.0 },
        { "KnobMordane.png",  44, { 505,  80 }, { 505,  44 }, 5.0 },
        { "KnobMordane.png",  45, { 555,  80 }, { 555,  44 }, 5.0 },
        { "KnobMordane.png",  47, { 555, 142 }, { 555, 106 }, 5.0 },
    }};

    struct ButtonSpec
    {
        const char* image;
        bool inverted;
        int hostParameter;
        juce::Point<int> centre;
        /** Lit below 0.5 instead of from 0.5 up (the upper routing lamp). */
        bool onBelowHalf;
        /** A switch the user clicks; otherwise a lamp that only shows state. */
        bool clickable;
        /** Kept in step but never shown (the distortion pedal shows its state by its switches). */
        bool alwaysHidden;
    };

    enum ButtonIndex
    {
        overdriveFootswitch, distortionFootswitch, focusFootswitch, shapeSwitch, routingFootswitch,
        overdriveLamp, distortionLamp, focusLamp, upperRoutingLamp, lowerRoutingLamp
    };

    static constexpr std::array<ButtonSpec, 10> buttonTable
    {{
        { "ButtonFootswitch.png",        false, 29, { 196, 236 }, false, true,  false },
        { "ButtonFootswitchMordane.png", false, 31, { 561, 276 }, false, true,  false },
        { "ButtonFootswitchMordane.png", false, 41, { 397, 276 }, false, true,  false },
        { "ButtonMetalVertical.png",     false, 46, { 480, 114 }, false, true,  false },
        { "ButtonFootswitch.png",        false, 48, { 750, 276 }, false, true,  false },
        { "LedIndicatorOd.png",          true,  29, { 196,  71 }, false, false, false },
        { "LedIndicatorMordane.png",     false, 31, { 543, 240 }, false, false, true  },
        { "LedIndicatorMordane.png",     false, 41, { 397, 240 }, false, false, true  },
        { "LedIndicatorLoFi.png",        false, 48, { 794, 148 }, true,  false, false },
        { "LedIndicatorLoFi.png",        false, 48, { 794, 220 }, false, false, false },
    }};

    /** The read-out shown above a knob while it is dragged. */
    class ValueLabel : public Vantor::PageValueLabel
    {
    public:
        ~ValueLabel() override = default;
    };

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
    std::optional<size_t> rowOf (const juce::Slider* slider) const noexcept;

    QVLZantheraKVAudioProcessor* processor;
    std::array<Vantor::FilmStripKnob, knobTable.size()> knobs;
    std::array<Vantor::FilmStripToggleButton, buttonTable.size()> buttons;
    std::array<ValueLabel, knobTable.size()> valueLabels;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PedalsViewComponent)
};
