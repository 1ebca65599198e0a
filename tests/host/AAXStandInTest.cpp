// The AAX stand-in's entry points, called the way an AAX host calls them.

#include "PluginBinaries.h"

#include "formats/aax/ZantheraAAX.h"
#include "framework/model/PluginProperties.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace
{
    using Vantor::Testing::LoadedLibrary;
    using Vantor::Testing::PluginBinaries;

    // Packs a four-letter literal into 32 bits with the first letter in the top byte, so "QVLR"
    // gives 0x51564C52. The parameter is a reference to five chars, four letters and the
    // terminator, so a literal of any other length does not compile.
    constexpr uint32_t code (const char (&text)[5])
    {
        // Each char goes through uint8_t first, because where char is signed a value above 127
        // would sign-extend and overwrite the higher bytes.
        return (uint32_t (uint8_t (text[0])) << 24) | (uint32_t (uint8_t (text[1])) << 16)
             | (uint32_t (uint8_t (text[2])) << 8) | uint32_t (uint8_t (text[3]));
    }

    /** The seven entry points, resolved by name as a host does. */
    struct EntryPoints
    {
        // The pointer types come from the header's declarations, so a changed signature there
        // reaches these lookups without edits here. The names are plain strings and must be kept
        // in step by hand.
        explicit EntryPoints (const LoadedLibrary& library)
            : startup (library.find<decltype (&ACFStartup)> ("ACFStartup")),
              shutdown (library.find<decltype (&ACFShutdown)> ("ACFShutdown")),
              getSDKVersion (library.find<decltype (&ACFGetSDKVersion)> ("ACFGetSDKVersion")),
              registerPlugin (library.find<decltype (&ACFRegisterPlugin)> ("ACFRegisterPlugin")),
              registerComponent (library.find<decltype (&ACFRegisterComponent)> ("ACFRegisterComponent")),
              getClassFactory (library.find<decltype (&ACFGetClassFactory)> ("ACFGetClassFactory")),
              canUnloadNow (library.find<decltype (&ACFCanUnloadNow)> ("ACFCanUnloadNow"))
        {
        }

        // A single null pointer makes this false. The fixture checks it before a test body runs,
        // since the tests call through the pointers without checking them.
        bool complete() const
        {
            return startup && shutdown && getSDKVersion && registerPlugin && registerComponent
                && getClassFactory && canUnloadNow;
        }

        decltype (&ACFStartup) startup;
        decltype (&ACFShutdown) shutdown;
        decltype (&ACFGetSDKVersion) getSDKVersion;
        decltype (&ACFRegisterPlugin) registerPlugin;
        decltype (&ACFRegisterComponent) registerComponent;
        decltype (&ACFGetClassFactory) getClassFactory;
        decltype (&ACFCanUnloadNow) canUnloadNow;
    };

    // The high byte of stems is the input format and the low byte the output format, so 0x0102
    // means mono in, stereo out.
    struct ExpectedComponent { const char* input; const char* output; int numInputs, numOutputs; uint32_t stems; };

    // Plug-in IDs follow JUCE's default rule: a base code plus one byte per stem format, counting
    // 1 for mono and 2 for stereo.
    const ExpectedComponent expectedComponents[] {
        { "Mono", "Stereo", 1, 2, 0x0102 },
        { "Stereo", "Stereo", 2, 2, 0x0202 },
    };

    /** Checks every row of the plug-in description. */
    void expectPluginDescription (const ZantheraAAXPluginDescription& plugin)
    {
        EXPECT_STREQ (plugin.packageNames[0], "QVL Zanthera - Brennick Solvane");
        EXPECT_STREQ (plugin.packageNames[1], "QVL Zanthera - Brennick Solvane");
        EXPECT_STREQ (plugin.manufacturerName, "Quorvel");
        EXPECT_EQ (plugin.packageVersion, 0x10500u);
        EXPECT_STREQ (plugin.effectName, "QVL Zanthera - Brennick Solvane");
        EXPECT_STREQ (plugin.category, "Effect");
        EXPECT_EQ (plugin.manufacturerID, code ("QVLR"));
        EXPECT_EQ (plugin.productID, code ("QVKV"));
        EXPECT_EQ (plugin.numComponents, 2u);

        // With no dot at all, rfind returns npos and adding 1 wraps to 0, so the whole identifier
        // is compared. Two dots are the minimum, which means at least three segments.
        const std::string identifier = plugin.effectIdentifier;
        const std::string lastSegment = identifier.substr (identifier.rfind ('.') + 1);
        EXPECT_EQ (lastSegment, "QVLZantheraKV") << identifier;
        EXPECT_GE (std::count (identifier.begin(), identifier.end(), '.'), 2) << "not reverse-domain: " << identifier;

        // The literals above pin the exact values. These comparisons also tie them to the
        // plug-in's shared properties, so a new name, vendor or code has to be changed in both
        // places.
        const Vantor::PluginProperties& properties = Vantor::PluginProperties::getInstance();
        EXPECT_EQ (std::string (plugin.effectName), properties.getName().toUTF8());
        EXPECT_EQ (std::string (plugin.manufacturerName), properties.getVendor().toUTF8());
        EXPECT_EQ (plugin.productID, uint32_t (properties.getCode()));
    }

    void expectComponent (const ZantheraAAXComponentDescription& component, const ExpectedComponent& expected)
    {
        SCOPED_TRACE (std::string (expected.input) + " -> " + expected.output);
        EXPECT_EQ (component.manufacturerID, code ("QVLR"));
        EXPECT_EQ (component.productID, code ("QVKV"));
        EXPECT_STREQ (component.inputStemFormat, expected.input);
        EXPECT_STREQ (component.outputStemFormat, expected.output);
        EXPECT_EQ (component.numInputChannels, expected.numInputs);
        EXPECT_EQ (component.numOutputChannels, expected.numOutputs);
        // The stem bytes are added to the two trailing letters: "jcaa" ends in 0x6161, and 0x6161
        // + 0x0102 = 0x6263, giving "jcbc" for mono to stereo. Stereo to stereo gives "jccc".
        EXPECT_EQ (component.pluginIDNative, code ("jcaa") + expected.stems);
        EXPECT_EQ (component.pluginIDAudioSuite, code ("jyaa") + expected.stems);
    }

    /** One whole description, as a host makes it after startup; true when every call succeeded. */
    bool describe (const EntryPoints& entry, ZantheraAAXPluginDescription& plugin,
                   ZantheraAAXComponentDescription (&components)[2])
    {
        // Failure is returned instead of asserted, so worker threads can count it and the main
        // thread can report it. The first failing call ends the description and leaves the
        // remaining components unrequested.
        if (entry.registerPlugin (nullptr, &plugin) != ZantheraAAXResultOk)
            return false;

        for (uint32_t index = 0; index < 2; ++index)
            if (entry.registerComponent (nullptr, index, &components[index]) != ZantheraAAXResultOk)
                return false;

        return true;
    }

    class AAXStandIn : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // A fatal failure in SetUp makes the test framework skip the test body, so no test
            // calls through an unresolved pointer.
            ASSERT_TRUE (library.isOpen()) << library.getError();
            ASSERT_TRUE (entry.complete());
        }

        // Keep this declared before entry: members are built in declaration order and destroyed in
        // reverse, so the library exists before the lookups and outlasts the pointers into it.
        LoadedLibrary library { PluginBinaries::aaxLibrary };
        EntryPoints entry { library };
    };
}

