// The processor's undo history: host parameter gestures and metadata changes.

#include "plugin/processor/QVLZantheraKVAudioProcessor.h"

#include "framework/core/Variant.h"

using namespace Vantor;

namespace
{
    using Lock = std::lock_guard<std::recursive_mutex>;
}

QVLZantheraKVAudioProcessor::UndoRedoHandler::UndoRedoHandler (QVLZantheraKVAudioProcessor& owner)
    : processor (owner)
{
}

// Finished gestures enter the history before the new action, so the list keeps the order in which
// the edits were completed. programLock is recursive, which lets takeUpGestures lock it again
// here.
AbstractUndoRedoHandler::ActionList::Node* QVLZantheraKVAudioProcessor::UndoRedoHandler::addAction (const Action& action)
{
    const Lock lock (processor.programLock);
    takeUpGestures();
    return AbstractUndoRedoHandler::addAction (action);
}

// A finished gesture waits in completedGestures until someone takes it up, so even this const
// query has to move the queue into the history first; otherwise a knob just released would not
// count as undoable.
bool QVLZantheraKVAudioProcessor::UndoRedoHandler::canUndo() const
{
    const Lock lock (processor.programLock);
    const_cast<UndoRedoHandler*> (this)->takeUpGestures();
    return AbstractUndoRedoHandler::canUndo();
}

bool QVLZantheraKVAudioProcessor::UndoRedoHandler::canRedo() const
{
    const Lock lock (processor.programLock);
    const_cast<UndoRedoHandler*> (this)->takeUpGestures();
    return AbstractUndoRedoHandler::canRedo();
}

bool QVLZantheraKVAudioProcessor::UndoRedoHandler::undo()
{
    const Lock lock (processor.programLock);
    // Runs under the same lock as the undo step, so host changes noted earlier are dealt with
    // before the action puts its value back.
    processor.takeUpPendingParameterChanges();
    return AbstractUndoRedoHandler::undo();
}

bool QVLZantheraKVAudioProcessor::UndoRedoHandler::redo()
{
    const Lock lock (processor.programLock);
    processor.takeUpPendingParameterChanges();
    return AbstractUndoRedoHandler::redo();
}

// A gesture still running keeps its slot and start value, and is queued when it ends.
void QVLZantheraKVAudioProcessor::UndoRedoHandler::clear()
{
    const Lock lock (processor.programLock);
    {
        // Gestures completed before a program was applied belong to the program that went.
        const std::lock_guard<std::mutex> gestures (gestureLock);
        completedGestures.clear();
    }
    AbstractUndoRedoHandler::clear();
}

// Lock order is programLock, then gestureLock. beginGesture and endGesture take only gestureLock,
// so they never wait for work done under programLock.
void QVLZantheraKVAudioProcessor::UndoRedoHandler::takeUpGestures()
{
    const Lock lock (processor.programLock);
    std::vector<Action> completed;
    {
        const std::lock_guard<std::mutex> gestures (gestureLock);
        // The swap empties the queue in one short step; the history is then extended without
        // holding gestureLock.
        completed.swap (completedGestures);
    }

    // The base version is called by name, because the override would come back into this method
    // for each action.
    for (const Action& action : completed)
        AbstractUndoRedoHandler::addAction (action);
}

void QVLZantheraKVAudioProcessor::UndoRedoHandler::beginGesture (int index)
{
    const auto& parameters = processor.getParameters();

    if (index < 0 || index >= numGestureSlots || index >= parameters.size())
        return;

    // Read before gestureLock is taken, so no parameter code runs while it is held.
    const double start = static_cast<double> (parameters[index]->getValue());
    const std::lock_guard<std::mutex> gestures (gestureLock);
    const auto slot = static_cast<std::size_t> (index);

    // A repeated start is ignored, so the first start value stays the one undo returns to.
    if (gestureRunning[slot])
        return;

    gestureRunning[slot] = true;
    gestureStartValues[slot] = start;
}

void QVLZantheraKVAudioProcessor::UndoRedoHandler::endGesture (int index)
{
    const auto& parameters = processor.getParameters();

    if (index < 0 || index >= numGestureSlots || index >= parameters.size())
        return;

    const double end = static_cast<double> (parameters[index]->getValue());
    const std::lock_guard<std::mutex> gestures (gestureLock);
    const auto slot = static_cast<std::size_t> (index);

    // An end without a start has no valid start value and records nothing.
    if (! gestureRunning[slot])
        return;

    gestureRunning[slot] = false;
    // A move of parameter 5 from 0.25 to 0.75 queues key 5, undo value 0.25 and redo value 0.75.
    // The int key and double values are the types apply checks for.
    completedGestures.emplace_back (Variant ("Parameter"), Variant (index), Variant (gestureStartValues[slot]), Variant (end));
}

void QVLZantheraKVAudioProcessor::UndoRedoHandler::addMetadataAction (const Variant& name, const Variant& oldValue, const Variant& newValue)
{
    addAction (Action (Variant ("Metadata"), name, oldValue, newValue));
}

void QVLZantheraKVAudioProcessor::UndoRedoHandler::undoAction (const Action& action)
{
    apply (action, action.getUndoValue());
}

void QVLZantheraKVAudioProcessor::UndoRedoHandler::redoAction (const Action& action)
{
    apply (action, action.getRedoValue());
}

void QVLZantheraKVAudioProcessor::UndoRedoHandler::apply (const Action& action, const Variant& value)
{
    if (! action.getType().isString())
        return;

    // A parameter takes the value back with host notification and travels the road of any host
    // change from there; no gesture surrounds it, so nothing new is recorded.
    if (action.getType().getString() == "Parameter")
    {
        if (! action.getKey().isInt() || ! value.isDouble())
            return;

        const int index = action.getKey().getInt();
        const auto& parameters = processor.getParameters();

        // The stored double came from a float, so the cast back gives exactly the value read at
        // the gesture.
        if (index >= 0 && index < numGestureSlots && index < parameters.size())
            parameters[index]->setValueNotifyingHost (static_cast<float> (value.getDouble()));
    }
    else if (action.getType().getString() == "Metadata" && action.getKey().isString())
    {
        // A value a cabinet refuses now (a deleted impulse-response file) is not applied.
        processor.applyMetadata (action.getKey().getString(), value);
    }
}

//==================================================================================================
void QVLZantheraKVAudioProcessor::parameterGestureChanged (int parameterIndex, bool gestureIsStarting)
{
    // The start must be reported before the first value change, since beginGesture reads the
    // parameter's value at that moment.
    if (gestureIsStarting)
        undoRedoHandler.beginGesture (parameterIndex);
    else
        undoRedoHandler.endGesture (parameterIndex);
}
