// A whole editor session on the real processor while the audio thread plays: the editor opened,
// ticked, its knobs dragged on every page of both views (each amplifier panel too), bank and
// preset commands run with answered dialogs, then closed; several rounds. The audio thread runs
// processBlock the whole time, each block inside the allocation checker. The stress variant adds
// a host thread that edits parameters and saves and restores the state meanwhile; ThreadSanitizer
// runs it.

#include "plugin/editor/QVLZantheraKVAudioProcessorEditor.h"

#include "ScratchBanksFixture.h"
#include "support/AllocationChecker.h"
#include "support/EditorTestSupport.h"
#include "support/ScriptedEditorServices.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <thread>
#include <vector>

using namespace EditorTesting;
using Editor = QVLZantheraKVAudioProcessorEditor;

namespace
{
    constexpr int tunerStatusParameter = Vantor::hostParameterIndex ("Tuner Status");
    constexpr int ampAModelParameter = Vantor::hostParameterIndex ("Amp A Model");
    constexpr int ampBModelParameter = Vantor::hostParameterIndex ("Amp B Model");

    /** Accepts every dialog: a question with a text field gets the name the session set for it.
        Records the titles, in order. */
    class AcceptingDialogService final : public DialogService
    {
    public:
        DialogAnswer run (const DialogDescription& dialog) override
        {
            titles.push_back (dialog.title);
            return { 1, dialog.hasTextField() ? nextName : juce::String() };
        }

        juce::String nextName;
        std::vector<juce::String> titles;
    };

    /** Plays a 440 Hz sine through processBlock until stopped, every block inside the allocation
        checker; the counts are read after stop(). */
    class AudioThread
    {
    public:
        static constexpr int blockSize = 256;
        static constexpr double sampleRate = 44100.0;

        explicit AudioThread (QVLZantheraKVAudioProcessor& processorToPlay) : processor (processorToPlay)
        {
            processor.prepareToPlay (sampleRate, blockSize);
            thread = std::thread ([this] { run(); });
        }

        ~AudioThread() { stop(); }

        void stop()
        {
            running = false;
            if (thread.joinable())
                thread.join();
        }

        Vantor::int64 blocks = 0, allocations = 0, deallocations = 0, locks = 0;
        bool allFinite = true;

    private:
        void run()
        {
            juce::AudioBuffer<float> buffer (2, blockSize);
            juce::MidiBuffer midi;
            double phase = 0.0;
            const double step = juce::MathConstants<double>::twoPi * 440.0 / sampleRate;

            while (running.load())
            {
                for (int i = 0; i < blockSize; ++i, phase += step)
                    for (int channel = 0; channel < 2; ++channel)
                        buffer.setSample (channel, i, 0.5f * static_cast<float> (std::sin (phase)));

                Vantor::Testing::ScopedAllocationCheck check;
                processor.processBlock (buffer, midi);
                check.stop();

                allocations += check.allocations();
                deallocations += check.deallocations();
                locks += check.locks();

                for (int channel = 0; channel < 2; ++channel)
                    for (int i = 0; i < blockSize; ++i)
                        allFinite = allFinite && std::isfinite (buffer.getSample (channel, i));

                ++blocks;
            }
        }

        QVLZantheraKVAudioProcessor& processor;
        std::atomic<bool> running { true };
        std::thread thread;
    };

    /** Every slider the user can reach under the component: visible and enabled all the way down. */
    void collectReachableSliders (juce::Component& component, std::vector<juce::Slider*>& sliders)
    {
        for (auto* child : component.getChildren())
        {
            if (! child->isVisible() || ! child->isEnabled())
                continue;

            if (auto* slider = dynamic_cast<juce::Slider*> (child))
                sliders.push_back (slider);
            else
                collectReachableSliders (*child, sliders);
        }
    }

