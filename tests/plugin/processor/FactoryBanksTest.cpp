/*
 * Compares the embedded factory banks with a table of expected presets, first as raw bytes, then
 * as JSON members in their order, and last as programs read on top of the template program. The
 * stored values keep old encodings, so small helpers turn them into amplifier and cabinet numbers
 * that can be held against the table. The second half runs the bank generator as a separate
 * process: on the real table it must reproduce the embedded bytes, and faulty tables must end with
 * exit code 1.
 */
#include "plugin/processor/FactoryBanks.h"
#include "plugin/processor/HostParameterTable.h"

#include "framework/core/File.h"
#include "framework/core/JSON.h"
#include "framework/core/Variant.h"
#include "framework/model/PluginProperties.h"
#include "framework/model/Program.h"
#include "framework/model/ProgramBank.h"

#include "tests/framework/core/SpecialFolderRoot.h"
#include "tests/plugin/processor/FactoryProgramExpectations.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include <sys/wait.h>

using namespace Vantor;
using namespace Vantor::Testing;

namespace
{
    namespace fs = std::filesystem;

    std::string text (const String& s) { return s.toByteString(); }

    // The names keep the order they have in the object, so comparing the vectors checks order,
    // missing members and extra ones at once.
    std::vector<std::string> memberNames (const Variant& object)
    {
        std::vector<std::string> names;

        for (const NamedVariant& member : object.getObjectReference())
            names.push_back (text (member.name));

        return names;
    }

    float value (const Program& program, const char* name)
    {
        const int32 index = program.indexOfParameter (name);
        EXPECT_GE (index, 0) << name;
        // NAN equals nothing, itself included, so a comparison with the value of an unknown name
        // fails as well. An ASSERT could not be used in a function that returns a value.
        return index >= 0 ? program.getParameterValue (index) : NAN;
    }

    /** Amplifier 1, 2 or 3 of an "Amp A Model" / "Amp B Model" value: a choice of three. */
    int amplifierOf (float v)
    {
        // The cast cuts off the fraction: 0.5 gives 1.5, so 1, and amplifier 2; 0.833333 gives
        // 2.5, so 2, and amplifier 3. Without the limit of 2, a value of 1.0 would give amplifier
        // 4.
        return std::min (2, (int) (3.0f * v)) + 1;
    }

    /** The built-in cabinet the old "Cab A Model" value and IRPathA stand for once the program
        is brought up to date: steps 0 to 2 are cabinets 1 to 3; step 3 is the impulse-response
        file, and the old installer's files "NN IR.wav" became cabinets NN + 3. */
    std::string cabinetOf (float v, const std::string& irPath)
    {
        // Each step covers a quarter: 0.2 gives 0.8 and step 0, 0.375 gives 1.5 and step 1, 0.875
        // gives 3.5 and step 3. Only 1.0 reaches 4, which is brought back to 3.
        int step = (int) (v * 4.0f);

        if (step > 3)
            step = 3;

        if (step < 3)
            return "Cab " + std::to_string (step + 1);

        const std::string prefix = "${documents}/QVL/Zanthera/Brennick Solvane/IRs/";

        // The 9 characters after the prefix are two digits and the seven of " IR.wav". The length
        // is tested first, so the compares that follow stay inside the string. Any other path
        // gives a text that matches no "Cab" name and shows the path in the failure message.
        if (irPath.size() != prefix.size() + 9 || irPath.compare (0, prefix.size(), prefix) != 0
             || irPath.compare (prefix.size() + 2, 7, " IR.wav") != 0)
            return "user file " + irPath;

        // "07 IR.wav" gives 7 + 3, so "Cab 10". The two characters must start with a digit,
        // otherwise std::stoi throws.
        return "Cab " + std::to_string (std::stoi (irPath.substr (prefix.size(), 2)) + 3);
    }

    Variant parsed (const FactoryBank& bank)
    {
        Variant root;
        const Result result = JSON::parse (bank.getText(), root);
        // A parse error is recorded but does not stop the caller, which gets the root in whatever
        // state the parser left it.
        EXPECT_TRUE (result.ok) << text (result.message);
        return root;
    }
}

