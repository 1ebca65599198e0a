#include "dsp/circuits/TriodeStages.h"

#include "support/AllocationChecker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

using namespace Vantor;

namespace
{
    const TriodeModelSet& koren()    { return CircuitModels::korenTriodeSet(); }

    TriodeStageComponents record (double vb, double rg, double rp, double rk, double rlp, double ck = 1e-6)
    {
        return TriodeStageComponents { { vb, rg, rp, rk, rlp, 1e12, 0.0, 1e-6, 0.0, ck } };
    }

    // The stage records of the high-gain amplifier (stage 3's and stage 5's grid resistors are
    // the output resistances of the stages before them).
    const TriodeStageComponents stage1 = record (340, 95000, 110000, 1820, 500000);
    const TriodeStageComponents stage2 = record (340, 470000, 100000, 1820, 1470000);
    const TriodeStageComponents stage4 = record (380, 220000, 220000, 1820, 1100000);
    const TriodeStageComponents driver = record (380, 1000, 68000, 3300, 100000, 0.0);
    const FeedbackTriodeStageComponents stage6 { { 380, 500000, 100000, 2200, 500000, 1e12, 0.0, 1e-6, 0.0, 1e6 } };

    TriodeStageComponents withGridResistor (TriodeStageComponents c, double rg)
    {
        c[TriodeStageComponents::gridResistor] = rg;
        return c;
    }

    TriodeStageComponents stage3()
    {
        return withGridResistor (record (340, 0, 100000, 39000, 330000, 0.0), FullyBypassedCathodeTriodeStage (koren(), stage2, 44100).getOutputResistance());
    }

    TriodeStageComponents stage5()
    {
        return withGridResistor (record (380, 0, 220000, 2200, 2000000, 0.0), FullyBypassedCathodeTriodeStage (koren(), stage4, 44100).getOutputResistance());
    }

    /** The curve falls from cut-off to its minimum and rises only after it (grid current at
        strong drive lifts the plate again): no wiggle anywhere. Returns the input of the minimum. */
    template <typename Curve>
    double expectFallThenRise (const Curve& curve)
    {
        const auto& x = curve.getInterpolator().getXValues();
        const auto& y = curve.getInterpolator().getYValues();
        size_t minimum = 0;

        for (size_t i = 1; i < y.size(); ++i)
            if (y[i] < y[minimum])
                minimum = i;

        for (size_t i = 1; i <= minimum; ++i)
            EXPECT_LE (y[i], y[i - 1]) << "at " << x[i];

        for (size_t i = minimum + 1; i < y.size(); ++i)
            EXPECT_GE (y[i], y[i - 1]) << "at " << x[i];

        return x[minimum];
    }

    std::vector<double> noise (int n, double amplitude)
    {
        std::mt19937 random (7);
        std::uniform_real_distribution<double> d (-amplitude, amplitude);
        std::vector<double> v (size_t (n), 0.0);

        for (auto& s : v)
            s = d (random);

        return v;
    }
}

TEST (TriodeStages, SmallSignalValues)
{
    const FullyBypassedCathodeTriodeStage bypassed (koren(), record (340, 1e6, 220000, 1500, 1e12), 44100);
    EXPECT_DOUBLE_EQ (bypassed.getOutputResistance(), 48672.566371681416);
    EXPECT_DOUBLE_EQ (bypassed.getGain(), 73.2658407079646);
    EXPECT_DOUBLE_EQ (bypassed.getInputCapacitance(), 74.2658407079646 * 2.4e-12 + 2.3e-12);

    const UnbypassedCathodeTriodeStage plate (koren(), record (380, 48672.566371681416, 220000, 2200, 2000000), plateTap, 44100);
    EXPECT_DOUBLE_EQ (plate.getGain(), 42.09601444853928);
    EXPECT_DOUBLE_EQ (plate.getOutputResistance(), 121561.19070282056);
    EXPECT_DOUBLE_EQ (plate.getOutputScale(), 1.0607805953514102);
    EXPECT_DOUBLE_EQ (plate.getCathodeOutputResistance(), 1264.0438012024179);

    // Tap 1: the cathode's resistance, the cathode load in the scale, the curve and the DC
    // blocker on the cathode.
    auto loaded = record (380, 48672.566371681416, 220000, 2200, 2000000);
    loaded[TriodeStageComponents::cathodeLoad] = 10000.0;
    const UnbypassedCathodeTriodeStage cathode (koren(), loaded, cathodeTap, 44100);
    EXPECT_DOUBLE_EQ (cathode.getOutputResistance(), 1264.0438012024179);
    EXPECT_DOUBLE_EQ (cathode.getOutputScale(), (1264.0438012024179 + 10000.0) / 10000.0);
    EXPECT_NEAR (cathode.getOutputCurve()->evaluate (0.0), cathode.getOperatingPoint().vk, 1e-9);
    EXPECT_EQ (cathode.getDCBlocker().storedInput, cathode.getOperatingPoint().vk);
    EXPECT_GT (cathode.getOutputCurve()->evaluate (1.0), cathode.getOutputCurve()->evaluate (-1.0));
}

