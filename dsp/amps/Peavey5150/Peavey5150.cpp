/*
 * Runs a tube amplifier model in two halves, processPreamp and processPowerAmp, each a chain of
 * linear networks and nonlinear tube stages. The constructor needs the tube stages before the
 * networks, because a stage's output resistance is the source resistance of the network it drives.
 * Stages 1 to 4 run as four lanes of one solve and hear each other one sample late, while the
 * separate stage1 to stage4 objects and the driver only supply resistances. Parameter values
 * arrive normalised and are handed to the network or stage that owns the control.
 */
#include "dsp/amps/Peavey5150/Peavey5150.h"

#include "dsp/circuits/CircuitModelSets.h"
#include "dsp/circuits/PentodeCurves.h"
#include "dsp/circuits/VectorizedCircuitModelSets.h"
#include "dsp/filters/CircuitFilterFactorizers.h"
#include "dsp/processing/ModuleState.h"
#include "framework/model/ParameterRange.h"

namespace Vantor
{
    namespace
    {
        // Stands for an open output in a load slot: next to a 100 kohm plate resistor, 1e12 ohms
        // draws about a ten-millionth of the current.
        constexpr double noLoad = 1.0e12;

        // Fills the slots in the order TriodeStageComponents expects, so the arguments must not be
        // rearranged. A ck of 0 means no cathode bypass capacitor, as stages 3 and 5 and the
        // driver use it.
        TriodeStageComponents triodeRecord (double vb, double rg, double rp, double rk, double rlp, double ck) noexcept
        {
            TriodeStageComponents c;
            c.values = { vb, rg, rp, rk, rlp, noLoad, 0.0, 1.0e-6, 0.0, ck };
            return c;
        }

        /** The pentode type "Pentodes Type" encodes: 3 v in single precision truncated toward zero,
            3 folded into 2. A value whose truncation falls outside 0 to 3 (NaN too) gives -1, which
            selects nothing. */
        int32 decodePentodeType (float value) noexcept
        {
            const float scaled = 3.0f * value;

            // Tested before the cast, because converting a NaN or an out-of-range float to an
            // integer is undefined. The negated form sends NaN to -1, since both comparisons are
            // then false. The lower bound is -1 and not 0 because truncation toward zero still
            // turns -0.6 into 0.
            if (! (scaled > -1.0f && scaled < 4.0f))
                return -1;

            const auto t = int32 (scaled);
            // For example 0.5 gives 1.5 and so type 1, 0.7 gives 2.1 and so type 2, and 1.0 gives
            // 3, which becomes 2 as well.
            return t > 2 ? t - 1 : t;
        }
    }

    //==============================================================================
    TriodeStageComponents Peavey5150::Circuit::stage1() noexcept         { return triodeRecord (340.0, 95000.0, 110000.0, 1820.0, 500000.0, 1.0e-6); }
    TriodeStageComponents Peavey5150::Circuit::stage2() noexcept         { return triodeRecord (340.0, 470000.0, 100000.0, 1820.0, 1470000.0, 1.0e-6); }
    // The constructor passes stage 2's output resistance as rg. Members are initialised in the
    // order of their declaration, so stage2 has to be declared before stage3, and likewise stage4
    // before stage5.
    TriodeStageComponents Peavey5150::Circuit::stage3 (double rg) noexcept { return triodeRecord (340.0, rg, 100000.0, 39000.0, 330000.0, 0.0); }
    // From this stage on the preamp runs from 380 V instead of the 340 V of stages 1 to 3.
    TriodeStageComponents Peavey5150::Circuit::stage4() noexcept         { return triodeRecord (380.0, 220000.0, 220000.0, 1820.0, 1100000.0, 1.0e-6); }

    TriodeStageComponents Peavey5150::Circuit::stage5 (double rg) noexcept
    {
        return triodeRecord (380.0, rg, 220000.0, 2200.0, 2000000.0, 0.0);
    }

    // Written out instead of going through triodeRecord because this stage has a component type of
    // its own: its last slot holds 1.0e6 here, where triodeRecord puts the cathode bypass
    // capacitor.
    FeedbackTriodeStageComponents Peavey5150::Circuit::stage6() noexcept
    {
        FeedbackTriodeStageComponents c;
        c.values = { 380.0, 500000.0, 100000.0, 2200.0, 500000.0, noLoad, 0.0, 1.0e-6, 0.0, 1.0e6 };
        return c;
    }

    // No samples pass through the driver. Its output resistance is what counts, as the source
    // resistance of powerAmpFilter, so a change to these values is heard through that filter
    // alone.
    TriodeStageComponents Peavey5150::Circuit::driver() noexcept
    {
        return triodeRecord (380.0, 1000.0, 68000.0, 3300.0, 100000.0, 0.0);
    }

