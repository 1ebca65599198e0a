#pragma once

#include "dsp/circuits/JFETCurrentModels.h"
#include "dsp/circuits/TriodeGridCurrentModels.h"
#include "dsp/circuits/TriodePlateCurrentModels.h"

namespace Vantor
{
    /** One triode as the stages see it: its grid and plate laws (not owned; process-wide and
        immutable), its small-signal plate resistance and its interelectrode capacitances. */
    struct TriodeModelSet
    {
        const TriodeGridCurrentModel* gridModel;
        const TriodePlateCurrentModel* plateModel;
        double rp;      // plate resistance, ohm
        double cgk;     // grid to cathode, F
        double cgp;     // grid to plate, F
        double cpk;     // plate to cathode, F
    };

    /** One JFET as the stages see it: its drain and gate laws (not owned; process-wide and
        immutable), two device resistances and two capacitances (capacitance1 gate to drain,
        capacitance2 gate to source). */
    struct JFETModelSet
    {
        const JFETDrainCurrentModel* drainModel;
        const JFETGateCurrentModel* gateModel;
        double resistance1, resistance2;        // ohm
        double capacitance1, capacitance2;      // F
    };

    /** The device constants of the system's valves and JFETs, kept in this one place. The
        four-lane twins of these laws copy their records from here. */
    namespace CircuitModelConstants
    {
        inline constexpr KorenTriodePlateCurrentModel::Parameters korenPlate { 94.08, 1.4, 1770.0, 630.0, 216.0, 0.424 };

        inline constexpr VantorTriodePlateCurrentModel::Parameters vantorPlate { 89.5544, 4.171717e-8, 4.2, 1.09433e-6, 50.5, 0.16 };

        inline constexpr QuadraticToLinearTriodeGridCurrentModel::Parameters quadraticToLinearGrid { 0.0002152147111422227, 0.0, 0.0, 5.0 };

        inline constexpr double triodePlateResistance = 62500.0;
        inline constexpr double triodeCgk = 2.3e-12, triodeCgp = 2.4e-12, triodeCpk = 0.9e-12;

        /** Stands in for "no capacitance" where a solver divides by a capacitance. */
        inline constexpr double negligibleCapacitance = 1e-15;

        /** JFET drain laws 0 to 4 (law 0 repeats law 1's constants; it serves the pedal's output stage). */
        inline constexpr ModifiedShichmanHodgesJFETDrainCurrentModel::Parameters jfetDrain[5]
        {
            { -0.8859199999999998, 0.007869312, 0.017797120000000003, 0.6076416 },
            { -0.8859199999999998, 0.007869312, 0.017797120000000003, 0.6076416 },
            { -0.8859199999999998, 0.00771192576, 0.017797120000000003, 0.5525575680000001 },
            { -0.8947791999999999, 0.0080204027904, 0.017441177600000003, 0.6076416 },
            { -0.9036383999999998, 0.007943283532800001, 0.017441177600000003, 0.5249296896000001 }
        };

        inline constexpr ShockleyDiodeParameters diodeBasedGate { 2.2282239999999998e-8, 17.691988579516337, 1.92e-7 };

        inline constexpr QuadraticDiodeCurrentModel::Parameters quadraticGate { 0.5675222263126547, 0.0, 0.0, 0.6048 };

        inline constexpr double jfetResistance = 1.0;
        inline constexpr double jfetCapacitance1 = 4e-12, jfetCapacitance2 = 9.56e-12;
    }

    /** The process-wide law instances and model sets. Each is created on first use (thread-safely,
        as a function-local static, so no order of static initialisation between units matters),
        never changes afterwards and lives until the program unloads; every stage of every
        processor instance shares it without locks. */
    namespace CircuitModels
    {
        const KorenTriodePlateCurrentModel& korenPlateLaw();
        const VantorTriodePlateCurrentModel& vantorPlateLaw();
        const QuadraticToLinearTriodeGridCurrentModel& quadraticToLinearGridLaw();

        /** Quadratic-to-linear grid, Koren plate, rp 62.5 kOhm, 2.3 / 2.4 / 0.9 pF: the set of
            every table-driven triode and cathodyne stage of the high-gain amplifiers. */
        const TriodeModelSet& korenTriodeSet();

        /** Quadratic-to-linear grid, Vantor plate, rp 62.5 kOhm, 2.3 / 2.4 / 0.9 pF. */
        const TriodeModelSet& vantorTriodeSet();

        /** As vantorTriodeSet with 1e-15 F in each capacitance (not 0: solvers divide by them). */
        const TriodeModelSet& capacitanceFreeVantorTriodeSet();

        /** Drain law 0 to 4; other indices are clamped into that range. */
        const ModifiedShichmanHodgesJFETDrainCurrentModel& jfetDrainLaw (int index);
        const DiodeBasedJFETGateCurrentModel& diodeBasedGateLaw();
        const QuadraticJFETGateCurrentModel& quadraticGateLaw();

        /** JFET set 0 (drain law 0, diode-based gate: the distortion pedal's output stage) and
            sets 1 to 4 (drain law k, quadratic gate: its gain stages); other indices are clamped
            into 0 to 4. */
        const JFETModelSet& jfetModelSet (int index);
    }
}
