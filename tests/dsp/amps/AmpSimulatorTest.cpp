/*
 * Tests the amplifier chain from its parameter table up to its behaviour under threads. Small
 * helpers make scaled noise, push it through a chain in blocks and turn an amplifier number into a
 * parameter value. The first tests set parameters and read back the state of the units; the later
 * ones compare rendered audio with the input, with a second chain or with a stored golden. Each
 * test builds its own chains, so settings do not carry over from one test to the next.
 */
#include "dsp/amps/AmpSimulator.h"
#include "dsp/amps/EVH5150III/EVH5150III.h"
#include "dsp/amps/MaxonOD808/MaxonOD808Lite.h"
#include "dsp/amps/Mordane/Mordane.h"
#include "dsp/amps/Peavey5150/Peavey5150.h"
#include "dsp/amps/VoxAC30/VoxAC30.h"
#include "dsp/processing/ModuleState.h"
#include "dsp/processing/PolyphaseIIROversamplerWrapper.h"

#include "dsp/amps/support/AliasingHarness.h"
#include "dsp/amps/support/Goldens.h"
#include "dsp/amps/support/GuitarSignal.h"

#include "support/AllocationChecker.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace Vantor;

namespace
{
    using Target = AmpSimulator::Target;
    using Processor = AmpSimulatorProcessor<double>;

    // The seed picks the signal and the amplitude scales it afterwards. Tests that need two chains
    // with different histories pass different seeds and levels.
    std::vector<double> noise (std::size_t n, std::uint32_t seed, double amplitude = 0.1)
    {
        auto samples = Testing::whiteNoise<double> (n, seed);

        for (auto& s : samples)
            s *= amplitude;

        return samples;
    }

    // Feeds the input in blocks and lets the last one be short: 600 samples at the default size go
    // in as 256, 256 and 88. The chain is not reset here, so its filters and delays carry over
    // from one call to the next. The block size must be positive, or the loop would not advance.
    std::vector<double> run (AmpSimulator& chain, const std::vector<double>& input, int blockSize = 256)
    {
        std::vector<double> output (input.size());

        for (std::size_t start = 0; start < input.size(); start += std::size_t (blockSize))
        {
            const auto n = int32 (std::min (input.size() - start, std::size_t (blockSize)));
            chain.processMonoToMono (input.data() + start, output.data() + start, n);
        }

        return output;
    }

    /** "Amp Model" value that selects amplifier k. */
    float ampModelValue (int k)
    {
        // Aims at the middle of each third, giving about 0.167, 0.5 and 0.833 for k = 0, 1 and 2,
        // so rounding at a boundary cannot change the choice. The divisor is the number of
        // amplifier models and has to follow it.
        return (float (k) + 0.5f) / 3.0f;
    }

    ProgrammableSpecializedAudioProcessor<double>& unitOf (AmpSimulator& chain, Target target)
    {
        // There is no default label, so a compiler can warn when a new target is not handled. The
        // distortion leaves the switch and is returned below, which also gives the function a
        // return on every path.
        switch (target)
        {
            case Target::amp1: return chain.getAmplifierModel (0);
            case Target::amp2: return chain.getAmplifierModel (1);
            case Target::amp3: return chain.getAmplifierModel (2);
            case Target::overdrive: return chain.getOverdrive();
            case Target::distortion: break;
        }

        return chain.getDistortion();
    }
}

