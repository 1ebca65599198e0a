/*
 * Turns a table of control rows into a working amplifier panel and carries values between its
 * controls and the host parameters. buildCommonControls makes the controls and records them with
 * place(); resized() positions that list and applyDimming() fades it. Edits go out through the
 * knob attachments or writeInOneGesture, while refreshCommonControls brings the host's values back
 * in. The rows are kept by pointer, so a table must outlive its panel.
 */
#include "plugin/views/BaseAmpComponent.h"

#include "plugin/controls/PluginResourceLoader.h"
#include "plugin/processor/QVLZantheraKVAudioProcessor.h"

using Vantor::AmpPanelControls::Control;
using Vantor::AmpPanelControls::Kind;

//==================================================================================================
BaseAmpComponent::BaseAmpComponent (QVLZantheraKVAudioProcessor& owner, const Vantor::ParameterBinder& controlBinder,
                                    const juce::String& componentName)
    : juce::Component (componentName),
      binder (controlBinder),
      processor (&owner)
{
}

BaseAmpComponent::~BaseAmpComponent()
{
    // Labels, LED, power switch, knobs: the reverse of their making.
    for (auto it = knobs.rbegin(); it != knobs.rend(); ++it)
        it->label.reset();
    led.reset();
    powerSwitch.reset();
    while (! knobs.empty())
        knobs.pop_back();
}

void BaseAmpComponent::buildCommonControls (std::span<const Control> table, const Artwork& artwork)
{
    // Only the pointer is kept and paint() reads it later, so the skin name must be a string that
    // outlives the panel, such as a literal.
    skinName = artwork.skin;
    const juce::Image knobStrip = Vantor::PluginResourceLoader::getImage (artwork.knobStrip);

    for (const auto& row : table)
    {
        switch (row.kind)
        {
            case Kind::knob:
            {
                Knob knob { &row, std::make_unique<Vantor::FilmStripKnob> (knobStrip, 128, false, juce::String()),
                            std::make_unique<ValueLabel>() };
                knob.knob->setRange (0.0, 10.0, 0.0);
                // The row's value comes back on a double-click or on a single click with Alt held.
                // It is in knob units, so 5.0 is the middle of 0 to 10.
                knob.knob->setDoubleClickReturnValue (true, row.doubleClickValue, juce::ModifierKeys::altModifier);
                addAndMakeVisible (*knob.knob);
                knob.knob->addListener (this);
                // The attachment gets the plain addresses of the knob and the label. They stay
                // valid when the Knob moves into the vector below, since the move hands over the
                // unique_ptrs and leaves the objects where they are.
                knobAttachments.add (*knob.knob, parameterOfControl (row.controlIndex), knob.label.get(),
                                     [] (double knobValue) { return juce::String (knobValue, 1); });
                place (row, *knob.knob);
                knobs.push_back (std::move (knob));
                break;
            }

            case Kind::powerSwitch:
                powerSwitch = std::make_unique<Vantor::FilmStripToggleButton> (
                    Vantor::PluginResourceLoader::getImage (artwork.powerSwitch), artwork.powerSwitchInverted, juce::String());
                addAndMakeVisible (*powerSwitch);
                powerSwitch->addListener (this);
                place (row, *powerSwitch);
                break;

            case Kind::led:
                led = std::make_unique<Vantor::FilmStripToggleButton> (
                    Vantor::PluginResourceLoader::getImage (artwork.led), artwork.ledInverted, juce::String());
                addAndMakeVisible (*led);
                led->setEnabled (false);
                place (row, *led);
                break;

            // The panel makes these itself and calls place() for them; a row left unplaced gets
            // neither a position nor dimming.
            case Kind::tubeSelector:
            case Kind::modeIndicator:
            case Kind::upperModeButton:
            case Kind::lowerModeButton:
                break;
        }
    }

    // Adding the labels last puts them in front of every knob, so a neighbour cannot cover a
    // read-out.
    for (auto& knob : knobs)
        addChildComponent (*knob.label);
}

void BaseAmpComponent::place (const Control& row, juce::Component& control)
{
    placed.push_back ({ &row, &control });
}

juce::Component* BaseAmpComponent::getControlFor (const Control& row) const noexcept
{
    // Rows are matched by address. The control index would not do, as the power switch and the LED
    // share index 0; a copy of a row finds nothing.
    for (const auto& entry : placed)
        if (entry.row == &row)
            return entry.control;
    return nullptr;
}

