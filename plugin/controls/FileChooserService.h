#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

/** Asks the user for a file to open. The editor's commands go through it, so that the tests can
    answer; the plug-in uses NativeFileChooserService. Like a dialog, it runs a nested message
    loop: callers check afterwards that their editor and program are still there. */
class FileChooserService
{
public:
    virtual ~FileChooserService() = default;

    /** The chosen file, or nothing when the user cancelled. patterns as juce::FileChooser takes
        them ("*.wav;*.aif"). Message thread only. */
    virtual std::optional<juce::File> chooseFileToOpen (const juce::String& title, const juce::File& initialLocation,
                                                        const juce::String& patterns) = 0;
};

/** The system's file chooser, run modally. */
class NativeFileChooserService final : public FileChooserService
{
public:
    std::optional<juce::File> chooseFileToOpen (const juce::String& title, const juce::File& initialLocation,
                                                const juce::String& patterns) override;
};
