#include "dsp/processing/CrossfadeCurve.h"
#include "dsp/processing/DelayMixer.h"
#include "dsp/processing/ProcessorCrossfader.h"
#include "dsp/processing/ProgrammableSpecializedAudioProcessor.h"
#include "dsp/processing/SpecializedAudioProcessorCrossfader.h"

#include "support/AllocationChecker.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

using namespace Vantor;

namespace
{
    using DelayCrossfader = ProcessorCrossfader<DelayMixer<float>, float>;

    /** Two delays at 44.1 kHz of `delay` samples in lines of 882, mix 1, crossfaded over 10 ms
        (441 samples) on a linear curve with both delay parameters registered, as the cabinet
        builds its delay stage. */
    std::unique_ptr<DelayCrossfader> makeDelayCrossfader (int32 delay = 441, int32 blockSize = 64)
    {
        auto crossfader = std::make_unique<DelayCrossfader> (std::make_unique<DelayMixer<float>> (44100.0f, 882, delay),
                                                             std::make_unique<DelayMixer<float>> (44100.0f, 882, delay), 10.0f, 0);
        crossfader->registerParameter (0);
        crossfader->registerParameter (1);
        crossfader->setBlockSize (blockSize);
        return crossfader;
    }

    /** Runs the crossfader in place, in blocks of blockSize (as its owners do). */
    template <typename Crossfader>
    std::vector<float> runInPlace (Crossfader& crossfader, std::vector<float> signal, int32 blockSize)
    {
        for (size_t offset = 0; offset < signal.size(); offset += size_t (blockSize))
        {
            const int32 n = int32 (std::min (size_t (blockSize), signal.size() - offset));
            crossfader.process (signal.data() + offset, signal.data() + offset, n);
        }

        return signal;
    }

    std::vector<float> runDelay (int32 delay, const std::vector<float>& in)
    {
        DelayMixer<float> mixer (44100.0f, 882, delay);
        std::vector<float> out (in.size());
        mixer.processBlock (in.data(), out.data(), int32 (in.size()));
        return out;
    }

    /** A plain object whose output is its input times parameter 0 ("gain"); parameter 1 is a
        second value that does not touch the sound. Counts clears and state copies. */
    struct Gain
    {
        float sampleRate = 44100.0f;
        float gain = 0.0f;
        float other = 0.0f;
        int32 clears = 0;
        int32 copies = 0;

        float getSampleRate() const                     { return sampleRate; }
        void setSampleRate (float fs)                   { sampleRate = fs; }
        void setParameter (int32 index, float value)    { (index == 0 ? gain : other) = value; }
        float getParameter (int32 index) const          { return index == 0 ? gain : other; }
        void clear()                                    { ++clears; }
        void copyStateFrom (const Gain&)                { ++copies; }

        void process (const float* in, float* out, int32 n)
        {
            for (int32 i = 0; i < n; ++i)
                out[i] = in[i] * gain;
        }

        void processMonoToStereo (const float* in, float* out1, float* out2, int32 n)
        {
            for (int32 i = 0; i < n; ++i)
            {
                const float x = in[i];
                out1[i] = x * gain;
                out2[i] = -x * gain;
            }
        }

        void processStereo (const float* in1, const float* in2, float* out1, float* out2, int32 n)
        {
            for (int32 i = 0; i < n; ++i)
            {
                const float x1 = in1[i], x2 = in2[i];
                out1[i] = x1 * gain;
                out2[i] = x2 * gain * 2.0f;
            }
        }
    };

    using GainCrossfader = ProcessorCrossfader<Gain, float>;

    std::unique_ptr<GainCrossfader> makeGainCrossfader (float ms, int32 curveType, int32 blockSize = 64, float sampleRate = 44100.0f)
    {
        auto active = std::make_unique<Gain>();
        active->sampleRate = sampleRate;
        auto crossfader = std::make_unique<GainCrossfader> (std::move (active), std::make_unique<Gain>(), ms, curveType);
        crossfader->registerParameter (0);
        crossfader->setBlockSize (blockSize);
        return crossfader;
    }
}

