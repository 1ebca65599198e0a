#include "plugin/views/EffectsViewComponent.h"

EffectsViewComponent::EffectsViewComponent (QVLZantheraKVAudioProcessor& owner, const juce::String& componentName)
    : juce::Component (componentName), processor (owner)
{
    setSize (width, height);
}

EffectsViewComponent::~EffectsViewComponent() = default;

void EffectsViewComponent::refreshFromProcessor()
{
}
