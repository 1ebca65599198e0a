/*
 * Drives the plugin's mixer footer by calling its button and slider handlers directly, then checks
 * what reached the host parameters, the program metadata and the page requests. The shared fixture
 * owns a processor and a footer subclass whose overrides keep metadata, the stored program value
 * and the editor's pages in plain members. Control runs both ways: an action writes a parameter
 * between a gesture's begin and end, and refreshFromProcessor pulls the state back into the
 * controls. Other cases use the plain footer, alone or inside a real editor, and some compare a
 * rendered snapshot or the layout table with fixed coordinates.
 */
#include "plugin/editor/EditorTestProcessor.h"
#include "plugin/views/FooterMixerComponent.h"
#include "plugin/editor/QVLZantheraKVAudioProcessorEditor.h"
#include "support/EditorTestSupport.h"
#include "support/ScriptedEditorServices.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace
{
    using EditorTesting::EditorTestProcessor;
    using EditorTesting::GestureRecorder;

    /** The footer with the program's metadata and the editor's pages held here, so each rule can be
        watched on its own. */
    class TestFooter : public FooterMixerComponent
    {
    public:
        explicit TestFooter (QVLZantheraKVAudioProcessor& processor) : FooterMixerComponent (processor, "Footer") {}

        // readMetadata and writeMetadata below work on this map, so a test prepares the program
        // state here and finds the footer's writes in the same place.
        std::map<std::string, Vantor::Variant> metadata;
        // Keys in the order in which the footer wrote them, repeats included. setText and setFlag
        // go around it, so preparing a test leaves it empty.
        std::vector<std::string> metadataWrites;
        std::vector<int> pagesShown;
        std::optional<int> editorMode;
        // Returned for whatever parameter index the footer asks for, so a test controls one stored
        // value at a time.
        float storedAmplifier = 0.0f;

        void setText (const char* key, const char* text)  { metadata[key] = Vantor::Variant (Vantor::String (text)); }
        void setFlag (const char* key, bool on)            { metadata[key] = Vantor::Variant (on); }

        // A missing key and a value of another type both read as an empty string.
        juce::String text (const char* key) const
        {
            const auto found = metadata.find (key);
            return found != metadata.end() && found->second.isString() ? Vantor::Testing::toJuce (found->second.getString()) : juce::String();
        }

        // A missing key reads as false just like a stored false; where the write itself matters,
        // the tests look at metadataWrites as well.
        bool flag (const char* key) const
        {
            const auto found = metadata.find (key);
            return found != metadata.end() && found->second.isBool() && found->second.getBool();
        }

    protected:
        std::optional<int> readEditorViewMode() override    { return editorMode; }
        void showEditorPage (int mode) override             { pagesShown.push_back (mode); }
        Vantor::Variant readMetadata (const char* key) override
        {
            const auto found = metadata.find (key);
            return found != metadata.end() ? found->second : Vantor::Variant();
        }
        void writeMetadata (const char* key, const Vantor::Variant& value) override
        {
            // Log the key as well as storing the value: a write that leaves the value as it was
            // would not show in the map.
            metadataWrites.push_back (key);
            metadata[key] = value;
        }
        // Fixes the ring of built-in cabinets at 20, which is why the steps below wrap between Cab
        // 20 and Cab 1.
        int builtInCabinetCount() override                  { return 20; }
        float storedProgramParameter (int) override         { return storedAmplifier; }
    };

    class FooterMixerTest : public ::testing::Test
    {
    protected:
        EditorTestProcessor processor;
        // Has to stay below the processor it is built from: members are constructed in this order
        // and destroyed in reverse, so the footer goes first.
        TestFooter footer { processor };

        float value (int index) { return processor.hostParameter (index).getValue(); }
        void setValue (int index, float v) { processor.hostParameter (index).setValueNotifyingHost (v); }

        void click (juce::Button& button)                   { footer.buttonClicked (&button); }
        // A real click on a toggling button flips its state before listeners are called. Here the
        // state is set silently and the handler called by hand, so it runs once and already sees
        // the new state.
        void toggle (juce::Button& button, bool on)
        {
            button.setToggleState (on, juce::dontSendNotification);
            footer.buttonClicked (&button);
        }

        /** Values of every host parameter, to see which ones an action changed. */
        std::vector<float> allValues()
        {
            std::vector<float> values;
            for (auto* parameter : processor.getParameters())
                values.push_back (parameter->getValue());
            return values;
        }

        // Gives the positions in getParameters() whose value differs from the earlier snapshot.
        // The tests compare them with host parameter indices, so both must count in the same
        // order. The comparison is exact, so even a tiny rewrite shows up.
        std::vector<int> changedSince (const std::vector<float>& before)
        {
            std::vector<int> changed;
            const auto after = allValues();
            for (size_t i = 0; i < after.size(); ++i)
                if (after[i] != before[i])
                    changed.push_back (static_cast<int> (i));
            return changed;
        }
    };

    // Three amplifiers share the range 0 to 1 in equal thirds. A step lands on the middle of the
    // neighbouring third and wraps at both ends: from 0.0, next goes to 0.5, while previous wraps
    // to the last third, whose middle is 0.8333.
    TEST_F (FooterMixerTest, AmplifierStepsAreOneGestureOnTheChainsSelector)
    {
        // held is what the parameter reads back after the step. It is 0.833 rather than 0.8333334,
        // and the tolerance of 1e-6 tells these apart, so the cases also pin the rounding to
        // thousandths.
        struct Case { float from; bool next; float held; };
        const Case cases[] = {
            { 0.0f, true, 0.5f },          { 0.0f, false, 0.833f },
            { 0.16666667f, true, 0.5f },   { 0.16666667f, false, 0.833f },
            { 0.5f, true, 0.833f },        { 0.5f, false, 0.167f },
            { 0.8333334f, true, 0.167f },  { 0.8333334f, false, 0.5f },
            { 1.0f, true, 0.167f },        { 1.0f, false, 0.5f },
        };

        for (const auto& chain : { FooterMixerComponent::chainA, FooterMixerComponent::chainB })
        {
            const bool isA = chain.ampModel == FooterMixerComponent::chainA.ampModel;
            auto& nextButton = isA ? footer.ampANextButton : footer.ampBNextButton;
            auto& previousButton = isA ? footer.ampAPreviousButton : footer.ampBPreviousButton;

            for (const auto& c : cases)
            {
                setValue (chain.ampModel, c.from);
                // Taken after the starting value is set, with the recorder created later still, so
                // both see the click alone.
                const auto before = allValues();
                GestureRecorder recorder (processor.hostParameter (chain.ampModel));
                click (c.next ? nextButton : previousButton);

                EXPECT_NEAR (value (chain.ampModel), c.held, 1e-6f) << chain.ampModel << " from " << c.from;
                // The three events are begin, one value change and end. ASSERT leaves the test on
                // a wrong count, because front() and back() on an empty list would be undefined.
                ASSERT_EQ (recorder.events.size(), 3u);
                EXPECT_EQ (recorder.events.front(), "begin");
                EXPECT_EQ (recorder.events.back(), "end");
                EXPECT_EQ (changedSince (before), std::vector<int> ({ chain.ampModel }));
            }
        }

        EXPECT_TRUE (footer.metadataWrites.empty()) << "no lock, no cabinet change";
    }

    // With the lock on, the cabinet is derived from the amplifier reached, not stepped from its
    // own name: 0.5 is the second amplifier, next gives the third, so Cab 7 becomes Cab 3 and not
    // Cab 8.
    TEST_F (FooterMixerTest, LockedAmplifierStepTakesItsCabinetAlong)
    {
        footer.setFlag ("AmpCabinetALocked", true);
        footer.setText ("InternalCabinetA", "Cab 7");
        footer.setText ("InternalCabinetB", "Cab 9");
        setValue (Vantor::hostParameterIndex ("Amp A Model"), 0.5f);
        click (footer.ampANextButton);
        EXPECT_EQ (footer.text ("InternalCabinetA"), "Cab 3");

        click (footer.ampBNextButton);     // chain B is not locked
        EXPECT_EQ (footer.text ("InternalCabinetB"), "Cab 9");
        // One entry for two clicks: the unlocked chain does not even rewrite its old name.
        EXPECT_EQ (footer.metadataWrites, std::vector<std::string> ({ "InternalCabinetA" }));
    }

    // The 20 cabinets and the impulse response form one ring. A cabinet model of 1.0 means the
    // impulse response and 0.0 a built-in cabinet, whose name lives in the metadata. Next from Cab
    // 20 first turns the impulse response on and keeps the name; the press after that returns to
    // 0.0 with Cab 1.
    TEST_F (FooterMixerTest, CabinetStepsRingThroughTheImpulseResponseAndReleaseOnlyTheirLock)
    {
        // Each press lists the model value and cabinet name expected after it, and the presses of
        // one case build on each other. An empty start has no position in the ring, so next gives
        // Cab 1 and previous Cab 20 without a stop at the impulse response.
        struct Case { bool a; bool next; const char* start; std::vector<std::pair<float, const char*>> presses; };
        const Case cases[] = {
            { true, true, "Cab 20", { { 1.0f, "Cab 20" }, { 0.0f, "Cab 1" }, { 0.0f, "Cab 2" } } },
            { true, false, "Cab 1", { { 1.0f, "Cab 1" }, { 0.0f, "Cab 20" }, { 0.0f, "Cab 19" } } },
            { false, true, "", { { 0.0f, "Cab 1" } } },
            { false, false, "", { { 0.0f, "Cab 20" } } },
            { false, true, "Cab 20", { { 1.0f, "Cab 20" }, { 0.0f, "Cab 1" } } },
        };

        for (const auto& c : cases)
        {
            const auto& chain = c.a ? FooterMixerComponent::chainA : FooterMixerComponent::chainB;
            const auto& other = c.a ? FooterMixerComponent::chainB : FooterMixerComponent::chainA;
            auto& button = c.a ? (c.next ? footer.cabinetANextButton : footer.cabinetAPreviousButton)
                               : (c.next ? footer.cabinetBNextButton : footer.cabinetBPreviousButton);
            // The cases share one footer, so model and names are reset to keep the end of one case
            // out of the next.
            setValue (chain.cabinetModel, 0.0f);
            footer.setText (chain.cabinetKey, c.start);
            footer.setText (other.cabinetKey, "Cab 5");

            for (const auto& [model, name] : c.presses)
            {
                // Both locks are set again before each press, since a press clears its own chain's
                // lock. With that lock left open, the check after the next press would prove
                // nothing.
                footer.setFlag (chain.lockKey, true);
                footer.setFlag (other.lockKey, true);
                const auto before = allValues();
                click (button);

                EXPECT_EQ (value (chain.cabinetModel), model) << c.start;
                EXPECT_EQ (footer.text (chain.cabinetKey), name) << c.start;
                EXPECT_FALSE (footer.flag (chain.lockKey));
                EXPECT_TRUE (footer.flag (other.lockKey));
                EXPECT_EQ (footer.text (other.cabinetKey), "Cab 5");

                // A loop rather than an exact list, because a step between two built-in cabinets
                // leaves the model at 0.0 and changes no host parameter at all.
                for (int changed : changedSince (before))
                    EXPECT_EQ (changed, chain.cabinetModel);
            }
        }
    }

    // Locking ties the cabinet to the amplifier of the stored program, read through
    // storedProgramParameter. The value 0.9 lies in the top third, so it is the third amplifier
    // and brings Cab 3.
    TEST_F (FooterMixerTest, LockWritesItsStateAndTheStoredAmplifiersCabinet)
    {
        footer.storedAmplifier = 0.9f;
        toggle (footer.lockBButton, true);
        EXPECT_TRUE (footer.flag ("AmpCabinetBLocked"));
        EXPECT_EQ (footer.text ("InternalCabinetB"), "Cab 3");
        // The flag is written first and the cabinet second; comparing the whole vector makes this
        // order part of the rule.
        EXPECT_EQ (footer.metadataWrites, std::vector<std::string> ({ "AmpCabinetBLocked", "InternalCabinetB" }));

        footer.metadataWrites.clear();
        // Unlocking writes the flag alone, so the cabinet chosen by the lock stays.
        toggle (footer.lockBButton, false);
        EXPECT_FALSE (footer.flag ("AmpCabinetBLocked"));
        EXPECT_EQ (footer.metadataWrites, std::vector<std::string> ({ "AmpCabinetBLocked" }));
    }

    // Switching one solo on clears the other chain's. Switching it off again does not bring the
    // other one back, so both can be off together.
    TEST_F (FooterMixerTest, SoloSwitchesTurnTheOtherChainsSoloOff)
    {
        setValue (Vantor::hostParameterIndex ("Mixer Chain B Solo"), 1.0f);
        toggle (footer.soloAButton, true);
        EXPECT_EQ (value (Vantor::hostParameterIndex ("Mixer Chain A Solo")), 1.0f);
        EXPECT_EQ (value (Vantor::hostParameterIndex ("Mixer Chain B Solo")), 0.0f);

        toggle (footer.soloAButton, false);
        EXPECT_EQ (value (Vantor::hostParameterIndex ("Mixer Chain A Solo")), 0.0f);
        EXPECT_EQ (value (Vantor::hostParameterIndex ("Mixer Chain B Solo")), 0.0f);

        setValue (Vantor::hostParameterIndex ("Mixer Chain A Solo"), 1.0f);
        toggle (footer.soloBButton, true);
        EXPECT_EQ (value (Vantor::hostParameterIndex ("Mixer Chain B Solo")), 1.0f);
        EXPECT_EQ (value (Vantor::hostParameterIndex ("Mixer Chain A Solo")), 0.0f);
    }

    // Each switch has to reach its own host parameter and no other, as 1.0 for on and 0.0 for off.
    TEST_F (FooterMixerTest, SwitchesWriteTheirParameterInOneGesture)
    {
        const std::pair<juce::Button*, int> switches[] = {
            { &footer.stompsPowerButton, Vantor::hostParameterIndex ("Stomps Status") }, { &footer.effectsOnOffButton, Vantor::hostParameterIndex ("Effects Status") },
            { &footer.gateButton, Vantor::hostParameterIndex ("Noise Gate Status") }, { &footer.tunerButton, Vantor::hostParameterIndex ("Tuner Status") },
            { &footer.ampAPowerButton, Vantor::hostParameterIndex ("Amp A Status") }, { &footer.ampBPowerButton, Vantor::hostParameterIndex ("Amp B Status") },
            { &footer.cabinetAPowerButton, Vantor::hostParameterIndex ("Cab A Status") }, { &footer.cabinetBPowerButton, Vantor::hostParameterIndex ("Cab B Status") } };

        for (const auto& [button, index] : switches)
            for (const bool on : { true, false })
            {
                const auto before = allValues();
                GestureRecorder recorder (processor.hostParameter (index));
                toggle (*button, on);
                EXPECT_EQ (value (index), on ? 1.0f : 0.0f) << index;
                ASSERT_EQ (recorder.events.size(), 3u) << index;
                EXPECT_EQ (recorder.events.front(), "begin");
                // Also passes when nothing changed, as happens if the parameter already held the
                // value being written; the recorder has proved the write by then.
                for (int changed : changedSince (before))
                    EXPECT_EQ (changed, index);
            }
    }

    TEST_F (FooterMixerTest, PageButtonsAskTheEditorForTheirPage)
    {
        // The numbers are the editor's view modes: chain A's amplifier and cabinet are 1 and 2,
        // chain B's are 3 and 4.
        const std::pair<juce::Button*, int> pages[] = {
            { &footer.pedalsPageButton, 0 }, { &footer.ampAPageButton, 1 }, { &footer.cabinetAPageButton, 2 },
            { &footer.ampBPageButton, 3 }, { &footer.cabinetBPageButton, 4 }, { &footer.effectsPageButton, 5 } };

        for (const auto& [button, mode] : pages)
        {
            footer.pagesShown.clear();
            click (*button);
            EXPECT_EQ (footer.pagesShown, std::vector<int> ({ mode }));
        }

        // The effects page button is left out because it has a picture of its own. These five are
        // click areas over other pictures: alpha 0 hides them, but they must stay visible to JUCE,
        // which sends no mouse clicks to a component that is not.
        for (auto* page : { &footer.pedalsPageButton, &footer.ampAPageButton, &footer.ampBPageButton, &footer.cabinetAPageButton, &footer.cabinetBPageButton })
        {
            EXPECT_EQ (page->getAlpha(), 0.0f);
            EXPECT_TRUE (page->isVisible());
            EXPECT_TRUE (page->getButtonText().isEmpty());
        }
    }

    // Sliders run from 0 to 10 and host parameters from 0 to 1, so a slider at 9.99 must arrive as
    // 0.999. The readout label is on screen from the start of the drag to its end.
    TEST_F (FooterMixerTest, KnobsWriteTheirParameterAndShowTheirReadoutWhileDragged)
    {
        struct Knob { juce::Slider* slider; int index; juce::Label* label; };
        const Knob knobs[] = {
            { &footer.chainALevelKnob, Vantor::hostParameterIndex ("Mixer Chain A Level"), &footer.chainALevelLabel },
            { &footer.chainBLevelKnob, Vantor::hostParameterIndex ("Mixer Chain B Level"), &footer.chainBLevelLabel },
            { &footer.mixFader, Vantor::hostParameterIndex ("Mixer Level"), &footer.mixLabel },
            { &footer.inputKnob, Vantor::hostParameterIndex ("Input Level"), &footer.inputLabel },
            { &footer.outputKnob, Vantor::hostParameterIndex ("Output Level"), &footer.outputLabel },
            { &footer.gateKnob, Vantor::hostParameterIndex ("Noise Gate Threshold"), &footer.gateLabel } };

        // knob is a position in the table above. The mix text cuts off instead of rounding: 9.99
        // is 99.9 percent, shown as 99, and B gets the remaining 1. The gate spreads evenly over
        // -90 to 0 dB, so 5.0 gives -45.
        struct Reading { int knob; double v; const char* text; };
        const Reading readings[] = {
            { 0, 0.0, "-inf dB" }, { 0, 5.0, "0.0 dB" }, { 1, 0.0, "-inf dB" }, { 1, 5.0, "0.0 dB" },
            { 2, 9.99, "99% A / 1% B" }, { 2, 10.0, "100% A / 0% B" }, { 2, 0.0, "0% A / 100% B" },
            { 3, 5.0, "0.0 dB" }, { 4, 10.0, "6.0 dB" }, { 5, 5.0, "-45.0 dB" }, { 5, 0.0, "-90.0 dB" } };

        for (const auto& r : readings)
        {
            const auto& knob = knobs[r.knob];
            const auto before = allValues();
            knob.slider->setValue (7.0, juce::dontSendNotification);    // so the drag always changes the value
            GestureRecorder recorder (processor.hostParameter (knob.index));

            footer.sliderDragStarted (knob.slider);
            EXPECT_TRUE (knob.label->isVisible());
            // Synchronous notification runs the listener before setValue returns, so the label's
            // text can be checked on the next line.
            knob.slider->setValue (r.v, juce::sendNotificationSync);
            EXPECT_EQ (knob.label->getText(), juce::String (r.text)) << knob.index << " at " << r.v;
            footer.sliderDragEnded (knob.slider);
            EXPECT_FALSE (knob.label->isVisible());

            // The tolerance leaves room for the parameter's rounding to thousandths, which can be
            // off by 0.0005.
            EXPECT_NEAR (value (knob.index), r.v / 10.0, 0.0006) << knob.index;
            EXPECT_EQ (recorder.events.front(), "begin");
            EXPECT_EQ (recorder.events.back(), "end");
            for (int changed : changedSince (before))
                EXPECT_EQ (changed, knob.index);
        }

        // The 3 is compared with the host parameter's index, not with the position in knobs. A
        // double click returns a knob on that parameter to 0.0 and the others to the middle of
        // their range.
        for (size_t i = 0; i < 6; ++i)
            EXPECT_EQ (knobs[i].slider->getDoubleClickReturnValue(), knobs[i].index == 3 ? 0.0 : 5.0) << knobs[i].index;
    }

    // A refresh must flow one way, from the processor to the controls. If setting a control ran
    // its handler, the value would go back to the host as though the user had moved it.
    TEST_F (FooterMixerTest, RefreshPullsEveryControlWithoutWritingBack)
    {
        setValue (Vantor::hostParameterIndex ("Amp A Model"), 0.5f);
        setValue (Vantor::hostParameterIndex ("Amp B Model"), 1.0f);
        setValue (Vantor::hostParameterIndex ("Cab A Model"), 1.0f);
        setValue (Vantor::hostParameterIndex ("Cab B Model"), 0.0f);
        setValue (Vantor::hostParameterIndex ("Mixer Chain A Level"), 0.25f);
        setValue (Vantor::hostParameterIndex ("Mixer Level"), 0.75f);
        setValue (Vantor::hostParameterIndex ("Mixer Chain A Solo"), 1.0f);
        setValue (Vantor::hostParameterIndex ("Cab B Status"), 1.0f);
        footer.setText ("InternalCabinetB", "Cab 12");
        footer.setFlag ("AmpCabinetALocked", true);
        footer.editorMode = 4;

        const auto before = allValues();
        footer.refreshFromProcessor();

        EXPECT_EQ (changedSince (before), std::vector<int>());
        EXPECT_TRUE (footer.metadataWrites.empty());
        // The refresh reads the editor's mode and asks for that same page once.
        EXPECT_EQ (footer.pagesShown, std::vector<int> ({ 4 }));

        // There is one picture per amplifier on each chain: 0.5 falls in the middle third, so
        // image 1 shows on chain A, and 1.0 falls in the last, so image 2 shows on chain B.
        EXPECT_EQ (footer.ampAImages[0].isVisible(), false);
        EXPECT_EQ (footer.ampAImages[1].isVisible(), true);
        EXPECT_EQ (footer.ampAImages[2].isVisible(), false);
        EXPECT_EQ (footer.ampBImages[2].isVisible(), true);
        EXPECT_EQ (footer.ampBImages[0].isVisible() || footer.ampBImages[1].isVisible(), false);
        // Chain A's model is 1.0, so its label reads IR; chain B's is 0.0, so it shows the name
        // from the metadata.
        EXPECT_EQ (footer.cabinetALabel.getText(), "IR");
        EXPECT_EQ (footer.cabinetBLabel.getText(), "Cab 12");
        EXPECT_TRUE (footer.lockAButton.getToggleState());
        EXPECT_FALSE (footer.lockBButton.getToggleState());
        EXPECT_TRUE (footer.soloAButton.getToggleState());
        EXPECT_TRUE (footer.cabinetBPowerButton.getToggleState());
        EXPECT_NEAR (footer.chainALevelKnob.getValue(), 2.5, 1e-6);
        EXPECT_NEAR (footer.mixFader.getValue(), 7.5, 1e-6);
        // Readouts belong to a drag, so a refresh that moves the fader to 7.5 must not bring one
        // up.
        EXPECT_FALSE (footer.mixLabel.isVisible());
    }

    TEST (FooterMixerAlone, GivenPageSwitcherTakesThePageButtonsAndTheRefreshShowsItsMode)
    {
        // setViewMode changes the mode as well as logging it, so getViewMode answers with the page
        // last asked for.
        struct RecordingPageSwitcher : PageSwitcher
        {
            int mode = 3;
            std::vector<int> requests;

            int getViewMode() const override        { return mode; }
            void setViewMode (int newMode) override  { requests.push_back (newMode); mode = newMode; }
        };

        EditorTestProcessor processor;
        // Declared before the footer, which is given its address, so it is still alive when the
        // footer is destroyed.
        RecordingPageSwitcher pages;
        FooterMixerComponent footer (processor, "Footer");
        footer.setPageSwitcher (&pages);

        footer.refreshFromProcessor();
        // The refresh asks for the mode it has just read, so 3 comes back as a request although
        // the page does not change.
        EXPECT_EQ (pages.requests, std::vector<int> { 3 });

        footer.buttonClicked (&footer.effectsPageButton);
        // The outer parentheses keep the comma inside the braces from splitting the macro's
        // arguments.
        EXPECT_EQ (pages.requests, (std::vector<int> { 3, 5 }));
    }

    // With neither a switcher nor a parent editor, the refresh and the click have nobody to ask
    // and must simply return. Getting past both calls is the test, along with the fixed size and
    // the name.
    TEST (FooterMixerAlone, WithoutAnEditorAsParentNoPageIsAsked)
    {
        EditorTestProcessor processor;
        FooterMixerComponent footer (processor, "Footer");
        footer.refreshFromProcessor();
        footer.buttonClicked (&footer.pedalsPageButton);
        EXPECT_EQ (footer.getWidth(), 949);
        EXPECT_EQ (footer.getHeight(), 174);
        EXPECT_EQ (footer.getName(), "Footer");
    }
}

