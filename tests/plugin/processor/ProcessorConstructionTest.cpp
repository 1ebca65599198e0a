/*
 * Constructs the processor and checks what stands ready afterwards: host parameters, factory
 * banks, unit settings, cabinet migration and saved state, then how later changes travel. A host
 * change is first recorded by parameterValueChanged; the next processBlock carries it to the mixer
 * members and units, while takeUpPendingParameterChanges separately copies it into the current
 * program. The first modification of that program raises a change count, which the editor's timer
 * callback turns into a list refill. Tests therefore run a block before looking at units and a
 * take-up before looking at the program. The banks folder on disk is shared by the processors
 * built here, so some tests compare it before and after.
 */
#include "plugin/processor/QVLZantheraKVAudioProcessor.h"

#include "plugin/editor/QVLZantheraKVAudioProcessorEditor.h"
#include "plugin/processor/FactoryBankInstaller.h"
#include "plugin/processor/FactoryBanks.h"
#include "plugin/processor/HostParameterTable.h"

#include "framework/core/File.h"
#include "framework/core/JSON.h"
#include "framework/model/PluginProperties.h"
#include "support/AllocationChecker.h"
#include "tests/framework/core/SpecialFolderRoot.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Vantor;

namespace
{
    namespace fs = std::filesystem;
    using Processor = QVLZantheraKVAudioProcessor;

    // Converts to std::string so that the comparisons below are by content and a failing check
    // prints readable text.
    std::string text (const String& s) { return s.toByteString(); }

    /** The cabinet renderer's parameters of both chains, first to last. */
    constexpr int firstRendererIndex = hostParameterIndex ("Cab A Mic X");
    // Inclusive: loops over the renderer run with <= up to this index, and chain B's parameters
    // follow chain A's without a gap in that range.
    constexpr int lastRendererIndex = hostParameterIndex ("Cab B Resonance");

    // Rounds to the 0.001 grid of the host parameters, so 0.5754 becomes 0.575. Program values may
    // lie between two steps, so they go through this before being compared with what a host
    // parameter reports.
    float snapped (float v) { return juce::NormalisableRange<float> (0.0f, 1.0f, 0.001f).snapToLegalValue (v); }

    // Returns the saved state as a string whose last byte is repeated from the raw block. The text
    // conversion ends at the first zero byte, so the terminating zero would otherwise be lost and
    // could not be checked. An empty block gives an empty string, because its size minus one would
    // wrap around.
    std::string state (Processor& processor)
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        return block.toString().toStdString() + (block.getSize() > 0 ? std::string (1, static_cast<const char*> (block.getData())[block.getSize() - 1]) : "");
    }

    /** One small stereo block, as the host's audio thread runs it: recorded host changes reach
        the units at its start. */
    void runBlock (Processor& processor)
    {
        // Static, so the buffers are built on the first call and reused. The allocation test
        // relies on this: its warm-up block creates them before counting starts. Being shared,
        // they suit one calling thread at a time, and the stress test's audio thread brings its
        // own.
        static juce::AudioBuffer<float> buffer (2, 32);
        static juce::MidiBuffer midi;
        // Without this the previous block's output would be fed back in as the next block's input.
        buffer.clear();
        processor.processBlock (buffer, midi);
    }

    const fs::path& banksFolder()
    {
        // Looked up on the first call and kept, so later calls return a reference to the same
        // path.
        static const fs::path folder = text (getProgramBanksFolder().getFullPathName());
        return folder;
    }

    /** Every file of the banks folder with its bytes and modification time in nanoseconds. */
    std::map<std::string, std::pair<std::string, long long>> snapshot (const fs::path& folder)
    {
        // Ordered by file name, so two snapshots compare equal whatever order the directory
        // iterator delivers its entries in.
        std::map<std::string, std::pair<std::string, long long>> files;

        for (const auto& entry : fs::directory_iterator (folder))
        {
            std::ifstream in (entry.path(), std::ios::binary);
            struct stat info {};
            ::stat (entry.path().c_str(), &info);
            // Seconds and nanoseconds are joined into one number, e.g. 2 s and 5 ns give
            // 2000000005. The time is kept beside the bytes because a file rewritten with
            // identical content would otherwise go unnoticed.
            files[entry.path().filename().string()] = { { std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>() },
                                                        info.st_mtim.tv_sec * 1000000000LL + info.st_mtim.tv_nsec };
        }

        return files;
    }
}

