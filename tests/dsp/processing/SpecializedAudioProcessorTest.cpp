/*
 * Runs a small mixing unit in float and in double and checks that calls in the other sample type
 * give the same samples as converting by hand around a native call. The typed tests build input
 * with signal(), send it through process() for each channel configuration, and compare exactly
 * with a second unit or with silence or the input. A unit needs setBlockSize() before it can
 * process samples of the other type, because that call sizes the scratch buffers the conversion
 * works in. The later tests cover the growth of those buffers, aligned creation and deletion of
 * units, and a holder of temporary buffers that keeps its values when it grows.
 */
#include "dsp/processing/BaseSpecializedAudioProcessor.h"
#include "dsp/processing/HeapAlignedSSE.h"
#include "dsp/processing/ProgrammableSpecializedAudioProcessor.h"
#include "dsp/processing/SpecializedAudioProcessor.h"
#include "dsp/processing/TemporaryBufferHolder.h"

#include "support/AllocationChecker.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <vector>

using namespace Vantor;

namespace
{
    // These are the configurations process() below has a case for. One added here without a case
    // there would leave the output buffers at their prefilled values and fail the exact
    // comparisons.
    constexpr int32 allConfigurations[] { MonoToMono, MonoToDualMono, MonoToStereo, StereoToStereo, DualMonoToDualMono };

    // The alignment must not be zero, as it is the divisor. Address 0 passes as well, so a check
    // against null has to be made separately.
    bool isAligned (const void* p, std::uintptr_t alignment)
    {
        return reinterpret_cast<std::uintptr_t> (p) % alignment == 0;
    }

    /** A programmable unit computing in T whose every configuration mixes its inputs with its own
        weights (MonoToDualMono keeps the base's mono-and-copy), with a "Status" parameter that
        reaches setState as the units of the system do. Deriving from HeapAlignedSSE as the
        amplifier models do. Records block sizes in fixed storage so processing stays free of
        allocation. */
    template <typename T>
    class MixUnit : public ProgrammableSpecializedAudioProcessor<T>, public HeapAlignedSSE
    {
    public:
        using Base = ProgrammableSpecializedAudioProcessor<T>;

        // The object is already a MixUnit when this body runs, so a virtual call made from here
        // reaches the parameterChanged override. The value 1.0 is above its threshold and leaves
        // the unit in Normal.
        explicit MixUnit (int32 inputs = 2, int32 outputs = 2)
            : Base ("Mixer", 1, inputs, outputs, 48000.0f)
        {
            this->insertParameter (0, "Status", 1.0f, ParameterRange {});
            this->applyAllParameters();
        }

        // Counts only when a deletion reaches the most derived destructor, which is how the
        // deletes through base pointers are checked.
        ~MixUnit() override { ++destroyed; }

        // Each T has its own counter, and nothing resets it. Every MixUnit of that type destroyed
        // in an earlier test is included, so a test has to compare differences.
        static inline int32 destroyed = 0;

        // Used as a ring of eight: the ninth preparation overwrites entry 0, so an entry can be
        // matched to its call by index only up to eight preparations.
        std::array<int32, 8> preparedSizes {};
        int32 prepareCount = 0;
        // Counts runs of the protected hooks, not public calls. MonoToDualMono also counts,
        // through the mono hook that the base uses for it.
        int32 processCount = 0;

        // The value 0.5 itself still selects Normal; the bypass test sends 0.0 to get Bypassed.
        // Other indices are ignored.
        void parameterChanged (int32 index, float value) override
        {
            if (index == 0)
                this->setState (value >= 0.5f ? Normal : Bypassed);
        }

    protected:
        void prepareBlockSize (int32 n) override
        {
            // The slot is chosen before the count goes up, so the first call lands in entry 0.
            preparedSizes[static_cast<size_t> (prepareCount % 8)] = n;
            ++prepareCount;
        }

        using AudioProcessor::doProcessMonoToMono;
        using AudioProcessor::doProcessMonoToStereo;
        using AudioProcessor::doProcessStereoToStereo;
        using AudioProcessor::doProcessDualMonoToDualMono;

        // The using declarations above keep the inherited overloads of these names visible, which
        // the overrides would otherwise hide. The added 0.1 makes even a zero input give a nonzero
        // output, so zeros in a result cannot come from this hook having processed silence.
        void doProcessMonoToMono (const T* in, T* out, int32 n) override
        {
            ++processCount;

            for (int32 i = 0; i < n; ++i)
                out[i] = in[i] * T (0.3) + T (0.1);
        }