namespace
{
    using Vantor::Testing::probeAt;

    // Artwork is compared by index, the form in which probeAt reports what it finds at a pixel.
    int entryOf (const char* name) { return Vantor::Artwork::indexOf (name); }

    // Renders the footer and asks which artwork lies at chosen pixels, so it notices a picture
    // that is misplaced, missing or covered by another.
    TEST_F (FooterMixerTest, ProbeSnapshotShowsTheLayoutAndTheEffectsButtonAtRestAndPressed)
    {
        setValue (Vantor::hostParameterIndex ("Amp A Model"), 0.5f);    // second amplifier on chain A
        setValue (Vantor::hostParameterIndex ("Amp B Model"), 0.0f);    // first on chain B
        setValue (Vantor::hostParameterIndex ("Cab A Model"), 1.0f);
        footer.refreshFromProcessor();

        const auto atRest = Vantor::Testing::snapshotOf (footer);
        // Leave on a wrong width, since the coordinates below would then point at other places.
        ASSERT_EQ (atRest.getWidth(), 949);

        struct Spot { int x, y; const char* entry; };
        // Chain A's row lies around y 59 and chain B's around y 129, so the amplifier spots expect
        // the second picture above the first, as set up.
        const Spot spots[] = {
            { 5, 170, "FooterMixer.png" },           // background where no control lies
            { 442, 59, "Amp2Small.png" }, { 442, 129, "Amp1Small.png" },
            { 541, 59, "ButtonForward.png" }, { 541, 78, "ButtonBack.png" }, { 669, 148, "ButtonBack.png" },
            { 565, 129, "ButtonLockMixerMode.png" }, { 764, 59, "ButtonSolo.png" }, { 309, 60, "ButtonPower.png" },
            { 855, 131, "ButtonOnOffLarge.png" }, { 728, 137, "KnobGate.png" }, { 20, 42, "KnobInOut.png" },
            { 70, 68, "ButtonNoiseGate.png" }, { 146, 48, "ButtonTuner.png" }, { 132, 117, "MeterTuner.png" },
            { 855, 87, "ButtonFxModule.png" },
        };

        for (const auto& spot : spots)
            EXPECT_EQ (probeAt (atRest, spot.x, spot.y).entry, entryOf (spot.entry)) << spot.entry << " at " << spot.x << ", " << spot.y;

        // The invisible page buttons leave the pictures under them on view, and the label covers the
        // cabinet picture's middle with its text.
        EXPECT_EQ (footer.cabinetALabel.getWidth(), footer.cabinetAImage.getImage().getWidth() / 2);
        EXPECT_EQ (footer.cabinetALabel.getBounds().getCentre(), juce::Point<int> (626, 59));

        const int restFrame = probeAt (atRest, 855, 87).frame;
        // Changes the button's look without a click, so the second snapshot differs by the pressed
        // state and not by a page change.
        footer.effectsPageButton.setState (juce::Button::buttonDown);
        const auto pressed = Vantor::Testing::snapshotOf (footer);
        EXPECT_EQ (probeAt (pressed, 855, 87).entry, entryOf ("ButtonFxModule.png"));
        EXPECT_NE (probeAt (pressed, 855, 87).frame, restFrame);
        EXPECT_EQ (restFrame, 1) << "inverted strip: the second frame at rest";
    }
}

