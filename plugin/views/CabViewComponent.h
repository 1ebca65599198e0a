#pragma once

#include "plugin/controls/ComboBoxWithClickCallback.h"
#include "plugin/controls/FilmStripKnob.h"
#include "plugin/controls/HostParameterAttachment.h"
#include "plugin/controls/KnobListeningValueLabel.h"
#include "plugin/controls/DialogService.h"
#include "plugin/controls/FileChooserService.h"
#include "plugin/views/CabinetMetadata.h"
#include "plugin/views/PointerComponent.h"
#include "plugin/processor/HostParameterTable.h"

#include "framework/core/Array.h"
#include "framework/core/File.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <memory>

class QVLZantheraKVAudioProcessor;

/** The page of one cabinet: index 0 serves chain A, 1 chain B. It is 949 x 338; the editor places
    it and calls refreshFromProcessor on its timer while it is shown.

    The page holds no cabinet value of its own. Knobs, the microphone pad and the selector write
    the chain's host parameters and the current program's cabinet metadata, and the refresh reads
    them back without notification, so polling never writes to the host or the undo history.

    The microphone pad is a circle of radius 180 around (472, 250): the pointer marks (Mic X, Mic Y)
    and the picture of the microphone right of it follows Mic X and Mic Z, its frame Mic W. Both
    take no clicks themselves; the page's own mouse handlers drag them (the left button moves the
    pointer or the microphone, the right button on either changes Mic W), and they move on the next
    refresh, once the host values changed.

    The selector lists the built-in cabinets, "Load..." and the WAV files beside the file in use.
    A choice writes the program's metadata first; the cabinets accept or refuse it. */
