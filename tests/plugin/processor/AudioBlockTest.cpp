/*
 * Drives a whole processor through prepareToPlay and processBlock and checks the sound, the meters
 * and the state of its units. Parameters are set as normalised host values, signals are cut into
 * host blocks by a helper, and the processor keeps its state from one such run to the next. Many
 * tests feed two processors the same history, change one thing in one of them and compare the
 * outputs sample for sample, which relies on equal processors giving bit-identical results. Others
 * switch the nonlinear units off, so that outputs can be added and subtracted. Settings are made
 * before the block that is to use them, since a block carries them to the units.
 */
#include "plugin/processor/QVLZantheraKVAudioProcessor.h"

#include "dsp/processing/ModuleState.h"
#include "plugin/processor/HostParameterTable.h"
#include "support/AllocationChecker.h"
#include "support/TestSignals.h"
#include "tests/framework/core/SpecialFolderRoot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

using namespace Vantor;

namespace
{
    using Processor = QVLZantheraKVAudioProcessor;
    using Routing = ProcessorSignalChain::Routing;

    // Host parameter indices.
    constexpr int inputLevel = hostParameterIndex ("Input Level"), tunerStatus = hostParameterIndex ("Tuner Status");
    constexpr int gateStatus = hostParameterIndex ("Noise Gate Status"), gateThreshold = hostParameterIndex ("Noise Gate Threshold");
    constexpr int effectsStatus = hostParameterIndex ("Effects Status"), delayStatus = hostParameterIndex ("Delay Status");
    constexpr int delayTime = hostParameterIndex ("Delay Delay Time"), delayTempo = hostParameterIndex ("Delay Delay Tempo");
    constexpr int delayBpmSync = hostParameterIndex ("Delay BPM Sync"), delayFeedback = hostParameterIndex ("Delay Feedback");
    constexpr int delayMix = hostParameterIndex ("Delay Mix"), delayModDepth = hostParameterIndex ("Delay Mod Depth");
    constexpr int delayPosition = hostParameterIndex ("Delay Position"), reverbStatus = hostParameterIndex ("Reverb Status");
    constexpr int reverbWet = hostParameterIndex ("Reverb Wet Level"), reverbTime = hostParameterIndex ("Reverb Time");
    constexpr int reverbPosition = hostParameterIndex ("Reverb Position"), loFiStatus = hostParameterIndex ("LoFi Status");
    constexpr int cabAModel = hostParameterIndex ("Cab A Model"), cabBModel = hostParameterIndex ("Cab B Model");
    constexpr int mixerMode = hostParameterIndex ("Mixer Mode"), chainALevel = hostParameterIndex ("Mixer Chain A Level");
    constexpr int chainBLevel = hostParameterIndex ("Mixer Chain B Level"), chainASolo = hostParameterIndex ("Mixer Chain A Solo");
    constexpr int chainBSolo = hostParameterIndex ("Mixer Chain B Solo"), mixerLevel = hostParameterIndex ("Mixer Level");
    constexpr int routingParameter = hostParameterIndex ("Routing");

    // Normalised parameter values in the same order as routingName; the tests use 0, 1 and 2 as
    // the common index, so index 1 sets 0.5 and is reported as "Mono/Stereo".
    constexpr float routingValue[] { 0.0f, 0.5f, 1.0f };
    const char* const routingName[] { "Mono", "Mono/Stereo", "Stereo" };

    // Takes the normalised value from 0 to 1, not the value in its own unit. The index has to be
    // valid, because the parameter array yields a null pointer outside its range.
    void set (Processor& processor, int index, float value)
    {
        processor.getParameters()[index]->setValueNotifyingHost (value);
    }

    /** Tuner, gates, delays, reverbs and lo-fi off: what is left (oversamplers without amplifier
        simulators, cabinets, gains, mixer) is linear. */
    void switchEffectsOff (Processor& processor)
    {
        // "Effects Status" is left as it is; a test that depends on it has to set it itself.
        for (int index : { tunerStatus, gateStatus, delayStatus, reverbStatus, loFiStatus })
            set (processor, index, 0.0f);
    }

    /** Everything that can run, runs: tuner, gates, both delays and reverbs on (post position). */
    void switchEffectsOn (Processor& processor)
    {
        // The first entry spells out std::pair because the loop deduces its element type from it;
        // the bare braces after it give none.
        for (auto [index, value] : { std::pair { tunerStatus, 1.0f }, { gateStatus, 1.0f }, { gateThreshold, 0.3f },
                                     { effectsStatus, 1.0f }, { delayStatus, 1.0f }, { delayPosition, 1.0f },
                                     { delayFeedback, 0.5f }, { delayMix, 0.5f },
                                     { reverbStatus, 1.0f }, { reverbPosition, 1.0f }, { reverbWet, 0.5f },
                                     { loFiStatus, 1.0f } })
            set (processor, index, value);
    }

    // Both sides must have the same length: run() takes the number of samples from the left one
    // and reads as many from the right.
    struct Stereo
    {
        std::vector<float> left, right;
    };

    // The same seed gives the same noise again. The right side uses seed + 100, so seed 9 gives
    // sides from 9 and 109, and the two differ. The samples are scaled to a quarter.
    Stereo noise (int n, uint32_t seed = 1)
    {
        Stereo s { Testing::whiteNoise<float> (static_cast<size_t> (n), seed), Testing::whiteNoise<float> (static_cast<size_t> (n), seed + 100) };
        for (auto* channel : { &s.left, &s.right })
            for (float& x : *channel)
                x *= 0.25f;
        return s;
    }

