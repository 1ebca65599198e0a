/*
 * Drives the cabinet page, CabViewComponent, against a real processor and checks what it shows,
 * what it writes and in what order. A test plants state through host parameters or metadata, then
 * calls refreshFromProcessor or rebuildCabinetMenu, or acts as the user with direct mouse events,
 * menu choices and button clicks. The outcome is read from the child components, from a
 * ParameterRecorder, or from a log that the metadata map and the Cab Model listener both append
 * to, so that the relative order of the two kinds of write can be compared. Alerts and file
 * choosers are answered by scripted services. The last two tests leave the page out and check the
 * metadata access that goes through the processor.
 */
#include "plugin/views/CabViewComponent.h"

#include "dsp/cabinet/CabSimulator.h"
#include "dsp/cabinet/UserImpulseResponse.h"
#include "plugin/processor/QVLZantheraKVAudioProcessor.h"
#include "support/AudioFileImages.h"
#include "support/EditorTestSupport.h"
#include "support/ScriptedEditorServices.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace
{
    using Vantor::Testing::ParameterRecorder;
    using Kind = ParameterRecorder::Kind;
    using SmallKnob = CabViewComponent::SmallKnob;

    juce::String toJuce (const Vantor::String& text)    { return text.toJuceString(); }

    // Gives the form used in log entries and comparisons. A value that is neither a string nor a
    // bool, a number included, comes out as "null".
    juce::String describe (const Vantor::Variant& value)
    {
        if (value.isString()) return toJuce (value.getString());
        if (value.isBool())   return value.getBool() ? "true" : "false";
        return "null";
    }

    /** The program's cabinet metadata in a map, checked as the cabinets check it (file header,
        store key). Every accepted write goes to the shared log, beside the Cab Model writes. */
    class RecordedMetadata final : public CabinetMetadata
    {
    public:
        // Keeps a reference to the log, so the log must outlive this object.
        explicit RecordedMetadata (std::vector<juce::String>& sharedLog) : log (sharedLog)
        {
            for (const char* key : { "InternalCabinetA", "InternalCabinetB" })
                values[key] = Vantor::Variant ("Cab 1");
            for (const char* key : { "IRPathA", "IRPathB" })
                values[key] = Vantor::Variant ("");
            // Both locks start as true, so that a false seen later can only come from a write made
            // during the test.
            for (const char* key : { "AmpCabinetALocked", "AmpCabinetBLocked" })
                values[key] = Vantor::Variant (true);
        }

        // Looks the key up without inserting it; an unknown key gives a null Variant.
        Vantor::Variant getMetadata (const Vantor::String& key) override
        {
            const auto found = values.find (toJuce (key));
            return found == values.end() ? Vantor::Variant() : found->second;
        }

        // Checks first and stores last, so a refused value leaves both the map and the log
        // untouched. The prefix tests cover the A and B keys alike, and keys with neither prefix,
        // such as the locks, are stored unchecked.
        Vantor::Result setMetadata (const Vantor::String& key, const Vantor::Variant& value) override
        {
            const juce::String name = toJuce (key);
            // A value that is not a string goes through the checks as empty text.
            const Vantor::String text = value.isString() ? value.getString() : Vantor::String ("");

            if (name.startsWith ("IRPath"))
            {
                // The verdict is handed on unchanged, so the caller gets the reason that the file
                // check gave.
                const auto verdict = Vantor::UserImpulseResponse::validate (text);
                if (! verdict.ok)
                    return verdict;
            }
            else if (name.startsWith ("InternalCabinet")
                     && ! Vantor::CabSimulator::CabinetHandler::getInstance().hasBuiltInIR (text))
            {
                return Vantor::Result::failure ("unknown cabinet");
            }

            values[name] = value;
            log.push_back (name + "=" + describe (value));
            return Vantor::Result::success();
        }

        // Plants a value with neither check nor log entry. Tests need this for states that
        // setMetadata would refuse, such as the cabinet "Custom" or the path of a missing file.
        void set (const juce::String& key, const Vantor::Variant& value)    { values[key] = value; }
        // The key must exist, since std::map::at throws on an unknown one.
        juce::String get (const juce::String& key) const                    { return describe (values.at (key)); }

        std::map<juce::String, Vantor::Variant> values;

    private:
        std::vector<juce::String>& log;
    };

    /** Writes Cab Model's value changes into the log. */
    class ModelLogger final : public juce::AudioProcessorParameter::Listener
    {
    public:
        // Listens from construction to destruction. The parameter belongs to the processor and
        // outlives a logger local to a test, so the destructor has to take the listener off again.
        ModelLogger (juce::AudioProcessorParameter& p, std::vector<juce::String>& sharedLog) : parameter (p), log (sharedLog)
        {
            parameter.addListener (this);
        }
        ~ModelLogger() override { parameter.removeListener (this); }

        // One decimal is enough to tell the modes apart: 1 is logged as "CabModel=1.0" and 0 as
        // "CabModel=0.0".
        void parameterValueChanged (int, float value) override  { log.push_back ("CabModel=" + juce::String (value, 1)); }
        void parameterGestureChanged (int, bool) override        {}

    private:
        juce::AudioProcessorParameter& parameter;
        std::vector<juce::String>& log;
    };

    // Writes a small valid 16-bit wave file: one channel of 64 samples, 0.5 followed by 63 zeros.
    // The ASSERT leaves only this helper, so after a failed write the calling test still runs on.
    void writeWave (const juce::File& file)
    {
        std::vector<float> samples (64, 0.0f);
        samples[0] = 0.5f;
        const auto bytes = Vantor::Testing::makeFile (Vantor::Testing::Container::wave, 1, 16, false,
                                                      Vantor::Testing::encode ({ samples }, Vantor::Testing::Container::wave, 16, false));
        ASSERT_TRUE (file.replaceWithData (bytes.data(), bytes.size()));
    }

    /** A mouse event on the page: the press at down, now at position. */
    juce::MouseEvent pageEvent (juce::Component& page, juce::Point<int> position, juce::Point<int> down,
                                juce::ModifierKeys modifiers, int clicks = 1)
    {
        // One time serves as both press time and event time, so the event carries no press
        // duration.
        const auto now = juce::Time::getCurrentTime();
        // The page is both the event's component and its originator, so both positions are in page
        // coordinates. The tests hand the event straight to the page's mouse handlers, without any
        // real pointer movement.
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position.toFloat(), modifiers,
                                 juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                 juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                                 juce::MouseInputSource::defaultTiltY, &page, &page, now, down.toFloat(), now, clicks, false);
    }

    // Buttons held during a press or a drag. A release is sent with empty ModifierKeys, because no
    // button is down any more.
    const juce::ModifierKeys left (juce::ModifierKeys::leftButtonModifier);
    const juce::ModifierKeys right (juce::ModifierKeys::rightButtonModifier);

    struct MenuRow
    {
        juce::String text;
        int id;
        bool heading, separator, ticked, subMenu;
        int subMenuItems;
    };

    // Copies the top level of a menu into plain rows. The items of a sub menu are not listed, only
    // counted into subMenuItems, separators and headings included.
    std::vector<MenuRow> rowsOf (const juce::PopupMenu& menu)
    {
        std::vector<MenuRow> rows;
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            const auto& item = it.getItem();
            int count = 0;
            if (item.subMenu != nullptr)
                for (juce::PopupMenu::MenuItemIterator sub (*item.subMenu); sub.next();)
                    ++count;
            rows.push_back ({ item.text, item.itemID, item.isSectionHeader, item.isSeparator, item.isTicked,
                              item.subMenu != nullptr, count });
        }
        return rows;
    }

    //==============================================================================================
    class CabViewTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // Unique per process: ctest runs the tests as parallel processes.
            folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("cab-page-" + juce::Uuid().toString());
            ASSERT_TRUE (folder.createDirectory().wasOk());
            // Tests start on cabinet A; index 1 would give the page for cabinet B.
            makePage (0);
        }

        void TearDown() override
        {
            // The page goes before the folder whose files it may have listed. This also works when
            // a test has already closed the page, since resetting an empty pointer does nothing.
            page.reset();
            folder.deleteRecursively();
        }

        void makePage (int index)
        {
            // Assigning alone would build the new page before destroying the old one. The explicit
            // reset keeps two pages from listening to the same processor at once.
            page.reset();
            page = std::make_unique<CabViewComponent> (processor, index, "CabinetView", dialogs, chooser, services);
        }

        juce::AudioProcessorParameter& parameter (int index) { return *processor.getParameters()[index]; }
        float value (int index)                              { return parameter (index).getValue(); }
        // Sends a bare value without a gesture. Listeners hear it too, so recorders are attached,
        // or the log cleared, after the set-up writes.
        void setValue (int index, float v)                   { parameter (index).setValueNotifyingHost (v); }

        // Read from the component's bounds in the page, so it is where the pointer is drawn now
        // and follows a parameter only after a refresh.
        juce::Point<int> pointerCentre()     { return page->getPointer().getBoundsInParent().getCentre(); }
        juce::Point<int> microphoneCentre()  { return page->getMicrophone().getBoundsInParent().getCentre(); }

        // Acts as the user picking a menu row. The synchronous notification makes the page's whole
        // reaction, alerts and chooser included, finish before this returns.
        void choose (int id) { page->getCabinetSelector().setSelectedId (id, juce::sendNotificationSync); }

        // The processor first: it may be the cabinet store's first user.
        QVLZantheraKVAudioProcessor processor;
        // Declared ahead of services, which keeps a reference to it and must be destroyed first.
        std::vector<juce::String> log;
        std::shared_ptr<RecordedMetadata> services = std::make_shared<RecordedMetadata> (log);
        std::shared_ptr<Vantor::Testing::ScriptedDialogService> dialogs = std::make_shared<Vantor::Testing::ScriptedDialogService>();
        std::shared_ptr<Vantor::Testing::ScriptedFileChooser> chooser = std::make_shared<Vantor::Testing::ScriptedFileChooser>();
        // Declared after everything it is built from, so it is destroyed before them. It is null
        // once a test has closed the page.
        std::unique_ptr<CabViewComponent> page;
        juce::File folder;
    };
}

