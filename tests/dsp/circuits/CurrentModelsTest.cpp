/*
 * Checks the current laws of tubes, JFETs and diodes for consistency, for their edge cases and for
 * their constants. Adapter templates wrap a model in a Law, which gives it one face of four
 * voltages, a current, partials and a combined call. allLaws pairs these wrappers with test
 * points, and three table-driven tests compare the partials with central differences, check that
 * they cancel, and compare the combined call with the single ones. The remaining tests call the
 * models directly at kinks, poles, guards and grid-node solves, with expected values worked out by
 * hand or from the model constants. The models are constant and shared, so the tests do not depend
 * on their order.
 */
#include "dsp/circuits/CircuitModelSets.h"
#include "dsp/circuits/DiodeCurrentModels.h"
#include "dsp/circuits/JFETCurrentModels.h"
#include "dsp/circuits/PentodeCurrentModels.h"
#include "dsp/circuits/TriodeGridCurrentModels.h"
#include "dsp/circuits/TriodePlateCurrentModels.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

using namespace Vantor;

namespace
{
    using Voltages = std::array<double, 4>;

    /** Any current law seen through one face: up to four terminal voltages in, the current and
        its partial by each terminal out. Unused terminals have a zero partial. */
    struct Law
    {
        std::string name;
        std::function<double (const Voltages&)> current;
        // The index is the slot in Voltages, so what slot 2 means depends on the adapter: plate
        // for a triode, drain for a JFET, screen for a pentode.
        std::function<double (int, const Voltages&)> partial;
        std::function<void (const Voltages&, double&, Voltages&)> onePass;
        std::vector<Voltages> points;   // every branch of the law, away from its kinks
        // True at points where the combined call deliberately gives other values than the single
        // operations. The default compares everywhere; allLaws replaces it for the Koren plate,
        // the Vantor plate and the diode-based gate.
        std::function<bool (const Voltages&)> onePassDiffers = [] (const Voltages&) { return false; };
    };

    // Slots are grid, cathode, plate; the fourth is unused. The lambdas hold the model by
    // reference, so it must outlive the Law: pass a namespace-scope constant or one of the
    // CircuitModels instances, never a temporary.
    template <typename Model>
    Law triodeLaw (std::string name, const Model& m, std::vector<Voltages> points)
    {
        Law law;
        law.name = std::move (name);
        law.current = [&m] (const Voltages& v) { return m.getCurrent (v[0], v[1], v[2]); };
        law.partial = [&m] (int i, const Voltages& v)
        {
            switch (i)
            {
                case 0:  return m.getGridDerivative (v[0], v[1], v[2]);
                case 1:  return m.getCathodeDerivative (v[0], v[1], v[2]);
                case 2:  return m.getPlateDerivative (v[0], v[1], v[2]);
                // The current ignores slot 3, so its numeric difference is 0 as well and the tests
                // can loop over four terminals for any law.
                default: return 0.0;
            }
        };
        law.onePass = [&m] (const Voltages& v, double& i, Voltages& d)
        {
            // The model writes three partials only. Clearing first keeps the unused slot at 0,
            // which the sum over four partials relies on.
            d = {};
            m.getCurrentAndDerivatives (v[0], v[1], v[2], i, d[0], d[1], d[2]);
        };
        law.points = std::move (points);
        return law;
    }

    // Slots are gate, source, drain, with the fourth unused. As in triodeLaw, the model is
    // captured by reference and must outlive the Law.
    template <typename Model>
    Law jfetLaw (std::string name, const Model& m, std::vector<Voltages> points)
    {
        Law law;
        law.name = std::move (name);
        law.current = [&m] (const Voltages& v) { return m.getCurrent (v[0], v[1], v[2]); };
        law.partial = [&m] (int i, const Voltages& v)
        {
            switch (i)
            {
                case 0:  return m.getGateDerivative (v[0], v[1], v[2]);
                case 1:  return m.getSourceDerivative (v[0], v[1], v[2]);
                case 2:  return m.getDrainDerivative (v[0], v[1], v[2]);
                default: return 0.0;
            }
        };
        law.onePass = [&m] (const Voltages& v, double& i, Voltages& d)
        {
            d = {};
            m.getCurrentAndDerivatives (v[0], v[1], v[2], i, d[0], d[1], d[2]);
        };
        law.points = std::move (points);
        return law;
    }

    /** Terminals (cathode V1, anode V2). */
    template <typename Model>
    Law diodeLaw (std::string name, const Model& m, std::vector<Voltages> points)
    {
        Law law;
        law.name = std::move (name);
        law.current = [&m] (const Voltages& v) { return m.getCurrent (v[0], v[1]); };
        law.partial = [&m] (int i, const Voltages& v)
        {
            // Slot 0 is the cathode and slot 1 the anode, the same order as the arguments of
            // getCurrent; slots 2 and 3 have no effect on a diode.
            return i == 0 ? m.getCathodeDerivative (v[0], v[1]) : i == 1 ? m.getAnodeDerivative (v[0], v[1]) : 0.0;
        };
        law.onePass = [&m] (const Voltages& v, double& i, Voltages& d)
        {
            d = {};
            m.getCurrentAndDerivatives (v[0], v[1], i, d[0], d[1]);
        };
        law.points = std::move (points);
        return law;
    }

