/*
 * Compares the four-lane float current laws with their scalar double counterparts, and the native
 * lane type with the scalar fallback. The exponential is tested first because the tolerances of
 * the exponential-based laws rest on it. Several law tests then evaluate the same voltages through
 * both four-lane entry points, require identical bits, and hold the result against the double law
 * within a relative tolerance. The last test reads back the constants stored in each lane of the
 * shared model sets. The tests keep no state of their own between them, so they can run in any
 * order.
 */
#include "dsp/circuits/CircuitModelSets.h"
#include "dsp/circuits/VectorizedCircuitModelSets.h"
#include "dsp/circuits/VectorizedCurrentModels.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>

using namespace Vantor;

namespace
{
    // Comparing bytes is stricter than ==: it tells +0 from -0, and it accepts two NaNs when their
    // bit patterns match, which == would reject.
    bool sameBits (const FourLaneFloats& a, const FourLaneFloats& b)
    {
        return std::memcmp (a.lane, b.lane, sizeof (a.lane)) == 0;
    }

    FourLaneFloats lanes (float a, float b, float c, float d)     { return { { a, b, c, d } }; }

    // The lane type is the only template parameter, and the arguments and result are plain
    // FourLaneFloats. Both instantiations therefore have the same function pointer type and can
    // sit in one initializer list.
    template <typename Lanes>
    FourLaneFloats exp4 (const FourLaneFloats& a)
    {
        FourLaneFloats r;
        fourLaneExp (Lanes::load (a)).store (r);
        return r;
    }

    /** Scalar double value and the float lane agree to a relative tolerance, with an absolute
        floor for values that cancel to near zero. */
    void expectClose (double expected, float actual, double relative, double absolute, const char* what, int lane)
    {
        // The larger tolerance wins. With relative 2e-5 and absolute 1e-12, an expected 1e-3
        // allows an error of 2e-8, while an expected 0 still allows 1e-12 instead of demanding
        // equality.
        EXPECT_NEAR (actual, expected, std::max (absolute, relative * std::abs (expected))) << what << " lane " << lane;
    }
}

//==============================================================================
TEST (VectorizedExponential, MatchesTheLibraryExponentialAcrossTheNormalRange)
{
    double worst = 0.0;

    // The range stays inside what a normal float can hold: e^-87 is about 1.6e-38, just above the
    // smallest normal value, and e^88 is about 1.7e38, below the largest. The step gives roughly
    // 127,700 arguments.
    for (double a = -87.0; a <= 88.0; a += 0.00137)
    {
        const float x = float (a);
        const auto simd = exp4<NativeFourLanes> (FourLaneFloats::broadcast (x));
        const auto fallback = exp4<ScalarFourLanes> (FourLaneFloats::broadcast (x));
        // ASSERT ends the sweep at the first mismatch instead of reporting thousands. Because the
        // two forms agree here, measuring the error of one of them below is enough.
        ASSERT_TRUE (sameBits (simd, fallback)) << x;

        // The reference takes the argument after rounding to float. Near 88 that rounding can move
        // the argument by about 4e-6, which would change the exponential by the same relative
        // amount and swamp the 2e-7 limit.
        const double exact = std::exp (double (x));
        worst = std::max (worst, std::abs (double (simd[0]) - exact) / exact);
    }

    EXPECT_LT (worst, 2e-7);
}

TEST (VectorizedExponential, ClampsLargeArgumentsAndPassesNaN)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();

    for (auto* form : { &exp4<NativeFourLanes>, &exp4<ScalarFourLanes> })
    {
        const auto r = (*form) (lanes (200.0f, -200.0f, nan, inf));
        // These are the clamp limits themselves, so 200 and infinity must give exactly the result
        // of the upper one, and -200 that of the lower one.
        const auto bounds = (*form) (lanes (88.376259f, -88.376259f, 0.0f, 1.0f));

        EXPECT_TRUE (std::isfinite (r[0]));
        EXPECT_EQ (r[0], bounds[0]);        // clamped, not overflowed
        EXPECT_EQ (r[1], bounds[1]);
        // Zero is accepted because e^-88.376 is about 4e-39, below the normal float range, where a
        // result may be flushed to zero.
        EXPECT_GE (r[1], 0.0f);
        EXPECT_TRUE (std::isnan (r[2]));
        EXPECT_EQ (r[3], bounds[0]);
        EXPECT_EQ (bounds[2], 1.0f);
        EXPECT_NEAR (bounds[3], std::exp (1.0), 3e-7);
    }
}

