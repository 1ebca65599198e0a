/*
 * Drives the pedals page on a real processor and checks both directions between its controls and
 * the host parameters. Knob moves and clicks must reach the host as one gesture with one value,
 * which a recorder on the parameters confirms; host changes reach the controls only when the page
 * is refreshed. The expectations come from the page's own knob and button tables, so a new row is
 * tested along with the rest. The last test compares snapshots of the page with the artwork
 * expected at given points.
 */
#include "plugin/processor/QVLZantheraKVAudioProcessor.h"
#include "plugin/views/PedalsViewComponent.h"
#include "support/EditorTestSupport.h"

#include <gtest/gtest.h>

using namespace Vantor::Testing;
namespace Artwork = Vantor::Artwork;
using Kind = ParameterRecorder::Kind;
using Page = PedalsViewComponent;

namespace
{
    // The page is built on the processor and declared after it, so it is also destroyed first.
    // Each test gets a fresh pair, and no host value carries over from one test to the next.
    class PedalsView : public ::testing::Test
    {
    protected:
        // The index must be one of an existing parameter, as the pointer found there is
        // dereferenced unchecked.
        juce::AudioProcessorParameter& host (int index) { return *processor.getParameters()[index]; }

        // Takes the normalised value, 0 to 1. Parameter listeners hear this write, so a test that
        // expects no events sets its values before it attaches a recorder.
        void setHost (int index, float value) { host (index).setValueNotifyingHost (value); }

        QVLZantheraKVAudioProcessor processor;
        Page page { processor, "Pedals View" };

        // JUCE components start out invisible, and getComponentAt finds nothing in an invisible
        // one.
        void SetUp() override { page.setVisible (true); }
    };

    /** The kinds without the empty gestures a knob makes for each press and release that does
        not move it (the presses of a double-click). */
    std::vector<Kind> withoutEmptyGestures (const std::vector<Kind>& kinds)
    {
        std::vector<Kind> result;
        for (const Kind kind : kinds)
        {
            // An end cancels a start directly before it; a value between them keeps both. So
            // start, end, start, value, end becomes start, value, end.
            if (kind == Kind::gestureEnd && ! result.empty() && result.back() == Kind::gestureStart)
                result.pop_back();
            else
                result.push_back (kind);
        }
        return result;
    }

    /** The page's topmost control at a point, as a mouse click there would find it. */
    juce::Component* controlAt (juce::Component& page, juce::Point<int> point)
    {
        return page.getComponentAt (point);
    }
}

TEST_F (PedalsView, EachKnobFoundByItsCentreWritesItsParameterInOneGestureWithItsReadOut)
{
    ASSERT_EQ (page.getName(), "Pedals View");
    ASSERT_EQ (page.getBounds(), juce::Rectangle<int> (0, 0, 949, 338));

    for (size_t row = 0; row < Page::knobTable.size(); ++row)
    {
        const auto& spec = Page::knobTable[row];
        SCOPED_TRACE (spec.hostParameter);
        auto& knob = page.getKnob (static_cast<int> (row));
        auto& label = page.getValueLabel (static_cast<int> (row));

        // A control lying over the centre would take the user's click, so the page's own hit test
        // has to return this very knob.
        ASSERT_EQ (controlAt (page, spec.centre), &knob);
        EXPECT_EQ (knob.getTransform(), Vantor::PluginResourceLoader::getHalfScaleTransform());
        EXPECT_EQ (label.getBounds().getCentre(), spec.labelCentre);
        EXPECT_EQ (label.getWidth(), 48);
        EXPECT_FALSE (label.isVisible());

        // Going to 10 first makes the step to 0 a real change whatever the knob's default is; a
        // slider set to the value it already has sends no notification.
        for (const auto& [target, text, expected] : { std::tuple { 10.0, "10.0", 1.0f }, std::tuple { 0.0, "0.0", 0.0f } })
        {
            ParameterRecorder recorder;
            // Listening to all parameters lets the exact comparison below also prove that no other
            // parameter was written.
            recorder.attachAll (processor);
            {
                // Stands in for the mouse drag: the constructor starts it and the end of the inner
                // block finishes it, so the label is checked once inside and once after.
                const juce::Slider::ScopedDragNotification gesture (knob);
                EXPECT_TRUE (label.isVisible());
                // The synchronous notification has run the page's handler by the time setValue
                // returns, so the text can be read at once.
                knob.setValue (target, juce::sendNotificationSync);
                EXPECT_EQ (label.getText(), text);
            }
            EXPECT_FALSE (label.isVisible());

            const std::vector<ParameterRecorder::Event> expectedEvents {
                { spec.hostParameter, Kind::gestureStart, 0.0f },
                { spec.hostParameter, Kind::value, expected },
                { spec.hostParameter, Kind::gestureEnd, 0.0f },
            };
            EXPECT_EQ (recorder.events, expectedEvents);
            EXPECT_EQ (host (spec.hostParameter).getValue(), expected);
        }
    }
}

