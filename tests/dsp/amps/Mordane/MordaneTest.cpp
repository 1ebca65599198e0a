/*
 * Runs the four-stage pedal at 176.4 kHz and checks its wiring, switching, state handling and
 * sound. The tests build a fresh unit with preparedPedal, feed it repeatable noise or sines
 * through processInBlocks, and compare the results with a second run, a second unit or stored
 * numbers. Because the signals are repeatable and each unit starts from the same state, many
 * comparisons demand bit-exact equality. Where levels are measured, the first part of the signal
 * is skipped so that start-up fades and glides do not count.
 */
#include "dsp/amps/Mordane/Mordane.h"

#include "support/AllocationChecker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <numbers>
#include <thread>
#include <vector>

using namespace Vantor;

namespace
{
    // Four times 44.1 kHz. Sample counts below convert at this rate: 1764 samples are 10 ms, 17640
    // are 100 ms.
    constexpr float oversampledRate = 176400.0f;

    // The sample rate is set before the block size, and both before any audio. The blocks passed
    // in by these tests stay at or below the 512 set here.
    std::unique_ptr<Mordane> preparedPedal (float fs = oversampledRate)
    {
        auto pedal = std::make_unique<Mordane> ("Mordane", fs);
        pedal->setSampleRate (fs);
        pedal->setBlockSize (512);
        return pedal;
    }

    // Works in place, so the caller's input is overwritten and must be copied beforehand if it is
    // still needed. The last block may be short: 4096 samples in blocks of 100 give 40 full blocks
    // and one of 96. An empty signal makes no call, and block must not be zero or the loop never
    // advances.
    void processInBlocks (AudioProcessor& unit, std::vector<double>& signal, size_t block = 512)
    {
        for (size_t start = 0; start < signal.size(); start += block)
            unit.processMonoToMono (signal.data() + start, signal.data() + start, int32 (std::min (block, signal.size() - start)));
    }

    /** Deterministic noise in [-1, 1). */
    std::vector<double> noise (size_t n, uint32_t seed)
    {
        std::vector<double> x (n);

        for (auto& v : x)
        {
            // The unsigned product wraps modulo 2^32, which is well defined, so a seed gives the
            // same sequence on every platform. The upper 24 bits are scaled to [0, 2) and shifted
            // down by 1: seed 0 becomes 1013904223, its upper bits are 3960563, and the first
            // sample is about -0.528.
            seed = seed * 1664525u + 1013904223u;
            v = double (seed >> 8) / double (1u << 23) - 1.0;
        }

        return x;
    }

    // The phase is computed from the index instead of being accumulated, so rounding errors do not
    // build up over long signals. The first sample is 0.
    std::vector<double> sine (size_t n, double hz, double amplitude, double fs = oversampledRate)
    {
        std::vector<double> x (n);

        for (size_t i = 0; i < n; ++i)
            x[i] = amplitude * std::sin (2.0 * std::numbers::pi * hz * double (i) / fs);

        return x;
    }

    // Averages the samples from index from to the end. from must be smaller than the size: if they
    // are equal the division is 0 / 0, and beyond that the unsigned subtraction wraps.
    double rms (const std::vector<double>& x, size_t from)
    {
        double sum = 0.0;

        for (size_t i = from; i < x.size(); ++i)
            sum += x[i] * x[i];

        return std::sqrt (sum / double (x.size() - from));
    }

