/*
 * Checks that the processor keeps the current program, the host parameters, the audio units and
 * the undo history in step when a program or bank is selected and when cabinet metadata changes.
 * The tests act through the processor's public calls and compare the four places; many run a block
 * first, because changes reach the units during processing. Some edit the current program directly
 * to create a state that the processor has not applied yet. The last test changes cabinets, files
 * and programs while a second thread processes blocks, and counts the blocks that allocated
 * memory.
 */
#include "plugin/processor/QVLZantheraKVAudioProcessor.h"

#include "plugin/editor/QVLZantheraKVAudioProcessorEditor.h"
#include "plugin/processor/HostParameterTable.h"

#include "framework/core/File.h"
#include "framework/model/PluginProperties.h"
#include "support/AllocationChecker.h"
#include "support/AudioFileImages.h"
#include "tests/framework/core/SpecialFolderRoot.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace Vantor;
using namespace Vantor::Testing;

namespace
{
    namespace fs = std::filesystem;
    using Processor = QVLZantheraKVAudioProcessor;

    constexpr int inputLevel = hostParameterIndex ("Input Level"), mixerLevel = hostParameterIndex ("Mixer Level");
    constexpr int ampAModel = hostParameterIndex ("Amp A Model"), ampBModel = hostParameterIndex ("Amp B Model");
    constexpr int cabAModel = hostParameterIndex ("Cab A Model"), cabBModel = hostParameterIndex ("Cab B Model");
    constexpr int cabAMicX = hostParameterIndex ("Cab A Mic X");

    // Gives a marker text for a value that is not a string, so that a comparison with it fails
    // readably.
    std::string text (const Variant& v) { return v.isString() ? v.getString().toByteString() : std::string ("<not a string>"); }

    // Host parameters hold values in steps of 0.001 while a program may hold finer ones, so 0.3333
    // in a program compares as 0.333 on the host.
    float snapped (float v) { return juce::NormalisableRange<float> (0.0f, 1.0f, 0.001f).snapToLegalValue (v); }

    void runBlock (Processor& processor)
    {
        // Shared by all calls of this helper, so just one thread may use it. The stress test's
        // audio thread has buffers of its own.
        static juce::AudioBuffer<float> buffer (2, 32);
        static juce::MidiBuffer midi;
        buffer.clear();
        processor.processBlock (buffer, midi);
    }

    /** The editor's bank editing, which changes a program in place. */
    Program& editableCurrentProgram (Processor& processor)
    {
        // A write through this reference goes past the processor: host parameters, units and
        // history learn of it only when the program is applied again.
        return const_cast<Program&> (processor.getCurrentProgramObject());
    }

    /** Counts the host's notifications. */
    struct HostNotifications : juce::AudioProcessorParameter::Listener
    {
        // Adds itself to each parameter of the processor, so it has to be created before the
        // action whose notifications are to be counted.
        explicit HostNotifications (Processor& p) : processor (p)
        {
            for (auto* parameter : processor.getParameters())
                parameter->addListener (this);
        }

        // Still uses the processor, which therefore has to outlive this object. Without the
        // removal the parameters would keep pointers to a destroyed listener.
        ~HostNotifications() override
        {
            for (auto* parameter : processor.getParameters())
                parameter->removeListener (this);
        }

        // Keeps the parameter indices in the order of the calls, so a test can check which
        // parameters were announced as well as how many.
        void parameterValueChanged (int index, float) override { indices.push_back (index); }
        void parameterGestureChanged (int, bool) override {}

        Processor& processor;
        std::vector<int> indices;
    };

