/*
 * Builds and runs a chain of four JFET gain stages tied together by resistance: each stage's
 * output resistance, found once in the constructor, becomes the source resistance of what follows.
 * For each block the focus overdrive writes into the output buffer, and the per-sample loop then
 * works on that buffer in place. The loop solves the four gain stages together, then prepares the
 * inputs they use at the next sample. Apart from power, parameter changes end in the networks, the
 * focus unit or the stage records, so those must exist before a change is applied.
 */
#include "dsp/amps/Mordane/Mordane.h"

#include "dsp/circuits/CircuitModelSets.h"
#include "dsp/circuits/VectorizedCircuitModelSets.h"
#include "dsp/filters/CircuitFilterFactorizers.h"

namespace Vantor
{
    namespace
    {
        ParameterRange rangeOf (float minimum, float maximum) noexcept
        {
            ParameterRange r;
            r.minimum = minimum;
            r.maximum = maximum;
            return r;
        }

        // The values are positional, so their order has to follow JFETStageComponents. The 1e12
        // ohms sit in the slot where outputStageComponents puts its 100 kohm load, which leaves
        // the source of a gain stage practically unloaded.
        JFETStageComponents gainStageComponents (double gateResistor, const Mordane::StageCircuit& c) noexcept
        {
            JFETStageComponents components;
            components.values = { Mordane::supplyVoltage, gateResistor, c.drainResistor, c.sourceResistor, c.loadResistor,
                                  1e12, 0.0, c.couplingCapacitor, 0.0, c.sourceCapacitor };
            return components;
        }

        /** The source follower at the end: 50 kohm into the gate, 3.3 kohm source resistor, its
            100 kohm load behind 1 uF. */
        JFETStageComponents outputStageComponents() noexcept
        {
            JFETStageComponents components;
            // 1 ohm ties the drain almost directly to the supply, as a follower needs, and the
            // 1e12 puts no real load on the drain, since the output is taken at the source.
            components.values = { Mordane::supplyVoltage, 50000.0, 1.0, 3300.0, 1e12, 100000.0, 0.0, 1e-6, 0.0, 0.0 };
            return components;
        }
    }

    Mordane::Mordane (const String& name, float sampleRate)
        : ProgrammableSpecializedAudioProcessor<double> (name, numParameters, 1, 1, sampleRate),
          gainStages (CircuitModels::vectorizedJFETSetA(), sampleRate, GainStages::outputVoltage),
          focus ("Mordane Focus", sampleRate)
    {
        insertParameter (powerParameter, "Power", 1.0f, rangeOf (0.0f, 1.0f));
        // In the middle of its range a trimmer stands at 2000 + 0.5 * 18000 = 11000 ohms, so
        // applying the defaults replaces the drain resistor in the first stage's record, 3300
        // ohms, with 11000.
        insertParameter (trimmerDrain1Parameter, "Trimmer Drain 1", 0.5f, rangeOf (2000.0f, 20000.0f));
        insertParameter (trimmerDrain2Parameter, "Trimmer Drain 2", 0.5f, rangeOf (2000.0f, 20000.0f));
        insertParameter (trimmerDrain3Parameter, "Trimmer Drain 3", 0.5f, rangeOf (2000.0f, 20000.0f));
        insertParameter (trimmerDrain4Parameter, "Trimmer Drain 4", 0.5f, rangeOf (2000.0f, 20000.0f));
        insertParameter (gainParameter, "Gain", 0.5f, rangeOf (0.0f, 1.0f));
        insertParameter (shapeParameter, "Shape", 0.0f, rangeOf (0.0f, 1.0f));
        insertParameter (focusParameter, "Focus", 0.0f, rangeOf (0.0f, 1.0f));
        insertParameter (bassParameter, "Bass", 0.5f, rangeOf (0.0f, 1.0f));
        insertParameter (loMidsParameter, "Lo Mids", 0.5f, rangeOf (0.0f, 1.0f));
        insertParameter (hiMidsParameter, "Hi Mids", 0.5f, rangeOf (0.0f, 1.0f));
        insertParameter (trebleParameter, "Treble", 0.5f, rangeOf (0.0f, 1.0f));
        insertParameter (volumeParameter, "Volume", 0.5f, rangeOf (0.0f, 1.0f));

        // Stage by stage: the table-driven model of stage k gives its output resistance, which
        // drives stage k + 1 (and, after the last, the tone stack).
        double gateResistor = firstGateResistor;

        for (size_t k = 0; k < 4; ++k)
        {
            const auto& circuit = stageCircuits[k];
            const auto components = gainStageComponents (gateResistor, circuit);
            // Set 0 belongs to the output stage, so gain stages 0 to 3 take sets 1 to 4.
            const auto& deviceSet = CircuitModels::jfetModelSet (int (k) + 1);

            stageModels[k] = std::make_unique<JFETStageFullyBypassedSource> (deviceSet, components, double (sampleRate));
            stageRecords[k] = std::make_unique<JFETStageSolver> (deviceSet, components, double (sampleRate));
            stageOutputResistance[k] = stageModels[k]->getOutputResistance();

            const int lane = int (k);
            gainStages.setLaneComponentValues (lane, supplyVoltage, gateResistor, circuit.drainResistor, circuit.sourceResistor,
                                               circuit.loadResistor, circuit.couplingCapacitor, circuit.sourceCapacitor);
            gainStages.setLaneOutputScale (lane, 1.0f);
            gainStages.setLaneOperatingPoint (lane, primingGate, primingDrain, primingSource, primingOutput);

            // Stage 0 sees firstGateResistor, 73000 ohms, stage 1 sees stageOutputResistance[0],
            // and so on, so the loop has to run in ascending order.
            gateResistor = stageOutputResistance[k];
        }

        firstCoupling = std::make_unique<FirstCoupling> (std::make_unique<MordaneInterstage12> (stageOutputResistance[0], sampleRate), 0.001f, 0.01f);
        secondCoupling = std::make_unique<MordaneInterstage23> (stageOutputResistance[1], sampleRate);
        thirdCoupling = std::make_unique<MordaneInterstage34> (stageOutputResistance[2], sampleRate);
        inputNetwork = std::make_unique<MordaneInputFilter> (inputSourceResistance, sampleRate);
        toneStack = makeCircuitFactorizer (std::make_unique<MordaneTonestack> (stageOutputResistance[3], sampleRate));
        outputStage = std::make_unique<JFETStageUnbypassedSource> (CircuitModels::jfetModelSet (0), outputStageComponents(),
                                                                  sourceTap, double (sampleRate));

        // parameterChanged forwards only the status to the focus unit, so these three settings
        // stay as they are unless changed through getFocus().
        focus.setParameter (MaxonOD808Lite::overdriveParameter, 0.0f);
        focus.setParameter (MaxonOD808Lite::toneParameter, 0.5f);
        focus.setParameter (MaxonOD808Lite::balanceParameter, 1.0f);

        // Has to come last, because parameterChanged dereferences the records, the first coupling
        // and the tone stack. It also brings Shape to its default: MordaneTonestack starts with
        // shape at 0.5, which switches in 580 pF, while 0.0 gives 250 pF.
        applyAllParameters();
    }

