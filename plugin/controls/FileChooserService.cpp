/*
 * Wraps juce::FileChooser in a blocking call and reports a cancelled choice as an empty optional
 * rather than as an empty juce::File.
 */
#include "plugin/controls/FileChooserService.h"

std::optional<juce::File> NativeFileChooserService::chooseFileToOpen (const juce::String& title, const juce::File& initialLocation,
                                                                      const juce::String& patterns)
{
    juce::FileChooser chooser (title, initialLocation, patterns);

    if (! chooser.browseForFileToOpen())
        return std::nullopt;

    return chooser.getResult();
}