namespace
{
    // Switching the tuner off puts its display back to rest, but a footer whose tuner has not run
    // keeps all its notes hidden.
    TEST_F (FooterMixerTest, TunerSwitchedOffShowsNoteAOnceAndMetersShowSilence)
    {
        setValue (Vantor::hostParameterIndex ("Tuner Status"), 0.0f);
        footer.refreshFromProcessor();      // never run: the meter is at 0, nothing changes
        for (auto& note : footer.noteImages)
            EXPECT_FALSE (note.isVisible());

        // Imitate a running tuner: needle off zero, a note other than the first lit and the marks
        // on. With the needle left at 0, the refresh would change nothing, as in the step above.
        footer.tunerMeter.setValue (3.0, juce::dontSendNotification);
        footer.noteImages[4].setVisible (true);
        footer.tunerMarks.setVisible (true);
        footer.refreshFromProcessor();

        EXPECT_EQ (footer.tunerMeter.getValue(), 0.0);
        EXPECT_FALSE (footer.tunerMarks.isVisible());
        // Note 4 has to go out and note 0 to come on, so exactly one image is left showing.
        for (size_t k = 0; k < footer.noteImages.size(); ++k)
            EXPECT_EQ (footer.noteImages[k].isVisible(), k == 0) << k;

        // A fresh processor has heard nothing: every meter at the inverted strip's first frame.
        for (auto* meter : { &footer.inputMeterLeft, &footer.inputMeterRight, &footer.outputMeterLeft, &footer.outputMeterRight })
        {
            // The scale is upside down: silence is 10.0, which the inverted strip draws as frame
            // 0. Disabling a meter keeps the mouse from dragging it.
            EXPECT_EQ (meter->getValue(), 10.0);
            EXPECT_EQ (meter->getCurrentFrame(), 0);
            EXPECT_FALSE (meter->isEnabled());
        }
    }
}

