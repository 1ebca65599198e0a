#pragma once

#include "dsp/circuits/VectorizedCircuitModelSets.h"
#include "dsp/circuits/VectorizedStageCore.h"

#include <array>

namespace Vantor
{
    template <typename T, int N> class VectorizedHDFullyBypassedCathodeTriodeStage;
    template <typename T, int N> class VectorizedHDFullyBypassedSourceJFETStage;

    //==============================================================================
    /** Four common-cathode triode gain stages solved side by side, one per lane of a four-lane
        single-precision Newton iteration, so that one iteration advances a preamplifier's first
        four stages at once.

        Each lane is the circuit grid resistor Rg from the lane input to the grid, plate resistor
        Rp to the supply Vb, cathode resistor Rk with its bypass capacitor Ck to ground, the
        triode's grid-to-plate capacitance, and the coupling capacitor Cc from the plate to a
        load RLp (see VectorizedFourNodeStageCore for the equations). The lanes are coupled only
        through the owner: lane 0 takes processSample's input; the owner writes the inputs of
        lanes 1 to 3 from the previous lanes' outputs after each sample, so each lane hears the
        previous one a sample late.

        Set-up (owner's constructor): setLaneComponentValues for each lane, setOutputScales,
        then setLaneOperatingPoint for the lanes' DC points. Component values never change
        afterwards; nothing allocates. processSample uses the vector unit, processSampleScalar
        the plain fallback with the same operations in the same order (the same bits). Only the
        instance <float, 1> exists. */
    template <>
    class VectorizedHDFullyBypassedCathodeTriodeStage<float, 1>
    {
    public:
        enum Node : int { grid = 0, cathode = 1, plate = 2, outputNode = 3 };

        /** What a lane's output presents (the values of outputSelector). */
        enum Selector : int { gridVoltage = 0, cathodeVoltage = 1, plateVoltage = 2, outputVoltage = 3 };

        /** Capacitor memories, in the order of the fields. */
        enum Capacitor : int { gridPlateCapacitor = 0, cathodeCapacitor = 1, couplingCapacitor = 2 };

        /** Every lane at {grid 0, plate 300, cathode 2, output 0} V until primed, selector
            `selector` in every lane, output scales 1. */
        VectorizedHDFullyBypassedCathodeTriodeStage (const VectorizedTriodeModelSet& set, float sampleRate, int selector = outputVoltage) noexcept;

        /** Takes the lane's circuit from a ten-value triode stage record (anything indexable by
            0 to 9 giving doubles): 0 Vb, 1 Rg, 2 Rp, 3 Rk, 4 RLp, 5 RLk, 7 Cc, 9 Ck (6 and 8 are
            not read). The lane's plate output resistance treats Ck above 1e-7 F as a bypassed
            cathode and anything else as unbypassed. */
        template <typename Components>
        void setLaneComponentValues (int lane, const Components& c) noexcept
        {
            std::array<double, 10> values {};
            for (int i = 0; i < 10; ++i)
                values[std::size_t (i)] = double (c[i]);
            setLaneComponents (lane, values);
        }

        /** Per lane: cathode scale := (Rout,k + RLk) / RLk, plate and output scale :=
            (Rout,p + RLp) / RLp, in single precision, so that the owner's following filter
            (built from Rout) sees the open-circuit voltage. */
        void setOutputScales() noexcept;

        /** Stores the lane's operating point and copies it into the lane's iterate and both
            history positions; clears the capacitor memories, inputs and outputs of all lanes. */
        void setLaneOperatingPoint (int lane, float gridVoltage, float plateVoltage, float cathodeVoltage, float outputVoltage) noexcept;

        void setSampleRate (double newSampleRate) noexcept   { core.sampleRate = float (newSampleRate); }
        float getSampleRate() const noexcept                 { return core.sampleRate; }

        /** Every node back to its operating point; memories, inputs and outputs := 0. */
        void reset() noexcept;

        /** Lane 0's input := x, then one solve of all four lanes. */
        void processSample (float x) noexcept;
        void processSampleScalar (float x) noexcept;

        void setLaneInput (int lane, float x) noexcept      { core.inputs[lane] = x; }
        float getLaneInput (int lane) const noexcept        { return core.inputs[lane]; }

        void setOutputSelector (int lane, int selector) noexcept    { outputSelector[std::size_t (lane)] = selector; }
        int getOutputSelector (int lane) const noexcept             { return outputSelector[std::size_t (lane)]; }

        /** The lane's output at its selector. */
        float getLaneOutput (int lane) const noexcept       { return getOutput (outputSelector[std::size_t (lane)], lane); }
        float getOutput (int selector, int lane) const noexcept     { return outputs[std::size_t (selector)][lane]; }

        float getLanePlateOutputResistance (int lane) const noexcept    { return plateOutputResistance[lane]; }
        float getLaneCathodeOutputResistance (int lane) const noexcept  { return cathodeOutputResistance[lane]; }
        float getLaneCathodeScale (int lane) const noexcept             { return cathodeScale[lane]; }
        float getLanePlateScale (int lane) const noexcept               { return plateScale[lane]; }
        float getLaneOutputScale (int lane) const noexcept              { return outputScale[lane]; }

