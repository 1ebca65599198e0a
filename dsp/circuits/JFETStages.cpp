/*
 * Solves a JFET stage's node equations by Newton iteration and derives from them what the stage
 * needs at run time. The base constructor finds the DC operating point; the derived constructors
 * then compute gain, input capacitance and output resistance, in that order. The stage with an
 * unbypassed source also searches its useful input range and sweeps it into shared curves. The
 * solves all run during construction and start from the operating point or a neighbouring
 * solution, so later sample processing needs only the curves, the DC blocker and the output scale.
 */
#include "dsp/circuits/JFETStages.h"

#include <cmath>

namespace Vantor
{
    namespace
    {
        // The operating point starts from a rough guess and gets the larger iteration limit;
        // signal solves start near a known solution.
        constexpr int maxOperatingPointIterations = 1000;
        constexpr int maxSignalIterations = 100;
        constexpr double searchStep = 0.1;
        constexpr int32 jfetCurve = 4;

        // The perturbation that measures output resistances.
        constexpr double perturbationInput = -1e-4;
        constexpr double perturbationSupplyFactor = 100.0;
        // Load values that stand for an open output. They are finite, so the load terms stay
        // ordinary numbers: 1 / 1e15 adds a negligible 1e-15 S to the node.
        constexpr double drainUnloaded = 1e15;
        constexpr double sourceUnloaded = 9e15;

        /** A gate current above this counts as flowing. */
        constexpr double gateCurrentThreshold = 1e-18;
    }

    // The compute methods are pure virtual here and cannot be called from this constructor, so
    // each derived constructor has to call them itself once the operating point exists.
    JFETStageBase::JFETStageBase (const JFETModelSet& set, const JFETStageComponents& c, double fs)
        : vdd (c[0]),
          rg (c[1]), inverseRg (1.0 / c[1]),
          rd (c[2]), inverseRd (1.0 / c[2]),
          rs (c[3]), inverseRs (1.0 / c[3]),
          rld (c[4]), inverseRld (1.0 / c[4]),
          rls (c[5]), inverseRls (1.0 / c[5]),
          cx (c[6]), inverseCx (1.0 / c[6]),
          cc (c[7]), inverseCc (1.0 / c[7]),
          modelSet (&set)
    {
        JFETStageBase::setSampleRate (fs);

        // Starting guess: half the supply across Rd, with the same current through Rs. For 9 V, Rd
        // = 10k and Rs = 1k this gives Vd = 4.5 V, 0.45 mA and Vs = 0.45 V.
        operatingPoint.vg = 0.0;
        operatingPoint.vd = vdd / 2.0;
        operatingPoint.vs = rs * (vdd - vdd / 2.0) / rd;

        std::array<double, 3> x { operatingPoint.vg, operatingPoint.vs, operatingPoint.vd };
        operatingPointIterations = StageSolving::solveNewton (makeNetwork (false, vdd, rld, rls), *set.gateModel, *set.drainModel,
                                                              0.0, x, maxOperatingPointIterations);
        operatingPoint.vg = x[0];
        operatingPoint.vs = x[1];
        operatingPoint.vd = x[2];
        operatingPoint.id = (vdd - operatingPoint.vd) / rd;
        // Gate and drain current leave together through Rs, so the gate current is whatever Vs /
        // Rs carries beyond the drain current.
        operatingPoint.ig = operatingPoint.vs / rs - operatingPoint.id;
        workingState = operatingPoint;

        dcBlocker.setCutoff (10.0);
        // Primed with the resting drain voltage, the level a drain output sits at. A stage that
        // taps the source must prime it again.
        dcBlocker.setState (operatingPoint.vd, 0.0, true);
    }

    void JFETStageBase::setSampleRate (double fs) noexcept
    {
        sampleRate = fs;
        inverseSampleRate = 1.0 / fs;
        dcBlocker.setSampleRate (fs);
    }

