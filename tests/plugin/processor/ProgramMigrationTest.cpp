/*
 * Checks the update of programs saved by earlier versions: old cabinet steps and impulse-response
 * paths become built-in cabinet names, cabinet renderer parameters go to their defaults, and
 * values out of range are mended. The tests build a program from the template, give it old values
 * and a version, save it and pass it to migrateProgram together with the table from file names to
 * cabinets. They then compare current and stored values separately, because the difference between
 * the two is what marks a program as modified. The last test runs the factory banks through the
 * same steps and compares them with a list of expected programs.
 */
#include "plugin/processor/ProgramMigration.h"

#include "plugin/processor/FactoryBanks.h"
#include "plugin/processor/HostParameterTable.h"

#include "framework/core/JSON.h"
#include "framework/model/PluginProperties.h"
#include "framework/model/ProgramBank.h"

#include "tests/plugin/processor/FactoryProgramExpectations.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

using namespace Vantor;
using namespace Vantor::Testing;

namespace
{
    constexpr int32 cabAModel = hostParameterIndex ("Cab A Model"), cabBModel = hostParameterIndex ("Cab B Model");
    constexpr int32 cabAMicX = hostParameterIndex ("Cab A Mic X");
    constexpr int32 amp1AGain = hostParameterIndex ("Amp 1A Gain");
    const std::string installedFolder = "${documents}/QVL/Zanthera/Brennick Solvane/IRs/";

    // A value of another type becomes a marker text, so a comparison fails with a readable
    // message.
    std::string text (const Variant& v) { return v.isString() ? v.getString().toByteString() : std::string ("<not a string>"); }

    IRFileToCabinetTable makeTable()
    {
        IRFileToCabinetTable table { 16, 0.75f };
        // Filled by the plugin's own function, so the tests check the entries it really uses.
        fillIRFileToCabinetTable (table);
        return table;
    }

    /** An old program as the factory banks and earlier versions wrote it: saved, version 0. */
    Program oldProgram (float cabA, const std::string& irPathA, float cabB = 0.125f, int32 version = 0)
    {
        // Starting from the template gives the parameters and metadata not set here their normal
        // values, among them "Cab 1" as the built-in cabinet.
        Program program = makeTemplateProgram();
        program.setParameterValue (cabAModel, cabA);
        program.setParameterValue (cabBModel, cabB);
        program.setMetadataValue ("IRPathA", Variant (String (irPathA.c_str())));
        program.setBank ("Old Bank", version);
        // Comes after the values above, so that they count as saved and the program starts
        // unmodified. A test that changes something later has to store again or gets an edited
        // program.
        program.storeValues();
        return program;
    }
}

//======================================================================================================
TEST (ProgramMigration, TheFileTableNamesCabinetsFourToTwenty)
{
    const IRFileToCabinetTable table = makeTable();
    EXPECT_EQ (table.size(), 17);

    for (int n = 1; n <= 17; ++n)
    {
        char key[16];
        // Two digits with a leading zero, as the lookup needs the exact name: n = 5 gives "05
        // IR.wav", which stands for "Cab 8".
        std::snprintf (key, sizeof (key), "%02d IR.wav", n);
        const auto* entry = table.getEntry (String (key));
        ASSERT_NE (entry, nullptr) << key;
        EXPECT_EQ (entry->value.toByteString(), "Cab " + std::to_string (n + 3));
    }
}