        // The two gains differ in size and sign, so swapped or duplicated channels show up: an
        // input of 0.5 gives 0.35 and -0.65.
        void doProcessMonoToStereo (const T* in, T* out1, T* out2, int32 n) override
        {
            ++processCount;

            for (int32 i = 0; i < n; ++i)
            {
                out1[i] = in[i] * T (0.7);
                out2[i] = in[i] * T (-1.3);
            }
        }

        void doProcessStereoToStereo (const T* in1, const T* in2, T* out1, T* out2, int32 n) override
        {
            ++processCount;

            for (int32 i = 0; i < n; ++i)
            {
                // Both inputs are read before either output is written, because out1 may be the
                // same buffer as in1. With left 0.3 and right 0.6 the outputs are 0.33 and 0.56;
                // reading in1 again after the first write would give 0.55 for the second.
                const T left = in1[i], right = in2[i];
                out1[i] = left * T (0.9) + right * T (0.1);
                out2[i] = right * T (1.1) - left / T (3);
            }
        }

        // Each output depends on its own input alone, unlike the stereo hook, so running the wrong
        // one of the two changes the result. Neither 1/7 nor 1.0e-3 is exact in binary, which lets
        // the precision of T show in the samples.
        void doProcessDualMonoToDualMono (const T* in1, const T* in2, T* out1, T* out2, int32 n) override
        {
            ++processCount;

            for (int32 i = 0; i < n; ++i)
            {
                out1[i] = in1[i] / T (7);
                out2[i] = in2[i] * T (1.0e-3);
            }
        }
    };

    /** Calls the per-configuration process operation of sample type S; unused channels are ignored. */
    template <typename S>
    void process (AudioProcessor& unit, int32 configuration, const S* in1, const S* in2, S* out1, S* out2, int32 n)
    {
        // The unit comes in as an AudioProcessor reference, so S alone picks the float or double
        // overload and the unit's own sample type plays no part in the choice.
        switch (configuration)
        {
            case MonoToMono:         unit.processMonoToMono (in1, out1, n); break;
            case MonoToDualMono:     unit.processMonoToDualMono (in1, out1, out2, n); break;
            case MonoToStereo:       unit.processMonoToStereo (in1, out1, out2, n); break;
            case StereoToStereo:     unit.processStereoToStereo (in1, in2, out1, out2, n); break;
            case DualMonoToDualMono: unit.processDualMonoToDualMono (in1, in2, out1, out2, n); break;
            // An unlisted configuration leaves both outputs as the caller filled them.
            default: break;
        }
    }

    // Correct for the entries of allConfigurations only: any other value also counts as having two
    // outputs.
    bool hasTwoOutputs (int32 configuration) { return configuration != MonoToMono; }

    /** Test values that the narrower type cannot hold exactly. */
    template <typename S>
    std::vector<S> signal (int32 n, double phase)
    {
        // n must not be negative, since the cast to size_t would turn it into a huge length. The
        // phase shifts the whole ramp, so two channels with different phases never match sample
        // for sample: at i = 0, phase 0 gives 0.1 and phase 0.77 gives -0.67.
        std::vector<S> values (static_cast<size_t> (n));

        for (int32 i = 0; i < n; ++i)
            values[static_cast<size_t> (i)] = static_cast<S> (0.1 + 0.0123456789 * i - phase + 1.0e-9 * (i % 7));

        return values;
    }

    // Converts value by value with a plain static_cast. Float to double is exact and double to
    // float rounds, so the exact comparisons hold only if the unit's own conversion rounds each
    // sample in the same way.
    template <typename To, typename From>
    std::vector<To> converted (const std::vector<From>& values)
    {
        std::vector<To> result (values.size());

        for (size_t i = 0; i < values.size(); ++i)
            result[i] = static_cast<To> (values[i]);

        return result;
    }

    // The fixture holds nothing: each test builds its own units, so no state carries over from one
    // to the next.
    template <typename T>
    class SpecializedAudioProcessorAdapters : public ::testing::Test {};

    using SampleTypes = ::testing::Types<float, double>;
    // Each typed test below runs twice, once with a float unit called in double and once with a
    // double unit called in float.
    TYPED_TEST_SUITE (SpecializedAudioProcessorAdapters, SampleTypes);
}