    CathodyneStageComponents Peavey5150::Circuit::cathodyne() noexcept
    {
        CathodyneStageComponents c;
        // The noLoad entries leave loads open. The constructor taps this stage at the cathode, and
        // the resistance seen there drives the effects loop network.
        c.values = { 380.0, 10000.0, 1.0e6, 100.0, 1000.0, 100000.0, 50000.0, noLoad, noLoad, 0.0, 0.0, 0.0, 0.0 };
        return c;
    }

    PushPullPentodeStageComponents Peavey5150::Circuit::powerStage() noexcept
    {
        // Both sides share one record, so the circuit values bring no imbalance between them; the
        // separate push and pull biases can.
        const PentodeStageComponents half { 480.0, 475.0, 2200.0, 100.0, 2200.0, 1.0, 1.0e50, 1.0e50, 0.0, 0.0, 0.0 };
        return { half, half };
    }

    // One row per lane, as grid, plate, cathode and output voltage. The figures belong to the
    // circuit values above: in lane 0 the plate resistor carries (340 - 224.84) / 110000 = 1.047
    // mA and the cathode resistor 1.9054 / 1820 = 1.047 mA, the same current. After a change to a
    // lane's supply or resistors its row no longer fits, and the lane needs longer to settle.
    std::array<Peavey5150::LaneOperatingPoint, 4> Peavey5150::laneOperatingPoints() noexcept
    {
        // Stored in single precision. They lie near, not exactly at, the equilibrium of the lanes'
        // own single-precision solve: a fresh or reset model settles for a fraction of a second.
        return { { { 0.0f, float (224.8377695536024), float (1.905411449199212), 0.0f },
                   { 0.0f, float (232.16450868346817), float (1.9626059419658752), 0.0f },
                   { 0.0f, float (329.52838134765625), float (3.96946120262146), 0.0f },
                   { 0.0f, float (186.04885175483793), float (1.6045049536645228), 0.0f } } };
    }

    //==============================================================================
    Peavey5150::Peavey5150 (const String& name, float sampleRate)
        : AmpSimulatorProcessor<double> (name, numParameters, sampleRate, fullAmpGain, preampOnlyGain, powerAmpOnlyGain),
          fourLaneStage (CircuitModels::vectorizedVantorTriodeSet(), sampleRate, FourLaneStage::outputVoltage),
          stage1 (CircuitModels::korenTriodeSet(), Circuit::stage1(), sampleRate),
          stage2 (CircuitModels::korenTriodeSet(), Circuit::stage2(), sampleRate),
          stage3 (CircuitModels::korenTriodeSet(), Circuit::stage3 (stage2.getOutputResistance()), plateTap, sampleRate),
          stage4 (CircuitModels::korenTriodeSet(), Circuit::stage4(), sampleRate),
          stage5 (CircuitModels::korenTriodeSet(), Circuit::stage5 (stage4.getOutputResistance()), plateTap, sampleRate),
          stage6 (CircuitModels::korenTriodeSet(), Circuit::stage6(), plateTap, sampleRate),
          cathodyne (CircuitModels::korenTriodeSet(), Circuit::cathodyne(), cathodyneCathodeTap, sampleRate),
          driverStage (CircuitModels::korenTriodeSet(), Circuit::driver(), plateTap, sampleRate),
          powerStage (Circuit::powerStage(), Circuit::initialPentodeType, Circuit::initialMainBias, Circuit::pullInputGain,
                      sampleRate, false),
          inputFilter (inputSourceResistance, sampleRate),
          interstage12 (makeCircuitFactorizer (std::make_unique<Peavey5150Interstage12Lead> (stage1.getOutputResistance(), sampleRate))),
          interstage23 (stage2.getOutputResistance(), sampleRate),
          interstage34 (stage3.getOutputResistance(), sampleRate),
          interstage45 (stage4.getOutputResistance(), sampleRate),
          interstage56 (stage5.getOutputResistance(), sampleRate),
          fxLoop (cathodyne.getCathodeOutputResistance(), sampleRate),
          powerAmpFilter (makeCircuitFactorizer (std::make_unique<Peavey5150LinearizedPowerAmpLead> (driverStage.getOutputResistance(), sampleRate))),
          toneNetwork (makeCircuitFactorizer (std::make_unique<Peavey5150TonestackLead> (stage6.getOutputResistance(), sampleRate)))
    {
        // The lanes: stages 1 to 4, lane 2 unbypassed.
        fourLaneStage.setLaneComponentValues (0, Circuit::stage1());
        fourLaneStage.setLaneComponentValues (1, Circuit::stage2());
        auto lane2 = Circuit::stage3 (stage2.getOutputResistance());
        // lane2 is a copy, so this reaches the running lane alone; stage3, which supplies the
        // output resistance, was built with a bypass capacitance of 0.
        lane2[TriodeStageComponents::cathodeBypassCapacitance] = Circuit::lane2CathodeBypassCapacitance;
        fourLaneStage.setLaneComponentValues (2, lane2);
        fourLaneStage.setLaneComponentValues (3, Circuit::stage4());
        fourLaneStage.setOutputScales();

        // The stored curves of the three pentode types, swept for this output stage.
        PentodeCurves::get (PentodeCurveModel::peavey5150).installInto (powerStage);

        // The order counts: parameters must be registered before they are applied, the pentode
        // curves are in place before a type is selected, and priming comes last so that the lanes
        // leave the constructor at their operating points with cleared memories.
        registerParameters();
        applyAllParameters();
        primeStages();
    }

