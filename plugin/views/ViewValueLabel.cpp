/*
 * Gives the drag read-out its font, centring, colours and size in the constructor; the text starts
 * empty and the caller chooses only the width.
 */
#include "plugin/views/ViewValueLabel.h"

namespace Vantor
{
    ViewValueLabel::ViewValueLabel (int width)
        : juce::Label (juce::String(), juce::String())
    {
        setFont (juce::Font ("Arial", 12.0f, juce::Font::plain));
        setJustificationType (juce::Justification::centred);
        setColour (juce::Label::backgroundColourId, juce::Colour (0xff000000));
        setColour (juce::Label::outlineColourId, juce::Colour (0xff808080));
        setSize (width, height);
    }

    ViewValueLabel::~ViewValueLabel() = default;
}
