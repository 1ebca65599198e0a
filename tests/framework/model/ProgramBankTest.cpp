/*
 * Checks how a bank of programs behaves in memory, as JSON text and as a file, and then how a set
 * of banks behaves in its aggregator. The helpers build banks from one shared descriptor and one
 * template program, and the tests edit, copy, write or read such banks and compare the outcome.
 * Many checks compare the texts of write (bank), which cover name, version, programs, metadata and
 * current index in one step. bankFixture joins the JSON half and the file half: makeFixtureBank
 * must serialise to exactly that text, and the file tests put the same text on disk and expect it
 * back. Every test that touches the disk takes its own folder name, so the file tests do not
 * depend on each other.
 */
#include "framework/model/ProgramBank.h"
#include "framework/model/ProgramBankAggregator.h"

#include "framework/core/File.h"
#include "framework/core/JSON.h"
#include "framework/model/AudioApplicationDescriptor.h"
#include "framework/model/PluginProperties.h"

#include "tests/framework/core/SpecialFolderRoot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

using namespace Vantor;

namespace
{
    namespace fs = std::filesystem;

    // Turns the framework's string into a std::string, so that GoogleTest compares contents and
    // prints them readably when a check fails.
    std::string text (const String& s) { return s.toByteString(); }

    /** An application of three parameters, version 1.5.0, as the banks below expect. */
    const AudioApplicationDescriptor& testApplication()
    {
        // Static because banks refer to the descriptor they were given instead of copying it: the
        // construction test compares addresses. A local descriptor would be gone while the banks
        // returned by makeBank still point to it.
        static const AudioApplicationDescriptor descriptor = []
        {
            AudioApplicationDescriptor d;
            d.setName ("Test Amp");
            d.setVendor ("Test Vendor");
            // Banks made with this descriptor report the number 1500. In the other direction 1234
            // is written as "1.2.3", so the last digit of the number does not show in the text
            // form.
            d.setVersion ("1.5.0");
            d.setNumParameters (3);
            return d;
        }();

        return descriptor;
    }

    /** The shape programs are read into: named parameters and two metadata entries. */
    Program makeTemplate()
    {
        // The count of 3 has to agree with the three inserts below and with setNumParameters in
        // testApplication.
        Program program ("Default", 3, "Test Amp");
        // The three defaults differ, so a value that lands on the wrong index is noticed. They
        // also tell a value that was read from one the template supplied: a bank that does not
        // mention "Bass" must leave 0.25 there.
        program.insertParameter (0, "Gain", 0.5f, ParameterRange {});
        program.insertParameter (1, "Bass", 0.25f, ParameterRange {});
        program.insertParameter (2, "Volume", 0.75f, ParameterRange {});
        // One text and one bool entry, so that both kinds of value go through writing and reading.
        program.addMetadata ("Cabinet", Variant ("Cab 1"));
        program.addMetadata ("Locked", Variant (false));
        return program;
    }

    // Copies the template under a new name, so only the name and the gain differ between the
    // programs of a test bank.
    Program makeProgram (const char* name, float gain)
    {
        Program program (name, makeTemplate());
        program.setParameterValue ("Gain", gain);
        // Comes after the gain is set, so that the stored values include it and not the template's
        // 0.5.
        program.storeValues();
        return program;
    }

    /** A bank of programs "A", "B", "C"... with gains 0.1, 0.2... */
    ProgramBank makeBank (const char* name, int32 numPrograms)
    {
        ProgramBank bank (name, makeTemplate(), testApplication());
        // A new bank already holds one copy of the template. It is taken out so that the list
        // starts with "A" at index 0.
        bank.removeProgram (0);

        // The names must differ, since storeProgram replaces a program of equal name instead of
        // appending. For i = 2 the name is "C" and the gain 0.1f * 3. One letter per program is
        // enough for the small banks used here.
        for (int32 i = 0; i < numPrograms; ++i)
            bank.storeProgram (makeProgram (std::string (1, char ('A' + i)).c_str(), 0.1f * float (i + 1)), false);

        // Sets a known starting point, so that callers need not care what the removal and the
        // stores above did to the index.
        bank.setCurrentProgramIndex (0);
        return bank;
    }

    // Gives the whole serialised state as one text. toVariant fills a variant that the caller has
    // already made an Object. Comparing two such texts shows a difference in any written member,
    // including the order of members.
    std::string write (const ProgramBank& bank)
    {
        Variant object (Variant::Type::Object);
        bank.toVariant (object);
        return text (JSON::toString (object));
    }

    // Uses EXPECT because the ASSERT macros work only in functions that return void. After a parse
    // error the test is marked as failed but goes on with whatever the variant holds.
    Variant parse (const std::string& json)
    {
        Variant value;
        const Result result = JSON::parse (String (json.c_str()), value);
        EXPECT_TRUE (result.ok) << text (result.message) << " in " << json;
        return value;
    }

    // Keeps list order and exact spelling, so one comparison checks position, count and letter
    // case together.
    std::vector<std::string> programNames (const ProgramBank& bank)
    {
        std::vector<std::string> names;

        for (int32 i = 0; i < bank.getNumPrograms(); ++i)
            names.push_back (text (bank.getProgram (i).getName()));

        return names;
    }

    // A program is stamped when it carries the name and version of the bank that holds it. The
    // comparison uses the bank's present values, so it can be repeated after a rename or a version
    // change. An empty bank passes without a single check, which is why callers test the number of
    // programs separately where it matters.
    void expectAllStamped (const ProgramBank& bank)
    {
        for (int32 i = 0; i < bank.getNumPrograms(); ++i)
        {
            EXPECT_EQ (text (bank.getProgram (i).getBank()), text (bank.getName())) << i;
            EXPECT_EQ (bank.getProgram (i).getVersion(), bank.getVersion()) << i;
        }
    }

    // For refusals with a fixed wording: code 0 and the exact message. Failures whose text comes
    // from the system are checked by hand in their tests, as their wording cannot be fixed here.
    void expectFailure (const Result& result, const std::string& message)
    {
        EXPECT_FALSE (result.ok);
        EXPECT_EQ (result.code, 0);
        EXPECT_EQ (text (result.message), message);
    }

    /** The bank form of makeBank ("Rhythm", 2) with one metadata entry and program B current,
        byte for byte: member order, spacing, number texts, the programs' metadata in their map's
        iteration order ("Cabinet" and "Locked" lie in different buckets, so that order does not
        depend on how often a program was copied). Changing it changes the ".bank" file format. */
    const std::string bankFixture =
        R"({ "Name" : "Rhythm", )"
        R"("Application" : { "Name" : "Test Amp", "Vendor" : "Test Vendor", "Version" : "1.5.0" }, )"
        R"("Attributes" : { "Read Only" : false, "Version" : 1500 }, )"
        R"("Metadata" : { "Author" : "Someone" }, )"
        R"("Programs" : [ )"
        R"({ "Model" : "Test Amp", "Name" : "A", )"
        R"("Attributes" : { "Read Only" : false, "Copyable" : true, "Bank" : "Rhythm", "Version" : 1500 }, )"
        R"("Parameters" : [ { "Gain" : 0.100000 }, { "Bass" : 0.250000 }, { "Volume" : 0.750000 } ], )"
        R"("Metadata" : { "Cabinet" : "Cab 1", "Locked" : false } }, )"
        R"({ "Model" : "Test Amp", "Name" : "B", )"
        R"("Attributes" : { "Read Only" : false, "Copyable" : true, "Bank" : "Rhythm", "Version" : 1500 }, )"
        R"("Parameters" : [ { "Gain" : 0.200000 }, { "Bass" : 0.250000 }, { "Volume" : 0.750000 } ], )"
        R"("Metadata" : { "Cabinet" : "Cab 1", "Locked" : false } } ], )"
        R"("Default Program" : 1 })";