//======================================================================================================
TYPED_TEST (SpecializedAudioProcessorAdapters, OtherTypeCallsGiveTheNativeSamplesConverted)
{
    using T = TypeParam;
    using U = typename SpecializedAudioProcessor<T>::OtherType;
    // Not a power of two, so the block ends inside the scratch of 128 instead of filling it.
    constexpr int32 n = 100;

    for (const int32 configuration : allConfigurations)
    {
        // Two units, so that the count checked at the end comes from the adapted call alone.
        MixUnit<T> adapted, native;
        adapted.setBlockSize (n);
        native.setBlockSize (n);

        const auto in1 = signal<U> (n, 0.0), in2 = signal<U> (n, 0.77);
        // The value 9 lies outside what the mixing weights can produce from these inputs, so it
        // marks a sample that was never written.
        std::vector<U> out1 (n, U (9)), out2 (n, U (9));
        process<U> (adapted, configuration, in1.data(), in2.data(), out1.data(), out2.data(), n);

        // Does by hand what the adapted call has to do inside: convert to T, process in T, convert
        // back to U. The arithmetic is then the same on both sides, and the results can be
        // compared for equality without a tolerance.
        const auto nativeIn1 = converted<T> (in1), nativeIn2 = converted<T> (in2);
        std::vector<T> nativeOut1 (n), nativeOut2 (n);
        process<T> (native, configuration, nativeIn1.data(), nativeIn2.data(), nativeOut1.data(), nativeOut2.data(), n);

        EXPECT_EQ (out1, converted<U> (nativeOut1)) << "configuration " << configuration;

        if (hasTwoOutputs (configuration))
        {
            EXPECT_EQ (out2, converted<U> (nativeOut2)) << "configuration " << configuration;
        }
        else
        {
            EXPECT_EQ (out2, std::vector<U> (n, U (9))) << "a mono call leaves the second buffer alone";
        }

        // 100 samples fit the scratch in one piece, so the hook runs once. In MonoToDualMono the
        // second channel is a copy, not a second run.
        EXPECT_EQ (adapted.processCount, 1);
    }
}

TYPED_TEST (SpecializedAudioProcessorAdapters, BlocksLongerThanAnnouncedRunInPiecesAndUnpreparedUnitsAreSilent)
{
    using T = TypeParam;
    using U = typename SpecializedAudioProcessor<T>::OtherType;
    // 300 samples split into four pieces of 64 and a last one of 44.
    constexpr int32 announced = 48, sent = 300;  // scratch of 64, so five pieces

    for (const int32 configuration : allConfigurations)
    {
        // The large unit takes the same 300 samples in a single piece and serves as the reference.
        MixUnit<T> small, large;
        small.setBlockSize (announced);
        large.setBlockSize (sent);

        const auto in1 = signal<U> (sent, 0.0), in2 = signal<U> (sent, 0.3);
        std::vector<U> out1 (sent), out2 (sent), expected1 (sent), expected2 (sent);

        EXPECT_NO_ALLOCATION (process<U> (small, configuration, in1.data(), in2.data(), out1.data(), out2.data(), sent));
        process<U> (large, configuration, in1.data(), in2.data(), expected1.data(), expected2.data(), sent);

        // Cutting the block cannot change the result because each MixUnit output sample depends
        // only on the input samples at the same index. A unit with memory between samples would
        // also have to carry it across the pieces.
        EXPECT_EQ (out1, expected1) << "configuration " << configuration;
        EXPECT_EQ (out2, expected2) << "configuration " << configuration;

        // Without setBlockSize there is no scratch to convert into. The output must still be
        // overwritten with zeros, not left at 9, and the hook must not run.
        MixUnit<T> unprepared;
        std::vector<U> silent1 (sent, U (9)), silent2 (sent, U (9));
        process<U> (unprepared, configuration, in1.data(), in2.data(), silent1.data(), silent2.data(), sent);

        EXPECT_EQ (silent1, std::vector<U> (sent, U (0))) << "configuration " << configuration;
        EXPECT_EQ (unprepared.processCount, 0);
    }
}

