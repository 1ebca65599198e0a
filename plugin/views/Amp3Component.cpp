/*
 * Adds a two-position mode switch to the controls that BaseAmpComponent builds from the amp3
 * table. A click travels from buttonClicked to the host parameter, and the switch's look changes
 * only when refreshFromProcessor reads that parameter back. The constructor has to record its mode
 * controls with place() before it sets the size, because the layout pass covers recorded controls
 * only.
 */
#include "plugin/views/Amp3Component.h"

#include "plugin/controls/PluginResourceLoader.h"

using Vantor::AmpPanelControls::Kind;

Amp3Component::Amp3Component (QVLZantheraKVAudioProcessor& owner, const Vantor::ParameterBinder& controlBinder,
                              const juce::String& componentName)
    : BaseAmpComponent (owner, controlBinder, componentName)
{
    modeIndicator = std::make_unique<Vantor::FilmStripToggleButton> (Vantor::PluginResourceLoader::getImage ("IndicatorModeAmp3.png"),
                                                                     true, juce::String());
    modeIndicator->setEnabled (false);
    addAndMakeVisible (*modeIndicator);

    buildCommonControls (Vantor::AmpPanelControls::amp3,
                         { "AmpSkin3.png", "KnobAmp3.png", "ButtonPowerAmp3.png", false, "LedIndicatorAmp3.png", true });

    // The click areas lie on top of everything else.
    for (const auto& row : Vantor::AmpPanelControls::amp3)
    {
        if (row.kind == Kind::modeIndicator)
        {
            place (row, *modeIndicator);
        }
        else if (row.kind == Kind::upperModeButton || row.kind == Kind::lowerModeButton)
        {
            auto& button = row.kind == Kind::upperModeButton ? upperModeButton : lowerModeButton;
            addAndMakeVisible (button);
            button.addListener (this);
            place (row, button);
        }
    }

    setSize (width, height);
}

// The base's placed list still points at the mode controls after they are destroyed here, so the
// base destructor must not read that list.
Amp3Component::~Amp3Component() = default;

void Amp3Component::refreshFromProcessor()
{
    refreshCommonControls();

    const bool modeOn = parameterOfControl (modeControlIndex).getValue() >= 0.5f;
    // With the mode at 0.7, say, the upper area is disabled and the lower one enabled, so the next
    // click can only write 0.
    upperModeButton.setEnabled (! modeOn);
    lowerModeButton.setEnabled (modeOn);
    modeIndicator->setToggleState (modeOn, juce::dontSendNotification);
}

void Amp3Component::sliderValueChanged (juce::Slider* slider)
{
    handleKnobValueChanged (slider);
}

void Amp3Component::buttonClicked (juce::Button* button)
{
    if (button == &upperModeButton)
        writeInOneGesture (modeControlIndex, 1.0f);
    else if (button == &lowerModeButton)
        writeInOneGesture (modeControlIndex, 0.0f);
    else
        handlePowerClicked (button);
}
