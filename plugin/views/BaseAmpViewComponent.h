#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class QVLZantheraKVAudioProcessor;

/** The amplifier page of one chain: it shows the panel of the amplifier model that the chain's
    model selector (a host parameter) chooses. It is 949 x 338; the editor places it and calls
    refreshFromProcessor on its timer while it is shown. For now it holds no panels. */
class BaseAmpViewComponent : public juce::Component
{
public:
    static constexpr int width = 949;
    static constexpr int height = 338;

    BaseAmpViewComponent (QVLZantheraKVAudioProcessor& processor, int selectorIndex, const juce::String& componentName);
    ~BaseAmpViewComponent() override;

    /** Refreshes the visible panels, then shows the selected one. */
    void refreshFromProcessor();

    /** The host index of the chain's model selector. */
    int getSelectorIndex() const noexcept { return selectorIndex; }

protected:
    QVLZantheraKVAudioProcessor& processor;

private:
    int selectorIndex;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BaseAmpViewComponent)
};

/** The amplifier page of chain A (model selector "Amp A Model", host index 34). */
class AmpAViewComponent final : public BaseAmpViewComponent
{
public:
    AmpAViewComponent (QVLZantheraKVAudioProcessor& processor, const juce::String& componentName);
};

/** The amplifier page of chain B (model selector "Amp B Model", host index 36). */
class AmpBViewComponent final : public BaseAmpViewComponent
{
public:
    AmpBViewComponent (QVLZantheraKVAudioProcessor& processor, const juce::String& componentName);
};
