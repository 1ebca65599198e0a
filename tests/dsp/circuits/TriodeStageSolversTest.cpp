#include "dsp/circuits/CircuitModelSets.h"
#include "dsp/circuits/TriodeStageSolvers.h"

#include "support/AllocationChecker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <numbers>
#include <string_view>
#include <vector>

using namespace Vantor;

namespace
{
    // The first two preamplifier stages of an amplifier model and their operating points.
    const TriodePairStageComponents pairComponents { { 324, 68000, 220000, 1500, 500000, 1e12, 0, 3.1830988618379068e-8, 0, 25e-6,
                                                       324, 100000, 830000, 47e-9 } };
    const TriodePairStageSolver::NodeVoltages pairOperatingPoint { 0, 207.64207369363504, 2.129336287198202, 0, 234.93421402301311, 0 };

    const TriodeFollowerStageComponents followerComponents { { 282, 1000, 100000, 1500, 0, 25e-6, 282, 56000, 110000, 220e-9 } };
    const TriodeFollowerStageSolver::NodeVoltages followerOperatingPoint { 0, 178.50492734992494, 1.4566343017146839, 177.96019579556622, 0 };

    constexpr double highRate = 192000.0;

    TriodePairStageSolver makePair (double fs = highRate, const TriodeModelSet& set = CircuitModels::capacitanceFreeVantorTriodeSet())
    {
        TriodePairStageSolver pair (set, pairComponents, fs);
        pair.setInitialState (pairOperatingPoint, true);
        return pair;
    }

    TriodeFollowerStageSolver makeFollower (double fs = highRate, const TriodeModelSet& setB = CircuitModels::vantorTriodeSet(),
                                            const TriodeModelSet& setA = CircuitModels::capacitanceFreeVantorTriodeSet())
    {
        TriodeFollowerStageSolver follower (setA, setB, followerComponents, float (fs));
        follower.setInitialState (followerOperatingPoint, true);
        return follower;
    }

    /** Plucked notes: a few decaying harmonics each, restarted every 0.1 s, peak about `peak`. */
    std::vector<double> guitarLikeSignal (double fs, double seconds, double peak)
    {
        const double notes[] { 82.41, 196.0, 329.63, 110.0 };
        std::vector<double> x (size_t (seconds * fs));

        for (size_t n = 0; n < x.size(); ++n)
        {
            const double t = double (n) / fs;
            const int note = int (t / 0.1);
            const double tn = t - 0.1 * note, f = notes[note % 4];
            double v = 0.0;

            for (int h = 1; h <= 5; ++h)
                v += std::sin (2.0 * std::numbers::pi * h * f * tn) * std::exp (-tn * 8.0 * h) / h;

            x[n] = peak * 0.6 * v;
        }

        return x;
    }

    template <typename Solver>
    std::vector<double> play (Solver& solver, const std::vector<double>& input)
    {
        std::vector<double> y (input.size());

        for (size_t n = 0; n < input.size(); ++n)
            y[n] = solver.processSample (input[n]);

        return y;
    }

    /** Amplitude of the sine of frequency f in y[start..], over whole periods. */
    double toneAmplitude (const std::vector<double>& y, size_t start, double f, double fs)
    {
        double c = 0.0, s = 0.0;

        for (size_t n = start; n < y.size(); ++n)
        {
            const double w = 2.0 * std::numbers::pi * f * double (n) / fs;
            c += y[n] * std::cos (w);
            s += y[n] * std::sin (w);
        }

        return 2.0 * std::hypot (c, s) / double (y.size() - start);
    }

    struct LawPartials
    {
        double current = 0, dVg = 0, dVk = 0, dVp = 0;
    };

    template <typename Law>
    LawPartials partials (const Law& law, double vg, double vk, double vp)
    {
        LawPartials p;
        law.getCurrentAndDerivatives (vg, vk, vp, p.current, p.dVg, p.dVk, p.dVp);
        return p;
    }

    /** A grid law that Newton cannot settle: a current step of +-height at grid-to-cathode
        voltage `threshold`, with zero slope. It is a pure function of its arguments, so a restart
        from the same point takes the same first step, and it records every grid voltage it sees. */
    class SteppedGridLaw final : public TriodeGridCurrentModel
    {
    public:
        SteppedGridLaw (double stepHeight, double stepThreshold) : height (stepHeight), threshold (stepThreshold) {}

        mutable std::vector<double> gridVoltages;

        double getCurrent (double vg, double vk, double) const noexcept override    { return vg - vk > threshold ? height : -height; }
        double getPlateDerivative (double, double, double) const noexcept override   { return 0.0; }
        double getGridDerivative (double, double, double) const noexcept override    { return 0.0; }
        double getCathodeDerivative (double, double, double) const noexcept override { return 0.0; }

        void getCurrentAndDerivatives (double vg, double vk, double vp,
                                       double& current, double& dVg, double& dVk, double& dVp) const noexcept override
        {
            gridVoltages.push_back (vg);
            current = getCurrent (vg, vk, vp);
            dVg = dVk = dVp = 0.0;
        }

        double solveGridNode (double&, double, double, double) const noexcept override    { return 0.0; }

    private:
        double height, threshold;
    };

    /** Wraps a grid law and records the electrode voltages of every evaluation. */
    class RecordingGridLaw final : public TriodeGridCurrentModel
    {
    public:
        explicit RecordingGridLaw (const TriodeGridCurrentModel& law) : inner (law) { calls.reserve (1 << 16); }

        mutable std::vector<std::array<double, 3>> calls;   // vg, vk, vp

