#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The marker of the microphone position on the cabinet page's pad: "PointerMicrophone.png"
    stretched over its 80 x 80 bounds. It takes no clicks of its own use; the page handles the
    pad's mouse events. */
class PointerComponent : public juce::Component
{
public:
    PointerComponent();

    void paint (juce::Graphics& g) override;

private:
    juce::Image image;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PointerComponent)
};
