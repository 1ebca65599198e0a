/*
 * Drives the amp pages of both chains with synthetic mouse events and host parameter writes, and
 * checks what reaches the other side. A mouse gesture writes its host parameter at once, and a
 * ParameterRecorder logs the gesture's start, values and end. A host write travels the other way
 * and shows on the page only after refreshFromProcessor. The Pages fixture holds one processor
 * shared by a page per chain; its showModel has to run before controls are looked up by position,
 * since only a visible panel can be hit. Expected positions, kinds and host indices mostly come
 * from the AmpPanelControls tables, and the last test repeats the path through the real editor's
 * timer tick.
 */
#include "plugin/editor/QVLZantheraKVAudioProcessorEditor.h"
#include "plugin/processor/QVLZantheraKVAudioProcessor.h"
#include "plugin/views/BaseAmpViewComponent.h"
#include "support/EditorTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

using Vantor::AmpPanelControls::Control;
using Vantor::AmpPanelControls::Kind;
using Vantor::Testing::ParameterRecorder;

namespace
{
    // Half the width of one of the selector's three equal bands, and so the centre of the first
    // one.
    constexpr float sixth = 1.0f / 6.0f;

    /** A mouse event of the main source at position (the component's own pixels). */
    juce::MouseEvent mouseAt (juce::Component& component, juce::Point<float> position, juce::Point<float> downAt,
                              juce::ModifierKeys modifiers, bool dragged)
    {
        // The event time and the press time are the same and the click count is 1, so events
        // differ only in position, modifiers and the dragged flag.
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, modifiers,
                                 juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                 juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                                 juce::MouseInputSource::defaultTiltY, &component, &component, now, downAt, now, 1, dragged);
    }

    /** A left-button press at the centre, held while the test runs its part, then released after
        a move of upPixels upwards in the control's own coordinates. */
    class MouseDrag
    {
    public:
        explicit MouseDrag (juce::Component& target) : component (target), start (target.getLocalBounds().getCentre().toFloat())
        {
            component.mouseDown (mouseAt (component, start, start, juce::ModifierKeys::leftButtonModifier, false));
        }

        void moveUp (float upPixels)
        {
            // Screen y grows downwards, so moving up subtracts. The distance counts from the press
            // and not from the last move: moveUp (50) followed by moveUp (100) ends 100 pixels up,
            // not 150.
            end = start.translated (0.0f, -upPixels);
            component.mouseDrag (mouseAt (component, end, start, juce::ModifierKeys::leftButtonModifier, true));
        }

        ~MouseDrag()
        {
            // The release comes when the object goes out of scope, so a test that looks for the
            // gesture's end must close that scope first. The empty modifiers say that no button is
            // held any more.
            component.mouseUp (mouseAt (component, end, start, juce::ModifierKeys(), end != start));
        }

    private:
        juce::Component& component;
        // end is initialised from start, so start has to be declared first. Without a move the two
        // stay equal and the release is reported as not dragged.
        juce::Point<float> start, end { start };
    };

    struct Pages : ::testing::Test
    {
        // Declared ahead of the pages because both are built from it, and so that it is destroyed
        // after them.
        QVLZantheraKVAudioProcessor processor;
        AmpAViewComponent pageA { processor, "Amp A View" };
        AmpBViewComponent pageB { processor, "Amp A View" };

        Pages()
        {
            // JUCE components start hidden, and getComponentAt finds nothing inside a hidden one,
            // so controlAt would return null without this.
            pageA.setVisible (true);
            pageB.setVisible (true);
        }

        // The cast gives the conditional a common type, since the two page classes are siblings.
        // Chain 0 is A and any other number means B.
        BaseAmpViewComponent& page (int chain) { return chain == 0 ? static_cast<BaseAmpViewComponent&> (pageA) : pageB; }

        // The index must be valid: JUCE's array answers an out-of-range index with a null pointer,
        // which would be dereferenced here.
        juce::AudioProcessorParameter& host (int index) { return *processor.getParameters()[index]; }

        /** The host sets a parameter (as automation would). */
        void set (int index, float value) { host (index).setValueNotifyingHost (value); }

        /** The page of that chain showing an up-to-date panel of that model. */
        BaseAmpComponent& showModel (int chain, int model)
        {
            // Aims at the middle of the model's band, well away from the edges at 1/3 and 2/3:
            // models 0, 1 and 2 give 1/6, 1/2 and 5/6.
            set (page (chain).getSelectorIndex(), sixth + static_cast<float> (model) / 3.0f);
            // One refresh only switches the panel into view with its old values; the second brings
            // its controls up to date.
            page (chain).refreshFromProcessor();
            page (chain).refreshFromProcessor();
            auto& panel = page (chain).getPanel (model);
            EXPECT_TRUE (panel.isVisible());
            return panel;
        }

        /** The control drawn at that centre of the page, as a mouse would find it. */
        template <typename ControlType>
        ControlType* controlAt (int chain, const Control& row)
        {
            // The result is null when nothing, or a control of another type, lies at the point, so
            // callers assert before using it. Row centres serve as page positions here and as
            // panel positions in the snapshot tests, which holds only while a panel sits at its
            // page's origin.
            return dynamic_cast<ControlType*> (page (chain).getComponentAt (juce::Point<int> (row.centre.x, row.centre.y)));
        }
    };

    juce::String expectedName (int model, int chain, const Control& row)
    {
        // Models count from 0 in the code and from 1 in the names: model 2 on chain 1 gives "Amp
        // 3B " followed by the row's name.
        return "Amp " + juce::String (model + 1) + (chain == 0 ? "A " : "B ") + row.name;
    }

    const char* chainName (int chain) { return chain == 0 ? "chain A" : "chain B"; }

    /** The value written between exactly one begin and one end, all on one parameter. */
    void expectOneGestureWriting (const ParameterRecorder& recorder, int hostIndex, float value)
    {
        using K = ParameterRecorder::Kind;
        int values = 0;
        for (std::size_t i = 0; i < recorder.events.size(); ++i)
        {
            const auto& event = recorder.events[i];
            // Checked for gesture events as well as values, so a stray start or end on another
            // parameter fails too.
            EXPECT_EQ (event.index, hostIndex);
            if (event.kind != K::value)
                continue;
            ++values;
            EXPECT_NEAR (event.value, value, 1e-6f);
            // These two guard the neighbour lookups below: i - 1 would wrap around at 0 and i + 1
            // could run past the end. A failed assertion leaves only this helper, and the calling
            // test carries on.
            ASSERT_GT (i, 0u);
            ASSERT_LT (i + 1, recorder.events.size());
            EXPECT_EQ (recorder.events[i - 1].kind, K::gestureStart);
            EXPECT_EQ (recorder.events[i + 1].kind, K::gestureEnd);
        }
        EXPECT_EQ (values, 1);
    }
}

