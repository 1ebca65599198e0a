#include "dsp/cabinet/IRCabinetProcessor.h"

#include "support/AllocationChecker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <complex>
#include <memory>
#include <numbers>
#include <random>
#include <thread>
#include <vector>

using namespace Vantor;

namespace
{
    using Engine = IRCabinetProcessor<float, 1>;
    using Convolver = FFTConvolver<float, 1>;
    using Complex = std::complex<long double>;
    constexpr long double pi = std::numbers::pi_v<long double>;

    std::vector<float> noise (size_t n, uint32 seed)
    {
        std::mt19937 rng (seed);
        std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
        std::vector<float> x (n);

        for (auto& v : x)
            v = dist (rng);

        return x;
    }

    std::vector<float> impulse (size_t n, size_t at = 0)
    {
        std::vector<float> x (n, 0.0f);
        x[at] = 1.0f;
        return x;
    }

    /** A response of `length` taps: 1 at `at`, 0 elsewhere. */
    Convolver delta (int32 length, int32 at, int32 blockSize)
    {
        auto taps = impulse (size_t (length), size_t (at));
        return Convolver (taps.data(), length, blockSize, 0.0f);
    }

    std::unique_ptr<Engine> makeEngine (float fs, int32 blockSize)
    {
        auto engine = std::make_unique<Engine> (fs);
        engine->setBlockSize (blockSize);
        return engine;
    }

    /** Runs the engine over the signal in place, in blocks of blockSize. */
    std::vector<float> run (Engine& engine, std::vector<float> signal, int32 blockSize)
    {
        for (size_t done = 0; done < signal.size(); done += size_t (blockSize))
        {
            const auto n = int32 (std::min (signal.size() - done, size_t (blockSize)));
            engine.processMonoToMono (signal.data() + done, signal.data() + done, n);
        }

        return signal;
    }

    /** The engine's output stage on its own: high-pass then low-pass as designed for fs. */
    std::vector<float> throughFilters (std::vector<float> x, float fs, float highPassHz = 10.0f, float lowPassHz = 22000.0f)
    {
        VicanekFilter<double> highPass, lowPass;

        for (auto* f : { &highPass, &lowPass })
        {
            f->sampleRate = fs;
            f->q = 0.707106769f;
            f->mix = 1.0f;
        }

        highPass.frequency = highPassHz;
        highPass.type = VicanekFilter<double>::highPass;
        lowPass.frequency = lowPassHz;
        lowPass.type = VicanekFilter<double>::lowPass;
        highPass.design();
        lowPass.design();

        for (auto& v : x)
            v = lowPass.processSample (highPass.processSample (v));

        return x;
    }

    float maxDifference (const std::vector<float>& a, const std::vector<float>& b)
    {
        float worst = 0.0f;

        for (size_t i = 0; i < std::min (a.size(), b.size()); ++i)
            worst = std::max (worst, std::abs (a[i] - b[i]));

        return worst;
    }

    size_t peakIndex (const std::vector<float>& x)
    {
        return size_t (std::max_element (x.begin(), x.end(), [] (float a, float b) { return std::abs (a) < std::abs (b); }) - x.begin());
    }

    Complex polynomial (const auto* c, int order, Complex v)
    {
        Complex sum (0);

        for (int k = order; k >= 0; --k)
            sum = sum * v + Complex ((long double) c[k]);

        return sum;
    }

    /** The digital response of a biquad in z^-1 (a0 = 1) at hz. */
    Complex biquadResponse (long double b0, long double b1, long double b2, long double a1, long double a2, long double hz, long double fs)
    {
        const Complex z1 = std::exp (Complex (0.0L, -2.0L * pi * hz / fs));
        return (b0 + b1 * z1 + b2 * z1 * z1) / (1.0L + a1 * z1 + a2 * z1 * z1);
    }

