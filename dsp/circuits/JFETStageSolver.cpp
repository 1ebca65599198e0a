/*
 * Holds one JFET stage's component values with their reciprocals, plus the node and capacitor
 * history. The constructor copies the values from the record and then runs setSampleRate and
 * reset, so rate and history are set from the start. Later changes only overwrite stored numbers;
 * no circuit equation is solved here.
 */
#include "dsp/circuits/JFETStageSolver.h"

namespace Vantor
{
    // Members are initialised in declaration order, so each resistor must stay declared ahead of
    // the reciprocal computed from it.
    JFETStageSolver::JFETStageSolver (const JFETModelSet& set, const JFETStageComponents& c, double fs) noexcept
        : modelSet (&set),
          vdd (c[JFETStageComponents::supplyVoltage]),
          rg (c[JFETStageComponents::gateResistor]), inverseRg (1.0 / rg),
          rd (c[JFETStageComponents::drainResistor]), inverseRd (1.0 / rd),
          rs (c[JFETStageComponents::sourceResistor]), inverseRs (1.0 / rs),
          rl (c[JFETStageComponents::drainLoad]), inverseRl (1.0 / rl),
          cc (c[JFETStageComponents::couplingCapacitance]),
          cs (c[JFETStageComponents::sourceBypassCapacitance]),
          deviceCapacitance (set.capacitance1)
    {
        setSampleRate (fs);
        reset();
    }

    void JFETStageSolver::setSampleRate (double fs) noexcept
    {
        sampleRate = fs;
        inverseSampleRate = 1.0 / fs;
    }

    void JFETStageSolver::reset() noexcept
    {
        for (int i = 0; i < nodeCount; ++i)
        {
            previousState[i] = initialState[i];
            secondPreviousState[i] = initialState[i];
        }

        for (auto& current : capacitorCurrents)
            current = 0.0;
    }

    // The factor undoes the divider that rd forms with rl: 10k into 100k gives 1.1. It uses the
    // values held at the time of the call.
    double JFETStageSolver::setLoadCompensation (bool on) noexcept
    {
        outputScale = on ? (rd + rl) / rl : 1.0;
        return outputScale;
    }

    // Indices follow this class's ComponentIndex, not the order of the JFETStageComponents record:
    // the drain resistor is 1 here.
    void JFETStageSolver::setComponentValue (int index, double value) noexcept
    {
        switch (index)
        {
            case supplyVoltage:             vdd = value; break;
            case drainResistor:             rd = value; inverseRd = 1.0 / value; break;
            case sourceResistor:            rs = value; inverseRs = 1.0 / value; break;
            case gateResistor:              rg = value; inverseRg = 1.0 / value; break;
            case loadResistor:              rl = value; inverseRl = 1.0 / value; break;
            case sourceBypassCapacitance:   cs = value; break;
            case couplingCapacitance:       cc = value; break;
            default:                        break;
        }
    }
}
