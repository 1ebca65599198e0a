#include "plugin/views/PointerComponent.h"

#include "plugin/controls/PluginResourceLoader.h"

PointerComponent::PointerComponent()
    : juce::Component ("PointerComponent"),
      image (Vantor::PluginResourceLoader::getImage ("PointerMicrophone.png"))
{
    setSize (80, 80);
}

void PointerComponent::paint (juce::Graphics& g)
{
    // Stretched: the picture fills the marker whatever its own proportions.
    if (image.isValid())
        g.drawImage (image, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
}