//==============================================================================
// The four-lane laws against their scalar double twins, each lane at a different point and, for
// the drain law, with different constants. Where the scalar one-pass form clips to zero (plate
// below cathode, reverse-biased gate) the four-lane law follows the scalar single operations.

TEST (VectorizedLaws, TriodeLawsFollowTheScalarLawsLaneByLane)
{
    const auto& set = CircuitModels::vectorizedVantorTriodeSet();
    const auto& plate = CircuitModels::vantorPlateLaw();
    const auto& grid = CircuitModels::quadraticToLinearGridLaw();

    // Points (grid, cathode, plate): cut off, class A, grid conduction, linear grid branch, plate
    // below cathode with D > 0, deep cut-off (D < 0).
    const std::array<std::array<float, 3>, 8> points { {
        { -1.5f, 1.9f, 230.0f }, { 0.0f, 1.2f, 180.0f }, { 2.5f, 1.0f, 120.0f }, { 8.0f, 1.0f, 60.0f },
        { 0.0f, 0.0f, -2.0f }, { -40.0f, 0.0f, 10.0f }, { 1.0f, 1.0f, 300.0f }, { 6.0f, 0.0f, 3.0f } } };

    // Eight points make two batches of four. The array length must stay a multiple of four, or the
    // last batch would read past its end.
    for (std::size_t first = 0; first < points.size(); first += 4)
    {
        FourLaneFloats g, k, p;
        for (int lane = 0; lane < 4; ++lane)
        {
            const auto& v = points[first + std::size_t (lane)];
            g[lane] = v[0]; k[lane] = v[1]; p[lane] = v[2];
        }

        // The first index is the entry point: 0 for the regular call, 1 for the scalar one. The
        // second holds the plate current and its grid, cathode and plate derivatives in 0 to 3,
        // and the same four for the grid current in 4 to 7.
        FourLaneFloats out[2][8];
        set.plateModel->getCurrentAndDerivatives (g, k, p, out[0][0], out[0][1], out[0][2], out[0][3]);
        set.gridModel->getCurrentAndDerivatives (g, k, p, out[0][4], out[0][5], out[0][6], out[0][7]);
        set.plateModel->getCurrentAndDerivativesScalar (g, k, p, out[1][0], out[1][1], out[1][2], out[1][3]);
        set.gridModel->getCurrentAndDerivativesScalar (g, k, p, out[1][4], out[1][5], out[1][6], out[1][7]);

        for (int i = 0; i < 8; ++i)
            EXPECT_TRUE (sameBits (out[0][i], out[1][i])) << "output " << i;

        for (int lane = 0; lane < 4; ++lane)
        {
            // The doubles are widened from the stored floats, so both laws see the same voltage.
            // Starting from the literal 1.9 would add the rounding of 1.9f to the measured error.
            const double vg = g[lane], vk = k[lane], vp = p[lane];
            const double ip = plate.getCurrent (vg, vk, vp);
            expectClose (ip, out[0][0][lane], 2e-5, 1e-12, "plate current", lane);
            expectClose (plate.getGridDerivative (vg, vk, vp), out[0][1][lane], 2e-5, 1e-12, "plate dVg", lane);
            expectClose (plate.getCathodeDerivative (vg, vk, vp), out[0][2][lane], 2e-5, 1e-12, "plate dVk", lane);
            expectClose (plate.getPlateDerivative (vg, vk, vp), out[0][3][lane], 2e-5, 1e-12, "plate dVp", lane);

            expectClose (grid.getCurrent (vg, vk, vp), out[0][4][lane], 2e-6, 1e-12, "grid current", lane);
            expectClose (grid.getGridDerivative (vg, vk, vp), out[0][5][lane], 2e-6, 1e-12, "grid dVg", lane);
            expectClose (grid.getCathodeDerivative (vg, vk, vp), out[0][6][lane], 2e-6, 1e-12, "grid dVk", lane);
            // Grid current does not depend on the plate voltage in this law, so its plate
            // derivative must be exactly zero and needs no tolerance.
            EXPECT_EQ (out[0][7][lane], 0.0f);
        }
    }
}