TEST (ProgramMigration, OldCabinetStepsBecomeBuiltInCabinetsOrTheUserFile)
{
    // The first two members go into the program; the other three are what must come out.
    struct Case { float oldModel; const char* irPath; float model; const char* cabinet; const char* path; };

    // The old values fall into four steps: 0.375 * 4 = 1.5 is step 1 and gives "Cab 2", 0.625 * 4
    // = 2.5 is step 2 and gives "Cab 3". Step 3 meant a user file: a file name found in the table
    // becomes a built-in cabinet with the path cleared, and another one stays a file with model 1.
    const Case cases[] =
    {
        { 0.0f,   "",                                   0.0f, "Cab 1", "" },
        { 0.125f, "/data/IRs/mine.wav",                 0.0f, "Cab 1", "/data/IRs/mine.wav" },
        { 0.2f,   "",                                   0.0f, "Cab 1", "" },
        { 0.375f, "",                                   0.0f, "Cab 2", "" },
        { 0.625f, "",                                   0.0f, "Cab 3", "" },
        { 0.875f, "/data/IRs/mine.wav",                 1.0f, "Cab 1", "/data/IRs/mine.wav" },
        { 1.0f,   "/data/IRs/mine.wav",                 1.0f, "Cab 1", "/data/IRs/mine.wav" },   // 4 folds into step 3
        { 0.875f, "",                                   1.0f, "Cab 1", "" },                     // no file: stays the (empty) user file
        { 0.875f, "${documents}/QVL/Zanthera/Brennick Solvane/IRs/05 IR.wav", 0.0f, "Cab 8", "" },
        { 1.0f,   "/elsewhere/17 IR.wav",               0.0f, "Cab 20", "" },                    // the file name decides
        { 0.875f, "${documents}/QVL/Zanthera/Brennick Solvane/IRs/05 ir.wav", 1.0f, "Cab 1",
                  "${documents}/QVL/Zanthera/Brennick Solvane/IRs/05 ir.wav" },                  // names compare case included
        { 0.875f, "/data/IRs/05 IR.wav.bak",            1.0f, "Cab 1", "/data/IRs/05 IR.wav.bak" },
        { 0.625f, "${documents}/QVL/Zanthera/Brennick Solvane/IRs/05 IR.wav", 0.0f, "Cab 3",
                  "${documents}/QVL/Zanthera/Brennick Solvane/IRs/05 IR.wav" },                  // a built-in step keeps the path
    };

    const IRFileToCabinetTable table = makeTable();

    for (const Case& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.oldModel) + " " + c.irPath);

        // Chain A with the case, chain B with the case mirrored through IRPathB.
        Program program = oldProgram (c.oldModel, c.irPath);
        program.setParameterValue (cabBModel, c.oldModel);
        program.setMetadataValue ("IRPathB", Variant (c.irPath));
        // The two changes for chain B came after oldProgram had saved the program, so it is saved
        // again to be unmodified.
        program.storeValues();

        // Both chains are updated in one call, so a mix-up of the A and B keys would show in the
        // checks below.
        EXPECT_TRUE (migrateProgram (program, table).ok);
        EXPECT_EQ (program.getParameterValue (cabAModel), c.model);
        EXPECT_EQ (text (program.getMetadataValue ("InternalCabinetA")), c.cabinet);
        EXPECT_EQ (text (program.getMetadataValue ("IRPathA")), c.path);
        EXPECT_EQ (program.getParameterValue (cabBModel), c.model);
        EXPECT_EQ (text (program.getMetadataValue ("InternalCabinetB")), c.cabinet);
        EXPECT_EQ (text (program.getMetadataValue ("IRPathB")), c.path);
    }
}

TEST (ProgramMigration, OnlyVersionsUpTo1099AreUpdatedAndOnlyOnce)
{
    const IRFileToCabinetTable table = makeTable();

    // 1099 is the last version that is updated. Chain A holds step 1 and chain B step 2, so the
    // two must end on different cabinets.
    Program old = oldProgram (0.375f, "", 0.625f, 1099);
    old.setParameterValue (cabAMicX, 0.9f);
    old.storeValues();
    const Result result = migrateProgram (old, table);
    EXPECT_TRUE (result.ok);
    EXPECT_EQ (result.message.toByteString(), "OK");
    EXPECT_EQ (result.code, 0);
    // The update raises the version and leaves the bank name alone.
    EXPECT_EQ (old.getVersion(), 1500);
    EXPECT_EQ (old.getBank().toByteString(), "Old Bank");
    EXPECT_EQ (text (old.getMetadataValue ("InternalCabinetA")), "Cab 2");
    EXPECT_EQ (text (old.getMetadataValue ("InternalCabinetB")), "Cab 3");
    // 0.9 is replaced, not converted: the renderer parameters of old programs go to their
    // defaults.
    EXPECT_EQ (old.getParameterValue (cabAMicX), 0.3f);

    // Once updated it is current: a second pass changes nothing, even values that look old.
    old.setParameterValue (cabAModel, 0.375f);
    old.setParameterValue (cabAMicX, 0.9f);
    old.storeValues();
    // A copy taken before the second pass, to compare the metadata with afterwards.
    const Program before (old);
    migrateProgram (old, table);
    EXPECT_EQ (old.getParameterValue (cabAModel), 0.375f);
    EXPECT_EQ (old.getParameterValue (cabAMicX), 0.9f);
    EXPECT_EQ (old.getMetadataValue ("InternalCabinetA"), before.getMetadataValue ("InternalCabinetA"));

    // One above the limit. The same 0.375 is left alone here, and the version stays 1100 instead
    // of rising to 1500.
    Program recent = oldProgram (0.375f, "", 0.625f, 1100);
    recent.setParameterValue (cabAMicX, 0.9f);
    recent.storeValues();
    migrateProgram (recent, table);
    EXPECT_EQ (recent.getVersion(), 1100);
    EXPECT_EQ (recent.getParameterValue (cabAModel), 0.375f);
    EXPECT_EQ (recent.getParameterValue (cabAMicX), 0.9f);
    // The template's cabinet. An update would have made it "Cab 2" from the 0.375.
    EXPECT_EQ (text (recent.getMetadataValue ("InternalCabinetA")), "Cab 1");
}

