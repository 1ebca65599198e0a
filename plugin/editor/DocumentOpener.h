#pragma once

#include <juce_core/juce_core.h>

/** Opens a document (the user manual) with the system's default application for it. The tests
    record what would be opened; the plug-in uses ShellDocumentOpener. */
class DocumentOpener
{
public:
    virtual ~DocumentOpener() = default;

    /** False when the file does not exist or the system could not open it. */
    virtual bool open (const juce::File& document) = 0;
};

/** The shell's default action for the file (juce::File::startAsProcess). Only an existing file is
    handed to the shell. */
class ShellDocumentOpener final : public DocumentOpener
{
public:
    bool open (const juce::File& document) override
    {
        return document.existsAsFile() && document.startAsProcess();
    }
};
