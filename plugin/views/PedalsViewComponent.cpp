#include "plugin/views/PedalsViewComponent.h"

#include "plugin/controls/PluginResourceLoader.h"
#include "plugin/processor/QVLZantheraKVAudioProcessor.h"

using Vantor::PluginResourceLoader;

namespace
{
    constexpr double knobMaximum = 10.0;

    /** A knob position as a host value: value / 10, kept inside 0..1. */
    float hostValueOf (const juce::Slider& knob)
    {
        const double range = knob.getMaximum() - knob.getMinimum();
        return static_cast<float> (juce::jlimit (0.0, 1.0, (knob.getValue() - knob.getMinimum()) / range));
    }

    double knobValueOf (const juce::AudioProcessorParameter& parameter)
    {
        return knobMaximum * juce::jlimit (0.0, 1.0, static_cast<double> (parameter.getValue()));
    }
}

PedalsViewComponent::PedalsViewComponent (QVLZantheraKVAudioProcessor& owner, const juce::String& componentName)
    : juce::Component (componentName),
      processor (&owner),
      knobs (Vantor::makeControlArray<Vantor::FilmStripKnob, knobTable.size()> ([] (size_t row)
      {
          return Vantor::FilmStripKnob (PluginResourceLoader::getImage (knobTable[row].image), knobFrames, false, {});
      })),
      buttons (Vantor::makeControlArray<Vantor::FilmStripToggleButton, buttonTable.size()> ([] (size_t row)
      {
          return Vantor::FilmStripToggleButton (PluginResourceLoader::getImage (buttonTable[row].image), buttonTable[row].inverted, {});
      }))
{
    // Later children lie on top: lamps, knobs, then the switches.
    for (int row : { overdriveLamp, focusLamp, distortionLamp, upperRoutingLamp, lowerRoutingLamp })
        addAndMakeVisible (buttons[static_cast<size_t> (row)]);

    for (auto& knob : knobs)
        addAndMakeVisible (knob);

    for (int row : { shapeSwitch, focusFootswitch, overdriveFootswitch, distortionFootswitch, routingFootswitch })
        addAndMakeVisible (buttons[static_cast<size_t> (row)]);

    for (auto& label : valueLabels)
        addChildComponent (label);

    // Ranges first: the page is not yet listening, so nothing is written to the host.
    for (size_t row = 0; row < knobTable.size(); ++row)
    {
        knobs[row].setRange (0.0, knobMaximum, 0.0);
        knobs[row].setDoubleClickReturnValue (true, knobTable[row].doubleClickValue, juce::ModifierKeys::altModifier);
    }

    for (auto& knob : knobs)
        knob.addListener (this);

    for (size_t row = 0; row < buttonTable.size(); ++row)
    {
        if (buttonTable[row].clickable)
            buttons[row].addListener (this);
        else
            buttons[row].setEnabled (false);
    }

    setSize (width, height);
}

PedalsViewComponent::~PedalsViewComponent()
{
    for (auto& knob : knobs)
        knob.removeListener (this);

    for (auto& button : buttons)
        button.removeListener (this);
}

void PedalsViewComponent::paint (juce::Graphics& g)
{
    const juce::Image background = PluginResourceLoader::getImage ("PedalsView.png");

    if (background.isValid())
        g.drawImage (background, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit, false);
}

void PedalsViewComponent::resized()
{
    const auto& halfScale = PluginResourceLoader::getHalfScaleTransform();

    for (size_t row = 0; row < knobTable.size(); ++row)
    {
        knobs[row].setTransform (halfScale);
        knobs[row].setCentrePosition (knobTable[row].centre);
        valueLabels[row].setCentrePosition (knobTable[row].labelCentre);
    }

    for (size_t row = 0; row < buttonTable.size(); ++row)
    {
        buttons[row].setTransform (halfScale);
        buttons[row].setCentrePosition (buttonTable[row].centre);

        if (buttonTable[row].alwaysHidden)
            buttons[row].setVisible (false);
    }
}

juce::AudioProcessorParameter& PedalsViewComponent::hostParameter (int index) const
{
    return *processor->getParameters()[index];
}

std::optional<size_t> PedalsViewComponent::rowOf (const juce::Slider* slider) const noexcept
{
    for (size_t row = 0; row < knobs.size(); ++row)
        if (slider == &knobs[row])
            return row;

    return std::nullopt;
}

juce::String PedalsViewComponent::knobText (double knobValue)
{
    return juce::String (knobValue, 1);
}

void PedalsViewComponent::sliderValueChanged (juce::Slider* slider)
{
    if (const auto row = rowOf (slider))
    {
        hostParameter (knobTable[*row].hostParameter).setValueNotifyingHost (hostValueOf (*slider));
        valueLabels[*row].setText (knobText (slider->getValue()), juce::dontSendNotification);
    }
}

void PedalsViewComponent::sliderDragStarted (juce::Slider* slider)
{
    if (const auto row = rowOf (slider))
    {
        hostParameter (knobTable[*row].hostParameter).beginChangeGesture();
        valueLabels[*row].setText (knobText (slider->getValue()), juce::dontSendNotification);
        valueLabels[*row].setVisible (true);
    }
}

void PedalsViewComponent::sliderDragEnded (juce::Slider* slider)
{
    if (const auto row = rowOf (slider))
    {
        hostParameter (knobTable[*row].hostParameter).endChangeGesture();
        valueLabels[*row].setVisible (false);
    }
}

void PedalsViewComponent::buttonClicked (juce::Button* button)
{
    for (size_t row = 0; row < buttons.size(); ++row)
    {
        if (button != &buttons[row] || ! buttonTable[row].clickable)
            continue;

        auto& parameter = hostParameter (buttonTable[row].hostParameter);
        parameter.beginChangeGesture();
        parameter.setValueNotifyingHost (button->getToggleState() ? 1.0f : 0.0f);
        parameter.endChangeGesture();
        return;
    }
}

void PedalsViewComponent::refreshFromProcessor()
{
    for (size_t row = 0; row < knobTable.size(); ++row)
        knobs[row].setValue (knobValueOf (hostParameter (knobTable[row].hostParameter)), juce::dontSendNotification);

    for (size_t row = 0; row < buttonTable.size(); ++row)
    {
        const bool atLeastHalf = hostParameter (buttonTable[row].hostParameter).getValue() >= 0.5f;
        buttons[row].setToggleState (atLeastHalf != buttonTable[row].onBelowHalf, juce::dontSendNotification);
    }
}
