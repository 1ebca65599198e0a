/*
 * Draws the footer for chain A and turns its clicks into host parameter writes, metadata writes or
 * page requests. The buttons live in arrays whose pictures, parameters, pages and centres share
 * one index, so reordering one list means reordering them all. Attached switches are settled by
 * the attachment lists, while the amplifier, page and lock buttons are handled in buttonClicked.
 * refreshFromProcessor later reads the same sources back, confirming or correcting what a click
 * showed at once.
 */
#include "plugin/views/FooterComponent.h"

#include "plugin/controls/PluginResourceLoader.h"
#include "plugin/processor/QVLZantheraKVAudioProcessor.h"
#include "plugin/views/FooterLayout.h"
#include "plugin/views/FooterReadouts.h"

#include <cmath>

using Vantor::FilmStripKnob;
using Vantor::FilmStripToggleButton;
using Vantor::PluginResourceLoader;
namespace Readouts = Vantor::FooterReadouts;

namespace
{
    const char* const ampImageNames[3] { "ButtonAmp1.png", "ButtonAmp2.png", "ButtonAmp3.png" };
    const char* const moduleImageNames[4] { "ButtonStompModule.png", "ButtonAmpModule.png", "ButtonCabModule.png", "ButtonFxModule.png" };
    // Index 2, the cabinet switch, takes the small picture: its centre is at x = 619, only 32
    // pixels from the lock at 651.
    const char* const onOffImageNames[4] { "ButtonOnOffLarge.png", "ButtonOnOffLarge.png", "ButtonOnOffSmall.png", "ButtonOnOffLarge.png" };
    const char* const moduleTooltips[4] { "Stomp boxes", "Amplifiers", "Cabinets", "Effects" };

    using namespace Vantor::FooterLayout;

    // The gate read-out's centre is given here and not in FooterLayout; it lies 29 pixels below
    // the gate knob's, 144 against 115.
    constexpr FooterCommonControls::Layout commonLayout { gateButtonCentre, gateKnobCentre, { 228, 144 }, tunerButtonCentre,
                                                          tunerMeterCentre, tunerDisplayCentre, 0.75f, 90 };

    constexpr const char* lockKey = QVLZantheraKVAudioProcessor::ampCabinetALockedKey;
    constexpr const char* cabinetKey = QVLZantheraKVAudioProcessor::internalCabinetAKey;

    juce::Image image (const char* name) { return PluginResourceLoader::getImage (name); }

    // It is a template because if constexpr drops the untaken branch only when the condition
    // depends on a template parameter; in a plain function a processor without setMetadata would
    // not compile.
    template <typename Processor>
    void setProgramMetadata (Processor& processor, const Vantor::String& key, const Vantor::Variant& value)
    {
        // A processor without metadata writes leaves the lock to the next refresh, which shows
        // the program's own value again.
        if constexpr (requires { processor.setMetadata (key, value); })
            processor.setMetadata (key, value);
    }
}

FooterComponent::FooterComponent (QVLZantheraKVAudioProcessor& owner, const juce::String& componentName)
    : juce::Component (componentName),
      FooterCommonControls (owner, "ButtonTunerSmall.png"),
      processor (&owner),
      lockButton (image ("ButtonLock.png"), true, {})
{
    for (auto* name : ampImageNames)
        ampButtons.add (new FilmStripToggleButton (image (name), true, {}));
    for (auto* name : moduleImageNames)
        moduleButtons.add (new FilmStripToggleButton (image (name), true, {}));
    for (auto* name : onOffImageNames)
        onOffButtons.add (new FilmStripToggleButton (image (name), true, {}));

    for (auto* buttons : { &ampButtons, &moduleButtons, &onOffButtons })
        for (auto* button : *buttons)
        {
            addAndMakeVisible (button);
            button->addListener (this);
        }

    // The lock button goes in as visibleFirst, so it is drawn behind the common switches, knobs
    // and meters.
    addCommonControls (*this, { &lockButton }, {});
    lockButton.addListener (this);
    listenToCommonControls (*this, *this);

    // The amplifier buttons get no attachment because three of them share one parameter;
    // buttonClicked and refreshFromProcessor map them to it.
    for (int j = 0; j < onOffButtons.size(); ++j)
        switchAttachments.add (*onOffButtons[j], hostParameter (onOffParameters[(size_t) j]));

    for (int j = 0; j < moduleButtons.size(); ++j)
        moduleButtons[j]->setTooltip (moduleTooltips[j]);

    // Comes last because setSize calls resized(), which places the buttons and common controls
    // created above.
    setSize (width, height);
}

FooterComponent::~FooterComponent()
{
    // The common controls belong to a base class and outlive this class's own members, so they are
    // detached while the footer's handlers are still whole.
    stopListeningToCommonControls (*this, *this);
}

void FooterComponent::paint (juce::Graphics& g)
{
    g.drawImage (image ("Footer.png"), getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit, false);
}