        /** A node's iterate (samplesAgo 0), x[n-1] (1) or x[n-2] (2). */
        float getNodeVoltage (Node node, int lane, int samplesAgo) const noexcept;
        float getOperatingPoint (Node node, int lane) const noexcept    { return core.operatingPoint[std::size_t (node)][lane]; }
        float getCapacitorMemory (Capacitor which, int lane) const noexcept;

        /** Newton passes of the last sample (1 to 100). */
        int getLastPassCount() const noexcept               { return core.lastPassCount; }

        const VectorizedTriodeModelSet& getModelSet() const noexcept    { return *modelSet; }

    private:
        struct Laws;

        void setLaneComponents (int lane, const std::array<double, 10>& c) noexcept;
        void updateOutputs() noexcept;

        const VectorizedTriodeModelSet* modelSet;
        std::array<int, 4> outputSelector;
        FourLaneFloats g5 {}, plateOutputResistance {}, cathodeOutputResistance {};
        FourLaneFloats cathodeScale, plateScale, outputScale;
        VectorizedFourNodeStageCore core;
        std::array<FourLaneFloats, 4> outputs {};
    };

    //==============================================================================
    /** Four common-source JFET gain stages solved side by side, as the triode stage above: gate
        resistor Rg from the lane input, drain resistor Rd to the supply, source resistor Rs with
        its bypass capacitor Cs, the device's gate-to-drain capacitance, and the coupling
        capacitor Cc from the drain to a load RL.

        The iteration is damped: cycles of 6, 11, 21, 41 and 81 passes, each restarting from the
        previous sample's solution with 0.73 times the damping of the one before, and a last
        cycle of 100, at most 260 passes per sample. */
    template <>
    class VectorizedHDFullyBypassedSourceJFETStage<float, 1>
    {
    public:
        enum Node : int { gate = 0, source = 1, drain = 2, outputNode = 3 };
        enum Selector : int { gateVoltage = 0, sourceVoltage = 1, drainVoltage = 2, outputVoltage = 3 };
        enum Capacitor : int { gateDrainCapacitor = 0, sourceCapacitor = 1, couplingCapacitor = 2 };

        /** Every lane at {gate 0, drain 10, source 0.1, output 0} V until primed, selector
            `selector` in every lane, output scale 1. */
        VectorizedHDFullyBypassedSourceJFETStage (const VectorizedJFETModelSet& set, float sampleRate, int selector = outputVoltage) noexcept;

        /** The lane's circuit: supply Vb, gate resistor Rg, drain resistor Rd, source resistor Rs,
            load RL, coupling capacitor Cc and source capacitor Cs; the gate-to-drain capacitance
            is the lane's capacitance1 of the model set, and the output resistance is Rd in
            parallel with its resistance1. */
        void setLaneComponentValues (int lane, double vb, double rg, double rd, double rs, double rl, double cc, double cs) noexcept;

        void setLaneOutputScale (int lane, float scale) noexcept    { outputScale[lane] = scale; }
        float getLaneOutputScale (int lane) const noexcept          { return outputScale[lane]; }

        /** As the triode stage's. */
        void setLaneOperatingPoint (int lane, float gateVoltage, float drainVoltage, float sourceVoltage, float outputVoltage) noexcept;

        void setSampleRate (double newSampleRate) noexcept   { core.sampleRate = float (newSampleRate); }
        float getSampleRate() const noexcept                 { return core.sampleRate; }

        void reset() noexcept;

        void processSample (float x) noexcept;
        void processSampleScalar (float x) noexcept;

        void setLaneInput (int lane, float x) noexcept      { core.inputs[lane] = x; }
        float getLaneInput (int lane) const noexcept        { return core.inputs[lane]; }

        void setOutputSelector (int lane, int selector) noexcept    { outputSelector[std::size_t (lane)] = selector; }
        int getOutputSelector (int lane) const noexcept             { return outputSelector[std::size_t (lane)]; }

        float getLaneOutput (int lane) const noexcept       { return getOutput (outputSelector[std::size_t (lane)], lane); }
        float getOutput (int selector, int lane) const noexcept     { return outputs[std::size_t (selector)][lane]; }

        float getLaneOutputResistance (int lane) const noexcept     { return outputResistance[lane]; }

        float getNodeVoltage (Node node, int lane, int samplesAgo) const noexcept;
        float getOperatingPoint (Node node, int lane) const noexcept    { return core.operatingPoint[std::size_t (node)][lane]; }
        float getCapacitorMemory (Capacitor which, int lane) const noexcept;

        /** Newton passes of the last sample (1 to 260) and the damping of its last pass. */
        int getLastPassCount() const noexcept               { return core.lastPassCount; }
        float getLastDamping() const noexcept               { return core.lastDamping; }

        const VectorizedJFETModelSet& getModelSet() const noexcept      { return *modelSet; }

    private:
        struct Laws;

        void updateOutputs() noexcept;

        const VectorizedJFETModelSet* modelSet;
        std::array<int, 4> outputSelector;
        FourLaneFloats outputResistance {};
        FourLaneFloats outputScale;
        VectorizedFourNodeStageCore core;
        std::array<FourLaneFloats, 4> outputs {};
    };
}
