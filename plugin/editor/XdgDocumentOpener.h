#pragma once

#include "plugin/editor/DocumentOpener.h"

#include <juce_events/juce_events.h>

#include <memory>
#include <vector>

/** Opens a document with xdg-open, the path handed over as one argument (no shell). A start
    failure, or an exit other than 0 within the wait, counts as not opened. An opener still
    running after the wait counts as opened; it is reaped later (at the next open and by a timer)
    without blocking the message thread. */
class XdgDocumentOpener final : public DocumentOpener, private juce::Timer
{
public:
    explicit XdgDocumentOpener (int waitMilliseconds = 1000) : wait (waitMilliseconds) {}
    ~XdgDocumentOpener() override;

    bool open (const juce::File& document) override;

    /** Openers that were still running at the last look. */
    int getNumRunning();

private:
    void timerCallback() override;
    void reapFinished();

    int wait;
    std::vector<std::unique_ptr<juce::ChildProcess>> running;
};