        double getCurrent (double vg, double vk, double vp) const noexcept override            { return inner.getCurrent (vg, vk, vp); }
        double getPlateDerivative (double vg, double vk, double vp) const noexcept override    { return inner.getPlateDerivative (vg, vk, vp); }
        double getGridDerivative (double vg, double vk, double vp) const noexcept override     { return inner.getGridDerivative (vg, vk, vp); }
        double getCathodeDerivative (double vg, double vk, double vp) const noexcept override  { return inner.getCathodeDerivative (vg, vk, vp); }

        void getCurrentAndDerivatives (double vg, double vk, double vp,
                                       double& current, double& dVg, double& dVk, double& dVp) const noexcept override
        {
            calls.push_back ({ vg, vk, vp });
            inner.getCurrentAndDerivatives (vg, vk, vp, current, dVg, dVk, dVp);
        }

        double solveGridNode (double& vg, double vk, double r, double g) const noexcept override  { return inner.solveGridNode (vg, vk, r, g); }

    private:
        const TriodeGridCurrentModel& inner;
    };

    /** Small-signal nodal model of a stage around its operating point, solved at one frequency:
        sum over elements of the currents leaving each node = the current injected by the input
        through its grid resistor. Nodes at a supply or at ground are not listed. */
    struct SmallSignalCircuit
    {
        using Complex = std::complex<double>;
        static constexpr int maxNodes = 6;
        int numNodes;
        Complex y[maxNodes][maxNodes] {};
        Complex injected[maxNodes] {};

        /** Admittance between two nodes, -1 for a fixed node. */
        void admittance (int a, int b, Complex g)
        {
            if (a >= 0) y[a][a] += g;
            if (b >= 0) y[b][b] += g;
            if (a >= 0 && b >= 0) { y[a][b] -= g; y[b][a] -= g; }
        }

        /** A law's current entering the device at node `from` and leaving it at node `to`, with its
            partials by the grid, cathode and plate nodes (-1 for fixed ones). */
        void device (int from, int to, int grid, int cathode, int plate, const LawPartials& p)
        {
            const int controls[] { grid, cathode, plate };
            const double slopes[] { p.dVg, p.dVk, p.dVp };

            for (int c = 0; c < 3; ++c)
            {
                if (controls[c] < 0)
                    continue;
                if (from >= 0) y[from][controls[c]] += slopes[c];
                if (to >= 0) y[to][controls[c]] -= slopes[c];
            }
        }

        /** Node voltages per volt of input, by Gaussian elimination with partial pivoting. */
        std::vector<Complex> solve() const
        {
            std::vector<std::vector<Complex>> m (size_t (numNodes), std::vector<Complex> (size_t (numNodes + 1)));

            for (int r = 0; r < numNodes; ++r)
            {
                for (int c = 0; c < numNodes; ++c)
                    m[size_t (r)][size_t (c)] = y[r][c];
                m[size_t (r)][size_t (numNodes)] = injected[r];
            }

            for (size_t k = 0; k < size_t (numNodes); ++k)
            {
                size_t pivot = k;
                for (size_t r = k + 1; r < size_t (numNodes); ++r)
                    if (std::abs (m[r][k]) > std::abs (m[pivot][k]))
                        pivot = r;
                std::swap (m[k], m[pivot]);

                for (size_t r = k + 1; r < size_t (numNodes); ++r)
                {
                    const Complex f = m[r][k] / m[k][k];
                    for (size_t c = k; c <= size_t (numNodes); ++c)
                        m[r][c] -= f * m[k][c];
                }
            }

            std::vector<Complex> v (static_cast<size_t> (numNodes));
            for (size_t k = size_t (numNodes); k-- > 0;)
            {
                Complex sum = m[k][size_t (numNodes)];
                for (size_t c = k + 1; c < size_t (numNodes); ++c)
                    sum -= m[k][c] * v[c];
                v[k] = sum / m[k][k];
            }

            return v;
        }
    };

    /** Complex amplitude of the tone of frequency f in x[start..], over whole periods. */
    std::complex<double> tonePhasor (const std::vector<double>& x, size_t start, double f, double fs)
    {
        std::complex<double> sum;

        for (size_t n = start; n < x.size(); ++n)
            sum += x[n] * std::polar (1.0, -2.0 * std::numbers::pi * f * double (n) / fs);

        return 2.0 * sum / double (x.size() - start);
    }

    /** Checks the damping schedule from the grid voltages the law saw in one sample: every cycle
        restarts from the previous solution (grid A at 0 V, as primed), so its first step is the
        first cycle's step times 0.73^r. The single iteration of the last cycle is read from the
        stored solution. */
    void expectDampingSchedule (const std::vector<double>& seen, const std::vector<int>& cycleLengths, double storedGrid, double primedGrid)
    {
        const double firstStep = seen[1] - seen[0];
        ASSERT_GT (std::abs (firstStep), 1e-3);

        size_t start = 0;

        for (size_t r = 0; r < cycleLengths.size(); ++r)
        {
            EXPECT_EQ (seen[start], primedGrid) << "cycle " << r << " starts from the previous solution";

            const double step = (r + 1 < cycleLengths.size() ? seen[start + 1] : storedGrid) - seen[start];
            EXPECT_NEAR (step / firstStep, std::pow (0.73, double (r)), 1e-12) << "cycle " << r;
            start += size_t (cycleLengths[r]);
        }

        EXPECT_EQ (start, seen.size());
    }
}

