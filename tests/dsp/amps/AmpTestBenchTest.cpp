// Checks of the amplifier models' test bench itself: the guitar signal, the golden fingerprints
// and the aliasing harness must catch what they are meant to catch.

#include "dsp/amps/support/AliasingHarness.h"
#include "dsp/amps/support/Goldens.h"
#include "dsp/amps/support/GuitarSignal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

using namespace Vantor;
using namespace Vantor::AmpTesting;

namespace
{
    /** out = shape (drive x in), run at whatever rate the oversampler gives it. */
    class Waveshaper final : public SpecializedAudioProcessor<double>
    {
    public:
        enum class Shape { identity, tanh, hardClip };

        Waveshaper (Shape s, double d) : SpecializedAudioProcessor<double> (1, 1, 44100.0f), shape (s), drive (d) {}

    protected:
        using AudioProcessor::doProcessMonoToMono;

        void doProcessMonoToMono (const double* in, double* out, int32 n) override
        {
            for (int32 i = 0; i < n; ++i)
            {
                const double x = drive * in[i];
                out[i] = shape == Shape::identity ? x : shape == Shape::tanh ? std::tanh (x) : std::clamp (x, -0.1, 0.1);
            }
        }

    private:
        Shape shape;
        double drive;
    };
}

TEST (GuitarSignal, IsTheSamePerformanceEveryTimeWithPeaksOf0_3AndRests)
{
    const auto a = guitarSignal (44100.0, 6.0);
    const auto b = guitarSignal (44100.0, 6.0);
    const auto other = guitarSignal (44100.0, 6.0, 7);

    ASSERT_EQ (a.size(), size_t (6 * 44100));
    EXPECT_EQ (a, b);
    EXPECT_NE (a, other);

    double peak = 0.0;

    for (const double v : a)
        peak = std::max (peak, std::abs (v));

    EXPECT_DOUBLE_EQ (peak, 0.3);

    // True silence at the start and in the rests, sound most of the time.
    const auto f = fingerprintOf (a, 44100.0);
    const auto silent = std::count_if (f.peak.begin(), f.peak.end(), [] (double p) { return p == 0.0; });
    EXPECT_EQ (f.peak[0], 0.0);
    EXPECT_GE (silent, 10);
    EXPECT_LT (silent, long (f.peak.size() / 3));

    // Guitar-like spectrum: most energy between 80 Hz and 2.5 kHz, little above 10 kHz.
    EXPECT_GT (f.bands[1].magnitude + f.bands[2].magnitude, 5.0 * f.bands[4].magnitude);

    // Any rate gives the same performance in time.
    const auto high = guitarSignal (176400.0, 1.0);
    EXPECT_EQ (high.size(), size_t (176400));
}

TEST (Goldens, RoundTripTheirTextAndCatchASmallChangeOfSound)
{
    auto run = guitarSignal (48000.0, 2.0);
    const auto f = fingerprintOf (run, 48000.0);
    ASSERT_EQ (f.frameLength, 480);
    ASSERT_EQ (f.rms.size(), size_t (200));

    Fingerprint read;
    ASSERT_TRUE (fromText (toText (f, "round trip"), read));
    const double tolerance = 1.0e-4 * f.level;
    EXPECT_EQ (compareFingerprints (f, read, tolerance), "");

    EXPECT_FALSE (fromText ("rate 48000\nframe 480\n", read));
    EXPECT_FALSE (fromText ("", read));

    // A 0.5 dB change in 10 ms of the run, a treble cut, and a level change of 0.1 % all show.
    auto louder = run;
    for (size_t i = 48000; i < 48480; ++i)
        louder[i] *= 1.06;
    EXPECT_NE (compareFingerprints (f, fingerprintOf (louder, 48000.0), tolerance), "");

    auto duller = run;
    for (size_t i = 1; i < duller.size(); ++i)
        duller[i] = 0.9 * run[i] + 0.1 * run[i - 1];
    EXPECT_NE (compareFingerprints (f, fingerprintOf (duller, 48000.0), tolerance), "");

    auto scaled = run;
    for (auto& v : scaled)
        v *= 1.001;
    EXPECT_NE (compareFingerprints (f, fingerprintOf (scaled, 48000.0), tolerance), "");

    // Rounding noise does not.
    auto noisy = run;
    for (size_t i = 0; i < noisy.size(); ++i)
        noisy[i] += (i % 2 == 0 ? 1.0e-12 : -1.0e-12);
    EXPECT_EQ (compareFingerprints (f, fingerprintOf (noisy, 48000.0), tolerance), "");
}

TEST (AliasingHarness, SeparatesHarmonicsFromAliases)
{
    struct Case { Waveshaper::Shape shape; double drive; int factor; double frequency; double lowestDb, highestDb; };

    // A linear unit aliases nothing (-252 dB); a driven tanh at 4x stays far below -60 dB (-154);
    // a hard clipper aliases heavily without oversampling (-14) and far less at 4x (-44).
    const Case cases[] {
        { Waveshaper::Shape::identity, 1.0, 4, 1000.0, -400.0, -150.0 },
        { Waveshaper::Shape::tanh, 4.0, 4, 5000.0, -400.0, -100.0 },
        { Waveshaper::Shape::hardClip, 1.0, 1, 5000.0, -40.0, 0.0 },
        { Waveshaper::Shape::hardClip, 1.0, 4, 5000.0, -60.0, -30.0 },
    };

    double clipAt1 = 0.0, clipAt4 = 0.0;

    for (const auto& c : cases)
    {
        AliasingSetup setup;
        setup.oversamplingFactor = c.factor;
        setup.settleSeconds = 0.1;
        const auto m = measureAliasing (std::make_unique<Waveshaper> (c.shape, c.drive), c.frequency, 0.5, setup);

        SCOPED_TRACE (testing::Message() << "shape " << int (c.shape) << " factor " << c.factor << ": " << m.aliasDecibels() << " dB");
        EXPECT_NEAR (m.frequency, c.frequency, 1.0);
        EXPECT_GT (m.aliasDecibels(), c.lowestDb);
        EXPECT_LT (m.aliasDecibels(), c.highestDb);

        if (c.shape == Waveshaper::Shape::hardClip)
            (c.factor == 1 ? clipAt1 : clipAt4) = m.aliasDecibels();

        if (c.shape != Waveshaper::Shape::identity)
        {
            EXPECT_GT (m.harmonicPower, 1.0e-6 * m.fundamentalPower);
        }
    }

    EXPECT_LT (clipAt4, clipAt1 - 10.0);
}
