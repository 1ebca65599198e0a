#include "dsp/amps/AmpSimulatorProcessor.h"
#include "dsp/amps/AmplifierModel.h"
#include "dsp/amps/LatencyDelayMixer.h"
#include "dsp/processing/DelayLine.h"

#include "support/AllocationChecker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <vector>

using namespace Vantor;

namespace
{
    using Processor = AmpSimulatorProcessor<double>;

    /** A model whose halves are easy to tell apart: the preamplifier is 3x + 1, the power
        amplifier x^2. Parameter 0 is its status, 1 a plain value, 2 its circuit mode. */
    class StandInModel final : public Processor
    {
    public:
        // The three gains differ, so a gain taken from the wrong mode shows. All are powers of two
        // in magnitude, so multiplying by them adds no rounding and the dispatch test can compare
        // exactly.
        static constexpr double fullGain = -0.5, preampGain = 2.0, powerGain = 0.25;

        // Applying the parameters at the end brings state and mode in line with the defaults:
        // status 1 gives the normal state, and mode 0.5 gives int (1.5) = 1, the preamplifier
        // alone. Tests that don't set a mode rely on that.
        StandInModel() : Processor ("Stand-in", 3, 44100.0f, fullGain, preampGain, powerGain)
        {
            insertParameter (0, "Status", 1.0f, {});
            insertParameter (1, "Drive", 0.25f, { -10.0f, 10.0f, 0, 0.0f, 0.0f, true, true });
            insertParameter (2, "Circuit Mode", 0.5f, {});
            applyAllParameters();
        }

        // Static, so that tests can work out expected samples without a model and with the same
        // arithmetic as the processing below.
        static double preamp (double x) noexcept    { return 3.0 * x + 1.0; }
        static double powerAmp (double x) noexcept  { return x * x; }

        // Keeps no state between samples and reads in[i] before writing out[i], so in and out may
        // be the same buffer and block lengths don't matter.
        void processPreamp (const double* in, double* out, int32 n) override
        {
            for (int32 i = 0; i < n; ++i)
                out[i] = preamp (in[i]);
        }

        void processPowerAmp (const double* in, double* out, int32 n) override
        {
            for (int32 i = 0; i < n; ++i)
                out[i] = powerAmp (in[i]);
        }

        // Stays 0 until prepare runs, which lets a test tell "never prepared" from "prepared at
        // some rate".
        float preparedRate = 0.0f;
        int32 resets = 0;

    protected:
        void prepare (float fs) override    { preparedRate = fs; }
        void onReset() override             { ++resets; }

        // Index 1 has no effect here: "Drive" is merely stored, which makes it a plain value for
        // testing the range conversion.
        void parameterChanged (int32 index, float value) override
        {
            if (index == 0)
                setState (decodeStatus (value));
            else if (index == 2)
                setCircuitMode (decodeChoice (value, numCircuitModes));
        }
    };

    /** The chain's flat sections: peaking at 1 kHz, Q 1/sqrt 2, gain 1, designed at 44.1 kHz. */
    std::unique_ptr<AmplifierModel::Sections> flatSections (int32 count)
    {
        // The caller takes ownership, and makeWrapper hands it straight on to the wrapper.
        auto sections = std::make_unique<AmplifierModel::Sections>();

        for (int32 k = 0; k < count; ++k)
        {
            // A peaking section with gain 1 neither lifts nor cuts, so it changes samples by
            // rounding alone. design() must follow the assignments, since it works from these
            // fields.
            VicanekFilter<double> section;
            section.type = VicanekFilter<double>::peaking;
            section.sampleRate = 44100.0f;
            section.frequency = 1000.0f;
            section.q = 0.70710677f;
            section.gain = 1.0f;
            section.outputGain = 1.0f;
            section.mix = 1.0f;
            section.design();
            sections->append (section);
        }

        return sections;
    }

