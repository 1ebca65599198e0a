/*
 * Checks the amplifier model from two sides: its getters show that parameter values and sample
 * rates reach the circuit parts, and sample runs show what those parts do to a signal. Helpers
 * build a model at a chosen rate and circuit mode, feed it a signal block by block and measure the
 * result. Signal runs are compared with a second model, with parts assembled by hand, with stored
 * goldens or with plain level bars. The model keeps its state between calls, so tests that compare
 * two runs give each its own fresh model, while the reset tests deliberately reuse one.
 */
#include "dsp/amps/AmplifierModel.h"
#include "dsp/amps/VoxAC30/VoxAC30.h"
#include "dsp/circuits/PentodeCurves.h"

#include "dsp/amps/support/AliasingHarness.h"
#include "dsp/amps/support/Goldens.h"
#include "dsp/amps/support/GuitarSignal.h"
#include "support/AllocationChecker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

using namespace Vantor;
using namespace Vantor::AmpTesting;

namespace
{
    using Model = VoxAC30;

    constexpr float testRate = 192000.0f;   // 48 kHz, four times oversampled
    constexpr double silenceBar = 1e-6;     // -120 dBFS

    // The model is built at 44.1 kHz and then moved to the wanted rate, so each test using this
    // helper also goes through the rate change. A negative mode keeps the circuit mode the model
    // starts with.
    std::unique_ptr<Model> makeModel (float rate = testRate, int32 mode = -1)
    {
        auto model = std::make_unique<Model> ("Amp 3", 44100.0f);
        model->setSampleRate (rate);

        if (mode >= 0)
            model->setCircuitMode (mode);

        return model;
    }

    // Works through the input in blocks, the last one taking what is left: 100 samples at the
    // default size give blocks of 64 and 36. The model is not reset here, so a second call carries
    // on from the state the first one left. The block size must be above zero, or the loop would
    // not advance.
    std::vector<double> run (Model& model, const std::vector<double>& input, int32 blockSize = 64)
    {
        std::vector<double> out (input.size());

        for (size_t start = 0; start < input.size(); start += size_t (blockSize))
        {
            const auto n = int32 (std::min<size_t> (size_t (blockSize), input.size() - start));
            model.processMonoToMono (input.data() + start, out.data() + start, n);
        }

        return out;
    }

    // The second argument skips a settling stretch at the start. If it lies at or past the end, or
    // the signal is empty, the result is 0.
    double peakOf (const std::vector<double>& x, size_t from = 0)
    {
        double peak = 0.0;

        for (size_t i = from; i < x.size(); ++i)
            peak = std::max (peak, std::abs (x[i]));

        return peak;
    }

    // Starts at phase 0, so the first sample is 0 and the signal begins without a jump. A
    // fractional sample count is cut off.
    std::vector<double> sine (double hz, double amplitude, double seconds, double rate)
    {
        std::vector<double> x (size_t (seconds * rate));

        for (size_t i = 0; i < x.size(); ++i)
            x[i] = amplitude * std::sin (2.0 * std::numbers::pi * hz * double (i) / rate);

        return x;
    }
}