    /** A short float WAV response; seed makes two files differ. */
    std::string writeResponseFile (const std::string& name, uint32 seed)
    {
        std::vector<float> x (600);
        for (size_t i = 0; i < x.size(); ++i)
        {
            // A pseudo-random sequence from unsigned arithmetic, which wraps around by definition.
            // The same seed gives the same file in each run.
            seed = seed * 1664525u + 1013904223u;
            // The upper 24 bits fit a float exactly and are scaled to -0.5 up to, but not
            // including, 0.5. The noise then falls by a factor of e every 100 samples, to about
            // 0.0025 of its start at the end, like a short room response.
            x[i] = (float (seed >> 8) / float (1u << 24) - 0.5f) * std::exp (-float (i) / 100.0f);
        }

        WaveFileLayout spec;
        // Format tag 3 means floating-point samples in a WAV file. It has to agree with the 32
        // bits and the arguments given to encode.
        spec.formatTag = 3;
        spec.bits = 32;
        const Bytes bytes = makeWave (spec, encode ({ x }, Container::wave, 32, true));
        const fs::path path = fs::path (VantorTest::SpecialFolderRoot::path()) / name;
        std::ofstream out (path, std::ios::binary | std::ios::trunc);
        out.write (reinterpret_cast<const char*> (bytes.data()), std::streamsize (bytes.size()));
        // The stream is closed when the function ends, so the file is complete by the time the
        // caller passes its path on.
        return path.string();
    }

    const CabSimulator& cabinetA (const Processor& processor, int channel) { return processor.getCabinet (channel); }

    /** The cabinet a locked chain must play for the amplifier model's value. */
    std::string lockedCabinet (float model)
    {
        // The value is cut to a step, not rounded: 0.5 gives 1.5, step 1 and "Cab 2"; 0.333 gives
        // 0.999, step 0 and "Cab 1". Exactly 1.0 gives step 3, which is folded back to "Cab 3".
        const int step = static_cast<int> (3.0f * model);
        return "Cab " + std::to_string (step <= 2 ? step + 1 : 3);
    }

    /** Whether a program's lock settings already agree with its cabinet (applying it changes nothing). */
    bool lockAgrees (const Program& program, const char* lockKey, int ampIndex, int cabIndex, const char* cabinetKey)
    {
        const Variant& lock = program.getMetadataValue (lockKey);
        // A lock that is off or not a bool demands nothing of the cabinet.
        if (! (lock.isBool() && lock.getBool()))
            return true;
        // Compares snapped values, as the host holds them. Near a third this matters, because a
        // small difference there decides between two cabinets.
        return snapped (program.getParameterValue (cabIndex)) == 0.0f
            && text (program.getMetadataValue (cabinetKey)) == lockedCabinet (snapped (program.getParameterValue (ampIndex)));
    }
}

//==================================================================================================
TEST (ProgramSelection, SameProgramDoesNothingUnlessForced)
{
    Processor processor;
    auto& history = processor.getUndoRedoHandler();
    const int current = processor.getProgramBanks().getCurrentBank().getCurrentProgramIndex();

    // A bank edit the units have not seen yet, and one action in the history.
    const float edited = processor.getParameters()[inputLevel]->getValue() < 0.5f ? 0.8f : 0.2f;
    // The new value is 0.8 or 0.2, whichever lies on the other side of 0.5 from the host's value,
    // so an applied edit cannot be confused with the old state.
    editableCurrentProgram (processor).setParameterValue (inputLevel, edited);
    // Put in by hand so that a cleared history can be told from one that was left alone.
    history.addAction ({ Variant ("Parameter"), Variant (inputLevel), Variant (0.1), Variant (0.2) });

    // The index is already current and the selection is not forced, so neither host nor units may
    // pick up the edit.
    processor.selectProgram (current, false);
    runBlock (processor);
    EXPECT_NE (processor.getParameters()[inputLevel]->getValue(), edited);
    EXPECT_NE (processor.getMixerState().inputGain, 2.0f * edited);
    EXPECT_EQ (history.getNumActions(), 1);

    processor.selectProgram (current, true);
    runBlock (processor);
    EXPECT_EQ (processor.getParameters()[inputLevel]->getValue(), edited);
    // The mixer works with twice the parameter value: an edit of 0.8 must arrive as a gain of 1.6.
    EXPECT_FLOAT_EQ (processor.getMixerState().inputGain, 2.0f * edited);
    // Applying a program empties the history, since its actions belonged to the state before.
    EXPECT_EQ (history.getNumActions(), 0);

    // Outside the bank: nothing.
    const int count = processor.getProgramBanks().getCurrentBank().getNumPrograms();
    // One below the range, the first index past it and one further on. Forcing a selection does
    // not lift the range check.
    for (int index : { -1, count, count + 5 })
    {
        processor.selectProgram (index, true);
        EXPECT_EQ (processor.getProgramBanks().getCurrentBank().getCurrentProgramIndex(), current) << index;
    }
}