//======================================================================================================
TEST (FactoryBanks, AreThreeOneLineTextsInTheWritersOwnForm)
{
    // Must stop the test on a mismatch, since the loop uses one index for both lists.
    ASSERT_EQ (getFactoryBanks().size(), std::size (expectedBanks));

    for (size_t b = 0; b < std::size (expectedBanks); ++b)
    {
        const FactoryBank& bank = getFactoryBanks()[b];
        const std::string bytes (reinterpret_cast<const char*> (bank.bytes), (size_t) bank.numBytes);
        SCOPED_TRACE (bank.fileName);

        EXPECT_STREQ (bank.fileName, expectedBanks[b].fileName);
        EXPECT_STREQ (bank.bankName, expectedBanks[b].name);
        EXPECT_EQ (bytes.find_first_of ("\r\n"), std::string::npos);
        // This also covers the last byte: numBytes must not count a terminator.
        EXPECT_EQ (bytes.find ('\0'), std::string::npos);
        EXPECT_EQ (text (bank.getText()), bytes);

        // Written by the framework's writer: writing what was read gives the same bytes back, so
        // every number has the writer's form (six decimals, zero as 0).
        EXPECT_EQ (text (JSON::toString (parsed (bank))), bytes);
    }
}

TEST (FactoryBanks, MembersComeInTheBankFilesOrderAndNothingMore)
{
    // The built-in cabinet names are not among these; a program gets them from the template.
    const std::vector<std::string> metadataNames { "IRPathA", "IRPathB", "AmpCabinetALocked", "AmpCabinetBLocked" };

    for (const FactoryBank& bank : getFactoryBanks())
    {
        SCOPED_TRACE (bank.fileName);
        const Variant root = parsed (bank);
        // Checked with ASSERT because the lines below take a reference to the object's members.
        ASSERT_TRUE (root.isObject());
        const auto& members = root.getObjectReference();

        EXPECT_EQ (memberNames (root), (std::vector<std::string> { "Name", "Application", "Attributes", "Programs", "Default Program" }));
        EXPECT_EQ (text (members.getValue ("Name").getString()), bank.bankName);

        const Variant& application = members.getValue ("Application");
        EXPECT_EQ (memberNames (application), (std::vector<std::string> { "Name", "Vendor", "Version" }));
        EXPECT_EQ (text (application.getObjectReference().getValue ("Name").getString()), "QVL Zanthera - Brennick Solvane");
        EXPECT_EQ (text (application.getObjectReference().getValue ("Vendor").getString()), "Quorvel");
        EXPECT_EQ (text (application.getObjectReference().getValue ("Version").getString()), "0.6.0");

        const Variant& attributes = members.getValue ("Attributes");
        EXPECT_EQ (memberNames (attributes), (std::vector<std::string> { "Read Only" }));
        EXPECT_EQ (attributes.getObjectReference().getValue ("Read Only"), Variant (true));
        EXPECT_EQ (members.getValue ("Default Program"), Variant (0));

        for (const Variant& program : members.getValue ("Programs").getArrayReference())
        {
            const auto& programMembers = program.getObjectReference();
            SCOPED_TRACE (text (programMembers.getValue ("Name").getString()));

            EXPECT_EQ (memberNames (program), (std::vector<std::string> { "Model", "Name", "Attributes", "Parameters", "Metadata" }));
            // A null here is not the same as a missing member: the list of names above requires
            // "Model" to be present.
            EXPECT_TRUE (programMembers.getValue ("Model").isNull());

            const Variant& programAttributes = programMembers.getValue ("Attributes");
            EXPECT_EQ (memberNames (programAttributes), (std::vector<std::string> { "Read Only", "Bank" }));
            EXPECT_EQ (programAttributes.getObjectReference().getValue ("Read Only"), Variant (true));
            EXPECT_EQ (programAttributes.getObjectReference().getValue ("Bank"), Variant (bank.bankName));

            const auto& parameters = programMembers.getValue ("Parameters").getArrayReference();
            // Stops before the loop, which indexes the array up to this count.
            ASSERT_EQ (parameters.size(), numFactoryBankParameters);

            for (int i = 0; i < numFactoryBankParameters; ++i)
            {
                // Each parameter is an object of its own with a single member, and entry i must
                // carry the name of host parameter i. The banks thus hold the first
                // numFactoryBankParameters entries of the host table, in its order.
                EXPECT_EQ (memberNames (parameters[i]), (std::vector<std::string> { hostParameters[(size_t) i].name }));
                const Variant& v = parameters[i].getObjectReference()[0].value;
                // The type is tested first, so that getDouble is asked only of a number.
                EXPECT_TRUE (v.isNumber() && v.getDouble() >= 0.0 && v.getDouble() <= 1.0) << hostParameters[(size_t) i].name;
            }

            EXPECT_EQ (memberNames (programMembers.getValue ("Metadata")), metadataNames);
        }
    }
}

