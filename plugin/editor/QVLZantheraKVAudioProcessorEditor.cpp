#include "plugin/editor/QVLZantheraKVAudioProcessorEditor.h"

#include "plugin/controls/HostParameterAttachment.h"
#include "plugin/controls/PluginResourceLoader.h"
#include "plugin/editor/XdgDocumentOpener.h"
#include "plugin/processor/HostParameterTable.h"
#include "plugin/processor/QVLZantheraKVAudioProcessor.h"

#include <mutex>

namespace
{
    // Host parameters the window itself reads and writes.
    constexpr int mixerModeParameter = Vantor::hostParameterIndex ("Mixer Mode");
    constexpr int routingParameter = Vantor::hostParameterIndex ("Routing");

    const char* const routingNames[] = { "Mono", "Mono/Stereo", "Stereo" };

    constexpr int captionHeight = 12;
}

std::unique_ptr<Vantor::Program> QVLZantheraKVAudioProcessorEditor::clipboardProgram;

QVLZantheraKVAudioProcessorEditor::Services QVLZantheraKVAudioProcessorEditor::Services::native()
{
    return { std::make_shared<AlertWindowDialogService>(), std::make_shared<NativeFileChooserService>(),
             std::make_shared<XdgDocumentOpener>() };
}

QVLZantheraKVAudioProcessorEditor::QVLZantheraKVAudioProcessorEditor (QVLZantheraKVAudioProcessor& owner, Services editorServices)
    : juce::AudioProcessorEditor (owner),
      processor (&owner),
      footer (owner, "Footer"),
      footerMixer (owner, "Footer"),
      ampAView (owner, "Amp A View"),
      ampBView (owner, "Amp A View"),    // both amplifier pages carry this name
      pedalsView (owner, "Pedals View"),
      cabinetView1 (owner, 0, "CabinetView", editorServices.dialogs, editorServices.fileChooser),
      cabinetView2 (owner, 1, "CabinetView", editorServices.dialogs, editorServices.fileChooser),
      effectsView (owner, "Effects View"),
      tooltipWindow (this, 700),
      normalModeButton (Vantor::PluginResourceLoader::getImage ("ButtonNormalMode.png"), false, {}),
      mixerModeButton (Vantor::PluginResourceLoader::getImage ("ButtonMixerMode.png"), false, {}),
      services (std::move (editorServices))
{
    jassert (services.dialogs != nullptr && services.fileChooser != nullptr && services.documentOpener != nullptr);

    presetListNeedsRefresh = false;
    // Changes the processor counted before this editor existed are in the lists it fills now.
    programListChangesSeen = processor->getProgramListChangeCount();

    // Every component without a look and feel of its own, dialogs and menus included.
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);

    routingComboBox.addItem (routingNames[0], 1);
    if (processor->getTotalNumOutputChannels() >= 2)
    {
        routingComboBox.addItem (routingNames[1], 2);
        routingComboBox.addItem (routingNames[2], 3);
    }
    routingComboBox.setSelectedId (1, juce::dontSendNotification);

    // Later children lie on top.
    for (juce::Component* page : std::initializer_list<juce::Component*> { &footer, &footerMixer, &ampAView, &ampBView, &pedalsView,
                                                                           &cabinetView1, &cabinetView2, &effectsView })
        addAndMakeVisible (page);
    footer.setPageSwitcher (this);
    footerMixer.setPageSwitcher (this);
    // Only without artwork: the editor's children keep their order otherwise.
    if (Vantor::MissingArtworkNotice::isArtworkMissing())
        addAndMakeVisible (missingArtworkNotice);

    addAndMakeVisible (bankLabel);
    addAndMakeVisible (presetLabel);
    addAndMakeVisible (routingLabel);
    addAndMakeVisible (bankComboBox);
    addAndMakeVisible (presetComboBox);
    for (auto* button : textButtons())
        addAndMakeVisible (button);
    addAndMakeVisible (routingComboBox);
    // Hidden until it has a tip to show: shown empty, it would sit over the bank caption until
    // the mouse passes over the editor.
    addChildComponent (tooltipWindow);
    addAndMakeVisible (normalModeButton);
    addAndMakeVisible (mixerModeButton);

    const char* const texts[] = { "+", "-", "Edit", "Edit", "+", "-", ">", "<", "Save", "Reset", "Copy", "Paste", "Undo", "Redo", "?" };
    for (size_t i = 0; i < textButtons().size(); ++i)
        textButtons()[i]->setButtonText (texts[i]);

    for (auto* box : { &bankComboBox, &presetComboBox, &routingComboBox })
        box->addListener (this);
    for (auto* button : textButtons())
        button->addListener (this);
    normalModeButton.addListener (this);
    mixerModeButton.addListener (this);

    setSize (width, height);

    // Both footers stay visible until the first tick picks the one of the current view.
    setViewMode (ampAMode);
}

