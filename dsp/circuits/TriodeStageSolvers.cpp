/*
 * Computes the output of two triode circuits sample by sample, solving their node equations with
 * damped Newton iteration, and keeps the operating state and output scale of a third, simpler
 * stage. For the two iterated circuits, processSample turns the stored voltages and capacitor
 * currents into history terms, hands solveStep to the shared iterate loop, then updates the
 * currents and shifts the solution history. The conductances used there depend on the sample rate,
 * so a rate change must go through setSampleRate. Output scaling is applied to the returned value
 * and does not feed back into the stored state.
 */
#include "dsp/circuits/TriodeStageSolvers.h"

#include <cmath>

namespace Vantor
{
    namespace
    {
        // Compared with the damped step, not the raw Newton correction: at damping 0.73 a raw
        // correction of up to about 1.37 uV still counts as converged.
        constexpr double nodeTolerance = 1e-6;     // V
        // Compounds with each restart: 1, 0.73, 0.5329, 0.389 and so on.
        constexpr double dampingFactor = 0.73;

        /** The damped Newton schedule both solvers share. Starts from the linear extrapolation of
            the last two solutions with damping 1 and a budget of firstBudget + 1 iterations; each
            time a cycle overruns its budget it restarts from the last solution with the damping
            times 0.73 and the budget doubled. Ends when no node moved by more than the tolerance
            (a non-finite step counts as no move, so it ends the iteration and reaches the
            caller) or after the first iteration of a cycle whose budget is at least
            lastBudget. Returns the iteration count; x holds the last iterate. */
        template <std::size_t N, typename SolveStep>
        int iterate (std::array<double, N>& x, const std::array<double, N>& previous, const std::array<double, N>& beforePrevious,
                     int firstBudget, int lastBudget, SolveStep&& solveStep) noexcept
        {
            // Node voltages of 200 V and then 201 V give a first guess of 202 V. When both stored
            // solutions are equal, as after a reset, the guess is that state itself.
            for (std::size_t i = 0; i < N; ++i)
                x[i] = 2.0 * previous[i] - beforePrevious[i];

            double lambda = 1.0;
            int budget = firstBudget, k = 0, iterations = 0;
            // Left uninitialised, so solveStep must write all N entries on each call.
            std::array<double, N> delta;

            for (;;)
            {
                // k counts iterations since the last restart. With a budget of 5 the values 0 to 5
                // pass, which is six iterations, before this branch is taken.
                if (k > budget)
                {
                    lambda *= dampingFactor;
                    // Drops the wandering iterate and the extrapolated guess. This needs previous
                    // to stay untouched until the iteration has returned. It also bounds a capped
                    // sample to one damped step from the last solution, with a damping of 0.73^5,
                    // about 0.21, for the pair.
                    x = previous;
                    budget *= 2;
                    k = 0;
                }

                solveStep (x, delta);

                bool moved = false;

                // The whole correction was computed from one iterate, so updating x in place here
                // does not mix old and new voltages.
                for (std::size_t i = 0; i < N; ++i)
                {
                    const double step = lambda * delta[i];
                    x[i] -= step;
                    moved = moved || std::abs (step) > nodeTolerance;
                }

                ++k;
                ++iterations;

                // The budget test comes after the update, so the final cycle still applies one
                // step. For the pair the budgets run 5, 10, 20, 40, 80, 160, and 160 is the first
                // to reach the limit of 100.
                if (! moved || budget >= lastBudget)
                    return iterations;
            }
        }

        /** 3x3 determinant, rows a, b, c. */
        inline double det3 (double a0, double a1, double a2,
                            double b0, double b1, double b2,
                            double c0, double c1, double c2) noexcept
        {
            // Expands along row a. The solvers replace one column with the right-hand side to get
            // each numerator of Cramer's rule.
            return a0 * (b1 * c2 - b2 * c1) - a1 * (b0 * c2 - b2 * c0) + a2 * (b0 * c1 - b1 * c0);
        }

        // Two 100 kOhm resistors give 50 kOhm. The sum a + b must not be zero.
        inline double parallel (double a, double b) noexcept    { return a * b / (a + b); }
    }

