/*
 * Assembles the amplifier from valve stage solvers and linear networks, hands control changes to
 * them, and runs blocks of samples through them. The constructor builds the stages first, because
 * two networks take a stage's output resistance, and pushes the parameters only once everything
 * they reach exists. A control change either goes straight to the stage or network concerned or,
 * for the input jack, is posted in an atomic that the next preamplifier block picks up. The
 * preamplifier and power amplifier halves share no stage, so each can run without the other. Rate
 * changes and resets are passed on to every stage that processes sound.
 */
#include "dsp/amps/VoxAC30/VoxAC30.h"

#include "dsp/circuits/CircuitModelSets.h"
#include "dsp/circuits/PentodeCurves.h"

namespace Vantor
{
    namespace
    {
        ParameterRange rangeOf (float minimum, float maximum)
        {
            return { minimum, maximum, 0, 0.0f, 0.0f, true, true };
        }

        /** The pair: triode A amplifies (68 kohm grid stopper, 220 kohm plate, 1.5 kohm cathode with
            25 uF, 500 kohm load behind the coupling capacitor), triode B sits on the same cathode with
            its grid grounded (100 kohm plate, 830 kohm load behind 47 nF). */
        TriodePairStageComponents pairComponents()
        {
            // The values are positional, so their order has to follow the fields of
            // TriodePairStageComponents.
            return { { 324.0, 68000.0, 220000.0, 1500.0, 500000.0, 1e12, 0.0, 3.1830988618379068e-8, 0.0, 25e-6,
                       324.0, 100000.0, 830000.0, 47e-9 } };
        }

        /** The gain triode (1 kohm grid stopper, 100 kohm plate, 1.5 kohm cathode with 25 uF)
            directly coupled to the follower (56 kohm cathode, 110 kohm load behind 220 nF). */
        TriodeFollowerStageComponents followerComponents()
        {
            return { { 282.0, 1000.0, 100000.0, 1500.0, 0.0, 25e-6, 282.0, 56000.0, 110000.0, 220e-9 } };
        }

        constexpr double mainBias = -45.0;          // V, before the first bias parameter arrives
        constexpr double pullInputGain = -1.06;     // the phase inverter's second output
        // Cancels mainBias: -45 + 45 = 0, the grid voltage the constructor primes the output stage
        // with. Changing one of the two constants alone breaks that match.
        constexpr double globalBiasOffset = 45.0;   // V on every grid: the quiescent grids sit at 0 V
        constexpr float smootherThreshold = 0.001f;
        constexpr float smootherCoefficient = 0.01f;
    }