    // Nothing is solved again: the operating point stays as construction left it and is only
    // copied. onReset comes last, so an override sees the restored state.
    void JFETStageBase::reset() noexcept
    {
        dcBlocker.resetToStoredState();
        workingState = operatingPoint;
        onReset();
    }

    std::array<double, 3> JFETStageBase::getOperatingPointResiduals() const noexcept
    {
        const auto network = makeNetwork (false, vdd, rld, rls);
        const double x[3] { operatingPoint.vg, operatingPoint.vs, operatingPoint.vd };
        double ig, id, unused;
        modelSet->gateModel->getCurrentAndDerivatives (x[0], x[1], x[2], ig, unused, unused, unused);
        modelSet->drainModel->getCurrentAndDerivatives (x[0], x[1], x[2], id, unused, unused, unused);
        std::array<double, 3> f {};

        // The linear part of each node equation. The input is 0 V at the operating point, so the
        // network's input term adds nothing and is left out.
        for (int r = 0; r < 3; ++r)
        {
            f[size_t (r)] = network.constant[r];

            for (int col = 0; col < 3; ++col)
                f[size_t (r)] += network.conductance[r][col] * x[col];
        }

        // Subtracting the device currents completes the balance: gate current at the gate, both
        // currents at the source, drain current at the drain. The closer the three results are to
        // 0, the better the solution.
        f[0] -= ig;
        f[1] -= ig + id;
        f[2] -= id;
        return f;
    }

    // Rows hold resistor current minus device current. The source row therefore has a positive
    // conductance, as its current flows out through Rs, while gate and drain rows have negative
    // ones, as theirs flows in. Changing one sign means changing how getOperatingPointResiduals
    // subtracts the device currents too.
    StageSolving::DeviceNetwork<3> JFETStageBase::makeNetwork (bool signal, double supply, double drainLoad, double sourceLoad) const noexcept
    {
        // Nodes: 0 gate, 1 source, 2 drain.
        StageSolving::DeviceNetwork<3> n;
        n.control = 0;
        n.common = 1;
        n.output = 2;

        n.conductance[0][0] = -inverseRg;           // (x - Vg) / Rg
        n.input[0] = inverseRg;
        n.conductance[1][1] = inverseRs;            // Vs / Rs
        n.conductance[2][2] = -inverseRd;           // (Vdd - Vd) / Rd
        n.constant[2] = supply * inverseRd;

        // The coupling capacitors hold the resting voltages, so the loads return to Vs0 and Vd0
        // instead of ground. With RLd = 100k, a drain 1 V above rest loses 10 uA to its load, and
        // at rest the load current is 0. The operating point thus also satisfies the signal
        // equations at zero input and normal supply.
        if (signal)
        {
            n.conductance[1][1] += 1.0 / sourceLoad;                    // + (Vs - Vs0) / RLs
            n.constant[1] -= operatingPoint.vs / sourceLoad;
            n.conductance[2][2] -= 1.0 / drainLoad;                     // - (Vd - Vd0) / RLd
            n.constant[2] += operatingPoint.vd / drainLoad;
        }

        return n;
    }

    // state is both the starting guess and the result, so calling this with the previous solution
    // makes neighbouring inputs quick to solve. supply and drainLoad must be the values the
    // network was built with, because the drain current is worked out from them again.
    void JFETStageBase::solve (const StageSolving::DeviceNetwork<3>& network, bool signal, double supply, double drainLoad,
                               double x, JFETOperatingPoint& state) const noexcept
    {
        std::array<double, 3> v { state.vg, state.vs, state.vd };
        StageSolving::solveNewton (network, *modelSet->gateModel, *modelSet->drainModel, x, v,
                                   signal ? maxSignalIterations : maxOperatingPointIterations);

        state.vg = v[0];
        state.vs = v[1];
        state.vd = v[2];
        // The device takes what Rd delivers less what the load draws off; the DC equations have no
        // load term.
        state.id = (supply - state.vd) / rd - (signal ? (state.vd - operatingPoint.vd) / drainLoad : 0.0);
        state.ig = (x - state.vg) / rg;
    }

