#pragma once

#include "dsp/circuits/VectorizedFourLanes.h"

#include <array>
#include <cmath>
#include <limits>

namespace Vantor
{
    /** The circuit and the Newton solve shared by the two four-lane stages. Both are the same
        four-node network around a three-terminal device, one circuit per lane:

            node 0  control electrode (grid / gate), fed from the lane input u through G1
            node 1  common electrode (cathode / source), G3 and capacitor B to ground
            node 2  output electrode (plate / drain), G2 to the supply Vb
            node 3  output node, capacitor C from node 2, load G4 to ground
            capacitor A from node 0 to node 2 (the device's Miller capacitance)

        with the control current Ic (into node 0) and the main current Im (into node 2, out of
        node 1) from the lane's current laws. Residuals per lane:

            F0 = G1 (u - v0) - Ic - iA
            F1 = iB + G3 v1 - Im - Ic
            F2 = G2 (Vb - v2) - Im - iC + iA
            F3 = iC - G4 v3

        each capacitor a trapezoidal companion i = 2 C fs (v - v') - i' (v' its voltage at the
        previous sample, i' its memory), with v - v' formed from the two nodes' own changes, which
        are small and exact where the node voltages themselves are large. The Jacobian is exact; node 3 appears only in rows 2
        and 3, and row 3 only in nodes 2 and 3, so node 3 is eliminated with a per-sample
        constant and the remaining 3x3 system is solved by Cramer's rule with one division per
        pass. All four lanes iterate together until every correction of every lane is within
        1e-4 V; a NaN lane never meets that test (a comparison with NaN is false), so it runs
        the iteration to its cap while the other lanes keep converging. A lane whose input and
        state are finite but which ends the undamped iteration non-finite (a steep input jump)
        is solved again on the damped schedule; a lane handed a non-finite value passes it on.

        The solve is a template over the lane arithmetic (SIMDFourLanes or ScalarFourLanes); both
        give the same bits. The stages own this state and add their component set-up, output
        scaling and current laws. */
    struct VectorizedFourNodeStageCore
    {
        /** What one evaluation of the two current laws writes: the control current and its
            partials by nodes 0 and 1 (it does not depend on node 2), the main current and its
            partials by nodes 0, 1 and 2. */
        struct LawOutputs
        {
            FourLaneFloats controlCurrent, controlByNode0, controlByNode1, unused;
            FourLaneFloats mainCurrent, mainByNode0, mainByNode1, mainByNode2;
        };

        static constexpr float tolerance = 1e-4f;
        static constexpr int maxUndampedPasses = 100;

        /** The damped schedule: a cycle of budget + 1 passes at damping lambda, then a restart
            from the previous sample's solution with 0.73 lambda and twice the budget, the last
            cycle cut at 100 passes: 6, 11, 21, 41, 81 and 100 passes, at most 260. */
        static constexpr int initialBudget = 5;
        static constexpr int lastPassIndex = 99;
        static constexpr float dampingFactor = 0.73f;

        float sampleRate = 44100.0f;

        FourLaneFloats supply {}, g1 {}, g2 {}, g3 {}, g4 {};
        FourLaneFloats capacitanceA {}, capacitanceB {}, capacitanceC {};
        FourLaneFloats memoryA {}, memoryB {}, memoryC {};

        /** The node voltages are kept as deviations from the operating point: a plate at 330 V
            has a float resolution of 3e-5 V, which the 1 uF coupling capacitor's companion
            current (2 C fs = 0.35 S at 176.4 kHz) turns into a charge error that a slow output
            network integrates; its deviation of a few volts is resolved a hundred times finer.
            The laws see absolute voltages (operating point + deviation). */
        std::array<FourLaneFloats, 4> operatingPoint {}, iterate {}, previous {}, beforePrevious {};
        std::array<FourLaneFloats, 4> absoluteIterate {};
        FourLaneFloats inputs {};

        int lastPassCount = 0;
        float lastDamping = 1.0f;

        /** Every node's iterate and history := the operating point (deviation 0); memories and
            inputs := 0. */
        void reset() noexcept
        {
            iterate = previous = beforePrevious = {};
            memoryA = memoryB = memoryC = inputs = FourLaneFloats {};
        }

        /** Stores the lane's operating point (node order) and copies it into the lane's iterate
            and history; clears the memories and inputs of every lane. */
        void setLaneOperatingPoint (int lane, const std::array<float, 4>& nodes) noexcept
        {
            for (int n = 0; n < 4; ++n)
            {
                const auto i = std::size_t (n);
                operatingPoint[i][lane] = nodes[i];
                iterate[i][lane] = previous[i][lane] = beforePrevious[i][lane] = 0.0f;
            }

            memoryA = memoryB = memoryC = inputs = FourLaneFloats {};
        }