//==================================================================================================
TEST (VoxAC30, ParametersAndAFreshModel)
{
    const Model model ("Amp 3", 44100.0f);

    struct Case
    {
        int32 index;
        const char* name;
        float defaultValue, minimum, maximum;
    };

    // Defaults are control positions from 0 to 1, while ranges are in the parameter's own unit.
    // That is why the tremolo rate has a default of 0.5 outside its range of 1 to 10: it stands
    // for 1 + 9 x 0.5 = 5.5 Hz, the rate checked further down.
    const Case cases[] {
        { Model::statusParameter, "Status", 1.0f, 0.0f, 1.0f },
        { Model::modeParameter, "Mode", 1.0f, 0.0f, 1.0f },
        { Model::gainParameter, "Gain", 0.5f, 0.0f, 1.0f },
        { Model::bassParameter, "Bass", 0.5f, 0.0f, 1.0f },
        { Model::trebleParameter, "Treble", 0.5f, 0.0f, 1.0f },
        { Model::volumeParameter, "Volume", 0.5f, 0.0f, 1.0f },
        { Model::toneCutParameter, "Tone Cut", 0.5f, 0.0f, 1.0f },
        { Model::biasMainParameter, "Bias Main", 0.5f, 0.0f, 1.0f },
        { Model::biasPushParameter, "Bias Push", 0.5f, 0.0f, 1.0f },
        { Model::biasPullParameter, "Bias Pull", 0.5f, 0.0f, 1.0f },
        { Model::pentodesTypeParameter, "Pentodes Type", 0.5f, 0.0f, 1.0f },
        { Model::tremoloRateParameter, "Tremolo Rate", 0.5f, 1.0f, 10.0f },
        { Model::tremoloDepthParameter, "Tremolo Depth", 0.0f, 0.0f, 1.0f },
        { Model::circuitModeParameter, "Parameter 13", 0.5f, 0.0f, 1.0f },
    };

    // A parameter added to or removed from the model stops the test here, before the table is used
    // as indices.
    ASSERT_EQ (model.getNumParameters(), 14);

    for (const Case& c : cases)
    {
        const auto& definition = model.getParameterDefinition (c.index);
        EXPECT_EQ (definition.name, String (c.name)) << c.index;
        EXPECT_EQ (model.getParameterDefault (c.index), c.defaultValue) << c.name;
        // The inner parentheses keep the preprocessor from splitting the braced values at their
        // commas into separate macro arguments.
        EXPECT_EQ (model.getParameterRange (c.index), (ParameterRange { c.minimum, c.maximum, 0, 0.0f, 0.0f, true, true })) << c.name;
    }

    // The placeholder circuit-mode parameter's 0.5 leaves a fresh model running the preamplifier.
    EXPECT_EQ (model.getCircuitMode(), Model::preampOnly);
    // The mode gains are negative, so they also invert the signal. The test of the circuit modes
    // repeats these three numbers as literals and must change together with them.
    EXPECT_EQ (model.getCircuitModeGain (Model::fullAmp), -0.002);
    EXPECT_EQ (model.getCircuitModeGain (Model::preampOnly), -0.0315);
    EXPECT_EQ (model.getCircuitModeGain (Model::powerAmpOnly), -0.025);
    EXPECT_EQ (model.getState(), int32 (ModuleState::Normal));

    // Each network is driven by the output resistance of the stage in front of it.
    EXPECT_NEAR (model.getFirstStage().getOutputResistance(), 48672.566, 1e-3);
    EXPECT_NEAR (model.getSecondStage().getOutputResistance(), 1738.78, 1e-2);
    EXPECT_EQ (model.getInputFilter().sourceResistance, 5000.0);
    // The cast is to a reference, so a network of another type throws std::bad_cast and fails the
    // test instead of yielding a null pointer.
    EXPECT_EQ (dynamic_cast<const VoxAC30Interstage12TopBoost&> (model.getInterstage().getFilter()).sourceResistance,
               model.getFirstStage().getOutputResistance());
    EXPECT_EQ (dynamic_cast<const VoxAC30TonestackTopBoost&> (model.getToneStack().getFilter()).sourceResistance,
               model.getSecondStage().getOutputResistance());
    EXPECT_EQ (dynamic_cast<const VoxAC30LinearizedPowerAmp&> (model.getPowerAmpNetwork().getFilter()).sourceResistance, 0.0);

    // Output stage: type 4, quiescent grids at 0 V (-45 V main bias plus the +45 V global offset).
    const auto& power = model.getPowerStage();
    EXPECT_EQ (power.getPentodeType(), 4);
    // These follow from the bias controls resting at 0.5: 30 x 0.5 - 60 = -45 V for the main bias
    // and 20 x 0.5 - 10 = 0 V for each offset.
    EXPECT_EQ (power.getMainBias(), -45.0);
    EXPECT_EQ (power.getPushBiasOffset(), 0.0);
    EXPECT_EQ (power.getPullBiasOffset(), 0.0);
    EXPECT_EQ (power.getBiasOffset(), 45.0);
    EXPECT_EQ (power.getPullInputGain(), -1.06);

    // Valve stages at their operating points; the tremolo a still sine at 5.5 Hz.
    EXPECT_EQ (model.getFirstStage().getNodeVoltages(), Model::pairOperatingPoint);
    EXPECT_EQ (model.getFirstStage().getInitialState(), Model::pairOperatingPoint);
    EXPECT_EQ (model.getSecondStage().getNodeVoltages(), Model::followerOperatingPoint);
    EXPECT_EQ (model.getTremolo().getWaveform(), TremoloEffect<double>::sine);
    EXPECT_EQ (model.getTremolo().getRate(), 5.5);
    EXPECT_EQ (model.getTremolo().getDepth(), 0.0);
    // The "Mode" default of 1.0 lies in the upper half of the control, which asks for position 1,
    // the high jack.
    EXPECT_EQ (model.getRequestedInputPosition(), 1);
}

