/*
 * Tests the amplifier model as a whole: against known circuit figures, against the same circuit
 * put together from its parts, and against stored reference signals. Most tests take a model from
 * makeModel, set controls as normalised values from 0 to 1 and pass a signal through run. The
 * model keeps its electrical state between calls, so a test that needs a known start takes a new
 * model or calls reset. Circuit Mode decides whether the preamp half, the power amp half or both
 * process the signal. Many comparisons are exact, so a change in the order of the arithmetic can
 * fail them.
 */
#include "dsp/amps/AmplifierModel.h"
#include "dsp/amps/Peavey5150/Peavey5150.h"
#include "dsp/amps/support/AliasingHarness.h"
#include "dsp/amps/support/Goldens.h"
#include "dsp/amps/support/GuitarSignal.h"
#include "dsp/circuits/CircuitModelSets.h"
#include "dsp/circuits/PentodeCurves.h"
#include "dsp/circuits/VectorizedCircuitModelSets.h"
#include "dsp/filters/CircuitFilterFactorizers.h"
#include "dsp/processing/ModuleState.h"

#include "support/AllocationChecker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

using namespace Vantor;
using namespace Vantor::AmpTesting;

namespace
{
    // Four times 44.1 kHz. Lengths in samples further down follow from it: 10 ms are 1764 samples.
    constexpr float oversampledRate = 176400.0f;

    /** As the chain builds it (at 44.1 kHz), then moved to the oversampled rate. */
    std::unique_ptr<Peavey5150> makeModel (float rate = oversampledRate)
    {
        auto model = std::make_unique<Peavey5150> ("Amp 2", 44100.0f);
        model->setSampleRate (rate);
        return model;
    }

    // Feeds the signal in consecutive blocks, the last one shorter if needed: 100 samples become
    // blocks of 64 and 36. The model's state carries over from block to block and from one call of
    // run to the next. The block size is the loop's step, so it must be above zero.
    std::vector<double> run (Peavey5150& model, const std::vector<double>& input, int32 blockSize = 64)
    {
        std::vector<double> output (input.size());

        for (size_t start = 0; start < input.size(); start += size_t (blockSize))
        {
            const auto n = int32 (std::min (size_t (blockSize), input.size() - start));
            model.processMonoToMono (input.data() + start, output.data() + start, n);
        }

        return output;
    }

    // The vector is taken by value, so the caller's signal stays as it was and can be scaled
    // again.
    std::vector<double> scaled (std::vector<double> x, double gain)
    {
        for (auto& v : x)
            v *= gain;

        return x;
    }

    // Gives 0 for an empty vector or a start past its end. A NaN sample does not raise the result,
    // because the comparison inside std::max is false for it.
    double peakOf (const std::vector<double>& x, size_t from = 0)
    {
        double peak = 0.0;

        for (size_t i = from; i < x.size(); ++i)
            peak = std::max (peak, std::abs (x[i]));

        return peak;
    }

    /** A logarithmic sine sweep from 20 Hz to 20 kHz. */
    std::vector<double> sweep (double rate, double seconds, double amplitude)
    {
        const auto n = size_t (rate * seconds);
        // k is ln (1000), about 6.9. The sine's phase below is the integral of f0 * exp (k * t /
        // seconds), so the frequency starts at 20 Hz, passes 632 Hz at half time and reaches 20
        // kHz at the end.
        const double f0 = 20.0, f1 = 20000.0, k = std::log (f1 / f0);
        std::vector<double> x (n);

        for (size_t i = 0; i < n; ++i)
        {
            const double t = double (i) / rate;
            x[i] = amplitude * std::sin (2.0 * std::numbers::pi * f0 * seconds / k * (std::exp (k * t / seconds) - 1.0));
        }

        return x;
    }

    // Returns the address of the newest coefficient set, which serves as a marker: a different
    // address after a parameter change means that a new set was published. The const_cast is
    // allowed because the model itself is not a const object, only the reference to it is.
    const void* latestPublished (const auto& wrapper)
    {
        using Wrapper = std::remove_cvref_t<decltype (wrapper)>;
        return &const_cast<Wrapper&> (wrapper).getCoefficientHandOver().getLatest();
    }
}