TEST (VectorizedLaws, PlateBelowCathodeCarriesANegativeCurrent)
{
    const auto& set = CircuitModels::vectorizedVantorTriodeSet();
    FourLaneFloats i, dg, dk, dp;
    // Grid and cathode sit at 0 V, so only the plate voltage differs between lanes: two slightly
    // negative values, the zero crossing, and one negative enough to reach the cut-off branch.
    set.plateModel->getCurrentAndDerivatives (FourLaneFloats::broadcast (0.0f), FourLaneFloats::broadcast (0.0f),
                                              lanes (-2.0f, -0.5f, 0.0f, -60.0f), i, dg, dk, dp);

    EXPECT_LT (i[0], 0.0f);
    EXPECT_LT (i[1], 0.0f);
    EXPECT_GT (dp[0], 0.0f);                // the Newton slope stays, where the scalar one-pass form writes 0
    EXPECT_EQ (i[2], 0.0f);                 // y = 0
    EXPECT_EQ (i[3], 0.0f);                 // D < 0: every output 0
    EXPECT_EQ (dg[3], 0.0f);
    EXPECT_EQ (dp[3], 0.0f);

    double scalarCurrent, a, b, c;
    // Same voltages as lane 0 above. This pins the difference between the two forms: the scalar
    // one-pass call returns exactly 0 where the four-lane law returns a negative current.
    CircuitModels::vantorPlateLaw().getCurrentAndDerivatives (0.0, 0.0, -2.0, scalarCurrent, a, b, c);
    EXPECT_EQ (scalarCurrent, 0.0);
}

TEST (VectorizedLaws, GridLawBelowZeroBiasAndForNaNGivesTheConstantBranch)
{
    const auto& set = CircuitModels::vectorizedVantorTriodeSet();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    FourLaneFloats i, dg, dk, dp;
    // With the cathode at 0 V the lanes are the grid-cathode voltages: below zero bias, NaN,
    // exactly on the 5 V knee, and 1 mV under it.
    set.gridModel->getCurrentAndDerivatives (lanes (-3.0f, nan, 5.0f, 4.999f), FourLaneFloats::broadcast (0.0f),
                                             FourLaneFloats::broadcast (100.0f), i, dg, dk, dp);

    const auto& p = CircuitModelConstants::quadraticToLinearGrid;
    // The constants are cast because the lanes hold floats. Comparing a float with the unrounded
    // double would fail for a constant that a float cannot represent exactly.
    EXPECT_EQ (i[0], float (p.a0));
    EXPECT_EQ (dg[0], float (p.a1));
    // A NaN input comes out as the finite constant a0, so it does not spread through the grid
    // current.
    EXPECT_EQ (i[1], float (p.a0));
    EXPECT_EQ (dg[2], float (CircuitModels::quadraticToLinearGridLaw().getKneeSlope()));      // the knee takes the line
    EXPECT_NEAR (i[2], CircuitModels::quadraticToLinearGridLaw().getKneeCurrent(), 1e-9);
    EXPECT_NEAR (i[3], i[2], 2.2e-6);                                                            // continuous at the knee: slope x 1 mV
}

