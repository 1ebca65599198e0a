/*
 * Tests AudioProcessor's routing, transitions, hooks and real-time behaviour by driving small
 * subclasses of it. MarkerUnit writes samples that encode the operation, the channel weight and
 * the running position, so an expected block can be computed from the inputs and the count taken
 * before the call. RecordingUnit instead logs its hook calls as text, which a test drains after a
 * step to compare names, values and order. Tests of transitions set the length and target first,
 * then the state or mode, then process blocks and look at output, state and counter. The last two
 * tests check the process calls for allocations and for a state change that races with the end of
 * a transition.
 */
#include "dsp/processing/AudioProcessor.h"

#include "support/AllocationChecker.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

using namespace Vantor;

namespace
{
    // These values also index the supported table of a later test, which therefore relies on them
    // being 0 to 4 in this order.
    constexpr int32 allConfigurations[] { MonoToMono, MonoToDualMono, MonoToStereo, StereoToStereo, DualMonoToDualMono };
    constexpr int32 allStates[] { Normal, Bypassed, Muted, SilentRun, Tail };

    bool hasTwoOutputs (int32 configuration) { return configuration != MonoToMono; }
    bool hasTwoInputs (int32 configuration) { return configuration == StereoToStereo || configuration == DualMonoToDualMono; }

    /** A unit whose every output sample tells which operation wrote it and when: each processing
        operation mixes its inputs with its own weights and adds 1000 + the running count of samples
        it has processed. So a block reveals the routing, and a tail reveals how the ring-out was
        chunked and where each chunk landed. Chunk lengths are kept in a fixed array so that the
        process paths stay allocation-free. */
    class MarkerUnit : public AudioProcessor
    {
    public:
        explicit MarkerUnit (int32 inputs = 2, int32 outputs = 2, float rate = 1000.0f)
            : AudioProcessor (inputs, outputs, rate)
        {
        }

        using AudioProcessor::setTransitionCounterForTesting;

        // Samples processed so far over all runs. It feeds the marker, so two blocks with equal
        // input still give different output.
        int64 processed = 0;
        std::array<int32, 16> runLengths {};
        // Total number of runs, which may exceed the 16 lengths kept in runLengths.
        int32 runs = 0;

        /** What the unit writes for a block of configuration c starting at running count k. */
        static void expected (int32 c, const std::vector<double>& in1, const std::vector<double>& in2, int64 k,
                              std::vector<double>& out1, std::vector<double>& out2)
        {
            // Both outputs are resized and zeroed first, so a configuration with one output leaves
            // out2 silent.
            const size_t n = in1.size();
            out1.assign (n, 0.0);
            out2.assign (n, 0.0);

            for (size_t i = 0; i < n; ++i)
            {
                // Mirrors ring() of the unit in double. With k = 40, i = 3 and an input of 2,
                // weight 2 gives 4 + 1043 = 1047.
                const double ring = 1000.0 + static_cast<double> (k) + static_cast<double> (i);

                switch (c)
                {
                    case MonoToMono:         out1[i] = 2.0 * in1[i] + ring; break;
                    case MonoToDualMono:     out1[i] = out2[i] = 2.0 * in1[i] + ring; break; // default: mono, duplicated
                    case MonoToStereo:       out1[i] = 2.0 * in1[i] + ring; out2[i] = -out1[i]; break;
                    case StereoToStereo:     out1[i] = 2.0 * in1[i] + ring; out2[i] = 3.0 * in2[i] + ring; break;
                    case DualMonoToDualMono: out1[i] = 4.0 * in1[i] + ring; out2[i] = 5.0 * in2[i] + ring; break;
                    default: break;
                }
            }
        }

    protected:
        // Both precisions forward to the same templates. The mono to dual mono operation has no
        // override here, so that configuration tests what the base class does with the mono one.
        void doProcessMonoToMono (const double* in, double* out, int32 n) override { mono (in, out, n); }
        void doProcessMonoToMono (const float* in, float* out, int32 n) override { mono (in, out, n); }
        void doProcessMonoToStereo (const double* in, double* out1, double* out2, int32 n) override { wide (in, out1, out2, n); }
        void doProcessMonoToStereo (const float* in, float* out1, float* out2, int32 n) override { wide (in, out1, out2, n); }

        void doProcessStereoToStereo (const double* in1, const double* in2, double* out1, double* out2, int32 n) override
        {
            // Weights 2 and 3 here against 4 and 5 for dual mono make it visible which of the two
            // operations ran.
            pair (in1, in2, out1, out2, n, 2, 3);
        }

        void doProcessStereoToStereo (const float* in1, const float* in2, float* out1, float* out2, int32 n) override
        {
            pair (in1, in2, out1, out2, n, 2, 3);
        }

        void doProcessDualMonoToDualMono (const double* in1, const double* in2, double* out1, double* out2, int32 n) override
        {
            pair (in1, in2, out1, out2, n, 4, 5);
        }

        void doProcessDualMonoToDualMono (const float* in1, const float* in2, float* out1, float* out2, int32 n) override
        {
            pair (in1, in2, out1, out2, n, 4, 5);
        }

    private:
        // Reads processed as it stood before the current run, so record() must follow the sample
        // loop and not precede it.
        template <typename T>
        T ring (int32 i) const { return static_cast<T> (1000 + processed + i); }

        void record (int32 n)
        {
            // A seventeenth run no longer stores its length, but runs and processed still advance,
            // so the markers stay right in longer tests.
            if (runs < static_cast<int32> (runLengths.size()))
                runLengths[static_cast<size_t> (runs)] = n;

            ++runs;
            processed += n;
        }

        // Each sample is read before it is written: the tail runs these in place.
        template <typename T>
        void mono (const T* in, T* out, int32 n)
        {
            for (int32 i = 0; i < n; ++i)
                out[i] = T (2) * in[i] + ring<T> (i);

            record (n);
        }

        template <typename T>
        void wide (const T* in, T* out1, T* out2, int32 n)
        {
            for (int32 i = 0; i < n; ++i)
            {
                // Computed once before either write, so out1 or out2 may be the same buffer as in.
                const T value = T (2) * in[i] + ring<T> (i);
                out1[i] = value;
                out2[i] = -value;
            }

            record (n);
        }

