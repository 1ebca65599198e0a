/*
 * Checks the order in which a unit's hooks and listeners hear of a change, and which values may
 * reach them. RecordingUnit and RecordingListener write into one list of strings, so a single
 * comparison shows the whole sequence, including what did not happen. A unit holds a current
 * program and a default program. Single changes go through setParameter and setMetadata, while
 * whole programs are either copied and applied or sent through those setters, depending on a flag.
 * The last groups feed in NaN, infinities and out-of-range numbers, and check that setting a
 * parameter allocates no memory.
 */
#include "framework/model/ProgrammableComponent.h"

#include "framework/core/JSON.h"
#include "support/AllocationChecker.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

using namespace Vantor;

namespace
{
    std::string text (const String& s) { return s.toByteString(); }

    std::string number (float v)
    {
        // NaN is handled first because printf may write it with or without a sign, depending on
        // the platform. Other values use %g, which drops trailing zeros: 0.75f gives "0.75" and
        // 1.0f gives "1".
        if (std::isnan (v))
            return "nan";

        char buffer[32];
        std::snprintf (buffer, sizeof (buffer), "%g", static_cast<double> (v));
        return buffer;
    }

    std::string describe (const Variant& v)
    {
        // Strings are recorded without quotes and integers as plain digits. Other types go through
        // the JSON writer.
        return v.isString() ? text (v.getString()) : v.isInt() ? std::to_string (v.getInt()) : text (JSON::toString (v));
    }

    constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
    constexpr float infinity = std::numeric_limits<float>::infinity();

    /** A unit that writes down every hook call in order, and can be told to refuse. */
    class RecordingUnit : public ProgrammableComponent
    {
    public:
        // The list is a member of this class, so it exists before this body runs and hooks may
        // write to it. The tests clear it once their setup is done, so that only the calls under
        // test are compared.
        RecordingUnit() : ProgrammableComponent ("Recorder", 3)
        {
            insertParameter (0, "Status", 1.0f, ParameterRange {});
            insertParameter (1, "Gain", 0.25f, ParameterRange { -60.0f, 0.0f, 0, 0.0f, 0.0f, true, true });
            insertParameter (2, "Tone", 0.5f, ParameterRange {});
            addMetadata ("Cabinet", Variant (1));
            addMetadata ("Impulse Response Path", Variant ("a.wav"));
        }

        std::vector<std::string> calls;
        // -1 matches no parameter, so nothing is refused until a test sets an index.
        int32 refusedIndex = -1;
        String invalidName;

        bool acceptParameterValue (int32 index, float value) override
        {
            // Recorded before the decision, so a refused value still leaves its "accept" entry. A
            // list with that entry alone proves that the later hooks did not run.
            calls.push_back ("accept " + std::to_string (index) + " " + number (value));
            return index != refusedIndex;
        }

        Result validateMetadata (const String& name, const Variant& value) override
        {
            calls.push_back ("validate " + text (name) + " " + describe (value));
            // The message and the code 3 differ from those of the lock error, so a test can tell
            // that setMetadata passed on the hook's own result.
            return name == invalidName ? Result::failure ("Cabinet not found", 3) : Result::success();
        }

        void parameterAboutToChange (int32 index, float value) override { calls.push_back ("about " + std::to_string (index) + " " + number (value)); }
        void parameterChanged (int32 index, float value) override { calls.push_back ("changed " + std::to_string (index) + " " + number (value)); }
        void parameterDefaultChanged (int32 index, float value) override { calls.push_back ("default " + std::to_string (index) + " " + number (value)); }
        // Only the maximum is recorded, which is enough to recognise the new range: a maximum of
        // 10 on parameter 1 gives "range 1 10".
        void parameterRangeChanged (int32 index, const ParameterRange& r) override { calls.push_back ("range " + std::to_string (index) + " " + number (r.maximum)); }
        void defaultProgramStored() override { calls.push_back ("stored"); }
        void metadataChanged (const String& name, const Variant& value) override { calls.push_back ("metadata " + text (name) + " " + describe (value)); }
    };

    /** Listens into the same list as the unit, so the order between hooks and notices shows. */
    struct RecordingListener : ProgrammableComponent::ParameterChangeListener
    {
        // Keeps a reference to the unit's list and not a copy, so the unit has to be declared
        // before the listener.
        explicit RecordingListener (std::vector<std::string>& log) : calls (log) {}

        std::vector<std::string>& calls;