TEST (ProgramSelection, SameBankDoesNothingEvenWithUnsavedEdits)
{
    Processor processor;
    auto& parameters = processor.getParameters();
    // Changed from the host's side, so the program has yet to take the value up when the bank is
    // selected.
    parameters[mixerLevel]->setValueNotifyingHost (0.123f);
    processor.getUndoRedoHandler().addAction ({ Variant ("Parameter"), Variant (mixerLevel), Variant (0.5), Variant (0.123) });

    processor.selectProgramBank (processor.getProgramBanks().getCurrentBankIndex());
    EXPECT_TRUE (processor.getCurrentProgramObject().isModified());
    EXPECT_FLOAT_EQ (processor.getCurrentProgramObject().getParameterValue (mixerLevel), 0.123f);   // taken up, not reverted
    EXPECT_FLOAT_EQ (parameters[mixerLevel]->getValue(), 0.123f);
    // The action added by hand is still there, so choosing the current bank did not apply its
    // program again.
    EXPECT_EQ (processor.getUndoRedoHandler().getNumActions(), 1);

    // Indices just outside the list on either side leave bank 0 current, the one a new processor
    // starts on.
    for (int index : { -1, processor.getProgramBanks().getNumBanks() })
    {
        processor.selectProgramBank (index);
        EXPECT_EQ (processor.getProgramBanks().getCurrentBankIndex(), 0) << index;
    }
}

TEST (ProgramSelection, EveryApplicationSetsHostAndUnitsSilentlyAndKeepsTheModifiedMark)
{
    Processor processor;
    const ProgramBankAggregator& banks = processor.getProgramBanks();
    // The bank switch further down goes to program 3.
    ASSERT_GE (banks.getBank (0).getNumPrograms(), 4);

    // Compares host, units and history with the current program after a selection. The modified
    // mark has to be read before the selection and handed in, because by now it could have
    // changed.
    auto expectApplied = [&] (const std::string& what, const HostNotifications& notifications, bool wasModified)
    {
        SCOPED_TRACE (what);
        const Program& program = processor.getCurrentProgramObject();
        const bool agrees = lockAgrees (program, "AmpCabinetALocked", ampAModel, cabAModel, "InternalCabinetA")
                         && lockAgrees (program, "AmpCabinetBLocked", ampBModel, cabBModel, "InternalCabinetB");

        for (int i = 0; i < numHostParameters; ++i)
            EXPECT_EQ (processor.getParameters()[i]->getValue(), snapped (program.getParameterValue (i))) << hostParameters[(size_t) i].name;

        if (agrees)
        {
            // Loading a program sets the host parameters without calling their listeners.
            EXPECT_TRUE (notifications.indices.empty());
            EXPECT_EQ (program.isModified(), wasModified);
        }

        // The units are checked after a block, the host parameters above without one: the host
        // side must be right as soon as the selection returns.
        runBlock (processor);
        // This line and the next look at different chains, channels and parameters, so swapped
        // indices would not go unnoticed.
        EXPECT_EQ (processor.getAmpSimulator (0, 1).getParameter (AmpSimulator::ampModel), program.getParameterValue (ampAModel));
        EXPECT_EQ (processor.getAmpSimulator (1, 0).getParameter (AmpSimulator::amp3Gain), program.getParameterValue (hostParameterIndex ("Amp 3B Gain")));
        EXPECT_EQ (text (cabinetA (processor, 0).getMetadata ("InternalCabinet")), text (program.getMetadataValue ("InternalCabinetA")));
        EXPECT_EQ (processor.getUndoRedoHandler().getNumActions(), 0);
    };

    // Every program of the first bank.
    for (int index = 0; index < banks.getBank (0).getNumPrograms(); ++index)
    {
        // A new listener on each pass, registered before the selection, so that its list holds the
        // notifications of this selection alone.
        HostNotifications notifications (processor);
        // Read from the bank, as the program at this index need not be the current one yet.
        const bool wasModified = banks.getBank (0).getProgram (index).isModified();
        processor.selectProgram (index, true);
        expectApplied ("program " + std::to_string (index), notifications, wasModified);
    }

    // Bank A at program 3, then bank B, then A again: A's program 3.
    processor.selectProgram (3, false);
    processor.selectProgramBank (1);
    expectApplied ("bank 1", HostNotifications (processor), banks.getBank (1).getCurrentProgram().isModified());
    EXPECT_EQ (banks.getCurrentBankIndex(), 1);

    {
        HostNotifications notifications (processor);
        processor.selectProgramBank (0);
        EXPECT_EQ (banks.getCurrentBankIndex(), 0);
        // A bank remembers its own current program while another bank is in use.
        EXPECT_EQ (banks.getBank (0).getCurrentProgramIndex(), 3);
        expectApplied ("back to bank 0", notifications, banks.getBank (0).getProgram (3).isModified());
    }
}

