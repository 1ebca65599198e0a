/*
 * Tests the four-lane triode and JFET stages sample by sample, for accuracy, for agreement between
 * code paths and lanes, and for the handling of their state. Small factories build the stages from
 * shared component tables, guitar supplies a repeating signal, and feedForward runs after
 * processSample to hand a lane's output to the next lane for the following sample. Accuracy is
 * judged by ReferenceLane, which solves the same four node equations in double precision and, like
 * the stages, carries node voltages and capacitor currents from one sample to the next. Other
 * tests run twin stages side by side, so both must receive the same inputs in the same order.
 */
#include "dsp/circuits/CircuitModelSets.h"
#include "dsp/circuits/VectorizedStages.h"

#include "support/AllocationChecker.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <numbers>
#include <vector>

using namespace Vantor;

namespace
{
    using TriodeStage = VectorizedHDFullyBypassedCathodeTriodeStage<float, 1>;
    using JFETStage = VectorizedHDFullyBypassedSourceJFETStage<float, 1>;

    // Four times the 44100 Hz at which makeTriodeStage first constructs its stage; the reference
    // lanes use this rate too, and a mismatch would change their capacitor currents.
    constexpr double oversampledRate = 176400.0;
    constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();

    /** Ten-value triode stage record: 0 Vb, 1 Rg, 2 Rp, 3 Rk, 4 RLp, 5 RLk, 6 Cx, 7 Cc, 8 -, 9 Ck. */
    using TriodeRecord = std::array<double, 10>;

    /** A high-gain preamplifier's first four stages; lane 2 has an unbypassed cathode. */
    const std::array<TriodeRecord, 4> triodeRecords { {
        { 340, 95000, 110000, 1820, 500000, 1e12, 0, 1e-6, 0, 1e-6 },
        { 340, 470000, 100000, 1820, 1470000, 1e12, 0, 1e-6, 0, 1e-6 },
        { 340, 100000.0 * 62500.0 / 162500.0, 100000, 39000, 330000, 1e12, 0, 1e-6, 0, 1e-12 },
        { 380, 220000, 220000, 1820, 1100000, 1e12, 0, 1e-6, 0, 1e-6 } } };

    /** Their DC operating points (grid, plate, cathode, output). */
    const std::array<std::array<float, 4>, 4> triodeOperatingPoints { {
        { 0, 224.8378f, 1.905411f, 0 }, { 0, 232.1645f, 1.962606f, 0 },
        { 0, 329.5284f, 3.969461f, 0 }, { 0, 186.0489f, 1.604505f, 0 } } };

    /** JFET lane circuits: Vb, Rg, Rd, Rs, RL, Cc, Cs (lanes 1 to 3 are fed from the previous lane's
        output resistance, Rd in parallel with the 1 ohm device resistance). */
    struct JFETRecord { double vb, rg, rd, rs, rl, cc, cs; };

    // Lane 1's Rg is lane 0's Rd in parallel with 1 ohm: 3300 * 1 / (3300 + 1) = 0.9997 ohm.
    // Changing an Rd here therefore means changing the next lane's Rg as well. Lane 0 alone has a
    // Cs of 1e-12, which leaves its source practically unbypassed.
    const std::array<JFETRecord, 4> jfetRecords { {
        { 9, 73000, 3300, 680, 180000, 1e-7, 1e-12 },
        { 9, 3300.0 / 3301.0, 8200, 680, 220000, 1e-7, 2.2e-5 },
        { 9, 8200.0 / 8201.0, 4700, 680, 690000, 1e-7, 2.2e-5 },
        { 9, 4700.0 / 4701.0, 10000, 1500, 50000, 1e-6, 2.2e-5 } } };

    // Builds a stage in a fixed order: component values for the four lanes, then the output scales
    // derived from them, then the operating points, and last the change from 44100 Hz to the
    // oversampled rate. The reset test relies on the operating points surviving that last call.
    template <typename Record>
    TriodeStage makeTriodeStage (const VectorizedTriodeModelSet& set, const std::array<Record, 4>& records,
                                 const std::array<std::array<float, 4>, 4>& operatingPoints = triodeOperatingPoints)
    {
        TriodeStage stage (set, 44100.0f);
        for (int lane = 0; lane < 4; ++lane)
            stage.setLaneComponentValues (lane, records[std::size_t (lane)]);
        stage.setOutputScales();
        for (int lane = 0; lane < 4; ++lane)
        {
            // A table row is ordered grid, plate, cathode, output, which is also the argument
            // order of setLaneOperatingPoint but not the order of the stage's Node values, where
            // the cathode comes before the plate.
            const auto& op = operatingPoints[std::size_t (lane)];
            stage.setLaneOperatingPoint (lane, op[0], op[1], op[2], op[3]);
        }
        stage.setSampleRate (oversampledRate);
        return stage;
    }

    TriodeStage makeTriodeStage()   { return makeTriodeStage (CircuitModels::vectorizedVantorTriodeSet(), triodeRecords); }

    // Sets no operating points, so the lanes start from the stage's own defaults, which the reset
    // test pins at 10 V on the drain and 0.1 V on the source. The stage is constructed at the
    // oversampled rate directly and needs no later rate change.
    JFETStage makeJFETStage (const VectorizedJFETModelSet& set = CircuitModels::vectorizedJFETSetA())
    {
        JFETStage stage (set, float (oversampledRate));
        for (int lane = 0; lane < 4; ++lane)
        {
            const auto& r = jfetRecords[std::size_t (lane)];
            stage.setLaneComponentValues (lane, r.vb, r.rg, r.rd, r.rs, r.rl, r.cc, r.cs);
        }
        return stage;
    }