//==================================================================================================
TEST_F (CabViewTest, PointerAndMicrophoneFollowTheMicrophonePosition)
{
    struct Case { float x, y, z; juce::Point<int> pointer; };
    // The pointer positions fit 360 pixels per unit from the origin (292, 70): X 0.3 gives 292 +
    // 108 = 400, and Y 0.5 gives 70 + 180 = 250. The pad is the circle of radius 0.5 around (0.5,
    // 0.5), so (1, 1) is drawn at 0.853553 on both axes, which is 599 and 377.
    const Case cases[] {
        { 0.5f, 0.5f, 0.0f, { 472, 250 } },
        { 0.3f, 0.5f, 0.5f, { 400, 250 } },
        { 1.0f, 1.0f, 1.0f, { 599, 377 } },     // outside the pad: shown on its edge
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.x) + ", " + juce::String (c.y));
        setValue (page->getMicXIndex(), c.x);
        setValue (page->getMicYIndex(), c.y);
        setValue (page->getMicZIndex(), c.z);
        page->refreshFromProcessor();

        const auto clamped = CabViewComponent::clampToPadCircle (c.x, c.y);
        EXPECT_EQ (pointerCentre(), c.pointer);
        // The microphone follows the clamped X and the unclamped Z, and fractions are cut off. The
        // first case gives 785, 180 and the last 827, 220.
        EXPECT_EQ (microphoneCentre(), juce::Point<int> (int (120.0f * clamped.x + 725.0f), int (40.0f * c.z + 180.0f)));
        EXPECT_EQ (value (page->getMicXIndex()), c.x) << "the page never writes what it only shows";
    }

    // resized places the microphone by its own formula, and the next refresh moves it again.
    page->setSize (CabViewComponent::width, CabViewComponent::height + 1);
    // Component::setSize calls resized only when the size really changes, hence the detour over
    // one extra pixel and back.
    page->setSize (CabViewComponent::width, CabViewComponent::height);
    // This is 937, 195, where the refresh above had put the microphone at 827, 220 for the same
    // values.
    EXPECT_EQ (microphoneCentre(), juce::Point<int> (int (120.0f * 0.853553f + 835.0f), int (40.0f + 155.0f)));

    // Unchanged values leave both where they are.
    page->getPointer().setCentrePosition (10, 10);
    // The pointer was moved by hand, so staying at (10, 10) shows that the refresh compares values
    // before it places anything.
    page->refreshFromProcessor();
    EXPECT_EQ (pointerCentre(), juce::Point<int> (10, 10));

    // A change of Z alone is enough to place both again: the pointer returns from (10, 10) to the
    // pad's edge, and the microphone's height becomes 10 + 180 = 190.
    setValue (page->getMicZIndex(), 0.25f);
    page->refreshFromProcessor();
    EXPECT_EQ (pointerCentre(), juce::Point<int> (599, 377));
    EXPECT_EQ (microphoneCentre().y, int (40.0f * 0.25f + 180.0f));
}