TEST (ProgramSelection, ALockedProgramBringsItsCabinetInLine)
{
    Processor processor;
    Program& program = editableCurrentProgram (processor);
    program.addMetadata ("AmpCabinetALocked", Variant (true));   // as stored: not modified yet
    program.setParameterValue (ampAModel, 0.5f);                 // amplifier 2
    program.setParameterValue (cabAModel, 0.7f);                 // an impulse-response file
    program.setMetadataValue ("InternalCabinetA", Variant ("Cab 1"));
    const bool readOnly = program.isReadOnly();
    // The read-only mark is taken off for storing and then put back, so the program is saved and
    // carries the mark it had.
    program.setReadOnly (false);
    program.storeValues();
    program.setReadOnly (readOnly);
    // Makes sure that the modified mark found after the selection comes from the selection.
    ASSERT_FALSE (program.isModified());

    HostNotifications notifications (processor);
    // Forced, as this program is already the current one and would otherwise not be applied.
    processor.selectProgram (processor.getProgramBanks().getCurrentBank().getCurrentProgramIndex(), true);
    runBlock (processor);

    // Amplifier value 0.5 is step 1, so the lock wants "Cab 2", and the built-in cabinet means
    // "Cab A Model" at 0.
    EXPECT_EQ (text (program.getMetadataValue ("InternalCabinetA")), "Cab 2");
    EXPECT_EQ (program.getParameterValue (cabAModel), 0.0f);
    EXPECT_TRUE (program.isModified());
    // The one value the selection itself changed against the program is announced, and exactly
    // once. The host could not know of it otherwise.
    EXPECT_EQ (notifications.indices, std::vector<int> { cabAModel });
    // The correction belongs to loading the program and is not something to undo.
    EXPECT_EQ (processor.getUndoRedoHandler().getNumActions(), 0);

    // Both channels of chain A have a cabinet of their own, and each must have followed.
    for (int channel : { 0, 1 })
    {
        EXPECT_EQ (text (cabinetA (processor, channel).getMetadata ("InternalCabinet")), "Cab 2") << channel;
        EXPECT_EQ (cabinetA (processor, channel).getParameter (CabSimulator::modelParameter), 0.0f) << channel;
    }
}

