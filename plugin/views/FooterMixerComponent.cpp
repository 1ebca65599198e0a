/*
 * Draws the footer for two chains and turns its clicks and drags into writes for chain A or chain
 * B. A ChainBinding carries one chain's parameter indices and metadata keys, so each stepping,
 * lock or solo method serves both chains. A click is tried first as a page button, then as an
 * attached switch, and only then as a stepper, lock or solo button. Those last handlers write
 * parameters or metadata and leave the pictures, cabinet names and solo pair to
 * refreshFromProcessor, which reads them back.
 */
#include "plugin/views/FooterMixerComponent.h"

#include "plugin/controls/PluginResourceLoader.h"
#include "plugin/processor/QVLZantheraKVAudioProcessor.h"
#include "plugin/views/FooterReadouts.h"

#include <cmath>
#include <mutex>
#include <string>

namespace
{
    namespace Readouts = Vantor::FooterReadouts;

    juce::Image image (const char* name) { return Vantor::PluginResourceLoader::getImage (name); }

    constexpr FooterCommonControls::Layout commonLayout { { 70, 68 }, { 70, 115 }, { 70, 144 }, { 146, 48 },
                                                          { 132, 117 }, { 156, 117 }, 1.0f, 72 };

    juce::String toJuce (const Vantor::String& text)
    {
        // fromUTF8 takes its length in bytes, not characters, so a character count would cut short
        // a name with accented letters.
        return juce::String::fromUTF8 (text.toUTF8(), static_cast<int> (text.getNumBytes (false)));
    }

    /** The knob's share of its range, 0..1. */
    double proportionOfKnob (double knobValue)
    {
        // The 10 is the upper end of the range the constructor gives the level knobs and the
        // fader, and the two have to change together. A knob at 7.5 gives 0.75.
        return juce::jlimit (0.0, 1.0, knobValue / 10.0);
    }
}

