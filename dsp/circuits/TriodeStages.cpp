/*
 * Solves a triode stage at construction and reduces it to small-signal figures and, for the two
 * unbypassed kinds, a table of tapped voltage against input. The base constructor finds the DC
 * operating point. The derived constructors then compute gain, input capacitance and output
 * resistance, in that order, and the unbypassed kinds fetch a cached curve that computeTable
 * builds. The table comes from two searches outward from the operating point and a sweep between
 * the bounds they return. One network builder serves DC and signal solves, and its signal form is
 * written around the DC result, so the operating point must be solved first.
 */
#include "dsp/circuits/TriodeStages.h"

#include <cmath>

namespace Vantor
{
    namespace
    {
        // getOperatingPointIterations() documents 100 as the sign of a DC solve that did not
        // settle, so this cap and that comment change together.
        constexpr int maxOperatingPointIterations = 100;
        constexpr int maxSignalIterations = 100;
        constexpr int maxFeedbackSignalIterations = 1000;
        // Volts, used for both the bound search and the table grid. It trades resolution for
        // construction time: a range of 50 V gives roughly 500 solves in the sweep, on top of
        // those of the search.
        constexpr double searchStep = 0.1;

        // The kind goes into the cache key. The values must stay distinct because the two kinds
        // fetch different curve types from the same cache.
        enum CurveKind : int32
        {
            unbypassedCurve = 1,
            feedbackCurve = 2
        };

        // The base constructor takes indices 0 to 8 only; a derived constructor that needs another
        // value reads it from the record by its named index.
        std::array<double, 9> firstNine (const std::array<double, 10>& values) noexcept
        {
            std::array<double, 9> result {};

            for (size_t i = 0; i < result.size(); ++i)
                result[i] = values[i];

            return result;
        }

        /** (A + 1)(Cgp + Cx) + Cgk: the grid-to-plate capacitance multiplied by the Miller effect. */
        double millerInputCapacitance (const TriodeModelSet& set, double gain, double cx) noexcept
        {
            // gain is a positive magnitude. The plate moves against the grid, so the grid-to-plate
            // capacitance sees gain + 1 times the grid's swing. With gain 60, Cgp + Cx = 1.6 pF
            // and Cgk = 1.6 pF this gives 61 * 1.6 + 1.6 = 99.2 pF.
            return (gain + 1.0) * (set.cgp + cx) + set.cgk;
        }
    }

    //==============================================================================
    BaseTriodeStage::BaseTriodeStage (const TriodeModelSet& set, const std::array<double, 9>& v,
                                      double fs, bool withFeedback, double feedbackResistor)
        : vb (v[0]),
          rg (v[1]), inverseRg (1.0 / v[1]),
          rp (v[2]), inverseRp (1.0 / v[2]),
          rk (v[3]), inverseRk (1.0 / v[3]),
          rlp (v[4]), inverseRlp (1.0 / v[4]),
          rlk (v[5]), inverseRlk (1.0 / v[5]),
          cx (v[6]), inverseCx (1.0 / v[6]),
          cc (v[7]), inverseCc (1.0 / v[7]),
          hasFeedback (withFeedback),
          modelSet (&set)
    {
        // Must run before the solve below, whose DC network reads rf. Without feedback both
        // members keep their zero initialisers and makeNetwork does not read them.
        if (withFeedback)
        {
            rf = feedbackResistor;
            inverseRf = 1.0 / feedbackResistor;
        }

        BaseTriodeStage::setSampleRate (fs);

        // Start from a plate at half the supply and the cathode its current would give.
        operatingPoint.vg = 0.0;
        operatingPoint.vp = vb / 2.0;
        // With Vb = 300 V, Rp = 100k and Rk = 1.5k the guess is Vp = 150 V, a current of 1.5 mA
        // and so Vk = 2.25 V.
        operatingPoint.vk = rk * (vb - vb / 2.0) / rp;

        std::array<double, 3> x { operatingPoint.vg, operatingPoint.vk, operatingPoint.vp };
        operatingPointIterations = StageSolving::solveNewton (makeNetwork (false), *set.gridModel, *set.plateModel,
                                                              0.0, x, maxOperatingPointIterations);
        operatingPoint.vg = x[0];
        operatingPoint.vk = x[1];
        operatingPoint.vp = x[2];
        operatingPoint.ip = (vb - operatingPoint.vp) / rp;
        // The current through Rk is the sum of plate and grid current, so the grid's share is what
        // remains after ip.
        operatingPoint.ig = operatingPoint.vk / rk - operatingPoint.ip;
        workingState = operatingPoint;

        dcBlocker.setCutoff (10.0);
        // outputTap still holds its plateTap default here, so this primes for the plate. A stage
        // that may tap the cathode has to call primeDCBlocker() once its tap is set.
        dcBlocker.setState (operatingPoint.vp, 0.0, true);
    }

