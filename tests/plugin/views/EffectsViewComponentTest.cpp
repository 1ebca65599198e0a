/*
 * Exercises the effects page in both directions between its controls and the processor's host
 * parameters. Knob moves, clicks and taps are checked as recorded gestures of start, value and
 * end, while host changes are set on the parameter and show on the page after
 * refreshFromProcessor. The fixture gives each test its own processor and page, so no parameter
 * value carries over. Knobs run from 0 to 10 over a host range of 0 to 1, so the expected values
 * differ by a factor of ten.
 */
#include "plugin/processor/QVLZantheraKVAudioProcessor.h"
#include "plugin/views/EffectsViewComponent.h"
#include "support/EditorTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace Vantor::Testing;
using Kind = ParameterRecorder::Kind;
using Event = ParameterRecorder::Event;
using Page = EffectsViewComponent;

namespace
{
    class EffectsView : public ::testing::Test
    {
    protected:
        // A JUCE component starts out invisible, and getComponentAt finds nothing in an invisible
        // one, so the hit checks need the page shown.
        void SetUp() override { page.setVisible (true); }

        juce::AudioProcessorParameter& host (int index) { return *processor.getParameters()[index]; }
        void setHost (int index, float value) { host (index).setValueNotifyingHost (value); }

        // The events one clean edit must leave, in order. Start and end carry 0.0 in their value
        // field, so for 0.25 the list reads start 0, value 0.25, end 0.
        std::vector<Event> gestureOf (int index, float value)
        {
            return { { index, Kind::gestureStart, 0.0f }, { index, Kind::value, value }, { index, Kind::gestureEnd, 0.0f } };
        }

        // Declared before the page, which is built from it: members are constructed in this order
        // and destroyed in reverse, so the processor outlives the page.
        QVLZantheraKVAudioProcessor processor;
        Page page { processor, "Effects View" };
    };

    // Drops each start that is directly followed by its end, using the result as a stack: start,
    // end, start, value, end becomes start, value, end. Tests can then ask for one real edit
    // without counting clicks that opened a gesture and changed nothing.
    std::vector<Kind> withoutEmptyGestures (const std::vector<Kind>& kinds)
    {
        std::vector<Kind> result;
        for (const Kind kind : kinds)
        {
            if (kind == Kind::gestureEnd && ! result.empty() && result.back() == Kind::gestureStart)
                result.pop_back();
            else
                result.push_back (kind);
        }
        return result;
    }
}