FooterMixerComponent::FooterMixerComponent (QVLZantheraKVAudioProcessor& owner, const juce::String& componentName)
    : juce::Component (componentName),
      FooterCommonControls (owner, "ButtonTuner.png"),
      processor (owner),
      effectsPageButton (image ("ButtonFxModule.png"), true, {}),
      stompsPowerButton (image ("ButtonPower.png"), false, {}),
      ampAPowerButton (image ("ButtonPower.png"), false, {}),
      ampBPowerButton (image ("ButtonPower.png"), false, {}),
      cabinetAPowerButton (image ("ButtonPower.png"), false, {}),
      cabinetBPowerButton (image ("ButtonPower.png"), false, {}),
      effectsOnOffButton (image ("ButtonOnOffLarge.png"), true, {}),
      ampANextButton (image ("ButtonForward.png"), false, {}),
      ampAPreviousButton (image ("ButtonBack.png"), false, {}),
      cabinetANextButton (image ("ButtonForward.png"), false, {}),
      cabinetAPreviousButton (image ("ButtonBack.png"), false, {}),
      ampBNextButton (image ("ButtonForward.png"), false, {}),
      ampBPreviousButton (image ("ButtonBack.png"), false, {}),
      cabinetBNextButton (image ("ButtonForward.png"), false, {}),
      cabinetBPreviousButton (image ("ButtonBack.png"), false, {}),
      lockAButton (image ("ButtonLockMixerMode.png"), false, {}),
      lockBButton (image ("ButtonLockMixerMode.png"), false, {}),
      soloAButton (image ("ButtonSolo.png"), false, {}),
      soloBButton (image ("ButtonSolo.png"), false, {}),
      chainALevelKnob (image ("KnobGate.png"), 129, false, {}),
      chainBLevelKnob (image ("KnobGate.png"), 129, false, {}),
      mixFader (image ("FaderHead.png"), {})
{
    for (int i = 0; i < 3; ++i)
    {
        const auto picture = image (("Amp" + std::to_string (i + 1) + "Small.png").c_str());
        ampAImages[static_cast<size_t> (i)].setImage (picture);
        ampBImages[static_cast<size_t> (i)].setImage (picture);
    }

    cabinetAImage.setImage (image ("Cab1Small.png"));
    cabinetBImage.setImage (image ("Cab1Small.png"));

    for (auto* label : { &cabinetALabel, &cabinetBLabel })
    {
        label->setColour (juce::Label::backgroundColourId, juce::Colours::black);
        label->setJustificationType (juce::Justification::centred);
    }

    // Added hidden: the three pictures of a chain share one spot, and a refresh decides which of
    // them shows.
    for (size_t i = 0; i < 3; ++i)
    {
        addChildComponent (ampAImages[i]);
        addChildComponent (ampBImages[i]);
    }

    // Later children lie in front. The page buttons follow the pictures and cabinet names so that
    // they receive the clicks there; the power buttons, steppers and knobs come later still, so a
    // page area cannot cover them.
    for (juce::Component* child : std::initializer_list<juce::Component*> {
             &cabinetAImage, &cabinetBImage, &cabinetALabel, &cabinetBLabel,
             &pedalsPageButton, &ampAPageButton, &ampBPageButton, &cabinetAPageButton, &cabinetBPageButton, &effectsPageButton,
             &stompsPowerButton, &ampAPowerButton, &ampBPowerButton, &cabinetAPowerButton, &cabinetBPowerButton, &effectsOnOffButton,
             &ampANextButton, &ampAPreviousButton, &cabinetANextButton, &cabinetAPreviousButton,
             &ampBNextButton, &ampBPreviousButton, &cabinetBNextButton, &cabinetBPreviousButton,
             &lockAButton, &lockBButton, &soloAButton, &soloBButton, &chainALevelKnob, &chainBLevelKnob, &mixFader })
        addAndMakeVisible (child);

    addCommonControls (*this, {}, { &chainALevelLabel, &chainBLevelLabel, &mixLabel });

    // An alpha of 0 makes a page button invisible but leaves it clickable, which setVisible
    // (false) would not. effectsPageButton is not in this list because it shows a picture of its
    // own.
    for (auto* page : { &pedalsPageButton, &ampAPageButton, &ampBPageButton, &cabinetAPageButton, &cabinetBPageButton })
        page->setAlpha (0.0f);

    for (juce::Button* button : std::initializer_list<juce::Button*> {
             &pedalsPageButton, &ampAPageButton, &ampBPageButton, &cabinetAPageButton, &cabinetBPageButton, &effectsPageButton,
             &stompsPowerButton, &ampAPowerButton, &ampBPowerButton, &cabinetAPowerButton, &cabinetBPowerButton, &effectsOnOffButton,
             &ampANextButton, &ampAPreviousButton, &cabinetANextButton, &cabinetAPreviousButton,
             &ampBNextButton, &ampBPreviousButton, &cabinetBNextButton, &cabinetBPreviousButton,
             &lockAButton, &lockBButton, &soloAButton, &soloBButton })
        button->addListener (this);

    for (juce::Slider* slider : std::initializer_list<juce::Slider*> { &chainALevelKnob, &chainBLevelKnob, &mixFader })
    {
        slider->addListener (this);
        slider->setRange (0.0, 10.0);
        slider->setDoubleClickReturnValue (true, 5.0);
    }

    listenToCommonControls (*this, *this);

    // The level and mix read-outs start from the host's value.
    const auto levelText = [] (double knobValue) { return Readouts::chainLevelText (static_cast<float> (proportionOfKnob (knobValue))); };
    knobAttachments.add (chainALevelKnob, hostParameter (chainA.level), &chainALevelLabel, levelText).readOutFromHostAtDragStart();
    knobAttachments.add (chainBLevelKnob, hostParameter (chainB.level), &chainBLevelLabel, levelText).readOutFromHostAtDragStart();
    knobAttachments.add (mixFader, hostParameter (mixerLevelParameter), &mixLabel,
                         [] (double knobValue) { return Readouts::mixText (proportionOfKnob (knobValue)); }).readOutFromHostAtDragStart();

    // Stomps and effects have one switch for both chains, amplifiers and cabinets one per chain.
    // An entry here serves both directions, since clicks and refreshCommonControls both go through
    // switchAttachments.
    for (const auto& [toggle, index] : std::initializer_list<std::pair<juce::Button*, int>> {
             { &stompsPowerButton, stompsStatusParameter }, { &effectsOnOffButton, effectsStatusParameter },
             { &ampAPowerButton, chainA.ampStatus }, { &ampBPowerButton, chainB.ampStatus },
             { &cabinetAPowerButton, chainA.cabinetStatus }, { &cabinetBPowerButton, chainB.cabinetStatus } })
        switchAttachments.add (*toggle, hostParameter (index));

    // Brings on the first resized(), which sets the transforms by walking getChildren(), so the
    // children have to be added before this.
    setSize (width, height);
}

