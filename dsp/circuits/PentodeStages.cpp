/*
 * Solves the static circuit of a pentode stage and turns the solutions into transfer curves that
 * can be looked up instead of iterated. Construction first finds the operating point, whose
 * cathode and plate voltages are the fixed references for solves with loads. From there one search
 * walks down and one up to the input limits, and a sweep between them fills the tables for the
 * curves. Each solve starts from the state left by the one before, so the order of the points
 * matters.
 */
#include "dsp/circuits/PentodeStages.h"

#include <cmath>
#include <utility>

namespace Vantor
{
    namespace
    {
        /** Solves J d = f for a general 4 x 4 matrix in closed form: the adjugate from the 2 x 2
            minors of the upper and the lower row pair, and one division by the determinant. */
        inline void solve4x4 (const double (&a)[4][4], const double (&f)[4], double (&d)[4]) noexcept
        {
            // s0 to s5 are minors of rows 0 and 1, c0 to c5 of rows 2 and 3. Each s is paired with
            // the c of the two columns it leaves out: s0 uses columns 0 and 1, so it meets c5 from
            // columns 2 and 3.
            const double s0 = a[0][0] * a[1][1] - a[1][0] * a[0][1];
            const double s1 = a[0][0] * a[1][2] - a[1][0] * a[0][2];
            const double s2 = a[0][0] * a[1][3] - a[1][0] * a[0][3];
            const double s3 = a[0][1] * a[1][2] - a[1][1] * a[0][2];
            const double s4 = a[0][1] * a[1][3] - a[1][1] * a[0][3];
            const double s5 = a[0][2] * a[1][3] - a[1][2] * a[0][3];

            const double c5 = a[2][2] * a[3][3] - a[3][2] * a[2][3];
            const double c4 = a[2][1] * a[3][3] - a[3][1] * a[2][3];
            const double c3 = a[2][1] * a[3][2] - a[3][1] * a[2][2];
            const double c2 = a[2][0] * a[3][3] - a[3][0] * a[2][3];
            const double c1 = a[2][0] * a[3][2] - a[3][0] * a[2][2];
            const double c0 = a[2][0] * a[3][1] - a[3][0] * a[2][1];

            // A singular matrix makes this infinite; the infinite or NaN updates then pass through
            // the Newton loop into the node voltages, and findInputLimit() ends its walk on NaN.
            const double invDet = 1.0 / (s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0);

            const double b00 =  a[1][1] * c5 - a[1][2] * c4 + a[1][3] * c3;
            const double b01 = -a[0][1] * c5 + a[0][2] * c4 - a[0][3] * c3;
            const double b02 =  a[3][1] * s5 - a[3][2] * s4 + a[3][3] * s3;
            const double b03 = -a[2][1] * s5 + a[2][2] * s4 - a[2][3] * s3;

            const double b10 = -a[1][0] * c5 + a[1][2] * c2 - a[1][3] * c1;
            const double b11 =  a[0][0] * c5 - a[0][2] * c2 + a[0][3] * c1;
            const double b12 = -a[3][0] * s5 + a[3][2] * s2 - a[3][3] * s1;
            const double b13 =  a[2][0] * s5 - a[2][2] * s2 + a[2][3] * s1;

            const double b20 =  a[1][0] * c4 - a[1][1] * c2 + a[1][3] * c0;
            const double b21 = -a[0][0] * c4 + a[0][1] * c2 - a[0][3] * c0;
            const double b22 =  a[3][0] * s4 - a[3][1] * s2 + a[3][3] * s0;
            const double b23 = -a[2][0] * s4 + a[2][1] * s2 - a[2][3] * s0;

            const double b30 = -a[1][0] * c3 + a[1][1] * c1 - a[1][2] * c0;
            const double b31 =  a[0][0] * c3 - a[0][1] * c1 + a[0][2] * c0;
            const double b32 = -a[3][0] * s3 + a[3][1] * s1 - a[3][2] * s0;
            const double b33 =  a[2][0] * s3 - a[2][1] * s1 + a[2][2] * s0;

            d[0] = (b00 * f[0] + b01 * f[1] + b02 * f[2] + b03 * f[3]) * invDet;
            d[1] = (b10 * f[0] + b11 * f[1] + b12 * f[2] + b13 * f[3]) * invDet;
            d[2] = (b20 * f[0] + b21 * f[1] + b22 * f[2] + b23 * f[3]) * invDet;
            d[3] = (b30 * f[0] + b31 * f[1] + b32 * f[2] + b33 * f[3]) * invDet;
        }