TEST_F (EffectsView, KnobsWriteTheirParameterInOneGestureAndReadOutTheirUnits)
{
    // Expected label texts with the knob at 0, 5 and 10. A null text skips only the text check;
    // the gesture is still checked.
    struct Texts { int row; const char* atZero; const char* atHalf; const char* atOne; };

    // Modulation rate at one half is 5.05, left out: its last digit is a matter of rounding.
    static constexpr Texts table[] {
        { Page::loFiGainKnob,             "0.0",    "5.0",    "10.0"    },
        { Page::loFiFrequencyKnob,        "0.0",    "5.0",    "10.0"    },
        { Page::delayMixKnob,             "0.0",    "5.0",    "10.0"    },
        { Page::delayFeedbackKnob,        "0%",     "50%",    "100%"    },
        { Page::delayModulationRateKnob,  "0.1 Hz", nullptr,  "10.0 Hz" },
        { Page::delayModulationDepthKnob, "0%",     "50%",    "100%"    },
        { Page::reverbWetKnob,            "0%",     "50%",    "100%"    },
        { Page::reverbTimeKnob,           "0.0",    "5.0",    "10.0"    },
        { Page::reverbPreDelayKnob,       "0 ms",   "100 ms", "200 ms"  },
        { Page::reverbHighPassKnob,       "20Hz",   "118Hz",  "1000Hz"  },
        { Page::reverbLowPassKnob,        "1000Hz", "3105Hz", "22050Hz" },
    };

    for (const auto& [row, atZero, atHalf, atOne] : table)
    {
        const auto& spec = Page::knobTable[static_cast<size_t> (row)];
        SCOPED_TRACE (spec.hostParameter);
        auto& knob = page.getKnob (row);
        auto* label = page.getValueLabel (row);
        ASSERT_NE (label, nullptr);

        // The knob must be the topmost component at its table centre, so a value label or
        // neighbour lying over it would fail here.
        ASSERT_EQ (page.getComponentAt (spec.centre), &knob);
        EXPECT_EQ (label->getBounds().getCentre(), spec.labelCentre);
        EXPECT_FALSE (label->isVisible());

        // Zero comes after one half so that it is a real change: a JUCE slider sends nothing when
        // set to the value it already holds, and the value event would be missing.
        for (const auto& [value, text] : { std::pair { 1.0f, atOne }, std::pair { 0.5f, atHalf }, std::pair { 0.0f, atZero } })
        {
            ParameterRecorder recorder;
            // Listens to all parameters, not just this knob's, so a stray write to another one
            // also breaks the comparison with gestureOf.
            recorder.attachAll (processor);
            {
                // Opens the drag here and closes it at the end of the inner block. The block must
                // end before the label is expected hidden and the gesture complete.
                const juce::Slider::ScopedDragNotification gesture (knob);
                EXPECT_TRUE (label->isVisible());
                knob.setValue (10.0 * value, juce::sendNotificationSync);

                if (text != nullptr)
                {
                    EXPECT_EQ (label->getText(), text) << value;
                }
            }
            EXPECT_FALSE (label->isVisible());
            EXPECT_EQ (recorder.events, gestureOf (spec.hostParameter, value));
        }
    }
}

TEST_F (EffectsView, TimeAndTempoKnobsWriteTheirParameterAndNeverShowAValueLabel)
{
    for (const int row : { Page::delayTimeKnob, Page::delayTempoKnob })
    {
        EXPECT_EQ (page.getValueLabel (row), nullptr);
        auto& knob = page.getKnob (row);
        ParameterRecorder recorder;
        recorder.attachAll (processor);
        {
            const juce::Slider::ScopedDragNotification gesture (knob);
            // 2.5 on the 0 to 10 knob is 0.25 for the host, the value expected in the recording.
            knob.setValue (2.5, juce::sendNotificationSync);

            // Looks through all children, since a label belonging to another knob must not appear
            // during this drag either.
            for (auto* child : page.getChildren())
                EXPECT_FALSE (dynamic_cast<Page::ValueLabel*> (child) != nullptr && child->isVisible());
        }
        EXPECT_EQ (recorder.events, gestureOf (Page::knobTable[static_cast<size_t> (row)].hostParameter, 0.25f));
    }
}

TEST_F (EffectsView, DoubleClickReturnsEachKnobToItsDefault)
{
    for (size_t row = 0; row < Page::knobTable.size(); ++row)
    {
        const auto& spec = Page::knobTable[row];
        SCOPED_TRACE (spec.hostParameter);
        auto& knob = page.getKnob (static_cast<int> (row));
        // Moves the knob off its default first; returning to a value it already had would give no
        // value event to record.
        drag (knob, 7.5);

        ParameterRecorder recorder;
        // Attached after the drag, so the recording holds only what the double click does.
        recorder.attach (host (spec.hostParameter));
        doubleClick (knob);

        EXPECT_EQ (knob.getValue(), spec.doubleClickValue);
        EXPECT_FLOAT_EQ (host (spec.hostParameter).getValue(), static_cast<float> (spec.doubleClickValue / 10.0));
        EXPECT_EQ (withoutEmptyGestures (recorder.kinds()), (std::vector { Kind::gestureStart, Kind::value, Kind::gestureEnd }));
    }

    // Lo-fi gain, modulation depth, pre-delay and high-pass return to 0, the low-pass to 10.
    for (const int row : { Page::loFiGainKnob, Page::delayModulationDepthKnob, Page::reverbPreDelayKnob, Page::reverbHighPassKnob })
        EXPECT_EQ (Page::knobTable[static_cast<size_t> (row)].doubleClickValue, 0.0);
    EXPECT_EQ (Page::knobTable[Page::reverbLowPassKnob].doubleClickValue, 10.0);
}

