/*
 * Builds single JFET stages from records of component values and checks their operating points,
 * output resistances, lookup curves and sample processing. The gain stages are chained: the output
 * resistance read from one becomes the input resistance written into the record of the next. The
 * follower test also runs audio through its stage, so the order of warm-up, first run, reset and
 * second run matters there. The last test works on the solver alone, writing component values by
 * index and reading them back through getters.
 */
#include "dsp/circuits/JFETStageSolver.h"
#include "dsp/circuits/JFETStages.h"

#include "support/AllocationChecker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

using namespace Vantor;

namespace
{
    // Resistances in ohm, capacitances in farad. The table below fills the fields by position, so
    // reordering them would silently swap values.
    struct PedalStage
    {
        double drain, source, load, coupling, bypass;
    };

    // The distortion pedal's four gain stages (supply 9 V; the first input resistance is
    // 73 kOhm, each further one the output resistance of the stage before).
    const PedalStage pedalStages[4] { { 3300, 680, 180000, 1e-7, 1e-12 },
                                      { 8200, 680, 220000, 1e-7, 2.2e-5 },
                                      { 4700, 680, 690000, 1e-7, 2.2e-5 },
                                      { 10000, 1500, 50000, 1e-6, 2.2e-5 } };

    // Lays a table row out in record order, where the drain resistor follows the input resistance.
    // The solver's setComponentValue numbers its values differently: there index 1 is the drain
    // resistor and 3 the gate resistor. k must be 0 to 3, as nothing checks it.
    JFETStageComponents pedalRecord (int k, double inputResistance)
    {
        const auto& s = pedalStages[k];
        return JFETStageComponents { { 9, inputResistance, s.drain, s.source, s.load, 1e12, 0, s.coupling, 0, s.bypass } };
    }

    // Its output stage, a source follower on JFET set 0.
    const JFETStageComponents outputStage { { 9, 50000, 1, 3300, 1e12, 100000, 0, 1e-6, 0, 0 } };
}

TEST (JFETStages, PedalGainStagesOutputResistance)
{
    double inputResistance = 73000.0;

    for (int k = 0; k < 4; ++k)
    {
        // Model set 0 belongs to the output stage, so gain stage k takes set k + 1.
        const JFETStageFullyBypassedSource stage (CircuitModels::jfetModelSet (k + 1), pedalRecord (k, inputResistance), 44100);
        const double rd = pedalStages[k].drain;

        // The drain resistor in parallel with the channel's own (high) output resistance.
        EXPECT_GT (stage.getOutputResistance(), 0.99 * rd) << k;
        EXPECT_LT (stage.getOutputResistance(), rd) << k;
        // The scale is the inverse of the divider formed by output resistance and load. For the
        // first stage, just under 3300 ohm into 180 kOhm gives about 1.018.
        EXPECT_DOUBLE_EQ (stage.getOutputScale(), (stage.getOutputResistance() + pedalStages[k].load) / pedalStages[k].load);

        // These compares are exact: the expected inverse is the double just below 1e18, so 1e18
        // itself would fail.
        EXPECT_EQ (stage.getInputCapacitance(), 1e-18);
        EXPECT_EQ (stage.getInverseInputCapacitance(), 9.999999999999999e17);
        EXPECT_EQ (stage.getGain(), 1.0);

        for (double r : stage.getOperatingPointResiduals())
            EXPECT_LT (std::abs (r), 1e-9);

        // The stage must rest with more than 0.1 mA flowing and the drain between the source
        // voltage and the 9 V supply.
        const auto& op = stage.getOperatingPoint();
        EXPECT_GT (op.id, 1e-4);
        EXPECT_GT (op.vd, op.vs);
        EXPECT_LT (op.vd, 9.0);

        // Must come last in the loop body. The second stage, for example, is built with a value
        // between 3267 and 3300 ohm.
        inputResistance = stage.getOutputResistance();
    }
}