    void BaseTriodeStage::setSampleRate (double fs) noexcept
    {
        sampleRate = fs;
        inverseSampleRate = 1.0 / fs;
        dcBlocker.setSampleRate (fs);
    }

    void BaseTriodeStage::reset() noexcept
    {
        dcBlocker.resetToStoredState();
        workingState = operatingPoint;
        onReset();
    }

    // Evaluates the valve laws afresh instead of using the stored ip and ig, so the result
    // measures how well the solved voltages satisfy the equations. The input term is left out
    // because the DC input is 0 V.
    std::array<double, 3> BaseTriodeStage::getOperatingPointResiduals() const noexcept
    {
        const auto network = makeNetwork (false);
        const double x[3] { operatingPoint.vg, operatingPoint.vk, operatingPoint.vp };
        const double ig = modelSet->gridModel->getCurrent (x[0], x[1], x[2]);
        const double ip = modelSet->plateModel->getCurrent (x[0], x[1], x[2]);
        std::array<double, 3> f {};

        for (int r = 0; r < 3; ++r)
        {
            f[size_t (r)] = network.constant[r];

            for (int c = 0; c < 3; ++c)
                f[size_t (r)] += network.conductance[r][c] * x[c];
        }

        // Each row holds the resistor currents of its node; subtracting the valve's currents must
        // leave about zero. The cathode carries both currents, hence ig + ip.
        f[0] -= ig;
        f[1] -= ig + ip;
        f[2] -= ip;
        return f;
    }

    StageSolving::DeviceNetwork<3> BaseTriodeStage::makeNetwork (bool signal) const noexcept
    {
        // Nodes: 0 grid, 1 cathode, 2 plate. In the signal equations the coupling capacitors
        // hold their operating-point voltages, so each load sees its node's deviation.
        StageSolving::DeviceNetwork<3> n;
        // These indices must match the order { vg, vk, vp } in which the constructor and solve()
        // pack the unknowns.
        n.control = 0;
        n.common = 1;
        n.output = 2;

        // Grid: (u - Vg) / Rg ...
        n.conductance[0][0] = -inverseRg;
        n.input[0] = inverseRg;

        if (hasFeedback)
        {
            if (signal)
            {
                // ... + (Vp - Vp0 - Vg) / Rf: the load side of the plate capacitor feeds back.
                n.conductance[0][0] -= inverseRf;
                n.conductance[0][2] += inverseRf;
                n.constant[0] -= operatingPoint.vp * inverseRf;
            }
            else
            {
                // ... - Vg / (Rf + RLp): at DC the feedback resistor and the load go to ground.
                n.conductance[0][0] -= 1.0 / (rf + rlp);
            }
        }

        // Cathode: Vk / Rk (+ (Vk - Vk0) / RLk).
        n.conductance[1][1] = inverseRk;

        // With feedback, RLk stays out of the node equations and acts only through the output
        // scale of the cathode tap.
        if (signal && ! hasFeedback)
        {
            n.conductance[1][1] += inverseRlk;
            n.constant[1] -= operatingPoint.vk * inverseRlk;
        }

        // Plate: (Vb - Vp) / Rp (- (Vp - Vp0) / RLp).
        n.conductance[2][2] = -inverseRp;
        n.constant[2] = vb * inverseRp;

        // The two terms cancel at Vp = Vp0, so the load draws nothing at rest. With Vp0 = 180 V,
        // Vp = 170 V and RLp = 1M they add 10 V / 1M = 10 uA into the plate node.
        if (signal)
        {
            n.conductance[2][2] -= inverseRlp;
            n.constant[2] += operatingPoint.vp * inverseRlp;
        }

        return n;
    }