    // Must stay in step with bankFixture. The author entry yields its "Metadata" member, and index
    // 1 its "Default Program" : 1.
    ProgramBank makeFixtureBank()
    {
        ProgramBank bank = makeBank ("Rhythm", 2);
        bank.setMetadata ("Author", Variant ("Someone"));
        bank.setCurrentProgramIndex (1);
        return bank;
    }

    /** A fresh, empty folder under the test root. */
    File makeFolder (const std::string& name)
    {
        const fs::path path = fs::path (VantorTest::SpecialFolderRoot::path()) / "banks-tests" / name;
        // Removes what an earlier run left behind. The round trip test counts the entries of its
        // folder, so an old file would make it fail.
        fs::remove_all (path);
        fs::create_directories (path);
        return File (String (path.string().c_str()));
    }

    // Opened as binary so that line ends are not translated and byte comparisons hold on each
    // platform. A file that cannot be opened gives an empty string, not an error.
    std::string readBytes (const File& file)
    {
        std::ifstream in (file.getFullPathName().toByteString(), std::ios::binary);
        return std::string (std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>());
    }

    // Replaces the former content. The stream is closed when the function returns, so the bytes
    // can be read back at once.
    void writeBytes (const File& file, const std::string& bytes)
    {
        std::ofstream out (file.getFullPathName().toByteString(), std::ios::binary | std::ios::trunc);
        out << bytes;
    }
}

//======================================================================================================
TEST (ProgramBank, ConstructionStampsOneCopyOfTheTemplate)
{
    // Without a template program the bank builds one from the descriptor: the name "Default", the
    // descriptor's name as model and its three parameters. The second bank below takes the
    // caller's program as template instead.
    const ProgramBank plain ("Plain", testApplication());
    EXPECT_EQ (text (plain.getName()), "Plain");
    EXPECT_EQ (plain.getVersion(), 1500);
    EXPECT_EQ (plain.getCurrentProgramIndex(), 0);
    EXPECT_FALSE (plain.isReadOnly());
    EXPECT_TRUE (plain.getMetadata().isEmpty());
    // Compares addresses, not contents: the bank keeps a reference, so the descriptor has to
    // outlive it.
    EXPECT_EQ (&plain.getApplicationDescriptor(), &testApplication());
    EXPECT_EQ (text (plain.getTemplateProgram().getName()), "Default");
    EXPECT_EQ (text (plain.getTemplateProgram().getModel()), "Test Amp");
    EXPECT_EQ (plain.getTemplateProgram().getNumParameters(), 3);
    // The template itself stays unstamped. Only the copy in the program list carries the bank's
    // name and version.
    EXPECT_TRUE (plain.getTemplateProgram().getBank().isNull());
    ASSERT_EQ (plain.getNumPrograms(), 1);
    EXPECT_EQ (text (plain.getCurrentProgram().getName()), "Default");
    expectAllStamped (plain);

    const ProgramBank shaped ("Shaped", makeTemplate(), testApplication());
    ASSERT_EQ (shaped.getNumPrograms(), 1);
    EXPECT_EQ (text (shaped.getProgram (0).getParameterRecord (1).name), "Bass");
    EXPECT_EQ (text (shaped.getTemplateProgram().getMetadataValue ("Cabinet").getString()), "Cab 1");
    expectAllStamped (shaped);
}

// Covers copy construction and assignment over a bank that already has a name and a program of its
// own. The source is read-only and has program 1 current, so a copy that fell back to the defaults
// would be caught.
TEST (ProgramBank, CopiesAndAssignmentsAreDeepAndStamped)
{
    ProgramBank source = makeFixtureBank();
    source.setReadOnly (true);

    ProgramBank copy (source);
    ProgramBank assigned ("Other", testApplication());
    assigned = source;

    for (ProgramBank* bank : { &copy, &assigned })
    {
        EXPECT_EQ (write (*bank), write (source));
        EXPECT_TRUE (bank->isReadOnly());
        EXPECT_EQ (bank->getCurrentProgramIndex(), 1);
        expectAllStamped (*bank);

        // Independent of the source.
        bank->getProgram (0).setParameterValue ("Gain", 0.9f);
        // The copy's gain was just set to 0.9. If the two banks shared their programs, the source
        // would no longer show 0.1 here.
        EXPECT_FLOAT_EQ (source.getProgram (0).getParameterValue (0), 0.1f);
    }

    // Assigning a bank to itself must not drop its programs before they are copied. Both programs
    // and the name have to be there afterwards.
    assigned = assigned;
    EXPECT_EQ (assigned.getNumPrograms(), 2);
    EXPECT_EQ (text (assigned.getName()), "Rhythm");

    // The banks compared here are built alike except for the name, so the result comes from the
    // name: letter case is ignored, one extra letter is not.
    EXPECT_TRUE (ProgramBank ("my bank", testApplication()) == ProgramBank ("My Bank", testApplication()));
    EXPECT_FALSE (ProgramBank ("my bank", testApplication()) == ProgramBank ("My Banks", testApplication()));
}

// Programs carry a copy of the bank's name and version, so each change of either has to be passed
// on to the whole list.
TEST (ProgramBank, RenamingAndVersioningRestampUnlessReadOnly)
{
    ProgramBank bank = makeBank ("Old", 3);

    bank.setName ("New");
    bank.setVersion (1600);
    EXPECT_EQ (text (bank.getName()), "New");
    EXPECT_EQ (bank.getVersion(), 1600);
    expectAllStamped (bank);

    // From here on both setters do nothing and report nothing. The bank has to keep "New" and
    // 1600, and the stamps must not move ahead of the bank either.
    bank.setReadOnly (true);
    bank.setName ("Renamed");
    bank.setVersion (1700);
    EXPECT_EQ (text (bank.getName()), "New");
    EXPECT_EQ (bank.getVersion(), 1600);
    expectAllStamped (bank);
}

TEST (ProgramBank, FindsProgramsIgnoringCase)
{
    const ProgramBank bank = makeBank ("Bank", 3);

    EXPECT_EQ (bank.indexOfProgram ("b"), 1);
    EXPECT_EQ (bank.indexOfProgram ("C"), 2);
    EXPECT_EQ (bank.indexOfProgram ("D"), -1);
    // A null string and an empty one are both accepted as arguments and find nothing. Callers need
    // no check of their own before they search.
    EXPECT_EQ (bank.indexOfProgram (String()), -1);
    EXPECT_EQ (bank.indexOfProgram (""), -1);
    EXPECT_TRUE (bank.containsProgram ("a"));
    EXPECT_FALSE (bank.containsProgram (String()));
}