//==================================================================================================
TEST (ProcessorCrossfader, LengthFollowsTimeAndRate)
{
    struct Case { float ms; float fs; int32 length; };

    const Case cases[] {
        { 10.0f, 44100.0f, 441 },       // the cabinet's delay stage
        { 200.0f, 44100.0f, 8820 },     // the cabinet renderer
        { 500.0f, 44100.0f, 22050 },    // the plate reverb
        { 10.0f, 48000.0f, 480 },
        { 0.01f, 44100.0f, 1 },         // 0.441 samples, rounded up
        { 0.0f, 44100.0f, 0 },          // no fade: changes switch at once
        { 1.0e12f, 44100.0f, 0 },       // beyond the int32 range
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.ms);
        Gain* active = new Gain;
        active->sampleRate = c.fs;
        GainCrossfader crossfader (std::unique_ptr<Gain> (active), std::make_unique<Gain>(), c.ms, 0);
        EXPECT_EQ (crossfader.getCrossfadeLength(), c.length);
        EXPECT_EQ (crossfader.getCrossfadePosition(), 0);
        EXPECT_FALSE (crossfader.isFading());
        EXPECT_EQ (crossfader.getCrossfadeIncrement(), c.length > 0 ? 1.0f / float (c.length) : 1.0f);
    }
}

TEST (ProcessorCrossfader, DelayChangeFadesLinearlyFromTheOldToTheNewDelay)
{
    // In place, in blocks of 64: during the fade the output is (1 - i / 441) old + (i / 441) new,
    // the new delay starting from an empty line; from the block that reaches 441 samples on, the
    // new delay alone. Tolerance: 2e-6 (the position is accumulated in single precision).
    auto crossfader = makeDelayCrossfader();
    const auto in = Testing::whiteNoise<float> (1500, 1);
    crossfader->setParameter (1, 100.0f);

    const auto out = runInPlace (*crossfader, in, 64);
    const auto oldDelay = runDelay (441, in);
    const auto newDelay = runDelay (100, in);

    for (size_t i = 0; i < out.size(); ++i)
    {
        const float g = std::min (1.0f, float (i) / 441.0f);
        ASSERT_NEAR (out[i], (1.0f - g) * oldDelay[i] + g * newDelay[i], 2e-6f) << i;
    }

    EXPECT_FALSE (crossfader->isFading());
    EXPECT_EQ (crossfader->getActive().getDelaySamples(), 100);
    EXPECT_EQ (crossfader->getStandby().getDelaySamples(), 100);
}

TEST (ProcessorCrossfader, InPlaceCallerHearsNoEchoOfTheEcho)
{
    // The owners run the crossfader in place. Were the standby fed the active's output instead of
    // the input, an impulse would come back a third time, after old + new delay.
    auto crossfader = makeDelayCrossfader (100, 512);
    crossfader->setParameter (1, 150.0f);

    std::vector<float> signal (512, 0.0f);
    signal[0] = 1.0f;
    crossfader->process (signal.data(), signal.data(), 512);

    EXPECT_NEAR (signal[100], 1.0f - 100.0f / 441.0f, 1e-6f);
    EXPECT_NEAR (signal[150], 150.0f / 441.0f, 1e-6f);
    EXPECT_EQ (signal[250], 0.0f);

    for (int32 i = 1; i < 512; ++i)
    {
        if (i != 100 && i != 150)
        {
            ASSERT_EQ (signal[size_t (i)], 0.0f) << i;
        }
    }

    // After the swap the new active holds only the input's history: still no third echo.
    std::vector<float> next (512, 0.0f);
    crossfader->process (next.data(), next.data(), 512);

    for (float v : next)
        ASSERT_EQ (v, 0.0f);
}

TEST (ProcessorCrossfader, TakesOnlyChangesThatChangeSomething)
{
    auto crossfader = makeDelayCrossfader();
    std::vector<float> block (64, 0.5f);

    // The active's own value: dropped without touching the standby.
    crossfader->setParameter (0, crossfader->getActive().getParameter (0));
    crossfader->process (block.data(), block.data(), 64);
    EXPECT_FALSE (crossfader->isFading());

    // 5 ms is kept as 221 whole samples (5.011 ms): after that fade, the same 5 ms sent again
    // (hosts repeat automation values) lands on the same delay and must not start a fade that
    // would restart the delay from an empty line.
    crossfader->setParameter (0, 5.0f);
    runInPlace (*crossfader, std::vector<float> (512, 0.5f), 64);
    EXPECT_EQ (crossfader->getActive().getDelaySamples(), 221);
    EXPECT_FALSE (crossfader->isFading());

    crossfader->setParameter (0, 5.0f);
    crossfader->process (block.data(), block.data(), 64);
    EXPECT_FALSE (crossfader->isFading());
    EXPECT_EQ (crossfader->getStandby().getDelaySamples(), 221);

    // Two changes before a block: only the newer is faded to.
    crossfader->setParameter (1, 200.0f);
    crossfader->setParameter (1, 300.0f);
    crossfader->process (block.data(), block.data(), 64);
    EXPECT_TRUE (crossfader->isFading());
    EXPECT_EQ (crossfader->getStandby().getDelaySamples(), 300);
    EXPECT_EQ (crossfader->getActive().getDelaySamples(), 221);
}

