/*
 * Draws a two-state button from a two-frame strip, choosing the frame by the toggle state and not
 * by whether the mouse is down. Mouse events with the configuration trigger bypass JUCE's toggle
 * button, so they open the menu on release without changing the state.
 */
#include "plugin/controls/FilmStripToggleButton.h"

namespace Vantor
{
    FilmStripToggleButton::FilmStripToggleButton (const juce::Image& image, bool inverted, const juce::String& name)
        : juce::ToggleButton (name),
          strip (image, inverted)
    {
        setSize (strip.frameWidth, strip.frameHeight);
    }

    void FilmStripToggleButton::paintButton (juce::Graphics& g, bool, bool)
    {
        strip.draw (g, *this, getToggleState());
    }

    void FilmStripToggleButton::mouseDown (const juce::MouseEvent& event)
    {
        // Press, drag and release each make this test on their own event's modifiers; nothing is
        // remembered between them.
        if (! isConfigurationTrigger (event.mods))
            juce::ToggleButton::mouseDown (event);
    }

    void FilmStripToggleButton::mouseDrag (const juce::MouseEvent& event)
    {
        if (! isConfigurationTrigger (event.mods))
            juce::ToggleButton::mouseDrag (event);
    }

    void FilmStripToggleButton::mouseUp (const juce::MouseEvent& event)
    {
        if (isConfigurationTrigger (event.mods))
            showConfigurationMenu();
        else
            juce::ToggleButton::mouseUp (event);
    }
}