TYPED_TEST (SpecializedAudioProcessorAdapters, OtherTypeCallsHonourBypassAndMute)
{
    using T = TypeParam;
    using U = typename SpecializedAudioProcessor<T>::OtherType;
    constexpr int32 n = 64;

    const auto in1 = signal<U> (n, 0.0), in2 = signal<U> (n, 0.5);

    // The input as the unit's own type holds it: exact for a double unit, rounded for a float one.
    const auto through1 = converted<U> (converted<T> (in1)), through2 = converted<U> (converted<T> (in2));

    // The first three are different ways to the same bypass, and only the last one silences the
    // output.
    enum class Switch { statusParameter, state, mode, mute };

    for (const Switch how : { Switch::statusParameter, Switch::state, Switch::mode, Switch::mute })
    {
        for (const int32 configuration : allConfigurations)
        {
            // A fresh unit for each combination, so no switch from an earlier round is still in
            // effect.
            MixUnit<T> unit;
            unit.setBlockSize (n);

            switch (how)
            {
                // Goes through parameterChanged, where 0.0 falls below the threshold and sets
                // Bypassed. The assertion ends the test if the value is refused, as the
                // comparisons below would then look at processed samples.
                case Switch::statusParameter: ASSERT_TRUE (unit.setParameter (0, 0.0f)); break;
                case Switch::state:           unit.setState (Bypassed); break;
                case Switch::mode:            unit.setMode (Bypassed, true); break;
                case Switch::mute:            unit.setState (Muted); break;
            }

            std::vector<U> out1 (n, U (9)), out2 (n, U (9));
            process<U> (unit, configuration, in1.data(), in2.data(), out1.data(), out2.data(), n);

            EXPECT_EQ (unit.processCount, 0);

            if (how == Switch::mute)
            {
                EXPECT_EQ (out1, std::vector<U> (n, U (0)));

                if (hasTwoOutputs (configuration))
                {
                    EXPECT_EQ (out2, std::vector<U> (n, U (0)));
                }

                // A muted unit passes nothing through, so the comparisons with the input below do
                // not apply.
                continue;
            }

            // With two inputs the second output carries the second input; with one input both
            // outputs carry the first. The mixing weights must not show in either case.
            const bool twoInputs = configuration == StereoToStereo || configuration == DualMonoToDualMono;
            // The expected input has been through T and back, so a bypassed float unit called in
            // double returns rounded samples, not the original ones.
            EXPECT_EQ (out1, through1) << "configuration " << configuration;

            if (hasTwoOutputs (configuration))
            {
                EXPECT_EQ (out2, twoInputs ? through2 : through1) << "configuration " << configuration;
            }
        }
    }
}

TYPED_TEST (SpecializedAudioProcessorAdapters, SilentRunProcessesThroughTheAdapterAndWritesSilence)
{
    using T = TypeParam;
    using U = typename SpecializedAudioProcessor<T>::OtherType;
    constexpr int32 n = 32;

    MixUnit<T> unit;
    unit.setBlockSize (n);
    // Sets up a transition towards Normal before the silent state is entered; its counter is read
    // at the end.
    unit.setStateTransition (1000.0f, Normal, true);
    unit.setState (SilentRun);

    const auto in = signal<U> (n, 0.0);
    std::vector<U> out1 (n, U (9)), out2 (n, U (9));
    unit.processMonoToStereo (in.data(), out1.data(), out2.data(), n);

    // The hook runs although only zeros reach the caller. This separates SilentRun from Muted,
    // where the count stays at 0.
    EXPECT_EQ (unit.processCount, 1);
    EXPECT_EQ (out1, std::vector<U> (n, U (0)));
    EXPECT_EQ (out2, std::vector<U> (n, U (0)));
    // The counter moves by samples, not by calls: one block of 32 brings it to 32.
    EXPECT_EQ (unit.getTransitionCounter(), n);
}