//==================================================================================================
TEST (ProcessorConstruction, HostParametersFollowTheTableWithTheFirstFactoryProgramAsDefaults)
{
    Processor processor;
    const auto& parameters = processor.getParameters();
    // Asserted rather than expected: the loop below uses the same index for the parameter list and
    // the table, so differing sizes must end the test here.
    ASSERT_EQ (parameters.size(), numHostParameters);

    // The first factory bank is current, on its "Default Program", after the upgrade.
    const ProgramBankAggregator& banks = processor.getProgramBanks();
    // A negative index would mean that there is no current bank to ask for its name in the next
    // check.
    ASSERT_GE (banks.getCurrentBankIndex(), 0);
    EXPECT_EQ (text (banks.getCurrentBank().getName()), "01 Brennick Solvane Presets");
    const Program& current = processor.getCurrentProgramObject();
    EXPECT_EQ (text (current.getName()), "01 Amp 1");
    EXPECT_EQ (current.getVersion(), 1500);
    EXPECT_FALSE (current.isModified());

    for (int i = 0; i < parameters.size(); ++i)
    {
        SCOPED_TRACE (hostParameters[(size_t) i].name);
        // The range and its interval belong to the float parameter class, not to the general
        // parameter the processor hands out. A failed cast gives null, and the assertion then
        // leaves the whole test, not just this round.
        auto* parameter = dynamic_cast<juce::AudioParameterFloat*> (parameters[i]);
        ASSERT_NE (parameter, nullptr);

        EXPECT_EQ (parameter->getParameterIndex(), i);
        // The ID and the shown name come from the same table entry, so renaming a row changes the
        // ID that a host may use to find the parameter again.
        EXPECT_EQ (parameter->getParameterID(), hostParameters[(size_t) i].name);
        EXPECT_EQ (parameter->getName (100), hostParameters[(size_t) i].name);
        EXPECT_EQ (parameter->getVersionHint(), 0);
        EXPECT_EQ (parameter->range.start, 0.0f);
        EXPECT_EQ (parameter->range.end, 1.0f);
        EXPECT_EQ (parameter->range.interval, 0.001f);
        EXPECT_EQ (parameter->range.skew, 1.0f);
        EXPECT_FALSE (parameter->range.symmetricSkew);
        EXPECT_TRUE (parameter->isAutomatable());
        EXPECT_FALSE (parameter->isMetaParameter());
        EXPECT_EQ (parameter->getLabel(), "");

        // The host's default and the present value are the program's value on the parameter's grid.
        EXPECT_FLOAT_EQ (parameters[i]->getDefaultValue(), snapped (current.getParameterValue (i)));
        EXPECT_FLOAT_EQ (parameters[i]->getValue(), snapped (current.getParameterValue (i)));
    }

    // The cabinets after the migration of the old choice of four; the renderer at its defaults.
    for (int i : { hostParameterIndex ("Cab A Model"), hostParameterIndex ("Cab B Model") })
        EXPECT_TRUE (current.getParameterValue (i) == 0.0f || current.getParameterValue (i) == 1.0f) << hostParameters[(size_t) i].name;
    // The renderer's values come from the table here, since migration resets them. Both sides are
    // brought to the grid because the table may hold finer values than the host parameter can.
    for (int i = firstRendererIndex; i <= lastRendererIndex; ++i)
        EXPECT_FLOAT_EQ (parameters[i]->getDefaultValue(), snapped (hostParameters[(size_t) i].defaultValue)) << hostParameters[(size_t) i].name;

    // Spot checks of the order the host sees, by the names it shows: the input first, chain B's
    // amplifier model beside its switch and before the amplifiers' controls, the second amplifier's
    // presence right after its resonance, the mixer and output before the cabinet renderer, which
    // ends the list.
    const auto position = [&] (const char* name)
    {
        // Searches by the shown name and not by hostParameterIndex, so the order is read from the
        // live parameter list and not from the table it was built from.
        for (int i = 0; i < parameters.size(); ++i)
            if (parameters[i]->getName (100) == name)
                return i;

        // A missing name cannot satisfy the checks for direct neighbours: if both names were
        // absent, they would compare -1 with -1 + 1 = 0 and fail.
        return -1;
    };

    EXPECT_EQ (parameters.getFirst()->getName (100), "Input Level");
    EXPECT_EQ (position ("Amp B Model"), position ("Amp B Status") + 1);
    EXPECT_LT (position ("Amp B Model"), position ("Amp 1A Status"));
    EXPECT_EQ (position ("Amp 2A Presence"), position ("Amp 2A Resonance") + 1);
    EXPECT_LT (position ("Mixer Mode"), position ("Output Level"));
    EXPECT_EQ (position ("Cab A Mic X"), position ("Output Level") + 1);
    // Together with the check before it, this fixes the boundary: indices 0 to
    // numFactoryBankParameters - 1 end with the output level, and the renderer starts at
    // numFactoryBankParameters. Inserting a parameter earlier in the table moves both.
    EXPECT_EQ (position ("Output Level"), numFactoryBankParameters - 1);
    EXPECT_EQ (parameters.getLast()->getName (100), "Cab B Resonance");
}

TEST (ProcessorConstruction, DefaultProgramHoldsTheTableAndSixMetadataEntries)
{
    // Static, so the program comes from the table alone, with no processor, bank or migration
    // involved.
    const Program program = Processor::makeDefaultProgram();

    EXPECT_EQ (text (program.getName()), "Default");
    EXPECT_TRUE (program.getModel().isNull());
    ASSERT_EQ (program.getNumParameters(), numHostParameters);

    for (int i = 0; i < numHostParameters; ++i)
    {
        const auto& record = program.getParameterRecord (i);
        EXPECT_EQ (text (record.name), hostParameters[(size_t) i].name);
        // Compared exactly and without snapping: the program keeps the table's own value, and only
        // the host parameter is tied to the 0.001 grid.
        EXPECT_EQ (record.value, hostParameters[(size_t) i].defaultValue);
        EXPECT_EQ (record.range, ParameterRange());
    }

    // The column's notable values.
    EXPECT_EQ (program.getParameterValue (hostParameterIndex ("Amp B Model")), 0.3f);   // the first model, like 0
    EXPECT_EQ (program.getParameterValue (hostParameterIndex ("Cab B Model")), 0.2f);   // the renderer, like 0
    EXPECT_EQ (program.getParameterValue (hostParameterIndex ("Cab A Mic X")), 0.3f);

    // Two entries for the built-in cabinets, two for the file paths and two for the locks, one per
    // chain. The count makes an additional entry fail even though the checks below would not look
    // for it.
    EXPECT_EQ (program.getMetadataMap().size(), 6);
    EXPECT_EQ (text (program.getMetadataValue ("InternalCabinetA").getString()), "Cab 1");
    EXPECT_EQ (text (program.getMetadataValue ("InternalCabinetB").getString()), "Cab 1");
    for (const char* key : { "IRPathA", "IRPathB" })
    {
        // The type is asserted apart from the text, so an entry that is not a string cannot pass
        // merely by converting to empty text.
        ASSERT_TRUE (program.getMetadataValue (key).isString()) << key;
        EXPECT_EQ (text (program.getMetadataValue (key).getString()), "") << key;
    }
    for (const char* key : { "AmpCabinetALocked", "AmpCabinetBLocked" })
        EXPECT_TRUE (program.getMetadataValue (key).isBool() && program.getMetadataValue (key).getBool()) << key;

    Variant object (Variant::Type::Object);
    program.toVariant (object);
    const std::string json = text (JSON::toString (object));
    // The key has to be written even though the model is null. The search text includes the blanks
    // around the colon, so it also depends on the spacing used by the JSON writer.
    EXPECT_NE (json.find ("\"Model\" : null"), std::string::npos) << json;
}