TEST (ProcessorCrossfader, ChangeDuringAFadeStartsTheNextFadeAfterIt)
{
    auto crossfader = makeDelayCrossfader (441, 100);
    std::vector<float> block (100, 0.25f);

    crossfader->setParameter (1, 200.0f);
    crossfader->process (block.data(), block.data(), 100);
    ASSERT_TRUE (crossfader->isFading());

    crossfader->setParameter (1, 300.0f);

    for (int32 b = 1; b < 4; ++b)
    {
        crossfader->process (block.data(), block.data(), 100);
        EXPECT_TRUE (crossfader->isFading());
        EXPECT_EQ (crossfader->getStandby().getDelaySamples(), 200);
    }

    // The fifth block reaches 441 and ends the fade; the waiting change starts at the sixth.
    crossfader->process (block.data(), block.data(), 100);
    EXPECT_FALSE (crossfader->isFading());
    EXPECT_EQ (crossfader->getActive().getDelaySamples(), 200);

    crossfader->process (block.data(), block.data(), 100);
    EXPECT_TRUE (crossfader->isFading());
    EXPECT_EQ (crossfader->getCrossfadePosition(), 100);
    EXPECT_EQ (crossfader->getStandby().getDelaySamples(), 300);
}

TEST (ProcessorCrossfader, FinishedFadeLeavesEqualCopiesAndAClearedStandby)
{
    auto crossfader = makeDelayCrossfader();
    const auto in = Testing::whiteNoise<float> (2000, 2);
    crossfader->setParameter (0, 3.0f);
    const auto out = runInPlace (*crossfader, in, 64);

    for (int32 index : { 0, 1, 2 })
        EXPECT_EQ (crossfader->getActive().getParameter (index), crossfader->getStandby().getParameter (index)) << index;

    // The old active copy was cleared when it became the standby, and has not run since.
    const DelayLine<float>& standbyLine = crossfader->getStandby().getLine();
    EXPECT_EQ (standbyLine.getReadIndex(), 0);

    for (int32 d = 1; d <= standbyLine.getCapacity(); ++d)
        ASSERT_EQ (standbyLine.tap (d), 0.0f);

    // Idle blocks after the fade are the new delay alone.
    const auto alone = runDelay (crossfader->getActive().getDelaySamples(), in);

    for (size_t i = 448; i < in.size(); ++i)
        ASSERT_EQ (out[i], alone[i]) << i;
}

TEST (ProcessorCrossfader, UnregisteredAndDisabledChangesReachBothCopiesAtOnce)
{
    auto crossfader = makeDelayCrossfader();
    crossfader->setParameter (2, 0.25f);     // the mix is not registered
    EXPECT_EQ (crossfader->getActive().getMix(), 0.25f);
    EXPECT_EQ (crossfader->getStandby().getMix(), 0.25f);

    crossfader->setCrossfadeEnabled (false);
    crossfader->setParameter (1, 50.0f);
    EXPECT_EQ (crossfader->getActive().getDelaySamples(), 50);
    EXPECT_EQ (crossfader->getStandby().getDelaySamples(), 50);

    std::vector<float> block (64, 1.0f);
    crossfader->process (block.data(), block.data(), 64);
    EXPECT_FALSE (crossfader->isFading());
}

