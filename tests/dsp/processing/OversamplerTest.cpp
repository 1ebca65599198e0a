#include "dsp/processing/PolyphaseIIR2XResampler.h"
#include "dsp/processing/PolyphaseIIROversamplerWrapper.h"
#include "dsp/processing/PolyphaseIIRPrototype.h"
#include "dsp/processing/SpecializedAudioProcessor.h"

#include "support/AllocationChecker.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <memory>
#include <numbers>
#include <vector>

#if defined (__SSE__) || defined (__x86_64__)
 #include <xmmintrin.h>
#endif

using namespace Vantor;

using Vantor::Testing::whiteNoise;

namespace
{
    using Prototype = PolyphaseIIRPrototype<double>;
    using Oversampler = PolyphaseIIROversamplerWrapper<double, 1>;

    /** The three stages the amplifier chains run with, the steepest first. */
    Array<Prototype> amplifierPrototypes()
    {
        Array<Prototype> prototypes;
        prototypes.add ({ 0.01, 0.0, 8 });
        prototypes.add ({ 0.025, 0.0, 4 });
        prototypes.add ({ 0.05, 0.0, 2 });
        return prototypes;
    }

    /** An inner unit: out = shape (in), reporting a latency, recording what it was told and the
        last block it saw (pointers and length) in fixed storage. */
    class InnerUnit : public SpecializedAudioProcessor<double>
    {
    public:
        enum class Shape { identity, gain, softClip, tone };

        explicit InnerUnit (Shape s = Shape::identity, double g = 1.0)
            : SpecializedAudioProcessor<double> (1, 1, 44100.0f), shape (s), gain (g)
        {
        }

        Shape shape;
        double gain;
        float latency = 0.0f;
        double toneFrequency = 0.0;     // cycles per sample at this unit's rate
        int64 tonePosition = 0;
        int32 resets = 0;
        const double* lastIn = nullptr;
        int32 lastLength = 0;
        int32 blocks = 0;
        std::vector<double>* capture = nullptr;   // reserved by the test: no allocation here

        float getProcessingLatency() const override { return latency; }

    protected:
        void onReset() override { ++resets; tonePosition = 0; }

        void doProcessMonoToMono (const double* in, double* out, int32 n) override
        {
            lastIn = in;
            lastLength = n;
            ++blocks;

            if (capture != nullptr)
                capture->insert (capture->end(), in, in + n);

            for (int32 i = 0; i < n; ++i)
            {
                switch (shape)
                {
                    case Shape::identity: out[i] = in[i]; break;
                    case Shape::gain:     out[i] = in[i] * gain; break;
                    case Shape::softClip: out[i] = std::tanh (2.0 * in[i]); break;
                    case Shape::tone:
                        out[i] = std::sin (2.0 * std::numbers::pi * toneFrequency * double (tonePosition++));
                        break;
                }
            }
        }
    };

    /** A wrapper with the amplifier prototypes and one inner unit per channel. */
    struct Rig
    {
        Rig (int32 factor, int32 blockSize, InnerUnit::Shape shape = InnerUnit::Shape::identity, float sampleRate = 44100.0f)
            : oversampler (amplifierPrototypes(), sampleRate)
        {
            for (int32 c = 0; c < 2; ++c)
            {
                auto unit = std::make_unique<InnerUnit> (shape);
                inner[c] = unit.get();
                oversampler.addInnerUnit (std::move (unit));
            }

            oversampler.setOversamplingFactor (factor);
            oversampler.setBlockSize (blockSize);
        }

        Oversampler oversampler;
        InnerUnit* inner[2] {};
    };

    //==============================================================================================
    /** The oversampler written out plainly, one sample and one section at a time:
        y = (x - yPrev) a + xPrev per section; up: even output from branch 0, odd from branch 1;
        down: out[i] = e (i) / 2 + o (i - 1) / 2. */
    class ReferenceStage
    {
    public:
        explicit ReferenceStage (const Prototype& prototype)
        {
            prototype.computeCoefficients (a[0], a[1]);

            for (int32 b = 0; b < 2; ++b)
            {
                xPrev[b].assign (a[b].size(), 0.0);
                yPrev[b].assign (a[b].size(), 0.0);
            }
        }

