#include "dsp/filters/VicanekFilter.h"

#include "support/AllocationChecker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

using Vicanek = Vantor::VicanekFilter<double>;

namespace
{
    Vicanek makeSection (Vantor::int32 type, float frequency = 1000.0f, float gain = 1.0f)
    {
        Vicanek f;
        f.sampleRate = 44100.0f;
        f.frequency = frequency;
        f.q = 0.7071068f;
        f.gain = gain;
        f.type = type;
        f.design();
        return f;
    }

    /** |H| at frequency hz of the designed coefficients. */
    double magnitude (const Vicanek& f, double hz)
    {
        const auto z1 = std::polar (1.0, -2.0 * M_PI * hz / double (f.sampleRate));
        const auto z2 = z1 * z1;
        return std::abs ((f.b0 + f.b1 * z1 + f.b2 * z2) / (1.0 + f.a1 * z1 + f.a2 * z2));
    }

    /** Peak amplitude of the steady-state response to a sine, run through processSample. */
    double sineGain (Vicanek f, double hz)
    {
        f.reset();
        double peak = 0.0;
        for (int i = 0; i < 44100; ++i)
        {
            const double y = f.processSample (std::sin (2.0 * M_PI * hz * i / 44100.0));
            if (i > 22050)
                peak = std::max (peak, std::fabs (y));
        }
        return peak;
    }
}

TEST (VicanekFilter, LowPassExample)
{
    const auto f = makeSection (Vicanek::lowPass);

    EXPECT_NEAR (f.a1, -1.79916, 1e-5);
    EXPECT_NEAR (f.a2, 0.81751, 1e-5);
    EXPECT_NEAR (f.b0, 0.014474, 1e-6);
    EXPECT_NEAR (f.b1, 0.003880, 1e-6);
    EXPECT_EQ (f.b2, 0.0);

    EXPECT_NEAR (magnitude (f, 0.0), 1.0, 1e-9);
    EXPECT_NEAR (magnitude (f, 1000.0), 0.7071068, 1e-6);
    EXPECT_NEAR (magnitude (f, 22050.0), 0.0029, 1e-4);
}

TEST (VicanekFilter, MatchedResponsesOfEveryType)
{
    struct Case
    {
        Vantor::int32 type;
        float gain;
        double atDC, atCentre, atNyquist;   // negative: not pinned
    };

    // Matched at DC and the centre (1e-6); at Nyquist the analog value, which the high-pass reaches
    // to within a few 1e-6 (1e-5), and the first-order shelves' values as given to 1e-3.
    const Case cases[] {
        { Vicanek::highPass, 1.0f, 0.0, 0.7071068, 1.0 },
        { Vicanek::bandPass, 1.0f, 0.0, 1.0, -1.0 },
        { Vicanek::peaking, 2.0f, 1.0, 2.0, -1.0 },
        { Vicanek::peaking, 0.5f, 1.0, 0.5, -1.0 },
        { Vicanek::peaking, 1.0f, 1.0, 1.0, 1.0 },
        { Vicanek::peakingConstantQ, 2.0f, 1.0, 2.0, -1.0 },
        { Vicanek::highShelf, 2.0f, 1.0, -1.0, 1.97 },
        { Vicanek::lowShelf, 2.0f, 2.0, -1.0, 1.015 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::Message() << "type " << c.type << ", gain " << c.gain);
        const auto f = makeSection (c.type, 1000.0f, c.gain);

        EXPECT_NEAR (magnitude (f, 0.0), c.atDC, 1e-6);
        if (c.atCentre >= 0.0)
        {
            EXPECT_NEAR (magnitude (f, 1000.0), c.atCentre, 1e-6);
        }

        if (c.atNyquist >= 0.0)
        {
            EXPECT_NEAR (magnitude (f, 22050.0), c.atNyquist, c.type >= Vicanek::highShelf ? 1e-3 : 1e-5);
        }
    }

    const auto high = makeSection (Vicanek::highPass);
    EXPECT_DOUBLE_EQ (high.b1, -2.0 * high.b0);
    EXPECT_DOUBLE_EQ (high.b2, high.b0);

    // Gain 1 peaking is flat: the numerator equals the denominator.
    const auto flat = makeSection (Vicanek::peaking);
    EXPECT_NEAR (flat.b0, 1.0, 1e-9);
    EXPECT_NEAR (flat.b1, flat.a1, 1e-9);
    EXPECT_NEAR (flat.b2, flat.a2, 1e-9);

    // The constant-Q peaking narrows with its gain: wider than plain peaking at gain 2.
    const auto plain = makeSection (Vicanek::peaking, 1000.0f, 2.0f);
    const auto constantQ = makeSection (Vicanek::peakingConstantQ, 1000.0f, 2.0f);
    EXPECT_GT (magnitude (constantQ, 2000.0), magnitude (plain, 2000.0));
}