TEST (ProcessorCrossfader, CurveShapesTheStandbyWeight)
{
    // The gain object turns a unit input into the weight itself: active gain 0, standby gain 1.
    // Curve 0 is linear, curve 1 (p1 = 9) gives p / (9 - 8p): 0.1 half-way, held at 1 past the end.
    struct Case { int32 curveType; int32 sample; float weight; };
    const Case cases[] {
        { 0, 0, 0.0f }, { 0, 50, 0.5f }, { 0, 99, 0.99f }, { 0, 100, 1.0f }, { 0, 127, 1.0f },
        { 1, 0, 0.0f }, { 1, 50, 0.1f }, { 1, 90, 0.5f }, { 1, 127, 1.0f },
    };

    for (int32 curveType : { 0, 1 })
    {
        auto crossfader = makeGainCrossfader (100.0f, curveType, 128, 1000.0f);
        ASSERT_EQ (crossfader->getCrossfadeLength(), 100);
        crossfader->setParameter (0, 1.0f);

        std::vector<float> block (128, 1.0f);
        crossfader->process (block.data(), block.data(), 128);

        for (const auto& c : cases)
        {
            if (c.curveType == curveType)
            {
                EXPECT_NEAR (block[size_t (c.sample)], c.weight, 1e-5f) << curveType << " " << c.sample;
            }
        }
    }
}

TEST (ProcessorCrossfader, TwoChannelEntriesFadeBothOutputs)
{
    auto crossfader = makeGainCrossfader (100.0f, 0, 128, 1000.0f);
    crossfader->setParameter (0, 1.0f);
    std::vector<float> left (128, 1.0f), right (128, 1.0f);

    crossfader->processMonoToStereo (left.data(), left.data(), right.data(), 64);
    EXPECT_NEAR (left[50], 0.5f, 1e-5f);
    EXPECT_NEAR (right[50], -0.5f, 1e-5f);

    std::fill (left.begin(), left.end(), 1.0f);
    std::fill (right.begin(), right.end(), 1.0f);
    crossfader->processStereo (left.data(), right.data(), left.data(), right.data(), 64);
    EXPECT_NEAR (left[0], 0.64f, 1e-5f);
    EXPECT_NEAR (right[0], 1.28f, 1e-5f);
    EXPECT_FALSE (crossfader->isFading());
    EXPECT_EQ (right[63], 2.0f);
}

TEST (ProcessorCrossfader, SampleRateChangeKeepsTheTimesAndRestartsTheFade)
{
    auto crossfader = makeDelayCrossfader();
    crossfader->setParameter (0, 5.0f);
    std::vector<float> block (64, 0.0f);
    crossfader->process (block.data(), block.data(), 64);
    ASSERT_EQ (crossfader->getCrossfadePosition(), 64);

    crossfader->setSampleRate (48000.0f);
    EXPECT_EQ (crossfader->getCrossfadeLength(), 480);
    EXPECT_EQ (crossfader->getCrossfadePosition(), 0);
    EXPECT_TRUE (crossfader->isFading());
    EXPECT_EQ (crossfader->getActive().getSampleRate(), 48000.0f);
    EXPECT_EQ (crossfader->getStandby().getSampleRate(), 48000.0f);
    EXPECT_EQ (crossfader->getActive().getDelaySamples(), 480);     // 10 ms
    EXPECT_EQ (crossfader->getStandby().getDelaySamples(), 241);    // 221 samples at 44.1 kHz

    crossfader->reset();
    EXPECT_EQ (crossfader->getCrossfadePosition(), 0);
    EXPECT_TRUE (crossfader->isFading());
}

TEST (ProcessorCrossfader, CopiesTheActiveStateOnlyWhenAsked)
{
    for (bool copy : { false, true })
    {
        auto crossfader = makeGainCrossfader (10.0f, 0);
        crossfader->setCopyStateOnChange (copy);
        crossfader->setParameter (0, 1.0f);
        std::vector<float> block (64, 1.0f);
        crossfader->process (block.data(), block.data(), 64);
        EXPECT_EQ (crossfader->getStandby().copies, copy ? 1 : 0);
    }
}

