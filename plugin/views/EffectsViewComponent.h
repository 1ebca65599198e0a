#pragma once

#include "plugin/editor/FilmStripKnob.h"
#include "plugin/editor/FilmStripToggleButton.h"
#include "plugin/views/PageValueLabel.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <optional>

class QVLZantheraKVAudioProcessor;

/** The page of the three effect pedals over "EffectsView.png": the delay (time or tempo knob,
    mix, feedback, modulation rate and depth, tempo-sync switch, tap button, time or division
    read-out, position switch, footswitch, lamp), the plate reverb (wet level, time, pre-delay,
    high-pass, low-pass, position switch, footswitch, lit name plate) and the lo-fi filter (gain,
    frequency, footswitch, lamp). 949 x 338; the editor places it and calls refreshFromProcessor
    on its 30 Hz tick while it is shown.

    Like the pedals page it holds no parameter value of its own (only the time of the last tap):
    edits go to the host parameters inside change gestures, and the refresh sets every control
    back without notification. The delay time read-out and tap tempo use the delay unit's "Delay
    Time" range, which is fixed once the processor is built; the current time is host parameter
    7 mapped through that range, never the unit's own value, which the audio thread writes. */
class EffectsViewComponent : public juce::Component,
                             public juce::Slider::Listener,
                             public juce::Button::Listener
{
public:
    static constexpr int width = 949;
    static constexpr int height = 338;
    static constexpr int knobFrames = 128;

    /** How a knob's value label prints the knob value v (0 to 10); x = v / 10. */
    enum class LabelText
    {
        none,            // the delay time and tempo knobs: their read-out is above them
        oneDecimal,      // v, "5.0"
        percent,         // int (10 v) "%"
        modulationRate,  // 0.1 + 9.9 x, one decimal, " Hz"
        preDelay,        // int (20 v) " ms"
        highPass,        // int (20 + 980 c) "Hz", c the curve x / (9 - 8 x)
        lowPass          // int (1000 + 21050 c) "Hz"
    };

    struct KnobSpec
    {
        const char* image;
        int hostParameter;
        juce::Point<int> centre;
        juce::Point<int> labelCentre;
        LabelText text;
        double doubleClickValue;
    };

    enum KnobIndex
    {
        loFiGainKnob, loFiFrequencyKnob, delayTimeKnob, delayTempoKnob, delayMixKnob, delayFeedbackKnob,
        delayModulationRateKnob, delayModulationDepthKnob, reverbWetKnob, reverbTimeKnob,
        reverbPreDelayKnob, reverbHighPassKnob, reverbLowPassKnob
    };

    static constexpr std::array<KnobSpec, 13> knobTable
    {{
        { "KnobLoFi.png",   28, { 730, 216 }, { 730, 171 }, LabelText::oneDecimal,     0.0 },
        { "KnobLoFi.png",   27, { 730, 120 }, { 730,  73 }, LabelText::oneDecimal,     5.0 },
        { "KnobDelay.png",   7, { 314,  88 }, {   0,   0 }, LabelText::none,           5.0 },
        { "KnobDelay.png",   8, { 314,  88 }, {   0,   0 }, LabelText::none,           5.0 },
        { "KnobDelay.png",  11, { 194,  88 }, { 194,  47 }, LabelText::oneDecimal,     5.0 },
        { "KnobDelay.png",  10, { 255,  88 }, { 255,  47 }, LabelText::percent,        5.0 },
        { "KnobDelay.png",  14, { 314, 139 }, { 314,  98 }, LabelText::modulationRate, 5.0 },
        { "KnobDelay.png",  15, { 194, 139 }, { 194,  98 }, LabelText::percent,        0.0 },
        { "KnobReverb.png", 18, { 452, 164 }, { 452, 123 }, LabelText::percent,        5.0 },
        { "KnobReverb.png", 20, { 510, 220 }, { 510, 177 }, LabelText::oneDecimal,     5.0 },
        { "KnobReverb.png", 19, { 571, 164 }, { 571, 123 }, LabelText::preDelay,       0.0 },
        { "KnobReverb.png", 21, { 571, 220 }, { 571, 177 }, LabelText::highPass,       0.0 },
        { "KnobReverb.png", 22, { 452, 220 }, { 452, 184 }, LabelText::lowPass,       10.0 },
    }};

    struct ButtonSpec
    {
        const char* image;
        bool inverted;
        int hostParameter;
        juce::Point<int> centre;
        /** A switch the user clicks; otherwise a lamp that only shows state. */
        bool clickable;
    };

    enum ButtonIndex
    {
        tempoSyncSwitch, delayPositionSwitch, reverbPositionSwitch, loFiFootswitch, delayFootswitch,
        reverbFootswitch, loFiLamp, delayLamp, reverbNamePlate
    };

    /** The film-strip buttons; each is on from host value 0.5 up. */
    static constexpr std::array<ButtonSpec, 9> buttonTable
    {{
        { "ButtonDelayBpm.png",          true,   9, { 254,  50 }, true  },
        { "ButtonMetalVertical.png",     true,  16, { 254, 134 }, true  },
        { "ButtonMetalVertical.png",     true,  25, { 510, 159 }, true  },
        { "ButtonFootswitch.png",        false, 26, { 730, 282 }, true  },
        { "ButtonFootswitchDelay.png",   false,  6, { 252, 244 }, true  },
        { "ButtonFootswitchReverb.png",  true,  17, { 510, 290 }, true  },
        { "LedIndicatorLoFi.png",        false, 26, { 730,  70 }, false },
        { "LedIndicatorDelay.png",       true,   6, { 254,  28 }, false },
        { "ButtonLabelReverb.png",       true,  17, { 512,  82 }, false },
    }};

    static constexpr int delayTimeParameter = 7;
    static constexpr int delayTempoParameter = 8;
    static constexpr int tempoSyncParameter = 9;

    static constexpr juce::Point<int> tapButtonCentre { 196, 49 };
    static constexpr int tapButtonWidth = 28, tapButtonHeight = 12;
    /** Both read-outs lie here, above the delay time knob; one of them shows. */
    static constexpr juce::Point<int> readOutCentre { 314, 49 };
    static constexpr int readOutWidth = 40, readOutHeight = 13;

    static constexpr int numDivisions = 21;

    /** The read-out shown beside a knob while it is dragged. */
    class ValueLabel : public Vantor::PageValueLabel
    {
    public:
        ~ValueLabel() override = default;
    };

    /** Milliseconds since 1970; the tap button's clock. */
    using WallClock = std::function<juce::int64()>;

    EffectsViewComponent (QVLZantheraKVAudioProcessor& processor, const juce::String& componentName);
    ~EffectsViewComponent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    void sliderValueChanged (juce::Slider* slider) override;
    void sliderDragStarted (juce::Slider* slider) override;
    void sliderDragEnded (juce::Slider* slider) override;
    void buttonClicked (juce::Button* button) override;

    /** Sets every control and both read-outs from the processor, without notification. */
    void refreshFromProcessor();

    /** Replaces the wall clock the tap button reads (tests set the times). */
    void setWallClock (WallClock clock);

    /** A value label's text for the knob value (0 to 10); empty for LabelText::none. */
    static juce::String labelText (LabelText text, double knobValue);

    /** The name of a delay division, "1/32 T" to "2 D"; index clamped to 0..20. */
    static const juce::String& getDivisionName (int index);

    /** The division a "Delay Tempo" host value selects: trunc (21 value), 21 folded to 20. */
    static int divisionIndexFor (float hostValue) noexcept;

    // The controls, for the editor's tests.
    Vantor::FilmStripKnob& getKnob (int row) noexcept                   { return knobs[static_cast<size_t> (row)]; }
    Vantor::FilmStripToggleButton& getButton (int row) noexcept         { return buttons[static_cast<size_t> (row)]; }
    juce::TextButton& getTapButton() noexcept                           { return tapButton; }
    juce::Label& getTimeReadOut() noexcept                              { return timeReadOut; }
    juce::Label& getDivisionReadOut() noexcept                          { return divisionReadOut; }
    /** The value label of a knob row; null for the time and tempo knobs. */
    ValueLabel* getValueLabel (int row) noexcept;

    /** Value labels: one per knob row that prints one. */
    static constexpr int numValueLabels = 11;

private:
    juce::AudioProcessorParameter& hostParameter (int index) const;
    std::optional<size_t> rowOf (const juce::Slider* slider) const noexcept;
    void showValueText (size_t row, double knobValue);
    void tapTempo();

    QVLZantheraKVAudioProcessor* processor;
    std::array<Vantor::FilmStripKnob, knobTable.size()> knobs;
    std::array<Vantor::FilmStripToggleButton, buttonTable.size()> buttons;
    juce::TextButton tapButton;
    juce::Label timeReadOut, divisionReadOut;
    std::array<ValueLabel, numValueLabels> valueLabels;
    juce::int64 lastTapTime = 0;
    WallClock wallClock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EffectsViewComponent)
};
