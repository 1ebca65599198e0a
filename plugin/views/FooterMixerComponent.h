#pragma once

#include "framework/core/Variant.h"
#include "plugin/controls/FilmStripKickButton.h"
#include "plugin/controls/FilmStripKnob.h"
#include "plugin/controls/FilmStripToggleButton.h"
#include "plugin/controls/VerticalFader.h"
#include "plugin/processor/HostParameterTable.h"
#include "plugin/views/FooterCommonControls.h"
#include "plugin/views/PageSwitcher.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <optional>
#include <vector>

class QVLZantheraKVAudioProcessor;

/** The footer of the mixer view, in place of the normal footer while the mixer is on (949 x 174).
    It lays out chains A and B as two rows (power, amplifier stepping with its picture, cabinet
    stepping with its name, cabinet power, amplifier-cabinet lock, solo, level), the A/B mix fader,
    the page buttons, and the controls it shares with the normal footer (FooterCommonControls:
    input, output, gate, tuner, meters). It keeps no state of its own: user actions go to host
    parameters, through their attachments, or to the current program's metadata, and
    refreshFromProcessor pulls every control back, without notification. */
class FooterMixerComponent : public juce::Component,
                             public juce::Slider::Listener,
                             public juce::Button::Listener,
                             public juce::ComboBox::Listener,
                             public FooterCommonControls
{
public:
    static constexpr int width = 949;
    static constexpr int height = 174;

    /** The value read-outs: a label shown while its knob is dragged (40 x 16). */
    using ValueLabel = Vantor::ValueLabel;

    /** The host parameters of one chain, and its metadata keys. */
    struct ChainBinding
    {
        int ampStatus, ampModel, cabinetStatus, cabinetModel, level, solo, otherSolo;
        const char* lockKey;
        const char* cabinetKey;
    };

    static constexpr ChainBinding chainA { Vantor::hostParameterIndex ("Amp A Status"),
                                             Vantor::hostParameterIndex ("Amp A Model"),
                                             Vantor::hostParameterIndex ("Cab A Status"),
                                             Vantor::hostParameterIndex ("Cab A Model"),
                                             Vantor::hostParameterIndex ("Mixer Chain A Level"),
                                             Vantor::hostParameterIndex ("Mixer Chain A Solo"),
                                             Vantor::hostParameterIndex ("Mixer Chain B Solo"),
                                             "AmpCabinetALocked", "InternalCabinetA" };
    static constexpr ChainBinding chainB { Vantor::hostParameterIndex ("Amp B Status"),
                                             Vantor::hostParameterIndex ("Amp B Model"),
                                             Vantor::hostParameterIndex ("Cab B Status"),
                                             Vantor::hostParameterIndex ("Cab B Model"),
                                             Vantor::hostParameterIndex ("Mixer Chain B Level"),
                                             Vantor::hostParameterIndex ("Mixer Chain B Solo"),
                                             Vantor::hostParameterIndex ("Mixer Chain A Solo"),
                                             "AmpCabinetBLocked", "InternalCabinetB" };

    /** Host parameters of the mixer footer's own controls (the common ones: CommonHostParameter). */
    enum HostParameter
    {
        stompsStatusParameter = Vantor::hostParameterIndex ("Stomps Status"),
        effectsStatusParameter = Vantor::hostParameterIndex ("Effects Status"),
        mixerLevelParameter = Vantor::hostParameterIndex ("Mixer Level")
    };

    FooterMixerComponent (QVLZantheraKVAudioProcessor& processor, const juce::String& componentName);
    ~FooterMixerComponent() override;

    /** Sets every control from the processor, without notification. */
    void refreshFromProcessor();

    /** The window whose pages the page buttons show (it outlives the footer); none by default. */
    void setPageSwitcher (PageSwitcher* switcher) noexcept  { pageSwitcher = switcher; }

    void paint (juce::Graphics& g) override;
    void resized() override;

    void sliderValueChanged (juce::Slider* slider) override;
    void sliderDragStarted (juce::Slider* slider) override;
    void sliderDragEnded (juce::Slider* slider) override;
    void buttonClicked (juce::Button* button) override;
    void buttonStateChanged (juce::Button*) override {}
    void comboBoxChanged (juce::ComboBox*) override {}

    /** Where a control's drawing is centred, in footer pixels. */
    using Placement = FooterCommonControls::Placement;

    /** The fixed layout: every placed control and its centre (the version label is placed by its
        top-left corner and is not listed). */
    std::vector<Placement> layoutTable();

    //==============================================================================================
    QVLZantheraKVAudioProcessor& processor;

    juce::TextButton pedalsPageButton, ampAPageButton, ampBPageButton, cabinetAPageButton, cabinetBPageButton;
    Vantor::FilmStripKickButton effectsPageButton;
    Vantor::FilmStripToggleButton stompsPowerButton, ampAPowerButton, ampBPowerButton, cabinetAPowerButton, cabinetBPowerButton;
    Vantor::FilmStripToggleButton effectsOnOffButton;
    Vantor::FilmStripKickButton ampANextButton, ampAPreviousButton, cabinetANextButton, cabinetAPreviousButton;
    Vantor::FilmStripKickButton ampBNextButton, ampBPreviousButton, cabinetBNextButton, cabinetBPreviousButton;
    Vantor::FilmStripToggleButton lockAButton, lockBButton;
    Vantor::FilmStripToggleButton soloAButton, soloBButton;
    Vantor::FilmStripKnob chainALevelKnob, chainBLevelKnob;
    Vantor::VerticalFader mixFader;
    std::array<juce::ImageComponent, 3> ampAImages;
    juce::ImageComponent cabinetAImage;
    std::array<juce::ImageComponent, 3> ampBImages;
    juce::ImageComponent cabinetBImage;
    juce::Label cabinetALabel, cabinetBLabel;
    // gateButton, tunerButton, the input, output and gate knobs and their read-outs, the meters,
    // the tuner display and the version text are FooterCommonControls'.
    ValueLabel chainALevelLabel { ValueLabel::Look::footer }, chainBLevelLabel { ValueLabel::Look::footer },
               mixLabel { ValueLabel::Look::footer };

protected:
    // Where the footer meets the editor and the program's metadata. Tests replace these.

    /** The window's view mode; none without a page switcher. */
    virtual std::optional<int> readEditorViewMode();
    /** Asks the window for that page; nothing without a page switcher. */
    virtual void showEditorPage (int mode);
    /** The current program's metadata value (null when it has none). */
    virtual Vantor::Variant readMetadata (const char* key);
    /** Hands a metadata change to the processor; the result is not looked at. */
    virtual void writeMetadata (const char* key, const Vantor::Variant& value);
    /** The number of built-in cabinets in the ring. */
    virtual int builtInCabinetCount();
    /** The value of the amplifier selector stored in the current program. */
    virtual float storedProgramParameter (int index);

private:
    PageSwitcher* pageSwitcher = nullptr;

    float parameterValue (int index) const;

    void stepAmplifier (const ChainBinding& chain, bool next);
    void stepCabinet (const ChainBinding& chain, bool next);
    void setLock (const ChainBinding& chain, bool locked);
    void setSolo (const ChainBinding& chain, bool on);

    bool metadataFlag (const char* key);
    std::vector<juce::ImageComponent*> pictures();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FooterMixerComponent)
};