QVLZantheraKVAudioProcessorEditor::~QVLZantheraKVAudioProcessorEditor()
{
    // Before our look and feel goes: from here on every window of the process draws with
    // JUCE's own default, also those of other editors still open.
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    stopTimer();
}

std::array<juce::TextButton*, 15> QVLZantheraKVAudioProcessorEditor::textButtons() noexcept
{
    return { &addBankButton, &removeBankButton, &editBankButton, &editPresetButton, &addPresetButton,
             &removePresetButton, &nextPresetButton, &previousPresetButton, &savePresetButton, &resetPresetButton,
             &copyPresetButton, &pastePresetButton, &undoButton, &redoButton, &manualButton };
}

//==================================================================================================
void QVLZantheraKVAudioProcessorEditor::paint (juce::Graphics& g)
{
    const juce::Image background = Vantor::PluginResourceLoader::getImage ("Background.png");
    if (background.isValid())
        g.drawImage (background, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit, false);
}

void QVLZantheraKVAudioProcessorEditor::resized()
{
    // The transform first: the centring below goes through it.
    normalModeButton.setTransform (Vantor::PluginResourceLoader::getHalfScaleTransform());
    mixerModeButton.setTransform (Vantor::PluginResourceLoader::getHalfScaleTransform());

    juce::Font captionFont (QVLLookAndFeel::getEmbeddedTypeface());
    captionFont.setHeight (static_cast<float> (captionHeight));
    captionFont.setStyleFlags (juce::Font::plain);

    footer.setTopLeftPosition (13, 426);
    footerMixer.setTopLeftPosition (13, 426);
    for (juce::Component* page : std::initializer_list<juce::Component*> { &ampAView, &ampBView, &pedalsView,
                                                                           &cabinetView1, &cabinetView2, &effectsView })
        page->setTopLeftPosition (13, 88);
    missingArtworkNotice.setBounds (13, 88, 949, 338);

    const auto caption = [&captionFont] (juce::Label& label, const char* text, juce::Rectangle<int> bounds)
    {
        label.setBounds (bounds);
        label.setText (text, juce::dontSendNotification);
        label.setFont (captionFont);
    };

    caption (bankLabel, "BANK", { 20, 3, 54, 18 });
    addBankButton.setBounds (66, 3, 18, 18);
    removeBankButton.setBounds (86, 3, 18, 18);
    bankComboBox.setBounds (106, 3, 140, 18);
    editBankButton.setBounds (248, 3, 36, 18);

    caption (presetLabel, "PRESET", { 293, 3, 54, 18 });
    addPresetButton.setBounds (355, 3, 18, 18);
    removePresetButton.setBounds (375, 3, 18, 18);
    previousPresetButton.setBounds (395, 3, 18, 18);
    presetComboBox.setSize (148, 18);
    presetComboBox.setCentrePosition (getWidth() / 2 + 2, 12);
    nextPresetButton.setBounds (565, 3, 18, 18);
    editPresetButton.setBounds (585, 3, 30, 18);
    savePresetButton.setBounds (616, 3, 30, 18);
    resetPresetButton.setBounds (647, 3, 30, 18);
    copyPresetButton.setBounds (678, 3, 30, 18);
    pastePresetButton.setBounds (709, 3, 30, 18);
    undoButton.setBounds (740, 3, 30, 18);
    redoButton.setBounds (771, 3, 30, 18);

    caption (routingLabel, "ROUTING", { 800, 3, 54, 18 });
    routingComboBox.setBounds (853, 3, 88, 18);
    manualButton.setBounds (942, 3, 18, 18);

    tooltipWindow.setSize (100, 20);

    normalModeButton.setCentrePosition (66, 50);
    mixerModeButton.setCentrePosition (128, 50);

    refreshBankAndPresetLists();
}

void QVLZantheraKVAudioProcessorEditor::setViewMode (int mode)
{
    viewMode = mode;
    pedalsView.setVisible (mode == pedalsMode);
    ampAView.setVisible (mode == ampAMode);
    ampBView.setVisible (mode == ampBMode);
    cabinetView1.setVisible (mode == cabinetAMode);
    cabinetView2.setVisible (mode == cabinetBMode);
    effectsView.setVisible (mode == effectsMode);
}

