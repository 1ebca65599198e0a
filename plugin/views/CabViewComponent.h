#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class QVLZantheraKVAudioProcessor;

/** The page of one cabinet: index 0 serves chain A, 1 chain B. It is 949 x 338; the editor places
    it and calls refreshFromProcessor on its timer while it is shown. For now it holds no controls. */
class CabViewComponent : public juce::Component
{
public:
    static constexpr int width = 949;
    static constexpr int height = 338;

    CabViewComponent (QVLZantheraKVAudioProcessor& processor, int cabinetIndex, const juce::String& componentName);
    ~CabViewComponent() override;

    /** Sets every control from the processor, without notification. */
    void refreshFromProcessor();

private:
    QVLZantheraKVAudioProcessor& processor;
    int cabinet;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CabViewComponent)
};