        SharedTransferCurve makeCurve (const double* x, const double* y, int count)
        {
            // A negative count becomes 0 before the cast, where it would otherwise wrap to a huge
            // size.
            const auto n = size_t (count > 0 ? count : 0);
            return std::make_shared<const TransferCurve> (std::vector<double> (x, x + n), std::vector<double> (y, y + n));
        }
    }

    //==============================================================================
    BasePentodeStage::BasePentodeStage (const PentodeModelSet& set, const PentodeStageComponents& c, double sampleRate)
        : components (c),
          vb (c.vb), vs (c.vs),
          rg (c.rg), gRg (1.0 / c.rg), rs (c.rs), gRs (1.0 / c.rs), rp (c.rp), gRp (1.0 / c.rp),
          rk (c.rk), gRk (1.0 / c.rk), rlp (c.rlp), gRlp (1.0 / c.rlp), rlk (c.rlk), gRlk (1.0 / c.rlk),
          cx (c.cx),
          modelSet (&set)
    {
        BasePentodeStage::setSampleRate (sampleRate);

        // The starting guess for Newton: no drop across Rg or Rs, the plate at 0 V and the cathode
        // at Vb Rk / Rp, for example 400 * 100 / 4000 = 10 V. solveDC() replaces all of it.
        operatingPoint.x = operatingPointInput;
        operatingPoint.vg1 = operatingPointInput;
        operatingPoint.vk = vb * rk / rp;
        operatingPoint.vg2 = vs;
        operatingPoint.vp = 0.0;
        solveDC (operatingPointInput, operatingPoint);

        dcBlocker.setCutoff (10.0);
        // The idle plate voltage is known only after solveDC(), so the blocker gets its state
        // last.
        dcBlocker.setState (operatingPoint.vp, 0.0, true);
    }

    void BasePentodeStage::setSampleRate (double newRate) noexcept
    {
        // Neither the operating point nor the curves depend on the rate, so nothing is solved
        // again here.
        fs = newRate;
        invFs = 1.0 / newRate;
        dcBlocker.setSampleRate (newRate);
    }

    void BasePentodeStage::reset() noexcept
    {
        dcBlocker.resetToStoredState();
        onReset();
    }

    void BasePentodeStage::solveDC (double x, PentodeOperatingPoint& state) const noexcept
    {
        solve (x, state, false);
    }

    void BasePentodeStage::solveSignal (double x, PentodeOperatingPoint& state) const noexcept
    {
        solve (x, state, true);
    }