    /** Terminals (Vg1, Vk, Vg2, Vp). */
    template <typename Model>
    Law pentodeLaw (std::string name, const Model& m, std::vector<Voltages> points)
    {
        Law law;
        law.name = std::move (name);
        law.current = [&m] (const Voltages& v) { return m.getCurrent (v[0], v[1], v[2], v[3]); };
        law.partial = [&m] (int i, const Voltages& v)
        {
            switch (i)
            {
                case 0:  return m.getGridDerivative (v[0], v[1], v[2], v[3]);
                case 1:  return m.getCathodeDerivative (v[0], v[1], v[2], v[3]);
                case 2:  return m.getScreenDerivative (v[0], v[1], v[2], v[3]);
                default: return m.getPlateDerivative (v[0], v[1], v[2], v[3]);
            }
        };

        // The plate model's combined call takes the plate before the screen, while its single
        // operations take the screen first. Voltages and partials are both swapped here, so that
        // d[2] remains the screen and d[3] the plate. Swapping only one of the two would still
        // compile, as every argument is a double, but would mix up the terminals.
        if constexpr (std::is_base_of_v<PentodePlateCurrentModel, Model>)
            law.onePass = [&m] (const Voltages& v, double& i, Voltages& d)
            {
                m.getCurrentAndDerivatives (v[0], v[1], v[3], v[2], i, d[0], d[1], d[3], d[2]);
            };
        else
            law.onePass = [&m] (const Voltages& v, double& i, Voltages& d)
            {
                m.getCurrentAndDerivatives (v[0], v[1], v[2], v[3], i, d[0], d[1], d[2], d[3]);
            };

        law.points = std::move (points);
        return law;
    }

    // Constants of the laws that no model of the system instantiates.
    const CohenTriodePlateCurrentModel cohenPlate ({ 94.08, 1.4, 1770.0, 630.0, 49.92, 0.424, 18.8 });
    const CohenTriodeGridCurrentModel cohenGrid ({ 4.0, 0.02, 1000.0, 1.5, 0.3 });
    // The last constant is a negative offset. At a grid of -30 V the exponential part is
    // practically gone, which leaves about -1e-8 A and lets the grid test show that this law is
    // not clamped at 0.
    const ZoelzerTriodeGridCurrentModel zoelzerGrid ({ 1.5, 2e-4, 3.0, -1e-8 });
    const QuadraticTriodeGridCurrentModel quadraticGrid ({ 2e-4, 1e-4, 1e-9 });
    const HyperbolicJFETDrainCurrentModel hyperbolicDrain ({ 0.5, 1.5, 1.2, 0.01, 0.005, -1.2 });
    const DuncanJFETDrainCurrentModel duncanDrain ({ 2.0, 2.0, 300.0, 50.0, 0.5, 2.0 });
    const DummyJFETGateCurrentModel dummyGate;
    const ShockleyDiodeCurrentModel shockley (CircuitModelConstants::diodeBasedGate);
    const ShockleySymmetricAntiparallelDiodesCurrentModel symmetricPair (CircuitModelConstants::diodeBasedGate);
    // Twice the emission voltage halves the exponent in reverse. At -0.7 V and 17.69 per volt it
    // drops from 12.4 to 6.2, so the exponential is about 490 times smaller than in the symmetric
    // pair, well within the factor of 100 that DiodeEdgePoints asks for.
    const ShockleyAsymmetricAntiparallelDiodesCurrentModel asymmetricPair (CircuitModelConstants::diodeBasedGate);
    const QuadraticDiodeCurrentModel quadraticDiode (CircuitModelConstants::quadraticGate);

    // Pentode constants in the range of a power pentode.
    KorenPentodePlateCurrentModel makePentodePlate()
    {
        KorenPentodePlateCurrentModel m;
        m.mu = 8.7; m.ex = 1.35; m.kg1 = 1460.0; m.kg2 = 4500.0; m.kp = 48.0; m.kvb = 12.0; m.vct = 0.0;
        return m;
    }

    // Uses the same mu, ex and kg2 as the plate model above, so the two describe one tube; change
    // them together.
    KorenPentodeScreenCurrentModel makePentodeScreen()
    {
        KorenPentodeScreenCurrentModel m;
        m.mu = 8.7; m.ex = 1.35; m.kg2 = 4500.0;
        return m;
    }

    ZoelzerPentodeGridCurrentModel makePentodeGrid()
    {
        ZoelzerPentodeGridCurrentModel m;
        m.scale = 2e-4; m.sharpness = 3.0; m.exponent = 1.5; m.offset = 0.0;
        return m;
    }

