#pragma once

#include "plugin/controls/DialogService.h"
#include "plugin/editor/DocumentOpener.h"
#include "plugin/controls/FileChooserService.h"
#include "plugin/controls/FilmStripToggleButton.h"
#include "plugin/editor/MissingArtworkNotice.h"
#include "plugin/editor/QVLLookAndFeel.h"
#include "plugin/views/BaseAmpViewComponent.h"
#include "plugin/views/CabViewComponent.h"
#include "plugin/views/EffectsViewComponent.h"
#include "plugin/views/FooterComponent.h"
#include "plugin/views/FooterMixerComponent.h"
#include "plugin/views/PageSwitcher.h"
#include "plugin/views/PedalsViewComponent.h"

#include "framework/core/File.h"
#include "plugin/presets/PresetLibrary.h"
#include "plugin/processor/FactoryBankInstaller.h"
#include "framework/model/Program.h"
#include "framework/model/ProgramBankAggregator.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

class QVLZantheraKVAudioProcessor;

/** The plug-in's window, 975 x 600, drawn over one background picture: a top bar (banks, presets,
    undo and redo, routing, the manual), two buttons for the normal and the mixer view, six stacked
    pages of which at most one is shown (the view mode) and the footer of the current view.

    It does not listen to the processor, and the processor does not know it: the processor starts
    its timer at 30 Hz when it creates it, and each tick copies the processor's state into the
    window's own controls, lets the shown page and footer refresh themselves and refills the bank
    and preset lists when the processor's count of program changes moved.

    While it lives its look and feel is the process-wide default, so dialogs and menus draw with it
    too; closing any editor resets the default for every window of the process. Several editors
    of several plug-in instances may be open at once. */
