/*
 * Solves a triode stage with a split cathode load once, at construction, so that audio needs only
 * a curve lookup, a DC blocker and a gain factor. Newton iteration on four node voltages finds the
 * resting point, which then anchors the loads, the DC blocker and the small-signal values. The
 * transfer curve comes from stepping the input outwards from rest until the junction voltage
 * settles, then sweeping that range. The order matters: component values come first, then the
 * operating point, and only then the curve.
 */
#include "dsp/circuits/CathodyneStage.h"

#include <cmath>

namespace Vantor
{
    namespace
    {
        constexpr int maxIterations = 100;
        // In volts; the range search and the curve grid share this step.
        constexpr double searchStep = 0.1;
        constexpr int32 cathodyneCurve = 3;
    }

    // Restores the stored filter state, then lets a derived class clear its own through the hook.
    void BaseCathodyneStage::reset() noexcept
    {
        dcBlocker.resetToStoredState();
        onReset();
    }

    //==============================================================================
    CathodyneStage::CathodyneStage (const TriodeModelSet& set, const CathodyneStageComponents& c, int32 tap, double fs)
    {
        using C = CathodyneStageComponents;

        // Only the address is kept, and later calls read the laws and capacitances through it.
        modelSet = &set;
        outputTap = tap;
        vb = c[C::supplyVoltage];
        rg = c[C::gridResistor];                  inverseRg = 1.0 / rg;
        rgl = c[C::gridLeakResistor];             inverseRgl = 1.0 / rgl;
        rp = c[C::plateResistor];                 inverseRp = 1.0 / rp;
        rk1 = c[C::upperCathodeResistor];         inverseRk1 = 1.0 / rk1;
        rk2 = c[C::lowerCathodeResistor];         inverseRk2 = 1.0 / rk2;
        rlk = c[C::cathodeLoad];                  inverseRlk = 1.0 / rlk;
        rlj = c[C::junctionLoad];                 inverseRlj = 1.0 / rlj;
        rlp = c[C::plateLoad];                    inverseRlp = 1.0 / rlp;
        cx = c[C::extraGridPlateCapacitance];     inverseCx = 1.0 / cx;
        setSampleRate (fs);

        // Start with half the supply across the plate resistor and that current in both
        // cathode resistors.
        const double current = (vb - vb / 2.0) / rp;
        // With 400 V and 100 kOhm the plate starts at 200 V and the current at 2 mA. This is only
        // a starting guess for the iteration.
        std::array<double, 4> x { 0.0, rk1 * current, rk2 * current, vb / 2.0 };
        // The loads are left out because their coupling capacitors pass no direct current. The
        // signal network could not be built yet anyway, as it needs the operating point found
        // here.
        operatingPointIterations = StageSolving::solveNewton (makeNetwork (false), *set.gridModel, *set.plateModel,
                                                              0.0, x, maxIterations);
        operatingPoint.vg = x[0];
        operatingPoint.vk = x[1];
        operatingPoint.vj = x[2];
        operatingPoint.vp = x[3];
        // Without a load, the whole current through the plate resistor is the plate current.
        operatingPoint.ip = (vb - operatingPoint.vp) / rp;
        operatingPoint.current2 = -operatingPoint.vg / rg;

        dcBlocker.setCutoff (10.0);
        primeDCBlocker();

        // The gain must come first, since the input capacitance is derived from it.
        computeGain();
        computeInputCapacitance();
        computeOutputResistance();
        lowerSearchState = upperSearchState = operatingPoint;

        TransferCurveCache::Key key (cathodyneCurve);
        // The laws are identified by address. The sample rate, cx and the triode's own plate
        // resistance are left out because the tabulated voltages do not depend on them; a new
        // value that enters makeNetwork must be added here, or stages with different curves would
        // share one.
        key.add (static_cast<const void*> (set.gridModel)).add (static_cast<const void*> (set.plateModel))
           .add (vb).add (rg).add (rgl).add (rp).add (rk1).add (rk2).add (rlk).add (rlj).add (rlp).add (outputTap);
        outputCurve = TransferCurveCache::get<TransferCurve> (key, [this] { return computeCurve(); });

        primeDCBlocker();
    }

    void CathodyneStage::setSampleRate (double fs) noexcept
    {
        sampleRate = fs;
        inverseSampleRate = 1.0 / fs;
        dcBlocker.setSampleRate (fs);
    }