    /** The signal through the processor in host blocks of blockSize (the last one shorter). */
    Stereo run (Processor& processor, const Stereo& input, int blockSize)
    {
        // The blocks are processed in place on this copy, so the caller's input stays intact for a
        // second processor.
        Stereo output { input.left, input.right };
        const int total = static_cast<int> (input.left.size());
        juce::MidiBuffer midi;

        for (int offset = 0; offset < total; offset += blockSize)
        {
            // With 30000 samples and blocks of 512, 58 full blocks are followed by one of 304. The
            // buffer below refers to the vectors' memory, so results land in output without
            // copying.
            const int n = std::min (blockSize, total - offset);
            float* channels[] { output.left.data() + offset, output.right.data() + offset };
            juce::AudioBuffer<float> buffer (channels, 2, n);
            processor.processBlock (buffer, midi);
        }

        return output;
    }

    // Returns a processor with its default parameter values, ready to play. Tests change
    // parameters after this call, so the changes reach the units while playing.
    std::unique_ptr<Processor> prepared (double sampleRate = 48000.0, int blockSize = 512)
    {
        auto processor = std::make_unique<Processor>();
        processor->prepareToPlay (sampleRate, blockSize);
        return processor;
    }

    // Gives 0 for an empty range. A NaN is skipped, since its comparison inside std::max is false,
    // so a peak says nothing about whether the signal is finite; tests that need this check it
    // separately.
    float peak (const std::vector<float>& x, size_t from = 0)
    {
        float result = 0.0f;
        for (size_t i = from; i < x.size(); ++i)
            result = std::max (result, std::abs (x[i]));
        return result;
    }

    // Stands for the three answers a host can give: no position at all, a position without a
    // tempo, and a position with one. A processor holds only a pointer to it, so tests detach it
    // before it goes out of scope.
    class TestPlayHead : public juce::AudioPlayHead
    {
    public:
        juce::Optional<PositionInfo> getPosition() const override
        {
            if (! reportsPosition)
                return {};

            PositionInfo info;
            if (bpm.has_value())
                info.setBpm (*bpm);
            // A fixed value that the tempo test finds again in the processor's position info.
            info.setTimeInSamples (4800);
            info.setIsPlaying (true);
            return info;
        }

        bool reportsPosition = true;
        std::optional<double> bpm;
    };
}

//==================================================================================================
TEST (PlaybackPreparation, ChoosesThePowerOfTwoFactorThatBringsTheAmplifiersToFourTimes44100)
{
    // The amplifier rate is the host rate times the factor. 32000 Hz needs 5.5 to reach 176400, so
    // the next power of two, 8, gives 256000. 11025 Hz would need 16 but stays at 8, the number
    // passed to oversamplingFactorFor, and ends at 88200.
    struct Case { double rate; int factor; double amplifierRate; };
    // Rates from 25.2 to 44.1 kHz and from 58.8 to 88.2 kHz round up to the next power of two.
    const Case cases[] { { 11025.0, 8, 88200.0 }, { 22050.0, 8, 176400.0 }, { 32000.0, 8, 256000.0 },
                         { 44100.0, 4, 176400.0 }, { 48000.0, 4, 192000.0 }, { 64000.0, 4, 256000.0 },
                         { 88200.0, 2, 176400.0 }, { 96000.0, 2, 192000.0 }, { 176400.0, 1, 176400.0 },
                         { 192000.0, 1, 192000.0 } };

    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.rate);
        auto processor = prepared (c.rate, 512);
        // The factor is asked for directly here and read from the oversamplers below, so the rule
        // and what the preparation made of it are held to the same table.
        EXPECT_EQ (ProcessorSignalChain::oversamplingFactorFor (c.rate, 8), c.factor);

        for (int chain : { 0, 1 })
        {
            const auto& oversampler = processor->getOversampler (chain);
            EXPECT_EQ (oversampler.getOversamplingFactor(), c.factor);
            // Exact comparison works because these whole-number rates are all representable as
            // float.
            EXPECT_EQ (oversampler.getSampleRate(), static_cast<float> (c.rate));
            EXPECT_EQ (oversampler.getBlockSize(), 512);
            // The amplifiers run at the rate and block size times the factor actually used.
            EXPECT_EQ (static_cast<double> (oversampler.getSampleRate()) * oversampler.getOversamplingFactor(), c.amplifierRate);
            EXPECT_EQ (oversampler.getBlockSize() * oversampler.getOversamplingFactor(), 512 * c.factor);
        }

        // The units outside the oversamplers get the host's own rate and block size, not the
        // multiplied ones.
        EXPECT_EQ (processor->getTuner().getSampleRate(), static_cast<float> (c.rate));
        EXPECT_EQ (processor->getDelay (2).getBlockSize(), 512);
        EXPECT_EQ (processor->getReverb (1).getSampleRate(), static_cast<float> (c.rate));
        EXPECT_EQ (processor->getLoFi (1).getBlockSize(), 512);
        for (int cabinet = 0; cabinet < 4; ++cabinet)
        {
            EXPECT_EQ (processor->getCabinet (cabinet).getSampleRate(), static_cast<float> (c.rate));
            EXPECT_EQ (processor->getCabinet (cabinet).getBlockSize(), 512);
        }
        EXPECT_EQ (processor->getMixBufferSize(), 512);
        EXPECT_EQ (processor->getPreparedBlockSize(), 512);

        // The meters keep the rate they were built with.
        EXPECT_EQ (processor->getMeter (2).getSampleRate(), 44100.0f);
    }
}

