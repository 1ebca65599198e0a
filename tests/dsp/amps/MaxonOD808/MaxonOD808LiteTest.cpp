#include "dsp/amps/MaxonOD808/MaxonOD808Lite.h"

#include "tests/dsp/amps/CircuitFilterTesting.h"
#include "support/AllocationChecker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <numbers>
#include <thread>
#include <vector>

using namespace Vantor;
using namespace Vantor::CircuitFilterTesting;

namespace
{
    /** A unit built, its parameters applied by the constructor, prepared at fs. */
    std::unique_ptr<MaxonOD808Lite> preparedPedal (float fs, float constructionRate = 44100.0f)
    {
        auto pedal = std::make_unique<MaxonOD808Lite> ("Overdrive", constructionRate);
        pedal->setSampleRate (fs);
        pedal->setBlockSize (512);
        return pedal;
    }

    void processInBlocks (AudioProcessor& unit, std::vector<double>& signal, size_t block = 512)
    {
        for (size_t start = 0; start < signal.size(); start += block)
            unit.processMonoToMono (signal.data() + start, signal.data() + start, int32 (std::min (block, signal.size() - start)));
    }

    /** Deterministic noise in [-1, 1). */
    std::vector<double> noise (size_t n, uint32_t seed)
    {
        std::vector<double> x (n);

        for (auto& v : x)
        {
            seed = seed * 1664525u + 1013904223u;
            v = double (seed >> 8) / double (1u << 23) - 1.0;
        }

        return x;
    }

    /** Complex response of the unit at f from a sine of the given amplitude: half a second to
        settle, then demodulation over whole periods. */
    std::complex<double> measuredResponse (AudioProcessor& unit, double fs, double f, double amplitude)
    {
        unit.reset();
        const size_t settle = size_t (fs / 2);
        const size_t measure = size_t (std::round (std::round (f / 4) * fs / f));
        std::vector<double> signal (settle + measure);

        for (size_t i = 0; i < signal.size(); ++i)
            signal[i] = amplitude * std::sin (2.0 * std::numbers::pi * f * double (i) / fs);

        processInBlocks (unit, signal);
        std::complex<double> sum;

        for (size_t i = settle; i < signal.size(); ++i)
            sum += signal[i] * std::polar (1.0, 2.0 * std::numbers::pi * f * double (i) / fs);

        return sum * 2.0 / double (measure) / amplitude;
    }

    TEST (MaxonOD808Lite, OverdriveSetsGainLowPassAndOutputScale)
    {
        // R = 1e6 u + 51000 with u = x / (5.5 - 4.5 x) clamped in single precision; g = R / 4700;
        // the low-pass cut-off 2.5 / (2 pi R 51 pF) in single precision; s = 0.825 - 0.2 p.
        struct Case { float overdrive; float u; double g; double s; };
        const Case cases[]
        {
            { 0.0f, 0.005f, 11.9149, 0.825 },
            { 0.5f, 0.15384616f, 43.5843, 0.725 },
            { 1.0f, 0.995f, 222.553, 0.625 },
        };

        auto pedal = preparedPedal (176400.0f);

        for (const auto& c : cases)
        {
            EXPECT_NEAR (MaxonOD808Lite::drivePotPosition (c.overdrive), c.u, 1e-7f) << c.overdrive;

            pedal->setParameter (MaxonOD808Lite::overdriveParameter, c.overdrive);
            const auto& stage = pedal->getPublishedDriveStage();
            const double R = 1e6 * double (MaxonOD808Lite::drivePotPosition (c.overdrive)) + 51000.0;
            const double w = double (float (2.5 / (2.0 * std::numbers::pi * R * 5.1e-11))) * 2.0 * std::numbers::pi / 176400.0;

            EXPECT_NEAR (stage.driveGain, c.g, 5e-4) << c.overdrive;
            EXPECT_NEAR (stage.outputScale, c.s, 1e-15) << c.overdrive;
            EXPECT_NEAR (stage.lowPassCoefficient, w / (w + 1.0), 1e-15) << c.overdrive;
            EXPECT_EQ (stage.lowPassComplement, 1.0 - stage.lowPassCoefficient) << c.overdrive;
        }

        // Before any parameter is applied the drive pot sits at 0 ohms: gain 1 and the widest
        // low-pass; the constructor then applies "Overdrive" 0.
        MaxonOD808Lite fresh ("Overdrive", 44100.0f);
        EXPECT_NEAR (fresh.getPublishedDriveStage().driveGain, 11.9149, 5e-4);
    }