//==================================================================================================
TEST_F (Pages, EveryKnobDraggedOnScreenWritesItsOwnHostParameterInOneGesture)
{
    for (int chain : { 0, 1 })
    {
        for (int model = 0; model < 3; ++model)
        {
            auto& panel = showModel (chain, model);

            for (const auto& row : Vantor::AmpPanelControls::panels[static_cast<std::size_t> (model)])
            {
                if (row.kind != Kind::knob)
                    continue;

                SCOPED_TRACE (expectedName (model, chain, row) + " on " + chainName (chain));
                const int hostIndex = Vantor::AmpPanelControls::hostIndexOf (row, chain);
                EXPECT_EQ (host (hostIndex).getName (64), expectedName (model, chain, row));

                // Starting from 0 makes the final value depend on the drag distance alone. The
                // refresh has to carry the 0 into the knob before the press, as the drag starts
                // from the knob's own value.
                set (hostIndex, 0.0f);
                page (chain).refreshFromProcessor();
                auto* knob = controlAt<Vantor::FilmStripKnob> (chain, row);
                ASSERT_NE (knob, nullptr);
                auto* label = panel.getValueLabelOf (*knob);
                ASSERT_NE (label, nullptr);
                EXPECT_FALSE (label->isVisible());

                // Attached after the host write above, so that the log holds only what the mouse
                // causes.
                ParameterRecorder recorder;
                recorder.attachAll (processor);
                {
                    // The inner scope holds the button down while the label is checked. Closing it
                    // releases the button, which must hide the label and put the gesture's end in
                    // the log.
                    MouseDrag drag (*knob);
                    // 100 / 250 is 0.4 of the range, which reads 4.0 on the label's 0 to 10 scale
                    // and 0.4 at the host.
                    drag.moveUp (100.0f); // 250 pixels of the knob's own cover its range
                    EXPECT_TRUE (label->isVisible());
                    EXPECT_EQ (label->getText(), "4.0");
                    EXPECT_EQ (label->getBounds().getCentre(), juce::Point<int> (row.labelCentre.x, row.labelCentre.y));
                }
                EXPECT_FALSE (label->isVisible());

                using K = ParameterRecorder::Kind;
                ASSERT_FALSE (recorder.events.empty());
                EXPECT_EQ (recorder.events.front().kind, K::gestureStart);
                EXPECT_EQ (recorder.events.back().kind, K::gestureEnd);
                // One start at the front and one end at the back mean that every value lies inside
                // a single gesture, however many values the drag wrote.
                int starts = 0, ends = 0;
                for (const auto& event : recorder.events)
                {
                    EXPECT_EQ (event.index, hostIndex);
                    starts += event.kind == K::gestureStart;
                    ends += event.kind == K::gestureEnd;
                }
                EXPECT_EQ (starts, 1);
                EXPECT_EQ (ends, 1);
                EXPECT_FLOAT_EQ (host (hostIndex).getValue(), 0.4f);
            }
        }
    }
}