TEST (ProcessorConstruction, UnitSettingsBecomeTheUnitsDefaults)
{
    Processor processor;

    for (int channel : { 0, 1 })
    {
        // Both channels are checked because each has its own gate object, and settings applied to
        // one of them say nothing about the other.
        const NoiseGate& gate = processor.getNoiseGate (channel);
        EXPECT_EQ (gate.getParameterRange (NoiseGate::thresholdParameter), (ParameterRange { -90.0f, 0.0f, 0, 0.0f, 0.0f }));
        EXPECT_EQ (gate.getParameterRange (NoiseGate::attackParameter), (ParameterRange { 0.01f, 50.0f, 0, 0.0f, 0.0f }));
        EXPECT_EQ (gate.getParameterRange (NoiseGate::decayParameter), (ParameterRange { 1.0f, 200.0f, 0, 0.0f, 0.0f }));
        EXPECT_EQ (gate.getParameterDefault (NoiseGate::thresholdParameter), 0.0f);
        // Parameter defaults are stored normalised, so the default goes through the range to be
        // read in the unit's own terms: 5 for the attack and 10 for the decay. The tolerance
        // absorbs the float rounding of that conversion.
        EXPECT_NEAR (gate.getParameterRange (NoiseGate::attackParameter).toUnitValue (gate.getParameterDefault (NoiseGate::attackParameter)), 5.0f, 1e-4f);
        EXPECT_NEAR (gate.getParameterRange (NoiseGate::decayParameter).toUnitValue (gate.getParameterDefault (NoiseGate::decayParameter)), 10.0f, 1e-4f);
        // Not bound to a host parameter: they hold for the processor's life.
        EXPECT_NEAR (gate.getParameterUnitValue (NoiseGate::attackParameter), 5.0f, 1e-4f);
        EXPECT_NEAR (gate.getParameterUnitValue (NoiseGate::decayParameter), 10.0f, 1e-4f);
    }

    using Delay = Processor::Delay;
    for (int position : { 0, 1, 2 })
    {
        const Delay& delay = processor.getDelay (position);
        EXPECT_EQ (text (delay.getName()), "Filtered Ping Pong Delay");
        EXPECT_EQ (delay.getModulationSpan(), 9);
        EXPECT_EQ (delay.getParameterRange (Delay::delayTimeParameter), (ParameterRange { 1.0f, 2000.0f, 0, 0.0f, 0.0f }));
        EXPECT_EQ (delay.getParameterRange (Delay::hpfFrequencyParameter), (ParameterRange { 20.0f, 1000.0f, 1, 9.0f, 0.0f }));
        EXPECT_EQ (delay.getParameterRange (Delay::lpfFrequencyParameter), (ParameterRange { 1000.0f, 22050.0f, 1, 9.0f, 0.0f }));
        EXPECT_FLOAT_EQ (delay.getParameterDefault (Delay::modulationTypeParameter), 0.1f);
        // The present value is compared as well as the default, since setting a default does not
        // by itself show that the running value has followed.
        EXPECT_FLOAT_EQ (delay.getParameter (Delay::modulationTypeParameter), 0.1f);
    }

    using R = FilteredLongPlateReverb;
    // Pairs of parameter index and normalised default. They are the same for the three reverb
    // positions, so one table serves the whole loop below.
    const std::pair<int32, float> reverbDefaults[] {
        { R::statusParameter, 0.0f }, { R::preDelayParameter, 0.0f }, { R::earlyReflectionsParameter, 0.0f },
        { R::decayParameter, 0.5f }, { R::bandwidthParameter, 0.86f }, { R::dampingParameter, 0.575f },
        { R::densityParameter, 0.523f }, { R::modulationParameter, 0.894f }, { R::lpfFrequencyParameter, 1.0f },
        { R::hpfFrequencyParameter, 0.0f },
    };
    // For these six the present value must still equal the default after a program has been
    // applied. The status, pre-delay and filter frequencies are left out, and only their defaults
    // are checked.
    const int32 unbound[] { R::earlyReflectionsParameter, R::decayParameter, R::bandwidthParameter,
                            R::dampingParameter, R::densityParameter, R::modulationParameter };

    for (int position : { 0, 1, 2 })
    {
        const R& reverb = processor.getReverb (position);
        EXPECT_EQ (text (reverb.getName()), "Long Plate Reverb");
        EXPECT_EQ (reverb.getParameterRange (R::hpfFrequencyParameter), (ParameterRange { 20.0f, 1000.0f, 1, 9.0f, 0.0f }));
        EXPECT_EQ (reverb.getParameterRange (R::lpfFrequencyParameter), (ParameterRange { 1000.0f, 22050.0f, 1, 9.0f, 0.0f }));
        EXPECT_EQ (reverb.getParameterRange (R::wetLevelParameter), (ParameterRange { 0.0f, 1.0f, 0, 0.0f, 0.0f }));

        for (const auto& [index, value] : reverbDefaults)
            EXPECT_FLOAT_EQ (reverb.getParameterDefault (index), value) << "reverb parameter " << index;
        for (int32 index : unbound)
            EXPECT_FLOAT_EQ (reverb.getParameter (index), reverb.getParameterDefault (index)) << "reverb parameter " << index;
    }

    EXPECT_EQ (text (processor.getTuner().getName()), "Guitar Tuner");
    EXPECT_EQ (text (processor.getLoFi (0).getName()), "LoFi");
    EXPECT_EQ (text (processor.getNoiseGate (1).getName()), "Noise Gate");

    for (int chain : { 0, 1 })
    {
        const auto& oversampler = processor.getOversampler (chain);
        EXPECT_EQ (oversampler.getStageCount(), 3);
        // Three stages that each double the rate give 2 * 2 * 2 = 8, so the two figures have to
        // change together.
        EXPECT_EQ (oversampler.getOversamplingFactor(), 8);
        // No prepareToPlay has been called here, so this is the rate the processor sets up by
        // itself during construction.
        EXPECT_EQ (oversampler.getSampleRate(), 44100.0f);
    }

    for (int meter = 0; meter < 4; ++meter)
        EXPECT_EQ (processor.getMeter (meter).getLevel(), 0.0f);

    EXPECT_EQ (processor.getMixBufferCapacity(), 512);
    // The fallback of -1 tells a tempo that was never set from one set to zero: 0.0 can only come
    // from a value that is present.
    EXPECT_EQ (processor.getPositionInfo().getBpm().orFallback (-1.0), 0.0);
    // Construction loads banks and applies a program, yet none of that may appear as a step the
    // user could undo.
    EXPECT_FALSE (processor.getUndoRedoHandler().canUndo());
}