//==================================================================================================
void QVLZantheraKVAudioProcessorEditor::timerCallback()
{
    const juce::ScopedNoDenormals noDenormals;

    // Host changes recorded since the last tick go into the current program first (which may
    // raise the list refresh), so the views and lists show what the units run.
    processor->takeUpPendingParameterChanges();

    // Only the button that leads to the other view can be pressed.
    const bool mixerView = getHostParameterValue (mixerModeParameter) >= 0.5f;
    normalModeButton.setToggleState (! mixerView, juce::dontSendNotification);
    mixerModeButton.setToggleState (mixerView, juce::dontSendNotification);
    normalModeButton.setEnabled (mixerView);
    mixerModeButton.setEnabled (! mixerView);

    undoButton.setEnabled (processorCanUndo());
    redoButton.setEnabled (processorCanRedo());

    // A pick of the user waiting for its notification is left as it is.
    if (routingComboBox.getSelectedId() == routingSelectionSeen)
    {
        const int numModes = processor->getTotalNumOutputChannels() == 1 ? 1 : 3;
        int mode = static_cast<int> (getHostParameterValue (routingParameter) * static_cast<float> (numModes));
        if (mode >= numModes)
            mode = numModes - 1;

        routingComboBox.setSelectedItemIndex (mode, juce::dontSendNotification);
        routingSelectionSeen = routingComboBox.getSelectedId();
    }

    if (ampAView.isVisible())     ampAView.refreshFromProcessor();
    if (ampBView.isVisible())     ampBView.refreshFromProcessor();
    if (pedalsView.isVisible())   pedalsView.refreshFromProcessor();
    if (cabinetView1.isVisible()) cabinetView1.refreshFromProcessor();
    if (cabinetView2.isVisible()) cabinetView2.refreshFromProcessor();
    if (effectsView.isVisible())  effectsView.refreshFromProcessor();

    if (mixerView)
    {
        footerMixer.setVisible (true);
        footer.setVisible (false);
        footerMixer.refreshFromProcessor();
    }
    else
    {
        // The chain-B pages exist only in the mixer view.
        if (viewMode == ampBMode)
            setViewMode (ampAMode);
        if (viewMode == cabinetBMode)
            setViewMode (cabinetAMode);

        footerMixer.setVisible (false);
        footer.setVisible (true);
        footer.refreshFromProcessor();
    }

    // The processor only counts its changes and never writes into an editor: the flag is raised
    // here, on the message thread, when the count moved since the last tick.
    if (takeProcessorListRefreshRequest())
        presetListNeedsRefresh = true;

    if (presetListNeedsRefresh.exchange (false))
        refreshBankAndPresetLists();
}

void QVLZantheraKVAudioProcessorEditor::refreshBankAndPresetLists()
{
    ++numListRefreshes;

    // The banks are read as one state, not while another thread changes them.
    const std::scoped_lock lock (processor->getProgramLock());
    const Vantor::ProgramBankAggregator& banks = processor->getProgramBanks();
    const int currentBankIndex = banks.getCurrentBankIndex();
    const bool hasBank = juce::isPositiveAndBelow (currentBankIndex, banks.getNumBanks());

    // A box whose pick waits for its notification is left as it is, so the pick reaches
    // comboBoxChanged as the user made it.
    if (bankComboBox.getSelectedId() == bankSelectionSeen)
    {
        bankComboBox.clear (juce::dontSendNotification);
        for (int i = 0; i < banks.getNumBanks(); ++i)
            bankComboBox.addItem (banks.getBank (i).getName().toJuceString(), i + 1);

        bankComboBox.setSelectedItemIndex (currentBankIndex, juce::dontSendNotification);
        bankSelectionSeen = bankComboBox.getSelectedId();
    }

    if (presetComboBox.getSelectedId() == presetSelectionSeen)
    {
        presetComboBox.clear (juce::dontSendNotification);
        if (hasBank)
        {
            const Vantor::ProgramBank& bank = banks.getCurrentBank();
            for (int i = 0; i < bank.getNumPrograms(); ++i)
            {
                const Vantor::Program& program = bank.getProgram (i);
                juce::String text = program.getName().toJuceString();
                if (program.isModified())
                    text << "*";
                if (program.isUnsaved())
                    text << " (unsaved)";
                presetComboBox.addItem (text, i + 1);
            }

            presetComboBox.setSelectedItemIndex (bank.getCurrentProgramIndex(), juce::dontSendNotification);
        }
        presetSelectionSeen = presetComboBox.getSelectedId();
    }

    // Without a current bank nothing can be edited, removed or stepped through.
    const Vantor::ProgramBank* bank = hasBank ? &banks.getCurrentBank() : nullptr;
    const Vantor::Program* program = bank != nullptr && juce::isPositiveAndBelow (bank->getCurrentProgramIndex(), bank->getNumPrograms())
                                         ? &bank->getCurrentProgram() : nullptr;
    const bool bankWritable = bank != nullptr && ! bank->isReadOnly();
    const bool severalPrograms = bank != nullptr && bank->getNumPrograms() > 1;
    const bool programWritable = program != nullptr && ! program->isReadOnly();
    const bool programModified = program != nullptr && program->isModified();

    // The last bank stays: removing it would leave nothing to select.
    removeBankButton.setEnabled (bankWritable && banks.getNumBanks() > 1);
    editBankButton.setEnabled (bankWritable);
    nextPresetButton.setEnabled (severalPrograms);
    previousPresetButton.setEnabled (severalPrograms);
    removePresetButton.setEnabled (programWritable && severalPrograms);
    editPresetButton.setEnabled (programWritable);
    savePresetButton.setEnabled (programModified && programWritable);
    resetPresetButton.setEnabled (programModified);
    pastePresetButton.setEnabled (clipboardProgram != nullptr);
}