TEST_F (Pages, ThirdPanelVolumeAndToneCutBindAgainstHostOrder)
{
    // The knobs are looked up by pixel instead of by table row, so two rows with swapped host
    // indices would be caught: x 682 must write Volume and x 629 must write Tone Cut.
    struct Case { int x; int hostA; int hostB; };
    for (const auto& c : { Case { 682, Vantor::hostParameterIndex ("Amp 3A Volume"), Vantor::hostParameterIndex ("Amp 3B Volume") },
                           Case { 629, Vantor::hostParameterIndex ("Amp 3A Tone Cut"), Vantor::hostParameterIndex ("Amp 3B Tone Cut") } })
    {
        for (int chain : { 0, 1 })
        {
            showModel (chain, 2);
            auto* knob = dynamic_cast<juce::Slider*> (page (chain).getComponentAt (juce::Point<int> (c.x, 252)));
            ASSERT_NE (knob, nullptr);
            ParameterRecorder recorder;
            recorder.attachAll (processor);
            // The target is at least 2 away from the current value, so the drag has something to
            // write: a knob at 2.0 goes to 7.0 and one at 5.0 goes to 3.0.
            Vantor::Testing::drag (*knob, knob->getValue() < 5.0 ? 7.0 : 3.0);
            ASSERT_FALSE (recorder.events.empty());
            for (const auto& event : recorder.events)
                EXPECT_EQ (event.index, chain == 0 ? c.hostA : c.hostB) << "x " << c.x;
        }
    }
}

TEST_F (Pages, KnobValuesLandOnTheHostGridAndComeBackOnRefresh)
{
    auto& panel = showModel (1, 0);
    const Control& gain = Vantor::AmpPanelControls::amp1[2];
    auto& knob = dynamic_cast<juce::Slider&> (*panel.getControlFor (gain));

    // 4.2468 / 10 is 0.42468, which the host receives as 0.425. The label shows one decimal of the
    // dragged value, and the refresh then moves the knob itself to 0.425 * 10 = 4.25.
    Vantor::Testing::drag (knob, 4.2468);
    EXPECT_FLOAT_EQ (host (Vantor::hostParameterIndex ("Amp 1B Gain")).getValue(), 0.425f);
    EXPECT_EQ (panel.getValueLabelOf (knob)->getText(), "4.2");
    page (1).refreshFromProcessor();
    EXPECT_NEAR (knob.getValue(), 4.25, 1e-6);

    struct Case { float host; double knob; };
    // Both ends of the range have to map exactly, hence the comparison without a wider tolerance.
    for (const auto& c : { Case { 0.0f, 0.0 }, Case { 1.0f, 10.0 } })
    {
        set (Vantor::hostParameterIndex ("Amp 1B Gain"), c.host);
        page (1).refreshFromProcessor();
        EXPECT_DOUBLE_EQ (knob.getValue(), c.knob);
    }
    Vantor::Testing::drag (knob, 10.0);
    EXPECT_FLOAT_EQ (host (Vantor::hostParameterIndex ("Amp 1B Gain")).getValue(), 1.0f);
    EXPECT_EQ (panel.getValueLabelOf (knob)->getText(), "10.0");
}

