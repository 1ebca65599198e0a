/*
 * Exercises a filtered stereo delay through its block calls and compares the output with echoes
 * worked out by hand. A change of length, tempo or rate first alters the requested values; the
 * next processed block takes them over, so tests run processSilence() before they read the applied
 * length or the lines. The helpers build on this: syncTo() requests a tempo length, runMono() and
 * runMonoToStereo() feed blocks to a unit that keeps its state between calls, and expectedOutput()
 * turns a known echo sequence into a reference signal. Later groups cover modulation, erasing,
 * spill-over, allocation and threads.
 */
#include "dsp/effects/FilteredPingPongDelayEffect.h"

#include "support/AllocationChecker.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#endif

using Vantor::int32;

namespace
{
    using Delay = Vantor::FilteredPingPongDelayEffect<double>;
    using Lfo = Delay::Lfo;

    constexpr float rate = 44100.0f;

    /** The effect as the processor builds it. */
    struct Unit : Delay
    {
        Unit (float fs = rate) : Delay ("Filtered Ping Pong Delay", 0.01, 1000.0, fs) {}

        using Delay::prepare;
        using Delay::tempoChanged;
    };

    // n must be at least 1, since the first element is written unconditionally.
    std::vector<double> impulse (int32 n)
    {
        std::vector<double> x (size_t (n), 0.0);
        x[0] = 1.0;
        return x;
    }

    /** Runs the mono entry over x in blocks of blockSize. */
    std::vector<double> runMono (Unit& unit, const std::vector<double>& x, int32 blockSize = 64)
    {
        std::vector<double> y (x.size());

        // The last block is shorter when the length is not a multiple of blockSize. The line
        // contents stay in the unit, so a second call continues the echoes of the first; several
        // tests rely on this to leave an echo pending.
        for (size_t i = 0; i < x.size(); i += size_t (blockSize))
            unit.processMonoToMono (x.data() + i, y.data() + i, int32 (std::min (size_t (blockSize), x.size() - i)));

        return y;
    }

    struct Stereo
    {
        std::vector<double> left, right;
    };

    Stereo runMonoToStereo (Unit& unit, const std::vector<double>& x, int32 blockSize = 64)
    {
        Stereo y { std::vector<double> (x.size()), std::vector<double> (x.size()) };

        for (size_t i = 0; i < x.size(); i += size_t (blockSize))
            unit.processMonoToStereo (x.data() + i, y.left.data() + i, y.right.data() + i,
                                      int32 (std::min (size_t (blockSize), x.size() - i)));

        return y;
    }

    /** Up to 4096 samples of silence through the mono entry, with no allocation of its own. */
    void processSilence (Unit& unit, int32 n)
    {
        // Static buffers let this run inside EXPECT_NO_ALLOCATION. A larger n is cut to 4096, so a
        // test that needs more silence has to call again or use runMono().
        static double silence[4096] = {};
        static double sink[4096];
        unit.processMonoToMono (silence, sink, std::min (n, int32 (4096)));
    }

    /** wet x HP (LP (echo)) + dry x input, with the unit's own designs: the null reference of
        the output for a known echo sequence read from the line. */
    std::vector<double> expectedOutput (const Unit& unit, const std::vector<double>& echo, const std::vector<double>& input)
    {
        // The filters are copied and reset, so the unit is left as it was and may already have
        // processed audio. The levels are read at the time of the call, so set wet and dry before
        // asking for the reference.
        auto hp = unit.getHighPassDesign();
        auto lp = unit.getLowPassDesign();
        hp.reset();
        lp.reset();
        std::vector<double> y (echo.size());

        // The echo sequence is what the line delivers before filtering. The filters shape the
        // output but lie outside the feedback loop, which is why the tests can write the repeats
        // as plain powers of the feedback.
        for (size_t i = 0; i < echo.size(); ++i)
            y[i] = unit.getWetLevel() * hp.processSample (lp.processSample (echo[i])) + unit.getDryLevel() * input[i];

        return y;
    }

    void expectNear (const std::vector<double>& actual, const std::vector<double>& expected, double tolerance)
    {
        // The sizes are compared first because the loop indexes both vectors by the length of the
        // first. The fatal assertion in the loop stops at the first wrong sample instead of
        // reporting all that follow.
        ASSERT_EQ (actual.size(), expected.size());

        for (size_t i = 0; i < actual.size(); ++i)
            ASSERT_NEAR (actual[i], expected[i], tolerance) << "sample " << i;
    }

    /** Sync on at a tempo, "Delay Tempo" step k; the lengths are taken at the next block. */
    void syncTo (Unit& unit, float bpm, int32 step)
    {
        unit.setParameter (Delay::bpmSyncParameter, 1.0f);
        unit.setTempo (bpm);
        // The half aims at the middle of a step: step 10 gives 10.5 / 21 = 0.5, which maps back to
        // 10. A plain 10 / 21 would sit on the edge between two steps, where rounding could give
        // 9.
        unit.setParameter (Delay::delayTempoParameter, (float (step) + 0.5f) / 21.0f);
    }
}

//==============================================================================
// Delay lengths, tempo and capacity