TEST (ProcessorConstruction, FormerImpulseResponseFilesMapToBuiltInCabinets)
{
    Processor processor;
    const auto& table = processor.getIRFileToCabinet();

    // With 17 pairs checked below, the size rules out further entries. The numbers are offset by
    // three, so "05 IR.wav" maps to "Cab 8"; the first three cabinets are the ones the old model
    // choice reached directly, as the migration test shows.
    EXPECT_EQ (table.size(), 17);
    const std::pair<const char*, const char*> entries[] {
        { "01 IR.wav", "Cab 4" }, { "02 IR.wav", "Cab 5" }, { "03 IR.wav", "Cab 6" }, { "04 IR.wav", "Cab 7" },
        { "05 IR.wav", "Cab 8" }, { "06 IR.wav", "Cab 9" }, { "07 IR.wav", "Cab 10" }, { "08 IR.wav", "Cab 11" },
        { "09 IR.wav", "Cab 12" }, { "10 IR.wav", "Cab 13" }, { "11 IR.wav", "Cab 14" }, { "12 IR.wav", "Cab 15" },
        { "13 IR.wav", "Cab 16" }, { "14 IR.wav", "Cab 17" }, { "15 IR.wav", "Cab 18" }, { "16 IR.wav", "Cab 19" },
        { "17 IR.wav", "Cab 20" },
    };

    auto& editable = const_cast<HashMap<String, String>&> (table);
    for (const auto& [file, cabinet] : entries)
    {
        // Ends the test on a missing key, so that get() through the non-const reference is only
        // asked for keys the table holds.
        ASSERT_TRUE (table.contains (file)) << file;
        EXPECT_EQ (text (editable.get (file)), cabinet) << file;
    }

    // Keys match exactly.
    for (const char* other : { "1 IR.wav", "01 ir.wav", "18 IR.wav", "00 IR.wav" })
        EXPECT_FALSE (table.contains (other)) << other;
}

TEST (ProcessorConstruction, MigrationBringsOldCabinetChoicesToTheCurrentForm)
{
    Processor processor;

    // One old setting of a chain and what migration must make of it. In the new form the model is
    // 0 for a built-in cabinet, named in the metadata, and 1 for the impulse response file at the
    // path.
    struct Case { float model; const char* irPath; float expectedModel; const char* expectedCabinet; const char* expectedPath; };
    // The old model value falls into four equal steps: 0.25 * 4 = 1 gives "Cab 2", 0.74 * 4 = 2.96
    // still counts as step 2 and gives "Cab 3", and 0.75 * 4 = 3 means a file. A file whose name
    // is in the table becomes its built-in cabinet and the path is emptied; the folder does not
    // matter, but upper and lower case do. Where a file stays in use, the cabinet entry keeps its
    // default "Cab 1".
    const Case cases[] {
        { 0.0f, "", 0.0f, "Cab 1", "" },
        { 0.25f, "", 0.0f, "Cab 2", "" },
        { 0.5f, "", 0.0f, "Cab 3", "" },
        { 0.74f, "", 0.0f, "Cab 3", "" },
        { 0.75f, "/somewhere/My IR.wav", 1.0f, "Cab 1", "/somewhere/My IR.wav" },
        { 1.0f, "/somewhere/My IR.wav", 1.0f, "Cab 1", "/somewhere/My IR.wav" },    // folded into the last step
        { 1.0f, "${documents}/QVL/Zanthera/Brennick Solvane/IRs/05 IR.wav", 0.0f, "Cab 8", "" },
        { 0.8f, "/elsewhere/17 IR.wav", 0.0f, "Cab 20", "" },
        { 0.8f, "/elsewhere/17 ir.wav", 1.0f, "Cab 1", "/elsewhere/17 ir.wav" },
    };

    for (const Case& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.model) + " " + c.irPath);

        // Runs the case once per chain on a fresh program, so a mix-up of the two chains' keys or
        // indices shows as a failure in one of the rounds.
        for (const auto& [modelIndex, cabinetKey, pathKey] : { std::tuple { hostParameterIndex ("Cab A Model"), "InternalCabinetA", "IRPathA" },
                                                               std::tuple { hostParameterIndex ("Cab B Model"), "InternalCabinetB", "IRPathB" } })
        {
            Program program = Processor::makeDefaultProgram();
            program.setParameterValue (modelIndex, c.model);
            program.setMetadataValue (pathKey, Variant (c.irPath));
            // Puts a recognisable value into the renderer's parameters first; otherwise they would
            // hold the defaults already and the reset could not be seen.
            for (int i = firstRendererIndex; i <= lastRendererIndex; ++i)
                program.setParameterValue (i, 0.77f);
            // Makes the values just set the stored ones, so the program counts as unmodified when
            // migration starts. Without it the case would follow the rule for unsaved edits, which
            // is tested separately further down.
            program.storeValues();
            // The second argument is the version the program reports. Zero lies below the current
            // form, so migration applies, whereas the program with 1100 at the end of this test is
            // left alone.
            program.setBank ("Old Bank", 0);
            // Migration has to change a read-only program and still leave the mark in place, as
            // factory programs carry it.
            program.setReadOnly (true);

            EXPECT_TRUE (processor.migrateProgram (program).ok);

            EXPECT_EQ (program.getParameterValue (modelIndex), c.expectedModel);
            EXPECT_EQ (text (program.getMetadataValue (cabinetKey).getString()), c.expectedCabinet);
            EXPECT_EQ (text (program.getMetadataValue (pathKey).getString()), c.expectedPath);
            for (int i = firstRendererIndex; i <= lastRendererIndex; ++i)
                EXPECT_EQ (program.getParameterValue (i), hostParameters[(size_t) i].defaultValue) << hostParameters[(size_t) i].name;

            // Migrated as if saved in the new form, still read only, stamped with the version.
            EXPECT_FALSE (program.isModified());
            // The stored value must move along with the present one. If only the present value
            // changed, the program would look edited by the user right after loading.
            EXPECT_EQ (program.getParameterRecord (modelIndex).storedValue, c.expectedModel);
            EXPECT_TRUE (program.isReadOnly());
            EXPECT_EQ (program.getVersion(), 1500);
            EXPECT_EQ (text (program.getBank()), "Old Bank");
        }
    }

    // A program with unsaved edits keeps its stored values and stays modified.
    constexpr int cabAModel = hostParameterIndex ("Cab A Model"), cabAMicX = hostParameterIndex ("Cab A Mic X");
    // Here storeValues is not called, so the 0.5 is an unsaved edit. It falls into step 2 of the
    // old choice and becomes model 0 with "Cab 3", while the stored value stays untouched.
    Program edited = Processor::makeDefaultProgram();
    edited.setParameterValue (cabAModel, 0.5f);
    ASSERT_TRUE (edited.isModified());
    processor.migrateProgram (edited);
    // Still modified although the model's present and stored values are now both 0.0, so comparing
    // that one parameter is not enough to tell.
    EXPECT_TRUE (edited.isModified());
    EXPECT_EQ (edited.getParameterValue (cabAModel), 0.0f);
    EXPECT_EQ (edited.getParameterRecord (cabAModel).storedValue, 0.0f);   // the default program's stored 0.0
    EXPECT_EQ (text (edited.getMetadataValue ("InternalCabinetA").getString()), "Cab 3");

    // A current program is not touched, nor migrated twice.
    Program recent = Processor::makeDefaultProgram();
    recent.setBank ("Bank", 1100);
    // In the old form 0.75 would mean a file and turn into 1.0, and the microphone position would
    // return to its default. Both surviving shows that the version alone keeps migration away.
    recent.setParameterValue (cabAModel, 0.75f);
    recent.setParameterValue (cabAMicX, 0.9f);
    processor.migrateProgram (recent);
    EXPECT_EQ (recent.getParameterValue (cabAModel), 0.75f);
    EXPECT_EQ (recent.getParameterValue (cabAMicX), 0.9f);
    // The version is not raised to 1500 either: the stamp belongs to programs that were actually
    // migrated.
    EXPECT_EQ (recent.getVersion(), 1100);
}