TEST_F (Pages, DoubleClickAndAltClickResetInOneGesture)
{
    for (int model = 0; model < 3; ++model)
    {
        showModel (0, model);
        for (const auto& row : Vantor::AmpPanelControls::panels[static_cast<std::size_t> (model)])
        {
            if (row.kind != Kind::knob && row.kind != Kind::tubeSelector)
                continue;
            SCOPED_TRACE (expectedName (model, 0, row));

            // The table gives a knob's reset value on its 0 to 10 scale, so 5.0 there would mean
            // 0.5 at the host. A tube selector resets to 0.5, its middle position.
            const float expected = row.kind == Kind::knob ? static_cast<float> (row.doubleClickValue / 10.0) : 0.5f;
            for (bool alt : { false, true })
            {
                // Set again for each way of resetting, because the first pass leaves the parameter
                // at the expected value and the second could then pass without doing anything.
                set (row.hostA, 0.2f);
                page (0).refreshFromProcessor();
                auto* control = controlAt<juce::Slider> (0, row);
                ASSERT_NE (control, nullptr);

                ParameterRecorder recorder;
                recorder.attachAll (processor);
                if (alt)
                    Vantor::Testing::altClick (*control);
                else
                    Vantor::Testing::doubleClick (*control);
                // The presses that make up the click must not write a value of their own, as the
                // helper accepts exactly one.
                expectOneGestureWriting (recorder, row.hostA, expected);
                EXPECT_FLOAT_EQ (host (row.hostA).getValue(), expected);
            }
        }
    }
}

TEST_F (Pages, SelectorBandsShowOnePanelFromTheFirstRefreshOn)
{
    for (int chain : { 0, 1 })
    {
        // Both pages answer to the same name; the selector index is what differs between the
        // chains.
        EXPECT_EQ (page (chain).getName(), "Amp A View");
        EXPECT_EQ (page (chain).getSelectorIndex(), chain == 0 ? Vantor::hostParameterIndex ("Amp A Model") : Vantor::hostParameterIndex ("Amp B Model"));
        EXPECT_EQ (page (chain).getBounds(), juce::Rectangle<int> (0, 0, 949, 338));
        for (int model = 0; model < 3; ++model)
            EXPECT_FALSE (page (chain).getPanel (model).isVisible()) << "before the first refresh";
    }

    // The values on either side of 1/3 and 2/3 pin the band edges: 0.333 is still model 0 and
    // 0.334 is model 1, while 0.666 is model 1 and 0.667 is model 2. The top value 1.0 belongs to
    // the last band. Going from 1.0 to 0.0 also covers a jump from the last panel back to the
    // first.
    struct Case { float value; int model; };
    for (const auto& c : { Case { 0.333f, 0 }, Case { 0.334f, 1 }, Case { 0.666f, 1 }, Case { 0.667f, 2 }, Case { 1.0f, 2 },
                           Case { 0.0f, 0 }, Case { sixth, 0 }, Case { 0.5f, 1 }, Case { 5.0f * sixth, 2 } })
    {
        for (int chain : { 0, 1 })
        {
            set (page (chain).getSelectorIndex(), c.value);
            // A single refresh is enough for visibility; only the values inside a newly shown
            // panel need another.
            page (chain).refreshFromProcessor();
            for (int model = 0; model < 3; ++model)
            {
                EXPECT_EQ (page (chain).getPanel (model).isVisible(), model == c.model) << c.value << " " << chainName (chain);
                EXPECT_EQ (page (chain).getPanel (model).getName(), "Amp" + juce::String (model + 1));
            }
        }
    }
}

