/*
 * Draws buttons, combo boxes and tooltips as flat square shapes, and sets the font and place of
 * their texts. A few static functions turn a widget's size into text height, text area, arrow
 * points and label area; the drawing methods take their geometry from these and their colours from
 * the component or from this look and feel. The fonts of button and combo box texts are built on a
 * single typeface, which is also handed to JUCE when it resolves a font by name.
 */
#include "plugin/editor/QVLLookAndFeel.h"

#include "plugin/editor/typeface/EmbeddedTypeface.h"

namespace
{
    /** The face compiled into the plug-in, so that texts look alike on every machine. */
    juce::Typeface::Ptr makeEditorTypeface()
    {
        return juce::Typeface::createSystemTypefaceFor (Vantor::EmbeddedTypeface::sansRegular,
                                                        Vantor::EmbeddedTypeface::sansRegularSize);
    }

    constexpr float maximumTextHeight = 16.0f;

    // The half-pixel offset puts a one-pixel stroke exactly on the border pixels: for 18 x 18 the
    // rectangle runs from 0.5 to 17.5 and the stroke covers 0 to 18. A size of 0 gives an empty
    // rectangle, not a negative one.
    juce::Rectangle<float> outlineArea (int width, int height) noexcept
    {
        return { 0.5f, 0.5f, static_cast<float> (juce::jmax (width - 1, 0)), static_cast<float> (juce::jmax (height - 1, 0)) };
    }
}

QVLLookAndFeel::QVLLookAndFeel()
{
    // The base constructor has already filled in its colours, so these entries replace them. A
    // component with a colour of its own still overrides them through findColour.
    setColour (juce::ResizableWindow::backgroundColourId, juce::Colours::black);
    setColour (juce::ListBox::backgroundColourId, juce::Colours::black);
    setColour (juce::ComboBox::backgroundColourId, juce::Colours::black);
    setColour (juce::TextButton::buttonColourId, juce::Colours::black);
    setColour (juce::TooltipWindow::backgroundColourId, juce::Colours::lightyellow);
    setColour (juce::TooltipWindow::textColourId, juce::Colours::black);
    setColour (juce::TooltipWindow::outlineColourId, juce::Colours::black);
    setColour (juce::AlertWindow::backgroundColourId, juce::Colours::black);
    setColour (juce::TextEditor::backgroundColourId, juce::Colours::black);
}

QVLLookAndFeel::~QVLLookAndFeel() = default;

juce::Typeface::Ptr QVLLookAndFeel::getEmbeddedTypeface()
{
    // Made once: every repaint of a text button asks for it.
    static const juce::Typeface::Ptr face = makeEditorTypeface();
    // Each caller gets its own reference; the static one keeps the face alive between editors.
    return face;
}

float QVLLookAndFeel::textHeightFor (int componentHeight) noexcept
{
    // A height of 18 gives 10.8; from 27 upwards the cap holds.
    return juce::jmin (0.6f * static_cast<float> (componentHeight), maximumTextHeight);
}

juce::Font QVLLookAndFeel::textFontFor (int componentHeight)
{
    juce::Font font (getEmbeddedTypeface());
    font.setHeight (textHeightFor (componentHeight));
    font.setStyleFlags (juce::Font::plain);
    return font;
}

juce::Rectangle<int> QVLLookAndFeel::buttonTextArea (int width, int height, float fontHeight) noexcept
{
    const int yIndent = juce::jmin (4, juce::roundToInt (0.3f * static_cast<float> (height)));
    // For a 30 x 18 button with text height 10.8, the indents are min (18 / 4, 6) = 4 and min (4,
    // 5) = 4, which leaves { 4, 4, 22, 10 }. The quarter limit keeps at least half the width for
    // text.
    const int indent = juce::jmin (juce::jmin (width, height) / 4, juce::roundToInt (0.6f * fontHeight));
    return { indent, yIndent, width - 2 * indent, height - 2 * yIndent };
}

std::array<juce::Point<float>, 3> QVLLookAndFeel::comboBoxArrowPoints (int width, int height) noexcept
{
    const auto w = static_cast<float> (width);
    // The integer division keeps the arrow on whole coordinates. A 140 x 18 box gives (123, 7),
    // (128, 12) and (133, 7).
    const auto c = static_cast<float> (height / 2);
    return {{ { w - 17.0f, c - 2.0f }, { w - 12.0f, c + 3.0f }, { w - 7.0f, c - 2.0f } }};
}

