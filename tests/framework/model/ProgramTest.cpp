/*
 * Checks how a program keeps current values apart from stored ones, when it counts as modified,
 * and how it travels to JSON and back. makeTemplate() builds a known program, write() turns a
 * program into text through toVariant, and parse() turns text into the Variant that fromVariant
 * reads. Reading works by name into a program that already has its parameters, so the tests first
 * build a template and then read into it. Names that find no place go to a Collector instead of
 * being added. The exact text matters as much as the values, so several tests compare whole
 * strings.
 */
#include "framework/model/Program.h"

#include "framework/core/JSON.h"
#include "support/ScopedLocale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace Vantor;

namespace
{
    std::string text (const String& s) { return s.toByteString(); }

    // A linear range from -60 to 0, given to "Gain" alone. The JSON holds the normalised value, so
    // a gain of 0.25 is written as 0.250000 and not in the range's own units.
    const ParameterRange decibels { -60.0f, 0.0f, 0, 0.0f, 0.0f, true, true };

    /** The shape of a unit's program: four parameters (one kept out of the JSON) and four metadata
        entries (one kept out), including text that needs escapes. */
    Program makeTemplate()
    {
        // The constructor already creates four placeholder parameters. The insertParameter calls
        // below fill those slots, so the count stays at four and the index given here is the one
        // the tests use later.
        Program program ("Crunch", 4, "Zanthera");
        program.insertParameter (0, "Gain", 0.25f, decibels);
        program.insertParameter (1, "Bass", 0.0f, ParameterRange {});
        program.insertParameter (2, "Hidden", 0.1f, ParameterRange {});
        program.insertParameter (3, "Volume", 0.123457f, ParameterRange {});
        program.addParameterFlags (2, ParameterFlags::NotWrittenToProgram);

        program.addMetadata ("Cabinet", Variant (3));
        // The backslashes and the quotes in this value are what exercises the escapes: each has to
        // come out with a backslash in front, and has to read back as the single character.
        program.addMetadata ("Impulse Response Path", Variant ("C:\\IR\\Room \"B\".wav"));
        program.addMetadata ("Internal", Variant (true));
        program.addMetadata ("Amp Cab Lock", Variant (false));
        program.addMetadataFlags ("Internal", ParameterFlags::NotWrittenToProgram);

        program.setBank ("Factory", 1500);
        return program;
    }

    std::string write (const Program& program)
    {
        // Starting from an empty object means the text shows toVariant's own member order. With
        // members already present the order would differ, as
        // ToVariantReplacesExistingMembersByName shows.
        Variant object (Variant::Type::Object);
        program.toVariant (object);
        return text (JSON::toString (object));
    }

    Variant parse (const char* json)
    {
        Variant value;
        const Result result = JSON::parse (json, value);
        // EXPECT and not ASSERT, because a fatal assertion can't be used in a function that
        // returns a value. After a parse error the test goes on with whatever the value then
        // holds, so look at this message first.
        EXPECT_TRUE (result.ok) << text (result.message) << " in " << json;
        return value;
    }

    /** The program form of makeTemplate(), byte for byte: member order, spacing, six-decimal
        numbers with "0" for zero, escapes, the flagged entries left out, the metadata in the
        map's iteration order. Changing it changes the plug-in state and bank file format. */
    const char* const programFixture =
        R"({ "Model" : "Zanthera", "Name" : "Crunch", )"
        R"("Attributes" : { "Read Only" : false, "Copyable" : true, "Bank" : "Factory", "Version" : 1500 }, )"
        R"("Parameters" : [ { "Gain" : 0.250000 }, { "Bass" : 0 }, { "Volume" : 0.123457 } ], )"
        R"("Metadata" : { "Amp Cab Lock" : false, "Cabinet" : 3, "Impulse Response Path" : "C:\\IR\\Room \"B\".wav" } })";

    /** Collects what fromVariant could not place. */
    struct Collector : ProgramReadListener
    {
        std::vector<std::string> parameters;
        std::vector<std::string> metadata;

        // Records name and value as one string, for example "Treble=0.400000". std::to_string
        // gives six decimals, so expected strings should be built with the same call.
        void unmatchedParameter (Program&, const ParametricComponent::Parameter& read) override
        {
            parameters.push_back (text (read.name) + "=" + std::to_string (read.value));
        }

        void unmatchedMetadata (Program&, const ParametricComponent::Metadata& read) override
        {
            metadata.push_back (text (read.name));
        }
    };

    // Read errors are told apart by their message alone: the code is 0 for each failure passed in
    // here. The message is compared in full, so rewording one breaks these tests.
    void expectFailure (const Result& result, const char* message)
    {
        EXPECT_FALSE (result.ok);
        EXPECT_EQ (result.code, 0);
        EXPECT_EQ (text (result.message), message);
    }
}