TEST (VoxAC30, ControlsReachTheirParts)
{
    Model model ("Amp 3", 44100.0f);

    // Bias: main 30 v - 60 V, offsets 20 v - 10 V.
    struct Bias
    {
        float v;
        double main, offset;
    };

    // The positions 0, 1 and 0.25 are exact in binary, as are the voltages they give (30 x 0.25 -
    // 60 = -52.5), so the comparisons need no tolerance.
    for (const Bias b : { Bias { 0.0f, -60.0, -10.0 }, Bias { 1.0f, -30.0, 10.0 }, Bias { 0.25f, -52.5, -5.0 } })
    {
        model.setParameter (Model::biasMainParameter, b.v);
        model.setParameter (Model::biasPushParameter, b.v);
        model.setParameter (Model::biasPullParameter, b.v);
        EXPECT_EQ (model.getPowerStage().getMainBias(), b.main) << b.v;
        EXPECT_EQ (model.getPowerStage().getPushBiasOffset(), b.offset) << b.v;
        EXPECT_EQ (model.getPowerStage().getPullBiasOffset(), b.offset) << b.v;
        // The global offset is separate from the three bias controls and must not move with them.
        EXPECT_EQ (model.getPowerStage().getBiasOffset(), 45.0);
    }

    // Tremolo: rate 1 + 9 v Hz, depth v.
    struct Rate
    {
        float v;
        double hz;
    };

    for (const Rate r : { Rate { 0.0f, 1.0 }, Rate { 0.5f, 5.5 }, Rate { 1.0f, 10.0 } })
    {
        model.setParameter (Model::tremoloRateParameter, r.v);
        EXPECT_EQ (model.getTremolo().getRate(), r.hz) << r.v;
        // The increment is the share of a cycle covered by one sample. It is written as one over
        // the cycle length, 44100 / 5.5 or about 8018 samples, because 5.5 / 44100 could round
        // differently and the comparison is exact.
        EXPECT_EQ (model.getTremolo().getIncrement(), 1.0 / (44100.0 / r.hz)) << r.v;
    }

    model.setParameter (Model::tremoloDepthParameter, 0.75f);
    EXPECT_EQ (model.getTremolo().getDepth(), 0.75);

    // Circuit mode: int (3 v), 3 folded into 2.
    struct Mode
    {
        float v;
        int32 mode;
    };

    // The positions sit just beside each switching point: 3 x 0.33 = 0.99 gives 0 and 3 x 0.34 =
    // 1.02 gives 1, then 1.98 gives 1 and 2.01 gives 2. Full travel gives 3, which has no mode of
    // its own and becomes 2.
    for (const Mode m : { Mode { 0.0f, 0 }, Mode { 0.33f, 0 }, Mode { 0.34f, 1 }, Mode { 0.66f, 1 }, Mode { 0.67f, 2 }, Mode { 1.0f, 2 } })
    {
        model.setParameter (Model::circuitModeParameter, m.v);
        EXPECT_EQ (model.getCircuitMode(), m.mode) << m.v;
    }

    // "Status" below one half bypasses the model.
    model.setParameter (Model::statusParameter, 0.49f);
    EXPECT_EQ (model.getState(), int32 (ModuleState::Bypassed));
    model.setParameter (Model::statusParameter, 0.5f);
    // One half itself already counts as on.
    EXPECT_EQ (model.getState(), int32 (ModuleState::Normal));

    // Tone stack and volume/tone-cut network take the new control at once on the control thread.
    model.setParameter (Model::bassParameter, 0.9f);
    model.setParameter (Model::trebleParameter, 0.1f);
    model.setParameter (Model::volumeParameter, 0.8f);
    model.setParameter (Model::toneCutParameter, 0.2f);
    // No block has been processed since the controls were set, so the values can only have arrived
    // through the setters. Four different numbers make a mix-up between two controls visible.
    EXPECT_EQ (model.getToneStack().getFilter().getParameter (VoxAC30TonestackTopBoost::bass), 0.9f);
    EXPECT_EQ (model.getToneStack().getFilter().getParameter (VoxAC30TonestackTopBoost::treble), 0.1f);
    EXPECT_EQ (model.getPowerAmpNetwork().getFilter().getParameter (VoxAC30LinearizedPowerAmp::volume), 0.8f);
    EXPECT_EQ (model.getPowerAmpNetwork().getFilter().getParameter (VoxAC30LinearizedPowerAmp::toneCut), 0.2f);

    // The gain only sets the smoother's target; the pot glides on the audio thread.
    model.setParameter (Model::gainParameter, 1.0f);
    EXPECT_EQ (model.getInterstage().getTargetParameter (0), 1.0f);
    // The filter still holds its starting value because only processing moves it towards the
    // target.
    EXPECT_EQ (model.getInterstage().getFilter().getParameter (0), 0.5f);
    EXPECT_TRUE (model.getInterstage().isGliding());
}