juce::Rectangle<int> QVLLookAndFeel::comboBoxLabelArea (int width, int height) noexcept
{
    // At width 140 the label ends at x = 121, just before the arrow's first point at 123.
    return { 1, 1, width - 20, height - 2 };
}

//==================================================================================================
void QVLLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                                           bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const auto area = outlineArea (button.getWidth(), button.getHeight());

    auto colour = backgroundColour.withMultipliedSaturation (button.hasKeyboardFocus (true) ? 1.3f : 0.9f)
                                  .withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.5f);

    // Pressed wins over highlighted, with the stronger contrast. On a black button this lightens
    // the fill.
    if (shouldDrawButtonAsDown || shouldDrawButtonAsHighlighted)
        colour = colour.contrasting (shouldDrawButtonAsDown ? 0.2f : 0.05f);

    // Connected edges keep the same square shape.
    g.setColour (colour);
    g.fillRect (area);

    // Drawn after the fill, which covers only half of each border pixel.
    g.setColour (button.findColour (juce::ComboBox::outlineColourId));
    g.drawRoundedRectangle (area, 0.0f, 1.0f);
}

void QVLLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const juce::Font font = textFontFor (button.getHeight());
    g.setFont (font);
    g.setColour (button.findColour (button.getToggleState() ? juce::TextButton::textColourOnId
                                                            : juce::TextButton::textColourOffId)
                       .withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.5f));

    const auto area = buttonTextArea (button.getWidth(), button.getHeight(), font.getHeight());

    // A button without width has no room for text. Otherwise the text may take two lines.
    if (area.getWidth() > 0)
        g.drawFittedText (button.getButtonText(), area, juce::Justification::centred, 2, 0.0f);
}

void QVLLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int, juce::ComboBox& box)
{
    g.setColour (box.findColour (juce::ComboBox::backgroundColourId));
    g.fillRect (0, 0, width, height);

    g.setColour (box.findColour (juce::ComboBox::outlineColourId));
    g.drawRoundedRectangle (outlineArea (width, height), 0.0f, 1.0f);

    const auto points = comboBoxArrowPoints (width, height);
    juce::Path arrow;
    arrow.startNewSubPath (points[0]);
    arrow.lineTo (points[1]);
    arrow.lineTo (points[2]);

    // withAlpha replaces the colour's own alpha, where the button code multiplies it.
    g.setColour (box.findColour (juce::ComboBox::arrowColourId).withAlpha (box.isEnabled() ? 0.9f : 0.2f));
    g.strokePath (arrow, juce::PathStrokeType (2.0f));
}

void QVLLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    label.setBounds (comboBoxLabelArea (box.getWidth(), box.getHeight()));
    // The font follows the box's height, not the label's, which is 2 less: 18 gives 10.8 where 16
    // would give 9.6.
    label.setFont (textFontFor (box.getHeight()));
    label.setJustificationType (juce::Justification::centred);
}

juce::TextLayout QVLLookAndFeel::layoutTooltip (const juce::String& text) const
{
    juce::AttributedString string;
    string.setJustification (juce::Justification::centred);
    string.append (text, juce::Font (13.0f, juce::Font::bold), findColour (juce::TooltipWindow::textColourId));

    juce::TextLayout layout;
    layout.createLayout (string, tooltipWrapWidth);
    return layout;
}

void QVLLookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    // The look and feel's own colours, whatever the tooltip window was given.
    g.setColour (findColour (juce::TooltipWindow::backgroundColourId));
    g.fillRect (0, 0, width, height);

    g.setColour (findColour (juce::TooltipWindow::outlineColourId));
    g.drawRoundedRectangle (outlineArea (width, height), 0.0f, 1.0f);

    // The lines were already broken at tooltipWrapWidth; the size given here only places the text
    // and does not wrap it again.
    layoutTooltip (text).draw (g, { static_cast<float> (width), static_cast<float> (height) });
}

juce::Typeface::Ptr QVLLookAndFeel::getTypefaceForFont (const juce::Font& font)
{
    // Only the name is compared, so a bold "Arial" gets this same face.
    if (font.getTypefaceName() == "Arial")
        return getEmbeddedTypeface();

    return juce::LookAndFeel_V4::getTypefaceForFont (font);
}