//==================================================================================================
TEST (Peavey5150Circuit, DrivingResistancesSizeTheNetworksAndTheLanes)
{
    const auto model = makeModel (44100.0f);
    const auto r = model->getDrivingResistances();

    struct Case { const char* what; double actual, expected; };

    const Case cases[] { { "stage 1", r.stage1, 39855.07 }, { "stage 2", r.stage2, 38461.54 },
                         { "stage 3", r.stage3, 97416.43 }, { "stage 4", r.stage4, 48672.57 },
                         { "stage 5", r.stage5, 121561.19 }, { "stage 6", r.stage6, 12975.63 },
                         { "driver", r.driver, 57591.77 }, { "cathodyne cathode", r.cathodyneCathode, 654.13 } };

    // The tolerance is half a unit in the last decimal of the expected figures.
    for (const auto& c : cases)
        EXPECT_NEAR (c.actual, c.expected, 0.005) << c.what;

    // The wrapped networks are built from the stages that drive them.
    EXPECT_EQ (static_cast<const Peavey5150Interstage12Lead&> (model->getInterstage12().getFilter()).sourceResistance, r.stage1);
    // These casts are unchecked. They are valid only while each wrapper holds exactly the network
    // type named here, so a change of network in the model must be repeated in this test.
    EXPECT_EQ (static_cast<const Peavey5150TonestackLead&> (model->getToneNetwork().getFilter()).sourceResistance, r.stage6);
    EXPECT_EQ (static_cast<const Peavey5150LinearizedPowerAmpLead&> (model->getPowerAmpFilter().getFilter()).sourceResistance, r.driver);

    // Each lane carries its stage's circuit. Lanes 0, 1 and 3 are bypassed: Rp in parallel with
    // rp, as the table-driven stages. Lane 2 (Ck 1e-12 F) is unbypassed; its own valve law gives
    // a slightly different figure from stage 3's, but nowhere near a bypassed lane's 38 kohm.
    const auto& lanes = model->getFourLaneStage();
    const double laneResistances[] { r.stage1, r.stage2, r.stage3, r.stage4 };
    // Relative tolerances. Lane 2 may be off by 0.5 percent, about 487 ohm of 97416, while lane 1
    // may be off by only about 0.4 ohm of 38462.
    const double tolerances[] { 1.0e-5, 1.0e-5, 5.0e-3, 1.0e-5 };

    for (int lane = 0; lane < 4; ++lane)
    {
        EXPECT_NEAR (lanes.getLanePlateOutputResistance (lane), laneResistances[lane], tolerances[lane] * laneResistances[lane]) << lane;
        EXPECT_EQ (lanes.getOutputSelector (lane), Peavey5150::FourLaneStage::outputVoltage) << lane;
    }

    // The output stage is the one the stored pentode curves were swept for.
    const auto own = Peavey5150::Circuit::powerStage();
    const auto swept = PentodeCurves::getComponents (PentodeCurveModel::peavey5150);

    // Both halves are held against the push half of the swept components, so push and pull must
    // also agree with each other in these fields. A component changed in the circuit but not in
    // the sweep would leave the stored curves describing another stage.
    for (const auto* half : { &own.push, &own.pull })
    {
        EXPECT_EQ (half->vb, 480.0);
        EXPECT_EQ (half->vs, 475.0);
        EXPECT_EQ (half->rg, swept.push.rg);
        EXPECT_EQ (half->rs, swept.push.rs);
        EXPECT_EQ (half->rp, swept.push.rp);
        EXPECT_EQ (half->rk, swept.push.rk);
        EXPECT_EQ (half->rlp, swept.push.rlp);
        EXPECT_EQ (half->rlk, swept.push.rlk);
        EXPECT_EQ (half->cx, swept.push.cx);
        EXPECT_EQ (half->vb, swept.pull.vb);
        EXPECT_EQ (half->vs, swept.pull.vs);
    }
}

TEST (Peavey5150Circuit, LanesStartAndResetAtTheirSinglePrecisionOperatingPoints)
{
    using Lanes = Peavey5150::FourLaneStage;

    // The DC points of the lanes' circuits, rounded once to single precision.
    const double plates[] { 224.8377695536024, 232.16450868346817, 329.52838134765625, 186.04885175483793 };
    const double cathodes[] { 1.905411449199212, 1.9626059419658752, 3.96946120262146, 1.6045049536645228 };

    const auto model = makeModel();

    const auto expectAtOperatingPoint = [&] (const char* when)
    {
        const auto& lanes = model->getFourLaneStage();

        for (int lane = 0; lane < 4; ++lane)
        {
            EXPECT_EQ (lanes.getOperatingPoint (Lanes::plate, lane), float (plates[lane])) << when << " lane " << lane;
            EXPECT_EQ (lanes.getOperatingPoint (Lanes::cathode, lane), float (cathodes[lane])) << when << " lane " << lane;
            EXPECT_EQ (lanes.getOperatingPoint (Lanes::grid, lane), 0.0f);
            EXPECT_EQ (lanes.getOperatingPoint (Lanes::outputNode, lane), 0.0f);

            // Each lane remembers its node voltages for several samples. All three entries must
            // hold the DC point, since a single old value left in the history would still act on
            // the next solve.
            for (int ago = 0; ago < 3; ++ago)
                EXPECT_EQ (lanes.getNodeVoltage (Lanes::plate, lane, ago), float (plates[lane])) << when << " lane " << lane;

            for (auto c : { Lanes::gridPlateCapacitor, Lanes::cathodeCapacitor, Lanes::couplingCapacitor })
                EXPECT_EQ (lanes.getCapacitorMemory (c, lane), 0.0f) << when << " lane " << lane;

            // A lane's input is stored between samples, because the preamp writes it for the
            // following sample. It is therefore state that a reset has to clear, like the
            // capacitors.
            EXPECT_EQ (lanes.getLaneInput (lane), 0.0f) << when << " lane " << lane;
        }
    };

    expectAtOperatingPoint ("built");

    run (*model, scaled (guitarSignal (oversampledRate, 0.2), 2.0));
    // A block of constant 0.5 follows the guitar signal, so the model is left under a non-zero
    // input rather than in a fading note. The check below then proves that the plate has moved and
    // that the reset has something to undo.
    run (*model, std::vector<double> (64, 0.5));
    EXPECT_NE (model->getFourLaneStage().getNodeVoltage (Lanes::plate, 0, 0), float (plates[0]));

    model->reset();
    expectAtOperatingPoint ("reset");
}