        void parameterValueChanged (ProgrammableComponent& c, int32 index, float value) override
        {
            calls.push_back ("listener " + text (c.getName()) + " " + std::to_string (index) + " " + number (value));
        }

        void metadataValueChanged (ProgrammableComponent& c, const String& name, const Variant& value) override
        {
            calls.push_back ("listener " + text (c.getName()) + " " + text (name) + " " + describe (value));
        }
    };

    using Calls = std::vector<std::string>;

    /** A unit as the audio thread may drive it: its hooks keep the last value in fixed storage. */
    class QuietUnit : public ProgrammableComponent
    {
    public:
        QuietUnit() : ProgrammableComponent ("Quiet", 4) {}

        // Starts at zero and has one slot for each of the four parameters. The index isn't checked
        // in the hook, so the size must follow the number given to the constructor. A slot still
        // at zero can show that no value arrived.
        std::array<float, 4> seen {};
        int32 changes = 0;

        void parameterChanged (int32 index, float value) override
        {
            seen[static_cast<size_t> (index)] = value;
            ++changes;
        }
    };

    struct CountingListener : ProgrammableComponent::ParameterChangeListener
    {
        // Counts parameter and metadata notices together, without building strings, so the
        // listener itself adds no allocation to the measured calls.
        int32 notices = 0;
        void parameterValueChanged (ProgrammableComponent&, int32, float) override { ++notices; }
        void metadataValueChanged (ProgrammableComponent&, const String&, const Variant&) override { ++notices; }
    };
}

//======================================================================================================
TEST (ProgrammableComponent, BuildsTwoParallelDefaultProgramsNamedAfterTheUnit)
{
    const ProgrammableComponent component ("Delay", 2);

    EXPECT_EQ (text (component.getName()), "Delay");
    EXPECT_EQ (component.getNumParameters(), 2);

    // Both programs have to agree in names and values from the start, since the unit reads current
    // values from one and defaults from the other. The model is the unit's name, while the
    // program's own name is "Default".
    for (const Program* p : { &component.getCurrentProgram(), &component.getDefaultProgram() })
    {
        EXPECT_EQ (text (p->getName()), "Default");
        EXPECT_EQ (text (p->getModel()), "Delay");
        EXPECT_EQ (text (p->getParameterRecord (1).name), "Parameter 1");
        EXPECT_EQ (p->getParameterValue (1), 0.5f);
        EXPECT_TRUE (p->getMetadataMap().isEmpty());
    }

    EXPECT_EQ (component.getParameter (0), 0.5f);
    EXPECT_EQ (component.getParameterDefault (0), 0.5f);
    EXPECT_EQ (component.getParameterRange (0), ParameterRange {});
}

TEST (ProgrammableComponent, DefaultHooksAcceptEverything)
{
    ProgrammableComponent component ("Plain", 1);
    EXPECT_TRUE (component.acceptParameterValue (0, 0.3f));

    // The unit has no metadata called "Anything". checkMetadata still asks the hook and returns
    // its answer, so it is no test of whether an entry exists.
    const Result verdict = component.checkMetadata ("Anything", Variant (1));
    EXPECT_TRUE (verdict.ok);
    EXPECT_EQ (text (verdict.message), "OK");
    EXPECT_EQ (verdict.code, 0);

    EXPECT_TRUE (component.setParameter (0, 0.3f));
    EXPECT_EQ (component.getParameter (0), 0.3f);
}

