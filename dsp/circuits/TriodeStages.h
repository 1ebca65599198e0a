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
    /** Node state of a triode stage: grid, cathode and plate voltages, plate and grid current. */
    struct TriodeOperatingPoint
    {
        double vg = 0.0, vk = 0.0, vp = 0.0;
        double ip = 0.0, ig = 0.0;
    };

    /** Which node a stage's output follows. */
    enum TriodeOutputTap : int32
    {
        plateTap = 0,
        cathodeTap = 1
    };

    /** Common base of the table-driven common-cathode triode stages: a triode with its grid fed
        through Rg, a plate resistor Rp from the supply Vb, a cathode resistor Rk to ground, and
        loads behind coupling capacitors at the plate (RLp) and at the cathode (RLk).

        Construction does all the work: it finds the DC operating point by Newton iteration on
        (Vg, Vk, Vp) with the valve laws of the model set (the coupling capacitors block), and each
        kind computes its small-signal gain, Miller input capacitance and output resistance.
        Per sample a stage costs one curve lookup, one DC-blocker step and one multiply.

        The output scale (Rout + Rload) / Rload turns the loaded node voltage into the stage's
        open-circuit voltage, so the filter that follows, built from getOutputResistance(), sees
        a source voltage.

        The model set (and its laws) must outlive the stage; the process-wide sets of
        CircuitModels do. Component values cannot change after construction. */
    class BaseTriodeStage
    {
    public:
        virtual ~BaseTriodeStage() = default;

        /** Only the DC blocker's coefficient follows the rate; curve, operating point and the
            blocker's state stay. */
        virtual void setSampleRate (double fs) noexcept;

        /** The resistance that the stage's output presents to the filter that follows. */
        virtual double getOutputResistance() const noexcept = 0;

        virtual double getInputCapacitance() const noexcept                   { return inputCapacitance; }
        virtual const TriodeOperatingPoint& getWorkingState() const noexcept  { return workingState; }
        virtual const TriodeOperatingPoint& getLastState() const noexcept     { return workingState; }
        virtual const TriodeOperatingPoint& getOperatingPoint() const noexcept { return operatingPoint; }

        /** Returns the DC blocker to its primed state (the tapped operating-point voltage in, 0
            out) and the working state to the operating point. Real-time safe. */
        virtual void reset() noexcept;

        double getGain() const noexcept                       { return gain; }
        double getOutputScale() const noexcept                { return outputScale; }
        double getSampleRate() const noexcept                 { return sampleRate; }
        const TriodeModelSet& getModelSet() const noexcept    { return *modelSet; }
        const DCBlockingFilter& getDCBlocker() const noexcept { return dcBlocker; }

        /** Newton iterations of the DC solve (for diagnostics: 100 means it did not settle). */
        int getOperatingPointIterations() const noexcept      { return operatingPointIterations; }

        /** Node residuals of the DC equations at the operating point, in amperes. */
        std::array<double, 3> getOperatingPointResiduals() const noexcept;

    protected:
        /** Stores the values (indices 0 to 8 of the record, and Rf for the feedback kind),
            solves the operating point and primes the DC blocker with Vp0. */
        BaseTriodeStage (const TriodeModelSet& set, const std::array<double, 9>& componentValues,
                         double fs, bool withFeedback, double feedbackResistor);

        virtual void computeGain() = 0;
        virtual void computeInputCapacitance() = 0;
        virtual void computeOutputResistance() = 0;
        virtual void onReset() {}

        /** The DC equations (signal = false) or the signal equations around the operating point. */
        StageSolving::DeviceNetwork<3> makeNetwork (bool signal) const noexcept;

        /** Solves the network from state at input u and fills the state's currents. */
        void solve (const StageSolving::DeviceNetwork<3>& network, bool signal, double u, TriodeOperatingPoint& state) const noexcept;

        double tappedVoltage (const TriodeOperatingPoint& state) const noexcept
        {
            return outputTap == cathodeTap ? state.vk : state.vp;
        }

        /** Steps the input from 0 by step until the tapped voltage repeats exactly (the search of
            the range in which the output still moves) or a bound is passed; returns the bound. */
        double searchInputBound (TriodeOperatingPoint& state, double step) const;

        /** Searches both bounds and solves the signal equations on the 0.1 V grid between them:
            the table of a transfer curve. */
        void computeTable (std::vector<double>& x, std::vector<double>& y);

        /** The cache key of this stage's curve: kind, laws, the values that enter the signal
            equations and the tap (not the sample rate, which no curve depends on). */
        TransferCurveCache::Key makeCurveKey (int32 kind) const;

        void primeDCBlocker() noexcept;

        double sampleRate = 44100.0, inverseSampleRate = 1.0 / 44100.0;
        double vb;
        double rg, inverseRg, rp, inverseRp, rk, inverseRk, rlp, inverseRlp, rlk, inverseRlk;
        double cx, inverseCx, cc, inverseCc;
        double rf = 0.0, inverseRf = 0.0;
        bool hasFeedback;
        double inputCapacitance = 0.0, inverseInputCapacitance = 0.0;
        double gain = 0.0;
        double outputResistance = 0.0;
        double outputScale = 1.0;
        const TriodeModelSet* modelSet;
        TriodeOperatingPoint operatingPoint, lowerSearchState, upperSearchState, workingState;
        DCBlockingFilter dcBlocker { 1.0, 44100.0 };
        int32 outputTap = plateTap;
        int operatingPointIterations = 0;
        double plateOutputResistance = 0.0, cathodeOutputResistance = 0.0;
    };

    //==============================================================================
    /** A common-cathode stage whose cathode resistor is fully bypassed. It serves as the
        descriptor of such a stage (the four-lane stage does the per-sample work): its output
        resistance rp Rp / (rp + Rp) sizes the filter that follows and becomes the next stage's
        grid resistor. No curve, no per-sample operation. */
    class FullyBypassedCathodeTriodeStage final : public BaseTriodeStage
    {
    public:
        FullyBypassedCathodeTriodeStage (const TriodeModelSet& set, const TriodeStageComponents& components, double fs);

        double getOutputResistance() const noexcept override   { return outputResistance; }

    private:
        void computeGain() override;
        void computeInputCapacitance() override;
        void computeOutputResistance() override;

        double ck, inverseCk;
    };

    //==============================================================================
    /** A common-cathode stage with an unbypassed cathode resistor, the output at the plate
        (tap 0) or the cathode (tap 1). At construction it solves the circuit at inputs 0.1 V
        apart over the whole range in which the output still moves; per sample it looks that
        curve up (continued along its end chords beyond the table), removes the operating
        point's level with a 10 Hz DC blocker and applies the output scale. Input 0 V is the
        operating point, so a stage at rest outputs 0 from the first sample.

        Stages built from the same laws, values and tap share one curve, solved once per process
        (TransferCurveCache). */
    class UnbypassedCathodeTriodeStage final : public BaseTriodeStage
    {
    public:
        UnbypassedCathodeTriodeStage (const TriodeModelSet& set, const TriodeStageComponents& components,
                                      int32 outputTap, double fs);

        /** Plate output resistance for tap 0, cathode output resistance for tap 1. */
        double getOutputResistance() const noexcept override   { return outputResistance; }

        double getPlateOutputResistance() const noexcept       { return plateOutputResistance; }
        double getCathodeOutputResistance() const noexcept     { return cathodeOutputResistance; }
        int32 getOutputTap() const noexcept                    { return outputTap; }
        const SharedTransferCurve& getOutputCurve() const noexcept { return outputCurve; }

        /** x: the voltage at the far end of Rg (0 V at the operating point). */
        double processSample (double x) noexcept
        {
            return dcBlocker.processSample (outputCurve->evaluate (x)) * outputScale;
        }

    private:
        void computeGain() override;
        void computeInputCapacitance() override;
        void computeOutputResistance() override;

        SharedTransferCurve outputCurve;
    };

    //==============================================================================
    /** The unbypassed stage with a feedback resistor Rf from the load side of the plate's
        coupling capacitor back to the grid. At DC, Rf and the plate load lie in series from the
        grid to ground; in the signal equations the feedback current enters the grid node. Its
        curve holds the end values outside the table.

        At input 0 the signal equations load the grid with Rf alone where the DC equations load
        it with Rf + RLp, so the curve starts slightly off the operating point: the output settles
        to 0 with the DC blocker's 10 Hz time constant. */
    class UnbypassedCathodeWithLoadToGridFeedbackTriodeStage final : public BaseTriodeStage
    {
    public:
        UnbypassedCathodeWithLoadToGridFeedbackTriodeStage (const TriodeModelSet& set, const FeedbackTriodeStageComponents& components,
                                                            int32 outputTap, double fs);

        double getOutputResistance() const noexcept override   { return outputResistance; }

        double getPlateOutputResistance() const noexcept       { return plateOutputResistance; }
        double getCathodeOutputResistance() const noexcept     { return cathodeOutputResistance; }
        int32 getOutputTap() const noexcept                    { return outputTap; }
        const SharedClampedTransferCurve& getOutputCurve() const noexcept { return outputCurve; }

        double processSample (double x) noexcept
        {
            return dcBlocker.processSample (outputCurve->evaluate (x)) * outputScale;
        }

    private:
        void computeGain() override;
        void computeInputCapacitance() override;
        void computeOutputResistance() override;

        SharedClampedTransferCurve outputCurve;
    };
}