    TEST (MaxonOD808Lite, ClipperIsLinearUpToTheThresholdsAndBoundedByTheLimits)
    {
        const auto& clipper = MaxonOD808Lite::clipper;

        // Exactly +-0.12 takes the linear branch; just beyond, the curve continues with the same
        // value and slope.
        EXPECT_EQ (clipper.process (0.12), 0.12);
        EXPECT_EQ (clipper.process (-0.12), -0.12);
        EXPECT_EQ (clipper.process (0.05), 0.05);
        EXPECT_NEAR (clipper.process (0.12 + 1e-9), 0.12 + 1e-9, 1e-15);
        EXPECT_NEAR (clipper.process (-0.12 - 1e-9), -0.12 - 1e-9, 1e-15);

        // Odd and within +-0.6 over every magnitude; rising where rounding does not flatten it.
        double previous = 0.0;

        for (double v = 1e-6; v < 1e300; v *= 1.5)
        {
            const double y = clipper.process (v);
            EXPECT_LE (y, 0.6) << v;
            if (v < 1e6)
            {
                EXPECT_GT (y, previous) << v;
            }

            EXPECT_EQ (clipper.process (-v), -y) << v;
            previous = y;
        }

        EXPECT_NEAR (clipper.process (1e12), 0.6, 1e-12);
    }

    TEST (MaxonOD808Lite, ToneLevelNetwork)
    {
        // The tone law: 0, 0.5 and 1 at 0, 0.5 and 1 (either branch at the middle), rising.
        EXPECT_EQ (MaxonOD808ToneLevelOutputBuffer::toneLaw (0.0f), 0.0f);
        EXPECT_EQ (MaxonOD808ToneLevelOutputBuffer::toneLaw (0.5f), 0.5f);
        EXPECT_EQ (MaxonOD808ToneLevelOutputBuffer::toneLaw (1.0f), 1.0f);
        EXPECT_NEAR (MaxonOD808ToneLevelOutputBuffer::toneLaw (std::nextafter (0.5f, 0.0f)), 0.5f, 1e-5f);

        for (float p = 0.0f; p < 1.0f; p += 0.01f)
            EXPECT_LT (MaxonOD808ToneLevelOutputBuffer::toneLaw (p), MaxonOD808ToneLevelOutputBuffer::toneLaw (p + 0.01f)) << p;

        // No DC path, stable everywhere; the treble rises with the tone pot and everything with
        // the level pot.
        for (const double rs : { 0.0, 1000.0, 10000.0 })
            for (float tone = 0.0f; tone <= 1.0f; tone += 0.125f)
                for (float level = 0.0f; level <= 1.0f; level += 0.125f)
                {
                    MaxonOD808ToneLevelOutputBuffer f (rs, 44100.0f);
                    f.setParameter (0, tone, false);
                    f.setParameter (1, level, true);
                    EXPECT_EQ (f.analogNumerator[0], 0.0);
                    EXPECT_TRUE (allRootsInLeftHalfPlane (f.analogDenominator, 5)) << rs << " " << tone << " " << level;
                }

        const auto magnitude = [] (float tone, float level, long double hz)
        {
            MaxonOD808ToneLevelOutputBuffer f (0.0, 44100.0f);
            f.setParameter (0, tone, false);
            f.setParameter (1, level, true);
            return double (std::abs (analogResponse (f.analogNumerator, f.analogDenominator, 5, 2.0L * pi * hz)));
        };

        EXPECT_GT (magnitude (1.0f, 0.5f, 5000.0L) / magnitude (0.0f, 0.5f, 5000.0L), 4.0);
        EXPECT_NEAR (magnitude (1.0f, 0.5f, 100.0L) / magnitude (0.0f, 0.5f, 100.0L), 1.0, 0.05);
        EXPECT_GT (magnitude (0.5f, 1.0f, 1000.0L), 10.0 * magnitude (0.5f, 0.0f, 1000.0L));
    }