TYPED_TEST (SpecializedAudioProcessorAdapters, InPlaceAndChannelArrayCallsWork)
{
    using T = TypeParam;
    using U = typename SpecializedAudioProcessor<T>::OtherType;
    constexpr int32 n = 48;

    MixUnit<T> unit, reference;
    unit.setBlockSize (n);
    reference.setBlockSize (n);

    auto left = signal<U> (n, 0.0), right = signal<U> (n, 0.3);
    // The call below writes its results over left and right, so the reference unit needs these
    // copies of the input.
    const auto originalLeft = left, originalRight = right;
    // Each output buffer is also an input buffer. Both stereo outputs mix both channels, so the
    // result matches the reference only if the inputs are read before they are overwritten.
    unit.processStereoToStereo (left.data(), right.data(), left.data(), right.data(), n);

    std::vector<U> expected1 (n), expected2 (n);
    reference.processStereoToStereo (originalLeft.data(), originalRight.data(), expected1.data(), expected2.data(), n);
    EXPECT_EQ (left, expected1);
    EXPECT_EQ (right, expected2);

    // The channel-array entry of the other type reaches the adapter through the virtual call.
    unit.setChannelConfiguration (StereoToStereo);
    // Starts again from the saved input, since left and right now hold processed samples.
    std::vector<U> a = originalLeft, b = originalRight, c (n), d (n);
    U* inputs[] { a.data(), b.data() };
    U* outputs[] { c.data(), d.data() };
    // The call passes only channel counts, and two in and two out fit both StereoToStereo and
    // DualMonoToDualMono. The configuration set above decides which hook runs.
    unit.processChannels (inputs, outputs, 2, 2, n);
    EXPECT_EQ (c, expected1);
    EXPECT_EQ (d, expected2);
}

TYPED_TEST (SpecializedAudioProcessorAdapters, EmptyBlocksConvertNothing)
{
    using T = TypeParam;
    using U = typename SpecializedAudioProcessor<T>::OtherType;

    MixUnit<T> unit;
    // Prepared first, so that the zero count below comes from the empty block and not from missing
    // scratch.
    unit.setBlockSize (16);
    const std::vector<U> in (16, U (1));
    std::vector<U> out1 (16, U (9)), out2 (16, U (9));

    for (const int32 configuration : allConfigurations)
        for (const int32 n : { 0, -5 })
            process<U> (unit, configuration, in.data(), in.data(), out1.data(), out2.data(), n);

    EXPECT_EQ (unit.processCount, 0);
    EXPECT_EQ (out1, std::vector<U> (16, U (9)));
    EXPECT_EQ (out2, std::vector<U> (16, U (9)));
}

TYPED_TEST (SpecializedAudioProcessorAdapters, ProcessPathsAllocateNothingInAnyState)
{
    using T = TypeParam;
    using U = typename SpecializedAudioProcessor<T>::OtherType;
    constexpr int32 n = 256;

    MixUnit<T> unit;
    unit.setBlockSize (n);
    unit.setStateTransition (1.0e6f, Normal, true);

    std::vector<T> t1 (n, T (0.25)), t2 (n, T (-0.5)), t3 (n), t4 (n);
    std::vector<U> u1 (n, U (0.25)), u2 (n, U (-0.5)), u3 (n), u4 (n);
    T* tIn[] { t1.data(), t2.data() };
    T* tOut[] { t3.data(), t4.data() };
    U* uIn[] { u1.data(), u2.data() };
    U* uOut[] { u3.data(), u4.data() };

    // Each state runs 5 configurations x 4 calls x 256 samples, 5120 in all.
    for (const int32 state : { Normal, Bypassed, Muted, SilentRun, Tail })
    {
        unit.setState (state);

        for (const int32 configuration : allConfigurations)
        {
            unit.setChannelConfiguration (configuration);
            // All four calls sit inside one watched region: native and converted, direct and by
            // channel array. The channel arrays keep two channels each way whatever the
            // configuration is, and the samples themselves are not compared here.
            EXPECT_NO_ALLOCATION (process<T> (unit, configuration, t1.data(), t2.data(), t3.data(), t4.data(), n),
                                  process<U> (unit, configuration, u1.data(), u2.data(), u3.data(), u4.data(), n),
                                  unit.processChannels (tIn, tOut, 2, 2, n),
                                  unit.processChannels (uIn, uOut, 2, 2, n));
        }
    }
}

