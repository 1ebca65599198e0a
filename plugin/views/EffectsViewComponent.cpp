/*
 * Builds the effects page row by row from two layout tables and keeps its controls in step with
 * the host parameters. Edits run from the listener callbacks to the knob and switch attachments,
 * which write to the host; refreshFromProcessor carries values the other way and has to be called
 * again whenever the page should catch up. A table row number is also the index of its control,
 * and the enums name those rows, so a reordered table needs a reordered enum. Tap tempo goes past
 * the knob and writes the delay time parameter itself.
 */
#include "plugin/views/EffectsViewComponent.h"

#include "framework/model/CurveMaps.h"
#include "plugin/controls/ControlArray.h"
#include "plugin/controls/PluginResourceLoader.h"
#include "plugin/processor/QVLZantheraKVAudioProcessor.h"

using Vantor::PluginResourceLoader;

namespace
{
    constexpr double knobMaximum = 10.0;

    /** The slot of a knob row's value label among the labelled rows; -1 for none. */
    constexpr int valueLabelSlot (size_t row)
    {
        if (EffectsViewComponent::knobTable[row].text == EffectsViewComponent::LabelText::none)
            return -1;

        // The slot is the number of labelled rows before this one. Rows 2 and 3 have no label, so
        // row 4 gets slot 2 and row 12, the last, gets slot 10.
        int slot = 0;
        for (size_t before = 0; before < row; ++before)
            if (EffectsViewComponent::knobTable[before].text != EffectsViewComponent::LabelText::none)
                ++slot;

        return slot;
    }

    // Stops the build when the number of labelled rows and numValueLabels differ, before a slot
    // could point past valueLabels. It relies on the last row having a label, since an unlabelled
    // row yields -1.
    static_assert (valueLabelSlot (EffectsViewComponent::knobTable.size() - 1) == EffectsViewComponent::numValueLabels - 1);

    void setUpReadOut (juce::Label& readOut)
    {
        readOut.setSize (EffectsViewComponent::readOutWidth, EffectsViewComponent::readOutHeight);
        readOut.setFont (juce::Font ("Arial", 12.0f, juce::Font::plain));
        readOut.setJustificationType (juce::Justification::centred);
        readOut.setColour (juce::Label::backgroundColourId, juce::Colours::black);
    }
}

EffectsViewComponent::EffectsViewComponent (QVLZantheraKVAudioProcessor& owner, const juce::String& componentName)
    : juce::Component (componentName),
      processor (&owner),
      knobs (Vantor::makeControlArray<Vantor::FilmStripKnob, knobTable.size()> ([] (size_t row)
      {
          return Vantor::FilmStripKnob (PluginResourceLoader::getImage (knobTable[row].image), knobFrames, false, {});
      })),
      buttons (Vantor::makeControlArray<Vantor::FilmStripToggleButton, buttonTable.size()> ([] (size_t row)
      {
          return Vantor::FilmStripToggleButton (PluginResourceLoader::getImage (buttonTable[row].image), buttonTable[row].inverted, {});
      })),
      wallClock ([] { return juce::Time::currentTimeMillis(); })
{
    // Later children lie on top: lamps, knobs, switches, read-outs.
    for (int row : { loFiLamp, delayLamp, reverbNamePlate })
        addAndMakeVisible (buttons[static_cast<size_t> (row)]);

    for (auto& knob : knobs)
        addAndMakeVisible (knob);

    addAndMakeVisible (buttons[tempoSyncSwitch]);
    addAndMakeVisible (tapButton);

    for (int row : { delayPositionSwitch, reverbPositionSwitch, loFiFootswitch, delayFootswitch, reverbFootswitch })
        addAndMakeVisible (buttons[static_cast<size_t> (row)]);

    addAndMakeVisible (timeReadOut);
    addAndMakeVisible (divisionReadOut);

    for (auto& label : valueLabels)
        addChildComponent (label);

    // Ranges first: the page is not yet listening, so nothing is written to the host.
    for (size_t row = 0; row < knobTable.size(); ++row)
    {
        knobs[row].setRange (0.0, knobMaximum, 0.0);
        // A double click, or a single click with Alt held, returns the knob to this value.
        knobs[row].setDoubleClickReturnValue (true, knobTable[row].doubleClickValue, juce::ModifierKeys::altModifier);
        knobs[row].addListener (this);

        // The lambda below copies text because it is called after this loop has ended. The time
        // and tempo rows pass a null label.
        const LabelText text = knobTable[row].text;
        knobAttachments.add (knobs[row], hostParameter (knobTable[row].hostParameter), getValueLabel (static_cast<int> (row)),
                             [text] (double knobValue) { return labelText (text, knobValue); });
    }

    for (size_t row = 0; row < buttonTable.size(); ++row)
    {
        // A lamp gets no listener and ignores the mouse, but it is attached below like a switch,
        // since it shows the same parameter as its footswitch.
        if (buttonTable[row].clickable)
            buttons[row].addListener (this);
        else
            buttons[row].setEnabled (false);

        switchAttachments.add (buttons[row], hostParameter (buttonTable[row].hostParameter));
    }

    tapButton.addListener (this);
    // The change from an empty size calls resized(), which does all the placing; nothing above
    // sets a position.
    setSize (width, height);
}