TEST (VoxAC30, GainPotGlidesAndTheToneControlsCrossfade)
{
    auto model = makeModel (176400.0f, Model::fullAmp);
    std::vector<double> in (64, 0.0), out (64);

    model->setParameter (Model::gainParameter, 1.0f);

    // Steps of 1 % every fourth sample at 176.4 kHz: 0.5 reaches 1 - 0.001 after some 600 steps.
    int32 blocks = 0;

    // The limit of 200 blocks ends the loop if the glide never settles, and the check after it
    // then reports the failure instead of the test hanging.
    while (model->getInterstage().isGliding() && blocks < 200)
    {
        model->processMonoToMono (in.data(), out.data(), 64);
        ++blocks;
    }

    EXPECT_FALSE (model->getInterstage().isGliding());
    EXPECT_NEAR (model->getInterstage().getFilter().getParameter (0), 1.0f, 0.001f);
    // Some 600 steps of four samples are about 2400 samples, or 38 blocks of 64. The lower bound
    // of 30 catches a pot that jumps or glides much too fast.
    EXPECT_GT (blocks, 30);

    // Bass down from the middle moves a root by over 1000 rad/s: the tone stack crossfades over 10 ms.
    model->setParameter (Model::bassParameter, 0.0f);
    model->processMonoToMono (in.data(), out.data(), 64);
    // One block covers only 64 of the 1764 samples of the crossfade, so it must still be under way
    // here.
    EXPECT_TRUE (model->getToneStack().isCrossfading());
    EXPECT_EQ (model->getToneStack().getCrossfadeLength(), 1764);

    model->setParameter (Model::volumeParameter, 0.0f);
    model->processMonoToMono (in.data(), out.data(), 64);
    EXPECT_TRUE (model->getPowerAmpNetwork().isCrossfading());
}

TEST (VoxAC30, ModeSwitchesTheInputJackAtTheNextBlock)
{
    auto model = makeModel (48000.0f, Model::preampOnly);
    // Reference jacks with the source resistance and rate of the model's own input filter. Equal
    // inputs give equal coefficients, so they can be compared exactly. The high one keeps the
    // selector's default.
    VoxAC30InputFilterTopBoost low (5000.0, 48000.0f), high (5000.0, 48000.0f);
    low.setParameter (VoxAC30InputFilterTopBoost::inputSelector, 0.0f, true);

    const auto expectJack = [&] (const VoxAC30InputFilterTopBoost& jack, const char* what)
    {
        for (int32 i = 0; i <= 2; ++i)
        {
            // The analog coefficients show that the right circuit is selected, the digital ones
            // that it was also converted for the right sample rate.
            EXPECT_EQ (model->getInputFilter().analogDenominator[i], jack.analogDenominator[i]) << what << " " << i;
            EXPECT_EQ (model->getInputFilter().analogNumerator[i], jack.analogNumerator[i]) << what << " " << i;
            EXPECT_EQ (model->getInputFilter().digitalDenominator[i], jack.digitalDenominator[i]) << what << " " << i;
            EXPECT_EQ (model->getInputFilter().digitalNumerator[i], jack.digitalNumerator[i]) << what << " " << i;
        }
    };

    expectJack (high, "fresh");

    const auto input = sine (440.0, 0.05, 0.05, 48000.0);
    std::vector<double> out (input.size());

    // The handler only stores the jack; the audio thread switches at its next block.
    model->setParameter (Model::modeParameter, 0.49f);
    EXPECT_EQ (model->getRequestedInputPosition(), 0);
    expectJack (high, "before the block");
    // A block of one sample is enough to bring about the switch.
    model->processMonoToMono (input.data(), out.data(), 1);
    expectJack (low, "0.49");

    model->setParameter (Model::modeParameter, 0.5f);
    model->processMonoToMono (input.data(), out.data(), 1);
    expectJack (high, "0.5");

    // The two jacks sound different: the low one some 6 dB quieter before the first valve.
    auto lowModel = makeModel (48000.0f, Model::preampOnly);
    auto highModel = makeModel (48000.0f, Model::preampOnly);
    lowModel->setParameter (Model::modeParameter, 0.0f);
    // Only the second half is measured, so that the settling at the start does not count.
    const double lowPeak = peakOf (run (*lowModel, input), input.size() / 2);
    const double highPeak = peakOf (run (*highModel, input), input.size() / 2);
    // A drop of 6 dB would be a factor of about 0.5. The bar of 0.8 leaves room for the valve
    // stages, which do not pass a level difference on in proportion.
    EXPECT_LT (lowPeak, 0.8 * highPeak);

    // A rate change keeps both jacks ready at the new rate.
    lowModel->setSampleRate (96000.0f);
    VoxAC30InputFilterTopBoost lowAt96 (5000.0, 96000.0f);
    lowAt96.setParameter (VoxAC30InputFilterTopBoost::inputSelector, 0.0f, true);
    // Going to the high jack and back makes the model select the low one anew after the rate
    // change, so stale coefficients from 48 kHz would show up below.
    lowModel->setParameter (Model::modeParameter, 1.0f);
    lowModel->processMonoToMono (input.data(), out.data(), 1);
    lowModel->setParameter (Model::modeParameter, 0.0f);
    lowModel->processMonoToMono (input.data(), out.data(), 1);

    for (int32 i = 0; i <= 2; ++i)
        EXPECT_EQ (lowModel->getInputFilter().digitalNumerator[i], lowAt96.digitalNumerator[i]) << i;
}

