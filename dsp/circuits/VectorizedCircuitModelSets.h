#pragma once

#include "dsp/circuits/VectorizedCurrentModels.h"

#include <array>

namespace Vantor
{
    /** Four triodes as the four-lane triode stage sees them: four-lane grid and plate laws (not
        owned; process-wide and immutable) and, per lane, the plate resistance and the
        interelectrode capacitances. */
    struct VectorizedTriodeModelSet
    {
        struct Lane
        {
            double rp;      // plate resistance, ohm
            double cgk;     // grid to cathode, F
            double cgp;     // grid to plate, F
            double cpk;     // plate to cathode, F
        };

        const VectorizedTriodeGridCurrentModel<float, 1>* gridModel;
        const VectorizedTriodePlateCurrentModel<float, 1>* plateModel;
        std::array<Lane, 4> lanes;
    };

    /** Four JFETs as the four-lane JFET stage sees them: four-lane drain and gate laws (not
        owned) and, per lane, the two device resistances and capacitances (capacitance1 gate to
        drain, capacitance2 gate to source). */
    struct VectorizedJFETModelSet
    {
        struct Lane
        {
            double resistance1, resistance2;        // ohm
            double capacitance1, capacitance2;      // F
        };

        const VectorizedJFETDrainCurrentModel<float, 1>* drainModel;
        const VectorizedJFETGateCurrentModel<float, 1>* gateModel;
        std::array<Lane, 4> lanes;
    };

    /** The process-wide four-lane laws and sets, created on first use like their scalar twins
        (see CircuitModels) and immutable afterwards. */
    namespace CircuitModels
    {
        /** The Vantor plate law and the quadratic-to-linear grid law in all four lanes, rp
            62.5 kOhm and 1e-15 F in each capacitance: the set of the high-gain amplifiers'
            four-lane preamplifier stage. */
        const VectorizedTriodeModelSet& vectorizedVantorTriodeSet();

        /** Drain laws 1, 2, 3, 4 in lanes 0 to 3 and the diode-based gate law in all lanes: lane k
            mirrors the distortion pedal's JFET stage k + 1. */
        const VectorizedJFETModelSet& vectorizedJFETSetA();

        /** Drain laws 2, 3, 4, 4 in lanes 0 to 3 (law 4 repeated), the same gate law. */
        const VectorizedJFETModelSet& vectorizedJFETSetB();
    }
}