TEST (PlaybackPreparation, SmallerBlockKeepsCapacityAndBadArgumentsChangeNothing)
{
    // The larger preparation comes first, so that the smaller one has something to keep: the size
    // falls to 256 while the capacity stays at 1024.
    auto processor = prepared (48000.0, 1024);
    processor->prepareToPlay (48000.0, 256);

    EXPECT_EQ (processor->getMixBufferCapacity(), 1024);
    EXPECT_EQ (processor->getMixBufferSize(), 256);
    EXPECT_EQ (processor->getTuner().getBlockSize(), 256);
    EXPECT_EQ (processor->getPreparedBlockSize(), 256);

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case { double rate; int blockSize; };
    // 1.0e-300 is finite and above zero as a double, but becomes 0 as the float in which the units
    // hold their rate. The last two cases pair a good rate with a bad block size.
    for (const Case& c : { Case { nan, 512 }, { inf, 512 }, { 0.0, 512 }, { -48000.0, 512 }, { 1.0e-300, 512 },
                           { 96000.0, 0 }, { 96000.0, -64 } })
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, " << c.blockSize);
        processor->prepareToPlay (c.rate, c.blockSize);
        // A refused call must not take over the good half of its arguments: 96000 Hz with a block
        // size of 0 would otherwise show here as a new rate, and below as a factor of 2 instead of
        // 4.
        EXPECT_EQ (processor->getTuner().getSampleRate(), 48000.0f);
        EXPECT_EQ (processor->getOversampler (1).getOversamplingFactor(), 4);
        EXPECT_EQ (processor->getPreparedBlockSize(), 256);
        EXPECT_EQ (processor->getMixBufferSize(), 256);
    }

    // A hostile size is prepared at the cap, and its blocks run in slices.
    processor->prepareToPlay (48000.0, 1 << 28);
    // 1 << 28 is 268435456 samples, which as floats would take a gibibyte for a single channel.
    EXPECT_EQ (processor->getPreparedBlockSize(), ProcessorSignalChain::maximumPreparedBlockSize);
    EXPECT_EQ (processor->getMixBufferCapacity(), ProcessorSignalChain::maximumPreparedBlockSize);
}

TEST (PlaybackPreparation, RepeatedCallKeepsEverySignalState)
{
    // Both processors get the same settings and the same noise; the second prepareToPlay is the
    // one difference between them.
    auto twice = prepared();
    auto once = prepared();
    for (auto* processor : { twice.get(), once.get() })
        switchEffectsOn (*processor);

    const Stereo input = noise (4096);
    const Stereo before = run (*twice, input, 512);
    // Shows that the two still agree before the extra call, so a later difference can come from
    // that call alone.
    EXPECT_EQ (run (*once, input, 512).left, before.left);

    twice->prepareToPlay (48000.0, 512);

    // Echoes, reverb and cabinet tails go on exactly as without the second call.
    const Stereo silence { std::vector<float> (4096), std::vector<float> (4096) };
    const Stereo afterTwice = run (*twice, silence, 512);
    const Stereo afterOnce = run (*once, silence, 512);
    // Two silent outputs would be equal as well, so the tails must be audible for the comparison
    // to mean something.
    EXPECT_GT (peak (afterOnce.left), 1.0e-4f);
    EXPECT_EQ (afterTwice.left, afterOnce.left);
    EXPECT_EQ (afterTwice.right, afterOnce.right);
}

TEST (PlaybackPreparation, DelaysHoldEveryTempoDivisionFromThePreparationOnAtEachRate)
{
    using Delay = Processor::Delay;
    // The last division at the slowest tempo that can be synced to needs the most samples; this is
    // the length a line has to hold at the given rate.
    const auto longest = [] (double rate)
    {
        return Delay::tempoSamples (Delay::numTempoDivisions - 1, Delay::slowestSyncTempo, static_cast<float> (rate));
    };

    // A host that builds the processor only to scan it pays for the "Delay Time" range alone.
    Processor processor;
    // This processor was built but not yet prepared, and its lines are still too short for the
    // longest division even at 44100 Hz.
    for (int position = 0; position < 3; ++position)
        EXPECT_LT (processor.getDelay (position).getLineCapacity(), longest (44100.0)) << position;

    TestPlayHead playHead;
    playHead.bpm = Delay::slowestSyncTempo;
    processor.setPlayHead (&playHead);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;

    // The rate goes up and then down again. A line kept from 192000 Hz would be about four times
    // the longest division at 48000 Hz, so the upper bound of twice that length fails unless the
    // line is sized anew.
    for (const double rate : { 44100.0, 192000.0, 48000.0 })
    {
        SCOPED_TRACE (testing::Message() << rate << " Hz");
        processor.prepareToPlay (rate, 512);

        // Sized for this rate: more than the longest division, less than twice it.
        for (int position = 0; position < 3; ++position)
        {
            EXPECT_GT (processor.getDelay (position).getLineCapacity(), longest (rate)) << position;
            EXPECT_LT (processor.getDelay (position).getLineCapacity(), 2 * longest (rate)) << position;
        }

        buffer.clear();
        processor.processBlock (buffer, midi);

        // The longest and the shortest division reach the delays on the audio thread, and no
        // line grows there.
        for (const float division : { 1.0f, 0.0f })
        {
            // Parameters are set outside the allocation check, which covers processBlock alone:
            // notifying the host isn't part of what is measured.
            set (processor, delayBpmSync, 1.0f);
            set (processor, delayTempo, division);
            EXPECT_NO_ALLOCATION (processor.processBlock (buffer, midi));
        }

        // The loop ended with division 0, so the post delay must now stand at the shortest
        // division, not at the longest one set before it.
        EXPECT_EQ (processor.getDelay (2).getDelaySamples(), Delay::tempoSamples (0, Delay::slowestSyncTempo, static_cast<float> (rate)));
    }

    // The play head is declared after the processor and so destroyed before it; the pointer must
    // not outlive it.
    processor.setPlayHead (nullptr);
}