TEST (TriodeStages, HighGainAmplifierStages)
{
    const FullyBypassedCathodeTriodeStage s1 (koren(), stage1, 44100), s2 (koren(), stage2, 44100), s4 (koren(), stage4, 44100);
    const UnbypassedCathodeTriodeStage s3 (koren(), stage3(), plateTap, 44100), s5 (koren(), stage5(), plateTap, 44100);
    const UnbypassedCathodeWithLoadToGridFeedbackTriodeStage s6 (koren(), stage6, plateTap, 44100);
    const UnbypassedCathodeTriodeStage drive (koren(), driver, plateTap, 44100);

    // The driving resistances the amplifier hands to its filters.
    EXPECT_NEAR (s1.getOutputResistance(), 39855.07, 0.005);
    EXPECT_NEAR (s2.getOutputResistance(), 38461.54, 0.005);
    EXPECT_NEAR (s3.getOutputResistance(), 97416.43, 0.005);
    EXPECT_NEAR (s4.getOutputResistance(), 48672.57, 0.005);
    EXPECT_NEAR (s5.getOutputResistance(), 121561.19, 0.005);
    EXPECT_NEAR (s6.getOutputResistance(), 12975.63, 0.005);
    EXPECT_NEAR (drive.getOutputResistance(), 57591.77, 0.005);

    // Settled operating points with a conducting valve between ground and the supply.
    for (const BaseTriodeStage* s : { (const BaseTriodeStage*) &s1, (const BaseTriodeStage*) &s2, (const BaseTriodeStage*) &s3,
                                      (const BaseTriodeStage*) &s4, (const BaseTriodeStage*) &s5, (const BaseTriodeStage*) &s6,
                                      (const BaseTriodeStage*) &drive })
    {
        for (double r : s->getOperatingPointResiduals())
            EXPECT_LT (std::abs (r), 1e-9);

        EXPECT_LT (s->getOperatingPointIterations(), 100);
        const auto& op = s->getOperatingPoint();
        EXPECT_GT (op.ip, 1e-5);
        EXPECT_GT (op.vk, 0.0);
        EXPECT_LT (op.vp, 380.0);
        EXPECT_GT (op.vp, op.vk);
    }

    // The lower searches end in cut-off within tens of volts, far from the -Vb guard; the upper
    // ones at the supply. Each curve falls from cut-off through the operating point to its
    // minimum well above the input range a preamplifier stage sees.
    for (const auto* curve : { s3.getOutputCurve().get(), s5.getOutputCurve().get(), drive.getOutputCurve().get() })
    {
        const auto& x = curve->getInterpolator().getXValues();
        EXPECT_GT (x.front(), -80.0);
        EXPECT_LT (x.front(), -5.0);
        EXPECT_NEAR (x.back(), x.back() > 360.0 ? 380.0 : 340.0, 0.1);
        EXPECT_GT (expectFallThenRise (*curve), 10.0);
    }

    const auto& x6 = s6.getOutputCurve()->getInterpolator().getXValues();
    EXPECT_GT (x6.front(), -100.0);
    expectFallThenRise (*s6.getOutputCurve());
}