TEST_F (Pages, APanelComingIntoViewShowsItsLastRefreshUntilTheNextTick)
{
    auto& first = showModel (0, 0);
    // This reference is used again after the panel has been out of view, so switching models must
    // hide panels and not rebuild them.
    auto& gain = dynamic_cast<juce::Slider&> (*first.getControlFor (Vantor::AmpPanelControls::amp1[2]));
    set (Vantor::hostParameterIndex ("Amp 1A Gain"), 0.3f);
    page (0).refreshFromProcessor();
    EXPECT_NEAR (gain.getValue(), 3.0, 1e-6);

    showModel (0, 1);
    set (Vantor::hostParameterIndex ("Amp 1A Gain"), 0.8f); // while the first panel is out of view
    set (Vantor::hostParameterIndex ("Amp A Model"), sixth);
    // This tick only brings the panel back, still showing 3.0 from its last refresh. The next one
    // carries the 0.8 over as 8.0.
    page (0).refreshFromProcessor();
    EXPECT_TRUE (first.isVisible());
    EXPECT_NEAR (gain.getValue(), 3.0, 1e-6);
    page (0).refreshFromProcessor();
    EXPECT_NEAR (gain.getValue(), 8.0, 1e-6);
}

TEST_F (Pages, TubeSelectorShowsThreeFramesAndDragsOver160Pixels)
{
    for (int model : { 0, 1 })
    {
        // The selector is the last row of the first two tables, and the assertion stops the test
        // if that order changes.
        const auto& row = Vantor::AmpPanelControls::panels[static_cast<std::size_t> (model)].back();
        ASSERT_EQ (row.kind, Kind::tubeSelector);
        SCOPED_TRACE (expectedName (model, 0, row));
        auto& panel = showModel (0, model);

        const int entry = Vantor::Artwork::indexOf ("KnobTubeSelector3.png");
        struct Case { float host; int frame; };
        // The three-frame strip shows frame host * 2 for these values: 0.0, 0.5 and 1.0 give 0, 1
        // and 2.
        for (const auto& c : { Case { 0.0f, 0 }, Case { 0.5f, 1 }, Case { 1.0f, 2 } })
        {
            set (row.hostA, c.host);
            page (0).refreshFromProcessor();
            const auto picture = Vantor::Testing::snapshotOf (panel);
            EXPECT_EQ (Vantor::Testing::probeAt (picture, row.centre.x, row.centre.y), (Vantor::Artwork::ProbeCode { entry, c.frame }))
                << "host " << c.host;
        }

        auto* selector = controlAt<juce::Slider> (0, row);
        ASSERT_NE (selector, nullptr);
        struct Drag { float pixels; float host; };
        // Each drag starts at 1.0, and moving up lowers the selector, the opposite of the knobs.
        // 80 of 160 pixels takes off 0.5 and leaves 0.5, 160 reaches 0.0, and 400 stays clamped at
        // 0.0.
        for (const auto& d : { Drag { 80.0f, 0.5f }, Drag { 160.0f, 0.0f }, Drag { 400.0f, 0.0f } })
        {
            set (row.hostA, 1.0f);
            page (0).refreshFromProcessor();
            ParameterRecorder recorder;
            recorder.attachAll (processor);
            {
                MouseDrag drag (*selector);
                drag.moveUp (d.pixels);
            }
            EXPECT_FLOAT_EQ (host (row.hostA).getValue(), d.host) << d.pixels << " pixels";
            // A start, at least one value and an end; a drag may write more than one value.
            ASSERT_GE (recorder.events.size(), 3u);
            EXPECT_EQ (recorder.events.front().kind, ParameterRecorder::Kind::gestureStart);
            EXPECT_EQ (recorder.events.back().kind, ParameterRecorder::Kind::gestureEnd);
        }
    }
}

