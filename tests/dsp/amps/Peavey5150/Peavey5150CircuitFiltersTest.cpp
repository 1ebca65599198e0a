/*
 * Checks the component values and analogue polynomials of the amplifier's filter networks
 * directly, without processing any audio. Each network is built from a source resistance and a
 * sample rate, and the tests read its numerator and denominator, where index k belongs to the k-th
 * power of s. Pot positions are checked first as resistances, then through their effect on the
 * coefficients.
 */
#include "dsp/amps/Peavey5150/Peavey5150CircuitFilters.h"

#include "tests/dsp/amps/CircuitFilterTesting.h"

#include <gtest/gtest.h>

using namespace Vantor;
using namespace Vantor::CircuitFilterTesting;

namespace
{
    TEST (Peavey5150CircuitFilters, InputNetworkAtItsSourceResistance)
    {
        Peavey5150InputFilter input (5000.0, 44100.0f);
        // The tolerance is half a unit in the fourth decimal, the last one given for the expected
        // figure.
        EXPECT_NEAR (input.analogDenominator[1], 345871.2299, 5e-5);
        EXPECT_EQ (input.analogNumerator[0], 0.0);
        EXPECT_EQ (input.sourceResistance, 5000.0);

        // Rs enters the denominator only.
        Peavey5150InputFilter unloaded (0.0, 44100.0f);

        for (int k = 0; k <= 4; ++k)
            EXPECT_EQ (unloaded.analogNumerator[k], input.analogNumerator[k]) << k;

        EXPECT_EQ (unloaded.analogDenominator[1], 344188.7446);
    }

    TEST (Peavey5150CircuitFilters, PotEnds)
    {
        // Positions through rationalTaper and the clamp; the limits are single-precision values.
        const auto low = Peavey5150Interstage12Lead::potFor (0.0f);
        const auto high = Peavey5150Interstage12Lead::potFor (1.0f);
        const auto middle = Peavey5150Interstage12Lead::potFor (0.5f);
        EXPECT_NEAR (low.Rg, 5000.0, 0.01);
        // The expected Rh is the rest of the 1 Mohm track in parallel with another 1 Mohm: 995000
        // * 1e6 / 1995000 = 498746.9.
        EXPECT_NEAR (low.Rh, 498746.9, 0.1);
        EXPECT_NEAR (high.Rg, 995000.0, 0.01);
        EXPECT_NEAR (high.Rh, 4975.1, 0.1);
        EXPECT_NEAR (middle.Rg, 1e6 / 6.5, 0.01);

        struct PowerCase { float presence, resonance; double Rp, Rr; };
        // Presence runs against its resistance: position 0 gives the large Rp and position 1 the
        // small one, while Rr rises with resonance.
        const PowerCase cases[] { { 0.0f, 0.0f, 9950.0, 5000.0 }, { 1.0f, 1.0f, 50.0, 995000.0 } };

        for (const auto& c : cases)
        {
            const auto pots = Peavey5150LinearizedPowerAmpLead::potsFor (c.presence, c.resonance);
            EXPECT_NEAR (pots.Rp, c.Rp, 1e-3);
            EXPECT_NEAR (pots.Rr, c.Rr, 0.1);
        }

        // Neither gain end silences the network.
        Peavey5150Interstage12Lead gain (38461.538, 44100.0f);

        for (const float g : { 0.0f, 1.0f })
        {
            gain.setParameter (Peavey5150Interstage12Lead::gain, g, true);
            EXPECT_EQ (gain.analogNumerator[0], 0.0);
            EXPECT_GT (gain.analogNumerator[1], 0.0);
            EXPECT_GT (gain.analogDenominator[5], 0.0);
        }
    }

    TEST (Peavey5150CircuitFilters, SignsOfTheNetworks)
    {
        Peavey5150FXLoop loop (1000.0, 44100.0f);
        EXPECT_LT (loop.analogNumerator[3], 0.0);
        EXPECT_LT (loop.analogNumerator[4], 0.0);
        EXPECT_EQ (loop.analogNumerator[5], 5.212417054e-12);
        EXPECT_EQ (loop.analogNumerator[0], 0.0);

        // The power amplifier passes DC with a positive gain; Rs enters only the denominator.
        Peavey5150LinearizedPowerAmpLead power (38461.538, 44100.0f);
        Peavey5150LinearizedPowerAmpLead unloaded (0.0, 44100.0f);
        EXPECT_GT (power.analogNumerator[0] / power.analogDenominator[0], 0.0);

        for (int k = 0; k <= 5; ++k)
        {
            // Both polynomials carry the same negative sign, which cancels in their ratio.
            EXPECT_LE (power.analogDenominator[k], 0.0) << k;
            EXPECT_LE (power.analogNumerator[k], 0.0) << k;
            EXPECT_EQ (power.analogNumerator[k], unloaded.analogNumerator[k]) << k;
        }
    }
}
