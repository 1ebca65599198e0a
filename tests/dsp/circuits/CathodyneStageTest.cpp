#include "dsp/circuits/CathodyneStage.h"

#include "support/AllocationChecker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace Vantor;

namespace
{
    // The high-gain amplifier's cathode follower: Rp 100 ohm, loads only at the cathode.
    const CathodyneStageComponents follower { { 380, 10000, 1e6, 100, 1000, 100000, 50000, 1e12, 1e12, 0, 0, 0, 0 } };

    // A phase splitter: equal plate and cathode resistors, loads at both.
    const CathodyneStageComponents splitter { { 380, 10000, 1e6, 56000, 1000, 56000, 1e6, 1e12, 1e6, 0, 0, 0, 0 } };
}

TEST (CathodyneStage, CathodeFollowerValues)
{
    const CathodyneStage stage (CircuitModels::korenTriodeSet(), follower, cathodyneCathodeTap, 44100);

    // X = (rp + Rp) / (mu + 1) = 658.3929322675642 ohm in parallel with Rk1 + Rk2.
    EXPECT_DOUBLE_EQ (658.3929322675642 * 101000.0 / (658.3929322675642 + 101000.0), 654.128835219043);
    EXPECT_DOUBLE_EQ (stage.getCathodeOutputResistance(), 654.128835219043);
    EXPECT_DOUBLE_EQ (stage.getOutputScale(), 1.013082576704381);
    EXPECT_NEAR (stage.getCathodeOutputResistance(), 654.13, 0.005);

    for (double r : stage.getOperatingPointResiduals())
        EXPECT_LT (std::abs (r), 1e-9);

    EXPECT_LT (stage.getOperatingPointIterations(), 100);

    // A follower: the cathode sits just above the grid and follows the input with a gain
    // close to 1; its curve rises everywhere.
    const auto& op = stage.getOperatingPoint();
    EXPECT_GT (op.vk, op.vg);
    const double gain = stage.getOutputCurve()->evaluate (1.0) - stage.getOutputCurve()->evaluate (0.0);
    EXPECT_GT (gain, 0.7);
    EXPECT_LT (gain, 1.0);

    const auto& y = stage.getOutputCurve()->getInterpolator().getYValues();
    for (size_t i = 1; i < y.size(); ++i)
        ASSERT_GE (y[i], y[i - 1]);
}

TEST (CathodyneStage, AtRestResetAndRate)
{
    CathodyneStage stage (CircuitModels::korenTriodeSet(), follower, cathodyneCathodeTap, 44100);

    for (int i = 0; i < 1000; ++i)
        ASSERT_NEAR (stage.processSample (0.0), 0.0, 1e-9);

    std::vector<double> first, second;
    stage.reset();
    for (int i = 0; i < 500; ++i)
        first.push_back (stage.processSample (5.0 * std::sin (i * 0.05)));

    const auto* curve = stage.getOutputCurve().get();
    second.reserve (first.size());

    Testing::ScopedAllocationCheck check;
    stage.setSampleRate (192000);
    stage.setSampleRate (44100);
    stage.reset();
    for (int i = 0; i < 500; ++i)
        second.push_back (stage.processSample (5.0 * std::sin (i * 0.05)));
    check.stop();

    EXPECT_EQ (first, second);
    EXPECT_EQ (stage.getOutputCurve().get(), curve);
    EXPECT_TRUE (check.isClean()) << check.describe ("setSampleRate, reset, processSample");
}

TEST (CathodyneStage, TapsAndTheJunctionSearch)
{
    const auto& set = CircuitModels::korenTriodeSet();
    const CathodyneStage plate (set, splitter, cathodynePlateTap, 44100);
    const CathodyneStage cathode (set, splitter, cathodyneCathodeTap, 44100);
    const CathodyneStage junction (set, splitter, cathodyneJunctionTap, 44100);

    // The search follows the junction whatever the tap: all three curves share one input range.
    const auto& xp = plate.getOutputCurve()->getInterpolator().getXValues();
    const auto& xk = cathode.getOutputCurve()->getInterpolator().getXValues();
    const auto& xj = junction.getOutputCurve()->getInterpolator().getXValues();
    EXPECT_EQ (xp.front(), xk.front());
    EXPECT_EQ (xk.front(), xj.front());
    EXPECT_EQ (xp.back(), xj.back());

    // The two outputs of a phase splitter move in opposite directions with similar swing.
    const double plateSwing = plate.getOutputCurve()->evaluate (1.0) - plate.getOutputCurve()->evaluate (-1.0);
    const double cathodeSwing = cathode.getOutputCurve()->evaluate (1.0) - cathode.getOutputCurve()->evaluate (-1.0);
    EXPECT_LT (plateSwing, 0.0);
    EXPECT_GT (cathodeSwing, 0.0);
    EXPECT_NEAR (-plateSwing / cathodeSwing, 1.0, 0.1);

    // Scales by tap: plate with RLp, junction with RLj.
    EXPECT_DOUBLE_EQ (plate.getOutputScale(), (plate.getPlateOutputResistance() + 1e6) / 1e6);
    EXPECT_DOUBLE_EQ (junction.getOutputScale(), (junction.getJunctionOutputResistance() + 1e12) / 1e12);

    // Primed on the tapped node, so each outputs 0 at rest.
    EXPECT_EQ (plate.getDCBlocker().storedInput, plate.getOperatingPoint().vp);
    EXPECT_EQ (junction.getDCBlocker().storedInput, junction.getOperatingPoint().vj);

    // Beyond the table the curve continues along its end chords.
    const auto& y = plate.getOutputCurve()->getInterpolator().getYValues();
    EXPECT_NEAR (plate.getOutputCurve()->evaluate (xp.front() - 1.0), y[0] - 10.0 * (y[1] - y[0]), 1e-6);
}
