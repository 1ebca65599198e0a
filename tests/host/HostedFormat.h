#pragma once

#include "PluginBinaries.h"
#include "PluginLoading.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>

namespace Vantor::Testing
{
    /** A case of a test table over the formats of the real plug-in. */
    struct HostedFormat
    {
        const char* name;   // as JUCE's hosting classes name the format
        bool isVst3;
    };

    inline void PrintTo (const HostedFormat& format, std::ostream* stream)
    {
        *stream << format.name;
    }

    /** Test names for a table whose cases carry their format's name. */
    template <typename Case>
    std::string formatNameOf (const ::testing::TestParamInfo<Case>& info)
    {
        return info.param.name;
    }

    /** The real plug-in of this build tree through one format's host; the manager must have its
        formats added and outlive the instance. */
    inline std::unique_ptr<juce::AudioPluginInstance> loadOurs (juce::AudioPluginFormatManager& manager, bool vst3,
                                                                double sampleRate = 44100.0, int blockSize = 256)
    {
        return vst3 ? loadPlugin (manager, "VST3", vst3BundleOf (PluginBinaries::vst3Library), sampleRate, blockSize)
                    : loadPlugin (manager, "VST", PluginBinaries::vst2Library, sampleRate, blockSize);
    }

    inline const auto bothFormats = ::testing::Values (HostedFormat { "VST3", true }, HostedFormat { "VST", false });
}