TEST (AudioBlock, IsSilentBeforePlaybackIsPrepared)
{
    Processor processor;
    // Processing happens in place, so the output is silent only if processBlock clears the buffer;
    // returning early without touching it would let the noise through.
    const Stereo output = run (processor, noise (256), 256);
    EXPECT_EQ (peak (output.left), 0.0f);
    EXPECT_EQ (peak (output.right), 0.0f);
}

//==================================================================================================
TEST (AudioBlock, RoutingDecidesWhichInputIsReadAndHowTheOutputIsFilled)
{
    const Stereo input = noise (4096);
    // The same left side with an empty right one: whatever differs between the two outputs comes
    // from the right input.
    Stereo leftOnly = input;
    std::fill (leftOnly.right.begin(), leftOnly.right.end(), 0.0f);

    for (int routing : { 0, 1, 2 })
    {
        SCOPED_TRACE (routingName[routing]);
        auto withRight = prepared();
        auto withoutRight = prepared();
        for (auto* processor : { withRight.get(), withoutRight.get() })
        {
            switchEffectsOn (*processor);
            set (*processor, routingParameter, routingValue[routing]);
        }

        const Stereo a = run (*withRight, input, 512);
        const Stereo b = run (*withoutRight, leftOnly, 512);

        // The right input is read in Stereo only.
        EXPECT_EQ (a.left == b.left && a.right == b.right, routing != 2);

        if (routing == 0)
        {
            // In Mono the right side is a copy, in the samples and in the meter. Meters 0 and 1
            // follow the left and right input, 2 and 3 the left and right output.
            EXPECT_EQ (a.right, a.left);
            EXPECT_EQ (withRight->getMeterLevel (3), withRight->getMeterLevel (2));
            EXPECT_EQ (withRight->getMeterLevel (1), 0.0f);
        }
        else
        {
            // The post delay (Mono/Stereo) or the stereo chain makes two different sides.
            EXPECT_NE (a.right, a.left);
            EXPECT_GT (peak (a.right), 0.01f);
        }

        // The right input meter moves only where the right input is read, even though the host
        // delivers noise in both channels for every routing.
        EXPECT_EQ (withRight->getMeterLevel (1) > 0.0f, routing == 2);
        EXPECT_GT (withRight->getMeterLevel (0), 0.0f);
    }
}

TEST (AudioBlock, MonoInputWithStereoOutputClearsTheRightChannelFirst)
{
    const Stereo input = noise (2048);
    Stereo silentRight = input;
    std::fill (silentRight.right.begin(), silentRight.right.end(), 0.0f);

    for (int routing : { 0, 1, 2 })
    {
        SCOPED_TRACE (routingName[routing]);
        // Built by hand and not with prepared(), because the bus layout has to be in place before
        // prepareToPlay.
        Processor monoIn;
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (juce::AudioChannelSet::mono());
        layout.outputBuses.add (juce::AudioChannelSet::stereo());
        ASSERT_TRUE (monoIn.setBusesLayout (layout));
        monoIn.prepareToPlay (48000.0, 512);
        auto stereoIn = prepared();
        for (auto* processor : { &monoIn, stereoIn.get() })
        {
            switchEffectsOn (*processor);
            set (*processor, routingParameter, routingValue[routing]);
        }

        // Whatever the host left in the second channel is not input.
        const Stereo a = run (monoIn, input, 512);
        // The reference has a stereo input whose right side really is zero. The mono-input
        // processor gets noise there and must still give the same output, even in Stereo, the
        // routing that reads the right channel.
        const Stereo b = run (*stereoIn, silentRight, 512);
        EXPECT_EQ (a.left, b.left);
        EXPECT_EQ (a.right, b.right);
    }
}