        std::vector<double> up (const std::vector<double>& in)
        {
            std::vector<double> out;

            for (double x : in)
            {
                out.push_back (branch (0, x));
                out.push_back (branch (1, x));
            }

            return out;
        }

        std::vector<double> down (const std::vector<double>& in)
        {
            std::vector<double> out;

            for (size_t i = 0; i + 1 < in.size(); i += 2)
            {
                const double e = branch (0, in[i]);
                const double oPrevious = lastOdd;
                lastOdd = branch (1, in[i + 1]);
                out.push_back (0.5 * e + 0.5 * oPrevious);
            }

            return out;
        }

    private:
        double branch (int32 b, double x)
        {
            for (size_t k = 0; k < a[b].size(); ++k)
            {
                const double y = (x - yPrev[b][k]) * a[b][k] + xPrev[b][k];
                xPrev[b][k] = x;
                yPrev[b][k] = y;
                x = y;
            }

            return x;
        }

        std::vector<double> a[2], xPrev[2], yPrev[2];
        double lastOdd = 0.0;
    };

    /** One channel through the stages a factor runs, around a memoryless inner function. */
    class ReferenceChain
    {
    public:
        ReferenceChain (int32 factor, double (*innerFunction) (double), const Array<Prototype>& prototypes = amplifierPrototypes())
            : inner (innerFunction)
        {
            for (int32 i = 0; (2 << i) <= factor; ++i)
            {
                ups.emplace_back (prototypes[i]);
                downs.emplace_back (prototypes[i]);
            }
        }

        std::vector<double> process (std::vector<double> x)
        {
            for (auto& stage : ups)
                x = stage.up (x);

            for (auto& v : x)
                v = inner (v);

            for (size_t j = downs.size(); j-- > 0;)
                x = downs[j].down (x);

            return x;
        }

    private:
        double (*inner) (double);
        std::vector<ReferenceStage> ups, downs;
    };

    /** sin (2 pi bin i / period), exactly periodic over `period` samples. */
    std::vector<double> sine (size_t n, int64 bin, int64 period)
    {
        std::vector<double> x (n);

        for (size_t i = 0; i < n; ++i)
            x[i] = std::sin (2.0 * std::numbers::pi * double ((int64 (i) * bin) % period) / double (period));

        return x;
    }

    /** The complex amplitude of bin k over the last `period` samples (a whole number of cycles of
        every tone on the grid, so nothing leaks between bins). */
    std::complex<double> binOf (const std::vector<double>& x, int64 k, int64 period)
    {
        std::complex<double> sum = 0.0;
        const size_t start = x.size() - size_t (period);

        for (int64 i = 0; i < period; ++i)
            sum += x[start + size_t (i)] * std::polar (1.0, -2.0 * std::numbers::pi * double ((i * k) % period) / double (period));

        return sum * 2.0 / double (period);
    }

    /** Mono through the wrapper in blocks of blockSize. */
    std::vector<double> runMono (Oversampler& oversampler, const std::vector<double>& in, int32 blockSize)
    {
        std::vector<double> out (in.size());

        for (size_t offset = 0; offset < in.size(); offset += size_t (blockSize))
        {
            const int32 n = int32 (std::min (size_t (blockSize), in.size() - offset));
            oversampler.processMonoToMono (in.data() + offset, out.data() + offset, n);
        }

        return out;
    }

#if defined (__SSE__) || defined (__x86_64__)
    /** Flush-to-zero and denormals-are-zero for the scope, as the plug-in sets them per block. */
    class ScopedFlushToZero
    {
    public:
        ScopedFlushToZero() : saved (_mm_getcsr())  { _mm_setcsr (saved | 0x8040); }
        ~ScopedFlushToZero()                        { _mm_setcsr (saved); }

    private:
        unsigned int saved;
    };
#endif
}