    // Two sections before the model and one after it, so the two filter lists can't be mistaken
    // for each other. The default output gain of 0.5 differs from 1, so a missing gain would show
    // as well.
    std::unique_ptr<AmplifierModel> makeWrapper (double outputGain = 0.5, float sampleRate = 44100.0f)
    {
        return std::make_unique<AmplifierModel> (std::make_unique<StandInModel>(), flatSections (2), flatSections (1),
                                                 outputGain, sampleRate);
    }

    // The cast is unchecked: it holds because makeWrapper puts a StandInModel in the wrapper. The
    // reference is valid as long as the wrapper lives.
    StandInModel& modelOf (AmplifierModel& wrapper)
    {
        return static_cast<StandInModel&> (wrapper.getModel());
    }

    // The same seed gives the same samples. The generator's 0 to 2^32 - 1 is divided by 2^31 and
    // shifted by 1, giving -1 up to just below 1, then scaled: a draw of 0 becomes -level, and
    // 2^31 becomes 0.
    std::vector<double> noise (int32 n, uint32 seed, double level = 0.3)
    {
        std::mt19937 random (seed);
        std::vector<double> x (static_cast<size_t> (n));

        for (auto& v : x)
            v = level * (double (random()) / 2147483648.0 - 1.0);

        return x;
    }
}

//==================================================================================================
TEST (AmpSimulatorProcessor, DecodesStatusAndChoicesInSinglePrecision)
{
    struct Case { float value; int32 choice; };

    // int (3 v) in single precision, 1.0 folded into the last item, everything else held in range.
    const Case cases[] { { 0.0f, 0 }, { 0.3333f, 0 }, { 1.0f / 3.0f, 1 }, { 0.5f, 1 }, { 0.6666f, 1 },
                         { 0.6667f, 2 }, { 0.999f, 2 }, { 1.0f, 2 }, { 7.0f, 2 }, { -0.2f, 0 },
                         { std::numeric_limits<float>::quiet_NaN(), 0 }, { std::numeric_limits<float>::infinity(), 2 } };

    // For example, 0.3333 x 3 = 0.9999 truncates to 0, while 1/3 in single precision times 3
    // rounds to exactly 1. A value of 1.0 would give 3, one past the last item, and is folded back
    // to 2.
    for (const auto& c : cases)
        EXPECT_EQ (Processor::decodeChoice (c.value, 3), c.choice) << c.value;

    // The status switches exactly at one half, and a NaN falls on the bypassed side.
    EXPECT_EQ (Processor::decodeStatus (0.4999f), ModuleState::Bypassed);
    EXPECT_EQ (Processor::decodeStatus (0.5f), ModuleState::Normal);
    EXPECT_EQ (Processor::decodeStatus (std::numeric_limits<float>::quiet_NaN()), ModuleState::Bypassed);
}

TEST (AmpSimulatorProcessor, DispatchesEachCircuitModeWithItsGain)
{
    StandInModel model;
    EXPECT_EQ (model.getCircuitMode(), Processor::preampOnly);    // "Circuit Mode" 0.5 decodes to 1

    struct Case { int32 mode; double (*expected) (double); };
    // For x = 0.1 the three modes give -0.5 x 1.3 x 1.3 = -0.845, 2 x 1.3 = 2.6 and 0.25 x 0.01 =
    // 0.0025, so a wrong dispatch can't pass by chance.
    const Case cases[] {
        { Processor::fullAmp, [] (double x) { return StandInModel::fullGain * StandInModel::powerAmp (StandInModel::preamp (x)); } },
        { Processor::preampOnly, [] (double x) { return StandInModel::preampGain * StandInModel::preamp (x); } },
        { Processor::powerAmpOnly, [] (double x) { return StandInModel::powerGain * StandInModel::powerAmp (x); } },
    };

    const auto input = noise (64, 1);

    for (const auto& c : cases)
    {
        model.setCircuitMode (c.mode);
        std::vector<double> out = input;
        // The output overwrites its own input here, so the expected values below are taken from
        // the untouched original.
        model.processMonoToMono (out.data(), out.data(), 64);    // in place

        for (size_t i = 0; i < out.size(); ++i)
            ASSERT_EQ (out[i], c.expected (input[i])) << "mode " << c.mode;
    }

    // Writes outside the table are held to it.
    model.setCircuitMode (-4);
    EXPECT_EQ (model.getCircuitMode(), Processor::fullAmp);
    model.setCircuitMode (3);
    EXPECT_EQ (model.getCircuitMode(), Processor::powerAmpOnly);
    model.setParameter (2, 1.0f);
    EXPECT_EQ (model.getCircuitMode(), Processor::powerAmpOnly);

    // Mode gains can be replaced after construction. An index outside the table is ignored when
    // writing and reads as 0.
    model.setCircuitModeGain (Processor::powerAmpOnly, -0.0125);
    EXPECT_EQ (model.getCircuitModeGain (Processor::powerAmpOnly), -0.0125);
    model.setCircuitModeGain (5, 1.0);    // ignored
    EXPECT_EQ (model.getCircuitModeGain (5), 0.0);
}