TEST (AudioBlock, MonoStereoMakesThePairWithThePostDelayOnlyWhileItsStateIsNormal)
{
    // delayCalled tells whether the post delay is the unit that takes the mono signal to two
    // sides, not whether the sides differ. With effects off it is called but bypassed, so the
    // sides are expected equal although delayCalled is true.
    struct Case
    {
        const char* what;
        float delayOn, delayPosition, effectsOn;
        bool tail;              // switched off with its tail spilling over
        bool delayCalled;
    };
    const Case cases[] {
        { "normal", 1.0f, 1.0f, 1.0f, false, true },
        { "off", 0.0f, 1.0f, 1.0f, false, false },
        { "before the amplifiers", 1.0f, 0.0f, 1.0f, false, false },
        { "in its tail", 1.0f, 1.0f, 1.0f, true, false },
        { "effects off", 1.0f, 1.0f, 0.0f, false, true },
    };

    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto processor = prepared();
        // Takes the other effects out of the path; the delay's settings then follow from the case,
        // and the delay is left as the one unit that can make the sides differ.
        switchEffectsOff (*processor);
        set (*processor, routingParameter, 0.5f);
        set (*processor, delayPosition, c.delayPosition);
        set (*processor, delayStatus, c.delayOn);
        set (*processor, delayTime, 0.02f);        // a short free time: the echoes land inside the run
        set (*processor, delayBpmSync, 0.0f);
        set (*processor, delayMix, 1.0f);

        if (c.tail)
        {
            // The delay line needs a signal in it before the switch-off, or there would be no tail
            // to spill over.
            run (*processor, noise (2048), 512);
            const_cast<Processor::Delay&> (processor->getDelay (2)).setParameter (Processor::Delay::tailSpilloverParameter, 1.0f);
            set (*processor, delayStatus, 0.0f);
            run (*processor, noise (64), 64);       // the switch reaches the units with a block
            ASSERT_EQ (processor->getDelay (2).getState(), Tail);
        }

        set (*processor, effectsStatus, c.effectsOn);
        // Read after the change of "Effects Status" and before the measured run, so that it counts
        // what happens during that run.
        const int64 counterBefore = processor->getDelay (2).getTransitionCounter();
        const Stereo output = run (*processor, noise (8192, 7), 512);

        // Not Normal: the post reverb (bypassed here) copies the mono signal to both sides. Effects
        // off: the bypassed delay does the same, and its state stays Normal.
        EXPECT_EQ (output.left != output.right, c.delayCalled && c.effectsOn >= 0.5f);
        // Even where the sides are equal, the right one must carry the signal and not just be left
        // empty.
        EXPECT_GT (peak (output.right), 0.01f);

        if (c.tail)
        {
            // The state alone could have been left and entered again during the run; the unchanged
            // counter rules that out.
            EXPECT_EQ (processor->getDelay (2).getTransitionCounter(), counterBefore);
            EXPECT_EQ (processor->getDelay (2).getState(), Tail);
        }
    }
}

//==================================================================================================
TEST (AudioBlock, MixerCrossfadesTheChainsWithLevelsAndSolos)
{
    // The defaults describe a mixer that is off with its values in the middle. Braced settings
    // fill the fields in this order, so { 1.0f, 0.0f } means mixer on, level at the chain B end.
    struct Settings { float mode = 0.0f, level = 0.5f, levelA = 0.5f, levelB = 0.5f, soloA = 0.0f, soloB = 0.0f; };
    const Stereo input = noise (4096, 3);

    for (int routing : { 0, 2 })
    {
        SCOPED_TRACE (routingName[routing]);

        // Each call builds a new processor, so no tail or smoothing state passes from one setting
        // to the next and the outputs can be compared sample by sample.
        const auto render = [&] (const Settings& s)
        {
            auto processor = prepared();
            // The blends below are checked as weighted sums of two separate renders, which holds
            // only while the path is linear.
            switchEffectsOff (*processor);
            // Chain B plays another cabinet than chain A, so that the two are told apart.
            set (*processor, cabAModel, 0.0f);
            set (*processor, cabBModel, 0.0f);
            processor->onMetadataChanged ("InternalCabinetA", Variant ("Cab 1"));
            processor->onMetadataChanged ("InternalCabinetB", Variant ("Cab 3"));
            set (*processor, routingParameter, routingValue[routing]);
            set (*processor, mixerMode, s.mode);
            set (*processor, mixerLevel, s.level);
            set (*processor, chainALevel, s.levelA);
            set (*processor, chainBLevel, s.levelB);
            set (*processor, chainASolo, s.soloA);
            set (*processor, chainBSolo, s.soloB);
            return run (*processor, input, 512);
        };

        const Stereo off = render ({});
        const Stereo onlyA = render ({ 1.0f, 1.0f });
        const Stereo onlyB = render ({ 1.0f, 0.0f });
        // If chain B were silent, or sounded like chain A, the comparisons below would hold
        // whatever the mixer did.
        ASSERT_GT (peak (onlyB.left), 0.01f);
        ASSERT_NE (onlyA.left, onlyB.left);

        // Off: the mixer's values change nothing, and chain A alone plays.
        EXPECT_EQ (render ({ 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f }).left, off.left);
        // Bit-identical, so a chain level of 0.5 is unity gain and the full crossfade end adds no
        // factor of its own.
        EXPECT_EQ (onlyA.left, off.left);
        EXPECT_EQ (onlyA.right, off.right);
        // Mixer Level 1 hears nothing of chain B, 0 nothing of chain A.
        EXPECT_EQ (render ({ 1.0f, 1.0f, 0.5f, 0.0f }).left, onlyA.left);
        // The level of the chain that is faded out is moved to 0 in both checks, to show that it
        // has no influence there.
        EXPECT_EQ (render ({ 1.0f, 0.0f, 0.0f, 0.5f }).left, onlyB.left);

        // a and b are the gains expected for the two chains: crossfade share times chain level, or
        // zero when the other chain is soloed. Level 0.5 gives each a share of 0.5; chain level
        // 1.0 doubles, so 0.5 becomes 1.0. A solo doesn't raise the share of its own chain, and
        // two solos silence each other.
        struct Blend { const char* what; Settings settings; float a, b; };
        const Blend blends[] {
            { "half and half", { 1.0f, 0.5f }, 0.5f, 0.5f },
            { "solo A", { 1.0f, 0.5f, 0.5f, 0.5f, 1.0f, 0.0f }, 0.5f, 0.0f },
            { "solo B", { 1.0f, 0.5f, 0.5f, 0.5f, 0.0f, 1.0f }, 0.0f, 0.5f },
            { "both solos", { 1.0f, 0.5f, 0.5f, 0.5f, 1.0f, 1.0f }, 0.0f, 0.0f },
            { "chain A doubled", { 1.0f, 0.5f, 1.0f, 0.5f }, 1.0f, 0.5f },
        };

        for (const Blend& blend : blends)
        {
            SCOPED_TRACE (blend.what);
            const Stereo mixed = render (blend.settings);
            for (int channel : { 0, 1 })
            {
                const auto& x = channel == 0 ? mixed.left : mixed.right;
                const auto& a = channel == 0 ? onlyA.left : onlyA.right;
                const auto& b = channel == 0 ? onlyB.left : onlyB.right;
                float worst = 0.0f;
                // The largest deviation is compared with a small tolerance, because the mixer and
                // this sum may round differently.
                for (size_t i = 0; i < x.size(); ++i)
                    worst = std::max (worst, std::abs (x[i] - (blend.a * a[i] + blend.b * b[i])));
                EXPECT_LT (worst, 1.0e-5f) << "channel " << channel;
            }
        }
    }
}