//==================================================================================================
TEST (PolyphaseIIRPrototype, DesignsTheAmplifierStagesWithTheirLatencies)
{
    // Tolerance: 1e-9 on coefficients, 1e-6 samples on latencies (the design is closed-form in
    // double precision; these values pin it).
    struct Case { Prototype prototype; std::vector<double> branch0, branch1; double latency; };

    const Case cases[] {
        { { 0.01, 0.0, 8 },
          { 0.021274801904, 0.171636320984, 0.391960285039, 0.598912544010, 0.754723477549, 0.859088492825, 0.926253361485, 0.971813548326 },
          { 0.081597780906, 0.279108166447, 0.500624429424, 0.683813291501, 0.812571673921, 0.896303805122, 0.950842366600, 0.990780766154 },
          5.242362045 },
        { { 0.025, 0.0, 4 },
          { 0.051769652619, 0.362656130984, 0.682535617570, 0.888716244705 },
          { 0.187460274191, 0.535496749645, 0.798410590390, 0.964007071732 },
          3.234077728 },
        { { 0.05, 0.0, 2 },
          { 0.120732117517, 0.663202022419 },
          { 0.390362187235, 0.890786832653 },
          1.983282430 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.prototype.transitionBandwidth);
        std::vector<double> b0, b1;
        c.prototype.computeCoefficients (b0, b1);

        ASSERT_EQ (b0.size(), c.branch0.size());
        ASSERT_EQ (b1.size(), c.branch1.size());

        for (size_t k = 0; k < b0.size(); ++k)
        {
            EXPECT_NEAR (b0[k], c.branch0[k], 1e-9);
            EXPECT_NEAR (b1[k], c.branch1[k], 1e-9);
        }

        const PolyphaseIIR2XUpsampler<double, 1> up (b0.data(), b1.data(), int32 (b0.size()));
        const PolyphaseIIR2XDownsampler<double, 1> down (b0.data(), b1.data(), int32 (b0.size()));
        EXPECT_NEAR (up.getLatency(), c.latency, 1e-6);
        EXPECT_EQ (down.getLatency(), up.getLatency());

        // Interleaved (branch 0, branch 1) per coefficient; zero state.
        EXPECT_EQ (up.getCoefficients()[0], b0[0]);
        EXPECT_EQ (up.getCoefficients()[1], b1[0]);
        EXPECT_EQ (up.getOutputState (1)[2 * b0.size() - 1], 0.0);
    }
}

TEST (PolyphaseIIRPrototype, DerivesTheCoefficientCountFromTheAttenuation)
{
    struct Case { Prototype prototype; int32 perBranch; };

    const Case cases[] {
        { { 0.05, 60.0, 0 }, 2 },     // order 9: 4 coefficients
        { { 0.025, 60.0, 0 }, 4 },    // order 13: 6, rounded up to an even count per branch
        { { 0.01, 96.0, 0 }, 6 },     // order 23: 11
        { { 0.001, 24.0, 0 }, 4 },    // an even order (10) goes up to 11: 5, not down to 9: 4
        { { 0.05, 0.0, 0 }, 2 },      // no attenuation asked for: the smallest filter
        { { 0.05, 60.0, 3 }, 3 },     // an explicit count wins
        { { 0.0, 96.0, 0 }, 12 },     // a zero-width band is held to 0.0001 (order 45)
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.prototype.transitionBandwidth << " " << c.prototype.attenuationDb);
        EXPECT_EQ (c.prototype.getCoefficientsPerBranch(), c.perBranch);

        std::vector<double> b0, b1;
        c.prototype.computeCoefficients (b0, b1);

        for (double a : b0)
            EXPECT_TRUE (a > 0.0 && a < 1.0) << a;
    }
}

//==================================================================================================
TEST (PolyphaseIIROversampler, ReportsTheLatencyOfTheRunningStagesAndTheInnerUnit)
{
    // Tolerance 1e-4 samples, the precision the latencies are quoted with.
    struct Case { int32 factor; float innerLatency; double expected; };

    const Case cases[] {
        { 1, 0.0f, 0.0 },
        { 2, 0.0f, 5.2424 },
        { 4, 0.0f, 6.8594 },
        { 8, 0.0f, 7.3552 },
        { 1, 3.0f, 3.0 },
        { 4, 4.0f, 6.8594 + 1.0 },    // the inner unit counts in samples of the oversampled rate
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.factor);
        Rig rig (c.factor, 64);
        rig.inner[0]->latency = c.innerLatency;
        EXPECT_NEAR (rig.oversampler.getProcessingLatency(), c.expected, 1e-4);
    }

    Oversampler alone (amplifierPrototypes(), 44100.0f);
    EXPECT_NEAR (alone.getProcessingLatency(), 7.3552, 1e-4);
}