//==================================================================================================
TEST (LatencyDelayMixer, StartsAsOneSecondInATwoSecondLineWithMixZero)
{
    LatencyDelayMixer delay;
    EXPECT_EQ (delay.getCapacity(), 88200);
    EXPECT_EQ (delay.getDelaySamples(), 44100);
    EXPECT_EQ (delay.getDelayMs(), 1000.0f);
    EXPECT_EQ (delay.getMix(), 0.0);
}

TEST (LatencyDelayMixer, KeepsItsTimeAcrossRateChangesWithoutCreeping)
{
    struct Step { float rate; int32 samples; };
    struct Case { const char* name; bool bySamples; double amount; std::vector<Step> steps; };

    // The chain's two latency delays: amp 1 set in ms (at least one sample, at least 0.0907 ms),
    // amp 3 set to 3 samples, whose time 0.068027213 ms (single precision) puts 176.4 kHz just
    // above 12 samples.
    const Case cases[] {
        { "amp 1", false, 0.0907, { { 44100.0f, 4 }, { 176400.0f, 16 }, { 352800.0f, 32 }, { 44100.0f, 4 } } },
        { "amp 3 up", true, 3, { { 44100.0f, 3 }, { 176400.0f, 13 } } },
        { "amp 3 double", true, 3, { { 88200.0f, 7 }, { 352800.0f, 25 } } },
        // From the previous count, 25 at 352.8 kHz would become 13 and then 15 at 192 kHz. Back at
        // 44.1 kHz the time gives 3.0000001 samples, so 4: the same at every later return.
        { "amp 3 chain", true, 3, { { 352800.0f, 25 }, { 176400.0f, 13 }, { 192000.0f, 14 }, { 44100.0f, 4 }, { 88200.0f, 7 }, { 44100.0f, 4 } } },
        { "same rate", true, 3, { { 44100.0f, 3 } } },
    };

    // The "same rate" case shows that setting the current rate again leaves the count alone:
    // recomputing it from the time would turn 3 into 4.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        LatencyDelayMixer delay;

        // One sample at 44.1 kHz lasts about 0.0227 ms, so for amp 1 the 0.0907 ms is the larger
        // and is used.
        if (c.bySamples)
            delay.setDelaySamples (int32 (c.amount));
        else
            delay.setDelayMs (std::max (double (1000.0f / 44100.0f), c.amount));

        // Read once, before the first rate change. Each step must then return exactly this number,
        // not merely a close one.
        const float ms = delay.getDelayMs();

        for (const auto& step : c.steps)
        {
            delay.setSampleRate (step.rate);
            EXPECT_EQ (delay.getDelaySamples(), step.samples) << step.rate;
            EXPECT_EQ (delay.getDelayMs(), ms);
        }
    }

    // The time never drops below one sample's, 1000 / 44100 in single precision, which lies just
    // above it (2 samples); a wild time is held to the maximum.
    LatencyDelayMixer delay;
    delay.setDelayMs (0.0);
    EXPECT_EQ (delay.getDelaySamples(), 2);
    EXPECT_EQ (delay.getDelayMs(), 1000.0f / 44100.0f);
    delay.setDelayMs (std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ (delay.getDelaySamples(), 2);
    // The one-sample minimum belongs to setting by time. Set by count, a delay may be 0 samples,
    // and a negative count is held there.
    delay.setDelaySamples (-5);
    EXPECT_EQ (delay.getDelaySamples(), 0);
    EXPECT_EQ (delay.getDelayMs(), 0.0f);
    delay.setDelayMs (1.0e12);
    EXPECT_EQ (delay.getDelaySamples(), LatencyDelayMixer::maximumDelay);
}