TEST (ProgramSelection, UpgradingAnOldReadOnlyBankMigratesItOnce)
{
    Processor processor;
    const Program& templateProgram = processor.getProgramBanks().getBank (0).getProgram (0);
    ProgramBank bank ("Old Factory", templateProgram, PluginProperties::getInstance());

    // Has to come before storeProgram: a program takes over the version of its bank when it is
    // stored there, as the assertion below confirms.
    bank.setVersion (1000);                   // written before the cabinet renderer existed
    Program old = templateProgram;
    old.setName ("Old 1");
    old.setParameterValue (cabAModel, 0.375f);    // the former second built-in cabinet
    old.setParameterValue (cabAMicX, 0.9f);       // renderer values of that era go to their defaults
    old.storeValues();
    bank.storeProgram (old, true);
    bank.setReadOnly (true);
    // The stored program is the last one, because a new bank already starts with a program of its
    // own.
    ASSERT_EQ (bank.getProgram (bank.getNumPrograms() - 1).getVersion(), 1000);

    processor.upgradeProgramBank (bank);
    ASSERT_GE (bank.getNumPrograms(), 1);
    const Program& migrated = bank.getProgram (bank.getNumPrograms() - 1);
    EXPECT_TRUE (bank.isReadOnly());
    // The version of the bank is raised along with those of its programs, and the read-only mark
    // is kept.
    EXPECT_EQ (bank.getVersion(), 1500);
    EXPECT_EQ (migrated.getVersion(), 1500);
    // The old value 0.375 * 4 = 1.5 is step 1, the second cabinet.
    EXPECT_EQ (text (migrated.getMetadataValue ("InternalCabinetA")), "Cab 2");
    EXPECT_EQ (migrated.getParameterValue (cabAModel), 0.0f);
    EXPECT_NE (migrated.getParameterValue (cabAMicX), 0.9f);

    // Stamped 1500 now: a second upgrade leaves every value alone.
    const_cast<Program&> (migrated).setParameterValue (cabAModel, 0.375f);
    // If the version were not respected, the 0.375 put back above would be converted to 0 again.
    processor.upgradeProgramBank (bank);
    // Fetched from the bank again instead of through the earlier reference, so the check does not
    // depend on the upgrade keeping the same object in place.
    EXPECT_EQ (bank.getProgram (bank.getNumPrograms() - 1).getParameterValue (cabAModel), 0.375f);
    EXPECT_TRUE (bank.isReadOnly());
}