TEST_F (EffectsView, DivisionReadOutNamesTheDivisionAtEveryIndexBoundary)
{
    // Three entries for each of seven note lengths, in the order T, plain, D. The position is
    // three times the length's place plus 0, 1 or 2: "1/4" is the fourth length, so 3 * 3 + 1 =
    // 10.
    static constexpr const char* names[] { "1/32 T", "1/32", "1/32 D", "1/16 T", "1/16", "1/16 D", "1/8 T",
                                           "1/8", "1/8 D", "1/4 T", "1/4", "1/4 D", "1/2 T", "1/2", "1/2 D",
                                           "1 T", "1", "1 D", "2 T", "2", "2 D" };

    const auto textAt = [this] (float value)
    {
        setHost (Page::delayTempoParameter, value);
        page.refreshFromProcessor();
        return page.getDivisionReadOut().getText();
    };

    // The range splits into 21 equal steps: 0.5 * 21 = 10.5 gives index 10, "1/4". At 1.0 the
    // product is 21, one past the last name, and the result must stay at index 20.
    EXPECT_EQ (textAt (0.0f), "1/32 T");
    EXPECT_EQ (textAt (0.5f), "1/4");
    EXPECT_EQ (textAt (1.0f), "2 D");

    // On the parameter's grid of 0.001: the first value of each index and the one below it.
    for (int index = 1; index < Page::numDivisions; ++index)
    {
        // Rounds index / 21 up to the grid. For index 1, 1000 / 21 = 47.6 becomes 48, so 0.048 is
        // the first value of "1/32" and 0.047 still reads "1/32 T". No index from 1 to 20 falls
        // exactly on the grid, so the value below is truly in the previous step.
        const float first = std::ceil (static_cast<float> (index) * 1000.0f / 21.0f) / 1000.0f;
        EXPECT_EQ (textAt (first), names[index]) << first;
        EXPECT_EQ (textAt (first - 0.001f), names[index - 1]) << first - 0.001f;
        // The page and the delay unit each work out an index, and the two must agree or the
        // read-out would name a division that isn't played. The host still holds the value just
        // below the boundary, set by the last textAt call.
        EXPECT_EQ (Page::divisionIndexFor (host (Page::delayTempoParameter).getValue()),
                   QVLZantheraKVAudioProcessor::Delay::tempoStepFor (host (Page::delayTempoParameter).getValue()));
    }

    // Indices outside 0 to 20 are held to the nearest end instead of reading past the names.
    EXPECT_EQ (Page::getDivisionName (-1), "1/32 T");
    EXPECT_EQ (Page::getDivisionName (21), "2 D");
}

TEST_F (EffectsView, TempoSyncChoosesTheVisibleDelayControls)
{
    // Before the first refresh both sets show.
    EXPECT_TRUE (page.getKnob (Page::delayTimeKnob).isVisible());
    EXPECT_TRUE (page.getKnob (Page::delayTempoKnob).isVisible());

    // Goes on, off and on again, so that the switch back to the tempo controls is tested from a
    // page already showing the time controls.
    for (const bool sync : { true, false, true })
    {
        setHost (Page::tempoSyncParameter, sync ? 1.0f : 0.0f);
        page.refreshFromProcessor();

        EXPECT_EQ (page.getKnob (Page::delayTempoKnob).isVisible(), sync);
        EXPECT_EQ (page.getDivisionReadOut().isVisible(), sync);
        EXPECT_EQ (page.getKnob (Page::delayTimeKnob).isVisible(), ! sync);
        EXPECT_EQ (page.getTimeReadOut().isVisible(), ! sync);
        EXPECT_EQ (page.getTapButton().isVisible(), ! sync);
        EXPECT_EQ (page.getButton (Page::tempoSyncSwitch).getToggleState(), sync);

        // The visible knob is the one a click at the shared centre finds.
        const int shown = sync ? Page::delayTempoKnob : Page::delayTimeKnob;
        EXPECT_EQ (page.getComponentAt (Page::knobTable[static_cast<size_t> (shown)].centre), &page.getKnob (shown));
    }

    EXPECT_EQ (page.getTimeReadOut().getBounds().getCentre(), Page::readOutCentre);
    EXPECT_EQ (page.getDivisionReadOut().getBounds(), page.getTimeReadOut().getBounds());
    EXPECT_EQ (page.getTapButton().getBounds().getCentre(), Page::tapButtonCentre);
    EXPECT_EQ (page.getTapButton().getButtonText(), "TAP");
    EXPECT_EQ (page.getTapButton().getTooltip(), "Click to set time");
}

