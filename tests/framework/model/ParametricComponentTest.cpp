/*
 * Pins down how ParametricComponent keeps parameters, found by index or by name, beside a map of
 * metadata entries found by name, where both kinds carry a current value, a stored value and
 * flags. The tests change a component through its setters and read the records back, so the
 * expectations describe the contract: what a bad index or name does, how unit values become
 * normalised ones, and what replacing, storing, reverting and copying leave behind. A subclass
 * logs the virtual setter calls to tell a notifying revert from a quiet one. Metadata order is
 * compared as a list of names, because copying can change it.
 */
#include "framework/model/ParametricComponent.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Vantor;

namespace
{
    // Turns the framework's String into a std::string, so that a failed expectation prints
    // readable text.
    std::string text (const String& s) { return s.toByteString(); }

    /** The metadata names in the map's iteration order. */
    std::vector<std::string> metadataOrder (const ParametricComponent& component)
    {
        std::vector<std::string> names;

        for (const auto& entry : component.getMetadataMap())
            names.push_back (text (entry.key));

        return names;
    }

    /** Records the virtual setter calls that a notifying revert makes. */
    class RecordingComponent : public ParametricComponent
    {
    public:
        using ParametricComponent::ParametricComponent;

        std::vector<std::string> calls;

        // Overriding this overload hides the base class's other setParameterValue forms, which is
        // why the using declaration follows; without it the form taking a name could not be called
        // on this type.
        void setParameterValue (int32 index, float value) override
        {
            // Logged before forwarding, so the list keeps the order of the calls while the base
            // class still does the real change. std::to_string writes six decimals, 0.5 as
            // "0.500000", so expected texts must be built with the same function.
            calls.push_back ("parameter " + std::to_string (index) + " " + std::to_string (value));
            ParametricComponent::setParameterValue (index, value);
        }

        using ParametricComponent::setParameterValue;

        void setMetadataValue (const String& name, const Variant& value) override
        {
            // The value is logged as an integer, so a test that reads this log should use integer
            // metadata.
            calls.push_back ("metadata " + text (name) + " " + std::to_string (value.getInt()));
            ParametricComponent::setMetadataValue (name, value);
        }
    };

    const ParameterRange decibels { -90.0f, 0.0f, 0, 0.0f, 0.0f, true, true };
}

TEST (ParametricComponent, ConstructsNamedPlaceholdersWithTheDefaultRange)
{
    // A single constructor argument fills both the current and the stored value of each
    // placeholder.
    const ParametricComponent component (3, 0.5f);

    ASSERT_EQ (component.getNumParameters(), 3);
    EXPECT_TRUE (component.getMetadataMap().isEmpty());

    for (int32 i = 0; i < 3; ++i)
    {
        const auto& parameter = component.getParameterRecord (i);
        EXPECT_EQ (text (parameter.name), "Parameter " + std::to_string (i));
        EXPECT_EQ (parameter.value, 0.5f);
        EXPECT_EQ (parameter.storedValue, 0.5f);
        EXPECT_EQ (parameter.range, (ParameterRange { 0.0f, 1.0f, 0, 0.0f, 0.0f, true, true }));
        EXPECT_EQ (parameter.firstInteger, 1);
        EXPECT_EQ (parameter.secondInteger, 2);
        // Null and empty are separate states of String: a new parameter has a unit text that is
        // present but has no characters.
        EXPECT_FALSE (parameter.unit.isNull());
        EXPECT_TRUE (parameter.unit.isEmpty());
        EXPECT_TRUE (parameter.valueTexts.isEmpty());
        EXPECT_EQ (parameter.flags, 0);
    }
}

TEST (ParametricComponent, InsertParameterReplacesInPlaceAndNeverAppends)
{
    ParametricComponent component (3, 0.5f);
    const ParameterRange r { -60.0f, -30.0f, 1, 9.0f, 0.0f, false, true };

    // The flag is set before the replacement, so finding 0 afterwards proves that the record was
    // built anew instead of having its name, value and range patched.
    component.addParameterFlags (1, ParameterFlags::Locked);
    component.insertParameter (1, "Gain", 0.25f, r);

    ASSERT_EQ (component.getNumParameters(), 3);
    EXPECT_EQ (text (component.getParameterRecord (0).name), "Parameter 0");
    EXPECT_EQ (text (component.getParameterRecord (1).name), "Gain");
    EXPECT_EQ (text (component.getParameterRecord (2).name), "Parameter 2");
    EXPECT_EQ (component.getParameterValue (1), 0.25f);
    EXPECT_EQ (component.getParameterStoredValue (1), 0.25f);
    EXPECT_EQ (component.getParameterRecord (1).range, r);
    EXPECT_EQ (component.getParameterRecord (1).flags, 0) << "a replacing record starts with flags 0";

    // Index 3 is one past the last of three records. The call is ignored: the count stays and the
    // name cannot be found.
    component.insertParameter (3, "Beyond", 0.75f, r);
    EXPECT_EQ (component.getNumParameters(), 3);
    EXPECT_EQ (component.indexOfParameter ("Beyond"), -1);

    // With no records at all the outcome differs: index 5 is accepted and the new record lands at
    // index 0.
    ParametricComponent empty (0, 0.5f);
    empty.insertParameter (5, "Only", 0.1f, r);
    ASSERT_EQ (empty.getNumParameters(), 1);
    EXPECT_EQ (text (empty.getParameterRecord (0).name), "Only");
}