    /** A plucked chord: decaying harmonics of two strings, 1 V peak, re-plucked every 2048
        samples so that every sample count sees attacks and tails. */
    float guitar (int n)
    {
        // The phase restarts every 2048 samples, or 11.6 ms. By then the decay factor has reached
        // exp (-0.0116 * 60), about 0.5, so a new attack begins while the old tail is still at
        // half strength.
        const double t = double (n % 2048) / oversampledRate;
        const double decay = std::exp (-t * 60.0);
        double v = 0.0;
        for (int h = 1; h <= 6; ++h)
            v += (std::sin (2.0 * std::numbers::pi * 110.0 * h * t) + 0.7 * std::sin (2.0 * std::numbers::pi * 164.8 * h * t)) / h;
        return float (0.45 * decay * v);
    }

    /** The owner's coupling in these tests: each lane after the first hears the previous lane's
        output, attenuated, one sample late. */
    template <typename Stage>
    void feedForward (Stage& stage, float attenuation)
    {
        // Call this after processSample: it reads the outputs of the sample just solved and stores
        // them as inputs for the next one. Lane 0 is left out because its input arrives as the
        // argument of processSample.
        for (int lane = 1; lane < 4; ++lane)
            stage.setLaneInput (lane, stage.getLaneOutput (lane - 1) * attenuation);
    }

    // Compares bit patterns rather than values, so 0.0f and -0.0f count as different and two NaNs
    // with the same bits count as equal, the opposite of what == gives in both cases.
    bool sameBits (float a, float b)    { return std::memcmp (&a, &b, sizeof (float)) == 0; }

    //==============================================================================
    /** An independent double-precision solve of one lane of either stage: the scalar laws'
        single operations (which, unlike their one-pass forms, do not clip the plate current of
        a plate below its cathode or the leakage of a reverse-biased gate: the four-lane laws'
        behaviour), a numerical Jacobian, Gaussian elimination and backtracking steps, iterated
        to 1e-11 V. */
    struct ReferenceLane
    {
        using Vec = std::array<double, 4>;

        // Both laws take the whole node vector, ordered control node (grid or gate), cathode or
        // source, plate or drain, output. The control current flows from node 0 into node 1, the
        // main current from node 2 into node 1.
        std::function<double (const Vec&)> controlCurrent, mainCurrent;
        // The conductances are the reciprocals of the input, plate or drain, cathode or source,
        // and load resistances, in that order. cA, cB and cC belong to the capacitors listed
        // beside memories, and fs is in hertz.
        double vb, g1, g2, g3, g4, cA, cB, cC, fs;
        Vec previous, memories {};     // memories: A (node 0 to 2), B (node 1), C (node 2 to 3)

        // Gives the capacitor currents by the trapezoidal rule, i = 2 C fs (v - previous v) -
        // previous i. With C = 1e-6 F and fs = 176400 Hz the factor is 0.3528 S, so a 1 mV rise
        // from rest gives 0.3528 mA. The fourth entry is a filler, since there are three
        // capacitors.
        Vec companions (const Vec& x) const
        {
            const double vA = x[0] - x[2], vB = x[1], vC = x[2] - x[3];
            const double pA = previous[0] - previous[2], pB = previous[1], pC = previous[2] - previous[3];
            return { 2 * cA * fs * (vA - pA) - memories[0], 2 * cB * fs * (vB - pB) - memories[1], 2 * cC * fs * (vC - pC) - memories[2], 0 };
        }

        // Sums the currents at the four nodes for input voltage u; a solution makes every sum
        // zero. Capacitor A's current leaves node 0 and enters node 2, and capacitor C's leaves
        // node 2 and enters node 3, so each appears twice with opposite signs. The signs differ
        // between rows, which does not matter as long as one row is consistent in itself.
        Vec residuals (const Vec& x, double u) const
        {
            const auto i = companions (x);
            const double ic = controlCurrent (x), im = mainCurrent (x);
            return { g1 * (u - x[0]) - ic - i[0], i[1] + g3 * x[1] - im - ic, g2 * (vb - x[2]) - im - i[2] + i[0], i[2] - g4 * x[3] };
        }

        // The sum of absolute current errors, in amperes. The step-length search uses it to decide
        // whether a trial point is better than the current one.
        static double norm (const Vec& f)     { return std::abs (f[0]) + std::abs (f[1]) + std::abs (f[2]) + std::abs (f[3]); }

