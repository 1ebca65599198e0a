#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

/** The look of the editor's standard widgets: the top bar's text buttons and combo boxes, the
    pages' combo boxes, the tooltips and the alert windows. The editor installs one as the
    process-wide default while it lives, so alert windows and popup menus draw with it too.

    Everything is square and flat on black; texts use the embedded typeface at a height that
    follows the widget (60 % of its height, at most 16). What is not overridden here is
    LookAndFeel_V4 with its dark scheme. The film-strip controls draw their own images. */
class QVLLookAndFeel : public juce::LookAndFeel_V4
{
public:
    /** The dark scheme with black backgrounds for windows, lists, combo boxes, buttons, alert
        windows and text editors, and black on light yellow tooltips. */
    QVLLookAndFeel();
    ~QVLLookAndFeel() override;

    /** The editor's own face, made once per process (every caller shares it). */
    static juce::Typeface::Ptr getEmbeddedTypeface();

    //==============================================================================================
    // Metrics, shared by drawing and layout.

    /** The text height of a button or combo box of that height: 60 %, at most 16. */
    static float textHeightFor (int componentHeight) noexcept;

    /** The embedded face at the text height of a widget of that height, plain. */
    static juce::Font textFontFor (int componentHeight);

    /** Where a text button of that size draws its text: the same indent on both sides, at most a
        quarter of the smaller side, and at most 4 pixels above and below. */
    static juce::Rectangle<int> buttonTextArea (int width, int height, float fontHeight) noexcept;

    /** The three points of a combo box's arrow: it points down from the middle of the 16 pixels
        left of the 4-pixel right margin. */
    static std::array<juce::Point<float>, 3> comboBoxArrowPoints (int width, int height) noexcept;

    /** The room of a combo box's label, left of the arrow. */
    static juce::Rectangle<int> comboBoxLabelArea (int width, int height) noexcept;

    /** Tooltips wrap at this width. */
    static constexpr float tooltipWrapWidth = 400.0f;

    //==============================================================================================
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&,
                         bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown,
                       int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;

    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;

    /** The read-outs ask for "Arial": it is drawn with the embedded face, so that they look alike
        on every machine. Every other face is the base class's. */
    juce::Typeface::Ptr getTypefaceForFont (const juce::Font&) override;

    /** The tooltip's text as drawn: default sans-serif, 13 bold, centred, wrapped at 400. */
    juce::TextLayout layoutTooltip (const juce::String& text) const;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVLLookAndFeel)
};
