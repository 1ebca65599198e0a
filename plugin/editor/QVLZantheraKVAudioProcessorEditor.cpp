#include "plugin/editor/QVLZantheraKVAudioProcessorEditor.h"

#include "plugin/processor/QVLZantheraKVAudioProcessor.h"

QVLZantheraKVAudioProcessorEditor::QVLZantheraKVAudioProcessorEditor (QVLZantheraKVAudioProcessor& processor)
    : juce::AudioProcessorEditor (processor), owner (processor)
{
    setSize (width, height);
    owner.setActiveEditorPointer (this);
}

QVLZantheraKVAudioProcessorEditor::~QVLZantheraKVAudioProcessorEditor()
{
    stopTimer();
    owner.setActiveEditorPointer (nullptr);
}

void QVLZantheraKVAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
}

void QVLZantheraKVAudioProcessorEditor::timerCallback()
{
    // Host changes recorded since the last tick go into the current program (which may raise the
    // flag below).
    owner.takeUpPendingParameterChanges();

    // The bank and preset lists (with their modified mark) are rebuilt here once the editor has them.
    if (presetListNeedsRefresh.exchange (false))
        ++numListRefreshes;
}
