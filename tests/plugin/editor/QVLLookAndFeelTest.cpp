/*
 * Checks the look and feel of the editor's widgets without opening the editor. Sizes and positions
 * come from static functions and are compared with worked numbers. Drawing calls are rendered into
 * small images of the widget's size, where single pixels are probed at the middle, the edges or
 * the text. Expected colours are taken from the look and feel's own table where possible, so those
 * checks follow a change of the table, which has a test of its own.
 */
#include "plugin/editor/QVLLookAndFeel.h"

#include "support/DrawnPixels.h"
#include "support/EditorTestSupport.h"

#include <gtest/gtest.h>

using Vantor::Testing::drawInto;
using Vantor::Testing::maximumAlpha;

namespace
{
    /** Channels equal within a step of rounding. */
    void expectPixel (juce::Colour actual, juce::Colour expected, int tolerance = 2)
    {
        // Alpha is compared as well, so a spot nothing was drawn on does not pass for opaque
        // black. A failure prints the whole colour, since one channel alone says little.
        EXPECT_NEAR (actual.getRed(), expected.getRed(), tolerance) << actual.toDisplayString (true);
        EXPECT_NEAR (actual.getGreen(), expected.getGreen(), tolerance) << actual.toDisplayString (true);
        EXPECT_NEAR (actual.getBlue(), expected.getBlue(), tolerance) << actual.toDisplayString (true);
        EXPECT_NEAR (actual.getAlpha(), expected.getAlpha(), tolerance) << actual.toDisplayString (true);
    }

    /** A colour drawn over opaque black. */
    juce::Colour overBlack (juce::Colour colour)
    {
        // The arrow is translucent and lies on the box's black fill, so a pixel read back shows
        // the opaque mixture of both and not the arrow's own colour.
        return juce::Colours::black.overlaidWith (colour);
    }
}

// Two halves: the listed ids must have exactly these colours, and a sample of the others must
// equal the plain JUCE scheme, so that an override does not spread by accident.
TEST (QVLLookAndFeel, ColourTableOverridesTheDarkSchemeOnlyWhereItMeansTo)
{
    const QVLLookAndFeel lookAndFeel;

    const struct { int id; juce::uint32 argb; } changed[] = {
        { juce::ResizableWindow::backgroundColourId, 0xff000000 },
        { juce::ListBox::backgroundColourId,         0xff000000 },
        { juce::ComboBox::backgroundColourId,        0xff000000 },
        { juce::TextButton::buttonColourId,          0xff000000 },
        { juce::TooltipWindow::backgroundColourId,   0xffffffe0 },
        { juce::TooltipWindow::textColourId,         0xff000000 },
        { juce::TooltipWindow::outlineColourId,      0xff000000 },
        { juce::AlertWindow::backgroundColourId,     0xff000000 },
        { juce::TextEditor::backgroundColourId,      0xff000000 },
    };
    for (const auto& entry : changed)
        EXPECT_EQ (lookAndFeel.findColour (entry.id).getARGB(), entry.argb) << std::hex << entry.id;

    // The default constructor of LookAndFeel_V4 uses the dark scheme, which serves as the
    // reference in place of copied colour values.
    const juce::LookAndFeel_V4 dark;
    // The ids belong to different enum types; without the casts the list would have no common
    // element type to deduce.
    for (const int id : { (int) juce::ComboBox::outlineColourId, (int) juce::ComboBox::arrowColourId,
                          (int) juce::TextButton::textColourOffId, (int) juce::TextButton::textColourOnId,
                          (int) juce::AlertWindow::textColourId })
        EXPECT_EQ (lookAndFeel.findColour (id), dark.findColour (id)) << std::hex << id;
}