class QVLZantheraKVAudioProcessorEditor : public juce::AudioProcessorEditor,
                                          public juce::Slider::Listener,
                                          public juce::Button::Listener,
                                          public juce::ComboBox::Listener,
                                          public juce::Timer,
                                          public PageSwitcher
{
public:
    static constexpr int width = 975;
    static constexpr int height = 600;

    /** The pages, by view mode. */
    enum ViewMode
    {
        pedalsMode = 0,
        ampAMode = 1,
        cabinetAMode = 2,
        ampBMode = 3,
        cabinetBMode = 4,
        effectsMode = 5
    };

    /** What the editor's commands use to talk to the user. Shared, so that a dialog still running
        when the host closes the editor keeps its service. */
    struct Services
    {
        std::shared_ptr<DialogService> dialogs;
        std::shared_ptr<FileChooserService> fileChooser;
        std::shared_ptr<DocumentOpener> documentOpener;

        /** Alert windows, the system's file chooser and the shell. */
        static Services native();
    };

    explicit QVLZantheraKVAudioProcessorEditor (QVLZantheraKVAudioProcessor& processor,
                                                Services services = Services::native());
    ~QVLZantheraKVAudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** Shows the page of that mode and hides the others; any other value hides all six. The page
        catches up on the next tick. */
    void setViewMode (int mode) override;

    /** The view mode of the page shown. */
    int getViewMode() const override    { return viewMode; }

    /** The 30 Hz refresh: mode buttons, undo and redo, routing, the shown page, the footer of the
        current view, and the lists when asked for. */
    void timerCallback() override;

    /** Refills the bank and preset lists and sets the bank and preset buttons' enabled state. */
    void refreshBankAndPresetLists();

    void sliderValueChanged (juce::Slider*) override {}
    void buttonClicked (juce::Button* button) override;
    void comboBoxChanged (juce::ComboBox* box) override;

    /** Which bank and program are current, by index and name. */
    struct Selection
    {
        int bankIndex = -1;
        juce::String bankName;
        int programIndex = -1;
        juce::String programName;

        bool operator== (const Selection&) const = default;
    };

    /** The processor's current bank and program. */
    Selection getSelection() const;

    /** Runs a dialog for a command. A dialog runs a nested message loop, in which the host may
        close this editor or change the program; so the answer comes back only when, afterwards,
        the editor still exists and the same bank and program (index and name) are current.
        Otherwise nothing comes back, and the command stops without changing anything (and
        without touching the editor, which may be gone). */
    std::optional<DialogAnswer> runDialog (const DialogDescription& dialog);

    /** The folder whose bank files the bank and preset commands read and write: the plug-in's
        banks folder unless a test gives its own. */
    Vantor::File banksFolder = Vantor::getProgramBanksFolder();

    /** The bank commands ("+", "-" and "Edit" of the bank bar). Each runs its dialogs, then has
        the preset library change the bank files and the processor's banks, and shows what came of
        it: the refreshed lists, or the message of a refusal or failure (nothing changed then). */
    void createBank();
    void removeBank();
    void renameBank();

    /** The preset commands that write the current bank's file ("+", "Edit", "-" and "Save" of the
        preset bar). Each reads what the file holds right before it rewrites it, so presets another
        instance stored meanwhile stay in it; the programs in memory change only once the file is
        written. A refusal or a failed write shows its message and changes nothing. Rename, remove
        and save leave a read-only program alone. The work is the preset library's, as above. */
    void createPreset();
    void renamePreset();
    void removePreset();
    void savePreset();

    DialogService& getDialogs() noexcept                { return *services.dialogs; }
    FileChooserService& getFileChooser() noexcept       { return *services.fileChooser; }
    DocumentOpener& getDocumentOpener() noexcept        { return *services.documentOpener; }

    //==============================================================================================
    QVLZantheraKVAudioProcessor* const processor;
    QVLLookAndFeel lookAndFeel;

    FooterComponent footer;
    FooterMixerComponent footerMixer;
    AmpAViewComponent ampAView;
    AmpBViewComponent ampBView;
    PedalsViewComponent pedalsView;
    CabViewComponent cabinetView1;
    CabViewComponent cabinetView2;
    EffectsViewComponent effectsView;

    /** Over the page area when the resource archive cannot be read; not a child otherwise. */
    Vantor::MissingArtworkNotice missingArtworkNotice;

    /** Which page is shown; the footers read it through getViewMode. */
    int viewMode = ampAMode;

    juce::ComboBox bankComboBox;
    juce::ComboBox presetComboBox;
    juce::TextButton addBankButton;
    juce::TextButton removeBankButton;
    juce::TextButton editBankButton;
    juce::TextButton editPresetButton;
    juce::TextButton addPresetButton;
    juce::TextButton removePresetButton;
    juce::TextButton nextPresetButton;
    juce::TextButton previousPresetButton;
    juce::TextButton savePresetButton;
    juce::TextButton resetPresetButton;
    juce::TextButton copyPresetButton;
    juce::TextButton pastePresetButton;
    juce::TextButton undoButton;
    juce::TextButton redoButton;
    juce::TextButton manualButton;
    juce::Label bankLabel;
    juce::Label presetLabel;
    juce::Label routingLabel;
    juce::ComboBox routingComboBox;
    juce::TooltipWindow tooltipWindow;
    Vantor::FilmStripToggleButton normalModeButton;
    Vantor::FilmStripToggleButton mixerModeButton;

    /** Raised (by this editor's own tick, when the processor's count of program changes moved)
        when the lists must be refilled; the tick consumes it by exchange, so a raise during a
        refill is kept. */
    std::atomic<bool> presetListNeedsRefresh { false };

    /** The program of the last "Copy", shared by every editor of the process and kept while none
        is open; freed when the plug-in is unloaded. */
    static std::unique_ptr<Vantor::Program> clipboardProgram;

    /** How many times the lists have been refilled. */
    int getNumListRefreshes() const noexcept { return numListRefreshes; }

private:
    /** The fifteen text buttons, in member order. */
    std::array<juce::TextButton*, 15> textButtons() noexcept;

    /** The preset library on this editor's processor and banks folder, which does the work of the
        bank and preset commands; the editor asks the user first and shows the result. */
    PresetLibrary presets();

    /** Shows what a command came to: the refreshed lists after a change, the message of a refusal
        or failure in an error dialog, nothing when nothing changed. */
    void showResult (const PresetCommandResult& result);

    // The bank and preset choices of the two boxes (PresetCommands.cpp).
    void chooseBank (int bankIndex);
    void choosePreset (int programIndex);

    /** Runs a question with a name field (runDialog): the typed name without its leading and
        trailing blanks once accepted (possibly empty); nothing after Cancel, or when the dialog's
        answer does not come back. */
    std::optional<juce::String> askForName (const DialogDescription& question);

    /** Asks whether the unsaved current program may be discarded: true for OK; false for Cancel
        or when the selection changed while the question was open. */
    bool confirmDiscardingUnsaved();

    // The top bar's commands that write no file, and the two view buttons (PresetCommands.cpp).
    /** True when the button is one of them (and its command has run). */
    bool runPresetCommand (juce::Button* button);
    void stepPreset (int direction);
    void resetPreset();
    void copyPreset();
    void pastePreset();
    void openManual();
    void switchView (bool mixer, bool toggleState);

    // What the editor asks of its processor. Host parameters the processor does not publish
    // read as 0 and are left alone.
    float getHostParameterValue (int index) const;
    void setHostParameterAsGesture (int index, float value);
    /** True when the processor's count of program changes moved since the last call: the one
        way the list refresh is raised from the processor's side. */
    bool takeProcessorListRefreshRequest();
    bool processorCanUndo() const;
    bool processorCanRedo() const;

    Services services;
    int numListRefreshes = 0;
    std::uint32_t programListChangesSeen = 0;

    /** The item of each box last selected by the editor or delivered to comboBoxChanged: while a
        box shows another, a pick of the user is waiting for its notification. */
    int bankSelectionSeen = 0;
    int presetSelectionSeen = 0;
    int routingSelectionSeen = 1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVLZantheraKVAudioProcessorEditor)
};