TEST (ProgramMigration, RendererParametersTakeTheirDefaultsWhateverTheProgramHeld)
{
    // The loops rely on the table listing the renderer parameters of both chains one after the
    // other between these two.
    constexpr int32 firstRendererIndex = hostParameterIndex ("Cab A Mic X"), lastRendererIndex = hostParameterIndex ("Cab B Resonance");
    Program program = oldProgram (0.125f, "");

    // 0.77 is none of the defaults expected below, so a parameter that was left out would show.
    for (int32 i = firstRendererIndex; i <= lastRendererIndex; ++i)
        program.setParameterValue (i, 0.77f);

    program.storeValues();
    migrateProgram (program, makeTable());

    // Microphone X, Y, Z, W, HPF, LPF and resonance of chain A, then the same of chain B.
    const float expected[] = { 0.3f, 0.5f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f };

    for (int32 i = firstRendererIndex; i <= lastRendererIndex; ++i)
    {
        // The remainder repeats the seven values for chain B: offset 7, its microphone X, gives
        // index 0 and so 0.3.
        EXPECT_EQ (program.getParameterValue (i), expected[(i - firstRendererIndex) % 7]) << hostParameters[(size_t) i].name;
        // The program was saved before the update, so the stored values have to follow; otherwise
        // it would look modified.
        EXPECT_EQ (program.getParameterStoredValue (i), expected[(i - firstRendererIndex) % 7]) << hostParameters[(size_t) i].name;
    }
}

TEST (ProgramMigration, MarksSurviveASavedProgramStaysSavedAnEditedOneKeepsItsEdits)
{
    const IRFileToCabinetTable table = makeTable();

    // Read only and saved: updated, saved in the new form, read only again.
    Program factory = oldProgram (0.375f, "");
    // Set after the program was saved. The update has to write to a program with this mark and
    // still leave the mark in place.
    factory.setReadOnly (true);
    migrateProgram (factory, table);
    EXPECT_TRUE (factory.isReadOnly());
    EXPECT_FALSE (factory.isModified());
    EXPECT_EQ (factory.getVersion(), 1500);

    // Covers all parameters, not just the converted ones, since a single difference would make the
    // program count as modified.
    for (int32 i = 0; i < factory.getNumParameters(); ++i)
        EXPECT_EQ (factory.getParameterStoredValue (i), factory.getParameterValue (i)) << i;

    EXPECT_EQ (factory.getMetadata ("InternalCabinetA").storedValue, Variant ("Cab 2"));

    // Edited before the update: stays modified, the saved values stay the old ones.
    Program edited = oldProgram (0.375f, "");
    // The edit is in a parameter the update does not convert, so it must come through unchanged.
    edited.setParameterValue (amp1AGain, 0.9f);
    ASSERT_TRUE (edited.isModified());
    migrateProgram (edited, table);
    EXPECT_TRUE (edited.isModified());
    EXPECT_FALSE (edited.isReadOnly());
    EXPECT_EQ (edited.getParameterValue (cabAModel), 0.0f);
    // Only the current value moved to the built-in cabinet. The stored one keeps the old step, as
    // the user has not saved the program in its new form.
    EXPECT_EQ (edited.getParameterStoredValue (cabAModel), 0.375f);
    EXPECT_EQ (edited.getParameterStoredValue (amp1AGain), 0.5f);
    EXPECT_EQ (edited.getParameterValue (amp1AGain), 0.9f);
    // Still the template's name, while 0.375 stands for "Cab 2" in an updated program.
    EXPECT_EQ (text (edited.getMetadata ("InternalCabinetA").storedValue), "Cab 1");
}