        /** A node voltage: the operating point plus the deviation in `deviations`. */
        float absolute (const std::array<FourLaneFloats, 4>& deviations, int node, int lane) const noexcept
        {
            return operatingPoint[std::size_t (node)][lane] + deviations[std::size_t (node)][lane];
        }

        /** One sample: solves all lanes from the extrapolated start 2 x[n-1] - x[n-2], then moves
            the memories and the history on. Laws::evaluate<Lanes> (nodes, outputs) evaluates the
            control law, then the main law, at the iterate. */
        template <typename Lanes, bool damped, typename Laws>
        void solve (const Laws& laws) noexcept
        {
            using L = Lanes;
            const L one = L::broadcast (1.0f), two = L::broadcast (2.0f);
            const L fs = L::broadcast (sampleRate);

            const L cA = two * L::load (capacitanceA) * fs;
            const L cB = two * L::load (capacitanceB) * fs;
            const L cC = two * L::load (capacitanceC) * fs;
            const L G1 = L::load (g1), G2 = L::load (g2), G3 = L::load (g3), G4 = L::load (g4);
            const L origin0 = L::load (operatingPoint[0]), origin1 = L::load (operatingPoint[1]);
            const L origin2 = L::load (operatingPoint[2]), origin3 = L::load (operatingPoint[3]);

            // The terms of the residuals that do not depend on the iterate.
            const L inputAboveOrigin = L::load (inputs) - origin0;
            const L supplyAboveOrigin = L::load (supply) - origin2;
            const L originCurrent1 = G3 * origin1;
            const L originCurrent3 = G4 * origin3;

            // Node 3 elimination: row 3 is cC d2 + J33 d3 = F3 with the constant J33 = -cC - G4.
            const L inverseJ33 = one / (-cC - G4);
            const L eliminated = cC * inverseJ33;

            // The constant parts of the diagonal.
            const L j00Constant = -G1 - cA;
            const L j11Constant = cB + G3;
            const L j22Constant = -G2 - cC - cA - eliminated * cC;

            const L p0 = L::load (previous[0]), p1 = L::load (previous[1]);
            const L p2 = L::load (previous[2]), p3 = L::load (previous[3]);
            const L mA = L::load (memoryA), mB = L::load (memoryB), mC = L::load (memoryC);

            L x0 = two * p0 - L::load (beforePrevious[0]);
            L x1 = two * p1 - L::load (beforePrevious[1]);
            L x2 = two * p2 - L::load (beforePrevious[2]);
            L x3 = two * p3 - L::load (beforePrevious[3]);

            const L tol = L::broadcast (tolerance);
            L lambda = one;
            float lambdaValue = 1.0f;
            int budget = initialBudget, k = 0, passes = 0;
            LawOutputs law;

            for (;;)
            {
                if constexpr (damped)
                {
                    if (k > budget)
                    {
                        lambdaValue = lambdaValue * dampingFactor;
                        lambda = L::broadcast (lambdaValue);
                        x0 = p0; x1 = p1; x2 = p2; x3 = p3;
                        budget *= 2;
                        k = 0;
                    }
                }

                (origin0 + x0).store (absoluteIterate[0]);
                (origin1 + x1).store (absoluteIterate[1]);
                (origin2 + x2).store (absoluteIterate[2]);
                laws.template evaluate<L> (absoluteIterate, law);

                const L ic = L::load (law.controlCurrent);
                const L dc0 = L::load (law.controlByNode0), dc1 = L::load (law.controlByNode1);
                const L im = L::load (law.mainCurrent);
                const L dm0 = L::load (law.mainByNode0), dm1 = L::load (law.mainByNode1), dm2 = L::load (law.mainByNode2);

                const L iA = cA * ((x0 - p0) - (x2 - p2)) - mA;
                const L iB = cB * (x1 - p1) - mB;
                const L iC = cC * ((x2 - p2) - (x3 - p3)) - mC;

                const L f0 = G1 * (inputAboveOrigin - x0) - ic - iA;
                const L f1 = iB + (originCurrent1 + G3 * x1) - im - ic;
                const L f2 = G2 * (supplyAboveOrigin - x2) - im - iC + iA;
                const L f3 = iC - (originCurrent3 + G4 * x3);
                const L r2 = f2 - eliminated * f3;

                const L j00 = j00Constant - dc0, j01 = -dc1, j02 = cA;
                const L j10 = -dm0 - dc0, j11 = j11Constant - dm1 - dc1, j12 = -dm2;
                const L j20 = cA - dm0, j21 = -dm1, j22 = j22Constant - dm2;

                const L c00 = j11 * j22 - j12 * j21;
                const L c01 = j12 * j20 - j10 * j22;
                const L c02 = j10 * j21 - j11 * j20;
                const L inverseDeterminant = one / (j00 * c00 + j01 * c01 + j02 * c02);

                const L a = f1 * j22 - j12 * r2;
                const L b = f1 * j21 - j11 * r2;
                const L c = j10 * r2 - f1 * j20;

                L d0 = (f0 * c00 - j01 * a + j02 * b) * inverseDeterminant;
                L d1 = (j00 * a + f0 * c01 + j02 * c) * inverseDeterminant;
                L d2 = (f0 * c02 - j00 * b - j01 * c) * inverseDeterminant;
                L d3 = (f3 - cC * d2) * inverseJ33;

                // The first cycle's damping is 1, whose product changes no bit: it is left out
                // there, off the pass's chain of dependent operations.
                if constexpr (damped)
                {
                    if (lambdaValue != 1.0f)
                    {
                        d0 = lambda * d0; d1 = lambda * d1; d2 = lambda * d2; d3 = lambda * d3;
                    }
                }

                x0 = x0 - d0; x1 = x1 - d1; x2 = x2 - d2; x3 = x3 - d3;
                ++passes;

                const auto converged = (L::abs (d0) <= tol) & (L::abs (d1) <= tol) & (L::abs (d2) <= tol) & (L::abs (d3) <= tol);

                if (converged.all())
                    break;

                if constexpr (damped)
                {
                    if (k >= lastPassIndex)
                        break;

                    ++k;
                }
                else
                {
                    if (passes >= maxUndampedPasses)
                        break;
                }
            }

            // A steep input jump can send a lane's undamped step from the extrapolated start
            // where the laws give no finite value (checked once per sample; nothing stored yet).
            // The saved start is written only on that rare sample: left uninitialised otherwise
            // (a std::optional of it cleared its 176 bytes on every sample).
            [[maybe_unused]] SolveState start;
            [[maybe_unused]] bool lost = false;

            if constexpr (! damped)
            {
                const L largest = L::broadcast (std::numeric_limits<float>::max());
                const auto finite = (L::abs (x0) <= largest) & (L::abs (x1) <= largest)
                                  & (L::abs (x2) <= largest) & (L::abs (x3) <= largest);

                if (! finite.all()) [[unlikely]]
                {
                    start = captureState();
                    lost = true;
                }
            }

            (cA * ((x0 - p0) - (x2 - p2)) - mA).store (memoryA);
            (cB * (x1 - p1) - mB).store (memoryB);
            (cC * ((x2 - p2) - (x3 - p3)) - mC).store (memoryC);

            beforePrevious = previous;
            x0.store (iterate[0]); x1.store (iterate[1]); x2.store (iterate[2]); x3.store (iterate[3]);
            previous = iterate;

            lastPassCount = passes;
            lastDamping = lambdaValue;

            if constexpr (! damped)
                if (lost) [[unlikely]]
                    rescueLostLanes<Lanes> (laws, start);
        }