TEST (ParametricComponent, UnitValueMapsThroughTheRangeMaximumFirst)
{
    ParametricComponent component (1, 0.5f);
    component.setParameterRange (0, decibels);

    struct Case { float unit; float normalised; };
    // The range spans 90, so -45 lies (-45 + 90) / 90 = 0.5 of the way up. Values outside the
    // range clamp to its ends: 10 gives 1 and -100 gives 0.
    const Case cases[] { { -45.0f, 0.5f }, { 0.0f, 1.0f }, { 10.0f, 1.0f }, { -90.0f, 0.0f }, { -100.0f, 0.0f } };

    for (const auto& c : cases)
    {
        component.setParameterUnitValue (0, c.unit);
        EXPECT_EQ (component.getParameterValue (0), c.normalised) << c.unit;
    }

    // By name, through the index form.
    component.setParameterUnitValue ("Parameter 0", -45.0f);
    // The loop's last case left 0 behind, so 0.5 can only come from the call by name.
    EXPECT_EQ (component.getParameterValue (0), 0.5f);

    // min = max: everything at or above gives 1, below gives 0.
    component.setParameterRange (0, ParameterRange { 3.0f, 3.0f, 0, 0.0f, 0.0f, true, true });
    // This range has no width to divide by. Testing the maximum before the minimum settles the
    // tie: 3 meets both bounds and gives 1, while 2 is below them and gives 0.
    component.setParameterUnitValue (0, 3.0f);
    EXPECT_EQ (component.getParameterValue (0), 1.0f);
    component.setParameterUnitValue (0, 2.0f);
    EXPECT_EQ (component.getParameterValue (0), 0.0f);

    // A curved range goes through mapCurveInverse, and toUnitValue undoes it.
    const ParameterRange curved { 0.0f, 100.0f, 1, 9.0f, 0.0f, true, true };
    component.setParameterRange (0, curved);
    component.setParameterUnitValue (0, 10.0f);
    EXPECT_NEAR (component.getParameterValue (0), 0.5f, 1e-6f);
    EXPECT_NEAR (curved.toUnitValue (component.getParameterValue (0)), 10.0f, 1e-4f);
}

TEST (ParametricComponent, ByNameOperationsIgnoreUnknownNamesAndUseTheFirstMatch)
{
    ParametricComponent component (3, 0.5f);
    // Creates a duplicate name: records 0 and 2 are now both "Parameter 0". The range passed
    // equals the constructor's default, so the loop below can expect the same state of all three
    // records.
    component.insertParameter (2, "Parameter 0", 0.5f, ParameterRange {});

    component.setParameterValue ("Nothing", 0.9f);
    component.setParameterStoredValue ("Nothing", 0.9f);
    component.setParameterRange ("Nothing", decibels);
    component.setParameterUnitValue ("Nothing", -45.0f);
    component.addParameterFlags ("Nothing", ParameterFlags::Locked);
    // A null name matches no parameter, and it does not fall back to the first one.
    component.setParameterValue (String(), 0.9f);

    // Each rejected call carried something different from the initial state (0.9, the decibel
    // range, a flag), so a write to any record would show here.
    for (int32 i = 0; i < 3; ++i)
    {
        EXPECT_EQ (component.getParameterValue (i), 0.5f);
        EXPECT_EQ (component.getParameterStoredValue (i), 0.5f);
        EXPECT_EQ (component.getParameterRecord (i).range, ParameterRange {});
        EXPECT_EQ (component.getParameterRecord (i).flags, 0);
    }

    // Current and stored value get different numbers, 0.9 and 0.8, so that a setter writing to the
    // wrong field would be noticed.
    component.setParameterValue ("Parameter 0", 0.9f);
    component.setParameterStoredValue ("Parameter 0", 0.8f);
    component.addParameterFlags ("Parameter 0", ParameterFlags::NotWrittenToProgram);
    EXPECT_EQ (component.getParameterValue (0), 0.9f);
    EXPECT_EQ (component.getParameterStoredValue (0), 0.8f);
    EXPECT_EQ (component.getParameterRecord (0).flags, ParameterFlags::NotWrittenToProgram);
    EXPECT_EQ (component.getParameterValue (2), 0.5f) << "only the first match changes";
    EXPECT_EQ (component.indexOfParameter ("Parameter 0"), 0);
    EXPECT_EQ (component.indexOfParameter (String()), -1);
}