TEST (ProcessorConstruction, UpgradedBanksKeepTheirReadOnlyMark)
{
    Processor processor;
    const ProgramBankAggregator& banks = processor.getProgramBanks();

    // The names array below has exactly three entries, so a different number of banks must stop
    // the test before the loop.
    ASSERT_EQ (banks.getNumBanks(), 3);
    const char* names[] { "01 Brennick Solvane Presets", "02 Brennick Solvane Custom Presets", "03 Quorvel Presets" };

    for (int32 b = 0; b < 3; ++b)
    {
        const ProgramBank& bank = banks.getBank (b);
        EXPECT_EQ (text (bank.getName()), names[b]);
        EXPECT_EQ (bank.getVersion(), 1500);

        for (int32 p = 0; p < bank.getNumPrograms(); ++p)
        {
            EXPECT_EQ (bank.getProgram (p).getVersion(), 1500);
            EXPECT_TRUE (bank.getProgram (p).isReadOnly());
            EXPECT_FALSE (bank.getProgram (p).isModified());
            // Includes the renderer's parameters at the end of the table, so a program is as long
            // as the host's list and can be indexed by host parameter.
            EXPECT_EQ (bank.getProgram (p).getNumParameters(), numHostParameters);
        }
    }

    // A second upgrade changes nothing.
    Program before = banks.getBank (1).getProgram (0);
    // The processor hands out its banks as const, while the upgrade needs to write, hence the
    // cast. The bank is already at version 1500 at this point.
    processor.upgradeProgramBank (const_cast<ProgramBank&> (banks.getBank (1)));
    const Program& after = banks.getBank (1).getProgram (0);
    for (int i = 0; i < numHostParameters; ++i)
        EXPECT_EQ (after.getParameterRecord (i).value, before.getParameterRecord (i).value) << i;
    // Compared as JSON text, which keeps the type visible: a string "true" is written with quotes
    // and a boolean true without, so a changed type fails too.
    for (const char* key : { "InternalCabinetA", "IRPathA", "AmpCabinetALocked", "InternalCabinetB", "IRPathB", "AmpCabinetBLocked" })
        EXPECT_EQ (text (JSON::toString (after.getMetadataValue (key))), text (JSON::toString (before.getMetadataValue (key)))) << key;
    EXPECT_FALSE (after.isModified());
}