TEST_F (AAXStandIn, DescribesThePluginInAHostsOrder)
{
    // The version is asked for before startup, and the call is expected to succeed there.
    uint64_t version = 0;
    EXPECT_EQ (entry.getSDKVersion (&version), ZantheraAAXResultOk);
    EXPECT_EQ (version, 0x00010000u);

    ASSERT_EQ (entry.startup (nullptr), ZantheraAAXResultOk);
    EXPECT_NE (entry.canUnloadNow (nullptr), ZantheraAAXResultOk);

    ZantheraAAXPluginDescription plugin;
    ASSERT_EQ (entry.registerPlugin (nullptr, &plugin), ZantheraAAXResultOk);
    expectPluginDescription (plugin);

    // The extra limit of 2 keeps the index inside expectedComponents, because a wrong component
    // count in the check above is not fatal and the test carries on.
    for (uint32_t index = 0; index < plugin.numComponents && index < 2; ++index)
    {
        ZantheraAAXComponentDescription component;
        ASSERT_EQ (entry.registerComponent (nullptr, index, &component), ZantheraAAXResultOk);
        expectComponent (component, expectedComponents[index]);
    }

    // The count itself is the first index past the end: 0 and 1 are valid, 2 must be refused.
    ZantheraAAXComponentDescription beyond;
    EXPECT_EQ (entry.registerComponent (nullptr, plugin.numComponents, &beyond), ZantheraAAXResultBadIndex);

    const uint8_t anyClass[16] = { 1, 2, 3 };
    // Starts out non-null so that the null check below proves the refused call cleared it.
    void* factory = &plugin;
    EXPECT_EQ (entry.getClassFactory (nullptr, anyClass, anyClass, &factory), ZantheraAAXResultNoInterface);
    EXPECT_EQ (factory, nullptr);

    EXPECT_EQ (entry.shutdown (nullptr), ZantheraAAXResultOk);
    EXPECT_EQ (entry.canUnloadNow (nullptr), ZantheraAAXResultOk);
}