    VoxAC30::VoxAC30 (const String& name, float sampleRate)
        : AmpSimulatorProcessor<double> (name, numParameters, sampleRate, fullAmpGain, preampGain, powerAmpGain),
          tremolo (sampleRate)
    {
        tremolo.setWaveform (TremoloEffect<double>::sine);
        tremolo.setRate (1.0);
        tremolo.setScale (0.5);
        // A sine scaled by 0.5 and shifted by 0.5 runs between 0 and 1 instead of -1 and 1.
        tremolo.setOffset (0.5);
        tremolo.setStartPhase (0.0);
        tremolo.setPhase (0.0);
        tremolo.setDepth (0.0);

        // Valve stages. The first parameter of set 1's plate law is mu, which the follower's
        // output resistance needs.
        const TriodeModelSet& set1 = CircuitModels::capacitanceFreeVantorTriodeSet();
        // Only the second stage takes this set, next to set 1; the triode pair is built from set 1
        // alone.
        const TriodeModelSet& set2 = CircuitModels::vantorTriodeSet();

        firstStage = std::make_unique<TriodePairStageSolver> (set1, pairComponents(), double (sampleRate));
        firstStage->setLoadCompensation (true);

        secondStage = std::make_unique<TriodeFollowerStageSolver> (set1, set2, followerComponents(), sampleRate);
        secondStage->setLoadCompensation (true);

        // Output stage with the shared type-4 curves.
        powerStage = std::make_unique<ParametricPushPullPentodeCoupledStages> (PentodeCurves::getComponents (PentodeCurveModel::voxAC30),
                                                                               pentodeType, mainBias, pullInputGain,
                                                                               double (sampleRate), false);
        powerStage->setBiasOffset (globalBiasOffset);
        PentodeCurves::get (PentodeCurveModel::voxAC30).installInto (*powerStage);

        // Networks, each driven by the output resistance of the stage in front of it.
        inputFilter = std::make_unique<VoxAC30InputFilterTopBoost> (5000.0, sampleRate);

        // The array index is the jack number: k = 0 gives selector 0.0, the low-sensitivity jack,
        // and k = 1 gives 1.0, the high-sensitivity one. applyInputPosition() indexes by that
        // number. The source resistance must equal that of inputFilter, since its coefficients are
        // replaced by these.
        for (int32 k = 0; k < 2; ++k)
        {
            inputPositions[size_t (k)] = std::make_unique<VoxAC30InputFilterTopBoost> (5000.0, sampleRate);
            inputPositions[size_t (k)]->setParameter (VoxAC30InputFilterTopBoost::inputSelector, float (k), true);
        }

        // A new input filter starts with its selector at 0.5, which positionFor() turns into 1.
        // Reading the position back from the filter keeps the record true to the coefficients it
        // really holds, so the first block copies nothing unless another jack has been requested.
        appliedInputPosition = VoxAC30InputFilterTopBoost::positionFor (inputFilter->getParameter (VoxAC30InputFilterTopBoost::inputSelector));
        requestedInputPosition.store (appliedInputPosition, std::memory_order_relaxed);

        // Needs firstStage to exist already, as its output resistance is a fixed part of the
        // network; the tone stack depends on secondStage in the same way.
        interstage = std::make_unique<InterstageSmoother> (
            std::make_unique<VoxAC30Interstage12TopBoost> (firstStage->getOutputResistance(), sampleRate), smootherThreshold, smootherCoefficient);
        powerAmpNetwork = makeCircuitFactorizer (std::make_unique<VoxAC30LinearizedPowerAmp> (0.0, sampleRate));
        toneStack = makeCircuitFactorizer (std::make_unique<VoxAC30TonestackTopBoost> (secondStage->getOutputResistance(), sampleRate));

        insertParameter (statusParameter, "Status", 1.0f, rangeOf (0.0f, 1.0f));
        insertParameter (modeParameter, "Mode", 1.0f, rangeOf (0.0f, 1.0f));
        insertParameter (gainParameter, "Gain", 0.5f, rangeOf (0.0f, 1.0f));
        insertParameter (bassParameter, "Bass", 0.5f, rangeOf (0.0f, 1.0f));
        insertParameter (trebleParameter, "Treble", 0.5f, rangeOf (0.0f, 1.0f));
        insertParameter (volumeParameter, "Volume", 0.5f, rangeOf (0.0f, 1.0f));
        insertParameter (toneCutParameter, "Tone Cut", 0.5f, rangeOf (0.0f, 1.0f));
        insertParameter (biasMainParameter, "Bias Main", 0.5f, rangeOf (0.0f, 1.0f));
        insertParameter (biasPushParameter, "Bias Push", 0.5f, rangeOf (0.0f, 1.0f));
        insertParameter (biasPullParameter, "Bias Pull", 0.5f, rangeOf (0.0f, 1.0f));
        insertParameter (pentodesTypeParameter, "Pentodes Type", 0.5f, rangeOf (0.0f, 1.0f));
        insertParameter (tremoloRateParameter, "Tremolo Rate", 0.5f, rangeOf (1.0f, 10.0f));
        insertParameter (tremoloDepthParameter, "Tremolo Depth", 0.0f, rangeOf (0.0f, 1.0f));
        // The circuit mode keeps its placeholder name and default (0.5: preamplifier only).

        applyAllParameters();

        // Both stages start with their outputs at 0 V while the inner nodes carry their DC
        // voltages. In the pair, grid A at 0 V and the cathode at about 2.13 V give a
        // grid-to-cathode voltage of about -2.13 V. In the second stage the follower's cathode
        // sits at 177.96 V, about 0.54 V below the 178.50 V plate that drives it.
        firstStage->setInitialState (pairOperatingPoint, true);
        secondStage->setInitialState (followerOperatingPoint, true);
        powerStage->primeStages (pentodeType, 0.0, 0.0);
    }

    VoxAC30::~VoxAC30()
    {
        // The pointers are null from here on, so no block or parameter change may still be
        // running. The two filters in inputPositions are released with the members after this
        // body.
        firstStage.reset();
        secondStage.reset();
        inputFilter.reset();
        interstage.reset();
        toneStack.reset();
        powerAmpNetwork.reset();
        powerStage.reset();
    }