EffectsViewComponent::~EffectsViewComponent()
{
    for (auto& knob : knobs)
        knob.removeListener (this);

    for (auto& button : buttons)
        button.removeListener (this);

    tapButton.removeListener (this);
}

void EffectsViewComponent::paint (juce::Graphics& g)
{
    const juce::Image background = PluginResourceLoader::getImage ("EffectsView.png");

    if (background.isValid())
        g.drawImage (background, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit, false);
}

void EffectsViewComponent::resized()
{
    setUpReadOut (timeReadOut);
    setUpReadOut (divisionReadOut);
    tapButton.setSize (tapButtonWidth, tapButtonHeight);
    tapButton.setButtonText ("TAP");
    tapButton.setTooltip ("Click to set time");

    const auto& halfScale = PluginResourceLoader::getHalfScaleTransform();

    for (size_t row = 0; row < knobTable.size(); ++row)
    {
        // The transform has to come first, because setCentrePosition undoes it on the given point.
        // At half scale { 730, 216 } becomes { 1460, 432 } in the knob's untransformed bounds,
        // which is then drawn at { 730, 216 }.
        knobs[row].setTransform (halfScale);
        knobs[row].setCentrePosition (knobTable[row].centre);

        if (auto* label = getValueLabel (static_cast<int> (row)))
            label->setCentrePosition (knobTable[row].labelCentre);
    }

    for (size_t row = 0; row < buttonTable.size(); ++row)
    {
        buttons[row].setTransform (halfScale);
        buttons[row].setCentrePosition (buttonTable[row].centre);
    }

    tapButton.setCentrePosition (tapButtonCentre);
    timeReadOut.setCentrePosition (readOutCentre);
    divisionReadOut.setCentrePosition (readOutCentre);
}

EffectsViewComponent::ValueLabel* EffectsViewComponent::getValueLabel (int row) noexcept
{
    if (row < 0 || row >= static_cast<int> (knobTable.size()))
        return nullptr;

    const int slot = valueLabelSlot (static_cast<size_t> (row));
    return slot < 0 ? nullptr : &valueLabels[static_cast<size_t> (slot)];
}

// The entry is dereferenced without a test, so index must exist in the processor's parameter list.
// The page passes indices that hostParameterIndex fixed at compile time.
juce::AudioProcessorParameter& EffectsViewComponent::hostParameter (int index) const
{
    return *processor->getParameters()[index];
}

juce::String EffectsViewComponent::labelText (LabelText text, double knobValue)
{
    const double x = knobValue / knobMaximum;
    // The filter frequencies follow the units' curve of type 1 with parameter 9.
    const auto curved = [x] { return Vantor::mapCurve (x, 1, 9.0, 0.0); };

    // The integer casts cut the fraction off: knob value 0.37 prints "3%". At knob value 5, x is
    // 0.5 and the curve gives 0.5 / (9 - 4) = 0.1, so the high-pass label reads "118Hz" and the
    // low-pass label "3105Hz".
    switch (text)
    {
        case LabelText::none:           return {};
        case LabelText::oneDecimal:     return juce::String (knobValue, 1);
        case LabelText::percent:        return juce::String (static_cast<int> (10.0 * knobValue)) + "%";
        case LabelText::modulationRate: return juce::String (0.1 + 9.9 * x, 1) + " Hz";
        case LabelText::preDelay:       return juce::String (static_cast<int> (20.0 * knobValue)) + " ms";
        case LabelText::highPass:       return juce::String (static_cast<int> (20.0 + 980.0 * curved())) + "Hz";
        case LabelText::lowPass:        return juce::String (static_cast<int> (1000.0 + 21050.0 * curved())) + "Hz";
    }

    return {};
}

