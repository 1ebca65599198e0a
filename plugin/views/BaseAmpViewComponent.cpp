#include "plugin/views/BaseAmpViewComponent.h"

BaseAmpViewComponent::BaseAmpViewComponent (QVLZantheraKVAudioProcessor& owner, int selector, const juce::String& componentName)
    : juce::Component (componentName), processor (owner), selectorIndex (selector)
{
    setSize (width, height);
}

BaseAmpViewComponent::~BaseAmpViewComponent() = default;

void BaseAmpViewComponent::refreshFromProcessor()
{
}

AmpAViewComponent::AmpAViewComponent (QVLZantheraKVAudioProcessor& owner, const juce::String& componentName)
    : BaseAmpViewComponent (owner, 34, componentName)
{
}

AmpBViewComponent::AmpBViewComponent (QVLZantheraKVAudioProcessor& owner, const juce::String& componentName)
    : BaseAmpViewComponent (owner, 36, componentName)
{
}
