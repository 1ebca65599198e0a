#pragma once

#include "framework/model/ParameterTextToValueMapper.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace Vantor
{
    /** The 48 x 20 read-out of a knob: it follows the knob's value, shows itself while the knob is
        dragged (unless always visible), and takes a typed value on a single click: Return sets the
        knob, Escape or leaving the field cancels. Without a formatter the text is the knob's
        proportion with two decimals; typed text may use a decimal comma, and values outside 0 to 1
        are held at the ends. Text that is not a number leaves the knob alone.

        The label may be built without a knob: it then keeps whatever text the page sets. It stops
        listening to its knob when destroyed, and copes with a knob destroyed before it. */
    class KnobListeningValueLabel : public juce::Label,
                                    public juce::Slider::Listener
    {
    public:
        explicit KnobListeningValueLabel (juce::Slider* knob);
        ~KnobListeningValueLabel() override;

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
        void refreshText();
        void closeEditor();

        juce::Component::SafePointer<juce::Slider> knob;
        ParameterTextToValueMapper mapper { 0.0f, 1.0f, 0, 2, String ("") };
    };
}