TEST (ProcessorCrossfader, EmptySingleAndOversizedBlocksAreSafe)
{
    // n = 0: nothing is taken, nothing written.
    auto crossfader = makeGainCrossfader (10.0f, 0, 64);
    crossfader->setParameter (0, 1.0f);
    float untouched[2] { 7.0f, 8.0f };
    crossfader->process (untouched, untouched, 0);
    crossfader->processStereo (untouched, untouched, untouched, untouched, -1);
    EXPECT_FALSE (crossfader->isFading());
    EXPECT_EQ (untouched[0], 7.0f);

    // Single samples fade as whole blocks do (up to the rounding of the accumulated position).
    auto blockwise = makeGainCrossfader (10.0f, 0, 512);
    blockwise->setParameter (0, 1.0f);
    const auto whole = runInPlace (*blockwise, std::vector<float> (500, 1.0f), 500);
    const auto single = runInPlace (*crossfader, std::vector<float> (500, 1.0f), 1);

    for (size_t i = 0; i < 500; ++i)
        ASSERT_NEAR (single[i], whole[i], 1e-4f) << i;

    // A fade asked for with a block longer than the mix buffers switches at once.
    auto small = makeGainCrossfader (10.0f, 0, 16);
    small->setParameter (0, 1.0f);
    std::vector<float> big (100, 1.0f);
    small->process (big.data(), big.data(), 100);
    EXPECT_FALSE (small->isFading());
    EXPECT_EQ (big[0], 1.0f);
    EXPECT_EQ (small->getActive().gain, 1.0f);
    EXPECT_EQ (small->getStandby().gain, 1.0f);
    EXPECT_EQ (small->getStandby().clears, 1);

    // So does a fade of no length.
    auto instant = makeGainCrossfader (0.0f, 0, 64);
    instant->setParameter (0, 1.0f);
    std::vector<float> block (64, 1.0f);
    instant->process (block.data(), block.data(), 64);
    EXPECT_EQ (block[0], 1.0f);
    EXPECT_FALSE (instant->isFading());
}

TEST (ProcessorCrossfader, ProcessingAllocatesNothing)
{
    auto crossfader = makeDelayCrossfader (441, 256);
    auto in = Testing::whiteNoise<float> (256, 3);
    crossfader->setParameter (1, 300.0f);

    EXPECT_NO_ALLOCATION (crossfader->process (in.data(), in.data(), 256));    // fade starts
    EXPECT_NO_ALLOCATION (crossfader->process (in.data(), in.data(), 256));    // fade ends, swap, clear
    EXPECT_NO_ALLOCATION (crossfader->process (in.data(), in.data(), 256));    // idle
    EXPECT_FALSE (crossfader->isFading());
}

//==================================================================================================
namespace
{
    /** A programmable unit: parameter 0 "Status" (on: Normal, off: Bypassed), 1 "Gain" (unit
        value 0..2), 2 "Other"; metadata "Model" that refuses anything but text. out = in x gain
        (the stereo forms also use the second channel). Counts resets and processed blocks. */
    class GainUnit : public ProgrammableSpecializedAudioProcessor<float>
    {
    public:
        GainUnit()
            : ProgrammableSpecializedAudioProcessor<float> ("Gain Unit", 3, 2, 2, 44100.0f)
        {
            insertParameter (0, "Status", 1.0f, ParameterRange {});
            insertParameter (1, "Gain", 0.5f, ParameterRange { 0.0f, 2.0f });
            insertParameter (2, "Other", 0.25f, ParameterRange {});
            addMetadata ("Model", Variant ("A"));
            applyAllParameters();
        }

        float gain = 1.0f;
        int32 resets = 0;
        int32 blocks = 0;
        int32 rangeChanges = 0;
        int32 defaultsStored = 0;

        void parameterChanged (int32 index, float value) override
        {
            if (index == 0)
                setState (value >= 0.5f ? Normal : Bypassed);
            else if (index == 1)
                gain = getParameterUnitValue (1);
        }

        Result validateMetadata (const String&, const Variant& value) override
        {
            return value.isString() ? Result::success() : Result::failure ("Model must be a name");
        }

        void parameterRangeChanged (int32, const ParameterRange&) override    { ++rangeChanges; }
        void defaultProgramStored() override                                   { ++defaultsStored; }

    protected:
        void onReset() override { ++resets; }

        using AudioProcessor::doProcessMonoToMono;
        using AudioProcessor::doProcessStereoToStereo;

        void doProcessMonoToMono (const float* in, float* out, int32 n) override
        {
            ++blocks;

            for (int32 i = 0; i < n; ++i)
                out[i] = in[i] * gain;
        }

        void doProcessStereoToStereo (const float* in1, const float* in2, float* out1, float* out2, int32 n) override
        {
            ++blocks;

            for (int32 i = 0; i < n; ++i)
            {
                const float x1 = in1[i], x2 = in2[i];
                out1[i] = x1 * gain;
                out2[i] = -x2 * gain;
            }
        }
    };

    struct UnitRig
    {
        UnitRig()
        {
            auto first = std::make_unique<GainUnit>();
            auto second = std::make_unique<GainUnit>();
            units[0] = first.get();
            units[1] = second.get();
            crossfader = std::make_unique<SpecializedAudioProcessorCrossfader<float>> (std::move (first), std::move (second), 200.0f, 0);
            crossfader->registerParameter (1);
            crossfader->setBlockSize (512);
        }