    // Namespace-scope instances rather than locals, because the laws built from them keep
    // references.
    const KorenPentodePlateCurrentModel pentodePlate = makePentodePlate();
    const KorenPentodeScreenCurrentModel pentodeScreen = makePentodeScreen();
    const ZoelzerPentodeGridCurrentModel pentodeGrid = makePentodeGrid();

    // The argument of the exponential in Koren's plate law, recomputed from the constants to tell
    // where the combined call's guard acts. With kp 630 and mu 94.08, passing 400 needs a bracket
    // above 400 / 630 = 0.635, of which 1 / mu gives only 0.011. It therefore takes a high grid
    // together with a plate close to the cathode, such as 12 V and 1 V.
    double korenH (const Voltages& v)
    {
        const auto& p = CircuitModelConstants::korenPlate;
        const double y = v[2] - v[1];
        return p.kp * (1.0 / p.mu + (v[0] - v[1] + p.vct) / std::sqrt (p.kvb + y * y));
    }

    // Builds the table anew on each call; the models behind it are shared. A new law needs points
    // on each side of its kinks but not on them, since a central difference across a kink mixes
    // two branches. Exact kinks and poles belong in the edge-point tests below. An onePassDiffers
    // predicate must be set right after its push_back, because it is attached through laws.back().
    std::vector<Law> allLaws()
    {
        std::vector<Law> laws;

        // Voltages holds four values, so a point written with three gets 0 in the last slot. The
        // last two points are a plate below the cathode and the extreme drive that reaches the
        // guard.
        laws.push_back (triodeLaw ("Koren plate", CircuitModels::korenPlateLaw(),
                                   { { -1, 0, 150 }, { -3, 1, 250 }, { 0.5, 0, 100 }, { -0.2, 1.5, 20 }, { 2, 0, 5 },
                                     { -20, 0, 100 }, { -1, 0, -5 }, { 12, 0, 1 } }));
        laws.back().onePassDiffers = [] (const Voltages& v) { return std::abs (korenH (v)) > 400.0; };

        // The two negative plate voltages take different paths to zero: at -10 V the radicand is
        // negative, at -1 V it is positive again but the plate is still below the cathode.
        laws.push_back (triodeLaw ("Cohen plate", cohenPlate,
                                   { { -1, 0, 150 }, { -3, 1, 250 }, { 0.5, 0, 100 }, { 2, 0, 5 }, { -1, 0, -10 }, { -1, 0, -1 } }));

        laws.push_back (triodeLaw ("Vantor plate", CircuitModels::vantorPlateLaw(),
                                   { { -1, 0, 200 }, { -0.5, 1, 100 }, { 0, 0, -2 }, { -5, 0, 150 }, { 1, 0, 30 } }));
        // The single operation returns the negative current below the cathode, while the combined
        // call reports 0. The point (0, 0, -2) lies there and is left out of the comparison.
        laws.back().onePassDiffers = [] (const Voltages& v)
        {
            return CircuitModels::vantorPlateLaw().getCurrent (v[0], v[1], v[2]) < 0.0;
        };

        laws.push_back (triodeLaw ("Cohen grid", cohenGrid,
                                   { { 0.5, 0, 100 }, { -1, 0, 100 }, { 1, 0.2, 50 }, { 1, 0, -80 } }));
        laws.push_back (triodeLaw ("Zoelzer grid", zoelzerGrid, { { 0.5, 0, 100 }, { -1, 0, 0 }, { 2, 0.5, 0 } }));
        // With the knee at 5 V, the grid-cathode differences -1, 2.5 and 6.5 V fall in the
        // constant branch, the parabola and the line.
        laws.push_back (triodeLaw ("quadratic-to-linear grid", CircuitModels::quadraticToLinearGridLaw(),
                                   { { -1, 0, 100 }, { 2.5, 0, 100 }, { 7, 0.5, 100 } }));
        laws.push_back (triodeLaw ("quadratic grid", quadraticGrid, { { -1, 0, 100 }, { 2, 0.5, 100 } }));

        laws.push_back (jfetLaw ("Shichman-Hodges drain", CircuitModels::jfetDrainLaw (1),
                                 { { -0.3, 0, 5 }, { -0.2, 0, 0.3 }, { -1.5, 0, 5 }, { -0.3, 0, -1 }, { 0.4, 1, 1.5 } }));
        laws.push_back (jfetLaw ("hyperbolic drain", hyperbolicDrain, { { -0.3, 0, 5 }, { 0.2, 0, 0.3 }, { -1.5, 0, 5 }, { 0, 0, -1 } }));
        laws.push_back (jfetLaw ("Duncan drain", duncanDrain, { { -0.3, 0, 5 }, { 0, 0, -1 }, { -2, 0, 5 }, { 0.5, 1, 1.2 } }));
        laws.push_back (jfetLaw ("dummy gate", dummyGate, { { 0.5, 0, 5 } }));

        laws.push_back (jfetLaw ("diode-based gate", CircuitModels::diodeBasedGateLaw(), { { 0.3, 0, 5 }, { 0.55, 0.1, 5 }, { -1, 0, 5 } }));
        // At or below zero bias the single operations include the reverse leakage, but the
        // combined call returns 0.
        laws.back().onePassDiffers = [] (const Voltages& v) { return v[0] - v[1] <= 0.0; };

        // Against the on-voltage of 0.6048 V, the first point is in the flat branch and the other
        // two, at 0.8 and 1.3 V, conduct.
        laws.push_back (jfetLaw ("quadratic gate", CircuitModels::quadraticGateLaw(), { { 0.3, 0, 5 }, { 0.8, 0, 5 }, { 1.5, 0.2, 5 } }));

        laws.push_back (diodeLaw ("Shockley", shockley, { { 0, 0.4 }, { 0, -1 }, { 1, 1.5 } }));
        laws.push_back (diodeLaw ("symmetric pair", symmetricPair, { { 0, 0.4 }, { 0, -0.5 }, { 1, 1.2 } }));
        laws.push_back (diodeLaw ("asymmetric pair", asymmetricPair, { { 0, 0.4 }, { 0, -0.7 }, { 1, 1.2 } }));
        laws.push_back (diodeLaw ("quadratic diode", quadraticDiode, { { 0, 0.3 }, { 0, 0.9 }, { 0.5, 1.6 } }));

        // The last two points make first the plate and then the screen negative: the former gives
        // a negative current, the latter none.
        laws.push_back (pentodeLaw ("Koren pentode plate", pentodePlate,
                                    { { -20, 0, 300, 250 }, { -5, 1, 250, 60 }, { -20, 0, 300, -10 }, { -20, 0, -5, 200 } }));
        // Vg1 + Vg2 / mu is -20 + 300 / 8.7 = 14.5 V at the first point and -15.5 V at the second,
        // so one conducts and the other is cut off.
        laws.push_back (pentodeLaw ("Koren pentode screen", pentodeScreen, { { -20, 0, 300, 250 }, { -50, 0, 300, 250 } }));
        laws.push_back (pentodeLaw ("Zoelzer pentode grid", pentodeGrid, { { 0.5, 0, 300, 250 }, { -2, 0, 300, 250 } }));

        return laws;
    }