    TEST (Mordane, EachStageDrivesTheNextThroughItsOutputResistance)
    {
        auto pedal = preparedPedal();
        // 16 bytes is the width of four floats, one for each lane of the solve.
        EXPECT_EQ (reinterpret_cast<std::uintptr_t> (pedal.get()) % 16, 0u);

        // The drain resistors set the stages' output resistances (the JFET's own is far higher).
        for (int32 k = 0; k < 4; ++k)
        {
            const double drain = Mordane::stageCircuits[k].drainResistor;
            // Two resistances in parallel give less than the smaller one. A lower bound of 0.9
            // holds when the JFET's own resistance is more than nine times the drain resistor: 9 /
            // (1 + 9) = 0.9.
            EXPECT_GT (pedal->getStageOutputResistance (k), 0.9 * drain) << k;
            EXPECT_LE (pedal->getStageOutputResistance (k), drain) << k;
        }

        // A cast to a reference throws std::bad_cast if the wrapped filter has another type, so a
        // wrong network fails the test before its fields are read.
        const auto& first = dynamic_cast<const MordaneInterstage12&> (pedal->getFirstCoupling().getFilter());
        const auto& toneStack = dynamic_cast<const MordaneTonestack&> (pedal->getToneStack().getFilter());
        // Compared exactly: each network has to hold the very value its driving stage reports, not
        // one recomputed with different rounding.
        EXPECT_EQ (first.sourceResistance, pedal->getStageOutputResistance (0));
        EXPECT_EQ (pedal->getSecondCoupling().sourceResistance, pedal->getStageOutputResistance (1));
        EXPECT_EQ (pedal->getThirdCoupling().sourceResistance, pedal->getStageOutputResistance (2));
        EXPECT_EQ (toneStack.sourceResistance, pedal->getStageOutputResistance (3));
        EXPECT_EQ (pedal->getInputNetwork().sourceResistance, 5000.0);

        // The gate resistor of stage k + 1 is the output resistance of stage k: so the records say.
        EXPECT_EQ (pedal->getStageRecord (0).getGateResistor(), 73000.0);

        // Stage 0 has no stage before it, hence its fixed value above and the start at 1 here.
        for (int32 k = 1; k < 4; ++k)
            EXPECT_EQ (pedal->getStageRecord (k).getGateResistor(), pedal->getStageOutputResistance (k - 1)) << k;

        // Everything runs at the prepared rate.
        EXPECT_EQ (pedal->getGainStages().getSampleRate(), oversampledRate);
        EXPECT_EQ (pedal->getToneStack().getFilter().getSampleRate(), oversampledRate);
        EXPECT_EQ (pedal->getFocus().getSampleRate(), oversampledRate);
    }

    TEST (Mordane, FocusSwitchesTheOverdriveInFromTheMiddle)
    {
        // The focus overdrive is set to drive 0, tone 0.5, level 1.0 and follows "Focus" only.
        auto pedal = preparedPedal();
        auto& focus = pedal->getFocus();
        EXPECT_EQ (focus.getParameter (MaxonOD808Lite::overdriveParameter), 0.0f);
        EXPECT_EQ (focus.getParameter (MaxonOD808Lite::toneParameter), 0.5f);
        EXPECT_EQ (focus.getParameter (MaxonOD808Lite::balanceParameter), 1.0f);

        const auto input = sine (17640, 220.0, 0.2);
        std::vector<std::vector<double>> outputs;

        // 0.49 and 0.5 sit on either side of the switching point, and the two end values show that
        // nothing else changes within each half.
        for (const float value : { 0.0f, 0.49f, 0.5f, 1.0f })
        {
            // A new unit for each value, so no filter state from the previous setting can disturb
            // the exact comparisons below.
            auto p = preparedPedal();
            p->setParameter (Mordane::focusParameter, value);
            // Focus bypasses the inner overdrive alone; the pedal around it must keep running.
            EXPECT_EQ (p->getFocus().getState(), value >= 0.5f ? Normal : Bypassed) << value;
            EXPECT_EQ (p->getState(), Normal) << value;

            outputs.push_back (input);
            processInBlocks (*p, outputs.back());
        }

        // Bit-exact equality shows that Focus acts as a switch and not as a blend: 0.49 must not
        // let in any of the overdrive.
        EXPECT_EQ (outputs[0], outputs[1]);
        EXPECT_EQ (outputs[2], outputs[3]);
        // Measures the last 8820 samples, 50 ms or exactly 11 periods of 220 Hz, so the window
        // adds no error from a partial period. The overdrive must change the level by more than
        // 0.1 %.
        EXPECT_GT (std::abs (rms (outputs[2], 8820) - rms (outputs[0], 8820)), 1e-3 * rms (outputs[0], 8820));
    }

