// The processor's editor factory lives with the editor: the processor's own code never includes
// the editor's, and the editor is the one that knows how it wants to be started.

#include "plugin/editor/QVLZantheraKVAudioProcessorEditor.h"

#include "plugin/processor/QVLZantheraKVAudioProcessor.h"

namespace
{
    constexpr int editorTimerHz = 30;
}

juce::AudioProcessorEditor* QVLZantheraKVAudioProcessor::createEditor()
{
    auto* editor = new QVLZantheraKVAudioProcessorEditor (*this);
    editor->startTimerHz (editorTimerHz);
    return editor;
}