        template <typename T>
        void pair (const T* in1, const T* in2, T* out1, T* out2, int32 n, int weight1, int weight2)
        {
            for (int32 i = 0; i < n; ++i)
            {
                // Both inputs are read before either output is written, which keeps the result
                // right even if out1 shares memory with in2.
                const T left = T (weight1) * in1[i] + ring<T> (i);
                const T right = T (weight2) * in2[i] + ring<T> (i);
                out1[i] = left;
                out2[i] = right;
            }

            record (n);
        }
    };

    /** Calls the per-configuration process operation of configuration c. */
    template <typename T>
    void processBlock (AudioProcessor& unit, int32 c, const T* in1, const T* in2, T* out1, T* out2, int32 n)
    {
        // Pointers a configuration has no use for are not passed on, so callers may hand in null
        // for them. An unknown configuration calls nothing.
        switch (c)
        {
            case MonoToMono:         unit.processMonoToMono (in1, out1, n); break;
            case MonoToDualMono:     unit.processMonoToDualMono (in1, out1, out2, n); break;
            case MonoToStereo:       unit.processMonoToStereo (in1, out1, out2, n); break;
            case StereoToStereo:     unit.processStereoToStereo (in1, in2, out1, out2, n); break;
            case DualMonoToDualMono: unit.processDualMonoToDualMono (in1, in2, out1, out2, n); break;
            default: break;
        }
    }

    /** Output buffers with guard samples behind the block, to see that nothing lands outside it. */
    template <typename T>
    struct GuardedOutput
    {
        static constexpr int32 guard = 4;
        // A whole number that float holds exactly, so the guard comparison is exact in both
        // precisions.
        static constexpr double sentinel = -7.0;

        // Block and guard both start as the sentinel, so a sample the unit skips stays -7 too. For
        // n = 40 the vector holds 44 values and guardIntact() looks at 40 to 43.
        explicit GuardedOutput (int32 n) : samples (static_cast<size_t> (n + guard), T (sentinel)), length (n) {}

        T* data() { return samples.data(); }
        bool guardIntact() const
        {
            for (int32 i = length; i < length + guard; ++i)
                if (samples[static_cast<size_t> (i)] != T (sentinel))
                    return false;

            return true;
        }

        std::vector<T> samples;
        int32 length;
    };

    template <typename T>
    std::vector<T> convert (const std::vector<double>& values)
    {
        return std::vector<T> (values.begin(), values.end());
    }

    // ASSERT_EQ leaves only this helper at the first wrong sample, and the calling test carries
    // on. Exact comparison works because the expected values are whole numbers small enough for
    // float to represent.
    template <typename T>
    void expectBlock (const std::vector<double>& expected, const GuardedOutput<T>& actual, const char* which)
    {
        for (size_t i = 0; i < expected.size(); ++i)
            ASSERT_EQ (actual.samples[i], static_cast<T> (expected[i])) << which << " sample " << i;

        EXPECT_TRUE (actual.guardIntact()) << which << " written past the block";
    }
}

//======================================================================================================
// Routing of the five states through the five configurations, in both precisions.

template <typename T>
class AudioProcessorRouting : public ::testing::Test
{
};

using SampleTypes = ::testing::Types<double, float>;
TYPED_TEST_SUITE (AudioProcessorRouting, SampleTypes);

// For each state and configuration, four blocks of 40 samples are run past a transition of 100.
// Output, number of samples fed to the unit and resulting state are checked after each block.
TYPED_TEST (AudioProcessorRouting, EveryStateRoutesEveryConfigurationAndTransitionsEndOnTime)
{
    using T = TypeParam;
    constexpr int32 n = 40;               // a tail of 40 runs one whole chunk and an 8-sample rest
    constexpr int32 transitionSamples = 100;

    for (const int32 state : allStates)
    {
        for (const int32 c : allConfigurations)
        {
            SCOPED_TRACE ("state " + std::to_string (state) + ", configuration " + std::to_string (c));

            MarkerUnit unit;   // 1000 Hz: one sample per ms
            // Sets the target that SilentRun and Tail reach once 100 samples have passed. The
            // other states are expected to stay as they are, whatever the length.
            unit.setStateTransition (static_cast<float> (transitionSamples), Bypassed, true);
            unit.setState (state);

            const bool transient = state == SilentRun || state == Tail;

            for (int32 block = 0; block < 4; ++block)
            {
                // Silent run and tail have counted 40, 80, 120 samples after blocks 0 to 2: the third
                // block still runs them and leaves the state at the target.
                const int32 behaviour = transient && block == 3 ? Bypassed : state;

                std::vector<double> in1 (n), in2 (n);

                for (int32 i = 0; i < n; ++i)
                {
                    // Over the four blocks channel 1 runs from 1 to 160 and channel 2 from 500 to
                    // 659, so a swapped channel or a stale block gives a different value.
                    in1[static_cast<size_t> (i)] = 1.0 + i + n * block;
                    in2[static_cast<size_t> (i)] = 500.0 + i + n * block;
                }

                const auto typedIn1 = convert<T> (in1);
                const auto typedIn2 = convert<T> (in2);
                GuardedOutput<T> out1 (n), out2 (n);

                // Taken before the call, because the markers start from the count at that moment.
                const int64 processedBefore = unit.processed;
                const int32 runsBefore = unit.runs;
                // Channels that a configuration lacks are passed as null, so the routing must not
                // touch them.
                processBlock<T> (unit, c, typedIn1.data(), hasTwoInputs (c) ? typedIn2.data() : nullptr,
                                 out1.data(), hasTwoOutputs (c) ? out2.data() : nullptr, n);

                std::vector<double> want1, want2;
                const std::vector<double> silence (n, 0.0);

                switch (behaviour)
                {
                    case Normal:
                        MarkerUnit::expected (c, in1, in2, processedBefore, want1, want2);
                        break;

                    case Bypassed:
                        want1 = in1;
                        // With a single input, bypass copies it to both outputs.
                        want2 = hasTwoInputs (c) ? in2 : in1;
                        break;

                    case Muted:
                    case SilentRun:
                        // A silent run is silent at the output only; the unit still gets the
                        // block, as the sample count below verifies.
                        want1 = want2 = silence;
                        break;

                    case Tail:
                        // The unit rings out on silence while the dry input passes through, so the
                        // wanted block is the markers for zero input plus the input itself. Sample
                        // 0 of the first block in mono is 1000 + 1 = 1001.
                        MarkerUnit::expected (c, silence, silence, processedBefore, want1, want2);

                        for (size_t i = 0; i < want1.size(); ++i)
                        {
                            want1[i] += in1[i];
                            want2[i] += hasTwoInputs (c) ? in2[i] : in1[i];
                        }
                        break;

                    default:
                        FAIL();
                }

                expectBlock (want1, out1, "out1");

                if (hasTwoOutputs (c))
                    expectBlock (want2, out2, "out2");

                // Only the running states feed the unit: silent run the real block, tail two chunks.
                const bool runsUnit = behaviour == Normal || behaviour == SilentRun || behaviour == Tail;
                EXPECT_EQ (unit.processed - processedBefore, runsUnit ? n : 0);

                if (behaviour == Tail)
                {
                    // Stops on a mismatch, because the two indices below hold only if two runs
                    // were recorded. Tail blocks 0 to 2 fill entries 0 to 5 of the 16.
                    ASSERT_EQ (unit.runs - runsBefore, 2);
                    EXPECT_EQ (unit.runLengths[static_cast<size_t> (runsBefore)], 32);
                    EXPECT_EQ (unit.runLengths[static_cast<size_t> (runsBefore + 1)], 8);
                }

                const int32 stateAfter = transient && block >= 2 ? Bypassed : state;
                EXPECT_EQ (unit.getState(), stateAfter) << "after block " << block;
            }
        }
    }
}

