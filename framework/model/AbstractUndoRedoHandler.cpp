/*
 * Keeps a list of actions and a cursor that undo and redo move through it. Both steps end in
 * apply, which raises the applying flag around the derived class's hook; addAction, undo and redo
 * test that flag first and do nothing while it is set.
 */
#include "framework/model/AbstractUndoRedoHandler.h"

namespace Vantor
{
    AbstractUndoRedoHandler::Action::Action (const Variant& typeToUse, const Variant& keyToUse,
                                             const Variant& undoValueToUse, const Variant& redoValueToUse)
        : type (typeToUse), key (keyToUse), undoValue (undoValueToUse), redoValue (redoValueToUse)
    {
    }

    //==============================================================================
    AbstractUndoRedoHandler::AbstractUndoRedoHandler() = default;

    AbstractUndoRedoHandler::~AbstractUndoRedoHandler() = default;

    AbstractUndoRedoHandler::ActionList::Node* AbstractUndoRedoHandler::addAction (const Action& action)
    {
        if (applying)
            return nullptr;

        // With 5 actions and the cursor at 1, three are removed and the new one lands at index 2,
        // where the cursor follows.
        while (actions.size() > currentIndex + 1)
            actions.remove (actions.size() - 1);

        ActionList::Node* const node = actions.append (action);
        ++currentIndex;
        return node;
    }

    bool AbstractUndoRedoHandler::canUndo() const
    {
        return currentIndex >= 0;
    }

    bool AbstractUndoRedoHandler::canRedo() const
    {
        return ! actions.isEmpty() && currentIndex < actions.size() - 1;
    }

    bool AbstractUndoRedoHandler::undo()
    {
        if (applying || ! canUndo())
            return false;

        // The cursor moves before the hook runs and is not touched afterwards, so a clear from
        // inside the hook leaves it at -1.
        const int32 index = currentIndex;
        --currentIndex;
        apply (&AbstractUndoRedoHandler::undoAction, actions[index]);
        return true;
    }

    bool AbstractUndoRedoHandler::redo()
    {
        if (applying || ! canRedo())
            return false;

        ++currentIndex;
        apply (&AbstractUndoRedoHandler::redoAction, actions[currentIndex]);
        return true;
    }

    void AbstractUndoRedoHandler::clear()
    {
        while (! actions.isEmpty())
            actions.remove (actions.size() - 1);

        currentIndex = -1;
    }

    //==============================================================================
    void AbstractUndoRedoHandler::apply (void (AbstractUndoRedoHandler::*applier) (const Action&), const Action& action)
    {
        const Action copy (action);

        applying = true;

        // The destructor lowers the flag even when the hook throws; otherwise the history would
        // stay closed.
        struct Reopen
        {
            bool& flag;
            ~Reopen() { flag = false; }
        } reopen { applying };

        (this->*applier) (copy);
    }
}
