#pragma once

// Stand-ins for the editor's dialogs, file chooser and document opener: scripted answers, and a
// record of what the editor asked.

#include "plugin/controls/DialogService.h"
#include "plugin/editor/DocumentOpener.h"
#include "plugin/controls/FileChooserService.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <optional>
#include <vector>

namespace Vantor::Testing
{
    /** Answers dialogs from a script, in order, and records every dialog shown. A dialog beyond
        the script fails the test and is answered with result 0 (as Escape would). */
    class ScriptedDialogService final : public DialogService
    {
    public:
        ScriptedDialogService& thenAnswer (int result, const juce::String& text = {})
        {
            script.push_back ({ result, text });
            return *this;
        }

        DialogAnswer run (const DialogDescription& dialog) override
        {
            shown.push_back (dialog);

            // What the user or the host does while the dialog's loop runs.
            if (whileOpen)
                whileOpen (dialog);

            if (script.empty())
            {
                ADD_FAILURE() << "unexpected dialog \"" << dialog.title << "\": " << dialog.message;
                return {};
            }

            const DialogAnswer answer = script.front();
            script.pop_front();
            return answer;
        }

        std::vector<DialogDescription> shown;
        std::function<void (const DialogDescription&)> whileOpen;

    private:
        std::deque<DialogAnswer> script;
    };

    /** Answers file choices from a script (nothing = cancelled) and records the requests. */
    class ScriptedFileChooser final : public FileChooserService
    {
    public:
        struct Request
        {
            juce::String title;
            juce::File initialLocation;
            juce::String patterns;
        };

        std::optional<juce::File> chooseFileToOpen (const juce::String& title, const juce::File& initialLocation,
                                                    const juce::String& patterns) override
        {
            requests.push_back ({ title, initialLocation, patterns });
            if (answers.empty())
                return std::nullopt;

            auto answer = answers.front();
            answers.pop_front();
            return answer;
        }

        std::deque<std::optional<juce::File>> answers;
        std::vector<Request> requests;
    };

    /** Records the documents asked for; opens them when they exist, without a shell. */
    class RecordingDocumentOpener final : public DocumentOpener
    {
    public:
        using DocumentOpener::open;

        bool open (const juce::File& document, LaterFailure) override
        {
            opened.push_back (document);
            return document.existsAsFile() && shellSucceeds;
        }

        bool shellSucceeds = true;
        std::vector<juce::File> opened;
    };
}