TEST (ProgrammableComponent, DefinitionsGoIntoBothProgramsAndValuesIntoTheCurrentOne)
{
    RecordingUnit unit;
    unit.calls.clear();

    EXPECT_EQ (text (unit.getParameterDefinition (1).name), "Gain");
    EXPECT_EQ (text (unit.getCurrentProgram().getParameterRecord (1).name), "Gain");
    EXPECT_EQ (unit.getParameterDefault (1), 0.25f);
    // The range is linear here: -60 + 0.25 * 60 = -45.
    EXPECT_EQ (unit.getParameterUnitValue (1), -45.0f);

    const ParameterRange wider { -90.0f, 10.0f, 0, 0.0f, 0.0f, true, true };
    unit.setParameterRange (1, wider);
    EXPECT_EQ (unit.getParameterRange (1), wider);
    // The range has to change in both programs. Range, flags and new metadata are each checked
    // through the unit and then in the current program, so that a change made to only one of them
    // is noticed.
    EXPECT_EQ (unit.getCurrentProgram().getParameterRecord (1).range, wider);
    EXPECT_EQ (unit.calls, (Calls { "range 1 10" }));

    unit.addParameterFlags (2, ParameterFlags::NotWrittenToProgram);
    EXPECT_EQ (unit.getParameterFlags (2), ParameterFlags::NotWrittenToProgram);
    EXPECT_EQ (unit.getCurrentProgram().getParameterRecord (2).flags, ParameterFlags::NotWrittenToProgram);

    unit.addMetadataFlags ("Cabinet", ParameterFlags::NotWrittenToProgram);
    EXPECT_EQ (unit.getMetadataFlags ("Cabinet"), ParameterFlags::NotWrittenToProgram);
    EXPECT_EQ (unit.getCurrentProgram().getMetadata ("Cabinet").flags, ParameterFlags::NotWrittenToProgram);
    // Asking for the flags of an unknown name gives 0 and is not an error.
    EXPECT_EQ (unit.getMetadataFlags ("Missing"), 0);

    unit.calls.clear();
    unit.addMetadata ("Lock", Variant (false));
    EXPECT_TRUE (unit.calls.empty()) << "adding metadata runs no hook";
    EXPECT_TRUE (unit.getDefaultProgram().getMetadataMap().contains ("Lock"));
    EXPECT_TRUE (unit.getMetadataMap().contains ("Lock"));
    EXPECT_FALSE (unit.getMetadata ("Lock").getBool());
}

//======================================================================================================
TEST (ProgrammableComponentHooks, SetParameterRunsAcceptAboutChangedThenListeners)
{
    RecordingUnit unit;
    RecordingListener listener (unit.calls);
    unit.addParameterChangeListener (&listener);
    // The second registration must have no effect: the list below holds one listener entry, and a
    // single removal is enough to silence it.
    unit.addParameterChangeListener (&listener);
    unit.calls.clear();

    EXPECT_TRUE (unit.setParameter (2, 0.75f));
    EXPECT_EQ (unit.calls, (Calls { "accept 2 0.75", "about 2 0.75", "changed 2 0.75", "listener Recorder 2 0.75" }));
    EXPECT_EQ (unit.getParameter (2), 0.75f);
    EXPECT_TRUE (unit.getCurrentProgram().isModified());
    // setParameter touches the current program only. The default stays at 0.5 until it is set or
    // stored explicitly.
    EXPECT_EQ (unit.getDefaultProgram().getParameterValue (2), 0.5f);

    unit.removeParameterChangeListener (&listener);
    unit.calls.clear();
    unit.setParameter (2, 0.5f);
    EXPECT_EQ (unit.calls, (Calls { "accept 2 0.5", "about 2 0.5", "changed 2 0.5" }));
}

TEST (ProgrammableComponentHooks, AnEqualValueRunsTheHooksButDoesNotModify)
{
    RecordingUnit unit;
    unit.calls.clear();

    // The hooks run even though 0.5 is already the value, so a unit can't take "changed" to mean
    // that the number differs. Only the modified mark depends on a real difference.
    EXPECT_TRUE (unit.setParameter (2, 0.5f));
    EXPECT_EQ (unit.calls, (Calls { "accept 2 0.5", "about 2 0.5", "changed 2 0.5" }));
    EXPECT_FALSE (unit.getCurrentProgram().isModified());
}

TEST (ProgrammableComponentHooks, LockedOrRefusedParametersChangeNothing)
{
    RecordingUnit unit;
    RecordingListener listener (unit.calls);
    unit.addParameterChangeListener (&listener);
    unit.addParameterFlags (1, ParameterFlags::Locked);
    unit.calls.clear();

    // The lock applies to both ways of setting a value and is tested first, so not even "accept"
    // is recorded. A refusal by the hook, further down, does leave that one entry.
    EXPECT_FALSE (unit.setParameter (1, 0.9f));
    EXPECT_FALSE (unit.setParameterUnitValue (1, -6.0f));
    EXPECT_TRUE (unit.calls.empty()) << "the lock is tested before any hook";
    EXPECT_EQ (unit.getParameter (1), 0.25f);
    EXPECT_FALSE (unit.getCurrentProgram().isModified());

    unit.refusedIndex = 2;
    EXPECT_FALSE (unit.setParameter (2, 0.9f));
    EXPECT_EQ (unit.calls, (Calls { "accept 2 0.9" }));
    EXPECT_EQ (unit.getParameter (2), 0.5f);
    EXPECT_FALSE (unit.getCurrentProgram().isModified());
}