        // Advances the lane by one sample with a damped Newton iteration, then commits the new
        // voltages and capacitor currents. previous and memories stay untouched during the
        // iteration, because the residuals at every trial point are measured from the start of the
        // sample.
        void step (double u)
        {
            // The last sample's solution is the starting guess; at this rate the nodes usually
            // move little between samples.
            Vec x = previous;

            for (int pass = 0; pass < 200; ++pass)
            {
                const Vec f = residuals (x, u);
                double m[4][5];
                for (int c = 0; c < 4; ++c)
                {
                    // The probe distance grows with the voltage so that it stays well above double
                    // rounding: a plate at 224.8 V is moved by about 2.2e-5 V, while a node within
                    // 1 V of zero is moved by 1e-7 V. Probing both up and down cancels the
                    // second-order error of the slope.
                    const double h = 1e-7 * std::max (1.0, std::abs (x[std::size_t (c)]));
                    Vec up = x, down = x;
                    up[std::size_t (c)] += h;
                    down[std::size_t (c)] -= h;
                    const Vec fu = residuals (up, u), fd = residuals (down, u);
                    for (int r = 0; r < 4; ++r)
                        m[r][c] = (fu[std::size_t (r)] - fd[std::size_t (r)]) / (2 * h);
                }
                // The residual becomes the fifth column, so the elimination solves J d = f and the
                // Newton update is x minus d.
                for (int r = 0; r < 4; ++r)
                    m[r][4] = f[std::size_t (r)];

                // Reduces the matrix to upper triangular form. Taking the largest remaining entry
                // of the column as pivot keeps the factor q at most 1 in magnitude, which limits
                // the growth of rounding errors.
                for (int c = 0; c < 4; ++c)
                {
                    int pivot = c;
                    for (int r = c + 1; r < 4; ++r)
                        if (std::abs (m[r][c]) > std::abs (m[pivot][c]))
                            pivot = r;
                    // The swap covers all five columns, so the right-hand side moves along with
                    // its equation.
                    for (int k = 0; k < 5; ++k)
                        std::swap (m[c][k], m[pivot][k]);
                    for (int r = c + 1; r < 4; ++r)
                    {
                        const double q = m[r][c] / m[c][c];
                        for (int k = c; k < 5; ++k)
                            m[r][k] -= q * m[c][k];
                    }
                }
                Vec d {};
                // Back substitution has to run from the last row upwards, because each row needs
                // the components of d already found below it.
                for (int r = 3; r >= 0; --r)
                {
                    double s = m[r][4];
                    for (int k = r + 1; k < 4; ++k)
                        s -= m[r][k] * d[std::size_t (k)];
                    d[std::size_t (r)] = s / m[r][r];
                }

                // Tries the full Newton step first and halves it until the residual norm falls.
                // Close to the solution rounding can prevent any decrease; after 30 tries the last
                // point, about 2e-9 of a full step, is then kept, so x hardly moves.
                double t = 1.0;
                Vec next;
                for (int tries = 0; tries < 30; ++tries, t *= 0.5)
                {
                    for (int k = 0; k < 4; ++k)
                        next[std::size_t (k)] = x[std::size_t (k)] - t * d[std::size_t (k)];
                    if (norm (residuals (next, u)) < norm (f))
                        break;
                }
                // The size of the shortened step, summed over the nodes in volts. It decides when
                // to stop, instead of the residual, because the tests compare voltages.
                const double change = t * (std::abs (d[0]) + std::abs (d[1]) + std::abs (d[2]) + std::abs (d[3]));
                x = next;
                if (change < 1e-11)
                    break;
            }

            // The memories must be computed before previous is overwritten: companions measures
            // the change from the old voltages and subtracts the old currents. In the other order
            // the change would be zero and the currents would merely flip sign.
            memories = companions (x);
            previous = x;
        }
    };

    // Translates a triode record into the reference's conductances and capacitors. The cathode
    // load r[5] has no place in these equations; it is 1e12 ohm in triodeRecords. The lambdas hold
    // references to the law objects, so those must outlive the returned lane.
    ReferenceLane referenceTriodeLane (const TriodeRecord& r, const std::array<float, 4>& op)
    {
        const auto& grid = CircuitModels::quadraticToLinearGridLaw();
        const auto& plate = CircuitModels::vantorPlateLaw();
        ReferenceLane lane;
        lane.controlCurrent = [&grid] (const ReferenceLane::Vec& x) { return grid.getCurrent (x[0], x[1], x[2]); };
        lane.mainCurrent = [&plate] (const ReferenceLane::Vec& x) { return plate.getCurrent (x[0], x[1], x[2]); };
        lane.vb = r[0]; lane.g1 = 1 / r[1]; lane.g2 = 1 / r[2]; lane.g3 = 1 / r[3]; lane.g4 = 1 / r[4];
        lane.cA = 1e-15; lane.cB = r[9]; lane.cC = r[7]; lane.fs = oversampledRate;
        // Swaps the middle two values, since the table lists the plate before the cathode and the
        // reference's nodes have the cathode first. For lane 0 this gives { 0, 1.905411, 224.8378,
        // 0 }.
        lane.previous = { op[0], op[2], op[1], op[3] };
        return lane;
    }

    ReferenceLane referenceJFETLane (const JFETRecord& r, int drainLaw)
    {
        const auto& gate = CircuitModels::diodeBasedGateLaw();
        const auto& drain = CircuitModels::jfetDrainLaw (drainLaw);
        ReferenceLane lane;
        lane.controlCurrent = [&gate] (const ReferenceLane::Vec& x) { return gate.getCurrent (x[0], x[1], x[2]); };
        lane.mainCurrent = [&drain] (const ReferenceLane::Vec& x) { return drain.getCurrent (x[0], x[1], x[2]); };
        lane.vb = r.vb; lane.g1 = 1 / r.rg; lane.g2 = 1 / r.rd; lane.g3 = 1 / r.rs; lane.g4 = 1 / r.rl;
        lane.cA = 4e-12; lane.cB = r.cs; lane.cC = r.cc; lane.fs = oversampledRate;
        // Must match the default operating point of the JFET stage, or the first samples would
        // differ. The drain starts at 10 V, above the 9 V supply, so this is only a starting state
        // that the circuit then settles from.
        lane.previous = { 0.0, 0.1, 10.0, 0.0 };
        return lane;
    }