TEST (JFETStages, SourceFollowerOutputStage)
{
    JFETStageUnbypassedSource stage (CircuitModels::jfetModelSet (0), outputStage, sourceTap, 44100);
    const auto& op = stage.getOperatingPoint();

    for (double r : stage.getOperatingPointResiduals())
        EXPECT_LT (std::abs (r), 1e-9);

    // Tap 1: the source's resistance with RLs in the scale, the DC blocker primed with Vs0.
    EXPECT_GT (stage.getOutputResistance(), 0.0);
    EXPECT_LT (stage.getOutputResistance(), 3300.0);
    EXPECT_EQ (stage.getOutputResistance(), stage.getSourceOutputResistance());
    EXPECT_DOUBLE_EQ (stage.getOutputScale(), (stage.getOutputResistance() + 100000.0) / 100000.0);
    EXPECT_EQ (stage.getDCBlocker().storedInput, op.vs);
    // The sum is 17.56 pF.
    EXPECT_DOUBLE_EQ (stage.getInputCapacitance(), 2.0 * 4e-12 + 9.56e-12);

    // Whole-volt bounds within twice the supply; the curve rises (a follower) and holds Vs0 at 0.
    const auto& curve = *stage.getOutputCurve();
    const auto& x = curve.getInterpolator().getXValues();
    const auto& y = curve.getInterpolator().getYValues();
    EXPECT_EQ (x.front(), std::trunc (x.front()));
    EXPECT_NEAR (x.back(), 17.0, 1e-9);
    EXPECT_NEAR (curve.evaluate (0.0), op.vs, 1e-12);

    // Flat stretches are allowed; a single falling step ends the test.
    for (size_t i = 1; i < y.size(); ++i)
        ASSERT_GE (y[i], y[i - 1]);

    // The gate conducts once the input passes the source by the junction voltage.
    ASSERT_TRUE (stage.hasGridCurrentCurve());
    const auto& gate = *stage.getGridCurrentCurve();
    EXPECT_EQ (gate.getInterpolator().getYValues().front(), 0.0);
    EXPECT_GT (gate.getInterpolator().getYValues().back(), 0.0);

    // At rest 0 from the first sample; beyond the table the end chord; reset restores exactly.
    for (int i = 0; i < 100; ++i)
        ASSERT_NEAR (stage.processSample (0.0), 0.0, 1e-12);

    // One volt past the end must add ten times the last table step, which ties this check to a 0.1
    // V grid.
    EXPECT_NEAR (curve.evaluate (x.back() + 1.0), y.back() + 10.0 * (y.back() - y[y.size() - 2]), 1e-9);

    std::vector<double> first, second;
    // Reserved here because second is filled while allocations are being counted; first is filled
    // before that and may grow freely.
    second.reserve (400);
    for (int i = 0; i < 400; ++i)
        first.push_back (stage.processSample (2.0 * std::sin (i * 0.1)));

    Testing::ScopedAllocationCheck check;
    // Going to 96 kHz and back must leave nothing behind, or the second run would differ from the
    // first.
    stage.setSampleRate (96000);
    stage.setSampleRate (44100);
    stage.reset();
    for (int i = 0; i < 400; ++i)
        second.push_back (stage.processSample (2.0 * std::sin (i * 0.1)));
    // Counting ends before the expectations, whose message strings may allocate.
    check.stop();

    EXPECT_TRUE (check.isClean()) << check.describe ("setSampleRate, reset, processSample");
    // Compares the samples without tolerance, so state left over from the first run would show.
    EXPECT_EQ (first, second);
}

TEST (JFETStages, DrainTap)
{
    auto record = pedalRecord (0, 73000);
    record[JFETStageComponents::sourceLoad] = 1e12;
    const JFETStageUnbypassedSource stage (CircuitModels::jfetModelSet (1), record, drainTap, 44100);

    EXPECT_EQ (stage.getOutputResistance(), stage.getDrainOutputResistance());
    EXPECT_GT (stage.getOutputResistance(), 0.0);
    EXPECT_LT (stage.getOutputResistance(), 3300.0);
    EXPECT_DOUBLE_EQ (stage.getOutputScale(), (stage.getOutputResistance() + 180000.0) / 180000.0);
    EXPECT_EQ (stage.getDCBlocker().storedInput, stage.getOperatingPoint().vd);

    // An inverting stage: the drain falls as the input rises.
    EXPECT_LT (stage.getOutputCurve()->evaluate (0.1), stage.getOutputCurve()->evaluate (-0.1));
}

