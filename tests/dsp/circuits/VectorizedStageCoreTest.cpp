#include "dsp/circuits/VectorizedCircuitModelSets.h"
#include "dsp/circuits/VectorizedStageCore.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <type_traits>

using namespace Vantor;

namespace
{
    /** The triode stage's laws: grid current, then plate current, from the model set. */
    struct TriodeLaws
    {
        const VectorizedTriodeModelSet& set;

        template <typename L>
        void evaluate (const std::array<FourLaneFloats, 4>& n, VectorizedFourNodeStageCore::LawOutputs& o) const noexcept
        {
            static_assert (std::is_same_v<L, NativeFourLanes>);
            set.gridModel->getCurrentAndDerivatives (n[0], n[1], n[2], o.controlCurrent, o.controlByNode0, o.controlByNode1, o.unused);
            set.plateModel->getCurrentAndDerivatives (n[0], n[1], n[2], o.mainCurrent, o.mainByNode0, o.mainByNode1, o.mainByNode2);
        }
    };

    /** A high-gain preamplifier's four stages at 192 kHz, as a long automation run left them one
        sample before lane 2 (unbypassed cathode, its grid driven some 50 V positive and rising
        fast) lost its undamped Newton iteration. */
    VectorizedFourNodeStageCore overdrivenPreamplifier()
    {
        VectorizedFourNodeStageCore core;
        core.sampleRate = 192000.0f;
        core.supply = { { 297, 297, 297, 341 } };
        core.g1 = { { 1.20481927e-05f, 2.08333336e-06f, 2.59999997e-05f, 4.54545443e-06f } };
        core.g2 = { { 4.54545443e-06f, 9.99999975e-06f, 9.99999975e-06f, 4.54545443e-06f } };
        core.g3 = { { 0.000555555569f, 0.000555555569f, 5.55555562e-05f, 0.000555555569f } };
        core.g4 = { { 1.99999999e-06f, 7.75193826e-07f, 3.03030311e-06f, 9.09090886e-07f } };
        core.capacitanceA = FourLaneFloats::broadcast (1e-15f);
        core.capacitanceB = { { 9.99999997e-07f, 9.99999997e-07f, 9.99999996e-13f, 9.99999997e-07f } };
        core.capacitanceC = { { 3.18309894e-08f, 1.23375923e-08f, 4.82287703e-08f, 1.44686316e-08f } };
        core.memoryA = { { -4.37210906e-10f, -2.24584529e-09f, -1.44186046e-07f, -3.54746845e-08f } };
        core.memoryB = { { 0.000158357871f, -0.000975515577f, 3.06536322e-06f, 0.00088128983f } };
        core.memoryC = { { -4.73605978e-05f, 6.90274319e-05f, -0.000231831757f, -0.000124155325f } };
        core.inputs = { { 0.327341527f, -2.59074998f, 52.7328186f, 38.3596764f } };
        core.operatingPoint = { { { { 0, 0, 0, 0 } },
                                  { { 1.26556778f, 1.71864343f, 3.28537178f, 1.43901658f } },
                                  { { 142.319672f, 201.519821f, 278.740906f, 165.135666f } },
                                  { { 0, 0, 0, 0 } } } };
        core.previous = { { { { 0.383718163f, -1.8793602f, 34.568531f, 2.42080927f } },
                            { { -0.00398709904f, 0.0818767026f, 31.2237873f, 0.120880097f } },
                            { { -23.9333534f, 86.1011505f, -150.519073f, -146.270721f } },
                            { { -23.6780949f, 89.0275116f, -76.5087662f, -136.589569f } } } };
        core.beforePrevious = { { { { 0.394349635f, -1.09860706f, 13.2416039f, 2.39768362f } },
                                  { { -0.00482531823f, 0.0861665756f, 11.7235308f, 0.116311193f } },
                                  { { -24.6481094f, 57.6908226f, -67.51297f, -145.543365f } },
                                  { { -24.4007187f, 60.641674f, 6.48587656f, -135.906799f } } } };
        return core;
    }
}

TEST (VectorizedFourNodeStageCore, AnOverdrivenLaneThatLosesTheUndampedIterationStaysFinite)
{
    const TriodeLaws laws { CircuitModels::vectorizedVantorTriodeSet() };
    auto core = overdrivenPreamplifier(), reference = overdrivenPreamplifier();
    core.solve<NativeFourLanes, false> (laws);
    reference.solve<NativeFourLanes, true> (laws);

    // The sample is solved again on the damped schedule: every lane ends on its solution.
    for (int node = 0; node < 4; ++node)
        for (int lane = 0; lane < 4; ++lane)
        {
            const auto n = std::size_t (node);
            ASSERT_TRUE (std::isfinite (core.iterate[n][lane])) << "node " << node << " lane " << lane;
            EXPECT_NEAR (core.iterate[n][lane], reference.iterate[n][lane], 1e-3f) << "node " << node << " lane " << lane;
        }

    for (const auto* memory : { &core.memoryA, &core.memoryB, &core.memoryC })
        EXPECT_TRUE (std::isfinite ((*memory)[2]));
}

TEST (VectorizedFourNodeStageCore, AfterARescueEveryLaneKeepsTheMemoriesOfItsOwnSolution)
{
    // Lane 2 is solved again on the damped schedule; the others keep their undamped solutions.
    // Each lane's capacitor memories must be the companion currents of the node voltages that
    // lane keeps, i = 2 C fs (change of the capacitor's voltage) - i', from the sample's start.
    const TriodeLaws laws { CircuitModels::vectorizedVantorTriodeSet() };
    const auto before = overdrivenPreamplifier();
    auto core = before;
    core.solve<NativeFourLanes, false> (laws);

    struct Capacitor { const char* name; const FourLaneFloats& capacitance; const FourLaneFloats& memoryBefore; const FourLaneFloats& memory; int from, to; };
    const Capacitor capacitors[] { { "A", before.capacitanceA, before.memoryA, core.memoryA, 0, 2 },
                                   { "B", before.capacitanceB, before.memoryB, core.memoryB, 1, -1 },
                                   { "C", before.capacitanceC, before.memoryC, core.memoryC, 2, 3 } };

    for (int lane = 0; lane < 4; ++lane)
    {
        const auto change = [&] (int node)
        {
            return node < 0 ? 0.0 : double (core.iterate[std::size_t (node)][lane]) - double (before.previous[std::size_t (node)][lane]);
        };

        for (const auto& c : capacitors)
        {
            const double charging = 2.0 * double (c.capacitance[lane]) * double (core.sampleRate) * (change (c.from) - change (c.to));
            const double expected = charging - double (c.memoryBefore[lane]);

            // Tolerance: single-precision rounding, a few parts in 1e6 of the terms.
            EXPECT_NEAR (c.memory[lane], expected, 4e-6 * (std::abs (charging) + std::abs (double (c.memoryBefore[lane]))) + 1e-12)
                << "lane " << lane << ", capacitor " << c.name;
        }

        for (int node = 0; node < 4; ++node)
            EXPECT_EQ (core.previous[std::size_t (node)][lane], core.iterate[std::size_t (node)][lane]) << "lane " << lane << ", node " << node;
    }
}