TEST (PingPongDelay, TempoDivisionsGiveTheirLengthsAtTheBlockAfterTheChange)
{
    struct Case { float bpm; int32 step; int32 samples; };
    const Case cases[] {
        { 120.0f, 10, 22050 },      // "1/4" at 120 BPM: 500 ms
        { 120.0f, 0, 1838 },        // "1/32 T": ceil (44.1 x 2000 x 0.020833334)
        { 40.0f, 20, 793800 },      // "2 D" at 40 BPM: 18 s
    };

    for (const auto& c : cases)
    {
        Unit unit;
        syncTo (unit, c.bpm, c.step);
        // The requested length is known as soon as the parameter is set. The applied length and
        // the lines' own delays follow with the block below.
        EXPECT_EQ (unit.getDelaySamples(), c.samples) << c.bpm << " BPM, step " << c.step;
        processSilence (unit, 16);
        EXPECT_EQ (unit.getAppliedDelaySamples(), c.samples) << c.bpm << " BPM, step " << c.step;
        EXPECT_EQ (unit.getLine (0).getDelay(), c.samples);
        EXPECT_EQ (unit.getLine (1).getDelay(), c.samples);
    }

    // Multiplying 1.0 by 21 would give step 21, one past the end, so the top of the range has to
    // be held to 20.
    EXPECT_EQ (Delay::tempoStepFor (1.0f), 20);
    EXPECT_EQ (Delay::tempoStepFor (0.0f), 0);
    EXPECT_EQ (Delay::tempoStepFor (0.5f), 10);
}

TEST (PingPongDelay, EveryDivisionIsItsNoteValueTripletOrDotted)
{
    // "1/32 T" to "2 D": each note value as a triplet (2/3 of it), plain and dotted (3/2 of it).
    // At 120 BPM a whole note lasts 2 s.
    struct Division { const char* name; double wholeNotes; };
    const Division notes[] { { "1/32", 1.0 / 32.0 }, { "1/16", 1.0 / 16.0 }, { "1/8", 1.0 / 8.0 }, { "1/4", 1.0 / 4.0 },
                             { "1/2", 1.0 / 2.0 }, { "1", 1.0 }, { "2", 2.0 } };
    const struct { const char* suffix; double factor; } kinds[] { { " T", 2.0 / 3.0 }, { "", 1.0 }, { " D", 1.5 } };

    // The kinds run inside the notes, so a step is 3 x note index + kind index: the plain "1/4" is
    // 3 x 3 + 1 = 10. A change in the order of either table breaks the match with the unit's
    // divisions.
    int32 step = 0;
    for (const auto& note : notes)
        for (const auto& kind : kinds)
        {
            const double seconds = 2.0 * note.wholeNotes * kind.factor;
            Unit unit;
            syncTo (unit, 120.0f, step);
            // The tolerance of one sample covers rounding up to whole samples: the first division
            // lasts 1837.5 samples and becomes 1838.
            EXPECT_NEAR (unit.getDelaySamples(), seconds * rate, 1.0) << note.name << kind.suffix << ", step " << step;
            ++step;
        }

    EXPECT_EQ (step, Delay::numTempoDivisions);
}

TEST (PingPongDelay, LinesAreSizedOffTheAudioThreadForTheDivisionDownToFortyBpm)
{
    // Capacities double from 88200 until they exceed the division's length at 40 BPM.
    struct Case { int32 step; int32 capacity; };
    // A whole note lasts 6 s at 40 BPM. Step 13, the plain "1/2", takes 3 s or 132300 samples, so
    // 88200 doubles once to 176400. Step 17, "1 D", takes 9 s or 396900 samples, which is more
    // than 352800 and so needs 705600.
    const Case cases[] { { 13, 176400 }, { 16, 352800 }, { 17, 705600 }, { 20, 1411200 } };

    for (const auto& c : cases)
    {
        Unit unit;
        // The tempo is 120 BPM here, yet the capacity must already suit 40 BPM; otherwise the
        // later tempo change would have to grow the lines while audio runs.
        syncTo (unit, 120.0f, c.step);
        EXPECT_EQ (unit.getLineCapacity(), c.capacity) << "step " << c.step;

        // Taking the grown lines, then a tempo down to 40 BPM: no allocation on the audio thread.
        EXPECT_NO_ALLOCATION (processSilence (unit, 64), unit.setTempo (40.0f), processSilence (unit, 64));
        EXPECT_EQ (unit.getLine (0).getCapacity(), c.capacity);
        EXPECT_EQ (unit.getLine (1).getCapacity(), c.capacity);
        EXPECT_EQ (unit.getAppliedDelaySamples(), Delay::tempoSamples (c.step, 40.0f, rate));
    }
}

TEST (PingPongDelay, ReservedForEveryDivisionNoParameterChangeGrowsTheLines)
{
    // An owner that changes parameters on the audio thread: sized once for "2 D" at 40 BPM.
    Unit unit;
    unit.reserveForEveryDivision();
    EXPECT_EQ (unit.getLineCapacity(), 1411200);
    // This block takes over the reserved lines, so the counted region below begins with them in
    // place.
    processSilence (unit, 64);

    EXPECT_NO_ALLOCATION (unit.setParameter (Delay::bpmSyncParameter, 0.0f),
                          unit.setParameter (Delay::delayTempoParameter, 1.0f),
                          unit.setParameter (Delay::bpmSyncParameter, 1.0f),
                          unit.setTempo (40.0f),
                          unit.setParameter (Delay::delayTimeParameter, 1.0f),
                          unit.setParameter (Delay::delayTempoParameter, 0.0f),
                          unit.setParameter (Delay::delayTempoParameter, 1.0f),
                          processSilence (unit, 64));
    EXPECT_EQ (unit.getAppliedDelaySamples(), Delay::tempoSamples (20, 40.0f, rate));

    // The reservation holds at a new rate too.
    unit.setSampleRate (96000.0f);
    // 18 s at 96000 Hz are 1728000 samples, more than the 1411200 reserved at 44100 Hz, so the
    // rate change itself has to enlarge the reservation.
    EXPECT_GT (unit.getLineCapacity(), Delay::tempoSamples (20, 40.0f, 96000.0f));
    processSilence (unit, 64);
    EXPECT_NO_ALLOCATION (unit.setParameter (Delay::delayTempoParameter, 0.0f),
                          unit.setParameter (Delay::delayTempoParameter, 1.0f),
                          processSilence (unit, 64));
}