TEST (LatencyDelayMixer, ResetGivesWhatAZeroedLineGivesOverRandomResetsAndDelayChanges)
{
    // Reference: the plain line, zeroed and rewound on every reset.
    LatencyDelayMixer delay;
    // Same rate, capacity and delay as a new LatencyDelayMixer, so both start out alike.
    DelayLine<double> reference (44100.0f, 88200, 44100);
    delay.setMix (0.75);

    std::mt19937 random (21);
    const auto input = noise (400000, 2);
    int32 checked = 0;

    for (size_t i = 0; i < input.size(); ++i)
    {
        // Each event comes up about once in 4000 samples, so roughly 100 times each over the
        // 400000. The fixed seed makes a failure repeatable.
        const uint32 event = random() % 4000;

        if (event == 0)
        {
            delay.reset();
            reference.clear();
        }
        else if (event == 1 || event == 2)
        {
            // Mostly short delays, sometimes longer than what was written since the reset, and
            // once in a while beyond the capacity (the line grows).
            const int32 n = event == 1 ? int32 (random() % 64) : int32 (random() % 120000);
            // Both lines must get the same change before the same sample, or they drift apart.
            // Lengths up to 119999 exceed the capacity of 88200 about once in four long changes.
            delay.setDelaySamples (n);
            reference.changeDelay (n);
        }

        // The reference must run exactly once per sample. The dry share is written as 1 - 0.75 and
        // the comparison is exact, so a stale sample read after a reset can't hide in a tolerance.
        const double expected = reference.processSample (input[i]) * 0.75 + (1.0 - 0.75) * input[i];
        const double actual = delay.processSample (input[i]);

        if (actual != expected)
        {
            // Stops at the first difference, since later ones would mostly repeat it. The count
            // below then falls short as well.
            ADD_FAILURE() << "sample " << i << ": " << actual << " instead of " << expected;
            break;
        }

        ++checked;
    }

    EXPECT_EQ (checked, int32 (input.size()));
    // Proves that the run did reach the growing line and not just the starting capacity.
    EXPECT_GT (delay.getCapacity(), 88200);
}

//==================================================================================================
TEST (AmplifierModel, MirrorsTheModelsFaceAndPassesChangesOn)
{
    auto wrapper = makeWrapper();
    StandInModel& model = modelOf (*wrapper);

    EXPECT_EQ (wrapper->getName(), model.getName());
    ASSERT_EQ (wrapper->getNumParameters(), 3);
    EXPECT_EQ (wrapper->getParameterDefinition (1).name, String ("Drive"));
    EXPECT_EQ (wrapper->getParameter (0), 1.0f);
    EXPECT_EQ (wrapper->getParameterRange (1).minimum, -10.0f);

    // The value 5 in the range -10 to 10 is stored normalised: (5 + 10) / 20 = 0.75.
    wrapper->setParameterUnitValue (1, 5.0f);
    EXPECT_FLOAT_EQ (model.getParameter (1), 0.75f);
    wrapper->setParameter (2, 0.0f);
    EXPECT_EQ (model.getCircuitMode(), Processor::fullAmp);
}

