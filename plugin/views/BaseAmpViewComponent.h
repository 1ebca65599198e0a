#pragma once

#include "plugin/views/BaseAmpComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

class QVLZantheraKVAudioProcessor;

/** The amplifier page of one chain: the three amplifier panels of the chain, of which it shows the
    one that the chain's model selector (a host parameter) chooses. It is 949 x 338; the editor
    places it and calls refreshFromProcessor on its timer while it is shown.

    A refresh first refreshes the panel that is visible, then picks the panel to show: a panel that
    comes into view shows the values of its last refresh until the next tick, and the page is empty
    until its first refresh. Switching models never rebuilds a panel. */
class BaseAmpViewComponent : public juce::Component
{
public:
    static constexpr int width = 949;
    static constexpr int height = 338;

    BaseAmpViewComponent (QVLZantheraKVAudioProcessor& processor, int selectorIndex, const juce::String& componentName);
    ~BaseAmpViewComponent() override;

    void resized() override;

    /** Refreshes the visible panels, then shows the selected one. */
    void refreshFromProcessor();

    /** The host index of the chain's model selector. */
    int getSelectorIndex() const noexcept { return selectorIndex; }

    /** The panel of amplifier model 0, 1 or 2. */
    BaseAmpComponent& getPanel (int model) const { return *panels[model]; }

    /** The panel a selector value chooses: three bands of the value tripled in single precision,
        the top value folded into the last band. */
    static int panelForSelectorValue (float value) noexcept;

protected:
    /** chain 0 binds the table's chain A column, chain 1 the chain B column. */
    void buildPanels (int chain);

    QVLZantheraKVAudioProcessor& processor;

private:
    juce::OwnedArray<BaseAmpComponent> panels;
    int selectorIndex;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BaseAmpViewComponent)
};

/** The amplifier page of chain A (model selector "Amp A Model"). */
class AmpAViewComponent final : public BaseAmpViewComponent
{
public:
    AmpAViewComponent (QVLZantheraKVAudioProcessor& processor, const juce::String& componentName);
};

/** The amplifier page of chain B (model selector "Amp B Model"). */
class AmpBViewComponent final : public BaseAmpViewComponent
{
public:
    AmpBViewComponent (QVLZantheraKVAudioProcessor& processor, const juce::String& componentName);
};