    //==============================================================================
    TriodeStageSolver::TriodeStageSolver (const TriodeModelSet& set, double plateResistor, double load, double sampleRate) noexcept
        : modelSet (&set),
          rl (load),
          outputResistance (parallel (plateResistor, set.rp))
    {
        setSampleRate (sampleRate);
        // The member state has no initialiser of its own and is declared before initialState, so
        // it is filled here, once the default voltages exist.
        state = initialState;
    }

    // Requires a non-zero rate because the period is its reciprocal. The node state is left as it
    // is.
    void TriodeStageSolver::setSampleRate (double newFs) noexcept
    {
        fs = newFs;
        inverseFs = 1.0 / newFs;
    }

    void TriodeStageSolver::reset() noexcept
    {
        state = initialState;
    }

    double TriodeStageSolver::setLoadCompensation (bool on) noexcept
    {
        // Undoes the divider formed by the output resistance and the load: 50 kOhm into 1 MOhm
        // passes 1/1.05 of the signal, so the scale is 1.05. The load must not be zero.
        outputScale = on ? (outputResistance + rl) / rl : 1.0;
        return outputScale;
    }

    void TriodeStageSolver::setInitialState (const NodeVoltages& voltages, bool alsoCurrent) noexcept
    {
        initialState = voltages;

        if (alsoCurrent)
            reset();
    }

    //==============================================================================
    TriodePairStageSolver::TriodePairStageSolver (const TriodeModelSet& set, const TriodePairStageComponents& c, double sampleRate) noexcept
        : modelSet (&set),
          pairedPlateLaw (dynamic_cast<const VantorTriodePlateCurrentModel*> (set.plateModel)),
          vb (c[TriodePairStageComponents::supplyVoltage]),
          vb2 (c[TriodePairStageComponents::supplyVoltageB]),
          r1 (c[TriodePairStageComponents::gridResistor]), g1 (1.0 / r1),
          rp (c[TriodePairStageComponents::plateResistor]), gp (1.0 / rp),
          rk (c[TriodePairStageComponents::cathodeResistor]), gk (1.0 / rk),
          rl (c[TriodePairStageComponents::plateLoad]), gl (1.0 / rl),
          rpB (c[TriodePairStageComponents::plateResistorB]), gpB (1.0 / rpB),
          rl2 (c[TriodePairStageComponents::plateLoadB]), gl2 (1.0 / rl2),
          ck (c[TriodePairStageComponents::cathodeBypassCapacitance]),
          cc (c[TriodePairStageComponents::couplingCapacitance]),
          cgp (set.cgp),
          cc2 (c[TriodePairStageComponents::couplingCapacitanceB]),
          outputResistance (parallel (rp, set.rp))
    {
        // Needed before the first sample: the companion conductances and inverse diagonals are
        // zero until this runs.
        setSampleRate (sampleRate);
        previous = beforePrevious = initialState;
    }

    // Voltages and capacitor currents are kept. Since processSample rebuilds its history from them
    // with the new conductances, the rate can change without a reset.
    void TriodePairStageSolver::setSampleRate (double newFs) noexcept
    {
        fs = newFs;
        updateCompanionConductances();
    }

    // Trapezoidal integration turns a capacitor into a conductance 2 C fs plus a history term. For
    // example, 20 nF at 48 kHz gives 1.92 mS, about 521 Ohm. Must run again whenever fs changes.
    void TriodePairStageSolver::updateCompanionConductances() noexcept
    {
        gCgp = 2.0 * cgp * fs;
        gCk = 2.0 * ck * fs;
        gCc = 2.0 * cc * fs;
        gCc2 = 2.0 * cc2 * fs;
        // The output node equation is linear, so its diagonal does not change between iterations
        // and one division here saves one per Newton step. It uses gCc and must follow it.
        inverseOutputADiagonal = 1.0 / (-gCc - gl);
        inverseOutputBDiagonal = 1.0 / (-gCc2 - gl2);
    }

    // Equal solutions make the next extrapolation start exactly at the initial state, and zero
    // currents treat the capacitors as settled there. The output scale and the last iteration
    // count are kept.
    void TriodePairStageSolver::reset() noexcept
    {
        previous = beforePrevious = initialState;
        capacitorCurrents = {};
    }

    double TriodePairStageSolver::setLoadCompensation (bool on) noexcept
    {
        outputScale = on ? (outputResistance + rl) / rl : 1.0;
        return outputScale;
    }