    Peavey5150::~Peavey5150() = default;

    void Peavey5150::registerParameters()
    {
        const ParameterRange unit { 0.0f, 1.0f, 0, 0.0f, 0.0f, true, true };
        // The middle of this range is -45, the figure primeStages uses for pentode types 0 and 1.
        // The middle of the offset range below is 0, so the defaults leave push and pull equally
        // biased.
        const ParameterRange mainBias { -60.0f, -30.0f, 0, 0.0f, 0.0f, true, true };
        const ParameterRange offset { -10.0f, 10.0f, 0, 0.0f, 0.0f, true, true };

        insertParameter (statusParameter, "Status", 1.0f, unit);
        insertParameter (leadGainParameter, "Lead Gain", 0.5f, unit);
        insertParameter (leadBassParameter, "Lead Bass", 0.5f, unit);
        insertParameter (leadMidsParameter, "Lead Mids", 0.5f, unit);
        insertParameter (leadMidShiftParameter, "Lead Mid Shift", 0.5f, unit);
        insertParameter (leadTrebleParameter, "Lead Treble", 0.5f, unit);
        insertParameter (leadVolumeParameter, "Lead Volume", 0.5f, unit);
        insertParameter (leadResonanceParameter, "Lead Resonance", 0.5f, unit);
        insertParameter (leadPresenceParameter, "Lead Presence", 0.5f, unit);
        insertParameter (biasMainParameter, "Bias Main", 0.5f, mainBias);
        insertParameter (biasPushParameter, "Bias Push", 0.5f, offset);
        insertParameter (biasPullParameter, "Bias Pull", 0.5f, offset);
        insertParameter (pentodesTypeParameter, "Pentodes Type", 0.5f, unit);
        insertParameter (circuitModeParameter, "Circuit Mode", 0.5f, unit);
    }

    void Peavey5150::primeStages() noexcept
    {
        // Lane 0, then lanes 1 and 2, then lane 3; each setting clears the stage's capacitor
        // memories, inputs and outputs.
        const auto points = laneOperatingPoints();

        for (int lane = 0; lane < 4; ++lane)
        {
            const auto& p = points[size_t (lane)];
            fourLaneStage.setLaneOperatingPoint (lane, p.grid, p.plate, p.cathode, p.output);
        }

        // One priming for each type decodePentodeType can return, with the same figure for both
        // sides. Type 2 starts at -57 instead of -45.
        powerStage.primeStages (0, -45.0, -45.0);
        powerStage.primeStages (1, -45.0, -45.0);
        powerStage.primeStages (2, -57.0, -57.0);
    }

    //==============================================================================
    Peavey5150::DrivingResistances Peavey5150::getDrivingResistances() const noexcept
    {
        // Filled by position, so the order has to match the fields of DrivingResistances: stages 1
        // to 6, then the driver, then the cathodyne's cathode, which is not the order of the
        // signal path.
        return { stage1.getOutputResistance(), stage2.getOutputResistance(), stage3.getOutputResistance(),
                 stage4.getOutputResistance(), stage5.getOutputResistance(), stage6.getOutputResistance(),
                 driverStage.getOutputResistance(), cathodyne.getCathodeOutputResistance() };
    }

    //==============================================================================
    void Peavey5150::processPreamp (const double* in, double* out, int32 n)
    {
        // in[i] is read before out[i] is written and neither is touched again, so both pointers
        // may name the same buffer.
        for (int32 i = 0; i < n; ++i)
        {
            const double u = inputFilter.processSample (in[i]);

            // All four lanes in one solve; lanes 1 to 3 take the inputs the networks gave them
            // at the end of the previous sample.
            fourLaneStage.processSample (float (u));

            // The lanes work in single precision and the networks in double, hence the conversions
            // on the way out and back in.
            const double y0 = double (fourLaneStage.getLaneOutput (0));
            const double y1 = double (fourLaneStage.getLaneOutput (1));
            const double y2 = double (fourLaneStage.getLaneOutput (2));
            const double y3 = double (fourLaneStage.getLaneOutput (3));

            // These inputs wait for the next solve, so a change at lane 0 shows at lane 3 three
            // samples later. Each network must run exactly once per sample, since it carries its
            // filter state from one call to the next.
            fourLaneStage.setLaneInput (1, float (interstage12->processSample (y0)));
            fourLaneStage.setLaneInput (2, float (interstage23.processSample (y1)));
            fourLaneStage.setLaneInput (3, float (interstage34.processSample (y2)));

            // From here on every step uses the result of the one before within the same sample, so
            // stage 5 and what follows add no further delay of this kind.
            double w = interstage45.processSample (y3);
            w = stage5.processSample (w);
            w = interstage56.processSample (w);
            w = stage6.processSample (w);
            w = toneNetwork->processSample (w);
            out[i] = cathodyne.processSample (w);
        }
    }