TEST (ProcessorConstruction, ApplyingTheCurrentProgramReachesMembersAndUnitsWithoutTellingTheHost)
{
    Processor processor;

    // Stands in for the host, which learns of parameter changes through the same listener
    // interface. Gestures are ignored because only value changes matter here.
    struct Counter : juce::AudioProcessorParameter::Listener
    {
        int changes = 0;
        void parameterValueChanged (int, float) override { ++changes; }
        void parameterGestureChanged (int, bool) override {}
    } counter;

    // Added after construction, so notifications sent while the processor was being built are not
    // counted.
    for (auto* parameter : processor.getParameters())
        parameter->addListener (&counter);

    processor.applyCurrentProgram();
    EXPECT_EQ (counter.changes, 0);

    const Program& program = processor.getCurrentProgramObject();
    const auto mixer = processor.getMixerState();
    // Level parameters run from 0 to 1 and the gains from 0 to 2, so a parameter at 0.5 is unity
    // gain. The mixer level further down is taken over without this factor.
    EXPECT_FLOAT_EQ (mixer.inputGain, 2.0f * program.getParameterValue (hostParameterIndex ("Input Level")));
    EXPECT_FLOAT_EQ (mixer.outputGain, 2.0f * program.getParameterValue (hostParameterIndex ("Output Level")));
    // Switches are stored as floats and count as on from 0.5 upwards, with 0.5 itself included.
    EXPECT_EQ (mixer.mixerEnabled, program.getParameterValue (hostParameterIndex ("Mixer Mode")) >= 0.5f);
    EXPECT_FLOAT_EQ (mixer.mixerLevel, program.getParameterValue (hostParameterIndex ("Mixer Level")));
    EXPECT_FLOAT_EQ (processor.getTuner().getParameter (0), program.getParameterValue (hostParameterIndex ("Tuner Status")));
    EXPECT_FLOAT_EQ (processor.getNoiseGate (0).getParameter (NoiseGate::thresholdParameter), program.getParameterValue (hostParameterIndex ("Noise Gate Threshold")));
    EXPECT_FLOAT_EQ (processor.getLoFi (1).getParameter (LoFi::frequencyParameter), program.getParameterValue (hostParameterIndex ("LoFi Frequency")));
    EXPECT_FLOAT_EQ (processor.getReverb (2).getParameter (FilteredLongPlateReverb::timeParameter), program.getParameterValue (hostParameterIndex ("Reverb Time")));

    // The cabinets take their chain's parameters and built-in cabinet.
    for (int cabinet = 0; cabinet < 4; ++cabinet)
    {
        SCOPED_TRACE (cabinet);
        const CabSimulator& unit = processor.getCabinet (cabinet);
        // Four units serve two chains: cabinets 0 and 1 belong to chain A, 2 and 3 to chain B.
        const bool chainA = cabinet < 2;
        EXPECT_EQ (unit.getSampleRate(), 44100.0f);
        EXPECT_FLOAT_EQ (unit.getParameter (CabSimulator::statusParameter),
                         program.getParameterValue (chainA ? hostParameterIndex ("Cab A Status") : hostParameterIndex ("Cab B Status")));
        EXPECT_FLOAT_EQ (unit.getParameter (CabSimulator::modelParameter),
                         program.getParameterValue (chainA ? hostParameterIndex ("Cab A Model") : hostParameterIndex ("Cab B Model")));
        const int micX = chainA ? hostParameterIndex ("Cab A Mic X") : hostParameterIndex ("Cab B Mic X");
        // Relies on the unit listing its renderer parameters in the same order as the host table.
        // The distance from the unit's Mic X is added to the chain's host index of Mic X, so
        // distance 0 is Mic X itself and the last one is the resonance. Reordering one list
        // without the other breaks this.
        for (int u = CabSimulator::micXParameter; u <= CabSimulator::resonanceParameter; ++u)
            EXPECT_FLOAT_EQ (unit.getParameter (u), program.getParameterValue (micX + u - CabSimulator::micXParameter)) << u;
        // The unit's key has no chain letter; the processor chooses the A or B entry of the
        // program when it hands the cabinet over.
        EXPECT_EQ (text (unit.getMetadata ("InternalCabinet").getString()),
                   text (program.getMetadataValue (chainA ? "InternalCabinetA" : "InternalCabinetB").getString()));
    }

    // The counter is declared after the processor and so is destroyed before it. Leaving it
    // registered would leave the parameters with pointers to a dead listener.
    for (auto* parameter : processor.getParameters())
        parameter->removeListener (&counter);
}

TEST (ProcessorConstruction, HostChangesAreDispatchedStoredAndFlagTheEditorOnce)
{
    // Declared first and so destroyed last: the editor and its timer need JUCE's message system
    // for as long as they live.
    juce::ScopedJuceInitialiser_GUI juce;
    Processor processor;
    // Declared after the processor, so the editor is destroyed first and does not outlive the
    // processor it shows.
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    auto& ours = dynamic_cast<QVLZantheraKVAudioProcessorEditor&> (*editor);
    auto& parameters = processor.getParameters();

    // Mixer and gain members, read by the audio block.
    struct Case { int index; float value; float Processor::MixerState::* member; float expected; };
    // Levels are doubled, so 0.75 gives 1.5. The solo switches are tested at the edge: 0.5 gives
    // 1.0 and 0.499, the next step below on the 0.001 grid, gives 0.0. The mixer level passes
    // through unchanged at 0.2.
    const Case cases[] {
        { hostParameterIndex ("Input Level"), 0.75f, &Processor::MixerState::inputGain, 1.5f },
        { hostParameterIndex ("Output Level"), 0.25f, &Processor::MixerState::outputGain, 0.5f },
        { hostParameterIndex ("Mixer Chain A Level"), 0.5f, &Processor::MixerState::chainALevel, 1.0f },
        { hostParameterIndex ("Mixer Chain B Level"), 1.0f, &Processor::MixerState::chainBLevel, 2.0f },
        { hostParameterIndex ("Mixer Chain A Solo"), 0.5f, &Processor::MixerState::chainASolo, 1.0f },
        { hostParameterIndex ("Mixer Chain B Solo"), 0.499f, &Processor::MixerState::chainBSolo, 0.0f },
        { hostParameterIndex ("Mixer Level"), 0.2f, &Processor::MixerState::mixerLevel, 0.2f },
    };

    EXPECT_FALSE (ours.presetListNeedsRefresh.load());
    // The editor fills its lists once at layout; the ticks add the refills asked for.
    const int refillsBefore = ours.getNumListRefreshes();
    // Taken after the editor was created, so the loop measures only what its own changes add.
    const std::uint32_t listChanges = processor.getProgramListChangeCount();
    bool first = true;
    for (const Case& c : cases)
    {
        // Only recorded: the members change at the next block, the program at the next take-up.
        const float before = processor.getMixerState().*(c.member);
        parameters[c.index]->setValueNotifyingHost (c.value);
        EXPECT_FLOAT_EQ (processor.getMixerState().*(c.member), before) << c.index;
        // Setting a host parameter leaves the count alone. In the first round it is therefore
        // still the old one, and from the second round on it includes the single step made by the
        // first take-up.
        EXPECT_EQ (processor.getProgramListChangeCount(), listChanges + (first ? 0u : 1u)) << c.index;
        runBlock (processor);
        EXPECT_FLOAT_EQ (processor.getMixerState().*(c.member), c.expected) << c.index;

        processor.takeUpPendingParameterChanges();
        // Compared with the parameter's own value and not with the case's, since the parameter may
        // have rounded it to its grid on the way in.
        EXPECT_FLOAT_EQ (processor.getCurrentProgramObject().getParameterValue (c.index), parameters[c.index]->getValue()) << c.index;
        // Only the change that first modifies the program is counted.
        EXPECT_EQ (processor.getProgramListChangeCount(), listChanges + 1u) << c.index;
        // Called by hand, because no message loop runs in this test to fire the timer.
        ours.timerCallback();
        EXPECT_FALSE (ours.presetListNeedsRefresh.load());
        first = false;
    }
    EXPECT_TRUE (processor.getCurrentProgramObject().isModified());
    // Seven changes and seven ticks give one refill, because only the first change turned an
    // unmodified program into a modified one.
    EXPECT_EQ (ours.getNumListRefreshes(), refillsBefore + 1);

    // The delays: switching on wakes the units of the chosen position (post here), reset.
    constexpr int delayStatus = hostParameterIndex ("Delay Status");
    // The order matters: first the position, then off, then on, so the last step is a real switch
    // from off to on whatever the program started with. The block after each change lets the
    // processor take it as a step of its own.
    for (const auto& [index, value] : { std::pair { hostParameterIndex ("Delay Position"), 1.0f }, { delayStatus, 0.0f }, { delayStatus, 1.0f } })
    {
        parameters[index]->setValueNotifyingHost (value);
        runBlock (processor);
    }

    // Parameter 0 is the delay's status. Position 1.0 is the last of the three, so only the unit
    // with index 2 may be on.
    EXPECT_EQ (processor.getDelay (0).getParameter (0), 0.0f);
    EXPECT_EQ (processor.getDelay (1).getParameter (0), 0.0f);
    EXPECT_EQ (processor.getDelay (2).getParameter (0), 1.0f);
    // Switching off has to reach the unit that was just woken, and the other two must stay off.
    parameters[delayStatus]->setValueNotifyingHost (0.0f);
    runBlock (processor);
    for (int position : { 0, 1, 2 })
        EXPECT_EQ (processor.getDelay (position).getParameter (0), 0.0f);

    // "Effects Status" below one half bypasses the delays and reverbs, not the lo-fi units.
    parameters[hostParameterIndex ("Effects Status")]->setValueNotifyingHost (0.4f);
    runBlock (processor);
    for (int position : { 0, 1, 2 })
    {
        EXPECT_EQ (processor.getDelay (position).getMode(), Bypassed);
        EXPECT_EQ (processor.getReverb (position).getMode(), Bypassed);
    }
    EXPECT_EQ (processor.getLoFi (0).getMode(), Normal);
}

