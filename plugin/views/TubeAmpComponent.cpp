/*
 * Adds a three-frame rotary selector to the knobs, power switch and lamp of a tube amplifier
 * panel. The constructor hands the control table to the base class builder, then scans it for the
 * selector's own row. Slider and button events are forwarded to base class handlers, and the two
 * concrete panels differ only in the table and artwork they pass.
 */
#include "plugin/views/TubeAmpComponent.h"

#include "plugin/controls/PluginResourceLoader.h"

using Vantor::AmpPanelControls::Control;
using Vantor::AmpPanelControls::Kind;

TubeAmpComponent::TubeAmpComponent (QVLZantheraKVAudioProcessor& owner, const Vantor::ParameterBinder& controlBinder,
                                    const juce::String& componentName, std::span<const Control> table, const Artwork& artwork)
    : BaseAmpComponent (owner, controlBinder, componentName)
{
    buildCommonControls (table, artwork);

    for (const auto& row : table)
    {
        // A table may hold at most one selector row, as there is a single pointer for it. Without
        // such a row the pointer stays null and tubesControlIndex stays -1.
        if (row.kind != Kind::tubeSelector)
            continue;

        // Keeps the strip's own range 0..1 and double-click value 0.5.
        tubeSelector = std::make_unique<Vantor::FilmStripKnob> (Vantor::PluginResourceLoader::getImage ("KnobTubeSelector3.png"),
                                                                3, true, juce::String());
        tubeSelector->setSliderStyle (juce::Slider::RotaryVerticalDrag);
        tubeSelector->setMouseDragSensitivity (tubeSelectorDragSensitivity);
        tubesControlIndex = row.controlIndex;
        addAndMakeVisible (*tubeSelector);
        tubeSelector->addListener (this);
        // The strip is inverted as well, so the two inversions cancel: host 0 gives slider 1 and
        // frame 0. Dropping just one would swap the outer positions.
        attachSlider (*tubeSelector, tubesControlIndex).inverted();
        place (row, *tubeSelector);
    }

    setSize (width, height);
}

TubeAmpComponent::~TubeAmpComponent() = default;

void TubeAmpComponent::refreshFromProcessor()
{
    // The tube selector is attached with the knobs, inverted.
    refreshCommonControls();
}

void TubeAmpComponent::sliderValueChanged (juce::Slider* slider)
{
    // The selector's moves arrive here together with those of the knobs, because this object
    // listens to it too.
    handleKnobValueChanged (slider);
}

void TubeAmpComponent::buttonClicked (juce::Button* button)
{
    handlePowerClicked (button);
}

//==================================================================================================
Amp1Component::Amp1Component (QVLZantheraKVAudioProcessor& owner, const Vantor::ParameterBinder& controlBinder,
                              const juce::String& componentName)
    : TubeAmpComponent (owner, controlBinder, componentName, Vantor::AmpPanelControls::amp1,
                        { "AmpSkin1.png", "KnobAmp1.png", "ButtonPowerAmp1.png", true, "LedIndicatorAmp1.png", false })
{
}

Amp2Component::Amp2Component (QVLZantheraKVAudioProcessor& owner, const Vantor::ParameterBinder& controlBinder,
                              const juce::String& componentName)
    : TubeAmpComponent (owner, controlBinder, componentName, Vantor::AmpPanelControls::amp2,
                        { "AmpSkin2.png", "KnobAmp2.png", "ButtonPowerAmp2.png", false, "LedIndicatorAmp2.png", true })
{
}