//==================================================================================================
TEST (Peavey5150Parameters, AreRegisteredWithTheirNamesRangesAndDefaults)
{
    const auto model = makeModel (44100.0f);

    struct Case { int32 index; const char* name; float minimum, maximum, defaultValue; };

    // The ranges are in the control's own units, but the defaults are normalised positions. That
    // is why the bias controls show 0.5 although it lies outside their ranges in volts.
    const Case cases[] { { 0, "Status", 0.0f, 1.0f, 1.0f },         { 1, "Lead Gain", 0.0f, 1.0f, 0.5f },
                         { 2, "Lead Bass", 0.0f, 1.0f, 0.5f },      { 3, "Lead Mids", 0.0f, 1.0f, 0.5f },
                         { 4, "Lead Mid Shift", 0.0f, 1.0f, 0.5f }, { 5, "Lead Treble", 0.0f, 1.0f, 0.5f },
                         { 6, "Lead Volume", 0.0f, 1.0f, 0.5f },    { 7, "Lead Presence", 0.0f, 1.0f, 0.5f },
                         { 8, "Lead Resonance", 0.0f, 1.0f, 0.5f }, { 9, "Bias Main", -60.0f, -30.0f, 0.5f },
                         { 10, "Bias Push", -10.0f, 10.0f, 0.5f },  { 11, "Bias Pull", -10.0f, 10.0f, 0.5f },
                         { 12, "Pentodes Type", 0.0f, 1.0f, 0.5f }, { 13, "Circuit Mode", 0.0f, 1.0f, 0.5f } };

    // Asserted rather than expected, so that the loop does not ask for an index the model does not
    // have.
    ASSERT_EQ (model->getNumParameters(), 14);

    for (const auto& c : cases)
    {
        const auto range = model->getParameterRange (c.index);
        EXPECT_EQ (model->getParameterDefinition (c.index).name, String (c.name)) << c.index;
        EXPECT_EQ (range.minimum, c.minimum) << c.name;
        EXPECT_EQ (range.maximum, c.maximum) << c.name;
        EXPECT_EQ (range.curveType, 0) << c.name;
        EXPECT_TRUE (range.includeMin && range.includeMax) << c.name;
        EXPECT_EQ (model->getParameterDefault (c.index), c.defaultValue) << c.name;
        EXPECT_EQ (model->getParameter (c.index), c.defaultValue) << c.name;
    }

    // The normalised default 0.5 on the range from -60 to -30 gives -60 + 0.5 * 30 = -45 V.
    EXPECT_EQ (model->getParameterUnitValue (Peavey5150::biasMainParameter), -45.0f);
}

TEST (Peavey5150Parameters, AFreshModelRunsThePreampWithItsDefaults)
{
    const auto model = makeModel (44100.0f);

    // The default position 0.5 lies in the middle third of the control, which selects the preamp
    // alone. Tests that need the power stage must therefore set the mode first.
    EXPECT_EQ (model->getCircuitMode(), Peavey5150::preampOnly);
    EXPECT_EQ (model->getState(), ModuleState::Normal);
    EXPECT_EQ (model->getPowerStage().getPentodeType(), 1);
    EXPECT_EQ (model->getPowerStage().getMainBias(), -45.0);
    EXPECT_EQ (model->getPowerStage().getPushBiasOffset(), 0.0);
    EXPECT_EQ (model->getPowerStage().getPullBiasOffset(), 0.0);
    // The negative factor turns the drive of the pull half over and makes it 6 percent larger than
    // that of the push half.
    EXPECT_EQ (model->getPowerStage().getPullInputGain(), -1.06);
    // Each mode has its own output factor, applied after its last stage. The factors lie far apart
    // because the halves work at very different signal levels.
    EXPECT_EQ (model->getCircuitModeGain (Peavey5150::fullAmp), 0.0015);
    EXPECT_EQ (model->getCircuitModeGain (Peavey5150::preampOnly), 9.0);
    EXPECT_EQ (model->getCircuitModeGain (Peavey5150::powerAmpOnly), 0.00015);
}

TEST (Peavey5150Parameters, PentodeTypeAndCircuitModeDecodeInThirdsAndBiasesInVolts)
{
    const auto model = makeModel (44100.0f);

    struct Case { float value; int32 choice; };

    // The cases sit on both sides of each boundary: 0.3333 still gives 0, while one third itself
    // already gives 1. At the upper end, 1.0 times three would be 3, yet it has to stay at the
    // last choice, 2.
    const Case cases[] { { 0.0f, 0 }, { 0.3333f, 0 }, { 1.0f / 3.0f, 1 }, { 0.5f, 1 }, { 0.6666f, 1 },
                         { 2.0f / 3.0f, 2 }, { 0.9999f, 2 }, { 1.0f, 2 } };

    for (const auto& c : cases)
    {
        model->setParameter (Peavey5150::pentodesTypeParameter, c.value);
        model->setParameter (Peavey5150::circuitModeParameter, c.value);
        EXPECT_EQ (model->getPowerStage().getPentodeType(), c.choice) << c.value;
        EXPECT_EQ (model->getCircuitMode(), c.choice) << c.value;
    }

    model->setParameter (Peavey5150::biasMainParameter, 0.0f);
    model->setParameter (Peavey5150::biasPushParameter, 1.0f);
    model->setParameter (Peavey5150::biasPullParameter, 0.25f);
    EXPECT_EQ (model->getPowerStage().getMainBias(), -60.0);
    EXPECT_EQ (model->getPowerStage().getPushBiasOffset(), 10.0);
    // A quarter of the way from -10 to 10 is -10 + 0.25 * 20 = -5 V.
    EXPECT_EQ (model->getPowerStage().getPullBiasOffset(), -5.0);
}

//==================================================================================================
TEST (Peavey5150Processing, StatusBelowOneHalfBypassesTheModel)
{
    const auto model = makeModel();
    const auto x = guitarSignal (oversampledRate, 0.05);

    // One half itself counts as on, so the two values tested are the last one below the switch
    // point in four decimals and the switch point.
    model->setParameter (Peavey5150::statusParameter, 0.4999f);
    EXPECT_EQ (model->getState(), ModuleState::Bypassed);
    // Bypass must return the input bit for bit, with no mode gain applied to it.
    EXPECT_EQ (run (*model, x), x);

    model->setParameter (Peavey5150::statusParameter, 0.5f);
    EXPECT_EQ (model->getState(), ModuleState::Normal);
    EXPECT_NE (run (*model, x), x);
}