    /** Runs the stage (owner coupling with the given attenuation) and the four reference lanes on
        the same lane inputs; returns the largest node difference, in volts. */
    template <typename Stage, typename NodeOf>
    double worstDifferenceFromReference (Stage& stage, std::array<ReferenceLane, 4>& reference, float attenuation, int samples, NodeOf nodeOf)
    {
        double worst = 0.0;
        for (int n = 0; n < samples; ++n)
        {
            const float x = guitar (n);
            // The inputs are copied before processSample so that the reference solves exactly what
            // the stage is about to solve. Lanes 1 to 3 hold what feedForward stored after the
            // previous sample.
            std::array<float, 4> inputs { x, stage.getLaneInput (1), stage.getLaneInput (2), stage.getLaneInput (3) };
            stage.processSample (x);

            for (int lane = 0; lane < 4; ++lane)
            {
                auto& ref = reference[std::size_t (lane)];
                // The reference is driven by the stage's coupled inputs, not by the outputs of the
                // other reference lanes. An error in one lane is therefore not passed on through
                // the coupling and blamed on the next.
                ref.step (inputs[std::size_t (lane)]);
                for (int node = 0; node < 4; ++node)
                    worst = std::max (worst, std::abs (double (nodeOf (stage, node, lane)) - ref.previous[std::size_t (node)]));
            }

            // Runs only after the comparison, because it replaces the lane inputs with those for
            // the next sample.
            feedForward (stage, attenuation);
        }
        return worst;
    }
}

//==============================================================================
TEST (VectorizedTriodeStage, MatchesADoublePrecisionSolveOfEachLane)
{
    auto stage = makeTriodeStage();
    std::array<ReferenceLane, 4> reference;
    for (int lane = 0; lane < 4; ++lane)
        reference[std::size_t (lane)] = referenceTriodeLane (triodeRecords[std::size_t (lane)], triodeOperatingPoints[std::size_t (lane)]);

    // Long enough for the output networks' slow charge (RC up to 1.6 s) to show any drift.
    const double worst = worstDifferenceFromReference (stage, reference, 0.03f, 40000, [] (const TriodeStage& s, int node, int lane) {
        // Age 1 is the sample just completed, the counterpart of the reference's previous after
        // its step.
        return s.getNodeVoltage (TriodeStage::Node (node), lane, 1);
    });
    // The limit is 1 mV. Neighbouring floats near 200 V are about 1.5e-5 V apart, so it allows for
    // some accumulated rounding but not for a real difference in the solution.
    EXPECT_LT (worst, 1e-3);
}

TEST (VectorizedJFETStage, MatchesADoublePrecisionSolveOfEachLane)
{
    auto stage = makeJFETStage();
    std::array<ReferenceLane, 4> reference;
    // The drain laws are numbered from 1, so lane 0 uses law 1 and lane 3 uses law 4.
    for (int lane = 0; lane < 4; ++lane)
        reference[std::size_t (lane)] = referenceJFETLane (jfetRecords[std::size_t (lane)], lane + 1);

    // The 20000 samples last 0.113 s, longer than the slowest coupling time constant here, lane
    // 2's 690000 ohm * 1e-7 F = 0.069 s.
    const double worst = worstDifferenceFromReference (stage, reference, 0.1f, 20000, [] (const JFETStage& s, int node, int lane) {
        return s.getNodeVoltage (JFETStage::Node (node), lane, 1);
    });
    EXPECT_LT (worst, 1e-3);
}

//==============================================================================
// The vector path and the plain fallback perform the same operations in the same order.

TEST (VectorizedStages, VectorAndFallbackPathsGiveTheSameBits)
{
    auto simdTriode = makeTriodeStage(), scalarTriode = makeTriodeStage();
    auto simdJFET = makeJFETStage(), scalarJFET = makeJFETStage();
    long triodePasses = 0, jfetPasses = 0;

    for (int n = 0; n < 8192; ++n)
    {
        const float x = 2.0f * guitar (n);      // hard enough to drive grids into conduction
        simdTriode.processSample (x);
        scalarTriode.processSampleScalar (x);
        simdJFET.processSample (x);
        scalarJFET.processSampleScalar (x);

        // Pass counts are compared before the outputs: a differing count shows that the two paths
        // took another decision about convergence, even if the voltages happen to agree.
        ASSERT_EQ (simdTriode.getLastPassCount(), scalarTriode.getLastPassCount()) << n;
        ASSERT_EQ (simdJFET.getLastPassCount(), scalarJFET.getLastPassCount()) << n;
        triodePasses += simdTriode.getLastPassCount();
        jfetPasses += simdJFET.getLastPassCount();

        for (int selector = 0; selector < 4; ++selector)
            for (int lane = 0; lane < 4; ++lane)
            {
                ASSERT_TRUE (sameBits (simdTriode.getOutput (selector, lane), scalarTriode.getOutput (selector, lane))) << n;
                ASSERT_TRUE (sameBits (simdJFET.getOutput (selector, lane), scalarJFET.getOutput (selector, lane))) << n;
            }

        feedForward (simdTriode, 0.03f);
        feedForward (scalarTriode, 0.03f);
        feedForward (simdJFET, 0.1f);
        feedForward (scalarJFET, 0.1f);
    }

    // The signal must have made the iteration work, or the comparison proves little.
    EXPECT_GT (triodePasses, 2 * 8192);
    // On average more than two passes per sample are required, that is, over 16384 in the whole
    // run.
    EXPECT_GT (jfetPasses, 2 * 8192);
}