TEST (JFETStageSolver, RecordOperations)
{
    auto record = pedalRecord (1, 3300);
    JFETStageSolver solver (CircuitModels::jfetModelSet (2), record, 44100);

    EXPECT_EQ (solver.getSupplyVoltage(), 9.0);
    EXPECT_EQ (solver.getDrainResistor(), 8200.0);
    EXPECT_EQ (solver.getInverseDrainResistor(), 1.0 / 8200.0);
    EXPECT_EQ (solver.getGateResistor(), 3300.0);
    EXPECT_EQ (solver.getCouplingCapacitance(), 1e-7);
    EXPECT_EQ (solver.getSourceBypassCapacitance(), 2.2e-5);
    EXPECT_EQ (solver.getDeviceCapacitance(), 4e-12);
    EXPECT_EQ (solver.getOutputScale(), 1.0);

    // The solver's scale uses the drain resistor itself, unlike the stages above: 228200 / 220000,
    // about 1.037.
    const double scale = solver.setLoadCompensation (true);
    EXPECT_DOUBLE_EQ (scale, (8200.0 + 220000.0) / 220000.0);

    // Index 1 is the drain resistor (the trimmers write it); the scale is not recomputed.
    solver.setComponentValue (1, 11000.0);
    EXPECT_EQ (solver.getDrainResistor(), 11000.0);
    EXPECT_EQ (solver.getInverseDrainResistor(), 1.0 / 11000.0);
    EXPECT_EQ (solver.getOutputScale(), scale);

    // Pairs each index with the getter that must return the written value. Index 1 is missing
    // because it was checked above.
    const struct { int index; double value; double (JFETStageSolver::*get)() const noexcept; } writes[]
    {
        { 0, 12.0, &JFETStageSolver::getSupplyVoltage },
        { 2, 1000.0, &JFETStageSolver::getSourceResistor },
        { 3, 4700.0, &JFETStageSolver::getGateResistor },
        { 4, 47000.0, &JFETStageSolver::getLoadResistor },
        { 5, 1e-5, &JFETStageSolver::getSourceBypassCapacitance },
        { 6, 2e-7, &JFETStageSolver::getCouplingCapacitance }
    };

    for (const auto& w : writes)
    {
        solver.setComponentValue (w.index, w.value);
        EXPECT_EQ ((solver.*w.get)(), w.value) << w.index;
    }

    EXPECT_EQ (solver.getInverseLoadResistor(), 1.0 / 47000.0);

    // Indices above 6 (and below 0) change nothing.
    const JFETStageSolver before = solver;
    for (int index : { 7, 8, 9, 12, -1 })
        solver.setComponentValue (index, 123.0);

    // A byte compare also catches a stray write to a member that has no getter.
    EXPECT_EQ (std::memcmp (&before, &solver, sizeof (JFETStageSolver)), 0);

    EXPECT_EQ (solver.setLoadCompensation (false), 1.0);

    solver.setSampleRate (96000);
    EXPECT_EQ (solver.getSampleRate(), 96000.0);
    EXPECT_EQ (solver.getInverseSampleRate(), 1.0 / 96000.0);

    solver.reset();
    // The second entry is 9.0 although the supply was set to 12 V above, so reset does not take it
    // from the value written there.
    const double expected[4] { 0.0, 9.0, 1.5, 0.0 };

    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (solver.getPreviousState()[i], expected[i]);
        EXPECT_EQ (solver.getSecondPreviousState()[i], expected[i]);
    }

    for (double current : solver.getCapacitorCurrents())
        EXPECT_EQ (current, 0.0);
}