FooterMixerComponent::~FooterMixerComponent() = default;

//==================================================================================================
void FooterMixerComponent::paint (juce::Graphics& g)
{
    g.drawImage (image ("FooterMixer.png"), getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit, false);
}

// Collects centres in footer pixels for resized(). Chain B repeats chain A's row 70 pixels lower,
// for example the power buttons at y = 40 and 110 or the level knobs at 67 and 137, so moving a
// control in one row means moving its twin. The entries are plain pointers to members and hold
// only while the footer exists.
std::vector<FooterMixerComponent::Placement> FooterMixerComponent::layoutTable()
{
    std::vector<Placement> table {
        { &pedalsPageButton, { 270, 104 } }, { &ampAPageButton, { 444, 59 } }, { &ampBPageButton, { 444, 129 } },
        { &cabinetAPageButton, { 626, 59 } }, { &cabinetBPageButton, { 626, 129 } },
        { &effectsPageButton, { 855, 87 } }, { &effectsOnOffButton, { 855, 131 } }, { &stompsPowerButton, { 309, 60 } },
        { &ampAPowerButton, { 541, 40 } }, { &ampANextButton, { 541, 59 } }, { &ampAPreviousButton, { 541, 78 } },
        { &ampBPowerButton, { 541, 110 } }, { &ampBNextButton, { 541, 129 } }, { &ampBPreviousButton, { 541, 148 } },
        { &cabinetAPowerButton, { 669, 40 } }, { &cabinetANextButton, { 669, 59 } }, { &cabinetAPreviousButton, { 669, 78 } },
        { &cabinetBPowerButton, { 669, 110 } }, { &cabinetBNextButton, { 669, 129 } }, { &cabinetBPreviousButton, { 669, 148 } },
        { &cabinetALabel, { 626, 59 } }, { &cabinetBLabel, { 626, 129 } },
        { &lockAButton, { 565, 59 } }, { &lockBButton, { 565, 129 } }, { &soloAButton, { 764, 59 } }, { &soloBButton, { 764, 129 } },
        { &chainALevelKnob, { 728, 67 } }, { &chainBLevelKnob, { 728, 137 } }, { &mixFader, { 794, 96 } },
        { &chainALevelLabel, { 728, 31 } }, { &chainBLevelLabel, { 728, 101 } }, { &mixLabel, { 794, 60 } },
    };

    for (size_t i = 0; i < 3; ++i)
    {
        table.push_back ({ &ampAImages[i], { 442, 59 } });
        table.push_back ({ &ampBImages[i], { 442, 129 } });
    }

    table.push_back ({ &cabinetAImage, { 626, 59 } });
    table.push_back ({ &cabinetBImage, { 626, 129 } });

    // The common controls join the list too, so resized() centres them once more after
    // layOutCommonControls, from the same commonLayout.
    for (const auto& placement : commonPlacements (commonLayout))
        table.push_back (placement);

    return table;
}