TYPED_TEST (AudioProcessorRouting, TailChunksRingOutInWholeChunksThenTheRest)
{
    using T = TypeParam;

    struct Case { int32 n; std::vector<int32> runs; };
    // Block lengths beside the chunk lengths wanted: 100 is three times 32 and a rest of 4, 64
    // divides evenly without an empty last run, and blocks shorter than 32 run in one piece.
    const Case cases[] { { 100, { 32, 32, 32, 4 } }, { 10, { 10 } }, { 64, { 32, 32 } }, { 1, { 1 } } };

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE ("n = " + std::to_string (testCase.n));

        MarkerUnit unit;
        // One million samples at 1000 Hz, far beyond these blocks, so the tail cannot end during
        // the test.
        unit.setStateTransition (1.0e6f, Bypassed, true);
        unit.setState (Tail);

        const std::vector<T> in (static_cast<size_t> (testCase.n), T (0.5));
        GuardedOutput<T> out (testCase.n);
        unit.processMonoToMono (in.data(), out.data(), testCase.n);

        // Stops here on a wrong number of runs, since the loop below indexes by the expected one.
        ASSERT_EQ (unit.runs, static_cast<int32> (testCase.runs.size()));

        for (size_t r = 0; r < testCase.runs.size(); ++r)
            EXPECT_EQ (unit.runLengths[r], testCase.runs[r]);

        // Dry 0.5 plus the ring-out of silence: 1000 + the sample's position in the unit's run, so
        // the last (partial) chunk must land on the last samples of the block.
        for (int32 i = 0; i < testCase.n; ++i)
            ASSERT_EQ (out.samples[static_cast<size_t> (i)], T (0.5) + T (1000 + i)) << "sample " << i;

        EXPECT_TRUE (out.guardIntact());
    }
}

//======================================================================================================

TEST (AudioProcessor, StartsNormalMonoAtTheConstructedRateWithA250msTransition)
{
    MarkerUnit unit (1, 2, 44100.0f);

    EXPECT_EQ (unit.getMode(), Normal);
    EXPECT_EQ (unit.getState(), Normal);
    EXPECT_EQ (unit.getChannelConfiguration(), MonoToMono);
    EXPECT_EQ (unit.getSampleRate(), 44100.0f);
    EXPECT_EQ (unit.getBlockSize(), 0);
    EXPECT_EQ (unit.getNumInputs(), 1);
    EXPECT_EQ (unit.getNumOutputs(), 2);
    EXPECT_EQ (unit.getTempo(), 120.0f);
    // 0.25 s at 44100 Hz.
    EXPECT_EQ (unit.getTransitionLength(), 11025);
    EXPECT_EQ (unit.getTransitionTargetState(), Normal);
    EXPECT_EQ (unit.getTransitionCounter(), 0);
    EXPECT_EQ (unit.getTransitionSampleRate(), 44100.0f);

    const double in[3] { 1.0, 2.0, 3.0 };
    double out[3] {};
    unit.processMonoToMono (in, out, 3);
    // The third sample is twice its input plus the marker 1000 + 2, so 6 + 1002 = 1008.
    EXPECT_EQ (out[2], 2.0 * 3.0 + 1002.0);
}

