#pragma once

#include "dsp/amps/AmpSimulatorProcessor.h"
#include "dsp/amps/Peavey5150/Peavey5150CircuitFilters.h"
#include "dsp/amps/Peavey5150/Peavey5150TonestackLead.h"
#include "dsp/circuits/CathodyneStage.h"
#include "dsp/circuits/PushPullPentodeStages.h"
#include "dsp/circuits/StageComponents.h"
#include "dsp/circuits/TriodeStages.h"
#include "dsp/circuits/VectorizedStages.h"
#include "dsp/filters/FilterFactorizerWrapper.h"
#include "dsp/filters/ParametricIIRFilter.h"
#include "dsp/filters/TDFII.h"
#include "dsp/processing/HeapAlignedSSE.h"
#include "framework/core/String.h"
#include "framework/core/Types.h"

#include <array>
#include <memory>

namespace Vantor
{
    /** The second amplifier model: a high-gain valve amplifier's lead channel.

        Preamplifier (processPreamp): input network, four common-cathode triode stages solved side
        by side in one four-lane stage (each lane hears the one before through its coupling network
        one sample late), two table-driven triode stages (the second with plate-to-grid feedback),
        the sixth-order tone stack and a cathode follower (a split-load triode tapped at its
        cathode). Power amplifier (processPowerAmp): the effects-loop network, the linearised power
        amplifier with presence and resonance, and the push-pull pentode output stage with three
        pentode types and bias controls.

        Everything is built in the constructor: stages solve their curves there (once per process,
        shared), the pentode curves are installed from the process-wide store, and every filter is
        discretised. The tables of the triode stages only describe lanes 0 to 3 (their output
        resistances size the networks between the lanes); the four-lane stage does that work.

        Parameter changes arrive on any thread: filter controls go through the section wrappers'
        lock-free hand-over (nothing is published when the coefficients did not change), bias,
        pentode type, circuit mode and status are atomic stores. In the plug-in they arrive on the
        audio thread between blocks (see AmpSimulator). Processing, reset and rate changes
        allocate nothing. */
    class Peavey5150 final : public AmpSimulatorProcessor<double>, public HeapAlignedSSE
    {
    public:
        enum Parameter : int32
        {
            statusParameter = 0,
            leadGainParameter = 1,
            leadBassParameter = 2,
            leadMidsParameter = 3,
            leadMidShiftParameter = 4,
            leadTrebleParameter = 5,
            leadVolumeParameter = 6,
            leadPresenceParameter = 7,
            leadResonanceParameter = 8,
            biasMainParameter = 9,
            biasPushParameter = 10,
            biasPullParameter = 11,
            pentodesTypeParameter = 12,
            circuitModeParameter = 13,
            numParameters = 14
        };

        /** Output gains of the three circuit modes. */
        static constexpr double fullAmpGain = 0.0015;
        static constexpr double preampOnlyGain = 9.0;
        static constexpr double powerAmpOnlyGain = 0.00015;

        /** The effects-loop signal enters the power-amplifier network at a tenth; the power stage's
            output is scaled back by ten. */
        static constexpr double powerAmpInputScale = 0.1;
        static constexpr double powerAmpOutputScale = 10.0;

        /** The guitar's source resistance seen by the input network. */
        static constexpr double inputSourceResistance = 5000.0;

        static constexpr int32 numPentodeTypes = 3;

        using FourLaneStage = VectorizedHDFullyBypassedCathodeTriodeStage<float, 1>;
        using Interstage12 = FilterFactorizerWrapper<double, ParametricIIRFilter<double, 5, 1, TDFII, 0>, 5>;
        using ToneNetwork = FilterFactorizerWrapper<double, ParametricIIRFilter<double, 6, 5, TDFII, 0>, 6>;
        using PowerAmpFilter = FilterFactorizerWrapper<double, ParametricIIRFilter<double, 5, 2, TDFII, 0>, 5>;

        //==============================================================================
        /** The circuit values (ohms, farads, volts). Stage n is the n-th triode in signal order;
            stages 1 to 4 are the lanes of the four-lane stage. */
        struct Circuit
        {
            static TriodeStageComponents stage1() noexcept;
            static TriodeStageComponents stage2() noexcept;