// The name decides between replacing and appending, and letter case does not count. The second
// argument says whether the stored program also becomes the current one.
TEST (ProgramBank, StoringReplacesAProgramOfEqualNameInPlaceOrAppends)
{
    ProgramBank bank ("Bank", makeTemplate(), testApplication());
    // Takes out the initial template copy, so that "Clean" gets index 0.
    bank.removeProgram (0);
    bank.storeProgram (makeProgram ("Clean", 0.1f), false);
    bank.storeProgram (makeProgram ("Lead", 0.2f), false);
    bank.storeProgram (makeProgram ("Crunch", 0.3f), false);
    EXPECT_EQ (bank.getCurrentProgramIndex(), 0);

    // Matches "Lead" at index 1. The program keeps that position, takes the new spelling and the
    // new values, and the count stays at three.
    bank.storeProgram (makeProgram ("LEAD", 0.9f), false);
    EXPECT_EQ (programNames (bank), (std::vector<std::string> { "Clean", "LEAD", "Crunch" }));
    EXPECT_FLOAT_EQ (bank.getProgram (1).getParameterValue (0), 0.9f);
    EXPECT_EQ (bank.getCurrentProgramIndex(), 0);

    // Selecting also works when a program is replaced: the index becomes that of the replaced
    // slot, here 2, and not the end of the list.
    bank.storeProgram (makeProgram ("crunch", 0.4f), true);
    EXPECT_EQ (bank.getCurrentProgramIndex(), 2);

    // No program has this name, so it is appended as the fourth and selected at index 3.
    bank.storeProgram (makeProgram ("Solo", 0.5f), true);
    EXPECT_EQ (programNames (bank), (std::vector<std::string> { "Clean", "LEAD", "crunch", "Solo" }));
    EXPECT_EQ (bank.getCurrentProgramIndex(), 3);

    // A program of the bank stored over itself: the copy is taken before the old one goes.
    bank.getProgram (1).setParameterValue (0, 0.6f);
    // The argument refers to the very slot that is being replaced. Releasing the old program first
    // would leave nothing valid to copy from.
    bank.storeProgram (bank.getProgram (1), false);
    EXPECT_FLOAT_EQ (bank.getProgram (1).getParameterValue (0), 0.6f);
    EXPECT_EQ (bank.getNumPrograms(), 4);

    // Stamped whatever the program said.
    Program foreign = makeProgram ("Foreign", 0.1f);
    foreign.setBank ("Elsewhere", 100);
    // The name "Elsewhere" and the version 100 set above must give way to those of the bank that
    // takes the program.
    bank.storeProgram (foreign, false);
    expectAllStamped (bank);
}

// Each row starts from a new bank of five programs, selects one, removes one and compares the
// index that is left. The rows cover removal before, at and after the current program as well as
// indexes outside the list.
TEST (ProgramBank, RemovingProgramsMovesTheCurrentIndex)
{
    struct Case { int32 current; int32 removed; int32 expected; };

    const Case cases[] =
    {
        { 0, 0, 0 },    // the first, current: stays at 0 (the former second)
        { 3, 2, 2 },    // before the current: follows its program down
        { 3, 3, 2 },    // the current above 0: the previous one
        { 2, 4, 2 },    // after the current: stays
        { 2, 5, 2 },    // outside the list: nothing removed
        { 2, -1, 2 },
    };

    for (const Case& c : cases)
    {
        ProgramBank bank = makeBank ("Bank", 5);
        bank.setCurrentProgramIndex (c.current);
        bank.removeProgram (c.removed);

        // With five programs the valid indexes are 0 to 4. For 5 and -1 the count has to stay at
        // five.
        const bool valid = c.removed >= 0 && c.removed < 5;
        EXPECT_EQ (bank.getNumPrograms(), valid ? 4 : 5) << c.current << " " << c.removed;
        EXPECT_EQ (bank.getCurrentProgramIndex(), c.expected) << c.current << " " << c.removed;
    }

    ProgramBank bank = makeBank ("Bank", 3);
    bank.setCurrentProgramIndex (2);
    // Removes "C" at index 2, the last one, so the index steps back to 1, which is "B".
    bank.removeCurrentProgram();
    EXPECT_EQ (programNames (bank), (std::vector<std::string> { "A", "B" }));
    EXPECT_EQ (bank.getCurrentProgramIndex(), 1);

    bank.setCurrentProgramIndex (0);
    // Removes "A" at index 0. The index cannot step back, so it stays at 0 and now means "B".
    bank.removeCurrentProgram();
    EXPECT_EQ (programNames (bank), (std::vector<std::string> { "B" }));
    EXPECT_EQ (bank.getCurrentProgramIndex(), 0);

    // Removing the last program leaves the index at 0, whereas reading a bank without programs
    // gives -1. An index of 0 is therefore no proof that a current program exists, and
    // getNumPrograms has to be asked first.
    bank.removeCurrentProgram();
    EXPECT_EQ (bank.getNumPrograms(), 0);
    bank.removeCurrentProgram();    // nothing left: no effect
    EXPECT_EQ (bank.getCurrentProgramIndex(), 0);
}

//======================================================================================================
TEST (ProgramBank, WritesTheBankForm)
{
    // Compares the written text with the fixture character by character, so a change of member
    // order, spacing or number format fails here.
    EXPECT_EQ (write (makeFixtureBank()), bankFixture);

    // Without metadata there is no "Metadata" member; the application is the display name.
    AudioApplicationDescriptor displayed;
    displayed.setName ("Internal Name");
    displayed.setDisplayName ("Shown Name");
    displayed.setVendor ("V");
    displayed.setVersionNumber (1234);
    // A program with a null model and one parameter that was never given a name or value, to show
    // what is written for such defaults.
    ProgramBank bank ("B", Program ("P", 1, String()), displayed);
    bank.setReadOnly (true);

    // The null model becomes JSON null, and the untouched parameter is written as "Parameter 0"
    // with 0.5. The version 1234 appears shortened to "1.2.3" under "Application" but whole in the
    // attributes, so the attributes are the exact source when the number matters.
    EXPECT_EQ (write (bank),
               R"({ "Name" : "B", "Application" : { "Name" : "Shown Name", "Vendor" : "V", "Version" : "1.2.3" }, )"
               R"("Attributes" : { "Read Only" : true, "Version" : 1234 }, "Programs" : [ { "Model" : null, "Name" : "P", )"
               R"("Attributes" : { "Read Only" : false, "Copyable" : true, "Bank" : "B", "Version" : 1234 }, )"
               R"("Parameters" : [ { "Parameter 0" : 0.500000 } ] } ], "Default Program" : 0 })");
}

