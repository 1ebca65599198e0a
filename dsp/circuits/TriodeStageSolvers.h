#pragma once

#include "dsp/circuits/CircuitModelSets.h"
#include "dsp/circuits/TriodePlateCurrentModels.h"

#include <array>
#include <cstddef>

namespace Vantor
{
    /** Circuit values of a cathode-coupled triode pair, in SI units. Indices 0 to 9 describe
        triode A as a common-cathode gain stage (the layout of the single-triode stage record):
            0 supply Vb, 1 grid resistor R1 (input to grid A), 2 plate resistor Rp (Vb to plate A),
            3 cathode resistor Rk (shared cathode to ground), 4 load RL of output A, 5 cathode load
            and 6 extra grid-to-plate capacitance (both unused here), 7 coupling capacitor Cc
            (plate A to output A), 8 unused, 9 cathode bypass capacitor Ck (shared cathode to
            ground);
        then triode B, whose grid sits at 0 V:
            10 supply Vb2, 11 plate resistor RpB (Vb2 to plate B), 12 load RL2 of output B,
            13 coupling capacitor Cc2 (plate B to output B). */
    struct TriodePairStageComponents
    {
        enum Index : int
        {
            supplyVoltage = 0,
            gridResistor = 1,
            plateResistor = 2,
            cathodeResistor = 3,
            plateLoad = 4,
            cathodeLoad = 5,
            extraGridPlateCapacitance = 6,
            couplingCapacitance = 7,
            spareValue = 8,
            cathodeBypassCapacitance = 9,
            supplyVoltageB = 10,
            plateResistorB = 11,
            plateLoadB = 12,
            couplingCapacitanceB = 13
        };

        static constexpr int size = 14;
        std::array<double, size> values {};

        double operator[] (int index) const noexcept   { return values[std::size_t (index)]; }
        double& operator[] (int index) noexcept        { return values[std::size_t (index)]; }
    };

    /** Circuit values of a gain triode A whose plate drives, directly coupled, the grid of a
        cathode follower B, in SI units:
            0 supply VbA, 1 grid resistor R1 (input to grid A), 2 plate resistor RpA (VbA to
            plate A), 3 cathode resistor RkA, 4 capacitor Cp (plate A to ground; 0 for none),
            5 cathode bypass capacitor CkA, 6 plate voltage VbB of the follower, 7 follower cathode
            resistor RkB, 8 load RL (output to ground), 9 coupling capacitor Cc (cathode B to
            output). */
    struct TriodeFollowerStageComponents
    {
        enum Index : int
        {
            supplyVoltage = 0,
            gridResistor = 1,
            plateResistor = 2,
            cathodeResistor = 3,
            plateCapacitance = 4,
            cathodeBypassCapacitance = 5,
            followerPlateVoltage = 6,
            followerCathodeResistor = 7,
            load = 8,
            couplingCapacitance = 9
        };

        static constexpr int size = 10;
        std::array<double, size> values {};

        double operator[] (int index) const noexcept   { return values[std::size_t (index)]; }
        double& operator[] (int index) noexcept        { return values[std::size_t (index)]; }
    };

    //==============================================================================
    /** A common-cathode triode gain stage held as a circuit description: its output resistance
        (Rp parallel with the valve's rp), its load-compensation factor, and a node state {grid,
        plate, cathode, output} that callers prime and reset. Amplifier models read it to size the
        filter the stage drives; the per-sample work on this circuit is done elsewhere, so it
        keeps no capacitor currents.

        The components are the ten values of the single-triode stage record (0 Vb, 1 R1, 2 Rp,
        3 Rk, 4 RL, 5 and 6 unused, 7 Cc, 8 unused, 9 Ck); only Rp and RL are needed here. */
    class TriodeStageSolver
    {
    public:
        static constexpr int numNodes = 4;
        using NodeVoltages = std::array<double, numNodes>;

        /** Takes any record of the ten values indexable by 0 to 9 (the single-triode stage
            record, or a std::array<double, 10>). */
        template <typename Components>
            requires requires (const Components& c) { double (c[9]); }
        TriodeStageSolver (const TriodeModelSet& modelSet, const Components& components, double sampleRate) noexcept
            : TriodeStageSolver (modelSet, double (components[2]), double (components[4]), sampleRate)
        {
        }