// The cap takes hold between 26 and 27: 26 gives 15.6, while 27 would give 16.2 and is cut to 16.
// There is no lower bound, so a height of 1 gives 0.6.
TEST (QVLLookAndFeel, TextHeightIsSixtyPercentOfTheWidgetUpToSixteen)
{
    const struct { int componentHeight; float textHeight; } cases[] = {
        { 18, 10.8f }, { 20, 12.0f }, { 26, 15.6f }, { 27, 16.0f }, { 100, 16.0f }, { 1, 0.6f },
    };
    for (const auto& c : cases)
    {
        EXPECT_FLOAT_EQ (QVLLookAndFeel::textHeightFor (c.componentHeight), c.textHeight) << c.componentHeight;
        EXPECT_FLOAT_EQ (QVLLookAndFeel::textFontFor (c.componentHeight).getHeight(), c.textHeight) << c.componentHeight;
    }

    const juce::Font font = QVLLookAndFeel::textFontFor (18);
    EXPECT_FALSE (font.isBold() || font.isItalic() || font.isUnderlined());
    // Compares pointers: the font must use the one shared embedded face, not an equal looking one
    // found on the system.
    EXPECT_EQ (font.getTypefacePtr(), QVLLookAndFeel::getEmbeddedTypeface());
}

// For 30 x 18 the text height is 10.8, and 60 % of it is about 6, but a quarter of the shorter
// side, 18 / 4 = 4, is smaller and wins. That leaves 30 - 8 = 22 across and 18 - 8 = 10 down.
TEST (QVLLookAndFeel, ButtonTextAreaKeepsEveryButtonDrawable)
{
    const struct { int width, height; juce::Rectangle<int> area; } cases[] = {
        { 30, 18, { 4, 4, 22, 10 } },    // the top bar's preset buttons
        { 18, 18, { 4, 4, 10, 10 } },    // "+", "-", "<", ">"
        { 36, 18, { 4, 4, 28, 10 } },    // the bank "Edit"
        { 1, 18, { 0, 4, 1, 10 } },      // a quarter of the narrowest side bounds the indent
        { 200, 40, { 10, 4, 180, 32 } }, // the indent is 60 % of the text height, the top at most 4
    };
    for (const auto& c : cases)
        EXPECT_EQ (QVLLookAndFeel::buttonTextArea (c.width, c.height, QVLLookAndFeel::textHeightFor (c.height)), c.area)
            << c.width << " x " << c.height;
}

TEST (QVLLookAndFeel, ButtonBackgroundShowsPressedAndHoverAsContrast)
{
    QVLLookAndFeel lookAndFeel;
    juce::TextButton button;
    // The same size as the image, so that (0, 0) and (29, 17) are opposite corners of the outline
    // and (15, 9) lies in the fill.
    button.setBounds (0, 0, 30, 18);
    const juce::Colour outline = lookAndFeel.findColour (juce::ComboBox::outlineColourId);

    const auto paint = [&] (juce::Colour colour, bool highlighted, bool down)
    {
        return drawInto (30, 18, [&] (juce::Graphics& g) { lookAndFeel.drawButtonBackground (g, button, colour, highlighted, down); });
    };

    // Black has no saturation to scale, so the base stays black. Contrasting then mixes in white:
    // 5 % gives a grey of about 13 for hover, 20 % about 51 for pressed. When both flags are set,
    // pressed wins.
    const juce::Colour base = juce::Colours::black.withMultipliedSaturation (0.9f);
    const struct { bool highlighted, down; juce::Colour fill; } cases[] = {
        { false, false, base },
        { true, false, base.contrasting (0.05f) },
        { false, true, base.contrasting (0.2f) },
        { true, true, base.contrasting (0.2f) },
    };
    for (const auto& c : cases)
    {
        const juce::Image image = paint (juce::Colours::black, c.highlighted, c.down);
        expectPixel (image.getPixelAt (15, 9), c.fill);
        expectPixel (image.getPixelAt (0, 0), outline);
        expectPixel (image.getPixelAt (29, 17), outline);
    }
    EXPECT_NE (paint (juce::Colours::black, false, true).getPixelAt (15, 9),
               paint (juce::Colours::black, true, false).getPixelAt (15, 9));

    button.setEnabled (false);
    // White is drawn here because only the alpha matters: the fill drops from 255 to about 128,
    // while the outline keeps the alpha it has on an enabled button.
    const juce::Image disabled = paint (juce::Colours::white, false, false);
    EXPECT_NEAR (disabled.getPixelAt (15, 9).getAlpha(), 128, 2);
    EXPECT_NEAR (disabled.getPixelAt (0, 0).getAlpha(), outline.getAlpha(), 2); // the outline stays
}