//==================================================================================================
TEST (AmpSimulator, ParameterTable)
{
    struct Expected
    {
        const char* name;
        float defaultValue;
    };

    // Index order; the six placeholders keep the generic name and default.
    const Expected expected[AmpSimulator::numParameters] {
        { "OD Status", 0.0f }, { "OD Model", 0.0f }, { "Dist Status", 0.0f }, { "Dist Model", 0.0f },
        { "Pedals Routing Mode", 0.0f }, { "Amp Status", 1.0f }, { "Amp Model", 0.0f },
        { "OD Drive", 0.0f }, { "OD Tone", 0.5f }, { "OD Level", 0.5f },
        { "Dist Gain", 0.5f }, { "Dist Focus", 0.0f }, { "Dist Bass", 0.5f }, { "Dist LoMids", 0.5f },
        { "Dist HiMids", 0.5f }, { "Dist Treble", 0.5f }, { "Dist Shape", 0.0f }, { "Dist Volume", 0.5f },
        { "Amp 1 Status", 1.0f }, { "Amp 1 Gain", 0.5f }, { "Amp 1 Bass", 0.5f }, { "Amp 1 Mids", 0.5f },
        { "Amp 1 Treble", 0.5f }, { "Parameter 23", 0.5f }, { "Amp 1 Presence", 0.5f }, { "Amp 1 Volume", 0.5f },
        { "Parameter 26", 0.5f },
        { "Amp 2 Status", 1.0f }, { "Amp 2 Gain", 0.5f }, { "Amp 2 Bass", 0.5f }, { "Amp 2 Mids", 0.5f },
        { "Amp 2 Treble", 0.5f }, { "Amp 2 Focus", 0.5f }, { "Amp 2 Presence", 0.5f }, { "Amp 2 Resonance", 0.5f },
        { "Amp 2 Volume", 0.5f }, { "Parameter 36", 0.5f },
        { "Amp 3 Status", 1.0f }, { "Parameter 38", 0.5f }, { "Amp 3 Gain", 0.5f }, { "Amp 3 Bass", 0.5f },
        { "Amp 3 Treble", 0.5f }, { "Amp 3 Tone Cut", 0.5f }, { "Amp 3 Volume", 0.5f },
        { "Parameter 44", 0.5f }, { "Parameter 45", 0.5f },
    };

    AmpSimulator chain (44100.0f);
    EXPECT_EQ (chain.getName(), String ("AmpSimulator"));
    // The count is a literal so that a changed table size is noticed here. A failed assertion ends
    // the test before the loop indexes the expected rows.
    ASSERT_EQ (chain.getNumParameters(), 46);

    for (int32 i = 0; i < chain.getNumParameters(); ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (chain.getParameterDefinition (i).name, String (expected[i].name));
        // Exact comparison is right for these floats: 0, 0.5 and 1 have exact binary forms.
        EXPECT_EQ (chain.getParameterDefault (i), expected[i].defaultValue);
        EXPECT_EQ (chain.getParameter (i), expected[i].defaultValue);
        EXPECT_EQ (chain.getParameterRange (i), ParameterRange {});
        EXPECT_EQ (chain.getParameterFlags (i), 0);
    }

    // The named ones are defined in this order.
    const int32 insertionOrder[] { 0, 1, 2, 3, 5, 6, 4, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22,
                                   24, 25, 27, 28, 29, 30, 31, 32, 34, 33, 35, 37, 39, 40, 41, 42, 43 };
    // Forty names plus the six placeholders (23, 26, 36, 38, 44 and 45) make up the 46 parameters.
    // The order is not purely ascending: 4 follows 6, and 34 comes before 33. The size is asserted
    // first because the loop indexes both lists.
    ASSERT_EQ (std::size (insertionOrder), AmpSimulator::namedParameters.size());

    for (std::size_t k = 0; k < std::size (insertionOrder); ++k)
        EXPECT_EQ (AmpSimulator::namedParameters[k].index, insertionOrder[k]) << "definition " << k;
}