TEST_F (Pages, PowerSwitchWritesAtOnceAndTheLedFollowsOnTheNextTick)
{
    for (int model = 0; model < 3; ++model)
    {
        // Each table begins with the power switch and then its lamp, which the two kind assertions
        // confirm before the rows are used.
        const auto table = Vantor::AmpPanelControls::panels[static_cast<std::size_t> (model)];
        const Control& power = table[0];
        const Control& led = table[1];
        ASSERT_EQ (power.kind, Kind::powerSwitch);
        ASSERT_EQ (led.kind, Kind::led);

        for (int chain : { 0, 1 })
        {
            SCOPED_TRACE (expectedName (model, chain, power));
            const int hostIndex = Vantor::AmpPanelControls::hostIndexOf (power, chain);
            showModel (chain, model);
            // 0.5 already counts as on, for the switch and for the lamp.
            set (hostIndex, 0.5f);
            page (chain).refreshFromProcessor();

            auto* powerSwitch = controlAt<juce::Button> (chain, power);
            auto* lamp = controlAt<juce::Button> (chain, led);
            ASSERT_NE (powerSwitch, nullptr);
            ASSERT_NE (lamp, nullptr);
            ASSERT_NE (powerSwitch, lamp);
            EXPECT_TRUE (powerSwitch->getToggleState());
            EXPECT_TRUE (lamp->getToggleState());
            // The lamp is a button used for display only; being disabled, it takes no clicks.
            EXPECT_FALSE (lamp->isEnabled());

            ParameterRecorder recorder;
            recorder.attachAll (processor);
            Vantor::Testing::click (*powerSwitch);
            expectOneGestureWriting (recorder, hostIndex, 0.0f);
            // The click has written 0.0 to the host, but the lamp is only updated by a refresh and
            // so still shows the old state.
            EXPECT_TRUE (lamp->getToggleState());
            page (chain).refreshFromProcessor();
            EXPECT_FALSE (lamp->getToggleState());

            // The recorder stays attached, so the first click's events have to go, or the helper
            // would count two values.
            recorder.events.clear();
            Vantor::Testing::click (*powerSwitch);
            // Switching on again writes a full 1.0 and not the 0.5 the parameter held at the
            // start.
            expectOneGestureWriting (recorder, hostIndex, 1.0f);
        }
    }
}

TEST_F (Pages, DimmedControlsFadeOnlyWithPedalsBehindAndOnAndStayOperable)
{
    struct Case { float routing; float stomps; bool dimmed; };
    // Both parameters count as on from 0.5. The first three cases leave at least one of them at
    // 0.0, and then nothing is dimmed. The dimmed case has to stay last because the drag after the
    // loop relies on it.
    for (const auto& c : { Case { 0.0f, 0.0f, false }, Case { 0.0f, 1.0f, false }, Case { 1.0f, 0.0f, false }, Case { 0.5f, 0.5f, true } })
    {
        set (Vantor::hostParameterIndex ("Pedals Routing Mode"), c.routing);
        set (Vantor::hostParameterIndex ("Stomps Status"), c.stomps);
        for (int model = 0; model < 3; ++model)
        {
            // Runs after the two parameters are set, since the refreshes inside it are what apply
            // the fading.
            auto& panel = showModel (1, model);
            for (const auto& row : Vantor::AmpPanelControls::panels[static_cast<std::size_t> (model)])
            {
                // The two mode buttons have an alpha of 0 in every case and act as click areas
                // only, so this test comes before dimming in the choice below.
                const bool transparent = row.kind == Kind::upperModeButton || row.kind == Kind::lowerModeButton;
                const float expected = transparent ? 0.0f : row.dimmed && c.dimmed ? 0.4f : 1.0f;
                EXPECT_FLOAT_EQ (panel.getControlFor (row)->getAlpha(), expected)
                    << expectedName (model, 1, row) << ", routing " << c.routing << ", stomps " << c.stomps;
            }
        }
    }

    // Still dimmed: a faded knob still takes its drag.
    const Control& gain = Vantor::AmpPanelControls::amp3[5];
    // Depends on what the loops left behind: model 2 showing on chain B, with both parameters at
    // 0.5.
    auto* knob = controlAt<juce::Slider> (1, gain);
    ASSERT_NE (knob, nullptr);
    ASSERT_FLOAT_EQ (knob->getAlpha(), 0.4f);
    set (gain.hostB, 0.0f);
    page (1).refreshFromProcessor();
    {
        MouseDrag drag (*knob);
        // 50 / 250 gives 0.2 from a start of 0, the same travel as for a knob that is not faded.
        drag.moveUp (50.0f);
    }
    EXPECT_FLOAT_EQ (host (gain.hostB).getValue(), 0.2f);
}