    // state is both the starting guess and the result. Callers pass the same state from one input
    // to the next, so each Newton run starts from the neighbouring solution.
    void BaseTriodeStage::solve (const StageSolving::DeviceNetwork<3>& network, bool signal, double u,
                                 TriodeOperatingPoint& state) const noexcept
    {
        std::array<double, 3> x { state.vg, state.vk, state.vp };
        const int cap = ! signal ? maxOperatingPointIterations : hasFeedback ? maxFeedbackSignalIterations : maxSignalIterations;
        StageSolving::solveNewton (network, *modelSet->gridModel, *modelSet->plateModel, u, x, cap);

        state.vg = x[0];
        state.vk = x[1];
        state.vp = x[2];
        // Plate current is what Rp delivers less what the load takes. With Vb = 300 V, Rp = 100k
        // and the load figures in makeNetwork: 130 V / 100k + 10 uA = 1.31 mA.
        state.ip = (vb - state.vp) / rp - (signal ? (state.vp - operatingPoint.vp) / rlp : 0.0);
        state.ig = (u - state.vg) / rg;
    }

    double BaseTriodeStage::searchInputBound (TriodeOperatingPoint& state, double step) const
    {
        // The unbypassed stage also gives up once its plate rises above the supply.
        const bool plateBound = ! hasFeedback;

        if (vb < 0.0 || (plateBound && operatingPoint.vp > vb))
            return 0.0;

        const auto network = makeNetwork (true);
        double u = 0.0, previous = 0.0;

        for (;;)
        {
            solve (network, true, u, state);
            const double v = tappedVoltage (state);

            // The comparison is exact on purpose: a repeated value marks the flat part of the
            // curve. If -3.0 V and -3.1 V give the same output, the bound is about -3.1 V.
            // previous starts at 0, so the first pass goes on unless the tapped voltage is exactly
            // 0 V.
            if (v == previous)
                return u;

            // Stepping before the tests means a bound returned below lies one step past the last
            // input solved: with Vb = 300 V the upward search can return about 300.1 V. NaN equals
            // nothing, so without its own test the loop would run on until u passed the supply.
            u += step;

            // |u| > Vb bounds the search in both directions: deep cut-off repeats the output
            // exactly within tens of volts, so the lower bound only guards against a circuit
            // that never settles.
            if (std::isnan (v) || u > vb || u < -vb || (plateBound && state.vp > vb))
                return u;

            previous = v;
        }
    }

    // The search states must hold the operating point on entry, since both searches start at input
    // 0. They are left at the solutions where the searches ended.
    void BaseTriodeStage::computeTable (std::vector<double>& x, std::vector<double>& y)
    {
        const double lower = searchInputBound (lowerSearchState, -searchStep);
        const double upper = searchInputBound (upperSearchState, searchStep);
        const int count = StageSolving::countSweepPoints (lower, upper, searchStep);

        x = StageSolving::makeSweepGrid<std::vector<double>> (lower, searchStep, count);
        y.assign (size_t (count), 0.0);

        const auto network = makeNetwork (true);
        // The sweep runs upward from lower, so it starts from the solution the downward search
        // ended with, already close to the first grid point.
        auto state = lowerSearchState;

        for (size_t i = 0; i < x.size(); ++i)
        {
            solve (network, true, x[i], state);
            y[i] = tappedVoltage (state);
        }
    }