std::vector<juce::ImageComponent*> FooterMixerComponent::pictures()
{
    std::vector<juce::ImageComponent*> all { &cabinetAImage, &cabinetBImage };

    for (size_t i = 0; i < 3; ++i)
    {
        all.push_back (&ampAImages[i]);
        all.push_back (&ampBImages[i]);
    }

    return all;
}

void FooterMixerComponent::resized()
{
    const auto& halfScale = Vantor::PluginResourceLoader::getHalfScaleTransform();

    // The transforms go first because setCentrePosition converts each centre through them. Labels
    // and the invisible page areas are not halved, so the sizes given to them below are their
    // sizes on screen.
    for (auto* child : getChildren())
    {
        const bool fullSize = child == &tunerMarks || dynamic_cast<juce::Label*> (child) != nullptr
                           || child == &pedalsPageButton || child == &ampAPageButton || child == &ampBPageButton
                           || child == &cabinetAPageButton || child == &cabinetBPageButton;
        child->setTransform (fullSize ? juce::AffineTransform() : halfScale);
    }

    pedalsPageButton.setSize (118, 70);
    for (auto* page : { &ampAPageButton, &ampBPageButton })
        page->setSize (172, 64);
    for (auto* page : { &cabinetAPageButton, &cabinetBPageButton })
        page->setSize (60, 61);

    // The full image size is right here, as the transform halves it on screen.
    for (auto* picture : pictures())
        picture->setSize (picture->getImage().getWidth(), picture->getImage().getHeight());

    // The picture is halved by its transform but the label is not, hence the division: a picture
    // 120 pixels wide shows 60 wide, and so does its label.
    cabinetALabel.setSize (cabinetAImage.getImage().getWidth() / 2, 18);
    cabinetBLabel.setSize (cabinetBImage.getImage().getWidth() / 2, 18);
    mixFader.setSize (80, 296);
    mixLabel.setSize (72, 16);

    layOutCommonControls (commonLayout, getLocalBounds());

    // Centres come last: setCentrePosition works from the current size, and a later setSize would
    // keep the corner and move the centre.
    for (const auto& placement : layoutTable())
        placement.control->setCentrePosition (placement.centre);
}

//==================================================================================================
float FooterMixerComponent::parameterValue (int index) const
{
    return hostParameter (index).getValue();
}

// Without a page switcher the result is empty, which lets the refresh skip the page request.
std::optional<int> FooterMixerComponent::readEditorViewMode()
{
    if (pageSwitcher != nullptr)
        return pageSwitcher->getViewMode();

    return std::nullopt;
}

void FooterMixerComponent::showEditorPage (int mode)
{
    if (pageSwitcher != nullptr)
        pageSwitcher->setViewMode (mode);
}

Vantor::Variant FooterMixerComponent::readMetadata (const char* key)
{
    return processor.getMetadata (Vantor::String (key));
}

void FooterMixerComponent::writeMetadata (const char* key, const Vantor::Variant& value)
{
    processor.setMetadata (Vantor::String (key), value);
}

int FooterMixerComponent::builtInCabinetCount()
{
    return static_cast<int> (Vantor::CabSimulator::CabinetHandler::getInstance().getBuiltInIRs().size());
}

// Gives the program's own value instead of the host parameter's. Waiting parameter changes are
// taken up first, under the same lock as the read, so the value includes them and no other holder
// of the lock can step in between.
float FooterMixerComponent::storedProgramParameter (int index)
{
    // The host may restore another program on its own thread meanwhile.
    const std::scoped_lock lock (processor.getProgramLock());
    processor.takeUpPendingParameterChanges();
    return processor.getCurrentProgramObject().getParameterValue (index);
}

// An entry that is not a boolean counts as false, so such a chain shows and acts as unlocked.
bool FooterMixerComponent::metadataFlag (const char* key)
{
    const auto value = readMetadata (key);
    return value.isBool() && value.getBool();
}

