#include "dsp/amps/AmplifierModel.h"
#include "dsp/amps/EVH5150III/EVH5150III.h"

#include "dsp/amps/support/AliasingHarness.h"
#include "dsp/amps/support/Goldens.h"
#include "dsp/amps/support/GuitarSignal.h"
#include "support/AllocationChecker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <numbers>
#include <thread>
#include <vector>

using namespace Vantor;
using namespace Vantor::AmpTesting;

namespace
{
    using Model = EVH5150III;

    constexpr float testRate = 176400.0f;

    std::unique_ptr<Model> makeModel (float rate = testRate, int32 mode = -1)
    {
        auto model = std::make_unique<Model> ("Amp 1", 44100.0f);
        model->setSampleRate (rate);

        if (mode >= 0)
            model->setCircuitMode (mode);

        return model;
    }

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

    /** The time after which the RMS of every 10 ms frame stays below level, as a meter reads it. */
    double settlingSeconds (const std::vector<double>& out, double level, double rate)
    {
        const auto f = fingerprintOf (out, double (rate));
        size_t last = 0;

        for (size_t i = 0; i < f.rms.size(); ++i)
            if (! (f.rms[i] < level))
                last = i + 1;

        return double (last) * double (f.frameLength) / rate;
    }

    double peakAfter (const std::vector<double>& out, double seconds, double rate)
    {
        double peak = 0.0;

        for (size_t i = size_t (seconds * rate); i < out.size(); ++i)
            peak = std::max (peak, std::abs (out[i]));

        return peak;
    }
}

//==================================================================================================
TEST (EVH5150III, ClipperFollowsItsRationalBranches)
{
    struct Case { double c, v; };

    // Tolerance 1e-9: the branches are a handful of double operations on the stated constants.
    const Case cases[] { { 0.342, -22.6297013063 }, { 0.5, -23.6989276240 }, { 1.0, -23.7890242166 },
                         { -0.31, 20.5099365448 }, { -1.0, 33.6043943333 }, { 0.0, 0.0 } };

    for (const auto& c : cases)
        EXPECT_NEAR (Model::clipper.process (c.c), c.v, 1e-9) << c.c;

    // Value and slope meet the line at both knees; the branches tend to G A+ and G A-.
    const auto& k = Model::clipper;
    const double g = k.clipGain;

    for (const double knee : { k.upperThreshold, k.lowerThreshold })
    {
        // One-sided slope on the rational branch, whose curvature is large near the knee.
        const double h = knee > 0.0 ? 1e-9 : -1e-9;
        EXPECT_NEAR (k.process (knee + h), g * (knee + h), 1e-9);
        EXPECT_NEAR ((k.process (knee + h) - k.process (knee)) / h, g, 1e-4 * std::abs (g));
    }

    EXPECT_NEAR (k.process (1e9), -23.8207382172, 1e-6);
    EXPECT_NEAR (k.process (-1e9), 39.0395431893, 1e-6);
}

TEST (EVH5150III, SizesItsNetworksFromTheStagesOutputResistances)
{
    auto model = std::make_unique<Model> ("Amp 1", 44100.0f);

    // Fully bypassed stages: rp Rp / (rp + Rp) with rp 62.5 kOhm.
    EXPECT_NEAR (model->getStage1().getOutputResistance(), 48672.566, 1e-3);
    EXPECT_NEAR (model->getStage2().getOutputResistance(), 38461.538, 1e-3);
    EXPECT_NEAR (model->getStage4().getOutputResistance(), 48672.566, 1e-3);

    // Stages 3 and 5 take the previous stage's output resistance as their grid resistor.
    EXPECT_EQ (Model::stageComponents (3, 1234.0)[TriodeStageComponents::gridResistor], 1234.0);
    EXPECT_EQ (Model::stageComponents (5, 4321.0)[TriodeStageComponents::gridResistor], 4321.0);
    EXPECT_EQ (Model::stageComponents (6)[TriodeStageComponents::gridResistor], 10000.0);

    // The networks are built from them; the lanes compute their own.
    EXPECT_NEAR (static_cast<const EVH5150IIIInterstage12Lead&> (model->getInterstage12().getFilter()).sourceResistance, 48672.566, 1e-3);
    EXPECT_NEAR (static_cast<const EVH5150IIILinearizedPowerAmp&> (model->getPowerAmpNetwork().getFilter()).sourceResistance,
                 model->getDriverStage().getOutputResistance(), 0.0);
    const auto& lanes = model->getFourLaneStage();
    EXPECT_NEAR (lanes.getLanePlateOutputResistance (0), 48672.566, 0.01);
    EXPECT_NEAR (lanes.getLanePlateOutputResistance (1), 38461.538, 0.01);
    // Lane 2 is unbypassed like stage 3; its amplification factor is the four-lane law's, not the
    // Koren law's, so the two agree only to 0.3 %.
    EXPECT_NEAR (lanes.getLanePlateOutputResistance (2), model->getStage3().getOutputResistance(),
                 0.005 * model->getStage3().getOutputResistance());
    EXPECT_NEAR (lanes.getLanePlateOutputResistance (3), 48672.566, 0.01);
    EXPECT_FLOAT_EQ (lanes.getLaneOutputScale (0), float ((48672.566 + 500000.0) / 500000.0));

    // Built at another rate, the lanes solve at that rate too (the filters and stages do).
    EXPECT_EQ (lanes.getSampleRate(), 44100.0f);
    EXPECT_EQ (Model ("Amp 1", 96000.0f).getFourLaneStage().getSampleRate(), 96000.0f);
    model->setSampleRate (176400.0f);
    EXPECT_EQ (lanes.getSampleRate(), 176400.0f);

    // The lanes start at their stated points.
    EXPECT_EQ (lanes.getOperatingPoint (Model::FourLaneStage::plate, 2), 278.74090576171875f);
    EXPECT_EQ (lanes.getNodeVoltage (Model::FourLaneStage::cathode, 0, 2), float (1.2655677998172075));
}