TEST_F (Pages, ThirdPanelModeTakesClicksOnlyWhereItChanges)
{
    const auto& table = Vantor::AmpPanelControls::amp3;
    const Control& indicatorRow = table[2];
    const Control& upperRow = table[3];
    const Control& lowerRow = table[4];

    for (int chain : { 0, 1 })
    {
        SCOPED_TRACE (chainName (chain));
        // Upper and lower button write this one parameter, so the index taken from the upper row
        // serves for the clicks on both.
        const int mode = Vantor::AmpPanelControls::hostIndexOf (upperRow, chain);
        auto& panel = showModel (chain, 2);
        auto* upper = controlAt<juce::Button> (chain, upperRow);
        auto* lower = controlAt<juce::Button> (chain, lowerRow);
        auto* indicator = dynamic_cast<juce::Button*> (panel.getControlFor (indicatorRow));
        ASSERT_NE (upper, nullptr);
        ASSERT_NE (lower, nullptr);
        ASSERT_NE (indicator, nullptr);
        EXPECT_EQ (upper->getBounds(), juce::Rectangle<int> (245, 213, 25, 25));
        EXPECT_FALSE (indicator->isEnabled());

        struct Case { float mode; bool on; };
        // The mode switches at 0.5: 0.499 is still off.
        for (const auto& c : { Case { 0.0f, false }, Case { 0.499f, false }, Case { 0.5f, true }, Case { 1.0f, true } })
        {
            set (mode, c.mode);
            page (chain).refreshFromProcessor();
            EXPECT_EQ (indicator->getToggleState(), c.on) << c.mode;
            // Only the button that would change the mode is enabled: the upper one while it is
            // off, writing 1.0, and the lower one while it is on, writing 0.0.
            EXPECT_EQ (upper->isEnabled(), ! c.on) << c.mode;
            EXPECT_EQ (lower->isEnabled(), c.on) << c.mode;

            ParameterRecorder recorder;
            recorder.attachAll (processor);
            Vantor::Testing::click (c.on ? *upper : *lower); // the disabled area
            EXPECT_TRUE (recorder.events.empty()) << c.mode;

            Vantor::Testing::click (c.on ? *lower : *upper);
            expectOneGestureWriting (recorder, mode, c.on ? 0.0f : 1.0f);
            EXPECT_EQ (indicator->getToggleState(), c.on) << "the indicator waits for the next tick";
            page (chain).refreshFromProcessor();
            EXPECT_EQ (indicator->getToggleState(), ! c.on);
        }
    }
}

TEST_F (Pages, RefreshDuringADragWritesNothing)
{
    showModel (0, 1);
    const Control& bass = Vantor::AmpPanelControls::amp2[3];
    auto* knob = controlAt<juce::Slider> (0, bass);
    ASSERT_NE (knob, nullptr);

    // Lives until the end of the test, so the button is still down during the refresh. The
    // recorder is declared later and therefore destroyed before the release, which it never sees.
    MouseDrag drag (*knob);
    drag.moveUp (25.0f);
    // Written before the recorder is attached, so that the log can contain only events caused by
    // the refresh.
    set (bass.hostA, 0.9f);
    set (Vantor::hostParameterIndex ("Stomps Status"), 1.0f);

    ParameterRecorder recorder;
    recorder.attachAll (processor);
    page (0).refreshFromProcessor();
    EXPECT_TRUE (recorder.events.empty());
    // The host's 0.9 replaces the dragged position even though the button is held.
    EXPECT_NEAR (knob->getValue(), 9.0, 1e-6);
}