    std::string describe (const Voltages& v)
    {
        std::ostringstream text;
        text << "(" << v[0] << ", " << v[1] << ", " << v[2] << ", " << v[3] << ")";
        return text.str();
    }
}

TEST (CurrentModels, PartialsMatchCentralDifferences)
{
    for (const auto& law : allLaws())
    {
        for (const auto& point : law.points)
        {
            for (int i = 0; i < 4; ++i)
            {
                // A compromise: the truncation error falls with the square of the step, while the
                // rounding error of the difference grows as the step shrinks. A current of 1 mA is
                // rounded by about 1e-19, which the division by 2e-5 turns into some 1e-14. Table
                // points must stay further than this step from a kink.
                const double h = 1e-5;
                auto up = point, down = point;
                up[size_t (i)] += h;
                down[size_t (i)] -= h;

                const double numeric = (law.current (up) - law.current (down)) / (2.0 * h);
                const double analytic = law.partial (i, point);
                // The relative part suits partials of very different size; the floor of 1e-13
                // takes over where a partial is zero or so small that rounding in the numeric
                // value dominates.
                const double tolerance = 1e-5 * std::max (std::abs (numeric), std::abs (analytic)) + 1e-13;

                EXPECT_NEAR (analytic, numeric, tolerance) << law.name << " terminal " << i << " at " << describe (point);
            }
        }
    }
}

TEST (CurrentModels, PartialsSumToZeroBecauseOnlyDifferencesMatter)
{
    // dI/dVk = -(dI/dVg + dI/dVp), dI/dV1 = -dI/dV2, dI/dVs = -(dI/dVg + dI/dVd) and the pentode
    // analogue, for the single operations and for the one-pass form.
    for (const auto& law : allLaws())
    {
        for (const auto& point : law.points)
        {
            double single = 0.0, scale = 0.0;

            for (int i = 0; i < 4; ++i)
            {
                single += law.partial (i, point);
                // The sum is a cancellation, so its rounding error follows the size of the terms
                // and not the result. The sum of magnitudes is therefore the yardstick for both
                // forms.
                scale += std::abs (law.partial (i, point));
            }

            EXPECT_NEAR (single, 0.0, 1e-12 * scale + 1e-300) << law.name << " at " << describe (point);

            double current;
            Voltages d {};
            law.onePass (point, current, d);
            // Guarded points are not skipped here: whatever the combined call substitutes must
            // still depend on voltage differences only.
            EXPECT_NEAR (d[0] + d[1] + d[2] + d[3], 0.0, 1e-12 * scale + 1e-300) << law.name << " at " << describe (point);
        }
    }
}

