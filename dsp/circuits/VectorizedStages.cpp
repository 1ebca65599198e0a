/*
 * Feeds a triode stage and a JFET stage, four lanes each, through the same four-node Newton core.
 * Each class turns resistors and capacitors into the core's conductances and capacitances, and its
 * Laws struct gives the core the device currents and their partial derivatives. A sample goes into
 * lane 0's input, through core.solve for all lanes, and then updateOutputs copies the solved nodes
 * into the output table with their load scales. Components and operating points have to be set
 * before the first sample, and the model set is kept by pointer, so it must outlive the stage.
 */
#include "dsp/circuits/VectorizedStages.h"

#include <type_traits>

namespace Vantor
{
    namespace
    {
        using LawOutputs = VectorizedFourNodeStageCore::LawOutputs;
        using Nodes = std::array<FourLaneFloats, 4>;

        // Lets one evaluate serve both solve paths: the lane type given to core.solve picks the
        // scalar or the vector model call at compile time, so the sample loop carries no branch
        // for it.
        template <typename Lanes>
        constexpr bool usesFallback = std::is_same_v<Lanes, ScalarFourLanes>;

        // There is no range check: zero or a negative samplesAgo reads the iterate, and 2 or more
        // reads the oldest stored position.
        float historyValue (const VectorizedFourNodeStageCore& core, int node, int lane, int samplesAgo) noexcept
        {
            return core.absolute (samplesAgo <= 0 ? core.iterate : samplesAgo == 1 ? core.previous : core.beforePrevious, node, lane);
        }

        // The letters follow the Capacitor enums of both stages: A is the device capacitance, B
        // the cathode or source bypass, C the coupling capacitor. An index other than 0 or 1 reads
        // C.
        float memoryValue (const VectorizedFourNodeStageCore& core, int which, int lane) noexcept
        {
            return which == 0 ? core.memoryA[lane] : which == 1 ? core.memoryB[lane] : core.memoryC[lane];
        }
    }

    //==============================================================================
    struct VectorizedHDFullyBypassedCathodeTriodeStage<float, 1>::Laws
    {
        const VectorizedTriodeModelSet& set;

        template <typename Lanes>
        void evaluate (const Nodes& n, LawOutputs& o) const noexcept
        {
            // The grid law's plate partial is 0; it is written to a slot nobody reads.
            if constexpr (usesFallback<Lanes>)
            {
                // Models take control, common and output electrode in node order, here grid,
                // cathode, plate. The partials come back in that same order, so swapping two
                // arguments would also misplace the derivatives.
                set.gridModel->getCurrentAndDerivativesScalar (n[0], n[1], n[2], o.controlCurrent, o.controlByNode0, o.controlByNode1, o.unused);
                set.plateModel->getCurrentAndDerivativesScalar (n[0], n[1], n[2], o.mainCurrent, o.mainByNode0, o.mainByNode1, o.mainByNode2);
            }
            else
            {
                set.gridModel->getCurrentAndDerivatives (n[0], n[1], n[2], o.controlCurrent, o.controlByNode0, o.controlByNode1, o.unused);
                set.plateModel->getCurrentAndDerivatives (n[0], n[1], n[2], o.mainCurrent, o.mainByNode0, o.mainByNode1, o.mainByNode2);
            }
        }
    };

    VectorizedHDFullyBypassedCathodeTriodeStage<float, 1>::VectorizedHDFullyBypassedCathodeTriodeStage (const VectorizedTriodeModelSet& set,
                                                                                                        float sampleRate, int selector) noexcept
        : modelSet (&set),
          outputSelector { selector, selector, selector, selector },
          cathodeScale (FourLaneFloats::broadcast (1.0f)),
          plateScale (FourLaneFloats::broadcast (1.0f)),
          outputScale (FourLaneFloats::broadcast (1.0f))
    {
        core.sampleRate = sampleRate;
        // In node order, so the cathode's 2 V comes before the plate's 300 V. This has to precede
        // core.reset, which puts the nodes at these values.
        core.operatingPoint = { FourLaneFloats::broadcast (0.0f), FourLaneFloats::broadcast (2.0f),
                                FourLaneFloats::broadcast (300.0f), FourLaneFloats::broadcast (0.0f) };
        core.reset();
    }