    /** The state with the program's name (the first "Name" entry) replaced. */
    juce::MemoryBlock renamedState (const juce::MemoryBlock& state, const juce::String& name)
    {
        const juce::String text = juce::String::fromUTF8 (static_cast<const char*> (state.getData()));
        const juce::String key = "\"Name\" : \"";
        EXPECT_GE (text.indexOf (key), 0) << text;
        const int start = text.indexOf (key) + key.length();
        const int end = text.indexOf (start, "\"");
        const juce::String renamed = text.substring (0, start) + name + text.substring (end);

        juce::MemoryBlock block (renamed.toRawUTF8(), renamed.getNumBytesAsUTF8());
        block.append ("", 1);
        return block;
    }

    class EditorSession : public ScratchBanksFolder
    {
    protected:
        std::shared_ptr<AcceptingDialogService> dialogs = std::make_shared<AcceptingDialogService>();

        void TearDown() override
        {
            Editor::clipboardProgram.reset();
            ScratchBanksFolder::TearDown();
        }

        std::unique_ptr<Editor> openEditor()
        {
            auto editor = std::make_unique<Editor> (processor, Editor::Services { dialogs, std::make_shared<Vantor::Testing::ScriptedFileChooser>(),
                                                                                  std::make_shared<Vantor::Testing::RecordingDocumentOpener>() });
            editor->banksFolder = banksFolder;
            editor->startTimerHz (30);
            return editor;
        }

        void setHost (int index, float value) { processor.hostParameter (index).setValueNotifyingHost (value); }

        /** One tick of the editor's own, then a moment of the message loop (its timer included). */
        static void tick (Editor& editor)
        {
            editor.timerCallback();
            Vantor::Testing::pumpMessages (5);
        }

        /** Drags every reachable knob of the editor to a new place, ticking between drags, and
            draws the editor once. */
        static void dragKnobs (Editor& editor, int round)
        {
            std::vector<juce::Slider*> sliders;
            collectReachableSliders (editor, sliders);

            for (size_t k = 0; k < sliders.size(); ++k)
            {
                auto& slider = *sliders[k];
                const double proportion = static_cast<double> ((k * 7 + static_cast<size_t> (round) * 3) % 11) / 10.0;
                Vantor::Testing::drag (slider, slider.getMinimum() + proportion * (slider.getMaximum() - slider.getMinimum()));

                if (k % 8 == 0)
                    editor.timerCallback();
            }

            tick (editor);
            (void) Vantor::Testing::snapshotOf (editor);
        }

        /** Every page of the view, each amplifier panel in turn on the amplifier pages. */
        void visitPages (Editor& editor, bool mixerView, int round)
        {
            Vantor::Testing::click (mixerView ? editor.mixerModeButton : editor.normalModeButton);
            tick (editor);

            const std::vector<int> modes = mixerView ? std::vector<int> { 0, 1, 2, 3, 4, 5 } : std::vector<int> { 0, 1, 2, 5 };

            for (const int mode : modes)
            {
                editor.setViewMode (mode);
                tick (editor);

                const bool ampPage = mode == Editor::ampAMode || mode == Editor::ampBMode;
                const int selector = mode == Editor::ampBMode ? ampBModelParameter : ampAModelParameter;

                for (const float model : ampPage ? std::vector<float> { 0.0f, 0.5f, 1.0f } : std::vector<float> { -1.0f })
                {
                    if (model >= 0.0f)
                    {
                        setHost (selector, model);
                        tick (editor);
                    }

                    dragKnobs (editor, round);
                }
            }
        }

        /** Creates a bank in the scratch folder, works on its presets, renames it and removes it. */
        void runCommands (Editor& editor, int round)
        {
            const juce::String suffix (round);
            const auto named = [this, &editor] (const juce::String& name, void (Editor::*command)())
            {
                dialogs->nextName = name;
                (editor.*command)();
                tick (editor);
            };

            named ("Session Bank " + suffix, &Editor::createBank);
            named ("Session Preset " + suffix, &Editor::createPreset);
            dragKnobs (editor, round);
            editor.savePreset();
            dragKnobs (editor, round + 1);
            named ("Renamed Preset " + suffix, &Editor::renamePreset);

            for (auto* button : { &editor.nextPresetButton, &editor.undoButton, &editor.redoButton,
                                  &editor.copyPresetButton, &editor.pastePresetButton, &editor.previousPresetButton })
            {
                Vantor::Testing::click (*button);
                tick (editor);
            }

            editor.removePreset();
            tick (editor);
            named ("Renamed Bank " + suffix, &Editor::renameBank);
            editor.removeBank();
            tick (editor);
        }