TEST (FactoryBanks, ReadBackIntoTheDefaultProgramTheyHoldTheirPresets)
{
    const Program templateProgram = makeTemplateProgram();
    std::vector<ProgramBank> banks;

    for (const FactoryBank& factoryBank : getFactoryBanks())
    {
        // The bank starts out under another name and with the template program, so the names and
        // values checked below show what the text replaced and what it left.
        ProgramBank bank ("Default", templateProgram, PluginProperties::getInstance());
        const Result result = bank.fromVariant (parsed (factoryBank));
        ASSERT_TRUE (result.ok) << factoryBank.fileName << ": " << text (result.message);
        banks.push_back (bank);
    }

    for (size_t b = 0; b < banks.size(); ++b)
    {
        EXPECT_EQ (text (banks[b].getName()), expectedBanks[b].name);
        EXPECT_EQ (banks[b].getNumPrograms(), expectedBanks[b].numPrograms);
        // The bank stays at version 0: reading by itself does not bring the old values up to date,
        // which is why the checks below expect the old encodings.
        EXPECT_EQ (banks[b].getVersion(), 0);
        EXPECT_EQ (banks[b].getCurrentProgramIndex(), 0);
    }

    // One position per bank, so the table may list the banks in any mixture as long as the
    // programs of each bank come in order.
    std::vector<int32> nextProgram (banks.size(), 0);
    std::set<std::vector<float>> distinctPresets;

    for (const ExpectedProgram& expected : expectedPrograms)
    {
        // The table counts banks from 1, the vector from 0.
        ProgramBank& bank = banks[(size_t) expected.bank - 1];
        // Stops the test before a program beyond the end of the bank is asked for.
        ASSERT_LT (nextProgram[(size_t) expected.bank - 1], bank.getNumPrograms()) << expected.name;
        const Program& program = bank.getProgram (nextProgram[(size_t) expected.bank - 1]++);
        SCOPED_TRACE (expected.name);

        EXPECT_EQ (text (program.getName()), expected.name);
        EXPECT_TRUE (program.isReadOnly());
        EXPECT_EQ (program.getVersion(), 0);
        EXPECT_EQ (text (program.getBank()), text (bank.getName()));
        // Filling a program from a bank text must not mark it as changed.
        EXPECT_FALSE (program.isModified());

        // The amplifier encodings the old versions wrote.
        for (const char* model : { "Amp A Model", "Amp B Model" })
        {
            const float v = value (program, model);
            // The comparison is exact: 0.166667 is accepted, but a more precise sixth would not
            // be. By amplifierOf, 0.0, 0.166667 and 0.3 all mean amplifier 1, 0.5 means 2 and
            // 0.833333 means 3.
            EXPECT_TRUE (v == 0.166667f || v == 0.5f || v == 0.833333f || v == 0.3f || v == 0.0f) << model << " " << v;
        }

        // And the cabinet encodings.
        for (const char* model : { "Cab A Model", "Cab B Model" })
        {
            const float v = value (program, model);
            // By the quarters in cabinetOf, 0.0, 0.125 and 0.2 mean cabinet 1, 0.375 means 2,
            // 0.625 means 3 and 0.875 means the impulse-response file.
            EXPECT_TRUE (v == 0.0f || v == 0.125f || v == 0.2f || v == 0.375f || v == 0.625f || v == 0.875f) << model << " " << v;
        }

        EXPECT_EQ (amplifierOf (value (program, "Amp A Model")), expected.ampA);
        EXPECT_EQ (amplifierOf (value (program, "Amp B Model")), expected.ampB);

        const std::string irPathA = text (program.getMetadataValue ("IRPathA").getString());
        // File numbers have two digits: an ir of 7 expects "07 IR.wav" and 12 expects "12 IR.wav",
        // while 0 stands for no file and expects no path.
        const std::string expectedIR = expected.ir == 0 ? std::string()
            : "${documents}/QVL/Zanthera/Brennick Solvane/IRs/" + std::string (expected.ir < 10 ? "0" : "") + std::to_string (expected.ir) + " IR.wav";
        EXPECT_EQ (irPathA, expectedIR);
        EXPECT_EQ (program.getMetadataValue ("IRPathB"), Variant (""));

        // Model value and path are judged together: with 0.875 and the path of file 07, the table
        // has to say cabinet 10.
        EXPECT_EQ (cabinetOf (value (program, "Cab A Model"), irPathA), "Cab " + std::to_string (expected.cabA));
        EXPECT_EQ (cabinetOf (value (program, "Cab B Model"), ""), "Cab " + std::to_string (expected.cabB));

        if (expected.ir != 0)
        {
            // The middle of the last quarter, (0.75 + 1) / 2. Other values from 0.75 up would
            // select the file as well, but the banks use this one alone.
            EXPECT_EQ (value (program, "Cab A Model"), 0.875f);
        }

        EXPECT_EQ (program.getMetadataValue ("AmpCabinetALocked"), Variant (expected.lockA));
        EXPECT_EQ (program.getMetadataValue ("AmpCabinetBLocked"), Variant (expected.lockB));

        EXPECT_EQ (value (program, "Mixer Mode"), expected.mixer ? 1.0f : 0.0f);
        EXPECT_EQ (value (program, "Dist Status"), expected.dist ? 1.0f : 0.0f);
        EXPECT_EQ (value (program, "LoFi Status"), expected.loFi ? 1.0f : 0.0f);
        // The flag is reversed compared with those above: ampAOff set means a status of 0.
        EXPECT_EQ (value (program, "Amp A Status"), expected.ampAOff ? 0.0f : 1.0f);

        // What the texts leave out comes from the template: the later cabinet parameters and the
        // built-in cabinet names, which the update derives.
        for (int i = numFactoryBankParameters; i < numHostParameters; ++i)
            EXPECT_EQ (program.getParameterValue (i), hostParameters[(size_t) i].defaultValue) << hostParameters[(size_t) i].name;

        // Both names are expected to be "Cab 1" whatever cabinet the preset stands for, even for
        // one decoded as cabinet 10 above, because the update has not run yet.
        EXPECT_EQ (program.getMetadataValue ("InternalCabinetA"), Variant ("Cab 1"));
        EXPECT_EQ (program.getMetadataValue ("InternalCabinetB"), Variant ("Cab 1"));

        std::vector<float> preset;

        for (int i = 0; i < numFactoryBankParameters; ++i)
            preset.push_back (program.getParameterValue (i));

        // The set spans all the banks, so a preset may not repeat one from another bank either.
        // Only the parameter values are compared: two presets that differ in nothing but metadata
        // would count as the same.
        EXPECT_TRUE (distinctPresets.insert (preset).second) << "the same values as an earlier preset";
    }

    for (size_t b = 0; b < banks.size(); ++b)
        EXPECT_EQ (nextProgram[b], banks[b].getNumPrograms()) << expectedBanks[b].name;
}