TEST (AmpSimulator, BindersForwardEachKnobToTheNamedParameterOfItsUnit)
{
    struct Case
    {
        int32 chainIndex;
        Target target;
        int32 unitIndex;
        const char* unitParameter;
    };

    // Starts at 7 because indices 0 to 6 are the chain's own switches and selections and are not
    // forwarded to a unit's knob. Placeholder parameters are listed too: 23 has only a generic
    // name in the chain, yet it still drives "Lead Resonance". The rows come to 3, 8, 9, 10 and 9
    // for the overdrive, the distortion and the three amplifiers, 39 in all.
    const Case cases[] {
        { 7, Target::overdrive, 1, "Overdrive" }, { 8, Target::overdrive, 2, "Tone" }, { 9, Target::overdrive, 3, "Balance" },
        { 10, Target::distortion, 5, "Gain" }, { 11, Target::distortion, 7, "Focus" }, { 12, Target::distortion, 8, "Bass" },
        { 13, Target::distortion, 9, "Lo Mids" }, { 14, Target::distortion, 10, "Hi Mids" }, { 15, Target::distortion, 11, "Treble" },
        { 16, Target::distortion, 6, "Shape" }, { 17, Target::distortion, 12, "Volume" },
        { 18, Target::amp1, 0, "Status" }, { 19, Target::amp1, 1, "Lead Gain" }, { 20, Target::amp1, 2, "Lead Bass" },
        { 21, Target::amp1, 3, "Lead Mids" }, { 22, Target::amp1, 4, "Lead Treble" }, { 23, Target::amp1, 7, "Lead Resonance" },
        { 24, Target::amp1, 6, "Lead Presence" }, { 25, Target::amp1, 5, "Lead Volume" }, { 26, Target::amp1, 11, "Pentodes Type" },
        { 27, Target::amp2, 0, "Status" }, { 28, Target::amp2, 1, "Lead Gain" }, { 29, Target::amp2, 2, "Lead Bass" },
        { 30, Target::amp2, 3, "Lead Mids" }, { 31, Target::amp2, 5, "Lead Treble" }, { 32, Target::amp2, 4, "Lead Mid Shift" },
        { 33, Target::amp2, 7, "Lead Presence" }, { 34, Target::amp2, 8, "Lead Resonance" }, { 35, Target::amp2, 6, "Lead Volume" },
        { 36, Target::amp2, 12, "Pentodes Type" },
        { 37, Target::amp3, 0, "Status" }, { 38, Target::amp3, 1, "Mode" }, { 39, Target::amp3, 2, "Gain" },
        { 40, Target::amp3, 3, "Bass" }, { 41, Target::amp3, 4, "Treble" }, { 42, Target::amp3, 6, "Tone Cut" },
        { 43, Target::amp3, 5, "Volume" }, { 44, Target::amp3, 11, "Tremolo Rate" }, { 45, Target::amp3, 12, "Tremolo Depth" },
    };

    AmpSimulator chain (44100.0f);
    int32 bindings[AmpSimulator::numTargets] {};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.chainIndex);
        // Tallies the rows for each target, for the comparison with the binder sizes at the end.
        ++bindings[int32 (c.target)];
        EXPECT_EQ (chain.getBinder (c.target).getComponentIndex (c.chainIndex), c.unitIndex);

        auto& unit = unitOf (chain, c.target);
        EXPECT_EQ (unit.getParameterDefinition (c.unitIndex).name, String (c.unitParameter));

        // The value arrives at the unit and, for a wrapper, at its model.
        const float value = 0.01f * float (c.chainIndex);
        // The value is derived from the index, 0.07 for 7 up to 0.45 for 45, so each row sends a
        // different one and a knob wired to the wrong place shows up as a wrong number.
        ASSERT_TRUE (chain.setParameter (c.chainIndex, value));
        EXPECT_EQ (unit.getParameter (c.unitIndex), value);

        if (c.target == Target::amp1 || c.target == Target::amp2 || c.target == Target::amp3)
        {
            // The cast holds because unitOf returns an AmplifierModel for these three targets. The
            // wrapper and the model inside it each keep the parameter, so both are checked.
            EXPECT_EQ (static_cast<AmplifierModel&> (unit).getModel().getParameter (c.unitIndex), value);
        }
    }

    // Catches bindings that the table does not list: the loop above can only prove that the listed
    // ones exist.
    for (int32 t = 0; t < AmpSimulator::numTargets; ++t)
        EXPECT_EQ (chain.getBinder (Target (t)).getNumBindings(), bindings[t]) << "binder " << t;
}

TEST (AmpSimulator, BuildsItsUnitsAndAppliesTheDefaults)
{
    AmpSimulator chain (44100.0f);

    const char* names[] { "Amp 1", "Amp 2", "Amp 3" };

    for (int32 k = 0; k < AmpSimulator::numAmplifierModels; ++k)
    {
        SCOPED_TRACE (k);
        auto& wrapper = chain.getAmplifierModel (k);
        EXPECT_EQ (wrapper.getName(), String (names[k]));
        EXPECT_EQ (wrapper.getModel().getName(), String (names[k]));
        EXPECT_EQ (wrapper.getEffectiveState(), ModuleState::Normal);
        EXPECT_EQ (wrapper.getModel().getEffectiveState(), ModuleState::Normal);
        EXPECT_EQ (wrapper.getModel().getCircuitMode(), Processor::fullAmp);
        EXPECT_EQ (wrapper.getOutputGain(), 1.0);
        EXPECT_EQ (wrapper.getPreFilters().size(), 2);
        EXPECT_EQ (wrapper.getPostFilters().size(), 1);
    }

    // The names checked above do not reveal the concrete class. A dynamic_cast to a pointer gives
    // null on a mismatch, so a wrong model fails the test without throwing.
    EXPECT_NE (dynamic_cast<EVH5150III*> (&chain.getAmplifierModel (0).getModel()), nullptr);
    EXPECT_NE (dynamic_cast<Peavey5150*> (&chain.getAmplifierModel (1).getModel()), nullptr);
    EXPECT_NE (dynamic_cast<VoxAC30*> (&chain.getAmplifierModel (2).getModel()), nullptr);
    EXPECT_NE (dynamic_cast<MaxonOD808Lite*> (&chain.getOverdrive()), nullptr);
    EXPECT_NE (dynamic_cast<Mordane*> (&chain.getDistortion()), nullptr);
    EXPECT_EQ (chain.getOverdrive().getName(), String ("Overdrive"));
    EXPECT_EQ (chain.getDistortion().getName(), String ("Mordane"));

    // Bias of the two high-gain models; amp 3's power-amplifier-only gain.
    EXPECT_FLOAT_EQ (chain.getAmplifierModel (0).getModel().getParameterUnitValue (EVH5150III::biasMainParameter), -45.0f);
    EXPECT_FLOAT_EQ (chain.getAmplifierModel (1).getModel().getParameterUnitValue (Peavey5150::biasMainParameter), -45.0f);
    EXPECT_EQ (chain.getAmplifierModel (2).getModel().getCircuitModeGain (Processor::powerAmpOnly), -0.0125);
    EXPECT_EQ (chain.getAmplifierModel (2).getModel().getCircuitModeGain (Processor::fullAmp), -0.002);

    // Pedals bypassed by their status (the switch is left on), amp 1 selected, latency mixed in.
    EXPECT_EQ (chain.getOverdrive().getState(), ModuleState::Bypassed);
    // State and mode are separate for a pedal: the state follows its status parameter and the mode
    // follows the pedal switch.
    EXPECT_EQ (chain.getDistortion().getState(), ModuleState::Bypassed);
    EXPECT_EQ (chain.getOverdrive().getMode(), ModuleState::Normal);
    EXPECT_EQ (chain.getSelectedAmplifier(), &chain.getAmplifierModel (0));
    EXPECT_EQ (chain.getSelectedOverdrive(), &chain.getOverdrive());
    EXPECT_EQ (chain.getSelectedDistortion(), &chain.getDistortion());
    EXPECT_EQ (chain.getAmplifierModel (0).getLatencyDelay().getMix(), 1.0);
    // Amplifier 2 is the one without added delay; the alignment is mixed in for 1 and 3.
    EXPECT_EQ (chain.getAmplifierModel (1).getLatencyDelay().getMix(), 0.0);
    EXPECT_EQ (chain.getAmplifierModel (2).getLatencyDelay().getMix(), 1.0);
}

