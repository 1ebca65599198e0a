#include "plugin/views/CabViewComponent.h"

CabViewComponent::CabViewComponent (QVLZantheraKVAudioProcessor& owner, int cabinetIndex, const juce::String& componentName)
    : juce::Component (componentName), processor (owner), cabinet (cabinetIndex)
{
    setSize (width, height);
}

CabViewComponent::~CabViewComponent() = default;

void CabViewComponent::refreshFromProcessor()
{
}