    TEST (Mordane, ResetReturnsEveryLaneToItsPrimingAndTheWholePedalToItsFreshState)
    {
        // A new unit first fades its networks from their built-in settings to the applied ones
        // (10 ms): run past that, then compare what follows two resets.
        auto pedal = preparedPedal();
        pedal->setParameter (Mordane::focusParameter, 1.0f);
        // 4096 samples last about 23 ms, well past the 10 ms fade.
        std::vector<double> warmUp = noise (4096, 1u);
        processInBlocks (*pedal, warmUp);
        // The reference run also starts from a reset, so both compared runs begin in the same way.
        pedal->reset();

        const auto input = noise (4096, 21u);
        std::vector<double> first = input;
        processInBlocks (*pedal, first);

        // Play on, including a non-finite sample that poisons every state, then reset.
        std::vector<double> more = noise (3000, 5u);
        // NaN spreads through every sum and product it enters, so recursive filters keep it. The
        // check below reads the output 1999 samples later to confirm that it is still held in the
        // state.
        more[1000] = std::numeric_limits<double>::quiet_NaN();
        processInBlocks (*pedal, more);
        EXPECT_FALSE (std::isfinite (more.back()));

        // Reset has to overwrite the states with fixed values: scaling or fading a NaN leaves a
        // NaN.
        pedal->reset();
        const auto& stages = pedal->getGainStages();
        using Node = Mordane::GainStages::Node;

        for (int lane = 0; lane < 4; ++lane)
        {
            // Both remembered samples are checked, since a value left over in the older one would
            // still reach the next solve.
            for (const int ago : { 1, 2 })
            {
                EXPECT_EQ (stages.getNodeVoltage (Node::gate, lane, ago), 0.0f) << lane;
                EXPECT_EQ (stages.getNodeVoltage (Node::source, lane, ago), 0.1f) << lane;
                EXPECT_EQ (stages.getNodeVoltage (Node::drain, lane, ago), 10.0f) << lane;
                EXPECT_EQ (stages.getNodeVoltage (Node::outputNode, lane, ago), 0.0f) << lane;
            }

            // The lane inputs carry signal from one stage to the next between samples, so they are
            // state that reset must clear as well.
            EXPECT_EQ (stages.getLaneInput (lane), 0.0f) << lane;
        }

        std::vector<double> again = input;
        // The reference ran in blocks of 512 and this run uses 100, so the match also shows that
        // the output does not depend on how the signal is cut up.
        processInBlocks (*pedal, again, 100);

        // ASSERT stops at the first mismatch. With feedback in the circuit, later samples would
        // mostly differ too and flood the log.
        for (size_t i = 0; i < input.size(); ++i)
            ASSERT_EQ (again[i], first[i]) << i;
    }

    TEST (Mordane, EachStageHearsThePreviousOneASampleLate)
    {
        // Two pedals settle on silence; one then gets an impulse. Lane k first moves k samples
        // after lane 0, which moves at the impulse itself. All lanes iterate until the slowest
        // has converged, so a lane that the impulse has not reached may still move by a few
        // float steps when lane 0 needs more passes: "moves" means by more than the solver's
        // tolerance of 1e-4 V.
        auto quiet = preparedPedal();
        auto struck = preparedPedal();
        // 4000 samples are about 23 ms, long enough for the start-up fade to end in both units.
        const size_t settle = 4000, impulseAt = settle;

        std::vector<double> silence (settle, 0.0);
        processInBlocks (*quiet, silence);
        // The buffer now holds the first pedal's output, so it has to be zeroed again before the
        // second pedal gets the same silence.
        silence.assign (settle, 0.0);
        processInBlocks (*struck, silence);

        // -1 means not moved yet. A lane that stays still for all 8 samples keeps it and fails the
        // check at the end.
        int firstDifference[4] = { -1, -1, -1, -1 };

        for (size_t i = 0; i < 8; ++i)
        {
            double a = 0.0, b = i == 0 ? 0.5 : 0.0;
            // Blocks of one sample let the lane outputs be read after each step.
            quiet->processMonoToMono (&a, &a, 1);
            struck->processMonoToMono (&b, &b, 1);

            for (int lane = 0; lane < 4; ++lane)
            {
                // Taking the difference between the two units cancels whatever slow drift both
                // still share, leaving the effect of the impulse.
                const float change = quiet->getGainStages().getLaneOutput (lane) - struck->getGainStages().getLaneOutput (lane);

                if (firstDifference[lane] < 0 && std::abs (change) > 1e-4f)
                    firstDifference[lane] = int (i);
            }
        }

        // The expected indices are 0, 1, 2 and 3: each lane takes its input from the previous
        // lane's last sample, which is what allows all four to be solved together.
        for (int lane = 0; lane < 4; ++lane)
            EXPECT_EQ (firstDifference[lane], lane) << "lane " << lane << " after the impulse at " << impulseAt;
    }