TEST (Peavey5150Processing, CircuitModesRunTheirHalvesWithTheirGains)
{
    const auto x = scaled (guitarSignal (oversampledRate, 0.3), 1.5);

    struct Case { float value; double gain; bool preamp, powerAmp; };

    // Control value 0 runs both halves, 0.5 the preamp alone and 1 the power amp alone, each with
    // the factor that must follow it.
    const Case cases[] { { 0.5f, 9.0, true, false }, { 0.0f, 0.0015, true, true }, { 1.0f, 0.00015, false, true } };

    for (const auto& c : cases)
    {
        const auto model = makeModel();
        // Processing changes a model's state, so the expected signal needs a second model that
        // starts from the same point. The twin keeps its default mode, because its halves are
        // called directly.
        const auto twin = makeModel();

        model->setParameter (Peavey5150::circuitModeParameter, c.value);
        const auto actual = run (*model, x);

        std::vector<double> expected = x;

        // Uses the same blocks of 64 as run, so both models see the same block boundaries.
        for (size_t start = 0; start < x.size(); start += 64)
        {
            const auto n = int32 (std::min<size_t> (64, x.size() - start));
            double* block = expected.data() + start;

            // The block is input and output at once, so this also requires both halves to work in
            // place. The power amp takes the preamp's result from the same memory, and the gain
            // follows only after both.
            if (c.preamp)
                twin->processPreamp (block, block, n);

            if (c.powerAmp)
                twin->processPowerAmp (block, block, n);

            for (int32 i = 0; i < n; ++i)
                block[i] *= c.gain;
        }

        EXPECT_EQ (actual, expected) << "circuit mode value " << c.value;
        // Two silent signals would also be equal, so the output must have a real level.
        EXPECT_GT (peakOf (actual), 1.0e-3) << "circuit mode value " << c.value;
    }
}

TEST (Peavey5150Processing, PreampRunsTheLanesStagesAndNetworksInSignalOrder)
{
    using C = Peavey5150::Circuit;

    const auto model = makeModel();
    const double fs = oversampledRate;
    // The source resistances come from the model, so this test covers the order and wiring of the
    // parts. Their values are checked in the circuit test above.
    const auto r = model->getDrivingResistances();

    // The same circuit put together here from its parts.
    const auto& koren = CircuitModels::korenTriodeSet();
    Peavey5150::FourLaneStage lanes (CircuitModels::vectorizedVantorTriodeSet(), oversampledRate);
    auto lane2 = C::stage3 (r.stage2);
    // The four-lane stage has a cathode capacitor in each lane. Stage 3 has an unbypassed cathode,
    // so its lane gets 1 pF, which is too small to matter at audio frequencies.
    lane2[TriodeStageComponents::cathodeBypassCapacitance] = 1.0e-12;
    lanes.setLaneComponentValues (0, C::stage1());
    lanes.setLaneComponentValues (1, C::stage2());
    lanes.setLaneComponentValues (2, lane2);
    lanes.setLaneComponentValues (3, C::stage4());
    lanes.setOutputScales();

    for (int lane = 0; lane < 4; ++lane)
    {
        const auto p = Peavey5150::laneOperatingPoints()[size_t (lane)];
        // Without the stored DC points the lanes would start from another state than the model's,
        // and the exact comparison would not hold.
        lanes.setLaneOperatingPoint (lane, p.grid, p.plate, p.cathode, p.output);
    }

    UnbypassedCathodeTriodeStage stage5 (koren, C::stage5 (r.stage4), plateTap, fs);
    UnbypassedCathodeWithLoadToGridFeedbackTriodeStage stage6 (koren, C::stage6(), plateTap, fs);
    // The output is taken from the cathode of this stage, whereas stages 5 and 6 give their plate
    // voltage. This is why the effects loop network is sized with the cathodyne's cathode
    // resistance.
    CathodyneStage cathodyne (koren, C::cathodyne(), cathodyneCathodeTap, fs);
    Peavey5150InputFilter input (5000.0, oversampledRate);
    auto gain = makeCircuitFactorizer (std::make_unique<Peavey5150Interstage12Lead> (r.stage1, oversampledRate));
    Peavey5150Interstage23Lead i23 (r.stage2, oversampledRate);
    Peavey5150Interstage34Lead i34 (r.stage3, oversampledRate);
    Peavey5150Interstage45Lead i45 (r.stage4, oversampledRate);
    Peavey5150Interstage56Lead i56 (r.stage5, oversampledRate);
    auto tone = makeCircuitFactorizer (std::make_unique<Peavey5150TonestackLead> (r.stage6, oversampledRate));

    const auto x = scaled (guitarSignal (oversampledRate, 0.3), 2.0);
    std::vector<double> expected (x.size());

    for (size_t i = 0; i < x.size(); ++i)
    {
        // All four lanes are solved together, so each lane works on the input stored during the
        // previous sample. What enters lane 0 at sample 0 reaches lane 1 at sample 1, lane 2 at
        // sample 2 and lane 3 at sample 3. The model must show the same three samples of delay.
        lanes.processSample (float (input.processSample (x[i])));
        const double y0 = lanes.getLaneOutput (0), y1 = lanes.getLaneOutput (1);
        const double y2 = lanes.getLaneOutput (2), y3 = lanes.getLaneOutput (3);
        // The lanes calculate in single precision and the networks in double. The conversion to
        // float belongs exactly here, after the network, because rounding at another point would
        // change the last bits.
        lanes.setLaneInput (1, float (gain->processSample (y0)));
        lanes.setLaneInput (2, float (i23.processSample (y1)));
        lanes.setLaneInput (3, float (i34.processSample (y2)));
        // Reads from the inside out: network 4-5, stage 5, network 5-6, stage 6. No delay arises
        // on this path, so the tone stack and the cathodyne still work within the same sample.
        const double w = stage6.processSample (i56.processSample (stage5.processSample (i45.processSample (y3))));
        expected[i] = cathodyne.processSample (tone->processSample (w));
    }

    std::vector<double> actual (x.size());
    // The whole signal goes in as one block, while run uses blocks of 64.
    model->processPreamp (x.data(), actual.data(), int32 (x.size()));

    EXPECT_EQ (actual, expected);
    EXPECT_GT (peakOf (actual), 1.0e-3);
}