    // Without alsoCurrent the running solution and capacitor currents carry on, and the new
    // voltages take effect at the next reset.
    void TriodePairStageSolver::setInitialState (const NodeVoltages& voltages, bool alsoCurrent) noexcept
    {
        initialState = voltages;

        if (alsoCurrent)
            reset();
    }

    // Returns delta = J^-1 f at iterate x, which the caller subtracts after damping. It changes no
    // member, so it can be repeated within a sample; h must be that sample's fixed history.
    void TriodePairStageSolver::solveStep (double u, const NodeVoltages& x, const std::array<double, 5>& h, NodeVoltages& delta) const noexcept
    {
        // Laws at the present iterate: grid and plate current of A at (grid A, cathode, plate A),
        // plate current of B at (0 V, cathode, plate B).
        double igA, igAg, igAk, igAp;
        double ipA, ipAg, ipAk, ipAp;
        double ipB, ipBg, ipBk, ipBp;
        modelSet->gridModel->getCurrentAndDerivatives (x[0], x[2], x[1], igA, igAg, igAk, igAp);

        // Both triodes use the same plate law here, so one call evaluates the two operating
        // points. Each array holds the current, then its partials by grid, cathode and plate
        // voltage.
        if (pairedPlateLaw != nullptr)
        {
            double a[4], b[4];
            VantorTriodePlateCurrentModel::getCurrentsAndDerivativesOfTwo (*pairedPlateLaw, x[0], x[2], x[1], a,
                                                                           *pairedPlateLaw, 0.0, x[2], x[4], b);
            ipA = a[0]; ipAg = a[1]; ipAk = a[2]; ipAp = a[3];
            ipB = b[0]; ipBg = b[1]; ipBk = b[2]; ipBp = b[3];
        }
        else
        {
            modelSet->plateModel->getCurrentAndDerivatives (x[0], x[2], x[1], ipA, ipAg, ipAk, ipAp);
            modelSet->plateModel->getCurrentAndDerivatives (0.0, x[2], x[4], ipB, ipBg, ipBk, ipBp);
        }

        // Companion currents i = 2 C fs u - (2 C fs u' + i').
        const double iGA = gCgp * (x[0] - x[1]) - h[0];
        const double iK = gCk * x[2] - h[1];
        const double iC = gCc * (x[1] - x[3]) - h[2];
        // Grid B is fixed at 0 V, so the capacitor voltage is 0 - x[4]. Like iGA, the current
        // counts as positive when flowing from grid to plate, hence the plus sign in the plate
        // equations.
        const double iGB = gCgp * (-x[4]) - h[3];
        const double iC2 = gCc2 * (x[4] - x[5]) - h[4];

        // Each residual is the sum of currents flowing into its node, zero at the solution. Any
        // term changed here needs the matching change in the Jacobian entries below.
        const double f0 = (u - x[0]) * g1 - igA - iGA;
        const double f1 = (vb - x[1]) * gp - ipA - iC + iGA;
        const double f2 = ipA + igA + ipB - x[2] * gk - iK;
        const double f3 = iC - x[3] * gl;
        const double f4 = (vb2 - x[4]) * gpB - ipB - iC2 + iGB;
        const double f5 = iC2 - x[5] * gl2;

        // The Jacobian's non-zero entries.
        const double a00 = -g1 - igAg - gCgp, a01 = -igAp + gCgp, a02 = -igAk;
        const double a10 = -ipAg + gCgp, a11 = -gp - ipAp - gCc - gCgp, a12 = -ipAk, a13 = gCc;
        // The cathode collects current from both triodes, so its row holds partials of both. ipBg
        // appears nowhere because grid B is not an unknown.
        const double a20 = ipAg + igAg, a21 = ipAp + igAp, a22 = ipAk + igAk + ipBk - gk - gCk, a24 = ipBp;
        const double a31 = gCc;
        const double a42 = -ipBk, a44 = -gpB - ipBp - gCc2 - gCgp, a45 = gCc2;
        const double a54 = gCc2;

        // Output A hangs off plate A only, output B off plate B only: fold them in.
        const double b11 = a11 - a13 * a31 * inverseOutputADiagonal;
        // The matrix and the right-hand side must be folded alike. In b11 the pair -gCc + gCc^2 /
        // (gCc + gl) reduces to -gCc gl / (gCc + gl), which is the coupling capacitor in series
        // with the load.
        const double s1 = f1 - a13 * f3 * inverseOutputADiagonal;
        const double b44 = a44 - a45 * a54 * inverseOutputBDiagonal;
        const double s4 = f4 - a45 * f5 * inverseOutputBDiagonal;

        // Plate B talks to the cathode only: scale the cathode row by b44 and fold plate B in.
        const double b20 = b44 * a20, b21 = b44 * a21, b22 = b44 * a22 - a24 * a42;
        // Multiplying the whole cathode row by b44 avoids dividing by it and leaves the solution
        // unchanged, provided that b20, b21, b22 and s2 all carry the factor.
        const double s2 = b44 * f2 - a24 * s4;

        const double d = det3 (a00, a01, a02, a10, b11, a12, b20, b21, b22);
        const double n0 = det3 (f0, a01, a02, s1, b11, a12, s2, b21, b22);
        const double n1 = det3 (a00, f0, a02, a10, s1, a12, b20, s2, b22);
        const double n2 = det3 (a00, a01, f0, a10, b11, s1, b20, b21, s2);

        // The one division: delta_i = n_i / d, and plate B = (s4 - a42 delta2) / b44.
        const double q = 1.0 / (d * b44);
        // Recovers 1 / d without a second division: d = 4 and b44 = 5 give q = 0.05 and inverseD =
        // 0.25.
        const double inverseD = b44 * q;

        delta[0] = n0 * inverseD;
        delta[1] = n1 * inverseD;
        delta[2] = n2 * inverseD;
        // Equals (s4 - a42 delta[2]) / b44 with both divisions already contained in q.
        delta[4] = (s4 * d - a42 * n2) * q;
        // Back-substitution: output A needs delta[1] and output B needs delta[4], so both must be
        // set first.
        delta[3] = (f3 - a31 * delta[1]) * inverseOutputADiagonal;
        delta[5] = (f5 - a54 * delta[4]) * inverseOutputBDiagonal;
    }

