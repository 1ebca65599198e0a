#include "framework/model/AbstractUndoRedoHandler.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>

using Vantor::AbstractUndoRedoHandler;
using Vantor::int32;
using Vantor::String;
using Vantor::Variant;

namespace
{
    using Action = AbstractUndoRedoHandler::Action;

    /** A parameter action whose undo value is key x 10 and redo value key x 10 + 1, so the log
        shows that the right value of the right action was applied. */
    Action parameterAction (int32 key)
    {
        return Action ("Parameter", key, double (key * 10), double (key * 10 + 1));
    }

    /** Logs every application as "u<key>" or "r<key>", with "!" when the value passed is not the
        one the direction asks for; an optional hook runs inside the application. */
    class LoggingHandler : public AbstractUndoRedoHandler
    {
    public:
        std::string log;
        std::function<void (const Action&)> whileApplying;

    protected:
        void undoAction (const Action& action) override     { record ('u', action, action.getUndoValue(), 0); }
        void redoAction (const Action& action) override     { record ('r', action, action.getRedoValue(), 1); }

    private:
        void record (char direction, const Action& action, const Variant& value, int32 offset)
        {
            const int32 key = action.getKey().getInt();

            if (! log.empty())
                log += ' ';

            log += direction;
            log += std::to_string (key);

            if (! (value == Variant (double (key * 10 + offset))))
                log += "!";

            if (whileApplying)
                whileApplying (action);
        }
    };

    std::string historyOf (const AbstractUndoRedoHandler& handler)
    {
        std::string keys;

        for (int32 i = 0; i < handler.getNumActions(); ++i)
        {
            if (i > 0)
                keys += ' ';

            keys += std::to_string (handler.getAction (i).getKey().getInt());
        }

        return keys;
    }

    /** Runs "A<key>" (add), "U" (undo), "R" (redo), "C" (clear); returns the results of the undo
        and redo steps as T and F. */
    std::string run (AbstractUndoRedoHandler& handler, const std::string& script)
    {
        std::istringstream steps (script);
        std::string step, results;

        while (steps >> step)
        {
            switch (step[0])
            {
                case 'A': handler.addAction (parameterAction (std::stoi (step.substr (1)))); break;
                case 'U': results += handler.undo() ? 'T' : 'F'; break;
                case 'R': results += handler.redo() ? 'T' : 'F'; break;
                case 'C': handler.clear(); break;
                default: ADD_FAILURE() << "unknown step " << step;
            }
        }

        return results;
    }

    struct Sequence
    {
        const char* script;
        const char* results;        // undo / redo return values in order
        const char* applied;        // the log of applications
        const char* history;        // keys of the kept actions, oldest first
        int32 currentIndex;
        bool canUndo, canRedo;
    };

    const Sequence sequences[] = {
        { "",                          "",      "",            "",      -1, false, false },
        { "U R",                       "FF",    "",            "",      -1, false, false },
        { "A1",                        "",      "",            "1",      0, true,  false },
        { "A1 U R",                    "TT",    "u1 r1",       "1",      0, true,  false },
        { "A1 A2 U U U",               "TTF",   "u2 u1",       "1 2",   -1, false, true  },
        { "A1 A2 U U R R R",           "TTTTF", "u2 u1 r1 r2", "1 2",    1, true,  false },
        { "A1 A2 A3 U U A4",           "TT",    "u3 u2",       "1 4",    1, true,  false },
        { "A1 A2 A3 U U R A4",         "TTT",   "u3 u2 r2",    "1 2 4",  2, true,  false },
        { "A1 U A2",                   "T",     "u1",          "2",      0, true,  false },
        { "A1 A2 A3 U",                "T",     "u3",          "1 2 3",  1, true,  true  },
        { "A1 A2 C",                   "",      "",            "",      -1, false, false },
        { "A1 A2 U C U R",             "TFF",   "u2",          "",      -1, false, false },
        { "A1 A2 U C A5",              "T",     "u2",          "5",      0, true,  false },
        { "A1 A2 C A3 U R R",          "TTF",   "u3 r3",       "3",      0, true,  false },
    };
}

TEST (AbstractUndoRedoHandler, ActionSequences)
{
    for (const Sequence& sequence : sequences)
    {
        SCOPED_TRACE (sequence.script);
        LoggingHandler handler;

        EXPECT_EQ (run (handler, sequence.script), sequence.results);
        EXPECT_EQ (handler.log, sequence.applied);
        EXPECT_EQ (historyOf (handler), sequence.history);
        EXPECT_EQ (handler.getCurrentIndex(), sequence.currentIndex);
        EXPECT_EQ (handler.canUndo(), sequence.canUndo);
        EXPECT_EQ (handler.canRedo(), sequence.canRedo);
    }
}