TEST (VectorizedStages, PermutingLaneInputsPermutesTheOutputs)
{
    // Four identical circuits (lane 0's), so that lanes are interchangeable.
    const std::array<TriodeRecord, 4> sameTriodes { triodeRecords[0], triodeRecords[0], triodeRecords[0], triodeRecords[0] };
    // The cast relies on set A's drain model being of exactly this class; another model type in
    // the set would make it undefined behaviour. It gives access to the per-lane parameters, of
    // which lane 1's are repeated four times.
    const auto& drain = static_cast<const VectorizedModifiedShichmanHodgesJFETDrainCurrentModel<float, 1>&> (*CircuitModels::vectorizedJFETSetA().drainModel);
    const VectorizedModifiedShichmanHodgesJFETDrainCurrentModel<float, 1> sameDrains ({ drain.getLaneParameters (1), drain.getLaneParameters (1),
                                                                                       drain.getLaneParameters (1), drain.getLaneParameters (1) });
    // The copied set points to the local sameDrains, which is declared before the stages that use
    // it and therefore outlives them.
    VectorizedJFETModelSet sameJFETs = CircuitModels::vectorizedJFETSetA();
    sameJFETs.drainModel = &sameDrains;

    // Input 0 goes to lane 2, input 1 to lane 0, input 2 to lane 3 and input 3 to lane 1, so no
    // input stays in its own lane.
    const std::array<int, 4> permutation { 2, 0, 3, 1 };       // input i goes to lane permutation[i]
    // Each input has its own time shift and gain, so a mixed-up lane shows in the output. At n =
    // 0, for example, input 3 is guitar (1551) * 4.
    const auto signal = [] (int input, int n) { return guitar (n + 517 * input) * float (1 + input); };

    // Drives a with the inputs in natural order and b with them permuted, and compares a's lane
    // with the lane of b that got the same input. feedForward is not used, since coupling from
    // lane to lane would make the lane order matter. A failing ASSERT leaves only this lambda, so
    // the JFET run still takes place after a triode failure.
    auto run = [&] (auto& a, auto& b) {
        for (int n = 0; n < 3000; ++n)
        {
            for (int input = 1; input < 4; ++input)
                a.setLaneInput (input, signal (input, n));
            a.processSample (signal (0, n));

            // Lane 0's input can only be given through processSample, so the value meant for b's
            // lane 0, here input 1, is held back until the other lanes are set.
            float lane0Input = 0.0f;
            for (int input = 0; input < 4; ++input)
            {
                const int lane = permutation[std::size_t (input)];
                if (lane == 0)
                    lane0Input = signal (input, n);
                else
                    b.setLaneInput (lane, signal (input, n));
            }
            b.processSample (lane0Input);

            for (int input = 0; input < 4; ++input)
                for (int selector = 0; selector < 4; ++selector)
                    ASSERT_TRUE (sameBits (a.getOutput (selector, input), b.getOutput (selector, permutation[std::size_t (input)]))) << n;
        }
    };

    const std::array<std::array<float, 4>, 4> samePoints { triodeOperatingPoints[0], triodeOperatingPoints[0],
                                                           triodeOperatingPoints[0], triodeOperatingPoints[0] };
    auto triodeA = makeTriodeStage (CircuitModels::vectorizedVantorTriodeSet(), sameTriodes, samePoints);
    auto triodeB = makeTriodeStage (CircuitModels::vectorizedVantorTriodeSet(), sameTriodes, samePoints);
    run (triodeA, triodeB);

    JFETStage jfetA (sameJFETs, float (oversampledRate)), jfetB (sameJFETs, float (oversampledRate));
    for (auto* s : { &jfetA, &jfetB })
        for (int lane = 0; lane < 4; ++lane)
        {
            const auto& r = jfetRecords[1];
            // All lanes share record 1, but with 47000 ohm at the gate in place of its 0.9997 ohm.
            s->setLaneComponentValues (lane, r.vb, 47000, r.rd, r.rs, r.rl, r.cc, r.cs);
        }
    run (jfetA, jfetB);
}

//==============================================================================
// A NaN in one lane: the lane never meets the convergence test, so the iteration runs to its cap
// (a maximum over the lanes would drop the NaN and stop early); the other lanes keep iterating
// with it and stay at their solution.

TEST (VectorizedStages, ANaNLaneRunsTheIterationToItsCapAndSparesTheOthers)
{
    // The twins get the same first 500 samples, so when the NaN arrives it is the only difference
    // between the stages of a pair.
    auto triode = makeTriodeStage(), triodeTwin = makeTriodeStage();
    auto jfet = makeJFETStage(), jfetTwin = makeJFETStage();

    for (int n = 0; n < 500; ++n)
    {
        const float x = guitar (n);
        triode.processSample (x);
        triodeTwin.processSample (x);
        jfet.processSample (x);
        jfetTwin.processSample (x);
        feedForward (triode, 0.03f);
        feedForward (triodeTwin, 0.03f);
        feedForward (jfet, 0.1f);
        feedForward (jfetTwin, 0.1f);
    }

    // Overwrites what feedForward has just stored for lane 2. Lane 3 already holds a finite input,
    // and feedForward is not called again, so the NaN could reach other lanes only through the
    // solver itself.
    triode.setLaneInput (2, notANumber);
    jfet.setLaneInput (2, notANumber);
    const float x = guitar (500);
    triode.processSample (x);
    triodeTwin.processSample (x);
    jfet.processSample (x);
    jfetTwin.processSample (x);

    // The caps are 100 passes for the triode stage and 260 for the JFET stage. The twins must stay
    // below them, which shows that the NaN and not the signal used up the passes.
    EXPECT_EQ (triode.getLastPassCount(), 100);
    EXPECT_LT (triodeTwin.getLastPassCount(), 100);
    EXPECT_EQ (jfet.getLastPassCount(), 260);
    EXPECT_LT (jfetTwin.getLastPassCount(), 260);

    // The expected damping is 0.73 to the fifth power, about 0.2073072. It is multiplied up in
    // float one factor at a time, because the exact comparison depends on the rounding of each
    // product.
    float lambda = 1.0f;
    for (int i = 0; i < 5; ++i)
        lambda *= 0.73f;
    EXPECT_EQ (jfet.getLastDamping(), lambda);
    EXPECT_NEAR (jfet.getLastDamping(), 0.2073072f, 1e-7);

    // The healthy lanes are compared within 1 mV and not bit for bit, because they went through
    // more passes than their twins and may settle on slightly different last digits.
    for (int lane : { 0, 1, 3 })
        for (int node = 0; node < 4; ++node)
        {
            const float t = triode.getNodeVoltage (TriodeStage::Node (node), lane, 1);
            const float j = jfet.getNodeVoltage (JFETStage::Node (node), lane, 1);
            ASSERT_TRUE (std::isfinite (t) && std::isfinite (j));
            EXPECT_NEAR (t, triodeTwin.getNodeVoltage (TriodeStage::Node (node), lane, 1), 1e-3);
            EXPECT_NEAR (j, jfetTwin.getNodeVoltage (JFETStage::Node (node), lane, 1), 1e-3);
        }

    EXPECT_TRUE (std::isnan (triode.getLaneOutput (2)));
    EXPECT_TRUE (std::isnan (jfet.getLaneOutput (2)));

    // The owner's guard resets after a non-finite block: everything is finite again.
    triode.reset();
    jfet.reset();
    // Lane 2 can recover because reset clears the stored lane inputs as well as the node voltages
    // and capacitor memories; otherwise the NaN would be read again here.
    triode.processSample (0.0f);
    jfet.processSample (0.0f);
    for (int lane = 0; lane < 4; ++lane)
        EXPECT_TRUE (std::isfinite (triode.getLaneOutput (lane)) && std::isfinite (jfet.getLaneOutput (lane)));
}