TEST (Peavey5150Processing, PowerAmpRunsTheLoopNetworkThePowerAmpNetworkAndThePowerStage)
{
    const auto model = makeModel();
    const auto r = model->getDrivingResistances();

    Peavey5150FXLoop loop (r.cathodyneCathode, oversampledRate);
    auto network = makeCircuitFactorizer (std::make_unique<Peavey5150LinearizedPowerAmpLead> (r.driver, oversampledRate));
    ParametricPushPullPentodeCoupledStages stage (Peavey5150::Circuit::powerStage(), 1, -49.0, -1.06, oversampledRate, false);
    // The pentode curves must be in place before the stage is primed and run, as they describe the
    // valves it calculates with.
    PentodeCurves::get (PentodeCurveModel::peavey5150).installInto (stage);
    stage.setParameter (ParametricPushPullPentodeCoupledStages::mainBiasParameter, 0.5f);
    // The comparison starts with the first sample, so the stage built here has to be primed with
    // the same bias figures as the one in the model.
    stage.primeStages (0, -45.0, -45.0);
    stage.primeStages (1, -45.0, -45.0);
    stage.primeStages (2, -57.0, -57.0);

    // Loud enough to reach grid current and cut-off.
    const auto x = scaled (guitarSignal (oversampledRate, 0.3), 150.0);
    std::vector<double> expected (x.size()), actual (x.size());

    // The factors 0.1 and 10 do not cancel out, because the power stage between them is not
    // linear. Leaving out both would drive the stage ten times harder and change the distortion,
    // not just the level.
    for (size_t i = 0; i < x.size(); ++i)
        expected[i] = 10.0 * stage.processSample (network->processSample (0.1 * loop.processSample (x[i])));

    model->processPowerAmp (x.data(), actual.data(), int32 (x.size()));

    EXPECT_EQ (actual, expected);
    EXPECT_GT (peakOf (actual), 100.0);
}

//==================================================================================================
TEST (Peavey5150Filters, UnchangedCoefficientsPublishNothing)
{
    const auto model = makeModel();

    struct Case { int32 parameter; float from, to; bool publishes; };

    // Bass and volume pass a taper and the pot clamp: 0 and 0.0005 both end at the clamp.
    const Case cases[] { { Peavey5150::leadGainParameter, 0.5f, 0.5f, false },
                         { Peavey5150::leadBassParameter, 0.0f, 0.0005f, false },
                         { Peavey5150::leadVolumeParameter, 1.0f, 0.9999f, false },
                         { Peavey5150::leadPresenceParameter, 0.5f, 0.5f, false },
                         { Peavey5150::leadTrebleParameter, 0.5f, 0.6f, true },
                         { Peavey5150::leadResonanceParameter, 0.5f, 0.3f, true },
                         { Peavey5150::leadGainParameter, 0.5f, 0.7f, true } };

    for (const auto& c : cases)
    {
        // The starting value is set before the addresses are read, so only the step to the second
        // value is counted. Controls keep their values from one case to the next.
        model->setParameter (c.parameter, c.from);

        const void* before[] { latestPublished (model->getInterstage12()), latestPublished (model->getToneNetwork()),
                               latestPublished (model->getPowerAmpFilter()) };

        model->setParameter (c.parameter, c.to);

        const void* after[] { latestPublished (model->getInterstage12()), latestPublished (model->getToneNetwork()),
                              latestPublished (model->getPowerAmpFilter()) };

        // Counts how many of the three networks received new coefficients. A control belongs to
        // one network, so a real change must give exactly 1, and a change that ends in the same
        // component values must give 0.
        const int changed = int (before[0] != after[0]) + int (before[1] != after[1]) + int (before[2] != after[2]);
        EXPECT_EQ (changed, c.publishes ? 1 : 0) << "parameter " << c.parameter << " " << c.from << " -> " << c.to;
    }
}

TEST (Peavey5150Filters, LeadVolumeCrossfadesAndLeadBassSwitchesWithinOneSample)
{
    const auto model = makeModel();
    model->setParameter (Peavey5150::circuitModeParameter, 0.0f);

    const auto x = guitarSignal (oversampledRate, 0.2);
    run (*model, x);

    const auto& tone = model->getToneNetwork();
    double one[1] { 0.1 }, out[1] {};

    // Volume: its top pole moves by far more than the threshold.
    model->setParameter (Peavey5150::leadVolumeParameter, 0.51f);
    // The new coefficients are picked up while processing, so one sample has to pass before the
    // crossfade can be seen.
    model->processMonoToMono (one, out, 1);
    EXPECT_TRUE (tone.isCrossfading());
    // 10 ms at 176.4 kHz are 1764 samples.
    EXPECT_EQ (tone.getCrossfadeLength(), 1764);

    // Together with the sample above this makes 1765, just enough to outlast the fade. It must be
    // over before the bass changes, or the next check would see the old fade.
    for (int i = 0; i < 1764; ++i)
        model->processMonoToMono (one, out, 1);

    EXPECT_FALSE (tone.isCrossfading());

    // Bass: the roots move less than the threshold; the new sections take over at once.
    std::vector<double> before;

    // Notes the first numerator coefficient of each active section, which is enough to show
    // whether the sections were replaced.
    for (int32 s = 0; s < tone.getActiveCount(); ++s)
        before.push_back (tone.getActiveSection (s).digitalNumerator[0]);

    model->setParameter (Peavey5150::leadBassParameter, 0.6f);
    model->processMonoToMono (one, out, 1);
    EXPECT_FALSE (tone.isCrossfading());

    std::vector<double> after;

    for (int32 s = 0; s < tone.getActiveCount(); ++s)
        after.push_back (tone.getActiveSection (s).digitalNumerator[0]);

    EXPECT_NE (before, after);
    EXPECT_TRUE (std::isfinite (out[0]));
}