TEST (CurrentModels, OnePassEqualsSingleOperationsOutsideTheGuardedRegions)
{
    for (const auto& law : allLaws())
    {
        for (const auto& point : law.points)
        {
            if (law.onePassDiffers (point))
                continue;

            double current;
            Voltages d {};
            law.onePass (point, current, d);

            const double expected = law.current (point);
            // The tolerance is purely relative, so where the single operation gives 0 the combined
            // call must give exactly 0 too.
            EXPECT_NEAR (current, expected, 1e-12 * std::abs (expected)) << law.name << " at " << describe (point);

            for (int i = 0; i < 4; ++i)
            {
                const double single = law.partial (i, point);
                EXPECT_NEAR (d[size_t (i)], single, 1e-11 * std::abs (single) + 1e-300)
                    << law.name << " terminal " << i << " at " << describe (point);
            }
        }
    }
}

//==============================================================================
TEST (CurrentModels, KorenOnePassGuardReportsLessCurrentAtExtremeDrive)
{
    const auto& koren = CircuitModels::korenPlateLaw();
    // Stops the test if changed constants move this point out of the guarded region, where the
    // comparison below would mean nothing.
    ASSERT_GT (korenH ({ 12, 0, 1, 0 }), 400.0);

    double i, g, k, p;
    koren.getCurrentAndDerivatives (12, 0, 1, i, g, k, p);
    const double single = koren.getCurrent (12, 0, 1);

    EXPECT_TRUE (std::isfinite (single));
    EXPECT_GT (i, 0.0);
    EXPECT_LT (i, single);
    EXPECT_TRUE (std::isfinite (g) && std::isfinite (k) && std::isfinite (p));
}

TEST (CurrentModels, PlateLawsAreZeroAtOrBelowTheCathode)
{
    // The Vantor law is absent because its single operation gives a negative current below the
    // cathode; it has its own test.
    const TriodePlateCurrentModel* laws[] { &CircuitModels::korenPlateLaw(), &cohenPlate };

    for (const auto* law : laws)
    {
        for (double vp : { 0.0, -1.0, -50.0 })
        {
            // The outputs start at 1 so that a zero afterwards proves the call wrote it, rather
            // than returning early with them untouched.
            double i = 1, g = 1, k = 1, p = 1;
            law->getCurrentAndDerivatives (2, 0, vp, i, g, k, p);
            EXPECT_EQ (law->getCurrent (2, 0, vp), 0.0);
            EXPECT_EQ (law->getPlateDerivative (2, 0, vp), 0.0);
            EXPECT_EQ (i, 0.0);
            EXPECT_EQ (g, 0.0);
            EXPECT_EQ (k, 0.0);
            EXPECT_EQ (p, 0.0);
        }
    }
}

// The radicand is y^2 + 18.8 y + 49.92. It gives -7.08 at -15 V, -38.08 at -10 V and -9.28 at -4
// V, so a square root taken without the check would be NaN.
TEST (CurrentModels, CohenPlateIsZeroWhereItsRadicandIsNegative)
{
    // kvb 49.92 V^2 and kvb2 18.8 V put the radicand's roots at -15.6 V and -3.2 V.
    for (double y : { -15.0, -10.0, -4.0 })
    {
        double i = 1, g = 1, k = 1, p = 1;
        cohenPlate.getCurrentAndDerivatives (2, 0, y, i, g, k, p);
        EXPECT_EQ (i, 0.0);
        EXPECT_EQ (g + std::abs (k) + std::abs (p), 0.0);
        EXPECT_EQ (cohenPlate.getCurrent (2, 0, y), 0.0);
    }
}

TEST (CurrentModels, VantorNegativeCurrentAndPole)
{
    const auto& vantor = CircuitModels::vantorPlateLaw();

    EXPECT_LT (vantor.getCurrent (0, 0, -2), 0.0);
    double i = 1, g = 1, k = 1, p = 1;
    vantor.getCurrentAndDerivatives (0, 0, -2, i, g, k, p);
    EXPECT_EQ (i, 0.0);
    EXPECT_EQ (g, 0.0);
    EXPECT_EQ (k, 0.0);
    EXPECT_EQ (p, 0.0);

    // At y = -saturationVoltage the plate factor has a pole: every operation reports 0.
    const double pole = -CircuitModelConstants::vantorPlate.saturationVoltage;
    EXPECT_EQ (vantor.getCurrent (0, 0, pole), 0.0);
    EXPECT_EQ (vantor.getPlateDerivative (0, 0, pole), 0.0);
    vantor.getCurrentAndDerivatives (0, 0, pole, i, g, k, p);
    EXPECT_EQ (i, 0.0);
    EXPECT_EQ (p, 0.0);
}

TEST (CurrentModels, GridLawBranchesAndClamps)
{
    const auto& q2l = CircuitModels::quadraticToLinearGridLaw();

    // x = 0 takes the constant branch, x = knee the line.
    EXPECT_EQ (q2l.getCurrent (0, 0, 100), 0.0);
    EXPECT_EQ (q2l.getGridDerivative (0, 0, 100), 0.0);
    EXPECT_EQ (q2l.getGridDerivative (5, 0, 100), q2l.getKneeSlope());
    // The parabola starts at 0 with zero slope, so the knee current is half the knee slope times 5
    // V: 0.0021521 * 2.5 = 0.0053804 A.
    EXPECT_EQ (q2l.getCurrent (5, 0, 100), q2l.getKneeCurrent());

    // Cohen's grid law with 1 + plateFactor y < 0 clamps to 0.
    EXPECT_EQ (cohenGrid.getCurrent (1, 0, -80), 0.0);
    EXPECT_GT (cohenGrid.getCurrent (1, 0, 80), 0.0);

    // Zoelzer's offset is not clamped.
    EXPECT_LT (zoelzerGrid.getCurrent (-30, 0, 0), 0.0);
}