TEST_F (EffectsView, TimeReadOutShowsTheDelayTimeInWholeMilliseconds)
{
    struct Case { float value; const char* text; };
    processor.setRateAndBufferSizeDetails (44100.0, 64);
    // Needed before processBlock below; the rate and block size match the buffer used there.
    processor.prepareToPlay (44100.0, 64);
    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;

    // The range is 1 to 2000 ms, so 0.25 gives 1 + 0.25 * 1999 = 500.75, and the text drops the
    // fraction instead of rounding to 501.
    for (const auto& [value, text] : { Case { 0.0f, "1 ms" }, Case { 0.25f, "500 ms" }, Case { 1.0f, "2000 ms" } })
    {
        setHost (Page::delayTimeParameter, value);
        page.refreshFromProcessor();
        EXPECT_EQ (page.getTimeReadOut().getText(), text);

        // The unit plays the same time once the value has reached it (at the latest with the
        // next block).
        buffer.clear();
        processor.processBlock (buffer, midi);
        // The cast drops the fraction just as the read-out does, and getIntValue takes the leading
        // digits of the text, so 500.75 is compared with "500 ms" as 500.
        EXPECT_EQ (static_cast<int> (processor.getDelay (0).getParameterUnitValue (QVLZantheraKVAudioProcessor::Delay::delayTimeParameter)),
                   juce::String (text).getIntValue());
    }
}

TEST_F (EffectsView, TapTempoSetsTheTimeFromTheIntervalSinceTheLastTap)
{
    juce::int64 now = 0;
    // The page reads its time through this function, which returns the current content of now, so
    // the loop sets the time of each tap exactly.
    page.setWallClock ([&now] { return now; });

    struct Tap { juce::int64 time; float value; };
    // The interval is held to 1 to 2000 ms and written as (ms - 1) / 1999. With no earlier tap the
    // result is the longest time. A clock that went back gives the shortest, yet its time still
    // becomes the new reference: the following tap is 2399 - 400 = 1999 ms later. The last gap of
    // 10000 ms is cut to 2000.
    static constexpr Tap taps[] {
        { 1'000'000'000'000, 1.0f },                      // the first tap
        { 1'000'000'000'500, (500.0f - 1.0f) / 1999.0f }, // 500 ms later
        { 1'000'000'000'501, 0.0f },                      // 1 ms later
        { 1'000'000'000'501, 0.0f },                      // at once
        { 1'000'000'000'400, 0.0f },                      // the clock went back
        { 1'000'000'002'399, (1999.0f - 1.0f) / 1999.0f },
        { 1'000'000'004'399, 1.0f },                      // 2000 ms later
        { 1'000'000'014'399, 1.0f },
    };

    // The tap button is shown only with tempo sync off.
    setHost (Page::tempoSyncParameter, 0.0f);
    page.refreshFromProcessor();
    ASSERT_TRUE (page.getTapButton().isVisible());

    for (const auto& [time, value] : taps)
    {
        SCOPED_TRACE (time);
        now = time;
        ParameterRecorder recorder;
        recorder.attachAll (processor);
        click (page.getTapButton());

        // Each tap writes a full gesture even if the value stays put, as in the consecutive rows
        // that expect 0.0. The size is asserted because events[1] is read below.
        ASSERT_EQ (recorder.events.size(), 3u);
        EXPECT_EQ (recorder.kinds(), (std::vector { Kind::gestureStart, Kind::value, Kind::gestureEnd }));
        EXPECT_EQ (recorder.events[1].index, Page::delayTimeParameter);
        EXPECT_FLOAT_EQ (recorder.events[1].value, value);
    }
}