TEST_F (Pages, EachPanelDrawsItsSkinKnobsAndSwitchFramesAtTheirCentres)
{
    // Frame shown with "Status" on (and "Mode" on for the indicator): an inverted strip shows its
    // on state in frame 0.
    struct Case { int model; const char* skin; const char* knob; Kind kind; const char* image; int onFrame; };
    const Case cases[] {
        { 0, "AmpSkin1.png", "KnobAmp1.png", Kind::powerSwitch,   "ButtonPowerAmp1.png",   0 },
        { 0, "AmpSkin1.png", "KnobAmp1.png", Kind::led,           "LedIndicatorAmp1.png",  1 },
        { 1, "AmpSkin2.png", "KnobAmp2.png", Kind::powerSwitch,   "ButtonPowerAmp2.png",   1 },
        { 1, "AmpSkin2.png", "KnobAmp2.png", Kind::led,           "LedIndicatorAmp2.png",  0 },
        { 2, "AmpSkin3.png", "KnobAmp3.png", Kind::powerSwitch,   "ButtonPowerAmp3.png",   1 },
        { 2, "AmpSkin3.png", "KnobAmp3.png", Kind::led,           "LedIndicatorAmp3.png",  0 },
        { 2, "AmpSkin3.png", "KnobAmp3.png", Kind::modeIndicator, "IndicatorModeAmp3.png", 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.image);
        const auto table = Vantor::AmpPanelControls::panels[static_cast<std::size_t> (c.model)];
        auto& panel = showModel (0, c.model);
        // The lamp needs no write of its own, because it follows the power switch's parameter at
        // the refresh below.
        for (const auto& row : table)
            if (row.kind == Kind::powerSwitch || row.kind == Kind::modeIndicator)
                set (row.hostA, 1.0f);
        page (0).refreshFromProcessor();
        const auto picture = Vantor::Testing::snapshotOf (panel);

        // This is the middle of the 949 by 338 page (474 and 169 after rounding down). It must
        // stay free of controls for the skin to be seen there.
        EXPECT_EQ (Vantor::Testing::probeAt (picture, 474, 169).entry, Vantor::Artwork::indexOf (c.skin));
        for (const auto& row : table)
        {
            const auto code = Vantor::Testing::probeAt (picture, row.centre.x, row.centre.y);
            if (row.kind == Kind::knob)
            {
                // Only the picture is compared, as a knob's frame depends on the value it happens
                // to have.
                EXPECT_EQ (code.entry, Vantor::Artwork::indexOf (c.knob)) << row.name;
            }
            else if (row.kind == c.kind)
            {
                EXPECT_EQ (code, (Vantor::Artwork::ProbeCode { Vantor::Artwork::indexOf (c.image), c.onFrame }));
            }
        }
    }
}

TEST (AmpPagesInTheEditor, TheEditorsTickShowsAndRefreshesThePanelOfTheSelectedModel)
{
    QVLZantheraKVAudioProcessor processor;
    // Set before the editor exists, so the ticks have to pick the state up from the processor. 0.5
    // selects model 1 on chain A and 1.0 selects model 2 on chain B.
    processor.getParameters()[Vantor::hostParameterIndex ("Amp A Model")]->setValueNotifyingHost (0.5f);
    processor.getParameters()[Vantor::hostParameterIndex ("Amp B Model")]->setValueNotifyingHost (1.0f);
    processor.getParameters()[Vantor::hostParameterIndex ("Amp 2A Gain")]->setValueNotifyingHost (0.7f);
    std::unique_ptr<juce::AudioProcessorEditor> created (processor.createEditor());
    auto& editor = dynamic_cast<QVLZantheraKVAudioProcessorEditor&> (*created);
    // With the timer stopped, the only ticks are the two direct calls below, and the check before
    // the first one cannot race with it.
    editor.stopTimer();

    for (int model = 0; model < 3; ++model)
        EXPECT_FALSE (editor.ampAView.getPanel (model).isVisible()) << "before the first tick";

    // The first tick shows the panel and the second fills in its values, which turns the host's
    // 0.7 into 7.0 on the gain knob.
    editor.timerCallback();
    editor.timerCallback();
    EXPECT_TRUE (editor.ampAView.getPanel (1).isVisible());
    auto& gain = dynamic_cast<juce::Slider&> (*editor.ampAView.getPanel (1).getControlFor (Vantor::AmpPanelControls::amp2[2]));
    EXPECT_NEAR (gain.getValue(), 7.0, 1e-6);
    EXPECT_EQ (editor.ampAView.getBounds(), juce::Rectangle<int> (13, 88, 949, 338));
    // Panel 2 is the one chain B's selector asks for, so it would be visible had this page been
    // refreshed.
    EXPECT_FALSE (editor.ampBView.getPanel (2).isVisible()) << "a page out of view is not refreshed";
}