TEST (AudioBlock, EmptyBlockCallsEveryUnitAndSettlesTheRightMeters)
{
    for (int routing : { 0, 1, 2 })
    {
        SCOPED_TRACE (routingName[routing]);
        auto processor = prepared();
        set (*processor, routingParameter, routingValue[routing]);
        run (*processor, noise (1024), 512);
        // Taken after two blocks of noise, so the meters hold real levels that an empty block
        // could wrongly change.
        const float levels[] { processor->getMeterLevel (0), processor->getMeterLevel (1),
                               processor->getMeterLevel (2), processor->getMeterLevel (3) };

        // A different right level, so that the copy shows.
        const_cast<PeakDetector<float>&> (processor->getMeter (3)).setLevel (levels[2] + 1.0f);

        // Two channels with no samples: the meters have nothing to measure, so what changes comes
        // from the routing.
        juce::AudioBuffer<float> empty (2, 0);
        juce::MidiBuffer midi;
        EXPECT_NO_ALLOCATION (processor->processBlock (empty, midi));

        EXPECT_EQ (processor->getMeterLevel (0), levels[0]);
        EXPECT_EQ (processor->getMeterLevel (2), levels[2]);
        // The right input meter falls to 0 where the right input isn't read, and keeps its level
        // in Stereo.
        EXPECT_EQ (processor->getMeterLevel (1), routing == 2 ? levels[1] : 0.0f);
        // In Mono the left output level is copied over the raised one; in the other routings the
        // raised level stays, since nothing was measured.
        EXPECT_EQ (processor->getMeterLevel (3), routing == 0 ? levels[2] : levels[2] + 1.0f);
    }
}

//==================================================================================================
TEST (AudioBlock, GuardCleansOnlyChannelsWhoseSumIsNotFinite)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Two of these add up to 1.5 times the largest float and overflow to infinity, although each
    // one is finite.
    const float big = std::numeric_limits<float>::max() * 0.75f;

    struct Case { const char* what; std::vector<float> in, expected; bool affected; };
    const Case cases[] {
        { "finite", { 1.0f, -2.0f, 0.5f }, { 1.0f, -2.0f, 0.5f }, false },
        { "NaN", { 1.0f, nan, 0.5f }, { 1.0f, 0.0f, 0.5f }, true },
        { "infinities", { inf, 2.0f, -inf }, { 0.0f, 2.0f, 0.0f }, true },
        { "finite samples whose sum overflows", { big, big, -big }, { big, big, -big }, true },
        { "empty", {}, {}, false },
    };

    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.what);
        std::vector<float> x = c.in;
        // The result reports whether the sum was finite, not whether a sample was replaced: the
        // overflowing case gives true with its samples unchanged. For infinities of both signs the
        // sum is NaN, which counts as well. An empty vector may hand over a null pointer with
        // length 0.
        EXPECT_EQ (ProcessorSignalChain::cleanNonFinite (x.data(), static_cast<int> (x.size())), c.affected);
        EXPECT_EQ (x, c.expected);
    }
}

