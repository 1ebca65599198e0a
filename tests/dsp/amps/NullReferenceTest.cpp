// Every amplifier model and pedal against its recorded output (support/NullReference.h): a faster
// evaluation of the same circuits must stay within -100 dBFS RMS of it.

#include "dsp/amps/AmpSimulator.h"
#include "dsp/amps/MaxonOD808/MaxonOD808Lite.h"
#include "dsp/amps/Mordane/Mordane.h"
#include "dsp/processing/PolyphaseIIROversamplerWrapper.h"

#include "dsp/amps/support/AliasingHarness.h"
#include "dsp/amps/support/GuitarSignal.h"
#include "dsp/amps/support/NullReference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using namespace Vantor;

namespace
{
    // Picks the middle of one of three equal ranges: 1/6, 1/2 and 5/6 for k = 0, 1 and 2. Staying
    // away from the borders keeps float rounding from selecting a neighbour. The 3 has to follow
    // the number of models.
    float ampModelValue (int k)
    {
        return (float (k) + 0.5f) / 3.0f;
    }

    struct ControlMove
    {
        AmpSimulator::Parameter parameter;
        float value;
    };

    // Halfway through a run each amp's gain and one tone control move, so that the coefficient and
    // bias updates between blocks are part of what the reference holds.
    const std::vector<ControlMove>& movesOf (int amp)
    {
        // Indexed by the same zero-based amp number as ampModelValue, so the rows must keep the
        // order of the models. The table is static, which keeps the returned reference valid after
        // the call.
        static const std::vector<ControlMove> moves[] {
            { { AmpSimulator::amp1Gain, 0.8f }, { AmpSimulator::amp1Treble, 0.3f } },
            { { AmpSimulator::amp2Gain, 0.8f }, { AmpSimulator::amp2Bass, 0.7f } },
            { { AmpSimulator::amp3Gain, 0.8f }, { AmpSimulator::amp3Bass, 0.2f } },
        };
        return moves[amp];
    }

    // A chain as the processor runs it: inside the oversampler at 48 kHz, factor 4, blocks of 128.
    std::vector<double> chainRun (int amp, bool pedals)
    {
        const auto input = AmpTesting::GuitarSignalGenerator (48000.0).generate (1.0);

        auto chain = std::make_unique<AmpSimulator> (44100.0f);
        // Ownership moves to the oversampler below, but the object stays where it is, so this
        // reference still reaches the controls in mid-run. It must not be used once the
        // oversampler is gone.
        auto& unit = *chain;
        chain->setPedalsEnabled (pedals);
        // Both pedals are switched on in every run, so setPedalsEnabled alone decides whether they
        // are heard.
        EXPECT_TRUE (chain->setParameter (AmpSimulator::overdriveStatus, 1.0f));
        EXPECT_TRUE (chain->setParameter (AmpSimulator::distortionStatus, 1.0f));
        EXPECT_TRUE (chain->setParameter (AmpSimulator::ampModel, ampModelValue (amp)));

        PolyphaseIIROversamplerWrapper<double, 1> oversampler (AmpTesting::amplifierOversamplerPrototypes(), 44100.0f);
        oversampler.addInnerUnit (std::move (chain));
        oversampler.setOversamplingFactor (4);
        oversampler.setBlockSize (128);
        oversampler.setSampleRate (48000.0f);

        std::vector<double> output (input.size());

        for (std::size_t start = 0; start < input.size(); start += 128)
        {
            // Integer division rounds the midpoint down to a block start; otherwise start might
            // never equal it and the controls would not move. For 48000 samples, 24000 / 128 gives
            // 187 and the move comes at 23936.
            if (start == input.size() / 2 / 128 * 128)
            {
                for (const auto& move : movesOf (amp))
                    EXPECT_TRUE (unit.setParameter (move.parameter, move.value));
            }

            // The last block takes whatever is left, so the run never reads or writes past the
            // buffers.
            const auto n = int32 (std::min<std::size_t> (128, input.size() - start));
            oversampler.processMonoToMono (input.data() + start, output.data() + start, n);
        }

        return output;
    }