TEST (AmplifierModel, PrepareCarriesTheLatencyDelayInTime)
{
    // The chain's amp 3: 3 samples at 44.1 kHz, then the rates an oversampler may ask for.
    auto wrapper = makeWrapper();
    wrapper->getLatencyDelay().setDelaySamples (3);

    struct Step { float rate; int32 samples; };
    const Step steps[] { { 44100.0f, 3 }, { 352800.0f, 25 }, { 176400.0f, 13 }, { 192000.0f, 14 }, { 192000.0f, 14 } };

    // The last step repeats 192 kHz, where the count must stay 14. The filters are checked at the
    // last index of each list, so a loop ending early would show.
    for (const auto& step : steps)
    {
        wrapper->setSampleRate (step.rate);
        EXPECT_EQ (wrapper->getLatencyDelay().getDelaySamples(), step.samples) << step.rate;
        EXPECT_EQ (wrapper->getLatencyDelay().getSampleRate(), step.rate);
        EXPECT_EQ (wrapper->getPreFilters()[1].sampleRate, step.rate);
        EXPECT_EQ (wrapper->getPostFilters()[0].sampleRate, step.rate);
    }
}

TEST (AmplifierModel, FlatSectionsLeaveTheModelsOutputAtEveryRate)
{
    for (const float rate : { 44100.0f, 176400.0f, 352800.0f })
    {
        SCOPED_TRACE (rate);
        auto wrapper = makeWrapper (0.5);
        wrapper->setSampleRate (rate);
        EXPECT_EQ (modelOf (*wrapper).preparedRate, rate == 44100.0f ? 0.0f : rate);   // unchanged: not prepared

        // The twin gets the same rate and input but no wrapper, so whatever differs beyond the
        // gain of 0.5 comes from the wrapper.
        StandInModel twin;
        twin.setSampleRate (rate);

        const auto input = noise (4096, 3);
        std::vector<double> out (input.size()), expected (input.size());
        wrapper->processMonoToMono (input.data(), out.data(), int32 (input.size()));    // mix 0
        twin.processMonoToMono (input.data(), expected.data(), int32 (input.size()));

        // Tolerance: the three sections' rounding (relative 1e-11), far below anything audible.
        for (size_t i = 0; i < out.size(); ++i)
            ASSERT_NEAR (out[i], 0.5 * expected[i], 1e-11 * std::max (1.0, std::abs (expected[i]))) << i;
    }
}

// The model turns silence into a constant, as its preamplifier adds 1. The five leading zeros
// therefore show that the delay follows the model: placed before it, it would let that constant
// through at once.
TEST (AmplifierModel, MixOneDelaysTheModelsOutput)
{
    auto wrapper = makeWrapper (2.0);
    wrapper->getLatencyDelay().setMix (1.0);
    wrapper->getLatencyDelay().setDelaySamples (5);

    StandInModel twin;
    const auto input = noise (256, 4);
    std::vector<double> out (input.size()), expected (input.size());

    // In blocks of odd lengths, in place.
    out = input;

    // Block lengths run 1, 4, 7, 3, 6, 9, 5, 8 and then repeat from 4. The last block starts at
    // 253 and is cut from 4 to 3 samples. The delay must carry over each boundary.
    for (int32 start = 0, length = 1; start < 256; start += length, length = length % 7 + 3)
        wrapper->processMonoToMono (out.data() + start, out.data() + start, std::min (length, 256 - start));

    twin.processMonoToMono (input.data(), expected.data(), 256);

    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_NEAR (out[i], i < 5 ? 0.0 : 2.0 * expected[i - 5], 1e-12) << i;
}

// A bypassed model hands its input on unchanged, yet the wrapper's delay of 3 and gain of 2 still
// apply, so the timing of the chain stays the same.
TEST (AmplifierModel, ABypassedModelStillRunsTheWrapper)
{
    auto wrapper = makeWrapper (2.0);
    wrapper->getLatencyDelay().setMix (1.0);
    wrapper->getLatencyDelay().setDelaySamples (3);
    wrapper->setParameter (0, 0.0f);
    EXPECT_EQ (modelOf (*wrapper).getState(), ModuleState::Bypassed);

    const auto input = noise (128, 5);
    std::vector<double> out (input.size());
    wrapper->processMonoToMono (input.data(), out.data(), 128);

    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_NEAR (out[i], i < 3 ? 0.0 : 2.0 * input[i - 3], 1e-12) << i;

    // The wrapper's own bypass skips everything.
    wrapper->setState (ModuleState::Bypassed);
    // The buffer still holds the delayed, doubled samples from before, so equality shows that the
    // bypass copies the input rather than leaving the output untouched.
    wrapper->processMonoToMono (input.data(), out.data(), 128);
    EXPECT_EQ (out, input);
}