//======================================================================================================
TEST (Program, StartsWithPlaceholdersAndDefaultMarks)
{
    // Nothing is inserted here, so both slots keep what the constructor gave them: a name made
    // from the index and 0.5 as both current and stored value. Other tests rely on these
    // placeholders.
    const Program program ("Init", 2, "Model");

    EXPECT_EQ (text (program.getName()), "Init");
    EXPECT_EQ (text (program.getModel()), "Model");
    ASSERT_EQ (program.getNumParameters(), 2);
    EXPECT_EQ (text (program.getParameterRecord (1).name), "Parameter 1");
    EXPECT_EQ (program.getParameterValue (1), 0.5f);
    EXPECT_EQ (program.getParameterStoredValue (1), 0.5f);
    EXPECT_FALSE (program.isModified());
    EXPECT_FALSE (program.isReadOnly());
    EXPECT_FALSE (program.isUnsaved());
    EXPECT_TRUE (program.isCopyable());
    EXPECT_TRUE (program.getBank().isNull());
    EXPECT_EQ (program.getVersion(), 0);
}

TEST (Program, ValueSettersMarkModifiedOnlyOnAChange)
{
    Program program ("P", 2, "M");
    program.addMetadata ("Cabinet", Variant (1));

    // None of these five calls may set the mark. Three pass the value that is already there, and
    // two use names the program doesn't have, which are ignored and not added. One check
    // afterwards covers them all.
    program.setParameterValue (0, 0.5f);
    program.setParameterValue ("Parameter 0", 0.5f);
    program.setParameterValue ("Nothing", 0.1f);
    program.setMetadataValue ("Cabinet", Variant (1));
    program.setMetadataValue ("Missing", Variant (1));
    EXPECT_FALSE (program.isModified());

    program.setParameterValue ("Parameter 1", 0.7f);
    EXPECT_TRUE (program.isModified());
    EXPECT_EQ (program.getParameterValue (1), 0.7f);

    // Storing makes the current values the stored ones and clears the mark, so the metadata change
    // that follows has to set it again by itself.
    program.storeValues();
    EXPECT_FALSE (program.isModified());
    program.setMetadataValue ("Cabinet", Variant (2));
    EXPECT_TRUE (program.isModified());

    // NaN counts as different, on either side.
    program.storeValues();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The first call puts NaN over 0.5, the second puts NaN over NaN. NaN compares unequal even to
    // itself, so both count as a change. The storeValues between them clears the mark, or the
    // second check would prove nothing.
    program.setParameterValue (0, nan);
    EXPECT_TRUE (program.isModified());
    program.storeValues();
    program.setParameterValue (0, nan);
    EXPECT_TRUE (program.isModified());
}

TEST (Program, ReadOnlyRefusesRenamingStoringAndStoredValues)
{
    Program program ("Factory Lead", 1, "M");
    program.addMetadata ("Cabinet", Variant (1));
    // Must come after addMetadata and before the setters. From here on the name and the stored
    // values are frozen, while current values, bank and version can still change.
    program.setReadOnly (true);

    program.setName ("Other");
    program.setParameterStoredValue (0, 0.9f);
    program.setParameterStoredValue ("Parameter 0", 0.9f);
    program.setMetadataStoredValue ("Cabinet", Variant (5));
    EXPECT_EQ (text (program.getName()), "Factory Lead");
    EXPECT_EQ (program.getParameterStoredValue (0), 0.5f);
    EXPECT_EQ (program.getMetadata ("Cabinet").storedValue.getInt(), 1);

    // Values still change, but storing does nothing, not even clearing the mark.
    program.setParameterValue (0, 0.2f);
    ASSERT_TRUE (program.isModified());
    program.storeValues();
    EXPECT_TRUE (program.isModified());
    EXPECT_EQ (program.getParameterStoredValue (0), 0.5f);

    // Reverting is allowed on a read-only program because it only moves stored values into current
    // ones: 0.2 goes back to 0.5. It also clears the mark that storeValues had to leave.
    program.revertToStoredValues (false);
    EXPECT_FALSE (program.isModified());
    EXPECT_EQ (program.getParameterValue (0), 0.5f);

    program.setBank ("Bank", 1200);
    EXPECT_EQ (text (program.getBank()), "Bank");
    EXPECT_EQ (program.getVersion(), 1200);
}

