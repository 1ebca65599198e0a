#pragma once

#include "dsp/circuits/CircuitModelSets.h"
#include "dsp/circuits/DCBlockingFilter.h"
#include "dsp/circuits/StageComponents.h"
#include "dsp/circuits/StageSolving.h"
#include "dsp/circuits/TransferCurve.h"
#include "dsp/circuits/TransferCurveCache.h"

#include "framework/core/Types.h"

namespace Vantor
{
    /** Node state of a JFET stage: gate, source and drain voltages, drain and gate current. */
    struct JFETOperatingPoint
    {
        double vg = 0.0, vs = 0.0, vd = 0.0;
        double id = 0.0, ig = 0.0;
        double unused = 0.0;
    };

    enum JFETOutputTap : int32
    {
        drainTap = 0,
        sourceTap = 1
    };

    /** Common base of the table-driven JFET stages: an n-channel JFET with its gate fed through
        Rg, a drain resistor Rd from the supply Vdd, a source resistor Rs to ground and loads
        behind coupling capacitors at the drain (RLd) and the source (RLs). The same circuit as
        the common-cathode triode stages with gate, source and drain for grid, cathode and plate.

        Construction finds the DC operating point by Newton iteration on (Vg, Vs, Vd) with the
        set's drain and gate laws, and the output resistance by perturbation: the circuit is
        solved around the operating point with and without each load (the supply raised a
        hundredfold so that the perturbation dominates the device's own response), and the
        ratio of the two deviations gives the node's source resistance. The model set must
        outlive the stage. */
    class JFETStageBase
    {
    public:
        virtual ~JFETStageBase() = default;

        /** Only the DC blocker's coefficient follows the rate. */
        virtual void setSampleRate (double fs) noexcept;
        virtual double getOutputResistance() const noexcept = 0;
        virtual double getInputCapacitance() const noexcept                 { return inputCapacitance; }
        virtual const JFETOperatingPoint& getWorkingState() const noexcept  { return workingState; }

        /** DC blocker to its primed state, working state to the operating point. Real-time safe. */
        virtual void reset() noexcept;

        const JFETOperatingPoint& getOperatingPoint() const noexcept  { return operatingPoint; }
        double getGain() const noexcept                               { return gain; }
        double getInverseInputCapacitance() const noexcept            { return inverseInputCapacitance; }
        double getOutputScale() const noexcept                        { return outputScale; }
        double getDrainOutputResistance() const noexcept              { return drainOutputResistance; }
        double getSourceOutputResistance() const noexcept             { return sourceOutputResistance; }
        const JFETModelSet& getModelSet() const noexcept              { return *modelSet; }
        const DCBlockingFilter& getDCBlocker() const noexcept         { return dcBlocker; }
        int getOperatingPointIterations() const noexcept              { return operatingPointIterations; }

        /** Node residuals of the DC equations at the operating point, in amperes. */
        std::array<double, 3> getOperatingPointResiduals() const noexcept;

    protected:
        JFETStageBase (const JFETModelSet& set, const JFETStageComponents& components, double fs);

        virtual void computeGain() = 0;
        virtual void computeInputCapacitance() = 0;
        virtual void computeOutputResistance() = 0;
        virtual void onReset() {}

        /** DC equations (signal false) or signal equations around the operating point, with the
            given supply and loads. */
        StageSolving::DeviceNetwork<3> makeNetwork (bool signal, double supply, double drainLoad, double sourceLoad) const noexcept;
        void solve (const StageSolving::DeviceNetwork<3>& network, bool signal, double supply, double drainLoad,
                    double x, JFETOperatingPoint& state) const noexcept;

        /** The perturbation measurement: drain (and with withSource the source) output resistance. */
        void measureOutputResistances (bool withSource) noexcept;

        double tappedVoltage (const JFETOperatingPoint& state) const noexcept
        {
            return outputTap == sourceTap ? state.vs : state.vd;
        }

        double sampleRate = 44100.0, inverseSampleRate = 1.0 / 44100.0;
        double vdd;
        double rg, inverseRg, rd, inverseRd, rs, inverseRs, rld, inverseRld, rls, inverseRls;
        double cx, inverseCx, cc, inverseCc;
        double inputCapacitance = 0.0, inverseInputCapacitance = 0.0;
        double gain = 0.0;
        double outputResistance = 0.0;
        double outputScale = 1.0;
        const JFETModelSet* modelSet;
        JFETOperatingPoint operatingPoint, lowerSearchState, upperSearchState, workingState;
        DCBlockingFilter dcBlocker { 1.0, 44100.0 };
        int32 outputTap = drainTap;
        double drainOutputResistance = 0.0, sourceOutputResistance = 0.0;
        int operatingPointIterations = 0;
    };

    //==============================================================================
    /** A common-source stage with a bypassed source resistor. The distortion pedal builds one per
        gain stage for its output resistance only (the four-lane stage does the per-sample work):
        no curve, no per-sample operation. */
    class JFETStageFullyBypassedSource final : public JFETStageBase
    {
    public:
        JFETStageFullyBypassedSource (const JFETModelSet& set, const JFETStageComponents& components, double fs);

        /** The drain output resistance found by perturbation. */
        double getOutputResistance() const noexcept override   { return outputResistance; }

    private:
        void computeGain() override;
        void computeInputCapacitance() override;
        void computeOutputResistance() override;

        double cs, inverseCs;
    };

    //==============================================================================
    /** A JFET stage with an unbypassed source resistor and its output at the drain (tap 0) or the
        source (tap 1); the pedal runs one as a source follower. At construction it searches the
        input range in which the output moves (in 0.1 V steps, whole-volt bounds within twice the
        supply) and sweeps it into a transfer curve, with the gate current as a second curve
        where it flows. Per sample: curve lookup (continued along its end chords), 10 Hz DC
        blocker, output scale. Stages built from the same laws, values and tap share their
        curves. */
    class JFETStageUnbypassedSource final : public JFETStageBase
    {
    public:
        JFETStageUnbypassedSource (const JFETModelSet& set, const JFETStageComponents& components, int32 outputTap, double fs);

        /** The drain output resistance for tap 0, the source output resistance for tap 1. */
        double getOutputResistance() const noexcept override   { return outputResistance; }

        int32 getOutputTap() const noexcept                    { return outputTap; }
        const SharedTransferCurve& getOutputCurve() const noexcept        { return outputCurve; }

        /** The gate current over the upper part of the sweep, or null where no gate current flows. */
        const SharedTransferCurve& getGridCurrentCurve() const noexcept   { return gridCurrentCurve; }
        bool hasGridCurrentCurve() const noexcept                         { return gridCurrentCurve != nullptr; }

        /** x: the voltage at the far end of Rg (0 V at the operating point). */
        double processSample (double x) noexcept
        {
            return dcBlocker.processSample (outputCurve->evaluate (x)) * outputScale;
        }

    private:
        struct Tables
        {
            SharedTransferCurve output, gridCurrent;
        };

        void computeGain() override;
        void computeInputCapacitance() override;
        void computeOutputResistance() override;

        double findInputLimit (double x0, JFETOperatingPoint& state, double step) const;
        std::shared_ptr<const Tables> sweepTransferCurve (double lower, double upper, double step) const;

        SharedTransferCurve outputCurve, gridCurrentCurve;
    };
}