TEST (Peavey5150Filters, ARateChangeReachesEveryFilterAndStage)
{
    const auto model = makeModel (44100.0f);
    model->setSampleRate (192000.0f);

    EXPECT_EQ (model->getFourLaneStage().getSampleRate(), 192000.0f);
    EXPECT_EQ (model->getInterstage12().getFilter().getSampleRate(), 192000.0f);
    EXPECT_EQ (model->getToneNetwork().getFilter().getSampleRate(), 192000.0f);
    EXPECT_EQ (model->getPowerAmpFilter().getFilter().getSampleRate(), 192000.0f);
    // The crossfade keeps its duration of 10 ms, so its length in samples must follow the rate:
    // 0.01 * 192000 = 1920.
    EXPECT_EQ (model->getToneNetwork().getCrossfadeLength(), 1920);
    EXPECT_EQ (model->getStage5().getSampleRate(), 192000.0);
    EXPECT_EQ (model->getStage6().getSampleRate(), 192000.0);
}

//==================================================================================================
TEST (Peavey5150Processing, ResetReturnsToTheStateOfAFreshModel)
{
    const auto model = makeModel();
    const auto fresh = makeModel();
    model->setParameter (Peavey5150::circuitModeParameter, 0.0f);
    fresh->setParameter (Peavey5150::circuitModeParameter, 0.0f);

    run (*model, scaled (guitarSignal (oversampledRate, 0.3, 11), 3.0));
    // The circuit mode is not set again after the reset, so the exact comparison also shows that
    // reset keeps the parameters. Anything left over in a filter, capacitor or crossfade would
    // make the two signals differ.
    model->reset();

    const auto x = guitarSignal (oversampledRate, 0.2);
    EXPECT_EQ (run (*model, x), run (*fresh, x));
}

TEST (Peavey5150Processing, SilenceSettlesAfterConstructionAfterResetAndAfterALoudPassage)
{
    // The lanes start from their stored DC points, a fraction of a volt off the equilibrium of
    // their single-precision solve, so a fresh or reset model settles for a moment. After a loud
    // passage the lanes' coupling capacitors discharge with the circuit's own time constants
    // (seconds: 1 uF into megohm loads); the interstage networks keep the discharge itself out of
    // the output, but while it lasts the single-precision solve leaves a floor some 100 dB under
    // full scale, which dies down with it.
    const std::vector<double> silence (size_t (5 * oversampledRate), 0.0);
    const auto loud = scaled (guitarSignal (oversampledRate, 1.0), 3.0);

    // Seconds until every later 10 ms frame has an RMS below the bar.
    const auto settlingSeconds = [] (const std::vector<double>& y, double bar)
    {
        const size_t frame = size_t (oversampledRate / 100);
        // Holds the end of the last frame that reached the bar, so one late loud frame moves the
        // result back to that point. If the frame starting at sample 5292 is the last loud one,
        // the result is 7056 / 176400 = 0.04 s. A signal that is quiet throughout gives 0.
        size_t settled = 0;

        for (size_t start = 0; start + frame <= y.size(); start += frame)
        {
            double sum = 0.0;

            for (size_t i = start; i < start + frame; ++i)
                sum += y[i] * y[i];

            if (std::sqrt (sum / double (frame)) >= bar)
                settled = start + frame;
        }

        return double (settled) / oversampledRate;
    };

    const size_t oneSecond = size_t (oversampledRate);

    for (const float mode : { 0.0f, 0.5f, 1.0f })
    {
        SCOPED_TRACE (mode);
        const auto model = makeModel();
        model->setParameter (Peavey5150::circuitModeParameter, mode);

        const auto fresh = run (*model, silence);
        EXPECT_LT (settlingSeconds (fresh, 1.0e-5), 1.0);
        // The RMS of a frame can hide a single click, so the samples after the first second are
        // also checked one by one.
        EXPECT_LT (peakOf (fresh, oneSecond), 1.0e-5);

        run (*model, loud);
        const auto tail = run (*model, silence);
        // The bars follow the slow discharge: about -90 dB must be reached within two seconds and
        // -100 dB within four.
        EXPECT_LT (settlingSeconds (tail, 3.0e-5), 2.0);
        EXPECT_LT (settlingSeconds (tail, 1.0e-5), 4.0);
        EXPECT_LT (peakOf (tail, 2 * oneSecond), 1.0e-4);

        // Accepts exact zeros and normal numbers only. This rules out NaN and infinity as well as
        // subnormal values, which many processors handle much more slowly in a decaying tail.
        for (const double v : tail)
            ASSERT_TRUE (v == 0.0 || std::fpclassify (v) == FP_NORMAL);

        // The loud passage is repeated so that the reset starts from charged capacitors and not
        // from the silence just played.
        run (*model, loud);
        model->reset();
        const auto afterReset = run (*model, silence);
        EXPECT_LT (settlingSeconds (afterReset, 1.0e-5), 1.0);
        EXPECT_LT (peakOf (afterReset, oneSecond), 1.0e-5);
    }
}

TEST (Peavey5150Processing, RecoversFromANonFiniteBlockThroughReset)
{
    // What the processor's guard does after a non-finite block: reset every unit. A crossfade of
    // the tone stack runs while the bad block passes.
    const auto model = makeModel();
    model->setParameter (Peavey5150::circuitModeParameter, 0.0f);
    // The new volume starts a crossfade in the next block. At 1764 samples it lasts far longer
    // than the 64 bad ones, so both sets of sections are in use while the bad values pass.
    model->setParameter (Peavey5150::leadVolumeParameter, 0.8f);

    std::vector<double> bad (64, std::numeric_limits<double>::infinity());
    bad[3] = std::numeric_limits<double>::quiet_NaN();
    run (*model, bad);
    // Makes sure that the reset really meets a running fade; without one the test would cover less
    // than it claims.
    ASSERT_TRUE (model->getToneNetwork().isCrossfading());
    model->reset();

    const auto out = run (*model, guitarSignal (oversampledRate, 0.5));

    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_TRUE (std::isfinite (out[i])) << i;
}