    // A value newly used by makeNetwork (true) or solve() must be added here too, or stages that
    // differ in it would share one curve. Cx and Cc are absent because the equations do not use
    // them. The laws are identified by address, not by content.
    TransferCurveCache::Key BaseTriodeStage::makeCurveKey (int32 kind) const
    {
        TransferCurveCache::Key key (kind);
        key.add (static_cast<const void*> (modelSet->gridModel)).add (static_cast<const void*> (modelSet->plateModel))
           .add (vb).add (rg).add (rp).add (rk).add (rlp).add (rlk).add (outputTap);

        if (hasFeedback)
            key.add (rf);

        return key;
    }

    void BaseTriodeStage::primeDCBlocker() noexcept
    {
        dcBlocker.setState (tappedVoltage (operatingPoint), 0.0, true);
    }

    //==============================================================================
    FullyBypassedCathodeTriodeStage::FullyBypassedCathodeTriodeStage (const TriodeModelSet& set, const TriodeStageComponents& c, double fs)
        : BaseTriodeStage (set, firstNine (c.values), fs, false, 0.0),
          ck (c[TriodeStageComponents::cathodeBypassCapacitance]),
          inverseCk (1.0 / ck)
    {
        computeGain();
        computeInputCapacitance();
        computeOutputResistance();
    }

    void FullyBypassedCathodeTriodeStage::computeGain()
    {
        const double mu = modelSet->plateModel->getAmplificationFactor();
        // rp is the plate resistor and modelSet->rp the valve's own plate resistance. With mu =
        // 100, 100k and 62.5k the gain is 100 * 100 / 162.5 = 61.5.
        gain = mu * rp / (rp + modelSet->rp);
    }

    void FullyBypassedCathodeTriodeStage::computeInputCapacitance()
    {
        inputCapacitance = millerInputCapacitance (*modelSet, gain, cx);
        inverseInputCapacitance = 1.0 / inputCapacitance;
    }

    void FullyBypassedCathodeTriodeStage::computeOutputResistance()
    {
        plateOutputResistance = modelSet->rp * rp / (modelSet->rp + rp);
        outputResistance = plateOutputResistance;
        // Continuing the example, 62.5k parallel to 100k is 38.5k, so a 1M load gives a scale of
        // 1.038.
        outputScale = (outputResistance + rlp) / rlp;
    }

    //==============================================================================
    UnbypassedCathodeTriodeStage::UnbypassedCathodeTriodeStage (const TriodeModelSet& set, const TriodeStageComponents& c,
                                                                int32 tap, double fs)
        : BaseTriodeStage (set, firstNine (c.values), fs, false, 0.0)
    {
        // The tap comes first: computeOutputResistance, makeCurveKey and tappedVoltage all read
        // it. computeGain must precede computeInputCapacitance, which uses gain.
        outputTap = tap;
        computeGain();
        computeInputCapacitance();
        computeOutputResistance();

        // Seeds for computeTable. When the cache already holds the curve the lambda does not run
        // and both states stay at the operating point.
        lowerSearchState = upperSearchState = operatingPoint;
        outputCurve = TransferCurveCache::get<TransferCurve> (makeCurveKey (unbypassedCurve), [this]
        {
            std::vector<double> x, y;
            computeTable (x, y);
            return std::make_shared<const TransferCurve> (std::move (x), std::move (y));
        });

        primeDCBlocker();
    }

    void UnbypassedCathodeTriodeStage::computeGain()
    {
        const double mu = modelSet->plateModel->getAmplificationFactor();
        // Rk counts (mu + 1) times because its voltage opposes the grid. With Rk = 1.5k and the
        // valve above, 10000 / (151.5 + 100 + 62.5) = 31.8. This is the plate gain for either tap,
        // as the Miller capacitance depends on the plate's swing.
        gain = mu * rp / ((mu + 1.0) * rk + rp + modelSet->rp);
    }

    void UnbypassedCathodeTriodeStage::computeInputCapacitance()
    {
        inputCapacitance = millerInputCapacitance (*modelSet, gain, cx);
        inverseInputCapacitance = 1.0 / inputCapacitance;
    }