    TEST (MaxonOD808Lite, UnchangedToneOrBalancePublishesNothing)
    {
        auto pedal = preparedPedal (44100.0f);
        auto& handOver = pedal->getToneLevelStage().getCoefficientHandOver();

        const auto* before = &handOver.getLatest();
        pedal->setParameter (MaxonOD808Lite::toneParameter, 0.5f);       // the default: not even a call
        pedal->parameterChanged (MaxonOD808Lite::toneParameter, 0.5f);   // the same value again
        pedal->parameterChanged (MaxonOD808Lite::balanceParameter, 0.5f);
        EXPECT_EQ (&handOver.getLatest(), before);

        // Two "Tone" values on the same clamp-free law differ: published. Two "Balance" values
        // beyond the clamp give the same level: not published.
        pedal->parameterChanged (MaxonOD808Lite::toneParameter, 0.7f);
        const auto* afterTone = &handOver.getLatest();
        EXPECT_NE (afterTone, before);
        EXPECT_EQ (handOver.getLatest().numerator[4], pedal->getToneLevelStage().getFilter().analogNumerator[4]);

        pedal->parameterChanged (MaxonOD808Lite::balanceParameter, 1.0f);
        const auto* afterBalance = &handOver.getLatest();
        EXPECT_NE (afterBalance, afterTone);
        pedal->parameterChanged (MaxonOD808Lite::balanceParameter, 0.999f);
        EXPECT_EQ (&handOver.getLatest(), afterBalance);
    }

    TEST (MaxonOD808Lite, InputBufferAndPedalBlockDC)
    {
        // The input buffer's prototype has no s^0 or s^1 numerator term.
        auto pedal = preparedPedal (176400.0f);
        EXPECT_EQ (pedal->getInputBuffer().analogNumerator[0], 0.0);
        EXPECT_EQ (pedal->getInputBuffer().analogNumerator[1], 0.0);

        // A constant input through the whole pedal dies away; the slowest pole (the 4.7 uF output
        // coupling) has a time constant of about a quarter of a second. Five seconds at 44.1 kHz.
        auto slow = preparedPedal (44100.0f);
        std::vector<double> signal (5 * 44100, 0.5);
        processInBlocks (*slow, signal);
        EXPECT_LT (std::abs (signal.back()), 1e-6);
    }

    TEST (MaxonOD808Lite, SmallSignalGainFollowsTheDrive)
    {
        // Below the clipper's threshold the pedal is linear: out = T ((1 + g HP LP) u s), so the
        // ratio of two drive settings is that of |1 + g HP LP| s, with the one-poles' own digital
        // responses, whatever the input buffer and tone stage do. Within 0.1 %.
        const double fs = 44100.0;
        auto pedal = preparedPedal (float (fs));

        const auto predicted = [&] (const MaxonOD808Lite::DriveStage& d, double f)
        {
            const std::complex<double> zInverse = std::polar (1.0, -2.0 * std::numbers::pi * f / fs);
            const auto hp = d.highPassCoefficient * (1.0 - zInverse) / (1.0 - d.highPassCoefficient * zInverse);
            const auto lp = d.lowPassCoefficient / (1.0 - d.lowPassComplement * zInverse);
            return std::abs (1.0 + d.driveGain * hp * lp) * d.outputScale;
        };

        for (const double f : { 200.0, 1000.0, 4000.0 })
        {
            pedal->setParameter (MaxonOD808Lite::overdriveParameter, 0.0f);
            const auto low = pedal->getPublishedDriveStage();
            const double lowMeasured = std::abs (measuredResponse (*pedal, fs, f, 1e-4));

            pedal->setParameter (MaxonOD808Lite::overdriveParameter, 1.0f);
            const auto high = pedal->getPublishedDriveStage();
            const double highMeasured = std::abs (measuredResponse (*pedal, fs, f, 1e-4));

            EXPECT_NEAR ((highMeasured / lowMeasured) / (predicted (high, f) / predicted (low, f)), 1.0, 1e-3) << f;
        }
    }

    TEST (MaxonOD808Lite, HardClippingKeepsTheCleanSignal)
    {
        // Driven far into the clipper, the drive path adds at most 0.6 s (low-passed) to the clean
        // signal, which passes unclipped: the output stays finite and keeps growing with the input.
        auto pedal = preparedPedal (176400.0f);
        pedal->setParameter (MaxonOD808Lite::overdriveParameter, 1.0f);

        std::vector<double> loud (88200);
        for (size_t i = 0; i < loud.size(); ++i)
            loud[i] = 5.0 * std::sin (2.0 * std::numbers::pi * 110.0 * double (i) / 176400.0);

        std::vector<double> out = loud;
        processInBlocks (*pedal, out);

        double peak = 0.0;
        for (size_t i = 44100; i < out.size(); ++i)
        {
            ASSERT_TRUE (std::isfinite (out[i]));
            peak = std::max (peak, std::abs (out[i]));
        }

        std::vector<double> louder = loud;
        for (auto& v : louder)
            v *= 4.0;

        pedal->reset();
        processInBlocks (*pedal, louder);
        double louderPeak = 0.0;
        for (size_t i = 44100; i < louder.size(); ++i)
            louderPeak = std::max (louderPeak, std::abs (louder[i]));

        EXPECT_GT (louderPeak, 3.0 * peak);
    }