    TEST (NullReference, EachAmplifierModelAloneAndBehindBothPedals)
    {
        for (int amp = 0; amp < AmpSimulator::numAmplifierModels; ++amp)
        {
            for (const bool pedals : { false, true })
            {
                // The name selects the stored reference, so changing how it is built breaks the
                // link to the recordings. It counts from one: amp 0 gives chain-amp1 and
                // chain-amp1-pedals.
                const std::string name = "chain-amp" + std::to_string (amp + 1) + (pedals ? "-pedals" : "");
                // Adds the name to failures reported inside chainRun too, where the parameter
                // checks do not say which run they belong to.
                SCOPED_TRACE (name);
                AmpTesting::expectNullAgainstReference (name, chainRun (amp, pedals));
            }
        }
    }

    // The pedals on their own at the chain's oversampled rate, on a louder performance, with their
    // controls moved halfway.
    template <typename Pedal>
    std::vector<double> pedalRun (const char* unitName, const std::vector<std::pair<int32, float>>& settings,
                                  const std::vector<std::pair<int32, float>>& moves)
    {
        // Four times 48 kHz, the rate that chainRun reaches through its oversampler.
        constexpr float rate = 192000.0f;
        auto input = AmpTesting::GuitarSignalGenerator (rate, 0x808u).generate (0.25, 0.6);

        auto pedal = std::make_unique<Pedal> (unitName, 44100.0f);
        pedal->setSampleRate (rate);
        pedal->setBlockSize (512);

        // Applied after the rate is set and before any audio, so the first half of the recording
        // runs on these settings from its first sample.
        for (const auto& [index, value] : settings)
            EXPECT_TRUE (pedal->setParameter (index, value));

        for (std::size_t start = 0; start < input.size(); start += 512)
        {
            // Rounded down to a block start as in chainRun, here in steps of 512: 48000 samples
            // would put the move at 23552.
            if (start == input.size() / 2 / 512 * 512)
            {
                for (const auto& [index, value] : moves)
                    EXPECT_TRUE (pedal->setParameter (index, value));
            }

            const auto n = int32 (std::min<std::size_t> (512, input.size() - start));
            pedal->processMonoToMono (input.data() + start, input.data() + start, n);
        }

        return input;
    }

    TEST (NullReference, OverdrivePedal)
    {
        // The balance is set once and stays at 0.6 while the other two controls move, so the
        // second half differs through drive and tone alone.
        AmpTesting::expectNullAgainstReference (
            "overdrive", pedalRun<MaxonOD808Lite> ("Overdrive",
                                                   { { MaxonOD808Lite::overdriveParameter, 0.7f },
                                                     { MaxonOD808Lite::toneParameter, 0.4f },
                                                     { MaxonOD808Lite::balanceParameter, 0.6f } },
                                                   { { MaxonOD808Lite::overdriveParameter, 0.3f },
                                                     { MaxonOD808Lite::toneParameter, 0.8f } }));
    }

    TEST (NullReference, DistortionPedal)
    {
        // Focus is at 1, so the overdrive inside this pedal is part of the recording as well. At
        // the midpoint Shape jumps from one end to the other, the largest step it can make, and
        // Treble leaves its default for the first time, while Bass keeps its 0.6 throughout.
        AmpTesting::expectNullAgainstReference (
            "distortion", pedalRun<Mordane> ("Mordane",
                                             { { Mordane::focusParameter, 1.0f }, { Mordane::gainParameter, 0.7f },
                                               { Mordane::shapeParameter, 0.0f }, { Mordane::bassParameter, 0.6f } },
                                             { { Mordane::gainParameter, 0.4f }, { Mordane::trebleParameter, 0.8f },
                                               { Mordane::shapeParameter, 1.0f } }));
    }
}