TEST (AudioProcessor, ChannelArrayCallFollowsTheConfigurationAndTheState)
{
    // Two inputs and two outputs handed to the channel-array call; -7 marks untouched samples.
    struct Case { int32 state; int32 configuration; std::array<double, 2> out1; std::array<double, 2> out2; };
    // With left { 1, 1 } and right { 10, 11 }, stereo gives 3 * 10 + 1000 = 1030 and 3 * 11 + 1001
    // = 1034 on the second output, dual mono 5 * 10 + 1000 = 1050 and 5 * 11 + 1001 = 1056. The
    // bypassed MonoToMono row still expects both channels copied.
    const Case cases[]
    {
        { Normal, MonoToMono,         { 1002, 1003 }, { -7, -7 } },          // only outputs[0]
        { Normal, MonoToDualMono,     { 1002, 1003 }, { 1002, 1003 } },
        { Normal, MonoToStereo,       { 1002, 1003 }, { -1002, -1003 } },
        { Normal, StereoToStereo,     { 1002, 1003 }, { 1030, 1034 } },
        { Normal, DualMonoToDualMono, { 1004, 1005 }, { 1050, 1056 } },
        { Normal, 7,                  { 0, 0 }, { 0, 0 } },                  // unknown: silence
        { Bypassed, MonoToMono,       { 1, 1 }, { 10, 11 } },                // copy-all, whatever the configuration
        { Bypassed, StereoToStereo,   { 1, 1 }, { 10, 11 } },
        { Muted, StereoToStereo,      { 0, 0 }, { 0, 0 } },                  // zero-all
        { SilentRun, StereoToStereo,  { 0, 0 }, { 0, 0 } },
    };

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE ("state " + std::to_string (testCase.state) + ", configuration " + std::to_string (testCase.configuration));

        // A new unit per case keeps the running count at 0, on which the markers in the table are
        // based.
        MarkerUnit unit;
        unit.setChannelConfiguration (testCase.configuration);
        unit.setState (testCase.state);

        double left[2] { 1.0, 1.0 }, right[2] { 10.0, 11.0 };
        double outLeft[2] { -7.0, -7.0 }, outRight[2] { -7.0, -7.0 };
        double* inputs[2] { left, right };
        double* outputs[2] { outLeft, outRight };
        unit.processChannels (inputs, outputs, 2, 2, 2);

        EXPECT_EQ (outLeft[0], testCase.out1[0]);
        EXPECT_EQ (outLeft[1], testCase.out1[1]);
        EXPECT_EQ (outRight[0], testCase.out2[0]);
        EXPECT_EQ (outRight[1], testCase.out2[1]);
    }
}

// A bypassed call copies as many channels as both counts allow: 3 inputs and 2 outputs fill x and
// y and leave z at -7.
TEST (AudioProcessor, CopyAllAndZeroAllUseTheChannelCountsOfTheCall)
{
    MarkerUnit unit;
    float a[1] { 1.0f }, b[1] { 2.0f }, c[1] { 3.0f };
    float x[1] { -7.0f }, y[1] { -7.0f }, z[1] { -7.0f };
    float* inputs[3] { a, b, c };
    float* outputs[3] { x, y, z };

    unit.setState (Bypassed);
    unit.processChannels (inputs, outputs, 3, 2, 1);
    EXPECT_EQ (x[0], 1.0f);
    EXPECT_EQ (y[0], 2.0f);
    EXPECT_EQ (z[0], -7.0f);

    // One input against three outputs copies one channel. y keeps the 2 of the call before and z
    // its -7, so surplus outputs are not cleared.
    unit.processChannels (inputs, outputs, 1, 3, 1);
    EXPECT_EQ (y[0], 2.0f);
    EXPECT_EQ (z[0], -7.0f);

    unit.setState (Muted);
    // Muting clears all three outputs, including z, which the bypassed calls above did not reach.
    unit.processChannels (inputs, outputs, 3, 3, 1);
    EXPECT_EQ (x[0], 0.0f);
    EXPECT_EQ (y[0], 0.0f);
    EXPECT_EQ (z[0], 0.0f);
}

TEST (AudioProcessor, ChannelEntriesAreKeptWhileTheOwnStateIsBypassedOrMuted)
{
    MarkerUnit unit;
    double left[1] { 1.0 }, right[1] { 10.0 }, outLeft[1] {}, outRight[1] {};
    double* inputs[2] { left, right };
    double* outputs[2] { outLeft, outRight };

    unit.setState (Bypassed);
    // The new configuration is stored at once, but bypass keeps deciding what processChannels
    // does, so the setter must not rebind the channel calls here.
    unit.setChannelConfiguration (StereoToStereo);
    EXPECT_EQ (unit.getChannelConfiguration(), StereoToStereo);
    unit.processChannels (inputs, outputs, 2, 2, 1);
    EXPECT_EQ (outRight[0], 10.0);   // still copy-all

    unit.setState (Normal);          // binds the stored configuration
    unit.processChannels (inputs, outputs, 2, 2, 1);
    // The bypassed blocks did not advance the unit's count, so the marker is still 1000 and the
    // sample is 1030.
    EXPECT_EQ (outRight[0], 3.0 * 10.0 + 1000.0);
}

// A mode other than Normal decides the routing, and Normal hands the decision back to the unit's
// own state. getState() keeps reporting the own state, getEffectiveState() the deciding one.
TEST (AudioProcessor, ModeOverridesTheState)
{
    MarkerUnit unit;
    const double in[1] { 1.0 };
    double out[1] {};

    unit.setMode (Bypassed, false);
    EXPECT_EQ (unit.getState(), Normal);
    EXPECT_EQ (unit.getEffectiveState(), Bypassed);
    unit.processMonoToMono (in, out, 1);
    EXPECT_EQ (out[0], 1.0);

    unit.setState (Muted);           // own state changes, the mode still decides
    unit.processMonoToMono (in, out, 1);
    EXPECT_EQ (out[0], 1.0);

    unit.setMode (Normal, false);    // back to the own state
    unit.processMonoToMono (in, out, 1);
    // The Muted state set while the mode was in charge takes effect now, without another setState
    // call.
    EXPECT_EQ (out[0], 0.0);

    unit.setState (Normal);
    unit.processMonoToMono (in, out, 1);
    // The marker is still 1000, which shows that the bypassed and muted blocks before did not run
    // the unit.
    EXPECT_EQ (out[0], 2.0 + 1000.0);
}

// An unforced change must not cut a ring-out short, so the mode is stored at once while the tail
// keeps the routing until its 4 samples are over.
TEST (AudioProcessor, UnforcedModeChangeLeavesARunningTailBoundUntilItEnds)
{
    MarkerUnit unit;
    unit.setStateTransition (4.0f, Bypassed, true);   // 4 samples
    unit.setState (Tail);

    const double in[2] { 1.0, 1.0 };
    double out[2] {};

    unit.setMode (Bypassed, false);
    EXPECT_EQ (unit.getMode(), Bypassed);
    unit.processMonoToMono (in, out, 2);
    EXPECT_EQ (out[0], 1.0 + 1000.0);                  // still the tail

    // Switching back and forth during the tail must not disturb it or its count: the marker 1003
    // below belongs to the fourth tail sample.
    unit.setMode (Normal, false);
    unit.setMode (Bypassed, false);
    unit.processMonoToMono (in, out, 2);               // 4 samples: the tail ends, the mode takes over
    EXPECT_EQ (out[1], 1.0 + 1003.0);
    EXPECT_EQ (unit.getState(), Bypassed);

    unit.processMonoToMono (in, out, 2);
    EXPECT_EQ (out[0], 1.0);

    // Forcing rebinds at once, also over a running tail.
    unit.setMode (Normal, true);
    // Starts a second tail, which the forced mode change then replaces. The plain 1 at the output
    // shows that no marker was added.
    unit.setState (Tail);
    unit.setMode (Bypassed, true);
    unit.processMonoToMono (in, out, 2);
    EXPECT_EQ (out[0], 1.0);
}