    // Works in double and narrows to float only when storing. Resistors are stored as reciprocals,
    // so each one must be non-zero.
    void VectorizedHDFullyBypassedCathodeTriodeStage<float, 1>::setLaneComponents (int lane, const std::array<double, 10>& c) noexcept
    {
        const double vb = c[0], rg = c[1], rp = c[2], rk = c[3], rlp = c[4], rlk = c[5], cc = c[7], ck = c[9];

        core.supply[lane] = float (vb);
        core.g1[lane] = float (1.0 / rg);
        core.g2[lane] = float (1.0 / rp);
        core.g3[lane] = float (1.0 / rk);
        core.g4[lane] = float (1.0 / rlp);
        // The cathode load stays out of the core: it does not load the solved circuit and only
        // enters through setOutputScales.
        g5[lane] = float (1.0 / rlk);
        core.capacitanceB[lane] = float (ck);
        core.capacitanceC[lane] = float (cc);

        const auto& device = modelSet->lanes[std::size_t (lane)];
        const double plateResistance = device.rp;
        // The amplification factor comes from the plate model while rp and cgp come from the lane
        // record, so both must describe the same device for this lane.
        const double mu = modelSet->plateModel->getLaneAmplificationFactor (lane);
        core.capacitanceA[lane] = float (device.cgp);

        // Owners pass 1e-12 F for a lane whose cathode is not bypassed; its cathode resistor then
        // multiplies into the plate's source resistance.
        if (ck > 1e-7)
        {
            // The two resistances in parallel. With 62.5k for the device and Rp = 100k this gives
            // about 38.5k.
            plateOutputResistance[lane] = float (plateResistance * rp / (rp + plateResistance));
        }
        else
        {
            // With mu = 100, Rk = 1.5k and the same 62.5k and 100k, r is 214k and the result about
            // 68.2k, well above the bypassed case.
            const double r = rk * (mu + 1.0) + plateResistance;
            plateOutputResistance[lane] = float (rp * r / (r + rp));
        }

        // Seen from the cathode, the plate side appears divided by mu + 1: 162.5k / 101 is about
        // 1.61k, and in parallel with Rk = 1.5k about 776 ohms. The bypass capacitor plays no part
        // here.
        const double seenFromCathode = (plateResistance + rp) / (mu + 1.0);
        cathodeOutputResistance[lane] = float (rk * seenFromCathode / (seenFromCathode + rk));
    }

    // Needs the components of all four lanes first. In a lane not yet set the conductances are
    // zero, so the loads become infinite and the scales not a number.
    void VectorizedHDFullyBypassedCathodeTriodeStage<float, 1>::setOutputScales() noexcept
    {
        for (int lane = 0; lane < 4; ++lane)
        {
            const float cathodeLoad = 1.0f / g5[lane];
            const float plateLoad = 1.0f / core.g4[lane];
            cathodeScale[lane] = (cathodeOutputResistance[lane] + cathodeLoad) / cathodeLoad;
            // Plate and output node share one scale because the coupling capacitor passes the
            // plate's signal on to the output. For 38.5k into a 1M load it is about 1.0385, which
            // cancels the divider those two form.
            plateScale[lane] = outputScale[lane] = (plateOutputResistance[lane] + plateLoad) / plateLoad;
        }
    }

    void VectorizedHDFullyBypassedCathodeTriodeStage<float, 1>::setLaneOperatingPoint (int lane, float gridVoltage, float plateVoltage,
                                                                                        float cathodeVoltage, float outputVoltage) noexcept
    {
        // The parameters put plate before cathode, but the core wants node order, so the two are
        // swapped here. All are floats, so the compiler would not notice a mix-up.
        core.setLaneOperatingPoint (lane, { gridVoltage, cathodeVoltage, plateVoltage, outputVoltage });
        outputs = {};
    }