TEST_F (PedalsView, DoubleClickAndAltClickReturnEachKnobToItsDefaultInOneGesture)
{
    for (size_t row = 0; row < Page::knobTable.size(); ++row)
    {
        const auto& spec = Page::knobTable[row];
        SCOPED_TRACE (spec.hostParameter);
        auto& knob = page.getKnob (static_cast<int> (row));

        for (const bool alt : { false, true })
        {
            // Moves the knob off its default first, as a reset to the value it already has would
            // write nothing. The recorder is attached afterwards so that this drag is not among
            // its events.
            drag (knob, 7.5);
            ParameterRecorder recorder;
            recorder.attach (host (spec.hostParameter));

            if (alt)
                altClick (knob);
            else
                doubleClick (knob);

            EXPECT_EQ (knob.getValue(), spec.doubleClickValue);
            // Knobs run from 0 to 10 and host parameters from 0 to 1, hence the division by ten.
            EXPECT_FLOAT_EQ (host (spec.hostParameter).getValue(), static_cast<float> (spec.doubleClickValue / 10.0));
            EXPECT_EQ (withoutEmptyGestures (recorder.kinds()), (std::vector { Kind::gestureStart, Kind::value, Kind::gestureEnd }));
        }
    }

    EXPECT_EQ (Page::knobTable[0].doubleClickValue, 0.0); // the drive knob
}

TEST_F (PedalsView, RefreshSetsKnobsFromTheHostWithoutWritingOrShowingReadOuts)
{
    for (const float value : { 0.0f, 0.25f, 1.0f })
    {
        for (const auto& spec : Page::knobTable)
            setHost (spec.hostParameter, value);

        ParameterRecorder recorder;
        // Attached after the host writes above, so any event it holds can only come from the
        // refresh.
        recorder.attachAll (processor);
        page.refreshFromProcessor();

        for (size_t row = 0; row < Page::knobTable.size(); ++row)
        {
            EXPECT_DOUBLE_EQ (page.getKnob (static_cast<int> (row)).getValue(), 10.0 * value);
            EXPECT_FALSE (page.getValueLabel (static_cast<int> (row)).isVisible());
            // Still empty because the refresh must not go through the path that fills the
            // read-outs during a drag.
            EXPECT_EQ (page.getValueLabel (static_cast<int> (row)).getText(), "");
        }

        // A refresh that wrote back would report the host's own automation to it as a user's edit.
        EXPECT_TRUE (recorder.events.empty());
    }
}

TEST_F (PedalsView, SwitchesWriteOneGestureAndTheirLampsFollowOnTheNextRefresh)
{
    // Brings the buttons to the host's values first, so that the toggle states read below are the
    // real starting points.
    page.refreshFromProcessor();

    for (size_t row = 0; row < Page::buttonTable.size(); ++row)
    {
        const auto& spec = Page::buttonTable[row];
        auto& button = page.getButton (static_cast<int> (row));
        SCOPED_TRACE (row);
        EXPECT_EQ (button.getTransform(), Vantor::PluginResourceLoader::getHalfScaleTransform());
        EXPECT_EQ (button.isEnabled(), spec.clickable);

        if (! spec.clickable)
            continue;

        ASSERT_EQ (controlAt (page, spec.centre), &button);

        // Both values are read before the first click: a button that is off gives true, then
        // false. The second click thus puts the parameter back before the next row.
        for (const bool on : { ! button.getToggleState(), button.getToggleState() })
        {
            ParameterRecorder recorder;
            recorder.attachAll (processor);
            // Holds a state for every row, not just the lamps, so that it can be indexed with the
            // same row numbers as the table.
            const auto lampsBefore = [this] {
                std::vector<bool> states;
                for (size_t lamp = 0; lamp < Page::buttonTable.size(); ++lamp)
                    states.push_back (page.getButton (static_cast<int> (lamp)).getToggleState());
                return states;
            }();

            click (button);

            const float written = on ? 1.0f : 0.0f;
            EXPECT_EQ (recorder.events, (std::vector<ParameterRecorder::Event> {
                { spec.hostParameter, Kind::gestureStart, 0.0f },
                { spec.hostParameter, Kind::value, written },
                { spec.hostParameter, Kind::gestureEnd, 0.0f } }));

            // The click alone must leave the lamps as they were; they show the host's value, which
            // the page reads on refresh.
            for (size_t lamp = Page::overdriveLamp; lamp < Page::buttonTable.size(); ++lamp)
                EXPECT_EQ (page.getButton (static_cast<int> (lamp)).getToggleState(), lampsBefore[lamp]) << "lamp " << lamp;

            page.refreshFromProcessor();

            for (size_t lamp = Page::overdriveLamp; lamp < Page::buttonTable.size(); ++lamp)
            {
                if (Page::buttonTable[lamp].hostParameter == spec.hostParameter)
                {
                    // A lamp marked onBelowHalf shows the opposite of the switch: with the
                    // parameter at 1 it is dark, at 0 it is lit.
                    EXPECT_EQ (page.getButton (static_cast<int> (lamp)).getToggleState(), on != Page::buttonTable[lamp].onBelowHalf) << "lamp " << lamp;
                }
            }
        }
    }
}