// Writes a bank, reads the text into a new bank with the same template and writes that again. The
// two texts must be equal.
TEST (ProgramBank, ReadsWhatItWritesIntoTheSameTemplate)
{
    ProgramBank source = makeFixtureBank();
    // Both changes differ from the template, 0.0 against 0.75 and true against false, so a value
    // taken from the template instead of the text is noticed.
    source.getProgram (0).setParameterValue ("Volume", 0.0f);
    source.getProgram (1).setMetadataValue ("Locked", Variant (true));

    // Starts with another name and one program. Both have to be replaced by what is read, not
    // added to.
    ProgramBank read ("Default", makeTemplate(), testApplication());
    ASSERT_TRUE (read.fromVariant (parse (write (source))).ok);

    EXPECT_EQ (text (read.getName()), "Rhythm");
    EXPECT_EQ (programNames (read), (std::vector<std::string> { "A", "B" }));
    EXPECT_EQ (read.getCurrentProgramIndex(), 1);
    EXPECT_EQ (text (read.getMetadata().getEntry ("Author")->value.getString()), "Someone");
    EXPECT_EQ (read.getProgram (0).getParameterValue (2), 0.0f);
    EXPECT_TRUE (read.getProgram (1).getMetadataValue ("Locked").getBool());
    // Although the values were set by reading, the program counts as unmodified: what was read is
    // its stored state.
    EXPECT_FALSE (read.getProgram (1).isModified());
    EXPECT_EQ (write (read), write (source));
}

// The rows follow the order in which the reader complains: the root, the bank's name, the
// application object, the application's name, the metadata and last the programs. Each row fails
// at one step, so moving a step changes a message.
TEST (ProgramBank, ReaderFailuresInOrder)
{
    const std::string application = R"("Application" : { "Name" : "Test Amp" })";

    struct Case { std::string json; const char* message; };

    // The application's name is compared exactly, so a different letter case or a trailing space
    // is a mismatch. This differs from bank and program names, where case is ignored.
    const Case cases[] =
    {
        { R"([ 1 ])", "JSON root is not an Object." },
        { R"({ })", "Program Bank Name not valid." },
        { R"({ "Name" : 3, )" + application + " }", "Program Bank Name not valid." },
        { R"({ "Name" : "X" })", "Application object not present." },
        { R"({ "Name" : "X", "Application" : "Test Amp" })", "Application object not present." },
        { R"({ "Name" : "X", "Application" : { "Vendor" : "Test Vendor" } })", "Application name not valid." },
        { R"({ "Name" : "X", "Application" : { "Name" : "test amp" } })", "Application name doesn't match." },
        { R"({ "Name" : "X", "Application" : { "Name" : "Test Amp " } })", "Application name doesn't match." },
        { R"({ "Name" : "X", )" + application + R"(, "Metadata" : [ ] })", "Metadata object not valid." },
        { R"({ "Name" : "X", )" + application + R"(, "Programs" : { } })", "Error parsing programs array." },
        { R"({ "Name" : "X", )" + application + R"(, "Programs" : 0 })", "Error parsing programs array." },
    };

    for (const Case& c : cases)
    {
        // A new bank for each row, as a failed read may leave some parts changed, which would
        // disturb the next row.
        ProgramBank bank = makeFixtureBank();
        expectFailure (bank.fromVariant (parse (c.json)), c.message);

        // Name, version, programs and current index stay: the caller discards such a bank.
        EXPECT_EQ (text (bank.getName()), "Rhythm") << c.json;
        // The fixture's programs are still there although the new list was refused.
        EXPECT_EQ (bank.getNumPrograms(), 2) << c.json;
        EXPECT_EQ (bank.getVersion(), 1500) << c.json;
        EXPECT_EQ (bank.getCurrentProgramIndex(), 1) << c.json;
    }

    // A failure past the attributes keeps what was already taken.
    ProgramBank bank = makeFixtureBank();
    // "Programs" is the last part looked at, so the read-only flag and the entry "K" are already
    // in the bank when this text fails. A failed fromVariant is therefore not undone, and a caller
    // that needs the old state has to read into a separate bank.
    expectFailure (bank.fromVariant (parse (R"({ "Name" : "X", )" + application
                                            + R"(, "Attributes" : { "Read Only" : true }, "Metadata" : { "K" : 1 }, "Programs" : "none" })")),
                   "Error parsing programs array.");
    EXPECT_TRUE (bank.isReadOnly());
    EXPECT_TRUE (bank.getMetadata().contains ("K"));
}

// Covers a bank that leaves out what a written one has: no version in the attributes, programs
// with few or no parameters, and elements that cannot be used.
TEST (ProgramBank, ReadingAFactoryStyleBank)
{
    // No "Version" in the attributes: the bank and every program it takes are version 0,
    // whatever the programs' own attributes say. Elements that are no object, have no "Name" or
    // fail to read are dropped without a word; names the template lacks are dropped.
    const std::string json =
        R"({ "Name" : "Factory", "Application" : { "Name" : "Test Amp", "Vendor" : "Other", "Version" : "0.6.0" }, )"
        R"("Attributes" : { "Read Only" : true }, "Programs" : [ )"
        R"({ "Model" : null, "Name" : "One", "Attributes" : { "Read Only" : true, "Bank" : "Elsewhere", "Version" : 1400 }, )"
        R"("Parameters" : [ { "Gain" : 0.3 }, { "Unknown" : 0.9 } ], "Metadata" : { "Cabinet" : "Cab 3", "Other" : 1 } }, )"
        R"(7, { "Parameters" : [ ] }, { "Name" : "Broken", "Parameters" : 1 }, )"
        R"({ "Name" : "Two", "Parameters" : [ ] } ], "Default Program" : 0 })";

    ProgramBank bank ("Default", makeTemplate(), testApplication());
    ASSERT_TRUE (bank.fromVariant (parse (json)).ok);

    EXPECT_EQ (text (bank.getName()), "Factory");
    // Neither the descriptor's 1500, nor "0.6.0" of the application, nor 1400 of the program is
    // used instead of the missing version.
    EXPECT_EQ (bank.getVersion(), 0);
    EXPECT_TRUE (bank.isReadOnly());
    // Three elements are gone: the number 7, the object without a name, and "Broken", whose
    // parameters are no array. The remaining programs close up and keep their order.
    EXPECT_EQ (programNames (bank), (std::vector<std::string> { "One", "Two" }));
    expectAllStamped (bank);
    EXPECT_EQ (text (bank.getProgram (0).getBank()), "Factory");

    const Program& one = bank.getProgram (0);
    EXPECT_TRUE (one.isReadOnly());
    // Parameters are matched by name. "Gain" is found at index 0 and set to 0.3, while "Unknown"
    // has no counterpart and leaves no trace.
    EXPECT_FLOAT_EQ (one.getParameterValue (0), 0.3f);
    EXPECT_FLOAT_EQ (one.getParameterValue (1), 0.25f);     // the template's
    EXPECT_EQ (text (one.getMetadataValue ("Cabinet").getString()), "Cab 3");
    EXPECT_FALSE (one.getMetadataMap().contains ("Other"));
    // "Two" has no metadata of its own and shows the template's "Cab 1", not the "Cab 3" of the
    // program before it. Each program starts from the template and not from its predecessor.
    EXPECT_EQ (text (bank.getProgram (1).getMetadataValue ("Cabinet").getString()), "Cab 1");

    // The bank's own name and version, also after a restamp.
    bank.setReadOnly (false);
    // The flag had to be cleared first, because setVersion does nothing on a read-only bank.
    // Program "One" is itself read-only and still takes the new stamp, so that flag does not
    // shield a program from its bank.
    bank.setVersion (1500);
    expectAllStamped (bank);
}