TEST (EVH5150III, DecodesItsChoicesAndStatus)
{
    auto model = std::make_unique<Model> ("Amp 1", 44100.0f);
    EXPECT_EQ (model->getCircuitMode(), Model::preampOnly);             // "Circuit Mode" 0.5
    EXPECT_EQ (model->getPowerStage().getPentodeType(), 1);
    EXPECT_EQ (model->getPowerStage().getMainBias(), -45.0);
    EXPECT_EQ (model->getState(), ModuleState::Normal);
    EXPECT_EQ (model->getName(), String ("Amp 1"));

    struct Case { float value; int32 choice; };
    const Case thirds[] { { 0.0f, 0 }, { 0.3333f, 0 }, { 1.0f / 3.0f, 1 }, { 0.6666f, 1 }, { 0.6667f, 2 }, { 1.0f, 2 } };

    for (const auto& c : thirds)
    {
        model->setParameter (Model::pentodesTypeParameter, c.value);
        EXPECT_EQ (model->getPowerStage().getPentodeType(), c.choice) << c.value;
        model->setParameter (Model::circuitModeParameter, c.value);
        EXPECT_EQ (model->getCircuitMode(), c.choice) << c.value;
    }

    model->setParameter (Model::statusParameter, 0.4999f);
    EXPECT_EQ (model->getState(), ModuleState::Bypassed);
    model->setParameter (Model::statusParameter, 0.5f);
    EXPECT_EQ (model->getState(), ModuleState::Normal);

    // Bias in volts through the parameter ranges.
    model->setParameterUnitValue (Model::biasMainParameter, -50.0f);
    EXPECT_NEAR (model->getPowerStage().getMainBias(), -50.0, 1e-5);
    model->setParameterUnitValue (Model::biasPushParameter, 4.0f);
    EXPECT_NEAR (model->getPowerStage().getPushBiasOffset(), 4.0, 1e-5);
}

TEST (EVH5150III, EachCircuitModeRunsItsHalvesWithItsGain)
{
    // Twins built alike compute the same bits: the model's mode output against the halves run
    // directly on a twin.
    const auto input = guitarSignal (testRate, 0.2);

    struct Case { int32 mode; double gain; };
    const Case cases[] { { Model::fullAmp, -0.0025 }, { Model::preampOnly, 1.0 }, { Model::powerAmpOnly, -0.0025 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.mode);
        auto model = makeModel (testRate, c.mode);
        auto twin = makeModel (testRate);
        EXPECT_EQ (model->getCircuitModeGain (c.mode), c.gain);

        const auto out = run (*model, input);
        std::vector<double> expected (input.size());

        for (size_t start = 0; start < input.size(); start += 64)
        {
            const auto n = int32 (std::min<size_t> (64, input.size() - start));
            const double* in = input.data() + start;
            double* e = expected.data() + start;

            if (c.mode == Model::powerAmpOnly)
                twin->processPowerAmp (in, e, n);
            else
                twin->processPreamp (in, e, n);

            if (c.mode == Model::fullAmp)
                twin->processPowerAmp (e, e, n);
        }

        for (size_t i = 0; i < out.size(); ++i)
            ASSERT_EQ (out[i], c.gain * expected[i]) << i;
    }
}