TEST_F (PedalsView, ExactlyOneRoutingLampIsLitAndSwitchesTurnOnAtOneHalf)
{
    struct Case { float value; bool on; };

    // 0.4999 lands on 0.5 on the parameters' grid of 0.001.
    for (const auto& [value, on] : { Case { 0.0f, false }, Case { 0.499f, false }, Case { 0.4999f, true },
                                     Case { 0.5f, true }, Case { 1.0f, true } })
    {
        SCOPED_TRACE (value);

        // All five get the same value, so one expected state serves every row checked below.
        for (const int parameter : { 29, 31, 41, 46, 48 })
            setHost (parameter, value);

        page.refreshFromProcessor();

        // The two routing lamps share one parameter with opposite senses: at 0.499 the upper is
        // lit and the lower dark, at 0.5 they swap.
        EXPECT_EQ (page.getButton (Page::upperRoutingLamp).getToggleState(), ! on);
        EXPECT_EQ (page.getButton (Page::lowerRoutingLamp).getToggleState(), on);

        for (const int row : { Page::overdriveFootswitch, Page::distortionFootswitch, Page::focusFootswitch, Page::shapeSwitch,
                               Page::routingFootswitch, Page::overdriveLamp, Page::distortionLamp, Page::focusLamp })
            EXPECT_EQ (page.getButton (row).getToggleState(), on) << row;
    }
}

TEST_F (PedalsView, DistortionLampsAreKeptInStepButNeverShown)
{
    setHost (Vantor::hostParameterIndex ("Dist Status"), 1.0f);
    setHost (Vantor::hostParameterIndex ("Dist Focus"), 1.0f);
    page.refreshFromProcessor();
    // Laying the page out again after the refresh makes sure that neither step brings the hidden
    // lamps into view.
    page.resized();

    const juce::Image picture = snapshotOf (page);
    const int lampEntry = Artwork::indexOf ("LedIndicatorMordane.png");

    for (const int row : { Page::distortionLamp, Page::focusLamp })
    {
        auto& lamp = page.getButton (row);
        EXPECT_TRUE (lamp.getToggleState());
        EXPECT_FALSE (lamp.isVisible());
        const auto centre = Page::buttonTable[static_cast<size_t> (row)].centre;
        // Looks at the drawn pixels as well as the visible flag: the artwork at the lamp's centre
        // must belong to some other image.
        EXPECT_NE (probeAt (picture, centre.x, centre.y).entry, lampEntry);
    }

    // The lamps that show: drawn at their centre, lit frame when the state differs from the
    // inverted flag.
    setHost (Vantor::hostParameterIndex ("OD Status"), 1.0f);
    setHost (Vantor::hostParameterIndex ("Pedals Routing Mode"), 0.0f);
    setHost (Vantor::hostParameterIndex ("Dist Shape"), 0.0f);
    page.refreshFromProcessor();
    // A new snapshot is needed, since the first picture keeps the state from before these changes.
    const juce::Image lit = snapshotOf (page);

    struct Shown { int row; const char* image; int frame; };
    // Frame numbers mean different things from one control to another: 0 is expected for the
    // overdrive lamp while its parameter is on, and also for the lower routing lamp while it is
    // off.
    for (const auto& [row, image, frame] : { Shown { Page::overdriveLamp, "LedIndicatorOd.png", 0 },
                                             Shown { Page::upperRoutingLamp, "LedIndicatorLoFi.png", 1 },
                                             Shown { Page::lowerRoutingLamp, "LedIndicatorLoFi.png", 0 },
                                             Shown { Page::shapeSwitch, "ButtonMetalVertical.png", 0 } })
    {
        const auto centre = Page::buttonTable[static_cast<size_t> (row)].centre;
        EXPECT_EQ (probeAt (lit, centre.x, centre.y), (Artwork::ProbeCode { Artwork::indexOf (image), frame })) << image;
    }

    // The page image lies under everything.
    EXPECT_EQ (probeAt (lit, 5, 330).entry, Artwork::indexOf ("PedalsView.png"));
}
