#include "plugin/editor/QVLZantheraKVAudioProcessorEditor.h"

#include "EditorTestProcessor.h"
#include "support/EditorTestSupport.h"
#include "support/ScriptedEditorServices.h"

#include <gtest/gtest.h>

#include <string>

using namespace EditorTesting;
using Editor = QVLZantheraKVAudioProcessorEditor;

namespace
{
    constexpr const char* discardMessage = "Current preset is not saved and will be discarded, do you wish to continue?";

    enum class Kind { plain, modified, unsavedOk, unsavedCancel };

    const char* describe (Kind kind)
    {
        switch (kind)
        {
            case Kind::plain:         return "plain";
            case Kind::modified:      return "modified";
            case Kind::unsavedOk:     return "unsaved, OK";
            case Kind::unsavedCancel: return "unsaved, Cancel";
        }
        return "";
    }

    class PresetChoice : public ::testing::Test
    {
    protected:
        EditorTestProcessor processor;
        std::shared_ptr<Vantor::Testing::ScriptedDialogService> dialogs = std::make_shared<Vantor::Testing::ScriptedDialogService>();
        std::unique_ptr<Editor> editor = std::make_unique<Editor> (
            processor, Editor::Services { dialogs, std::make_shared<Vantor::Testing::ScriptedFileChooser>(),
                                          std::make_shared<Vantor::Testing::RecordingDocumentOpener>() });

        Vantor::ProgramBankAggregator& banks() { return processor.getProgramBanks(); }
        Vantor::ProgramBank& bank()            { return banks().getCurrentBank(); }

        /** Gives the current program the state of the case, through the host where it can. */
        void prepare (Kind kind)
        {
            if (kind == Kind::modified)
            {
                const float value = processor.hostParameter (1).getValue();
                processor.hostParameter (1).setValueNotifyingHost (value < 0.5f ? 0.75f : 0.25f);
                editor->timerCallback();
                ASSERT_TRUE (bank().getCurrentProgram().isModified());
            }
            else if (kind == Kind::unsavedOk || kind == Kind::unsavedCancel)
            {
                bank().getCurrentProgram().setUnsaved (true);
                bank().getCurrentProgram().setModified();
                dialogs->thenAnswer (kind == Kind::unsavedOk ? 1 : 0);
            }
            editor->refreshBankAndPresetLists();
        }

        void expectDiscardQuestion (Kind kind)
        {
            const bool asked = kind == Kind::unsavedOk || kind == Kind::unsavedCancel;
            ASSERT_EQ (dialogs->shown.size(), asked ? 1u : 0u);
            if (asked)
            {
                EXPECT_EQ (dialogs->shown[0].title, "Warning");
                EXPECT_EQ (dialogs->shown[0].message, discardMessage);
                EXPECT_EQ (dialogs->shown[0].icon, juce::MessageBoxIconType::WarningIcon);
            }
        }
    };
}

TEST_F (PresetChoice, PresetPickAppliesTheChosenProgramOrKeepsTheCurrentOne)
{
    for (Kind kind : { Kind::plain, Kind::modified, Kind::unsavedOk, Kind::unsavedCancel })
    {
        SCOPED_TRACE (describe (kind));
        processor.selectProgram (0, true);
        dialogs->shown.clear();
        prepare (kind);

        const int count = bank().getNumPrograms();
        const juce::String currentName = bank().getProgram (0).getName().toJuceString();
        const juce::String chosenName = bank().getProgram (1).getName().toJuceString();

        editor->presetComboBox.setSelectedItemIndex (1, juce::sendNotificationSync);
        expectDiscardQuestion (kind);

        const juce::String playing = bank().getCurrentProgram().getName().toJuceString();
        if (kind == Kind::unsavedCancel)
        {
            EXPECT_EQ (playing, currentName);
            EXPECT_EQ (bank().getNumPrograms(), count);
            EXPECT_TRUE (bank().getCurrentProgram().isUnsaved());
            bank().getCurrentProgram().setUnsaved (false);  // leave a plain bank to the next case
            bank().getCurrentProgram().revertToStoredValues (true);
        }
        else
        {
            EXPECT_EQ (playing, chosenName);
            EXPECT_EQ (bank().getNumPrograms(), kind == Kind::unsavedOk ? count - 1 : count);
            EXPECT_FALSE (bank().getCurrentProgram().isModified());
            EXPECT_FALSE (processor.getUndoRedoHandler().canUndo());
            if (kind == Kind::modified)
            {
                // Reverted without a question: chosen again, it shows no "*".
                EXPECT_FALSE (bank().getProgram (0).isModified());
                EXPECT_EQ (editor->presetComboBox.getItemText (0), currentName);
            }
        }

        // The box shows what is playing, at once.
        EXPECT_EQ (editor->presetComboBox.getSelectedItemIndex(), bank().getCurrentProgramIndex());
        EXPECT_EQ (editor->presetComboBox.getNumItems(), bank().getNumPrograms());
    }
}

TEST_F (PresetChoice, BankPickAppliesTheChosenBankOrKeepsTheCurrentOne)
{
    for (Kind kind : { Kind::plain, Kind::modified, Kind::unsavedOk, Kind::unsavedCancel })
    {
        SCOPED_TRACE (describe (kind));
        Vantor::ProgramBank mine (bank());
        mine.setReadOnly (false);
        mine.setName (Vantor::String (("Mine " + std::string (describe (kind))).c_str()));
        ASSERT_TRUE (banks().addBank (mine, false));

        const int first = banks().getCurrentBankIndex();
        const int target = banks().indexOfBank (mine.getName());
        dialogs->shown.clear();
        prepare (kind);
        const int count = bank().getNumPrograms();

        editor->bankComboBox.setSelectedItemIndex (target, juce::sendNotificationSync);
        expectDiscardQuestion (kind);

        if (kind == Kind::unsavedCancel)
        {
            EXPECT_EQ (banks().getCurrentBankIndex(), first);
            EXPECT_EQ (bank().getNumPrograms(), count);
            EXPECT_TRUE (bank().getCurrentProgram().isUnsaved());
            bank().getCurrentProgram().setUnsaved (false);
            bank().getCurrentProgram().revertToStoredValues (true);
        }
        else
        {
            EXPECT_EQ (banks().getCurrentBankIndex(), target);
            EXPECT_EQ (banks().getBank (first).getNumPrograms(), kind == Kind::unsavedOk ? count - 1 : count);
            EXPECT_FALSE (banks().getBank (first).getCurrentProgram().isModified());
            EXPECT_FALSE (processor.getUndoRedoHandler().canUndo());
            processor.selectProgramBank (first);
        }

        editor->refreshBankAndPresetLists();
        EXPECT_EQ (editor->bankComboBox.getSelectedItemIndex(), banks().getCurrentBankIndex());
    }
}

TEST_F (PresetChoice, ProgramChangedByTheHostDuringTheQuestionDropsThePick)
{
    processor.selectProgram (0, true);
    bank().getCurrentProgram().setUnsaved (true);
    const int count = bank().getNumPrograms();
    ASSERT_GT (count, 2);

    dialogs->thenAnswer (1);
    dialogs->whileOpen = [this] (const DialogDescription&) { processor.selectProgram (2, false); };
    editor->presetComboBox.setSelectedItemIndex (1, juce::sendNotificationSync);

    EXPECT_EQ (bank().getCurrentProgramIndex(), 2);
    EXPECT_EQ (bank().getNumPrograms(), count);
    EXPECT_TRUE (bank().getProgram (0).isUnsaved());
    EXPECT_EQ (editor->presetComboBox.getSelectedItemIndex(), 2);
}