//==================================================================================================
TEST (CabinetMetadata, ChangesTheirUndoActionsAndTheLockSideEffect)
{
    // Sets up JUCE's message handling. Declared before the processor, so it is destroyed after it.
    juce::ScopedJuceInitialiser_GUI juce;
    Processor processor;
    // Later checks compare with this starting value, so it does not matter what construction
    // counted.
    const std::uint32_t listChanges = processor.getProgramListChangeCount();
    auto& history = processor.getUndoRedoHandler();
    auto& parameters = processor.getParameters();
    // Stays valid as the program under test because this test selects no other one.
    const Program& program = processor.getCurrentProgramObject();
    ASSERT_FALSE (program.isModified());

    // Counts back from the newest action: 0 is the last one, 1 the one before it. The history must
    // hold more than fromEnd actions.
    auto lastAction = [&] (int fromEnd) -> const AbstractUndoRedoHandler::Action&
    {
        return history.getAction (history.getNumActions() - 1 - fromEnd);
    };

    // A file that does not exist: refused, nothing changes.
    const std::string missing = (fs::path (VantorTest::SpecialFolderRoot::path()) / "missing.wav").string();
    EXPECT_FALSE (processor.setMetadata ("IRPathA", Variant (missing.c_str())).ok);
    EXPECT_EQ (text (program.getMetadataValue ("IRPathA")), "");
    EXPECT_EQ (history.getNumActions(), 0);
    EXPECT_FALSE (program.isModified());
    // A refused change leaves no trace in the program, the history, the modified mark or the list
    // counter.
    EXPECT_EQ (processor.getProgramListChangeCount(), listChanges);

    // A real file, then the empty path: each one action; the list change is counted for the first
    // change only.
    const std::string file = writeResponseFile ("metadata-a.wav", 5u);
    ASSERT_TRUE (processor.setMetadata ("IRPathA", Variant (file.c_str())).ok);
    // The cabinet has the path as soon as setMetadata returns, without a block in between.
    EXPECT_EQ (text (cabinetA (processor, 1).getMetadata ("IRPath")), file);
    EXPECT_EQ (processor.getProgramListChangeCount(), listChanges + 1);
    ASSERT_TRUE (processor.setMetadata ("IRPathA", Variant ("")).ok);
    EXPECT_EQ (processor.getProgramListChangeCount(), listChanges + 1);
    ASSERT_EQ (history.getNumActions(), 2);
    EXPECT_EQ (text (lastAction (0).getType()), "Metadata");
    EXPECT_EQ (text (lastAction (0).getKey()), "IRPathA");
    // The action holds the value before and after the change, so undoing the emptied path brings
    // the file back.
    EXPECT_EQ (text (lastAction (0).getUndoValue()), file);
    EXPECT_EQ (text (lastAction (0).getRedoValue()), "");
    EXPECT_EQ (text (processor.getMetadata ("IRPathA")), "");

    // A built-in cabinet that does not exist is refused by the cabinets.
    EXPECT_FALSE (processor.setMetadata ("InternalCabinetB", Variant ("Cab 21")).ok);
    // The built-in cabinets end at "Cab 20". A refused name adds no action.
    EXPECT_EQ (history.getNumActions(), 2);

    // Lock off: only the flag; a later amplifier change leaves the cabinet alone.
    ASSERT_TRUE (processor.setMetadata ("InternalCabinetA", Variant ("Cab 7")).ok);
    // Moves the model away from the built-in cabinet, so a side effect of switching the lock off
    // would be visible.
    parameters[cabAModel]->setValueNotifyingHost (0.8f);
    // Taken after the host change, so that the comparison counts the actions of setMetadata and
    // nothing else.
    const int before = history.getNumActions();
    ASSERT_TRUE (processor.setMetadata ("AmpCabinetALocked", Variant (false)).ok);
    EXPECT_EQ (history.getNumActions(), before + 1);
    EXPECT_FALSE (program.getMetadataValue ("AmpCabinetALocked").getBool());
    EXPECT_EQ (text (program.getMetadataValue ("InternalCabinetA")), "Cab 7");
    EXPECT_FLOAT_EQ (program.getParameterValue (cabAModel), 0.8f);
    parameters[ampAModel]->setValueNotifyingHost (1.0f);
    runBlock (processor);
    // A locked chain would move to "Cab 3" for amplifier value 1. The block and this call give
    // such a change the chance to arrive before the cabinet is checked.
    processor.takeUpPendingParameterChanges();
    EXPECT_EQ (text (cabinetA (processor, 0).getMetadata ("InternalCabinet")), "Cab 7");

    // Lock on: "Cab A Model" to the built-in cabinet on the host, the cabinet of the amplifier,
    // two actions (the cabinet name, then the lock).
    struct Case { float model; const char* cabinet; bool lockedBefore; };
    // The values lie on both sides of a step: 0.3333 is snapped to 0.333, and 0.333 * 3 = 0.999 is
    // still step 0, while 0.34 * 3 = 1.02 is step 1. The last member is the lock's state before
    // the case; it is false just for the first, since each case leaves the lock on.
    const Case cases[] { { 0.5f, "Cab 2", false }, { 1.0f, "Cab 3", true }, { 0.0f, "Cab 1", true },
                         { 0.3333f, "Cab 1", true }, { 0.34f, "Cab 2", true } };

    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.model);
        parameters[ampAModel]->setValueNotifyingHost (c.model);
        // Sets the file model again for each case, so that every pass has to bring it back to the
        // built-in cabinet, even when the lock was already on.
        parameters[cabAModel]->setValueNotifyingHost (0.8f);
        const int actionsBefore = history.getNumActions();
        // A copy, because the program's own value changes in the next call and is needed
        // afterwards as the expected undo value.
        const Variant cabinetBefore = program.getMetadataValue ("InternalCabinetA");

        ASSERT_TRUE (processor.setMetadata ("AmpCabinetALocked", Variant (true)).ok);
        EXPECT_EQ (parameters[cabAModel]->getValue(), 0.0f);
        EXPECT_EQ (program.getParameterValue (cabAModel), 0.0f);
        EXPECT_EQ (text (program.getMetadataValue ("InternalCabinetA")), c.cabinet);
        EXPECT_EQ (text (cabinetA (processor, 1).getMetadata ("InternalCabinet")), c.cabinet);

        // The order matters for undo: the cabinet comes first and the flag last, so the flag is
        // taken back before the cabinet.
        ASSERT_EQ (history.getNumActions(), actionsBefore + 2);
        EXPECT_EQ (text (lastAction (1).getKey()), "InternalCabinetA");
        EXPECT_EQ (text (lastAction (1).getUndoValue()), text (cabinetBefore));
        EXPECT_EQ (text (lastAction (1).getRedoValue()), c.cabinet);
        EXPECT_EQ (text (lastAction (0).getKey()), "AmpCabinetALocked");
        EXPECT_EQ (lastAction (0).getUndoValue().getBool(), c.lockedBefore);
        EXPECT_TRUE (lastAction (0).getRedoValue().getBool());

        runBlock (processor);
        // The host and the program were right at once; the unit's model parameter is checked after
        // a block.
        EXPECT_EQ (cabinetA (processor, 0).getParameter (CabSimulator::modelParameter), 0.0f);
    }

    // A lock that is not a bool counts as off: the side effect does not run.
    parameters[cabAModel]->setValueNotifyingHost (0.8f);
    // The value is accepted as metadata, but the number 1 is not the bool true, so the cabinet
    // model stays at 0.8.
    ASSERT_TRUE (processor.setMetadata ("AmpCabinetALocked", Variant (1)).ok);
    EXPECT_FLOAT_EQ (parameters[cabAModel]->getValue(), 0.8f);

    // Names that are not metadata of a program.
    const Result unknown = processor.setMetadata ("IRPathC", Variant (""));
    EXPECT_FALSE (unknown.ok);
    EXPECT_EQ (unknown.message.toByteString(), "Unknown Metadata key: IRPathC");
    EXPECT_FALSE (processor.applyMetadata ("AmpLock", Variant (true)).ok);
    EXPECT_TRUE (processor.getMetadata ("IRPathC").isNull());
    // The failed call must not have added the key to the program.
    EXPECT_TRUE (program.getMetadataValue ("IRPathC").isNull());
    // The many changes since the first one have not moved the counter again.
    EXPECT_EQ (processor.getProgramListChangeCount(), listChanges + 1);
}