TEST (VoxAC30, SilenceStaysSilentFromTheFirstSampleAndAfterReset)
{
    // The valve stages start at their operating points and the output stage is primed: no thump,
    // at any rate and in any mode, and again after a loud passage and a reset.
    for (const float rate : { 44100.0f, 192000.0f, 352800.0f })
        for (const int32 mode : { int32 (Model::fullAmp), int32 (Model::preampOnly), int32 (Model::powerAmpOnly) })
        {
            auto model = makeModel (rate, mode);
            const std::vector<double> silence (size_t (rate * 0.1), 0.0);

            // The peak is taken from sample 0 on, with no settling time allowed, since a start-up
            // thump would sit in the first samples.
            EXPECT_LT (peakOf (run (*model, silence)), silenceBar) << rate << " Hz, mode " << mode;

            // The output is dropped. This run only drives the stages away from their resting state
            // so that the reset has something to undo.
            run (*model, sine (110.0, 0.5, 0.2, rate));
            model->reset();
            EXPECT_LT (peakOf (run (*model, silence)), silenceBar) << "after reset, " << rate << " Hz, mode " << mode;
        }
}

TEST (VoxAC30, ANonFiniteBlockIsClearedByReset)
{
    auto model = makeModel (testRate, Model::fullAmp);
    std::vector<double> poison (64, 0.1);
    // One bad sample is enough: in recursive filters and iterated valve stages a NaN stays in the
    // state and would spoil the samples after it.
    poison[10] = std::numeric_limits<double>::quiet_NaN();
    run (*model, poison);

    model->reset();
    const auto out = run (*model, std::vector<double> (19200, 0.0));
    EXPECT_LT (peakOf (out), silenceBar);

    const auto played = run (*model, sine (220.0, 0.1, 0.1, testRate));
    EXPECT_TRUE (std::all_of (played.begin(), played.end(), [] (double v) { return std::isfinite (v); }));
    // Silence would also be finite, so this makes sure that the model really plays again.
    EXPECT_GT (peakOf (played), 0.01);
}