TEST (ProgrammableComponentHooks, UnitValuesConvertWithTheDefaultProgramsRange)
{
    RecordingUnit unit;
    unit.calls.clear();

    // 12 lies above the maximum of 0 and becomes 1. -30 gives (-30 + 60) / 60 = 0.5, and -100 lies
    // below the minimum and becomes 0. Unit values outside the range are limited and not refused.
    EXPECT_TRUE (unit.setParameterUnitValue (1, 12.0f));
    EXPECT_EQ (unit.getParameter (1), 1.0f);
    EXPECT_TRUE (unit.setParameterUnitValue (1, -30.0f));
    EXPECT_EQ (unit.getParameter (1), 0.5f);
    EXPECT_EQ (unit.getParameterUnitValue (1), -30.0f);
    EXPECT_TRUE (unit.setParameterUnitValue (1, -100.0f));
    EXPECT_EQ (unit.getParameter (1), 0.0f);
    EXPECT_EQ (unit.calls.back(), "changed 1 0");
}

TEST (ProgrammableComponentHooks, SetParameterDefaultWritesBothStoredValuesAndTheDefault)
{
    RecordingUnit unit;
    // A lock stops setParameter but not a change of the default, so the flag is set here to show
    // the difference.
    unit.addParameterFlags (2, ParameterFlags::Locked);
    unit.calls.clear();

    EXPECT_TRUE (unit.setParameterDefault (2, 0.8f)) << "the lock is not consulted";
    EXPECT_EQ (unit.calls, (Calls { "accept 2 0.8", "default 2 0.8" }));
    EXPECT_EQ (unit.getParameterDefault (2), 0.8f);
    EXPECT_EQ (unit.getDefaultProgram().getParameterValue (2), 0.8f);
    EXPECT_TRUE (unit.getDefaultProgram().isModified());
    // The new default also becomes the current program's stored value, but not its current one.
    // Parameter 2 therefore plays on at 0.5 with 0.8 stored, and no "about" or "changed" is sent
    // for it.
    EXPECT_EQ (unit.getCurrentProgram().getParameterStoredValue (2), 0.8f);
    EXPECT_EQ (unit.getParameter (2), 0.5f) << "the current value stays";

    unit.refusedIndex = 0;
    unit.calls.clear();
    // A refusal has to come before anything is written: the default stays at 1 and no "default"
    // entry follows.
    EXPECT_FALSE (unit.setParameterDefault (0, 0.0f));
    EXPECT_EQ (unit.calls, (Calls { "accept 0 0" }));
    EXPECT_EQ (unit.getParameterDefault (0), 1.0f);
}

TEST (ProgrammableComponentHooks, SetMetadataValidatesStoresAndTells)
{
    RecordingUnit unit;
    RecordingListener listener (unit.calls);
    unit.addParameterChangeListener (&listener);
    unit.calls.clear();

    // The order is validate, store, hook, listeners. Metadata has no "about" step, unlike
    // parameters.
    const Result ok = unit.setMetadata ("Cabinet", Variant (2));
    EXPECT_TRUE (ok.ok);
    EXPECT_EQ (unit.calls, (Calls { "validate Cabinet 2", "metadata Cabinet 2", "listener Recorder Cabinet 2" }));
    EXPECT_EQ (unit.getMetadata ("Cabinet").getInt(), 2);
    EXPECT_TRUE (unit.getCurrentProgram().isModified());
    EXPECT_EQ (unit.getDefaultProgram().getMetadataValue ("Cabinet").getInt(), 1);

    // An equal value still runs the hook and tells the listeners, without marking.
    unit.storeCurrentProgramAsDefault();
    ASSERT_FALSE (unit.getCurrentProgram().isModified());
    unit.calls.clear();
    EXPECT_TRUE (unit.setMetadata ("Cabinet", Variant (2)).ok);
    EXPECT_EQ (unit.calls, (Calls { "validate Cabinet 2", "metadata Cabinet 2", "listener Recorder Cabinet 2" }));
    EXPECT_FALSE (unit.getCurrentProgram().isModified());
}