TEST (PolyphaseIIROversampler, RunsOnlyPowerOfTwoFactorsAndTellsTheInnerUnits)
{
    // A factor between powers of two would run fewer stages than the rate the inner units are
    // told; it is rounded up instead, and held to 1..8.
    Rig rig (8, 100);
    EXPECT_EQ (rig.oversampler.getMaxFactor(), 8);
    EXPECT_EQ (rig.oversampler.getStageCount(), 3);

    struct Case { int32 requested; int32 factor; };
    const Case cases[] { { 1, 1 }, { 2, 2 }, { 3, 4 }, { 4, 4 }, { 5, 8 }, { 6, 8 }, { 7, 8 }, { 8, 8 }, { 16, 8 }, { 0, 1 }, { -3, 1 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.requested);
        rig.oversampler.setOversamplingFactor (c.requested);
        EXPECT_EQ (rig.oversampler.getOversamplingFactor(), c.factor);

        for (auto* unit : rig.inner)
        {
            EXPECT_EQ (unit->getSampleRate(), 44100.0f * float (c.factor));
            EXPECT_EQ (unit->getBlockSize(), 100 * c.factor);
        }
    }

    rig.oversampler.setOversamplingFactor (4);
    rig.oversampler.setSampleRate (48000.0f);
    rig.oversampler.setBlockSize (256);

    for (auto* unit : rig.inner)
    {
        EXPECT_EQ (unit->getSampleRate(), 192000.0f);
        EXPECT_EQ (unit->getBlockSize(), 1024);
    }

    EXPECT_EQ (rig.oversampler.getAllocatedBlockSize(), 256);
}

TEST (PolyphaseIIROversampler, MatchesThePlainArithmeticSampleForSample)
{
    // The two-lane stages against the formulas computed one section at a time, through a
    // nonlinear inner unit, in blocks of varying length (a single sample, and blocks longer than
    // the prepared size, which are split). Exact: the operations are the same, in the same order.
    const std::vector<double> left = whiteNoise<double> (3000, 1), right = whiteNoise<double> (3000, 2);
    const int32 blockSizes[] { 1, 7, 64, 33, 200, 1, 128, 5 };

    for (int32 factor : { 2, 4, 8 })
    {
        SCOPED_TRACE (factor);
        Rig rig (factor, 128, InnerUnit::Shape::softClip);
        ReferenceChain referenceLeft (factor, [] (double x) { return std::tanh (2.0 * x); });
        ReferenceChain referenceRight (factor, [] (double x) { return std::tanh (2.0 * x); });

        std::vector<double> outLeft (left.size()), outRight (right.size());
        size_t offset = 0;

        for (size_t b = 0; offset < left.size(); ++b)
        {
            const int32 n = int32 (std::min (size_t (blockSizes[b % std::size (blockSizes)]), left.size() - offset));
            rig.oversampler.processStereoToStereo (left.data() + offset, right.data() + offset, outLeft.data() + offset, outRight.data() + offset, n);
            offset += size_t (n);
        }

        const auto expectedLeft = referenceLeft.process (left);
        const auto expectedRight = referenceRight.process (right);

        for (size_t i = 0; i < left.size(); ++i)
        {
            ASSERT_EQ (outLeft[i], expectedLeft[i]) << i;
            ASSERT_EQ (outRight[i], expectedRight[i]) << i;
        }

        // Mono runs channel 1's chain alone, in place.
        rig.oversampler.reset();
        ReferenceChain referenceMono (factor, [] (double x) { return std::tanh (2.0 * x); });
        std::vector<double> mono = left;
        rig.oversampler.processMonoToMono (mono.data(), mono.data(), int32 (mono.size()));
        EXPECT_EQ (mono, referenceMono.process (left));
    }
}