            /** rg: stage 2's output resistance. The stage has no bypass capacitor; its lane gets
                Ck = 1e-12 F, which the four-lane stage takes as an unbypassed cathode. */
            static TriodeStageComponents stage3 (double rg) noexcept;
            static TriodeStageComponents stage4() noexcept;

            /** rg: stage 4's output resistance. */
            static TriodeStageComponents stage5 (double rg) noexcept;

            /** Feedback resistor 1 Mohm from the plate load back to the grid. */
            static FeedbackTriodeStageComponents stage6() noexcept;
            static TriodeStageComponents driver() noexcept;
            static CathodyneStageComponents cathodyne() noexcept;
            static PushPullPentodeStageComponents powerStage() noexcept;

            static constexpr double lane2CathodeBypassCapacitance = 1.0e-12;
            static constexpr int32 initialPentodeType = 1;
            static constexpr double initialMainBias = -49.0;
            static constexpr double pullInputGain = -1.06;
        };

        /** A lane's operating point as the four-lane stage takes it (single precision). */
        struct LaneOperatingPoint
        {
            float grid, plate, cathode, output;
        };

        /** The DC points the lanes are primed at, lanes 0 to 3. */
        static std::array<LaneOperatingPoint, 4> laneOperatingPoints() noexcept;

        /** The resistances that size the networks (the stages' output resistances). */
        struct DrivingResistances
        {
            double stage1, stage2, stage3, stage4, stage5, stage6, driver, cathodyneCathode;
        };

        //==============================================================================
        Peavey5150 (const String& name, float sampleRate);
        ~Peavey5150() override;

        void processPreamp (const double* in, double* out, int32 n) override;
        void processPowerAmp (const double* in, double* out, int32 n) override;

        //==============================================================================
        // Inspection (tests, diagnostics). Read audio-path state from the audio thread or while
        // it is idle.

        DrivingResistances getDrivingResistances() const noexcept;

        const FourLaneStage& getFourLaneStage() const noexcept                  { return fourLaneStage; }
        const Interstage12& getInterstage12() const noexcept                    { return *interstage12; }
        const ToneNetwork& getToneNetwork() const noexcept                      { return *toneNetwork; }
        const PowerAmpFilter& getPowerAmpFilter() const noexcept                { return *powerAmpFilter; }
        const ParametricPushPullPentodeCoupledStages& getPowerStage() const noexcept { return powerStage; }
        const CathodyneStage& getCathodyne() const noexcept                     { return cathodyne; }
        const UnbypassedCathodeTriodeStage& getStage5() const noexcept          { return stage5; }
        const UnbypassedCathodeWithLoadToGridFeedbackTriodeStage& getStage6() const noexcept { return stage6; }

    protected:
        /** Filters, wrappers (they keep their crossfade time and republish), stages, the power
            stage and the four-lane stage's time step follow fs. */
        void prepare (float fs) override;

        /** Every filter's state cleared, every stage back to its operating point. */
        void onReset() override;

        void parameterChanged (int32 index, float value) override;

    private:
        void registerParameters();
        void primeStages() noexcept;

        FourLaneStage fourLaneStage;

        FullyBypassedCathodeTriodeStage stage1, stage2;
        UnbypassedCathodeTriodeStage stage3;
        FullyBypassedCathodeTriodeStage stage4;
        UnbypassedCathodeTriodeStage stage5;
        UnbypassedCathodeWithLoadToGridFeedbackTriodeStage stage6;
        CathodyneStage cathodyne;
        UnbypassedCathodeTriodeStage driverStage;
        ParametricPushPullPentodeCoupledStages powerStage;

        Peavey5150InputFilter inputFilter;
        std::unique_ptr<Interstage12> interstage12;
        Peavey5150Interstage23Lead interstage23;
        Peavey5150Interstage34Lead interstage34;
        Peavey5150Interstage45Lead interstage45;
        Peavey5150Interstage56Lead interstage56;
        Peavey5150FXLoop fxLoop;
        std::unique_ptr<PowerAmpFilter> powerAmpFilter;
        std::unique_ptr<ToneNetwork> toneNetwork;
    };
}