    Complex resonanceSectionsResponse (const Engine& engine, long double hz, long double fs)
    {
        const auto& filter = engine.getResonanceFilter();
        const Complex z1 = std::exp (Complex (0.0L, -2.0L * pi * hz / fs));
        Complex h (1.0L);

        for (int32 i = 0; i < std::max (filter.getActiveCount(), 1); ++i)
        {
            const auto& section = filter.getActiveSection (i);
            h *= polynomial (section.digitalNumerator, section.order, z1) / polynomial (section.digitalDenominator, section.order, z1);
        }

        return h;
    }

    /** Steady-state gain of the engine for a sine of hz, by correlation over whole periods. */
    long double measuredGain (Engine& engine, long double hz, float fs, int32 blockSize)
    {
        const int32 settle = int32 (fs);             // the 10 Hz high-pass and the 44 Hz poles settle
        const int32 periods = std::max (int32 (hz / 4.0L), int32 (8));
        const auto measured = int32 (std::lround (periods * fs / hz));
        std::vector<float> x (size_t (settle + measured));

        for (size_t i = 0; i < x.size(); ++i)
            x[i] = float (std::sin (2.0L * pi * hz * (long double) i / fs));

        const auto y = run (engine, x, blockSize);
        long double s = 0, c = 0;

        for (int32 i = settle; i < settle + measured; ++i)
        {
            const long double phase = 2.0L * pi * hz * (long double) i / fs;
            s += y[size_t (i)] * std::sin (phase);
            c += y[size_t (i)] * std::cos (phase);
        }

        // The window holds a whole number of periods only to the rounding of `measured`.
        return 2.0L * std::sqrt (s * s + c * c) / (long double) measured;
    }

    std::vector<float> decayingNoise (int32 length, uint32 seed)
    {
        auto taps = noise (size_t (length), seed);

        for (int32 i = 0; i < length; ++i)
            taps[size_t (i)] *= 0.25f * std::exp (-4.0f * float (i) / float (length));

        return taps;
    }
}

//==================================================================================================
// Signal path

TEST (IRCabinetProcessor, FreshEngineIsItsInputThroughTheDefaultHighAndLowPass)
{
    for (const float fs : { 44100.0f, 48000.0f })
    {
        auto engine = makeEngine (fs, 128);
        const auto x = noise (8192, 1);

        // The unit impulse through the FFT leaves rounding of a few units in the last place.
        EXPECT_LT (maxDifference (run (*engine, x, 128), throughFilters (x, fs)), 2.0e-6f) << "fs " << fs;
        EXPECT_EQ (engine->getBlockSize(), 128);
    }
}

// The engine's sections are the speaker's analog response discretised by the bilinear transform:
// at the prewarped frequency the two agree to the rounding of single-precision sections. That
// rounding tells most near DC, where the gain of a section with a pole pair at 72 Hz rests on
// 1 + a1 + a2, a difference of coefficients near 2 and 1: about 0.02 dB at 48 kHz.
TEST (IRCabinetProcessor, ResonanceSectionsMatchTheAnalogResponseAtPrewarpedFrequencies)
{
    for (const float fs : { 44100.0f, 48000.0f, 96000.0f })
    {
        Engine engine (fs);
        const SpeakerResonanceFilter<float> analog (fs);

        for (const long double hz : { 0.0L, 30.0L, 70.5L, 150.0L, 1000.0L, 5000.0L, 15000.0L })
        {
            const long double warped = fs / pi * std::tan (pi * hz / fs);
            const Complex s (0.0L, 2.0L * pi * warped);
            const long double analogDb = 20.0L * std::log10 (std::abs (polynomial (analog.analogNumerator, 4, s)
                                                                     / polynomial (analog.analogDenominator, 4, s)));
            const long double digitalDb = 20.0L * std::log10 (std::abs (resonanceSectionsResponse (engine, hz, fs)));

            EXPECT_NEAR (digitalDb, analogDb, 0.025L) << "at " << (double) hz << " Hz, fs " << fs;
        }
    }
}