//==================================================================================================
void FooterMixerComponent::buttonClicked (juce::Button* button)
{
    // The numbers are the editor's page modes: chain B takes 3 and 4, after chain A's 1 and 2, and
    // effects is 5. A page click returns here and writes no parameter.
    const std::pair<juce::Button*, int> pages[] = {
        { &pedalsPageButton, 0 }, { &ampAPageButton, 1 }, { &cabinetAPageButton, 2 },
        { &ampBPageButton, 3 }, { &cabinetBPageButton, 4 }, { &effectsPageButton, 5 } };

    for (const auto& [page, mode] : pages)
        if (button == page)
            return showEditorPage (mode);

    // The power, on/off, gate and tuner switches.
    if (switchAttachments.buttonClicked (button))
        return;

    // The comparison passed as the second argument is true for the forward button and false for
    // the back button. For lock and solo, JUCE flips a toggling button before it calls the
    // listeners, so getToggleState gives the new state.
    if (button == &ampANextButton || button == &ampAPreviousButton)
        stepAmplifier (chainA, button == &ampANextButton);
    else if (button == &ampBNextButton || button == &ampBPreviousButton)
        stepAmplifier (chainB, button == &ampBNextButton);
    else if (button == &cabinetANextButton || button == &cabinetAPreviousButton)
        stepCabinet (chainA, button == &cabinetANextButton);
    else if (button == &cabinetBNextButton || button == &cabinetBPreviousButton)
        stepCabinet (chainB, button == &cabinetBNextButton);
    else if (button == &lockAButton || button == &lockBButton)
        setLock (button == &lockAButton ? chainA : chainB, button->getToggleState());
    else if (button == &soloAButton || button == &soloBButton)
        setSolo (button == &soloAButton ? chainA : chainB, button->getToggleState());
}

// The new value is worked out once and used for both the parameter and the cabinet, so with the
// lock on the cabinet matches the new amplifier without waiting for the program to take the change
// up.
void FooterMixerComponent::stepAmplifier (const ChainBinding& chain, bool next)
{
    const float value = Readouts::amplifierStep (parameterValue (chain.ampModel), next);
    Vantor::HostParameterAttachment (hostParameter (chain.ampModel)).setValueAsCompleteGesture (value);

    if (metadataFlag (chain.lockKey))
        writeMetadata (chain.cabinetKey, Vantor::Variant (QVLZantheraKVAudioProcessor::cabinetFollowingAmplifier (value).getName()));
}

// cabinetStep picks the target from the present kind, the name and the number of built-in
// cabinets; this method stores it. Going from the impulse response to a built-in cabinet writes 0
// to the cabinet model, the way back writes 1, and between two built-in cabinets both flags are
// false and the parameter is left alone.
void FooterMixerComponent::stepCabinet (const ChainBinding& chain, bool next)
{
    // Choosing a cabinet by hand ends the lock; with it still on, the next amplifier step would
    // replace the choice.
    writeMetadata (chain.lockKey, Vantor::Variant (false));

    // Kind and name are read before either is written, because the step starts from them. An entry
    // that is not a string goes in as an empty name.
    const bool wasImpulseResponse = parameterValue (chain.cabinetModel) >= 0.5f;
    const auto current = readMetadata (chain.cabinetKey);
    const juce::String name = current.isString() ? toJuce (current.getString()) : juce::String();
    const auto step = Readouts::cabinetStep (wasImpulseResponse, name,
                                                        builtInCabinetCount(), next);

    // An empty name is not stored, so the chain's last cabinet name stays in the metadata.
    if (step.name.isNotEmpty())
        writeMetadata (chain.cabinetKey, Vantor::Variant (Vantor::String (step.name.toRawUTF8())));

    // Leaving the impulse response or reaching it writes the cabinet model; a step between two
    // built-in cabinets changes only the name.
    if (wasImpulseResponse || step.impulseResponse)
        Vantor::HostParameterAttachment (hostParameter (chain.cabinetModel)).setValueOutsideGesture (step.impulseResponse ? 1.0f : 0.0f);
}