    TEST (Mordane, GainRaisesTheLevelAndTheOutputStaysFiniteOverSweeps)
    {
        // Small signal: the gain pot at 1 is louder than at 0 (after the smoother's glide).
        const auto level = [] (float gain)
        {
            auto p = preparedPedal();
            p->setParameter (Mordane::gainParameter, gain);
            // The signal lasts 200 ms and the second half is measured, which holds exactly 44
            // periods of 440 Hz.
            auto x = sine (35280, 440.0, 0.01);
            processInBlocks (*p, x);
            return rms (x, 17640);
        };

        EXPECT_GT (level (1.0f), 2.0 * level (0.0f));

        // Full-scale input (and beyond) while "Gain" sweeps up and down, with and without the
        // focus overdrive and at both shapes: every output finite and of sensible size.
        for (const float focus : { 0.0f, 1.0f })
        {
            auto p = preparedPedal();
            p->setParameter (Mordane::focusParameter, focus);
            // With the added noise the peaks can reach about 1.5, which is beyond full scale.
            auto x = sine (88200, 82.4, 1.0);
            const auto hiss = noise (x.size(), 3u);

            for (size_t i = 0; i < x.size(); ++i)
                x[i] += 0.5 * hiss[i];

            for (size_t start = 0; start < x.size(); start += 256)
            {
                // A triangle with a period of 250 ms, run twice over the signal. At start 11008
                // the phase is 0.2496 and the gain 0.499; at 33024 the phase is 0.7488 and the
                // gain is back at 0.502.
                const float phase = float (start % 44100) / 44100.0f;
                p->setParameter (Mordane::gainParameter, phase < 0.5f ? 2.0f * phase : 2.0f - 2.0f * phase);
                // Shape jumps between its ends every 256 samples, about 1.5 ms, so a new change
                // arrives before a 10 ms fade could finish.
                p->setParameter (Mordane::shapeParameter, (start / 256) % 2 == 0 ? 0.0f : 1.0f);
                p->processMonoToMono (x.data() + start, x.data() + start, int32 (std::min<size_t> (256, x.size() - start)));
            }

            for (size_t i = 0; i < x.size(); ++i)
            {
                ASSERT_TRUE (std::isfinite (x[i])) << focus << " " << i;
                ASSERT_LT (std::abs (x[i]), 20.0) << focus << " " << i;
            }
        }
    }