TEST (VicanekFilter, FrequencyLimitedToSevenTenthsOfTheRate)
{
    auto limited = makeSection (Vicanek::lowPass, 40000.0f);
    auto atLimit = makeSection (Vicanek::lowPass, 0.7f * 44100.0f);

    EXPECT_DOUBLE_EQ (limited.a1, atLimit.a1);
    EXPECT_DOUBLE_EQ (limited.a2, atLimit.a2);
    EXPECT_DOUBLE_EQ (limited.b0, atLimit.b0);
    EXPECT_DOUBLE_EQ (limited.b1, atLimit.b1);

    // A ratio that is not a number is designed at the limit too.
    auto broken = makeSection (Vicanek::lowPass, std::nanf (""));
    EXPECT_DOUBLE_EQ (broken.a1, atLimit.a1);
}

TEST (VicanekFilter, OutputGainScalesOnlyTheNumerator)
{
    const auto unity = makeSection (Vicanek::peaking, 3000.0f, 1.5f);

    Vicanek halved = unity;
    halved.outputGain = 0.5f;
    EXPECT_EQ (Vicanek::design (halved), 0.5);

    EXPECT_DOUBLE_EQ (halved.b0, 0.5 * unity.b0);
    EXPECT_DOUBLE_EQ (halved.b1, 0.5 * unity.b1);
    EXPECT_DOUBLE_EQ (halved.b2, 0.5 * unity.b2);
    EXPECT_EQ (halved.a1, unity.a1);
    EXPECT_EQ (halved.a2, unity.a2);
}

TEST (VicanekFilter, UnknownTypeKeepsTheStoredNumerator)
{
    Vicanek f = makeSection (Vicanek::lowPass);
    f.type = 9;
    f.b0 = 1.0;
    f.b1 = 0.5;
    f.b2 = 0.25;
    f.outputGain = 2.0f;

    f.design();
    EXPECT_EQ (f.b0, 2.0);
    EXPECT_EQ (f.b1, 1.0);
    EXPECT_EQ (f.b2, 0.5);

    // The scaling is applied again at every call; the poles are still designed.
    f.design();
    EXPECT_EQ (f.b0, 4.0);
    const auto reference = makeSection (Vicanek::lowPass);
    EXPECT_EQ (f.a1, reference.a1);
    EXPECT_EQ (f.a2, reference.a2);
}

TEST (VicanekFilter, ProcessingRunsTheRecursionAndTheMix)
{
    auto f = makeSection (Vicanek::peaking, 1000.0f, 2.0f);

    // The section run on sines shows the designed gains.
    EXPECT_NEAR (sineGain (f, 1000.0), 2.0, 1e-3);
    EXPECT_NEAR (sineGain (f, 20.0), 1.0, 1e-2);
    EXPECT_NEAR (sineGain (makeSection (Vicanek::lowPass), 1000.0), 0.7071068, 1e-3);

    // Impulse response: b0, then b1 - a1 b0, then b2 - a1 y1 - a2 y0.
    f.reset();
    const double y0 = f.processSample (1.0);
    const double y1 = f.processSample (0.0);
    const double y2 = f.processSample (0.0);
    EXPECT_DOUBLE_EQ (y0, f.b0);
    EXPECT_DOUBLE_EQ (y1, f.b1 - f.a1 * y0);
    EXPECT_DOUBLE_EQ (y2, f.b2 - f.a1 * y1 - f.a2 * y0);

    // mix 0 passes the input while the state runs on; switching to 1 continues the filter.
    Vicanek dry = f, wet = f;
    dry.reset();
    wet.reset();
    dry.mix = 0.0f;
    const std::vector<float> x { 0.5f, -0.25f, 0.125f, 1.0f };
    for (const float v : x)
    {
        EXPECT_EQ (dry.processSample (v), v);
        wet.processSample (v);
    }
    dry.mix = 1.0f;
    EXPECT_EQ (dry.processSample (0.3f), wet.processSample (0.3f));

    // Blocks: n <= 0 touches nothing, in place allowed, float and double agree within float.
    std::vector<double> block { 1.0, 0.0, 0.0, 0.0 };
    std::vector<float> blockF { 1.0f, 0.0f, 0.0f, 0.0f };
    Vicanek a = f, b = f;
    a.reset();
    b.reset();
    a.processBlock (block.data(), block.data(), 0);
    EXPECT_EQ (block[0], 1.0);
    EXPECT_NO_ALLOCATION (a.processBlock (block.data(), block.data(), 4),
                          b.processBlock (blockF.data(), blockF.data(), 4));
    for (size_t i = 0; i < 4; ++i)
        EXPECT_NEAR (blockF[i], block[i], 1e-6);
}