TEST (ProgrammableComponentHooks, RejectedOrLockedMetadataChangesNothing)
{
    RecordingUnit unit;
    unit.invalidName = "Impulse Response Path";
    unit.calls.clear();

    const Result rejected = unit.setMetadata ("Impulse Response Path", Variant ("missing.wav"));
    EXPECT_FALSE (rejected.ok);
    EXPECT_EQ (text (rejected.message), "Cabinet not found");
    EXPECT_EQ (rejected.code, 3);
    EXPECT_EQ (unit.calls, (Calls { "validate Impulse Response Path missing.wav" }));
    EXPECT_EQ (text (unit.getMetadata ("Impulse Response Path").getString()), "a.wav");
    EXPECT_FALSE (unit.getCurrentProgram().isModified());

    unit.addMetadataFlags ("Cabinet", ParameterFlags::Locked);
    unit.calls.clear();
    // The lock is tested before the hook, so nothing is validated, and the error carries its own
    // message with code 0 instead of the hook's 3.
    const Result locked = unit.setMetadata ("Cabinet", Variant (5));
    EXPECT_FALSE (locked.ok);
    EXPECT_EQ (text (locked.message), "Metadata locked");
    EXPECT_EQ (locked.code, 0);
    EXPECT_TRUE (unit.calls.empty());
    EXPECT_EQ (unit.getMetadata ("Cabinet").getInt(), 1);

    // checkMetadata asks the hook and changes nothing.
    unit.calls.clear();
    EXPECT_FALSE (unit.checkMetadata ("Impulse Response Path", Variant ("x")).ok);
    EXPECT_EQ (unit.calls, (Calls { "validate Impulse Response Path x" }));
    EXPECT_EQ (text (unit.getMetadata ("Impulse Response Path").getString()), "a.wav");
}

TEST (ProgrammableComponentHooks, ApplyAllParametersPushesTheCurrentValuesNotTheStoredOnes)
{
    RecordingUnit unit;
    RecordingListener listener (unit.calls);
    unit.addParameterChangeListener (&listener);
    // Makes the current value 0.75 while the stored one stays at 0.5, so the value in the
    // "changed" entry tells which of them was pushed.
    unit.setParameter (2, 0.75f);
    ASSERT_EQ (unit.getCurrentProgram().getParameterStoredValue (2), 0.5f);
    unit.calls.clear();

    unit.applyAllParameters();

    Calls expected { "changed 0 1", "changed 1 0.25", "changed 2 0.75" };

    // The map decides the order of its entries, so the expected list is built by walking the same
    // map and not written out by hand.
    for (const auto& entry : unit.getMetadataMap())
        expected.push_back ("metadata " + text (entry.key) + " " + describe (entry.value.value));

    EXPECT_EQ (unit.calls, expected) << "no about-to-change, no listener, metadata in the map's order";
}

TEST (ProgrammableComponentHooks, SetProgramWithoutNotificationCopiesThenAppliesEverything)
{
    RecordingUnit unit;
    unit.addParameterFlags (2, ParameterFlags::Locked);

    Program source ("Preset", 2, "Elsewhere");
    // Tone is index 0 in the source but 2 in the unit, so a value can only land in the right place
    // by name. The lock set above doesn't help against this path, because the values are copied
    // without going through setParameter.
    source.insertParameter (0, "Tone", 0.9f, ParameterRange {});
    source.insertParameter (1, "Unknown", 0.1f, ParameterRange {});
    source.addMetadata ("Cabinet", Variant (4));
    source.addMetadata ("Stranger", Variant (9));
    unit.calls.clear();

    unit.setProgram (source, false);

    EXPECT_EQ (unit.getParameter (2), 0.9f) << "copying values bypasses the lock";
    EXPECT_EQ (unit.getParameter (0), 1.0f);
    EXPECT_TRUE (unit.getCurrentProgram().isModified());
    EXPECT_FALSE (unit.getMetadataMap().contains ("Stranger"));
    ASSERT_GE (unit.calls.size(), 3u);
    EXPECT_EQ (unit.calls[0], "changed 0 1") << "every parameter, also the unchanged ones";
    EXPECT_EQ (unit.calls[1], "changed 1 0.25");
    EXPECT_EQ (unit.calls[2], "changed 2 0.9");
    // Three parameters and two metadata entries make five calls. The exact count shows that
    // neither "accept" nor "validate" runs on this path, so hooks that refuse values have no say
    // in it.
    EXPECT_EQ (unit.calls.size(), 5u);
}