        GainUnit& active() const    { return static_cast<GainUnit&> (crossfader->getActive()); }
        GainUnit& standby() const   { return static_cast<GainUnit&> (crossfader->getStandby()); }

        std::unique_ptr<SpecializedAudioProcessorCrossfader<float>> crossfader;
        GainUnit* units[2] {};
    };
}

TEST (SpecializedAudioProcessorCrossfader, MirrorsTheActiveUnit)
{
    auto first = std::make_unique<GainUnit>();
    first->setParameter (1, 0.9f);                      // a current value, not a default
    first->setChannelConfiguration (StereoToStereo);
    first->setMode (Muted, true);
    auto* standby = new GainUnit;

    SpecializedAudioProcessorCrossfader<float> crossfader (std::move (first), std::unique_ptr<GainUnit> (standby), 200.0f, 0);

    EXPECT_EQ (crossfader.getName(), String ("Gain Unit"));
    EXPECT_EQ (crossfader.getNumParameters(), 3);
    EXPECT_EQ (crossfader.getNumInputs(), 2);
    EXPECT_EQ (crossfader.getParameterDefinition (1).name, String ("Gain"));
    EXPECT_EQ (crossfader.getParameterRange (1).maximum, 2.0f);
    EXPECT_EQ (crossfader.getParameter (2), 0.25f);
    EXPECT_EQ (crossfader.getMetadata ("Model"), Variant ("A"));
    EXPECT_EQ (crossfader.getMode(), Muted);
    EXPECT_EQ (crossfader.getChannelConfiguration(), StereoToStereo);
    EXPECT_EQ (standby->getMode(), Muted);
    EXPECT_EQ (standby->getChannelConfiguration(), StereoToStereo);

    // The defaults were pushed into both copies.
    EXPECT_EQ (crossfader.getActive().getParameter (1), 0.5f);
    EXPECT_EQ (standby->getParameter (1), 0.5f);
    EXPECT_EQ (standby->gain, 1.0f);

    EXPECT_EQ (crossfader.getCrossfadeLength(), 8820);
    crossfader.setSampleRate (48000.0f);
    EXPECT_EQ (crossfader.getCrossfadeLength(), 9600);
    EXPECT_EQ (standby->getSampleRate(), 48000.0f);
    EXPECT_EQ (crossfader.getActive().getSampleRate(), 48000.0f);
}

TEST (SpecializedAudioProcessorCrossfader, FadesARegisteredParameterOverTheWholeLength)
{
    // Gain 1 to gain 2 (normalised 1.0) over 8820 samples, linear; then the new copy alone, both
    // copies at the new value, the old one reset. Tolerance 1e-5.
    UnitRig rig;
    rig.crossfader->setParameter (1, 1.0f);
    EXPECT_EQ (rig.active().gain, 1.0f);         // only published so far

    std::vector<float> block (512, 1.0f);
    int32 sample = 0;

    for (int32 b = 0; b < 18; ++b)
    {
        std::fill (block.begin(), block.end(), 1.0f);
        rig.crossfader->processMonoToMono (block.data(), block.data(), 512);

        for (int32 i = 0; i < 512; ++i, ++sample)
        {
            const float g = std::min (1.0f, float (sample) / 8820.0f);
            ASSERT_NEAR (block[size_t (i)], (1.0f - g) * 1.0f + g * 2.0f, 1e-5f) << sample;
        }
    }

    EXPECT_FALSE (rig.crossfader->isFading());
    EXPECT_EQ (&rig.active(), rig.units[1]);
    EXPECT_EQ (rig.units[0]->getParameter (1), 1.0f);
    EXPECT_EQ (rig.units[0]->gain, 2.0f);
    EXPECT_EQ (rig.units[0]->resets, 1);
    EXPECT_EQ (rig.units[1]->resets, 0);

    const int32 blocksBefore = rig.units[0]->blocks;
    std::fill (block.begin(), block.end(), 1.0f);
    rig.crossfader->processMonoToMono (block.data(), block.data(), 512);
    EXPECT_EQ (rig.units[0]->blocks, blocksBefore);
    EXPECT_EQ (block[0], 2.0f);
}

