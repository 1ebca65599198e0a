/*
 * Answers a host's questions about the plug-in from a processor built for the occasion. Each
 * plug-in or component query that passes its argument and startup checks runs describe, which
 * fills a fresh Description from a temporary processor, and then copies out the part asked for.
 * Nothing is cached between calls, so concurrent queries share only the two atomic counters. One
 * counts nested startups and gates the queries; the other counts descriptions in progress, and
 * both must be zero before unloading is allowed.
 */
#include "formats/aax/ZantheraAAX.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace
{
    std::atomic<int> numStartups { 0 };
    std::atomic<int> numDescriptionsRunning { 0 };

    struct StemFormat
    {
        const char* name;
        juce::AudioChannelSet channels;
    };

    // Every count other than 1 maps to stereo, including 0. The formats are function-local
    // statics, so they are built on first use, once even with concurrent callers, and the returned
    // reference stays valid.
    const StemFormat& stemFormatFor (int numChannels)
    {
        static const StemFormat mono { "Mono", juce::AudioChannelSet::mono() };
        static const StemFormat stereo { "Stereo", juce::AudioChannelSet::stereo() };
        return numChannels == 1 ? mono : stereo;
    }

    // The array's size is deduced from the argument, so a 128-byte field takes at most 127 bytes
    // of text. strncpy writes no terminator when the text fills its limit, hence the explicit
    // zero.
    template <size_t size>
    void copyText (char (&destination)[size], const char* text)
    {
        std::strncpy (destination, text, size - 1);
        destination[size - 1] = 0;
    }

    /** Counts a description in progress, so ACFCanUnloadNow says no until it has finished. */
    struct RunningDescription
    {
        RunningDescription() noexcept { ++numDescriptionsRunning; }
        ~RunningDescription() { --numDescriptionsRunning; }
    };

    struct Description
    {
        ZantheraAAXPluginDescription plugin;
        ZantheraAAXComponentDescription components[ZantheraAAXMaxComponents];
    };

    /** Builds a processor the way the AAX client does, reads what the host must see and deletes
        it again. One component per channel configuration the processor accepts, mono input
        first. False when the processor cannot be built. */
    bool describe (Description& description)
    {
        // Declared before the processor so that it is destroyed after it: on every return path the
        // count drops only once the processor is gone.
        const RunningDescription running;
        // Sets numComponents to 0, which the loop below uses as its next free index, and leaves
        // unfilled components all zero.
        std::memset (&description, 0, sizeof (description));

        std::unique_ptr<juce::AudioProcessor> processor;

        try
        {
            // The processor picks up its wrapper type during construction, so this must come
            // before createPluginFilter. Both the normal and the exception path put it back to
            // undefined, or the next processor built would inherit it.
            juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_AAX);
            processor.reset (createPluginFilter());
            juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        }
        catch (...)
        {
            juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
            return false;
        }

        if (processor == nullptr)
            return false;

        ZantheraAAXPluginDescription& plugin = description.plugin;
        const juce::String name = processor->getName();
        copyText (plugin.packageNames[0], name.toRawUTF8());
        copyText (plugin.packageNames[1], name.toRawUTF8());
        copyText (plugin.manufacturerName, JucePlugin_Manufacturer);
        plugin.packageVersion = JucePlugin_VersionCode;
        copyText (plugin.effectName, name.toRawUTF8());
        copyText (plugin.effectIdentifier, JUCE_STRINGIFY (JucePlugin_AAXIdentifier));
        copyText (plugin.category, "Effect");
        plugin.manufacturerID = JucePlugin_AAXManufacturerCode;
        plugin.productID = JucePlugin_AAXProductId;

        struct Configuration { int numInputs, numOutputs; };
        Configuration configurations[] = { JucePlugin_PreferredChannelConfigurations };
        // Stable, so configurations with equal input counts keep their table order: {2,2}, {1,1},
        // {1,2} becomes {1,1}, {1,2}, {2,2}.
        std::stable_sort (std::begin (configurations), std::end (configurations),
                          [] (const Configuration& a, const Configuration& b)
                          { return a.numInputs < b.numInputs; });

        for (const Configuration& configuration : configurations)
        {
            const StemFormat& input = stemFormatFor (configuration.numInputs);
            const StemFormat& output = stemFormatFor (configuration.numOutputs);

            juce::AudioProcessor::BusesLayout layout;
            layout.inputBuses.add (input.channels);
            layout.outputBuses.add (output.channels);

            // Skipped configurations use up no index, so component indices are contiguous; once
            // all 8 slots are taken, the rest are dropped.
            if (! processor->checkBusesLayoutSupported (layout)
                || plugin.numComponents == ZantheraAAXMaxComponents)
                continue;

            ZantheraAAXComponentDescription& component = description.components[plugin.numComponents++];
            component.manufacturerID = plugin.manufacturerID;
            component.productID = plugin.productID;
            copyText (component.inputStemFormat, input.name);
            copyText (component.outputStemFormat, output.name);
            component.numInputChannels = input.channels.size();
            component.numOutputChannels = output.channels.size();
            // The last argument selects the AudioSuite variant, giving each channel pair two IDs.
            component.pluginIDNative = (uint32_t) processor->getAAXPluginIDForMainBusConfig (input.channels, output.channels, false);
            component.pluginIDAudioSuite = (uint32_t) processor->getAAXPluginIDForMainBusConfig (input.channels, output.channels, true);
        }

        processor.reset();
        return true;
    }

    bool isStarted() noexcept
    {
        return numStartups.load() > 0;
    }
}