TEST (AudioProcessor, SilentRunModeKeepsRunningAfterSwitchingTheState)
{
    MarkerUnit unit;
    unit.setStateTransition (2.0f, Bypassed, true);
    unit.setMode (SilentRun, false);

    const double in[3] { 1.0, 1.0, 1.0 };
    double out[3] { -7.0, -7.0, -7.0 };
    // The block of 3 overshoots the length of 2, so the switch happens in this first call.
    unit.processMonoToMono (in, out, 3);

    EXPECT_EQ (unit.getState(), Bypassed);             // switched at the end of the length...
    EXPECT_EQ (unit.getTransitionCounter(), 0);        // ...rebound, counting again

    unit.processMonoToMono (in, out, 3);
    EXPECT_EQ (out[0], 0.0);                           // ...and still silent-running
    // Both blocks of 3 reached the unit although nothing was audible.
    EXPECT_EQ (unit.processed, 6);
    EXPECT_EQ (unit.getTransitionCounter(), 3);        // target equals the state now: keeps counting
}

// A length of zero or less must not end the transition inside setState; the end comes after a
// block that has samples in it.
TEST (AudioProcessor, TransitionEndsAfterTheFirstCallWhenItsLengthIsNotPositive)
{
    for (const float ms : { 0.0f, -5.0f })
    {
        for (const int32 state : { SilentRun, Tail })
        {
            MarkerUnit unit;
            unit.setStateTransition (ms, Normal, true);
            unit.setState (state);

            const double in[1] { 1.0 };
            double out[1] {};

            unit.processMonoToMono (in, out, 0);       // an empty block does not count
            EXPECT_EQ (unit.getState(), state);

            unit.processMonoToMono (in, out, 1);
            EXPECT_EQ (unit.getState(), Normal) << "ms " << ms << ", state " << state;
        }
    }
}

TEST (AudioProcessor, TransitionCounterDoesNotWrapPastTheInt32Range)
{
    constexpr int32 longest = std::numeric_limits<int32>::max();
    std::vector<float> in (32, 0.0f), out (32);

    {
        // A transition of 2^31 - 1 samples (the length saturates) still ends.
        MarkerUnit unit;
        // The 10^12 samples this asks for at 1000 Hz do not fit in int32, so the length is clamped
        // to 2147483647.
        unit.setStateTransition (1.0e12f, Bypassed, false);
        EXPECT_EQ (unit.getTransitionLength(), longest);

        unit.setState (SilentRun);
        // Puts the count 10 short of the length, so the 32-sample block crosses the int32 limit. A
        // 32-bit counter could not get past it, and the run might not end.
        unit.setTransitionCounterForTesting (longest - 10);
        unit.processMonoToMono (in.data(), out.data(), 32);

        EXPECT_EQ (unit.getState(), Bypassed);
    }

    {
        // A silent run whose target is the state never ends; the count keeps growing.
        MarkerUnit unit;
        unit.setStateTransition (1.0e12f, SilentRun, false);
        unit.setState (SilentRun);
        unit.setTransitionCounterForTesting (longest - 10);
        unit.processMonoToMono (in.data(), out.data(), 32);
        unit.processMonoToMono (in.data(), out.data(), 32);

        EXPECT_EQ (unit.getState(), SilentRun);
        // Two blocks of 32 from 10 below the limit end 54 above it. The cast comes first because
        // the sum would overflow int32.
        EXPECT_EQ (unit.getTransitionCounter(), static_cast<int64> (longest) + 54);
    }
}

TEST (AudioProcessor, StateTransitionLengthFollowsTheRate)
{
    MarkerUnit unit (1, 1, 44100.0f);

    unit.setStateTransition (1000.0f, Bypassed, false);
    EXPECT_EQ (unit.getTransitionLength(), 44100);
    EXPECT_EQ (unit.getTransitionTargetState(), Bypassed);

    unit.setStateTransition (0.01f, Muted, false);     // 0.441 samples: rounded up
    EXPECT_EQ (unit.getTransitionLength(), 1);

    unit.setStateTransition (250.0f, Bypassed, false);
    // The transition is kept as a time, not as a sample count: 250 ms becomes 0.25 * 48000 =
    // 12000.
    unit.setSampleRate (48000.0f);
    EXPECT_EQ (unit.getTransitionLength(), 12000);

    // restart alone clears the count.
    const double in[4] {};
    double out[4] {};
    unit.setState (SilentRun);
    unit.processMonoToMono (in, out, 4);
    // Without restart the 4 samples already counted stay, so the length can be set again during a
    // run.
    unit.setStateTransition (250.0f, Bypassed, false);
    EXPECT_EQ (unit.getTransitionCounter(), 4);
    unit.setStateTransition (250.0f, Bypassed, true);
    EXPECT_EQ (unit.getTransitionCounter(), 0);
}

TEST (AudioProcessor, InvalidStateLeavesTheEntriesAsTheyWere)
{
    MarkerUnit unit;
    const double in[1] { 1.0 };
    double out[1] {};

    unit.setState (Muted);
    // An unknown state is stored and reported but brings no routing of its own, so the processing
    // bound before it goes on.
    unit.setState (99);
    EXPECT_EQ (unit.getState(), 99);
    unit.processMonoToMono (in, out, 1);
    EXPECT_EQ (out[0], 0.0);                           // still muted

    // An unknown mode behaves alike: the muted routing stays in force.
    unit.setMode (-1, false);
    unit.processMonoToMono (in, out, 1);
    EXPECT_EQ (out[0], 0.0);
}

