#pragma once

#include "framework/model/ParameterTextToValueMapper.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace Vantor
{
    /** The read-out of a value beside its control: every page and footer shows its values with
        this one label, in one of three looks.

        - footer and page: a black box with a grey outline and centred Arial 12 text in the look
          and feel's text colour, 40 x 16 in the footers and 48 x 16 on the pages. The owner (or
          the control's attachment) sets its text and shows it while the control is dragged.
        - knob: 48 x 20 in the colours of a slider's text box, following a knob of its own. It
          shows itself while the knob is dragged (unless always visible) and takes a typed value
          on a single click: Return sets the knob, Escape or leaving the field cancels. Without a
          formatter the text is the knob's proportion with two decimals; typed text may use a
          decimal comma, and values outside 0 to 1 are held at the ends. Text that is not a number
          leaves the knob alone. Built without a knob it keeps whatever text its owner sets.

        The label stops listening to its knob when destroyed, and copes with a knob destroyed
        before it. Message thread only. */
    class ValueLabel : public juce::Label,
                       public juce::Slider::Listener
    {
    public:
        enum class Look { footer, page, knob };

        static constexpr int footerWidth = 40;
        static constexpr int pageWidth = 48;
        static constexpr int height = 16;
        static constexpr int knobWidth = 48;
        static constexpr int knobHeight = 20;

        /** A read-out its owner writes, in the footers' or the pages' look. */
        explicit ValueLabel (Look look = Look::page);

        /** A read-out in the knob look that follows knob (which may be null). */
        explicit ValueLabel (juce::Slider* knob);

        ~ValueLabel() override;

        /** Sets the text without notification. */
        void showText (const juce::String& text);

        /** The knob's position in its range, 0 to 1, in single precision. */
        static float proportionOf (const juce::Slider& knob);

        void sliderValueChanged (juce::Slider* slider) override;
        void sliderDragStarted (juce::Slider* slider) override;
        void sliderDragEnded (juce::Slider* slider) override;

        /** Text of a proportion; when empty, the proportion with two decimals. */
        std::function<juce::String (float)> formatter;

        /** Knob value of typed text; when empty, the text is read as a proportion. */
        std::function<float (const juce::String&)> parser;

        /** Shown at all times, not only while dragged or edited. */
        bool alwaysVisible = false;

        // The open editor's keys: Return takes the text, Escape and leaving the field drop it.
        void textEditorReturnKeyPressed (juce::TextEditor& editor) override;
        void textEditorEscapeKeyPressed (juce::TextEditor& editor) override;
        void textEditorFocusLost (juce::TextEditor& editor) override;

    protected:
        juce::TextEditor* createEditorComponent() override;

    private:
        void setUpKnobLook();
        void refreshText();
        void closeEditor();

        juce::Component::SafePointer<juce::Slider> knob;
        ParameterTextToValueMapper mapper { 0.0f, 1.0f, 0, 2, String ("") };
    };
}