class CabViewComponent : public juce::Component,
                         public juce::Slider::Listener,
                         public juce::ComboBox::Listener
{
public:
    static constexpr int width = 949;
    static constexpr int height = 338;

    /** Item ids of the selector. */
    static constexpr int loadItemId = 1;
    static constexpr int firstBuiltInItemId = 100;
    static constexpr int firstFileItemId = 1000;

    /** The five small knobs, top to bottom. */
    enum class SmallKnob { micZ, micW, resonance, hpf, lpf };
    static constexpr int numSmallKnobs = 5;

    /** The file chooser and the alert run nested message loops: when they return, the page may be
        gone or the program may have changed, and the page checks before it goes on. A null service
        is the plug-in's own: alert windows, the system's chooser, the processor's program. */
    CabViewComponent (QVLZantheraKVAudioProcessor& processor, int cabinetIndex, const juce::String& componentName,
                      std::shared_ptr<DialogService> dialogs = nullptr, std::shared_ptr<FileChooserService> fileChooser = nullptr,
                      std::shared_ptr<CabinetMetadata> metadata = nullptr);
    ~CabViewComponent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** Sets every control from the processor, without notification; moves pointer and microphone
        only when their values changed, and rebuilds the menu only when the cabinet choice, the
        file or Cab Model changed and the menu is closed. */
    void refreshFromProcessor();

    void sliderValueChanged (juce::Slider* slider) override;
    void sliderDragStarted (juce::Slider* slider) override;
    void sliderDragEnded (juce::Slider* slider) override;

    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void mouseDoubleClick (const juce::MouseEvent& event) override;

    void comboBoxChanged (juce::ComboBox* comboBox) override;

    /** The chain's key of a cabinet metadata name ("IRPath", "InternalCabinet", "AmpLock"); the
        empty text for any other name. */
    Vantor::String getMetadataKey (const Vantor::String& name) const;

    /** Refills the selector from the cabinet store, the program and the folder of the file in use. */
    void rebuildCabinetMenu();
    void selectNextCabinet();
    void selectPreviousCabinet();

    /** The modal error for a refused file, then a menu rebuild. False when the page was closed
        while the alert was open. */
    bool showInvalidFileAlert();

    /** A microphone position outside the pad circle moved onto its edge, in single precision. */
    static juce::Point<float> clampToPadCircle (float x, float y);

    /** The text of a small knob's read-out at value v (0 to 1). */
    static juce::String formatValue (SmallKnob knob, double v);

    //==============================================================================================
    // The controls, for the editor's tests and this page's own.
    Vantor::ComboBoxWithClickCallback& getCabinetSelector() noexcept    { return cabinetSelector; }
    juce::TextButton& getPreviousCabinetButton() noexcept               { return previousCabinetButton; }
    juce::TextButton& getNextCabinetButton() noexcept                   { return nextCabinetButton; }
    Vantor::FilmStripKnob& getKnob (SmallKnob knob) noexcept            { return *knobs[static_cast<size_t> (knob)]; }
    Vantor::KnobListeningValueLabel& getLabel (SmallKnob knob) noexcept { return *labels[static_cast<size_t> (knob)]; }
    Vantor::FilmStripKnob& getMicrophone() noexcept                     { return microphoneKnob; }
    PointerComponent& getPointer() noexcept                             { return pointer; }
    const Vantor::Array<Vantor::File>& getExternalIRFiles() const noexcept { return externalIRFiles; }

    /** The chain's host parameter indices. */
    int getCabModelIndex() const noexcept  { return onChain (Vantor::hostParameterIndex ("Cab A Model"), Vantor::hostParameterIndex ("Cab B Model")); }
    int getMicXIndex() const noexcept      { return onChain (Vantor::hostParameterIndex ("Cab A Mic X"), Vantor::hostParameterIndex ("Cab B Mic X")); }
    int getMicYIndex() const noexcept      { return onChain (Vantor::hostParameterIndex ("Cab A Mic Y"), Vantor::hostParameterIndex ("Cab B Mic Y")); }
    int getMicZIndex() const noexcept      { return onChain (Vantor::hostParameterIndex ("Cab A Mic Z"), Vantor::hostParameterIndex ("Cab B Mic Z")); }
    int getMicWIndex() const noexcept      { return onChain (Vantor::hostParameterIndex ("Cab A Mic W"), Vantor::hostParameterIndex ("Cab B Mic W")); }
    int getHpfIndex() const noexcept       { return onChain (Vantor::hostParameterIndex ("Cab A HPF"), Vantor::hostParameterIndex ("Cab B HPF")); }
    int getLpfIndex() const noexcept       { return onChain (Vantor::hostParameterIndex ("Cab A LPF"), Vantor::hostParameterIndex ("Cab B LPF")); }
    int getResonanceIndex() const noexcept { return onChain (Vantor::hostParameterIndex ("Cab A Resonance"), Vantor::hostParameterIndex ("Cab B Resonance")); }

private:
    int onChain (int onA, int onB) const noexcept { return cabinetIndex == 0 ? onA : onB; }

    juce::AudioProcessorParameter& parameter (int index) const;
    float valueOf (int index) const;
    /** One complete gesture: begin, value with host notification, end. */
    void sendGesture (int index, float value);
    int parameterIndexOf (SmallKnob knob) const noexcept;
    juce::String metadataText (const char* name) const;
    void setMetadata (const char* name, const Vantor::Variant& value);
    void placePointer (juce::Point<float> clamped);
    void stepCabinet (int direction);
    void chooseFileToLoad();

    /** Which bank and program are current, to notice a change during a nested dialog loop. */
    struct ProgramIdentity
    {
        int bank;
        int program;
        juce::String bankName, programName;
        bool operator== (const ProgramIdentity&) const = default;
    };
    ProgramIdentity currentProgramIdentity() const;

    QVLZantheraKVAudioProcessor& processor;
    const int cabinetIndex;
    std::shared_ptr<DialogService> dialogs;
    std::shared_ptr<FileChooserService> fileChooser;
    std::shared_ptr<CabinetMetadata> metadata;
    juce::Image background;

    Vantor::ComboBoxWithClickCallback cabinetSelector { juce::String() };
    juce::TextButton previousCabinetButton { "<" };
    juce::TextButton nextCabinetButton { ">" };
    Vantor::FilmStripKnob micZKnob, micWKnob, resonanceKnob, hpfKnob, lpfKnob;
    Vantor::FilmStripKnob microphoneKnob;
    Vantor::KnobListeningValueLabel micZLabel { nullptr }, micWLabel { nullptr }, resonanceLabel { nullptr },
                                    hpfLabel { nullptr }, lpfLabel { nullptr };
    PointerComponent pointer;

    bool draggingMicrophone = false, draggingPointer = false, draggingMicW = false;
    float lastPointerX = -1.0f, lastPointerY = -1.0f;
    float dragStartX = 0.0f, dragStartY = 0.0f, dragStartZ = 0.0f, dragStartW = 0.0f;
    float lastMicZ = -1.0f;

    Vantor::Array<Vantor::File> externalIRFiles { 16 };
    juce::String lastIRPath, lastInternalCabinet;
    float lastCabModel = -1.0f;     // -1 until the first rebuild of the refresh: that one always runs

    const std::array<Vantor::FilmStripKnob*, numSmallKnobs> knobs { &micZKnob, &micWKnob, &resonanceKnob, &hpfKnob, &lpfKnob };
    const std::array<Vantor::KnobListeningValueLabel*, numSmallKnobs> labels { &micZLabel, &micWLabel, &resonanceLabel,
                                                                               &hpfLabel, &lpfLabel };
    Vantor::KnobAttachments knobAttachments;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CabViewComponent)
};