    // Advances the circuit by one sample period, so it must be called once per sample and in
    // order. The result is stored even if the iteration hit its cap or became non-finite; a
    // non-finite state carries into later samples until reset.
    double TriodePairStageSolver::processSample (double input) noexcept
    {
        const auto& p = previous;
        auto& i = capacitorCurrents;

        // Collects what each capacitor remembers, 2 C fs u' + i', while the old voltages and
        // currents are still in place. The order matches capacitorCurrents and the indices of h in
        // solveStep.
        const std::array<double, 5> history { gCgp * (p[0] - p[1]) + i[0],
                                              gCk * p[2] + i[1],
                                              gCc * (p[1] - p[3]) + i[2],
                                              gCgp * (-p[4]) + i[3],
                                              gCc2 * (p[4] - p[5]) + i[4] };
        NodeVoltages x;

        lastIterations = iterate (x, previous, beforePrevious, 5, 100,
                                  [&] (const NodeVoltages& at, NodeVoltages& delta) { solveStep (input, at, history, delta); });

        // Currents at the accepted solution become the next sample's i'. With 2 C fs = 2 mS, no
        // earlier current and a rise from 100 V to 101 V, the history is 0.2 A and the new current
        // 2 mA.
        i[0] = gCgp * (x[0] - x[1]) - history[0];
        i[1] = gCk * x[2] - history[1];
        i[2] = gCc * (x[1] - x[3]) - history[2];
        i[3] = gCgp * (-x[4]) - history[3];
        i[4] = gCc2 * (x[4] - x[5]) - history[4];

        // Shift the older solution first, otherwise both entries would hold x and the
        // extrapolation would lose its slope.
        beforePrevious = previous;
        previous = x;
        return x[outputA] * outputScale;
    }