    void UnbypassedCathodeTriodeStage::computeOutputResistance()
    {
        const double mu = modelSet->plateModel->getAmplificationFactor();
        // Resistance looking into the plate, raised by Rk: 151.5k + 62.5k = 214k, which in
        // parallel with Rp = 100k gives 68.2k. Looking into the cathode, the plate circuit appears
        // divided by mu + 1: 162.5k / 101 = 1.61k, in parallel with Rk = 0.78k.
        const double degenerated = (mu + 1.0) * rk + modelSet->rp;
        const double x = (modelSet->rp + rp) / (mu + 1.0);

        plateOutputResistance = rp * degenerated / (degenerated + rp);
        cathodeOutputResistance = rk * x / (x + rk);

        if (outputTap == cathodeTap)
        {
            outputResistance = cathodeOutputResistance;
            outputScale = (outputResistance + rlk) / rlk;
        }
        else
        {
            outputResistance = plateOutputResistance;
            outputScale = (outputResistance + rlp) / rlp;
        }
    }

    //==============================================================================
    UnbypassedCathodeWithLoadToGridFeedbackTriodeStage::UnbypassedCathodeWithLoadToGridFeedbackTriodeStage (
        const TriodeModelSet& set, const FeedbackTriodeStageComponents& c, int32 tap, double fs)
        : BaseTriodeStage (set, firstNine (c.values), fs, true, c[FeedbackTriodeStageComponents::feedbackResistor])
    {
        outputTap = tap;
        computeGain();
        computeInputCapacitance();
        computeOutputResistance();

        // As in the unbypassed stage, the tap and the search states must be set before the curve
        // is requested.
        lowerSearchState = upperSearchState = operatingPoint;
        outputCurve = TransferCurveCache::get<ClampedTransferCurve> (makeCurveKey (feedbackCurve), [this]
        {
            std::vector<double> x, y;
            computeTable (x, y);
            return std::make_shared<const ClampedTransferCurve> (std::move (x), std::move (y));
        });

        primeDCBlocker();
    }

    void UnbypassedCathodeWithLoadToGridFeedbackTriodeStage::computeGain()
    {
        const double mu = modelSet->plateModel->getAmplificationFactor();
        // Rf does not enter, so gain and Miller capacitance equal those of the unbypassed stage
        // with the same values.
        gain = mu * rp / ((mu + 1.0) * rk + rp + modelSet->rp);
    }

    void UnbypassedCathodeWithLoadToGridFeedbackTriodeStage::computeInputCapacitance()
    {
        inputCapacitance = millerInputCapacitance (*modelSet, gain, cx);
        inverseInputCapacitance = 1.0 / inputCapacitance;
    }

    void UnbypassedCathodeWithLoadToGridFeedbackTriodeStage::computeOutputResistance()
    {
        const double mu = modelSet->plateModel->getAmplificationFactor();
        // Seen from the plate, Rf and Rg lie in series towards the input source.
        const double feedbackPath = rg + rf;
        const double x = (modelSet->rp + rp * feedbackPath / (rp + feedbackPath)) / (mu + 1.0);

        // The feedback adds a conductance of (mu + 1) / (Rg + Rf). With mu = 100 and Rg + Rf =
        // 10.1M it acts like another 100k in parallel, taking the 68.2k of the unbypassed example
        // down to about 40.5k.
        plateOutputResistance = 1.0 / (1.0 / ((mu + 1.0) * rk + modelSet->rp) + (mu + 1.0) / feedbackPath + 1.0 / rp);
        cathodeOutputResistance = rk * x / (x + rk);

        if (outputTap == cathodeTap)
        {
            outputResistance = cathodeOutputResistance;
            outputScale = (outputResistance + rlk) / rlk;
        }
        else
        {
            outputResistance = plateOutputResistance;
            outputScale = (outputResistance + rlp) / rlp;
        }
    }
}