TEST (SpecializedAudioProcessorCrossfader, InPlaceFadeWeighsBothCopiesOfTheSameInput)
{
    // Gain 0.5 to gain 2, in place: (1 - g) 0.5 x + g 2 x at every sample. With neither gain 1
    // nor 0, a copy that ran on the other's output instead of x would show.
    UnitRig rig;
    rig.crossfader->setParameter (1, 0.25f);
    std::vector<float> settle (512, 0.0f);

    for (int32 b = 0; b < 18; ++b)
        rig.crossfader->processMonoToMono (settle.data(), settle.data(), 512);

    ASSERT_FALSE (rig.crossfader->isFading());
    ASSERT_EQ (rig.active().gain, 0.5f);
    ASSERT_EQ (rig.standby().gain, 0.5f);

    rig.crossfader->setParameter (1, 1.0f);
    const auto in = Testing::whiteNoise<float> (18 * 512, 4);
    auto out = in;

    for (size_t offset = 0; offset < out.size(); offset += 512)
        rig.crossfader->processMonoToMono (out.data() + offset, out.data() + offset, 512);

    for (size_t i = 0; i < in.size(); ++i)
    {
        const float g = std::min (1.0f, float (i) / 8820.0f);
        ASSERT_NEAR (out[i], (1.0f - g) * 0.5f * in[i] + g * 2.0f * in[i], 1e-5f) << i;
    }
}

TEST (SpecializedAudioProcessorCrossfader, StereoFadeRunsInPlace)
{
    UnitRig rig;
    rig.crossfader->setChannelConfiguration (StereoToStereo);
    rig.crossfader->setParameter (1, 0.0f);     // gain 0
    std::vector<float> left (512, 1.0f), right (512, 1.0f);

    rig.crossfader->processStereoToStereo (left.data(), right.data(), left.data(), right.data(), 512);

    for (int32 i : { 0, 100, 511 })
    {
        const float g = float (i) / 8820.0f;
        EXPECT_NEAR (left[size_t (i)], 1.0f - g, 1e-5f) << i;
        EXPECT_NEAR (right[size_t (i)], -(1.0f - g), 1e-5f) << i;
    }

    // Driven in double precision through the adapter, the same fade goes on.
    std::vector<double> leftDouble (512, 1.0), rightDouble (512, 1.0);
    rig.crossfader->processStereoToStereo (leftDouble.data(), rightDouble.data(), leftDouble.data(), rightDouble.data(), 512);
    EXPECT_NEAR (leftDouble[0], 1.0 - 512.0 / 8820.0, 1e-5);
    EXPECT_EQ (rig.crossfader->getCrossfadePosition(), 1024);
}

TEST (SpecializedAudioProcessorCrossfader, PassesEveryOtherChangeToBothCopies)
{
    UnitRig rig;

    rig.crossfader->setParameter (2, 0.75f);     // not registered: at once
    EXPECT_EQ (rig.units[0]->getParameter (2), 0.75f);
    EXPECT_EQ (rig.units[1]->getParameter (2), 0.75f);

    rig.crossfader->setParameter (0, 0.0f);      // "Status" off bypasses both copies
    EXPECT_EQ (rig.units[0]->getState(), Bypassed);
    EXPECT_EQ (rig.units[1]->getState(), Bypassed);

    rig.crossfader->setMode (Muted, true);
    rig.crossfader->setState (SilentRun);
    rig.crossfader->setChannelConfiguration (MonoToStereo);
    rig.crossfader->setTempo (90.0f);
    rig.crossfader->setParameterDefault (2, 0.125f);
    rig.crossfader->setParameterRange (2, ParameterRange { 0.0f, 10.0f });
    rig.crossfader->storeCurrentProgramAsDefault();

    for (auto* unit : rig.units)
    {
        EXPECT_EQ (unit->getMode(), Muted);
        EXPECT_EQ (unit->getState(), SilentRun);
        EXPECT_EQ (unit->getChannelConfiguration(), MonoToStereo);
        EXPECT_EQ (unit->getTempo(), 90.0f);
        EXPECT_EQ (unit->getParameterDefault (2), 0.75f);  // stored as default after the store
        EXPECT_EQ (unit->getParameterRange (2).maximum, 10.0f);
        EXPECT_EQ (unit->rangeChanges, 1);
        EXPECT_EQ (unit->defaultsStored, 1);
    }

    // Metadata: the active copy's verdict, applied to both.
    EXPECT_FALSE (rig.crossfader->setMetadata ("Model", Variant (3)).ok);
    EXPECT_TRUE (rig.crossfader->setMetadata ("Model", Variant ("B")).ok);
    EXPECT_EQ (rig.units[0]->getMetadata ("Model"), Variant ("B"));
    EXPECT_EQ (rig.units[1]->getMetadata ("Model"), Variant ("B"));

    EXPECT_EQ (rig.crossfader->supportsChannelConfiguration (StereoToStereo), true);
}