TEST (PingPongDelay, ANewRateSizesTheReservedLinesForItUpOrDown)
{
    // "2 D" at 40 BPM is 18 s; capacities double from 88200 until they exceed it at the rate.
    struct Case { float fs; int32 capacity; };
    // The rates fall, rise and fall again on one unit, so a capacity that could only grow would
    // fail at the second entry. At 192000 Hz the 18 s are 3456000 samples, and 88200 x 64 =
    // 5644800 is the first doubling above that.
    const Case cases[] { { 192000.0f, 5644800 }, { 48000.0f, 1411200 }, { 96000.0f, 2822400 }, { 44100.0f, 1411200 } };

    Unit unit;
    unit.reserveForEveryDivision();
    syncTo (unit, 40.0f, 20);

    for (const auto& c : cases)
    {
        unit.setSampleRate (c.fs);
        EXPECT_EQ (unit.getLineCapacity(), c.capacity) << c.fs;
        processSilence (unit, 64);
        EXPECT_EQ (unit.getLine (0).getCapacity(), c.capacity) << c.fs;
        EXPECT_EQ (unit.getLine (1).getCapacity(), c.capacity) << c.fs;
        EXPECT_EQ (unit.getAppliedDelaySamples(), Delay::tempoSamples (20, 40.0f, c.fs)) << c.fs;

        // Every division still fits at this rate: no change grows the lines on the audio thread.
        EXPECT_NO_ALLOCATION (unit.setParameter (Delay::delayTempoParameter, 0.0f),
                              unit.setParameter (Delay::delayTempoParameter, 1.0f),
                              processSilence (unit, 64));
    }
}

TEST (PingPongDelay, EchoesKeepTheirTimingInLinesShrunkAtALowerRate)
{
    constexpr int32 d = 480;
    constexpr double f = 0.5;
    Unit unit;
    unit.reserveForEveryDivision();
    // No block runs between the two rate changes, so the first audio has to find the lines sized
    // for 48000 Hz, not those made for 96000 Hz.
    unit.setSampleRate (96000.0f);
    unit.setSampleRate (48000.0f);
    unit.setParameter (Delay::feedbackParameter, float (f));
    unit.setDelaySamples (d);

    const auto x = impulse (4 * d);
    const auto y = runMono (unit, x);
    EXPECT_EQ (unit.getLine (0).getCapacity(), 1411200);

    // The value read from the line: f^(k-1) at k d - 1.
    std::vector<double> echo (x.size(), 0.0);

    // An impulse at index 0 comes back at d - 1, not d. With d = 480 the repeats fall at 479, 959,
    // 1439 and 1919 with values 1, 0.5, 0.25 and 0.125; the loop condition keeps the last index
    // inside the vector.
    for (int32 k = 1; k * d - 1 < int32 (x.size()); ++k)
        echo[size_t (k * d - 1)] = std::pow (f, k - 1);

    expectNear (y, expectedOutput (unit, echo, x), 1.0e-12);
}

TEST (PingPongDelay, ATempoBelowFortyBpmGivesTheLongestDelayTheLinesHold)
{
    Unit unit;
    syncTo (unit, 120.0f, 20);
    processSilence (unit, 16);

    // "2 D" at 20 BPM would take 36 s or 1587600 samples, more than the lines hold. The length is
    // held to the capacity minus one and nothing is allocated. The tempo itself is not lost: back
    // at 120 BPM the exact 6 s, or 264600 samples, return.
    EXPECT_NO_ALLOCATION (unit.setTempo (20.0f), processSilence (unit, 64));
    EXPECT_EQ (unit.getAppliedDelaySamples(), 1411200 - 1);

    EXPECT_NO_ALLOCATION (unit.setTempo (120.0f), processSilence (unit, 64));
    EXPECT_EQ (unit.getAppliedDelaySamples(), 264600);
}

