/*
 * Checks what the manual button shows when opening the document seems to work and fails only
 * later. The opener here accepts each request and stores the failure callback, so a test decides
 * when, or after what, the failure arrives. Dialogs are scripted and recorded, which makes both
 * silence and the error message checkable.
 */
#include "plugin/editor/QVLZantheraKVAudioProcessorEditor.h"

#include "EditorTestProcessor.h"
#include "support/EditorTestSupport.h"
#include "support/ScriptedEditorServices.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace EditorTesting;
using Editor = QVLZantheraKVAudioProcessorEditor;

namespace
{
    /** An opener that starts every document and keeps what each open was given to report a
        failure found later. */
    class StartingDocumentOpener final : public DocumentOpener
    {
    public:
        using DocumentOpener::open;

        bool open (const juce::File& document, LaterFailure onLaterFailure) override
        {
            // Both lists grow together, so opened[i] and laterFailures[i] belong to the same
            // request.
            opened.push_back (document);
            laterFailures.push_back (std::move (onLaterFailure));
            return true;
        }

        std::vector<juce::File> opened;
        std::vector<LaterFailure> laterFailures;
    };

    struct ManualButton : public ::testing::Test
    {
        EditorTestProcessor processor;
        std::shared_ptr<Vantor::Testing::ScriptedDialogService> dialogs = std::make_shared<Vantor::Testing::ScriptedDialogService>();
        std::shared_ptr<StartingDocumentOpener> opener = std::make_shared<StartingDocumentOpener>();
        // Declared last and so destroyed first, while the processor it refers to still exists.
        std::unique_ptr<Editor> editor = std::make_unique<Editor> (processor, Editor::Services {
            dialogs, std::make_shared<Vantor::Testing::ScriptedFileChooser>(), opener });
    };
}

TEST_F (ManualButton, AStartedOpenerShowsNothingUntilItReportsAFailure)
{
    editor->buttonClicked (&editor->manualButton);
    ASSERT_EQ (opener->opened.size(), 1u);
    EXPECT_TRUE (opener->opened[0].getFullPathName().endsWith ("/QVL/Zanthera/Brennick Solvane/Manual/QVL Zanthera - Brennick Solvane User Manual.pdf"));
    EXPECT_TRUE (dialogs->shown.empty()) << "started: the click returns without a dialog";

    ASSERT_TRUE (opener->laterFailures[0] != nullptr);
    // The answer is queued before the callback runs, because the dialog opens inside that call.
    dialogs->thenAnswer (1);
    opener->laterFailures[0]();
    ASSERT_EQ (dialogs->shown.size(), 1u);
    EXPECT_EQ (dialogs->shown[0].title, "Error");
    EXPECT_EQ (dialogs->shown[0].message, "Manual not found, please reinstall the plug-in");
}

TEST_F (ManualButton, AFailureReportedAfterTheEditorClosedShowsNothing)
{
    editor->buttonClicked (&editor->manualButton);
    ASSERT_EQ (opener->laterFailures.size(), 1u);
    // The stored callback outlives the editor and must cope with its absence. The fixture's own
    // pointer keeps dialogs alive for the check.
    editor.reset();
    opener->laterFailures[0]();
    EXPECT_TRUE (dialogs->shown.empty());
}
