#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class QVLZantheraKVAudioProcessor;

/** The page of the two pedals of each chain. It is 949 x 338; the editor places it and calls
    refreshFromProcessor on its timer while it is shown. For now it holds no controls. */
class PedalsViewComponent : public juce::Component
{
public:
    static constexpr int width = 949;
    static constexpr int height = 338;

    PedalsViewComponent (QVLZantheraKVAudioProcessor& processor, const juce::String& componentName);
    ~PedalsViewComponent() override;

    /** Sets every control from the processor, without notification. */
    void refreshFromProcessor();

private:
    QVLZantheraKVAudioProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PedalsViewComponent)
};