TEST (PolyphaseIIROversampler, EverySectionCountMatchesThePlainArithmetic)
{
    // The stages are unrolled per section count up to 8 and run a generic loop beyond: one stage
    // of each count from 1 to 10, stereo and mono, in short and long blocks. Exact.
    const std::vector<double> left = whiteNoise<double> (700, 9), right = whiteNoise<double> (700, 10);

    for (int32 m = 1; m <= 10; ++m)
    {
        SCOPED_TRACE (m);
        Array<Prototype> prototypes;
        prototypes.add ({ 0.02, 0.0, m });

        Oversampler oversampler (prototypes, 44100.0f);
        oversampler.setBlockSize (64);
        ASSERT_EQ (oversampler.getOversamplingFactor(), 2);

        std::vector<double> outLeft (left.size()), outRight (right.size());

        for (size_t offset = 0, b = 0; offset < left.size(); ++b)
        {
            const int32 n = int32 (std::min (size_t (b % 3 == 0 ? 3 : 64), left.size() - offset));
            oversampler.processStereoToStereo (left.data() + offset, right.data() + offset, outLeft.data() + offset, outRight.data() + offset, n);
            offset += size_t (n);
        }

        ReferenceChain referenceLeft (2, [] (double x) { return x; }, prototypes);
        ReferenceChain referenceRight (2, [] (double x) { return x; }, prototypes);
        EXPECT_EQ (outLeft, referenceLeft.process (left));
        EXPECT_EQ (outRight, referenceRight.process (right));

        oversampler.reset();
        ReferenceChain referenceMono (2, [] (double x) { return x; }, prototypes);
        EXPECT_EQ (runMono (oversampler, left, 5), referenceMono.process (left));
    }
}

TEST (PolyphaseIIROversampler, FirstDecimatedSampleIsHalfOfBranchZero)
{
    // An impulse from rest: the up-sampler's branch 0 gives the product of its coefficients, the
    // down-sampler's branch 0 multiplies by them once more, and branch 1 has nothing to add yet.
    Rig rig (2, 16);
    std::vector<double> b0, b1;
    amplifierPrototypes()[0].computeCoefficients (b0, b1);

    double up = 1.0;

    for (double a : b0)
        up = up * a;

    double down = up;

    for (double a : b0)
        down = down * a;

    const double impulse[4] { 1.0, 0.0, 0.0, 0.0 };
    double out[4] {};
    rig.oversampler.processMonoToMono (impulse, out, 4);
    EXPECT_EQ (out[0], 0.5 * down);
}

//==================================================================================================
TEST (PolyphaseIIROversampler, SineSweepPassesFlatAndDelayedByTheReportedLatency)
{
    // Stepped sine sweep at 44.1 kHz, identity inner units. Tolerances: gain within 0.001 dB up to
    // 0.48 fs (the first stage's pass band ends at 0.49 fs); at the lowest step (21.5 Hz) the
    // phase delay equals the reported latency within 1e-4 samples (measured: 2e-6).
    constexpr int64 period = 8192;
    const int64 bins[] { 4, 40, 400, 1600, 2800, 3600, 3932 };

    for (int32 factor : { 2, 4, 8 })
    {
        SCOPED_TRACE (factor);

        for (int64 bin : bins)
        {
            SCOPED_TRACE (bin);
            Rig rig (factor, 512);
            const auto in = sine (size_t (3 * period), bin, period);
            const auto out = runMono (rig.oversampler, in, 512);

            const auto x = binOf (in, bin, period);
            const auto y = binOf (out, bin, period);
            EXPECT_NEAR (20.0 * std::log10 (std::abs (y) / std::abs (x)), 0.0, 0.001);

            if (bin == bins[0])
            {
                const double omega = 2.0 * std::numbers::pi * double (bin) / double (period);
                const double delay = -std::arg (y / x) / omega;
                EXPECT_NEAR (delay, rig.oversampler.getProcessingLatency(), 1e-4);
            }
        }
    }
}

