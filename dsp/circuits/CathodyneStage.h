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
    /** Node state of a cathodyne: grid, cathode, junction and plate voltages, then the plate
        current and a second current slot. */
    struct CathodyneOperatingPoint
    {
        double vg = 0.0, vk = 0.0, vj = 0.0, vp = 0.0;
        double ip = 0.0, current2 = 0.0;
    };

    enum CathodyneOutputTap : int32
    {
        cathodynePlateTap = 0,
        cathodyneCathodeTap = 1,
        cathodyneJunctionTap = 2
    };

    /** Abstract root of the split-load triode stage; see CathodyneStage. */
    class BaseCathodyneStage
    {
    public:
        virtual ~BaseCathodyneStage() = default;

        virtual const CathodyneOperatingPoint& getOperatingPoint() const noexcept   { return operatingPoint; }

        /** Returns the DC blocker to its primed state. Real-time safe. */
        virtual void reset() noexcept;

    protected:
        BaseCathodyneStage() = default;

        virtual void computeGain() = 0;
        virtual void computeInputCapacitance() = 0;
        virtual void computeOutputResistance() = 0;
        virtual void onReset() {}

        double sampleRate = 44100.0, inverseSampleRate = 1.0 / 44100.0;
        double vb = 0.0;
        double rg = 0.0, inverseRg = 0.0, rgl = 0.0, inverseRgl = 0.0, rp = 0.0, inverseRp = 0.0;
        double rk1 = 0.0, inverseRk1 = 0.0, rk2 = 0.0, inverseRk2 = 0.0;
        double rlp = 0.0, inverseRlp = 0.0, rlk = 0.0, inverseRlk = 0.0, rlj = 0.0, inverseRlj = 0.0;
        double cx = 0.0, inverseCx = 0.0;
        double inputCapacitance = 0.0, inverseInputCapacitance = 0.0;
        double gain = 0.0;
        double plateOutputResistance = 0.0, cathodeOutputResistance = 0.0, junctionOutputResistance = 0.0;
        const TriodeModelSet* modelSet = nullptr;
        CathodyneOperatingPoint operatingPoint, lowerSearchState, upperSearchState;
        DCBlockingFilter dcBlocker { 1.0, 44100.0 };
        int32 outputTap = cathodyneCathodeTap;
        double outputScale = 1.0;
        SharedTransferCurve outputCurve;
    };

    /** A triode with a split cathode load: plate resistor Rp from the supply, Rk1 from the
        cathode to a junction, Rk2 from the junction to ground, the grid biased from the junction
        through the grid leak Rgl. Plate, cathode and junction can each drive a load behind a
        coupling capacitor; one of them is the output (tap 0, 1, 2). With a large plate resistor
        this is the cathodyne phase splitter, with a tiny one a cathode follower (how the
        amplifiers use it, output at the cathode).

        Like the table-driven triode stages it solves everything at construction: the DC
        operating point by Newton iteration on (Vg, Vk, Vj, Vp), the small-signal values, and the
        transfer curve over the input range in which the junction voltage still moves (shared
        between stages with the same laws, values and tap). Per sample: curve lookup (continued
        along the end chords), 10 Hz DC blocker, output scale. The model set must outlive the
        stage. */
    class CathodyneStage final : public BaseCathodyneStage
    {
    public:
        CathodyneStage (const TriodeModelSet& set, const CathodyneStageComponents& components, int32 outputTap, double fs);

        /** Only the DC blocker's coefficient follows the rate. */
        void setSampleRate (double fs) noexcept;

        /** x: the voltage at the far end of Rg (0 V at the operating point). */
        double processSample (double x) noexcept
        {
            return dcBlocker.processSample (outputCurve->evaluate (x)) * outputScale;
        }

        double getGain() const noexcept                       { return gain; }
        double getInputCapacitance() const noexcept           { return inputCapacitance; }
        double getPlateOutputResistance() const noexcept      { return plateOutputResistance; }
        double getCathodeOutputResistance() const noexcept    { return cathodeOutputResistance; }
        double getJunctionOutputResistance() const noexcept   { return junctionOutputResistance; }
        double getOutputScale() const noexcept                { return outputScale; }
        int32 getOutputTap() const noexcept                   { return outputTap; }
        const SharedTransferCurve& getOutputCurve() const noexcept { return outputCurve; }
        const DCBlockingFilter& getDCBlocker() const noexcept { return dcBlocker; }
        int getOperatingPointIterations() const noexcept      { return operatingPointIterations; }

        /** Node residuals of the DC equations at the operating point, in amperes. */
        std::array<double, 4> getOperatingPointResiduals() const noexcept;

    private:
        void computeGain() override;
        void computeInputCapacitance() override;
        void computeOutputResistance() override;

        StageSolving::DeviceNetwork<4> makeNetwork (bool signal) const noexcept;
        void solve (const StageSolving::DeviceNetwork<4>& network, double u, CathodyneOperatingPoint& state) const noexcept;
        double tappedVoltage (const CathodyneOperatingPoint& state) const noexcept;
        double searchInputBound (CathodyneOperatingPoint& state, double step) const;
        SharedTransferCurve computeCurve();
        void primeDCBlocker() noexcept;

        int operatingPointIterations = 0;
    };
}