TEST (QVLLookAndFeel, DisabledButtonTextIsHalfAsOpaque)
{
    QVLLookAndFeel lookAndFeel;
    juce::TextButton button ("Save");
    button.setBounds (0, 0, 30, 18);

    // Draws the text without any background, so the highest alpha in the image belongs to the most
    // solid pixel of a letter.
    const auto alphaOfText = [&]
    {
        const juce::Image image = drawInto (30, 18, [&] (juce::Graphics& g) { lookAndFeel.drawButtonText (g, button, false, false); });
        return maximumAlpha (image, image.getBounds());
    };

    const int enabled = alphaOfText();
    button.setEnabled (false);
    const int disabled = alphaOfText();

    // Makes sure text was drawn at all. With an empty image both values would be 0 and the
    // comparison below would pass.
    ASSERT_GT (enabled, 200);
    EXPECT_NEAR (disabled, enabled / 2, 3);

    // Narrow enough for the indent to vanish, the text is still drawn.
    button.setBounds (0, 0, 2, 18);
    button.setEnabled (true);
    const juce::Image narrow = drawInto (2, 18, [&] (juce::Graphics& g) { lookAndFeel.drawButtonText (g, button, false, false); });
    EXPECT_GT (maximumAlpha (narrow, narrow.getBounds()), 0);
}

TEST (QVLLookAndFeel, ComboBoxDrawsItsArrowAndPlacesItsLabel)
{
    // With c = 18 / 2 = 9 the arrow's upper ends lie at c - 2 = 7 and its tip at c + 3 = 12.
    // Across, the tip is 12 from the right edge, 140 - 12 = 128, with the ends 5 to either side.
    EXPECT_EQ (QVLLookAndFeel::comboBoxArrowPoints (140, 18),
               (std::array<juce::Point<float>, 3> {{ { 123.0f, 7.0f }, { 128.0f, 12.0f }, { 133.0f, 7.0f } }}));
    EXPECT_EQ (QVLLookAndFeel::comboBoxArrowPoints (88, 19)[1], juce::Point<float> (76.0f, 12.0f)); // c = 19 / 2 = 9

    QVLLookAndFeel lookAndFeel;
    juce::ComboBox box;
    // Set before the bounds, so that the resize places the label by this look and feel's rules.
    box.setLookAndFeel (&lookAndFeel);
    box.setBounds (0, 0, 140, 18);

    juce::Label* label = nullptr;
    // ComboBox gives no access to its label, so it is looked up by type among the children.
    for (auto* child : box.getChildren())
        if (auto* asLabel = dynamic_cast<juce::Label*> (child))
            label = asLabel;
    ASSERT_NE (label, nullptr);
    // The label ends at x = 121, clear of the arrow, whose left end is at 123.
    EXPECT_EQ (label->getBounds(), juce::Rectangle<int> (1, 1, 120, 16));
    EXPECT_FLOAT_EQ (label->getFont().getHeight(), 10.8f);
    EXPECT_EQ (label->getJustificationType(), juce::Justification (juce::Justification::centred));

    const juce::Colour arrow = lookAndFeel.findColour (juce::ComboBox::arrowColourId);
    const auto picture = [&]
    {
        return drawInto (140, 18, [&] (juce::Graphics& g) { lookAndFeel.drawComboBox (g, 140, 18, false, 120, 0, 20, 18, box); });
    };

    const juce::Image enabled = picture();
    expectPixel (enabled.getPixelAt (60, 9), juce::Colours::black);
    expectPixel (enabled.getPixelAt (0, 9), lookAndFeel.findColour (juce::ComboBox::outlineColourId));
    // Just inside the arrow's tip. The line is smoothed there, hence the wider tolerance of 12;
    // the enabled arrow has alpha 0.9 and the disabled one 0.2, far enough apart to tell.
    expectPixel (enabled.getPixelAt (128, 11), overBlack (arrow.withAlpha (0.9f)), 12);
    expectPixel (enabled.getPixelAt (128, 4), juce::Colours::black); // above the arrow's tip

    box.setEnabled (false);
    expectPixel (picture().getPixelAt (128, 11), overBlack (arrow.withAlpha (0.2f)), 12);
    box.setLookAndFeel (nullptr);
}

