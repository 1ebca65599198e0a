/*
 * Checks the undo history that grows out of host gestures. Most tests play a short script of
 * parameter changes, gesture begins and ends, undos and redos on a processor, then compare the
 * recorded actions and the resulting values. A completed gesture becomes one action holding the
 * parameter's value at the start and at the end. Undo and redo move a position through the list,
 * so undone actions stay in it until a new gesture replaces them. Cabinet choices go through the
 * same history as metadata actions.
 */
#include "plugin/processor/QVLZantheraKVAudioProcessor.h"

#include "framework/core/Variant.h"
#include "plugin/processor/HostParameterTable.h"
#include "tests/framework/core/SpecialFolderRoot.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Vantor;

namespace
{
    using Processor = QVLZantheraKVAudioProcessor;
    using Handler = Processor::UndoRedoHandler;

    std::string text (const String& s) { return s.toByteString(); }

    /** What a running host does between changes: the editor's timer takes the recorded host
        values into the program, and the next audio block carries everything to the units. */
    void settle (Processor& processor)
    {
        // First the program takes the host values and finished gestures, then the audio block
        // passes the program's values to the units; the other way round the units would be one
        // step behind.
        processor.takeUpPendingParameterChanges();
        juce::AudioBuffer<float> buffer (2, 32);
        buffer.clear();
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);
    }

    // Plain unit parameters of both lo-fi units.
    constexpr int knobA = hostParameterIndex ("LoFi Frequency");
    constexpr int knobB = hostParameterIndex ("LoFi Gain");

    struct Recorded { int key; double undoValue, redoValue; };

    // Lists the whole history, oldest first, including actions that are undone at the moment. Each
    // must be a parameter action, since the key is read as a parameter index.
    std::vector<Recorded> actions (const Handler& handler)
    {
        std::vector<Recorded> list;
        for (int32 i = 0; i < handler.getNumActions(); ++i)
        {
            const auto& action = handler.getAction (i);
            EXPECT_EQ (text (action.getType().getString()), "Parameter");
            list.push_back ({ action.getKey().getInt(), action.getUndoValue().getDouble(), action.getRedoValue().getDouble() });
        }
        return list;
    }

    /** One step of a user at the controls or at the undo buttons. */
    struct Step
    {
        // Only Set, Begin and End use the index, and only Set uses the value; the other kinds
        // leave both at their defaults.
        enum Kind { Set, Begin, End, Undo, Redo, Apply } kind;
        int index = 0;
        float value = 0.0f;
    };

    Step set (int index, float value) { return { Step::Set, index, value }; }
    Step begin (int index)            { return { Step::Begin, index }; }
    Step end (int index)              { return { Step::End, index }; }
    Step gestureUndo()                { return { Step::Undo }; }
    Step gestureRedo()                { return { Step::Redo }; }
    Step applyProgram()               { return { Step::Apply }; }

    // Nothing is settled between the steps, so gestures may still be waiting when an undo comes.
    // The scripts with undo steps expect those gestures to count, so undo() has to see them
    // without help from here.
    void run (Processor& processor, const std::vector<Step>& steps)
    {
        auto& parameters = processor.getParameters();
        for (const Step& step : steps)
        {
            switch (step.kind)
            {
                case Step::Set:   parameters[step.index]->setValueNotifyingHost (step.value); break;
                case Step::Begin: parameters[step.index]->beginChangeGesture(); break;
                case Step::End:   parameters[step.index]->endChangeGesture(); break;
                case Step::Undo:  processor.getUndoRedoHandler().undo(); break;
                case Step::Redo:  processor.getUndoRedoHandler().redo(); break;
                // The waiting values are taken up first, so that the program already holds them
                // when it is applied; otherwise the apply would work from older values.
                case Step::Apply: processor.takeUpPendingParameterChanges(); processor.applyCurrentProgram(); break;
            }
        }
    }

    // Keeps every parameter notification in the order of arrival, so a test can check both how
    // many came and what they said.
    struct HostListener : juce::AudioProcessorListener
    {
        std::vector<std::pair<int, float>> changes;
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override { changes.push_back ({ index, value }); }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    };
}