TEST (Peavey5150Processing, InsideItsWrapperWithTheUnmixedOneSecondLine)
{
    // The chain leaves this model's latency line at its full second with mix 0. After a
    // non-finite block the reset must also clear the line, or the NaN comes back a second later.
    AmplifierModel wrapper (std::make_unique<Peavey5150> ("Amp 2", 44100.0f), nullptr, nullptr, 1.0, 44100.0f);
    EXPECT_EQ (wrapper.getNumParameters(), Peavey5150::numParameters);
    EXPECT_EQ (wrapper.getParameterDefinition (Peavey5150::leadMidShiftParameter).name, String ("Lead Mid Shift"));
    // With a mix of 0 the delayed signal cannot be heard, but the line may still take in samples,
    // which is what the reset has to deal with.
    EXPECT_EQ (wrapper.getLatencyDelay().getMix(), 0.0);

    wrapper.setSampleRate (oversampledRate);
    wrapper.setParameter (Peavey5150::circuitModeParameter, 0.0f);
    EXPECT_EQ (wrapper.getModel().getCircuitMode(), Peavey5150::fullAmp);

    std::vector<double> bad (64, std::numeric_limits<double>::quiet_NaN()), out (64);
    wrapper.processMonoToMono (bad.data(), out.data(), 64);
    wrapper.reset();

    // 1.1 seconds are longer than the line's one second, so whatever the reset left in it would
    // come out within this signal.
    const auto input = guitarSignal (oversampledRate, 1.1);
    std::vector<double> after (input.size());
    wrapper.processMonoToMono (input.data(), after.data(), int32 (input.size()));

    for (size_t i = 0; i < after.size(); ++i)
        ASSERT_TRUE (std::isfinite (after[i])) << i;
}

TEST (Peavey5150Processing, OutputStaysFiniteOverFullScaleSweepsAndEveryControlCorner)
{
    const auto model = makeModel();
    model->setParameter (Peavey5150::circuitModeParameter, 0.0f);

    // One long full-scale sweep, a new corner of the eight filter controls every 10 ms.
    const auto x = sweep (oversampledRate, 2.56, 1.0);
    // Each corner gets 1764 samples, or 10 ms. A crossfade has the same length at this rate, so
    // the corners change about as fast as the fades can finish.
    const size_t segment = x.size() / 256;
    const int32 filterControls[] { 1, 2, 3, 4, 5, 6, 7, 8 };

    for (size_t corner = 0; corner < 256; ++corner)
    {
        // Each bit of the corner number places one control at its lower or upper end. Corner 5,
        // binary 101, turns up parameters 1 and 3, gain and mids, and leaves the other six at 0.
        for (int bit = 0; bit < 8; ++bit)
            model->setParameter (filterControls[bit], (corner >> bit) & 1 ? 1.0f : 0.0f);

        std::vector<double> part (x.begin() + std::ptrdiff_t (corner * segment), x.begin() + std::ptrdiff_t ((corner + 1) * segment));
        const auto y = run (*model, part);

        for (const double v : y)
            ASSERT_TRUE (std::isfinite (v)) << "corner " << corner;
    }

    // Bias and pentode corners with the filters at their loudest.
    const auto loud = sweep (oversampledRate, 0.1, 1.0);

    // The last filter corner, 255, left all eight controls at 1, and they stay there for these
    // runs. The three type values select the pentode choices 0, 1 and 2.
    for (const float type : { 0.0f, 0.5f, 1.0f })
        for (int corner = 0; corner < 8; ++corner)
        {
            model->setParameter (Peavey5150::pentodesTypeParameter, type);
            // Bit 0 sets the main bias, bit 1 the push offset and bit 2 the pull offset. Corner 6
            // thus means -60 V with both offsets at +10 V.
            model->setParameter (Peavey5150::biasMainParameter, corner & 1 ? 1.0f : 0.0f);
            model->setParameter (Peavey5150::biasPushParameter, corner & 2 ? 1.0f : 0.0f);
            model->setParameter (Peavey5150::biasPullParameter, corner & 4 ? 1.0f : 0.0f);

            const auto y = run (*model, loud);

            for (const double v : y)
                ASSERT_TRUE (std::isfinite (v)) << "type " << type << " corner " << corner;
        }
}

TEST (Peavey5150Processing, ProcessingParametersResetAndRateChangesDoNotAllocate)
{
    const auto model = makeModel();
    const auto x = guitarSignal (oversampledRate, 0.05);
    std::vector<double> y (x.size());

    // Counting starts here, after the model, the input and the output buffer have taken their
    // memory.
    Testing::ScopedAllocationCheck check;

    for (int32 index = 0; index < Peavey5150::numParameters; ++index)
    {
        model->setParameter (index, 0.3f);
        model->processMonoToMono (x.data(), y.data(), int32 (x.size()));
    }

    model->setParameter (Peavey5150::circuitModeParameter, 0.0f);
    // The loop left Status at 0.3, which is below one half and bypasses the model. It has to be on
    // again for the next blocks to run through the circuit.
    model->setParameter (Peavey5150::statusParameter, 1.0f);
    model->processMonoToMono (x.data(), y.data(), int32 (x.size()));
    model->reset();
    model->setSampleRate (192000.0f);
    model->processMonoToMono (x.data(), y.data(), int32 (x.size()));

    // Stopped before the result is reported, since building a test message may itself allocate.
    check.stop();
    EXPECT_TRUE (check.isClean()) << check.describe ("Peavey5150 processing, parameters, reset and rate change");
}

