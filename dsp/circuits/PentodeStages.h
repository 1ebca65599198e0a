#pragma once

#include "dsp/circuits/DCBlockingFilter.h"
#include "dsp/circuits/PentodeModelSet.h"
#include "dsp/circuits/TransferCurve.h"
#include "framework/core/Types.h"
#include "framework/core/Uncopyable.h"

#include <vector>

namespace Vantor
{
    /** The circuit values of one pentode stage: the control grid fed from the driving voltage
        through Rg, the screen from Vs through Rs, the plate from Vb through Rp, the cathode to
        ground through Rk; RLp and RLk load the plate and the cathode behind coupling capacitors
        (1e50 ohm stands for no load); Cx is extra grid-to-plate capacitance. The last two values
        are carried along and never read. */
    struct PentodeStageComponents
    {
        double vb;      // plate supply, V
        double vs;      // screen supply, V
        double rg;      // ohm
        double rs;      // ohm
        double rp;      // ohm
        double rk;      // ohm
        double rlp;     // ohm
        double rlk;     // ohm
        double cx;      // F
        double unused9 = 0.0;
        double unused10 = 0.0;
    };

    /** Both halves of a push-pull pair, push first. */
    struct PushPullPentodeStageComponents
    {
        PentodeStageComponents push, pull;
    };

    /** The node state of a pentode stage: driving voltage x, control grid, cathode, screen and
        plate voltages, and the screen, plate and grid currents. */
    struct PentodeOperatingPoint
    {
        double x = 0.0, vg1 = 0.0, vk = 0.0, vg2 = 0.0, vp = 0.0;
        double is = 0.0, ip = 0.0, ig = 0.0;
    };

    /** The raw result of a DC sweep over the driving voltage: the tapped voltage and the screen
        current on one axis, and the grid current on the upper part of that axis from the first
        point with grid current on, led by one zero point a step below it. */
    struct PentodeCurveTables
    {
        std::vector<double> axis, output, screenCurrent;
        std::vector<double> gridCurrentAxis, gridCurrent;
    };

    //==============================================================================
    /** One pentode with its DC network and its operating point at a driving voltage of -45 V.

        The circuit is solved for the four node voltages (Vg1, Vk, Vg2, Vp) by Newton iteration
        with the exact Jacobian of the three laws and a closed-form 4 x 4 solve; no damping, no
        restart, at most 100 iterations, done when every update is within 1 uV. Solving happens
        at construction and while curves are built, never per sample. */
    class BasePentodeStage : private Uncopyable
    {
    public:
        static constexpr double operatingPointInput = -45.0;       // V
        static constexpr double convergenceTolerance = 1e-6;       // V
        static constexpr int maxIterations = 100;

        /** A search that sees no repeat gives up after this many steps (10 kV at 0.1 V), far
            beyond any cut-off of a real stage. */
        static constexpr int maxSearchSteps = 100000;

        /** The model set must outlive the stage. */
        BasePentodeStage (const PentodeModelSet& modelSet, const PentodeStageComponents& components, double sampleRate);
        virtual ~BasePentodeStage() = default;

        virtual void setSampleRate (double fs) noexcept;
        virtual void reset() noexcept;
        virtual double getOutputResistance() const noexcept = 0;
        virtual double getInputCapacitance() const noexcept    { return cin; }

        const PentodeOperatingPoint& getOperatingPoint() const noexcept    { return operatingPoint; }
        const PentodeModelSet& getModelSet() const noexcept                { return *modelSet; }
        const PentodeStageComponents& getComponents() const noexcept       { return components; }
        double getGain() const noexcept                                    { return gain; }
        double getLoadCompensation() const noexcept                        { return loadCompensation; }

        /** Solves the DC network (no coupling capacitors) at driving voltage x, starting from the
            state handed in; afterwards the state's currents are the resistor currents. */
        void solveDC (double x, PentodeOperatingPoint& state) const noexcept;

        /** Solves the network with its loads behind coupling capacitors that hold the operating
            point's cathode and plate voltages. */
        void solveSignal (double x, PentodeOperatingPoint& state) const noexcept;

        /** The node residuals f (currents into the control grid, cathode, screen and plate
            nodes) at the node voltages v = (Vg1, Vk, Vg2, Vp), and their exact Jacobian j by v,
            built from the laws' single operations. */
        void evaluateNodeEquations (double x, const double (&v)[4], bool withLoads,
                                    double (&f)[4], double (&j)[4][4]) const noexcept;

    protected:
        virtual void onReset() noexcept {}