//==================================================================================================
TEST (ProcessorUndo, AGestureIsUndoneAndRedoneThroughTheHostParameter)
{
    Processor processor;
    // The first set lies outside the gesture and only fixes the start value. The two sets inside
    // it give one action, from 0.2 to 0.7; the 0.5 in between is not recorded.
    run (processor, { set (knobA, 0.2f), begin (knobA), set (knobA, 0.5f), set (knobA, 0.7f), end (knobA) });
    settle (processor); // the editor's timer takes the completed gesture into the history

    Handler& handler = processor.getUndoRedoHandler();
    const auto recorded = actions (handler);
    ASSERT_EQ (recorded.size(), 1u);
    EXPECT_EQ (recorded[0].key, knobA);
    EXPECT_NEAR (recorded[0].undoValue, 0.2, 1e-6);
    EXPECT_NEAR (recorded[0].redoValue, 0.7, 1e-6);

    // Added after the gesture, so the listener sees only what undo and redo send.
    HostListener host;
    processor.addListener (&host);

    // The step is a pointer to a member function, so one loop can check undo and redo against the
    // same list of places.
    struct Expectation { bool (Handler::*step)(); float value; bool canUndo, canRedo; };
    const Expectation expectations[] { { &Handler::undo, 0.2f, false, true }, { &Handler::redo, 0.7f, true, false } };

    for (const auto& expected : expectations)
    {
        host.changes.clear();
        EXPECT_TRUE ((handler.*expected.step)());
        settle (processor);
        // Exactly one notification per step: settling afterwards must not tell the host a second
        // time. ASSERT also guards the access to the first element below.
        ASSERT_EQ (host.changes.size(), 1u);
        EXPECT_EQ (host.changes[0].first, knobA);
        EXPECT_NEAR (host.changes[0].second, expected.value, 1e-6);
        EXPECT_NEAR (processor.getParameters()[knobA]->getValue(), expected.value, 1e-6);
        EXPECT_NEAR (processor.getCurrentProgramObject().getParameterValue (knobA), expected.value, 1e-6);
        for (int channel : { 0, 1 })
            EXPECT_NEAR (processor.getLoFi (channel).getParameter (LoFi::frequencyParameter), expected.value, 1e-6);
        EXPECT_EQ (handler.canUndo(), expected.canUndo);
        EXPECT_EQ (handler.canRedo(), expected.canRedo);
        // Undo moves the position but does not remove the action, so the count stays at one in
        // both passes.
        EXPECT_EQ (handler.getNumActions(), 1);
    }

    // The listener is declared after the processor and is destroyed first, so it has to be taken
    // off before the test ends.
    processor.removeListener (&host);
}

TEST (ProcessorUndo, HistoryFollowsTheGestures)
{
    // A negative number stands for the value that knobB has on a new processor, which is only
    // known at run time. The loop replaces it with startB, both in the recorded undo values and in
    // finalB.
    struct Case
    {
        const char* what;
        std::vector<Step> steps;
        std::vector<Recorded> expected;
        bool canUndo, canRedo;
        float finalA, finalB;
    };

    // In the second case knobA goes 0.1, 0.2, 0.3, 0.4 in three gestures. Two undos bring it back
    // to 0.2, and the gesture on knobB then replaces the two undone actions. That leaves two
    // actions, 0.1 to 0.2 on knobA and the one on knobB, with nothing to redo.
    const Case cases[] {
        { "a gesture ending on its start value still records",
          { set (knobA, 0.4f), begin (knobA), set (knobA, 0.9f), set (knobA, 0.4f), end (knobA) },
          { { knobA, 0.4, 0.4 } }, true, false, 0.4f, -1.0f },
        { "a new gesture after two undos drops the redo tail",
          { set (knobA, 0.1f), begin (knobA), set (knobA, 0.2f), end (knobA), begin (knobA), set (knobA, 0.3f), end (knobA),
            begin (knobA), set (knobA, 0.4f), end (knobA), gestureUndo(), gestureUndo(), begin (knobB), set (knobB, 0.6f), end (knobB) },
          { { knobA, 0.1, 0.2 }, { knobB, -1.0, 0.6 } }, true, false, 0.2f, 0.6f },
        { "overlapping gestures on two parameters keep their own keys and start values",
          { set (knobA, 0.1f), set (knobB, 0.3f), begin (knobA), begin (knobB), set (knobA, 0.6f), set (knobB, 0.9f), end (knobA), end (knobB) },
          { { knobA, 0.1, 0.6 }, { knobB, 0.3, 0.9 } }, true, false, 0.6f, 0.9f },
        { "undoing overlapping gestures moves each parameter back alone, redo moves only the first again",
          { set (knobA, 0.1f), set (knobB, 0.3f), begin (knobA), begin (knobB), set (knobA, 0.6f), set (knobB, 0.9f), end (knobA), end (knobB),
            gestureUndo(), gestureUndo(), gestureRedo() },
          { { knobA, 0.1, 0.6 }, { knobB, 0.3, 0.9 } }, true, true, 0.6f, 0.3f },
        { "a second begin on a running gesture keeps the first start",
          { set (knobA, 0.1f), begin (knobA), set (knobA, 0.5f), begin (knobA), set (knobA, 0.8f), end (knobA), end (knobA) },
          { { knobA, 0.1, 0.8 } }, true, false, 0.8f, -1.0f },
        { "an end without a begin records nothing",
          { set (knobA, 0.3f), end (knobA) }, {}, false, false, 0.3f, -1.0f },
        { "changes outside a gesture record nothing",
          { set (knobA, 0.3f), set (knobA, 0.6f) }, {}, false, false, 0.6f, -1.0f },
        { "nothing to undo or redo after a program is applied",
          { begin (knobA), set (knobA, 0.2f), end (knobA), begin (knobA), set (knobA, 0.4f), end (knobA), gestureUndo(), applyProgram() },
          {}, false, false, 0.2f, -1.0f },
    };

    // Each case gets a processor of its own, so no history or value carries over from the one
    // before.
    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.what);
        Processor processor;
        // Read before the script runs, because the script may move knobB.
        const float startB = processor.getParameters()[knobB]->getValue();
        run (processor, c.steps);
        settle (processor);

        const Handler& handler = processor.getUndoRedoHandler();
        const auto recorded = actions (handler);
        // ASSERT, because the loop below uses the same index for both lists.
        ASSERT_EQ (recorded.size(), c.expected.size());
        for (size_t i = 0; i < recorded.size(); ++i)
        {
            EXPECT_EQ (recorded[i].key, c.expected[i].key) << i;
            EXPECT_NEAR (recorded[i].undoValue, c.expected[i].undoValue < 0.0 ? startB : c.expected[i].undoValue, 1e-6) << i;
            EXPECT_NEAR (recorded[i].redoValue, c.expected[i].redoValue, 1e-6) << i;
        }
        EXPECT_EQ (handler.canUndo(), c.canUndo);
        EXPECT_EQ (handler.canRedo(), c.canRedo);
        EXPECT_NEAR (processor.getParameters()[knobA]->getValue(), c.finalA, 1e-6);
        EXPECT_NEAR (processor.getParameters()[knobB]->getValue(), c.finalB < 0.0f ? startB : c.finalB, 1e-6);
        EXPECT_NEAR (processor.getCurrentProgramObject().getParameterValue (knobA), c.finalA, 1e-6);
    }
}