TEST (Program, CopiesAreNotModifiedAndANamedCopyIsStoredAndWritable)
{
    Program source = makeTemplate();
    source.setReadOnly (true);
    source.setUnsaved (true);
    // After this, current and stored values differ (0.75 against 0.25, and Cabinet 4 against 3),
    // which lets the checks below see which of the two each kind of copy takes.
    source.setParameterValue (0, 0.75f);
    source.setMetadataValue ("Cabinet", Variant (4));
    ASSERT_TRUE (source.isModified());

    // A plain copy keeps both values of a parameter as they are, along with the read-only and
    // unsaved flags, bank and version. Only the modified mark is dropped, although 0.75 and 0.25
    // still differ.
    const Program copy (source);
    EXPECT_FALSE (copy.isModified());
    EXPECT_TRUE (copy.isReadOnly());
    EXPECT_TRUE (copy.isUnsaved());
    EXPECT_EQ (text (copy.getBank()), "Factory");
    EXPECT_EQ (copy.getVersion(), 1500);
    EXPECT_EQ (copy.getParameterValue (0), 0.75f);
    EXPECT_EQ (copy.getParameterStoredValue (0), 0.25f);

    // A copy under a new name takes the current values as its stored ones, so Gain is 0.75 in both
    // and Cabinet is 4 in both. It also drops the read-only and unsaved flags, which leaves it
    // editable.
    const Program named ("Saved As", source);
    EXPECT_EQ (text (named.getName()), "Saved As");
    EXPECT_FALSE (named.isModified());
    EXPECT_FALSE (named.isReadOnly());
    EXPECT_FALSE (named.isUnsaved());
    EXPECT_TRUE (named.isCopyable());
    EXPECT_EQ (text (named.getModel()), "Zanthera");

    for (int32 i = 0; i < named.getNumParameters(); ++i)
        EXPECT_EQ (named.getParameterStoredValue (i), named.getParameterValue (i));

    EXPECT_EQ (named.getMetadata ("Cabinet").storedValue.getInt(), 4);

    const Program restored ("Restored", source, "User", 1510);
    EXPECT_EQ (text (restored.getBank()), "User");
    EXPECT_EQ (restored.getVersion(), 1510);
    EXPECT_FALSE (restored.isReadOnly());

    Program assigned ("X", 1, "Y");
    // Marks the target as modified before the assignment. Both sides then carry the mark, so a
    // clear mark afterwards can only come from the assignment itself.
    assigned.setParameterValue (0, 0.0f);
    assigned = source;
    EXPECT_FALSE (assigned.isModified());
    EXPECT_EQ (text (assigned.getName()), "Crunch");
    EXPECT_EQ (assigned.getNumParameters(), 4);
}

TEST (Program, CopyValuesFromTakesMatchingNamesAndMarksOnlyChanges)
{
    Program target = makeTemplate();
    Program source ("Other", 3, "Elsewhere");
    // The order differs from the template on purpose: Volume is index 0 here but 3 in the target,
    // and Gain is 2 here but 0 there. Matching by index would therefore change values and fail the
    // first check.
    source.insertParameter (0, "Volume", 0.123457f, ParameterRange {});
    source.insertParameter (1, "Unknown", 0.9f, ParameterRange {});
    source.insertParameter (2, "Gain", 0.25f, ParameterRange {});
    source.addMetadata ("Cabinet", Variant (3));
    source.addMetadata ("Stranger", Variant (1));

    target.copyValuesFrom (source);
    EXPECT_FALSE (target.isModified()) << "every matching value was equal";
    EXPECT_FALSE (target.getMetadataMap().contains ("Stranger"));
    EXPECT_EQ (target.indexOfParameter ("Unknown"), -1);

    source.setParameterValue ("Gain", 0.5f);
    source.setMetadataValue ("Cabinet", Variant (7));
    // Being read-only doesn't stop copyValuesFrom, since it writes current values only. Gain goes
    // from 0.25 to 0.5 while its stored value stays at 0.25.
    target.setReadOnly (true);
    target.copyValuesFrom (source);
    EXPECT_TRUE (target.isModified());
    EXPECT_EQ (target.getParameterValue (0), 0.5f) << "read-only programs take values";
    EXPECT_EQ (target.getParameterStoredValue (0), 0.25f);
    EXPECT_EQ (target.getMetadataValue ("Cabinet").getInt(), 7);
}