// Each case drags the pointer from the middle of the pad and compares the values written. Page
// positions turn into values by the pad's scale of 360 pixels per unit: a centre stopped at y 312
// gives (312 - 70) / 360 = 0.672. A corner at (0, 0) is pulled to 0.5 - 0.3536 = 0.146 on both
// axes.
TEST_F (CabViewTest, PointerDragMovesMicXAndYInOneGestureEach)
{
    struct Case { juce::Point<int> to; float x, y; };
    const Case cases[] {
        { { 900, 250 }, 1.0f, 0.5f },          // far right: on the circle, kept
        { { 472, 600 }, 0.5f, 0.672f },        // the pointer's centre stops at y 312
        { { 472, -40 }, 0.5f, 0.0f },
        { { 292, 70 },  0.146f, 0.146f },      // the corner of the square, pulled onto the circle
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.to.toString());
        // Back to the middle before every case, so the press always lands at (472, 250) and no
        // case depends on the one before.
        setValue (page->getMicXIndex(), 0.5f);
        setValue (page->getMicYIndex(), 0.5f);
        page->refreshFromProcessor();

        // Attached only after the set-up writes, so it hears nothing but the drag.
        ParameterRecorder recorder;
        recorder.attach (parameter (page->getMicXIndex()));
        recorder.attach (parameter (page->getMicYIndex()));

        const auto down = pointerCentre();
        page->mouseDown (pageEvent (*page, down, down, left));
        page->mouseDrag (pageEvent (*page, c.to, down, left));
        page->mouseUp (pageEvent (*page, c.to, down, juce::ModifierKeys()));

        EXPECT_NEAR (value (page->getMicXIndex()), c.x, 0.0011f);
        EXPECT_NEAR (value (page->getMicYIndex()), c.y, 0.0011f);
        // X is finished completely before Y begins, and both are sent even if one has not changed,
        // as with Y in the first case. The front event shows that X is the one that comes first.
        EXPECT_EQ (recorder.kinds(), (std::vector<Kind> { Kind::gestureStart, Kind::value, Kind::gestureEnd,
                                                           Kind::gestureStart, Kind::value, Kind::gestureEnd }));
        EXPECT_EQ (recorder.events.front().index, page->getMicXIndex());
    }
}

