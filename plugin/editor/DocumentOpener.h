#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/** Opens a document (the user manual) with the system's default application for it. The tests
    record what would be opened; the plug-in uses XdgDocumentOpener. */
class DocumentOpener
{
public:
    virtual ~DocumentOpener() = default;

    /** What an opener calls, on the message thread, when an open it reported as started turns
        out to have failed. */
    using LaterFailure = std::function<void()>;

    /** False when the file does not exist or the system could not start opening it. An opener
        that learns only afterwards that the document did not open calls onLaterFailure then,
        from a later check on the message thread; never once the opener itself is gone. */
    virtual bool open (const juce::File& document, LaterFailure onLaterFailure) = 0;

    /** As above, a later failure unreported. */
    bool open (const juce::File& document)     { return open (document, {}); }
};

/** The shell's default action for the file (juce::File::startAsProcess). Only an existing file is
    handed to the shell; it reports no later failure. */
class ShellDocumentOpener final : public DocumentOpener
{
public:
    using DocumentOpener::open;

    bool open (const juce::File& document, LaterFailure) override
    {
        return document.existsAsFile() && document.startAsProcess();
    }
};
