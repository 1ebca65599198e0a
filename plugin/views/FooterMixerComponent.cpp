#include "plugin/views/FooterMixerComponent.h"

FooterMixerComponent::FooterMixerComponent (QVLZantheraKVAudioProcessor& owner, const juce::String& componentName)
    : juce::Component (componentName), processor (owner)
{
    setSize (width, height);
}

FooterMixerComponent::~FooterMixerComponent() = default;

void FooterMixerComponent::refreshFromProcessor()
{
}