    // Puts the stored voltages back into the unloaded equations, independently of the solver;
    // values near zero show that the iteration converged. The input is 0 V, so the network's input
    // terms drop out.
    std::array<double, 4> CathodyneStage::getOperatingPointResiduals() const noexcept
    {
        const auto network = makeNetwork (false);
        const double x[4] { operatingPoint.vg, operatingPoint.vk, operatingPoint.vj, operatingPoint.vp };
        const double ig = modelSet->gridModel->getCurrent (x[0], x[1], x[3]);
        const double ip = modelSet->plateModel->getCurrent (x[0], x[1], x[3]);
        std::array<double, 4> f {};

        for (int r = 0; r < 4; ++r)
        {
            f[size_t (r)] = network.constant[r];

            for (int col = 0; col < 4; ++col)
                f[size_t (r)] += network.conductance[r][col] * x[col];
        }

        // Grid current leaves the grid node, plate current leaves the plate node, and both arrive
        // at the cathode. No device current enters the junction, so row 2 has no correction.
        f[0] -= ig;
        f[1] -= ig + ip;
        f[3] -= ip;
        return f;
    }

    // Rows 0, 2 and 3 sum the currents flowing into their node through the resistors, while row 1
    // sums those leaving the cathode. With that sign choice the device currents are subtracted in
    // every row they enter.
    StageSolving::DeviceNetwork<4> CathodyneStage::makeNetwork (bool signal) const noexcept
    {
        // Nodes: 0 grid, 1 cathode, 2 junction, 3 plate.
        StageSolving::DeviceNetwork<4> n;
        n.control = 0;
        n.common = 1;
        n.output = 3;

        // Grid: (u - Vg) / Rg - (Vg - Vj) / Rgl.
        n.conductance[0][0] = -inverseRg - inverseRgl;
        n.conductance[0][2] = inverseRgl;
        n.input[0] = inverseRg;

        // Cathode: (Vk - Vj) / Rk1 (+ (Vk - Vk0) / RLk).
        n.conductance[1][1] = inverseRk1;
        n.conductance[1][2] = -inverseRk1;

        // Junction: (Vg - Vj) / Rgl + (Vk - Vj) / Rk1 - Vj / Rk2 (- (Vj - Vj0) / RLj).
        n.conductance[2][0] = inverseRgl;
        n.conductance[2][1] = inverseRk1;
        n.conductance[2][2] = -inverseRgl - inverseRk1 - inverseRk2;

        // Plate: (Vb - Vp) / Rp (- (Vp - Vp0) / RLp).
        n.conductance[3][3] = -inverseRp;
        n.constant[3] = vb * inverseRp;

        // Each load returns to the resting voltage of its node, as behind a charged coupling
        // capacitor, so it draws nothing at rest and zero input still solves to the operating
        // point. A cathode 2 V above rest with 1 MOhm gives 2 uA. The cathode terms have the
        // opposite sign because row 1 counts outgoing current.
        if (signal)
        {
            n.conductance[1][1] += inverseRlk;
            n.constant[1] -= operatingPoint.vk * inverseRlk;
            n.conductance[2][2] -= inverseRlj;
            n.constant[2] += operatingPoint.vj * inverseRlj;
            n.conductance[3][3] -= inverseRlp;
            n.constant[3] += operatingPoint.vp * inverseRlp;
        }

        return n;
    }

    // The state is both the starting guess and the result, so a sweep in small steps starts each
    // solve close to its answer.
    void CathodyneStage::solve (const StageSolving::DeviceNetwork<4>& network, double u, CathodyneOperatingPoint& state) const noexcept
    {
        std::array<double, 4> x { state.vg, state.vk, state.vj, state.vp };
        StageSolving::solveNewton (network, *modelSet->gridModel, *modelSet->plateModel, u, x, maxIterations);

        state.vg = x[0];
        state.vk = x[1];
        state.vj = x[2];
        state.vp = x[3];
        // The plate load's share is taken off the resistor current, which makes this valid for the
        // signal network.
        state.ip = (vb - state.vp) / rp - (state.vp - operatingPoint.vp) / rlp;
        state.current2 = (u - state.vg) / rg;
    }

    double CathodyneStage::tappedVoltage (const CathodyneOperatingPoint& state) const noexcept
    {
        switch (outputTap)
        {
            case cathodynePlateTap:     return state.vp;
            case cathodyneJunctionTap:  return state.vj;
            default:                    return state.vk;
        }
    }