        void setSampleRate (double fs) noexcept;
        double getSampleRate() const noexcept               { return fs; }
        double getSamplePeriod() const noexcept             { return inverseFs; }
        const TriodeModelSet& getModelSet() const noexcept  { return *modelSet; }

        /** Node state := the stored initial state. */
        void reset() noexcept;

        /** Output scale := (Rout + RL) / RL when on, else 1; returns the new scale. */
        double setLoadCompensation (bool on) noexcept;
        double getOutputScale() const noexcept              { return outputScale; }

        double getOutputResistance() const noexcept         { return outputResistance; }

        /** Stores the voltages as what reset restores; with alsoCurrent set the stage also
            starts from them now. */
        void setInitialState (const NodeVoltages& voltages, bool alsoCurrent) noexcept;

        const NodeVoltages& getNodeVoltages() const noexcept    { return state; }
        const NodeVoltages& getInitialState() const noexcept    { return initialState; }

    private:
        TriodeStageSolver (const TriodeModelSet& modelSet, double plateResistor, double load, double sampleRate) noexcept;

        const TriodeModelSet* modelSet;     // not owned; lives for the whole run
        double fs = 0.0, inverseFs = 0.0;
        double rl;
        double outputResistance;
        double outputScale = 1.0;
        NodeVoltages state;
        NodeVoltages initialState { 0.0, 300.0, 2.0, 0.0 };
    };

    //==============================================================================
    /** Two triodes sharing one cathode resistor and bypass capacitor, the second triode's grid
        held at 0 V (a long-tailed or cathode-coupled pair), solved anew for every sample by
        damped Newton iteration on its six node voltages: grid A, plate A, common cathode,
        output A, plate B, output B. The output is output A (behind Cc) times the output scale.

        Triode B shares triode A's model set; its grid current is not modelled (its grid sits at
        0 V, below the common cathode). Capacitors (Cgp of each triode, Ck, Cc, Cc2) are
        trapezoidal companions. Each iteration evaluates the grid and plate law of A and the plate
        law of B with their exact partials and solves the 6x6 Jacobian in closed form: outputs A
        and B hang off one node each and plate B off the cathode only, so they fold into a 3x3
        system solved by Cramer's rule with one division.

        Schedule: start from the linear extrapolation of the last two solutions with damping 1;
        after 6 unconverged iterations restart from the last solution with damping 0.73 times
        smaller and twice the budget, and so on (cycles of 6, 11, 21, 41, 81 and 1 iterations,
        161 at most). Converged when no node moves by more than 1 uV; a capped sample keeps its
        last iterate. A non-finite step ends the iteration and reaches the output; callers guard
        non-finite blocks and reset. Nothing allocates after construction.

        The solvers are plain values (copy and assign freely); their model sets are referenced,
        not owned, and must outlive them. */
    class TriodePairStageSolver
    {
    public:
        static constexpr int numNodes = 6;
        using NodeVoltages = std::array<double, numNodes>;

        enum Node : int { gridA = 0, plateA = 1, cathode = 2, outputA = 3, plateB = 4, outputB = 5 };

        static constexpr int maxIterations = 161;

        TriodePairStageSolver (const TriodeModelSet& modelSet, const TriodePairStageComponents& components, double sampleRate) noexcept;

        void setSampleRate (double fs) noexcept;
        double getSampleRate() const noexcept               { return fs; }

        void reset() noexcept;

        /** Output scale := (Rout + RL) / RL of output A when on, else 1; returns the new scale. */
        double setLoadCompensation (bool on) noexcept;
        double getOutputScale() const noexcept              { return outputScale; }

        /** Rp parallel with rp: what output A's filter sees as its source. */
        double getOutputResistance() const noexcept         { return outputResistance; }

        void setInitialState (const NodeVoltages& voltages, bool alsoCurrent) noexcept;

        /** Input voltage at the grid resistor in, output A's voltage (times the scale) out. */
        double processSample (double input) noexcept;

        /** The last sample's solution. */
        const NodeVoltages& getNodeVoltages() const noexcept    { return previous; }
        const NodeVoltages& getInitialState() const noexcept    { return initialState; }

        /** Newton iterations the last processSample took. */
        int getLastIterationCount() const noexcept          { return lastIterations; }

    private:
        void updateCompanionConductances() noexcept;
        void solveStep (double input, const NodeVoltages& x, const std::array<double, 5>& history, NodeVoltages& delta) const noexcept;

