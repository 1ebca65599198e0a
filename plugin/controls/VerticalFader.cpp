/*
 * Draws a slider as a head image placed from its value, and passes the mouse to juce::Slider
 * unless the configuration trigger is held, in which case releasing the button opens the
 * configuration menu.
 */
#include "plugin/controls/VerticalFader.h"

namespace Vantor
{
    VerticalFader::VerticalFader (const juce::Image& head, const juce::String& name)
        : juce::Slider (name),
          headImage (head)
    {
        setSliderStyle (juce::Slider::RotaryVerticalDrag);
        setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    }

    juce::Point<int> VerticalFader::getHeadPosition() const noexcept
    {
        const int travel = getHeight() - headImage.getHeight();
        // The value is subtracted because y grows downwards: with a travel of 100, value 2.5 gives
        // -25 + 100 = 75. The cast below drops any fraction.
        const double y = getValue() * static_cast<double> (travel) / -10.0 + static_cast<double> (travel);
        return { (getWidth() - headImage.getWidth()) / 2, static_cast<int> (y) };
    }

    void VerticalFader::paint (juce::Graphics& g)
    {
        if (backgroundImage.isValid())
            g.drawImageAt (backgroundImage, 0, 0);

        if (! headImage.isValid())
            return;

        const auto head = getHeadPosition();
        g.drawImageAt (headImage, head.x, head.y);
    }

    void VerticalFader::mouseDown (const juce::MouseEvent& event)
    {
        // Press and drag are kept from the slider as well as the release, so asking for the menu
        // does not move the value.
        if (! isConfigurationTrigger (event.mods))
            juce::Slider::mouseDown (event);
    }

    void VerticalFader::mouseDrag (const juce::MouseEvent& event)
    {
        if (! isConfigurationTrigger (event.mods))
            juce::Slider::mouseDrag (event);
    }

    void VerticalFader::mouseUp (const juce::MouseEvent& event)
    {
        if (isConfigurationTrigger (event.mods))
            showConfigurationMenu();
        else
            juce::Slider::mouseUp (event);
    }
}
