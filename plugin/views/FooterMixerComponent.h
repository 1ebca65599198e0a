#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class QVLZantheraKVAudioProcessor;

/** The footer of the mixer view, in place of the normal footer while the mixer is on. It is 949 x
    174; the editor places it and calls refreshFromProcessor on its timer while it is shown. For now
    it holds no controls. */
class FooterMixerComponent : public juce::Component
{
public:
    static constexpr int width = 949;
    static constexpr int height = 174;

    FooterMixerComponent (QVLZantheraKVAudioProcessor& processor, const juce::String& componentName);
    ~FooterMixerComponent() override;

    /** Sets every control from the processor, without notification. */
    void refreshFromProcessor();

private:
    QVLZantheraKVAudioProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FooterMixerComponent)
};
