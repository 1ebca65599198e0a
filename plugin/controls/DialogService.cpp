/*
 * Builds dialog descriptions as plain data and runs them as modal alert windows. The static
 * functions fill a DialogDescription, run turns it into a window and returns the result with any
 * field text, and askForText reduces that answer to accepted or not. Result 0 counts as a refusal
 * there, so an accepting button needs another value.
 */
#include "plugin/controls/DialogService.h"

std::vector<DialogDescription::Button> DialogDescription::okCancelButtons()
{
    return { { "OK", 1, juce::KeyPress (juce::KeyPress::returnKey) },
             { "Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey) } };
}

DialogDescription DialogDescription::textQuestion (const juce::String& title, const juce::String& message,
                                                   const juce::String& fieldName, const juce::String& initialText)
{
    // The values follow the member order of the struct. Swapping two string members there would
    // still compile but put the texts in the wrong places.
    return { title, message, juce::MessageBoxIconType::QuestionIcon, okCancelButtons(), fieldName, initialText };
}

DialogDescription DialogDescription::confirmation (const juce::String& title, const juce::String& message,
                                                   juce::MessageBoxIconType icon)
{
    return { title, message, icon, okCancelButtons(), {}, {} };
}

DialogDescription DialogDescription::error (const juce::String& title, const juce::String& message,
                                            int okResult, bool returnKey)
{
    return { title, message, juce::MessageBoxIconType::WarningIcon,
             { { "OK", okResult, returnKey ? juce::KeyPress (juce::KeyPress::returnKey) : juce::KeyPress() } }, {}, {} };
}

bool DialogService::askForText (const DialogDescription& dialog, juce::String& text)
{
    const DialogAnswer answer = run (dialog);
    if (answer.result == 0)
        return false;

    // Written only after acceptance, so a cancelled dialog leaves the caller's string as it was.
    text = answer.text;
    return true;
}

DialogAnswer AlertWindowDialogService::run (const DialogDescription& dialog)
{
    juce::AlertWindow window (dialog.title, dialog.message, dialog.icon, nullptr);

    if (dialog.hasTextField())
        window.addTextEditor (dialog.fieldName, dialog.initialText);

    for (const auto& button : dialog.buttons)
        window.addButton (button.text, button.result, button.key);

    DialogAnswer answer;
    answer.result = window.runModalLoop();

    // The field is found by the name it was added under and read before the window is destroyed,
    // whichever button closed it.
    if (dialog.hasTextField())
        answer.text = window.getTextEditorContents (dialog.fieldName);

    return answer;
}
