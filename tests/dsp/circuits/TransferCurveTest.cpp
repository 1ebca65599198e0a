/*
 * Checks table-driven transfer curves and a one-pole DC blocker against values worked out by hand
 * or from closed formulas. A curve is built from x and y vectors: inside the grid it evaluates one
 * cubic per segment, outside it follows straight end lines, or holds the end values in the clamped
 * variant. The filter tests set the cutoff and, where the signal matters, prime the state before
 * feeding samples, because an output depends on the previous input and output.
 */
#include "dsp/circuits/DCBlockingFilter.h"
#include "dsp/circuits/TransferCurve.h"

#include "support/AllocationChecker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace Vantor;

namespace
{
    // Adds step to the previous point each time, so rounding builds up and the last point may
    // differ slightly from first + (n - 1) * step; tests that need the exact ends read them back
    // from the vector. n must be at least 1, as x[0] is written unconditionally.
    std::vector<double> grid (double first, double step, int n)
    {
        std::vector<double> x (static_cast<size_t> (n), 0.0);
        x[0] = first;

        for (size_t i = 1; i < x.size(); ++i)
            x[i] = x[i - 1] + step;

        return x;
    }
}

TEST (CubicInterpolator, ThreePointExample)
{
    // (0, 0), (1, 1), (2, 0): M1 = -3, so the segments are 1.5 t - 0.5 t^3 and 1 - 1.5 t^2 + 0.5 t^3.
    const CubicInterpolator<double, 2> spline ({ 0.0, 1.0, 2.0 }, { 0.0, 1.0, 0.0 });
    const auto& c = spline.getSegmentCoefficients();

    ASSERT_EQ (c.size(), 12u);
    // Four coefficients per point, lowest power first. The last point starts no segment, so its
    // four are 0.
    const double expected[] { 0, 1.5, 0, -0.5, 1, 0, -1.5, 0.5, 0, 0, 0, 0 };

    for (size_t i = 0; i < 12; ++i)
        EXPECT_NEAR (c[i], expected[i], 1e-15) << i;

    // At t = 0.5 the first cubic gives 0.75 - 0.0625 and the second 1 - 0.375 + 0.0625, both
    // 0.6875.
    EXPECT_DOUBLE_EQ (spline.evaluateInside (0.5), 0.6875);
    EXPECT_DOUBLE_EQ (spline.evaluateInside (1.5), 0.6875);

    const TransferCurve curve ({ 0.0, 1.0, 2.0 }, { 0.0, 1.0, 0.0 });
    EXPECT_DOUBLE_EQ (curve.evaluate (0.5), 0.6875);

    // The end line takes the slope of the first chord, (1 - 0) / (1 - 0) = 1, not the spline's own
    // end slope of 1.5.
    for (double x : { -3.0, -0.25, 0.0 })
        EXPECT_DOUBLE_EQ (curve.evaluate (x), x);      // below: y = x

    for (double x : { 2.0, 2.5, 10.0 })
        EXPECT_DOUBLE_EQ (curve.evaluate (x), 2.0 - x); // above: y = 2 - x
}

TEST (CubicInterpolator, TwoPointsAreAStraightLine)
{
    const TransferCurve curve ({ 1.0, 3.0 }, { 2.0, 6.0 });

    for (double x : { -1.0, 1.0, 1.7, 2.9, 3.0, 8.0 })
        EXPECT_NEAR (curve.evaluate (x), 2.0 * x, 1e-14) << x;

    // The single segment is both first and last, so both end lines come from the same chord: slope
    // (6 - 2) / (3 - 1) = 2, intercept 0.
    EXPECT_EQ (curve.slopeBelow, curve.slopeAbove);
    EXPECT_EQ (curve.interceptBelow, curve.interceptAbove);
}

TEST (CubicInterpolator, FollowsASmoothFunctionOnAFineGrid)
{
    // A tanh on a 0.1 step grid, as a clipping stage's table: the spline error stays small
    // everywhere inside, and the grid points are hit.
    auto x = grid (-5.0, 0.1, 101);
    std::vector<double> y;

    for (double v : x)
        y.push_back (std::tanh (v));

    const TransferCurve curve (std::move (x), std::move (y));
    // x was moved into the curve, so the grid has to be read back from it.
    const auto& xs = curve.getInterpolator().getXValues();

    for (size_t i = 1; i + 1 < xs.size(); ++i)
        EXPECT_NEAR (curve.evaluate (xs[i]), std::tanh (xs[i]), 1e-12);

    // The stride of 0.0137 does not divide the 0.1 spacing, so the samples fall at varying places
    // within the segments.
    for (double v = -4.99; v < 4.99; v += 0.0137)
        EXPECT_NEAR (curve.evaluate (v), std::tanh (v), 2e-5) << v;
}