TEST (QVLLookAndFeel, TooltipIsBlackOnLightYellowAndWrapsAtFourHundred)
{
    QVLLookAndFeel lookAndFeel;

    const juce::TextLayout shortTip = lookAndFeel.layoutTooltip ("Next preset");
    EXPECT_EQ (shortTip.getNumLines(), 1);

    // Long enough to need more than one line at the wrap width, which the single short tip above
    // does not.
    const juce::String longText = juce::String::repeatedString ("Loads the impulse response of the selected cabinet ", 4);
    const juce::TextLayout longTip = lookAndFeel.layoutTooltip (longText);
    EXPECT_GT (longTip.getNumLines(), 1);
    EXPECT_LE (longTip.getWidth(), QVLLookAndFeel::tooltipWrapWidth);
    // Centred: the lines are narrower than the layout and stand in its middle.
    const auto& firstLine = longTip.getLine (0);
    const auto lastRange = longTip.getLine (longTip.getNumLines() - 1).getLineBoundsX();
    // The middle of the last line has to fall on the middle of the layout, within one pixel. Text
    // set to the left would put it further left whenever that line is shorter than the widest.
    EXPECT_NEAR (lastRange.getStart() + lastRange.getLength() / 2, longTip.getWidth() / 2, 1.0f);
    EXPECT_GT (firstLine.runs.size(), 0);
    EXPECT_TRUE (firstLine.runs.getFirst()->font.isBold());
    EXPECT_FLOAT_EQ (firstLine.runs.getFirst()->font.getHeight(), 13.0f);

    const juce::Image tip = drawInto (120, 24, [&] (juce::Graphics& g) { lookAndFeel.drawTooltip (g, "Next preset", 120, 24); });
    expectPixel (tip.getPixelAt (0, 0), juce::Colours::black);
    expectPixel (tip.getPixelAt (119, 23), juce::Colours::black);
    expectPixel (tip.getPixelAt (2, 2), juce::Colour (0xffffffe0));
    // Where the letters fall depends on the font, so the darkest pixel of an inner area is
    // searched. The area stops short of the edges, because the outline is black too and would
    // satisfy the check without any text.
    float darkest = 1.0f;
    for (int y = 4; y < 20; ++y)
        for (int x = 20; x < 100; ++x)
            darkest = juce::jmin (darkest, tip.getPixelAt (x, y).getBrightness());
    EXPECT_LT (darkest, 0.5f); // the text, in black
}

// Asking for "Arial" by name must lead to the embedded face, whatever the system has installed. A
// bold default sans serif font, as the tooltip uses at this height, must still get another face.
TEST (QVLLookAndFeel, ArialIsTheEmbeddedFaceOtherFacesAreNot)
{
    QVLLookAndFeel lookAndFeel;
    EXPECT_EQ (lookAndFeel.getTypefaceForFont (juce::Font ("Arial", 12.0f, juce::Font::plain)), QVLLookAndFeel::getEmbeddedTypeface());
    EXPECT_NE (lookAndFeel.getTypefaceForFont (juce::Font (juce::Font::getDefaultSansSerifFontName(), 13.0f, juce::Font::bold)),
               QVLLookAndFeel::getEmbeddedTypeface());
    EXPECT_EQ (QVLLookAndFeel::getEmbeddedTypeface(), QVLLookAndFeel::getEmbeddedTypeface()); // made once
}