//==============================================================================
TEST (VectorizedTriodeStage, OutputResistanceTreatsOnlyCkAbove1e7AsBypassed)
{
    struct Case { double ck; bool bypassed; };
    // The limit itself counts as unbypassed: 1e-7 is expected to give the unbypassed resistance
    // and a value just above it the bypassed one.
    const Case cases[] { { 1e-12, false }, { 1e-7, false }, { 1.0000001e-7, true }, { 1e-6, true } };

    const double rp = 62500.0, mu = 89.5544;
    for (const auto& c : cases)
    {
        auto record = triodeRecords[2];
        record[9] = c.ck;
        record[5] = 20000.0;                    // a cathode load, so that the cathode scale shows
        TriodeStage stage (CircuitModels::vectorizedVantorTriodeSet(), 44100.0f);
        for (int lane = 0; lane < 4; ++lane)
            stage.setLaneComponentValues (lane, record);
        stage.setOutputScales();

        // With 100000 ohm at the plate and 39000 ohm at the cathode, the unbypassed source is
        // 39000 * 90.5544 + 62500, about 3.594e6 ohm, giving an output resistance of about 97293
        // ohm; bypassed it is about 38462 ohm. Seen from the cathode there are 162500 / 90.5544 =
        // 1794.5 ohm, or about 1715.6 ohm in parallel with Rk, whether or not Ck counts as a
        // bypass.
        const double rPlate = record[2], rk = record[3];
        const double unbypassedSource = rk * (mu + 1.0) + rp;
        const double expected = c.bypassed ? rp * rPlate / (rPlate + rp) : rPlate * unbypassedSource / (unbypassedSource + rPlate);
        const double seenFromCathode = (rp + rPlate) / (mu + 1.0);
        const double cathodeResistance = rk * seenFromCathode / (seenFromCathode + rk);

        for (int lane = 0; lane < 4; ++lane)
        {
            EXPECT_EQ (stage.getLanePlateOutputResistance (lane), float (expected)) << c.ck;
            EXPECT_EQ (stage.getLaneCathodeOutputResistance (lane), float (cathodeResistance));
            // The load goes through its single-precision conductance and back, instead of being
            // used as 330000 directly, because the scale below is compared exactly and depends on
            // these roundings.
            const float plateLoad = 1.0f / float (1.0 / record[4]);
            EXPECT_EQ (stage.getLanePlateScale (lane), (float (expected) + plateLoad) / plateLoad);
            EXPECT_EQ (stage.getLaneOutputScale (lane), stage.getLanePlateScale (lane));
            // Undoes the loading by 20000 ohm: (1715.6 + 20000) / 20000 is about 1.0858. The
            // expected value is computed in double, hence the tolerance.
            EXPECT_NEAR (stage.getLaneCathodeScale (lane), (cathodeResistance + 20000.0) / 20000.0, 1e-6);
        }
    }

    // Without a load (1e12 ohm) the scales stay 1.
    auto stage = makeTriodeStage();
    // A cathode resistance of some thousand ohms adds about 1e-9 to the ratio, less than a float
    // near 1 can resolve, so exactly 1 is expected. Lane 0's plate load of 500000 ohm still raises
    // its output scale to about 1.08.
    EXPECT_EQ (stage.getLaneCathodeScale (0), 1.0f);
    EXPECT_GT (stage.getLaneOutputScale (0), 1.0f);
}