TEST (VoxAC30, EachCircuitModeRunsItsHalvesWithItsGain)
{
    const auto input = guitarSignal (testRate, 0.3);

    // Preamplifier alone, and its output (undoing the gain) through the power amplifier alone,
    // must give the full amplifier.
    const auto preamp = run (*makeModel (testRate, Model::preampOnly), input);
    std::vector<double> preampSignal (preamp.size());

    for (size_t i = 0; i < preamp.size(); ++i)
        preampSignal[i] = preamp[i] / -0.0315;

    const auto powerAmp = run (*makeModel (testRate, Model::powerAmpOnly), preampSignal);
    const auto full = run (*makeModel (testRate, Model::fullAmp), input);
    const double level = peakOf (full);
    ASSERT_GT (level, 0.05);

    // Both signals contain the same circuit output, scaled by -0.002 in one and by -0.025 in the
    // other, hence the factor 0.08. The small tolerance is needed because dividing by the
    // preamplifier's gain and multiplying again rounds.
    for (size_t i = 0; i < full.size(); ++i)
        ASSERT_NEAR (full[i], powerAmp[i] * (-0.002 / -0.025), 1e-9 * level) << i;

    // Power amplifier only: -0.025 x the network and the output stage, built the way the model
    // builds them.
    auto network = makeCircuitFactorizer (std::make_unique<VoxAC30LinearizedPowerAmp> (0.0, 44100.0f));
    network->setSampleRate (testRate);
    ParametricPushPullPentodeCoupledStages stage (PentodeCurves::getComponents (PentodeCurveModel::voxAC30), 4, -45.0, -1.06,
                                                  double (testRate), false);
    stage.setBiasOffset (45.0);
    PentodeCurves::get (PentodeCurveModel::voxAC30).installInto (stage);
    // Priming comes after the bias offset and the curves are in place and before the first sample,
    // so that the reference starts from rest as the model does.
    stage.primeStages (4, 0.0, 0.0);

    std::vector<double> reference (input.size());
    // The network can run over the whole signal before the output stage sees any of it, because
    // nothing feeds back from the stage to the network.
    network->process (input.data(), reference.data(), int32 (input.size()));

    for (auto& v : reference)
        v = -0.025 * stage.processSample (v);

    // The model gets the input as a single block, just as the reference network did, and the
    // results must match bit for bit.
    const auto powerOnly = run (*makeModel (testRate, Model::powerAmpOnly), input, int32 (input.size()));
    EXPECT_EQ (powerOnly, reference);
}

TEST (VoxAC30, TremoloShapesThePreampOnly)
{
    const auto input = guitarSignal (testRate, 0.5);

    // Each call builds a new model, so all runs start with the tremolo at the same phase and
    // differ only in mode and depth.
    const auto withDepth = [&] (int32 mode, float depth)
    {
        auto model = makeModel (testRate, mode);
        model->setParameter (Model::tremoloRateParameter, 1.0f);
        model->setParameter (Model::tremoloDepthParameter, depth);
        return run (*model, input);
    };

    // Preamplifier only: -0.0315 x the preamplifier's output including the tremolo's gain.
    const auto flat = withDepth (Model::preampOnly, 0.0f);
    const auto swung = withDepth (Model::preampOnly, 1.0f);
    // Fed with a constant 1.0, this separate tremolo returns its bare gain. The swung output must
    // be that gain times the flat one, which also shows that the tremolo comes after everything
    // nonlinear in the preamplifier.
    TremoloEffect<double> tremolo (testRate);
    tremolo.setRate (10.0);
    tremolo.setDepth (1.0);

    for (size_t i = 0; i < input.size(); ++i)
        ASSERT_NEAR (swung[i], tremolo.processSample (1.0) * flat[i], 1e-12) << i;

    // Power amplifier only: no tremolo at all.
    EXPECT_EQ (withDepth (Model::powerAmpOnly, 1.0f), withDepth (Model::powerAmpOnly, 0.0f));

    // After a reset the tremolo starts again at phase 0: gain 1 - depth / 2.
    auto model = makeModel (testRate, Model::preampOnly);
    model->setParameter (Model::tremoloDepthParameter, 0.6f);
    // Playing first moves the phase away from 0, so that the check below depends on the reset.
    // With a depth of 0.6 the gain then starts again at 1 - 0.3 = 0.7.
    run (*model, input);
    model->reset();
    EXPECT_EQ (model->getTremolo().getPhase(), 0.0);
}

TEST (VoxAC30, PentodesTypeChangesNothing)
{
    const auto input = guitarSignal (testRate, 0.2);
    // The reference runs with the control at its default of 0.5. The three other positions must
    // give the same samples exactly.
    const auto reference = run (*makeModel (testRate, Model::fullAmp), input);

    for (const float v : { 0.0f, 0.3f, 1.0f })
    {
        auto model = makeModel (testRate, Model::fullAmp);
        model->setParameter (Model::pentodesTypeParameter, v);
        EXPECT_EQ (model->getPowerStage().getPentodeType(), 4);
        EXPECT_EQ (run (*model, input), reference) << v;
    }
}