TEST_F (EffectsView, SwitchesWriteOneGestureAndTheirLampsFollowOnTheNextRefresh)
{
    // Brings buttons and lamps in line with the host first, so the toggle states read below are
    // real parameter states.
    page.refreshFromProcessor();

    for (size_t row = 0; row < Page::buttonTable.size(); ++row)
    {
        const auto& spec = Page::buttonTable[row];
        auto& button = page.getButton (static_cast<int> (row));
        SCOPED_TRACE (row);
        EXPECT_EQ (button.getTransform(), Vantor::PluginResourceLoader::getHalfScaleTransform());
        EXPECT_EQ (button.isEnabled(), spec.clickable);

        // Rows that can't be clicked have no gesture of their own; they are checked as lamps when
        // a switch with the same parameter is clicked.
        if (! spec.clickable)
            continue;

        ASSERT_EQ (page.getComponentAt (spec.centre), &button);

        // The second click undoes the first, so both directions are tested and the next row starts
        // from the same parameter values.
        for (int clickNumber = 0; clickNumber < 2; ++clickNumber)
        {
            const bool on = ! button.getToggleState();
            ParameterRecorder recorder;
            recorder.attachAll (processor);
            std::vector<bool> before;
            for (size_t other = 0; other < Page::buttonTable.size(); ++other)
                before.push_back (page.getButton (static_cast<int> (other)).getToggleState());

            click (button);
            EXPECT_EQ (recorder.events, gestureOf (spec.hostParameter, on ? 1.0f : 0.0f));

            // The click alone must not move a lamp: rows from loFiLamp onward take their state
            // from the parameter at the next refresh.
            for (size_t lamp = Page::loFiLamp; lamp < Page::buttonTable.size(); ++lamp)
                EXPECT_EQ (page.getButton (static_cast<int> (lamp)).getToggleState(), before[lamp]);

            page.refreshFromProcessor();

            for (size_t lamp = Page::loFiLamp; lamp < Page::buttonTable.size(); ++lamp)
            {
                // Several rows can share one host parameter, so the lamps that belong to this
                // switch are found by parameter, not by position.
                if (Page::buttonTable[lamp].hostParameter == spec.hostParameter)
                {
                    EXPECT_EQ (page.getButton (static_cast<int> (lamp)).getToggleState(), on) << "lamp " << lamp;
                }
            }
        }
    }
}

TEST_F (EffectsView, HiddenPageCatchesUpOnItsFirstRefresh)
{
    setHost (Page::tempoSyncParameter, 0.0f);
    setHost (Vantor::hostParameterIndex ("Reverb Time"), 0.2f);
    page.refreshFromProcessor();
    page.setVisible (false);

    // Changed while the page is hidden and with no refresh, so the knob must still stand at 2.0
    // from the earlier 0.2.
    setHost (Vantor::hostParameterIndex ("Reverb Time"), 0.9f);
    setHost (Page::tempoSyncParameter, 1.0f);
    EXPECT_NEAR (page.getKnob (Page::reverbTimeKnob).getValue(), 2.0, 1.0e-6);
    EXPECT_FALSE (page.getKnob (Page::delayTempoKnob).isVisible());

    page.setVisible (true);
    page.refreshFromProcessor();
    // Compared with the stored host value, not with 9.0, because 0.9 has no exact float form and
    // the product misses 9.0 by a little.
    EXPECT_DOUBLE_EQ (page.getKnob (Page::reverbTimeKnob).getValue(), 10.0 * host (Vantor::hostParameterIndex ("Reverb Time")).getValue());
    EXPECT_TRUE (page.getKnob (Page::delayTempoKnob).isVisible());
}