TEST (CurrentModels, SolveGridNode)
{
    const auto& q2l = CircuitModels::quadraticToLinearGridLaw();
    const double r = 10000.0, g = 1.0 / r;

    // Unloaded difference at or above the knee: the linear segment, even though the loaded grid
    // ends below the knee.
    double vg = 8.0;
    // vg goes in as the unloaded voltage and comes back as the loaded one; the grid current is
    // returned. Here 8 - 0.5 = 7.5 V is above the knee, so the line is solved: 22.5215 u = 61.3037
    // gives u = 2.722 V and vg = 3.222 V. The branch is chosen from the unloaded difference, so
    // getCurrent at the result, which uses the parabola, would not agree.
    const double ig = q2l.solveGridNode (vg, 0.5, r, g);
    EXPECT_NEAR (vg, 3.22201, 5e-6);
    EXPECT_LT (vg - 0.5, 5.0);
    EXPECT_DOUBLE_EQ (ig, (8.0 - vg) * g);

    // Inside the parabola the solution satisfies V0 - Vg = R Ig (Vg - Vk).
    vg = 3.0;
    // An unloaded 2.5 V selects the parabola: 2.1521 u^2 + u = 2.5 gives u = 0.870 V, so the grid
    // settles at 1.370 V and the resistor drops 1.630 V.
    q2l.solveGridNode (vg, 0.5, r, g);
    EXPECT_NEAR (3.0 - vg, r * q2l.getCurrent (vg, 0.5, 0), 1e-12);

    vg = 2.0;
    quadraticGrid.solveGridNode (vg, 0.5, r, g);
    EXPECT_NEAR (2.0 - vg, r * quadraticGrid.getCurrent (vg, 0.5, 0), 1e-12);

    // Below the cathode only a0 flows.
    vg = -1.0;
    q2l.solveGridNode (vg, 0.5, r, g);
    EXPECT_EQ (vg, -1.0);

    // Cohen and Zoelzer solve the fixed law 7.693e-6 u^2 + 3.88e-4 u; with Vk > V0 they return 0
    // and leave the grid voltage; with Vk = V0 the grid stays at V0.
    const TriodeGridCurrentModel* fixed[] { &cohenGrid, &zoelzerGrid };

    for (const auto* law : fixed)
    {
        vg = 1.0;
        EXPECT_EQ (law->solveGridNode (vg, 1.5, r, g), 0.0);
        EXPECT_EQ (vg, 1.0);

        vg = 1.0;
        EXPECT_NEAR (law->solveGridNode (vg, 1.0, r, g), 0.0, 1e-12);
        EXPECT_NEAR (vg, 1.0, 1e-9);

        vg = 4.0;
        // The solved law is not the one getCurrent evaluates, so the check uses the fixed
        // polynomial. With R = 10000, 0.07693 u^2 + 4.88 u = 3 gives u = 0.609 V and a current of
        // 2.391e-4 A; the second check confirms that the resistor carries the same current.
        const double current = law->solveGridNode (vg, 1.0, r, g);
        const double u = vg - 1.0;
        EXPECT_NEAR (current, 7.693e-6 * u * u + 3.88e-4 * u, 1e-9);
        EXPECT_NEAR (current, (4.0 - vg) * g, 1e-15);
    }
}

//==============================================================================
TEST (CurrentModels, DiodeEdgePoints)
{
    const auto& p = CircuitModelConstants::diodeBasedGate;

    EXPECT_EQ (shockley.getCurrent (0.3, 0.3), 0.0);
    // At zero bias the exponential is 1, which leaves the slope as saturation current over
    // emission voltage plus the parallel conductance.
    EXPECT_DOUBLE_EQ (shockley.getAnodeDerivative (0.3, 0.3), p.saturationCurrent * p.inverseEmissionVoltage + p.parallelConductance);

    // The quadratic knee: at exactly the on-voltage the constant branch, just above it slope a1.
    double i = 1, d1 = 1, d2 = 1;
    quadraticDiode.getCurrentAndDerivatives (0.0, 0.6048, i, d1, d2);
    EXPECT_EQ (i, 0.0);
    EXPECT_EQ (d2, 0.0);
    EXPECT_EQ (quadraticDiode.getAnodeDerivative (0.0, 0.6048), 0.0);
    EXPECT_NEAR (quadraticDiode.getAnodeDerivative (0.0, 0.6048 + 1e-9), 0.0, 1e-8);

    // The reverse branch of the asymmetric pair has twice the emission voltage.
    EXPECT_LT (std::abs (asymmetricPair.getCurrent (0, -0.7)), 1e-2 * std::abs (symmetricPair.getCurrent (0, -0.7)));

    // The composite pair answers exactly as its members.
    const ShockleyAntiparallelDiodesCurrentModel pair (p);
    double a, b, c, e, f, g;
    pair.getSymmetricCurrentAndDerivatives (0.1, 0.5, a, b, c);
    symmetricPair.getCurrentAndDerivatives (0.1, 0.5, e, f, g);
    EXPECT_EQ (a, e);
    EXPECT_EQ (c, g);
    pair.getAsymmetricCurrentAndDerivatives (0.1, -0.5, a, b, c);
    asymmetricPair.getCurrentAndDerivatives (0.1, -0.5, e, f, g);
    EXPECT_EQ (a, e);
    EXPECT_EQ (c, g);
}