TEST (VectorizedStages, SelectorsPickTheNodesAndScaleOnlyTheOutputSide)
{
    // The 15000 ohm cathode load moves the cathode scales away from 1; with the table's 1e12 ohm
    // the check of selector 1 could not tell whether the scale is applied.
    auto triodeRecordsLoaded = triodeRecords;
    for (auto& r : triodeRecordsLoaded)
        r[5] = 15000.0;
    auto triode = makeTriodeStage (CircuitModels::vectorizedVantorTriodeSet(), triodeRecordsLoaded);
    auto jfet = makeJFETStage();
    for (int lane = 0; lane < 4; ++lane)
        jfet.setLaneOutputScale (lane, 1.5f);

    for (int n = 0; n < 300; ++n)
    {
        triode.processSample (guitar (n));
        jfet.processSample (guitar (n));
    }

    for (int lane = 0; lane < 4; ++lane)
    {
        const auto t = [&] (TriodeStage::Node node) { return triode.getNodeVoltage (node, lane, 1); };
        EXPECT_EQ (triode.getOutput (0, lane), t (TriodeStage::grid));
        EXPECT_EQ (triode.getOutput (1, lane), t (TriodeStage::cathode) * triode.getLaneCathodeScale (lane));
        EXPECT_EQ (triode.getOutput (2, lane), t (TriodeStage::plate) * triode.getLanePlateScale (lane));
        EXPECT_EQ (triode.getOutput (3, lane), t (TriodeStage::outputNode) * triode.getLaneOutputScale (lane));
        EXPECT_NE (triode.getLaneCathodeScale (lane), 1.0f);

        // On the JFET stage the one output scale applies to both the drain and the output node,
        // while gate and source are returned unscaled.
        const auto j = [&] (JFETStage::Node node) { return jfet.getNodeVoltage (node, lane, 1); };
        EXPECT_EQ (jfet.getOutput (0, lane), j (JFETStage::gate));
        EXPECT_EQ (jfet.getOutput (1, lane), j (JFETStage::source));
        EXPECT_EQ (jfet.getOutput (2, lane), j (JFETStage::drain) * 1.5f);
        EXPECT_EQ (jfet.getOutput (3, lane), j (JFETStage::outputNode) * 1.5f);
    }

    // The new selection takes effect on reading, without another sample. It concerns lane 1 only;
    // lane 0 still returns selector 3, the output node.
    triode.setOutputSelector (1, TriodeStage::cathodeVoltage);
    EXPECT_EQ (triode.getLaneOutput (1), triode.getOutput (1, 1));
    EXPECT_EQ (triode.getLaneOutput (0), triode.getOutput (3, 0));
}

//==============================================================================
TEST (VectorizedStages, ResetReturnsEveryLaneToItsOperatingPoint)
{
    auto triode = makeTriodeStage(), freshTriode = makeTriodeStage();
    auto jfet = makeJFETStage(), freshJFET = makeJFETStage();

    for (int n = 0; n < 700; ++n)
    {
        triode.processSample (guitar (n));
        jfet.processSample (guitar (n));
        feedForward (triode, 0.03f);
        feedForward (jfet, 0.1f);
    }

    triode.reset();
    jfet.reset();

    for (int lane = 0; lane < 4; ++lane)
    {
        // All three ages are checked, because an old voltage left in the history would carry the
        // earlier signal into the samples after the reset.
        for (int node = 0; node < 4; ++node)
            for (int age = 0; age < 3; ++age)
            {
                EXPECT_EQ (triode.getNodeVoltage (TriodeStage::Node (node), lane, age), triode.getOperatingPoint (TriodeStage::Node (node), lane));
                EXPECT_EQ (jfet.getNodeVoltage (JFETStage::Node (node), lane, age), jfet.getOperatingPoint (JFETStage::Node (node), lane));
            }

        for (int cap = 0; cap < 3; ++cap)
        {
            EXPECT_EQ (triode.getCapacitorMemory (TriodeStage::Capacitor (cap), lane), 0.0f);
            EXPECT_EQ (jfet.getCapacitorMemory (JFETStage::Capacitor (cap), lane), 0.0f);
        }

        EXPECT_EQ (triode.getLaneInput (lane), 0.0f);
        EXPECT_EQ (jfet.getLaneOutput (lane), 0.0f);
    }

    // Column 1 of the table is the plate and column 2 the cathode, so for lane 3 these are
    // 186.0489 V and 1.604505 V.
    EXPECT_EQ (triode.getOperatingPoint (TriodeStage::plate, 3), triodeOperatingPoints[3][1]);
    EXPECT_EQ (triode.getOperatingPoint (TriodeStage::cathode, 3), triodeOperatingPoints[3][2]);
    EXPECT_EQ (jfet.getOperatingPoint (JFETStage::drain, 0), 10.0f);
    EXPECT_EQ (jfet.getOperatingPoint (JFETStage::source, 0), 0.1f);

    // From there the stages behave exactly as freshly built ones.
    for (int n = 0; n < 200; ++n)
    {
        // Bitwise agreement with untouched stages also exposes leftover state that the getters
        // above do not show.
        triode.processSample (guitar (n));
        freshTriode.processSample (guitar (n));
        jfet.processSample (guitar (n));
        freshJFET.processSample (guitar (n));
        for (int lane = 0; lane < 4; ++lane)
        {
            ASSERT_TRUE (sameBits (triode.getLaneOutput (lane), freshTriode.getLaneOutput (lane)));
            ASSERT_TRUE (sameBits (jfet.getLaneOutput (lane), freshJFET.getLaneOutput (lane)));
        }
    }
}