TEST (ProcessorUndo, TenThousandGesturesLeaveTenThousandSteps)
{
    Processor processor;
    auto* parameter = processor.getParameters()[knobA];
    // Set outside a gesture: it gives the first action its start value without adding an action
    // itself.
    parameter->setValueNotifyingHost (0.0f);

    for (int i = 1; i <= 10000; ++i)
    {
        parameter->beginChangeGesture();
        // The values run from 0.001 up to 0.999 and then fall back to 0, so each gesture ends on a
        // value different from the one it started on.
        parameter->setValueNotifyingHost (static_cast<float> (i % 1000) / 1000.0f);
        parameter->endChangeGesture();
    }

    // One call has to take in all 10000 gestures, since none was taken up while they were being
    // made.
    processor.takeUpPendingParameterChanges();
    Handler& handler = processor.getUndoRedoHandler();
    ASSERT_EQ (handler.getNumActions(), 10000);

    int undone = 0;
    // undo() returns false once nothing is left, which ends the loop; the count must match the
    // number of gestures.
    while (handler.undo())
        ++undone;

    EXPECT_EQ (undone, 10000);
    EXPECT_FLOAT_EQ (parameter->getValue(), 0.0f);
    EXPECT_TRUE (handler.canRedo());
}

TEST (ProcessorUndo, MetadataActionsPutTheValueBackIntoProgramAndCabinets)
{
    Processor processor;
    Handler& handler = processor.getUndoRedoHandler();
    const Variant before = processor.getCurrentProgramObject().getMetadataValue ("InternalCabinetB");
    // If the cabinet were already "Cab 7", undo and redo would make no visible difference.
    ASSERT_NE (text (before.getString()), "Cab 7");

    // The arguments are the key, the value for undo and the value for redo. The second action has
    // a key that the program does not know.
    handler.addMetadataAction (Variant ("InternalCabinetB"), before, Variant ("Cab 7"));
    handler.addMetadataAction (Variant ("NoSuchKey"), Variant ("a"), Variant ("b"));
    ASSERT_EQ (handler.getNumActions(), 2);

    const auto cabinetOf = [&processor] (int cabinet) { return text (processor.getCabinet (cabinet).getMetadata ("InternalCabinet").getString()); };

    // The position starts behind both actions. The first undo and the redo pass over the unknown
    // key and still return true. The next two undos pass it again and then put the old cabinet
    // back.
    EXPECT_TRUE (handler.undo()); // the unknown key is skipped
    EXPECT_TRUE (handler.redo());
    EXPECT_TRUE (handler.undo());
    EXPECT_TRUE (handler.undo());
    EXPECT_EQ (text (processor.getCurrentProgramObject().getMetadataValue ("InternalCabinetB").getString()), text (before.getString()));

    // Redoes the first action only; the one with the unknown key stays undone.
    EXPECT_TRUE (handler.redo());
    // The cabinets are checked next, and they get the choice with the audio block.
    settle (processor);
    EXPECT_EQ (text (processor.getCurrentProgramObject().getMetadataValue ("InternalCabinetB").getString()), "Cab 7");
    // "InternalCabinetB" belongs to cabinets 2 and 3. Cabinet 0 must not have followed.
    for (int cabinet : { 2, 3 })
        EXPECT_EQ (cabinetOf (cabinet), "Cab 7");
    EXPECT_NE (cabinetOf (0), "Cab 7");
    EXPECT_EQ (handler.getNumActions(), 2);
}