    TEST (MaxonOD808Lite, RateChangesKeepTheCutOffs)
    {
        auto pedal = preparedPedal (44100.0f);
        pedal->setParameter (MaxonOD808Lite::overdriveParameter, 0.3f);
        const auto at44 = pedal->getPublishedDriveStage();
        const float cutoff = pedal->getLowPassCutoff();

        pedal->setSampleRate (176400.0f);
        const auto at176 = pedal->getPublishedDriveStage();
        const double w = double (cutoff) * 2.0 * std::numbers::pi / 176400.0;
        EXPECT_EQ (at176.highPassCoefficient, 1.0 / (716.0 * 2.0 * std::numbers::pi / 176400.0 + 1.0));
        EXPECT_EQ (at176.lowPassCoefficient, w / (w + 1.0));
        EXPECT_EQ (at176.driveGain, at44.driveGain);
        EXPECT_EQ (at176.outputScale, at44.outputScale);
        EXPECT_EQ (pedal->getToneLevelStage().getFilter().getSampleRate(), 176400.0f);
        EXPECT_EQ (pedal->getToneLevelStage().getCrossfadeLength(), 1764);

        // Back and forth many times: the coefficients come back bit for bit.
        for (int i = 0; i < 20; ++i)
        {
            pedal->setSampleRate (i % 2 == 0 ? 96000.0f : 352800.0f);
            pedal->setSampleRate (44100.0f);
        }

        EXPECT_EQ (pedal->getPublishedDriveStage().highPassCoefficient, at44.highPassCoefficient);
        EXPECT_EQ (pedal->getPublishedDriveStage().lowPassCoefficient, at44.lowPassCoefficient);
    }

    TEST (MaxonOD808Lite, ResetRestoresTheFreshState)
    {
        auto pedal = preparedPedal (176400.0f);
        pedal->setParameter (MaxonOD808Lite::overdriveParameter, 0.8f);
        pedal->setParameter (MaxonOD808Lite::toneParameter, 0.3f);

        const auto input = noise (8192, 7u);
        std::vector<double> warmUp = noise (8192, 99u);
        processInBlocks (*pedal, warmUp);
        pedal->reset();

        std::vector<double> first = input;
        processInBlocks (*pedal, first);
        pedal->reset();
        std::vector<double> second = input;
        processInBlocks (*pedal, second, 100);

        for (size_t i = 0; i < first.size(); ++i)
            ASSERT_EQ (first[i], second[i]) << i;
    }

    TEST (MaxonOD808Lite, StatusBypasses)
    {
        auto pedal = preparedPedal (44100.0f);
        EXPECT_EQ (pedal->getState(), Normal);

        pedal->setParameter (MaxonOD808Lite::statusParameter, 0.49f);
        EXPECT_EQ (pedal->getState(), Bypassed);

        std::vector<double> signal = noise (256, 3u);
        const auto input = signal;
        processInBlocks (*pedal, signal);
        EXPECT_EQ (signal, input);

        pedal->setParameter (MaxonOD808Lite::statusParameter, 0.5f);
        EXPECT_EQ (pedal->getState(), Normal);
    }

    TEST (MaxonOD808Lite, ParameterChangesAndProcessingAllocateNothing)
    {
        auto pedal = preparedPedal (176400.0f);
        std::vector<double> signal = noise (512, 5u);

        EXPECT_NO_ALLOCATION (
            for (int i = 0; i < 20; ++i)
            {
                pedal->setParameter (MaxonOD808Lite::overdriveParameter, float (i) / 19.0f);
                pedal->setParameter (MaxonOD808Lite::toneParameter, float (19 - i) / 19.0f);
                pedal->setParameter (MaxonOD808Lite::balanceParameter, float (i % 7) / 6.0f);
                pedal->setParameter (MaxonOD808Lite::statusParameter, i % 5 == 0 ? 0.0f : 1.0f);
                pedal->processMonoToMono (signal.data(), signal.data(), 512);
            }
            pedal->reset());
    }

