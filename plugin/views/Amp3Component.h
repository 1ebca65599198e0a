#pragma once

#include "plugin/views/BaseAmpComponent.h"

/** The third amplifier model's panel, "AmpSkin3.png": seven knobs, the power switch with its LED
    and a two-position mode switch in place of a tube selector. The mode switch is two transparent
    25 x 25 click areas on the skin and an indicator; after a refresh only the area that changes
    the mode takes clicks. */
class Amp3Component final : public BaseAmpComponent
{
public:
    Amp3Component (QVLZantheraKVAudioProcessor& processor, const Vantor::ParameterBinder& binder, const juce::String& componentName);
    ~Amp3Component() override;

    void refreshFromProcessor() override;
    void sliderValueChanged (juce::Slider* slider) override;
    void buttonClicked (juce::Button* button) override;

private:
    static constexpr int modeControlIndex = 1;

    juce::TextButton lowerModeButton, upperModeButton;
    std::unique_ptr<Vantor::FilmStripToggleButton> modeIndicator;
};
