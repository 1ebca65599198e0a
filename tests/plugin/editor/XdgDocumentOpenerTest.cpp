#include "plugin/editor/XdgDocumentOpener.h"

#include "support/EditorTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
    /** A folder with a stand-in xdg-open put first on PATH, and a document with an awkward name. */
    class XdgOpener : public ::testing::Test
    {
    protected:
        juce::TemporaryFile folderHolder;
        // Initialised from folderHolder, so it must stay declared after it; the members below
        // depend on folder in the same way.
        juce::File folder = folderHolder.getFile();
        juce::File received = folder.getChildFile ("received.txt");
        juce::File document = folder.getChildFile ("my \"manual\" $(touch pwned) 'x'.pdf");
        juce::String oldPath = juce::SystemStats::getEnvironmentVariable ("PATH", {});

        void SetUp() override
        {
            folder.createDirectory();
            document.replaceWithText ("pdf");
        }

        void TearDown() override
        {
            // PATH belongs to the whole process, so a leftover value would reach later tests.
            setenv ("PATH", oldPath.toRawUTF8(), 1);
            folder.deleteRecursively();
        }

        /** Runs the opener's checks until nothing runs any more (bounded: a stand-in that never
            ends fails the test rather than hanging it). */
        static void checkUntilAllEnded (XdgDocumentOpener& opener)
        {
            // checkFinished returns how many processes are still running; 1000 rounds of 10 ms
            // give up after roughly ten seconds.
            for (int attempt = 0; attempt < 1000 && opener.checkFinished() > 0; ++attempt)
                juce::Thread::sleep (10);
            EXPECT_EQ (opener.checkFinished(), 0);
        }

        void installStandIn (const juce::String& body)
        {
            const juce::File script = folder.getChildFile ("xdg-open");
            // Written without a byte order mark and with plain line feeds, since "#!" must be the
            // first bytes of the script.
            script.replaceWithText ("#!/bin/sh\n" + body + "\n", false, false, "\n");
            script.setExecutePermission (true);
            // Built from oldPath rather than the current PATH, so a second install does not stack
            // the folder twice.
            setenv ("PATH", (folder.getFullPathName() + ":" + oldPath).toRawUTF8(), 1);
        }
    };
}

TEST_F (XdgOpener, ThePathArrivesAsOneArgumentAndASuccessReportsNothing)
{
    // Records the argument count, then the first argument; a path split at its spaces would give a
    // count above 1.
    installStandIn ("printf '%s\\n%s' \"$#\" \"$1\" > '" + received.getFullPathName() + "'\nexit 0");
    XdgDocumentOpener opener;
    int failures = 0;
    EXPECT_TRUE (opener.open (document, [&] { ++failures; }));
    checkUntilAllEnded (opener);
    EXPECT_EQ (received.loadFileAsString(), "1\n" + document.getFullPathName());
    EXPECT_FALSE (folder.getChildFile ("pwned").exists());
    EXPECT_EQ (failures, 0);

    EXPECT_FALSE (opener.open (folder.getChildFile ("missing.pdf"), [&] { ++failures; }));
    EXPECT_EQ (failures, 0) << "a missing file is refused at once, not reported later";
}

TEST_F (XdgOpener, OpenReturnsWhileTheOpenerRunsAndAFailureIsReportedByALaterCheck)
{
    // The stand-in cannot end before the test lets it: open must have returned without waiting
    // for it, and its failure can only come from a check made afterwards.
    const juce::File go = folder.getChildFile ("go");
    installStandIn ("while [ ! -e '" + go.getFullPathName() + "' ]; do sleep 0.01; done\nexit 3");
    XdgDocumentOpener opener;
    int failures = 0;
    EXPECT_TRUE (opener.open (document, [&] { ++failures; }));
    // The script is still waiting for "go", so one process counts as running.
    EXPECT_EQ (opener.checkFinished(), 1);
    EXPECT_EQ (failures, 0);

    ASSERT_TRUE (go.create());
    checkUntilAllEnded (opener);
    EXPECT_EQ (failures, 1);
    EXPECT_EQ (opener.checkFinished(), 0);
    EXPECT_EQ (failures, 1) << "reported once";
}

TEST_F (XdgOpener, NoOpenerOnThePathIsReportedByALaterCheck)
{
    // The folder holds no xdg-open here and is the whole PATH, so the lookup finds nothing.
    setenv ("PATH", folder.getFullPathName().toRawUTF8(), 1);
    XdgDocumentOpener opener;
    int failures = 0;
    EXPECT_TRUE (opener.open (document, [&] { ++failures; })) << "the process starts; its exec fails";
    checkUntilAllEnded (opener);
    EXPECT_EQ (failures, 1);
}

TEST_F (XdgOpener, TheTimerChecksOnTheMessageThreadAndAGoneOpenerReportsNothing)
{
    installStandIn ("exit 4");
    int failures = 0;
    {
        XdgDocumentOpener opener (10);
        ASSERT_TRUE (opener.open (document, [&] { ++failures; }));
        // Only the dispatch loop is run, so the report has to come from the 10 ms timer.
        for (int attempt = 0; attempt < 500 && failures == 0; ++attempt)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        EXPECT_EQ (failures, 1);
    }

    const juce::File go = folder.getChildFile ("go");
    installStandIn ("while [ ! -e '" + go.getFullPathName() + "' ]; do sleep 0.01; done\nexit 3");
    {
        XdgDocumentOpener opener (10);
        ASSERT_TRUE (opener.open (document, [&] { ++failures; }));
    }
    // Released only after the opener is destroyed; the count must stay at the 1 from the first
    // half.
    ASSERT_TRUE (go.create());
    juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
    EXPECT_EQ (failures, 1);
}