TEST (VoxAC30, PrepareRetunesEveryPart)
{
    Model model ("Amp 3", 44100.0f);
    // The model was built at 44.1 kHz, so a part that missed the change would still report that
    // rate or values derived from it.
    model.setSampleRate (176400.0f);

    EXPECT_EQ (model.getFirstStage().getSampleRate(), 176400.0);
    EXPECT_EQ (model.getSecondStage().getSampleRate(), 176400.0);
    EXPECT_EQ (model.getInputFilter().getSampleRate(), 176400.0f);
    EXPECT_EQ (model.getInterstage().getSampleRate(), 176400.0f);
    EXPECT_EQ (model.getInterstage().getUpdateInterval(), 4);
    EXPECT_EQ (model.getToneStack().getSampleRate(), 176400.0f);
    EXPECT_EQ (model.getToneStack().getCrossfadeLength(), 1764);
    EXPECT_EQ (model.getPowerAmpNetwork().getCrossfadeLength(), 1764);
    EXPECT_EQ (model.getTremolo().getIncrement(), 1.0 / (176400.0 / 5.5));

    // The crossfade keeps its duration through a second change: ceil (1764 x 1000 / 176400 x 48000 / 1000).
    model.setSampleRate (48000.0f);
    EXPECT_EQ (model.getToneStack().getCrossfadeLength(), 480);
}

TEST (VoxAC30, InsideItsWrapperWithTheChainsLatency)
{
    // The chain's three-sample delay at 44.1 kHz keeps its time at 176.4 kHz (13 samples); the
    // wrapper passes its parameters through and, at mix 1, plays the model's output that late.
    auto wrapper = std::make_unique<AmplifierModel> (std::make_unique<Model> ("Amp 3", 44100.0f), nullptr, nullptr, 1.0, 44100.0f);
    wrapper->getLatencyDelay().setMix (1.0);
    // The delay is set before the rate change, because that change is what rescales it.
    wrapper->getLatencyDelay().setDelaySamples (3);
    EXPECT_EQ (wrapper->getNumParameters(), Model::numParameters);
    EXPECT_EQ (wrapper->getParameterDefinition (Model::tremoloRateParameter).name, String ("Tremolo Rate"));

    wrapper->setSampleRate (176400.0f);
    EXPECT_EQ (wrapper->getLatencyDelay().getDelaySamples(), 13);

    // This setter takes the value in the parameter's own unit, here 10 Hz. The plain setter takes
    // a position from 0 to 1, where the same rate would be 1.0.
    wrapper->setParameterUnitValue (Model::tremoloRateParameter, 10.0f);
    // The wrapper owns the model, so this reference is valid only while the wrapper lives.
    auto& model = static_cast<Model&> (wrapper->getModel());
    EXPECT_EQ (model.getTremolo().getRate(), 10.0);

    model.setCircuitMode (Model::fullAmp);
    auto alone = makeModel (176400.0f, Model::fullAmp);
    alone->setParameterUnitValue (Model::tremoloRateParameter, 10.0f);

    const auto input = sine (330.0, 0.2, 0.05, 176400.0);
    std::vector<double> wrapped (input.size());
    wrapper->processMonoToMono (input.data(), wrapped.data(), int32 (input.size()));
    const auto direct = run (*alone, input, int32 (input.size()));

    // The first 13 samples come out of the delay line before the model's output arrives, so the
    // comparison starts after them. From there on it is exact.
    for (size_t i = 13; i < input.size(); ++i)
        ASSERT_EQ (wrapped[i], direct[i - 13]) << i;
}

TEST (VoxAC30, GoldenRunsOfEachCircuitModeAndAMovingBass)
{
    const auto input = guitarSignal (testRate, 2.0);

    for (const int32 mode : { int32 (Model::fullAmp), int32 (Model::preampOnly), int32 (Model::powerAmpOnly) })
    {
        auto model = makeModel (testRate, mode);
        model->setParameter (Model::tremoloDepthParameter, 0.5f);
        // The mode number is part of the golden's name, so renumbering the modes would compare a
        // run with the wrong reference. The tremolo is turned on to be covered as well.
        expectMatchesGolden ("voxac30-mode" + std::to_string (mode), run (*model, input), testRate);
    }

    // Bass moved every 64 samples, up and down across its range.
    auto model = makeModel (testRate, Model::fullAmp);
    std::vector<double> out (input.size());
    // Rounded up so that a last partial block is not lost: 100 samples give 163 / 64 = 2 blocks.
    const size_t blocks = (input.size() + 63) / 64;

    for (size_t b = 0; b < blocks; ++b)
    {
        const double t = double (b) / double (blocks);
        // A triangle over the run: 0 at the start, 0.5 after a quarter, 1 in the middle and back
        // towards 0 at the end.
        model->setParameter (Model::bassParameter, float (1.0 - std::abs (2.0 * t - 1.0)));
        const size_t start = b * 64;
        const auto n = int32 (std::min<size_t> (64, input.size() - start));
        model->processMonoToMono (input.data() + start, out.data() + start, n);
    }

    expectMatchesGolden ("voxac30-moving-bass", out, testRate);
}

