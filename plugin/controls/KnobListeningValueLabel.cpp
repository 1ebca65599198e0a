/*
 * Shows a knob's value as text while it is dragged and lets the user type a new one. Knob
 * callbacks refresh the text from the knob's proportion of its range, through the formatter if
 * there is one and the mapper otherwise. Typed text goes the other way on Return, and the knob's
 * own change callback then updates the label. Unless alwaysVisible is set, the label hides again
 * after a drag or an edit.
 */
#include "plugin/controls/KnobListeningValueLabel.h"

#include <cmath>

namespace Vantor
{
    namespace
    {
        juce::String toJuce (const String& text)
        {
            // fromUTF8 wants a length in bytes, which exceeds the character count as soon as the
            // text is not plain ASCII.
            return juce::String::fromUTF8 (text.toUTF8(), static_cast<int> (text.getNumBytes (false)));
        }
    }

    KnobListeningValueLabel::KnobListeningValueLabel (juce::Slider* knobToFollow)
        : juce::Label ({}, {}),
          knob (knobToFollow)
    {
        setJustificationType (juce::Justification::centred);
        setColour (juce::Label::backgroundColourId, findColour (juce::Slider::textBoxBackgroundColourId));
        setColour (juce::Label::outlineColourId, findColour (juce::Slider::textBoxOutlineColourId));
        setColour (juce::Label::textColourId, findColour (juce::Slider::textBoxTextColourId));
        setSize (48, 20);
        setMinimumHorizontalScale (0.5f);
        // A single click opens the editor; a double-click is not needed.
        setEditable (true, false);

        if (knob != nullptr)
            knob->addListener (this);

        // This also covers the cases where JUCE's label closes its editor without going through
        // closeEditor.
        onEditorHide = [this] { setVisible (alwaysVisible); };
    }

    KnobListeningValueLabel::~KnobListeningValueLabel()
    {
        // The knob would otherwise keep calling a destroyed listener.
        if (knob != nullptr)
            knob->removeListener (this);
    }

    float KnobListeningValueLabel::proportionOf (const juce::Slider& slider)
    {
        const float minimum = static_cast<float> (slider.getMinimum());
        const float range = static_cast<float> (slider.getMaximum()) - minimum;
        // When minimum and maximum are equal this divides by zero; the result is NaN or infinite,
        // and the next line turns it into 0.
        const float proportion = (static_cast<float> (slider.getValue()) - minimum) / range;
        return std::isfinite (proportion) ? juce::jlimit (0.0f, 1.0f, proportion) : 0.0f;
    }

    void KnobListeningValueLabel::refreshText()
    {
        if (knob == nullptr)
            return;

        const float proportion = proportionOf (*knob);
        setText (formatter != nullptr ? formatter (proportion) : toJuce (mapper.normalisedToText (proportion)),
                 juce::dontSendNotification);
    }

    void KnobListeningValueLabel::sliderValueChanged (juce::Slider*)
    {
        refreshText();
    }

    void KnobListeningValueLabel::sliderDragStarted (juce::Slider*)
    {
        if (! alwaysVisible)
            setVisible (true);

        refreshText();
    }

    void KnobListeningValueLabel::sliderDragEnded (juce::Slider*)
    {
        if (! alwaysVisible)
            setVisible (false);
    }

    juce::TextEditor* KnobListeningValueLabel::createEditorComponent()
    {
        // JUCE copies the label's text into the new editor, so it must match the knob before
        // editing starts.
        refreshText();
        auto* editor = juce::Label::createEditorComponent();
        editor->setJustification (juce::Justification::centred);
        return editor;
    }

    void KnobListeningValueLabel::closeEditor()
    {
        // True discards what was typed: the label's text comes from the knob and not from the
        // editor.
        hideEditor (true);

        if (! alwaysVisible)
            setVisible (false);
    }

    void KnobListeningValueLabel::textEditorReturnKeyPressed (juce::TextEditor& editor)
    {
        // Take the text first. A synchronous setValue below can reach refreshText, whose setText
        // closes the editor, so the editor must not be used after that.
        const juce::String typed = editor.getText();

        if (knob != nullptr && typed.isNotEmpty())
        {
            if (parser != nullptr)
            {
                // The parser returns a value in the knob's own units, while the mapper below
                // returns a proportion that still has to be scaled.
                knob->setValue (parser (typed), juce::sendNotificationAsync);
            }
            else
            {
                float proportion = 0.0f;

                // A decimal comma is accepted, so "0,5" reads as "0.5". Text the mapper rejects
                // leaves the knob where it was.
                if (mapper.textToNormalisedValue (String (typed.replace (",", ".").toRawUTF8()), proportion))
                {
                    const float minimum = static_cast<float> (knob->getMinimum());
                    const float maximum = static_cast<float> (knob->getMaximum());
                    // On a range of -12 to 12, proportion 0.75 gives -12 + 24 x 0.75 = 6.
                    knob->setValue (minimum + (maximum - minimum) * proportion, juce::sendNotificationSync);
                }
            }
        }

        closeEditor();
    }

    void KnobListeningValueLabel::textEditorEscapeKeyPressed (juce::TextEditor&)
    {
        closeEditor();
    }

    void KnobListeningValueLabel::textEditorFocusLost (juce::TextEditor&)
    {
        // Losing focus drops the typed text, just as Escape does; Return is the way to apply it.
        closeEditor();
    }
}