TEST (AudioProcessor, EmptyAndNegativeBlocksTouchNothing)
{
    // Null buffers: any access would crash, any count would show.
    for (const int32 state : allStates)
    {
        // The smallest int32 is included because negating it or subtracting from it overflows,
        // while a plain comparison with zero handles it.
        for (const int32 n : { 0, -1, std::numeric_limits<int32>::min() })
        {
            MarkerUnit unit;
            // With a length of 0, one counted call would end a silent run or tail, so the state
            // check below catches an empty block that is counted by mistake.
            unit.setStateTransition (0.0f, Bypassed, true);
            unit.setState (state);

            for (const int32 c : allConfigurations)
            {
                processBlock<double> (unit, c, nullptr, nullptr, nullptr, nullptr, n);
                processBlock<float> (unit, c, nullptr, nullptr, nullptr, nullptr, n);
                unit.setChannelConfiguration (c);
                // The casts pick the sample type; a bare nullptr would fit both overloads.
                unit.processChannels (static_cast<double**> (nullptr), nullptr, 2, 2, n);
                unit.processChannels (static_cast<float**> (nullptr), nullptr, 2, 2, n);
            }

            EXPECT_EQ (unit.runs, 0) << "state " << state << ", n " << n;
            EXPECT_EQ (unit.getState(), state);
            EXPECT_EQ (unit.getTransitionCounter(), 0);
        }
    }
}

TEST (AudioProcessor, SupportsTheConfigurationsItsChannelCountsAllow)
{
    struct Case { int32 inputs; int32 outputs; std::array<bool, 5> supported; };
    // A configuration is supported when the unit has at least the channels it needs. Two inputs
    // with one output allow mono only, and a count of 0 on either side rules out all five. The
    // columns follow allConfigurations.
    const Case cases[]
    {
        { 1, 1, { true, false, false, false, false } },
        { 1, 2, { true, true, true, false, false } },
        { 2, 2, { true, true, true, true, true } },
        { 2, 1, { true, false, false, false, false } },
        { 2, 0, { false, false, false, false, false } },
        { 0, 2, { false, false, false, false, false } },
    };

    for (const auto& testCase : cases)
    {
        MarkerUnit unit (testCase.inputs, testCase.outputs);

        for (const int32 c : allConfigurations)
            EXPECT_EQ (unit.supportsChannelConfiguration (c), testCase.supported[static_cast<size_t> (c)])
                << testCase.inputs << " in, " << testCase.outputs << " out, configuration " << c;

        EXPECT_FALSE (unit.supportsChannelConfiguration (5));
        EXPECT_FALSE (unit.supportsChannelConfiguration (-1));
    }
}

//======================================================================================================
// Hooks

namespace
{
    // Appends one text entry with its arguments per hook call. The hooks have no other effect,
    // apart from the two validations, which refuse values above the public limits, and the
    // optional tail.
    class RecordingUnit : public AudioProcessor
    {
    public:
        RecordingUnit() : AudioProcessor (2, 2, 44100.0f) {}

        float highestRate = 192000.0f;
        int32 largestBlock = 4096;
        bool tailOnUnforcedBypass = false;   // as a delay with spill-over does

        // Joins the entries with a comma and clears the log, so a comparison covers just the calls
        // since the last take(). An empty string means that no hook ran.
        std::string take()
        {
            std::string joined;

            for (const auto& entry : log)
                joined += (joined.empty() ? "" : ", ") + entry;

            log.clear();
            return joined;
        }

    protected:
        Result validateSampleRate (float fs) override
        {
            add ("validateSampleRate " + number (fs));
            // A rate equal to the limit passes. NaN is refused like a rate above it, since the
            // comparison is false.
            return fs <= highestRate ? Result::success() : Result::failure ("rate refused");
        }

        Result validateBlockSize (int32 n) override
        {
            add ("validateBlockSize " + std::to_string (n));
            return n <= largestBlock ? Result::success() : Result::failure ("block refused");
        }

        void sampleRateChanged (float oldRate, float newRate) override { add ("sampleRateChanged " + number (oldRate) + " " + number (newRate)); }
        void prepare (float fs) override { add ("prepare " + number (fs)); }
        void blockSizeChanged (int32 oldSize, int32 newSize) override { add ("blockSizeChanged " + std::to_string (oldSize) + " " + std::to_string (newSize)); }
        void prepareBlockSize (int32 n) override { add ("prepareBlockSize " + std::to_string (n)); }
        void onReset() override { add ("onReset"); }
        void onCopyStateFrom (AudioProcessor&) override { add ("onCopyStateFrom"); }
        void tempoChanged (float bpm) override { add ("tempoChanged " + number (bpm)); }

        void modeWillChange (int32 newMode, bool force) override
        {
            add ("modeWillChange " + std::to_string (newMode) + (force ? " forced" : ""));

            // Calls setState from inside a hook, so the state hooks are logged between
            // modeWillChange and modeChanged. A forced bypass does not start the tail.
            if (tailOnUnforcedBypass && newMode == Bypassed && ! force)
                setState (Tail);
        }

        void modeChanged (int32 newMode) override { add ("modeChanged " + std::to_string (newMode)); }
        void stateWillChange (int32 newState) override { add ("stateWillChange " + std::to_string (newState)); }
        void stateChanged (int32 newState) override { add ("stateChanged " + std::to_string (newState)); }
        void channelConfigurationChanged (int32 configuration) override { add ("channelConfigurationChanged " + std::to_string (configuration)); }

    private:
        // NaN is handled first because converting it to int is undefined; other values lose their
        // fraction.
        static std::string number (float value) { return std::isnan (value) ? "nan" : std::to_string (static_cast<int> (value)); }
        void add (std::string entry) { log.push_back (std::move (entry)); }

        std::vector<std::string> log;
    };
}