    //==============================================================================
    TriodeFollowerStageSolver::TriodeFollowerStageSolver (const TriodeModelSet& setA, const TriodeModelSet& setB,
                                                          const TriodeFollowerStageComponents& c, float sampleRate) noexcept
        : modelSetA (&setA),
          modelSetB (&setB),
          pairedPlateLawA (dynamic_cast<const VantorTriodePlateCurrentModel*> (setA.plateModel)),
          pairedPlateLawB (dynamic_cast<const VantorTriodePlateCurrentModel*> (setB.plateModel)),
          vbA (c[TriodeFollowerStageComponents::supplyVoltage]),
          g1 (1.0 / c[TriodeFollowerStageComponents::gridResistor]),
          gpA (1.0 / c[TriodeFollowerStageComponents::plateResistor]),
          gkA (1.0 / c[TriodeFollowerStageComponents::cathodeResistor]),
          cgp (setA.cgp),
          cp (c[TriodeFollowerStageComponents::plateCapacitance]),
          ckA (c[TriodeFollowerStageComponents::cathodeBypassCapacitance]),
          vbB (c[TriodeFollowerStageComponents::followerPlateVoltage]),
          gkB (1.0 / c[TriodeFollowerStageComponents::followerCathodeResistor]),
          gl (1.0 / c[TriodeFollowerStageComponents::load]),
          rl (c[TriodeFollowerStageComponents::load]),
          cc (c[TriodeFollowerStageComponents::couplingCapacitance])
    {
        // With Rp = 100 kOhm, rp = 62.5 kOhm and an amplification factor of 100 this is about 1609
        // Ohm; a 100 kOhm cathode resistor in parallel brings the result to about 1583 Ohm.
        const double x = (c[TriodeFollowerStageComponents::plateResistor] + setA.rp) / (1.0 + setA.plateModel->getAmplificationFactor());
        outputResistance = parallel (c[TriodeFollowerStageComponents::followerCathodeResistor], x);

        setSampleRate (sampleRate);
        previous = beforePrevious = initialState;
    }

    void TriodeFollowerStageSolver::setSampleRate (float newFs) noexcept
    {
        fs = double (newFs);
        updateCompanionConductances();
    }

    void TriodeFollowerStageSolver::updateCompanionConductances() noexcept
    {
        gCgp = 2.0 * cgp * fs;
        // A capacitance of 0 makes this conductance zero, and the capacitor's history and current
        // then stay at zero, so no special case is needed.
        gCp = 2.0 * cp * fs;
        gCk = 2.0 * ckA * fs;
        gCc = 2.0 * cc * fs;
        inverseOutputDiagonal = 1.0 / (-gCc - gl);
    }

    // Also the way to start from voltages stored earlier by setInitialState without alsoCurrent.
    void TriodeFollowerStageSolver::reset() noexcept
    {
        previous = beforePrevious = initialState;
        capacitorCurrents = {};
    }

    double TriodeFollowerStageSolver::setLoadCompensation (bool on) noexcept
    {
        outputScale = on ? (rl + outputResistance) / rl : 1.0;
        return outputScale;
    }

    void TriodeFollowerStageSolver::setInitialState (const NodeVoltages& voltages, bool alsoCurrent) noexcept
    {
        initialState = voltages;

        if (alsoCurrent)
            reset();
    }