TEST (PingPongDelay, TempoThatIsNotAPositiveNumberKeepsTheLength)
{
    for (const float bpm : { 0.0f, -60.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
    {
        // A new unit per tempo makes 120 BPM the last valid one in each case. Step 13 is then 1 s,
        // or 44100 samples; a stored zero or NaN would show up here even if the first length had
        // survived.
        Unit unit;
        syncTo (unit, 120.0f, 10);
        processSilence (unit, 16);
        unit.setTempo (bpm);
        processSilence (unit, 16);
        EXPECT_EQ (unit.getAppliedDelaySamples(), 22050) << bpm;

        // A later division change still computes from the last valid tempo.
        unit.setParameter (Delay::delayTempoParameter, (13.0f + 0.5f) / 21.0f);
        processSilence (unit, 16);
        EXPECT_EQ (unit.getAppliedDelaySamples(), 44100) << bpm;
    }
}

TEST (PingPongDelay, DelayTimeWaitsWhileSyncIsOnAndAppliesWhenItGoesOff)
{
    Unit unit;
    // 500.005 ms x 44.1 = 22050.22 samples, and lengths are rounded up, hence 22051 and not 22050.
    EXPECT_EQ (unit.getDelaySamples(), 22051);     // 500.005 ms, the default 0.5

    unit.setParameter (Delay::delayTimeParameter, 0.1f);
    const int32 free = unit.getDelaySamples();
    EXPECT_EQ (free, int32 (std::ceil ((0.01f + 999.99f * 0.1f) * rate / 1000.0f)));

    syncTo (unit, 120.0f, 10);
    EXPECT_EQ (unit.getDelaySamples(), 22050);
    // While sync is on the new time is stored without effect on the length. Switching sync off
    // must bring up this 0.9 and not the 0.1 that was active before.
    unit.setParameter (Delay::delayTimeParameter, 0.9f);
    EXPECT_EQ (unit.getDelaySamples(), 22050);

    unit.setParameter (Delay::bpmSyncParameter, 0.0f);
    const int32 stored = int32 (std::ceil ((0.01f + 999.99f * 0.9f) * rate / 1000.0f));
    EXPECT_EQ (unit.getDelaySamples(), stored);
    processSilence (unit, 16);
    EXPECT_EQ (unit.getAppliedDelaySamples(), stored);

    // Tempo changes leave a free delay alone.
    unit.setTempo (90.0f);
    processSilence (unit, 16);
    EXPECT_EQ (unit.getAppliedDelaySamples(), stored);
}

TEST (PingPongDelay, PrepareKeepsTheDelayInMilliseconds)
{
    Unit unit;
    // 22050 samples are 500 ms at 44100 Hz. The length is kept as a time, so it becomes 24000
    // samples at 48000 Hz and 48000 at 96000 Hz.
    unit.setDelaySamples (22050);
    unit.setSampleRate (48000.0f);
    EXPECT_EQ (unit.getDelaySamples(), 24000);
    processSilence (unit, 16);
    EXPECT_EQ (unit.getAppliedDelaySamples(), 24000);

    // The whole "Delay Time" range fits at the new rate: 96000 samples need 176400.
    unit.setSampleRate (96000.0f);
    EXPECT_EQ (unit.getDelaySamples(), 48000);
    EXPECT_EQ (unit.getLineCapacity(), 176400);
}

TEST (PingPongDelay, WideningTheDelayTimeRangeSizesTheLinesAtOnce)
{
    Unit unit;
    // The new maximum of 2000 ms is exactly 88200 samples at 44100 Hz. The capacity has to exceed
    // the longest delay, so equality is not enough and it doubles to 176400. This happens when the
    // range is set, before the parameter uses it.
    unit.setParameterRange (Delay::delayTimeParameter, { 1.0f, 2000.0f, 0, 0.0f, 0.0f, true, true });
    EXPECT_EQ (unit.getLineCapacity(), 176400);

    processSilence (unit, 16);
    EXPECT_NO_ALLOCATION (unit.setParameter (Delay::delayTimeParameter, 1.0f), processSilence (unit, 64));
    EXPECT_EQ (unit.getAppliedDelaySamples(), 88200);
}

TEST (PingPongDelay, TailLengthFollowsWetAndFeedback)
{
    // A 500 ms delay: 4 x 500 ms x the repeats until the echo is below 1e-6.
    struct Case { float wet; float feedback; float ms; };
    // The repeat count is one more than the smallest n for which wet x feedback^n is below 1e-6.
    // For 0.5 and 0.5 that is n = 19, since 0.5^20 = 9.5e-7, so 20 x 2000 ms = 40000 ms. With
    // feedback 0 it is n = 1, with wet 0 it is n = 0. The 1307 repeats would last over 43 minutes,
    // so the 120 s cap decides.
    const Case cases[] {
        { 0.5f, 0.5f, 40000.0f },       // 20 repeats
        { 0.5f, 0.0f, 4000.0f },        // 2
        { 0.0f, 0.5f, 2000.0f },        // 1
        { 0.5f, 1.0f, 120000.0f },      // 1307, held to the cap
    };

    for (const auto& c : cases)
    {
        Unit unit;
        unit.setDelaySamples (22050);
        unit.setParameter (Delay::wetLevelParameter, c.wet);
        unit.setParameter (Delay::feedbackParameter, c.feedback);
        EXPECT_EQ (unit.getTransitionLength(), int32 (std::ceil (c.ms * rate / 1000.0f))) << c.wet << ", " << c.feedback;
        EXPECT_EQ (unit.getTransitionTargetState(), Vantor::Bypassed);
    }

    EXPECT_FLOAT_EQ (Delay::tailLengthMs (0.0f, 1.0f, 1.0f), 0.0f);
}

//==============================================================================
// Echo patterns

TEST (PingPongDelay, MonoEchoesRepeatAtMultiplesOfTheDelay)
{
    constexpr int32 d = 100;
    constexpr double f = 0.5;
    Unit unit;
    unit.setParameter (Delay::feedbackParameter, float (f));
    unit.setDelaySamples (d);

    const auto x = impulse (5 * d);
    // 37 does not divide the delay of 100, so the echoes fall at varying places within the blocks
    // and any error in carrying the line position across a block edge would shift them.
    const auto y = runMono (unit, x, 37);

    // The value read from the line: f^(k-1) at k d - 1.
    std::vector<double> echo (x.size(), 0.0);

    for (int32 k = 1; k * d - 1 < int32 (x.size()); ++k)
        echo[size_t (k * d - 1)] = std::pow (f, k - 1);

    expectNear (y, expectedOutput (unit, echo, x), 1.0e-12);
}

TEST (PingPongDelay, PingPongAlternatesAndParallelRepeatsOnBothSides)
{
    constexpr int32 d = 64;
    constexpr double f = 0.5;
    const auto x = impulse (6 * d);
    const std::vector<double> silence (x.size(), 0.0);

    for (const bool pingPong : { true, false })
    {
        Unit unit;
        unit.setParameter (Delay::feedbackParameter, float (f));
        unit.setParameter (Delay::pingPongParameter, pingPong ? 1.0f : 0.0f);
        unit.setDelaySamples (d);
        // In ping-pong mode the mono input is heard first on the left, and the repeats then change
        // sides while the level keeps falling by f. In parallel mode both sides carry the same
        // sequence. The dry input goes to both outputs either way.
        const auto y = runMonoToStereo (unit, x);

        std::vector<double> left (x.size(), 0.0), right (x.size(), 0.0);

        for (int32 k = 1; k * d - 1 < int32 (x.size()); ++k)
        {
            const double value = std::pow (f, k - 1);

            if (! pingPong)
                left[size_t (k * d - 1)] = right[size_t (k * d - 1)] = value;
            else if (k % 2 == 1)
                left[size_t (k * d - 1)] = value;      // 1 at d - 1, f^2 at 3d - 1 ...
            else
                right[size_t (k * d - 1)] = value;     // f at 2d - 1, f^3 at 4d - 1 ...
        }

        SCOPED_TRACE (pingPong ? "ping-pong" : "parallel");
        expectNear (y.left, expectedOutput (unit, left, x), 1.0e-12);
        expectNear (y.right, expectedOutput (unit, right, x), 1.0e-12);
    }
}

TEST (PingPongDelay, StereoPingPongFeedsEachLineFromTheOther)
{
    constexpr int32 d = 50;
    Unit unit;
    unit.setParameter (Delay::feedbackParameter, 0.5f);
    unit.setDelaySamples (d);

    // Impulse into the right input only: the first echo is right, the second left.
    const std::vector<double> left (4 * d, 0.0);
    std::vector<double> right = impulse (4 * d);
    std::vector<double> outL (left.size()), outR (left.size());
    // The test does not set the ping-pong parameter and so depends on it being on by default. The
    // whole signal goes through in one block, four times as long as the delay, so the crossed
    // feedback has to work within a block too.
    unit.processStereoToStereo (left.data(), right.data(), outL.data(), outR.data(), int32 (left.size()));

    std::vector<double> echoL (left.size(), 0.0), echoR (left.size(), 0.0);
    echoR[d - 1] = 1.0;
    echoL[2 * d - 1] = 0.5;
    echoR[3 * d - 1] = 0.25;
    echoL[4 * d - 1] = 0.125;
    expectNear (outL, expectedOutput (unit, echoL, left), 1.0e-12);
    expectNear (outR, expectedOutput (unit, echoR, right), 1.0e-12);
}

//==============================================================================
// Modulation

TEST (PingPongDelay, ShapesOfTheOscillator)
{
    // Phases run from 0 up to 1. The square changes sign exactly at 0.5, the triangle starts at
    // its lowest point, and a shape number outside the known ones yields 0, which means no
    // modulation swing.
    struct Case { int32 shape; double phase; double value; };
    const Case cases[] {
        { Lfo::sine, 0.25, 1.0 }, { Lfo::sine, 0.75, -1.0 },
        { Lfo::square, 0.25, 1.0 }, { Lfo::square, 0.5, -1.0 },
        { Lfo::sawUp, 0.0, -1.0 }, { Lfo::sawUp, 0.75, 0.5 },
        { Lfo::sawDown, 0.0, 1.0 }, { Lfo::sawDown, 0.75, -0.5 },
        { Lfo::triangle, 0.0, -1.0 }, { Lfo::triangle, 0.25, 0.0 }, { Lfo::triangle, 0.5, 1.0 }, { Lfo::triangle, 0.75, 0.0 },
        { 5, 0.3, 0.0 },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (Lfo::waveform (c.shape, c.phase), c.value, 1.0e-15) << c.shape << " at " << c.phase;

    // As with the tempo steps, the top of the parameter range must be held to the last shape
    // rather than run one past it.
    EXPECT_EQ (Lfo::shapeFor (1.0f), Lfo::triangle);
    EXPECT_EQ (Lfo::shapeFor (0.1f), Lfo::sine);
    EXPECT_EQ (Lfo::shapeFor (0.5f), Lfo::sawUp);

    Unit unit;
    unit.setParameter (Delay::modulationTypeParameter, 1.0f);
    EXPECT_EQ (unit.getLfoSettings().shape, Lfo::triangle);

    // Output = w x 0.5 + 0.5, then the phase steps and wraps.
    Lfo lfo;
    lfo.shape = Lfo::sawUp;
    // 11025 / 44100 is a phase step of 0.25, exact in binary, so the wrap after four samples lands
    // on 0 again. A rising saw mapped to 0..1 equals the phase itself, which makes the expected
    // values easy to read.
    lfo.setRate (11025.0, 44100.0f);
    const double expected[] { 0.0, 0.25, 0.5, 0.75, 0.0 };

    for (const double value : expected)
        EXPECT_DOUBLE_EQ (lfo.next(), value);
}

TEST (PingPongDelay, ModulationSpanFollowsTheSampleRate)
{
    Unit unit;
    EXPECT_EQ (unit.getModulationSpan(), 9);
    unit.setSampleRate (48000.0f);
    EXPECT_EQ (unit.getModulationSpan(), 9);

    // The span depends on the way a rate was reached: a new unit has 9 at 44100 Hz, but one that
    // comes back from 96000 Hz has 8. Expected values therefore have to follow the sequence of
    // rate changes and not just the final rate.
    Unit other;
    other.setSampleRate (96000.0f);
    EXPECT_EQ (other.getModulationSpan(), 19);
    other.setSampleRate (44100.0f);
    EXPECT_EQ (other.getModulationSpan(), 8);
}

TEST (PingPongDelay, TapsBelowOneSampleNeverReachTheOldestSample)
{
    // Square shape at 0.1 Hz: the oscillator's output is 1 for the first five seconds, so the
    // read offset is depth x span throughout.
    constexpr int32 d = 5;
    // 400 samples are far fewer than the 220500 of the square's first half-period, so the
    // oscillator stays at 1. The span at this rate is 9, so depth 1 moves the tap to 5 - 9 = -4
    // and depth 0.5 to 5 - 4.5 = 0.5.
    const auto x = impulse (400);

    const auto run = [&] (float depth)
    {
        Unit unit;
        unit.setParameter (Delay::feedbackParameter, 0.0f);
        unit.setParameter (Delay::modulationTypeParameter, 0.3f);
        unit.setParameter (Delay::modulationDepthParameter, depth);
        unit.setDelaySamples (d);
        return runMono (unit, x);
    };

    // This unit processes no audio. It supplies the filter designs and levels for the reference,
    // which match because the units under test change none of those parameters.
    Unit reference;
    reference.setParameter (Delay::feedbackParameter, 0.0f);

    // Offset 9 > d: the tap is below 0 and reads the line's output, as with no modulation.
    std::vector<double> echo (x.size(), 0.0);
    echo[d - 1] = 1.0;
    expectNear (run (1.0f), expectedOutput (reference, echo, x), 1.0e-12);

    // Offset 4.5: the tap is 0.5 and reads the newest sample, the input itself.
    expectNear (run (0.5f), expectedOutput (reference, x, x), 1.0e-12);
}

//==============================================================================
// Status and spill-over

TEST (PingPongDelay, SwitchingOffWithoutSpillOverErasesTheEchoes)
{
    constexpr int32 d = 100;
    Unit unit;
    unit.setDelaySamples (d);
    unit.setParameter (Delay::dryLevelParameter, 0.0f);
    // 50 samples are fewer than the delay, so the impulse sits in the line with its echo still due
    // when the status changes. With dry at 0 anything heard later can only come from the lines.
    runMono (unit, impulse (50));

    EXPECT_NO_ALLOCATION (unit.setParameter (Delay::statusParameter, 0.0f));
    EXPECT_EQ (unit.getState(), Vantor::Bypassed);

    // Bypassed copies the input.
    const auto bypassed = runMono (unit, impulse (200));
    // The dry level is 0, yet the impulse passes at full height: bypass ignores the levels. The
    // silent sample at d - 1 shows that neither the old echo nor one of the new impulse sounds.
    EXPECT_EQ (bypassed[0], 1.0);
    EXPECT_EQ (bypassed[d - 1], 0.0);

    EXPECT_NO_ALLOCATION (unit.setParameter (Delay::statusParameter, 1.0f));
    const auto y = runMono (unit, std::vector<double> (4 * d, 0.0));

    // Exact zero is required, which also means that the filters must not ring on and that the
    // impulse played during bypass has left nothing in the lines.
    for (const double v : y)
        ASSERT_EQ (v, 0.0);
}

TEST (PingPongDelay, SpillOverRingsOutThenBypasses)
{
    constexpr int32 d = 100;
    Unit unit;
    unit.setDelaySamples (d);
    unit.setParameter (Delay::dryLevelParameter, 0.0f);
    unit.setParameter (Delay::feedbackParameter, 0.0f);
    unit.setParameter (Delay::tailSpilloverParameter, 1.0f);
    runMono (unit, impulse (50));

    unit.setParameter (Delay::statusParameter, 0.0f);
    EXPECT_EQ (unit.getState(), Vantor::Tail);

    // The echo due at d - 1 still sounds, on top of the dry input.
    const auto y = runMono (unit, std::vector<double> (2 * d, 0.0));
    // 50 samples ran before the switch, so the echo due at 99 appears at index 49 of this run.
    EXPECT_GT (std::abs (y[size_t (d - 1 - 50)]), 0.4);

    // Feedback 0, wet 0.5: 2 repeats, 4 x 2 x d samples of tail.
    processSilence (unit, 8 * d);
    EXPECT_EQ (unit.getState(), Vantor::Bypassed);
}

TEST (PingPongDelay, ForcedBypassAlwaysErases)
{
    constexpr int32 d = 100;
    Unit unit;
    unit.setDelaySamples (d);
    // Spill-over is on, so a plain switch of the status would let the echo ring out. The forced
    // mode change has to override that and erase the lines.
    unit.setParameter (Delay::tailSpilloverParameter, 1.0f);
    runMono (unit, impulse (50));

    unit.setMode (Vantor::Bypassed, true);
    unit.setMode (Vantor::Normal, true);
    unit.setParameter (Delay::dryLevelParameter, 0.0f);

    for (const double v : runMono (unit, std::vector<double> (4 * d, 0.0)))
        ASSERT_EQ (v, 0.0);
}

TEST (PingPongDelay, ErasedEchoesNeverSoundAgainAtAnyLength)
{
    // The lines hold a long echo (or a non-finite burst, as before the processor's recovery)
    // when they are erased; from then on silence in must give exact silence out: at the old
    // length, at a longer one that reaches back past everything written since, and at a short
    // one. Modulated reads are fractional; unmodulated ones read a weight-0 neighbour one sample
    // further back, which must not bring back a NaN either.
    enum Entry { mono, monoToStereo, stereo };
    enum Erasure { statusSwitch, forcedBypass };

    struct Case
    {
        Entry entry;
        bool pingPong;
        float depth;
        Erasure erasure;
        bool nonFinite;
    };

    const Case cases[] = {
        { mono, false, 1.0f, statusSwitch, false },
        { monoToStereo, true, 0.5f, statusSwitch, false },
        { stereo, true, 0.0f, forcedBypass, false },
        { stereo, false, 1.0f, statusSwitch, true },
        { mono, false, 0.0f, forcedBypass, true },
        { monoToStereo, true, 0.0f, forcedBypass, true },
    };

    for (const Case& c : cases)
    {
        SCOPED_TRACE (::testing::Message() << "entry " << c.entry << ", ping pong " << c.pingPong << ", depth " << c.depth
                                           << ", erasure " << c.erasure << ", non-finite " << c.nonFinite);
        Unit unit;
        unit.setParameter (Delay::pingPongParameter, c.pingPong ? 1.0f : 0.0f);
        unit.setParameter (Delay::modulationDepthParameter, c.depth);
        unit.setParameter (Delay::feedbackParameter, 0.9f);
        // 30000 and the later 80000 both fit a capacity of 88200. Changing the length must not
        // lead to new, empty lines, since these would hide leftovers; the capacity is noted here
        // and compared at the end.
        unit.setDelaySamples (30000);
        const int32 capacity = unit.getLineCapacity();

        std::vector<double> outL (64), outR (64);
        double loudest = 0.0;

        const auto run = [&] (const std::vector<double>& inL, const std::vector<double>& inR)
        {
            // One runner serves the three entries, so the cases differ only in their settings. The
            // peak accumulates across calls and has to be set to 0 where a new measurement starts.
            for (size_t i = 0; i < inL.size(); i += 64)
            {
                const int32 n = int32 (std::min (size_t (64), inL.size() - i));

                switch (c.entry)
                {
                    case mono:          unit.processMonoToMono (inL.data() + i, outL.data(), n); break;
                    case monoToStereo:  unit.processMonoToStereo (inL.data() + i, outL.data(), outR.data(), n); break;
                    case stereo:        unit.processStereoToStereo (inL.data() + i, inR.data() + i, outL.data(), outR.data(), n); break;
                }

                for (int32 j = 0; j < n; ++j)
                    loudest = std::max ({ loudest, std::abs (outL[size_t (j)]), c.entry == mono ? 0.0 : std::abs (outR[size_t (j)]) });
            }
        };

        run (Vantor::Testing::whiteNoise<double> (60000, 1), Vantor::Testing::whiteNoise<double> (60000, 2));

        if (c.nonFinite)
        {
            const std::vector<double> burst { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), 1.0 };
            run (burst, burst);
            // 40000 samples are more than the delay of 30000, so the burst has been read out and
            // fed back into the lines before they are erased.
            run (std::vector<double> (40000, 0.0), std::vector<double> (40000, 0.0));
        }

        if (c.erasure == statusSwitch)
        {
            unit.setParameter (Delay::statusParameter, 0.0f);
            // A bypassed block runs between off and on here, whereas the forced branch switches
            // back with no block in between. Erasing has to work in both sequences.
            run (std::vector<double> (64, 0.0), std::vector<double> (64, 0.0));
            unit.setParameter (Delay::statusParameter, 1.0f);
        }
        else
        {
            unit.setMode (Vantor::Bypassed, true);
            unit.setMode (Vantor::Normal, true);
        }

        unit.setParameter (Delay::dryLevelParameter, 0.0f);
        loudest = 0.0;

        // The first pass writes 40000 silent samples. At 80000 the tap then reaches 40000 samples
        // further back than that, into the region that held noise before the erasure. The short
        // length at the end checks the recent part again and leaves a delay that suits the impulse
        // below.
        for (const int32 length : { 30000, 80000, 500 })
        {
            SCOPED_TRACE (length);
            unit.setDelaySamples (length);
            run (std::vector<double> (size_t (length) + 10000, 0.0), std::vector<double> (size_t (length) + 10000, 0.0));
            ASSERT_EQ (loudest, 0.0);
        }

        EXPECT_EQ (unit.getLineCapacity(), capacity) << "the longer length must reach into the erased lines, not new ones";

        // The erased lines still echo what comes after.
        run (impulse (1000), impulse (1000));
        // The peak was exactly 0 up to this point, so it can only come from the new impulse. With
        // a delay of 500 its first echo falls well within the 1000 samples.
        EXPECT_GT (loudest, 0.1);
    }
}

//==============================================================================
// Real-time behaviour

TEST (PingPongDelay, ParameterChangesAndProcessingAllocateNothingOnceSized)
{
    Unit unit;
    unit.setParameter (Delay::modulationDepthParameter, 1.0f);
    syncTo (unit, 120.0f, 20);
    // Setting the division sized the lines for 40 BPM, and this block takes them over before
    // counting starts.
    processSilence (unit, 64);

    std::vector<double> inL (512, 0.25), inR (512, -0.25), outL (512), outR (512);

    EXPECT_NO_ALLOCATION (
        for (const float bpm : { 40.0f, 60.0f, 200.0f, 40.0f })
        {
            unit.setTempo (bpm);
            unit.processStereoToStereo (inL.data(), inR.data(), outL.data(), outR.data(), 512);
        });

    unit.setParameter (Delay::bpmSyncParameter, 0.0f);

    // One counted region covers a longer delay, both status switches, filter changes and a change
    // of entry. The last two blocks run with the unit switched on again.
    EXPECT_NO_ALLOCATION (
        unit.setParameter (Delay::delayTimeParameter, 1.0f);
        unit.processStereoToStereo (inL.data(), inR.data(), outL.data(), outR.data(), 512);
        unit.setParameter (Delay::statusParameter, 0.0f);
        unit.processStereoToStereo (inL.data(), inR.data(), outL.data(), outR.data(), 512);
        unit.setParameter (Delay::statusParameter, 1.0f);
        unit.setParameter (Delay::hpfFrequencyParameter, 0.7f);
        unit.setParameter (Delay::lpfFrequencyParameter, 0.2f);
        unit.setParameter (Delay::modulationRateParameter, 0.9f);
        unit.processStereoToStereo (inL.data(), inR.data(), outL.data(), outR.data(), 512);
        unit.processMonoToStereo (inL.data(), outL.data(), outR.data(), 512));

    EXPECT_EQ (unit.getAppliedDelaySamples(), 44100);
}

TEST (PingPongDelay, EchoTailEndsInExactZerosWithoutFlushToZero)
{
#if defined(__SSE__) || defined(__x86_64__)
    const unsigned int savedCsr = _mm_getcsr();
    // With the two bits cleared, subnormal numbers are kept and computed as such, so the zeros at
    // the end must come from the unit and not from the processor mode.
    _mm_setcsr (savedCsr & ~0x8040u);     // flush-to-zero and denormals-are-zero off
#endif

    Unit unit;
    unit.setParameter (Delay::feedbackParameter, 0.9f);
    unit.setParameter (Delay::wetLevelParameter, 1.0f);
    unit.setParameter (Delay::modulationDepthParameter, 0.5f);
    unit.setDelaySamples (20);

    std::vector<double> in (1024, 0.0), outL (1024), outR (1024);
    in[0] = 1.0;
    bool silent = false;

    // Left alone the tail would not end: 0.9 times the smallest subnormal rounds back to the same
    // number. The loop leaves at the first block of pure zeros; the delay of 20 puts echoes into
    // the first block, so it cannot end before the tail has begun.
    for (int32 block = 0; block < 3000 && ! silent; ++block)
    {
        unit.processMonoToStereo (in.data(), outL.data(), outR.data(), 1024);
        // The buffer is reused, so the impulse is removed after its first block; otherwise a new
        // echo series would start with every block.
        in[0] = 0.0;
        silent = true;

        for (size_t i = 0; i < in.size(); ++i)
        {
            for (const double v : { outL[i], outR[i] })
            {
                ASSERT_FALSE (std::fpclassify (v) == FP_SUBNORMAL) << "block " << block;
                silent = silent && v == 0.0;
            }
        }
    }

    EXPECT_TRUE (silent);

#if defined(__SSE__) || defined(__x86_64__)
    _mm_setcsr (savedCsr);
#endif
}

TEST (PingPongDelayStress, ParametersMoveWhileTheAudioThreadProcesses)
{
    Unit unit;
    std::atomic<bool> running { true };
    std::atomic<int32> blocks { 0 };

    std::thread audio ([&]
    {
        std::vector<double> inL (256), inR (256), outL (256), outR (256);
        // The list mixes ordinary tempos with one below 40 BPM and with zero and NaN, which must
        // keep the last valid length. Its seven entries against the three-block cycle of the
        // entries give all pairings within 21 blocks.
        const float tempos[] { 120.0f, 40.0f, 33.0f, 0.0f, 180.0f, std::numeric_limits<float>::quiet_NaN(), 75.0f };
        int32 count = 0;

        while (running.load())
        {
            for (int32 i = 0; i < 256; ++i)
            {
                // The running sample count keeps the sine continuous across blocks.
                inL[size_t (i)] = std::sin (0.01 * double (count * 256 + i));
                inR[size_t (i)] = -inL[size_t (i)];
            }

            // The tempo is set on the audio thread between blocks, while the other parameters come
            // from the control thread. The two meet in the choice of the delay length.
            unit.setTempo (tempos[count % 7]);

            if (count % 3 == 0)
                unit.processMonoToStereo (inL.data(), outL.data(), outR.data(), 256);
            else
                unit.processStereoToStereo (inL.data(), inR.data(), outL.data(), outR.data(), 256);

            for (int32 i = 0; i < 256; ++i)
                ASSERT_TRUE (std::isfinite (outL[size_t (i)]) && std::isfinite (outR[size_t (i)]));

            ++count;
            blocks.store (count);
        }
    });

    // Both sides overlap for a while: the control thread keeps going until the audio thread has
    // run a hundred blocks.
    for (int32 i = 0; i < 1000 || blocks.load() < 100; ++i)
    {
        // 37 and 101 have no common factor, so 101 successive steps visit all values from 0 to 1
        // in hundredths, in large jumps. The switches below change after 3, 5, 7 and 11 steps, so
        // their combinations keep shifting.
        const float v = float ((i * 37) % 101) / 100.0f;
        unit.setParameter (Delay::delayTimeParameter, v);
        unit.setParameter (Delay::delayTempoParameter, 1.0f - v);
        unit.setParameter (Delay::bpmSyncParameter, (i / 7) % 2 == 0 ? 1.0f : 0.0f);
        unit.setParameter (Delay::hpfFrequencyParameter, v);
        unit.setParameter (Delay::lpfFrequencyParameter, 1.0f - v);
        // Feedback stops at 0.95, which keeps the loop gain below 1. The check for finite output
        // then tests the handover between threads and not a loop that grows by itself.
        unit.setParameter (Delay::feedbackParameter, v * 0.95f);
        unit.setParameter (Delay::modulationDepthParameter, v);
        unit.setParameter (Delay::modulationTypeParameter, v);
        unit.setParameter (Delay::pingPongParameter, (i / 3) % 2 == 0 ? 1.0f : 0.0f);
        unit.setParameter (Delay::tailSpilloverParameter, (i / 11) % 2 == 0 ? 1.0f : 0.0f);
        unit.setParameter (Delay::statusParameter, (i / 5) % 2 == 0 ? 1.0f : 0.0f);

        if (i % 500 == 0)
            unit.setMode (Vantor::Bypassed, true), unit.setMode (Vantor::Normal, true);
    }

    // The flag ends the loop after the current block, and the join must come before the unit goes
    // out of scope because the thread holds a reference to it.
    running.store (false);
    audio.join();
}