void FooterComponent::resized()
{
    const auto& half = PluginResourceLoader::getHalfScaleTransform();

    const auto place = [&half] (juce::Component& control, juce::Point<int> centre)
    {
        // setCentrePosition converts the centre through the inverse of the transform, so the
        // transform has to be set first. At half scale the centre (375, 70) becomes (750, 140)
        // before scaling; in the other order the button would land near (187, 35).
        control.setTransform (half);
        control.setCentrePosition (centre);
    };

    for (int i = 0; i < ampButtons.size(); ++i)
        place (*ampButtons[i], ampCentres[(size_t) i]);
    for (int j = 0; j < moduleButtons.size(); ++j)
        place (*moduleButtons[j], moduleCentres[(size_t) j]);
    for (int j = 0; j < onOffButtons.size(); ++j)
        place (*onOffButtons[j], onOffCentres[(size_t) j]);

    place (lockButton, lockCentre);
    layOutCommonControls (commonLayout, getLocalBounds());
}

//==================================================================================================
float FooterComponent::hostValue (int index) const
{
    return hostParameter (index).getValue();
}

void FooterComponent::sliderValueChanged (juce::Slider* slider)
{
    knobAttachments.sliderValueChanged (slider);
}

void FooterComponent::sliderDragStarted (juce::Slider* slider)
{
    knobAttachments.sliderDragStarted (slider);
}

void FooterComponent::sliderDragEnded (juce::Slider* slider)
{
    knobAttachments.sliderDragEnded (slider);
}

// Makes the array act as a radio group: the selected button is lit and disabled, so a second click
// cannot switch it off, and the others can be clicked. An index outside the array leaves every
// button unlit and enabled.
void FooterComponent::selectOnly (juce::OwnedArray<FilmStripToggleButton>& buttons, int selected)
{
    for (int k = 0; k < buttons.size(); ++k)
    {
        buttons[k]->setToggleState (k == selected, juce::dontSendNotification);
        buttons[k]->setEnabled (k != selected);
    }
}

void FooterComponent::buttonClicked (juce::Button* button)
{
    // The on/off, gate and tuner switches.
    if (switchAttachments.buttonClicked (button))
        return;

    // The cast only serves the pointer comparison in indexOf, which gives -1 for a button of
    // another group.
    if (const int i = ampButtons.indexOf (static_cast<FilmStripToggleButton*> (button)); i >= 0)
    {
        Vantor::HostParameterAttachment model (hostParameter (ampAModelParameter));
        model.setValueAsCompleteGesture (Readouts::amplifierChoiceValue (i));

        // The host parameter holds the value just written; the program takes it up only at the
        // next tick, so the cabinet is chosen from the parameter.
        const auto locked = readMetadata (lockKey);
        if (locked.isBool() && locked.getBool())
            writeMetadata (cabinetKey, Vantor::Variant (QVLZantheraKVAudioProcessor::cabinetFollowingAmplifier (model.getValue()).getName()));

        selectOnly (ampButtons, i);
        return;
    }

    if (const int j = moduleButtons.indexOf (static_cast<FilmStripToggleButton*> (button)); j >= 0)
    {
        // The effects page's button is left to the next refresh, which reads the page shown.
        if (moduleViewModes[(size_t) j] != effectsMode)
            selectOnly (moduleButtons, j);

        requestViewMode (moduleViewModes[(size_t) j]);
        return;
    }

    if (button == &lockButton)
    {
        // Switching the lock on applies the cabinet of the present amplifier at once; switching it
        // off leaves the cabinet name as it was.
        const bool on = lockButton.getToggleState();
        writeMetadata (lockKey, Vantor::Variant (on));
        if (on)
            writeMetadata (cabinetKey, Vantor::Variant (QVLZantheraKVAudioProcessor::cabinetFollowingAmplifier (hostValue (ampAModelParameter)).getName()));
    }
}

//==================================================================================================
void FooterComponent::refreshFromProcessor()
{
    selectOnly (ampButtons, Readouts::amplifierChoiceOf (hostValue (ampAModelParameter)));

    // Pages 3 and 4 (chain B, mixer view only) have no module button: the buttons keep their state.
    const int mode = currentViewMode();
    // The modes in button order are 0, 1, 2 and 5, so mode 5 lights button 3, while the -1 of a
    // footer without a page switcher matches nothing.
    for (int j = 0; j < moduleButtons.size(); ++j)
        if (moduleViewModes[(size_t) j] == mode)
            selectOnly (moduleButtons, j);

    // An entry that is not a boolean shows as unlocked.
    const auto locked = readMetadata (lockKey);
    lockButton.setToggleState (locked.isBool() && locked.getBool(), juce::dontSendNotification);

    // Knobs, the on/off, gate and tuner switches, meters and the tuner display.
    refreshCommonControls();
}

//==================================================================================================
int FooterComponent::currentViewMode() const
{
    return pageSwitcher != nullptr ? pageSwitcher->getViewMode() : -1;
}

void FooterComponent::requestViewMode (int mode)
{
    if (pageSwitcher != nullptr)
        pageSwitcher->setViewMode (mode);
}

Vantor::Variant FooterComponent::readMetadata (const char* key) const
{
    return processor->getMetadata (Vantor::String (key));
}

void FooterComponent::writeMetadata (const char* key, const Vantor::Variant& value)
{
    setProgramMetadata (*processor, Vantor::String (key), value);
}