//======================================================================================================
TEST (BaseSpecializedAudioProcessor, ConstructsWithChannelsButNoBuffers)
{
    // One input and two outputs, so that mixing up the two channel counts would show.
    MixUnit<double> unit (1, 2);

    EXPECT_EQ (unit.getMode(), Normal);
    EXPECT_EQ (unit.getState(), Normal);
    EXPECT_EQ (unit.getBlockSize(), 0);
    // The channels exist from construction on, but without a capacity their pointers stay null
    // until the first setBlockSize.
    EXPECT_EQ (unit.getScratchCapacity(), 0);
    EXPECT_EQ (unit.getInputScratchChannels(), 1);
    EXPECT_EQ (unit.getOutputScratchChannels(), 2);
    EXPECT_EQ (unit.getInputScratch (0), nullptr);
    EXPECT_EQ (unit.getOutputScratch (1), nullptr);

    // The component face with the defaults of ProgrammableComponent.
    EXPECT_EQ (unit.getName().toByteString(), "Mixer");
    EXPECT_EQ (unit.getNumParameters(), 1);
    EXPECT_TRUE (unit.acceptParameterValue (0, 0.5f));
    EXPECT_EQ (unit.checkMetadata ("Anything", Variant (1)).message.toByteString(), "OK");

    const ProgrammableSpecializedAudioProcessor<float> none ("None", 0, 0, 0, 44100.0f);
    EXPECT_EQ (none.getInputScratchChannels(), 0);
    EXPECT_EQ (none.getOutputScratchChannels(), 0);
}

TEST (BaseSpecializedAudioProcessor, NonPositiveBlockSizesChangeNothing)
{
    MixUnit<float> unit;
    unit.setBlockSize (0);
    unit.setBlockSize (-64);

    EXPECT_EQ (unit.getBlockSize(), 0);
    EXPECT_EQ (unit.getScratchCapacity(), 0);
    // A refused size must not reach prepareBlockSize either.
    EXPECT_EQ (unit.prepareCount, 0);
    EXPECT_EQ (unit.getInputScratch (0), nullptr);

    // The largest power of two an int32 holds is 2^30. Anything above it would need 2^31, one more
    // than the type's maximum.
    unit.setBlockSize (BaseSpecializedAudioProcessor<float>::maximumScratchCapacity + 1);
    EXPECT_EQ (unit.getBlockSize(), 0) << "a size whose power of two leaves the int32 range is refused";
    EXPECT_EQ (unit.getScratchCapacity(), 0);
}

TEST (BaseSpecializedAudioProcessor, ScratchGrowsToPowersOfTwoOnlyWhenTheBlockSizeIsPrepared)
{
    MixUnit<float> unit;

    unit.setBlockSize (300);
    EXPECT_EQ (unit.getScratchCapacity(), 512);
    EXPECT_EQ (unit.getBlockSize(), 300);
    ASSERT_EQ (unit.prepareCount, 1);
    // The hook receives the announced 300, not the rounded capacity of 512.
    EXPECT_EQ (unit.preparedSizes[0], 300);

    // Kept to tell later whether the storage was replaced. The default unit has two input and two
    // output channels, hence four buffers.
    std::array<float*, 4> buffers { unit.getInputScratch (0), unit.getInputScratch (1), unit.getOutputScratch (0), unit.getOutputScratch (1) };

    for (float* buffer : buffers)
    {
        ASSERT_NE (buffer, nullptr);
        EXPECT_TRUE (isAligned (buffer, 16));

        for (int32 i = 0; i < 512; ++i)
            ASSERT_EQ (buffer[i], 0.0f);

        // Marks the full capacity, so that the zeros found after the growth to 1024 prove that the
        // old contents were not carried over.
        std::fill_n (buffer, 512, 5.0f);
    }

    // Processing never touches the buffers' storage.
    std::vector<double> in (300, 0.5), out1 (300), out2 (300);
    // A float unit called in double has to convert, so this call does go through the scratch.
    unit.processStereoToStereo (in.data(), in.data(), out1.data(), out2.data(), 300);
    EXPECT_EQ (unit.getInputScratch (0), buffers[0]);

    unit.setBlockSize (512);
    EXPECT_EQ (unit.getScratchCapacity(), 512);
    EXPECT_EQ (unit.getInputScratch (0), buffers[0]) << "512 fits: nothing reallocated";
    EXPECT_EQ (unit.getOutputScratch (1), buffers[3]);
    // The hook runs although nothing was reallocated, because the block size itself changed from
    // 300 to 512.
    ASSERT_EQ (unit.prepareCount, 2);
    EXPECT_EQ (unit.preparedSizes[1], 512);

    unit.setBlockSize (64);
    EXPECT_EQ (unit.getScratchCapacity(), 512) << "the scratch never shrinks";
    EXPECT_EQ (unit.getBlockSize(), 64);

    // One sample above the capacity forces the growth. The pointers in buffers are stale from here
    // on, so the loop below fetches them again.
    unit.setBlockSize (513);
    EXPECT_EQ (unit.getScratchCapacity(), 1024);

    for (float* buffer : { unit.getInputScratch (0), unit.getInputScratch (1), unit.getOutputScratch (0), unit.getOutputScratch (1) })
    {
        EXPECT_TRUE (isAligned (buffer, 16));

        for (int32 i = 0; i < 1024; ++i)
            ASSERT_EQ (buffer[i], 0.0f) << "new buffers are zeroed, the old contents dropped";
    }

    // An equal block size grows nothing and calls no hook.
    const int32 before = unit.prepareCount;
    unit.setBlockSize (513);
    EXPECT_EQ (unit.prepareCount, before);
}

