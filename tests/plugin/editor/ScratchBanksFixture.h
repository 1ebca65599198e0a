#pragma once

#include "plugin/editor/QVLZantheraKVAudioProcessorEditor.h"

#include "EditorTestProcessor.h"
#include "support/EditorTestSupport.h"
#include "support/ScriptedEditorServices.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace EditorTesting
{
    /** A banks folder inside a scratch folder of its own, removed afterwards, and a processor;
        "outside.txt" beside the banks folder is a sentinel no bank command may touch. */
    class ScratchBanksFolder : public ::testing::Test
    {
    protected:
        const juce::File scratch = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                       .getChildFile ("bank-commands-" + juce::Uuid().toString());
        const juce::File banksJuce = scratch.getChildFile ("Banks");
        const Vantor::File banksFolder { Vantor::String (banksJuce.getFullPathName().toRawUTF8()) };
        const juce::File sentinel = scratch.getChildFile ("outside.txt");
        EditorTestProcessor processor;

        void SetUp() override
        {
            ASSERT_TRUE (scratch.createDirectory());
            ASSERT_TRUE (sentinel.replaceWithText ("keep"));
        }

        void TearDown() override { scratch.deleteRecursively(); }
    };

    /** An editor whose bank and preset commands work in the scratch banks folder, with scripted
        dialogs. */
    class ScratchBanksFixture : public ScratchBanksFolder
    {
    protected:
        using Editor = QVLZantheraKVAudioProcessorEditor;

        std::shared_ptr<Vantor::Testing::ScriptedDialogService> dialogs = std::make_shared<Vantor::Testing::ScriptedDialogService>();
        std::unique_ptr<Editor> editor = makeEditor (processor, dialogs);

        /** An editor on the scratch folder; also for a second plug-in instance. */
        std::unique_ptr<Editor> makeEditor (QVLZantheraKVAudioProcessor& owner, std::shared_ptr<Vantor::Testing::ScriptedDialogService> service)
        {
            auto made = std::make_unique<Editor> (owner, Editor::Services { service, std::make_shared<Vantor::Testing::ScriptedFileChooser>(),
                                                                            std::make_shared<Vantor::Testing::RecordingDocumentOpener>() });
            made->banksFolder = banksFolder;
            return made;
        }

        void TearDown() override
        {
            editor.reset();
            ScratchBanksFolder::TearDown();
        }

        /** A host edit of "LoFi Frequency" as one gesture, taken up by the processor and played. */
        static void editParameter (EditorTestProcessor& owner, float value)
        {
            auto& parameter = owner.hostParameter (Vantor::hostParameterIndex ("LoFi Frequency"));
            parameter.beginChangeGesture();
            parameter.setValueNotifyingHost (value);
            parameter.endChangeGesture();
            owner.takeUpPendingParameterChanges();
            juce::AudioBuffer<float> buffer (2, 32);
            buffer.clear();
            juce::MidiBuffer midi;
            owner.processBlock (buffer, midi);
        }

        void editParameter (float value) { editParameter (processor, value); }

        std::vector<float> programValues()
        {
            const auto& program = currentBank().getCurrentProgram();
            std::vector<float> values;
            for (int i = 0; i < program.getNumParameters(); ++i)
                values.push_back (program.getParameterValue (i));
            return values;
        }

        const Vantor::ProgramBank& currentBank() { return processor.getProgramBanks().getCurrentBank(); }
        juce::File bankFile (const juce::String& name) const { return banksJuce.getChildFile (name + ".bank"); }
        juce::String lastMessage() const { return dialogs->shown.empty() ? juce::String() : dialogs->shown.back().message; }

        /** The last dialog shown is the error with that message. */
        void expectError (const juce::String& message)
        {
            ASSERT_FALSE (dialogs->shown.empty());
            EXPECT_EQ (dialogs->shown.back().title, "Error");
            EXPECT_EQ (dialogs->shown.back().message, message);
        }
    };
}