    TEST (MaxonOD808Lite, GoldenOutputsAt176k)
    {
        // A 220 Hz tone with noise on top, 0.6 of full scale, at 176.4 kHz: 16 samples taken after
        // 4096, per setting. Relative tolerance 1e-9 of the block's peak. Set
        // VANTOR_PRINT_GOLDENS=1 to print fresh arrays when a change is meant to alter the sound.
        struct Golden { float overdrive, tone, balance; double expected[16]; };
        const Golden goldens[]
        {
            { 0.0f, 0.5f, 0.5f, { 0.1962661303299541, 0.19836589312697131, 0.20063400360186845, 0.20271517014165269,
                                  0.20447539786505237, 0.20633312304911786, 0.20747014286024568, 0.20818396861779204,
                                  0.20926708434726854, 0.20912741040942978, 0.20947608258847639, 0.21150428757506326,
                                  0.21305465239175037, 0.21370375451085086, 0.21455631701252578, 0.21574215237462593 } },
            { 1.0f, 0.2f, 0.8f, { 0.25058375843997971, 0.2527964263753979, 0.25513169481717601, 0.25727841601294177,
                                  0.25913543721586729, 0.26110309769035822, 0.26255758869590268, 0.26366913094747435,
                                  0.2650281747538058, 0.26570312613453806, 0.26687480089328686, 0.26909554731743601,
                                  0.27079353111648941, 0.27176830380452632, 0.27294905545782, 0.27436082627400804 } },
            { 0.5f, 1.0f, 1.0f, { 0.54801870963465815, 0.55943635450045448, 0.57162492514130292, 0.58150178143896358,
                                  0.58815668500885399, 0.59538995999324185, 0.597076227781832, 0.5953627728251728,
                                  0.59638955177115971, 0.58963675143046201, 0.58747281889976743, 0.59697173025908867,
                                  0.60200268138764779, 0.60012032537732984, 0.60028884762252732, 0.60293728831708571 } },
        };

        const bool print = std::getenv ("VANTOR_PRINT_GOLDENS") != nullptr;
        const auto hiss = noise (4096 + 16, 11u);

        for (const auto& g : goldens)
        {
            auto pedal = preparedPedal (176400.0f);
            pedal->setParameter (MaxonOD808Lite::overdriveParameter, g.overdrive);
            pedal->setParameter (MaxonOD808Lite::toneParameter, g.tone);
            pedal->setParameter (MaxonOD808Lite::balanceParameter, g.balance);

            std::vector<double> signal (4096 + 16);
            for (size_t i = 0; i < signal.size(); ++i)
                signal[i] = 0.5 * std::sin (2.0 * std::numbers::pi * 220.0 * double (i) / 176400.0) + 0.1 * hiss[i];

            processInBlocks (*pedal, signal, 256);

            double peak = 0.0;
            for (size_t i = 4096; i < signal.size(); ++i)
                peak = std::max (peak, std::abs (signal[i]));

            if (print)
            {
                std::printf ("{ %.1ff, %.1ff, %.1ff, {", double (g.overdrive), double (g.tone), double (g.balance));
                for (size_t i = 4096; i < signal.size(); ++i)
                    std::printf ("%s%.17g", i == 4096 ? " " : ", ", signal[i]);
                std::printf (" } },\n");
                continue;
            }

            for (size_t i = 0; i < 16; ++i)
                EXPECT_NEAR (signal[4096 + i], g.expected[i], 1e-9 * peak) << g.overdrive << " " << g.tone << " " << g.balance << " sample " << i;
        }
    }

    TEST (MaxonOD808Lite, StressDriveChangesArriveAsWholeRecords)
    {
        // A control thread sweeps "Overdrive" (and "Tone") while the audio thread processes: every
        // record the audio thread runs with belongs to one drive value (complement and scale
        // match the coefficient and the gain), never a mix of two.
        auto pedal = preparedPedal (176400.0f);
        std::atomic<bool> done { false };

        std::thread control ([&]
        {
            for (int i = 0; i < 4000; ++i)
            {
                pedal->setParameter (MaxonOD808Lite::overdriveParameter, float (i % 101) / 100.0f);

                if (i % 50 == 0)
                    pedal->setParameter (MaxonOD808Lite::toneParameter, float (i % 7) / 6.0f);
            }

            done = true;
        });

        std::vector<double> signal = noise (64, 2u);
        int mismatches = 0;

        for (int blocks = 0; ! done || blocks < 200; ++blocks)
        {
            pedal->processMonoToMono (signal.data(), signal.data(), 64);
            const auto stage = pedal->getDriveStage();
            const double p = (0.825 - stage.outputScale) / 0.2;
            const double R = 1e6 * double (MaxonOD808Lite::drivePotPosition (float (p))) + 51000.0;

            if (stage.lowPassComplement != 1.0 - stage.lowPassCoefficient || std::abs (stage.driveGain - R / 4700.0) > 1e-6 * stage.driveGain)
                ++mismatches;

            for (auto& v : signal)
                v = std::isfinite (v) ? v * 0.5 : 0.0;
        }

        control.join();
        EXPECT_EQ (mismatches, 0);
    }
}