// The amount blends the dry signal with the speaker sections: out = (1 - r) + r H, then the high-
// and low-pass. Measured with sines through the whole engine.
TEST (IRCabinetProcessor, ResonanceAmountBlendsTheSpeakerResponse)
{
    constexpr float fs = 48000.0f;

    struct Case { float amount; long double hz; };
    const Case cases[] { { 0.0f, 70.5L }, { 0.0f, 1000.0L }, { 1.0f, 70.5L }, { 1.0f, 1000.0L },
                         { 1.0f, 5000.0L }, { 0.5f, 70.5L }, { 0.25f, 3000.0L } };

    for (const auto& c : cases)
    {
        auto engine = makeEngine (fs, 256);
        engine->setResonance (c.amount);

        const Complex resonance = resonanceSectionsResponse (*engine, c.hz, fs);
        const auto& hp = engine->getHighPass();
        const auto& lp = engine->getLowPass();
        const Complex expected = ((long double) (1.0f - c.amount) + (long double) c.amount * resonance)
                               * biquadResponse (hp.b0, hp.b1, hp.b2, hp.a1, hp.a2, c.hz, fs)
                               * biquadResponse (lp.b0, lp.b1, lp.b2, lp.a1, lp.a2, c.hz, fs);

        const long double gainDb = 20.0L * std::log10 (measuredGain (*engine, c.hz, fs, 256));
        EXPECT_NEAR (gainDb, 20.0L * std::log10 (std::abs (expected)), 0.01L)
            << "amount " << c.amount << " at " << (double) c.hz << " Hz";
    }

    // The speaker's peak as heard: +6.73 dB near 70.5 Hz, the high-pass taking a few thousandths.
    auto engine = makeEngine (fs, 256);
    engine->setResonance (1.0f);
    EXPECT_NEAR (20.0L * std::log10 (measuredGain (*engine, 70.5L, fs, 256)), 6.73L, 0.02L);
}

TEST (IRCabinetProcessor, LevelsFiltersAndConvolutionComposeInOrder)
{
    constexpr float fs = 44100.0f;
    auto engine = makeEngine (fs, 64);
    engine->setInputLevel (0.5f);
    engine->setOutputLevel (3.0f);
    engine->setHighPassFrequency (120.0f);
    engine->setLowPassFrequency (6000.0f);
    engine->setImpulseResponse (delta (256, 37, engine->getBlockSize()));

    const auto x = noise (4096, 2);
    std::vector<float> expected (x.size(), 0.0f);

    for (size_t i = 37; i < x.size(); ++i)
        expected[i] = x[i - 37] * 0.5f;

    expected = throughFilters (expected, fs, 120.0f, 6000.0f);

    for (auto& v : expected)
        v *= 3.0f;

    EXPECT_LT (maxDifference (run (*engine, x, 64), expected), 1.0e-5f);
    EXPECT_FLOAT_EQ (engine->getHighPassFrequency(), 120.0f);
    EXPECT_FLOAT_EQ (engine->getLowPassFrequency(), 6000.0f);
}

//==================================================================================================
// Impulse-response hand-over

TEST (IRCabinetProcessor, OnlyTheLastOfTwoPublishedResponsesIsHeard)
{
    constexpr float fs = 48000.0f;
    auto engine = makeEngine (fs, 128);
    run (*engine, std::vector<float> (1024, 0.0f), 128);

    engine->setImpulseResponse (delta (512, 100, 128));
    engine->setImpulseResponse (delta (512, 300, 128));

    const auto y = run (*engine, impulse (1024), 128);
    EXPECT_EQ (peakIndex (y), 300u);
    EXPECT_LT (maxDifference (y, throughFilters (impulse (1024, 300), fs)), 1.0e-5f);
}

// A new response starts from silence: the old one's tail ends at the block where it is taken.
TEST (IRCabinetProcessor, NewResponseCutsTheOldTail)
{
    constexpr float fs = 48000.0f;
    constexpr int32 block = 128;
    auto engine = makeEngine (fs, block);

    std::vector<float> box (4000, 0.5f);
    engine->setImpulseResponse (Convolver (box.data(), 4000, block, 0.0f));

    auto x = impulse (6 * block);
    auto first = run (*engine, std::vector<float> (x.begin(), x.begin() + 2 * block), block);

    engine->setImpulseResponse (delta (64, 0, block));
    auto rest = run (*engine, std::vector<float> (x.begin() + 2 * block, x.end()), block);
    first.insert (first.end(), rest.begin(), rest.end());

    // Before the filters: the box for two blocks, then nothing.
    std::vector<float> expected (x.size(), 0.0f);
    std::fill (expected.begin(), expected.begin() + 2 * block, 0.5f);
    EXPECT_LT (maxDifference (first, throughFilters (expected, fs)), 1.0e-5f);
}

