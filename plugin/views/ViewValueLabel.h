#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Vantor
{
    /** The read-out every view shows beside a knob while it is dragged: a black box with a grey
        outline and centred Arial 12 text in the look and feel's text colour. The views nest their
        own ValueLabel class on it; only the width differs (40 in the footers, 48 in the pages).
        The owning view adds it hidden and shows it from drag start to drag end. */
    class ViewValueLabel : public juce::Label
    {
    public:
        static constexpr int footerWidth = 40;
        static constexpr int pageWidth = 48;
        static constexpr int height = 16;

        explicit ViewValueLabel (int width);
        ~ViewValueLabel() override;
    };
}