//======================================================================================================
namespace
{
    fs::path scratchFolder (const std::string& name)
    {
        const fs::path folder = fs::path (VantorTest::SpecialFolderRoot::path()) / "generator" / name;
        // Emptied first, so that output of an earlier run cannot stand in for that of the current
        // one.
        fs::remove_all (folder);
        fs::create_directories (folder);
        return folder;
    }

    int runGenerator (const fs::path& table, const fs::path& output, const fs::path& textsFolder = {})
    {
        // The generator's path has to be a string literal, as it is joined to the quotes at
        // compile time. The single quotes let paths contain spaces, but not a single quote.
        std::string command = "'" VANTOR_FACTORY_BANK_GENERATOR "' '" + table.string() + "' '" + output.string() + "'";

        // With a third argument the generator also writes each bank text as a file of its own into
        // that folder.
        if (! textsFolder.empty())
            command += " '" + textsFolder.string() + "'";

        // The result is the raw status from std::system, not the exit code; it is 0 for a plain
        // success and otherwise needs the wait macros. Error output is dropped, so that expected
        // refusals do not fill the test log.
        return std::system ((command + " 2>/dev/null").c_str());
    }

    std::string readBytes (const fs::path& path)
    {
        std::ifstream in (path, std::ios::binary);
        return { std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>() };
    }
}