    // Walks from rest in the direction of step's sign and leaves the last solution in state.
    double CathodyneStage::searchInputBound (CathodyneOperatingPoint& state, double step) const
    {
        if (vb < operatingPoint.vp || vb < 0.0)
            return 0.0;

        // The range follows the junction voltage whatever the tap: it ends where Vj repeats
        // exactly (cut-off below; above, where it stops changing) or at the supply bounds.
        const auto network = makeNetwork (true);
        double u = 0.0, previous = 0.0;

        for (;;)
        {
            solve (network, u, state);
            const double v = state.vj;

            if (v == previous)
                return u;

            // The input advances before the limit test, so a stop at a limit returns one step
            // beyond the last solved input; a stop on a repeated voltage returns the solved input
            // itself.
            u += step;

            if (state.vp > vb || std::isnan (v) || u > vb || u < -vb)
                return u;

            previous = v;
        }
    }

    SharedTransferCurve CathodyneStage::computeCurve()
    {
        const double lower = searchInputBound (lowerSearchState, -searchStep);
        const double upper = searchInputBound (upperSearchState, searchStep);
        const int count = StageSolving::countSweepPoints (lower, upper, searchStep);

        auto x = StageSolving::makeSweepGrid<std::vector<double>> (lower, searchStep, count);
        std::vector<double> y (size_t (count), 0.0);
        const auto network = makeNetwork (true);
        // The lower search ended at or next to the first grid point, so its state is a close
        // start. This copy must follow the searches.
        auto state = lowerSearchState;

        for (size_t i = 0; i < x.size(); ++i)
        {
            solve (network, x[i], state);
            y[i] = tappedVoltage (state);
        }

        return std::make_shared<const TransferCurve> (std::move (x), std::move (y));
    }

    // Presents the resting tap voltage as the filter's past input with a past output of 0;
    // otherwise a plate resting at 200 V would start with a thump.
    void CathodyneStage::primeDCBlocker() noexcept
    {
        dcBlocker.setState (tappedVoltage (operatingPoint), 0.0, true);
    }

    void CathodyneStage::computeGain()
    {
        const double mu = modelSet->plateModel->getAmplificationFactor();
        // A magnitude without the plate's inversion. For mu 100, 100 kOhm at the plate, 101 kOhm
        // in the cathode and 62.5 kOhm in the triode it is 10 M / 10.36 M, about 0.96.
        gain = mu * rp / ((mu + 1.0) * (rk1 + rk2) + rp + modelSet->rp);
    }

    void CathodyneStage::computeInputCapacitance()
    {
        // Miller effect: the plate moves against the grid, so the grid-plate capacitance counts
        // (gain + 1) times. The cathode capacitance is counted in full.
        inputCapacitance = (gain + 1.0) * (modelSet->cgp + cx) + modelSet->cgk;
        inverseInputCapacitance = 1.0 / inputCapacitance;
    }

    void CathodyneStage::computeOutputResistance()
    {
        const double mu = modelSet->plateModel->getAmplificationFactor();
        const double rk = rk1 + rk2;
        // x is the resistance looking into the cathode, f the one looking into the plate. With the
        // values from computeGain's example x is about 1.6 kOhm and f about 10.3 MOhm; each is
        // then combined in parallel with the resistors at its node.
        const double x = (modelSet->rp + rp) / (mu + 1.0);
        const double f = (mu + 1.0) * rk + modelSet->rp;

        plateOutputResistance = rp * f / (f + rp);
        cathodeOutputResistance = x * rk / (x + rk);
        junctionOutputResistance = rk2 * (x + rk1) / (rk1 + rk2 + x);

        // The curve was solved with the load attached, so its swing is already divided by load /
        // (source + load); this factor undoes that. A 99 kOhm source into 1 MOhm gives 1.099.
        // Unknown taps fall back to the cathode, as in tappedVoltage.
        switch (outputTap)
        {
            case cathodynePlateTap:     outputScale = (plateOutputResistance + rlp) / rlp; break;
            case cathodyneJunctionTap:  outputScale = (junctionOutputResistance + rlj) / rlj; break;
            default:                    outputScale = (cathodeOutputResistance + rlk) / rlk; break;
        }
    }
}
