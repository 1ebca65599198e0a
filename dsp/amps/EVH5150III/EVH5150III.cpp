/*
 * Simulates a valve amplifier in two halves, a preamplifier solved sample by sample and a power
 * amplifier made of a block filter followed by a per-sample output stage. The constructor builds
 * the stages first, since their output resistances size the networks between them, then applies
 * the parameters and sets the operating points. In the audio path the first four triodes run as
 * lanes of one solver, while the fifth runs as a separate stage. Parameter changes are routed by
 * index to the network or stage that owns the control.
 */
#include "dsp/amps/EVH5150III/EVH5150III.h"

#include "dsp/circuits/CircuitModelSets.h"
#include "dsp/circuits/PentodeCurves.h"
#include "dsp/circuits/VectorizedCircuitModelSets.h"

namespace Vantor
{
    namespace
    {
        /** Without a cathode bypass capacitor (stages 3, 5 and the driver), and the value a lane
            takes to be treated as unbypassed. */
        constexpr double noBypass = 0.0;
        constexpr double laneUnbypassed = 1.0e-12;
        // Fills the RLk column of each row: a resistance so large that it stands for no load at
        // the cathode.
        constexpr double noLoad = 1.0e12;

        constexpr float sourceResistanceOfInput = 5000.0f;
        constexpr double toneStackSourceResistance = 100.0;

        constexpr double initialMainBias = -49.0;
        constexpr double pullInputGain = -1.06;
        constexpr int initialPentodeType = 1;

        /** The lanes' DC points (grid, plate, cathode, output node), V: the stages' operating
            points under the four-lane laws, within a fraction of a volt. */
        constexpr float laneOperatingPoints[4][4] {
            { 0.0f, float (142.31967422465385), float (1.2655677998172075), 0.0f },
            { 0.0f, float (201.5198245955529), float (1.7186434702982816), 0.0f },
            { 0.0f, float (278.74090576171875), float (3.285371780395508), 0.0f },
            { 0.0f, float (165.1356719786962), float (1.4390165889644622), 0.0f },
        };

        // The return type is deduced from Filter, and it has to convert to the network alias of
        // the member it is assigned to.
        template <typename Filter>
        auto makeNetwork (double sourceResistance, float sampleRate)
        {
            return makeCircuitFactorizer (std::make_unique<Filter> (sourceResistance, sampleRate));
        }
    }

    // Stages are numbered from 1. Rows 3 and 5 hold 0.0 as grid resistor, to be filled from the
    // argument, so calling those stages without it leaves the resistor at zero.
    TriodeStageComponents EVH5150III::stageComponents (int stage, double previousOutputResistance) noexcept
    {
        //                                 Vb    Rg                        Rp        Rk       RLp       RLk     Cx   Cc                      8    Ck
        static constexpr double table[6][10] {
            { 297.0, 83000.0,   220000.0, 1800.0,  500000.0,  noLoad, 0.0, 3.183098861837907e-8,  0.0, 1.0e-6 },
            { 297.0, 480000.0,  100000.0, 1800.0,  1290000.0, noLoad, 0.0, 1.2337592487743824e-8, 0.0, 1.0e-6 },
            { 297.0, 0.0,       100000.0, 18000.0, 330000.0,  noLoad, 0.0, 4.8228770633907686e-8, 0.0, noBypass },
            { 341.0, 220000.0,  220000.0, 1800.0,  1100000.0, noLoad, 0.0, 1.4468631190172304e-8, 0.0, 1.0e-6 },
            { 341.0, 0.0,       220000.0, 2200.0,  1500000.0, noLoad, 0.0, 1.061032953945969e-8,  0.0, noBypass },
            { 341.0, 10000.0,   68000.0,  3300.0,  2000000.0, noLoad, 0.0, 7.957747154594767e-9,  0.0, noBypass },
        };

        TriodeStageComponents c;
        // Out-of-range stages are held to the first or last row: stage 0 reads row 0, stage 3 row
        // 2 and stage 9 row 5.
        const int row = stage < 1 ? 0 : (stage > 6 ? 5 : stage - 1);

        // The columns are copied by position, so their order must match the indices of
        // TriodeStageComponents.
        for (int i = 0; i < TriodeStageComponents::size; ++i)
            c[i] = table[row][i];

        if (stage == 3 || stage == 5)
            c[TriodeStageComponents::gridResistor] = previousOutputResistance;

        return c;
    }