//==================================================================================================
TEST (AmpSimulator, SelectsTheAmplifierAndThePedals)
{
    AmpSimulator chain (44100.0f);

    const struct
    {
        float value;
        // Values close to the thirds show where the choice changes: 0.3333 times 3 is 0.9999 and
        // still selects the first amplifier, while 0.3334 gives 1.0002 and selects the second. The
        // top value 1.0 must stay on the last one instead of stepping past it. The final 0.1
        // checks the way back down.
        int32 amplifier;
    } ampCases[] { { 0.0f, 0 }, { 0.3333f, 0 }, { 0.3334f, 1 }, { 0.5f, 1 }, { 0.6666f, 1 }, { 0.6667f, 2 }, { 1.0f, 2 }, { 0.1f, 0 } };

    for (const auto& c : ampCases)
    {
        ASSERT_TRUE (chain.setParameter (AmpSimulator::ampModel, c.value));
        EXPECT_EQ (chain.getSelectedAmplifier(), &chain.getAmplifierModel (c.amplifier)) << "Amp Model " << c.value;
    }

    // Each pedal type has a single model, so every value must lead to the same unit. Repeating 1.0
    // at the end also covers a return to an earlier value.
    for (const float value : { 1.0f, 0.0f, 0.25f, 0.5f, 0.999f, 1.0f })
    {
        ASSERT_TRUE (chain.setParameter (AmpSimulator::overdriveModel, value));
        ASSERT_TRUE (chain.setParameter (AmpSimulator::distortionModel, value));
        EXPECT_EQ (chain.getSelectedOverdrive(), &chain.getOverdrive()) << value;
        EXPECT_EQ (chain.getSelectedDistortion(), &chain.getDistortion()) << value;
    }
}

