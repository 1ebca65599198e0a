#pragma once

#include "framework/core/Result.h"
#include "framework/core/String.h"
#include "framework/core/Variant.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

class QVLZantheraKVAudioProcessor;

/** What the cabinet page needs beyond host parameters: the current program's cabinet metadata,
    the file chooser and the error alert. The page goes through this so that tests can answer the
    dialogs and watch the writes.

    The chooser and the alert run nested message loops: when they return, the page may be gone or
    the program may have changed, and the page checks before it goes on. */
class CabinetPageServices
{
public:
    virtual ~CabinetPageServices() = default;

    /** A copy of the current program's value for key; null when the program has no such entry. */
    virtual Vantor::Variant getMetadata (const Vantor::String& key) = 0;

    /** Offers the value to the chain's cabinets; stored only when they accept it. */
    virtual Vantor::Result setMetadata (const Vantor::String& key, const Vantor::Variant& value) = 0;

    /** The chosen file, or nothing when the user cancelled. patterns as juce::FileChooser takes them. */
    virtual std::optional<juce::File> chooseFileToOpen (const juce::String& title, const juce::File& initialLocation,
                                                        const juce::String& patterns) = 0;

    /** A modal error with one "OK" button. */
    virtual void showError (const juce::String& title, const juce::String& message) = 0;
};

/** The plug-in's services: the processor's program, the system's file chooser and an alert window.

    The processor does not offer a metadata write of its own yet, so setMetadata checks the value
    as the cabinets do (an "IRPath" file through its header, an "InternalCabinet" name against the
    cabinet store) and hands an accepted value to the cabinets; it is not stored in the program
    and records no undo step. */
class ProcessorCabinetPageServices final : public CabinetPageServices
{
public:
    explicit ProcessorCabinetPageServices (QVLZantheraKVAudioProcessor& processor) : processor (processor) {}

    Vantor::Variant getMetadata (const Vantor::String& key) override;
    Vantor::Result setMetadata (const Vantor::String& key, const Vantor::Variant& value) override;
    std::optional<juce::File> chooseFileToOpen (const juce::String& title, const juce::File& initialLocation,
                                                const juce::String& patterns) override;
    void showError (const juce::String& title, const juce::String& message) override;

private:
    QVLZantheraKVAudioProcessor& processor;
};
