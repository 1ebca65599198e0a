/*
 * Opens the editor window on a test processor and checks its layout, the order of its children and
 * how it keeps in step with the processor. In one direction, a test sets a host parameter, calls
 * timerCallback itself and looks at the widgets. In the other, a pick in a combo box is sent as an
 * asynchronous notification, which pumpMessages delivers before the parameter is checked. Between
 * the two lies a gap in which a tick must not overwrite the pick, and some tests run one exactly
 * there.
 */
#include "plugin/editor/QVLZantheraKVAudioProcessorEditor.h"

#include "EditorTestProcessor.h"
#include "support/DrawnPixels.h"
#include "support/EditorTestSupport.h"
#include "support/ScriptedEditorServices.h"

#include <gtest/gtest.h>

using namespace EditorTesting;
using Editor = QVLZantheraKVAudioProcessorEditor;

namespace
{
    Editor::Services scriptedServices()
    {
        return { std::make_shared<Vantor::Testing::ScriptedDialogService>(), std::make_shared<Vantor::Testing::ScriptedFileChooser>(),
                 std::make_shared<Vantor::Testing::RecordingDocumentOpener>() };
    }

    // Builds a new processor and window for each test. The tests call timerCallback themselves
    // wherever a tick is needed, so the moment of each update is known.
    class EditorWindow : public ::testing::Test
    {
    protected:
        // Declared before the editor, which is built on it: members are destroyed in reverse
        // order, so the window goes first and does not outlive its processor.
        EditorTestProcessor processor;
        std::unique_ptr<Editor> editor = std::make_unique<Editor> (processor, scriptedServices());

        // Takes the normalised value from 0 to 1 and tells the listeners, as a change from the
        // host would.
        void setParameter (int index, float value) { processor.hostParameter (index).setValueNotifyingHost (value); }

        // The position in this list is the view mode that shows the page: 0 is the pedals, 1
        // amplifier A, 3 amplifier B. The view mode tests index it directly, so its order has to
        // follow the modes.
        std::vector<juce::Component*> pages()
        {
            return { &editor->pedalsView, &editor->ampAView, &editor->cabinetView1,
                     &editor->ampBView, &editor->cabinetView2, &editor->effectsView };    // by view mode
        }

        // Reads each page's own visibility flag. The window is not put on the desktop here, so
        // asking whether a page is showing would give false throughout.
        std::vector<bool> visiblePages()
        {
            std::vector<bool> result;
            for (auto* page : pages())
                result.push_back (page->isVisible());
            return result;
        }
    };
}