//==================================================================================================
// Turning the lock on is two actions (the cabinet of the amplifier, then the flag): two undos take
// back the flag and then the cabinet, a redo brings the cabinet again and keeps the rest of the
// redo tail.
TEST (CabinetMetadata, ALockIsUndoneInTwoStepsAndRedone)
{
    juce::ScopedJuceInitialiser_GUI juce;
    Processor processor;
    auto& history = processor.getUndoRedoHandler();
    const Program& program = processor.getCurrentProgramObject();

    // With the lock off, the amplifier change below cannot choose a cabinet, so "Cab 7" can be set
    // as a known starting point.
    ASSERT_TRUE (processor.setMetadata ("AmpCabinetALocked", Variant (false)).ok);
    processor.getParameters()[ampAModel]->setValueNotifyingHost (0.5f);
    runBlock (processor);
    processor.takeUpPendingParameterChanges();
    // Differs from "Cab 2", which the lock chooses for amplifier value 0.5, so both undo steps can
    // be told apart.
    ASSERT_TRUE (processor.setMetadata ("InternalCabinetA", Variant ("Cab 7")).ok);

    ASSERT_TRUE (processor.setMetadata ("AmpCabinetALocked", Variant (true)).ok);
    EXPECT_EQ (text (program.getMetadataValue ("InternalCabinetA")), "Cab 2");

    ASSERT_TRUE (history.undo());
    EXPECT_FALSE (program.getMetadataValue ("AmpCabinetALocked").getBool());
    // The first undo takes back the flag alone, the newest action. The cabinet is a separate step.
    EXPECT_EQ (text (program.getMetadataValue ("InternalCabinetA")), "Cab 2");

    ASSERT_TRUE (history.undo());
    EXPECT_EQ (text (program.getMetadataValue ("InternalCabinetA")), "Cab 7");
    // Asks the processor as well as the program, since an undo has to reach both.
    EXPECT_EQ (text (processor.getMetadata ("InternalCabinetA")), "Cab 7");

    ASSERT_TRUE (history.redo());
    EXPECT_EQ (text (program.getMetadataValue ("InternalCabinetA")), "Cab 2");
    // Redo follows the recorded order, so the cabinet returns while the lock is still off.
    EXPECT_FALSE (program.getMetadataValue ("AmpCabinetALocked").getBool());
    // The flag is still waiting to be redone. It would be gone if bringing back the cabinet had
    // been recorded as a new action.
    EXPECT_TRUE (history.canRedo());
}