void QVLZantheraKVAudioProcessorEditor::buttonClicked (juce::Button* button)
{
    if (runPresetCommand (button))
        return;

    if (button == &addBankButton)
        createBank();
    else if (button == &removeBankButton)
        removeBank();
    else if (button == &editBankButton)
        renameBank();
    else if (button == &addPresetButton)
        createPreset();
    else if (button == &editPresetButton)
        renamePreset();
    else if (button == &removePresetButton)
        removePreset();
    else if (button == &savePresetButton)
        savePreset();
}

void QVLZantheraKVAudioProcessorEditor::comboBoxChanged (juce::ComboBox* box)
{
    // The delivered pick is taken as seen, so the refill after the choice (or after Cancel)
    // shows the processor's selection again.
    if (box == &bankComboBox)
    {
        bankSelectionSeen = bankComboBox.getSelectedId();
        chooseBank (bankSelectionSeen - 1);
    }
    else if (box == &presetComboBox)
    {
        presetSelectionSeen = presetComboBox.getSelectedId();
        choosePreset (presetSelectionSeen - 1);
    }
    else if (box == &routingComboBox)
    {
        routingSelectionSeen = routingComboBox.getSelectedId();

        // The middle of the k-th of n equal slices.
        const float slice = 1.0f / static_cast<float> (routingComboBox.getNumItems());
        const float value = static_cast<float> (routingComboBox.getSelectedItemIndex()) * slice + 0.5f * slice;
        setHostParameterAsGesture (routingParameter, value);
    }
}

std::optional<DialogAnswer> QVLZantheraKVAudioProcessorEditor::runDialog (const DialogDescription& dialog)
{
    const juce::Component::SafePointer<QVLZantheraKVAudioProcessorEditor> self (this);
    const Selection before = getSelection();
    const std::shared_ptr<DialogService> dialogs = services.dialogs;

    const DialogAnswer answer = dialogs->run (dialog);

    if (self == nullptr || self->getSelection() != before)
        return std::nullopt;

    return answer;
}

//==================================================================================================
QVLZantheraKVAudioProcessorEditor::Selection QVLZantheraKVAudioProcessorEditor::getSelection() const
{
    // Copies: the names live in the banks, which a command may change.
    const std::scoped_lock lock (processor->getProgramLock());
    const Vantor::ProgramBankAggregator& banks = processor->getProgramBanks();
    Selection selection;
    selection.bankIndex = banks.getCurrentBankIndex();

    if (juce::isPositiveAndBelow (selection.bankIndex, banks.getNumBanks()))
    {
        const Vantor::ProgramBank& bank = banks.getCurrentBank();
        selection.bankName = bank.getName().toJuceString();
        selection.programIndex = bank.getCurrentProgramIndex();

        if (juce::isPositiveAndBelow (selection.programIndex, bank.getNumPrograms()))
            selection.programName = bank.getProgram (selection.programIndex).getName().toJuceString();
    }

    return selection;
}

float QVLZantheraKVAudioProcessorEditor::getHostParameterValue (int index) const
{
    const auto& parameters = processor->getParameters();
    return juce::isPositiveAndBelow (index, parameters.size()) ? parameters[index]->getValue() : 0.0f;
}

void QVLZantheraKVAudioProcessorEditor::setHostParameterAsGesture (int index, float value)
{
    const auto& parameters = processor->getParameters();
    if (! juce::isPositiveAndBelow (index, parameters.size()))
        return;

    Vantor::HostParameterAttachment (*parameters[index]).setValueAsCompleteGesture (value);
}

bool QVLZantheraKVAudioProcessorEditor::takeProcessorListRefreshRequest()
{
    const std::uint32_t count = processor->getProgramListChangeCount();
    if (count == programListChangesSeen)
        return false;

    programListChangesSeen = count;
    return true;
}

bool QVLZantheraKVAudioProcessorEditor::processorCanUndo() const
{
    return processor->getUndoRedoHandler().canUndo();
}

bool QVLZantheraKVAudioProcessorEditor::processorCanRedo() const
{
    return processor->getUndoRedoHandler().canRedo();
}
