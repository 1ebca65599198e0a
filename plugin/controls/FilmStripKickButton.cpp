/*
 * Draws a momentary button from a two-frame strip and splits its mouse events in two. Events whose
 * modifiers are the configuration trigger are kept from JUCE's button, and their release opens the
 * configuration menu.
 */
#include "plugin/controls/FilmStripKickButton.h"

namespace Vantor
{
    FilmStripKickButton::FilmStripKickButton (const juce::Image& image, bool inverted, const juce::String& name)
        : juce::Button (name),
          strip (image, inverted)
    {
        setSize (strip.frameWidth, strip.frameHeight);
    }

    void FilmStripKickButton::paintButton (juce::Graphics& g, bool, bool shouldDrawButtonAsDown)
    {
        strip.draw (g, *this, shouldDrawButtonAsDown);
    }

    void FilmStripKickButton::mouseDown (const juce::MouseEvent& event)
    {
        // Without the press JUCE's button never goes down, so a configuration gesture makes no
        // click and leaves frame 0 or 1 as it was.
        if (! isConfigurationTrigger (event.mods))
            juce::Button::mouseDown (event);
    }

    void FilmStripKickButton::mouseDrag (const juce::MouseEvent& event)
    {
        if (! isConfigurationTrigger (event.mods))
            juce::Button::mouseDrag (event);
    }

    void FilmStripKickButton::mouseUp (const juce::MouseEvent& event)
    {
        if (isConfigurationTrigger (event.mods))
            showConfigurationMenu();
        else
            juce::Button::mouseUp (event);
    }
}