TEST (AmpSimulator, ChoiceDecodingStaysWithinTheUnits)
{
    // Converting NaN or an infinity to an integer is undefined in C++, so the decoder has to
    // settle these before any cast. The cases expect NaN and negative input to give 0, and
    // anything above 1 to give the last choice.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();

    const struct
    {
        float value;
        int32 count, expected;
    } cases[] {
        { 0.3333f, 3, 0 }, { 0.3334f, 3, 1 }, { 1.0f / 3.0f, 3, 1 }, { 0.6667f, 3, 2 }, { 1.0f, 3, 2 },
        { 1.5f, 3, 2 }, { inf, 3, 2 }, { -0.5f, 3, 0 }, { -inf, 3, 0 }, { nan, 3, 0 },
        { 0.0f, 1, 0 }, { 1.0f, 1, 0 }, { 7.0f, 1, 0 }, { nan, 1, 0 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (AmpSimulator::decodeChoice (c.value, c.count), c.expected) << c.value << " of " << c.count;

    EXPECT_EQ (AmpSimulator::decodeStatus (0.5f), ModuleState::Normal);
    // NaN compares false with every number, so it must come out on the bypassed side, like a value
    // just below one half.
    EXPECT_EQ (AmpSimulator::decodeStatus (0.4999f), ModuleState::Bypassed);
    EXPECT_EQ (AmpSimulator::decodeStatus (nan), ModuleState::Bypassed);
}

TEST (AmpSimulator, RoutingModeAndPedalSwitch)
{
    AmpSimulator chain (44100.0f);

    // Circuit mode and latency mix are separate arguments because the pedal switch moves the mix
    // without touching the mode. Amplifier 2 is expected at 0 in every call.
    const auto expectRouting = [&chain] (int32 circuitMode, double mix1And3, const char* when)
    {
        SCOPED_TRACE (when);

        for (int32 k = 0; k < AmpSimulator::numAmplifierModels; ++k)
            EXPECT_EQ (chain.getAmplifierModel (k).getModel().getCircuitMode(), circuitMode) << "amp " << k + 1;

        EXPECT_EQ (chain.getAmplifierModel (0).getLatencyDelay().getMix(), mix1And3);
        EXPECT_EQ (chain.getAmplifierModel (1).getLatencyDelay().getMix(), 0.0);
        EXPECT_EQ (chain.getAmplifierModel (2).getLatencyDelay().getMix(), mix1And3);
    };

    ASSERT_TRUE (chain.setParameter (AmpSimulator::pedalsRoutingMode, 1.0f));
    expectRouting (Processor::powerAmpOnly, 0.0, "routing 1");

    ASSERT_TRUE (chain.setParameter (AmpSimulator::pedalsRoutingMode, 0.0f));
    expectRouting (Processor::fullAmp, 1.0, "routing 0");

    // The switch bypasses the pedals whatever their status, and only moves the mixes.
    ASSERT_TRUE (chain.setParameter (AmpSimulator::overdriveStatus, 1.0f));
    ASSERT_TRUE (chain.setParameter (AmpSimulator::distortionStatus, 1.0f));
    ASSERT_TRUE (chain.setParameter (AmpSimulator::pedalsRoutingMode, 1.0f));

    // The mix of amplifiers 1 and 3 drops to 0 only when routing is 1 and the pedals are switched
    // on. With routing 1 and the switch off it returns to 1, although the circuit mode still says
    // power amplifier only.
    chain.setPedalsEnabled (false);
    expectRouting (Processor::powerAmpOnly, 1.0, "switch off under routing 1");

    for (auto* pedal : { &chain.getOverdrive(), &chain.getDistortion() })
    {
        // The switch has changed the mode, while the status parameter has left the state at
        // Normal. Either one being bypassed is enough to bypass the pedal in effect.
        EXPECT_EQ (pedal->getMode(), ModuleState::Bypassed);
        EXPECT_EQ (pedal->getState(), ModuleState::Normal);
        EXPECT_EQ (pedal->getEffectiveState(), ModuleState::Bypassed);
    }

    chain.setPedalsEnabled (true);
    expectRouting (Processor::powerAmpOnly, 0.0, "switch on under routing 1");
    EXPECT_EQ (chain.getOverdrive().getEffectiveState(), ModuleState::Normal);
    EXPECT_EQ (chain.getDistortion().getEffectiveState(), ModuleState::Normal);

    // A pedal runs only with both the switch and its status on.
    ASSERT_TRUE (chain.setParameter (AmpSimulator::distortionStatus, 0.0f));
    EXPECT_EQ (chain.getDistortion().getEffectiveState(), ModuleState::Bypassed);

    ASSERT_TRUE (chain.setParameter (AmpSimulator::pedalsRoutingMode, 0.0f));
    // The switch is already on here. Setting it again must work out the mix from the current
    // routing, which gives 1, and not simply write the value for pedals that are on.
    chain.setPedalsEnabled (true);
    expectRouting (Processor::fullAmp, 1.0, "switch on under routing 0");
}

TEST (AmpSimulator, AmpStatusesBypassTheWrapperAndTheModel)
{
    AmpSimulator chain (44100.0f);
    // Uses amplifier 2, whose latency alignment is mixed out.
    ASSERT_TRUE (chain.setParameter (AmpSimulator::ampModel, ampModelValue (1)));

    const auto input = noise (1024, 5);
    ASSERT_TRUE (chain.setParameter (AmpSimulator::amp2Status, 0.0f));

    EXPECT_EQ (chain.getAmplifierModel (1).getMode(), ModuleState::Bypassed);
    EXPECT_EQ (chain.getAmplifierModel (1).getModel().getState(), ModuleState::Bypassed);
    EXPECT_EQ (chain.getAmplifierModel (0).getMode(), ModuleState::Normal);
    // Both pedals are bypassed by their default status, so with the amplifier bypassed as well the
    // samples must pass through bit for bit. That is why whole vectors are compared without a
    // tolerance.
    EXPECT_EQ (run (chain, input), input);

    ASSERT_TRUE (chain.setParameter (AmpSimulator::amp2Status, 1.0f));
    EXPECT_EQ (chain.getAmplifierModel (1).getMode(), ModuleState::Normal);
    EXPECT_EQ (chain.getAmplifierModel (1).getModel().getState(), ModuleState::Normal);
    // Shows that the amplifier really processes again; without this, a chain stuck in bypass would
    // pass the comparison above.
    EXPECT_NE (run (chain, input), input);

    // "Amp Status" works on the wrappers' own state, apart from the amps' switches.
    ASSERT_TRUE (chain.setParameter (AmpSimulator::ampStatus, 0.0f));

    for (int32 k = 0; k < AmpSimulator::numAmplifierModels; ++k)
    {
        EXPECT_EQ (chain.getAmplifierModel (k).getState(), ModuleState::Bypassed);
        EXPECT_EQ (chain.getAmplifierModel (k).getMode(), ModuleState::Normal);
    }

    EXPECT_EQ (run (chain, input), input);
}

//==================================================================================================
// The latency alignment sits behind the model, so with the mix at 1 a wrapper gives exactly what
// it gives at mix 0, later by the delay. Two chains, one with the alignment mixed out by hand.
TEST (AmpSimulator, AlignsAmps1And3ByTheirLatencyAtEveryRate)
{
    const struct
    {
        float rate;
        int32 amp1Delay, amp3Delay;
    } cases[] { { 44100.0f, 4, 3 }, { 176400.0f, 16, 13 } };

    const auto input = noise (600, 11);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rate);
        AmpSimulator aligned (44100.0f), unaligned (44100.0f);

        for (auto* chain : { &aligned, &unaligned })
            chain->setSampleRate (c.rate);     // a chain built at 44.1 kHz and never prepared stays there

        for (const auto& [amp, delay] : { std::pair { 0, c.amp1Delay }, std::pair { 2, c.amp3Delay } })
        {
            SCOPED_TRACE (amp + 1);
            EXPECT_EQ (aligned.getAmplifierModel (amp).getLatencyDelay().getDelaySamples(), delay);
            // Done after the sample rate is set, and no routing or pedal switch call may follow,
            // since those write the mixes of amplifiers 1 and 3 again.
            unaligned.getAmplifierModel (amp).getLatencyDelay().setMix (0.0);

            for (auto* chain : { &aligned, &unaligned })
                ASSERT_TRUE (chain->setParameter (AmpSimulator::ampModel, ampModelValue (amp)));

            const auto late = run (aligned, input);
            const auto early = run (unaligned, input);
            double largest = 0.0;

            // The delay line starts empty, so the delayed chain gives exact zeros until the first
            // sample comes through.
            for (int i = 0; i < delay; ++i)
                EXPECT_EQ (late[size_t (i)], 0.0) << i;

            // The bound keeps the shifted index inside the buffer. With a delay of 4, late[4] is
            // compared with early[0], and 596 of the 600 samples are checked.
            for (std::size_t i = 0; i + std::size_t (delay) < input.size(); ++i)
            {
                largest = std::max (largest, std::abs (early[i]));
                // The tolerance is absolute for samples up to 1 in size and relative above that,
                // so loud output is not held to a finer limit than its rounding allows.
                ASSERT_NEAR (late[i + std::size_t (delay)], early[i], 1.0e-9 * std::max (1.0, std::abs (early[i]))) << i;
            }

            // Two silent outputs would satisfy every comparison above, so some signal is required.
            EXPECT_GT (largest, 0.0);
        }
    }
}