TEST (PolyphaseIIROversampler, RejectsImagesAndAliasesBeyondTheBaseBand)
{
    // Each stage's stop band, measured where it alone decides: a tone at 0.3 fs leaves images
    // at (2^(k-1) - 0.3) fs in the oversampled signal, made by stage k - 1; a tone generated at
    // those frequencies inside the inner unit folds back to 0.3 fs through the same stage.
    // The designs reach 139.9, 86.7 and 53.6 dB; the limits leave a few dB for the measurement.
    struct Case { int32 factor; double imageMultiple; double rejectionDb; };
    const Case cases[] { { 2, 1.0, 130.0 }, { 4, 2.0, 85.0 }, { 8, 4.0, 52.0 } };

    constexpr int64 period = 4096;      // analysis window at the base rate
    constexpr int64 toneBin = 1229;     // 0.3 fs

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.factor);
        const int64 highPeriod = period * c.factor;
        const int64 imageBin = int64 (c.imageMultiple) * period - toneBin;   // at the oversampled rate

        // Up-sampling: the image in what the inner unit receives.
        {
            Rig rig (c.factor, 256);
            std::vector<double> received;
            received.reserve (size_t (4 * highPeriod));
            rig.inner[0]->capture = &received;

            runMono (rig.oversampler, sine (size_t (4 * period), toneBin, period), 256);

            const double tone = std::abs (binOf (received, toneBin, highPeriod));
            const double image = std::abs (binOf (received, imageBin, highPeriod));
            EXPECT_NEAR (tone, 1.0, 1e-5);     // the last stage's pass-band ripple
            EXPECT_LT (20.0 * std::log10 (image / tone), -c.rejectionDb);
        }

        // Down-sampling: a tone made at the oversampled rate, folded back into the base band.
        {
            Rig rig (c.factor, 256, InnerUnit::Shape::tone);
            rig.inner[0]->toneFrequency = double (imageBin) / double (highPeriod);

            const auto out = runMono (rig.oversampler, std::vector<double> (size_t (4 * period), 0.0), 256);
            const double alias = std::abs (binOf (out, toneBin, period));
            EXPECT_LT (20.0 * std::log10 (alias), -c.rejectionDb);
        }
    }
}

//==================================================================================================
TEST (PolyphaseIIROversampler, FactorOnePassesTheBlockStraightToTheInnerUnits)
{
    Rig rig (1, 64);
    const auto left = whiteNoise<double> (64, 3), right = whiteNoise<double> (64, 4);
    std::vector<double> outLeft (64), outRight (64);

    rig.oversampler.processStereoToStereo (left.data(), right.data(), outLeft.data(), outRight.data(), 64);

    EXPECT_EQ (rig.inner[0]->lastIn, left.data());
    EXPECT_EQ (rig.inner[1]->lastIn, right.data());
    EXPECT_EQ (outLeft, left);
    EXPECT_EQ (outRight, right);

    for (int32 stage = 0; stage < 3; ++stage)
        EXPECT_EQ (rig.oversampler.getUpsampler (stage).getOutputState (0)[0], 0.0);
}

TEST (PolyphaseIIROversampler, ChannelsRunThroughTheirOwnInnerUnits)
{
    // DC through gains 0.5 (channel 1) and 2 (channel 2) settles at those gains; mono uses the
    // first unit only. Tolerance 1e-9 after the settling time.
    Rig rig (4, 256, InnerUnit::Shape::gain);
    rig.inner[0]->gain = 0.5;
    rig.inner[1]->gain = 2.0;

    const std::vector<double> ones (4096, 1.0);
    std::vector<double> out1 (4096), out2 (4096);

    for (int32 offset = 0; offset < 4096; offset += 256)
        rig.oversampler.processStereoToStereo (ones.data() + offset, ones.data() + offset, out1.data() + offset, out2.data() + offset, 256);

    EXPECT_NEAR (out1.back(), 0.5, 1e-9);
    EXPECT_NEAR (out2.back(), 2.0, 1e-9);

    const int32 secondUnitBlocks = rig.inner[1]->blocks;
    rig.oversampler.reset();
    const auto mono = runMono (rig.oversampler, ones, 256);
    EXPECT_NEAR (mono.back(), 0.5, 1e-9);
    EXPECT_EQ (rig.inner[1]->blocks, secondUnitBlocks);
}

TEST (PolyphaseIIROversampler, FactorChangeResetsTheResamplersOnlyWhenItChanges)
{
    Rig rig (4, 128);
    runMono (rig.oversampler, whiteNoise<double> (1000, 5), 128);

    const double before = rig.oversampler.getDownsampler (1).getOutputState (0)[0];
    ASSERT_NE (before, 0.0);

    rig.oversampler.setOversamplingFactor (4);
    rig.oversampler.setOversamplingFactor (3);     // rounds to the current 4
    EXPECT_EQ (rig.oversampler.getDownsampler (1).getOutputState (0)[0], before);

    // A new factor clears every stage: silence in gives exact silence out at once.
    rig.oversampler.setOversamplingFactor (8);
    const auto out = runMono (rig.oversampler, std::vector<double> (512, 0.0), 128);

    for (double v : out)
        ASSERT_EQ (v, 0.0);

    EXPECT_EQ (rig.inner[0]->resets, 0);
}

