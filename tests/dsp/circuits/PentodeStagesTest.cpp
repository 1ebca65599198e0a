#include "dsp/circuits/PentodeCurves.h"
#include "dsp/circuits/PentodeStages.h"
#include "dsp/circuits/PushPullPentodeStages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

using namespace Vantor;

namespace
{
    namespace C = PentodeTypeConstants;

    /** The four node equations of a pentode stage, evaluated with the laws at a solved state:
        each should be (close to) zero. Loads are left out for the DC equations. */
    std::array<double, 4> residuals (const BasePentodeStage& stage, const PentodeOperatingPoint& s, bool withLoads)
    {
        const auto& set = stage.getModelSet();
        const auto& c = stage.getComponents();
        const auto& op = stage.getOperatingPoint();

        const double ig = set.gridModel->getCurrent (s.vg1, s.vk, s.vg2, s.vp);
        const double is = set.screenModel->getCurrent (s.vg1, s.vk, s.vg2, s.vp);
        const double ip = set.plateModel->getCurrent (s.vg1, s.vk, s.vg2, s.vp);

        std::array<double, 4> f { (s.x - s.vg1) / c.rg - ig,
                                  s.vk / c.rk - ip - ig - is,
                                  (c.vs - s.vg2) / c.rs - is,
                                  (c.vb - s.vp) / c.rp - ip };

        if (withLoads)
        {
            f[1] += (s.vk - op.vk) / c.rlk;
            f[3] -= (s.vp - op.vp) / c.rlp;
        }

        return f;
    }

    /** A plate law that never cuts off: its current keeps changing with the grid however far
        down it goes, so a downward search never sees the plate voltage repeat. */
    struct NeverCutOffPlateLaw final : PentodePlateCurrentModel
    {
        double getAmplificationFactor() const noexcept override { return 10.0; }
        double getCurrent (double vg1, double vk, double, double) const noexcept override { return 0.05 + 1e-6 * (vg1 - vk); }
        double getPlateDerivative (double, double, double, double) const noexcept override { return 0.0; }
        double getScreenDerivative (double, double, double, double) const noexcept override { return 0.0; }
        double getGridDerivative (double, double, double, double) const noexcept override { return 1e-6; }
        double getCathodeDerivative (double, double, double, double) const noexcept override { return -1e-6; }
        void getCurrentAndDerivatives (double vg1, double vk, double, double, double& i,
                                       double& dg, double& dk, double& dp, double& ds) const noexcept override
        {
            i = getCurrent (vg1, vk, 0.0, 0.0);
            dg = 1e-6;
            dk = -1e-6;
            dp = ds = 0.0;
        }
    };
}

TEST (PentodeTypeLaws, HalvesAreScaledInDoubleAndGridOffsetsAreNot)
{
    const double expectedOffsets[C::numTypes] { 0.0, 0.0, -12.0, 8.0, 0.0, 0.0, 0.0 };

    for (int type = 0; type < C::numTypes; ++type)
    {
        SCOPED_TRACE ("type " + std::to_string (type));
        const PentodeTypeLaws laws (type);
        const auto& n = C::types[type];
        EXPECT_EQ (laws.getGridOffset(), expectedOffsets[type]);

        for (const auto& [set, scale] : { std::pair { &laws.getPushModelSet(), 1.025 }, std::pair { &laws.getPullModelSet(), 0.975 } })
        {
            const auto& plate = dynamic_cast<const KorenPentodePlateCurrentModel&> (*set->plateModel);
            const auto& screen = dynamic_cast<const KorenPentodeScreenCurrentModel&> (*set->screenModel);
            const auto& grid = dynamic_cast<const ZoelzerPentodeGridCurrentModel&> (*set->gridModel);

            EXPECT_EQ (plate.mu, n.mu * scale);
            EXPECT_EQ (plate.ex, n.ex * scale);
            EXPECT_EQ (plate.kg1, n.kg1 * scale);
            EXPECT_EQ (plate.kg2, n.kg2 * scale);
            EXPECT_EQ (plate.kp, n.kp * scale);
            EXPECT_EQ (plate.kvb, n.kvb * scale);
            EXPECT_EQ (plate.vct, 0.0);
            EXPECT_EQ (screen.mu, plate.mu);
            EXPECT_EQ (screen.ex, plate.ex);
            EXPECT_EQ (screen.kg2, plate.kg2);
            EXPECT_EQ (set->rp, n.rp * scale);
            EXPECT_EQ (set->cgk, n.cgk * scale);
            EXPECT_EQ (set->cgp, n.cgp * scale);
            EXPECT_EQ (set->cpk, n.cpk * scale);
            EXPECT_EQ (grid.offset, 0.0);

            if (scale > 1.0)
            {
                EXPECT_DOUBLE_EQ (grid.scale, 0.0003344575);
                EXPECT_DOUBLE_EQ (grid.sharpness, 12.28975);
                EXPECT_DOUBLE_EQ (grid.exponent, 1.1849);
            }
            else
            {
                EXPECT_DOUBLE_EQ (grid.scale, 0.0003181425);
                EXPECT_DOUBLE_EQ (grid.sharpness, 11.69025);
                EXPECT_DOUBLE_EQ (grid.exponent, 1.1271);
            }
        }
    }
}