TEST (ProcessorConstruction, ParameterChangesAllocateNothing)
{
    Processor processor;

    // Warm-up: the first change of each kind may build a unit's design on this thread once.
    const std::pair<int, float> changes[] {
        { hostParameterIndex ("Input Level"), 0.6f }, { hostParameterIndex ("Noise Gate Threshold"), 0.4f },
        { hostParameterIndex ("Effects Status"), 0.3f }, { hostParameterIndex ("Delay Delay Time"), 0.2f },
        { hostParameterIndex ("Delay Mix"), 0.8f }, { hostParameterIndex ("Delay Position"), 0.1f },
        { hostParameterIndex ("Reverb Wet Level"), 0.6f }, { hostParameterIndex ("Reverb Time"), 0.7f },
        { hostParameterIndex ("LoFi Frequency"), 0.3f }, { hostParameterIndex ("Cab A Status"), 0.3f },
        { hostParameterIndex ("Cab A Mic X"), 0.4f }, { hostParameterIndex ("Cab A HPF"), 0.2f },
        { hostParameterIndex ("Mixer Mode"), 1.0f }, { hostParameterIndex ("Mixer Level"), 0.9f },
        { hostParameterIndex ("Output Level"), 0.4f },
    };

    // Calls the listener method directly, so the measurement covers the processor's own handling
    // and leaves out the host parameter objects.
    for (const auto& [index, value] : changes)
        processor.parameterValueChanged (index, value);

    runBlock (processor);

    // Recorded on the host's thread, carried to the units by the next block: neither allocates.
    Testing::ScopedAllocationCheck check;
    // No value in the list is zero, so halving gives a new value each time and a shortcut for
    // unchanged values cannot hide an allocation.
    for (const auto& [index, value] : changes)
        processor.parameterValueChanged (index, value * 0.5f);
    runBlock (processor);
    // Counting has to end before the checks, as building their failure messages may allocate.
    check.stop();
    EXPECT_TRUE (check.isClean()) << check.describe ("parameterValueChanged and the next block");
    // Shows that the measured changes really arrived and were not just dropped: 0.9 * 0.5 = 0.45.
    EXPECT_FLOAT_EQ (processor.getMixerState().mixerLevel, 0.45f);
}

//==================================================================================================
TEST (ProcessorConstruction, SecondConstructionGivesTheSameStateAndWritesNothing)
{
    std::string firstState;
    {
        Processor first;
        firstState = state (first);
    }

    // Taken after the first processor has come and gone, so files it may have installed are part
    // of the starting point and only writes by the second one would show.
    const auto before = snapshot (banksFolder());
    // An empty folder would compare equal to itself, so the number of bank files is fixed before
    // the comparison means anything.
    ASSERT_EQ (before.size(), 3u);

    Processor second;
    EXPECT_EQ (state (second), firstState);
    EXPECT_EQ (snapshot (banksFolder()), before);

    // The state is one line of JSON and one zero byte.
    ASSERT_FALSE (firstState.empty());
    EXPECT_EQ (firstState.back(), '\0');
    EXPECT_EQ (firstState.front(), '{');
    EXPECT_EQ (firstState.find ('\n'), std::string::npos);
}