        const TriodeModelSet* modelSet;     // not owned; lives for the whole run
        const VantorTriodePlateCurrentModel* pairedPlateLaw;    // the plate law when both triodes' can run side by side, else null
        double fs = 0.0;
        double vb, vb2;
        double r1, g1, rp, gp, rk, gk, rl, gl;
        double rpB, gpB, rl2, gl2;
        double ck, cc, cgp, cc2;
        double outputResistance;
        double outputScale = 1.0;

        // 2 C fs of each capacitor, and the reciprocals of the two constant Jacobian diagonals.
        double gCgp = 0.0, gCk = 0.0, gCc = 0.0, gCc2 = 0.0;
        double inverseOutputADiagonal = 0.0, inverseOutputBDiagonal = 0.0;

        NodeVoltages previous, beforePrevious;
        std::array<double, 5> capacitorCurrents {};     // Cgp A, Ck, Cc, Cgp B, Cc2
        NodeVoltages initialState { 0.0, 300.0, 2.0, 0.0, 300.0, 0.0 };
        int lastIterations = 0;
    };

    //==============================================================================
    /** A common-cathode gain triode A whose plate drives, directly coupled, the grid of a cathode
        follower B, solved anew for every sample by damped Newton iteration on five node voltages:
        grid A, plate A (= grid B), cathode A, cathode B, output (behind Cc). The follower's plate
        is held at its supply. Set A supplies the gain triode's laws, rp, mu and Cgp; set B the
        follower's grid and plate laws.

        Capacitors (Cgp of A, Cp, CkA, Cc) are trapezoidal companions. Each iteration evaluates
        both laws of both triodes and folds the output node and cathode B into a 3x3 system solved
        by Cramer's rule with one division.

        Schedule as the pair's with a first budget of 8 iterations: cycles of 8, 15, 29, 57, 113,
        225, 449, 897 and 1 iterations, 1794 at most.

        Output resistance: RkB parallel with (RpA + rpA) / (1 + muA), the follower's cathode seen
        through the gain stage's plate resistance. The initial state is all 0 V until
        setInitialState gives the operating point. */
    class TriodeFollowerStageSolver
    {
    public:
        static constexpr int numNodes = 5;
        using NodeVoltages = std::array<double, numNodes>;

        enum Node : int { gridA = 0, plateA = 1, cathodeA = 2, cathodeB = 3, output = 4 };

        static constexpr int maxIterations = 1794;

        TriodeFollowerStageSolver (const TriodeModelSet& modelSetA, const TriodeModelSet& modelSetB,
                                   const TriodeFollowerStageComponents& components, float sampleRate) noexcept;

        void setSampleRate (float fs) noexcept;
        double getSampleRate() const noexcept               { return fs; }

        void reset() noexcept;

        /** Output scale := (RL + Rout) / RL when on, else 1; returns the new scale. */
        double setLoadCompensation (bool on) noexcept;
        double getOutputScale() const noexcept              { return outputScale; }

        double getOutputResistance() const noexcept         { return outputResistance; }

        void setInitialState (const NodeVoltages& voltages, bool alsoCurrent) noexcept;

        double processSample (double input) noexcept;

        const NodeVoltages& getNodeVoltages() const noexcept    { return previous; }
        const NodeVoltages& getInitialState() const noexcept    { return initialState; }
        int getLastIterationCount() const noexcept          { return lastIterations; }

    private:
        void updateCompanionConductances() noexcept;
        void solveStep (double input, const NodeVoltages& y, const std::array<double, 4>& history, NodeVoltages& delta) const noexcept;

        const TriodeModelSet* modelSetA;    // not owned; live for the whole run
        const TriodeModelSet* modelSetB;
        const VantorTriodePlateCurrentModel* pairedPlateLawA;  // both plate laws when they can run side by side, else null
        const VantorTriodePlateCurrentModel* pairedPlateLawB;
        double fs = 0.0;
        double vbA, g1, gpA, gkA;
        double cgp, cp, ckA;
        double vbB, gkB, gl, rl;
        double cc;
        double outputResistance;
        double outputScale = 1.0;

        double gCgp = 0.0, gCp = 0.0, gCk = 0.0, gCc = 0.0;
        double inverseOutputDiagonal = 0.0;

        NodeVoltages initialState {};
        NodeVoltages previous, beforePrevious;
        std::array<double, 4> capacitorCurrents {};     // Cgp A, Cp, CkA, Cc
        int lastIterations = 0;
    };
}