// What counts as success although parts are missing: the program list may be absent, null or
// empty, and the current index may be absent or wrong.
TEST (ProgramBank, ReadingEdgeCasesOfProgramsAndCurrentIndex)
{
    // Left without its closing brace on purpose. Each tail below either goes on with a comma and
    // closes the object or just closes it.
    const std::string head = R"({ "Name" : "E", "Application" : { "Name" : "Test Amp" }, "Attributes" : { "Version" : 1500 })";

    struct Case { std::string tail; int32 numPrograms; int32 current; };

    // A null "Programs" counts as absent, whereas an object or a number there is an error in the
    // failure test above. The current index is -1 when no program was read and 0 when the given
    // one does not fit, as with 7 or -5 for a single program.
    const Case cases[] =
    {
        { R"(, "Programs" : [ ] })", 0, -1 },
        { R"( })", 0, -1 },
        { R"(, "Programs" : null, "Default Program" : 3 })", 0, -1 },
        { R"(, "Programs" : [ { "Name" : "P", "Parameters" : [ ] } ] })", 1, 0 },
        { R"(, "Programs" : [ { "Name" : "P", "Parameters" : [ ] } ], "Default Program" : 1.0 })", 1, 0 },
        // An index that names no program read falls back to the first one, or to none.
        { R"(, "Programs" : [ { "Name" : "P", "Parameters" : [ ] } ], "Default Program" : 7 })", 1, 0 },
        { R"(, "Programs" : [ { "Name" : "P", "Parameters" : [ ] } ], "Default Program" : -5 })", 1, 0 },
        { R"(, "Programs" : [ 1, 2 ], "Default Program" : 0 })", 0, -1 },
    };

    for (const Case& c : cases)
    {
        // Holds three programs beforehand, so that the rows with no programs prove the old list is
        // emptied and not kept.
        ProgramBank bank = makeBank ("Before", 3);
        const Result result = bank.fromVariant (parse (head + c.tail));
        EXPECT_TRUE (result.ok) << c.tail;
        EXPECT_EQ (text (result.message), "OK");
        EXPECT_EQ (text (bank.getName()), "E");
        EXPECT_EQ (bank.getVersion(), 1500);
        EXPECT_EQ (bank.getNumPrograms(), c.numPrograms) << c.tail;
        EXPECT_EQ (bank.getCurrentProgramIndex(), c.current) << c.tail;
    }

    // Metadata are merged into what the bank holds; a read-only flag that is no bool is ignored.
    ProgramBank bank = makeFixtureBank();
    // Set beforehand, so that ignoring the value 1 shows as true and taking it as "not read-only"
    // would show as false. It also shows that a read-only bank can still be read into.
    bank.setReadOnly (true);
    ASSERT_TRUE (bank.fromVariant (parse (R"({ "Name" : "M", "Application" : { "Name" : "Test Amp" }, )"
                                          R"("Attributes" : { "Read Only" : 1 }, "Metadata" : { "Year" : 2020, "Author" : "Me" } })")).ok);
    EXPECT_TRUE (bank.isReadOnly());
    // "Year" is new and "Author" replaces "Someone", which makes two entries and not three.
    EXPECT_EQ (bank.getMetadata().size(), 2);
    EXPECT_EQ (text (bank.getMetadata().getEntry ("Author")->value.getString()), "Me");
    EXPECT_EQ (bank.getMetadata().getEntry ("Year")->value.getInt(), 2020);
}

// Names that the template lacks are dropped without an error, and the listener is the way to learn
// of them.
TEST (ProgramBank, TellsTheListenerOfUnknownNames)
{
    // Writes both kinds of name into one vector, so that the check also fixes their order:
    // unmatched parameters are reported before unmatched metadata.
    struct Collector : ProgramReadListener
    {
        std::vector<std::string> names;
        void unmatchedParameter (Program&, const ParametricComponent::Parameter& read) override { names.push_back (text (read.name)); }
        void unmatchedMetadata (Program&, const ParametricComponent::Metadata& read) override   { names.push_back (text (read.name)); }
    };

    Collector collector;
    ProgramBank bank ("Default", makeTemplate(), testApplication());
    // The listener goes in as an optional pointer, which the other tests leave out. The read still
    // succeeds, as an unknown name is no failure.
    ASSERT_TRUE (bank.fromVariant (parse (R"({ "Name" : "L", "Application" : { "Name" : "Test Amp" }, "Programs" : [ )"
                                          R"({ "Name" : "P", "Parameters" : [ { "Treble" : 0.1 } ], "Metadata" : { "Room" : 1 } } ] })"),
                                   &collector).ok);
    EXPECT_EQ (collector.names, (std::vector<std::string> { "Treble", "Room" }));
}

//======================================================================================================
TEST (BankFile, NamesAreDirectChildrenOfTheBanksFolder)
{
    // getBankFile turns a bank's name into a path inside the given folder, or refuses the name.
    // The first loop holds names that look unusual but are allowed.
    const File folder = makeFolder ("names");

    // Dots are fine as long as the name is not just "." or "..". "${documents}" has to stay
    // literal: expanded as a folder variable, it would lead out of the banks folder.
    for (const char* name : { "My Bank", "01 Brennick Solvane Presets", ".hidden", "..x", "a..b", "Ünïcode ☃", "${documents}" })
    {
        File file;
        const Result result = ProgramBank::getBankFile (folder, name, file);
        ASSERT_TRUE (result.ok) << name << ": " << text (result.message);
        // The name goes into the path unchanged, followed by ".bank", without escaping or
        // shortening.
        EXPECT_EQ (text (file.getFullPathName()), text (folder.getFullPathName()) + "/" + name + ".bank");
        EXPECT_EQ (file.getParentDirectory(), folder) << name;
    }

    // The name is a String and not a char pointer, so that the first row can hold a null string.
    struct Case { String name; const char* message; };

    // The order of the checks shows in the messages: "/etc/passwd" also contains separators but is
    // reported as absolute. Both kinds of slash are refused without regard to the platform.
    // Control characters include 0x7f and U+0085, which takes the two bytes c2 85 in UTF-8, so
    // looking for bytes below 0x20 is not enough. Their message leaves the name out, while the
    // other messages about a name quote it.
    const Case hostile[] =
    {
        { String(), "Bank name is empty." },
        { "", "Bank name is empty." },
        { "/etc/passwd", "Bank name \"/etc/passwd\" is an absolute path." },
        { "../escape", "Bank name \"../escape\" contains a path separator." },
        { "..\\escape", "Bank name \"..\\escape\" contains a path separator." },
        { "sub/dir", "Bank name \"sub/dir\" contains a path separator." },
        { "trailing\\", "Bank name \"trailing\\\" contains a path separator." },
        { ".", "Bank name \".\" names a folder." },
        { "..", "Bank name \"..\" names a folder." },
        { "line\nbreak", "Bank name contains a control character." },
        { "tab\tbed", "Bank name contains a control character." },
        { "escape\x1b[2J", "Bank name contains a control character." },
        { "delete\x7f", "Bank name contains a control character." },
        { "c1\xc2\x85next", "Bank name contains a control character." },
    };

    for (const Case& c : hostile)
    {
        // Starts with a path of its own, so that the check below proves a refusal clears the
        // result. A caller that ignores the failure does not go on with an old path.
        File file ("/previous");
        expectFailure (ProgramBank::getBankFile (folder, c.name, file), c.message);
        EXPECT_TRUE (file.getFullPathName().isNull()) << c.message;
    }

    // No folder (an unavailable special folder): a clear failure, never a path on "<null>".
    File file;
    expectFailure (ProgramBank::getBankFile (File(), "My Bank", file), File::noPathMessage);
    expectFailure (ProgramBank::getBankFile (File ("${no_such_folder}/Banks"), "My Bank", file), File::noPathMessage);
}

