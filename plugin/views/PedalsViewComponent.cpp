#include "plugin/views/PedalsViewComponent.h"

PedalsViewComponent::PedalsViewComponent (QVLZantheraKVAudioProcessor& owner, const juce::String& componentName)
    : juce::Component (componentName), processor (owner)
{
    setSize (width, height);
}

PedalsViewComponent::~PedalsViewComponent() = default;

void PedalsViewComponent::refreshFromProcessor()
{
}