TEST (ParametricComponent, FlagsOnlyAccumulate)
{
    ParametricComponent component (1, 0.5f);
    component.addParameterFlags (0, ParameterFlags::NotWrittenToProgram);
    component.addParameterFlags (0, ParameterFlags::Locked);
    // 6 is both flags joined bit by bit; a setter that overwrote would leave just the last one.
    // The metadata half adds them in the opposite order and reaches the same 6.
    EXPECT_EQ (component.getParameterRecord (0).flags, 6);

    // The entry has to exist first, since flags for an unknown name are dropped.
    component.addMetadata ("Cabinet", Variant (1));
    component.addMetadataFlags ("Cabinet", ParameterFlags::Locked);
    component.addMetadataFlags ("Cabinet", ParameterFlags::NotWrittenToProgram);
    EXPECT_EQ (component.getMetadata ("Cabinet").flags, 6);
}

TEST (ParametricComponent, AddMetadataReplacesTheWholeEntry)
{
    ParametricComponent component (0, 0.5f);
    component.addMetadata ("Cabinet", Variant (1));
    component.addMetadataFlags ("Cabinet", ParameterFlags::Locked);
    // The old entry now differs from a fresh one in every respect but its name: current value 2,
    // stored value 1, one flag set. Adding 3 under the same name must reset all of that without
    // creating a second entry.
    component.setMetadataValue ("Cabinet", Variant (2));

    component.addMetadata ("Cabinet", Variant (3));

    const auto& entry = component.getMetadata ("Cabinet");
    EXPECT_EQ (text (entry.name), "Cabinet");
    EXPECT_EQ (entry.value.getInt(), 3);
    EXPECT_EQ (entry.storedValue.getInt(), 3);
    EXPECT_EQ (entry.flags, 0);
    EXPECT_EQ (component.getMetadataMap().size(), 1);
}

TEST (ParametricComponent, MissingMetadataNamesAreIgnoredAndAnsweredEmpty)
{
    ParametricComponent component (0, 0.5f);
    component.addMetadata ("Cabinet", Variant (1));

    // Only addMetadata creates entries. The setters leave the map at size 1 when the name is
    // unknown or null.
    component.setMetadataValue ("Missing", Variant (5));
    component.setMetadataStoredValue ("Missing", Variant (5));
    component.addMetadataFlags ("Missing", ParameterFlags::Locked);
    component.setMetadataValue (String(), Variant (5));

    EXPECT_EQ (component.getMetadataMap().size(), 1);
    EXPECT_TRUE (component.getMetadataValue ("Missing").isNull());
    // A lookup that fails still returns a usable entry, with null name, null value and flags 0, so
    // callers can read its fields without checking first.
    EXPECT_TRUE (component.getMetadata ("Missing").value.isNull());
    EXPECT_TRUE (component.getMetadata ("Missing").name.isNull());
    EXPECT_EQ (component.getMetadata ("Missing").flags, 0);
    EXPECT_TRUE (component.getMetadataValue (String()).isNull());
}

TEST (ParametricComponent, StoreAndRevertMoveValuesBetweenCurrentAndStored)
{
    ParametricComponent component (2, 0.5f);
    component.addMetadata ("Path", Variant ("a"));

    component.setParameterValue (0, 0.9f);
    component.setMetadataValue ("Path", Variant ("b"));
    // The setters changed only the current values, so the stored 0.5 and "a" are still there to
    // come back. The argument false asks for a revert without notification.
    component.revertToStoredValues (false);
    EXPECT_EQ (component.getParameterValue (0), 0.5f);
    EXPECT_EQ (text (component.getMetadataValue ("Path").getString()), "a");

    component.setParameterValue (0, 0.9f);
    component.setMetadataValue ("Path", Variant ("c"));
    // The opposite direction: the current 0.9 and "c" overwrite the stored values, and a later
    // revert would return to these.
    component.storeValues();
    EXPECT_EQ (component.getParameterStoredValue (0), 0.9f);
    EXPECT_EQ (text (component.getMetadata ("Path").storedValue.getString()), "c");
}