    void Peavey5150::processPowerAmp (const double* in, double* out, int32 n)
    {
        for (int32 i = 0; i < n; ++i)
        {
            // The effects loop network belongs to this half, so the preamp's output is the
            // cathodyne's signal before that network.
            const double y = fxLoop.processSample (in[i]);
            // The input scale sets how hard the nonlinear power stage is driven and so changes its
            // distortion, while the output scale below changes only the level.
            const double v = powerAmpFilter->processSample (powerAmpInputScale * y);
            out[i] = powerAmpOutputScale * powerStage.processSample (v);
        }
    }

    //==============================================================================
    void Peavey5150::prepare (float fs)
    {
        inputFilter.setSampleRate (fs);
        interstage12->setSampleRate (fs);
        interstage23.setSampleRate (fs);
        interstage34.setSampleRate (fs);
        interstage45.setSampleRate (fs);
        interstage56.setSampleRate (fs);
        fxLoop.setSampleRate (fs);
        toneNetwork->setSampleRate (fs);
        powerAmpFilter->setSampleRate (fs);

        // stage1 to stage4 and driverStage follow the rate although no samples run through them.
        // The networks were given their source resistances in the constructor, and a rate change
        // passes on no new ones.
        stage1.setSampleRate (fs);
        stage2.setSampleRate (fs);
        stage3.setSampleRate (fs);
        stage4.setSampleRate (fs);
        stage5.setSampleRate (fs);
        stage6.setSampleRate (fs);
        cathodyne.setSampleRate (fs);
        driverStage.setSampleRate (fs);
        powerStage.setSampleRate (fs);
        fourLaneStage.setSampleRate (fs);
    }

    void Peavey5150::onReset()
    {
        inputFilter.reset();
        interstage12->reset();
        interstage23.reset();
        interstage34.reset();
        interstage45.reset();
        interstage56.reset();
        fxLoop.reset();
        toneNetwork->reset();
        powerAmpFilter->reset();

        stage1.reset();
        stage2.reset();
        stage3.reset();
        stage4.reset();
        stage5.reset();
        stage6.reset();
        cathodyne.reset();
        driverStage.reset();
        powerStage.reset();
        // primeStages is not called on a reset, so the state the lanes and the power stage restart
        // from is decided by their own reset methods.
        fourLaneStage.reset();
    }

    void Peavey5150::parameterChanged (int32 index, float value)
    {
        switch (index)
        {
            case statusParameter:
                setState (decodeStatus (value));
                break;

            case leadGainParameter:
                interstage12->setParameter (Peavey5150Interstage12Lead::gain, value);
                break;

            case leadBassParameter:
            case leadMidsParameter:
            case leadMidShiftParameter:
            case leadTrebleParameter:
            case leadVolumeParameter:
                // Relies on the five tone parameters being consecutive and in the order of the
                // tone network's controls; inserting a parameter among them would shift the
                // controls after it.
                toneNetwork->setParameter (index - leadBassParameter, value);
                break;

            case leadPresenceParameter:
                powerAmpFilter->setParameter (Peavey5150LinearizedPowerAmpLead::presence, value);
                break;

            case leadResonanceParameter:
                powerAmpFilter->setParameter (Peavey5150LinearizedPowerAmpLead::resonance, value);
                break;

            case biasMainParameter:
            case biasPushParameter:
            case biasPullParameter:
                // The same scheme with main, push and pull as 0, 1 and 2. The normalised value is
                // passed on, not the voltage from the registered range, so the power stage does
                // its own scaling.
                powerStage.setParameter (index - biasMainParameter, value);
                break;

            case pentodesTypeParameter:
                // A value that decodes to -1, such as NaN, leaves the current pentode type in
                // place, and the upper test keeps the index within numPentodeTypes.
                if (const int32 type = decodePentodeType (value); type >= 0 && type < numPentodeTypes)
                    powerStage.setPentodeType (type);
                break;

            case circuitModeParameter:
                setCircuitMode (decodeChoice (value, numCircuitModes));
                break;

            default:
                break;
        }
    }
}
