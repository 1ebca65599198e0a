#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

class QVLZantheraKVAudioProcessor;

/** The plug-in's window, 975 x 600. The processor starts its timer at 30 Hz when it creates it;
    each tick picks up the processor's request to refresh the bank and preset lists. */
class QVLZantheraKVAudioProcessorEditor : public juce::AudioProcessorEditor,
                                          public juce::Timer
{
public:
    static constexpr int width = 975;
    static constexpr int height = 600;

    explicit QVLZantheraKVAudioProcessorEditor (QVLZantheraKVAudioProcessor& processor);
    ~QVLZantheraKVAudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;

    /** Set by the processor (on whatever thread changes a parameter) when the current program
        first becomes modified; the timer clears it and refreshes the lists. */
    std::atomic<bool> presetListNeedsRefresh { false };

    /** How many refreshes the timer has made. */
    int getNumListRefreshes() const noexcept { return numListRefreshes; }

    void timerCallback() override;

private:
    QVLZantheraKVAudioProcessor& owner;
    int numListRefreshes = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVLZantheraKVAudioProcessorEditor)
};