TEST (TransferCurve, EndsAndNaN)
{
    auto x = grid (-2.0, 0.1, 41);
    std::vector<double> y;

    for (double v : x)
        y.push_back (v * v * v);

    // Taken before the vectors are moved into the clamped curve; the first curve gets copies.
    const auto first = x.front(), last = x.back();
    const auto y0 = y.front(), y1 = y[1], yn = y.back(), yn1 = y[y.size() - 2];
    const TransferCurve curve { std::vector<double> (x), std::vector<double> (y) };
    const ClampedTransferCurve clamped (std::move (x), std::move (y));

    // The grid ends take the end lines and yield the end values.
    EXPECT_NEAR (curve.evaluate (first), y0, 1e-12);
    EXPECT_NEAR (curve.evaluate (last), yn, 1e-12);

    // Beyond them: the chords of the first and last segments; the clamped curve is flat.
    EXPECT_NEAR (curve.evaluate (first - 1.0), y0 - 10.0 * (y1 - y0), 1e-9);
    // One unit is ten grid steps, so the last chord's rise counts ten times: about 8 + 10 * (8 -
    // 6.859) = 19.41.
    EXPECT_NEAR (curve.evaluate (last + 1.0), yn + 10.0 * (yn - yn1), 1e-9);
    EXPECT_EQ (clamped.evaluate (first - 1.0), y0);
    EXPECT_EQ (clamped.evaluate (-1e300), y0);
    EXPECT_EQ (clamped.evaluate (last), yn);
    EXPECT_EQ (clamped.evaluate (1e300), yn);
    // A tolerance of 0 demands equality: inside the grid both curves must evaluate the same cubic.
    EXPECT_NEAR (clamped.evaluate (0.55), curve.evaluate (0.55), 0.0);

    // A NaN falls through both comparisons into segment 0 and comes out NaN; huge inputs stay on
    // the lines (no out-of-range index).
    EXPECT_TRUE (std::isnan (curve.evaluate (std::numeric_limits<double>::quiet_NaN())));
    EXPECT_TRUE (std::isnan (clamped.evaluate (std::numeric_limits<double>::quiet_NaN())));
    EXPECT_TRUE (std::isfinite (curve.evaluate (1e300)));
    EXPECT_EQ (curve.getInterpolator().getSegmentIndex (std::numeric_limits<double>::quiet_NaN()), 0);
    // 41 points make 40 segments, so 39 is the highest valid index.
    EXPECT_EQ (curve.getInterpolator().getSegmentIndex (1e300), 39);
}

TEST (TransferCurve, RejectsTablesItCannotBuild)
{
    EXPECT_THROW (TransferCurve ({ 1.0 }, { 2.0 }), std::invalid_argument);
    EXPECT_THROW (ClampedTransferCurve ({ 1.0, 2.0 }, { 2.0 }), std::invalid_argument);
}

TEST (TransferCurve, LookupIsRealTimeSafe)
{
    // Built before the check starts, since filling the tables allocates. The inputs then run from
    // -5 to 24.97 over a grid from 0 to 19.9, which covers both end lines and the inside.
    const TransferCurve curve (grid (0.0, 0.1, 200), grid (0.0, 0.3, 200));
    double sum = 0.0;

    Testing::ScopedAllocationCheck check;
    for (int i = 0; i < 1000; ++i)
        sum += curve.evaluate (i * 0.03 - 5.0);
    check.stop();

    EXPECT_TRUE (check.isClean()) << check.describe ("evaluate");
    EXPECT_TRUE (std::isfinite (sum));
}

//==============================================================================
TEST (DCBlockingFilter, CoefficientAt10Hz)
{
    DCBlockingFilter f (1.0, 44100.0);
    f.setCutoff (10.0);

    const double k = (1.0 / (10.0 * 6.283185307179586)) * 44100.0;
    // k is the time constant 1 / (2 pi fc) counted in samples, and the pole is k / (1 + k), here
    // 701.87 / 702.87. Exact equality also pins the order of operations, as regrouping them could
    // change the last bit.
    EXPECT_EQ (k, 701.8732990352585);
    EXPECT_EQ (f.poleCoefficient, 0.9985772684758796);
}

TEST (DCBlockingFilter, PrimedStateStepResponseAndReset)
{
    DCBlockingFilter f (1.0, 44100.0);
    f.setCutoff (10.0);
    f.setState (3.5, 0.0, true);

    // The primed level passes as 0 for ever.
    for (int i = 0; i < 10000; ++i)
        ASSERT_EQ (f.processSample (3.5), 0.0);

    // A step of s from rest: s a^(m+1) at the m-th sample after the step.
    const double s = 0.25, a = f.poleCoefficient;
    double expected = s;

    for (int m = 0; m < 200; ++m)
    {
        // The factor comes before the comparison because the first stepped sample is already
        // scaled by the pole: 0.25 * 0.998577 = 0.249644.
        expected *= a;
        EXPECT_NEAR (f.processSample (3.5 + s), expected, 1e-15) << m;
    }

    f.resetToStoredState();
    EXPECT_EQ (f.lastInput, 3.5);
    EXPECT_EQ (f.lastOutput, 0.0);
    EXPECT_EQ (f.processSample (3.5), 0.0);
}

TEST (DCBlockingFilter, SampleRateChangeKeepsCutoffAndState)
{
    DCBlockingFilter f (1.0, 44100.0);
    f.setCutoff (10.0);
    f.setState (1.0, 0.0, true);
    f.processSample (2.0);
    // Processing 2.0 after a primed 1.0 leaves a non-zero output, so a rate change that cleared or
    // re-primed the state would show.
    const double lastIn = f.lastInput, lastOut = f.lastOutput;

    f.setSampleRate (352800.0);
    EXPECT_EQ (f.cutoffFrequency, 10.0);
    EXPECT_EQ (f.lastInput, lastIn);
    EXPECT_EQ (f.lastOutput, lastOut);
    // Eight times the rate makes k eight times larger, about 5615, which moves the pole closer to
    // 1 for the same cutoff.
    const double k = (1.0 / (10.0 * 6.283185307179586)) * 352800.0;
    EXPECT_EQ (f.poleCoefficient, k / (1.0 + k));
}