TEST (FactoryBankGenerator, TwoRunsGiveTheSameBytesAsTheEmbeddedTexts)
{
    const fs::path folder = scratchFolder ("runs");
    fs::create_directories (folder / "first");
    fs::create_directories (folder / "second");

    ASSERT_EQ (runGenerator (VANTOR_FACTORY_BANK_TABLE, folder / "first.cpp", folder / "first"), 0);
    ASSERT_EQ (runGenerator (VANTOR_FACTORY_BANK_TABLE, folder / "second.cpp", folder / "second"), 0);

    // The runs write to different names, so output that mentioned its own path, or anything else
    // that varies from run to run, would differ here.
    EXPECT_EQ (readBytes (folder / "first.cpp"), readBytes (folder / "second.cpp"));

    for (const FactoryBank& bank : getFactoryBanks())
    {
        const std::string embedded (reinterpret_cast<const char*> (bank.bytes), (size_t) bank.numBytes);
        // Ties the table to the program under test: if the table changed without the embedded
        // texts following, these comparisons would fail.
        EXPECT_EQ (readBytes (folder / "first" / bank.fileName), embedded) << bank.fileName;
        EXPECT_EQ (readBytes (folder / "second" / bank.fileName), embedded) << bank.fileName;
    }
}

TEST (FactoryBankGenerator, RefusesTablesThatWouldGiveWrongBanks)
{
    // Ends with an open bank that has no programs yet, so a case can add its own program or, for
    // the empty bank, nothing at all.
    const std::string head = "application name = QVL Zanthera - Brennick Solvane\napplication vendor = Quorvel\n"
                             "application version = 0.6.0\nbank B\n";
    // A program needs both locks, so the cases that test something else include them; otherwise
    // they would be refused for the wrong reason.
    const std::string locks = "@AmpCabinetALocked = false; @AmpCabinetBLocked = true\n";

    struct Case { const char* what; std::string table; int expectedExit; };

    // The good table comes first and shows that the shared parts are accepted, so each refusal is
    // due to the one thing its case changes. Names that differ only in case count as the same, as
    // "program P" and "program p" show, and a decimal comma does not make a number.
    const Case cases[] =
    {
        { "a good table",                 head + "program P\n" + locks + "Input Level = 0.25\n", 0 },
        { "an unknown parameter name",    head + "program P\n" + locks + "Input Levl = 0.25\n", 1 },
        { "a parameter the banks lack",   head + "program P\n" + locks + "Cab A Mic X = 0.25\n", 1 },
        { "a value above 1",              head + "program P\n" + locks + "Input Level = 1.5\n", 1 },
        { "a value that is no number",    head + "program P\n" + locks + "Input Level = 0,5\n", 1 },
        { "a parameter given twice",      head + "program P\n" + locks + "Input Level = 0.2; Input Level = 0.3\n", 1 },
        { "a missing lock",               head + "program P\n@AmpCabinetALocked = false\n", 1 },
        { "a program name twice",         head + "program P\n" + locks + "program p\n" + locks, 1 },
        { "a bank without programs",      head, 1 },
        { "a bank name with a folder",    "application name = a\napplication vendor = b\napplication version = 1\nbank ../B\nprogram P\n" + locks, 1 },
        { "no application name",          "application vendor = b\napplication version = 1\nbank B\nprogram P\n" + locks, 1 },
    };

    const fs::path folder = scratchFolder ("refusals");

    for (const Case& c : cases)
    {
        const fs::path table = folder / "table.txt";
        // Each case overwrites the table of the one before it; the stream closes at the end of the
        // statement, before the generator reads the file.
        std::ofstream (table, std::ios::binary | std::ios::trunc) << c.table;
        fs::remove (folder / "out.cpp");

        const int status = runGenerator (table, folder / "out.cpp");
        ASSERT_TRUE (WIFEXITED (status)) << c.what;
        // The code must be exactly 1 for a refusal. A generator that the shell cannot find gives
        // 127, and one that crashes gives another code too, so neither passes for a refused table.
        EXPECT_EQ (WEXITSTATUS (status), c.expectedExit) << c.what;
    }
}