//======================================================================================================
TEST (ProgramJson, FixtureIsWrittenByteForByteAndSurvivesARoundTrip)
{
    const Program original = makeTemplate();
    const std::string written = write (original);
    EXPECT_EQ (written, programFixture);

    // Read into a template whose values all differ, then write again.
    Program reread = makeTemplate();
    // These changes also set the modified mark, so the check after the read shows that a
    // successful fromVariant clears it. The bank and version set below have to be overwritten from
    // the text's attributes.
    reread.setParameterValue (0, 0.9f);
    reread.setParameterValue (3, 0.0f);
    reread.setMetadataValue ("Cabinet", Variant (8));
    reread.setMetadataValue ("Impulse Response Path", Variant ("elsewhere"));
    reread.setBank ("Other", 1);

    const Result result = reread.fromVariant (parse (written.c_str()));
    ASSERT_TRUE (result.ok) << text (result.message);
    EXPECT_EQ (text (result.message), "OK");
    EXPECT_FALSE (reread.isModified());
    EXPECT_EQ (write (reread), written);

    // And from the committed text itself.
    Program fromFixture = makeTemplate();
    ASSERT_TRUE (fromFixture.fromVariant (parse (programFixture)).ok);
    EXPECT_EQ (write (fromFixture), programFixture);
}

TEST (ProgramJson, FixtureIgnoresTheProcessLocale)
{
    const Testing::ScopedCommaLocale locale;

    // The check needs an installed locale with a decimal comma. Where there is none the test is
    // skipped, as it would otherwise pass without having tested anything.
    if (! locale.available())
        GTEST_SKIP() << "no decimal-comma locale installed";

    EXPECT_EQ (write (makeTemplate()), programFixture);

    Program reread = makeTemplate();
    // Zero is the telling start value. A number reader that obeyed the locale would stop at the
    // point in "0.123457" and return 0, which is also what stays if the value isn't read at all.
    reread.setParameterValue (3, 0.0f);
    ASSERT_TRUE (reread.fromVariant (parse (programFixture)).ok);
    EXPECT_FLOAT_EQ (reread.getParameterValue (3), 0.123457f);
}

TEST (ProgramJson, NullModelAndBankAreWrittenAsNullAndMetadataOnlyWhenThereIsSome)
{
    // A null model has to come out as null and not as an empty string, and the same goes for the
    // bank, which is never set here. Setting the value to 0 also covers the short "0" form.
    Program bare ("Bare", 1, String());
    bare.setParameterValue (0, 0.0f);
    EXPECT_EQ (write (bare),
               "{ \"Model\" : null, \"Name\" : \"Bare\", \"Attributes\" : { \"Read Only\" : false, \"Copyable\" : true, "
               "\"Bank\" : null, \"Version\" : 0 }, \"Parameters\" : [ { \"Parameter 0\" : 0 } ] }");

    // With its one metadata entry and its one parameter flagged, both containers are still
    // written, but empty. Whether "Metadata" appears depends on there being entries at all, not on
    // any of them being written.
    bare.addMetadata ("Secret", Variant (1));
    bare.addMetadataFlags ("Secret", ParameterFlags::NotWrittenToProgram);
    bare.addParameterFlags (0, ParameterFlags::NotWrittenToProgram);
    EXPECT_EQ (write (bare),
               "{ \"Model\" : null, \"Name\" : \"Bare\", \"Attributes\" : { \"Read Only\" : false, \"Copyable\" : true, "
               "\"Bank\" : null, \"Version\" : 0 }, \"Parameters\" : [  ], \"Metadata\" : {  } }");
}

