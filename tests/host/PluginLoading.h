#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace Vantor::Testing
{
    /** The bundle folder of a VST3 plug-in from the path of its library,
        <bundle>/Contents/x86_64-linux/<name>.so. */
    inline juce::String vst3BundleOf (const char* library)
    {
        return juce::File (library).getParentDirectory().getParentDirectory().getParentDirectory().getFullPathName();
    }

    /** The one plug-in of a VST3 bundle or VST2 library, instantiated through JUCE's hosting class
        for the format named ("VST3" or "VST"); nullptr when the manager lacks the format or the
        file holds no plug-in. The manager must outlive the instance. */
    inline std::unique_ptr<juce::AudioPluginInstance> loadPlugin (juce::AudioPluginFormatManager& manager,
                                                                  const juce::String& formatName,
                                                                  const juce::String& path,
                                                                  double sampleRate, int blockSize)
    {
        for (auto* format : manager.getFormats())
        {
            if (format->getName() != formatName)
                continue;

            juce::OwnedArray<juce::PluginDescription> descriptions;
            format->findAllTypesForFile (descriptions, path);

            juce::String error;
            return descriptions.isEmpty() ? nullptr
                                          : manager.createPluginInstance (*descriptions[0], sampleRate, blockSize, error);
        }

        return nullptr;
    }
}