// Goes from disk to bank and back twice. The second pass starts from a file that the code wrote
// itself, so a slow drift of numbers or order would show as well.
TEST (BankFile, RoundTripsByteForByte)
{
    const File folder = makeFolder ("round-trip");
    const File file = folder.getChildFile ("Rhythm.bank");
    writeBytes (file, bankFixture);

    ProgramBank read ("Default", makeTemplate(), testApplication());
    ASSERT_TRUE (read.readFromFile (file).ok);
    EXPECT_EQ (read.getNumPrograms(), 2);

    // Write over the fixture, read again, write again: the bytes never change.
    ASSERT_TRUE (read.writeToFolder (folder).ok);
    // writeToFolder derives the file name from the bank's name. That name was read as "Rhythm", so
    // the write goes to the very file the bank came from.
    EXPECT_EQ (readBytes (file), bankFixture);

    ProgramBank again ("Default", makeTemplate(), testApplication());
    ASSERT_TRUE (again.readFromFile (file).ok);
    ASSERT_TRUE (again.writeToFolder (folder).ok);
    EXPECT_EQ (readBytes (file), bankFixture);

    // Exactly one file: no temporary left behind.
    EXPECT_EQ (std::distance (fs::directory_iterator (file.getParentDirectory().getFullPathName().toByteString()),
                              fs::directory_iterator()), 1);
}

// The line break is in the program's name. A bank's name could not hold one, as getBankFile
// refuses control characters.
TEST (BankFile, NamesWithLineBreaksSurviveSaving)
{
    const File folder = makeFolder ("line-breaks");

    ProgramBank bank ("Breaks", makeTemplate(), testApplication());
    bank.storeProgram (makeProgram ("Two\nLines", 0.5f), false);

    // The second pass saves a bank that has itself been read, so an escape that is doubled or lost
    // on the way shows at the latest then.
    for (int pass = 0; pass < 2; ++pass)
    {
        ASSERT_TRUE (bank.writeToFolder (folder).ok);

        ProgramBank read ("Default", makeTemplate(), testApplication());
        ASSERT_TRUE (read.readFromFile (folder.getChildFile ("Breaks.bank")).ok);
        // indexOfProgram gives -1 when the name came back changed. The test stops there, as a
        // further pass would tell nothing new.
        ASSERT_GE (read.indexOfProgram ("Two\nLines"), 0) << "pass " << pass;
        bank = read;
    }
}

// Each row writes one unsuitable file, tries to read it into the fixture bank and then compares
// the bank's whole text with that of a new fixture bank.
TEST (BankFile, ForeignAndUnreadableFilesAreRefusedWithoutTouchingTheBank)
{
    const File folder = makeFolder ("foreign");

    struct Case { const char* fileName; std::string content; std::string message; };

    // An empty file and plain text fail with different messages: the first only lacks an object,
    // the second does not parse. Cutting the fixture after 200 characters ends inside the text
    // "Someone", before the programs begin. The empty message in that row means that the failure
    // is checked but not its wording.
    const Case cases[] =
    {
        { "Other.bank", R"({ "Name" : "Other", "Application" : { "Name" : "Other Amp" }, "Programs" : [ ] })", "Application name doesn't match." },
        { "Array.bank", R"([ { "Name" : "X" } ])", "JSON root is not an Object." },
        { "Empty.bank", "", "JSON root is not an Object." },
        { "Text.bank", "Hello", "Not a valid JSON root." },
        { "Cut.bank", bankFixture.substr (0, 200), "" },
    };

    for (const Case& c : cases)
    {
        const File file = folder.getChildFile (c.fileName);
        writeBytes (file, c.content);

        ProgramBank bank = makeFixtureBank();
        const Result result = bank.readFromFile (file);
        EXPECT_FALSE (result.ok) << c.fileName;

        if (! c.message.empty())
        {
            EXPECT_EQ (text (result.message), c.message);
        }

        EXPECT_EQ (write (bank), write (makeFixtureBank())) << c.fileName;
    }

    // Missing files and folders: the system's message.
    for (const File& unreadable : { folder.getChildFile ("Missing.bank"), folder })
    {
        ProgramBank bank = makeFixtureBank();
        const Result result = bank.readFromFile (unreadable);
        EXPECT_FALSE (result.ok);
        EXPECT_FALSE (result.message.isEmpty());
        EXPECT_EQ (write (bank), bankFixture);
    }
}

// The file begins with a valid bank, so reading only its start could look like a success. The size
// alone has to lead to the refusal.
TEST (BankFile, ATooLargeFileIsRefusedNotTruncated)
{
    const File folder = makeFolder ("large");
    const File file = folder.getChildFile ("Huge.bank");
    writeBytes (file, bankFixture);

    // Sparse: no disk space is taken for the hole.
    std::error_code error;
    // 1 << 31 is 2147483648 bytes, one more than the largest int32. The cast comes before the
    // shift, since 1 << 31 in a 32-bit int would not give this positive value. The error_code
    // overload reports a failure instead of throwing.
    fs::resize_file (file.getFullPathName().toByteString(), uintmax_t (1) << 31, error);

    // File systems without room for such a file skip the test instead of failing it. GTEST_SKIP
    // leaves the test at once.
    if (error)
        GTEST_SKIP() << "cannot make a sparse file here: " << error.message();

    ProgramBank bank = makeFixtureBank();
    const Result result = bank.readFromFile (file);
    EXPECT_FALSE (result.ok);
    EXPECT_NE (text (result.message).find ("Too large"), std::string::npos) << text (result.message);
    EXPECT_EQ (write (bank), bankFixture);

    // Does not leave the 2 GiB file under the test root. The checks above use EXPECT, so this line
    // is reached even when one of them fails.
    fs::remove (file.getFullPathName().toByteString());
}