// prepareBlockSize re-partitions the newest response: same sound, new block size.
TEST (IRCabinetProcessor, NewBlockSizeKeepsTheNewestResponse)
{
    constexpr float fs = 48000.0f;
    auto engine = makeEngine (fs, 64);
    const auto taps = decayingNoise (3000, 4);
    engine->setImpulseResponse (Convolver (taps.data(), 3000, engine->getBlockSize(), Engine::tailThreshold));

    engine->setBlockSize (200);
    EXPECT_EQ (engine->getBlockSize(), 256);
    EXPECT_EQ (engine->getConvolverInUse().getImpulseLength(), 64);   // not taken before the next block

    const auto y = run (*engine, impulse (4096), 200);
    EXPECT_EQ (engine->getConvolverInUse().getBlockSize(), 256);
    EXPECT_EQ (engine->getConvolverInUse().getImpulseLength(), 3000);

    std::vector<float> expected (4096, 0.0f);
    std::copy (taps.begin(), taps.end(), expected.begin());
    EXPECT_LT (maxDifference (y, throughFilters (expected, fs)), 1.0e-5f);
}

// The owner that publishes from the audio thread fills the spare slot and publishes it as it is.
TEST (IRCabinetProcessor, SpareSlotPublishesWithoutACopy)
{
    auto engine = makeEngine (48000.0f, 128);
    engine->getSpareImpulseResponse() = delta (256, 10, 128);

    EXPECT_NO_ALLOCATION (engine->publishSpareImpulseResponse());

    const auto y = run (*engine, impulse (512), 128);
    EXPECT_EQ (peakIndex (y), 10u);
}

//==================================================================================================
// Controls

TEST (IRCabinetProcessor, DelayOffKeepsItsLengthAndOnRestoresIt)
{
    constexpr float fs = 48000.0f;
    constexpr int32 block = 128;
    auto engine = makeEngine (fs, block);
    const auto& stage = engine->getDelayStage();

    engine->setDelay (5.0f);
    run (*engine, std::vector<float> (2048, 0.0f), block);      // past the 10 ms fade
    EXPECT_EQ (stage.getActive().getDelaySamples(), 240);
    EXPECT_EQ (stage.getActive().getMix(), 1.0f);
    EXPECT_EQ (peakIndex (run (*engine, impulse (1024), block)), 240u);

    engine->setDelay (0.0f);
    EXPECT_EQ (peakIndex (run (*engine, impulse (1024), block)), 0u);
    EXPECT_EQ (stage.getActive().getDelaySamples(), 240);
    EXPECT_EQ (stage.getActive().getMix(), 0.0f);
    EXPECT_EQ (stage.getStandby().getMix(), 0.0f);

    engine->setDelay (5.0f);
    EXPECT_EQ (peakIndex (run (*engine, impulse (1024), block)), 240u);
    EXPECT_FALSE (stage.isFading());                             // the same length: nothing to fade
    EXPECT_EQ (stage.getActive().getMix(), 1.0f);
}

TEST (IRCabinetProcessor, DelayIsHeldToTheReservedLengthAndNeverGrowsALine)
{
    constexpr float fs = 96000.0f;
    auto engine = makeEngine (fs, 128);
    const auto& stage = engine->getDelayStage();
    const int32 capacity = stage.getActive().getLine().getCapacity();
    EXPECT_GT (capacity, int32 (std::ceil (Engine::maximumDelayMs * fs / 1000.0f)));

    struct Case { float ms; int32 samples; };
    const Case cases[] { { 20.0f, 1920 }, { 1000.0f, 2400 }, { -3.0f, 0 }, { std::nanf (""), 0 }, { 0.5f, 48 } };

    for (const auto& c : cases)
    {
        engine->setDelay (c.ms);
        run (*engine, std::vector<float> (4096, 0.0f), 128);
        EXPECT_EQ (stage.getActive().getDelaySamples(), c.samples) << c.ms << " ms";
        EXPECT_EQ (stage.getActive().getLine().getCapacity(), capacity);
        EXPECT_EQ (stage.getStandby().getLine().getCapacity(), capacity);
    }
}

