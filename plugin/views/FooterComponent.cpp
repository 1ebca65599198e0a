#include "plugin/views/FooterComponent.h"

FooterComponent::FooterComponent (QVLZantheraKVAudioProcessor& owner, const juce::String& componentName)
    : juce::Component (componentName), processor (owner)
{
    setSize (width, height);
}

FooterComponent::~FooterComponent() = default;

void FooterComponent::refreshFromProcessor()
{
}