TEST (ProgrammableComponentHooks, SetProgramWithNotificationGoesThroughSetParameterAndSetMetadata)
{
    RecordingUnit unit;
    // With notification the lock does count: Status stays at 1 although the source asks for 0, and
    // no hook hears of it.
    unit.addParameterFlags (0, ParameterFlags::Locked);
    unit.invalidName = "Impulse Response Path";

    Program source ("Preset", 4, "Elsewhere");
    source.insertParameter (0, "Tone", 0.9f, ParameterRange {});
    source.insertParameter (1, "Unknown", 0.1f, ParameterRange {});
    source.insertParameter (2, "Status", 0.0f, ParameterRange {});
    source.insertParameter (3, "Gain", 0.25f, ParameterRange {});
    source.addMetadata ("Impulse Response Path", Variant ("b.wav"));
    unit.calls.clear();

    unit.setProgram (source, true);

    // Tone comes first because the source lists it first, although it is index 2 in the unit. Gain
    // runs through all three hooks with an unchanged 0.25. Cabinet isn't in the source, so it
    // isn't validated.
    EXPECT_EQ (unit.calls, (Calls { "accept 2 0.9", "about 2 0.9", "changed 2 0.9",
                                    "accept 1 0.25", "about 1 0.25", "changed 1 0.25",
                                    "validate Impulse Response Path b.wav" }))
        << "source order; the locked Status and the unknown name are skipped; a rejected entry stays";
    EXPECT_EQ (unit.getParameter (0), 1.0f);
    EXPECT_EQ (text (unit.getMetadata ("Impulse Response Path").getString()), "a.wav");
}

TEST (ProgrammableComponentHooks, StoredCurrentValuesBecomeTheDefaultsThatLoadDefaultProgramRestores)
{
    RecordingUnit unit;
    unit.setParameter (1, 0.6f);
    unit.setParameter (2, 0.1f);
    unit.setMetadata ("Cabinet", Variant (3));
    unit.calls.clear();

    // Runs the single "stored" hook and no parameter hook, since no current value changes.
    // Afterwards both programs hold the same values and neither is marked.
    unit.storeCurrentProgramAsDefault();
    EXPECT_EQ (unit.calls, (Calls { "stored" }));
    EXPECT_FALSE (unit.getCurrentProgram().isModified());
    EXPECT_FALSE (unit.getDefaultProgram().isModified());
    EXPECT_EQ (unit.getCurrentProgram().getParameterStoredValue (1), 0.6f);
    EXPECT_EQ (unit.getParameterDefault (1), 0.6f);
    EXPECT_EQ (unit.getDefaultProgram().getParameterValue (1), 0.6f);
    EXPECT_EQ (unit.getDefaultProgram().getMetadataValue ("Cabinet").getInt(), 3);

    // Moves the current values away from the new defaults. Without this, loading the default
    // program would change nothing and the checks after it would pass on their own.
    unit.setParameter (1, 0.9f);
    unit.setParameter (2, 0.9f);
    unit.setMetadata ("Cabinet", Variant (7));
    unit.calls.clear();

    unit.loadDefaultProgram();
    EXPECT_EQ (unit.getParameter (0), 1.0f);
    EXPECT_EQ (unit.getParameter (1), 0.6f);
    EXPECT_EQ (unit.getParameter (2), 0.1f);
    EXPECT_EQ (unit.getMetadata ("Cabinet").getInt(), 3);
    // The first entry is "changed" and not "accept", so loading the defaults applies them
    // directly. Parameter 0 is pushed as well, although its value was 1 all along.
    EXPECT_EQ (unit.calls[0], "changed 0 1");
    EXPECT_EQ (unit.calls[1], "changed 1 0.6");
    EXPECT_EQ (unit.calls[2], "changed 2 0.1");
}

//======================================================================================================
// Every value that reaches a unit is finite and within 0..1, whatever a host, an editor or a file said.

TEST (ProgrammableComponentSafety, SetParameterClampsOutOfRangeValues)
{
    struct Case { float in; float out; };
    // Infinities and values outside 0..1 are moved to the nearer end and not refused. Negative
    // zero is already in range and has to pass unchanged.
    const Case cases[] { { infinity, 1.0f }, { -infinity, 0.0f }, { -1.0f, 0.0f }, { 2.0f, 1.0f },
                         { 0.0f, 0.0f }, { 1.0f, 1.0f }, { 0.4f, 0.4f }, { -0.0f, -0.0f } };

    for (const auto& c : cases)
    {
        RecordingUnit unit;
        RecordingListener listener (unit.calls);
        unit.addParameterChangeListener (&listener);
        // 0.7 is none of the expected results, so each case has to move the value. The list is
        // cleared after this so that it holds only the call under test.
        unit.setParameter (1, 0.7f);
        unit.calls.clear();

        EXPECT_TRUE (unit.setParameter (1, c.in)) << c.in;
        EXPECT_EQ (unit.getParameter (1), c.out) << c.in;

        // Hooks and listeners have to see the limited value and not the one passed in. The text
        // also catches what the float comparison can't: -0.0 equals 0.0, but is recorded as "-0".
        const std::string v = number (c.out);
        EXPECT_EQ (unit.calls, (Calls { "accept 1 " + v, "about 1 " + v, "changed 1 " + v, "listener Recorder 1 " + v })) << c.in;
    }
}