TEST (ProgramJson, WritesTheCurrentValueNotTheStoredOne)
{
    Program program ("P", 1, "M");
    // The stored value is still 0.5 here, so finding 0.750000 in the text shows which of the two
    // was written.
    program.setParameterValue (0, 0.75f);
    EXPECT_NE (write (program).find ("{ \"Parameter 0\" : 0.750000 }"), std::string::npos);
}

TEST (ProgramJson, ToVariantReplacesExistingMembersByName)
{
    // A Variant of another type is turned into an object first, so callers may pass one that isn't
    // an object yet.
    Variant notAnObject (5);
    Program ("New", 0, "M").toVariant (notAnObject);
    EXPECT_TRUE (notAnObject.isObject());

    // "Extra" survives, and "Name" is replaced where it stands, ahead of "Model". Members that
    // weren't there are appended in the usual order, so the result depends on what the object held
    // before.
    Variant object = parse ("{ \"Extra\" : 1, \"Name\" : \"Old\" }");
    Program ("New", 0, "M").toVariant (object);
    EXPECT_EQ (text (JSON::toString (object)),
               "{ \"Extra\" : 1, \"Name\" : \"New\", \"Model\" : \"M\", \"Attributes\" : { \"Read Only\" : false, "
               "\"Copyable\" : true, \"Bank\" : null, \"Version\" : 0 }, \"Parameters\" : [  ] }");
}

//======================================================================================================
TEST (ProgramJson, ReadErrorsGiveTheTextsMessagesAndStopWhereTheTextSays)
{
    // Lists what the template started with. It fails if a rejected read has already taken the
    // name, the model, an attribute or a value.
    const auto untouched = [] (const Program& p)
    {
        EXPECT_EQ (text (p.getName()), "Crunch");
        EXPECT_EQ (text (p.getModel()), "Zanthera");
        EXPECT_FALSE (p.isReadOnly());
        EXPECT_EQ (p.getVersion(), 1500);
        EXPECT_EQ (p.getParameterValue (0), 0.25f);
    };

    {
        Program p = makeTemplate();
        expectFailure (p.fromVariant (parse ("[ 1 ]")), "JSON root is not an Object.");
        expectFailure (p.fromVariant (Variant()), "JSON root is not an Object.");
        untouched (p);
    }

    // The name is missing, a number or null. It is checked before anything is taken, so "Changed"
    // and the gain of 1 in these texts must have no effect.
    for (const char* json : { "{ \"Model\" : \"Changed\", \"Parameters\" : [ { \"Gain\" : 1 } ] }",
                              "{ \"Name\" : 5, \"Model\" : \"Changed\", \"Parameters\" : [  ] }",
                              "{ \"Name\" : null, \"Parameters\" : [  ] }" })
    {
        Program p = makeTemplate();
        expectFailure (p.fromVariant (parse (json)), "Program Name not valid.");
        untouched (p);
    }

    // Here the name is valid but the parameters are missing or not an array. Model and attributes
    // are taken before that check and the name only after it, so this failure leaves the program
    // partly changed.
    for (const char* json : { "{ \"Name\" : \"New\", \"Model\" : \"Changed\", \"Attributes\" : { \"Read Only\" : true, \"Version\" : 7 } }",
                              "{ \"Name\" : \"New\", \"Model\" : \"Changed\", \"Attributes\" : { \"Read Only\" : true, \"Version\" : 7 }, \"Parameters\" : { } }" })
    {
        Program p = makeTemplate();
        expectFailure (p.fromVariant (parse (json)), "Parameters array not valid.");
        EXPECT_EQ (text (p.getName()), "Crunch") << "the name is not taken";
        EXPECT_EQ (text (p.getModel()), "Changed") << "model and attributes are";
        EXPECT_TRUE (p.isReadOnly());
        EXPECT_EQ (p.getVersion(), 7);
        EXPECT_EQ (p.getParameterValue (0), 0.25f);
    }

    for (const char* json : { "{ \"Name\" : \"New\", \"Parameters\" : [ { \"Gain\" : 1 } ], \"Metadata\" : [ ] }",
                              "{ \"Name\" : \"New\", \"Parameters\" : [ { \"Gain\" : 1 } ], \"Metadata\" : 3 }" })
    {
        Program p = makeTemplate();
        // Sets the mark by hand, because the mark is cleared only at the end of a read that
        // succeeds. Metadata is checked last, so name and parameter values have already been taken
        // when this read fails.
        p.setModified();
        expectFailure (p.fromVariant (parse (json)), "Metadata object not valid.");
        EXPECT_EQ (text (p.getName()), "New");
        EXPECT_EQ (p.getParameterValue (0), 1.0f);
        EXPECT_TRUE (p.isModified()) << "a failed read does not clear the mark";
    }

    // Null metadata is no metadata.
    Program p = makeTemplate();
    EXPECT_TRUE (p.fromVariant (parse ("{ \"Name\" : \"New\", \"Parameters\" : [ ], \"Metadata\" : null }")).ok);
}