TEST (VectorizedStages, PrimingALaneClearsMemoriesInputsAndOutputsOfAllLanes)
{
    auto triode = makeTriodeStage();
    auto jfet = makeJFETStage();

    for (int n = 0; n < 400; ++n)
    {
        triode.processSample (guitar (n));
        jfet.processSample (guitar (n));
        feedForward (triode, 0.03f);
        feedForward (jfet, 0.1f);
    }

    // Lane 2 is read at different ages in the two stages, so that both the latest and the older
    // voltages of an unprimed lane are covered.
    const float otherPlate = triode.getNodeVoltage (TriodeStage::plate, 2, 1);
    const float otherDrain = jfet.getNodeVoltage (JFETStage::drain, 2, 2);
    // Priming takes grid or gate, plate or drain, cathode or source, then output. Capacitor
    // memories, inputs and outputs are cleared for the whole stage while the other lanes keep
    // their voltages, so priming one lane during a signal disturbs the others too.
    triode.setLaneOperatingPoint (1, 0.0f, 250.0f, 2.5f, 0.0f);
    jfet.setLaneOperatingPoint (1, 0.0f, 6.0f, 0.5f, 0.0f);

    for (int age = 0; age < 3; ++age)
    {
        EXPECT_EQ (triode.getNodeVoltage (TriodeStage::plate, 1, age), 250.0f);
        EXPECT_EQ (triode.getNodeVoltage (TriodeStage::cathode, 1, age), 2.5f);
        EXPECT_EQ (jfet.getNodeVoltage (JFETStage::drain, 1, age), 6.0f);
        EXPECT_EQ (jfet.getNodeVoltage (JFETStage::source, 1, age), 0.5f);
    }

    EXPECT_EQ (triode.getNodeVoltage (TriodeStage::plate, 2, 1), otherPlate);       // other lanes keep their state
    EXPECT_EQ (jfet.getNodeVoltage (JFETStage::drain, 2, 2), otherDrain);

    for (int lane = 0; lane < 4; ++lane)
    {
        for (int cap = 0; cap < 3; ++cap)
        {
            EXPECT_EQ (triode.getCapacitorMemory (TriodeStage::Capacitor (cap), lane), 0.0f);
            EXPECT_EQ (jfet.getCapacitorMemory (JFETStage::Capacitor (cap), lane), 0.0f);
        }
        // Zero is expected even for lane 1's plate, whose node is now at 250 V: the outputs are
        // separate state, not read from the nodes on demand.
        for (int selector = 0; selector < 4; ++selector)
        {
            EXPECT_EQ (triode.getOutput (selector, lane), 0.0f);
            EXPECT_EQ (jfet.getOutput (selector, lane), 0.0f);
        }
        EXPECT_EQ (triode.getLaneInput (lane), 0.0f);
        EXPECT_EQ (jfet.getLaneInput (lane), 0.0f);
    }

    // Lanes primed near their DC points stay near them in silence (the listed points are within
    // a few tenths of a volt of these circuits' exact solutions).
    auto quiet = makeTriodeStage();
    for (int n = 0; n < 64; ++n)
        quiet.processSample (0.0f);
    for (int lane = 0; lane < 4; ++lane)
    {
        EXPECT_NEAR (quiet.getNodeVoltage (TriodeStage::plate, lane, 1), triodeOperatingPoints[std::size_t (lane)][1], 0.5);
        EXPECT_NEAR (quiet.getLaneOutput (lane), 0.0f, 0.5);
    }
}

TEST (VectorizedStages, ProcessingAndResettingDoNotAllocate)
{
    auto triode = makeTriodeStage();
    auto jfet = makeJFETStage();

    // The stages are built before the check begins, so allocations made during construction do not
    // count.
    Testing::ScopedAllocationCheck check;
    for (int n = 0; n < 256; ++n)
    {
        triode.processSample (guitar (n));
        jfet.processSample (guitar (n));
        triode.processSampleScalar (guitar (n));
        jfet.processSampleScalar (guitar (n));
        feedForward (triode, 0.03f);
        feedForward (jfet, 0.1f);
    }
    triode.setSampleRate (88200.0);
    jfet.setSampleRate (88200.0);
    triode.reset();
    jfet.reset();
    triode.setLaneOperatingPoint (0, 0.0f, 224.8378f, 1.905411f, 0.0f);
    // Counting ends here, before the expectation and its message, which may allocate memory
    // themselves.
    check.stop();
    EXPECT_TRUE (check.isClean()) << check.describe ("processing");
}

TEST (VectorizedTriodeStage, OutputNodesDischargeInSilenceAfterALoudPassage)
{
    // The coupling capacitors discharge through their loads with time constants of 0.3 to 1.6 s:
    // a few microvolts per sample at 176.4 kHz, finer than a single-precision plate voltage of
    // 200 V can move. The stage must still resolve that discharge, not freeze a DC offset on
    // its output nodes.
    auto stage = makeTriodeStage();
    for (int n = 0; n < 20000; ++n)
    {
        stage.processSample (4.0f * guitar (n));
        feedForward (stage, 0.03f);
    }

    // processSample replaces only lane 0's input. Without this loop the other lanes would hold
    // their last coupled value throughout the silence.
    for (int lane = 1; lane < 4; ++lane)
        stage.setLaneInput (lane, 0.0f);

    std::array<float, 4> start;
    for (int lane = 0; lane < 4; ++lane)
        start[std::size_t (lane)] = std::abs (stage.getOutput (TriodeStage::outputVoltage, lane));

    constexpr int silence = 1200000;    // 4.6 time constants of the slowest lane
    for (int n = 0; n < silence; ++n)
        stage.processSample (0.0f);

    // After 4.6 time constants about exp (-4.6) = 1 % of the charge remains, so the 2 % limit
    // leaves a factor of two, and the added 1e-5 V covers rounding on lanes that started low. The
    // lower bound on start keeps the test from passing on an output that was never charged.
    for (int lane = 0; lane < 4; ++lane)
    {
        EXPECT_GT (start[std::size_t (lane)], 0.01f) << lane;      // the passage did charge them
        EXPECT_LT (std::abs (stage.getOutput (TriodeStage::outputVoltage, lane)), 0.02f * start[std::size_t (lane)] + 1e-5f) << lane;
    }
}