TEST (ProcessorConstruction, StressConstructionOnEightThreadsAtOnce)
{
    // Built by one processor alone and finished before the threads start, which gives them an
    // undisturbed state to compare with.
    std::string reference;
    {
        Processor processor;
        reference = state (processor);
    }

    constexpr int numThreads = 8;
    constexpr int rounds = 3;
    std::atomic<int> mismatches { 0 };
    std::atomic<int> ready { 0 };
    std::vector<std::thread> threads;

    for (int t = 0; t < numThreads; ++t)
        threads.emplace_back ([&]
        {
            ++ready;
            // Holds the threads back until the last one has arrived, so their constructions
            // overlap and do not run one after another.
            while (ready.load() < numThreads) {}

            for (int round = 0; round < rounds; ++round)
            {
                auto processor = std::make_unique<Processor>();
                // Mismatches are counted in an atomic and checked after the joins, so the threads
                // share nothing here but counters and the constant reference.
                if (state (*processor) != reference || processor->getParameters().size() != numHostParameters)
                    ++mismatches;
            }
        });

    // The threads capture local variables by reference, so they must have ended before this
    // function returns.
    for (auto& thread : threads)
        thread.join();

    EXPECT_EQ (mismatches.load(), 0);
    EXPECT_EQ (snapshot (banksFolder()).size(), 3u);
}

//==================================================================================================
TEST (ProcessorEditor, EachEditorStartsItsOwnTimerAt30Hz)
{
    juce::ScopedJuceInitialiser_GUI juce;
    Processor processor;

    // The second round opens a new editor on the same processor, after the first was destroyed at
    // the end of its round.
    for (int round = 0; round < 2; ++round)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
        auto* ours = dynamic_cast<QVLZantheraKVAudioProcessorEditor*> (editor.get());
        ASSERT_NE (ours, nullptr);

        EXPECT_EQ (ours->getWidth(), 975);
        EXPECT_EQ (ours->getHeight(), 600);
        EXPECT_TRUE (ours->isTimerRunning());
        // The interval is in whole milliseconds: 1000 / 30 = 33.3 is cut to 33.
        EXPECT_EQ (ours->getTimerInterval(), 33);
        EXPECT_FALSE (ours->presetListNeedsRefresh.load());
        EXPECT_EQ (processor.getActiveEditor(), nullptr);   // the host registers it, not the processor

        // The first modification reaches this editor's next tick; a new editor does not refill
        // for changes made before it existed.
        const int refills = ours->getNumListRefreshes();
        processor.parameterValueChanged (hostParameterIndex ("Input Level"), round == 0 ? 0.9f : 0.1f);
        processor.takeUpPendingParameterChanges();
        ours->timerCallback();
        // In round 0 the change modifies the program for the first time, which gives one refill.
        // In round 1 the program is already modified, so the count does not move and the new
        // editor has nothing to catch up on.
        EXPECT_EQ (ours->getNumListRefreshes(), refills + (round == 0 ? 1 : 0));
    }

    // With no editor open a change crashes nothing.
    processor.parameterValueChanged (hostParameterIndex ("Tuner Status"), 0.0f);
    // The last editor was destroyed with the loop's final round, so the take-up runs with nobody
    // to tell.
    processor.takeUpPendingParameterChanges();
}

//==================================================================================================
TEST (ProcessorParameters, StressHostChangesOnTwoThreadsWhileBlocksRunAndTheProgramTakesThemUp)
{
    Processor processor;
    auto& parameters = processor.getParameters();
    std::atomic<int> started { 0 }, writersDone { 0 };
    // The 4 is the number of threads that call this: two writers, audio and message. It must be
    // changed along with them, or the threads would wait forever or start too early.
    auto startTogether = [&] { ++started; while (started.load() < 4) std::this_thread::yield(); };

    // Each writer owns every other parameter: two threads storing one parameter at once may have
    // their listener calls arrive in the other order than their stores, and then no one can say
    // which value is the last.
    auto writer = [&] (uint32_t seed, int parity)
    {
        startTogether();

        for (int round = 0; round < 3000; ++round)
        {
            // A simple generator whose unsigned product wraps around at 32 bits by definition.
            // With fixed seeds, each writer produces the same sequence on every run, although the
            // interleaving of the threads still varies.
            seed = seed * 1664525u + 1013904223u;
            // Draws a number below half the parameter count, doubles it and adds the parity, so
            // one writer gets even indices and the other odd ones. The largest result is 2 *
            // (numHostParameters / 2 - 1) + 1, which stays inside the list.
            const int index = 2 * static_cast<int> ((seed >> 8) % static_cast<uint32_t> (numHostParameters / 2)) + parity;
            // The remainder is between 0 and 1000, so the value is a multiple of 0.001 and both
            // ends of the range can occur.
            parameters[index]->setValueNotifyingHost (static_cast<float> ((seed >> 12) % 1001u) / 1000.0f);
        }

        ++writersDone;
    };

    std::thread first (writer, 7u, 0), second (writer, 11u, 1);

    std::thread audio ([&]
    {
        startTogether();
        // Own buffers in place of runBlock's static ones, which the main thread uses after the
        // joins.
        juce::AudioBuffer<float> buffer (2, 64);
        juce::MidiBuffer midi;

        while (writersDone.load() < 2)
        {
            buffer.clear();
            processor.processBlock (buffer, midi);
        }
    });

    std::thread message ([&]
    {
        startTogether();

        // Takes changes up as fast as it can while they are still being recorded, so a change may
        // arrive in the middle of a take-up.
        while (writersDone.load() < 2)
            processor.takeUpPendingParameterChanges();
    });

    first.join();
    second.join();
    audio.join();
    message.join();

    // The audio and message loops may have made their last pass before the final writes. One more
    // block and one more take-up, now without other threads, deliver what is still pending.
    runBlock (processor);
    processor.takeUpPendingParameterChanges();

    // The program holds what the host parameters show, on their grid.
    for (int index = 0; index < numHostParameters; ++index)
        EXPECT_NEAR (processor.getCurrentProgramObject().getParameterValue (index), parameters[index]->getValue(), 0.0005f) << index;

    // The audio side is checked separately, since it receives the changes by its own route and
    // could lose one that the program got.
    EXPECT_FLOAT_EQ (processor.getMixerState().mixerLevel, processor.getCurrentProgramObject().getParameterValue (hostParameterIndex ("Mixer Level")));
}