//==============================================================================
TEST (TriodeStageSolvers, OutputResistanceAndLoadCompensationScale)
{
    const auto& set = CircuitModels::capacitanceFreeVantorTriodeSet();
    const std::array<double, 10> singleComponents { 324, 68000, 220000, 1500, 500000, 1e12, 0, 3.1830988618379068e-8, 0, 25e-6 };
    TriodeStageSolver single (set, singleComponents, highRate);
    auto pair = makePair();
    auto follower = makeFollower();

    // 220k || 62.5k; 56k || (100k + 62.5k) / (1 + mu).
    const double pairSource = 220000.0 * 62500.0 / (220000.0 + 62500.0);
    const double followerSource = (100000.0 + 62500.0) / (1.0 + 89.5544);

    struct Case { const char* name; double rout, expectedRout, load, scaleOn, scaleOff; };
    const Case cases[]
    {
        { "single", single.getOutputResistance(), pairSource, 500000.0, single.setLoadCompensation (true), single.setLoadCompensation (false) },
        { "pair", pair.getOutputResistance(), pairSource, 500000.0, pair.setLoadCompensation (true), pair.setLoadCompensation (false) },
        { "follower", follower.getOutputResistance(), 56000.0 * followerSource / (56000.0 + followerSource), 110000.0,
          follower.setLoadCompensation (true), follower.setLoadCompensation (false) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_NEAR (c.rout, c.expectedRout, 1e-9 * c.expectedRout);
        EXPECT_DOUBLE_EQ (c.scaleOn, (c.expectedRout + c.load) / c.load);
        EXPECT_EQ (c.scaleOff, 1.0);
    }

    EXPECT_NEAR (pair.getOutputResistance(), 48672.566, 0.0005);
    EXPECT_NEAR (follower.getOutputResistance(), 1738.78, 0.005);
}

TEST (TriodeStageSolvers, LoadCompensationScalesOnlyTheOutput)
{
    const auto input = guitarLikeSignal (highRate, 0.05, 1.0);

    auto pairOn = makePair(), pairOff = makePair();
    const double pairScale = pairOn.setLoadCompensation (true);
    auto followerOn = makeFollower(), followerOff = makeFollower();
    const double followerScale = followerOn.setLoadCompensation (true);

    const auto yPairOn = play (pairOn, input), yPairOff = play (pairOff, input);
    const auto yFollowerOn = play (followerOn, input), yFollowerOff = play (followerOff, input);

    for (size_t n = 0; n < input.size(); ++n)
    {
        ASSERT_EQ (yPairOn[n], yPairOff[n] * pairScale) << n;
        ASSERT_EQ (yFollowerOn[n], yFollowerOff[n] * followerScale) << n;
    }

    EXPECT_EQ (yPairOff.back(), pairOff.getNodeVoltages()[TriodePairStageSolver::outputA]);
    EXPECT_EQ (yFollowerOff.back(), followerOff.getNodeVoltages()[TriodeFollowerStageSolver::output]);
    EXPECT_GT (*std::max_element (yPairOff.begin(), yPairOff.end()), 1.0) << "the pair amplifies";
}

//==============================================================================
TEST (TriodeStageSolvers, PrimedStagesRestOnSilence)
{
    // Output within 1 nV of 0 and every node within 1 uV of its operating point, at any rate,
    // settling in one or two iterations and without subnormal values.
    for (const double fs : { 44100.0, highRate })
    {
        SCOPED_TRACE (fs);

        auto pair = makePair (fs);
        pair.setLoadCompensation (true);

        auto followerOnVantor = makeFollower (fs, CircuitModels::vantorTriodeSet());
        auto followerOnCapacitanceFree = makeFollower (fs, CircuitModels::capacitanceFreeVantorTriodeSet());
        followerOnVantor.setLoadCompensation (true);

        int worstIterations = 0;

        for (int n = 0; n < int (fs / 4); ++n)
        {
            ASSERT_LE (std::abs (pair.processSample (0.0)), 1e-9) << n;
            ASSERT_LE (std::abs (followerOnVantor.processSample (0.0)), 1e-9) << n;
            ASSERT_LE (std::abs (followerOnCapacitanceFree.processSample (0.0)), 1e-9) << n;
            worstIterations = std::max ({ worstIterations, pair.getLastIterationCount(), followerOnVantor.getLastIterationCount() });
        }

        EXPECT_LE (worstIterations, 2);

        for (const double v : pair.getNodeVoltages())
            EXPECT_NE (std::fpclassify (v), FP_SUBNORMAL);
        for (const double v : followerOnVantor.getNodeVoltages())
            EXPECT_NE (std::fpclassify (v), FP_SUBNORMAL);

        for (int i = 0; i < 6; ++i)
            EXPECT_NEAR (pair.getNodeVoltages()[size_t (i)], pairOperatingPoint[size_t (i)], 1e-6) << "pair node " << i;

        for (int i = 0; i < 5; ++i)
        {
            EXPECT_NEAR (followerOnVantor.getNodeVoltages()[size_t (i)], followerOperatingPoint[size_t (i)], 1e-6) << "follower node " << i;
            EXPECT_NEAR (followerOnCapacitanceFree.getNodeVoltages()[size_t (i)], followerOperatingPoint[size_t (i)], 1e-6) << "follower node " << i;
        }
    }
}

TEST (TriodeStageSolvers, SmallSignalGainMatchesTheLinearisedCircuit)
{
    // A 10 mV, 3 kHz tone: the bypass capacitors short the cathodes and the coupling capacitors
    // pass, so the midband gain follows from the laws' slopes at the operating point alone.
    const double f = 3000.0, amplitude = 0.01;
    std::vector<double> tone (size_t (0.4 * highRate));

    for (size_t n = 0; n < tone.size(); ++n)
        tone[n] = amplitude * std::sin (2.0 * std::numbers::pi * f * double (n) / highRate);

    const size_t settled = size_t (0.3 * highRate);
    const auto& plateLaw = CircuitModels::vantorPlateLaw();
    const auto& gridLaw = CircuitModels::quadraticToLinearGridLaw();

    {
        auto pair = makePair();
        const auto& p = pairOperatingPoint;
        const auto a = partials (plateLaw, p[0], p[2], p[1]);
        const double expected = a.dVg / (a.dVp + 1.0 / 220000.0 + 1.0 / 500000.0);
        EXPECT_NEAR (toneAmplitude (play (pair, tone), settled, f, highRate) / amplitude, expected, 0.01 * expected);
    }

    {
        auto follower = makeFollower();
        const auto& p = followerOperatingPoint;
        const auto a = partials (plateLaw, p[0], p[2], p[1]);
        const auto b = partials (plateLaw, p[1], p[3], 282.0);
        const auto bg = partials (gridLaw, p[1], p[3], 282.0);

        // Cathode B: (b.dVg + bg.dVg) v1 = (G + bg.dVg - b.dVk) v3; plate A: -(GpA + a.dVp + bg.dVg) v1 + bg.dVg v3 = a.dVg vin.
        const double cathodeLoad = 1.0 / 56000.0 + 1.0 / 110000.0;
        const double follow = (b.dVg + bg.dVg) / (cathodeLoad + bg.dVg - b.dVk);
        const double plateGain = -a.dVg / (1.0 / 100000.0 + a.dVp + bg.dVg - bg.dVg * follow);
        const double expected = std::abs (plateGain * follow);
        EXPECT_NEAR (toneAmplitude (play (follower, tone), settled, f, highRate) / amplitude, expected, 0.01 * expected);
    }
}

//==============================================================================
TEST (TriodeStageSolvers, UnsettledIterationRunsTheWholeScheduleAndKeepsTheLastIterate)
{
    const auto& vantor = CircuitModels::vantorTriodeSet();

    {
        const SteppedGridLaw law (1e-4, -1.0);
        const TriodeModelSet set { &law, vantor.plateModel, vantor.rp, vantor.cgk, vantor.cgp, vantor.cpk };
        TriodePairStageSolver pair (set, pairComponents, highRate);
        pair.setInitialState (pairOperatingPoint, true);
        law.gridVoltages.reserve (1000);

        pair.processSample (0.0);
        EXPECT_EQ (pair.getLastIterationCount(), 161);
        ASSERT_EQ (law.gridVoltages.size(), 161u);
        expectDampingSchedule (law.gridVoltages, { 6, 11, 21, 41, 81, 1 }, pair.getNodeVoltages()[0], 0.0);

        // The stored iterate is the next sample's history: its extrapolated start is 2 x[n-1] - x[n-2].
        const double stored = pair.getNodeVoltages()[0];
        law.gridVoltages.clear();
        pair.processSample (0.0);
        EXPECT_EQ (law.gridVoltages.front(), 2.0 * stored - pairOperatingPoint[0]);
        EXPECT_EQ (pair.getLastIterationCount(), 161);
    }

    {
        const SteppedGridLaw law (1e-3, -1.0);
        const TriodeModelSet setA { &law, vantor.plateModel, vantor.rp, vantor.cgk, vantor.cgp, vantor.cpk };
        TriodeFollowerStageSolver follower (setA, vantor, followerComponents, float (highRate));
        follower.setInitialState (followerOperatingPoint, true);
        law.gridVoltages.reserve (4000);

        follower.processSample (0.0);
        EXPECT_EQ (follower.getLastIterationCount(), 1794);
        ASSERT_EQ (law.gridVoltages.size(), 1794u);
        expectDampingSchedule (law.gridVoltages, { 8, 15, 29, 57, 113, 225, 449, 897, 1 }, follower.getNodeVoltages()[0], 0.0);
    }
}

TEST (TriodeStageSolvers, NonFiniteInputEndsTheIterationAndResetRecovers)
{
    const auto input = guitarLikeSignal (highRate, 0.01, 1.0);
    auto pair = makePair(), freshPair = makePair();
    auto follower = makeFollower(), freshFollower = makeFollower();

    play (pair, input);
    play (follower, input);

    // A NaN step fails every "moved" test at once; an infinite one moves, and the next is NaN.
    struct Case { double input; int iterations; };
    for (const auto c : { Case { std::numeric_limits<double>::quiet_NaN(), 1 }, Case { std::numeric_limits<double>::infinity(), 2 } })
    {
        SCOPED_TRACE (c.input);
        EXPECT_FALSE (std::isfinite (pair.processSample (c.input)));
        EXPECT_LE (pair.getLastIterationCount(), c.iterations);
        EXPECT_FALSE (std::isfinite (follower.processSample (c.input)));
        EXPECT_LE (follower.getLastIterationCount(), c.iterations);
    }

    pair.reset();
    follower.reset();
    EXPECT_EQ (play (pair, input), play (freshPair, input));
    EXPECT_EQ (play (follower, input), play (freshFollower, input));
}

//==============================================================================
TEST (TriodeStageSolvers, ResetRestoresTheStoredInitialState)
{
    const auto input = guitarLikeSignal (highRate, 0.03, 2.0);

    auto pair = makePair();
    auto follower = makeFollower();
    const auto firstPair = play (pair, input);
    const auto firstFollower = play (follower, input);

    pair.reset();
    follower.reset();
    EXPECT_EQ (pair.getNodeVoltages(), pairOperatingPoint);
    EXPECT_EQ (follower.getNodeVoltages(), followerOperatingPoint);
    EXPECT_EQ (play (pair, input), firstPair) << "history and capacitor currents restored";
    EXPECT_EQ (play (follower, input), firstFollower);

    TriodeStageSolver single (CircuitModels::capacitanceFreeVantorTriodeSet(), pairComponents, highRate);
    EXPECT_EQ (single.getNodeVoltages(), (TriodeStageSolver::NodeVoltages { 0, 300, 2, 0 }));
    single.setInitialState ({ 0, 250, 1.5, 0 }, false);
    EXPECT_EQ (single.getNodeVoltages(), (TriodeStageSolver::NodeVoltages { 0, 300, 2, 0 }));
    single.reset();
    EXPECT_EQ (single.getNodeVoltages(), (TriodeStageSolver::NodeVoltages { 0, 250, 1.5, 0 }));
}

TEST (TriodeStageSolvers, InitialStateWithoutTheFlagTakesEffectAtTheNextReset)
{
    const auto input = guitarLikeSignal (highRate, 0.02, 1.0);
    const TriodePairStageSolver::NodeVoltages otherPair { 0, 200, 2.2, 0, 230, 0 };
    const TriodeFollowerStageSolver::NodeVoltages otherFollower { 0, 170, 1.4, 170, 0 };

    auto pair = makePair(), pairReference = makePair(), pairOther = makePair();
    pairOther.setInitialState (otherPair, true);
    auto follower = makeFollower(), followerReference = makeFollower(), followerOther = makeFollower();
    followerOther.setInitialState (otherFollower, true);

    pair.setInitialState (otherPair, false);
    follower.setInitialState (otherFollower, false);
    EXPECT_EQ (play (pair, input), play (pairReference, input)) << "the running state is untouched";
    EXPECT_EQ (play (follower, input), play (followerReference, input));

    pair.reset();
    follower.reset();
    EXPECT_EQ (play (pair, input), play (pairOther, input));
    EXPECT_EQ (play (follower, input), play (followerOther, input));
}

//==============================================================================
TEST (TriodeStageSolvers, LoudGuitarStaysFiniteAndBounded)
{
    // Tens of volts at the follower's grid drive both triodes into grid current and cut-off.
    auto pair = makePair();
    auto follower = makeFollower();
    pair.setLoadCompensation (true);
    const double followerScale = follower.setLoadCompensation (true);

    const auto pairIn = guitarLikeSignal (highRate, 0.4, 8.0);
    const auto followerIn = guitarLikeSignal (highRate, 0.4, 60.0);
    const auto pairOut = play (pair, pairIn);
    const auto followerOut = play (follower, followerIn);

    for (size_t n = 0; n < pairOut.size(); ++n)
    {
        ASSERT_TRUE (std::isfinite (pairOut[n]) && std::abs (pairOut[n]) < 2.0 * 324.0) << n << " " << pairOut[n];
        ASSERT_TRUE (std::isfinite (followerOut[n]) && std::abs (followerOut[n]) < 282.0 * followerScale) << n << " " << followerOut[n];
    }

    EXPECT_GT (*std::max_element (followerOut.begin(), followerOut.end()), 20.0);
}

TEST (TriodeStageSolvers, AudioThreadCallsDoNotAllocate)
{
    const auto input = guitarLikeSignal (highRate, 0.01, 4.0);
    auto pair = makePair();
    auto follower = makeFollower();

    Testing::ScopedAllocationCheck check;
    double sum = 0.0;

    for (const double x : input)
        sum += pair.processSample (x) + follower.processSample (10.0 * x);

    pair.reset();
    follower.reset();
    pair.setLoadCompensation (true);
    follower.setLoadCompensation (true);
    pair.setInitialState (pairOperatingPoint, true);
    follower.setInitialState (followerOperatingPoint, false);
    pair.setSampleRate (96000.0);
    follower.setSampleRate (96000.0f);
    sum += pair.processSample (0.1) + follower.processSample (0.1);
    check.stop();

    EXPECT_TRUE (check.isClean()) << check.describe ("solver calls");
    EXPECT_TRUE (std::isfinite (sum));
}

//==============================================================================
namespace
{
    struct ToneCase { const char* stage; bool capacitanceFree; double fs, f; };

    std::complex<double> measuredResponse (const ToneCase& c)
    {
        const double amplitude = 0.01;
        std::vector<double> tone (size_t (1.5 * c.fs));

        for (size_t n = 0; n < tone.size(); ++n)
            tone[n] = amplitude * std::sin (2.0 * std::numbers::pi * c.f * double (n) / c.fs);

        const auto& set = c.capacitanceFree ? CircuitModels::capacitanceFreeVantorTriodeSet() : CircuitModels::vantorTriodeSet();
        std::vector<double> out;

        if (std::string_view (c.stage) == "pair")
        {
            auto pair = makePair (c.fs, set);
            out = play (pair, tone);
        }
        else
        {
            auto follower = makeFollower (c.fs, CircuitModels::vantorTriodeSet(), set);
            out = play (follower, tone);
        }

        const size_t settled = size_t (0.5 * c.fs);
        return tonePhasor (out, settled, c.f, c.fs) / tonePhasor (tone, settled, c.f, c.fs);
    }

    /** The linearised circuit at the frequency that the trapezoidal rule maps f to. */
    std::complex<double> expectedResponse (const ToneCase& c)
    {
        using Complex = SmallSignalCircuit::Complex;
        const auto& set = c.capacitanceFree ? CircuitModels::capacitanceFreeVantorTriodeSet() : CircuitModels::vantorTriodeSet();
        const Complex s (0.0, 2.0 * c.fs * std::tan (std::numbers::pi * c.f / c.fs));
        const auto& plateLaw = *set.plateModel;
        const auto& gridLaw = *set.gridModel;
        SmallSignalCircuit circuit;

        if (std::string_view (c.stage) == "pair")
        {
            const auto& k = pairComponents;
            const auto& p = pairOperatingPoint;
            circuit.numNodes = 6;
            circuit.admittance (0, -1, 1.0 / k[1]);
            circuit.injected[0] = 1.0 / k[1];
            circuit.admittance (0, 1, s * set.cgp);
            circuit.admittance (1, -1, 1.0 / k[2]);
            circuit.admittance (2, -1, 1.0 / k[3] + s * k[9]);
            circuit.admittance (1, 3, s * k[7]);
            circuit.admittance (3, -1, 1.0 / k[4]);
            circuit.admittance (4, -1, 1.0 / k[11] + s * set.cgp);
            circuit.admittance (4, 5, s * k[13]);
            circuit.admittance (5, -1, 1.0 / k[12]);
            circuit.device (0, 2, 0, 2, 1, partials (gridLaw, p[0], p[2], p[1]));
            circuit.device (1, 2, 0, 2, 1, partials (plateLaw, p[0], p[2], p[1]));
            circuit.device (4, 2, -1, 2, 4, partials (plateLaw, 0.0, p[2], p[4]));
            return circuit.solve()[3];
        }

        const auto& k = followerComponents;
        const auto& p = followerOperatingPoint;
        const auto& setB = CircuitModels::vantorTriodeSet();
        circuit.numNodes = 5;
        circuit.admittance (0, -1, 1.0 / k[1]);
        circuit.injected[0] = 1.0 / k[1];
        circuit.admittance (0, 1, s * set.cgp);
        circuit.admittance (1, -1, 1.0 / k[2] + s * k[4]);
        circuit.admittance (2, -1, 1.0 / k[3] + s * k[5]);
        circuit.admittance (3, -1, 1.0 / k[7]);
        circuit.admittance (3, 4, s * k[9]);
        circuit.admittance (4, -1, 1.0 / k[8]);
        circuit.device (0, 2, 0, 2, 1, partials (gridLaw, p[0], p[2], p[1]));
        circuit.device (1, 2, 0, 2, 1, partials (plateLaw, p[0], p[2], p[1]));
        circuit.device (1, 3, 1, 3, -1, partials (*setB.gridModel, p[1], p[3], k[6]));
        circuit.device (-1, 3, 1, 3, -1, partials (*setB.plateModel, p[1], p[3], k[6]));
        return circuit.solve()[4];
    }
}

TEST (TriodeStageSolvers, SmallSignalResponseMatchesTheLinearisedCircuit)
{
    // 10 mV tones: low ones where the bypass and coupling capacitors act, a high one where the
    // valve's grid-to-plate capacitance does. Trapezoidal capacitors make the discrete response
    // that of the linear circuit at the pre-warped frequency 2 fs tan (pi f / fs).
    const ToneCase cases[]
    {
        { "pair", true, 44100.0, 2.0 }, { "pair", true, 44100.0, 20.0 }, { "pair", true, 44100.0, 1000.0 },
        { "pair", false, highRate, 15000.0 },
        { "follower", true, 44100.0, 3.0 }, { "follower", true, 44100.0, 20.0 }, { "follower", true, 44100.0, 1000.0 },
        { "follower", false, highRate, 15000.0 },
    };

    for (const auto& c : cases)
    {
        const auto measured = measuredResponse (c), expected = expectedResponse (c);
        EXPECT_LT (std::abs (measured / expected - 1.0), 1e-4)
            << c.stage << (c.capacitanceFree ? "" : " with capacitances") << " at " << c.f << " Hz: measured " << measured << ", expected " << expected;
    }
}

TEST (TriodeStageSolvers, SettledLevelsSatisfyEveryNodeLaw)
{
    // A held input level, from cut-off to grid current: once the capacitors have charged, every
    // node's currents balance through the resistors and laws alone and the outputs sit at 0 V.
    // The 1e-15 F grid-to-plate capacitance is far stiffer than the sample period, so the
    // trapezoidal rule leaves it an alternation at half the sample rate that fades slowly at
    // this low rate (time constant T^2 / (4 R Cgp), about 0.4 s here): the laws are checked at
    // the mean of two consecutive solutions, where it cancels.
    const auto average = [] (auto a, const auto& b)
    {
        for (size_t i = 0; i < a.size(); ++i)
            a[i] = 0.5 * (a[i] + b[i]);
        return a;
    };
    const double fs = 44100.0, tolerance = 1e-9;     // A
    const auto& set = CircuitModels::capacitanceFreeVantorTriodeSet();
    const auto& setB = CircuitModels::vantorTriodeSet();
    const auto& k = pairComponents;
    const auto& m = followerComponents;

    for (const double level : { -6.0, -1.0, 0.5, 2.0, 8.0 })
    {
        SCOPED_TRACE (level);
        auto pair = makePair (fs);
        play (pair, std::vector<double> (size_t (1.5 * fs), level));
        const auto before = pair.getNodeVoltages();
        pair.processSample (level);
        const auto x = average (before, pair.getNodeVoltages());
        const double igA = set.gridModel->getCurrent (x[0], x[2], x[1]);
        const double ipA = set.plateModel->getCurrent (x[0], x[2], x[1]);
        const double ipB = set.plateModel->getCurrent (0.0, x[2], x[4]);

        EXPECT_NEAR ((level - x[0]) / k[1], igA, tolerance) << "grid A";
        EXPECT_NEAR ((k[0] - x[1]) / k[2], ipA, tolerance) << "plate A";
        EXPECT_NEAR (ipA + igA + ipB, x[2] / k[3], tolerance) << "cathode";
        EXPECT_NEAR ((k[10] - x[4]) / k[11], ipB, tolerance) << "plate B";
        EXPECT_NEAR (x[3], 0.0, 1e-6);
        EXPECT_NEAR (x[5], 0.0, 1e-6);
        EXPECT_GT (ipA + ipB, 0.0);
    }

    for (const double level : { -3.0, -0.5, 0.2, 1.0, 5.0 })
    {
        SCOPED_TRACE (level);
        auto follower = makeFollower (fs);
        play (follower, std::vector<double> (size_t (1.5 * fs), level));
        const auto before = follower.getNodeVoltages();
        follower.processSample (level);
        const auto y = average (before, follower.getNodeVoltages());
        const double igA = set.gridModel->getCurrent (y[0], y[2], y[1]);
        const double ipA = set.plateModel->getCurrent (y[0], y[2], y[1]);
        const double igB = setB.gridModel->getCurrent (y[1], y[3], m[6]);
        const double ipB = setB.plateModel->getCurrent (y[1], y[3], m[6]);

        EXPECT_NEAR ((level - y[0]) / m[1], igA, tolerance) << "grid A";
        EXPECT_NEAR ((m[0] - y[1]) / m[2], ipA + igB, tolerance) << "plate A";
        EXPECT_NEAR (ipA + igA, y[2] / m[3], tolerance) << "cathode A";
        EXPECT_NEAR (ipB + igB, y[3] / m[7], tolerance) << "cathode B";
        EXPECT_NEAR (y[4], 0.0, 1e-6);
    }
}

TEST (TriodeStageSolvers, NewtonStepsShrinkQuadratically)
{
    // With the exact Jacobian each step near the solution is about the square of the one
    // before times the laws' curvature; an approximate Jacobian only shrinks the steps by a
    // constant factor. Checked on the samples of a loud signal that settle in the first,
    // undamped cycle, from the electrode voltages the grid laws see and the stored solution.
    // Near cut-off the plate law's D^1.5 has a large curvature, so a few steps there exceed
    // 100 / V; a Jacobian term left out makes that common (50 to 900 of these steps).
    const auto& base = CircuitModels::capacitanceFreeVantorTriodeSet();
    const auto& baseB = CircuitModels::vantorTriodeSet();
    const RecordingGridLaw lawA (*base.gridModel), lawB (*baseB.gridModel);
    const TriodeModelSet setA { &lawA, base.plateModel, base.rp, base.cgk, base.cgp, base.cpk };
    const TriodeModelSet setB { &lawB, baseB.plateModel, baseB.rp, baseB.cgk, baseB.cgp, baseB.cpk };

    using Point = std::vector<double>;

    struct Count
    {
        int checked = 0, slow = 0;

        void add (const std::vector<Point>& points)
        {
            std::vector<double> steps;

            for (size_t i = 1; i < points.size(); ++i)
            {
                double step = 0.0;
                for (size_t c = 0; c < points[i].size(); ++c)
                    step = std::max (step, std::abs (points[i][c] - points[i - 1][c]));
                steps.push_back (step);
            }

            for (size_t i = 1; i < steps.size(); ++i)
                if (steps[i - 1] < 0.1 && steps[i] > 1e-9)
                {
                    ++checked;
                    slow += steps[i] > 100.0 * steps[i - 1] * steps[i - 1] ? 1 : 0;
                }
        }
    };

    Count pairCount, followerCount;

    {
        TriodePairStageSolver pair (setA, pairComponents, highRate);
        pair.setInitialState (pairOperatingPoint, true);

        for (const double u : guitarLikeSignal (highRate, 0.2, 20.0))
        {
            lawA.calls.clear();
            pair.processSample (u);

            if (pair.getLastIterationCount() > 6)
                continue;

            std::vector<Point> points;
            for (const auto& v : lawA.calls)
                points.push_back ({ v[0], v[1], v[2] });

            const auto& x = pair.getNodeVoltages();
            points.push_back ({ x[0], x[2], x[1] });
            pairCount.add (points);
        }
    }

    {
        TriodeFollowerStageSolver follower (setA, setB, followerComponents, float (highRate));
        follower.setInitialState (followerOperatingPoint, true);

        for (const double u : guitarLikeSignal (highRate, 0.2, 60.0))
        {
            lawA.calls.clear();
            lawB.calls.clear();
            follower.processSample (u);

            if (follower.getLastIterationCount() > 8)
                continue;

            std::vector<Point> points;
            for (size_t i = 0; i < lawA.calls.size(); ++i)
                points.push_back ({ lawA.calls[i][0], lawA.calls[i][1], lawA.calls[i][2], lawB.calls[i][1] });

            const auto& y = follower.getNodeVoltages();
            points.push_back ({ y[0], y[2], y[1], y[3] });
            followerCount.add (points);
        }
    }

    for (const auto& [name, count] : { std::pair { "pair", pairCount }, std::pair { "follower", followerCount } })
    {
        EXPECT_GT (count.checked, 5000) << name;
        EXPECT_LT (count.slow * 2000, count.checked) << name << ": " << count.slow << " of " << count.checked << " steps shrink less than quadratically";
    }
}

TEST (TriodeStageSolvers, PairNewtonStepUsesTheJacobianOfItsNodeLawsWhereTheGridConducts)
{
    // The first Newton step of a sample is x0 - J(x0)^-1 F(x0), from the primed state x0. Here
    // F is the pair's node laws written out anew (with each capacitor's memory 0 and its voltage
    // at x0 the previous one) and J its central differences: a Jacobian entry with a wrong term
    // moves the step the solver takes, which the grid law sees as the second point it is asked
    // for. The grid conducts at every start, so its current's partials weigh in each row; with
    // the stage's own 25 uF bypass capacitor (2.2 S at 44.1 kHz) the cathode's row hardly feels
    // them, so the starts are also taken with a 1 nF one.
    const auto& base = CircuitModels::vantorTriodeSet();
    const RecordingGridLaw gridLaw (*base.gridModel);
    const TriodeModelSet set { &gridLaw, base.plateModel, base.rp, base.cgk, base.cgp, base.cpk };
    const double fs = 44100.0;

    using Nodes = TriodePairStageSolver::NodeVoltages;

    struct Start { double bypass, gridAboveCathode, input, plateAShift; };
    const Start starts[] { { 25e-6, 0.5, 60.0, 0.0 }, { 25e-6, 2.0, 60.0, -30.0 }, { 25e-6, 6.0, 20.0, -80.0 }, { 25e-6, 1.0, -10.0, 10.0 },
                           { 1e-9, 0.5, 60.0, 0.0 }, { 1e-9, 2.0, 60.0, -30.0 }, { 1e-9, 6.0, 20.0, -80.0 } };

    for (const auto& start : starts)
    {
        SCOPED_TRACE (testing::Message() << "bypass " << start.bypass << " F, grid " << start.gridAboveCathode << " V above the cathode, input "
                                         << start.input << " V");
        auto k = pairComponents;
        k[TriodePairStageComponents::cathodeBypassCapacitance] = start.bypass;

        Nodes x0 = pairOperatingPoint;
        x0[TriodePairStageSolver::plateA] += start.plateAShift;
        x0[TriodePairStageSolver::gridA] = x0[TriodePairStageSolver::cathode] + start.gridAboveCathode;
        ASSERT_GT (base.gridModel->getCurrent (x0[0], x0[2], x0[1]), 1e-6) << "the grid conducts";

        const auto laws = [&] (const Nodes& x)
        {
            const double gGp = 2.0 * base.cgp * fs, gK = 2.0 * k[9] * fs, gC = 2.0 * k[7] * fs, gC2 = 2.0 * k[13] * fs;
            const double iGridPlateA = gGp * ((x[0] - x[1]) - (x0[0] - x0[1]));
            const double iBypass = gK * (x[2] - x0[2]);
            const double iCoupling = gC * ((x[1] - x[3]) - (x0[1] - x0[3]));
            const double iGridPlateB = gGp * (x0[4] - x[4]);
            const double iCouplingB = gC2 * ((x[4] - x[5]) - (x0[4] - x0[5]));
            const double igA = base.gridModel->getCurrent (x[0], x[2], x[1]);
            const double ipA = base.plateModel->getCurrent (x[0], x[2], x[1]);
            const double ipB = base.plateModel->getCurrent (0.0, x[2], x[4]);

            // Current into each node.
            return std::array<double, 6> { (start.input - x[0]) / k[1] - igA - iGridPlateA,
                                           (k[0] - x[1]) / k[2] - ipA - iCoupling + iGridPlateA,
                                           ipA + igA + ipB - x[2] / k[3] - iBypass,
                                           iCoupling - x[3] / k[4],
                                           (k[10] - x[4]) / k[11] - ipB - iCouplingB + iGridPlateB,
                                           iCouplingB - x[5] / k[12] };
        };

        SmallSignalCircuit linear;
        linear.numNodes = 6;
        const auto f = laws (x0);
        const double h = 1e-4;      // V

        for (int c = 0; c < 6; ++c)
        {
            Nodes up = x0, down = x0;
            up[size_t (c)] += h;
            down[size_t (c)] -= h;
            const auto fUp = laws (up), fDown = laws (down);

            for (int r = 0; r < 6; ++r)
                linear.y[r][c] = (fUp[size_t (r)] - fDown[size_t (r)]) / (2.0 * h);
        }

        for (int r = 0; r < 6; ++r)
            linear.injected[r] = f[size_t (r)];

        const auto delta = linear.solve();

        TriodePairStageSolver pair (set, k, fs);
        pair.setInitialState (x0, true);
        gridLaw.calls.clear();
        pair.processSample (start.input);
        ASSERT_GE (gridLaw.calls.size(), 2u);
        EXPECT_EQ (gridLaw.calls[0], (std::array<double, 3> { x0[0], x0[2], x0[1] })) << "the first step starts from the primed state";

        // Each node's step sets its scale: the differences are good to about 1e-8 of it.
        const std::array<double, 3> steps { delta[0].real(), delta[2].real(), delta[1].real() };
        const char* names[] { "grid A", "cathode", "plate A" };

        for (size_t i = 0; i < 3; ++i)
        {
            const double taken = gridLaw.calls[0][i] - gridLaw.calls[1][i];
            EXPECT_NEAR (taken, steps[i], 1e-6 * std::abs (steps[i]) + 1e-9) << names[i];
        }
    }
}