TEST (VectorizedLaws, DrainLawLanesCarryTheirOwnConstants)
{
    const auto& setA = CircuitModels::vectorizedJFETSetA();
    const auto& setB = CircuitModels::vectorizedJFETSetB();
    // Lane n of each set uses the law number at index n. Lane 0 is law 1 in set A but law 2 in set
    // B, while lane 3 is law 4 in both.
    const std::array<int, 4> lawsA { 1, 2, 3, 4 }, lawsB { 2, 3, 4, 4 };

    // Triode region, saturation, the region boundary's neighbourhood, cut-off by vds and by vgs.
    const std::array<std::array<float, 3>, 6> points { {
        { 0.0f, 0.3f, 1.0f }, { 0.0f, 0.3f, 6.0f }, { -0.2f, 0.2f, 0.7f },
        { 0.0f, 0.5f, 0.4f }, { -1.5f, 0.0f, 5.0f }, { 0.0f, 0.1f, 0.1f } } };

    // Taken relative to the source, the points are (vgs, vds) = (-0.3, 0.7), (-0.3, 5.7), (-0.4,
    // 0.5), (-0.5, -0.1), (-1.5, 5) and (-0.1, 0).
    for (const auto& pt : points)
    {
        // All lanes receive the same voltages, so differences between them come only from their
        // constants, and a swapped lane shows up as a mismatch with its own law.
        const auto g = FourLaneFloats::broadcast (pt[0]), s = FourLaneFloats::broadcast (pt[1]), d = FourLaneFloats::broadcast (pt[2]);

        for (int which = 0; which < 2; ++which)
        {
            const auto& set = which == 0 ? setA : setB;
            const auto& laws = which == 0 ? lawsA : lawsB;
            FourLaneFloats o[2][4];
            set.drainModel->getCurrentAndDerivatives (g, s, d, o[0][0], o[0][1], o[0][2], o[0][3]);
            set.drainModel->getCurrentAndDerivativesScalar (g, s, d, o[1][0], o[1][1], o[1][2], o[1][3]);

            for (int lane = 0; lane < 4; ++lane)
            {
                const auto& law = CircuitModels::jfetDrainLaw (laws[std::size_t (lane)]);
                double i, dg, ds, dd;
                // The reference here is the scalar one-pass call, not the single operations used
                // for the triode.
                law.getCurrentAndDerivatives (pt[0], pt[1], pt[2], i, dg, ds, dd);
                expectClose (i, o[0][0][lane], 2e-5, 1e-11, "drain current", lane);
                expectClose (dg, o[0][1][lane], 2e-5, 1e-10, "drain dVg", lane);
                expectClose (ds, o[0][2][lane], 2e-5, 1e-10, "drain dVs", lane);
                expectClose (dd, o[0][3][lane], 2e-5, 1e-10, "drain dVd", lane);
            }

            for (int i = 0; i < 4; ++i)
                EXPECT_TRUE (sameBits (o[0][i], o[1][i]));
        }
    }
}

TEST (VectorizedLaws, ReverseBiasedGateCarriesItsLeakage)
{
    const auto& gate = *CircuitModels::vectorizedJFETSetA().gateModel;
    const auto& scalar = CircuitModels::diodeBasedGateLaw();
    const auto vgs = lanes (-1.0f, -0.2f, 0.0f, 0.45f);

    FourLaneFloats i, dg, ds, fi, fdg, fds;
    gate.getCurrentAndDerivatives (vgs, FourLaneFloats::broadcast (0.0f), FourLaneFloats::broadcast (9.0f), i, dg, ds);
    gate.getCurrentAndDerivativesScalar (vgs, FourLaneFloats::broadcast (0.0f), FourLaneFloats::broadcast (9.0f), fi, fdg, fds);
    EXPECT_TRUE (sameBits (i, fi) && sameBits (dg, fdg) && sameBits (ds, fds));

    const auto& p = CircuitModelConstants::diodeBasedGate;
    for (int lane = 0; lane < 4; ++lane)
    {
        const double v = vgs[lane];
        expectClose (scalar.getCurrent (v, 0.0, 0.0), i[lane], 1e-5, 1e-16, "gate current", lane);
        // The expected slope is worked out by hand from I = Is (exp (k v) - 1) + G v, whose
        // derivative is Is k exp (k v) + G.
        expectClose (p.saturationCurrent * p.inverseEmissionVoltage * std::exp (p.inverseEmissionVoltage * v) + p.parallelConductance,
                     dg[lane], 1e-5, 1e-16, "gate dVg", lane);
        // The current depends only on the gate-source difference, so the two slopes are exact
        // negatives. Changing a sign loses no float precision, which allows EXPECT_EQ.
        EXPECT_EQ (ds[lane], -dg[lane]);
    }

    EXPECT_LT (i[0], 0.0f);                                                     // not the scalar one-pass zero
    // At -1 V the exponential has all but vanished, leaving -Is from the junction and -G times 1 V
    // from the parallel conductance.
    EXPECT_NEAR (i[0], -(p.saturationCurrent + p.parallelConductance), 1e-12);
    EXPECT_EQ (i[2], 0.0f);
}