    // The order of construction matters. Stage 3 needs the output resistance of stage 2, stage 5
    // that of stage 4, and the networks those of the stages that feed them.
    EVH5150III::EVH5150III (const String& name, float sampleRate)
        : AmpSimulatorProcessor<double> (name, numParameters, sampleRate, fullAmpGain, preampGain, powerAmpGain),
          // At the model's own rate: a model built at another rate than 44.1 kHz and never re-rated
          // would otherwise solve its lanes with the wrong time step.
          fourLaneStage (CircuitModels::vectorizedVantorTriodeSet(), sampleRate, FourLaneStage::outputVoltage)
    {
        const TriodeModelSet& koren = CircuitModels::korenTriodeSet();
        const double fs = double (sampleRate);

        // Stages, each lane right after the stage it mirrors.
        stage1 = std::make_unique<FullyBypassedCathodeTriodeStage> (koren, stageComponents (1), fs);
        fourLaneStage.setLaneComponentValues (0, stageComponents (1));
        stage2 = std::make_unique<FullyBypassedCathodeTriodeStage> (koren, stageComponents (2), fs);
        fourLaneStage.setLaneComponentValues (1, stageComponents (2));

        // Stage 2 must exist by now, because its output resistance becomes the grid resistor of
        // both the table-driven stage 3 and its lane.
        const TriodeStageComponents third = stageComponents (3, stage2->getOutputResistance());
        stage3 = std::make_unique<UnbypassedCathodeTriodeStage> (koren, third, 0, fs);
        TriodeStageComponents thirdLane = third;
        // Only the lane's copy gets the tiny capacitance in place of 0.0; stage3 was built from
        // the unchanged record.
        thirdLane[TriodeStageComponents::cathodeBypassCapacitance] = laneUnbypassed;
        fourLaneStage.setLaneComponentValues (2, thirdLane);

        stage4 = std::make_unique<FullyBypassedCathodeTriodeStage> (koren, stageComponents (4), fs);
        fourLaneStage.setLaneComponentValues (3, stageComponents (4));
        // Called once all four lanes have their component values.
        fourLaneStage.setOutputScales();

        // The fifth stage has no lane. This object processes audio, whereas stages 1 to 4 and the
        // driver serve for their output resistances.
        stage5 = std::make_unique<UnbypassedCathodeTriodeStage> (koren, stageComponents (5, stage4->getOutputResistance()), 0, fs);
        driverStage = std::make_unique<UnbypassedCathodeTriodeStage> (koren, stageComponents (6), 0, fs);

        powerStage = std::make_unique<ParametricPushPullPentodeCoupledStages> (PentodeCurves::getComponents (PentodeCurveModel::evh5150III),
                                                                               initialPentodeType, initialMainBias, pullInputGain, fs, false);
        PentodeCurves::get (PentodeCurveModel::evh5150III).installInto (*powerStage);

        // Filters.
        inputFilter = std::make_unique<EVH5150IIIInputFilterLead> (sourceResistanceOfInput, sampleRate);
        // The networks with moving controls (gain, power amplifier, tone stack) go through
        // makeNetwork; the fixed ones between them are plain filters.
        interstage12 = makeNetwork<EVH5150IIIInterstage12Lead> (stage1->getOutputResistance(), sampleRate);
        interstage23 = std::make_unique<EVH5150IIIInterstage23Lead> (stage2->getOutputResistance(), sampleRate);
        interstage34 = std::make_unique<EVH5150IIIInterstage34Lead> (stage3->getOutputResistance(), sampleRate);
        interstage45 = std::make_unique<EVH5150IIIInterstage45Lead> (stage4->getOutputResistance(), sampleRate);
        powerAmpFilter = makeNetwork<EVH5150IIILinearizedPowerAmp> (driverStage->getOutputResistance(), sampleRate);
        toneNetwork = makeNetwork<EVH5150IIITonestackLead> (toneStackSourceResistance, sampleRate);

        // Parameters come after the networks and the power stage, because parameterChanged
        // dereferences those pointers.
        registerParameters();
        applyAllParameters();

        // The operating points are set last, after the bias and pentode type parameters have been
        // applied.
        primeLanes();
        powerStage->primeStages (0, -45.0, -45.0);
        powerStage->primeStages (1, -45.0, -45.0);
        powerStage->primeStages (2, -57.0, -57.0);
    }

