#pragma once

#include "plugin/controls/FilmStripKnob.h"
#include "plugin/controls/FilmStripToggleButton.h"
#include "plugin/controls/HostParameterAttachment.h"
#include "plugin/controls/ValueLabel.h"
#include "plugin/views/EffectsViewLayout.h"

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
    Time" range, which is fixed once the processor is built; the current time is the host
    parameter "Delay Delay Time" mapped through that range, never the unit's own value, which the
    audio thread writes. */
class EffectsViewComponent : public juce::Component,
                             public juce::Slider::Listener,
                             public juce::Button::Listener
{
public:
    static constexpr int width = 949;
    static constexpr int height = 338;
    static constexpr int knobFrames = 128;

    using LabelText = Vantor::EffectsViewLayout::LabelText;
    using KnobSpec = Vantor::EffectsViewLayout::KnobSpec;
    using ButtonSpec = Vantor::EffectsViewLayout::ButtonSpec;

    enum KnobIndex
    {
        loFiGainKnob, loFiFrequencyKnob, delayTimeKnob, delayTempoKnob, delayMixKnob, delayFeedbackKnob,
        delayModulationRateKnob, delayModulationDepthKnob, reverbWetKnob, reverbTimeKnob,
        reverbPreDelayKnob, reverbHighPassKnob, reverbLowPassKnob
    };

    /** The page's layout and bindings (EffectsViewLayout.h). */
    static constexpr auto knobTable = Vantor::EffectsViewLayout::knobTable;

    enum ButtonIndex
    {
        tempoSyncSwitch, delayPositionSwitch, reverbPositionSwitch, loFiFootswitch, delayFootswitch,
        reverbFootswitch, loFiLamp, delayLamp, reverbNamePlate
    };

    static constexpr auto buttonTable = Vantor::EffectsViewLayout::buttonTable;

    static constexpr int delayTimeParameter = Vantor::hostParameterIndex ("Delay Delay Time");
    static constexpr int delayTempoParameter = Vantor::hostParameterIndex ("Delay Delay Tempo");
    static constexpr int tempoSyncParameter = Vantor::hostParameterIndex ("Delay BPM Sync");

    static constexpr juce::Point<int> tapButtonCentre = Vantor::EffectsViewLayout::tapButtonCentre;
    static constexpr int tapButtonWidth = Vantor::EffectsViewLayout::tapButtonWidth;
    static constexpr int tapButtonHeight = Vantor::EffectsViewLayout::tapButtonHeight;
    static constexpr juce::Point<int> readOutCentre = Vantor::EffectsViewLayout::readOutCentre;
    static constexpr int readOutWidth = Vantor::EffectsViewLayout::readOutWidth;
    static constexpr int readOutHeight = Vantor::EffectsViewLayout::readOutHeight;

    static constexpr int numDivisions = 21;

    /** The read-out shown beside a knob while it is dragged (48 x 16). */
    using ValueLabel = Vantor::ValueLabel;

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
    void tapTempo();

    QVLZantheraKVAudioProcessor* processor;
    std::array<Vantor::FilmStripKnob, knobTable.size()> knobs;
    std::array<Vantor::FilmStripToggleButton, buttonTable.size()> buttons;
    juce::TextButton tapButton;
    juce::Label timeReadOut, divisionReadOut;
    std::array<ValueLabel, numValueLabels> valueLabels;
    Vantor::KnobAttachments knobAttachments;
    Vantor::SwitchAttachments switchAttachments;
    juce::int64 lastTapTime = 0;
    WallClock wallClock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EffectsViewComponent)
};
