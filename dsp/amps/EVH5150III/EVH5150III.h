#pragma once

#include "dsp/amps/AmpSimulatorProcessor.h"
#include "dsp/amps/EVH5150III/EVH5150IIICircuitFilters.h"
#include "dsp/amps/RationalSoftClipper.h"
#include "dsp/circuits/PushPullPentodeStages.h"
#include "dsp/circuits/StageComponents.h"
#include "dsp/circuits/TriodeStages.h"
#include "dsp/circuits/VectorizedStages.h"
#include "dsp/filters/CircuitFilterFactorizers.h"
#include "dsp/processing/HeapAlignedSSE.h"
#include "framework/core/String.h"
#include "framework/core/Types.h"

#include <memory>

namespace Vantor
{
    /** The lead channel of a high-gain valve amplifier.

        Preamplifier: the input network, four common-cathode triode stages solved side by side in
        one four-lane Newton iteration (each lane hears the previous one through its coupling
        network a sample late), a fifth stage with an unbypassed cathode run from its transfer
        curve, a rational soft clipper for the stage that drives the tone stack into grid
        current, and the tone stack (bass, mids, treble, volume). Power amplifier: the power
        amplifier linearised around its operating point with the presence and resonance controls
        of its negative feedback, and a push-pull pentode output stage with three pentode types
        and bias controls.

        The triode stages of the lanes, and the driver of the power amplifier, are also built as
        table-driven stages: they describe the circuit (their output resistances size the
        coupling networks and the next stage's grid resistor). The moving networks (gain, tone
        stack, power amplifier) run as section cascades that crossfade when a control moves; their
        coefficients are recomputed on the parameter thread and handed over without a lock. Bias
        values, the pentode type, the circuit mode and the state are atomic stores. In the plug-in
        the parameter thread is the audio thread between blocks (see AmpSimulator).

        Everything is built in the constructor (some 10 ms once per process for the curves, which
        are shared afterwards); nothing allocates while processing. */
    class EVH5150III final : public AmpSimulatorProcessor<double>, public HeapAlignedSSE
    {
    public:
        enum Parameter : int32
        {
            statusParameter = 0,
            leadGainParameter = 1,
            leadBassParameter = 2,
            leadMidsParameter = 3,
            leadTrebleParameter = 4,
            leadVolumeParameter = 5,
            leadPresenceParameter = 6,
            leadResonanceParameter = 7,
            biasMainParameter = 8,
            biasPushParameter = 9,
            biasPullParameter = 10,
            pentodesTypeParameter = 11,
            circuitModeParameter = 12,
            numParameters = 13
        };

        static constexpr double fullAmpGain = -0.0025;
        static constexpr double preampGain = 1.0;
        static constexpr double powerAmpGain = -0.0025;

        /** The clipper between the fifth stage and the tone stack. */
        static constexpr RationalSoftClipper clipper { 0.004027170343254591, 0.36, -0.59, 0.95, 0.52, -66.16871727, 0.0 };

        using InterstageGainNetwork = FilterFactorizerWrapper<double, ParametricIIRFilter<double, 5, 1, TDFII, 0>, 5>;
        using ToneNetwork = FilterFactorizerWrapper<double, ParametricIIRFilter<double, 4, 4, TDFII, 0>, 4>;
        using PowerAmpNetwork = FilterFactorizerWrapper<double, ParametricIIRFilter<double, 5, 2, TDFII, 0>, 5>;
        using FourLaneStage = VectorizedHDFullyBypassedCathodeTriodeStage<float, 1>;

        EVH5150III (const String& name, float sampleRate);
        ~EVH5150III() override;

        void processPreamp (const double* in, double* out, int32 n) override;
        void processPowerAmp (const double* in, double* out, int32 n) override;

        /** The circuit records of the triode stages (1 to 5, then the driver as 6); stages 3 and 5
            take the previous stage's output resistance as grid resistor. */
        static TriodeStageComponents stageComponents (int stage, double previousOutputResistance = 0.0) noexcept;

        //==============================================================================
        // For tests and owners that inspect the circuit.
        const FourLaneStage& getFourLaneStage() const noexcept             { return fourLaneStage; }
        const FullyBypassedCathodeTriodeStage& getStage1() const noexcept  { return *stage1; }
        const FullyBypassedCathodeTriodeStage& getStage2() const noexcept  { return *stage2; }
        const UnbypassedCathodeTriodeStage& getStage3() const noexcept     { return *stage3; }
        const FullyBypassedCathodeTriodeStage& getStage4() const noexcept  { return *stage4; }
        const UnbypassedCathodeTriodeStage& getStage5() const noexcept     { return *stage5; }
        const UnbypassedCathodeTriodeStage& getDriverStage() const noexcept { return *driverStage; }
        InterstageGainNetwork& getInterstage12() noexcept                  { return *interstage12; }
        ToneNetwork& getToneNetwork() noexcept                             { return *toneNetwork; }
        PowerAmpNetwork& getPowerAmpNetwork() noexcept                     { return *powerAmpFilter; }
        ParametricPushPullPentodeCoupledStages& getPowerStage() noexcept   { return *powerStage; }

    protected:
        void prepare (float fs) override;
        void onReset() override;
        void parameterChanged (int32 index, float value) override;

    private:
        void registerParameters();
        void primeLanes() noexcept;

        FourLaneStage fourLaneStage;
        std::unique_ptr<FullyBypassedCathodeTriodeStage> stage1, stage2, stage4;
        std::unique_ptr<UnbypassedCathodeTriodeStage> stage3, stage5, driverStage;
        std::unique_ptr<ParametricPushPullPentodeCoupledStages> powerStage;

        std::unique_ptr<EVH5150IIIInputFilterLead> inputFilter;
        std::unique_ptr<InterstageGainNetwork> interstage12;
        std::unique_ptr<EVH5150IIIInterstage23Lead> interstage23;
        std::unique_ptr<EVH5150IIIInterstage34Lead> interstage34;
        std::unique_ptr<EVH5150IIIInterstage45Lead> interstage45;
        std::unique_ptr<PowerAmpNetwork> powerAmpFilter;
        std::unique_ptr<ToneNetwork> toneNetwork;
    };
}