    TEST (Mordane, TrimmersWriteTheStageRecordsAndLeaveTheSoundAlone)
    {
        auto plain = preparedPedal();
        auto trimmed = preparedPedal();

        // 2 kohm to 20 kohm, 11 kohm at the default.
        EXPECT_DOUBLE_EQ (trimmed->getStageRecord (0).getDrainResistor(), 11000.0);
        trimmed->setParameter (Mordane::trimmerDrain1Parameter, 0.0f);
        trimmed->setParameter (Mordane::trimmerDrain2Parameter, 1.0f);
        trimmed->setParameter (Mordane::trimmerDrain3Parameter, 0.25f);
        trimmed->setParameter (Mordane::trimmerDrain4Parameter, 0.75f);
        // The law is linear, 2000 + 18000 * value: 0.25 gives 6500 and 0.75 gives 15500.
        EXPECT_DOUBLE_EQ (trimmed->getStageRecord (0).getDrainResistor(), 2000.0);
        EXPECT_DOUBLE_EQ (trimmed->getStageRecord (1).getDrainResistor(), 20000.0);
        EXPECT_DOUBLE_EQ (trimmed->getStageRecord (2).getDrainResistor(), 6500.0);
        EXPECT_DOUBLE_EQ (trimmed->getStageRecord (3).getDrainResistor(), 15500.0);
        // The record also stores the reciprocal, which has to be updated together with the
        // resistor.
        EXPECT_DOUBLE_EQ (trimmed->getStageRecord (1).getInverseDrainResistor(), 1.0 / 20000.0);

        auto a = noise (8192, 9u);
        auto b = a;
        processInBlocks (*plain, a);
        processInBlocks (*trimmed, b);
        // Exact equality, although all four trimmers were moved: the written records must not feed
        // into the audio.
        EXPECT_EQ (a, b);
    }

    TEST (Mordane, PowerBypasses)
    {
        auto pedal = preparedPedal();
        pedal->setParameter (Mordane::powerParameter, 0.49f);
        EXPECT_EQ (pedal->getState(), Bypassed);

        auto x = noise (1024, 4u);
        const auto input = x;
        processInBlocks (*pedal, x);
        // Bypassed, the pedal must leave the in-place buffer untouched to the last bit.
        EXPECT_EQ (x, input);

        pedal->setParameter (Mordane::powerParameter, 0.5f);
        EXPECT_EQ (pedal->getState(), Normal);
    }

    TEST (Mordane, ParameterChangesAndProcessingAllocateNothing)
    {
        auto pedal = preparedPedal();
        // Created before the guarded section, because the vector itself allocates.
        auto x = noise (512, 8u);

        EXPECT_NO_ALLOCATION (
            for (int i = 0; i < 26; ++i)
            {
                // Steps through the parameters in turn with values 0, 0.25, 0.5, 0.75 and 1.
                // Processing after each change also covers updates that are deferred to the audio
                // call.
                pedal->setParameter (i % Mordane::numParameters, float (i % 5) / 4.0f);
                pedal->processMonoToMono (x.data(), x.data(), 512);
            }
            pedal->reset();
            pedal->processMonoToMono (x.data(), x.data(), 512));
    }