    void BasePentodeStage::evaluateNodeEquations (double x, const double (&v)[4], bool withLoads,
                                                  double (&f)[4], double (&j)[4][4]) const noexcept
    {
        const auto& gridLaw = *modelSet->gridModel;
        const auto& screenLaw = *modelSet->screenModel;
        const auto& plateLaw = *modelSet->plateModel;
        const double vg1 = v[0], vk = v[1], vg2 = v[2], vp = v[3];

        // The three laws and their slopes are all taken at the same v, so that f and j describe
        // one point. A law changed without its slopes would spoil the Newton steps.
        const double ig = gridLaw.getCurrent (vg1, vk, vg2, vp);
        const double igG1 = gridLaw.getGridDerivative (vg1, vk, vg2, vp);
        const double igK = gridLaw.getCathodeDerivative (vg1, vk, vg2, vp);
        const double igG2 = gridLaw.getScreenDerivative (vg1, vk, vg2, vp);
        const double igP = gridLaw.getPlateDerivative (vg1, vk, vg2, vp);

        const double is = screenLaw.getCurrent (vg1, vk, vg2, vp);
        const double isG1 = screenLaw.getGridDerivative (vg1, vk, vg2, vp);
        const double isK = screenLaw.getCathodeDerivative (vg1, vk, vg2, vp);
        const double isG2 = screenLaw.getScreenDerivative (vg1, vk, vg2, vp);
        const double isP = screenLaw.getPlateDerivative (vg1, vk, vg2, vp);

        const double ip = plateLaw.getCurrent (vg1, vk, vg2, vp);
        const double ipG1 = plateLaw.getGridDerivative (vg1, vk, vg2, vp);
        const double ipK = plateLaw.getCathodeDerivative (vg1, vk, vg2, vp);
        const double ipG2 = plateLaw.getScreenDerivative (vg1, vk, vg2, vp);
        const double ipP = plateLaw.getPlateDerivative (vg1, vk, vg2, vp);

        // Currents into the grid, cathode, screen and plate nodes.
        f[0] = (x - vg1) * gRg - ig;
        // This row is the resistor current leaving the cathode less the tube currents entering it,
        // the opposite sign to the other rows. The root is the same, but row 1 of j must keep that
        // sign too.
        f[1] = vk * gRk - ip - ig - is;
        f[2] = (vs - vg2) * gRs - is;
        f[3] = (vb - vp) * gRp - ip;

        // Rows follow f, columns follow Vg1, Vk, Vg2, Vp. No resistor joins two of these nodes, so
        // conductances appear on the diagonal only.
        j[0][0] = -gRg - igG1;          j[0][1] = -igK;                   j[0][2] = -igG2;                j[0][3] = -igP;
        j[1][0] = -ipG1 - igG1 - isG1;  j[1][1] = gRk - ipK - igK - isK;  j[1][2] = -ipG2 - igG2 - isG2;  j[1][3] = -ipP - igP - isP;
        j[2][0] = -isG1;                j[2][1] = -isK;                   j[2][2] = -gRs - isG2;          j[2][3] = -isP;
        j[3][0] = -ipG1;                j[3][1] = -ipK;                   j[3][2] = -ipG2;                j[3][3] = -gRp - ipP;

        if (withLoads)
        {
            // The coupling capacitors hold the operating point's cathode and plate voltages.
            f[1] = (vk - operatingPoint.vk) * gRlk + vk * gRk - ip - ig - is;
            f[3] = (vb - vp) * gRp - ip - (vp - operatingPoint.vp) * gRlp;
            // Each load current depends on its own node voltage alone, so only two diagonal
            // entries change. Both currents are zero at the operating point, where solveDC() and
            // solveSignal() therefore share one solution.
            j[1][1] += gRlk;
            j[3][3] -= gRlp;
        }
    }

    void BasePentodeStage::solve (double x, PentodeOperatingPoint& state, bool withLoads) const noexcept
    {
        // Only the four node voltages of the incoming state are used, as the first guess; its x
        // and currents are just overwritten.
        double v[4] { state.vg1, state.vk, state.vg2, state.vp };

        for (int iteration = 0; iteration < maxIterations; ++iteration)
        {
            double f[4], j[4][4], d[4];
            evaluateNodeEquations (x, v, withLoads, f, j);
            solve4x4 (j, f, d);

            for (int i = 0; i < 4; ++i)
                v[i] -= d[i];

            // The test follows the update, so the accepted v includes the last small step. A NaN
            // fails its comparison and keeps the loop running to maxIterations, after which the
            // last iterate is stored like a converged one.
            if (std::abs (d[0]) <= convergenceTolerance && std::abs (d[1]) <= convergenceTolerance
                && std::abs (d[2]) <= convergenceTolerance && std::abs (d[3]) <= convergenceTolerance)
                break;
        }

        state.x = x;
        state.vg1 = v[0];
        state.vk = v[1];
        state.vg2 = v[2];
        state.vp = v[3];
        state.is = (vs - v[2]) * gRs;
        // With loads, Rp carries the tube current plus the load current, so the load part is taken
        // off to leave the tube's plate current.
        state.ip = withLoads ? (vb - v[3]) * gRp - (v[3] - operatingPoint.vp) * gRlp : (vb - v[3]) * gRp;
        state.ig = (x - v[0]) * gRg;
    }

