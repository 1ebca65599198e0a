/*
 * Splits mouse events between the configuration menu and the juce::ComboBox base by testing their
 * modifier flags, and lets a callback run before the list opens.
 */
#include "plugin/controls/ComboBoxWithClickCallback.h"

namespace Vantor
{
    ComboBoxWithClickCallback::ComboBoxWithClickCallback (const juce::String& name)
        : juce::ComboBox (name)
    {
    }

    void ComboBoxWithClickCallback::showPopup()
    {
        // Must come before the base call, which builds the list from the items present then. The
        // test is needed because calling an empty std::function throws.
        if (onClick != nullptr)
            onClick();

        juce::ComboBox::showPopup();
    }

    void ComboBoxWithClickCallback::mouseDown (const juce::MouseEvent& event)
    {
        if (! isConfigurationTrigger (event.mods))
            juce::ComboBox::mouseDown (event);
    }

    void ComboBoxWithClickCallback::mouseDrag (const juce::MouseEvent& event)
    {
        if (! isConfigurationTrigger (event.mods))
            juce::ComboBox::mouseDrag (event);
    }

    void ComboBoxWithClickCallback::mouseUp (const juce::MouseEvent& event)
    {
        if (isConfigurationTrigger (event.mods))
            showConfigurationMenu();
        else
            juce::ComboBox::mouseUp (event);
    }
}
