#include "dsp/amps/EVH5150III/EVH5150IIICircuitFilters.h"

#include "tests/dsp/amps/CircuitFilterTesting.h"

#include <gtest/gtest.h>

using namespace Vantor;
using namespace Vantor::CircuitFilterTesting;

namespace
{
    TEST (EVH5150IIICircuitFilters, PotEnds)
    {
        // Gain through audioTaper and the clamp in single precision; the tolerances are those of
        // the stated digits.
        struct GainCase { float control; double position, Ru, Rl; };
        const GainCase gains[]
        {
            { 1.0f, double (0.995f), 4999.995, 498746.87 },
            { 0.5f, double (0.1f), 899999.9985, 90909.092 },
            { 0.0f, double (0.005f), 995000.0, 4975.12 },
        };

        for (const auto& c : gains)
        {
            const auto pot = EVH5150IIIInterstage12Lead::potFor (c.control);
            EXPECT_EQ (pot.position, c.position) << c.control;
            EXPECT_NEAR (pot.Ru, c.Ru, 0.001) << c.control;
            EXPECT_NEAR (pot.Rl, c.Rl, 0.01) << c.control;
        }

        const float middle[] = { 0.5f, 0.5f, 0.5f, 0.5f };
        const auto tone = EVH5150IIITonestackLead::potsFor (middle);
        EXPECT_NEAR (tone.Rb, 153846.16, 0.01);
        EXPECT_NEAR (tone.Rv, 153846.16, 0.01);
        EXPECT_NEAR (tone.Rm, 12500.0, 1e-6);
        EXPECT_NEAR (tone.Rw, 153846.16 + 12500.0, 0.01);
        EXPECT_NEAR (tone.Rt, 125000.0, 1e-6);

        const float quiet[] = { 0.5f, 0.5f, 0.5f, 0.0f };
        EXPECT_NEAR (EVH5150IIITonestackLead::potsFor (quiet).Rv, 5000.0, 1e-3);

        EXPECT_NEAR (EVH5150IIILinearizedPowerAmp::potsFor (0.0f, 0.5f).Rp, 9950.0, 1e-3);
        EXPECT_NEAR (EVH5150IIILinearizedPowerAmp::potsFor (1.0f, 0.5f).Rp, 50.0, 1e-3);
        EXPECT_NEAR (EVH5150IIILinearizedPowerAmp::potsFor (0.5f, 0.5f).Rr, 100000.0, 0.01);
    }

    TEST (EVH5150IIICircuitFilters, GainEndsKeepTheOrderAndTheSignal)
    {
        EVH5150IIIInterstage12Lead filter (48672.566, 44100.0f);
        EXPECT_EQ (filter.getParameter (EVH5150IIIInterstage12Lead::gain), 0.5f);

        filter.setParameter (EVH5150IIIInterstage12Lead::gain, 1.0f, true);
        EXPECT_GT (filter.analogDenominator[5], 0.0);

        filter.setParameter (EVH5150IIIInterstage12Lead::gain, 0.0f, true);
        EXPECT_GT (filter.analogNumerator[1], 0.0);
        EXPECT_GT (filter.analogDenominator[5], 0.0);

        // The numerator factors as Rl s (1 + 1e-9 Ru s) (...): its s^5 term is the product of the
        // two leading factors.
        const auto pot = EVH5150IIIInterstage12Lead::potFor (0.0f);
        EXPECT_NEAR (filter.analogNumerator[5], pot.Rl * 1e-9 * pot.Ru * 6.64696722302e-13, 1e-9 * filter.analogNumerator[5]);

        // Without recompute nothing follows until the next recompute.
        const double d1 = filter.analogDenominator[1], b1 = filter.digitalNumerator[1];
        filter.setParameter (EVH5150IIIInterstage12Lead::gain, 0.7f, false);
        EXPECT_EQ (filter.analogDenominator[1], d1);
        EXPECT_EQ (filter.digitalNumerator[1], b1);
        filter.recomputeCoefficients();
        EXPECT_NE (filter.analogDenominator[1], d1);
    }

    TEST (EVH5150IIICircuitFilters, DCGains)
    {
        // The input divider: 1 Mohm against 47 kohm plus the source; the tables carry 12 digits.
        for (const double rs : { 5000.0, 0.0 })
        {
            EVH5150IIIInputFilterLead input (rs, 44100.0f);
            EXPECT_NEAR (input.analogNumerator[0] / input.analogDenominator[0], 1e6 / (1e6 + 47000.0 + rs), 1e-9) << rs;
            EXPECT_EQ (input.sourceResistance, rs);
        }

        // The coupling networks and the tone stack pass no DC.
        EXPECT_EQ (EVH5150IIIInterstage23Lead (38461.538, 44100.0f).analogNumerator[0], 0.0);
        EXPECT_EQ (EVH5150IIIInterstage34Lead (38461.538, 44100.0f).analogNumerator[0], 0.0);
        EXPECT_EQ (EVH5150IIIInterstage45Lead (38461.538, 44100.0f).analogNumerator[0], 0.0);
        EXPECT_EQ (EVH5150IIIInterstage12Lead (38461.538, 44100.0f).analogNumerator[0], 0.0);
        EXPECT_EQ (EVH5150IIITonestackLead (100.0, 44100.0f).analogNumerator[0], 0.0);

        // The power amplifier: negative coefficients, positive DC gain.
        EVH5150IIILinearizedPowerAmp power (38461.538, 44100.0f);
        EXPECT_LT (power.analogNumerator[0], 0.0);
        EXPECT_LT (power.analogDenominator[0], 0.0);
        EXPECT_GT (power.analogNumerator[0] / power.analogDenominator[0], 0.0);

        // Rs = 0 leaves the constant rows: the s^4 term of the third coupling network vanishes.
        EXPECT_EQ (EVH5150IIIInterstage34Lead (0.0, 44100.0f).analogDenominator[4], 0.0);
    }
}