TEST (AmpSimulator, PreparesAndResetsEveryUnit)
{
    AmpSimulator chain (44100.0f);
    chain.setSampleRate (192000.0f);

    for (int32 k = 0; k < AmpSimulator::numAmplifierModels; ++k)
    {
        EXPECT_EQ (chain.getAmplifierModel (k).getSampleRate(), 192000.0f);
        EXPECT_EQ (chain.getAmplifierModel (k).getModel().getSampleRate(), 192000.0f);
    }

    EXPECT_EQ (chain.getOverdrive().getSampleRate(), 192000.0f);
    EXPECT_EQ (chain.getDistortion().getSampleRate(), 192000.0f);

    // After a reset the output no longer depends on what came before: two chains fed different
    // signals and then reset give the same output. (Both have run, so controls that glide after
    // construction have arrived in both.)
    AmpSimulator other (44100.0f);
    other.setSampleRate (192000.0f);

    for (auto* c : { &chain, &other })
    {
        // Both pedals are switched on, so the audio comparison covers their reset along with that
        // of the selected amplifier.
        c->setPedalsEnabled (true);
        ASSERT_TRUE (c->setParameter (AmpSimulator::overdriveStatus, 1.0f));
        ASSERT_TRUE (c->setParameter (AmpSimulator::distortionStatus, 1.0f));
    }

    const auto input = noise (4096, 21, 0.3);

    for (int32 amp = 0; amp < AmpSimulator::numAmplifierModels; ++amp)
    {
        SCOPED_TRACE (amp + 1);

        for (auto* c : { &chain, &other })
            ASSERT_TRUE (c->setParameter (AmpSimulator::ampModel, ampModelValue (amp)));

        // The two histories differ in seed and by a factor of ten in level. State that survives
        // the reset in any running unit would then show as a difference between the outputs.
        run (chain, noise (4096, 22, 0.5));
        run (other, noise (4096, 23, 0.05));
        chain.reset();
        other.reset();

        const auto afterReset = run (chain, input);
        const auto reference = run (other, input);

        for (std::size_t i = 0; i < input.size(); ++i)
            ASSERT_NEAR (afterReset[i], reference[i], 1.0e-9 * std::max (1.0, std::abs (reference[i]))) << i;
    }
}