TEST (BaseSpecializedAudioProcessor, BlockSizeOneGivesACapacityOfOne)
{
    MixUnit<double> unit;
    unit.setBlockSize (1);
    // 1 is itself a power of two, so it is not raised to 2.
    EXPECT_EQ (unit.getScratchCapacity(), 1);
    ASSERT_NE (unit.getOutputScratch (0), nullptr);
    EXPECT_EQ (unit.getOutputScratch (0)[0], 0.0);

    EXPECT_EQ (BaseSpecializedAudioProcessor<double>::nextPowerOfTwo (1), 1);
    EXPECT_EQ (BaseSpecializedAudioProcessor<double>::nextPowerOfTwo (2), 2);
    EXPECT_EQ (BaseSpecializedAudioProcessor<double>::nextPowerOfTwo (3), 4);
    // An exact power of two maps to itself, up to 2^30, the highest one that fits an int32.
    EXPECT_EQ (BaseSpecializedAudioProcessor<double>::nextPowerOfTwo (1 << 30), 1 << 30);
}

TEST (BaseSpecializedAudioProcessor, EnsureScratchAddsChannelsOfTheCurrentCapacity)
{
    MixUnit<double> unit (1, 1);

    // Called before any block size is set, so it only adds the channel; setBlockSize(100) below
    // then gives it memory together with the first one.
    unit.ensureInputScratch (2);
    EXPECT_EQ (unit.getInputScratchChannels(), 2);
    EXPECT_EQ (unit.getInputScratch (1), nullptr) << "no capacity yet";

    unit.setBlockSize (100);
    double* const first = unit.getInputScratch (0);
    ASSERT_NE (unit.getInputScratch (1), nullptr) << "every channel grows with the block size";

    unit.ensureInputScratch (3);
    unit.ensureOutputScratch (2);
    // Asking for fewer channels than exist removes none: the count checked below stays at 2.
    unit.ensureOutputScratch (1);
    EXPECT_EQ (unit.getInputScratchChannels(), 3);
    EXPECT_EQ (unit.getOutputScratchChannels(), 2);
    EXPECT_EQ (unit.getInputScratch (0), first) << "existing channels are kept";

    // These channels were added after the block size was set and take the capacity already in
    // force, 128 for a block of 100.
    for (double* buffer : { unit.getInputScratch (2), unit.getOutputScratch (1) })
    {
        ASSERT_NE (buffer, nullptr);
        EXPECT_TRUE (isAligned (buffer, 16));

        for (int32 i = 0; i < 128; ++i)
            ASSERT_EQ (buffer[i], 0.0);
    }

    // A mono unit given a second output scratch channel can then be driven in stereo.
    unit.setChannelConfiguration (MonoToStereo);
    std::vector<float> in (100, 0.5f), out1 (100), out2 (100);
    unit.processMonoToStereo (in.data(), out1.data(), out2.data(), 100);
    // The unit computes 0.5 x -1.3 in double and converts afterwards, so the expected value is
    // also worked out in double and then cast.
    EXPECT_FLOAT_EQ (out2[99], static_cast<float> (0.5 * -1.3));
}

//======================================================================================================
TEST (HeapAlignedSSE, UnitsAreCreatedAlignedAndDeletedThroughEitherFace)
{
    // Qualified lookup finds only class members: this compiles only if the unit has its own new.
    void* (*const unitNew) (std::size_t) = &MixUnit<double>::operator new;
    // The pointer type selects the overload that takes a size alone. Equal addresses show that the
    // unit inherits this operator from HeapAlignedSSE.
    EXPECT_EQ (unitNew, static_cast<void* (*) (std::size_t)> (&HeapAlignedSSE::operator new));

    // The counter already includes the MixUnit<double> objects of earlier tests.
    const int32 destroyedBefore = MixUnit<double>::destroyed;
    std::vector<void*> addresses;

    for (int32 i = 0; i < 8; ++i)
    {
        auto* unit = new MixUnit<double>();
        addresses.push_back (unit);
        EXPECT_TRUE (isAligned (unit, HeapAlignedSSE::alignment));

        // Alternates the static type of the deleted pointer. Either base may lie at a different
        // address from the whole object, so a virtual destructor is needed to find the full object
        // and the operator delete that matches its operator new.
        if (i % 2 == 0)
        {
            ProgrammableComponent* face = unit;
            delete face;
        }
        else
        {
            AudioComponent* root = unit;
            delete root;
        }
    }

    EXPECT_EQ (MixUnit<double>::destroyed - destroyedBefore, 8);
}