TEST (EVH5150III, UnchangedCoefficientsPublishNothing)
{
    auto model = makeModel();
    auto& tone = model->getToneNetwork().getCoefficientHandOver();
    auto& gain = model->getInterstage12().getCoefficientHandOver();

    const auto* toneBefore = &tone.getLatest();
    const auto* gainBefore = &gain.getLatest();
    model->setParameter (Model::leadBassParameter, 0.5f);
    model->setParameter (Model::leadGainParameter, 0.5f);
    EXPECT_EQ (&tone.getLatest(), toneBefore);
    EXPECT_EQ (&gain.getLatest(), gainBefore);

    model->setParameter (Model::leadBassParameter, 0.7f);
    EXPECT_NE (&tone.getLatest(), toneBefore);
}

TEST (EVH5150III, SilenceSettlesAfterConstructionAndAfterReset)
{
    // The lanes start from their stated DC points, a fraction of a volt off their own equilibrium,
    // so the model is not silent from its first sample: it settles below -100 dBFS (RMS of 10 ms).
    // What stays is the single-precision floor of the four-lane solve (about -105 dBFS RMS,
    // peaks near -92 dBFS), which the last check bounds.
    const std::vector<double> silence (size_t (testRate * 4.0), 0.0);

    for (const int32 mode : { int32 (Model::fullAmp), int32 (Model::preampOnly), int32 (Model::powerAmpOnly) })
    {
        SCOPED_TRACE (mode);
        auto model = makeModel (testRate, mode);
        const auto first = run (*model, silence);
        const double fresh = settlingSeconds (first, 1e-5, testRate);

        run (*model, guitarSignal (testRate, 1.0));
        model->reset();
        const auto second = run (*model, silence);
        const double afterReset = settlingSeconds (second, 1e-5, testRate);

        const double floorPeak = peakAfter (second, 1.0, testRate);
        std::printf ("[ settle ] mode %d: %.2f s after construction, %.2f s after reset, floor peak %s\n", int (mode), fresh,
                     afterReset, floorPeak > 0.0 ? (std::to_string (20.0 * std::log10 (floorPeak)) + " dBFS").c_str() : "0 (exact silence)");
        EXPECT_LT (fresh, 2.0);
        EXPECT_LT (afterReset, 2.0);
        EXPECT_LT (peakAfter (first, 1.0, testRate), 1e-4);
        EXPECT_LT (peakAfter (second, 1.0, testRate), 1e-4);
    }
}

TEST (EVH5150III, FullScaleSweepsStayFinite)
{
    // A logarithmic sweep at full scale, every mode, at the lowest and highest controls.
    std::vector<double> sweep (size_t (testRate * 1.0));
    double phase = 0.0;

    for (size_t i = 0; i < sweep.size(); ++i)
    {
        const double t = double (i) / double (sweep.size());
        phase += 2.0 * std::numbers::pi * 20.0 * std::pow (1000.0, t) / testRate;
        sweep[i] = std::sin (phase);
    }

    for (const float control : { 0.0f, 1.0f })
    {
        for (const int32 mode : { int32 (Model::fullAmp), int32 (Model::preampOnly), int32 (Model::powerAmpOnly) })
        {
            auto model = makeModel (testRate, mode);

            for (int32 p = Model::leadGainParameter; p <= Model::leadResonanceParameter; ++p)
                model->setParameter (p, control);

            model->setParameter (Model::pentodesTypeParameter, control);
            const auto out = run (*model, sweep);
            double peak = 0.0;

            for (const double v : out)
            {
                ASSERT_TRUE (std::isfinite (v)) << "mode " << mode << " controls " << control;
                peak = std::max (peak, std::abs (v));
            }

            EXPECT_GT (peak, 0.0);
        }
    }
}

TEST (EVH5150III, RecoversFromANonFiniteBlockThroughReset)
{
    // What the processor's guard does after a non-finite block: reset every unit.
    auto model = makeModel (testRate, Model::fullAmp);
    std::vector<double> bad (64, std::numeric_limits<double>::infinity());
    bad[3] = std::numeric_limits<double>::quiet_NaN();
    run (*model, bad);
    model->reset();

    const auto out = run (*model, guitarSignal (testRate, 0.5));

    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_TRUE (std::isfinite (out[i])) << i;

    EXPECT_LT (settlingSeconds (run (*model, std::vector<double> (size_t (testRate), 0.0)), 1e-5, testRate), 0.5);
}

TEST (EVH5150III, GoldenRunsOfEachCircuitModeAndAMovingTone)
{
    const auto input = guitarSignal (testRate, 2.0);

    for (const int32 mode : { int32 (Model::fullAmp), int32 (Model::preampOnly), int32 (Model::powerAmpOnly) })
    {
        auto model = makeModel (testRate, mode);
        expectMatchesGolden ("evh5150iii-mode" + std::to_string (mode), run (*model, input), testRate);
    }

    // Treble moved every 64 samples, up and down across its range: every block crossfades.
    auto model = makeModel (testRate, Model::fullAmp);
    std::vector<double> out (input.size());
    const size_t blocks = (input.size() + 63) / 64;

    for (size_t b = 0; b < blocks; ++b)
    {
        const double t = double (b) / double (blocks);
        model->setParameter (Model::leadTrebleParameter, float (1.0 - std::abs (2.0 * t - 1.0)));
        const size_t start = b * 64;
        const auto n = int32 (std::min<size_t> (64, input.size() - start));
        model->processMonoToMono (input.data() + start, out.data() + start, n);
    }

    expectMatchesGolden ("evh5150iii-moving-treble", out, testRate);
}