    void JFETStageBase::measureOutputResistances (bool withSource) noexcept
    {
        const double supply = vdd * perturbationSupplyFactor;

        // Each run copies the operating point, so the measurements share one starting guess and do
        // not depend on their order.
        auto perturbed = [&] (double drainLoad, double sourceLoad)
        {
            auto state = operatingPoint;
            solve (makeNetwork (true, supply, drainLoad, sourceLoad), true, supply, drainLoad, perturbationInput, state);
            return state;
        };

        // q is the loaded deviation over the unloaded one: the divider that the node's output
        // resistance forms with its load, so Rout = RL (1 - q) / q.
        const auto loaded = perturbed (rld, rls);
        const auto withoutDrainLoad = perturbed (drainUnloaded, rls);
        // For a loaded deviation of 0.8 times the unloaded one and RLd = 100k, the result is 100k
        // * 0.2 / 0.8 = 25k.
        const double qd = (loaded.vd - operatingPoint.vd) / (withoutDrainLoad.vd - operatingPoint.vd);
        drainOutputResistance = rld * (1.0 - qd) / qd;

        // Without this branch sourceOutputResistance keeps its initial 0.
        if (withSource)
        {
            const auto withoutSourceLoad = perturbed (rld, sourceUnloaded);
            const double qs = (loaded.vs - operatingPoint.vs) / (withoutSourceLoad.vs - operatingPoint.vs);
            sourceOutputResistance = rls * (1.0 - qs) / qs;
        }
    }

    //==============================================================================
    JFETStageFullyBypassedSource::JFETStageFullyBypassedSource (const JFETModelSet& set, const JFETStageComponents& c, double fs)
        : JFETStageBase (set, c, fs),
          cs (c[JFETStageComponents::sourceBypassCapacitance]),
          inverseCs (1.0 / cs)
    {
        computeGain();
        computeInputCapacitance();
        computeOutputResistance();
    }

    void JFETStageFullyBypassedSource::computeGain()
    {
        gain = 1.0;
    }

    void JFETStageFullyBypassedSource::computeInputCapacitance()
    {
        // Two stored constants: the second is not computed from the first.
        inputCapacitance = 1e-18;
        inverseInputCapacitance = 9.999999999999999e17;
    }

    void JFETStageFullyBypassedSource::computeOutputResistance()
    {
        measureOutputResistances (false);
        outputResistance = drainOutputResistance;
        // Makes up for the loss into the load: 25k driving 100k passes 0.8 of the signal, and the
        // scale is 1.25.
        outputScale = (outputResistance + rld) / rld;
    }

    //==============================================================================
    JFETStageUnbypassedSource::JFETStageUnbypassedSource (const JFETModelSet& set, const JFETStageComponents& c, int32 tap, double fs)
        : JFETStageBase (set, c, fs)
    {
        // Must be set before computeOutputResistance and tappedVoltage, which both choose the node
        // by it.
        outputTap = tap;
        computeGain();
        computeInputCapacitance();
        computeOutputResistance();

        lowerSearchState = upperSearchState = operatingPoint;

        // The key has to contain everything the curves depend on. Capacitances and the sample rate
        // are absent because the sweep is static. The laws are compared by address, so equal
        // constants in two separate model objects do not match.
        TransferCurveCache::Key key (jfetCurve);
        key.add (static_cast<const void*> (set.gateModel)).add (static_cast<const void*> (set.drainModel))
           .add (vdd).add (rg).add (rd).add (rs).add (rld).add (rls).add (outputTap);

        const auto tables = TransferCurveCache::get<Tables> (key, [this]
        {
            // The lower search has to run before the sweep, since it leaves lowerSearchState
            // solved at the lower bound, where the sweep begins.
            const double lower = findInputLimit (0.0, lowerSearchState, -searchStep);
            const double upper = findInputLimit (0.0, upperSearchState, searchStep);
            return sweepTransferCurve (lower, upper, searchStep);
        });

        outputCurve = tables->output;
        gridCurrentCurve = tables->gridCurrent;
        // Replaces the drain voltage primed by the base constructor with the resting voltage of
        // the chosen output.
        dcBlocker.setState (tappedVoltage (operatingPoint), 0.0, true);
    }