// Goes through the ways a save can fail, a missing folder, a refused name and a blocked target,
// and ends with a successful save over a longer file.
TEST (BankFile, AFailedWriteIsReportedAndLeavesTheOldFileWhole)
{
    const File folder = makeFolder ("failing");
    ProgramBank bank = makeFixtureBank();

    // The folder must exist.
    const Result noFolder = bank.writeToFolder (folder.getChildFile ("missing"));
    EXPECT_FALSE (noFolder.ok);

    // A hostile name is refused before anything is written.
    bank.setName ("../Rhythm");
    // Used as a path, this name would lead one folder up. The next check therefore looks in the
    // parent folder, where the file would have turned up.
    expectFailure (bank.writeToFolder (folder), "Bank name \"../Rhythm\" contains a path separator.");
    EXPECT_FALSE (folder.getParentDirectory().getChildFile ("Rhythm.bank").exists());
    // Back to a valid name, so that the next failure comes from the blocked target and not from
    // the name.
    bank.setName ("Rhythm");

    // The target cannot be replaced (a folder is in the way): the failure comes back and what
    // was there is untouched.
    const File blocked = folder.getChildFile ("Rhythm.bank");
    // Puts a folder where the bank's file should go. The file inside lets the test tell an
    // untouched folder from one that was removed and made again.
    ASSERT_TRUE (blocked.createDirectory().ok);
    writeBytes (blocked.getChildFile ("inside"), "kept");

    EXPECT_FALSE (bank.writeToFolder (folder).ok);
    EXPECT_TRUE (blocked.isDirectory());
    EXPECT_EQ (readBytes (blocked.getChildFile ("inside")), "kept");

    // An existing file is replaced whole.
    const File existing = folder.getChildFile ("Longer.bank");
    // 5000 bytes are more than the bank's text needs. Writing over the start alone would leave a
    // tail of x characters, which the size check at the end finds.
    writeBytes (existing, std::string (5000, 'x'));
    bank.setName ("Longer");
    ASSERT_TRUE (bank.writeToFolder (folder).ok);

    ProgramBank read ("Default", makeTemplate(), testApplication());
    ASSERT_TRUE (read.readFromFile (existing).ok);
    EXPECT_EQ (write (read), write (bank));
    EXPECT_EQ (readBytes (existing).size(), write (bank).size());
}

// Uses the descriptor of the plugin itself instead of the small test application, so the expected
// application name and parameter count come from PluginProperties and have to be adapted here when
// those change.
TEST (BankFile, AFactoryStyleFileReadsIntoThePluginsTemplate)
{
    const PluginProperties& properties = PluginProperties::getInstance();
    const File folder = makeFolder ("factory");
    const File file = folder.getChildFile ("01 Factory.bank");

    // Names one parameter and leaves out the version. The parameter is found by its default name,
    // which counts from 0, so "Parameter 2" is index 2.
    writeBytes (file, R"({ "Name" : "01 Factory", "Application" : { "Name" : "QVL Zanthera - Brennick Solvane", "Vendor" : "Quorvel", "Version" : "0.6.0" }, )"
                      R"("Attributes" : { "Read Only" : true }, "Programs" : [ { "Model" : null, "Name" : "01 Amp 1", )"
                      R"("Attributes" : { "Read Only" : true, "Bank" : "01 Factory" }, "Parameters" : [ { "Parameter 2" : 0.166667 } ], )"
                      R"("Metadata" : { } } ], "Default Program" : 0 })");

    ProgramBank bank ("Default", properties);
    ASSERT_TRUE (bank.readFromFile (file).ok);
    EXPECT_EQ (bank.getVersion(), 0);
    EXPECT_TRUE (bank.isReadOnly());
    ASSERT_EQ (bank.getNumPrograms(), 1);
    // The count comes from the plugin's template, not from the file, which holds a single value.
    EXPECT_EQ (bank.getProgram (0).getNumParameters(), 131);
    EXPECT_FLOAT_EQ (bank.getProgram (0).getParameterValue (2), 0.166667f);
    EXPECT_EQ (bank.getProgram (0).getVersion(), 0);

    // The application name must match exactly.
    writeBytes (file, R"({ "Name" : "X", "Application" : { "Name" : "QVL ZANTHERA - Brennick Solvane" } })");
    // Differs from the name accepted above in letter case alone.
    expectFailure (bank.readFromFile (file), "Application name doesn't match.");
}

//======================================================================================================
TEST (ProgramBankAggregator, AddingKeepsTheHeldBankOfEqualName)
{
    // addBank returns true when the bank was taken and false when one of equal name is already
    // held. The second argument asks to make that bank current. An empty set has the current index
    // -1.
    ProgramBankAggregator banks (testApplication());
    EXPECT_EQ (banks.getNumBanks(), 0);
    EXPECT_EQ (banks.getCurrentBankIndex(), -1);

    // The first bank becomes current even without select.
    EXPECT_TRUE (banks.addBank (makeBank ("My Bank", 2), false));
    EXPECT_EQ (banks.getCurrentBankIndex(), 0);
    // Later banks leave the current index alone unless they are added with select.
    EXPECT_TRUE (banks.addBank (makeBank ("Second", 1), false));
    EXPECT_EQ (banks.getCurrentBankIndex(), 0);

    // Equal ignoring case: the held bank stays as it was, select makes it current.
    EXPECT_FALSE (banks.addBank (makeBank ("my bank", 5), false));
    EXPECT_EQ (banks.getCurrentBankIndex(), 0);
    // Moves away from 0 first, so that the next call shows select at work even though its bank is
    // not taken.
    banks.setCurrentBankIndex (1);
    EXPECT_FALSE (banks.addBank (makeBank ("MY BANK", 5), true));
    EXPECT_EQ (banks.getNumBanks(), 2);
    EXPECT_EQ (banks.getCurrentBankIndex(), 0);
    EXPECT_EQ (text (banks.getCurrentBank().getName()), "My Bank");
    // Two programs and not five: the held bank was selected, and the new one of equal name neither
    // replaced it nor was merged into it.
    EXPECT_EQ (banks.getCurrentBank().getNumPrograms(), 2);

    EXPECT_TRUE (banks.addBank (makeBank ("Third", 1), true));
    EXPECT_EQ (banks.getCurrentBankIndex(), 2);

    EXPECT_EQ (banks.indexOfBank ("SECOND"), 1);
    EXPECT_EQ (banks.indexOfBank ("Fourth"), -1);
    // As with programs, an empty or null name finds nothing.
    EXPECT_EQ (banks.indexOfBank (""), -1);
    EXPECT_EQ (banks.indexOfBank (String()), -1);
    EXPECT_TRUE (banks.containsBank ("third"));
    EXPECT_FALSE (banks.containsBank (""));

    // The aggregator holds its own copy.
    ProgramBank outside = makeBank ("Fifth", 1);
    banks.addBank (outside, false);
    // Renames the caller's bank after adding it. If the aggregator kept a reference, "Fifth" could
    // no longer be found.
    outside.setName ("Changed");
    EXPECT_TRUE (banks.containsBank ("Fifth"));
}