TEST (ProgramJson, ParameterElementsNeedAnObjectWhoseFirstMemberIsANumber)
{
    Program p = makeTemplate();
    Collector collector;
    // Bass was inserted with 0, so 0.3 is a value that none of the elements below contains. If it
    // is still there afterwards, no element reached Bass.
    p.setParameterValue (1, 0.3f);

    // Only the first member of each element counts. The fifth element is skipped because its first
    // member is a string, although "Volume" follows with a number; the sixth sets Volume to 0.5
    // and ignores its "Bass". The integer 1 is accepted as a number.
    const Result result = p.fromVariant (parse ("{ \"Name\" : \"N\", \"Parameters\" : [ { \"Gain\" : 1 }, { \"Bass\" : \"loud\" }, 5, { }, "
                                                "{ \"Bass\" : \"x\", \"Volume\" : 0.5 }, { \"Volume\" : 0.5, \"Bass\" : 0.9 }, "
                                                "{ \"Treble\" : 0.4 } ] }"),
                                         &collector);
    ASSERT_TRUE (result.ok);
    EXPECT_EQ (p.getParameterValue (0), 1.0f);
    EXPECT_EQ (p.getParameterStoredValue (0), 1.0f);
    EXPECT_EQ (p.getParameterValue (1), 0.3f) << "strings and later members are never taken";
    EXPECT_EQ (p.getParameterValue (3), 0.5f);
    EXPECT_EQ (p.getParameterStoredValue (3), 0.5f);
    // Only "Treble" is reported: it has a valid number but no parameter of that name. Elements of
    // the wrong form are skipped without telling the listener.
    EXPECT_EQ (collector.parameters, std::vector<std::string> { "Treble=" + std::to_string (0.4f) });
}

TEST (ProgramJson, AttributesAreTakenOnlyInTheirTypes)
{
    {
        Program p = makeTemplate();
        p.setReadOnly (true);
        ASSERT_TRUE (p.fromVariant (parse ("{ \"Name\" : \"N\", \"Parameters\" : [ ] }")).ok);
        EXPECT_TRUE (p.isReadOnly()) << "no Attributes: all four stay";
        EXPECT_EQ (text (p.getBank()), "Factory");
        EXPECT_EQ (p.getVersion(), 1500);
    }
    {
        Program p = makeTemplate();
        // Set to true so that a reset can be seen. Once "Attributes" is present, a wrong type
        // makes read-only false and the version 0, while the bank keeps "Factory". Leaving
        // "Attributes" out, as above, keeps them all.
        p.setReadOnly (true);
        ASSERT_TRUE (p.fromVariant (parse ("{ \"Name\" : \"N\", \"Attributes\" : { \"Read Only\" : 1, \"Copyable\" : \"no\", "
                                           "\"Bank\" : 4, \"Version\" : 1500.0 }, \"Parameters\" : [ ] }")).ok);
        EXPECT_FALSE (p.isReadOnly());
        EXPECT_TRUE (p.isCopyable());
        EXPECT_EQ (text (p.getBank()), "Factory");
        EXPECT_EQ (p.getVersion(), 0) << "a double version is not taken";
    }
    {
        Program p = makeTemplate();
        ASSERT_TRUE (p.fromVariant (parse ("{ \"Name\" : \"N\", \"Attributes\" : { \"Read Only\" : true, \"Copyable\" : false, "
                                           "\"Bank\" : \"User\", \"Version\" : 1510 }, \"Parameters\" : [ ] }")).ok);
        EXPECT_TRUE (p.isReadOnly());
        EXPECT_FALSE (p.isCopyable());
        EXPECT_EQ (text (p.getBank()), "User");
        EXPECT_EQ (p.getVersion(), 1510);
    }
}