    EVH5150III::~EVH5150III() = default;

    void EVH5150III::registerParameters()
    {
        // Defaults are positions along the range, not values in its units: the 0.5 of Bias Main
        // lies outside -60 to -30.
        const ParameterRange unit {};
        const ParameterRange mainBias { -60.0f, -30.0f, 0, 0.0f, 0.0f, true, true };
        const ParameterRange biasOffset { -10.0f, 10.0f, 0, 0.0f, 0.0f, true, true };

        insertParameter (statusParameter, "Status", 1.0f, unit);
        insertParameter (leadGainParameter, "Lead Gain", 0.5f, unit);
        insertParameter (leadBassParameter, "Lead Bass", 0.5f, unit);
        insertParameter (leadMidsParameter, "Lead Mids", 0.5f, unit);
        insertParameter (leadTrebleParameter, "Lead Treble", 0.5f, unit);
        insertParameter (leadVolumeParameter, "Lead Volume", 0.5f, unit);
        insertParameter (leadResonanceParameter, "Lead Resonance", 0.5f, unit);
        insertParameter (leadPresenceParameter, "Lead Presence", 0.5f, unit);
        insertParameter (biasMainParameter, "Bias Main", 0.5f, mainBias);
        insertParameter (biasPushParameter, "Bias Push", 0.5f, biasOffset);
        insertParameter (biasPullParameter, "Bias Pull", 0.5f, biasOffset);
        insertParameter (pentodesTypeParameter, "Pentodes Type", 0.5f, unit);
        insertParameter (circuitModeParameter, "Circuit Mode", 0.5f, unit);
    }

    // Gives each lane its row of grid, plate, cathode and output node voltages. The constructor is
    // the only caller; onReset relies on the solver's own reset.
    void EVH5150III::primeLanes() noexcept
    {
        for (int lane = 0; lane < 4; ++lane)
        {
            const float* p = laneOperatingPoints[lane];
            fourLaneStage.setLaneOperatingPoint (lane, p[0], p[1], p[2], p[3]);
        }
    }

    //==============================================================================
    void EVH5150III::processPreamp (const double* in, double* out, int32 n)
    {
        // The lanes cannot run block by block, since what they put out for one sample sets their
        // inputs for the next. Reading in[i] before writing out[i] lets both be one buffer.
        for (int32 i = 0; i < n; ++i)
        {
            const double u = inputFilter->processSample (in[i]);

            // One call solves all four lanes, with lane 0 taking the new sample and lanes 1 to 3
            // the inputs stored during the previous pass. A pulse at sample 0 therefore reaches
            // lane 1 at sample 1, lane 2 at sample 2 and lane 3 at sample 3.
            fourLaneStage.processSample (float (u));
            const double y0 = fourLaneStage.getLaneOutput (0);
            const double y1 = fourLaneStage.getLaneOutput (1);
            const double y2 = fourLaneStage.getLaneOutput (2);
            const double y3 = fourLaneStage.getLaneOutput (3);

            // Each lane hears the previous one, through its coupling network, a sample late.
            fourLaneStage.setLaneInput (1, float (interstage12->processSample (y0)));
            fourLaneStage.setLaneInput (2, float (interstage23->processSample (y1)));
            fourLaneStage.setLaneInput (3, float (interstage34->processSample (y2)));

            // The fourth lane's output passes through here within the same pass, so the fifth
            // stage and the clipper add no further sample of delay.
            const double w = stage5->processSample (interstage45->processSample (y3));
            // The stage voltage is multiplied by the clipper's inputScale here, before the call to
            // process.
            out[i] = clipper.process (w * clipper.inputScale);
        }

        // Nothing after the clipper feeds back: the tone stack runs section by section.
        toneNetwork->process (out, out, n);
    }