    //==============================================================================
    BaseUnbypassedCathodePentodeStage::BaseUnbypassedCathodePentodeStage (const PentodeModelSet& set,
                                                                          const PentodeStageComponents& c,
                                                                          double sampleRate, int32 tap)
        : BasePentodeStage (set, c, sampleRate),
          outputTap (tap)
    {
        const double mu = set.plateModel->getAmplificationFactor();
        const double deviceRp = set.rp;
        const double cathodeTerm = (mu + 1.0) * rk;

        // Rk counts mu + 1 times because it is not bypassed. With mu = 9, rk = 100, rp = 4000 and
        // a device resistance of 5000 ohm, cathodeTerm is 1000 and the gain 36000 / 10000 = 3.6.
        gain = mu * rp / (cathodeTerm + rp + deviceRp);
        // Miller effect: the plate moves against the grid, so the capacitance between them counts
        // gain + 1 times, 4.6 times in the example above.
        cin = (gain + 1.0) * (set.cgp + cx) + set.cgk;
        invCin = 1.0 / cin;

        // Rp parallel to the tube's side: 4000 * 6000 / 10000 = 2400 ohm. At the cathode, Rk is
        // parallel to 9000 / 10 = 900 ohm, which gives 90 ohm.
        plateOutputResistance = rp * (cathodeTerm + deviceRp) / (cathodeTerm + deviceRp + rp);
        const double seenFromCathode = (deviceRp + rp) / (mu + 1.0);
        cathodeOutputResistance = rk * seenFromCathode / (seenFromCathode + rk);

        // The inverse of the divider that output resistance and load form: 2400 ohm into 24000 ohm
        // gives 1.1, and a 1e50 ohm load gives 1.
        loadCompensation = outputTap == 1 ? (cathodeOutputResistance + rlk) / rlk
                                          : (plateOutputResistance + rlp) / rlp;
    }

    void BaseUnbypassedCathodePentodeStage::buildCurves()
    {
        // This search must precede the sweep, which starts from the solution left in
        // lowerSearchState. The upper search has a state of its own and leaves that one alone.
        const double lower = findLowerInputLimit();
        const double upper = findUpperInputLimit();
        sweepTransferCurves (lower, upper, curveStep);
    }

    double BaseUnbypassedCathodePentodeStage::findInputLimit (double x0, PentodeOperatingPoint& state, double step) const noexcept
    {
        // Intermediate warm starts for coarse steps; none at the +-0.1 V used for curves.
        const double warmStarts = std::nearbyint (5.0 * step);

        double x = x0;
        double previous = 0.0;

        for (int n = 0; n < maxSearchSteps; ++n)
        {
            if (std::isnan (previous) || x > vb)
                break;

            solveSignal (x, state);
            const double v = tappedVoltage (state);

            // The comparison is meant to be exact: two neighbouring points with the same voltage
            // mark a flat end of the curve.
            if (v - previous == 0.0)
                break;

            for (double i = 1.0; i < warmStarts; i += 1.0)
                solveSignal (x + step * i / warmStarts, state);

            x += step;
            previous = v;
        }

        // Leaving through the loop's other exits, x is already one step past the last point solved
        // in sequence; this brings state to x.
        solveSignal (x, state);
        // Truncation pulls limits on both sides of 0 V inward: a repeat at -87.3 V gives -87.2 and
        // then -87, one at 12.7 V gives 12.6 and then 12.
        return std::trunc (x - step);
    }

    double BaseUnbypassedCathodePentodeStage::findLowerInputLimit() noexcept
    {
        // A copy, since the search overwrites its state while operatingPoint must keep the
        // voltages held by the coupling capacitors.
        lowerSearchState = operatingPoint;
        return findInputLimit (operatingPointInput, lowerSearchState, -curveStep);
    }

    double BaseUnbypassedCathodePentodeStage::findUpperInputLimit() noexcept
    {
        upperSearchState = operatingPoint;
        return findInputLimit (operatingPointInput, upperSearchState, curveStep);
    }

