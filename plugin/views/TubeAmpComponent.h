#pragma once

#include "plugin/views/BaseAmpComponent.h"

/** A panel with a three-position tube selector beside its knobs: the first two amplifier models.
    The selector's strip is inverted and the host value is 1 - slider value, so host values 0, 0.5
    and 1 show frames 0, 1 and 2 and dragging up lowers the host value; the full range takes 160
    pixels of drag in the selector's own coordinates. */
class TubeAmpComponent : public BaseAmpComponent
{
public:
    static constexpr int tubeSelectorDragSensitivity = 160;

    TubeAmpComponent (QVLZantheraKVAudioProcessor& processor, const Vantor::ParameterBinder& binder, const juce::String& componentName,
                      std::span<const Vantor::AmpPanelControls::Control> table, const Artwork& artwork);
    ~TubeAmpComponent() override;

    void refreshFromProcessor() override;
    void sliderValueChanged (juce::Slider* slider) override;
    void buttonClicked (juce::Button* button) override;

private:
    int tubesControlIndex = -1;
    std::unique_ptr<Vantor::FilmStripKnob> tubeSelector;
};

/** The first amplifier model's panel, "AmpSkin1.png". */
class Amp1Component final : public TubeAmpComponent
{
public:
    Amp1Component (QVLZantheraKVAudioProcessor& processor, const Vantor::ParameterBinder& binder, const juce::String& componentName);
};

/** The second amplifier model's panel, "AmpSkin2.png". */
class Amp2Component final : public TubeAmpComponent
{
public:
    Amp2Component (QVLZantheraKVAudioProcessor& processor, const Vantor::ParameterBinder& binder, const juce::String& componentName);
};