TEST (AbstractUndoRedoHandler, KeepsCopiesOfTheActions)
{
    LoggingHandler handler;

    // The processor fills one gesture action step by step and adds it at each gesture's end.
    Action gesture ("Parameter", -1, 0.0, 0.0);
    gesture.setKey (7);
    gesture.setUndoValue (70.0);
    gesture.setRedoValue (71.0);
    auto* node = handler.addAction (gesture);
    ASSERT_NE (node, nullptr);
    EXPECT_EQ (&node->value, &handler.getAction (0));

    gesture.setKey (8);
    gesture.setUndoValue (80.0);
    gesture.setRedoValue (81.0);
    handler.addAction (gesture);
    gesture.setKey (9);

    EXPECT_EQ (handler.getAction (0).getKey().getInt(), 7);
    EXPECT_EQ (handler.getAction (0).getType().getString(), String ("Parameter"));
    EXPECT_EQ (handler.getAction (0).getUndoValue().getDouble(), 70.0);
    EXPECT_EQ (handler.getAction (1).getRedoValue().getDouble(), 81.0);

    EXPECT_TRUE (handler.undo());
    EXPECT_TRUE (handler.undo());
    EXPECT_EQ (handler.log, "u8 u7");

    // Metadata actions carry a name and arbitrary values.
    LoggingHandler metadata;
    metadata.addAction (Action ("Metadata", "InternalCabinetA", "Cab 1", "Cab 2"));
    EXPECT_EQ (metadata.getAction (0).getKey().getString(), String ("InternalCabinetA"));
    EXPECT_EQ (metadata.getAction (0).getRedoValue().getString(), String ("Cab 2"));
}

TEST (AbstractUndoRedoHandler, ApplyingNeverRecordsOrSteps)
{
    LoggingHandler handler;
    run (handler, "A1 A2 A3");

    // What an applier whose value comes back as a parameter change does: record the change, and
    // a listener reacting to it may even try to step the history.
    int32 calls = 0;
    handler.whileApplying = [&] (const Action& action)
    {
        ++calls;
        EXPECT_TRUE (handler.isApplyingAction());
        EXPECT_EQ (handler.addAction (parameterAction (action.getKey().getInt() + 10)), nullptr);
        EXPECT_FALSE (handler.undo());
        EXPECT_FALSE (handler.redo());
    };

    EXPECT_TRUE (handler.undo());
    EXPECT_TRUE (handler.undo());
    EXPECT_TRUE (handler.redo());
    EXPECT_EQ (calls, 3);
    EXPECT_EQ (handler.log, "u3 u2 r2");
    EXPECT_FALSE (handler.isApplyingAction());

    EXPECT_EQ (historyOf (handler), "1 2 3") << "the redo tail survives replaying";
    EXPECT_EQ (handler.getCurrentIndex(), 1);
    EXPECT_TRUE (handler.canRedo());

    // Outside an application, recording works again.
    handler.whileApplying = nullptr;
    EXPECT_NE (handler.addAction (parameterAction (4)), nullptr);
    EXPECT_EQ (historyOf (handler), "1 2 4");
}

TEST (AbstractUndoRedoHandler, ClearFromInsideAnApplicationIsSafe)
{
    LoggingHandler handler;
    run (handler, "A1 A2");

    handler.whileApplying = [&] (const Action& action)
    {
        handler.clear();

        // The applier's action must outlive the list it came from.
        EXPECT_EQ (action.getKey().getInt(), 2);
        EXPECT_EQ (action.getUndoValue().getDouble(), 20.0);
    };

    EXPECT_TRUE (handler.undo());
    EXPECT_EQ (handler.getNumActions(), 0);
    EXPECT_EQ (handler.getCurrentIndex(), -1);
    EXPECT_FALSE (handler.canUndo());
    EXPECT_FALSE (handler.canRedo());
}

TEST (AbstractUndoRedoHandler, KeepsTenThousandActions)
{
    LoggingHandler handler;
    constexpr int32 count = 10000;

    for (int32 i = 0; i < count; ++i)
        handler.addAction (parameterAction (i));

    EXPECT_EQ (handler.getNumActions(), count);
    EXPECT_EQ (handler.getCurrentIndex(), count - 1);

    int32 undone = 0;

    while (handler.undo())
        ++undone;

    EXPECT_EQ (undone, count);
    EXPECT_EQ (handler.log.substr (0, 11), "u9999 u9998");
    EXPECT_EQ (handler.log.substr (handler.log.size() - 5), "u1 u0");
}