TEST (TriodeStages, AtRestTheOutputIsZeroFromTheFirstSample)
{
    UnbypassedCathodeTriodeStage s5 (koren(), stage5(), plateTap, 352800);

    for (int i = 0; i < 1000; ++i)
        ASSERT_NEAR (s5.processSample (0.0), 0.0, 1e-9) << i;

    // The feedback stage too (with this grid law no grid current flows at the operating point,
    // so its DC and signal equations agree at 0 V); a held input level settles away with the DC
    // blocker's 10 Hz time constant: the output decays as a^n.
    UnbypassedCathodeWithLoadToGridFeedbackTriodeStage s6 (koren(), stage6, plateTap, 44100);

    for (int i = 0; i < 1000; ++i)
        ASSERT_NEAR (s6.processSample (0.0), 0.0, 1e-9) << i;

    const double a = s6.getDCBlocker().poleCoefficient;
    const double first = s6.processSample (0.5);
    EXPECT_LT (first, -0.5);    // inverting, gain about -Rf / Rg

    double y = first;
    for (int n = 1; n <= 44100; ++n)
    {
        y = s6.processSample (0.5);

        if (n == 4410)
        {
            EXPECT_NEAR (y / first, std::pow (a, 4410), 1e-9);
        }
    }

    EXPECT_LT (std::abs (y), 1e-20);
}

TEST (TriodeStages, ResetAndSampleRate)
{
    UnbypassedCathodeTriodeStage stage (koren(), stage5(), plateTap, 44100);
    UnbypassedCathodeWithLoadToGridFeedbackTriodeStage feedback (koren(), stage6, plateTap, 44100);
    const auto signal = noise (2000, 3.0);

    std::vector<double> fresh, fresh6;
    for (double x : signal)
    {
        fresh.push_back (stage.processSample (x));
        fresh6.push_back (feedback.processSample (x));
    }

    // Real-time operations: no allocation, no lock.
    const auto* curveBefore = stage.getOutputCurve().get();
    const auto op = stage.getOperatingPoint();
    const double lastIn = stage.getDCBlocker().lastInput, lastOut = stage.getDCBlocker().lastOutput;

    std::vector<double> again, again6;
    again.reserve (signal.size());
    again6.reserve (signal.size());

    Testing::ScopedAllocationCheck check;
    stage.setSampleRate (352800);
    feedback.setSampleRate (352800);
    const double midIn = stage.getDCBlocker().lastInput, midOut = stage.getDCBlocker().lastOutput;
    stage.setSampleRate (44100);
    feedback.setSampleRate (44100);
    stage.reset();
    feedback.reset();
    check.stop();

    EXPECT_TRUE (check.isClean()) << check.describe ("setSampleRate, reset");

    // A rate change touches only the DC blocker's coefficient.
    EXPECT_EQ (midIn, lastIn);
    EXPECT_EQ (midOut, lastOut);
    EXPECT_EQ (stage.getOutputCurve().get(), curveBefore);
    EXPECT_EQ (stage.getOperatingPoint().vp, op.vp);

    // After reset the stage answers as it did when new, to the bit.
    Testing::ScopedAllocationCheck processing;
    for (double x : signal)
    {
        again.push_back (stage.processSample (x));
        again6.push_back (feedback.processSample (x));
    }
    processing.stop();

    EXPECT_TRUE (processing.isClean()) << processing.describe ("processSample");
    EXPECT_EQ (again, fresh);
    EXPECT_EQ (again6, fresh6);
    EXPECT_EQ (stage.getWorkingState().vp, op.vp);
}

TEST (TriodeStages, BeyondTheTable)
{
    UnbypassedCathodeTriodeStage stage (koren(), driver, plateTap, 44100);
    UnbypassedCathodeWithLoadToGridFeedbackTriodeStage feedback (koren(), stage6, plateTap, 44100);

    // The unbypassed stage continues along its last chord, the feedback stage holds its end values.
    const auto& curve = *stage.getOutputCurve();
    const auto& y = curve.getInterpolator().getYValues();
    const double top = curve.getInterpolator().getXValues().back();
    EXPECT_NEAR (curve.evaluate (top + 10.0), y.back() + 100.0 * (y.back() - y[y.size() - 2]), 1e-6);

    const auto& clamped = *feedback.getOutputCurve();
    const auto& x6 = clamped.getInterpolator().getXValues();
    EXPECT_EQ (clamped.evaluate (x6.front() - 50.0), clamped.getInterpolator().getYValues().front());
    EXPECT_EQ (clamped.evaluate (x6.back() + 50.0), clamped.getInterpolator().getYValues().back());

    // A huge or non-finite input never reads outside the table.
    EXPECT_TRUE (std::isfinite (stage.processSample (1e30)));
    EXPECT_TRUE (std::isfinite (feedback.processSample (-1e30)));
}
