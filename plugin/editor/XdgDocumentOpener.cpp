#include "plugin/editor/XdgDocumentOpener.h"

XdgDocumentOpener::~XdgDocumentOpener()
{
    stopTimer();
}

bool XdgDocumentOpener::open (const juce::File& document, LaterFailure onLaterFailure)
{
    checkFinished();

    if (! document.existsAsFile())
        return false;

    // An argument list: the path reaches xdg-open as it stands, whatever it holds. A failed exec
    // is known only later, from the child's non-zero exit.
    auto child = std::make_unique<juce::ChildProcess>();
    if (! child->start (juce::StringArray { "xdg-open", document.getFullPathName() }, 0))
        return false;

    running.push_back ({ std::move (child), std::move (onLaterFailure) });
    startTimer (checkInterval);
    return true;
}

int XdgDocumentOpener::checkFinished()
{
    // Taken out of the list before anyone hears of them: a report may run a modal dialog whose
    // loop comes back here, or close the editor that owns this opener.
    std::vector<LaterFailure> failures;

    for (auto it = running.begin(); it != running.end();)
    {
        // isRunning collects the exit of a finished child without waiting.
        if (it->process->isRunning())
        {
            ++it;
            continue;
        }

        if (it->process->getExitCode() != 0 && it->onLaterFailure)
            failures.push_back (std::move (it->onLaterFailure));

        it = running.erase (it);
    }

    const int stillRunning = static_cast<int> (running.size());

    if (running.empty())
        stopTimer();

    for (auto& report : failures)
        report();

    return stillRunning;
}

void XdgDocumentOpener::timerCallback()
{
    checkFinished();
}