TEST (SpecializedAudioProcessorCrossfader, BypassedCrossfaderRunsNeitherCopy)
{
    UnitRig rig;
    rig.crossfader->setParameter (1, 1.0f);
    rig.crossfader->setState (Bypassed);

    std::vector<float> block (512, 0.5f);
    rig.crossfader->processMonoToMono (block.data(), block.data(), 512);

    EXPECT_EQ (block[0], 0.5f);
    EXPECT_EQ (rig.units[0]->blocks + rig.units[1]->blocks, 0);
    EXPECT_FALSE (rig.crossfader->isFading());   // the change waits for processing to resume
}

TEST (SpecializedAudioProcessorCrossfader, ResetRestartsTheFadeAndEmptyBlocksTakeNothing)
{
    UnitRig rig;
    rig.crossfader->setParameter (1, 1.0f);
    std::vector<float> block (512, 1.0f);

    rig.crossfader->processMonoToMono (block.data(), block.data(), 0);
    EXPECT_FALSE (rig.crossfader->isFading());

    rig.crossfader->processMonoToMono (block.data(), block.data(), 512);
    ASSERT_TRUE (rig.crossfader->isFading());

    rig.crossfader->reset();
    EXPECT_EQ (rig.crossfader->getCrossfadePosition(), 0);
    EXPECT_TRUE (rig.crossfader->isFading());
    EXPECT_EQ (rig.units[0]->resets, 1);
    EXPECT_EQ (rig.units[1]->resets, 1);
}

TEST (SpecializedAudioProcessorCrossfader, ProcessingAllocatesNothing)
{
    UnitRig rig;
    std::vector<float> left (512, 1.0f), right (512, 1.0f);
    rig.crossfader->setParameter (1, 1.0f);

    EXPECT_NO_ALLOCATION (rig.crossfader->processMonoToMono (left.data(), left.data(), 512));    // fade starts
    EXPECT_NO_ALLOCATION (rig.crossfader->processMonoToStereo (left.data(), left.data(), right.data(), 512));
    EXPECT_NO_ALLOCATION (rig.crossfader->processStereoToStereo (left.data(), right.data(), left.data(), right.data(), 512));

    for (int32 b = 0; b < 16; ++b)
        EXPECT_NO_ALLOCATION (rig.crossfader->processMonoToMono (left.data(), left.data(), 512));   // ends: swap, reset

    EXPECT_FALSE (rig.crossfader->isFading());
}

// Changes arrive on another thread while blocks run: every change is handed over whole, and the
// output stays a blend of two gains in 0..2 of the input.
TEST (SpecializedAudioProcessorCrossfaderStress, ChangesWhileTheAudioThreadFades)
{
    UnitRig rig;
    std::atomic<bool> written { false };

    std::thread writer ([&]
    {
        for (int32 i = 0; i < 20000; ++i)
        {
            rig.crossfader->setParameter (1, float (i % 11) / 10.0f);

            if (i % 64 == 0)
                std::this_thread::yield();
        }

        written = true;
    });

    std::vector<float> block (64);
    bool inRange = true;
    int32 fades = 0;

    // Blocks run for as long as changes come, then long enough for the fade under way and the
    // one to the last change (138 blocks each).
    for (int32 after = 0; after < 300 && inRange; after += written.load() ? 1 : 0)
    {
        std::fill (block.begin(), block.end(), 1.0f);
        rig.crossfader->processMonoToMono (block.data(), block.data(), 64);
        fades += rig.crossfader->isFading() ? 1 : 0;

        for (float v : block)
            inRange = inRange && std::isfinite (v) && v >= -1e-6f && v <= 2.0f + 1e-6f;
    }

    writer.join();

    EXPECT_TRUE (inRange);
    EXPECT_GT (fades, 0);
    EXPECT_FALSE (rig.crossfader->isFading());
    EXPECT_EQ (rig.active().getParameter (1), 0.1f) << "the newest change wins";    // 19999 % 11 = 1
    EXPECT_EQ (rig.standby().getParameter (1), 0.1f);
}