TEST (CurrentModels, JFETEdgePoints)
{
    const auto& sh = CircuitModels::jfetDrainLaw (1);
    const auto& p = CircuitModelConstants::jfetDrain[1];

    // Triode and saturation formulas meet at u = w.
    const double vds = 1.0, vgs = p.pinchOffVoltage + p.alpha * vds;
    // vgs is chosen so that u equals w. Then w (2u - w) = w^2 = u^2; with both at 0.5, either
    // formula has the factor 0.25. The first check is on the formulas alone, the second steps the
    // model 1e-12 V to each side of the boundary.
    const double u = vgs - p.pinchOffVoltage, w = p.alpha * vds;
    EXPECT_NEAR (p.beta * w * (2 * u - w) * (1 + p.lambda * w), p.beta * u * u * (1 + p.lambda * w), 1e-15);
    EXPECT_NEAR (sh.getCurrent (vgs + 1e-12, 0, vds), sh.getCurrent (vgs - 1e-12, 0, vds), 1e-12);

    // Negative vds: 0 for the Shichman-Hodges and hyperbolic laws, negative for Duncan's.
    EXPECT_EQ (sh.getCurrent (0, 0, -1), 0.0);
    EXPECT_EQ (hyperbolicDrain.getCurrent (0, 0, -1), 0.0);
    EXPECT_LT (duncanDrain.getCurrent (0, 0, -1), 0.0);

    // The diode-based gate's reverse leakage in the single operations, 0 in the one-pass form.
    const auto& gate = CircuitModels::diodeBasedGateLaw();
    const auto& gp = CircuitModelConstants::diodeBasedGate;
    // At -1 V the exponential is exp(-17.69), about 2e-8, so the expected value leaves it out and
    // the tolerance covers it.
    EXPECT_NEAR (gate.getCurrent (-1, 0, 0), -(gp.saturationCurrent + gp.parallelConductance), 1e-14);
    double i = 1, dg = 1, ds = 1, dd = 1;
    gate.getCurrentAndDerivatives (-1, 0, 0, i, dg, ds, dd);
    EXPECT_EQ (i, 0.0);
    EXPECT_EQ (dg, 0.0);
    EXPECT_EQ (ds, 0.0);
    EXPECT_EQ (dd, 0.0);

    // The quadratic gate is flat below its on-voltage.
    const auto& quad = CircuitModels::quadraticGateLaw();
    EXPECT_EQ (quad.getCurrent (0.6, 0, 0), 0.0);
    EXPECT_EQ (quad.getGateDerivative (0.6, 0, 0), 0.0);
    EXPECT_GT (quad.getCurrent (0.7, 0, 0), 0.0);
}

TEST (CurrentModels, GateSolveAndCurrentAtVoltage)
{
    const JFETGateCurrentModel* gates[] { &CircuitModels::diodeBasedGateLaw(), &CircuitModels::quadraticGateLaw(), &dummyGate };

    for (const auto* gate : gates)
    {
        for (double v : { -1.0, 0.0, 0.3, 0.7, 1.2 })
            EXPECT_EQ (gate->getCurrentAtVoltage (v), gate->getCurrent (v, 0, 0));

        double vg = 2.0;
        // With the unloaded voltage equal to the cathode's, nothing drives a current, so the node
        // must come back unchanged.
        EXPECT_EQ (gate->solveGridNode (vg, 2.0, 1000.0, 1e-3), 0.0);
        EXPECT_EQ (vg, 2.0);
    }

    // The diode-type gates solve the fixed law Ig = u^2 / 8.
    for (const auto* gate : { gates[0], gates[1] })
    {
        double vg = 3.0;
        // With R = 1000 the node satisfies 125 u^2 + u = 2, so u = 0.1226 V, vg = 1.1226 V and the
        // current is 1.877 mA, from the law and from the resistor alike.
        const double current = gate->solveGridNode (vg, 1.0, 1000.0, 1e-3);
        const double u = vg - 1.0;
        EXPECT_NEAR (current, u * u / 8.0, 1e-12);
        EXPECT_NEAR (current, (3.0 - vg) * 1e-3, 1e-15);
    }

    double vg = 3.0;
    EXPECT_EQ (dummyGate.solveGridNode (vg, 1.0, 1000.0, 1e-3), 0.0);
    EXPECT_EQ (vg, 3.0);
}