// Covers the drags that move by distance instead of following the mouse position. A left drag on
// the microphone changes X and Z, and a right drag on either component changes W. Y is left alone
// by all of them.
TEST_F (CabViewTest, MicrophoneAndRightButtonDrags)
{
    struct Case
    {
        const char* what;
        bool onPointer;
        juce::ModifierKeys button;
        float startY, startW;
        // Offset from the press point to the end of the drag, in pixels.
        juce::Point<int> distance;
        float x, z, w;
    };
    // Start: X 0.3 (Y as given), Z 0, W as given.
    const Case cases[] {
        { "mic down-right, capped at 80 px", false, left,  0.5f, 0.0f, { 200, 100 }, 1.0f, 1.0f, 0.0f },
        { "mic right leaves the circle",     false, left,  0.9f, 0.0f, { 80, 40 },   0.3f, 0.5f, 0.0f },
        { "mic left, Z held at 0",           false, left,  0.5f, 0.0f, { -16, -40 }, 0.1f, 0.0f, 0.0f },
        { "right on pointer, up",            true,  right, 0.5f, 0.5f, { 0, -40 },   0.3f, 0.0f, 1.0f },
        { "right on microphone, down",       false, right, 0.5f, 0.5f, { 30, 200 },  0.3f, 0.0f, 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        setValue (page->getMicXIndex(), 0.3f);
        setValue (page->getMicYIndex(), c.startY);
        setValue (page->getMicZIndex(), 0.0f);
        setValue (page->getMicWIndex(), c.startW);
        page->refreshFromProcessor();

        ParameterRecorder recorder;
        for (int index : { page->getMicXIndex(), page->getMicYIndex(), page->getMicZIndex(), page->getMicWIndex() })
            recorder.attach (parameter (index));

        // Read after the refresh, because the press has to land on the component where it is drawn
        // now.
        const auto down = c.onPointer ? pointerCentre() : microphoneCentre();
        page->mouseDown (pageEvent (*page, down, down, c.button));
        page->mouseDrag (pageEvent (*page, down + c.distance, down, c.button));
        page->mouseUp (pageEvent (*page, down + c.distance, down, juce::ModifierKeys()));

        EXPECT_NEAR (value (page->getMicXIndex()), c.x, 0.0011f);
        EXPECT_NEAR (value (page->getMicYIndex()), c.startY, 0.0011f);
        EXPECT_NEAR (value (page->getMicZIndex()), c.z, 0.0011f);
        EXPECT_NEAR (value (page->getMicWIndex()), c.w, 0.0011f);

        // Every value went out as a gesture of its own.
        const auto kinds = recorder.kinds();
        // An ASSERT, since the loop below reads three entries at a time and would run past the end
        // of an incomplete group.
        ASSERT_EQ (kinds.size() % 3, 0u);
        for (size_t i = 0; i < kinds.size(); i += 3)
            EXPECT_EQ ((std::vector<Kind> { kinds[i], kinds[i + 1], kinds[i + 2] }),
                       (std::vector<Kind> { Kind::gestureStart, Kind::value, Kind::gestureEnd }));
        // A right drag writes W alone. A left drag writes X and Z, or only Z when X was turned
        // down, which shows as X still being 0.3. The exact comparison is sound because both sides
        // come from the same literal. Z is written even when it is held at 0.
        const size_t expectedGestures = c.button == right ? 1u : (c.x != 0.3f ? 2u : 1u);
        EXPECT_EQ (kinds.size(), 3 * expectedGestures);
    }

    // A drag after the release does nothing.
    ParameterRecorder recorder;
    recorder.attachAll (processor);
    // The press point lies on the microphone, so only the lack of a preceding mouseDown can keep
    // this drag from writing.
    page->mouseDrag (pageEvent (*page, { 10, 10 }, microphoneCentre(), left));
    EXPECT_TRUE (recorder.events.empty());
}

// A double-click on the pointer or on the microphone sends X, Y, Z and W back to 0.3, 0.5, 0 and
// 0. The recorder listens to all parameters, so a write to any other one would show up as well.
TEST_F (CabViewTest, DoubleClickOnThePadResetsTheMicrophone)
{
    for (const bool onPointer : { true, false })
    {
        // Set again in each round, as the round before ended with the reset. All four values
        // differ from their reset values, so every write is a real change.
        setValue (page->getMicXIndex(), 0.7f);
        setValue (page->getMicYIndex(), 0.6f);
        setValue (page->getMicZIndex(), 0.8f);
        setValue (page->getMicWIndex(), 0.9f);
        page->refreshFromProcessor();

        ParameterRecorder recorder;
        recorder.attachAll (processor);
        page->mouseDoubleClick (pageEvent (*page, { 20, 330 }, { 20, 330 }, left, 2));
        EXPECT_TRUE (recorder.events.empty()) << "off the pad nothing happens";

        // The pointer now stands for X 0.7 and Y 0.6, at 292 + 252 = 544 and 70 + 216 = 286.
        const auto at = onPointer ? pointerCentre() : microphoneCentre();
        page->mouseDoubleClick (pageEvent (*page, at, at, left, 2));

        // Gesture events are expected with value 0; only the value events carry the number
        // written.
        const std::vector<ParameterRecorder::Event> expected {
            { page->getMicXIndex(), Kind::gestureStart, 0.0f }, { page->getMicXIndex(), Kind::value, 0.3f }, { page->getMicXIndex(), Kind::gestureEnd, 0.0f },
            { page->getMicYIndex(), Kind::gestureStart, 0.0f }, { page->getMicYIndex(), Kind::value, 0.5f }, { page->getMicYIndex(), Kind::gestureEnd, 0.0f },
            { page->getMicZIndex(), Kind::gestureStart, 0.0f }, { page->getMicZIndex(), Kind::value, 0.0f }, { page->getMicZIndex(), Kind::gestureEnd, 0.0f },
            { page->getMicWIndex(), Kind::gestureStart, 0.0f }, { page->getMicWIndex(), Kind::value, 0.0f }, { page->getMicWIndex(), Kind::gestureEnd, 0.0f },
        };
        EXPECT_EQ (recorder.events, expected);
    }
}

// Checks the text for each knob's value from 0 to 1. Percentages are cut off and not rounded, so
// 0.999 reads 99%. Mic W is scaled to 45, and the HPF runs linearly from 10 to 400 Hz: half way is
// 10 + 195 = 205.
TEST_F (CabViewTest, ReadOutTexts)
{
    struct Case { SmallKnob knob; double v; const char* text; };
    const Case cases[] {
        { SmallKnob::micZ, 0.999, "99%" },      { SmallKnob::micZ, 0.0, "0%" },
        { SmallKnob::resonance, 0.5, "50%" },
        { SmallKnob::micW, 1.0, "45.0" },       { SmallKnob::micW, 0.5, "22.5" },
        { SmallKnob::hpf, 0.0, "10 Hz" },       { SmallKnob::hpf, 0.5, "205 Hz" },  { SmallKnob::hpf, 1.0, "400 Hz" },
        { SmallKnob::lpf, 0.0, "6.0 KHz" },     { SmallKnob::lpf, 0.5, "14.0 KHz" }, { SmallKnob::lpf, 1.0, "22.1 KHz" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (CabViewComponent::formatValue (c.knob, c.v), c.text) << c.v;
}

TEST_F (CabViewTest, SmallKnobsWriteInGesturesAndShowTheirReadOutWhileDragged)
{
    // The indexes are looked up by host name and not asked of the page, so a knob tied to the
    // wrong parameter is caught.
    struct Case { SmallKnob knob; int index; float doubleClickValue; };
    const Case cases[] {
        { SmallKnob::micZ, Vantor::hostParameterIndex ("Cab A Mic Z"), 0.0f }, { SmallKnob::micW, Vantor::hostParameterIndex ("Cab A Mic W"), 0.0f },
        { SmallKnob::resonance, Vantor::hostParameterIndex ("Cab A Resonance"), 0.0f }, { SmallKnob::hpf, Vantor::hostParameterIndex ("Cab A HPF"), 0.0f },
        { SmallKnob::lpf, Vantor::hostParameterIndex ("Cab A LPF"), 1.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.index);
        auto& knob = page->getKnob (c.knob);
        auto& label = page->getLabel (c.knob);
        ParameterRecorder recorder;
        recorder.attach (parameter (c.index));

        bool shownWhileDragged = false;
        {
            // Opens the slider's drag and closes it at the end of the block. The label therefore
            // has to be read inside the block, and its hiding can be checked only after it.
            const juce::Slider::ScopedDragNotification gesture (knob);
            knob.setValue (0.5, juce::sendNotificationSync);
            shownWhileDragged = label.isVisible();
            EXPECT_EQ (label.getText(), CabViewComponent::formatValue (c.knob, 0.5));
        }
        EXPECT_TRUE (shownWhileDragged);
        EXPECT_FALSE (label.isVisible());
        // Exact comparison works here because 0.5 has an exact binary form.
        EXPECT_EQ (value (c.index), 0.5f);
        EXPECT_EQ (recorder.kinds(), (std::vector<Kind> { Kind::gestureStart, Kind::value, Kind::gestureEnd }));

        // A double-click is one gesture to the knob's own value (the presses before it are
        // the knob's own, as with any click).
        recorder.events.clear();
        knob.mouseDoubleClick (Vantor::Testing::mouseEventAt (knob, left, 2));
        EXPECT_EQ (value (c.index), c.doubleClickValue);
        EXPECT_EQ (recorder.kinds(), (std::vector<Kind> { Kind::gestureStart, Kind::value, Kind::gestureEnd }));
        EXPECT_FALSE (label.isVisible());
    }

    // The refresh sets the knobs without writing anything back.
    setValue (Vantor::hostParameterIndex ("Cab A HPF"), 0.25f);
    ParameterRecorder recorder;
    recorder.attachAll (processor);
    const bool couldUndo = processor.getUndoRedoHandler().canUndo();   // takes up the gestures above
    // Read after canUndo, so that gestures still pending from the loop are already counted and a
    // difference further down can only come from the refresh.
    const int actions = processor.getUndoRedoHandler().getNumActions();
    page->refreshFromProcessor();
    EXPECT_EQ (page->getKnob (SmallKnob::hpf).getValue(), 0.25);
    EXPECT_TRUE (recorder.events.empty());
    EXPECT_EQ (processor.getUndoRedoHandler().canUndo(), couldUndo);
    EXPECT_EQ (processor.getUndoRedoHandler().getNumActions(), actions);
}

// Cab Model counts as external from 0.5 upwards. The controls without effect on an external file
// drop to an alpha of 0.4, while the LPF knob, which still applies, stays at full strength.
TEST_F (CabViewTest, ExternalFileDimsTheMicrophoneControls)
{
    // The first two values sit on either side of the threshold. The closing 0.0 checks that the
    // dimming is taken back.
    for (const float model : { 0.49f, 0.5f, 1.0f, 0.0f })
    {
        setValue (page->getCabModelIndex(), model);
        page->refreshFromProcessor();
        const float dimmed = model >= 0.5f ? 0.4f : 1.0f;
        EXPECT_EQ (page->getKnob (SmallKnob::micZ).getAlpha(), dimmed) << model;
        EXPECT_EQ (page->getKnob (SmallKnob::micW).getAlpha(), dimmed);
        EXPECT_EQ (page->getMicrophone().getAlpha(), dimmed);
        EXPECT_EQ (page->getPointer().getAlpha(), dimmed);
        EXPECT_EQ (page->getKnob (SmallKnob::lpf).getAlpha(), 1.0f);
    }
}

// Pins down positions, names and key mapping, first for cabinet A and then for B. The step buttons
// are centred 16 pixels outside the selector's ends: 354 - 16 = 338 and 594 + 16 = 610.
TEST_F (CabViewTest, LayoutAndKeys)
{
    EXPECT_EQ (page->getName(), "CabinetView");
    EXPECT_EQ (page->getCabinetSelector().getBounds(), juce::Rectangle<int> (354, 16, 240, 24));
    EXPECT_EQ (page->getPreviousCabinetButton().getBounds().getCentre(), juce::Point<int> (338, 28));
    EXPECT_EQ (page->getNextCabinetButton().getBounds().getCentre(), juce::Point<int> (610, 28));
    EXPECT_EQ (page->getKnob (SmallKnob::lpf).getBoundsInParent().getCentre(), juce::Point<int> (106, 252));
    EXPECT_EQ (page->getLabel (SmallKnob::hpf).getBounds().getCentre(), juce::Point<int> (153, 208));
    EXPECT_EQ (page->getPointer().getName(), "PointerComponent");
    EXPECT_EQ (page->getPointer().getBounds().getWidth(), 80);
    // Both flags start as true, so a false afterwards can only have been set by the call. The
    // pointer has to let clicks through, because the page itself handles the dragging.
    bool clicks = true, childClicks = true;
    page->getPointer().getInterceptsMouseClicks (clicks, childClicks);
    EXPECT_FALSE (clicks);

    EXPECT_EQ (toJuce (page->getMetadataKey ("IRPath")), "IRPathA");
    // The lock's key is not built like the others: the side's letter stands in the middle and not
    // at the end.
    EXPECT_EQ (toJuce (page->getMetadataKey ("AmpLock")), "AmpCabinetALocked");
    // A name the page does not know gives an empty key.
    EXPECT_EQ (toJuce (page->getMetadataKey ("Other")), "");

    makePage (1);
    EXPECT_EQ (toJuce (page->getMetadataKey ("InternalCabinet")), "InternalCabinetB");
    EXPECT_EQ (toJuce (page->getMetadataKey ("AmpLock")), "AmpCabinetBLocked");
    EXPECT_EQ (page->getCabModelIndex(), Vantor::hostParameterIndex ("Cab B Model"));
    EXPECT_EQ (page->getMicXIndex(), Vantor::hostParameterIndex ("Cab B Mic X"));
    EXPECT_EQ (page->getResonanceIndex(), Vantor::hostParameterIndex ("Cab B Resonance"));
}

//==================================================================================================
TEST_F (CabViewTest, MenuListsCabinetsAndTicksByMode)
{
    // Cabinet ids are 100 plus the position in the list, so "Cab 2" is 101 and "Cab 5" is 104. The
    // first three cabinets stand in the main menu and the rest in the sub menu.
    struct Case { const char* cabinet; float model; int selectedId; bool subMenuTicked; };
    const Case cases[] {
        { "Cab 2", 0.0f, 101, false },
        { "Cab 5", 0.0f, 104, true },
        { "Cab 5", 1.0f, 0, false },        // external mode: nothing selected, the item stays ticked
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.cabinet) + " " + juce::String (c.model));
        services->set ("InternalCabinetA", Vantor::Variant (c.cabinet));
        setValue (page->getCabModelIndex(), c.model);
        page->rebuildCabinetMenu();

        const auto rows = rowsOf (*page->getCabinetSelector().getRootMenu());
        // An ASSERT, as the fixed row numbers below depend on it. The nine rows are a heading,
        // three cabinets, a heading, the sub menu, a heading, the load item and a separator. No
        // files follow, because the path for cabinet A is empty.
        ASSERT_EQ (rows.size(), 9u);
        EXPECT_TRUE (rows[0].heading);
        EXPECT_EQ (rows[0].text, "Internal cabinets");
        // The expected texts come from the store itself, key and name, in the store's own order.
        // Only the first three entries are compared; the other 17 are covered by the sub menu's
        // count.
        const auto& store = Vantor::CabSimulator::CabinetHandler::getInstance().getBuiltInIRs();
        int i = 0;
        for (const auto& entry : store)
        {
            if (i < 3)
            {
                EXPECT_EQ (rows[size_t (i + 1)].text, toJuce (entry.key) + " - " + toJuce (entry.value->name));
            }
            ++i;
        }
        EXPECT_EQ (rows[1].id, 100);
        EXPECT_EQ (rows[3].id, 102);
        EXPECT_TRUE (rows[4].heading);
        EXPECT_EQ (rows[4].text, "Internal IRs");
        EXPECT_TRUE (rows[5].subMenu);
        EXPECT_EQ (rows[5].text, "Custom Tones");
        EXPECT_EQ (rows[5].subMenuItems, 17);
        // In external mode the sub menu loses its tick, although the cabinet inside it keeps its
        // own.
        EXPECT_EQ (rows[5].ticked, c.subMenuTicked);
        EXPECT_EQ (rows[6].text, "External IRs");
        EXPECT_EQ (rows[7].text, "Load...");
        EXPECT_EQ (rows[7].id, 1);
        EXPECT_TRUE (rows[8].separator);

        EXPECT_EQ (page->getCabinetSelector().getSelectedId(), c.selectedId);

        bool cab5Ticked = false;
        // The second argument makes the iterator go down into sub menus, which is where id 104 is
        // found.
        for (juce::PopupMenu::MenuItemIterator sub (*page->getCabinetSelector().getRootMenu(), true); sub.next();)
            if (sub.getItem().itemID == 104)
                cab5Ticked = sub.getItem().isTicked;
        EXPECT_EQ (cab5Ticked, juce::String (c.cabinet) == "Cab 5");
    }
}

TEST_F (CabViewTest, FilesBesideTheFileInUse)
{
    writeWave (folder.getChildFile ("A.wav"));
    writeWave (folder.getChildFile ("b.WAV"));
    writeWave (folder.getChildFile ("c.wave"));
    // A directory with a matching name must not be listed as a file.
    ASSERT_TRUE (folder.getChildFile ("d.wav").createDirectory().wasOk());

    // Only the path of the file in use is stored. The page lists the files of that file's folder,
    // which is how A.wav gets into the menu.
    services->set ("IRPathA", Vantor::Variant (folder.getChildFile ("b.WAV").getFullPathName().toRawUTF8()));
    setValue (page->getCabModelIndex(), 1.0f);
    page->rebuildCabinetMenu();

    auto& selector = page->getCabinetSelector();
    EXPECT_EQ (selector.getItemText (selector.indexOfItemId (1000)), "A");
    EXPECT_EQ (selector.getItemText (selector.indexOfItemId (1001)), "b");
    // File ids start at 1000. Neither c.wave nor the directory d.wav was taken, so the listing
    // ends at 1001.
    EXPECT_EQ (selector.indexOfItemId (1002), -1);
    EXPECT_EQ (selector.getSelectedId(), 1001);
    EXPECT_EQ (selector.findColour (juce::ComboBox::textColourId), juce::Colours::white);
    EXPECT_TRUE (selector.getTooltip().isEmpty());

    // A file in use that is gone: its name in red, the previous listing kept.
    const juce::File missing = folder.getChildFile ("gone.wav");
    services->set ("IRPathA", Vantor::Variant (missing.getFullPathName().toRawUTF8()));
    page->rebuildCabinetMenu();
    EXPECT_EQ (selector.findColour (juce::ComboBox::textColourId), juce::Colours::red);
    EXPECT_EQ (selector.getText(), "gone");
    // The missing file has no row to select, so its name is shown as plain text with no id behind
    // it.
    EXPECT_EQ (selector.getSelectedId(), 0);
    EXPECT_EQ (selector.getTooltip(), "Error loading IR from path:\n" + missing.getFullPathName() + ".\nCheck if the file exists on your drive");
    EXPECT_EQ (page->getExternalIRFiles().size(), 2);

    // The same missing file with a built-in cabinet in use is no error.
    setValue (page->getCabModelIndex(), 0.0f);
    page->rebuildCabinetMenu();
    EXPECT_EQ (selector.findColour (juce::ComboBox::textColourId), juce::Colours::white);
    EXPECT_TRUE (selector.getTooltip().isEmpty());
}

TEST_F (CabViewTest, RefreshRebuildsTheMenuOnlyAfterAChangeAndNeverWhileOpen)
{
    // Declared before the look-and-feel that is given a reference to it, and so destroyed after
    // it.
    juce::Component window;
    window.setSize (1000, 700);
    Vantor::Testing::HeadlessMenusLookAndFeel lookAndFeel (window);
    window.addAndMakeVisible (*page);
    page->setLookAndFeel (&lookAndFeel);

    auto& selector = page->getCabinetSelector();
    page->refreshFromProcessor();
    EXPECT_EQ (selector.getSelectedId(), 100);

    // The menu's own selection moved without a change of the program: the refresh leaves it.
    selector.setSelectedId (105, juce::dontSendNotification);
    page->refreshFromProcessor();
    EXPECT_EQ (selector.getSelectedId(), 105);

    services->set ("InternalCabinetA", Vantor::Variant ("Cab 2"));
    selector.showPopup();
    ASSERT_TRUE (selector.isPopupActive());
    EXPECT_EQ (selector.getSelectedId(), 101) << "opening rebuilds";
    services->set ("InternalCabinetA", Vantor::Variant ("Cab 3"));
    // The map already holds "Cab 3" here, but rebuilding would swap the rows under an open menu,
    // so the selection has to stay at 101.
    page->refreshFromProcessor();
    EXPECT_EQ (selector.getSelectedId(), 101) << "open: no rebuild";

    selector.hidePopup();
    // Lets messages posted by the closing menu be delivered before the next refresh.
    Vantor::Testing::pumpMessages();
    page->refreshFromProcessor();
    // The change made while the menu was open is not lost; the first refresh after closing catches
    // up with it.
    EXPECT_EQ (selector.getSelectedId(), 102);

    // Cab Model alone is a change too.
    selector.setSelectedId (105, juce::dontSendNotification);
    // Still below 0.5, so the mode stays the same. The changed value alone sets off the rebuild,
    // which replaces the marker with "Cab 3", id 102.
    setValue (page->getCabModelIndex(), 0.3f);
    page->refreshFromProcessor();
    EXPECT_EQ (selector.getSelectedId(), 102);

    // Must happen before the test ends, because the local look-and-feel is destroyed while the
    // page lives on until TearDown.
    page->setLookAndFeel (nullptr);
}

//==================================================================================================
TEST_F (CabViewTest, ChoosingAFileWritesThePathThenTheModelThenTheLock)
{
    const juce::File good = folder.getChildFile ("good.wav");
    const juce::File bogus = folder.getChildFile ("bogus.wav");
    writeWave (good);
    // The name is enough to get this file into the listing; its content fails only when it is
    // chosen and checked.
    ASSERT_TRUE (bogus.replaceWithText ("not audio"));
    services->set ("IRPathA", Vantor::Variant (good.getFullPathName().toRawUTF8()));
    page->rebuildCabinetMenu();
    ASSERT_EQ (page->getExternalIRFiles().size(), 2);

    // Attached after the set-up, so that the log starts with the choice itself.
    const ModelLogger modelLog (parameter (page->getCabModelIndex()), log);
    choose (1001);     // good.wav, after bogus.wav
    // The path goes first because it is the one write that can be refused. Had the model been
    // written before it, a refused file would leave the page in external mode.
    EXPECT_EQ (log, (std::vector<juce::String> { "IRPathA=" + good.getFullPathName(), "CabModel=1.0", "AmpCabinetALocked=false" }));
    EXPECT_TRUE (dialogs->shown.empty());

    // A refused file: the alert, nothing written, the menu rebuilt from the old path.
    log.clear();
    setValue (page->getCabModelIndex(), 0.0f);
    // Cleared a second time because setting the model has just logged "CabModel=0.0" itself.
    log.clear();
    // Queued ahead of the choice, since the alert opens and is answered while choose is still
    // running.
    dialogs->thenAnswer (1);
    choose (1000);
    EXPECT_EQ (dialogs->shown, (std::vector<DialogDescription> {
        DialogDescription::error ("Error", "The selected audio file format is not valid for this plug-in.") }));
    EXPECT_TRUE (log.empty());
    EXPECT_EQ (services->get ("IRPathA"), good.getFullPathName());
    EXPECT_FALSE (processor.getUndoRedoHandler().canUndo());
    // The model is 0, so the rebuilt menu returns to the cabinet in use, "Cab 1".
    EXPECT_EQ (page->getCabinetSelector().getSelectedId(), 100);

    // A built-in cabinet: the model first.
    log.clear();
    setValue (page->getCabModelIndex(), 1.0f);
    log.clear();
    // Id 107 is position 7 counted from 0, which is "Cab 8".
    choose (107);
    EXPECT_EQ (log, (std::vector<juce::String> { "CabModel=0.0", "InternalCabinetA=Cab 8", "AmpCabinetALocked=false" }));
}

TEST_F (CabViewTest, LoadingThroughTheChooser)
{
    const juce::File good = folder.getChildFile ("chosen.wav");
    const juce::File bogus = folder.getChildFile ("bogus.wav");
    writeWave (good);
    ASSERT_TRUE (bogus.replaceWithText ("not audio"));
    const ModelLogger modelLog (parameter (page->getCabModelIndex()), log);

    // No file in use: the documents folder.
    choose (1);
    // No answer has been queued yet, so the request is recorded but nothing is written.
    ASSERT_EQ (chooser->requests.size(), 1u);
    EXPECT_EQ (chooser->requests[0].title, "Select an Impulse Response file to load...");
    EXPECT_EQ (chooser->requests[0].initialLocation, juce::File::getSpecialLocation (juce::File::userDocumentsDirectory));
    EXPECT_EQ (chooser->requests[0].patterns, "*.wav;*.WAV");
    EXPECT_TRUE (log.empty());

    // A ComboBox reports a change only when its id or text differs, so choosing the load item a
    // second time also depends on the page having put its own selection back after the first.
    chooser->answers.push_back (good);
    choose (1);
    EXPECT_EQ (log, (std::vector<juce::String> { "IRPathA=" + good.getFullPathName(), "CabModel=1.0", "AmpCabinetALocked=false" }));
    EXPECT_EQ (page->getCabinetSelector().getText(), "chosen");
    // The count includes bogus.wav, which lies in the same folder and has a matching name.
    EXPECT_EQ (page->getExternalIRFiles().size(), 2) << "the menu lists the new folder";

    // The next dialog starts in the folder of the file in use; a refused file brings the alert.
    log.clear();
    chooser->answers.push_back (bogus);
    dialogs->thenAnswer (1);
    choose (1);
    EXPECT_EQ (chooser->requests.back().initialLocation, folder);
    EXPECT_TRUE (log.empty());
    EXPECT_EQ (dialogs->shown.size(), 1u);

    // The page closed while the alert was open: nothing more runs, nothing crashes.
    chooser->answers.push_back (bogus);
    dialogs->thenAnswer (1);
    // Destroys the page in the middle of its own reaction to the choice. Whatever runs after the
    // alert must first find out that the page is gone and touch none of its members.
    dialogs->whileOpen = [this] (const DialogDescription&) { page.reset(); };
    choose (1);
    EXPECT_TRUE (page == nullptr);
    EXPECT_TRUE (log.empty());
}

TEST_F (CabViewTest, ChooserClosedByTheHostOrAProgramChangeWritesNothing)
{
    /** A chooser during whose loop something else happens. */
    struct InterferingChooser final : public FileChooserService
    {
        std::optional<juce::File> chooseFileToOpen (const juce::String&, const juce::File&, const juce::String&) override
        {
            // Runs while the page is waiting for its file, and only then is the answer returned.
            meanwhile();
            return answer;
        }
        std::function<void()> meanwhile;
        juce::File answer;
    };

    const juce::File good = folder.getChildFile ("chosen.wav");
    writeWave (good);
    auto interfering = std::make_shared<InterferingChooser>();
    interfering->answer = good;
    // Built here directly because makePage would pass the fixture's own chooser.
    page = std::make_unique<CabViewComponent> (processor, 0, "CabinetView", dialogs, interfering, services);
    // Set up while the page can still be asked for the index. The parameter belongs to the
    // processor, so the logger stays valid after the page has gone.
    const ModelLogger modelLog (parameter (page->getCabModelIndex()), log);

    // The chooser still returns a valid file after this, so an empty log shows that the choice was
    // dropped because the page had closed.
    interfering->meanwhile = [this] { page.reset(); };
    choose (1);
    EXPECT_TRUE (page == nullptr);
    EXPECT_TRUE (log.empty());
}

// The step buttons walk through the built-in cabinets or, in external mode, through the listed
// files, and wrap at both ends. From a cabinet name that is not in the list, next goes to the
// first and previous to the last. Each click also clears the lock, after the name or path has been
// written.
TEST_F (CabViewTest, StepButtons)
{
    struct Case { const char* current; int direction; const char* expected; };
    const Case cases[] {
        { "Cab 20", 1, "Cab 1" },  { "Cab 1", -1, "Cab 20" }, { "Cab 7", 1, "Cab 8" }, { "Cab 7", -1, "Cab 6" },
        { "Custom", 1, "Cab 1" },  { "Custom", -1, "Cab 20" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.current) + " " + juce::String (c.direction));
        services->set ("InternalCabinetA", Vantor::Variant (c.current));
        log.clear();
        Vantor::Testing::click (c.direction > 0 ? page->getNextCabinetButton() : page->getPreviousCabinetButton());
        EXPECT_EQ (log, (std::vector<juce::String> { "InternalCabinetA=" + juce::String (c.expected), "AmpCabinetALocked=false" }));
        // Turns the name into its id: for "Cab 8" the text from position 4 is "8", which gives 100
        // + 8 - 1 = 107.
        EXPECT_EQ (page->getCabinetSelector().getSelectedId(), 100 + juce::String (c.expected).substring (4).getIntValue() - 1);
    }

    // Files wrap around the listing; the model is never written.
    for (const char* name : { "a.wav", "b.wav", "c.wav" })
        writeWave (folder.getChildFile (name));
    setValue (page->getCabModelIndex(), 1.0f);
    // From here on a write to Cab Model would appear in the log, so the exact comparisons below
    // also show that there is none.
    const ModelLogger modelLog (parameter (page->getCabModelIndex()), log);

    struct FileCase { const char* current; int direction; const char* expected; int selected; };
    const FileCase fileCases[] { { "c.wav", 1, "a.wav", 1000 }, { "a.wav", -1, "c.wav", 1002 }, { "a.wav", 1, "b.wav", 1001 } };

    for (const auto& c : fileCases)
    {
        SCOPED_TRACE (c.current);
        services->set ("IRPathA", Vantor::Variant (folder.getChildFile (c.current).getFullPathName().toRawUTF8()));
        // The buttons work on the listing, so it is brought up to date with the planted path
        // before the click.
        page->rebuildCabinetMenu();
        log.clear();
        Vantor::Testing::click (c.direction > 0 ? page->getNextCabinetButton() : page->getPreviousCabinetButton());
        EXPECT_EQ (log, (std::vector<juce::String> { "IRPathA=" + folder.getChildFile (c.expected).getFullPathName(), "AmpCabinetALocked=false" }));
        EXPECT_EQ (page->getCabinetSelector().getSelectedId(), c.selected);
    }

    // With a single file neither button writes the path; both still clear the lock.
    folder.getChildFile ("b.wav").deleteFile();
    folder.getChildFile ("c.wav").deleteFile();
    services->set ("IRPathA", Vantor::Variant (folder.getChildFile ("a.wav").getFullPathName().toRawUTF8()));
    // Reads the folder again; without this the page would still hold the two deleted files.
    page->rebuildCabinetMenu();
    for (auto* button : { &page->getNextCabinetButton(), &page->getPreviousCabinetButton() })
    {
        log.clear();
        Vantor::Testing::click (*button);
        // With one file a step in either direction ends on the file already in use, so the path is
        // left out of the log.
        EXPECT_EQ (log, (std::vector<juce::String> { "AmpCabinetALocked=false" }));
    }
}