TEST (ProgrammableComponentSafety, SetParameterRefusesNaNAndKeepsTheUsersValue)
{
    {
        RecordingUnit fresh;
        // A new unit has no mark, so this shows that a refused NaN doesn't set one. The unit below
        // is already marked by its 0.7 and couldn't show that.
        EXPECT_FALSE (fresh.setParameter (2, notANumber));
        EXPECT_FALSE (fresh.getCurrentProgram().isModified());
    }

    RecordingUnit unit;
    RecordingListener listener (unit.calls);
    unit.addParameterChangeListener (&listener);
    unit.setParameter (1, 0.7f);
    unit.calls.clear();

    EXPECT_FALSE (unit.setParameter (1, notANumber));
    // Negating flips the sign bit and the result is still NaN, so a test that relied on one bit
    // pattern would let it through.
    EXPECT_FALSE (unit.setParameter (1, -notANumber));
    EXPECT_FALSE (unit.setParameterUnitValue (1, notANumber));

    EXPECT_EQ (unit.getParameter (1), 0.7f) << "the user's setting survives a bad host value";
    EXPECT_TRUE (unit.calls.empty()) << "no hook and no listener hears of a refused value";
}

TEST (ProgrammableComponentSafety, NaNInAProgramFallsBackToASafeDefault)
{
    Program source ("Preset", 3, "Odd");
    for (int32 i = 0; i < 3; ++i)
        source.insertParameter (i, i == 0 ? "Default Above" : i == 1 ? "Default NaN" : "Default Below", notANumber, ParameterRange {});

    // Both ways of loading have to give the same result, whether the values are copied or go
    // through setParameter.
    for (const bool notify : { false, true })
    {
        ProgrammableComponent component ("Odd", 3);
        // These defaults are unusable themselves. A NaN in the program is replaced by the default,
        // which then needs the same treatment: 3 becomes 1, NaN becomes 0 and -2 becomes 0.
        component.insertParameter (0, "Default Above", 3.0f, ParameterRange {});
        component.insertParameter (1, "Default NaN", notANumber, ParameterRange {});
        component.insertParameter (2, "Default Below", -2.0f, ParameterRange {});
        // 0.5 is none of the expected results. If it were still there, the NaN would have been
        // refused, as a direct setParameter does, and not replaced by the default.
        for (int32 i = 0; i < 3; ++i)
            component.setParameter (i, 0.5f);

        component.setProgram (source, notify);
        EXPECT_EQ (component.getParameter (0), 1.0f) << notify;
        EXPECT_EQ (component.getParameter (1), 0.0f) << notify;
        EXPECT_EQ (component.getParameter (2), 0.0f) << notify;
    }
}

TEST (ProgrammableComponentSafety, UnitValuesAndDefaultsAreMadeSafeToo)
{
    RecordingUnit unit;

    EXPECT_TRUE (unit.setParameterDefault (2, 2.0f));
    EXPECT_EQ (unit.getParameterDefault (2), 1.0f);
    // Unlike setParameter, this returns true for NaN and keeps the default it has. The 1 left by
    // the call before is what shows it; Tone began with 0.5.
    EXPECT_TRUE (unit.setParameterDefault (2, notANumber));
    EXPECT_EQ (unit.getParameterDefault (2), 1.0f) << "NaN keeps the default there is";
    EXPECT_TRUE (unit.setParameterDefault (2, -infinity));
    EXPECT_EQ (unit.getParameterDefault (2), 0.0f);
}

