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
            setenv ("PATH", oldPath.toRawUTF8(), 1);
            folder.deleteRecursively();
        }

        void installStandIn (const juce::String& body)
        {
            const juce::File script = folder.getChildFile ("xdg-open");
            script.replaceWithText ("#!/bin/sh\n" + body + "\n", false, false, "\n");
            script.setExecutePermission (true);
            setenv ("PATH", (folder.getFullPathName() + ":" + oldPath).toRawUTF8(), 1);
        }
    };
}

TEST_F (XdgOpener, ExitCodeDecidesAndThePathArrivesAsOneArgument)
{
    installStandIn ("printf '%s\\n%s' \"$#\" \"$1\" > '" + received.getFullPathName() + "'\nexit 0");
    XdgDocumentOpener opener;
    EXPECT_TRUE (opener.open (document));
    EXPECT_EQ (received.loadFileAsString(), "1\n" + document.getFullPathName());
    EXPECT_FALSE (folder.getChildFile ("pwned").exists());

    installStandIn ("exit 3");
    EXPECT_FALSE (opener.open (document));
    EXPECT_FALSE (opener.open (folder.getChildFile ("missing.pdf")));
}

TEST_F (XdgOpener, NoOpenerOnThePathCountsAsNotOpened)
{
    setenv ("PATH", folder.getFullPathName().toRawUTF8(), 1);
    XdgDocumentOpener opener;
    EXPECT_FALSE (opener.open (document));
}

TEST_F (XdgOpener, AViewerStillRunningCountsAsOpenedAndIsReapedLater)
{
    installStandIn ("sleep 1");
    XdgDocumentOpener opener (100);
    const auto start = juce::Time::getMillisecondCounter();
    EXPECT_TRUE (opener.open (document));
    EXPECT_LT (juce::Time::getMillisecondCounter() - start, 900u);
    EXPECT_EQ (opener.getNumRunning(), 1);

    juce::Thread::sleep (1300);
    EXPECT_EQ (opener.getNumRunning(), 0);
}
