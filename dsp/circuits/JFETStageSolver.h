#pragma once

#include "dsp/circuits/CircuitModelSets.h"
#include "dsp/circuits/StageComponents.h"

#include "framework/core/Types.h"

namespace Vantor
{
    /** The record of one JFET gain stage that the distortion pedal keeps beside its four-lane
        stage: circuit values (with reciprocals), initial node voltages {gate 0, drain 9, source
        1.5, output 0} V, two history vectors of the four nodes, three capacitor currents and the
        load-compensation factor. It solves nothing: the pedal re-rates it, resets it and writes
        its drain resistor from the "Trimmer Drain" parameters.

        setComponentValue only stores (plain writes of doubles that no audio-thread code reads);
        it does not recompute the output scale. */
    class JFETStageSolver
    {
    public:
        enum ComponentIndex : int
        {
            supplyVoltage = 0,
            drainResistor = 1,
            sourceResistor = 2,
            gateResistor = 3,
            loadResistor = 4,
            sourceBypassCapacitance = 5,
            couplingCapacitance = 6
        };

        static constexpr int nodeCount = 4;

        /** Takes indices 0 to 4, 7 and 9 of the record. */
        JFETStageSolver (const JFETModelSet& set, const JFETStageComponents& components, double fs) noexcept;

        void setSampleRate (double fs) noexcept;

        /** Both history vectors back to the initial state, capacitor currents to 0. */
        void reset() noexcept;

        /** Output scale (Rd + RL) / RL when on, else 1; returns it. */
        double setLoadCompensation (bool on) noexcept;

        /** 0 Vdd, 1 Rd, 2 Rs, 3 Rg, 4 RL (each resistor with its reciprocal), 5 Cs, 6 Cc; any other
            index changes nothing. */
        void setComponentValue (int index, double value) noexcept;

        const JFETModelSet& getModelSet() const noexcept   { return *modelSet; }
        double getSampleRate() const noexcept              { return sampleRate; }
        double getInverseSampleRate() const noexcept       { return inverseSampleRate; }
        double getSupplyVoltage() const noexcept           { return vdd; }
        double getGateResistor() const noexcept            { return rg; }
        double getInverseGateResistor() const noexcept     { return inverseRg; }
        double getDrainResistor() const noexcept           { return rd; }
        double getInverseDrainResistor() const noexcept    { return inverseRd; }
        double getSourceResistor() const noexcept          { return rs; }
        double getInverseSourceResistor() const noexcept   { return inverseRs; }
        double getLoadResistor() const noexcept            { return rl; }
        double getInverseLoadResistor() const noexcept     { return inverseRl; }
        double getCouplingCapacitance() const noexcept     { return cc; }
        double getSourceBypassCapacitance() const noexcept { return cs; }
        double getDeviceCapacitance() const noexcept       { return deviceCapacitance; }
        double getOutputScale() const noexcept             { return outputScale; }

        /** Node order: gate, drain, source, output. */
        const double (&getPreviousState() const noexcept)[nodeCount]       { return previousState; }
        const double (&getSecondPreviousState() const noexcept)[nodeCount] { return secondPreviousState; }
        const double (&getCapacitorCurrents() const noexcept)[3]           { return capacitorCurrents; }

        static constexpr double initialState[nodeCount] { 0.0, 9.0, 1.5, 0.0 };

    private:
        const JFETModelSet* modelSet;
        double sampleRate = 0.0, inverseSampleRate = 0.0;
        double vdd;
        double rg, inverseRg, rd, inverseRd, rs, inverseRs, rl, inverseRl;
        double cc, cs;
        double deviceCapacitance;
        double previousState[nodeCount] {}, secondPreviousState[nodeCount] {};
        double capacitorCurrents[3] {};
        double outputScale = 1.0;
    };
}