TEST (ProgrammableComponentSafety, ProgramsReachTheUnitSafeOnBothPaths)
{
    Program source ("Preset", 3, "Recorder");
    source.insertParameter (0, "Status", notANumber, ParameterRange {});
    source.insertParameter (1, "Gain", 2.0f, ParameterRange {});
    source.insertParameter (2, "Tone", -infinity, ParameterRange {});

    for (const bool notify : { false, true })
    {
        RecordingUnit unit;
        // Status has a default of 1, so setting it to 0 first makes the two outcomes differ: 0
        // would mean the old value stayed, 1 means the default replaced the NaN.
        unit.setParameter (0, 0.0f);
        unit.calls.clear();

        unit.setProgram (source, notify);

        EXPECT_EQ (unit.getParameter (0), 1.0f) << "NaN became the default (notify " << notify << ")";
        EXPECT_EQ (unit.getParameter (1), 1.0f);
        EXPECT_EQ (unit.getParameter (2), 0.0f);

        // Every value a hook saw (the last word of a parameter call) is a number within 0..1.
        for (const auto& call : unit.calls)
        {
            // Metadata entries end in a name or a text such as "a.wav", not in a parameter value,
            // so they are left out. Searching backwards from position 0 tests only whether the
            // entry starts with the word.
            if (call.rfind ("metadata", 0) == 0 || call.rfind ("validate", 0) == 0)
                continue;

            const double seen = std::strtod (call.substr (call.rfind (' ') + 1).c_str(), nullptr);
            // Written as two comparisons that must hold, so that NaN fails as well: strtod reads
            // "nan" as NaN, and comparing it with anything is false.
            EXPECT_TRUE (seen >= 0.0 && seen <= 1.0) << call;
        }
    }
}

TEST (ProgrammableComponentSafety, ProgramsReadFromTextReachTheUnitSafe)
{
    RecordingUnit unit;
    // Copying the unit's own program gives the preset the right parameter names. Reading only
    // fills parameters that exist, so without them the text would have no effect.
    Program preset (unit.getCurrentProgram());
    Variant json;
    ASSERT_TRUE (JSON::parse ("{ \"Name\" : \"Hot\", \"Parameters\" : [ { \"Status\" : -1 }, { \"Gain\" : 1e39 }, "
                              "{ \"Tone\" : -3.5 } ] }", json).ok);
    ASSERT_TRUE (preset.fromVariant (json).ok);
    ASSERT_EQ (preset.getParameterValue (1), infinity) << "the program itself carries what it read";

    unit.calls.clear();
    unit.setProgram (preset, false);

    // -1 becomes 0, the infinity read from 1e39 becomes 1, and -3.5 becomes 0. The limiting
    // happens when the program enters the unit, not when it is read.
    EXPECT_EQ (unit.calls[0], "changed 0 0");
    EXPECT_EQ (unit.calls[1], "changed 1 1");
    EXPECT_EQ (unit.calls[2], "changed 2 0");
    EXPECT_EQ (unit.getParameter (1), 1.0f);
}

TEST (ProgrammableComponentSafety, ApplyAllParametersRepairsAnUnsafeStartValue)
{
    RecordingUnit unit;
    // Puts a new definition in the slot of "Tone", with a start value that hasn't gone through
    // setParameter.
    unit.insertParameter (2, "Tone", 5.0f, ParameterRange {});
    unit.calls.clear();

    unit.applyAllParameters();
    EXPECT_EQ (unit.calls[2], "changed 2 1");
    // The value has to be corrected in the program as well as in the hook call. Otherwise
    // getParameter would report something other than what the unit was given.
    EXPECT_EQ (unit.getParameter (2), 1.0f) << "the program holds what the unit was given";
}

//======================================================================================================
TEST (ProgrammableComponentRealTime, SetParameterAllocatesNothing)
{
    // A crossfader sets parameters of its standby copy on the audio thread.
    QuietUnit unit;
    CountingListener listener;
    // Registered before the measured calls, because adding to a list of listeners may allocate.
    // The checks cover the notices but not the registration.
    unit.addParameterChangeListener (&listener);

    // Nothing has warmed the unit up, so the very first call has to manage without memory too. The
    // same value again, a NaN, a value to be limited and a unit value then cover the other paths.
    EXPECT_NO_ALLOCATION (unit.setParameter (1, 0.3f));
    EXPECT_NO_ALLOCATION (unit.setParameter (1, 0.3f));
    EXPECT_NO_ALLOCATION (unit.setParameter (2, notANumber));
    EXPECT_NO_ALLOCATION (unit.setParameter (3, 7.0f));
    EXPECT_NO_ALLOCATION (unit.setParameterUnitValue (0, -infinity));
    EXPECT_NO_ALLOCATION ((void) unit.getParameter (1), (void) unit.getParameterUnitValue (1));

    EXPECT_EQ (unit.seen[1], 0.3f);
    EXPECT_EQ (unit.seen[2], 0.0f) << "a refused NaN reaches no hook";
    EXPECT_EQ (unit.seen[3], 1.0f);
    EXPECT_EQ (unit.seen[0], 0.0f);
    // Two notices for parameter 1, where the equal value counts too, one for parameter 3 and one
    // for parameter 0. The refused NaN adds none.
    EXPECT_EQ (listener.notices, 4);
}