TEST (HeapAlignedSSE, OverAlignedArrayAndPlacementFormsWork)
{
    // For a type aligned beyond the default of new, the language looks first for an operator new
    // that also takes the alignment. This type exercises that form.
    struct alignas (64) Wide : HeapAlignedSSE
    {
        double lanes[8] {};
    };

    for (int32 i = 0; i < 4; ++i)
    {
        auto* wide = new Wide();
        // An address that is only 16-byte aligned can fail here: 80 % 16 is 0, but 80 % 64 is 16.
        EXPECT_TRUE (isAligned (wide, 64));
        delete wide;
    }

    struct Small : HeapAlignedSSE
    {
        char c = 1;
    };

    // Uses the array form of operator new, which must be released with delete[]. Only the start of
    // the array is checked for alignment; the elements follow at sizeof (Small).
    auto* many = new Small[5];
    EXPECT_TRUE (isAligned (many, 16));
    EXPECT_EQ (many[4].c, 1);
    delete[] many;

    alignas (16) unsigned char storage[sizeof (Small)];
    // A class that declares its own operator new hides the global placement form, so this line
    // compiles only if HeapAlignedSSE offers one too.
    Small* placed = new (storage) Small();
    EXPECT_EQ (static_cast<void*> (placed), static_cast<void*> (storage));
    // The storage is a local array, so only the destructor is called; a delete would hand stack
    // memory to the heap.
    placed->~Small();
}

//======================================================================================================
TEST (TemporaryBufferHolder, StartsWith512ZeroedValuesAndOnlyGrows)
{
    // The buffers are usable straight after construction, unlike the scratch of a unit, which
    // needs a block size first.
    TemporaryBufferHolder<float, 4> holder;
    EXPECT_EQ (holder.getSize(), 512);
    EXPECT_EQ (holder.getCapacity(), 512);

    for (int32 b = 0; b < 4; ++b)
    {
        ASSERT_NE (holder[b], nullptr);

        for (int32 i = 0; i < 512; ++i)
            ASSERT_EQ (holder[b][i], 0.0f);

        // Gives each buffer and index its own value, such as 2005 for buffer 2 at index 5, so
        // buffers swapped or shifted during growth would show. The largest, 3511, is exact in
        // float.
        for (int32 i = 0; i < 512; ++i)
            holder[b][i] = static_cast<float> (b * 1000 + i);
    }

    float* const first = holder.getBuffer (0);
    // A smaller size changes only what getSize reports; capacity and storage stay as they are.
    holder.setSize (256);
    EXPECT_EQ (holder.getSize(), 256);
    EXPECT_EQ (holder.getCapacity(), 512);
    EXPECT_EQ (holder.getBuffer (0), first);

    // Exceeds the capacity of 512, so the buffers have to grow. The pointer in first is not used
    // after this, as the storage may have moved.
    holder.setSize (1024);
    EXPECT_EQ (holder.getSize(), 1024);
    EXPECT_EQ (holder.getCapacity(), 1024);

    for (int32 b = 0; b < 4; ++b)
    {
        // Growing copies the old values here, whereas the scratch of a unit comes back zeroed.
        for (int32 i = 0; i < 512; ++i)
            ASSERT_EQ (holder[b][i], static_cast<float> (b * 1000 + i)) << "values are kept";

        for (int32 i = 512; i < 1024; ++i)
            ASSERT_EQ (holder[b][i], 0.0f);
    }

    TemporaryBufferHolder<double, 2> dry;
    // 300 lies within the initial 512, so setSize has nothing to allocate, and index 299 is the
    // last one inside the new size.
    EXPECT_NO_ALLOCATION (dry.setSize (300), dry[1][299] = 1.0);
}
