// What a closed editor leaves behind: nothing of it runs, and the processor's updates posted
// before the close reach no part of it afterwards.

#include "plugin/editor/QVLZantheraKVAudioProcessorEditor.h"

#include "EditorTestProcessor.h"
#include "support/EditorTestSupport.h"
#include "support/ScriptedEditorServices.h"

#include <gtest/gtest.h>

#include <mutex>

using namespace EditorTesting;
using Editor = QVLZantheraKVAudioProcessorEditor;

// Host changes recorded while the editor is open are taken up by its running tick; one recorded
// just before the close is taken up by no tick of the closed editor, and when the processor takes
// it up later, the first modification of the program raises no flag in the editor that is gone.
TEST (EditorAfterClose, NoTickRunsAndTheProcessorReachesNoClosedEditor)
{
    EditorTestProcessor processor;
    auto& parameter = processor.hostParameter (Vantor::hostParameterIndex ("LoFi Frequency"));
    const auto programValue = [&processor] { return processor.getCurrentProgramObject().getParameterValue (Vantor::hostParameterIndex ("LoFi Frequency")); };

    auto editor = std::make_unique<Editor> (processor, Editor::Services { std::make_shared<Vantor::Testing::ScriptedDialogService>(),
                                                                          std::make_shared<Vantor::Testing::ScriptedFileChooser>(),
                                                                          std::make_shared<Vantor::Testing::RecordingDocumentOpener>() });
    editor->startTimerHz (30);
    parameter.setValueNotifyingHost (0.9f);
    Vantor::Testing::pumpMessages (150);
    EXPECT_FLOAT_EQ (programValue(), 0.9f);

    // Back to an unmodified program, so that the next change is a first modification again.
    {
        const std::scoped_lock lock (processor.getProgramLock());
        processor.getProgramBanks().getCurrentBank().getCurrentProgram().revertToStoredValues (true);
        processor.applyCurrentProgram();
    }
    ASSERT_FALSE (processor.getCurrentProgramObject().isModified());
    const float stored = programValue();

    parameter.setValueNotifyingHost (stored < 0.5f ? 0.8f : 0.2f);
    editor.reset();
    Vantor::Testing::pumpMessages (150);
    EXPECT_FLOAT_EQ (programValue(), stored);
    EXPECT_FALSE (processor.getCurrentProgramObject().isModified());

    processor.takeUpPendingParameterChanges();
    EXPECT_TRUE (processor.getCurrentProgramObject().isModified());
    EXPECT_FLOAT_EQ (programValue(), parameter.getValue());
}
