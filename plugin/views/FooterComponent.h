#pragma once

#include "plugin/controls/FilmStripKnob.h"
#include "plugin/controls/FilmStripToggleButton.h"
#include "plugin/processor/HostParameterTable.h"
#include "plugin/views/FooterCommonControls.h"
#include "plugin/views/PageSwitcher.h"

#include "framework/core/Variant.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

class QVLZantheraKVAudioProcessor;

/** The footer of the normal view, 949 x 174: the controls in reach whatever page is shown. Input
    and output level knobs with their read-outs and four level meters, the noise gate switch and
    threshold, the tuner switch and display, chain A's amplifier model, the four page buttons,
    the on/off switches of chain A's sections and the amplifier-cabinet lock.

    The controls it shares with the mixer footer come from FooterCommonControls. Knobs write their
    host parameter inside one gesture per drag; switches write begin, value and end in their click
    handler, all through their attachments. refreshFromProcessor (the editor's 30 Hz timer) sets
    every control again from the host parameters, the program's metadata, the meter levels and the
    tuner, with no notification, so polling never writes back. The levels and the tuner reading are written by
    the audio thread and read here without a lock: a mixed value shows for one refresh at most.
    Message thread only. */
class FooterComponent : public juce::Component,
                        public juce::Slider::Listener,
                        public juce::Button::Listener,
                        public juce::ComboBox::Listener,
                        public FooterCommonControls
{
public:
    static constexpr int width = 949;
    static constexpr int height = 174;

    /** Host parameter indices of the footer's own controls (the common ones: CommonHostParameter). */
    enum HostParameter : int
    {
        stompsStatusParameter = Vantor::hostParameterIndex ("Stomps Status"),
        effectsStatusParameter = Vantor::hostParameterIndex ("Effects Status"),
        ampAStatusParameter = Vantor::hostParameterIndex ("Amp A Status"),
        ampAModelParameter = Vantor::hostParameterIndex ("Amp A Model"),
        cabAStatusParameter = Vantor::hostParameterIndex ("Cab A Status")
    };

    /** Editor pages the module buttons choose. */
    enum ViewMode : int { pedalsMode = 0, ampAMode = 1, cabinetAMode = 2, effectsMode = 5 };

    /** The read-outs shown while a knob is dragged (40 x 16). */
    using ValueLabel = Vantor::ValueLabel;

    FooterComponent (QVLZantheraKVAudioProcessor& processor, const juce::String& componentName);
    ~FooterComponent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    void sliderValueChanged (juce::Slider* slider) override;
    void sliderDragStarted (juce::Slider* slider) override;
    void sliderDragEnded (juce::Slider* slider) override;
    void buttonClicked (juce::Button* button) override;
    void buttonStateChanged (juce::Button*) override {}
    void comboBoxChanged (juce::ComboBox*) override {}

    /** Sets every control from the processor, without notification. */
    void refreshFromProcessor();

    /** The window whose pages the module buttons show (it outlives the footer); none by default. */
    void setPageSwitcher (PageSwitcher* switcher) noexcept  { pageSwitcher = switcher; }

    //==============================================================================================
    QVLZantheraKVAudioProcessor* const processor;

    juce::OwnedArray<Vantor::FilmStripToggleButton> ampButtons;
    juce::OwnedArray<Vantor::FilmStripToggleButton> moduleButtons;
    juce::OwnedArray<Vantor::FilmStripToggleButton> onOffButtons;
    Vantor::FilmStripToggleButton lockButton;
    // gateButton, tunerButton, the knobs, meters, tuner display, read-outs and version text are
    // FooterCommonControls'.

    /** Host parameter of each on/off button, in button order. */
    static constexpr std::array<int, 4> onOffParameters { stompsStatusParameter, ampAStatusParameter,
                                                          cabAStatusParameter, effectsStatusParameter };
    /** Page of each module button, in button order. */
    static constexpr std::array<int, 4> moduleViewModes { pedalsMode, ampAMode, cabinetAMode, effectsMode };

protected:
    // The window's pages, through the page switcher it gave. A footer without one (alone in a
    // test) reads mode -1 and asks for no page.
    virtual int currentViewMode() const;
    virtual void requestViewMode (int mode);

    // The current program's metadata, as the processor reads and writes it.
    virtual Vantor::Variant readMetadata (const char* key) const;
    virtual void writeMetadata (const char* key, const Vantor::Variant& value);

private:
    PageSwitcher* pageSwitcher = nullptr;

    float hostValue (int index) const;
    void selectOnly (juce::OwnedArray<Vantor::FilmStripToggleButton>& buttons, int selected);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FooterComponent)
};
