#pragma once

#include "framework/core/LinkedList.h"
#include "framework/core/Types.h"
#include "framework/core/Variant.h"

namespace Vantor
{
    /** A linear undo history: actions oldest first and a cursor on the action the next undo
        reverts. What reverting or re-applying an action means is the derived class's business
        (undoAction, redoAction).

        Applying a stored value usually travels the same road as a user's change (a host parameter
        set with notification comes back as a parameter change), and that road records actions.
        While undoAction or redoAction runs the history is therefore closed: addAction records
        nothing, and undo and redo refuse to step, so replaying history never rewrites it. The
        applier receives its own copy of the action, so a clear from inside the apply path cannot
        pull the action away from under it.

        There is no limit on the number of actions. Message-thread only: calls must not overlap. */
    class AbstractUndoRedoHandler
    {
    public:
        /** One recorded change: a type ("Parameter", "Metadata"), a key (the host parameter index,
            or the metadata name), the value that undo puts back and the value that redo puts back. */
        class Action
        {
        public:
            Action (const Variant& type, const Variant& key, const Variant& undoValue, const Variant& redoValue);

            const Variant& getType() const noexcept         { return type; }
            const Variant& getKey() const noexcept          { return key; }
            const Variant& getUndoValue() const noexcept    { return undoValue; }
            const Variant& getRedoValue() const noexcept    { return redoValue; }

            // A gesture fills one action step by step while it runs.
            void setKey (const Variant& newKey)                 { key = newKey; }
            void setUndoValue (const Variant& newUndoValue)     { undoValue = newUndoValue; }
            void setRedoValue (const Variant& newRedoValue)     { redoValue = newRedoValue; }

        private:
            Variant type;
            Variant key;
            Variant undoValue;
            Variant redoValue;
        };

        using ActionList = LinkedList<Action>;

        AbstractUndoRedoHandler();
        virtual ~AbstractUndoRedoHandler();

        AbstractUndoRedoHandler (const AbstractUndoRedoHandler&) = delete;
        AbstractUndoRedoHandler& operator= (const AbstractUndoRedoHandler&) = delete;

        //==============================================================================
        /** Drops every action after the current one (they can no longer be redone), appends a copy
            of action and makes it current; returns its list node. While an action is being applied
            nothing is recorded and the result is null. */
        virtual ActionList::Node* addAction (const Action& action);

        virtual bool canUndo() const;
        virtual bool canRedo() const;

        /** Steps the cursor back over the current action, then reverts it with undoAction; false
            when there is nothing to undo or an action is being applied. */
        virtual bool undo();

        /** Steps the cursor forward, then re-applies the action there with redoAction; false when
            there is nothing to redo or an action is being applied. */
        virtual bool redo();

        /** Removes every action, newest first; nothing is left to undo or redo. */
        virtual void clear();

        //==============================================================================
        int32 getNumActions() const noexcept           { return actions.size(); }

        /** The action the next undo reverts; -1 when there is none. */
        int32 getCurrentIndex() const noexcept         { return currentIndex; }

        const Action& getAction (int32 index) const    { return actions[index]; }

        /** Whether undoAction or redoAction is running. */
        bool isApplyingAction() const noexcept         { return applying; }

    protected:
        virtual void undoAction (const Action& action) = 0;
        virtual void redoAction (const Action& action) = 0;

    private:
        /** Runs the applier on a copy of action with the history closed. */
        void apply (void (AbstractUndoRedoHandler::*applier) (const Action&), const Action& action);

        ActionList actions;
        int32 currentIndex = -1;
        bool applying = false;
    };
}