TEST (CurrentModels, PentodePlateSigns)
{
    // s <= 0: nothing flows; y < 0 with a live screen: the arctangent makes the current
    // negative; at y = 0 the current is 0 but its plate slope is not.
    EXPECT_EQ (pentodePlate.getCurrent (-20, 0, -5, 200), 0.0);
    EXPECT_EQ (pentodePlate.getPlateDerivative (-20, 0, 0, 200), 0.0);
    EXPECT_LT (pentodePlate.getCurrent (-20, 0, 300, -10), 0.0);
    EXPECT_EQ (pentodePlate.getCurrent (-20, 0, 300, 0), 0.0);
    // arctan(y / kvb) is 0 at y = 0 but rises there with slope 1 / kvb, here 1 / 12 per volt.
    // Deriving the slope from the current, or returning early when it is 0, would lose this.
    EXPECT_GT (pentodePlate.getPlateDerivative (-20, 0, 300, 0), 0.0);
}

//==============================================================================
TEST (CircuitModelSets, ConstantsAndCachedValues)
{
    const auto& koren = CircuitModels::korenPlateLaw();
    EXPECT_EQ (koren.getParameters().mu, 94.08);
    // Cached reciprocals are compared exactly, here 1 / 94.08, then 1 / 1770 and 1 / 630, so a
    // change in how they are computed shows up even in the last bit.
    EXPECT_EQ (koren.getInverseMu(), 0.010629251700680272);
    EXPECT_EQ (koren.getInverseKg1(), 0.0005649717514124294);
    EXPECT_EQ (koren.getInverseKp(), 0.0015873015873015873);

    const auto& q2l = CircuitModels::quadraticToLinearGridLaw();
    EXPECT_EQ (q2l.getKneeSlope(), 0.002152147111422227);
    EXPECT_EQ (q2l.getKneeCurrent(), 0.005380367778555568);

    const auto& koSet = CircuitModels::korenTriodeSet();
    // Addresses are compared, not values: a set points to the shared law instances instead of
    // owning copies.
    EXPECT_EQ (koSet.plateModel, &koren);
    EXPECT_EQ (koSet.gridModel, &q2l);
    EXPECT_EQ (koSet.rp, 62500.0);
    EXPECT_EQ (koSet.cgk, 2.3e-12);
    EXPECT_EQ (koSet.cgp, 2.4e-12);
    EXPECT_EQ (koSet.cpk, 0.9e-12);
    EXPECT_EQ (koSet.plateModel->getAmplificationFactor(), 94.08);

    const auto& vSet = CircuitModels::vantorTriodeSet();
    EXPECT_EQ (vSet.plateModel, &CircuitModels::vantorPlateLaw());
    EXPECT_EQ (vSet.plateModel->getAmplificationFactor(), 89.5544);
    EXPECT_EQ (vSet.cgp, 2.4e-12);

    const auto& free = CircuitModels::capacitanceFreeVantorTriodeSet();
    EXPECT_EQ (free.plateModel, &CircuitModels::vantorPlateLaw());
    EXPECT_EQ (free.cgk, 1e-15);
    EXPECT_EQ (free.cgp, 1e-15);
    EXPECT_EQ (free.cpk, 1e-15);

    // JFET set 0 is the output stage's (diode-based gate), sets 1 to 4 the gain stages'.
    EXPECT_EQ (CircuitModels::jfetModelSet (0).gateModel, &CircuitModels::diodeBasedGateLaw());
    EXPECT_EQ (CircuitModels::jfetDrainLaw (0).getParameters().beta, CircuitModels::jfetDrainLaw (1).getParameters().beta);

    for (int k = 1; k <= 4; ++k)
    {
        // Sets 1 to 4 have their own drain laws but share one quadratic gate law, so a change to
        // that gate reaches all four.
        const auto& set = CircuitModels::jfetModelSet (k);
        EXPECT_EQ (set.drainModel, &CircuitModels::jfetDrainLaw (k));
        EXPECT_EQ (set.gateModel, &CircuitModels::quadraticGateLaw());
        EXPECT_EQ (set.resistance1, 1.0);
        EXPECT_EQ (set.capacitance1, 4e-12);
        EXPECT_EQ (set.capacitance2, 9.56e-12);
    }

    EXPECT_EQ (CircuitModels::jfetDrainLaw (4).getParameters().alpha, 0.5249296896000001);
    EXPECT_EQ (CircuitModels::quadraticGateLaw().getParameters().onVoltage, 0.6048);
    EXPECT_EQ (CircuitModels::diodeBasedGateLaw().getParameters().inverseEmissionVoltage, 17.691988579516337);

    // One instance per process.
    EXPECT_EQ (&CircuitModels::korenTriodeSet(), &koSet);
}