int32_t ACFStartup (void*)
{
    ++numStartups;
    return ZantheraAAXResultOk;
}

int32_t ACFShutdown (void*)
{
    // A plain decrement could go below zero. When the exchange fails it reloads count, so with one
    // startup left and two concurrent shutdowns, one swaps 1 for 0 and the other sees 0 and
    // reports not started.
    int count = numStartups.load();

    while (count > 0 && ! numStartups.compare_exchange_weak (count, count - 1))
    {
    }

    // After a successful exchange count still holds the value before the decrement, so the last
    // valid shutdown sees 1 here.
    return count > 0 ? ZantheraAAXResultOk : ZantheraAAXResultNotStarted;
}

int32_t ACFGetSDKVersion (uint64_t* version)
{
    if (version == nullptr)
        return ZantheraAAXResultNullPointer;

    *version = 0x00010000;
    return ZantheraAAXResultOk;
}

int32_t ACFRegisterPlugin (void*, ZantheraAAXPluginDescription* plugin)
{
    if (plugin == nullptr)
        return ZantheraAAXResultNullPointer;

    if (! isStarted())
        return ZantheraAAXResultNotStarted;

    // Filled apart from the caller's structure, which therefore stays untouched when describing
    // fails.
    auto description = std::make_unique<Description>();

    if (! describe (*description))
        return ZantheraAAXResultDescribeFailed;

    *plugin = description->plugin;
    return ZantheraAAXResultOk;
}

int32_t ACFRegisterComponent (void*, uint32_t index, ZantheraAAXComponentDescription* component)
{
    if (component == nullptr)
        return ZantheraAAXResultNullPointer;

    if (! isStarted())
        return ZantheraAAXResultNotStarted;

    auto description = std::make_unique<Description>();

    if (! describe (*description))
        return ZantheraAAXResultDescribeFailed;

    // The limit is known only after describing, so a bad index still costs a full processor build.
    if (index >= description->plugin.numComponents)
        return ZantheraAAXResultBadIndex;

    *component = description->components[index];
    return ZantheraAAXResultOk;
}

int32_t ACFGetClassFactory (void*, const uint8_t*, const uint8_t*, void** factory)
{
    if (factory == nullptr)
        return ZantheraAAXResultNullPointer;

    *factory = nullptr;
    // The output is already null here, whichever result is returned.
    return isStarted() ? ZantheraAAXResultNoInterface : ZantheraAAXResultNotStarted;
}

int32_t ACFCanUnloadNow (void*)
{
    return isStarted() || numDescriptionsRunning.load() > 0 ? 1 : ZantheraAAXResultOk;
}