TEST (ProgramMigration, ValuesOutOfRangeAreMendedWithoutAModifiedMark)
{
    constexpr int32 inputLevel = hostParameterIndex ("Input Level"), tunerStatus = hostParameterIndex ("Tuner Status");
    constexpr int32 gateStatus = hostParameterIndex ("Noise Gate Status"), gateThreshold = hostParameterIndex ("Noise Gate Threshold");
    const IRFileToCabinetTable table = makeTable();

    // Version 0 goes through the conversion and version 1500 does not, yet both must come out with
    // the same mended values.
    for (const int32 version : { 0, 1500 })
    {
        SCOPED_TRACE (version);
        Program program = makeTemplateProgram();
        program.setBank ("Bank", version);
        program.setParameterValue (inputLevel, 5.0f);
        program.setParameterValue (tunerStatus, -1.0f);
        // Not a number has no nearest limit, so the default is expected for it, while values too
        // high or too low go to 1 or 0.
        program.setParameterValue (gateStatus, NAN);
        program.setParameterValue (amp1AGain, 1.0e30f);
        program.setParameterValue (cabAModel, 1.0e30f);   // an old step from a value like this is step 3
        // Makes the bad values the stored ones too, so both sides need mending. Mending just the
        // current side would leave a modified mark.
        program.storeValues();
        program.setReadOnly (true);

        migrateProgram (program, table);

        EXPECT_FALSE (program.isModified());
        EXPECT_TRUE (program.isReadOnly());

        for (const auto& [index, expected] : { std::pair { inputLevel, 1.0f }, { tunerStatus, 0.0f },
                                               { gateStatus, hostParameters[(size_t) gateStatus].defaultValue }, { amp1AGain, 1.0f } })
        {
            EXPECT_EQ (program.getParameterValue (index), expected) << hostParameters[(size_t) index].name;
            EXPECT_EQ (program.getParameterStoredValue (index), expected) << hostParameters[(size_t) index].name;
        }

        // Both ways lead to 1. For version 0 the value is step 3 without a file, which stays the
        // user file; for version 1500 it is cut to the upper limit.
        EXPECT_EQ (program.getParameterValue (cabAModel), 1.0f);
    }

    // Edited and out of range: mended, still modified, the edit's saved value mended too.
    Program edited = makeTemplateProgram();
    edited.setBank ("Bank", 1500);
    // Stored and current value are out of range on opposite sides. They are mended to 0 and 1,
    // still differ, and so keep the program modified.
    edited.setParameterStoredValue (gateThreshold, -2.0f);
    edited.setParameterValue (gateThreshold, 2.0f);
    ASSERT_TRUE (edited.isModified());
    migrateProgram (edited, table);
    EXPECT_TRUE (edited.isModified());
    EXPECT_EQ (edited.getParameterValue (gateThreshold), 1.0f);
    EXPECT_EQ (edited.getParameterStoredValue (gateThreshold), 0.0f);
}

TEST (ProgramMigration, FactoryBanksComeOutWithTheirBuiltInCabinets)
{
    const Program templateProgram = makeTemplateProgram();
    const IRFileToCabinetTable table = makeTable();
    std::vector<ProgramBank> banks;

    for (const FactoryBank& factoryBank : getFactoryBanks())
    {
        Variant root;
        ASSERT_TRUE (JSON::parse (factoryBank.getText(), root).ok);
        ProgramBank bank ("Default", templateProgram, PluginProperties::getInstance());
        ASSERT_TRUE (bank.fromVariant (root).ok) << factoryBank.fileName;

        // Copies the bank, and a growing vector may copy the earlier ones again. That is why no
        // program is updated before the banks are all in place.
        banks.push_back (bank);
    }

    // A bank's copy stamps its programs with the bank's version: update the banks kept.
    for (ProgramBank& bank : banks)
        for (int32 p = 0; p < bank.getNumPrograms(); ++p)
            EXPECT_TRUE (migrateProgram (bank.getProgram (p), table).ok);

    // One running program index for each bank, because the expected programs of the banks stand in
    // a single list. Bank numbers there start at 1: the second entry for bank 1 reads program 1 of
    // banks[0].
    std::vector<int32> next (banks.size(), 0);

    for (const ExpectedProgram& expected : expectedPrograms)
    {
        const Program& program = banks[(size_t) expected.bank - 1].getProgram (next[(size_t) expected.bank - 1]++);
        SCOPED_TRACE (expected.name);
        // Stops at the first name that does not match, since with the lists out of step the
        // cabinet checks would compare different programs.
        ASSERT_EQ (program.getName().toByteString(), expected.name);

        EXPECT_EQ (program.getParameterValue (cabAModel), 0.0f);
        EXPECT_EQ (program.getParameterValue (cabBModel), 0.0f);
        EXPECT_EQ (text (program.getMetadataValue ("InternalCabinetA")), "Cab " + std::to_string (expected.cabA));
        EXPECT_EQ (text (program.getMetadataValue ("InternalCabinetB")), "Cab " + std::to_string (expected.cabB));
        // The factory programs named their files by path. Once the cabinet is built in, no path
        // may remain.
        EXPECT_EQ (text (program.getMetadataValue ("IRPathA")), "");
        EXPECT_EQ (text (program.getMetadataValue ("IRPathB")), "");
        // Updating must not cost the factory programs their protection, nor leave them looking
        // edited.
        EXPECT_TRUE (program.isReadOnly());
        EXPECT_FALSE (program.isModified());
        EXPECT_EQ (program.getVersion(), 1500);
        EXPECT_EQ (program.getParameterStoredValue (cabAModel), 0.0f);
        EXPECT_EQ (program.getMetadata ("InternalCabinetA").storedValue, program.getMetadataValue ("InternalCabinetA"));
    }
}