    Mordane::~Mordane() = default;

    void Mordane::parameterChanged (int32 index, float value)
    {
        switch (index)
        {
            case powerParameter:
                setState (value >= 0.5f ? Normal : Bypassed);
                break;

            case trimmerDrain1Parameter:
            case trimmerDrain2Parameter:
            case trimmerDrain3Parameter:
            case trimmerDrain4Parameter:
                // Index 3 gives record 2, the third stage. The ohms come from the stored parameter
                // and not from value, so the parameter must already hold its new setting when this
                // runs.
                stageRecords[size_t (index - trimmerDrain1Parameter)]->setComponentValue (JFETStageSolver::drainResistor,
                                                                                          double (getParameterUnitValue (index)));
                break;

            case gainParameter:
                firstCoupling->setTargetParameter (MordaneInterstage12::gain, value);
                break;

            case shapeParameter:
                toneStack->setParameter (MordaneTonestack::shape, value);
                break;

            case focusParameter:
                focus.setParameter (MaxonOD808Lite::statusParameter, value);
                break;

            case bassParameter:
            case loMidsParameter:
            case hiMidsParameter:
            case trebleParameter:
            case volumeParameter:
                // Relies on the five parameters and the tone stack's controls being in the same
                // order: Hi Mids is 10 - 8 = 2, highMids. Shape lies outside this run and has its
                // own case.
                toneStack->setParameter (MordaneTonestack::bass + (index - bassParameter), value);
                break;

            default:
                break;
        }
    }

    // stageModels is left out because no samples run through it: its use ends with the output
    // resistance read in the constructor, which the networks keep across rate changes.
    void Mordane::prepare (float fs)
    {
        firstCoupling->setSampleRate (fs);
        secondCoupling->setSampleRate (fs);
        thirdCoupling->setSampleRate (fs);
        outputStage->setSampleRate (double (fs));
        inputNetwork->setSampleRate (fs);
        toneStack->setSampleRate (fs);
        gainStages.setSampleRate (double (fs));

        for (auto& record : stageRecords)
            record->setSampleRate (double (fs));

        focus.setSampleRate (fs);
    }

    void Mordane::prepareBlockSize (int32 n)
    {
        focus.setBlockSize (n);
    }

    void Mordane::onReset()
    {
        firstCoupling->reset();
        secondCoupling->reset();
        thirdCoupling->reset();
        inputNetwork->reset();
        toneStack->reset();
        outputStage->reset();
        gainStages.reset();

        for (auto& record : stageRecords)
            record->reset();

        focus.reset();
    }

    void Mordane::doProcessMonoToMono (const double* in, double* out, int32 n)
    {
        // After this call the input is not read again: the loop takes the overdrive's result from
        // out and overwrites it sample by sample.
        focus.processMonoToMono (in, out, n);

        for (int32 i = 0; i < n; ++i)
        {
            gainStages.processSample (float (inputNetwork->processSample (out[i])));

            const float toSecond = float (firstCoupling->processSample (double (gainStages.getLaneOutput (0))));
            const float toThird = float (secondCoupling->processSample (double (gainStages.getLaneOutput (1))));
            const float toFourth = float (thirdCoupling->processSample (double (gainStages.getLaneOutput (2))));
            // Stored after the solve, so they act at the next one. A change entering lane 0 at
            // sample n reaches lane 1 at n + 1, lane 2 at n + 2 and lane 3 at n + 3, and so shows
            // in out three samples late.
            gainStages.setLaneInput (1, toSecond);
            gainStages.setLaneInput (2, toThird);
            gainStages.setLaneInput (3, toFourth);

            out[i] = outputStage->processSample (toneStack->processSample (double (gainStages.getLaneOutput (3))));
        }
    }
}