        double fs = 44100.0, invFs = 1.0 / 44100.0;
        PentodeStageComponents components;
        double vb, vs;
        double rg, gRg, rs, gRs, rp, gRp, rk, gRk, rlp, gRlp, rlk, gRlk;
        double cx;
        double cin = 0.0, invCin = 0.0;
        double gain = 0.0;
        double loadCompensation = 1.0;
        const PentodeModelSet* modelSet;
        PentodeOperatingPoint operatingPoint;
        PentodeOperatingPoint lowerSearchState, upperSearchState;
        DCBlockingFilter dcBlocker { 1.0, 44100.0 };

    private:
        void solve (double x, PentodeOperatingPoint& state, bool withLoads) const noexcept;
    };

    //==============================================================================
    /** A pentode stage whose cathode resistor is not bypassed, tapped at the plate (0) or at
        the cathode (1), with the transfer curves of its tapped voltage, its screen current and
        its grid current over the driving voltage.

        The curves are either swept here (buildCurves) or installed from elsewhere; installed
        curves may be shared between stages, since a curve never changes. */
    class BaseUnbypassedCathodePentodeStage : public BasePentodeStage
    {
    public:
        static constexpr double gridCurrentThreshold = 1e-18;   // A
        static constexpr double curveStep = 0.1;                 // V

        BaseUnbypassedCathodePentodeStage (const PentodeModelSet& modelSet, const PentodeStageComponents& components,
                                           double sampleRate, int32 outputTap = 0);

        double getOutputResistance() const noexcept override
        {
            return outputTap == 1 ? cathodeOutputResistance : plateOutputResistance;
        }

        double getPlateOutputResistance() const noexcept      { return plateOutputResistance; }
        double getCathodeOutputResistance() const noexcept    { return cathodeOutputResistance; }
        int32 getOutputTap() const noexcept                   { return outputTap; }

        //==============================================================================
        /** Runs the limit searches from the operating point and sweeps between them. */
        void buildCurves();

        /** Walks the driving voltage from x0 in steps of step, solving as it goes with state as
            the warm start, until the tapped voltage repeats exactly, the solve turns NaN or x
            passes Vb; returns the last whole volt before the stop (truncated toward zero). */
        double findInputLimit (double x0, PentodeOperatingPoint& state, double step) const noexcept;

        /** findInputLimit downwards (-0.1 V) from the operating point, into the lower search
            state where a sweep starts. */
        double findLowerInputLimit() noexcept;

        /** findInputLimit upwards (+0.1 V) from the operating point. */
        double findUpperInputLimit() noexcept;

        /** Sweeps from lower to upper, warm-started from the lower search state, and returns the
            tables. n = round (|upper - lower| / step) steps; the axis is built by repeated
            addition. */
        PentodeCurveTables computeCurveTables (double lower, double upper, double step) const;

        /** computeCurveTables, then installs the three curves (the grid-current curve only when
            grid current flowed somewhere in the sweep). */
        void sweepTransferCurves (double lower, double upper, double step);

        //==============================================================================
        /** Copy the arrays into a new curve and install it. Not while audio runs. The axis must
            rise in equal steps; fewer than two points throw std::invalid_argument. */
        void loadOutputCurve (const double* x, const double* y, int count);
        void loadScreenCurrentCurve (const double* x, const double* y, int count);
        void loadGridCurrentCurve (const double* x, const double* y, int count);

        /** Install a curve shared with other stages. Not while audio runs. */
        void loadOutputCurve (SharedTransferCurve curve) noexcept;
        void loadScreenCurrentCurve (SharedTransferCurve curve) noexcept;
        void loadGridCurrentCurve (SharedTransferCurve curve) noexcept;

        const TransferCurve* getOutputCurve() const noexcept           { return outputCurve.get(); }
        const TransferCurve* getScreenCurrentCurve() const noexcept    { return screenCurrentCurve.get(); }
        const TransferCurve* getGridCurrentCurve() const noexcept      { return gridCurrentCurve.get(); }
        bool hasGridCurrent() const noexcept                           { return hasGridCurrentCurve; }

        /** The tapped voltage of a solved state. */
        double tappedVoltage (const PentodeOperatingPoint& state) const noexcept
        {
            return outputTap == 1 ? state.vk : state.vp;
        }

    protected:
        SharedTransferCurve outputCurve, gridCurrentCurve, screenCurrentCurve;
        bool hasGridCurrentCurve = false;
        int32 outputTap;
        double plateOutputResistance = 0.0, cathodeOutputResistance = 0.0;
    };

    /** One half of a push-pull pair, tapped at the plate. */
    class PushPullPentodeStage final : public BaseUnbypassedCathodePentodeStage
    {
    public:
        PushPullPentodeStage (const PentodeModelSet& modelSet, const PentodeStageComponents& components,
                              double sampleRate, bool computeCurves);
    };
}