TEST (PentodeStage, SolvesItsNodeEquations)
{
    // Tolerances: the solve stops once every update is within 1 uV; the next update would have
    // been far smaller, so the node currents balance to well below a nanoampere.
    struct Case
    {
        const char* name;
        PentodeStageComponents components;
        int type;
        bool push;
        int32 tap;
    };

    const Case cases[] {
        { "high-voltage output stage", PentodeCurves::getComponents (PentodeCurveModel::evh5150III).push, 1, true, 0 },
        { "low-voltage output stage", PentodeCurves::getComponents (PentodeCurveModel::voxAC30).pull, 4, false, 0 },
        { "loaded plate and cathode", { 300.0, 250.0, 10000.0, 470.0, 4700.0, 220.0, 10000.0, 1000.0, 0.0 }, 6, true, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const PentodeTypeLaws laws (c.type);
        const BaseUnbypassedCathodePentodeStage stage (c.push ? laws.getPushModelSet() : laws.getPullModelSet(), c.components, 44100.0, c.tap);

        const auto& op = stage.getOperatingPoint();
        EXPECT_EQ (op.x, -45.0);

        for (double f : residuals (stage, op, false))
            EXPECT_NEAR (f, 0.0, 1e-9);

        EXPECT_NEAR (op.ip, (c.components.vb - op.vp) / c.components.rp, 1e-12);
        EXPECT_NEAR (op.ig, (op.x - op.vg1) / c.components.rg, 1e-12);

        // Driven away from the operating point in the small steps the sweeps take (the solve
        // is undamped and starts from the previous state), the coupling capacitors hold their
        // voltages and every node balances.
        for (double direction : { -0.1, 0.1 })
        {
            auto state = op;

            for (int step = 1; step <= 400; ++step)
            {
                const double x = -45.0 + direction * step;
                stage.solveSignal (x, state);
                const auto f = residuals (stage, state, true);

                for (size_t i = 0; i < 4; ++i)
                    ASSERT_NEAR (f[i], 0.0, 1e-9) << "node " << i << " at " << x << " V";

                ASSERT_LE (state.vp, c.components.vb + 1e-9);
            }
        }
    }
}

TEST (PentodeStage, JacobianIsExact)
{
    // Central differences of the node equations against the analytic Jacobian, at conducting
    // states without and with grid current, for the unloaded and a loaded circuit. Tolerance:
    // 1e-6 of the largest entry of a row, far below any dropped or mis-signed partial.
    const PentodeTypeLaws laws (1);
    const PentodeStageComponents loaded { 300.0, 250.0, 10000.0, 470.0, 4700.0, 220.0, 10000.0, 1000.0, 0.0 };
    const PentodeStageComponents unloaded = PentodeCurves::getComponents (PentodeCurveModel::evh5150III).push;

    for (const auto* components : { &unloaded, &loaded })
    {
        const BaseUnbypassedCathodePentodeStage stage (laws.getPushModelSet(), *components, 44100.0, 0);
        auto state = stage.getOperatingPoint();

        for (int step = 1; step <= 700; ++step)
        {
            const double x = -45.0 + 0.1 * step;
            stage.solveSignal (x, state);

            if (step % 100 != 0)
                continue;

            for (bool withLoads : { false, true })
            {
                const double v[4] { state.vg1, state.vk, state.vg2, state.vp };
                double f[4], j[4][4];
                stage.evaluateNodeEquations (x, v, withLoads, f, j);

                for (int column = 0; column < 4; ++column)
                {
                    const double h = 1e-5 * std::max (1.0, std::abs (v[column]));
                    double up[4] { v[0], v[1], v[2], v[3] }, down[4] { v[0], v[1], v[2], v[3] };
                    up[column] += h;
                    down[column] -= h;

                    double fUp[4], fDown[4], unused[4][4];
                    stage.evaluateNodeEquations (x, up, withLoads, fUp, unused);
                    stage.evaluateNodeEquations (x, down, withLoads, fDown, unused);

                    for (int row = 0; row < 4; ++row)
                    {
                        double scale = 0.0;

                        for (double entry : j[row])
                            scale = std::max (scale, std::abs (entry));

                        EXPECT_NEAR (j[row][column], (fUp[row] - fDown[row]) / (2.0 * h), 1e-6 * scale)
                            << "x " << x << ", row " << row << ", column " << column;
                    }
                }
            }
        }
    }
}

TEST (PentodeStage, SmallSignalValuesFollowTheCircuitAndTheTap)
{
    // Type 6 push: mu 8.66125, rp 16.4 kOhm, 15.375 pF and 10.25 pF; reference values worked out
    // apart from the code.
    const PentodeTypeLaws laws (6);
    const PentodeStageComponents c { 300.0, 250.0, 10000.0, 100.0, 2200.0, 50.0, 1e50, 20000.0, 5e-12 };

    const BaseUnbypassedCathodePentodeStage plateTapped (laws.getPushModelSet(), c, 44100.0, 0);
    const BaseUnbypassedCathodePentodeStage cathodeTapped (laws.getPushModelSet(), c, 44100.0, 1);

    EXPECT_NEAR (plateTapped.getGain(), 0.998516354489747, 1e-12);
    EXPECT_NEAR (plateTapped.getInputCapacitance(), 4.5852374405968634e-11, 1e-22);
    EXPECT_NEAR (plateTapped.getOutputResistance(), 1946.3719463267491, 1e-9);
    EXPECT_NEAR (cathodeTapped.getOutputResistance(), 48.734316098372574, 1e-11);
    EXPECT_EQ (plateTapped.getLoadCompensation(), 1.0);
    EXPECT_NEAR (cathodeTapped.getLoadCompensation(), (48.734316098372574 + 20000.0) / 20000.0, 1e-12);
}

TEST (PentodeStage, BuiltCurvesEqualTheStoredOnes)
{
    // The low-voltage stage's searches land on its stored axes, so a pair that sweeps its own
    // curves at construction must hold exactly the stored tables.
    const auto& stored = *PentodeCurves::get (PentodeCurveModel::voxAC30).findType (4);
    const PentodeTypeLaws laws (4);
    const PushPullPentodeCoupledStages pair (PentodeCurves::getComponents (PentodeCurveModel::voxAC30),
                                             laws.getPushModelSet(), laws.getPullModelSet(), 44100.0, true);

    for (const auto& [stage, half] : { std::pair { &pair.getPushStage(), &stored.push }, std::pair { &pair.getPullStage(), &stored.pull } })
    {
        ASSERT_NE (stage->getOutputCurve(), nullptr);
        ASSERT_NE (stage->getGridCurrentCurve(), nullptr);
        EXPECT_TRUE (stage->hasGridCurrent());
        EXPECT_EQ (stage->getOutputCurve()->getInterpolator().getXValues(), half->tables.axis);
        EXPECT_EQ (stage->getOutputCurve()->getInterpolator().getYValues(), half->tables.output);
        EXPECT_EQ (stage->getScreenCurrentCurve()->getInterpolator().getYValues(), half->tables.screenCurrent);
        EXPECT_EQ (stage->getGridCurrentCurve()->getInterpolator().getXValues(), half->tables.gridCurrentAxis);
        EXPECT_EQ (stage->getGridCurrentCurve()->getInterpolator().getYValues(), half->tables.gridCurrent);
    }
}

TEST (PentodeStage, SearchesEndOnCoarseStepsAndWithoutACutOff)
{
    const PentodeTypeLaws laws (0);
    const auto components = PentodeCurves::getComponents (PentodeCurveModel::evh5150III).push;
    const PushPullPentodeStage stage (laws.getPushModelSet(), components, 44100.0, false);

    // Steps of a volt take four warm starts between points and end where the fine search does,
    // to within the coarser step.
    auto state = stage.getOperatingPoint();
    EXPECT_NEAR (stage.findInputLimit (-45.0, state, 1.0), 139.0, 2.0);

    // Downwards a repeat over a whole volt needs a deeper cut-off than over a tenth.
    state = stage.getOperatingPoint();
    const double coarseLower = stage.findInputLimit (-45.0, state, -1.0);
    EXPECT_LE (coarseLower, -219.0);
    EXPECT_GT (coarseLower, -300.0);
    EXPECT_NEAR (state.vp, components.vb, 1e-9);

    // A device that never cuts off would walk down forever: the step bound ends it far below any
    // real cut-off, with a finite state.
    const NeverCutOffPlateLaw plateLaw;
    PentodeModelSet set = laws.getPushModelSet();
    set.plateModel = &plateLaw;
    const PushPullPentodeStage endless (set, components, 44100.0, false);

    state = endless.getOperatingPoint();
    const double limit = endless.findInputLimit (-45.0, state, -0.1);
    EXPECT_LT (limit, -45.0 - 0.1 * BasePentodeStage::maxSearchSteps + 2.0);
    EXPECT_TRUE (std::isfinite (state.vp));
}