TEST_F (AAXStandIn, RefusesCallsOutOfOrderOrWithoutResults)
{
    ZantheraAAXPluginDescription plugin;
    ZantheraAAXComponentDescription component;
    void* factory = nullptr;
    const uint8_t anyClass[16] = {};

    // Every argument here is valid, so the missing startup is the only reason to refuse.
    EXPECT_EQ (entry.registerPlugin (nullptr, &plugin), ZantheraAAXResultNotStarted);
    EXPECT_EQ (entry.registerComponent (nullptr, 0, &component), ZantheraAAXResultNotStarted);
    EXPECT_EQ (entry.getClassFactory (nullptr, anyClass, anyClass, &factory), ZantheraAAXResultNotStarted);
    EXPECT_EQ (entry.shutdown (nullptr), ZantheraAAXResultNotStarted);

    // Started first, so that the null results are what gets reported and not the missing startup.
    ASSERT_EQ (entry.startup (nullptr), ZantheraAAXResultOk);
    EXPECT_EQ (entry.getSDKVersion (nullptr), ZantheraAAXResultNullPointer);
    EXPECT_EQ (entry.registerPlugin (nullptr, nullptr), ZantheraAAXResultNullPointer);
    EXPECT_EQ (entry.registerComponent (nullptr, 0, nullptr), ZantheraAAXResultNullPointer);
    EXPECT_EQ (entry.getClassFactory (nullptr, anyClass, anyClass, nullptr), ZantheraAAXResultNullPointer);

    // Startups nest: the library stays in use until the last shutdown.
    ASSERT_EQ (entry.startup (nullptr), ZantheraAAXResultOk);
    // Two startups are open at this point. This shutdown leaves one, so describing still works,
    // and the next one leaves none and allows unloading.
    EXPECT_EQ (entry.shutdown (nullptr), ZantheraAAXResultOk);
    EXPECT_NE (entry.canUnloadNow (nullptr), ZantheraAAXResultOk);
    EXPECT_EQ (entry.registerPlugin (nullptr, &plugin), ZantheraAAXResultOk);
    EXPECT_EQ (entry.shutdown (nullptr), ZantheraAAXResultOk);
    EXPECT_EQ (entry.canUnloadNow (nullptr), ZantheraAAXResultOk);
}

TEST_F (AAXStandIn, DescribesTheSameTenTimesInARow)
{
    ASSERT_EQ (entry.startup (nullptr), ZantheraAAXResultOk);

    for (int round = 0; round < 10; ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));
        ZantheraAAXPluginDescription plugin;
        ZantheraAAXComponentDescription components[2];
        // Fatal on failure, because the checks below would otherwise read descriptions that were
        // never filled in.
        ASSERT_TRUE (describe (entry, plugin, components));
        expectPluginDescription (plugin);
        expectComponent (components[0], expectedComponents[0]);
        expectComponent (components[1], expectedComponents[1]);
    }

    EXPECT_EQ (entry.shutdown (nullptr), ZantheraAAXResultOk);
}

TEST_F (AAXStandIn, StressDescribesFromFourThreadsAtOnce)
{
    // One startup on the main thread covers all the workers, which only describe.
    ASSERT_EQ (entry.startup (nullptr), ZantheraAAXResultOk);

    constexpr int numThreads = 4, roundsPerThread = 5;
    // Each thread writes only to its own slot, so these results need no lock. The two atomics are
    // the only variables that several threads modify.
    ZantheraAAXPluginDescription plugins[numThreads];
    ZantheraAAXComponentDescription components[numThreads][2];
    std::atomic<int> failures { 0 }, waiting { numThreads };

    std::vector<std::thread> threads;
    // The index is captured by value because the loop changes it while threads run. The rest is
    // captured by reference and stays alive until the joins.
    for (int t = 0; t < numThreads; ++t)
        threads.emplace_back ([&, t]
        {
            // A start gate: each thread counts itself in and yields until the count falls from 4
            // to 0. Without it, an early thread could finish before the last one began.
            --waiting;
            while (waiting.load() > 0)
                std::this_thread::yield();

            for (int round = 0; round < roundsPerThread; ++round)
                if (! describe (entry, plugins[t], components[t]))
                    ++failures;
        });

    // Joining must come before the results are read and before shutdown, as workers may still be
    // calling into the library.
    for (auto& thread : threads)
        thread.join();

    EXPECT_EQ (failures.load(), 0);
    // Each round overwrites the last, so the contents checked are those of the fifth round.
    // Earlier rounds count only through their result codes.
    for (int t = 0; t < numThreads; ++t)
    {
        SCOPED_TRACE ("thread " + std::to_string (t));
        expectPluginDescription (plugins[t]);
        expectComponent (components[t][0], expectedComponents[0]);
        expectComponent (components[t][1], expectedComponents[1]);
    }

    EXPECT_EQ (entry.shutdown (nullptr), ZantheraAAXResultOk);
    EXPECT_EQ (entry.canUnloadNow (nullptr), ZantheraAAXResultOk);
}
