#pragma once

#include "dsp/amps/MaxonOD808/MaxonOD808Lite.h"
#include "dsp/amps/Mordane/MordaneCircuitFilters.h"
#include "dsp/circuits/JFETStageSolver.h"
#include "dsp/circuits/JFETStages.h"
#include "dsp/circuits/VectorizedStages.h"
#include "dsp/filters/FilterFactorizerWrapper.h"
#include "dsp/filters/FilterParameterChangeSmoother.h"
#include "dsp/processing/HeapAlignedSSE.h"
#include "dsp/processing/ProgrammableSpecializedAudioProcessor.h"

#include <array>
#include <memory>

namespace Vantor
{
    /** A JFET distortion pedal: an optional focus overdrive, then four cascaded common-source JFET
        gain stages joined by coupling networks (the first with the gain pot), a five-control tone
        stack and a JFET source follower, all on a 9 V supply. One mono channel of double samples
        at the oversampled rate; one input, one output.

        The four gain stages are solved together, one single-precision lane per stage, by one
        damped Newton iteration per sample (VectorizedHDFullyBypassedSourceJFETStage). Lane 0
        takes the input network's output; lanes 1 to 3 take what the coupling networks made of
        the previous lanes' outputs at the sample before, so each stage hears the one before it
        one sample late and no lane waits for another within a sample. Per sample:
            lane 0 input = input network (x)
            solve the four lanes
            lane k input for the next sample = coupling network k (lane k - 1 output), k = 1..3
            out = output stage (tone stack (lane 3 output))
        The focus overdrive (a MaxonOD808Lite at drive 0, tone 0.5, level 1.0) runs first over the
        whole block; "Focus" is its on/off switch.

        Each gain stage is also built as a table-driven JFETStageFullyBypassedSource, once, for
        its output resistance: that is the source resistance of the network that follows (and
        the gate resistance of the next stage). The four JFETStageSolver records keep each stage's
        circuit values; the "Trimmer Drain" parameters write their drain resistor. The running
        stages keep their fixed drain resistors (3.3k, 8.2k, 4.7k, 10k), so the trimmers change
        nothing audible.

        Parameters (normalised 0 to 1, linear ranges):
          0 "Power"              default 1.0   Normal from 0.5 up, else Bypassed
          1-4 "Trimmer Drain k"  default 0.5   2000 to 20000 ohms
          5 "Gain"               default 0.5   gain pot, glided by the first network's smoother
          6 "Shape"              default 0.0   tone stack capacitor switch
          7 "Focus"              default 0.0   focus overdrive on from 0.5
          8 "Bass", 9 "Lo Mids", 10 "Hi Mids", 11 "Treble", 12 "Volume"   default 0.5   tone stack

        Threads. Parameter changes arrive on one control thread while the audio thread processes
        (in the plug-in, the audio thread itself between blocks: see AmpSimulator):
        "Power" and "Focus" are the units' atomic states, "Gain" an atomic smoother target, the
        tone stack's coefficients go through its section wrapper's hand-over, and the trimmer
        values are stores into records the audio thread never reads. Instances are allocated on
        16-byte boundaries (the four-lane stage's vectors). */
    class Mordane final : public ProgrammableSpecializedAudioProcessor<double>, public HeapAlignedSSE
    {
    public:
        enum ParameterIndex : int32
        {
            powerParameter = 0,
            trimmerDrain1Parameter = 1,
            trimmerDrain2Parameter = 2,
            trimmerDrain3Parameter = 3,
            trimmerDrain4Parameter = 4,
            gainParameter = 5,
            shapeParameter = 6,
            focusParameter = 7,
            bassParameter = 8,
            loMidsParameter = 9,
            hiMidsParameter = 10,
            trebleParameter = 11,
            volumeParameter = 12,
            numParameters = 13
        };

        using GainStages = VectorizedHDFullyBypassedSourceJFETStage<float, 1>;
        using FirstCoupling = FilterParameterChangeSmoother<double, ParametricIIRFilter<double, 3, 1, TDFII, 0>>;
        using ToneStack = FilterFactorizerWrapper<double, ParametricIIRFilter<double, 6, 6, TDFII, 0>, 6>;

        /** Circuit of one gain stage. */
        struct StageCircuit
        {
            double drainResistor, sourceResistor, loadResistor, couplingCapacitor, sourceCapacitor;
        };

        static constexpr double supplyVoltage = 9.0;
        static constexpr double firstGateResistor = 73000.0;
        static constexpr double inputSourceResistance = 5000.0;
        static constexpr StageCircuit stageCircuits[4]
        {
            { 3300.0, 680.0, 180000.0, 1e-7, 1e-12 },
            { 8200.0, 680.0, 220000.0, 1e-7, 2.2e-5 },
            { 4700.0, 680.0, 690000.0, 1e-7, 2.2e-5 },
            { 10000.0, 1500.0, 50000.0, 1e-6, 2.2e-5 },
        };

        /** Where every lane starts and every reset returns it: gate, drain, source, output. */
        static constexpr float primingGate = 0.0f, primingDrain = 10.0f, primingSource = 0.1f, primingOutput = 0.0f;

        Mordane (const String& name, float sampleRate);
        ~Mordane() override;

        void parameterChanged (int32 index, float value) override;

        /** The output resistance of gain stage k (0 to 3). */
        double getStageOutputResistance (int32 stage) const noexcept    { return stageOutputResistance[size_t (stage)]; }

        const GainStages& getGainStages() const noexcept                { return gainStages; }
        MaxonOD808Lite& getFocus() noexcept                             { return focus; }
        const FirstCoupling& getFirstCoupling() const noexcept          { return *firstCoupling; }
        const MordaneInterstage23& getSecondCoupling() const noexcept   { return *secondCoupling; }
        const MordaneInterstage34& getThirdCoupling() const noexcept    { return *thirdCoupling; }
        const MordaneInputFilter& getInputNetwork() const noexcept      { return *inputNetwork; }
        ToneStack& getToneStack() noexcept                              { return *toneStack; }
        const JFETStageUnbypassedSource& getOutputStage() const noexcept { return *outputStage; }
        const JFETStageSolver& getStageRecord (int32 stage) const noexcept  { return *stageRecords[size_t (stage)]; }

        /** Newton passes of the last sample's solve. */
        int getLastPassCount() const noexcept                           { return gainStages.getLastPassCount(); }

    protected:
        using AudioProcessor::doProcessMonoToMono;

        void prepare (float fs) override;
        void prepareBlockSize (int32 n) override;
        /** Every network, the output stage and the focus overdrive cleared; every lane back to its
            priming. */
        void onReset() override;
        /** in and out may be the same buffer. */
        void doProcessMonoToMono (const double* in, double* out, int32 n) override;

    private:
        std::unique_ptr<FirstCoupling> firstCoupling;
        std::unique_ptr<MordaneInterstage23> secondCoupling;
        std::unique_ptr<MordaneInterstage34> thirdCoupling;
        std::unique_ptr<MordaneInputFilter> inputNetwork;
        std::unique_ptr<ToneStack> toneStack;
        std::array<std::unique_ptr<JFETStageFullyBypassedSource>, 4> stageModels;
        std::array<std::unique_ptr<JFETStageSolver>, 4> stageRecords;
        std::array<double, 4> stageOutputResistance {};
        std::unique_ptr<JFETStageUnbypassedSource> outputStage;
        GainStages gainStages;
        MaxonOD808Lite focus;
    };
}