TEST (IRCabinetProcessor, PhaseInversionIsAppliedOnceAndSurvivesALevelChange)
{
    constexpr float fs = 48000.0f;
    auto engine = makeEngine (fs, 128);
    auto reference = makeEngine (fs, 128);
    const auto x = noise (2048, 5);

    engine->setPhaseInverted (true);
    engine->setPhaseInverted (true);
    EXPECT_TRUE (engine->isPhaseInverted());
    EXPECT_EQ (engine->getInputLevel(), -1.0f);

    auto inverted = run (*engine, x, 128);
    const auto plain = run (*reference, x, 128);

    for (auto& v : inverted)
        v = -v;

    EXPECT_EQ (maxDifference (inverted, plain), 0.0f);

    // A level set while inverted (the renderer's recomputation) keeps the inversion.
    engine->setInputLevel (0.5f);
    EXPECT_EQ (engine->getInputLevel(), -0.5f);

    engine->setPhaseInverted (false);
    EXPECT_EQ (engine->getInputLevel(), 0.5f);

    // Back to the sign of a plain level: the same as a reference that ran the first block with
    // its level negated.
    auto negated = makeEngine (fs, 128);
    negated->setInputLevel (-1.0f);
    run (*negated, x, 128);
    negated->setInputLevel (0.5f);
    EXPECT_EQ (maxDifference (run (*engine, x, 128), run (*negated, x, 128)), 0.0f);
}

TEST (IRCabinetProcessor, NewSampleRateKeepsFrequenciesInHertzAndDelayInMilliseconds)
{
    auto engine = makeEngine (44100.0f, 128);
    engine->setHighPassFrequency (100.0f);
    engine->setLowPassFrequency (5000.0f);
    engine->setDelay (5.0f);
    run (*engine, std::vector<float> (4096, 0.0f), 128);
    EXPECT_EQ (engine->getDelayStage().getActive().getDelaySamples(), 221);

    engine->setSampleRate (96000.0f);
    EXPECT_FLOAT_EQ (engine->getHighPassFrequency(), 100.0f);
    EXPECT_FLOAT_EQ (engine->getLowPassFrequency(), 5000.0f);
    EXPECT_EQ (engine->getHighPass().sampleRate, 96000.0f);
    EXPECT_EQ (engine->getLowPass().sampleRate, 96000.0f);

    // 221 samples at 44.1 kHz are 5.011 ms: 482 samples at 96 kHz.
    const auto& active = engine->getDelayStage().getActive();
    EXPECT_EQ (active.getDelaySamples(), 482);
    EXPECT_NEAR (active.getDelayMs(), 5.0f, 1000.0f / 44100.0f);

    auto expected = impulse (2048, 482);
    EXPECT_LT (maxDifference (run (*engine, impulse (2048), 128), throughFilters (expected, 96000.0f, 100.0f, 5000.0f)), 1.0e-5f);
}

// A design published before the rate changed is made again at the new rate when it is taken.
TEST (IRCabinetProcessor, DesignPublishedAtTheOldRateIsRedesigned)
{
    auto engine = makeEngine (44100.0f, 128);
    engine->setLowPassFrequency (3000.0f);
    engine->setSampleRate (88200.0f);
    run (*engine, std::vector<float> (128, 0.0f), 128);

    const auto& lp = engine->getLowPass();
    EXPECT_EQ (lp.sampleRate, 88200.0f);
    EXPECT_EQ (lp.frequency, 3000.0f);
    EXPECT_LT (maxDifference (run (*engine, impulse (2048), 128), throughFilters (impulse (2048), 88200.0f, 10.0f, 3000.0f)), 1.0e-5f);
}