TEST (AudioProcessorHooks, RoutingChangesCallTheirHooksInOrder)
{
    struct Step { const char* description; void (*action) (RecordingUnit&); const char* expected; };
    // The steps share one unit, so each starts from what the one before left and they cannot be
    // reordered. States log as 10 to 14 in the order Normal, Bypassed, Muted, SilentRun, Tail.
    // channelConfigurationChanged appears when a processing state is bound, so for Normal and Tail
    // but not for Bypassed or Muted, and a mode change during a tail binds nothing unless forced.
    // An equal mode does nothing even when forced. NaN differs from itself, so setting it twice
    // calls the tempo hook twice.
    const Step steps[]
    {
        { "setState Bypassed", [] (RecordingUnit& u) { u.setState (Bypassed); },
          "stateWillChange 11, stateChanged 11" },
        { "setState same", [] (RecordingUnit& u) { u.setState (Bypassed); }, "" },
        { "setChannelConfiguration while bypassed", [] (RecordingUnit& u) { u.setChannelConfiguration (StereoToStereo); }, "" },
        { "setState Normal", [] (RecordingUnit& u) { u.setState (Normal); },
          "stateWillChange 10, channelConfigurationChanged 3, stateChanged 10" },
        { "setChannelConfiguration", [] (RecordingUnit& u) { u.setChannelConfiguration (MonoToStereo); },
          "channelConfigurationChanged 2" },
        { "setMode Muted", [] (RecordingUnit& u) { u.setMode (Muted, false); }, "modeWillChange 12, modeChanged 12" },
        { "setMode same", [] (RecordingUnit& u) { u.setMode (Muted, true); }, "" },
        { "setMode Normal forced", [] (RecordingUnit& u) { u.setMode (Normal, true); },
          "modeWillChange 10 forced, channelConfigurationChanged 2, modeChanged 10" },
        { "setState Tail", [] (RecordingUnit& u) { u.setState (Tail); },
          "stateWillChange 14, channelConfigurationChanged 2, stateChanged 14" },
        { "setMode during a tail", [] (RecordingUnit& u) { u.setMode (SilentRun, false); }, "modeWillChange 13, modeChanged 13" },
        { "setMode forced during a tail", [] (RecordingUnit& u) { u.setMode (Normal, true); },
          "modeWillChange 10 forced, channelConfigurationChanged 2, modeChanged 10" },
        { "setState invalid", [] (RecordingUnit& u) { u.setState (3); }, "stateWillChange 3, stateChanged 3" },
        { "setTempo same", [] (RecordingUnit& u) { u.setTempo (120.0f); }, "" },
        { "setTempo", [] (RecordingUnit& u) { u.setTempo (90.0f); }, "tempoChanged 90" },
        { "setTempo NaN twice", [] (RecordingUnit& u) { u.setTempo (NAN); u.setTempo (NAN); }, "tempoChanged nan, tempoChanged nan" },
        { "reset", [] (RecordingUnit& u) { u.reset(); }, "onReset" },
        { "copyStateFrom", [] (RecordingUnit& u) { u.copyStateFrom (u); }, "onCopyStateFrom" },
    };

    RecordingUnit unit;

    for (const auto& step : steps)
    {
        step.action (unit);
        EXPECT_EQ (unit.take(), step.expected) << step.description;
    }
}

TEST (AudioProcessorHooks, TransitionEndSwitchesTheStateThroughTheHooks)
{
    RecordingUnit unit;
    const double in[8] {};
    double out[8] {};

    // 0.1 ms is 4.41 samples, rounded up.
    unit.setStateTransition (0.1f, Normal, true);      // 5 samples at 44100 Hz
    unit.setState (SilentRun);
    // Discards the set-up calls so that the comparisons below see the processing alone.
    unit.take();

    unit.processMonoToMono (in, out, 4);
    EXPECT_EQ (unit.take(), "");
    // The second block takes the count from 4 to 8, past the length of 5, so the process call
    // itself triggers the state hooks. Overrides of these hooks must therefore suit the thread
    // that processes.
    unit.processMonoToMono (in, out, 4);
    EXPECT_EQ (unit.take(), "stateWillChange 10, channelConfigurationChanged 0, stateChanged 10");
}

TEST (AudioProcessorHooks, UnforcedBypassCanStartATailFromTheModeHook)
{
    // A delay with spill-over answers an unforced bypass by tailing out, then ends bypassed.
    RecordingUnit unit;
    unit.tailOnUnforcedBypass = true;
    unit.setStateTransition (0.1f, Bypassed, false);   // 5 samples

    // modeWillChange starts the tail before the mode change is completed. Being unforced, the
    // change then leaves the running tail bound until its length is over.
    unit.setMode (Bypassed, false);
    EXPECT_EQ (unit.take(), "modeWillChange 11, stateWillChange 14, channelConfigurationChanged 0, stateChanged 14, modeChanged 11");
    EXPECT_EQ (unit.getTransitionCounter(), 0);

    const double in[8] {};
    double out[8] {};
    unit.processMonoToMono (in, out, 8);
    // Only the state hooks run: the mode was set already, and Bypassed binds no configuration.
    EXPECT_EQ (unit.take(), "stateWillChange 11, stateChanged 11");
    EXPECT_EQ (unit.getState(), Bypassed);
    EXPECT_EQ (unit.getEffectiveState(), Bypassed);
}

TEST (AudioProcessorHooks, SampleRateIsPreparedOnceAndARefusedRateKeepsTheOldOne)
{
    RecordingUnit unit;

    unit.setSampleRate (48000.0f);
    // Validation comes before anything is prepared, and sampleRateChanged follows with the old and
    // the new rate once preparation is done.
    EXPECT_EQ (unit.take(), "validateSampleRate 48000, prepare 48000, sampleRateChanged 44100 48000");
    EXPECT_EQ (unit.getSampleRate(), 48000.0f);
    EXPECT_EQ (unit.getTransitionLength(), 12000);

    // An equal rate returns before validation, so repeating the call costs no preparation.
    unit.setSampleRate (48000.0f);
    EXPECT_EQ (unit.take(), "");

    // Above highestRate, so neither prepare nor sampleRateChanged may run.
    unit.setSampleRate (384000.0f);                    // refused
    EXPECT_EQ (unit.take(), "validateSampleRate 384000");
    EXPECT_EQ (unit.getSampleRate(), 48000.0f);
    // The transition was rescaled before validation: 250 ms at the refused rate.
    EXPECT_EQ (unit.getTransitionLength(), 96000);
    EXPECT_EQ (unit.getTransitionSampleRate(), 384000.0f);
}