TEST (ParametricComponent, NotifyingRevertSetsEveryValueAgainThroughTheVirtualSetters)
{
    RecordingComponent component (2, 0.5f);
    component.addMetadata ("A", Variant (7));
    component.setParameterValue (1, 0.25f);
    // Drops what the setup logged, such as the change of parameter 1 to 0.25, so that only calls
    // made by the revert are compared.
    component.calls.clear();

    component.revertToStoredValues (true);

    // Parameters come first, by index, then the metadata. Parameter 0 and "A" were never changed
    // and are listed all the same: the revert does not skip values that already match.
    const std::vector<std::string> expected {
        "parameter 0 " + std::to_string (0.5f),
        "parameter 1 " + std::to_string (0.5f),
        "metadata A 7",
    };
    EXPECT_EQ (component.calls, expected);
    EXPECT_EQ (component.getParameterValue (1), 0.5f);

    component.calls.clear();
    // The quiet form writes the values without passing through the virtual setters, so a subclass
    // that reacts in them learns nothing of this revert.
    component.revertToStoredValues (false);
    EXPECT_TRUE (component.calls.empty());
}

TEST (ParametricComponent, CopiesAreDeepAndRebuildTheMetadataMapInTheSourcesOrder)
{
    ParametricComponent source (3, 0.5f);
    // Record 1 gets its own name, range and flag, and record 2 a current value that differs from
    // its stored one, so a field lost in copying shows up below.
    source.insertParameter (1, "Gain", 0.25f, decibels);
    source.addParameterFlags (1, ParameterFlags::Locked);
    source.setParameterValue (2, 0.75f);

    for (const char* name : { "Cabinet", "Impulse Response Path", "Amp Cab Lock", "Alpha", "Zeta", "Microphone" })
        source.addMetadata (name, Variant (name));

    source.addMetadataFlags ("Alpha", ParameterFlags::NotWrittenToProgram);

    // Serves as the model for the expected order: it receives the names in the source's iteration
    // order, just as a copy does. Flags are not carried over, so it is compared for order only.
    ParametricComponent reinserted (0, 0.5f);

    for (const auto& entry : source.getMetadataMap())
        reinserted.addMetadata (entry.key, entry.value.value);

    // Guards the test itself. If no two names shared a bucket, both orders would be equal and the
    // order check on the copies would prove nothing.
    ASSERT_NE (metadataOrder (reinserted), metadataOrder (source)) << "the names should share a bucket";

    ParametricComponent copy (source);
    // Starts with more parameters than the source and an entry the source lacks, so assignment has
    // to shrink the list and drop "Gone" instead of merging.
    ParametricComponent assigned (5, 0.1f);
    assigned.addMetadata ("Gone", Variant (1));
    assigned = source;

    for (const ParametricComponent* c : { &copy, &assigned })
    {
        ASSERT_EQ (c->getNumParameters(), 3);

        for (int32 i = 0; i < 3; ++i)
        {
            const auto& a = source.getParameterRecord (i);
            const auto& b = c->getParameterRecord (i);
            // Different addresses show that each component owns its records; shared ones would let
            // a change in the copy reach the source.
            EXPECT_NE (&a, &b);
            EXPECT_TRUE (a.name == b.name);
            EXPECT_EQ (a.value, b.value);
            EXPECT_EQ (a.storedValue, b.storedValue);
            EXPECT_EQ (a.range, b.range);
            EXPECT_EQ (a.flags, b.flags);
        }

        // The map is assigned: the source's entries are inserted anew in its iteration order, so
        // entries that share a bucket come out in reverse (Cabinet and Zeta do).
        EXPECT_EQ (metadataOrder (*c), metadataOrder (reinserted));
        EXPECT_EQ (c->getMetadata ("Alpha").flags, ParameterFlags::NotWrittenToProgram);
        EXPECT_FALSE (c->getMetadataMap().contains ("Gone"));
    }

    copy.setParameterValue (0, 0.0f);
    copy.setMetadataValue ("Cabinet", Variant (9));
    EXPECT_EQ (source.getParameterValue (0), 0.5f);
    EXPECT_EQ (text (source.getMetadataValue ("Cabinet").getString()), "Cabinet");

    // Source and target are one object here. An assignment that cleared its records before copying
    // would have nothing left to copy, and the count would drop to 0.
    const ParametricComponent& self = assigned;
    assigned = self;
    EXPECT_EQ (assigned.getNumParameters(), 3);
}