//==================================================================================================
// Parameter changes run on the host's parameter thread, and the processor's non-finite guard
// resets units from the audio thread: none of it may allocate or lock.
TEST (AmpSimulator, ChangesProcessingAndResetAllocateNothing)
{
    AmpSimulator chain (44100.0f);
    chain.setSampleRate (176400.0f);

    const auto input = noise (1024, 31, 0.5);
    std::vector<double> output (input.size());
    bool finite = true;

    const auto processSome = [&]
    {
        // Handles no short last block: the 1024 samples divide into exactly 16 blocks of 64. The
        // output buffer is allocated beforehand, so the measured section does not need one.
        for (std::size_t start = 0; start < input.size(); start += 64)
            chain.processMonoToMono (input.data() + start, output.data() + start, 64);

        for (const double y : output)
            finite = finite && std::isfinite (y);
    };

    chain.setPedalsEnabled (true);
    processSome();

    for (const float value : { 1.0f, 0.0f, 0.7f, 0.3f, 1.0f })
    {
        for (int32 amp = 0; amp < AmpSimulator::numAmplifierModels; ++amp)
        {
            // Placed outside the measured section because building a trace message can itself
            // allocate.
            SCOPED_TRACE (amp);

            // Every parameter gets the same value except the amplifier choice, which is set
            // separately so that each amplifier is visited at each value. The values lie on both
            // sides of one half, so the switches change as well. Processing runs before and after
            // the reset to cover both a running chain and a freshly cleared one.
            EXPECT_NO_ALLOCATION (
                for (int32 i = 0; i < AmpSimulator::numParameters; ++i)
                    chain.setParameter (i, i == AmpSimulator::ampModel ? ampModelValue (amp) : value);
                chain.setPedalsEnabled (value >= 0.5f);
                processSome();
                chain.reset();
                processSome());
        }
    }

    EXPECT_TRUE (finite);
}

//==================================================================================================
// One golden per amplifier with both pedals on, as the processor runs a chain: inside the
// oversampler at 48 kHz, factor 4.
TEST (AmpSimulator, GoldenPerAmplifierWithBothPedalsThroughTheOversampler)
{
    const auto input = AmpTesting::GuitarSignalGenerator (48000.0).generate (1.5);

    for (int32 amp = 0; amp < AmpSimulator::numAmplifierModels; ++amp)
    {
        SCOPED_TRACE (amp + 1);

        auto chain = std::make_unique<AmpSimulator> (44100.0f);
        chain->setPedalsEnabled (true);
        // Parameters are set while the test still owns the chain. After the move into the
        // oversampler below, this pointer is null.
        ASSERT_TRUE (chain->setParameter (AmpSimulator::overdriveStatus, 1.0f));
        ASSERT_TRUE (chain->setParameter (AmpSimulator::distortionStatus, 1.0f));
        ASSERT_TRUE (chain->setParameter (AmpSimulator::ampModel, ampModelValue (amp)));

        PolyphaseIIROversamplerWrapper<double, 1> oversampler (AmpTesting::amplifierOversamplerPrototypes(), 44100.0f);
        oversampler.addInnerUnit (std::move (chain));
        oversampler.setOversamplingFactor (4);
        oversampler.setBlockSize (256);
        // The outer rate is 48 kHz, so with factor 4 the chain inside works at 192 kHz.
        oversampler.setSampleRate (48000.0f);

        std::vector<double> output (input.size());

        for (std::size_t start = 0; start < input.size(); start += 256)
        {
            // The last block holds whatever is left when the length is not a multiple of 256.
            const auto n = int32 (std::min<std::size_t> (256, input.size() - start));
            oversampler.processMonoToMono (input.data() + start, output.data() + start, n);
        }

        // Golden names count amplifiers from 1, so index 0 is stored as
        // "ampsimulator-amp1-pedals".
        AmpTesting::expectMatchesGolden ("ampsimulator-amp" + std::to_string (amp + 1) + "-pedals", output, 48000.0);
    }
}