TEST (AudioBlock, NonFiniteOutputResetsTheWholeChainOnce)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();

    for (const bool bothChannels : { false, true })
    {
        SCOPED_TRACE (bothChannels ? "NaN in both" : "NaN in R only");
        // Both processors go through the same blocks, except that one of them receives the NaNs;
        // the other shows what the output would have been.
        auto guarded = prepared();
        auto clean = prepared();
        for (auto* processor : { guarded.get(), clean.get() })
        {
            // Effects before the amplifiers: the stereo chain keeps its sides apart.
            switchEffectsOn (*processor);
            set (*processor, delayPosition, 0.0f);
            set (*processor, reverbPosition, 0.0f);
            // The value 1 is Stereo: a NaN on the right must not reach the left chain before the
            // output is checked.
            set (*processor, routingParameter, 1.0f);
        }

        const Stereo warmUp = noise (2048);
        run (*guarded, warmUp, 512);
        run (*clean, warmUp, 512);

        Stereo poisoned = noise (512, 9);
        // Copied before the NaNs are written, so that the reference gets the same block without
        // them.
        const Stereo fine = poisoned;
        poisoned.right[100] = nan;
        if (bothChannels)
            poisoned.left[200] = nan;

        Stereo out = poisoned;
        {
            // The buffer is made here and not through run(), whose own vectors would allocate
            // inside the check.
            float* channels[] { out.left.data(), out.right.data() };
            juce::AudioBuffer<float> buffer (channels, 2, 512);
            juce::MidiBuffer midi;
            EXPECT_NO_ALLOCATION (guarded->processBlock (buffer, midi));
        }
        const Stereo reference = run (*clean, fine, 512);

        for (float x : out.right)
            ASSERT_TRUE (std::isfinite (x));
        for (float x : out.left)
            ASSERT_TRUE (std::isfinite (x));
        if (! bothChannels)
        {
            // The reset must not cost the healthy side its block: the left output equals that of
            // the processor without a NaN, bit for bit.
            EXPECT_EQ (out.left, reference.left);
        }
        // The meters of the left side are cleared too, even when only the right one was hit.
        for (int meter = 0; meter < 4; ++meter)
            EXPECT_EQ (guarded->getMeterLevel (meter), 0.0f) << "meter " << meter;

        // Every unit forgot its signal: silence in gives no more than a processor that never played
        // (the amplifier stages settle from their primed operating points), where the other still
        // rings with the noise it was fed.
        auto untouched = prepared();
        switchEffectsOn (*untouched);
        set (*untouched, delayPosition, 0.0f);
        set (*untouched, reverbPosition, 0.0f);
        set (*untouched, routingParameter, 1.0f);
        const Stereo silence { std::vector<float> (2048), std::vector<float> (2048) };
        // A fresh processor isn't fully silent at first, so its own peak serves as the measure in
        // place of a fixed threshold.
        const float settling = peak (run (*untouched, silence, 512).left);
        EXPECT_LE (peak (run (*guarded, silence, 512).left), 1.1f * settling);
        // The counterpart: without a reset the same silence still rings at more than twice that
        // level, so the limit above can tell the two apart.
        EXPECT_GT (peak (run (*clean, silence, 512).left), 2.0f * settling);
    }
}

//==================================================================================================
TEST (AudioBlock, HostTempoReachesTheDelaysWhileSyncIsOn)
{
    auto processor = prepared (44100.0, 512);
    TestPlayHead playHead;
    processor->setPlayHead (&playHead);
    // Reads the three delays together, so that one comparison covers every position, whether or
    // not that delay is in use.
    const auto tempos = [&] { return std::vector<float> { processor->getDelay (0).getTempo(), processor->getDelay (1).getTempo(),
                                                          processor->getDelay (2).getTempo() }; };
    const Stereo block = noise (512);

    // Sync isn't set here: the first steps rely on its being on by default.
    playHead.bpm = 90.0;
    run (*processor, block, 512);
    EXPECT_EQ (tempos(), std::vector<float> (3, 90.0f));
    EXPECT_EQ (processor->getPositionInfo().getTimeInSamples().orFallback (0), 4800);

    // A position without a tempo means 120 BPM.
    playHead.bpm.reset();
    run (*processor, block, 512);
    EXPECT_EQ (tempos(), std::vector<float> (3, 120.0f));
    // The assumed tempo is also written to the stored position, so readers of it see 120 and not
    // an empty tempo.
    EXPECT_EQ (processor->getPositionInfo().getBpm().orFallback (0.0), 120.0);

    // No position, no play head, or sync off: the delays keep their tempo.
    playHead.bpm = 150.0;
    // The play head now holds 150, a tempo that would show at once if it came through; the delays
    // must stay at the 120 of the previous step.
    playHead.reportsPosition = false;
    run (*processor, block, 512);
    EXPECT_EQ (tempos(), std::vector<float> (3, 120.0f));
    // The position is reported again, so the sync switch alone holds the 150 back.
    playHead.reportsPosition = true;
    set (*processor, delayBpmSync, 0.0f);
    run (*processor, block, 512);
    EXPECT_EQ (tempos(), std::vector<float> (3, 120.0f));
    // Sync is on again, so this time the missing play head is the one reason for the tempo to
    // stay.
    set (*processor, delayBpmSync, 1.0f);
    processor->setPlayHead (nullptr);
    run (*processor, block, 512);
    EXPECT_EQ (tempos(), std::vector<float> (3, 120.0f));
}