    TEST (Mordane, GoldenOutputsAt176k)
    {
        // A 110 Hz tone at 0.3 with noise on top at 176.4 kHz: 16 samples taken after 8192, per
        // setting, with and without the focus overdrive. The four-lane solve is single precision:
        // tolerance 1e-6 of the block's peak. Set VANTOR_PRINT_GOLDENS=1 to print fresh arrays when
        // a change is meant to alter the sound.
        struct Golden { float focus, gain, shape, bass, treble; double expected[16]; };
        // The first two rows differ in Focus alone, so they isolate the overdrive. The third keeps
        // it on and moves the other four controls.
        const Golden goldens[]
        {
            { 0.0f, 0.5f, 0.0f, 0.5f, 0.5f, { -0.17019527791277583, -0.16877029905345942, -0.16753026104006932, -0.16643992689303144,
                                              -0.16550226521425257, -0.16468531236050651, -0.16399479553801061, -0.16340044242845092,
                                              -0.16290871832337592, -0.16248954890438136, -0.16214965280681937, -0.16186077822221076,
                                              -0.16163593735893692, -0.16145278878140476, -0.16132611313557416, -0.16121235702258557 } },
            { 1.0f, 0.5f, 0.0f, 0.5f, 0.5f, { -0.1679844970813763, -0.16525276042389245, -0.16281240515269291, -0.1605913255833499,
                                              -0.15861445097243401, -0.15681432227361727, -0.15521941292573271, -0.15376595702974052,
                                              -0.15248550746913708, -0.15131739819652473, -0.15029556958082274, -0.14936192381004129,
                                              -0.1485525610046815, -0.1478113182815384, -0.14717610222889166, -0.14659249312978401 } },
            { 1.0f, 1.0f, 1.0f, 0.8f, 0.2f, { -0.3195350211696053, -0.31967125157056742, -0.31984864336035679, -0.31997682589023096,
                                              -0.32014614093224081, -0.32026644218471584, -0.32042780312123409, -0.32054033125694453,
                                              -0.32069395167662545, -0.32079884683742732, -0.32094480751925497, -0.32104219547955931,
                                              -0.32118063772600636, -0.32127055540820282, -0.32140150057210776, -0.32148404368129813 } },
        };

        // Only the presence of the variable counts, so setting it to 0 prints as well.
        const bool print = std::getenv ("VANTOR_PRINT_GOLDENS") != nullptr;
        const auto hiss = noise (8192 + 16, 17u);

        for (const auto& g : goldens)
        {
            auto pedal = preparedPedal();
            pedal->setParameter (Mordane::focusParameter, g.focus);
            pedal->setParameter (Mordane::gainParameter, g.gain);
            pedal->setParameter (Mordane::shapeParameter, g.shape);
            pedal->setParameter (Mordane::bassParameter, g.bass);
            pedal->setParameter (Mordane::trebleParameter, g.treble);

            auto x = sine (8192 + 16, 110.0, 0.3);
            for (size_t i = 0; i < x.size(); ++i)
                x[i] += 0.05 * hiss[i];

            // 8192 is 32 blocks of 256, so the 16 compared samples form the short last block.
            processInBlocks (*pedal, x, 256);

            // Scales the tolerance to the signal: in the first row the peak is about 0.17, which
            // allows an error of about 1.7e-7.
            double peak = 0.0;
            for (size_t i = 8192; i < x.size(); ++i)
                peak = std::max (peak, std::abs (x[i]));

            if (print)
            {
                std::printf ("{ %.1ff, %.1ff, %.1ff, %.1ff, %.1ff, {", double (g.focus), double (g.gain), double (g.shape), double (g.bass), double (g.treble));
                // 17 significant digits are enough for a double to be read back as exactly the
                // same value.
                for (size_t i = 8192; i < x.size(); ++i)
                    std::printf ("%s%.17g", i == 8192 ? " " : ", ", x[i]);
                std::printf (" } },\n");
                // A printing run compares nothing, so it passes whatever the output is.
                continue;
            }

            for (size_t i = 0; i < 16; ++i)
                EXPECT_NEAR (x[8192 + i], g.expected[i], 1e-6 * peak) << g.focus << " " << g.gain << " sample " << i;
        }
    }

    TEST (Mordane, StressParameterChangesWhileProcessing)
    {
        // Every parameter moves on a control thread while the audio thread processes; the
        // output stays finite (ThreadSanitizer checks the hand-overs).
        auto pedal = preparedPedal();
        std::atomic<bool> done { false };

        std::thread control ([&]
        {
            // The values step through all the tenths from 0 to 1 in mixed order: 0, 0.7, 0.3, 1.0
            // and so on.
            for (int i = 0; i < 600; ++i)
                pedal->setParameter (i % Mordane::numParameters, float ((i * 7) % 11) / 10.0f);

            done = true;
        });

        auto x = sine (256, 220.0, 0.5);
        bool finite = true;

        // Runs until the control thread has finished, and for at least 200 blocks even if that
        // thread ends early.
        for (int blocks = 0; ! done || blocks < 200; ++blocks)
        {
            // A fresh copy each time, because processing in place would otherwise feed the output
            // back in as the next input.
            auto block = x;
            pedal->processMonoToMono (block.data(), block.data(), 256);

            for (const double v : block)
                finite = finite && std::isfinite (v);
        }

        // Must come before the end of the scope: destroying a thread that is still joinable
        // terminates the program.
        control.join();
        EXPECT_TRUE (finite);
    }
}