// Runs the processor's own metadata access through the same kinds of values that the map above
// accepts or refuses, so the page tests rest on matching rules.
TEST_F (CabViewTest, ProcessorServicesCheckValuesAsTheCabinetsDo)
{
    ProcessorCabinetMetadata own (processor);
    const juce::File good = folder.getChildFile ("own.wav");
    writeWave (good);

    EXPECT_EQ (describe (own.getMetadata ("InternalCabinetA")), "Cab 1");
    EXPECT_TRUE (own.getMetadata ("NoSuchKey").isNull());
    EXPECT_TRUE (own.setMetadata ("IRPathA", Vantor::Variant (good.getFullPathName().toRawUTF8())).ok);
    // An empty path is accepted, whereas the path of a file that does not exist is refused.
    EXPECT_TRUE (own.setMetadata ("IRPathB", Vantor::Variant ("")).ok);
    EXPECT_FALSE (own.setMetadata ("IRPathA", Vantor::Variant (folder.getChildFile ("none.wav").getFullPathName().toRawUTF8())).ok);
    EXPECT_TRUE (own.setMetadata ("InternalCabinetB", Vantor::Variant ("Cab 20")).ok);
    // The first name past the twenty built-in cabinets, next to the last valid one above.
    EXPECT_FALSE (own.setMetadata ("InternalCabinetB", Vantor::Variant ("Cab 21")).ok);
}