TEST (AudioProcessorHooks, BlockSizeIsPreparedOnceAndARefusedSizeKeepsTheOldOne)
{
    RecordingUnit unit;

    unit.setBlockSize (512);
    // Same order as for the rate. The old size is 0 because none had been set.
    EXPECT_EQ (unit.take(), "validateBlockSize 512, prepareBlockSize 512, blockSizeChanged 0 512");

    unit.setBlockSize (512);
    EXPECT_EQ (unit.take(), "");

    // Above largestBlock, so the log ends at the validation and 512 stays in force.
    unit.setBlockSize (8192);
    EXPECT_EQ (unit.take(), "validateBlockSize 8192");
    EXPECT_EQ (unit.getBlockSize(), 512);
}

TEST (AudioProcessorHooks, LatencyFollowsBypassOnly)
{
    // Two different latencies let getLatency() show which one it chose. The bypass figure applies
    // when the unit is bypassed through either its state or its mode, while muting keeps the
    // processing figure.
    class LatentUnit : public AudioProcessor
    {
    public:
        LatentUnit() : AudioProcessor (1, 1, 44100.0f) {}
        float getProcessingLatency() const override { return 3.0f; }
        float getBypassLatency() const override { return 1.0f; }
    };

    LatentUnit unit;
    EXPECT_EQ (unit.getLatency(), 3.0f);

    unit.setState (Muted);
    EXPECT_EQ (unit.getLatency(), 3.0f);

    unit.setState (Bypassed);
    EXPECT_EQ (unit.getLatency(), 1.0f);

    unit.setState (Normal);
    unit.setMode (Bypassed, true);
    EXPECT_EQ (unit.getLatency(), 1.0f);
}

//======================================================================================================
// Real-time safety

TEST (AudioProcessorRealTime, ProcessPathsDoNotAllocate)
{
    constexpr int32 n = 100;
    // Buffers, channel arrays and unit are set up before the check, which must see the process
    // calls alone.
    std::vector<double> in1 (n, 0.25), in2 (n, 0.5), out1 (n), out2 (n);
    std::vector<float> inF1 (n, 0.25f), inF2 (n, 0.5f), outF1 (n), outF2 (n);
    double* inputs[2] { in1.data(), in2.data() };
    double* outputs[2] { out1.data(), out2.data() };
    float* inputsF[2] { inF1.data(), inF2.data() };
    float* outputsF[2] { outF1.data(), outF2.data() };

    for (const int32 state : allStates)
    {
        for (const int32 c : allConfigurations)
        {
            SCOPED_TRACE ("state " + std::to_string (state) + ", configuration " + std::to_string (c));

            MarkerUnit unit;
            unit.setStateTransition (350.0f, Normal, true);   // silent run and tail end in the checked blocks
            unit.setChannelConfiguration (c);
            unit.setState (state);

            // Two passes make eight calls of 100 samples, more than the 350 of the transition, so
            // the switch out of a silent run or tail is checked for allocations as well, along
            // with normal processing after it.
            EXPECT_NO_ALLOCATION (
                for (int32 block = 0; block < 2; ++block)
                {
                    processBlock<double> (unit, c, in1.data(), in2.data(), out1.data(), out2.data(), n);
                    processBlock<float> (unit, c, inF1.data(), inF2.data(), outF1.data(), outF2.data(), n);
                    unit.processChannels (inputs, outputs, 2, 2, n);
                    unit.processChannels (inputsF, outputsF, 2, 2, n);
                }
            );

            // Normal is the transition target; the states without a transition stay as set.
            const int32 finalState = state == SilentRun || state == Tail ? Normal : state;
            EXPECT_EQ (unit.getState(), finalState);
        }
    }
}

TEST (AudioProcessorRealTime, StateSetWhileATransitionEndsWinsAndIsWhatPlays)
{
    // Each round the audio thread runs one silent-run block, which ends the run and switches the
    // state from the audio thread, while the parameter thread bypasses the unit at a slightly
    // different moment. Whatever the interleaving, the user's change must stand and be what plays.
    MarkerUnit unit (1, 1, 1000.0f);
    // 1 ms at 1000 Hz is one sample, and the audio thread's blocks have 8.
    unit.setStateTransition (1.0f, Normal, true);      // every silent-run block ends the run

    std::atomic<int32> phase { 0 };                    // 0 idle, 1 process one block, 2 done, -1 quit
    std::thread audio ([&unit, &phase]
    {
        double in[8] { 1, 1, 1, 1, 1, 1, 1, 1 }, out[8] {};

        for (;;)
        {
            // Loaded once per turn, so both tests below judge the same value.
            int32 current = phase.load();

            if (current < 0)
                return;

            if (current == 1)
            {
                unit.processMonoToMono (in, out, 8);
                // Sent after the whole block, including the end of the transition, so the main
                // thread can then process on the same unit without two threads in it.
                phase.store (2);
            }
        }
    });

    // Counted rather than asserted inside the loop, since leaving early would destroy a joinable
    // thread and terminate the program.
    int32 lost = 0, misrouted = 0;

    for (int32 round = 0; round < 4000; ++round)
    {
        unit.setState (SilentRun);
        phase.store (1);

        // The delay grows from 0 to 255 turns and starts over, so across 4000 rounds the bypass
        // lands at different points of the audio thread's block.
        for (int32 spin = 0; spin < round % 256; ++spin)
            std::atomic_signal_fence (std::memory_order_seq_cst);   // keeps the delay loop

        unit.setState (Bypassed);

        while (phase.load() != 2) {}

        phase.store (0);

        // Counts rounds where the audio thread's switch to Normal replaced the user's bypass.
        if (unit.getState() != Bypassed)
            ++lost;

        const double in[1] { 5.0 };
        double out[1] {};
        unit.processMonoToMono (in, out, 1);

        // The state could read Bypassed while another routing is bound, so the output is tested
        // too: bypass gives 5, a silent run 0, and normal processing 10 plus a marker of at least
        // 1000.
        if (out[0] != 5.0)
            ++misrouted;
    }

    // Makes the audio loop return; without it join would wait for ever.
    phase.store (-1);
    audio.join();

    EXPECT_EQ (lost, 0);
    EXPECT_EQ (misrouted, 0);
}