void FooterMixerComponent::setLock (const ChainBinding& chain, bool locked)
{
    writeMetadata (chain.lockKey, Vantor::Variant (locked));

    // Only switching on touches the cabinet, which then follows the amplifier model with waiting
    // changes taken up; switching off keeps the present name.
    if (locked)
        writeMetadata (chain.cabinetKey,
                       Vantor::Variant (QVLZantheraKVAudioProcessor::cabinetFollowingAmplifier (storedProgramParameter (chain.ampModel)).getName()));
}

// Writes both solo parameters so that a click does not leave the two chains soloed together. Solo
// on for chain A ends with 1 for A and 0 for B; solo off for A writes 0 to both.
void FooterMixerComponent::setSolo (const ChainBinding& chain, bool on)
{
    Vantor::HostParameterAttachment (hostParameter (chain.solo)).setValueOutsideGesture (on ? 1.0f : 0.0f);
    Vantor::HostParameterAttachment (hostParameter (chain.otherSolo)).setValueOutsideGesture (0.0f);
}

//==================================================================================================
void FooterMixerComponent::sliderValueChanged (juce::Slider* slider)
{
    knobAttachments.sliderValueChanged (slider);
}

void FooterMixerComponent::sliderDragStarted (juce::Slider* slider)
{
    knobAttachments.sliderDragStarted (slider);
}

void FooterMixerComponent::sliderDragEnded (juce::Slider* slider)
{
    knobAttachments.sliderDragEnded (slider);
}

//==================================================================================================
void FooterMixerComponent::refreshFromProcessor()
{
    // Hands the page switcher its own current mode, so setViewMode is called on each refresh even
    // when the page has not changed.
    if (const auto mode = readEditorViewMode())
        showEditorPage (*mode);

    // With a notification the change would reach buttonClicked, and setLock would write metadata
    // from a mere refresh.
    lockAButton.setToggleState (metadataFlag (chainA.lockKey), juce::dontSendNotification);
    lockBButton.setToggleState (metadataFlag (chainB.lockKey), juce::dontSendNotification);

    // The knobs and the fader, the power, on/off, gate and tuner switches, meters and the tuner.
    refreshCommonControls();

    const int ampA = Readouts::amplifierChoiceOf (parameterValue (chainA.ampModel));
    const int ampB = Readouts::amplifierChoiceOf (parameterValue (chainB.ampModel));

    // At most one picture per chain is visible; a choice outside 0 to 2 would hide all three.
    for (size_t i = 0; i < 3; ++i)
    {
        ampAImages[i].setVisible (static_cast<int> (i) == ampA);
        ampBImages[i].setVisible (static_cast<int> (i) == ampB);
    }

    // The limit of 0.5 is the one stepCabinet uses and has to stay the same. From 0.5 up the label
    // reads IR and the stored name is ignored; below it the name shows, or an empty text if the
    // entry is not a string.
    const auto cabinetText = [this] (const ChainBinding& chain)
    {
        if (parameterValue (chain.cabinetModel) >= 0.5f)
            return juce::String ("IR");

        const auto name = readMetadata (chain.cabinetKey);
        return name.isString() ? toJuce (name.getString()) : juce::String();
    };
    cabinetALabel.setText (cabinetText (chainA), juce::dontSendNotification);
    cabinetBLabel.setText (cabinetText (chainB), juce::dontSendNotification);

    // Reading both back is what puts out the other chain's button after setSolo has cleared its
    // parameter.
    soloAButton.setToggleState (Readouts::isOn (parameterValue (chainA.solo)), juce::dontSendNotification);
    soloBButton.setToggleState (Readouts::isOn (parameterValue (chainB.solo)), juce::dontSendNotification);
}