    void EVH5150III::processPowerAmp (const double* in, double* out, int32 n)
    {
        // The linearised filter covers everything ahead of the output valves, so driverStage is
        // not run here. The filter moves the signal into out, and the power stage then works in
        // place.
        powerAmpFilter->process (in, out, n);

        for (int32 i = 0; i < n; ++i)
            out[i] = powerStage->processSample (out[i]);
    }

    //==============================================================================
    void EVH5150III::parameterChanged (int32 index, float value)
    {
        switch (index)
        {
            case statusParameter:
                setState (decodeStatus (value));
                break;

            case leadGainParameter:
                interstage12->setParameter (EVH5150IIIInterstage12Lead::gain, value);
                break;

            case leadBassParameter:
            case leadMidsParameter:
            case leadTrebleParameter:
            case leadVolumeParameter:
                // The subtraction turns the parameter index into the network's control number:
                // bass 2 becomes 0, treble 4 becomes 2 and volume 5 becomes 3. These four enum
                // values must stay consecutive and in the network's order.
                toneNetwork->setParameter (index - leadBassParameter, value);
                break;

            case leadPresenceParameter:
                powerAmpFilter->setParameter (EVH5150IIILinearizedPowerAmp::presence, value);
                break;

            case leadResonanceParameter:
                powerAmpFilter->setParameter (EVH5150IIILinearizedPowerAmp::resonance, value);
                break;

            case biasMainParameter:
            case biasPushParameter:
            case biasPullParameter:
                // Main, push and pull map to 0, 1 and 2 in the same way, so 9 for push gives 1.
                powerStage->setParameter (index - biasMainParameter, value);
                break;

            case pentodesTypeParameter:
                // Three equal steps: 0.5 gives int (1.5) = 1, the same type the power stage is
                // constructed with.
                powerStage->setPentodeType (decodeChoice (value, 3));
                break;

            case circuitModeParameter:
                // 0.2 gives 0 (full amplifier), 0.5 gives 1 (preamplifier alone), and 1.0 folds
                // into 2 (power amplifier alone).
                setCircuitMode (decodeChoice (value, numCircuitModes));
                break;

            default:
                break;
        }
    }

    // Passes the new rate to every network and stage, including those that only describe the
    // circuit. Source resistances and component values stay as the constructor set them. A network
    // or stage added to the class needs a line here and in onReset.
    void EVH5150III::prepare (float fs)
    {
        const double rate = double (fs);

        inputFilter->setSampleRate (fs);
        interstage12->setSampleRate (fs);
        interstage23->setSampleRate (fs);
        interstage34->setSampleRate (fs);
        interstage45->setSampleRate (fs);
        toneNetwork->setSampleRate (fs);
        powerAmpFilter->setSampleRate (fs);

        stage1->setSampleRate (rate);
        stage2->setSampleRate (rate);
        stage3->setSampleRate (rate);
        stage4->setSampleRate (rate);
        stage5->setSampleRate (rate);
        driverStage->setSampleRate (rate);
        powerStage->setSampleRate (rate);
        fourLaneStage.setSampleRate (rate);
    }

    // The interstage networks and the four-lane solver must be cleared together: the solver holds
    // lane inputs taken from those networks, so leaving either out would carry old signal into the
    // next block. The clipper is a static constant and has no history to clear.
    void EVH5150III::onReset()
    {
        inputFilter->reset();
        interstage12->reset();
        interstage23->reset();
        interstage34->reset();
        interstage45->reset();
        toneNetwork->reset();
        powerAmpFilter->reset();

        stage1->reset();
        stage2->reset();
        stage3->reset();
        stage4->reset();
        stage5->reset();
        driverStage->reset();
        powerStage->reset();
        fourLaneStage.reset();
    }
}
