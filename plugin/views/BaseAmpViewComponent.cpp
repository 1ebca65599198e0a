/*
 * Builds one chain's three amplifier panels once and afterwards only switches which of them is
 * visible. The derived constructors pass a selector index to the base and then call buildPanels
 * for a chain, and the two must belong together. A panel's place in the panels array is its model
 * number, which ties the binders, the tables and the selector's result to each other.
 */
#include "plugin/views/BaseAmpViewComponent.h"

#include "plugin/processor/QVLZantheraKVAudioProcessor.h"
#include "plugin/views/Amp3Component.h"
#include "plugin/views/TubeAmpComponent.h"

BaseAmpViewComponent::BaseAmpViewComponent (QVLZantheraKVAudioProcessor& owner, int selector, const juce::String& componentName)
    : juce::Component (componentName),
      processor (owner),
      selectorIndex (selector)
{
    // No panel exists yet, so this layout pass finds nothing to place; buildPanels calls resized()
    // itself once they do.
    setSize (width, height);
}

BaseAmpViewComponent::~BaseAmpViewComponent()
{
    while (! panels.isEmpty())
        panels.removeLast();
}

void BaseAmpViewComponent::buildPanels (int chain)
{
    using namespace Vantor::AmpPanelControls;

    // The panels keep copies; these binders end with the page's construction.
    Vantor::ParameterBinder binders[3];
    for (int model = 0; model < 3; ++model)
        for (const auto& row : Vantor::AmpPanelControls::panels[static_cast<std::size_t> (model)])
            binders[model].bind (row.controlIndex, hostIndexOf (row, chain));

    panels.add (new Amp1Component (processor, binders[0], "Amp1"));
    panels.add (new Amp2Component (processor, binders[1], "Amp2"));
    panels.add (new Amp3Component (processor, binders[2], "Amp3"));

    for (auto* panel : panels)
        addChildComponent (panel);

    resized();
}

void BaseAmpViewComponent::resized()
{
    for (auto* panel : panels)
        panel->setBounds (0, 0, width, height);
}

int BaseAmpViewComponent::panelForSelectorValue (float value) noexcept
{
    // A value of 0.5 gives 1.5 and so panel 1; 1.0 gives 3.0, which the outer jmin brings down to
    // 2. The negated test sends NaN to panel 0 along with zero and negatives, and the inner jmin
    // keeps huge values within the range of the cast.
    const float tripled = 3.0f * value;
    if (! (tripled > 0.0f))
        return 0;
    return juce::jmin (static_cast<int> (juce::jmin (tripled, 3.0f)), 2);
}

void BaseAmpViewComponent::refreshFromProcessor()
{
    for (auto* panel : panels)
        if (panel->isVisible())
            panel->refreshFromProcessor();

    const int selected = panelForSelectorValue (processor.getParameters()[selectorIndex]->getValue());
    for (int model = 0; model < panels.size(); ++model)
        panels[model]->setVisible (model == selected);
}

//==================================================================================================
AmpAViewComponent::AmpAViewComponent (QVLZantheraKVAudioProcessor& owner, const juce::String& componentName)
    : BaseAmpViewComponent (owner, Vantor::AmpPanelControls::ampAModelIndex, componentName)
{
    buildPanels (0);
}

AmpBViewComponent::AmpBViewComponent (QVLZantheraKVAudioProcessor& owner, const juce::String& componentName)
    : BaseAmpViewComponent (owner, Vantor::AmpPanelControls::ampBModelIndex, componentName)
{
    buildPanels (1);
}