TEST (VoxAC30, AliasingAtFourTimesOversampling)
{
    // Default controls, full amplifier. The preamplifier saturates gently: at 1 kHz the aliases
    // stay some 75 dB under the fundamental even at full scale. At 5 kHz the harmonics that fold
    // about the inner rate grow with the drive: 60 dB is met up to -30 dBFS (-85 dB measured); at
    // guitar level (0.3) the aliases sit at -45 dB (bar 6 dB above the measured figure).
    struct Case
    {
        double frequency, level, barDb;
    };

    const Case cases[] { { 1000.0, 0.03, -60.0 }, { 1000.0, 0.3, -60.0 }, { 1000.0, 1.0, -60.0 },
                         { 5000.0, 0.003, -60.0 }, { 5000.0, 0.03, -60.0 }, { 5000.0, 0.3, -38.8 } };

    for (const auto& c : cases)
    {
        auto model = std::make_unique<Model> ("Amp 3", 44100.0f);
        model->setCircuitMode (Model::fullAmp);
        const auto m = measureAliasing (std::move (model), c.frequency, c.level);
        // The figures are printed for passing cases too, so that the distance to each bar can be
        // seen. The harmonics use 10 x log10 because they are powers, not amplitudes.
        std::printf ("[ alias  ] %.2f Hz at %.3f: aliases %.1f dB, harmonics %.1f dB against the fundamental\n", m.frequency,
                     c.level, m.aliasDecibels(), 10.0 * std::log10 (m.harmonicPower / m.fundamentalPower));
        EXPECT_LT (m.aliasDecibels(), c.barDb) << m.frequency << " Hz at " << c.level;
    }
}

TEST (VoxAC30, ProcessingParametersAndResetAllocateNothing)
{
    auto model = makeModel (testRate, Model::fullAmp);
    const auto input = guitarSignal (testRate, 0.05);
    // The signal buffers are created before the checked section, since their own allocation would
    // otherwise be counted.
    std::vector<double> out (input.size());

    EXPECT_NO_ALLOCATION (
        for (int32 k = 0; k < 42; ++k)
        {
            // Over 42 rounds each of the 14 parameters is set three times, each time under a
            // different circuit mode, because 14 is not a multiple of 3. The values walk through 0
            // to 1 in tenths in mixed order: 0, 0.7, 0.3, 1.0 and so on.
            model->setParameter (k % Model::numParameters, float ((k * 7) % 11) / 10.0f);
            model->setCircuitMode (k % 3);
            model->processMonoToMono (input.data(), out.data(), int32 (input.size()));

            if (k % 10 == 9)
                model->reset();
        });
}

TEST (VoxAC30, ParameterChangesWhileProcessingStress)
{
    // Every control moves on another thread while the audio thread runs: the output stays finite
    // and bounded, and nothing tears (ThreadSanitizer runs this).
    auto model = makeModel (testRate, Model::fullAmp);
    std::atomic<bool> done { false };

    std::thread controls ([&]
    {
        // The index runs from 1 to 12 and leaves out the first and the last parameter, so the run
        // is neither bypassed nor switched to another circuit mode.
        for (int32 k = 0; ! done.load(); ++k)
            model->setParameter (1 + k % (Model::numParameters - 2), float ((k * 7) % 11) / 10.0f);
    });

    const auto input = guitarSignal (testRate, 0.25);
    // This thread plays the part of the audio thread while the other one keeps turning the
    // controls.
    const auto out = run (*model, input);
    // The flag must be set before the join, or the join would wait forever. The join must come
    // before the test ends, as the thread uses the model and the flag by reference and destroying
    // a running std::thread terminates the program.
    done = true;
    controls.join();

    EXPECT_TRUE (std::all_of (out.begin(), out.end(), [] (double v) { return std::isfinite (v) && std::abs (v) < 10.0; }));
}
