#include "plugin/editor/XdgDocumentOpener.h"

XdgDocumentOpener::~XdgDocumentOpener()
{
    stopTimer();
    reapFinished();
}

bool XdgDocumentOpener::open (const juce::File& document)
{
    reapFinished();

    if (! document.existsAsFile())
        return false;

    // An argument list: the path reaches xdg-open as it stands, whatever it holds.
    auto child = std::make_unique<juce::ChildProcess>();
    if (! child->start (juce::StringArray { "xdg-open", document.getFullPathName() }, 0))
        return false;

    // A failed exec ends the child with a non-zero code.
    if (child->waitForProcessToFinish (wait))
        return child->getExitCode() == 0;

    running.push_back (std::move (child));
    startTimer (500);
    return true;
}

int XdgDocumentOpener::getNumRunning()
{
    reapFinished();
    return static_cast<int> (running.size());
}

void XdgDocumentOpener::timerCallback()
{
    reapFinished();
    if (running.empty())
        stopTimer();
}

void XdgDocumentOpener::reapFinished()
{
    // isRunning collects the exit of a finished child.
    std::erase_if (running, [] (const std::unique_ptr<juce::ChildProcess>& child) { return ! child->isRunning(); });
}
