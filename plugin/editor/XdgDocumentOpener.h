#pragma once

#include "plugin/editor/DocumentOpener.h"

#include <juce_events/juce_events.h>

#include <memory>
#include <vector>

/** Opens a document with xdg-open, the path handed over as one argument (no shell), and returns
    as soon as the process has started: the message thread never waits for it. Whether the
    document opened is known only when xdg-open ends, so a check on a timer (and at the next open)
    collects every opener that has ended; one that ended other than with 0 (it found no
    application for the document, or could not be run at all) is reported through the callback
    its open was given. An opener still running is a viewer at work and is left alone; openers
    running when this object goes are not waited for, and report nothing. */
class XdgDocumentOpener final : public DocumentOpener, private juce::Timer
{
public:
    explicit XdgDocumentOpener (int checkIntervalMilliseconds = 200) : checkInterval (checkIntervalMilliseconds) {}
    ~XdgDocumentOpener() override;

    using DocumentOpener::open;
    bool open (const juce::File& document, LaterFailure onLaterFailure) override;

    /** Collects the openers that have ended and reports those that failed; returns how many are
        still running. The timer calls it; it never blocks. */
    int checkFinished();

private:
    struct Running
    {
        std::unique_ptr<juce::ChildProcess> process;
        LaterFailure onLaterFailure;
    };

    void timerCallback() override;

    int checkInterval;
    std::vector<Running> running;
};