    //==============================================================================
    void VoxAC30::parameterChanged (int32 index, float value)
    {
        switch (index)
        {
            case statusParameter:
                setState (decodeStatus (value));
                break;

            case modeParameter:
                // Only posts the jack; the running filter is left to processPreamp(). A value of
                // 0.49 gives 0, 0.5 gives 1 and a NaN gives 0, so the result can always index
                // inputPositions.
                requestedInputPosition.store (VoxAC30InputFilterTopBoost::positionFor (value), std::memory_order_relaxed);
                break;

            case gainParameter:
                // The raw control value goes in, here and for the other pots: the networks apply
                // the taper and the 0.005 to 0.995 limits themselves, and tapering here would do
                // it twice.
                interstage->setTargetParameter (VoxAC30Interstage12TopBoost::gain, value);
                break;

            case bassParameter:
                toneStack->setParameter (VoxAC30TonestackTopBoost::bass, value);
                break;

            case trebleParameter:
                toneStack->setParameter (VoxAC30TonestackTopBoost::treble, value);
                break;

            case volumeParameter:
                // The volume pot belongs to the power amplifier's network, so it acts after the
                // tremolo and has no effect on the output of processPreamp().
                powerAmpNetwork->setParameter (VoxAC30LinearizedPowerAmp::volume, value);
                break;

            case toneCutParameter:
                powerAmpNetwork->setParameter (VoxAC30LinearizedPowerAmp::toneCut, value);
                break;

            case biasMainParameter:
                powerStage->setParameter (ParametricPushPullPentodeCoupledStages::mainBiasParameter, value);
                break;

            case biasPushParameter:
                powerStage->setParameter (ParametricPushPullPentodeCoupledStages::pushBiasOffsetParameter, value);
                break;

            case biasPullParameter:
                powerStage->setParameter (ParametricPushPullPentodeCoupledStages::pullBiasOffsetParameter, value);
                break;

            case tremoloRateParameter:
                // Uses the stored parameter's unit value rather than the argument, so the new
                // value must be stored before this call. The depth is read the same way.
                tremolo.setRate (double (getParameterUnitValue (tremoloRateParameter)));
                break;

            case tremoloDepthParameter:
                tremolo.setDepth (double (getParameterUnitValue (tremoloDepthParameter)));
                break;

            case circuitModeParameter:
                setCircuitMode (decodeChoice (value, numCircuitModes));
                break;

            default:    // "Pentodes Type": the output stage keeps its type
                break;
        }
    }

    //==============================================================================
    void VoxAC30::prepare (float fs)
    {
        firstStage->setSampleRate (double (fs));
        secondStage->setSampleRate (fs);
        inputFilter->setSampleRate (fs);

        // These filters process no sound, but their digital coefficients are copied into
        // inputFilter at a jack change. Left at the old rate, they would give it a wrong response
        // at the next switch.
        for (auto& position : inputPositions)
            position->setSampleRate (fs);

        interstage->setSampleRate (fs);
        powerStage->setSampleRate (double (fs));
        toneStack->setSampleRate (fs);
        powerAmpNetwork->setSampleRate (fs);
        tremolo.setSampleRate (fs);
    }

    void VoxAC30::onReset()
    {
        // Clears running state only: the control settings and the requested and applied jacks
        // stay. The filters in inputPositions are left out because they never process a sample and
        // so hold no signal history.
        firstStage->reset();
        secondStage->reset();
        inputFilter->reset();
        interstage->reset();
        powerStage->reset();
        toneStack->reset();
        powerAmpNetwork->reset();
        tremolo.reset();
    }

    //==============================================================================
    void VoxAC30::applyInputPosition() noexcept
    {
        // Relaxed order is enough because the number is all that is handed over; the coefficients
        // it selects were prepared beforehand. If the jack changes several times between two
        // blocks, only the last request counts.
        const int32 requested = requestedInputPosition.load (std::memory_order_relaxed);

        if (requested == appliedInputPosition)
            return;

        const VoxAC30InputFilterTopBoost& source = *inputPositions[size_t (requested)];

        // The bound is inclusive: a filter of order 2 has three coefficients per polynomial, 0 to
        // 2. The analog ones must come along because a rate change re-discretises the stored
        // prototype; without them it would bring the previous jack back. The filter's signal
        // history is not touched.
        for (int32 i = 0; i <= VoxAC30InputFilterTopBoost::order; ++i)
        {
            inputFilter->analogDenominator[i] = source.analogDenominator[i];
            inputFilter->analogNumerator[i] = source.analogNumerator[i];
            inputFilter->digitalDenominator[i] = source.digitalDenominator[i];
            inputFilter->digitalNumerator[i] = source.digitalNumerator[i];
        }

        // Keeps the selector in step with the copied coefficients, so recomputing them from it
        // would give the same jack.
        inputFilter->parameters[VoxAC30InputFilterTopBoost::inputSelector] = source.parameters[VoxAC30InputFilterTopBoost::inputSelector];
        appliedInputPosition = requested;
    }

    void VoxAC30::processPreamp (const double* in, double* out, int32 n)
    {
        if (n <= 0)
            return;

        // Runs before any sample is filtered, so one block is heard through one jack throughout.
        // An empty block returns earlier and leaves the request pending.
        applyInputPosition();
        inputFilter->processBlock (in, out, n);

        // From here on out is also the working buffer. The gain network sits between two nonlinear
        // stages, so its place matters: the gain sets how hard the second stage is driven, not
        // just the level.
        for (int32 i = 0; i < n; ++i)
        {
            const double a = firstStage->processSample (out[i]);
            const double b = interstage->processSample (a);
            out[i] = secondStage->processSample (b);
        }

        toneStack->process (out, out, n);
        tremolo.process (out, out, n);
    }

    void VoxAC30::processPowerAmp (const double* in, double* out, int32 n)
    {
        if (n <= 0)
            return;

        powerAmpNetwork->process (in, out, n);

        // The pentodes follow the whole linear network, so volume and tone cut shape the signal
        // before it is distorted.
        for (int32 i = 0; i < n; ++i)
            out[i] = powerStage->processSample (out[i]);
    }
}