TEST (VectorizedLaws, ShockleyJunctionAtZeroAndForward)
{
    const auto& p = CircuitModelConstants::diodeBasedGate;
    // The constructor takes one record per lane. Four equal records leave the voltage as the only
    // difference between lanes.
    const VectorizedShockleyDiodeCurrentModel<float, 1> diode ({ p, p, p, p });
    FourLaneFloats i, dk, da;
    // The cathode comes first and the anode second. With the cathode at 1 V the junction voltages
    // are 0, 0.3, 0.6 and -1 V, so the last lane covers reverse bias as well.
    diode.getCurrentAndDerivatives (FourLaneFloats::broadcast (1.0f), lanes (1.0f, 1.3f, 1.6f, 0.0f), i, dk, da);

    EXPECT_EQ (i[0], 0.0f);
    // At zero volts the exponential is 1, so the slope reduces to Is k + G.
    EXPECT_NEAR (da[0], p.saturationCurrent * p.inverseEmissionVoltage + p.parallelConductance, 1e-14);
    const ShockleyDiodeCurrentModel scalar (p);
    for (int lane = 1; lane < 4; ++lane)
        expectClose (scalar.getCurrent (1.0, double (lanes (1.0f, 1.3f, 1.6f, 0.0f)[lane])), i[lane], 1e-5, 1e-16, "diode current", lane);
    EXPECT_EQ (dk[2], -da[2]);
}

//==============================================================================
TEST (VectorizedModelSets, LanesHoldTheScalarRecords)
{
    const auto& triodes = CircuitModels::vectorizedVantorTriodeSet();
    // The static_cast reaches the per-lane getters but checks nothing at run time, so it has to
    // change together with the model type held by the set.
    const auto& plate = static_cast<const VectorizedVantorTriodePlateCurrentModel<float, 1>&> (*triodes.plateModel);
    const auto& grid = static_cast<const VectorizedQuadraticToLinearTriodeGridCurrentModel<float, 1>&> (*triodes.gridModel);

    for (int lane = 0; lane < 4; ++lane)
    {
        const auto& l = triodes.lanes[std::size_t (lane)];
        EXPECT_EQ (l.rp, 62500.0);
        EXPECT_EQ (l.cgk, 1e-15);
        EXPECT_EQ (l.cgp, 1e-15);
        EXPECT_EQ (l.cpk, 1e-15);
        EXPECT_EQ (plate.getLaneParameters (lane).mu, CircuitModelConstants::vantorPlate.mu);
        EXPECT_EQ (plate.getLaneAmplificationFactor (lane), 89.5544);
        EXPECT_EQ (grid.getLaneParameters (lane).knee, 5.0);

        for (const auto* set : { &CircuitModels::vectorizedJFETSetA(), &CircuitModels::vectorizedJFETSetB() })
        {
            const auto& j = set->lanes[std::size_t (lane)];
            EXPECT_EQ (j.resistance1, 1.0);
            EXPECT_EQ (j.resistance2, 1.0);
            EXPECT_EQ (j.capacitance1, 4e-12);
            EXPECT_EQ (j.capacitance2, 9.56e-12);
        }
    }

    const auto& drainA = static_cast<const VectorizedModifiedShichmanHodgesJFETDrainCurrentModel<float, 1>&> (*CircuitModels::vectorizedJFETSetA().drainModel);
    const auto& drainB = static_cast<const VectorizedModifiedShichmanHodgesJFETDrainCurrentModel<float, 1>&> (*CircuitModels::vectorizedJFETSetB().drainModel);
    const std::array<int, 4> lawsA { 1, 2, 3, 4 }, lawsB { 2, 3, 4, 4 };

    for (int lane = 0; lane < 4; ++lane)
    {
        // The constants table is indexed by the law number directly, without subtracting one.
        EXPECT_EQ (drainA.getLaneParameters (lane).beta, CircuitModelConstants::jfetDrain[lawsA[std::size_t (lane)]].beta);
        EXPECT_EQ (drainB.getLaneParameters (lane).alpha, CircuitModelConstants::jfetDrain[lawsB[std::size_t (lane)]].alpha);
        EXPECT_EQ (drainB.getLaneParameters (lane).pinchOffVoltage, CircuitModelConstants::jfetDrain[lawsB[std::size_t (lane)]].pinchOffVoltage);
    }

    // Equality here compares the pointers, not the parameters: both sets must share one gate model
    // object.
    EXPECT_EQ (CircuitModels::vectorizedJFETSetA().gateModel, CircuitModels::vectorizedJFETSetB().gateModel);
}