// The page's metadata goes through the processor: stored in the current program, checked as the
// cabinets check it, refused values leaving the program as it was.
TEST (CabinetMetadataOfTheProcessor, StoresCheckedValuesInTheCurrentProgram)
{
    QVLZantheraKVAudioProcessor processor;
    ProcessorCabinetMetadata metadata (processor);
    using Processor = QVLZantheraKVAudioProcessor;

    EXPECT_TRUE (metadata.setMetadata (Processor::internalCabinetAKey, Vantor::Variant (Vantor::String ("Cab 3"))).ok);
    EXPECT_EQ (metadata.getMetadata (Processor::internalCabinetAKey).getString(), Vantor::String ("Cab 3"));
    // Read from the program object itself, which shows that the value was stored there and not
    // merely kept by the metadata object.
    EXPECT_EQ (processor.getCurrentProgramObject().getMetadataValue (Processor::internalCabinetAKey).getString(),
               Vantor::String ("Cab 3"));

    // The value is noted before the attempt, so the test needs no assumption about which path a
    // new processor starts with.
    const Vantor::Variant before = metadata.getMetadata (Processor::irPathAKey);
    EXPECT_FALSE (metadata.setMetadata (Processor::irPathAKey,
                                        Vantor::Variant (Vantor::String ("/nonexistent/folder/missing.wav"))).ok);
    EXPECT_TRUE (metadata.getMetadata (Processor::irPathAKey) == before);
}