    void VectorizedHDFullyBypassedCathodeTriodeStage<float, 1>::reset() noexcept
    {
        core.reset();
        outputs = {};
    }

    void VectorizedHDFullyBypassedCathodeTriodeStage<float, 1>::processSample (float x) noexcept
    {
        // Only lane 0 is written; lanes 1 to 3 solve with whatever setLaneInput last left, so the
        // owner must refresh them between samples.
        core.inputs[0] = x;
        // The false selects the undamped iteration, unlike the JFET stage. Laws only holds a
        // reference to the model set, so building it for each sample costs next to nothing.
        core.solve<NativeFourLanes, false> (Laws { *modelSet });
        updateOutputs();
    }

    void VectorizedHDFullyBypassedCathodeTriodeStage<float, 1>::processSampleScalar (float x) noexcept
    {
        core.inputs[0] = x;
        core.solve<ScalarFourLanes, false> (Laws { *modelSet });
        updateOutputs();
    }

    // Runs after solve and reads the newest history position, not the iterate. It fills all four
    // rows, indexed as in Selector, so changing a lane's selector takes effect without another
    // solve.
    void VectorizedHDFullyBypassedCathodeTriodeStage<float, 1>::updateOutputs() noexcept
    {
        for (int lane = 0; lane < 4; ++lane)
        {
            outputs[0][lane] = core.absolute (core.previous, grid, lane);
            outputs[1][lane] = core.absolute (core.previous, cathode, lane) * cathodeScale[lane];
            outputs[2][lane] = core.absolute (core.previous, plate, lane) * plateScale[lane];
            outputs[3][lane] = core.absolute (core.previous, outputNode, lane) * outputScale[lane];
        }
    }

    // Returns the node without its output scale: after a sample, samplesAgo 1 gives the value that
    // updateOutputs multiplied.
    float VectorizedHDFullyBypassedCathodeTriodeStage<float, 1>::getNodeVoltage (Node node, int lane, int samplesAgo) const noexcept
    {
        return historyValue (core, node, lane, samplesAgo);
    }

    float VectorizedHDFullyBypassedCathodeTriodeStage<float, 1>::getCapacitorMemory (Capacitor which, int lane) const noexcept
    {
        return memoryValue (core, which, lane);
    }

    //==============================================================================
    struct VectorizedHDFullyBypassedSourceJFETStage<float, 1>::Laws
    {
        const VectorizedJFETModelSet& set;

        template <typename Lanes>
        void evaluate (const Nodes& n, LawOutputs& o) const noexcept
        {
            if constexpr (usesFallback<Lanes>)
            {
                // Node order is gate, source, drain. Unlike the triode's grid law, the gate law
                // reports just two partials, so no spare slot is needed.
                set.gateModel->getCurrentAndDerivativesScalar (n[0], n[1], n[2], o.controlCurrent, o.controlByNode0, o.controlByNode1);
                set.drainModel->getCurrentAndDerivativesScalar (n[0], n[1], n[2], o.mainCurrent, o.mainByNode0, o.mainByNode1, o.mainByNode2);
            }
            else
            {
                set.gateModel->getCurrentAndDerivatives (n[0], n[1], n[2], o.controlCurrent, o.controlByNode0, o.controlByNode1);
                set.drainModel->getCurrentAndDerivatives (n[0], n[1], n[2], o.mainCurrent, o.mainByNode0, o.mainByNode1, o.mainByNode2);
            }
        }
    };

