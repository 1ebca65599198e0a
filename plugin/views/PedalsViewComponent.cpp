/*
 * Fills the pedals page from two constexpr tables and carries values both ways between its
 * controls and the host parameters. Table row, control, label and attachment share one index, so
 * row order is the link between them. User actions arrive through the listener callbacks and pass
 * to the attachment objects; refreshFromProcessor runs the other direction through the same
 * objects. The constructor adds children, sets ranges, attaches, and sizes the page last, because
 * the size change calls resized, which positions the finished controls.
 */
#include "plugin/views/PedalsViewComponent.h"

#include "plugin/controls/ControlArray.h"
#include "plugin/controls/PluginResourceLoader.h"
#include "plugin/processor/QVLZantheraKVAudioProcessor.h"

using Vantor::PluginResourceLoader;

namespace
{
    constexpr double knobMaximum = 10.0;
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

    // Added without being made visible, and after the other children, so a label that is shown
    // lies above the knobs and switches.
    for (auto& label : valueLabels)
        addChildComponent (label);

    // Ranges first: the page is not yet listening, so nothing is written to the host.
    for (size_t row = 0; row < knobTable.size(); ++row)
    {
        // An interval of 0 leaves the knob continuous; only the read-out is rounded to one
        // decimal.
        knobs[row].setRange (0.0, knobMaximum, 0.0);
        // The modifier makes a single Alt-click return the knob to this value too.
        knobs[row].setDoubleClickReturnValue (true, knobTable[row].doubleClickValue, juce::ModifierKeys::altModifier);
    }

    for (size_t row = 0; row < knobTable.size(); ++row)
    {
        knobs[row].addListener (this);
        knobAttachments.add (knobs[row], hostParameter (knobTable[row].hostParameter), &valueLabels[row], knobText);
    }

    for (size_t row = 0; row < buttonTable.size(); ++row)
    {
        // A switch and its lamp can bind the same parameter, as rows 0 and 5 do with "OD Status";
        // only the switch row reports clicks.
        if (buttonTable[row].clickable)
            buttons[row].addListener (this);
        else
            buttons[row].setEnabled (false);

        // Lamps only follow their parameter; a click of a switch writes its new state.
        switchAttachments.add (buttons[row], hostParameter (buttonTable[row].hostParameter), buttonTable[row].onBelowHalf);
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
        // The transform goes on first because setCentrePosition maps the point back through the
        // current transform. At half scale the page point { 161, 110 } becomes { 322, 220 } before
        // the bounds are set.
        knobs[row].setTransform (halfScale);
        knobs[row].setCentrePosition (knobTable[row].centre);
        valueLabels[row].setCentrePosition (knobTable[row].labelCentre);
    }

    for (size_t row = 0; row < buttonTable.size(); ++row)
    {
        buttons[row].setTransform (halfScale);
        buttons[row].setCentrePosition (buttonTable[row].centre);

        // The constructor made every button visible, so the rows that must stay unseen are hidden
        // again here; their attachments keep running.
        if (buttonTable[row].alwaysHidden)
            buttons[row].setVisible (false);
    }
}

juce::AudioProcessorParameter& PedalsViewComponent::hostParameter (int index) const
{
    // The index must name an existing parameter, since the pointer is dereferenced unchecked.
    return *processor->getParameters()[index];
}

juce::String PedalsViewComponent::knobText (double knobValue)
{
    return juce::String (knobValue, 1);
}

void PedalsViewComponent::sliderValueChanged (juce::Slider* slider)
{
    knobAttachments.sliderValueChanged (slider);
}

void PedalsViewComponent::sliderDragStarted (juce::Slider* slider)
{
    knobAttachments.sliderDragStarted (slider);
}

void PedalsViewComponent::sliderDragEnded (juce::Slider* slider)
{
    knobAttachments.sliderDragEnded (slider);
}

void PedalsViewComponent::buttonClicked (juce::Button* button)
{
    for (size_t row = 0; row < buttons.size(); ++row)
        if (button == &buttons[row] && buttonTable[row].clickable)
            switchAttachments.buttonClicked (button);
}

void PedalsViewComponent::refreshFromProcessor()
{
    knobAttachments.refresh();
    switchAttachments.refresh();
}