TEST_F (EditorWindow, LaysOutTheTopBarPagesAndFootersAtFixedPlaces)
{
    Editor& e = *editor;
    EXPECT_EQ (e.getBounds(), juce::Rectangle<int> (0, 0, 975, 600));

    // The areas fit together: 975 - 2 * 13 = 949 is the common width, the pages run from 88 to 88
    // + 338 = 426, where the footers start, and 426 + 174 = 600 is the bottom edge. The six pages
    // share one place, and so do the two footers, because visibility decides which is seen.
    const struct { juce::Component& child; juce::Rectangle<int> bounds; } cases[] = {
        { e.footer, { 13, 426, 949, 174 } }, { e.footerMixer, { 13, 426, 949, 174 } },
        { e.ampAView, { 13, 88, 949, 338 } }, { e.ampBView, { 13, 88, 949, 338 } }, { e.pedalsView, { 13, 88, 949, 338 } },
        { e.cabinetView1, { 13, 88, 949, 338 } }, { e.cabinetView2, { 13, 88, 949, 338 } }, { e.effectsView, { 13, 88, 949, 338 } },
        { e.bankLabel, { 20, 3, 54, 18 } }, { e.addBankButton, { 66, 3, 18, 18 } }, { e.removeBankButton, { 86, 3, 18, 18 } },
        { e.bankComboBox, { 106, 3, 140, 18 } }, { e.editBankButton, { 248, 3, 36, 18 } },
        { e.presetLabel, { 293, 3, 54, 18 } }, { e.addPresetButton, { 355, 3, 18, 18 } }, { e.removePresetButton, { 375, 3, 18, 18 } },
        { e.previousPresetButton, { 395, 3, 18, 18 } }, { e.presetComboBox, { 415, 3, 148, 18 } }, { e.nextPresetButton, { 565, 3, 18, 18 } },
        { e.editPresetButton, { 585, 3, 30, 18 } }, { e.savePresetButton, { 616, 3, 30, 18 } }, { e.resetPresetButton, { 647, 3, 30, 18 } },
        { e.copyPresetButton, { 678, 3, 30, 18 } }, { e.pastePresetButton, { 709, 3, 30, 18 } }, { e.undoButton, { 740, 3, 30, 18 } },
        { e.redoButton, { 771, 3, 30, 18 } }, { e.routingLabel, { 800, 3, 54, 18 } }, { e.routingComboBox, { 853, 3, 88, 18 } },
        { e.manualButton, { 942, 3, 18, 18 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.child.getBounds(), c.bounds) << c.child.getName() << " " << c.child.getBounds().toString();

    EXPECT_EQ (e.tooltipWindow.getWidth(), 100);
    EXPECT_EQ (e.tooltipWindow.getHeight(), 20);

    // The mode buttons are placed through their half-scale transform: their centre lands on the
    // given point on screen, whatever their size.
    for (const auto& [button, centre] : { std::pair { &e.normalModeButton, juce::Point<int> (66, 50) },
                                          std::pair { &e.mixerModeButton, juce::Point<int> (128, 50) } })
    {
        // getBoundsInParent includes the transform, whereas getBounds would give the size before
        // scaling, so the centre is checked where it appears in the window.
        EXPECT_EQ (button->getTransform(), juce::AffineTransform::scale (0.5f));
        EXPECT_EQ (button->getBoundsInParent().getCentre(), centre);
    }
}

TEST_F (EditorWindow, ChildrenNamesAndTextsAreInTheirFixedOrder)
{
    Editor& e = *editor;
    // JUCE draws later children over earlier ones, so this order also decides what covers what.
    const std::vector<juce::Component*> expectedOrder {
        &e.footer, &e.footerMixer, &e.ampAView, &e.ampBView, &e.pedalsView, &e.cabinetView1, &e.cabinetView2, &e.effectsView,
        &e.bankLabel, &e.presetLabel, &e.routingLabel, &e.bankComboBox, &e.presetComboBox,
        &e.addBankButton, &e.removeBankButton, &e.editBankButton, &e.editPresetButton, &e.addPresetButton, &e.removePresetButton,
        &e.nextPresetButton, &e.previousPresetButton, &e.savePresetButton, &e.resetPresetButton, &e.copyPresetButton,
        &e.pastePresetButton, &e.undoButton, &e.redoButton, &e.manualButton,
        // The tooltip window is added before the mode buttons but, always on top, stays above them.
        &e.routingComboBox, &e.normalModeButton, &e.mixerModeButton, &e.tooltipWindow,
    };
    const auto& children = e.getChildren();
    // The counts have to agree before the pairs are compared, so that an extra or missing child is
    // reported as such and the indexes stay in range.
    ASSERT_EQ (children.size(), (int) expectedOrder.size());
    for (size_t i = 0; i < expectedOrder.size(); ++i)
        EXPECT_EQ (children[(int) i], expectedOrder[i]) << "child " << i << " is " << children[(int) i]->getName();

    // Pages of the two chains carry the same name, and so do both footers, so a name alone does
    // not tell which component is meant.
    const struct { juce::Component& child; const char* name; } names[] = {
        { e.footer, "Footer" }, { e.footerMixer, "Footer" }, { e.ampAView, "Amp A View" }, { e.ampBView, "Amp A View" },
        { e.pedalsView, "Pedals View" }, { e.cabinetView1, "CabinetView" }, { e.cabinetView2, "CabinetView" },
        { e.effectsView, "Effects View" }, { e.bankComboBox, "" }, { e.presetComboBox, "" }, { e.routingComboBox, "" },
        { e.normalModeButton, "" }, { e.mixerModeButton, "" }, { e.undoButton, "" },
    };
    for (const auto& n : names)
        EXPECT_EQ (n.child.getName(), n.name);

    const struct { juce::TextButton& button; const char* text; } texts[] = {
        { e.addBankButton, "+" }, { e.removeBankButton, "-" }, { e.editBankButton, "Edit" }, { e.editPresetButton, "Edit" },
        { e.addPresetButton, "+" }, { e.removePresetButton, "-" }, { e.nextPresetButton, ">" }, { e.previousPresetButton, "<" },
        { e.savePresetButton, "Save" }, { e.resetPresetButton, "Reset" }, { e.copyPresetButton, "Copy" },
        { e.pastePresetButton, "Paste" }, { e.undoButton, "Undo" }, { e.redoButton, "Redo" }, { e.manualButton, "?" },
    };
    for (const auto& t : texts)
        EXPECT_EQ (t.button.getButtonText(), t.text);

    const struct { juce::Label& label; const char* text; } captions[] = {
        { e.bankLabel, "BANK" }, { e.presetLabel, "PRESET" }, { e.routingLabel, "ROUTING" },
    };
    for (const auto& c : captions)
    {
        EXPECT_EQ (c.label.getText(), c.text);
        EXPECT_FLOAT_EQ (c.label.getFont().getHeight(), 12.0f);
        // The captions must use the embedded face itself, so their width does not depend on the
        // fonts installed.
        EXPECT_EQ (c.label.getFont().getTypefacePtr(), QVLLookAndFeel::getEmbeddedTypeface());
    }
}

TEST_F (EditorWindow, RoutingListsThreeModesForStereoOutput)
{
    ASSERT_EQ (processor.getTotalNumOutputChannels(), 2);
    const juce::ComboBox& routing = editor->routingComboBox;
    ASSERT_EQ (routing.getNumItems(), 3);
    EXPECT_EQ (routing.getItemText (0), "Mono");
    EXPECT_EQ (routing.getItemText (1), "Mono/Stereo");
    EXPECT_EQ (routing.getItemText (2), "Stereo");
    // Ids count from 1, as JUCE keeps 0 for "nothing selected"; the third entry therefore has id
    // 3.
    EXPECT_EQ (routing.getItemId (2), 3);
    EXPECT_EQ (routing.getSelectedId(), 1);
}

// With one output the list ends after "Mono". A parameter value of 1.0 would mean id 3, which this
// list lacks, so the tick must leave "Mono" selected rather than clear the box.
TEST (EditorWindowMonoOutput, RoutingListsOnlyMonoAndTheTickKeepsIt)
{
    EditorTestProcessor processor (true);
    ASSERT_EQ (processor.getTotalNumOutputChannels(), 1);
    Editor editor (processor, scriptedServices());

    ASSERT_EQ (editor.routingComboBox.getNumItems(), 1);
    EXPECT_EQ (editor.routingComboBox.getItemText (0), "Mono");

    processor.hostParameter (routingParameter).setValueNotifyingHost (1.0f);
    editor.timerCallback();
    EXPECT_EQ (editor.routingComboBox.getSelectedId(), 1);
}

// The constructor leaves both footers visible; which one stays depends on the mixer mode
// parameter, and that is first looked at in the tick. The page is already right before it.
TEST_F (EditorWindow, StartsOnTheAmplifierAPageAndTheFirstTickPicksOneFooter)
{
    EXPECT_EQ (editor->viewMode, 1);
    EXPECT_EQ (visiblePages(), (std::vector<bool> { false, true, false, false, false, false }));
    EXPECT_TRUE (editor->footer.isVisible());
    EXPECT_TRUE (editor->footerMixer.isVisible());

    editor->timerCallback();
    EXPECT_TRUE (editor->footer.isVisible());
    EXPECT_FALSE (editor->footerMixer.isVisible());
    EXPECT_EQ (visiblePages(), (std::vector<bool> { false, true, false, false, false, false }));
}

// Goes one step past both ends: -1 and 6 are kept as the view mode, but belong to no page, so all
// six are hidden.
TEST_F (EditorWindow, ViewModeShowsAtMostOnePage)
{
    for (int mode = -1; mode <= 6; ++mode)
    {
        editor->setViewMode (mode);
        EXPECT_EQ (editor->viewMode, mode);
        const auto visible = visiblePages();
        for (int page = 0; page < 6; ++page)
            EXPECT_EQ (visible[(size_t) page], page == mode) << "mode " << mode << ", page " << page;
    }
}

TEST_F (EditorWindow, MixerModeParameterPicksFooterButtonsAndFoldsChainBPages)
{
    // Below 0.5 the mixer is off and the pages of chain B are not available: modes 3 and 4 fold to
    // the same page of chain A, two lower, and the others stay. From 0.5 on the mixer footer shows
    // and no mode is changed.
    const struct { float mixerMode; int modeBefore; int modeAfter; bool mixerFooter; } cases[] = {
        { 0.0f, 3, 1, false }, { 0.0f, 4, 2, false },
        { 0.0f, 0, 0, false }, { 0.0f, 1, 1, false }, { 0.0f, 2, 2, false }, { 0.0f, 5, 5, false },
        { 0.499f, 3, 1, false },
        { 0.5f, 3, 3, true }, { 0.5f, 4, 4, true }, { 1.0f, 0, 0, true },
    };
    for (const auto& c : cases)
    {
        setParameter (mixerModeParameter, c.mixerMode);
        // setViewMode shows the chosen page whatever the mixer mode is; it is the tick that
        // corrects it, so it has to come last.
        editor->setViewMode (c.modeBefore);
        editor->timerCallback();

        SCOPED_TRACE (testing::Message() << "mixer mode " << c.mixerMode << ", view mode " << c.modeBefore);
        EXPECT_EQ (editor->viewMode, c.modeAfter);
        EXPECT_TRUE (pages()[(size_t) c.modeAfter]->isVisible());
        EXPECT_EQ (editor->footerMixer.isVisible(), c.mixerFooter);
        EXPECT_EQ (editor->footer.isVisible(), ! c.mixerFooter);
        // Only the button that leads to the other view can be pressed.
        EXPECT_EQ (editor->mixerModeButton.getToggleState(), c.mixerFooter);
        EXPECT_EQ (editor->normalModeButton.getToggleState(), ! c.mixerFooter);
        EXPECT_EQ (editor->mixerModeButton.isEnabled(), ! c.mixerFooter);
        EXPECT_EQ (editor->normalModeButton.isEnabled(), c.mixerFooter);
    }
}

TEST_F (EditorWindow, TickSelectsTheRoutingOfTheParameter)
{
    // The range is split into thirds: 0.333 still selects the first entry and 0.334 the second,
    // 0.666 the second and 0.667 the third.
    const struct { float value; int id; } cases[] = {
        { 0.0f, 1 }, { 0.333f, 1 }, { 0.334f, 2 }, { 0.5f, 2 }, { 0.666f, 2 }, { 0.667f, 3 }, { 1.0f, 3 },
    };
    for (const auto& c : cases)
    {
        setParameter (routingParameter, c.value);
        editor->timerCallback();
        EXPECT_EQ (editor->routingComboBox.getSelectedId(), c.id) << c.value;
    }
}

TEST_F (EditorWindow, PickedRoutingIsWrittenAsOneGestureAndTheTickWaitsForIt)
{
    // Listens to the routing parameter alone and notes the start of a gesture, the value and the
    // end in order. A host needs the value to lie between the two to record it as one change.
    GestureRecorder recorder (processor.hostParameter (routingParameter));

    // The values lie near the middle of each third, so the next tick reads the same entry back.
    // The order matters as well: the box starts on 1, and JUCE sends no notification when the
    // selected id does not change, so each case picks a different id from the one before.
    const struct { int id; float value; } cases[] = { { 2, 0.5f }, { 3, 0.833f }, { 1, 0.167f } };
    for (const auto& c : cases)
    {
        recorder.events.clear();
        // Sent asynchronously, so the pick is visible in the box while the parameter still has its
        // old value. A tick that followed the parameter now would put the old entry back and lose
        // the pick.
        editor->routingComboBox.setSelectedId (c.id, juce::sendNotificationAsync);

        // The pick waits for its notification: the tick leaves the box alone.
        editor->timerCallback();
        EXPECT_EQ (editor->routingComboBox.getSelectedId(), c.id);
        EXPECT_TRUE (recorder.events.empty());

        Vantor::Testing::pumpMessages();
        EXPECT_EQ (recorder.events, (std::vector<juce::String> { "begin", "value " + juce::String (c.value, 3), "end" }));
        EXPECT_NEAR (processor.hostParameter (routingParameter).getValue(), c.value, 1.0e-6f);

        // The parameter has caught up with the pick, so a tick that follows it again must arrive
        // at the same entry.
        editor->timerCallback();
        EXPECT_EQ (editor->routingComboBox.getSelectedId(), c.id);
    }
}

TEST_F (EditorWindow, RefreshFlagIsConsumedByOneTick)
{
    const int before = editor->getNumListRefreshes();

    editor->timerCallback();
    EXPECT_EQ (editor->getNumListRefreshes(), before);

    // The flag asks for a refresh without doing it. The next tick clears it and refills the lists
    // once, so the tick after that finds nothing to do.
    editor->presetListNeedsRefresh = true;
    editor->timerCallback();
    EXPECT_EQ (editor->getNumListRefreshes(), before + 1);
    EXPECT_FALSE (editor->presetListNeedsRefresh.load());

    editor->timerCallback();
    EXPECT_EQ (editor->getNumListRefreshes(), before + 1);
}

TEST_F (EditorWindow, PaintsTheBackgroundOverItsWholeArea)
{
    // The placeholder pages draw nothing, so the background shows through them.
    editor->tooltipWindow.setVisible (false);
    // Renders the window and its children into an image without a desktop. The tooltip window is
    // hidden first, because it lies above all other children and could cover a probed point.
    const juce::Image picture = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
    const int background = Vantor::Artwork::indexOf ("Background.png");
    // One point next to each of two opposite corners and one inside the page area, so a background
    // that is too small or shifted would be noticed.
    for (const auto point : { juce::Point<int> (1, 1), juce::Point<int> (500, 200), juce::Point<int> (973, 598) })
        EXPECT_EQ (Vantor::Testing::probeAt (picture, point.x, point.y).entry, background) << point.toString();
}

TEST_F (EditorWindow, FirstEditOfTheProgramRefreshesTheListsOnceOnTheNextTick)
{
    // Lets the opening of the window settle, so that the counts below come from the edit alone.
    editor->timerCallback();
    const int before = editor->getNumListRefreshes();
    ASSERT_FALSE (processor.getCurrentProgramObject().isModified());

    // A host change on a parameter the window does not show.
    const float value = processor.hostParameter (Vantor::hostParameterIndex ("Tuner Status")).getValue();
    // The change is only recorded on the caller's thread; the next tick takes it into the program,
    // which raises the flag on this first modification, and refreshes the lists in the same tick.
    setParameter (1, value < 0.5f ? 0.75f : 0.25f);
    EXPECT_EQ (editor->getNumListRefreshes(), before);
    editor->timerCallback();
    EXPECT_TRUE (processor.getCurrentProgramObject().isModified());
    EXPECT_EQ (editor->getNumListRefreshes(), before + 1);

    // The program is modified now: further edits ask for nothing.
    setParameter (1, 0.5f);
    // The edit is taken in by this tick as before, but the modified mark is already set and the
    // list text would not change, so refilling is skipped.
    editor->timerCallback();
    EXPECT_EQ (editor->getNumListRefreshes(), before + 1);
}

TEST_F (EditorWindow, UndoAndRedoFollowTheProcessorsHistory)
{
    // Both are switched on first, so the tick has to switch them off. Otherwise buttons that were
    // disabled from the start would pass without any update.
    editor->undoButton.setEnabled (true);
    editor->redoButton.setEnabled (true);
    editor->timerCallback();
    EXPECT_EQ (editor->undoButton.isEnabled(), processor.getUndoRedoHandler().canUndo());
    EXPECT_EQ (editor->redoButton.isEnabled(), processor.getUndoRedoHandler().canRedo());
    EXPECT_FALSE (editor->undoButton.isEnabled()); // a fresh processor has no history
}

TEST_F (EditorWindow, ListsShowTheProcessorsBanksAndMarkTheEditedProgram)
{
    const auto& banks = processor.getProgramBanks();
    const auto& bank = banks.getCurrentBank();

    ASSERT_EQ (editor->bankComboBox.getNumItems(), banks.getNumBanks());
    for (int i = 0; i < banks.getNumBanks(); ++i)
    {
        EXPECT_EQ (editor->bankComboBox.getItemText (i), banks.getBank (i).getName().toJuceString());
        // Ids are the bank's index plus one, since 0 means no selection in JUCE.
        EXPECT_EQ (editor->bankComboBox.getItemId (i), i + 1);
    }
    EXPECT_EQ (editor->bankComboBox.getSelectedItemIndex(), banks.getCurrentBankIndex());

    ASSERT_EQ (editor->presetComboBox.getNumItems(), bank.getNumPrograms());
    const int current = bank.getCurrentProgramIndex();
    const juce::String name = bank.getProgram (current).getName().toJuceString();
    EXPECT_EQ (editor->presetComboBox.getItemText (current), name);
    EXPECT_EQ (editor->presetComboBox.getSelectedItemIndex(), current);

    // The factory bank is read only and holds several programs.
    ASSERT_TRUE (bank.isReadOnly());
    ASSERT_GT (bank.getNumPrograms(), 1);
    // Removing and renaming are barred by the read-only bank. The arrows depend on the number of
    // programs instead, and "Reset" on whether there is an edit to take back.
    EXPECT_FALSE (editor->removeBankButton.isEnabled());
    EXPECT_FALSE (editor->editBankButton.isEnabled());
    EXPECT_TRUE (editor->nextPresetButton.isEnabled());
    EXPECT_TRUE (editor->previousPresetButton.isEnabled());
    EXPECT_FALSE (editor->resetPresetButton.isEnabled());
    EXPECT_TRUE (editor->addBankButton.isEnabled() && editor->addPresetButton.isEnabled()
                 && editor->copyPresetButton.isEnabled() && editor->manualButton.isEnabled());

    // An edit shows "*" within one tick, and the program can be reset.
    const float value = processor.hostParameter (Vantor::hostParameterIndex ("Tuner Status")).getValue();
    // Picks a value on the other side of 0.5 from the one just read, to make sure it is a real
    // change and marks the program as modified.
    setParameter (1, value < 0.5f ? 0.75f : 0.25f);
    editor->timerCallback();
    EXPECT_EQ (editor->presetComboBox.getItemText (current), name + "*");
    EXPECT_TRUE (editor->resetPresetButton.isEnabled());
    // Saving goes by the read-only mark of the program itself, not by that of the bank.
    EXPECT_EQ (editor->savePresetButton.isEnabled(), ! bank.getProgram (current).isReadOnly());
}

TEST_F (EditorWindow, RefillLeavesAPickWaitingForItsNotification)
{
    const auto& bank = processor.getProgramBanks().getCurrentBank();
    // Wraps around at the end, so that the last program is followed by the first and the index
    // stays valid.
    const int other = (bank.getCurrentProgramIndex() + 1) % bank.getNumPrograms();

    editor->presetComboBox.setSelectedItemIndex (other, juce::sendNotificationAsync);
    // The processor still has the old program at this point. Refilling the list must not select it
    // again, or the pick would be gone before its notification arrives.
    editor->refreshBankAndPresetLists();
    EXPECT_EQ (editor->presetComboBox.getSelectedItemIndex(), other);

    Vantor::Testing::pumpMessages();
    // Nothing is waiting any more, so the refill again follows the processor's current program.
    editor->refreshBankAndPresetLists();
    EXPECT_EQ (editor->presetComboBox.getSelectedItemIndex(), bank.getCurrentProgramIndex());
}
