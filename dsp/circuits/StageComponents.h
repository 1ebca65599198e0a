#pragma once

#include <array>
#include <cstddef>

namespace Vantor
{
    /** Circuit values of one common-cathode triode gain stage, in SI units. The amplifier models
        fill it; the table-driven stages, the per-sample solvers and the four-lane stage take it.
        Index meanings (the named constants are the indices):
            0 supply voltage Vb, 1 grid resistor Rg (stage input to grid), 2 plate resistor Rp
            (supply to plate), 3 cathode resistor Rk (cathode to ground), 4 plate load RLp (behind
            the plate's coupling capacitor), 5 cathode load RLk (behind a coupling capacitor at the
            cathode; 1e12 where there is none), 6 extra grid-to-plate capacitance Cx (added to the
            valve's Cgp), 7 coupling capacitance Cc, 8 a capacitance kept for the record,
            9 cathode bypass capacitance Ck.
        A load of 1e12 ohm stands for no load. */
    struct TriodeStageComponents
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
            spareCapacitance = 8,
            cathodeBypassCapacitance = 9
        };

        static constexpr int size = 10;
        std::array<double, size> values {};

        double operator[] (int index) const noexcept   { return values[std::size_t (index)]; }
        double& operator[] (int index) noexcept        { return values[std::size_t (index)]; }
    };

    /** As TriodeStageComponents, with index 9 the feedback resistor Rf from the load side of the
        plate's coupling capacitor back to the grid. */
    struct FeedbackTriodeStageComponents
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
            spareCapacitance = 8,
            feedbackResistor = 9
        };

        static constexpr int size = 10;
        std::array<double, size> values {};

        double operator[] (int index) const noexcept   { return values[std::size_t (index)]; }
        double& operator[] (int index) noexcept        { return values[std::size_t (index)]; }
    };

    /** Circuit values of one JFET stage, laid out as TriodeStageComponents with the JFET's
        electrodes: 0 supply Vdd, 1 gate resistor Rg, 2 drain resistor Rd, 3 source resistor Rs,
        4 drain load RLd, 5 source load RLs (1e12 where there is none), 6 extra gate-to-drain
        capacitance Cx, 7 coupling capacitance Cc, 8 a value kept for the record, 9 source bypass
        capacitance Cs. */
    struct JFETStageComponents
    {
        enum Index : int
        {
            supplyVoltage = 0,
            gateResistor = 1,
            drainResistor = 2,
            sourceResistor = 3,
            drainLoad = 4,
            sourceLoad = 5,
            extraGateDrainCapacitance = 6,
            couplingCapacitance = 7,
            spareValue = 8,
            sourceBypassCapacitance = 9
        };

        static constexpr int size = 10;
        std::array<double, size> values {};

        double operator[] (int index) const noexcept   { return values[std::size_t (index)]; }
        double& operator[] (int index) noexcept        { return values[std::size_t (index)]; }
    };

    /** Circuit values of a triode with a split cathode load (cathodyne phase splitter, or with a
        small plate resistor a cathode follower): 0 supply Vb, 1 grid resistor Rg, 2 grid leak Rgl
        (grid to junction), 3 plate resistor Rp, 4 upper cathode resistor Rk1 (cathode to
        junction), 5 lower cathode resistor Rk2 (junction to ground), 6 cathode load RLk,
        7 junction load RLj, 8 plate load RLp (each behind a coupling capacitor; 1e12 for none),
        9 extra grid-to-plate capacitance Cx, 10 to 12 values kept for the record. */
    struct CathodyneStageComponents
    {
        enum Index : int
        {
            supplyVoltage = 0,
            gridResistor = 1,
            gridLeakResistor = 2,
            plateResistor = 3,
            upperCathodeResistor = 4,
            lowerCathodeResistor = 5,
            cathodeLoad = 6,
            junctionLoad = 7,
            plateLoad = 8,
            extraGridPlateCapacitance = 9,
            spareValue10 = 10,
            spareValue11 = 11,
            spareValue12 = 12
        };

        static constexpr int size = 13;
        std::array<double, size> values {};

        double operator[] (int index) const noexcept   { return values[std::size_t (index)]; }
        double& operator[] (int index) noexcept        { return values[std::size_t (index)]; }
    };
}