//==================================================================================================
// Blocks, reset, real time

TEST (IRCabinetProcessor, LongBlocksRunInSlicesOfThePreparedSize)
{
    constexpr float fs = 48000.0f;
    const auto taps = decayingNoise (5000, 6);

    auto setUp = [&]
    {
        auto engine = makeEngine (fs, 96);
        engine->setImpulseResponse (Convolver (taps.data(), 5000, engine->getBlockSize(), Engine::tailThreshold));
        engine->setResonance (0.4f);
        engine->setDelay (3.0f);
        return engine;
    };

    auto sliced = setUp();
    auto blocked = setUp();
    const auto x = noise (3000, 7);
    auto y = x;

    EXPECT_NO_ALLOCATION (sliced->processMonoToMono (y.data(), y.data(), int32 (y.size())));
    EXPECT_EQ (maxDifference (y, run (*blocked, x, 96)), 0.0f);

    // Never prepared: slices of 64.
    Engine unprepared (fs);
    auto z = x;
    EXPECT_NO_ALLOCATION (unprepared.processMonoToMono (z.data(), z.data(), int32 (z.size())));
    EXPECT_LT (maxDifference (z, throughFilters (x, fs)), 2.0e-6f);
}

// A block that was not finite leaves nothing behind after a reset: the engine continues as a
// fresh one with the same settings.
TEST (IRCabinetProcessor, ResetAfterANonFiniteBlockRecoversAtOnce)
{
    constexpr float fs = 48000.0f;
    const auto taps = decayingNoise (6000, 8);

    auto setUp = [&]
    {
        auto engine = makeEngine (fs, 128);
        engine->setImpulseResponse (Convolver (taps.data(), 6000, 128, Engine::tailThreshold));
        engine->setResonance (0.7f);
        engine->setDelay (2.0f);
        run (*engine, std::vector<float> (2048, 0.0f), 128);
        return engine;
    };

    auto engine = setUp();
    auto fresh = setUp();

    auto bad = noise (300, 9);
    bad[17] = std::numeric_limits<float>::quiet_NaN();
    bad[200] = std::numeric_limits<float>::infinity();
    run (*engine, bad, 128);

    EXPECT_NO_ALLOCATION (engine->reset());

    const auto x = noise (8192, 10);
    const auto y = run (*engine, x, 128);
    EXPECT_TRUE (std::all_of (y.begin(), y.end(), [] (float v) { return std::isfinite (v); }));
    EXPECT_LT (maxDifference (y, run (*fresh, x, 128)), 1.0e-5f);
}

// The recursive parts (resonance sections, high- and low-pass) flush their decaying tails and the
// output is flushed where the double-precision filters cross the float's subnormal range, so
// silence after a signal reaches exact zero (in about 2.4 s here) without a subnormal sample,
// whatever the caller's floating-point mode.
TEST (IRCabinetProcessor, SilenceAfterASignalEndsInExactZeros)
{
    constexpr float fs = 48000.0f;
    auto engine = makeEngine (fs, 256);
    const auto taps = decayingNoise (2048, 16);
    engine->setImpulseResponse (Convolver (taps.data(), 2048, 256, Engine::tailThreshold));
    engine->setResonance (1.0f);
    engine->setDelay (4.0f);

    auto x = noise (4096, 17);
    x.resize (size_t (fs) * 4, 0.0f);
    const auto y = run (*engine, x, 256);

    EXPECT_TRUE (std::none_of (y.begin(), y.end(), [] (float v) { return std::fpclassify (v) == FP_SUBNORMAL; }));
    EXPECT_TRUE (std::all_of (y.end() - 48000, y.end(), [] (float v) { return v == 0.0f; }));
}

