#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

/** What a modal dialog of the editor shows: a title, a message, an icon, its buttons and at most
    one text field. The bank and preset commands describe their questions, confirmations and
    error messages this way and hand them to a DialogService. */
struct DialogDescription
{
    struct Button
    {
        juce::String text;
        int result = 0;
        juce::KeyPress key;    ///< an invalid key press for none

        bool operator== (const Button&) const = default;
    };

    juce::String title;
    juce::String message;
    juce::MessageBoxIconType icon = juce::MessageBoxIconType::NoIcon;
    std::vector<Button> buttons;

    /** The text field's name; empty for a dialog without one. */
    juce::String fieldName;
    juce::String initialText;

    bool hasTextField() const noexcept { return fieldName.isNotEmpty(); }

    bool operator== (const DialogDescription&) const = default;

    //==============================================================================================
    /** "OK" (1, Return) and "Cancel" (0, Escape). */
    static std::vector<Button> okCancelButtons();

    /** A question with a text field: OK and Cancel. */
    static DialogDescription textQuestion (const juce::String& title, const juce::String& message,
                                           const juce::String& fieldName, const juce::String& initialText);

    /** A question with OK and Cancel. */
    static DialogDescription confirmation (const juce::String& title, const juce::String& message,
                                           juce::MessageBoxIconType icon);

    /** A warning with a single "OK" of that result, with the Return key or without a key. */
    static DialogDescription error (const juce::String& title, const juce::String& message,
                                    int okResult = 1, bool returnKey = true);
};

/** How a dialog was closed: the result of the button pressed (0 for Escape) and the text of the
    field, when there is one. */
struct DialogAnswer
{
    int result = 0;
    juce::String text;

    bool operator== (const DialogAnswer&) const = default;
};

/** Runs the editor's modal dialogs. The editor's commands go through it, so that the tests can
    answer them; the plug-in uses AlertWindowDialogService.

    A dialog runs a nested message loop: when run returns, the editor may be gone or the
    processor's program may have changed. Callers check before going on. */
class DialogService
{
public:
    virtual ~DialogService() = default;

    /** Shows the dialog and waits for its answer. Message thread only. */
    virtual DialogAnswer run (const DialogDescription& dialog) = 0;

    /** The answer's text when the dialog was accepted (a result other than 0). */
    bool askForText (const DialogDescription& dialog, juce::String& text);

    /** Whether the dialog was accepted. */
    bool confirm (const DialogDescription& dialog)      { return run (dialog).result != 0; }

    /** Shows a message; its answer does not matter. */
    void showError (const DialogDescription& dialog)    { run (dialog); }
};

/** The plug-in's dialogs: a juce::AlertWindow with no associated component, run with
    runModalLoop, drawn with the default look and feel. Escape closes it with result 0. */
class AlertWindowDialogService final : public DialogService
{
public:
    DialogAnswer run (const DialogDescription& dialog) override;
};