TEST (ProgramJson, ReadingSetsValueAndStoredValueEvenWhenReadOnlyAndKeepsUnsaved)
{
    Program p = makeTemplate();
    p.setReadOnly (true);
    p.setUnsaved (true);
    p.setModified();
    Collector collector;

    // The read has to get past three things: the read-only flag, the flag that keeps "Hidden" out
    // of the JSON, and the type of "Cabinet", which turns from a number into a string. None of
    // them blocks it.
    ASSERT_TRUE (p.fromVariant (parse ("{ \"Name\" : \"N\", \"Attributes\" : { \"Read Only\" : true }, \"Parameters\" : [ { \"Hidden\" : 0.6 } ], "
                                       "\"Metadata\" : { \"Cabinet\" : \"five\", \"Unknown\" : 1 } }"),
                                &collector).ok);
    EXPECT_EQ (p.getParameterValue (2), 0.6f) << "flag 2 only affects writing";
    EXPECT_EQ (p.getParameterStoredValue (2), 0.6f);
    EXPECT_EQ (text (p.getMetadataValue ("Cabinet").getString()), "five");
    EXPECT_EQ (text (p.getMetadata ("Cabinet").storedValue.getString()), "five");
    EXPECT_EQ (collector.metadata, std::vector<std::string> { "Unknown" });
    EXPECT_FALSE (p.getMetadataMap().contains ("Unknown"));
    EXPECT_FALSE (p.isModified());
    // Reading clears the modified mark but leaves the unsaved one alone, so whoever loads a
    // program has to manage that flag separately.
    EXPECT_TRUE (p.isUnsaved());
    EXPECT_EQ (p.getParameterValue (0), 0.25f) << "what the text lacks keeps its value";
}

TEST (ProgramJson, NumbersAreCarriedUnclampedAndOverflowBecomesInfinity)
{
    // A program is data: the unit that receives it makes its values safe (ProgrammableComponent).
    Program p = makeTemplate();
    // 1e39 and -1e300 fit a double but not a float, whose largest value is about 3.4e38, so they
    // arrive as infinities. 2 and -1.5 lie outside 0..1 and are kept as they are.
    ASSERT_TRUE (p.fromVariant (parse ("{ \"Name\" : \"N\", \"Parameters\" : [ { \"Gain\" : 2 }, { \"Bass\" : -1.5 }, "
                                       "{ \"Volume\" : 1e39 }, { \"Hidden\" : -1e300 } ] }")).ok);
    EXPECT_EQ (p.getParameterValue (0), 2.0f);
    EXPECT_EQ (p.getParameterValue (1), -1.5f);
    EXPECT_EQ (p.getParameterValue (3), std::numeric_limits<float>::infinity());
    EXPECT_EQ (p.getParameterValue (2), -std::numeric_limits<float>::infinity());

    // Non-finite values are written as null, which reads back as "not a number": skipped.
    Program again = makeTemplate();
    // Volume is infinite in p, so it is written as null and the fresh template keeps its 0.123457.
    // Hidden is infinite too, but its flag keeps it out of the text.
    ASSERT_TRUE (again.fromVariant (parse (write (p).c_str())).ok);
    EXPECT_EQ (again.getParameterValue (3), 0.123457f);
}

TEST (ProgramJson, UnflaggedValuesRoundTripWithinTheSixDecimals)
{
    Program p ("P", 5, "M");
    // Rounding to six decimals can be off by up to half of the last digit, 5e-7, which is the
    // tolerance below. 0.9999995f comes close to it: it is written as 1.000000, about 4.8e-7 away.
    const float values[] { 0.0f, 1.0f, 0.1f, 0.333333343f, 0.9999995f };

    for (int32 i = 0; i < 5; ++i)
        p.setParameterValue (i, values[i]);

    Program q ("P", 5, "M");
    ASSERT_TRUE (q.fromVariant (parse (write (p).c_str())).ok);

    for (int32 i = 0; i < 5; ++i)
        EXPECT_NEAR (q.getParameterValue (i), values[i], 5e-7f) << i;
}