        /** Opens, works and closes the editor, rounds times, while the audio thread plays (and
            whatever hostWork does on a thread of its own until the session ends). */
        AudioThread& playSession (int rounds, std::function<void (const std::atomic<bool>& sessionRunning)> hostWork = {})
        {
            setHost (tunerStatusParameter, 1.0f);
            audio = std::make_unique<AudioThread> (processor);

            std::atomic<bool> sessionRunning { true };
            std::thread host;
            if (hostWork)
                host = std::thread ([&] { hostWork (sessionRunning); });

            for (int round = 0; round < rounds; ++round)
            {
                auto editor = openEditor();
                tick (*editor);
                visitPages (*editor, false, round);
                visitPages (*editor, true, round);
                runCommands (*editor, round);
                editor.reset();
                Vantor::Testing::pumpMessages (5);
            }

            sessionRunning = false;
            if (host.joinable())
                host.join();

            audio->stop();
            return *audio;
        }

        static void expectRealTimeSafe (const AudioThread& audioThread)
        {
            EXPECT_GT (audioThread.blocks, 0);
            EXPECT_TRUE (audioThread.allFinite);
            EXPECT_EQ (audioThread.allocations, 0) << "over " << audioThread.blocks << " blocks";
            EXPECT_EQ (audioThread.deallocations, 0) << "over " << audioThread.blocks << " blocks";
            EXPECT_EQ (audioThread.locks, 0) << "over " << audioThread.blocks << " blocks";
        }

    private:
        std::unique_ptr<AudioThread> audio;
    };

    class EditorRealTime : public EditorSession {};
    class EditorSessionStress : public EditorSession {};
}

TEST_F (EditorRealTime, AudioThreadNeitherAllocatesNorLocksWhileTheEditorIsUsed)
{
    constexpr int rounds = 3;
    expectRealTimeSafe (playSession (rounds));

    // Every command ran to its end: the dialogs it asks, no error, and the session's banks gone
    // from the scratch folder again.
    const std::vector<juce::String> perRound { "Create new Bank", "Create preset", "Edit preset name", "Remove preset",
                                               "Edit bank name", "Remove bank" };
    std::vector<juce::String> expected;
    for (int round = 0; round < rounds; ++round)
        expected.insert (expected.end(), perRound.begin(), perRound.end());

    EXPECT_EQ (dialogs->titles, expected);
    EXPECT_EQ (banksJuce.findChildFiles (juce::File::findFiles, false, "*.bank").size(), 0);
    EXPECT_EQ (sentinel.loadFileAsString(), "keep");
}

// The host edits parameters (as gestures) and saves and restores the state on a thread of its
// own while the editor reads levels, tuner readouts, parameters and the program, and the audio
// thread writes them.
TEST_F (EditorSessionStress, EditorHostAndAudioThreadsShareTheProcessor)
{
    std::atomic<int> restores { 0 };

    const auto& audioThread = playSession (2, [this, &restores] (const std::atomic<bool>& sessionRunning)
    {
        for (int step = 0; sessionRunning.load(); ++step)
        {
            auto& parameter = processor.hostParameter (step % 2 == 0 ? Vantor::hostParameterIndex ("LoFi Frequency") : Vantor::hostParameterIndex ("Noise Gate Threshold"));
            parameter.beginChangeGesture();
            parameter.setValueNotifyingHost (static_cast<float> (step % 10) / 10.0f);
            parameter.endChangeGesture();

            // Every other restore brings a program of another name, which joins the bank.
            if (step % 16 == 0)
            {
                juce::MemoryBlock state;
                processor.getStateInformation (state);
                const juce::MemoryBlock restored = step % 32 == 0 ? state : renamedState (state, "Host Program");
                processor.setStateInformation (restored.getData(), static_cast<int> (restored.getSize()));
                ++restores;
            }

            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    });

    expectRealTimeSafe (audioThread);
    EXPECT_GT (restores.load(), 0);
}
