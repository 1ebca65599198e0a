/*
 * Shows a slider's value as text and, in the knob look, lets the user type a new one. Slider
 * callbacks lead to refreshText, which reads the knob as a proportion and formats it; typed text
 * goes the other way, through parser or mapper into the knob. The label's text is set without
 * notification, so the knob remains the source of the value. Taking and dropping the typed text
 * both end in closeEditor.
 */
#include "plugin/controls/ValueLabel.h"

#include <cmath>

namespace Vantor
{
    namespace
    {
        juce::String toJuce (const String& text)
        {
            return juce::String::fromUTF8 (text.toUTF8(), static_cast<int> (text.getNumBytes (false)));
        }
    }

    ValueLabel::ValueLabel (Look look)
        : juce::Label ({}, {})
    {
        if (look == Look::knob)
        {
            setUpKnobLook();
            return;
        }

        setFont (juce::Font ("Arial", 12.0f, juce::Font::plain));
        setJustificationType (juce::Justification::centred);
        setColour (juce::Label::backgroundColourId, juce::Colour (0xff000000));
        setColour (juce::Label::outlineColourId, juce::Colour (0xff808080));
        setSize (look == Look::footer ? footerWidth : pageWidth, height);
    }

    ValueLabel::ValueLabel (juce::Slider* knobToFollow)
        : juce::Label ({}, {}),
          knob (knobToFollow)
    {
        setUpKnobLook();

        if (knob != nullptr)
            knob->addListener (this);
    }

    void ValueLabel::setUpKnobLook()
    {
        setJustificationType (juce::Justification::centred);
        // The colours are copied once and set on the label itself, so a later change of look and
        // feel does not replace them.
        setColour (juce::Label::backgroundColourId, findColour (juce::Slider::textBoxBackgroundColourId));
        setColour (juce::Label::outlineColourId, findColour (juce::Slider::textBoxOutlineColourId));
        setColour (juce::Label::textColourId, findColour (juce::Slider::textBoxTextColourId));
        setSize (knobWidth, knobHeight);
        setMinimumHorizontalScale (0.5f);
        setEditable (true, false);
        // Reads alwaysVisible when the editor goes, not now, so the owner can still set it after
        // construction.
        onEditorHide = [this] { setVisible (alwaysVisible); };
    }

    ValueLabel::~ValueLabel()
    {
        if (knob != nullptr)
            knob->removeListener (this);
    }

    void ValueLabel::showText (const juce::String& text)
    {
        setText (text, juce::dontSendNotification);
    }

    // A value of 2.5 in a range of 0 to 10 gives 0.25. An empty range divides by zero, and the
    // infinity or NaN that results becomes 0.
    float ValueLabel::proportionOf (const juce::Slider& slider)
    {
        const float minimum = static_cast<float> (slider.getMinimum());
        const float range = static_cast<float> (slider.getMaximum()) - minimum;
        const float proportion = (static_cast<float> (slider.getValue()) - minimum) / range;
        return std::isfinite (proportion) ? juce::jlimit (0.0f, 1.0f, proportion) : 0.0f;
    }

    void ValueLabel::refreshText()
    {
        if (knob == nullptr)
            return;

        const float proportion = proportionOf (*knob);
        setText (formatter != nullptr ? formatter (proportion) : toJuce (mapper.normalisedToText (proportion)),
                 juce::dontSendNotification);
    }

    void ValueLabel::sliderValueChanged (juce::Slider*)
    {
        refreshText();
    }

    void ValueLabel::sliderDragStarted (juce::Slider*)
    {
        if (! alwaysVisible)
            setVisible (true);

        refreshText();
    }

    void ValueLabel::sliderDragEnded (juce::Slider*)
    {
        if (! alwaysVisible)
            setVisible (false);
    }

    juce::TextEditor* ValueLabel::createEditorComponent()
    {
        // Label fills the new editor from its own text after this call returns, so that text must
        // be current first.
        refreshText();
        auto* editor = juce::Label::createEditorComponent();
        editor->setJustification (juce::Justification::centred);
        return editor;
    }

    void ValueLabel::closeEditor()
    {
        // True drops the editor's content. Return has already passed its text to the knob by now,
        // so nothing typed goes straight into the label.
        hideEditor (true);

        if (! alwaysVisible)
            setVisible (false);
    }

    void ValueLabel::textEditorReturnKeyPressed (juce::TextEditor& editor)
    {
        // Copied first, because setting the knob can come back through refreshText to setText,
        // which closes the editor and destroys the object behind this reference.
        const juce::String typed = editor.getText();

        if (knob != nullptr && typed.isNotEmpty())
        {
            if (parser != nullptr)
            {
                // The parser gives a knob value, not a proportion, so it is not scaled to the
                // range.
                knob->setValue (parser (typed), juce::sendNotificationAsync);
            }
            else
            {
                float proportion = 0.0f;

                if (mapper.textToNormalisedValue (String (typed.replace (",", ".").toRawUTF8()), proportion))
                {
                    const float minimum = static_cast<float> (knob->getMinimum());
                    const float maximum = static_cast<float> (knob->getMaximum());
                    // Scales the proportion to the range: 0,5 is read as 0.5, which in a range of
                    // -10 to 10 sets -10 + 20 * 0.5 = 0.
                    knob->setValue (minimum + (maximum - minimum) * proportion, juce::sendNotificationSync);
                }
            }
        }

        closeEditor();
    }

    void ValueLabel::textEditorEscapeKeyPressed (juce::TextEditor&)
    {
        closeEditor();
    }

    void ValueLabel::textEditorFocusLost (juce::TextEditor&)
    {
        closeEditor();
    }
}