    void JFETStageUnbypassedSource::computeGain()
    {
        gain = 1.0;
    }

    void JFETStageUnbypassedSource::computeInputCapacitance()
    {
        // Reads gain, so computeGain has to run first. With the stored gain of 1, the sum of
        // capacitance1 and cx counts twice.
        inputCapacitance = (gain + 1.0) * (modelSet->capacitance1 + cx) + modelSet->capacitance2;
        inverseInputCapacitance = 1.0 / inputCapacitance;
    }

    void JFETStageUnbypassedSource::computeOutputResistance()
    {
        measureOutputResistances (true);

        if (outputTap == sourceTap)
        {
            outputResistance = sourceOutputResistance;
            outputScale = (outputResistance + rls) / rls;
        }
        else
        {
            outputResistance = drainOutputResistance;
            outputScale = (outputResistance + rld) / rld;
        }
    }

    double JFETStageUnbypassedSource::findInputLimit (double x0, JFETOperatingPoint& state, double step) const
    {
        // Steps until the tapped voltage repeats exactly, bounded by twice the supply; the bound
        // returned is the whole volt toward zero from the last input that still moved.
        const auto network = makeNetwork (true, vdd, rld, rls);
        double x = x0, previous = 0.0;

        for (;;)
        {
            // A NaN never compares equal to the previous value, so it needs its own test to end
            // the loop.
            if (std::isnan (previous) || x > 2.0 * vdd || x < -2.0 * vdd)
                break;

            solve (network, true, vdd, rld, x, state);
            const double v = tappedVoltage (state);

            if (v - previous == 0.0)
                break;

            x += step;
            previous = v;
        }

        // If the voltage first repeats at 4.7 V going up, x - step is 4.6 and the limit is 4.
        // Going down, a repeat at -3.4 V gives -3. The extra solve brings state to the limit
        // itself, as the search had run past it.
        const double limit = std::trunc (x - step);
        solve (network, true, vdd, rld, limit, state);
        return limit;
    }

    std::shared_ptr<const JFETStageUnbypassedSource::Tables> JFETStageUnbypassedSource::sweepTransferCurve (double lower, double upper,
                                                                                                             double step) const
    {
        const int count = StageSolving::countSweepPoints (lower, upper, step);
        auto x = StageSolving::makeSweepGrid<std::vector<double>> (lower, step, count);
        std::vector<double> y (x.size(), 0.0);
        std::vector<double> gateX, gateY;

        const auto network = makeNetwork (true, vdd, rld, rls);
        auto state = lowerSearchState;

        for (size_t i = 0; i < x.size(); ++i)
        {
            solve (network, true, vdd, rld, x[i], state);
            y[i] = tappedVoltage (state);

            const double gateCurrent = (x[i] - state.vg) / rg;

            // The gate curve opens with a zero point one step before the first current: if it
            // starts at 0.5 V, the points are (0.4, 0) and (0.5, Ig). From then on each sweep
            // point is added, even below the threshold, which keeps the spacing even.
            if (gateX.empty() && gateCurrent > gateCurrentThreshold)
            {
                gateX.push_back (x[i] - step);
                gateY.push_back (0.0);
            }

            if (! gateX.empty())
            {
                gateX.push_back (x[i]);
                gateY.push_back (gateCurrent);
            }
        }

        auto tables = std::make_shared<Tables>();
        tables->output = std::make_shared<const TransferCurve> (std::move (x), std::move (y));

        // With no gate current in the sweep the pointer stays null, which is what
        // hasGridCurrentCurve tests.
        if (! gateX.empty())
            tables->gridCurrent = std::make_shared<const TransferCurve> (std::move (gateX), std::move (gateY));

        return tables;
    }
}