    private:
        struct SolveState
        {
            FourLaneFloats memoryA, memoryB, memoryC;
            std::array<FourLaneFloats, 4> previous, beforePrevious;
        };

        SolveState captureState() const noexcept    { return { memoryA, memoryB, memoryC, previous, beforePrevious }; }

        static bool isFinite (float v) noexcept     { return std::abs (v) <= std::numeric_limits<float>::max(); }

        /** A lane whose input and state were finite but whose undamped iteration was not is
            solved again, from the same start, on the damped schedule; the other lanes keep
            their undamped results (a lane that was handed a non-finite value passes it on, and
            its owner's guard resets it). */
        template <typename Lanes, typename Laws>
        void rescueLostLanes (const Laws& laws, const SolveState& start) noexcept
        {
            std::array<bool, 4> lost {};

            for (int lane = 0; lane < 4; ++lane)
            {
                bool wellPosed = isFinite (inputs[lane]) && isFinite (start.memoryA[lane])
                              && isFinite (start.memoryB[lane]) && isFinite (start.memoryC[lane]);
                bool solved = true;

                for (std::size_t node = 0; node < 4; ++node)
                {
                    wellPosed = wellPosed && isFinite (start.previous[node][lane]) && isFinite (start.beforePrevious[node][lane]);
                    solved = solved && isFinite (previous[node][lane]);
                }

                lost[std::size_t (lane)] = wellPosed && ! solved;
            }

            if (! (lost[0] || lost[1] || lost[2] || lost[3]))
                return;

            const SolveState undamped = captureState();
            const int undampedPasses = lastPassCount;

            memoryA = start.memoryA; memoryB = start.memoryB; memoryC = start.memoryC;
            previous = start.previous; beforePrevious = start.beforePrevious;
            solve<Lanes, true> (laws);
            lastPassCount += undampedPasses;

            for (int lane = 0; lane < 4; ++lane)
            {
                if (lost[std::size_t (lane)])
                    continue;

                memoryA[lane] = undamped.memoryA[lane];
                memoryB[lane] = undamped.memoryB[lane];
                memoryC[lane] = undamped.memoryC[lane];

                for (std::size_t node = 0; node < 4; ++node)
                    iterate[node][lane] = previous[node][lane] = undamped.previous[node][lane];
            }
        }
    };
}