    // Same contract as the pair's solveStep: delta is J^-1 f, to be subtracted by the caller, with
    // h constant over the sample.
    void TriodeFollowerStageSolver::solveStep (double u, const NodeVoltages& y, const std::array<double, 4>& h, NodeVoltages& delta) const noexcept
    {
        // Gain triode at (grid A, cathode A, plate A), follower at (plate A, cathode B, VbB).
        double igA, igAg, igAk, igAp;
        double ipA, ipAg, ipAk, ipAp;
        double igB, igBg, igBk, igBp;
        double ipB, ipBg, ipBk, ipBp;
        modelSetA->gridModel->getCurrentAndDerivatives (y[0], y[2], y[1], igA, igAg, igAk, igAp);
        // The follower's grid voltage is plate A's node voltage y[1], which ties the two triodes
        // together without a coupling capacitor.
        modelSetB->gridModel->getCurrentAndDerivatives (y[1], y[3], vbB, igB, igBg, igBk, igBp);

        // The joint call needs both laws to be of this type; if one is not, both triodes take the
        // general path.
        if (pairedPlateLawA != nullptr && pairedPlateLawB != nullptr)
        {
            double a[4], b[4];
            VantorTriodePlateCurrentModel::getCurrentsAndDerivativesOfTwo (*pairedPlateLawA, y[0], y[2], y[1], a,
                                                                           *pairedPlateLawB, y[1], y[3], vbB, b);
            ipA = a[0]; ipAg = a[1]; ipAk = a[2]; ipAp = a[3];
            ipB = b[0]; ipBg = b[1]; ipBk = b[2]; ipBp = b[3];
        }
        else
        {
            modelSetA->plateModel->getCurrentAndDerivatives (y[0], y[2], y[1], ipA, ipAg, ipAk, ipAp);
            modelSetB->plateModel->getCurrentAndDerivatives (y[1], y[3], vbB, ipB, ipBg, ipBk, ipBp);
        }

        const double iG = gCgp * (y[0] - y[1]) - h[0];
        const double iP = gCp * y[1] - h[1];
        const double iK = gCk * y[2] - h[2];
        const double iC = gCc * (y[3] - y[4]) - h[3];

        const double f0 = (u - y[0]) * g1 - igA - iG;
        // The follower's grid current igB is drawn from plate A and so loads the gain stage; it
        // reappears in f3, where it leaves through cathode B.
        const double f1 = (vbA - y[1]) * gpA - ipA - igB + iG - iP;
        const double f2 = ipA + igA - y[2] * gkA - iK;
        const double f3 = ipB + igB - y[3] * gkB - iC;
        const double f4 = iC - y[4] * gl;

        const double a00 = -g1 - igAg - gCgp, a01 = -igAp + gCgp, a02 = -igAk;
        // igBg and igBk enter this row through that grid current. The follower's plate is held at
        // vbB, so its plate partials have no column.
        const double a10 = -ipAg + gCgp, a11 = -gpA - ipAp - igBg - gCgp - gCp, a12 = -ipAk, a13 = -igBk;
        const double a20 = ipAg + igAg, a21 = ipAp + igAp, a22 = ipAk + igAk - gkA - gCk;
        const double a31 = ipBg + igBg, a33 = ipBk + igBk - gkB - gCc, a34 = gCc;
        const double a43 = gCc;

        // The output hangs off cathode B only: fold it in.
        const double b33 = a33 - a34 * a43 * inverseOutputDiagonal;
        const double s3 = f3 - a34 * f4 * inverseOutputDiagonal;

        // Cathode B talks to plate A only: scale the plate row by b33 and fold cathode B in.
        const double b10 = b33 * a10, b11 = b33 * a11 - a13 * a31, b12 = b33 * a12;
        // Uses s3, so the output node must be folded into cathode B before cathode B is folded
        // into plate A.
        const double s1 = b33 * f1 - a13 * s3;

        const double d = det3 (a00, a01, a02, b10, b11, b12, a20, a21, a22);
        const double n0 = det3 (f0, a01, a02, s1, b11, b12, f2, a21, a22);
        const double n1 = det3 (a00, f0, a02, b10, s1, b12, a20, f2, a22);
        const double n2 = det3 (a00, a01, f0, b10, b11, s1, a20, a21, f2);

        // Requires d and b33 to be non-zero; a singular system gives non-finite corrections.
        const double q = 1.0 / (d * b33);
        const double inverseD = b33 * q;

        delta[0] = n0 * inverseD;
        delta[1] = n1 * inverseD;
        delta[2] = n2 * inverseD;
        // Equals (s3 - a31 delta[1]) / b33, written with n1 and q to avoid another division. The
        // output correction on the next line depends on it.
        delta[3] = (s3 * d - a31 * n1) * q;
        delta[4] = (f4 - a43 * delta[3]) * inverseOutputDiagonal;
    }

    double TriodeFollowerStageSolver::processSample (double input) noexcept
    {
        const auto& p = previous;
        auto& i = capacitorCurrents;

        const std::array<double, 4> history { gCgp * (p[0] - p[1]) + i[0],
                                              gCp * p[1] + i[1],
                                              gCk * p[2] + i[2],
                                              gCc * (p[3] - p[4]) + i[3] };
        NodeVoltages y;

        // Budgets double from 7 up to 1792, the first to reach 1000, so a capped sample ends on a
        // single step with damping 0.73^8, about 0.08.
        lastIterations = iterate (y, previous, beforePrevious, 7, 1000,
                                  [&] (const NodeVoltages& at, NodeVoltages& delta) { solveStep (input, at, history, delta); });

        // Must use the same history and conductances as the solve, so that the stored currents
        // agree with the accepted voltages.
        i[0] = gCgp * (y[0] - y[1]) - history[0];
        i[1] = gCp * y[1] - history[1];
        i[2] = gCk * y[2] - history[2];
        i[3] = gCc * (y[3] - y[4]) - history[3];

        beforePrevious = previous;
        previous = y;
        // Scaled on the way out; previous keeps the unscaled voltage, so switching load
        // compensation does not disturb the circuit state.
        return y[output] * outputScale;
    }
}