TEST (AmplifierModel, ResetClearsModelSectionsAndDelay)
{
    auto wrapper = makeWrapper (1.0);
    wrapper->getLatencyDelay().setMix (1.0);
    // After 100 samples the line still holds the last 40 outputs. Without a working reset they
    // would come out in the first 40 samples of the silent block.
    wrapper->getLatencyDelay().setDelaySamples (40);
    wrapper->setParameter (2, 1.0f);    // power amp alone: silence in gives silence out

    const auto input = noise (100, 6);
    std::vector<double> out (input.size());
    wrapper->processMonoToMono (input.data(), out.data(), 100);

    EXPECT_NO_ALLOCATION (wrapper->reset());
    // The counter starts at 0, so 1 means that the wrapper's reset reached the model once and that
    // building and processing triggered none.
    EXPECT_EQ (modelOf (*wrapper).resets, 1);

    for (auto& section : wrapper->getPreFilters())
        EXPECT_EQ (section.x1, 0.0);

    std::vector<double> silence (100, 0.0);
    wrapper->processMonoToMono (silence.data(), out.data(), 100);

    for (const double v : out)
        ASSERT_EQ (v, 0.0);
}

TEST (AmplifierModel, ResetAfterANonFiniteBlockKeepsTheUnmixedLineFromReturningIt)
{
    // The second model's wrapper runs its one-second line with mix 0: a NaN in it would come back
    // a second later as NaN x 0. The processor's guard resets the units after a non-finite block.
    auto wrapper = makeWrapper (1.0);
    wrapper->setParameter (2, 0.5f);    // preamplifier alone: affine, so NaN passes straight through
    ASSERT_EQ (wrapper->getLatencyDelay().getMix(), 0.0);

    std::vector<double> block (64, std::numeric_limits<double>::quiet_NaN()), out (64);
    wrapper->processMonoToMono (block.data(), out.data(), 64);
    EXPECT_TRUE (std::isnan (out[0]));
    wrapper->reset();

    // One second at 44.1 kHz plus 4096 samples: long enough for all 64 NaN samples to come round
    // again if the reset had left them in the line.
    const auto input = noise (44100 + 4096, 8);
    std::vector<double> after (input.size());
    wrapper->processMonoToMono (input.data(), after.data(), int32 (input.size()));

    for (size_t i = 0; i < after.size(); ++i)
        ASSERT_TRUE (std::isfinite (after[i])) << i;
}

TEST (AmplifierModel, ProcessingParametersAndResetAllocateNothing)
{
    auto wrapper = makeWrapper();
    wrapper->getLatencyDelay().setMix (1.0);
    wrapper->getLatencyDelay().setDelaySamples (4);
    // Rate, delay and buffers are settled before the check begins, since those steps may allocate.
    wrapper->setSampleRate (352800.0f);

    const auto input = noise (512, 7);
    std::vector<double> out (input.size());

    EXPECT_NO_ALLOCATION (
        for (int32 k = 0; k < 8; ++k)
        {
            // Goes through the parameters in turn. Status gets 0, 0.375 and 0.75, so the model is
            // bypassed for k = 0 to 5 and runs for 6 and 7; the mode gets 0.25 and 0.625, which
            // decode to 0 and 1. The mix alternates between 0 and 1 alongside.
            wrapper->setParameter (k % 3, float (k) / 8.0f);
            wrapper->getLatencyDelay().setMix (k % 2);
            wrapper->processMonoToMono (input.data(), out.data(), 512);
            wrapper->reset();
        });
}