TEST (VicanekFilter, UndesignableControlsKeepThePreviousCoefficients)
{
    // Each of these used to give NaN coefficients or poles outside the unit circle, and so a NaN
    // or an ever growing output from a finite input.
    struct Case
    {
        const char* name;
        Vantor::int32 type;
        float frequency, q, gain;
    };

    const float nan = std::nanf ("");
    const Case cases[] {
        { "low-pass at 0 Hz",          Vicanek::lowPass,          0.0f,   0.7071068f, 1.0f },
        { "low-pass at 1 mHz",         Vicanek::lowPass,          1e-3f,  0.7071068f, 1.0f },
        { "high-pass with Q 0",        Vicanek::highPass,         1000.0f, 0.0f,      1.0f },
        { "high-pass with NaN Q",      Vicanek::highPass,         1000.0f, nan,       1.0f },
        { "low-pass with negative Q",  Vicanek::lowPass,          1000.0f, -0.5f,     1.0f },
        { "low-pass at -5 Hz",         Vicanek::lowPass,          -5.0f,  0.7071068f, 1.0f },
        { "peaking with gain 0",       Vicanek::peaking,          1000.0f, 0.7071068f, 0.0f },
        { "constant-Q with NaN gain",  Vicanek::peakingConstantQ, 1000.0f, 0.7071068f, nan },
        { "high shelf at 0 Hz",        Vicanek::highShelf,        0.0f,   0.7071068f, 2.0f },
        { "low shelf with gain 0",     Vicanek::lowShelf,         1000.0f, 0.7071068f, 0.0f },
    };

    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.name);
        Vicanek f = makeSection (c.type, 2000.0f, 2.0f);
        const Vicanek before = f;

        f.frequency = c.frequency;
        f.q = c.q;
        f.gain = c.gain;
        f.design();

        EXPECT_EQ (f.a1, before.a1);
        EXPECT_EQ (f.a2, before.a2);
        EXPECT_EQ (f.b0, before.b0);
        EXPECT_EQ (f.b1, before.b1);
        EXPECT_EQ (f.b2, before.b2);

        double peak = 0.0;
        for (int i = 0; i < 44100; ++i)
            peak = std::max (peak, std::fabs (f.processSample (std::sin (0.3 * i))));

        EXPECT_TRUE (std::isfinite (peak));
        EXPECT_LT (peak, 10.0);
    }
}

TEST (VicanekFilter, SilentTailEndsAtZeroNotSubnormal)
{
    // Without flush-to-zero the decaying recursion used to cycle among subnormal values for
    // good, every sample on the slow path.
    for (const auto type : { Vicanek::lowPass, Vicanek::highPass, Vicanek::peaking, Vicanek::lowShelf })
    {
        SCOPED_TRACE (type);
        Vicanek wide = makeSection (type, 1000.0f, 2.0f);
        Vicanek narrow = wide;

        EXPECT_NO_ALLOCATION (
            wide.processSample (1.0);
            narrow.processSample (1.0f);

            for (int i = 0; i < 400000; ++i)
            {
                wide.processSample (0.0);
                narrow.processSample (0.0f);
            });

        for (const Vicanek* f : { &wide, &narrow })
        {
            EXPECT_EQ (f->y1, 0.0);
            EXPECT_EQ (f->y2, 0.0);
        }
    }
}