TEST (AudioBlock, QuarterNoteEchoAt120BeatsPerMinuteArrivesAfter22050Samples)
{
    // The two renders differ only in the delay's switch. As the rest of the path is linear,
    // subtracting one from the other leaves the echo alone.
    const auto render = [] (bool delayOn)
    {
        auto processor = prepared (44100.0, 512);
        TestPlayHead playHead;
        playHead.bpm = 120.0;
        processor->setPlayHead (&playHead);
        switchEffectsOff (*processor);
        set (*processor, delayStatus, delayOn ? 1.0f : 0.0f);
        set (*processor, delayPosition, 1.0f);
        set (*processor, delayBpmSync, 1.0f);
        set (*processor, delayTempo, 0.5f);       // a quarter note
        // No feedback, so there is a single echo to find.
        set (*processor, delayFeedback, 0.0f);
        set (*processor, delayMix, 1.0f);
        set (*processor, delayModDepth, 0.0f);   // no modulation

        // 30000 samples leave room for the echo after about 22050 and for its decay.
        Stereo impulse { std::vector<float> (30000), std::vector<float> (30000) };
        impulse.left[0] = 0.5f;
        Stereo out = run (*processor, impulse, 512);
        for (int position = 0; position < 3; ++position)
            EXPECT_EQ (processor->getDelay (position).getTempo(), 120.0f) << position;
        if (delayOn)
        {
            // A quarter note at 120 BPM lasts half a second, which is 22050 samples at 44100 Hz.
            EXPECT_EQ (processor->getDelay (2).getAppliedDelaySamples(), 22050);
        }
        processor->setPlayHead (nullptr);
        return out.left;
    };

    const std::vector<float> withEcho = render (true);
    const std::vector<float> dry = render (false);

    std::vector<float> echo (dry.size());
    for (size_t i = 0; i < dry.size(); ++i)
        echo[i] = withEcho[i] - dry[i];

    // The echo starts exactly a quarter note after the direct sound.
    const auto onset = [] (const std::vector<float>& x)
    {
        // The threshold is a thousandth of the signal's own peak, so a quiet echo and a loud
        // direct sound are measured alike. A silent signal has threshold 0 and gives its length,
        // as no sample exceeds it.
        const float threshold = 1.0e-3f * peak (x);
        size_t i = 0;
        while (i < x.size() && std::abs (x[i]) <= threshold)
            ++i;
        return i;
    };

    // Without an audible echo the onset below would be that of rounding noise.
    ASSERT_GT (peak (echo), 1.0e-3f);
    // The lines hold 22050 samples; like every echo of the delay, the one heard is read one
    // sample younger than the feedback read, so it starts 22049 samples after the direct sound.
    EXPECT_EQ (onset (echo) - onset (dry), 22049u);
}

//==================================================================================================
TEST (AudioBlockRealTime, EveryRoutingAndBlockSizeRunsWithoutAllocatingAndEndsInSilence)
{
    constexpr int prepared1024 = 1024;
    // Mixes single samples, odd sizes, the prepared size and sizes above it: 2048, 3000 and 2047
    // exceed the 1024 prepared, so such blocks have to be split. Large and small sizes alternate,
    // so that state left by one size meets another.
    const std::vector<int> blockSizes { 1, 31, 64, 128, 1024, 2048, 3000, 7, 500, 1024, 1, 2047 };

    for (int routing : { 0, 1, 2 })
        for (const bool mixer : { false, true })
        {
            SCOPED_TRACE (testing::Message() << routingName[routing] << (mixer ? ", mixer on" : ", mixer off"));
            auto processor = prepared (48000.0, prepared1024);
            switchEffectsOn (*processor);
            set (*processor, routingParameter, routingValue[routing]);
            set (*processor, mixerMode, mixer ? 1.0f : 0.0f);
            set (*processor, inputLevel, 0.7f);
            set (*processor, reverbTime, 0.5f);  // reverb time

            juce::MidiBuffer midi;
            // 4096 is more than the largest block, so the setSize calls below, told to avoid
            // reallocating, change only the sample count.
            juce::AudioBuffer<float> buffer (2, 4096);
            uint32_t seed = 11;
            // Gathered over all blocks, noise and silence alike, and checked once at the end, so
            // one bad sample doesn't report thousands of failures.
            bool clean = true, finite = true, normal = true;

            const auto block = [&] (int n, bool withInput)
            {
                buffer.setSize (2, n, false, false, true);
                if (withInput)
                {
                    const Stereo s = noise (n, seed++);
                    buffer.copyFrom (0, 0, s.left.data(), n);
                    buffer.copyFrom (1, 0, s.right.data(), n);
                }
                else
                {
                    buffer.clear();
                }

                // The check is stopped straight after processBlock, so that only the processor's
                // own allocations count and not those of the noise made above.
                Testing::ScopedAllocationCheck check;
                processor->processBlock (buffer, midi);
                check.stop();
                clean = clean && check.isClean();

                for (int channel : { 0, 1 })
                    for (int i = 0; i < n; ++i)
                    {
                        const float x = buffer.getSample (channel, i);
                        finite = finite && std::isfinite (x);
                        // Any value other than zero below the smallest normal float is a denormal,
                        // which can make arithmetic much slower; decaying tails are where such
                        // values would appear.
                        normal = normal && (x == 0.0f || std::abs (x) >= std::numeric_limits<float>::min());
                    }

                return buffer.getMagnitude (0, n);
            };

            // Three rounds of these sizes come to 29625 samples, about 0.6 seconds of noise,
            // before the silence begins.
            for (int round = 0; round < 3; ++round)
                for (int n : blockSizes)
                    block (n, true);

            // The longest tail here is the reverb's at its default time; the echoes fade faster.
            // The amplifier models' single-precision four-lane stages leave a floor of about
            // -90 dBFS behind a loud passage (their coupling capacitors drain slowly), so the
            // output ends at that floor rather than at digital silence.
            constexpr float floorLevel = 1.0e-4f;
            // Starts above the floor so that the loop runs at least once.
            float last = 1.0f;
            int silentBlocks = 0;
            // The limit is 960000 / 1024, rounded down to 937 blocks or about 20 seconds. The loop
            // stops at the first block below 1.0e-4, which is -80 dBFS and so 10 dB above the
            // amplifiers' own floor.
            for (; silentBlocks < 48000 * 20 / 1024 && last >= floorLevel; ++silentBlocks)
                last = block (1024, false);

            EXPECT_TRUE (clean);
            EXPECT_TRUE (finite);
            EXPECT_TRUE (normal);
            EXPECT_LT (last, floorLevel) << "after " << silentBlocks << " silent blocks";
        }
}