const juce::String& EffectsViewComponent::getDivisionName (int index)
{
    // Each note length takes three entries, triplet, plain and dotted, so index / 3 picks the
    // length and index % 3 the variant: index 10 is "1/4". The table is static, which keeps the
    // returned reference valid.
    static const std::array<juce::String, numDivisions> names
    {
        "1/32 T", "1/32", "1/32 D", "1/16 T", "1/16", "1/16 D", "1/8 T", "1/8", "1/8 D",
        "1/4 T", "1/4", "1/4 D", "1/2 T", "1/2", "1/2 D", "1 T", "1", "1 D", "2 T", "2", "2 D"
    };

    return names[static_cast<size_t> (juce::jlimit (0, numDivisions - 1, index))];
}

// A host value of 0.5 gives 10.5, cut to 10, the division "1/4".
int EffectsViewComponent::divisionIndexFor (float hostValue) noexcept
{
    // The delay unit's own decoding, kept inside the table for values outside 0..1.
    return juce::jlimit (0, numDivisions - 1, static_cast<int> (QVLZantheraKVAudioProcessor::Delay::tempoStepFor (hostValue)));
}

void EffectsViewComponent::sliderValueChanged (juce::Slider* slider)
{
    knobAttachments.sliderValueChanged (slider);
}

void EffectsViewComponent::sliderDragStarted (juce::Slider* slider)
{
    knobAttachments.sliderDragStarted (slider);
}

void EffectsViewComponent::sliderDragEnded (juce::Slider* slider)
{
    knobAttachments.sliderDragEnded (slider);
}

void EffectsViewComponent::buttonClicked (juce::Button* button)
{
    if (button == &tapButton)
    {
        tapTempo();
        return;
    }

    for (size_t row = 0; row < buttons.size(); ++row)
        if (button == &buttons[row] && buttonTable[row].clickable)
            switchAttachments.buttonClicked (button);
}

// The clock must not be empty, because tapTempo calls it without a test.
void EffectsViewComponent::setWallClock (WallClock clock)
{
    wallClock = std::move (clock);
}

void EffectsViewComponent::tapTempo()
{
    // Each tap sets the time to the interval since the tap before it. A clock that went back gives
    // a negative interval, below the minimum, so the shortest time.
    const juce::int64 now = wallClock();
    // lastTapTime starts at 0, so with the system clock the first tap measures from 1970, lies far
    // above the maximum and sets the longest time.
    const auto interval = static_cast<float> (now - lastTapTime);
    const Vantor::ParameterRange range = processor->getDelay (0).getParameterRange (QVLZantheraKVAudioProcessor::Delay::delayTimeParameter);

    float value = 1.0f;

    // Scales the interval to 0..1 within the range. With limits of 100 and 1100 ms, for example,
    // 350 ms would give 250 / 1000 = 0.25; an interval at or above the maximum keeps the 1 set
    // above.
    if (interval < range.maximum)
        value = interval <= range.minimum ? 0.0f : (interval - range.minimum) / (range.maximum - range.minimum);

    // A tap has no drag to bracket it, so begin, value and end of the gesture go out together.
    Vantor::HostParameterAttachment (hostParameter (delayTimeParameter)).setValueAsCompleteGesture (value);
    lastTapTime = now;
}

void EffectsViewComponent::refreshFromProcessor()
{
    knobAttachments.refresh();
    switchAttachments.refresh();

    // The time the delay plays once "Delay Delay Time" is applied, read through the unit's range
    // (fixed after construction) rather than from the unit, which the audio thread writes.
    const Vantor::ParameterRange range = processor->getDelay (0).getParameterRange (QVLZantheraKVAudioProcessor::Delay::delayTimeParameter);
    const float milliseconds = range.toUnitValue (hostParameter (delayTimeParameter).getValue());
    timeReadOut.setText (juce::String (static_cast<int> (milliseconds)) + " ms", juce::dontSendNotification);

    const float tempo = hostParameter (delayTempoParameter).getValue();
    divisionReadOut.setText (getDivisionName (divisionIndexFor (tempo)), juce::dontSendNotification);

    const bool sync = hostParameter (tempoSyncParameter).getValue() >= 0.5f;
    // The time and tempo knobs share one centre, as do the two read-outs, so each pair must show
    // exactly one member. The tap button goes with the time knob, whose parameter it sets.
    knobs[delayTimeKnob].setVisible (! sync);
    timeReadOut.setVisible (! sync);
    tapButton.setVisible (! sync);
    knobs[delayTempoKnob].setVisible (sync);
    divisionReadOut.setVisible (sync);
}