TEST (PolyphaseIIROversampler, ResetClearsStagesAndInnerUnits)
{
    Rig rig (8, 128);
    const std::vector<double> silence (512, 0.0);
    const auto first = runMono (rig.oversampler, whiteNoise<double> (1000, 6), 128);

    rig.oversampler.reset();
    EXPECT_EQ (rig.inner[0]->resets, 1);
    EXPECT_EQ (rig.inner[1]->resets, 1);

    for (double v : runMono (rig.oversampler, silence, 128))
        ASSERT_EQ (v, 0.0);

    // And it starts again exactly as from construction.
    rig.oversampler.reset();
    EXPECT_EQ (runMono (rig.oversampler, whiteNoise<double> (1000, 6), 128), first);
}

TEST (PolyphaseIIROversampler, EmptyBlocksAndUnpreparedBlocksAreSafe)
{
    Rig rig (8, 64);
    const double in[2] { 1.0, -1.0 };
    double out[2] { 42.0, 43.0 };

    rig.oversampler.processMonoToMono (in, out, 0);
    rig.oversampler.processStereoToStereo (in, in, out, out, -5);
    const float inFloat[2] { 1.0f, -1.0f };
    float outFloat[2] { 42.0f, 43.0f };
    rig.oversampler.processStereoToStereo (inFloat, inFloat, outFloat, outFloat, 0);
    EXPECT_EQ (outFloat[0], 42.0f);
    EXPECT_EQ (out[0], 42.0);
    EXPECT_EQ (out[1], 43.0);
    EXPECT_EQ (rig.oversampler.getUpsampler (0).getInputState (0)[0], 0.0);

    // Before any block size is prepared there are no stage buffers: silence, not a crash.
    Oversampler unprepared (amplifierPrototypes(), 44100.0f);
    unprepared.processMonoToMono (in, out, 2);
    EXPECT_EQ (out[0], 0.0);
    EXPECT_EQ (out[1], 0.0);
}

TEST (PolyphaseIIROversampler, ProcessingAllocatesNothing)
{
    Rig rig (8, 256, InnerUnit::Shape::softClip);
    const auto left = whiteNoise<double> (1000, 7);
    std::vector<double> out1 (1000), out2 (1000);
    std::vector<float> leftFloat (left.begin(), left.end()), outFloat (256);

    EXPECT_NO_ALLOCATION (rig.oversampler.processStereoToStereo (left.data(), left.data(), out1.data(), out2.data(), 256));
    EXPECT_NO_ALLOCATION (rig.oversampler.processMonoToMono (left.data(), out1.data(), 256));
    EXPECT_NO_ALLOCATION (rig.oversampler.processMonoToMono (leftFloat.data(), outFloat.data(), 256));
    EXPECT_NO_ALLOCATION (rig.oversampler.processStereoToStereo (left.data(), left.data(), out1.data(), out2.data(), 1000));   // split
}

#if defined (__SSE__) || defined (__x86_64__)
TEST (PolyphaseIIROversampler, SilentTailNeverComputesWithSubnormals)
{
    // With flush-to-zero, as the plug-in runs, the all-pass states of a decaying signal end at
    // zero or just above the smallest normal number, never in the slow subnormal range.
    ScopedFlushToZero flush;
    Rig rig (8, 512);
    runMono (rig.oversampler, whiteNoise<double> (512, 8), 512);
    const auto tail = runMono (rig.oversampler, std::vector<double> (200000, 0.0), 512);

    EXPECT_TRUE (std::isfinite (tail.back()));
    EXPECT_LE (std::abs (tail.back()), 1e6 * std::numeric_limits<double>::min());

    for (int32 stage = 0; stage < 3; ++stage)
    {
        const auto& down = rig.oversampler.getDownsampler (stage);

        for (int32 k = 0; k < 2 * down.getCoefficientCount(); ++k)
            EXPECT_NE (std::fpclassify (down.getOutputState (0)[k]), FP_SUBNORMAL);
    }
}
#endif