TEST_F (EffectsView, LampsAndKnobsDrawTheirProbeFrames)
{
    for (const auto& [parameter, value] : { std::pair { 26, 1.0f }, std::pair { 6, 0.0f }, std::pair { 17, 1.0f },
                                            std::pair { Page::tempoSyncParameter, 0.0f } })
        setHost (parameter, value);

    // Puts each knob at the bottom of its range, where it draws frame 0.
    for (const auto& spec : Page::knobTable)
        setHost (spec.hostParameter, 0.0f);

    // Must come before the snapshot, as the host values set above reach the controls only through
    // a refresh.
    page.refreshFromProcessor();
    const juce::Image picture = snapshotOf (page);
    namespace Artwork = Vantor::Artwork;

    struct Shown { juce::Point<int> centre; const char* image; int frame; };
    // Each probe names the image and frame drawn at a point. A plain lamp uses frame 1 for on; an
    // inverted one swaps the two, so the delay lamp shows 1 while off and the reverb plate 0 while
    // on.
    for (const auto& [centre, image, frame] : {
             Shown { Page::buttonTable[Page::loFiLamp].centre, "LedIndicatorLoFi.png", 1 },       // on, not inverted
             Shown { Page::buttonTable[Page::delayLamp].centre, "LedIndicatorDelay.png", 1 },     // off, inverted
             Shown { Page::buttonTable[Page::reverbNamePlate].centre, "ButtonLabelReverb.png", 0 }, // on, inverted
             Shown { Page::knobTable[Page::reverbTimeKnob].centre, "KnobReverb.png", 0 },
             Shown { Page::knobTable[Page::loFiGainKnob].centre, "KnobLoFi.png", 0 } })
        EXPECT_EQ (probeAt (picture, centre.x, centre.y), (Artwork::ProbeCode { Artwork::indexOf (image), frame })) << image;

    // A point away from the controls, where the page's background must show.
    EXPECT_EQ (probeAt (picture, 5, 330).entry, Artwork::indexOf ("EffectsView.png"));
}

// The page polls while the audio thread processes and a host automates the delay time and tempo
// from a thread of its own; the page reads host values and the unit's fixed range only.
TEST_F (EffectsView, StressRefreshWhileProcessingAndAutomatingTimeAndTempo)
{
    processor.setRateAndBufferSizeDetails (44100.0, 256);
    processor.prepareToPlay (44100.0, 256);
    std::atomic<bool> running { true };

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        while (running.load())
        {
            buffer.clear();
            processor.processBlock (buffer, midi);
        }
    });

    std::thread automation ([&]
    {
        for (int step = 0; running.load(); ++step)
        {
            // Sweeps 0 to 1 inclusive in steps of 0.001 and starts over after 1001 steps. The
            // tempo runs the opposite way, so both parameters keep changing under the page.
            const float value = static_cast<float> (step % 1001) / 1000.0f;
            processor.getParameters()[Page::delayTimeParameter]->setValueNotifyingHost (value);
            processor.getParameters()[Page::delayTempoParameter]->setValueNotifyingHost (1.0f - value);
        }
    });

    for (int tick = 0; tick < 300; ++tick)
    {
        page.refreshFromProcessor();
        const int milliseconds = page.getTimeReadOut().getText().getIntValue();
        // The exact time depends on thread timing, so only the limits that hold for any automated
        // value are checked. EXPECT lets the loop go on after a failure; an ASSERT would return
        // before the joins, and destroying a running std::thread ends the program.
        EXPECT_GE (milliseconds, 1);
        EXPECT_LE (milliseconds, 2000);
        EXPECT_TRUE (page.getDivisionReadOut().getText().isNotEmpty());
    }

    // Both loops end on this flag. The threads are joined before releaseResources, so no block is
    // being processed while the processor lets go of its resources.
    running.store (false);
    audio.join();
    automation.join();
    processor.releaseResources();
}