//==================================================================================================
// The processor builds its four chains while a host may be building other instances: every model
// and pedal shares process-wide curves and circuit tables. Four chains built at once must work and
// sound exactly like one built alone.
TEST (AmpSimulatorStress, FourChainsBuiltAtOnceSoundLikeOneBuiltAlone)
{
    constexpr int numChains = 4;
    const auto input = noise (2048, 41, 0.3);

    // Runs all three amplifiers in turn on one chain and joins the outputs, 3 x 2048 = 6144
    // samples. Nothing is reset in between, so pedal state carries over from one amplifier to the
    // next; every chain goes through the same sequence, which keeps the results comparable. The
    // setParameter results are not asserted because a fatal test assertion needs a function
    // returning void.
    const auto render = [&input] (AmpSimulator& chain)
    {
        chain.setSampleRate (176400.0f);
        chain.setPedalsEnabled (true);
        chain.setParameter (AmpSimulator::overdriveStatus, 1.0f);
        chain.setParameter (AmpSimulator::distortionStatus, 1.0f);

        std::vector<double> all;

        for (int32 amp = 0; amp < AmpSimulator::numAmplifierModels; ++amp)
        {
            chain.setParameter (AmpSimulator::ampModel, ampModelValue (amp));
            const auto out = run (chain, input, 128);
            all.insert (all.end(), out.begin(), out.end());
        }

        return all;
    };

    // Both vectors have their full size before a thread starts, and each thread writes only its
    // own slot, so no lock is needed.
    std::vector<std::unique_ptr<AmpSimulator>> chains (numChains);
    std::vector<std::vector<double>> outputs (numChains);
    std::atomic<int> waiting { numChains };
    std::vector<std::thread> threads;

    for (int t = 0; t < numChains; ++t)
        threads.emplace_back ([&, t]
        {
            // Works as a starting gate: each thread counts itself in, then waits until the counter
            // has gone from 4 to 0. Without it the first chain could be finished before the last
            // thread begins, and the constructions would not overlap. Yielding lets the others
            // arrive even when there are fewer cores than threads.
            waiting.fetch_sub (1);

            while (waiting.load() > 0)
                std::this_thread::yield();

            chains[size_t (t)] = std::make_unique<AmpSimulator> (44100.0f);
            outputs[size_t (t)] = render (*chains[size_t (t)]);
        });

    // Joining also makes the threads' writes visible here, so the outputs can be read without
    // further synchronisation.
    for (auto& thread : threads)
        thread.join();

    // Built after the threads have ended, so that within this test it cannot fill the shared
    // tables before the parallel constructions reach them.
    AmpSimulator alone (44100.0f);
    const auto reference = render (alone);

    // Exact equality is intended: the same operations on the same input must give the same bits,
    // and a table used half built would show up here.
    for (int t = 0; t < numChains; ++t)
        EXPECT_EQ (outputs[size_t (t)], reference) << "chain " << t;
}

// The chain's own switches (statuses, selections, routing, the pedal switch) arrive on a control
// thread while the audio thread runs blocks: every shared value is an atomic store, a block runs
// the units it selected at its start, and the output stays finite.
TEST (AmpSimulatorStress, SwitchingWhileProcessing)
{
    AmpSimulator chain (44100.0f);
    chain.setSampleRate (176400.0f);

    std::atomic<bool> done { false };
    std::atomic<int> blocks { 0 };
    const auto input = noise (512, 51, 0.3);
    // A plain bool is enough, because only the audio thread touches it while running and the main
    // thread reads it after the join.
    bool finite = true;

    std::thread audio ([&]
    {
        std::vector<double> output (input.size());

        while (! done.load())
        {
            chain.processMonoToMono (input.data(), output.data(), int32 (input.size()));

            for (const double y : output)
                finite = finite && std::isfinite (y);

            blocks.fetch_add (1);
        }
    });

    // The fixed seed repeats the same sequence of changes, though how they fall between the audio
    // blocks still varies from run to run.
    std::mt19937 random (7);

    // Goes on until both limits are met: at least 2000 changes and at least 100 finished blocks.
    // Counting changes alone could end the loop before the audio thread had done much work.
    for (int change = 0; change < 2000 || blocks.load() < 100; ++change)
    {
        // Picks from indices 0 to 6, the chain's own statuses, selections and routing; the knobs
        // start at 7.
        const auto index = int32 (random() % 7);
        const float value = float (random() % 1001) / 1000.0f;

        // About one turn in eight moves the pedal switch instead, which has no parameter index and
        // needs its own call.
        if (random() % 8 == 0)
            chain.setPedalsEnabled (random() % 2 == 0);
        else
            chain.setParameter (index, value);
    }

    // The audio thread checks the flag between blocks, so it finishes the current one before the
    // join returns.
    done.store (true);
    audio.join();
    EXPECT_TRUE (finite);
}