namespace
{
    // Here the footer is a child of the real editor and the test sets no switcher, so page
    // requests have to reach the editor itself.
    TEST (FooterMixerInTheEditor, PageButtonsAndTheRefreshFollowTheEditorsMode)
    {
        EditorTestProcessor processor;
        QVLZantheraKVAudioProcessorEditor editor (processor, { std::make_shared<Vantor::Testing::ScriptedDialogService>(),
                                                               std::make_shared<Vantor::Testing::ScriptedFileChooser>(),
                                                               std::make_shared<Vantor::Testing::RecordingDocumentOpener>() });
        processor.hostParameter (Vantor::hostParameterIndex ("Mixer Mode")).setValueNotifyingHost (1.0f);
        // The editor picks up the mixer mode in its timer callback. The test calls it by hand, as
        // it runs no message loop that would fire the timer.
        editor.timerCallback();
        ASSERT_TRUE (editor.footerMixer.isVisible());
        EXPECT_EQ (editor.footerMixer.getBounds(), juce::Rectangle<int> (13, 426, 949, 174));

        editor.footerMixer.buttonClicked (&editor.footerMixer.effectsPageButton);
        // Set by the click itself, before another timer pass.
        EXPECT_EQ (editor.viewMode, 5);
        EXPECT_TRUE (editor.effectsView.isVisible());

        editor.footerMixer.buttonClicked (&editor.footerMixer.pedalsPageButton);
        // A timer pass after the click must leave page 0 in place and not bring back the effects
        // page.
        editor.timerCallback();
        EXPECT_EQ (editor.viewMode, 0);
        EXPECT_TRUE (editor.pedalsView.isVisible());
        EXPECT_FALSE (editor.effectsView.isVisible());
    }
}