    PentodeCurveTables BaseUnbypassedCathodePentodeStage::computeCurveTables (double lower, double upper, double step) const
    {
        // Rounding absorbs a quotient that falls just short of a whole number. From -87 to 12 V in
        // steps of 0.1 V there are 990 steps and so 991 points.
        const auto steps = size_t (std::nearbyint (std::abs (upper - lower) / step));

        PentodeCurveTables tables;
        tables.axis.reserve (steps + 1);
        tables.output.reserve (steps + 1);
        tables.screenCurrent.reserve (steps + 1);

        PentodeOperatingPoint state = lowerSearchState;
        bool gridCurrentFlows = false;
        double x = lower;

        for (size_t i = 0; i <= steps; ++i)
        {
            solveSignal (x, state);

            tables.axis.push_back (x);
            tables.output.push_back (tappedVoltage (state));
            tables.screenCurrent.push_back (state.is);

            // The flag stays set once raised, so later points are recorded even below the
            // threshold and the grid-current axis has no gaps.
            if (! gridCurrentFlows && state.ig > gridCurrentThreshold)
            {
                gridCurrentFlows = true;
                // Room for the points still to come and the leading zero: with 990 steps and i =
                // 900 that is 91 + 1 = 92.
                tables.gridCurrentAxis.reserve (steps + 2 - i);
                tables.gridCurrent.reserve (steps + 2 - i);
                // The extra point keeps the spacing even and ensures two points, the least a curve
                // accepts, even if grid current first flows at the end of the sweep.
                tables.gridCurrentAxis.push_back (x - step);
                tables.gridCurrent.push_back (0.0);
            }

            if (gridCurrentFlows)
            {
                tables.gridCurrentAxis.push_back (x);
                tables.gridCurrent.push_back (state.ig);
            }

            x += step;
        }

        return tables;
    }

    void BaseUnbypassedCathodePentodeStage::sweepTransferCurves (double lower, double upper, double step)
    {
        const auto tables = computeCurveTables (lower, upper, step);
        const auto count = int (tables.axis.size());

        loadOutputCurve (tables.axis.data(), tables.output.data(), count);
        loadScreenCurrentCurve (tables.axis.data(), tables.screenCurrent.data(), count);

        if (! tables.gridCurrentAxis.empty())
            loadGridCurrentCurve (tables.gridCurrentAxis.data(), tables.gridCurrent.data(), int (tables.gridCurrentAxis.size()));
    }

    void BaseUnbypassedCathodePentodeStage::loadOutputCurve (const double* x, const double* y, int count)
    {
        outputCurve = makeCurve (x, y, count);
    }

    void BaseUnbypassedCathodePentodeStage::loadScreenCurrentCurve (const double* x, const double* y, int count)
    {
        screenCurrentCurve = makeCurve (x, y, count);
    }

    void BaseUnbypassedCathodePentodeStage::loadGridCurrentCurve (const double* x, const double* y, int count)
    {
        // The flag follows the curve, so if makeCurve() throws, both keep their former values.
        gridCurrentCurve = makeCurve (x, y, count);
        hasGridCurrentCurve = true;
    }

    void BaseUnbypassedCathodePentodeStage::loadOutputCurve (SharedTransferCurve curve) noexcept
    {
        // A null pointer is accepted and leaves the stage without an output curve.
        outputCurve = std::move (curve);
    }

    void BaseUnbypassedCathodePentodeStage::loadScreenCurrentCurve (SharedTransferCurve curve) noexcept
    {
        screenCurrentCurve = std::move (curve);
    }

    void BaseUnbypassedCathodePentodeStage::loadGridCurrentCurve (SharedTransferCurve curve) noexcept
    {
        // Tested before the move, which leaves curve null.
        hasGridCurrentCurve = curve != nullptr;
        gridCurrentCurve = std::move (curve);
    }

    //==============================================================================
    PushPullPentodeStage::PushPullPentodeStage (const PentodeModelSet& set, const PentodeStageComponents& c,
                                                double sampleRate, bool computeCurves)
        : BaseUnbypassedCathodePentodeStage (set, c, sampleRate, 0)
    {
        // When false, the three curves stay null until the load functions install them.
        if (computeCurves)
            buildCurves();
    }
}