// The current index follows its bank when an earlier one goes. The rule differs from that for
// programs inside a bank when the current entry itself is removed.
TEST (ProgramBankAggregator, RemovingAndClearing)
{
    struct Case { int32 current; int32 removed; int32 expected; };

    // In the first row "C" is current at index 2, and once "A" is gone it sits at 1. In the second
    // row "C" itself goes and index 2 then means "D", whereas a bank would step back to the
    // program before.
    const Case cases[] =
    {
        { 2, 0, 1 },    // before the current: follows its bank
        { 2, 2, 2 },    // the current itself: the index stays (callers select a neighbour first)
        { 1, 3, 1 },    // after: stays
        { 1, 4, 1 },    // outside: nothing removed
    };

    for (const Case& c : cases)
    {
        ProgramBankAggregator banks (testApplication());

        for (const char* name : { "A", "B", "C", "D" })
            banks.addBank (makeBank (name, 1), false);

        banks.setCurrentBankIndex (c.current);
        banks.removeBank (c.removed);
        // No row has a negative index, so comparing with the upper end is enough to tell whether a
        // bank was removed.
        EXPECT_EQ (banks.getNumBanks(), c.removed < 4 ? 3 : 4);
        EXPECT_EQ (banks.getCurrentBankIndex(), c.expected) << c.current << " " << c.removed;
    }

    ProgramBankAggregator banks (testApplication());
    banks.addBank (makeBank ("A", 1), false);
    banks.addBank (makeBank ("B", 1), true);
    banks.clear();
    EXPECT_EQ (banks.getNumBanks(), 0);
    // clear empties the list but leaves the index at 1, which then names no bank. Code that runs
    // after clear must not fetch the current bank before one has been added and selected.
    EXPECT_EQ (banks.getCurrentBankIndex(), 1);

    // A removed name can be added again.
    banks.addBank (makeBank ("A", 2), true);
    // Takes the bank out by index. Its name must no longer count as held, even in another letter
    // case, so the next bank is taken, with its three programs.
    banks.removeBank (0);
    EXPECT_TRUE (banks.addBank (makeBank ("a", 3), true));
    EXPECT_EQ (banks.getBank (0).getNumPrograms(), 3);
}

// Adds enough banks to force the storage to grow and removes two, then checks name, size and
// stamps of every remaining bank. A bank damaged by the byte-wise move would show in one of them.
TEST (ProgramBankAggregator, ManyBanksSurviveStorageGrowthAndShifts)
{
    // Banks are moved by their bytes when the set grows and when one is removed from the middle.
    ProgramBankAggregator banks (testApplication());

    // The number of programs runs through 1, 2 and 3, so neighbouring banks differ in size as well
    // as in name.
    for (int32 i = 0; i < 40; ++i)
        banks.addBank (makeBank (("Bank " + std::to_string (i)).c_str(), 1 + i % 3), false);

    // The higher index goes first, so that 5 and 0 still mean "Bank 5" and "Bank 0". In the other
    // order index 5 would hold "Bank 6".
    banks.removeBank (5);
    banks.removeBank (0);
    ASSERT_EQ (banks.getNumBanks(), 38);

    for (int32 i = 0; i < banks.getNumBanks(); ++i)
    {
        const ProgramBank& bank = banks.getBank (i);
        // Gives the number a bank was created with. Without 0 and 5, the indexes 0 to 3 hold the
        // banks 1 to 4, index 4 holds bank 6 and index 37 holds bank 39.
        const int32 original = i < 4 ? i + 1 : i + 2;
        EXPECT_EQ (text (bank.getName()), "Bank " + std::to_string (original));
        EXPECT_EQ (bank.getNumPrograms(), 1 + original % 3);
        expectAllStamped (bank);
    }
}

// Writes two banks with the second one current, reads the form back, and then reuses the same
// aggregator for texts with unusable parts.
TEST (ProgramBankAggregator, ItsJsonFormRoundTrips)
{
    ProgramBankAggregator banks (testApplication());
    banks.addBank (ProgramBank ("One", testApplication()), false);
    banks.addBank (ProgramBank ("Two", testApplication()), true);

    const Variant form = banks.toVariant();
    const std::string json = text (JSON::toString (form));
    // Searching backwards from position 0 can only match at the very start, so this tests a
    // prefix. The end of the text is checked on its own below, which leaves the banks in between
    // to the round trip.
    EXPECT_EQ (json.rfind (R"({ "Program Banks" : [ { "Name" : "One", )", 0), 0u) << json;
    EXPECT_NE (json.find (R"(], "Default Program Bank" : 1 })"), std::string::npos) << json;

    ProgramBankAggregator read (testApplication());
    ASSERT_TRUE (read.fromVariant (form).ok);
    EXPECT_EQ (text (JSON::toString (read.toVariant())), json);

    // Duplicates (ignoring case), foreign banks and elements without a name are skipped; a
    // missing current index reads as 0.
    ASSERT_TRUE (read.fromVariant (parse (
        R"({ "Program Banks" : [ { "Name" : "A", "Application" : { "Name" : "Test Amp" } }, )"
        R"({ "Name" : "a", "Application" : { "Name" : "Test Amp" } }, )"
        R"({ "Name" : "B", "Application" : { "Name" : "Other" } }, 5, { "Application" : { } }, )"
        R"({ "Name" : "C", "Application" : { "Name" : "Test Amp" } } ] })")).ok);
    // The earlier "One" and "Two" are gone as well: reading replaces the held banks. Of two equal
    // names the first wins, so "A" stays and "a" is skipped. The bank of another application does
    // not make the whole read fail.
    ASSERT_EQ (read.getNumBanks(), 2);
    EXPECT_EQ (text (read.getBank (0).getName()), "A");
    EXPECT_EQ (text (read.getBank (1).getName()), "C");
    EXPECT_EQ (read.getCurrentBankIndex(), 0);

    // A current index that names no bank read falls back to the first bank, or to none.
    const std::string oneBank = R"({ "Program Banks" : [ { "Name" : "A", "Application" : { "Name" : "Test Amp" } } ], )";
    ASSERT_TRUE (read.fromVariant (parse (oneBank + R"("Default Program Bank" : 4 })")).ok);
    EXPECT_EQ (read.getCurrentBankIndex(), 0);
    ASSERT_TRUE (read.fromVariant (parse (R"({ "Program Banks" : [ 5 ], "Default Program Bank" : 0 })")).ok);
    // No bank could be read, so even the index 0 given in the text does not count.
    EXPECT_EQ (read.getCurrentBankIndex(), -1);
    ASSERT_TRUE (read.fromVariant (parse (oneBank + R"("Default Program Bank" : -1 })")).ok);
    EXPECT_EQ (read.getCurrentBankIndex(), 0);

    // Sets up a known state of two banks, against which the failures below are measured.
    ASSERT_TRUE (read.fromVariant (parse (R"({ "Program Banks" : [ { "Name" : "A", "Application" : { "Name" : "Test Amp" } }, )"
                                          R"({ "Name" : "C", "Application" : { "Name" : "Test Amp" } } ] })")).ok);

    // Failures change nothing.
    expectFailure (read.fromVariant (parse ("[ ]")), "JSON root is not an Object.");
    expectFailure (read.fromVariant (parse (R"({ "Program Banks" : { } })")), "Program Banks not found.");
    // Unlike a single bank, which keeps parts of a failed read, the aggregator still has its two
    // banks after both failures.
    EXPECT_EQ (read.getNumBanks(), 2);
}