TEST (CabinetMetadata, StressSwitchingCabinetsFilesAndProgramsWhileBlocksRun)
{
    Processor processor;
    // Two different files, so that the path really changes from round to round and a new response
    // has to be loaded.
    const std::string files[] { writeResponseFile ("stress-a.wav", 11u), writeResponseFile ("stress-b.wav", 23u) };
    const int numPrograms = processor.getProgramBanks().getCurrentBank().getNumPrograms();

    std::atomic<bool> done { false };
    // The audio thread just counts, and the main thread checks the result after joining it.
    // Atomics make the counters readable from both.
    std::atomic<int> blocksThatAllocated { 0 }, blocks { 0 };

    std::thread audio ([&]
    {
        // Created before the loop and outside the allocation check, so the buffers' own memory is
        // not counted.
        juce::AudioBuffer<float> buffer (2, 64);
        juce::MidiBuffer midi;

        while (! done.load())
        {
            buffer.clear();
            // Begins after the buffer is cleared and is stopped straight after processBlock, so it
            // covers the processing and nothing else in the loop.
            ScopedAllocationCheck check;
            processor.processBlock (buffer, midi);
            check.stop();
            if (! check.isClean())
                ++blocksThatAllocated;
            ++blocks;
        }
    });

    // No ASSERT may be used while the thread runs: leaving the test early would destroy a thread
    // that has not been joined, which ends the whole program.
    for (int round = 0; round < 60; ++round)
    {
        EXPECT_TRUE (processor.setMetadata ("IRPathA", Variant (files[round % 2].c_str())).ok);
        // Goes through all the built-in cabinets: round 0 gives "Cab 1", round 19 gives "Cab 20",
        // and round 20 starts again.
        EXPECT_TRUE (processor.setMetadata ("InternalCabinetA", Variant (String ("Cab ") + (1 + round % 20))).ok);
        processor.getParameters()[ampAModel]->setValueNotifyingHost (static_cast<float> (round % 3) / 3.0f);

        // Every sixth round applies a program over the changes just made: round 5 selects program
        // 0, round 11 program 1, and so on, wrapping at the number of programs.
        if (round % 6 == 5)
            processor.selectProgram ((round / 6) % numPrograms, true);
    }

    // The rounds may be over before the thread has done much. Without this wait, a count of zero
    // allocations could come from hardly a block.
    while (blocks.load() < 10)
        std::this_thread::yield();

    done = true;
    // The processor is used by the thread until here, so the join has to come before the direct
    // calls below and before the processor is destroyed.
    audio.join();
    EXPECT_EQ (blocksThatAllocated.load(), 0);

    // A locked amplifier change the audio thread carried late may still pick a cabinet: the
    // program and the cabinets agree again after the next application.
    processor.selectProgram (0, true);
    // The helper with its shared buffers can be used now that no other thread processes blocks.
    runBlock (processor);
    processor.takeUpPendingParameterChanges();
    const Program& program = processor.getCurrentProgramObject();
    // The two checks look at different channels, one for the cabinet name and one for the path.
    EXPECT_EQ (text (cabinetA (processor, 0).getMetadata ("InternalCabinet")), text (program.getMetadataValue ("InternalCabinetA")));
    EXPECT_EQ (text (cabinetA (processor, 1).getMetadata ("IRPath")), text (program.getMetadataValue ("IRPathA")));
}