    VectorizedHDFullyBypassedSourceJFETStage<float, 1>::VectorizedHDFullyBypassedSourceJFETStage (const VectorizedJFETModelSet& set,
                                                                                                  float sampleRate, int selector) noexcept
        : modelSet (&set),
          outputSelector { selector, selector, selector, selector },
          outputScale (FourLaneFloats::broadcast (1.0f))
    {
        core.sampleRate = sampleRate;
        // Node order again: the source's 0.1 V comes before the drain's 10 V.
        core.operatingPoint = { FourLaneFloats::broadcast (0.0f), FourLaneFloats::broadcast (0.1f),
                                FourLaneFloats::broadcast (10.0f), FourLaneFloats::broadcast (0.0f) };
        core.reset();
    }

    void VectorizedHDFullyBypassedSourceJFETStage<float, 1>::setLaneComponentValues (int lane, double vb, double rg, double rd, double rs,
                                                                                      double rl, double cc, double cs) noexcept
    {
        const auto& device = modelSet->lanes[std::size_t (lane)];

        core.supply[lane] = float (vb);
        core.g1[lane] = float (1.0 / rg);
        core.g2[lane] = float (1.0 / rd);
        core.g3[lane] = float (1.0 / rs);
        core.g4[lane] = float (1.0 / rl);
        core.capacitanceC[lane] = float (cc);
        core.capacitanceB[lane] = float (cs);
        core.capacitanceA[lane] = float (device.capacitance1);
        // Takes no account of the source bypass, unlike the triode's plate resistance. A device
        // resistance of 50k with Rd = 10k gives about 8.33k. The output scale is not derived from
        // it here; the owner sets that through setLaneOutputScale.
        outputResistance[lane] = float (device.resistance1 * rd / (device.resistance1 + rd));
    }

    void VectorizedHDFullyBypassedSourceJFETStage<float, 1>::setLaneOperatingPoint (int lane, float gateVoltage, float drainVoltage,
                                                                                     float sourceVoltage, float outputVoltage) noexcept
    {
        // Swaps drain and source from parameter order into node order.
        core.setLaneOperatingPoint (lane, { gateVoltage, sourceVoltage, drainVoltage, outputVoltage });
        outputs = {};
    }

    void VectorizedHDFullyBypassedSourceJFETStage<float, 1>::reset() noexcept
    {
        core.reset();
        outputs = {};
    }

    void VectorizedHDFullyBypassedSourceJFETStage<float, 1>::processSample (float x) noexcept
    {
        core.inputs[0] = x;
        // The true turns on the damped iteration with its restarts, so a difficult sample can take
        // up to 260 passes instead of the triode's 100.
        core.solve<NativeFourLanes, true> (Laws { *modelSet });
        updateOutputs();
    }

    void VectorizedHDFullyBypassedSourceJFETStage<float, 1>::processSampleScalar (float x) noexcept
    {
        core.inputs[0] = x;
        core.solve<ScalarFourLanes, true> (Laws { *modelSet });
        updateOutputs();
    }

    void VectorizedHDFullyBypassedSourceJFETStage<float, 1>::updateOutputs() noexcept
    {
        for (int lane = 0; lane < 4; ++lane)
        {
            outputs[0][lane] = core.absolute (core.previous, gate, lane);
            // The source is passed on unscaled; only drain and output node take the lane's scale,
            // which stays 1 until the owner sets it.
            outputs[1][lane] = core.absolute (core.previous, source, lane);
            outputs[2][lane] = core.absolute (core.previous, drain, lane) * outputScale[lane];
            outputs[3][lane] = core.absolute (core.previous, outputNode, lane) * outputScale[lane];
        }
    }

    float VectorizedHDFullyBypassedSourceJFETStage<float, 1>::getNodeVoltage (Node node, int lane, int samplesAgo) const noexcept
    {
        return historyValue (core, node, lane, samplesAgo);
    }

    float VectorizedHDFullyBypassedSourceJFETStage<float, 1>::getCapacitorMemory (Capacitor which, int lane) const noexcept
    {
        return memoryValue (core, which, lane);
    }
}