BaseAmpComponent::ValueLabel* BaseAmpComponent::getValueLabelOf (const juce::Component& knob) const noexcept
{
    const Knob* found = findKnob (&knob);
    return found != nullptr ? found->label.get() : nullptr;
}

const BaseAmpComponent::Knob* BaseAmpComponent::findKnob (const juce::Component* slider) const noexcept
{
    for (const auto& knob : knobs)
        if (knob.knob.get() == slider)
            return &knob;
    return nullptr;
}

//==================================================================================================
void BaseAmpComponent::paint (juce::Graphics& g)
{
    // Asked of the loader on every paint; its cache keeps the decoded skin.
    const juce::Image skin = Vantor::PluginResourceLoader::getImage (skinName != nullptr ? skinName : "");
    g.drawImage (skin, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit, false);
}

void BaseAmpComponent::resized()
{
    for (const auto& knob : knobs)
        knob.label->setCentrePosition (knob.row->labelCentre.x, knob.row->labelCentre.y);

    // The transform first: a centre is given in panel pixels of the scaled control.
    for (const auto& [row, control] : placed)
    {
        // Alpha 0 hides the click areas but they still take clicks. Their table rows must stay
        // undimmed, or applyDimming would set alpha 1 and show them. They get no transform, so 25
        // is their size in panel pixels.
        if (row->kind == Kind::upperModeButton || row->kind == Kind::lowerModeButton)
        {
            control->setAlpha (0.0f);
            control->setSize (25, 25);
        }
        else
        {
            control->setTransform (Vantor::PluginResourceLoader::getHalfScaleTransform());
        }

        control->setCentrePosition (row->centre.x, row->centre.y);
    }
}

//==================================================================================================
juce::AudioProcessorParameter& BaseAmpComponent::hostParameter (int hostIndex) const
{
    // The index must name an existing parameter, as the pointer found is dereferenced without a
    // check.
    return *processor->getParameters()[hostIndex];
}

juce::AudioProcessorParameter& BaseAmpComponent::parameterOfControl (int controlIndex) const
{
    return hostParameter (binder.getComponentIndex (controlIndex));
}

void BaseAmpComponent::writeInOneGesture (int controlIndex, float value)
{
    Vantor::HostParameterAttachment (parameterOfControl (controlIndex)).setValueAsCompleteGesture (value);
}

Vantor::KnobAttachment& BaseAmpComponent::attachSlider (juce::Slider& slider, int controlIndex)
{
    return knobAttachments.add (slider, parameterOfControl (controlIndex));
}

bool BaseAmpComponent::handleKnobValueChanged (juce::Slider* slider)
{
    return knobAttachments.sliderValueChanged (slider);
}

void BaseAmpComponent::sliderDragStarted (juce::Slider* slider)
{
    knobAttachments.sliderDragStarted (slider);
}

void BaseAmpComponent::sliderDragEnded (juce::Slider* slider)
{
    knobAttachments.sliderDragEnded (slider);
}

bool BaseAmpComponent::handlePowerClicked (juce::Button* button)
{
    // The null test matters on a panel without a power switch: there powerSwitch.get() is null too
    // and would match a null button.
    if (button == nullptr || button != powerSwitch.get())
        return false;

    writeInOneGesture (0, button->getToggleState() ? 1.0f : 0.0f);
    return true;
}

void BaseAmpComponent::refreshCommonControls()
{
    knobAttachments.refresh();

    const bool on = parameterOfControl (0).getValue() >= 0.5f;
    if (powerSwitch != nullptr)
        powerSwitch->setToggleState (on, juce::dontSendNotification);
    if (led != nullptr)
        led->setToggleState (on, juce::dontSendNotification);

    applyDimming();
}

void BaseAmpComponent::applyDimming()
{
    using namespace Vantor::AmpPanelControls;
    // Both parameters are read by host index and not through the binder, so both chains dim alike.
    // Routing 1.0 with status 1.0 gives alpha 0.4; routing 1.0 with status 0.0 gives 1.0. Only the
    // alpha changes, so a dimmed control still works.
    const bool pedalsBehind = hostParameter (pedalsRoutingModeIndex).getValue() >= 0.5f;
    const bool dimmed = pedalsBehind && hostParameter (stompsStatusIndex).getValue() >= 0.5f;

    for (const auto& [row, control] : placed)
        if (row->dimmed)
            control->setAlpha (dimmed ? dimmedAlpha : 1.0f);
}