TEST (Peavey5150Stress, ParameterChangesFromAnotherThreadWhileProcessing)
{
    // Every parameter moves on a second thread while the audio thread runs blocks: filter
    // controls cross through the wrappers' hand-over, the rest are atomic stores.
    const auto model = makeModel();
    const auto x = guitarSignal (oversampledRate, 0.25);
    std::atomic<bool> done { false };

    std::thread controls ([&]
    {
        for (int k = 0; ! done.load(); ++k)
        {
            const auto index = int32 (k % Peavey5150::numParameters);
            // Status is held at 1 so that the model keeps processing. The other values jump about
            // in steps of 0.01 from 0 to 1: k = 1 gives 0.37 and k = 3 gives 111 % 101 = 10, thus
            // 0.10.
            const float value = index == Peavey5150::statusParameter ? 1.0f : float ((k * 37) % 101) / 100.0f;
            model->setParameter (index, value);
        }
    });

    std::vector<double> y (64);
    // Failures are gathered here and reported after the join. An assertion inside the loop would
    // leave the function while the thread is still joinable, and its destructor would then end the
    // program.
    bool finite = true;

    for (int pass = 0; pass < 4; ++pass)
        for (size_t start = 0; start + 64 <= x.size(); start += 64)
        {
            model->processMonoToMono (x.data() + start, y.data(), 64);

            for (const double v : y)
                finite = finite && std::isfinite (v);
        }

    // The flag must be set before the join, because the control thread ends only when it sees it.
    done.store (true);
    controls.join();
    EXPECT_TRUE (finite);
}

//==================================================================================================
TEST (Peavey5150Golden, EachCircuitModeOnAGuitarPerformance)
{
    const auto x = guitarSignal (oversampledRate, 2.0);

    struct Case { float value; const char* name; };

    for (const auto& c : { Case { 0.0f, "peavey5150-full-amp" }, Case { 0.5f, "peavey5150-preamp" },
                           Case { 1.0f, "peavey5150-power-amp" } })
    {
        // Every mode starts from a new model, so no reference depends on the mode that ran before
        // it.
        const auto model = makeModel();
        model->setParameter (Peavey5150::circuitModeParameter, c.value);

        // The power amplifier alone takes a preamplifier's level.
        expectMatchesGolden (c.name, run (*model, c.value == 1.0f ? scaled (x, 100.0) : x), oversampledRate);
    }
}

TEST (Peavey5150Golden, ToneControlsAutomatedWhilePlaying)
{
    const auto model = makeModel();
    model->setParameter (Peavey5150::circuitModeParameter, 0.0f);

    const auto x = guitarSignal (oversampledRate, 2.0);
    std::vector<double> y (x.size());
    // Only whole blocks are processed: 352800 samples would give 5512 blocks and leave 32 over.
    const size_t blocks = x.size() / 64;

    for (size_t b = 0; b < blocks; ++b)
    {
        // Slow sweeps of the tone stack, the gain and the presence, each at its own pace.
        const double t = double (b) / double (blocks);
        // Over the whole performance the bass makes one full cycle and the mids two, starting
        // downwards, while the presence makes three between 0.1 and 0.9. The changes come from
        // this thread at block starts, so each run places them on the same samples and the
        // reference can be matched.
        model->setParameter (Peavey5150::leadBassParameter, float (0.5 + 0.5 * std::sin (2.0 * std::numbers::pi * t)));
        model->setParameter (Peavey5150::leadMidsParameter, float (0.5 - 0.5 * std::sin (4.0 * std::numbers::pi * t)));
        model->setParameter (Peavey5150::leadTrebleParameter, float (t));
        model->setParameter (Peavey5150::leadVolumeParameter, float (0.2 + 0.6 * t));
        model->setParameter (Peavey5150::leadGainParameter, float (1.0 - 0.8 * t));
        model->setParameter (Peavey5150::leadPresenceParameter, float (0.5 + 0.4 * std::sin (6.0 * std::numbers::pi * t)));

        model->processMonoToMono (x.data() + b * 64, y.data() + b * 64, 64);
    }

    // Cuts off the samples after the last whole block, which were never processed and would add
    // plain zeros to the reference.
    y.resize (blocks * 64);
    expectMatchesGolden ("peavey5150-tone-automation", y, oversampledRate);
}

TEST (Peavey5150Aliasing, AtFourTimes48kHz)
{
    // Full amplifier at default controls. A soft note (-50 dBFS, already distorted) keeps its
    // aliases 60 dB under the fundamental. At guitar level the preamplifier squares the sine off
    // with edges far sharper than a sample at 192 kHz; its harmonics fall as 1/h past the inner
    // Nyquist frequency and fold back some 37 to 40 dB under the fundamental (bars 6 dB above the
    // measured figures).
    struct Case { double frequency, level, barDb; };

    // The level 0.003 is about -50 dBFS. The upper bars contain the 6 dB of room: -33.6 stands for
    // a measured -39.6 dB and -31.3 for -37.3 dB.
    const Case cases[] { { 1000.0, 0.003, -60.0 }, { 5000.0, 0.003, -60.0 }, { 1000.0, 0.3, -33.6 }, { 5000.0, 0.3, -31.3 } };

    for (const auto& c : cases)
    {
        auto model = std::make_unique<Peavey5150> ("Amp 2", 44100.0f);
        model->setParameter (Peavey5150::circuitModeParameter, 0.0f);

        // The measurement takes over ownership of the model, so each case has to build its own.
        const auto m = measureAliasing (std::move (model), c.frequency, c.level);
        EXPECT_LT (m.aliasDecibels(), c.barDb) << m.frequency << " Hz at " << c.level;
    }
}