TEST (IRCabinetProcessor, ControlsAndProcessingAllocateNothing)
{
    constexpr float fs = 48000.0f;
    auto engine = makeEngine (fs, 128);
    const auto taps = decayingNoise (20000, 11);
    auto x = noise (128, 12);
    run (*engine, noise (4096, 13), 128);

    // The writer allocates; the block that takes the response does not.
    engine->setImpulseResponse (Convolver (taps.data(), 20000, engine->getBlockSize(), Engine::tailThreshold));

    EXPECT_NO_ALLOCATION (engine->processMonoToMono (x.data(), x.data(), 128));
    EXPECT_EQ (engine->getConvolverInUse().getImpulseLength(), 20000);

    EXPECT_NO_ALLOCATION (engine->setDelay (20.0f), engine->setResonance (0.3f), engine->setHighPassFrequency (80.0f),
                          engine->setLowPassFrequency (9000.0f), engine->setInputLevel (0.7f),
                          engine->setOutputLevel (1.5f), engine->setPhaseInverted (true));

    // The 20 ms delay fades in over the next blocks; the filters take their new designs.
    for (int32 block = 0; block < 16; ++block)
        EXPECT_NO_ALLOCATION (engine->processMonoToMono (x.data(), x.data(), 128));

    EXPECT_EQ (engine->getDelayStage().getActive().getDelaySamples(), 960);
    EXPECT_EQ (engine->getHighPass().frequency, 80.0f);

    EXPECT_NO_ALLOCATION (engine->setDelay (0.0f), engine->setDelay (7.5f));
    EXPECT_NO_ALLOCATION (engine->processMonoToMono (x.data(), x.data(), 128));
    EXPECT_NO_ALLOCATION (engine->reset());
}

//==================================================================================================
// Threads: run under ThreadSanitizer by the test script.

TEST (IRCabinetProcessorStress, PublishersAndControlsWhileTheAudioThreadProcesses)
{
    constexpr float fs = 48000.0f;
    constexpr int32 block = 128;
    auto engine = makeEngine (fs, block);
    std::atomic<bool> running { true };
    std::atomic<bool> allFinite { true };
    std::atomic<int64> blocks { 0 };

    std::thread audio ([&]
    {
        auto x = noise (block, 14);

        while (running.load())
        {
            auto y = x;
            engine->processMonoToMono (y.data(), y.data(), block);

            if (! std::all_of (y.begin(), y.end(), [] (float v) { return std::isfinite (v); }))
                allFinite = false;

            blocks.fetch_add (1);
        }
    });

    // Two publishers: a file loader and a second off-audio-thread writer, serialised by the engine.
    auto publisher = [&] (uint32 seed)
    {
        std::mt19937 rng (seed);

        for (int32 i = 0; i < 40; ++i)
        {
            const auto length = int32 (64 + rng() % 6000);
            const auto taps = decayingNoise (length, seed + uint32 (i));
            engine->setImpulseResponse (Convolver (taps.data(), length, engine->getBlockSize(), Engine::tailThreshold));
        }
    };

    std::thread loader (publisher, 100u);
    std::thread other (publisher, 200u);

    std::thread parameters ([&]
    {
        std::mt19937 rng (15);
        std::uniform_real_distribution<float> unit (0.0f, 1.0f);

        for (int32 i = 0; i < 4000; ++i)
        {
            engine->setResonance (unit (rng));
            engine->setHighPassFrequency (10.0f + 390.0f * unit (rng));
            engine->setLowPassFrequency (4000.0f + 18050.0f * unit (rng));
            engine->setInputLevel (unit (rng) * 2.0f);
            engine->setOutputLevel (unit (rng));
            engine->setPhaseInverted (unit (rng) > 0.5f);
            engine->setDelay (unit (rng) > 0.2f ? 20.0f * unit (rng) : 0.0f);
            (void) engine->getBlockSize();
            (void) engine->isPhaseInverted();
        }
    });

    loader.join();
    other.join();
    parameters.join();

    // Let the audio thread take the last publishes.
    const int64 seen = blocks.load();
    while (blocks.load() < seen + 4)
        std::this_thread::yield();

    running = false;
    audio.join();

    EXPECT_TRUE (allFinite.load());
    EXPECT_GT (blocks.load(), 0);
}