namespace
{
    TEST_F (FooterMixerTest, EveryControlIsDrawnCentredWhereTheLayoutPutsIt)
    {
        const auto table = footer.layoutTable();
        // Each child but versionLabel needs an entry, so a control added without one fails here.
        // The label's bounds are checked at the end instead.
        EXPECT_EQ (table.size(), static_cast<size_t> (footer.getNumChildComponents() - 1)) << "all but the version label";

        for (const auto& placement : table)
        {
            // getLocalArea converts the bounds to footer coordinates with the control's transform
            // included, so this measures what appears on screen and not the control's own size.
            const auto drawn = footer.getLocalArea (placement.control, placement.control->getLocalBounds().toFloat());
            // Labels, text buttons and the tuner marks are laid out at their final size; the other
            // controls must carry a transform. The next check fails if a control gets the
            // treatment of the wrong group.
            const bool fullSize = dynamic_cast<juce::Label*> (placement.control) != nullptr || placement.control == &footer.tunerMarks
                               || dynamic_cast<juce::TextButton*> (placement.control) != nullptr;

            EXPECT_EQ (placement.control->getTransform().isIdentity(), fullSize) << placement.centre.toString();
            EXPECT_NEAR (drawn.getCentreX(), placement.centre.x, 1.0) << placement.centre.toString();
            EXPECT_NEAR (drawn.getCentreY(), placement.centre.y, 1.0) << placement.centre.toString();
            // The cast skips controls that cannot hold a tooltip; those that can must have an
            // empty one.
            if (auto* client = dynamic_cast<juce::SettableTooltipClient*> (placement.control))
                EXPECT_TRUE (client->getTooltip().isEmpty());
        }

        // The fader is 80 x 296 before its transform: 40 x 148 on screen.
        EXPECT_EQ (footer.getLocalArea (&footer.mixFader, footer.mixFader.getLocalBounds()).getWidth(), 40);
        // Measured from the right and bottom edges: the label starts at 825, 154 and ends 52
        // pixels before the right edge and 4 above the bottom.
        EXPECT_EQ (footer.versionLabel.getBounds(), juce::Rectangle<int> (949 - 124, 174 - 20, 72, 16));
        EXPECT_TRUE (footer.versionLabel.getText().startsWith ("v"));
    }
}