TEST (EVH5150III, AliasingAtFourTimesOversampling)
{
    // Default controls, full amplifier (the chain's routing). The preamplifier's gain turns any
    // sine above a millivolt or so into a near-square wave whose edges are far sharper than a
    // sample at 192 kHz, so its harmonics fall only as 1/h beyond the inner Nyquist frequency and
    // fold back: at guitar level the aliases sit some 35 dB under the fundamental (bars 6 dB
    // under the measured figures). A soft note (-50 dBFS, already saturating: harmonics -5 dB)
    // meets -60 dB at both frequencies.
    struct Case { double frequency, level, barDb; };
    const Case cases[] { { 1000.0, 0.003, -60.0 }, { 5000.0, 0.003, -60.0 },
                         { 1000.0, 0.3, -28.8 }, { 5000.0, 0.3, -27.4 } };

    for (const auto& c : cases)
    {
        auto model = std::make_unique<Model> ("Amp 1", 44100.0f);
        model->setCircuitMode (Model::fullAmp);
        const auto m = measureAliasing (std::move (model), c.frequency, c.level);
        std::printf ("[ alias  ] %.2f Hz at %.3f: aliases %.1f dB, harmonics %.1f dB against the fundamental\n", m.frequency,
                     c.level, m.aliasDecibels(), 10.0 * std::log10 (m.harmonicPower / m.fundamentalPower));
        EXPECT_LT (m.aliasDecibels(), c.barDb) << m.frequency << " Hz at " << c.level;
    }
}

TEST (EVH5150III, ProcessingParametersAndResetAllocateNothing)
{
    auto model = makeModel (testRate, Model::fullAmp);
    const auto input = guitarSignal (testRate, 0.05);
    std::vector<double> out (input.size());

    EXPECT_NO_ALLOCATION (
        for (int32 k = 0; k < 40; ++k)
        {
            model->setParameter (k % Model::numParameters, float ((k * 7) % 11) / 10.0f);
            model->setCircuitMode (k % 3);
            model->processMonoToMono (input.data(), out.data(), int32 (input.size()));

            if (k % 10 == 9)
                model->reset();
        });
}

TEST (EVH5150III, InsideItsWrapperWithTheChainsLatency)
{
    auto wrapper = std::make_unique<AmplifierModel> (std::make_unique<Model> ("Amp 1", 44100.0f), nullptr, nullptr, 1.0, 44100.0f);
    wrapper->getLatencyDelay().setMix (1.0);
    wrapper->getLatencyDelay().setDelayMs (std::max (double (1000.0f / 44100.0f), 0.0907));
    EXPECT_EQ (wrapper->getLatencyDelay().getDelaySamples(), 4);
    EXPECT_EQ (wrapper->getNumParameters(), Model::numParameters);
    EXPECT_EQ (wrapper->getParameterDefinition (Model::biasMainParameter).name, String ("Bias Main"));

    wrapper->setSampleRate (176400.0f);
    EXPECT_EQ (wrapper->getLatencyDelay().getDelaySamples(), 16);
    wrapper->setParameterUnitValue (Model::biasMainParameter, -45.0f);
    EXPECT_NEAR (static_cast<Model&> (wrapper->getModel()).getPowerStage().getMainBias(), -45.0, 1e-5);
}

TEST (EVH5150III, ParameterChangesWhileProcessingStress)
{
    auto model = makeModel (testRate, Model::fullAmp);
    std::atomic<bool> running { true };

    std::thread writer ([&]
    {
        for (int k = 0; running.load(); ++k)
        {
            model->setParameter (1 + k % 11, float (k % 17) / 16.0f);
            model->setParameter (Model::circuitModeParameter, float (k % 3) / 2.0f);
            model->setParameter (Model::statusParameter, 1.0f);
            std::this_thread::yield();
        }
    });

    const auto input = guitarSignal (testRate, 0.25);
    std::vector<double> out (64);
    bool finite = true;

    for (size_t start = 0; start + 64 <= input.size(); start += 64)
    {
        model->processMonoToMono (input.data() + start, out.data(), 64);

        for (const double v : out)
            finite = finite && std::isfinite (v);
    }

    running.store (false);
    writer.join();
    EXPECT_TRUE (finite);
}
