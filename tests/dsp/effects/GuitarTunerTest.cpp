/*
 * Feeds synthetic tones to a GuitarTuner and checks the note, deviation and frequency it reports,
 * along with bypass, mute, allocation and reading from a second thread. Samples go in through the
 * process calls, a first analysis follows once 4096 of them have arrived, and getReading hands out
 * the latest result. Note numbers count semitones from 13.75 Hz, so 440 Hz, five octaves higher,
 * is note 60, and position 0 in the octave is A. A deviation of 0.5 marks the centre of a note, 0
 * and 1 its lower and upper edges.
 */
#include "dsp/effects/GuitarTuner.h"

#include "support/AllocationChecker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <numbers>
#include <thread>
#include <vector>

using namespace Vantor;

namespace
{
    std::vector<double> sine (double frequency, double fs, int32 n, double amplitude = 0.5)
    {
        std::vector<double> x (static_cast<size_t> (n));

        for (int32 i = 0; i < n; ++i)
            x[size_t (i)] = amplitude * std::sin (2.0 * std::numbers::pi * frequency * i / fs);

        return x;
    }

    /** Band-limited sawtooth: every harmonic below Nyquist at 1 / k. */
    std::vector<double> sawtooth (double frequency, double fs, int32 n)
    {
        std::vector<double> x (size_t (n), 0.0);

        // The strict comparison drops a harmonic that falls exactly on Nyquist. The frequency must
        // be above 0, because at 0 the condition would hold for each k and the loop would not end
        // properly.
        for (int32 k = 1; k * frequency < fs / 2; ++k)
            for (int32 i = 0; i < n; ++i)
                x[size_t (i)] += 0.3 / k * std::sin (2.0 * std::numbers::pi * k * frequency * i / fs);

        return x;
    }

    /** A plucked string: harmonics shaped by the pluck position (a fifth of the length) and
        decaying faster the higher they are, starting from rest. */
    std::vector<double> pluckedString (double frequency, double fs, int32 n)
    {
        std::vector<double> x (size_t (n), 0.0);
        const double position = 0.2;

        for (int32 k = 1; k * frequency < fs / 2 && k <= 40; ++k)
        {
            // With the pluck at 0.2 of the length the sine is practically zero for k = 5, 10, 15
            // and so on, so these harmonics are absent. The others fall off with the square of k.
            const double amplitude = 0.5 * std::sin (std::numbers::pi * k * position) / (k * k);
            // The fundamental decays at 2.3 per second and the 40th harmonic at 33.5, so the
            // waveform changes shape as it rings and successive periods are not exact copies.
            const double decayPerSecond = 1.5 + 0.8 * k;

            for (int32 i = 0; i < n; ++i)
            {
                const double t = i / fs;
                x[size_t (i)] += amplitude * std::exp (-decayPerSecond * t) * std::sin (2.0 * std::numbers::pi * k * frequency * t);
            }
        }

        return x;
    }

    // Presets the fields to -1, which no valid reading contains, so a field that getReading leaves
    // unwritten fails the caller's comparison instead of passing by chance.
    GuitarTuner::Reading readingOf (const GuitarTuner& tuner)
    {
        GuitarTuner::Reading reading;
        reading.deviation = reading.frequency = -1.0;
        reading.noteIndex = reading.noteInOctave = -1;
        tuner.getReading (&reading);
        return reading;
    }

    void expectEmptyReading (const GuitarTuner& tuner)
    {
        const auto reading = readingOf (tuner);
        EXPECT_EQ (reading.frequency, 0.0);
        EXPECT_EQ (reading.noteIndex, 0);
        EXPECT_EQ (reading.noteInOctave, 0);
        EXPECT_EQ (reading.deviation, 0.0);
    }

    // Takes the signal by value because the tuner writes its output over the input. The last block
    // may be shorter: 4095 samples go in as 63 blocks of 64 and one of 63.
    void feed (GuitarTuner& tuner, std::vector<double> signal)
    {
        for (size_t start = 0; start < signal.size(); start += 64)
            tuner.processMonoToMono (signal.data() + start, signal.data() + start, int32 (std::min<size_t> (64, signal.size() - start)));
    }
}

TEST (GuitarTuner, ReadingBeforeAndAfterTheFirstAnalysis)
{
    GuitarTuner tuner ("Guitar Tuner", 44100.0f);
    EXPECT_EQ (tuner.getState(), Normal);
    EXPECT_EQ (tuner.getNumParameters(), 3);
    EXPECT_EQ (tuner.getParameterDefinition (2).name, String ("Sensitivity"));
    EXPECT_EQ (tuner.getParameterUnitValue (2), 500.0f);
    expectEmptyReading (tuner);

    // One sample short of the first analysis, so the reading must still be empty.
    feed (tuner, std::vector<double> (4095, 0.0));
    expectEmptyReading (tuner);

    feed (tuner, std::vector<double> (1, 0.0));
    auto reading = readingOf (tuner);
    // Silence reads as the longest period the window shows: 44100 / 2048 = 21.533203125 Hz. That
    // lies about 7.8 semitones above 13.75 Hz, which rounds to note 8.
    EXPECT_EQ (reading.frequency, 21.533203125);
    EXPECT_EQ (reading.noteIndex, 8);
    EXPECT_EQ (reading.noteInOctave, 8) << "F";

    tuner.reset();
    expectEmptyReading (tuner);

    feed (tuner, sine (440.0, 44100.0, 8192));
    reading = readingOf (tuner);
    EXPECT_EQ (reading.noteIndex, 60);
    EXPECT_EQ (reading.noteInOctave, 0) << "A";
    // Deviation is measured in semitones, so 0.001 is a tenth of a cent. The 0.05 Hz allowed below
    // is about 0.2 cents at 440 Hz.
    EXPECT_NEAR (reading.deviation, 0.5, 0.001);
    EXPECT_NEAR (reading.frequency, 440.0, 0.05);
}

// Calls readingFor directly with chosen frequencies, so the mapping to notes is tested without
// audio or any error of the pitch detection.
TEST (GuitarTuner, ReadingAtTheEndsOfTheScale)
{
    GuitarTuner tuner ("Guitar Tuner", 44100.0f);

    struct Case
    {
        double frequency;
        int32 noteIndex, noteInOctave;
        double deviation;
    };

    // 2154.334 Hz is 87.5 semitones above 13.75 Hz, the upper edge of the last note, and 13.3585
    // Hz is half a semitone below it, the lower edge of note 0. Beyond these edges note and
    // deviation stay at the limit.
    const Case cases[] { { 2154.334, 87, 3, 1.0 }, { 2200.0, 87, 3, 1.0 }, { 44100.0, 87, 3, 1.0 },
                         { 13.3585, 0, 0, 0.0 }, { 13.0, 0, 0, 0.0 }, { 0.0, 0, 0, 0.0 },
                         { 261.6255653, 51, 3, 0.5 } };

    // Tolerance: the deviation is rounded to single precision.

    for (const auto& c : cases)
    {
        const auto reading = tuner.readingFor (c.frequency);
        EXPECT_EQ (reading.noteIndex, c.noteIndex) << c.frequency;
        EXPECT_EQ (reading.noteInOctave, c.noteInOctave) << c.frequency;
        EXPECT_NEAR (reading.deviation, c.deviation, 2e-6) << c.frequency;
        // The frequency is handed back unclamped, even where the note is held at the end of the
        // scale: 44100 Hz still reads 44100 Hz on note 87.
        EXPECT_EQ (reading.frequency, c.frequency);
    }
}

TEST (GuitarTuner, ToneTooLowForTheWindowReadsAsNoNote)
{
    // The window shows periods up to 2048 samples: 21.5 Hz at 44.1 kHz, 46.9 Hz at 96 kHz. A
    // longer one reads as no note (0 Hz, as before any analysis), not as the top of the scale;
    // a tone just inside the limit reads its own frequency.
    struct Case { float fs; double f; bool detected; };
    // In samples per period, 20 Hz at 44.1 kHz is 2205 and 40 Hz at 96 kHz is 2400, both over the
    // limit of 2048. 24 Hz gives 1837.5 and 55 Hz at 96 kHz about 1745, which fit.
    const Case cases[] { { 44100.0f, 8.0, false }, { 44100.0f, 15.0, false }, { 44100.0f, 20.0, false },
                         { 96000.0f, 40.0, false }, { 44100.0f, 24.0, true }, { 96000.0f, 55.0, true } };

    for (const auto& c : cases)
    {
        GuitarTuner tuner ("Guitar Tuner", c.fs);
        feed (tuner, sine (c.f, c.fs, 3 * 4096));
        const auto reading = readingOf (tuner);

        if (c.detected)
        {
            // One percent is roughly 17 cents, much wider than in the other tests, as these tones
            // have barely more than two periods in 4096 samples.
            EXPECT_NEAR (reading.frequency, c.f, 0.01 * c.f) << c.f << " Hz at " << c.fs;
            continue;
        }

        EXPECT_EQ (reading.frequency, 0.0) << c.f << " Hz at " << c.fs;
        EXPECT_EQ (reading.noteIndex, 0) << c.f << " Hz at " << c.fs;
        EXPECT_EQ (reading.noteInOctave, 0) << c.f << " Hz at " << c.fs;
        EXPECT_EQ (reading.deviation, 0.0) << c.f << " Hz at " << c.fs;
    }
}

TEST (GuitarTuner, StatusFreezesTheReadingAndMuteSilencesTheOutput)
{
    GuitarTuner tuner ("Guitar Tuner", 48000.0f);
    tuner.setBlockSize (64);
    feed (tuner, sine (220.0, 48000.0, 8192));
    const auto before = readingOf (tuner);
    // The later checks compare against this reading, so the test stops here if it is not the A of
    // 220 Hz.
    ASSERT_EQ (before.noteIndex, 48);

    // Off: the input passes unchanged and the reading stays.
    tuner.setParameter (GuitarTuner::statusParameter, 0.0f);
    EXPECT_EQ (tuner.getState(), Bypassed);
    auto a = sine (330.0, 48000.0, 8192), out = a;
    // The 9.0 occurs in neither the input nor silence, so output samples left unwritten show up in
    // the comparison.
    std::fill (out.begin(), out.end(), 9.0);
    tuner.processMonoToMono (a.data(), out.data(), 8192);
    EXPECT_EQ (out, a);
    // Had the 330 Hz tone been analysed, the reading would have moved to note 55. Exact equality
    // shows that the old result was kept.
    EXPECT_EQ (readingOf (tuner).frequency, before.frequency);

    // Muted: silence out, the analysis goes on.
    tuner.setParameter (GuitarTuner::statusParameter, 1.0f);
    tuner.setParameter (GuitarTuner::muteParameter, 1.0f);
    EXPECT_EQ (tuner.getState(), Muted);
    tuner.processMonoToMono (a.data(), out.data(), 8192);
    EXPECT_EQ (out, std::vector<double> (8192, 0.0));
    EXPECT_EQ (readingOf (tuner).noteIndex, 55) << "330 Hz is an E";

    // The right channel is a constant without pitch, so note 60 can come only from the left one.
    std::vector<double> left = sine (440.0, 48000.0, 8192), right (8192, 0.25), outL (8192, 9.0), outR (8192, 9.0);
    tuner.processStereoToStereo (left.data(), right.data(), outL.data(), outR.data(), 8192);
    EXPECT_EQ (outL, std::vector<double> (8192, 0.0));
    EXPECT_EQ (outR, std::vector<double> (8192, 0.0));
    EXPECT_EQ (readingOf (tuner).noteIndex, 60) << "the left channel is analysed";

    // "Sensitivity" changes nothing; Mute off again passes both channels.
    tuner.setParameter (GuitarTuner::sensitivityParameter, 0.9f);
    tuner.setParameter (GuitarTuner::muteParameter, 0.0f);
    EXPECT_EQ (tuner.getState(), Normal);
    const auto low = sine (110.0, 48000.0, 8192);
    tuner.processStereoToStereo (low.data(), right.data(), outL.data(), outR.data(), 8192);
    EXPECT_EQ (outL, low);
    EXPECT_EQ (outR, right);
    EXPECT_EQ (readingOf (tuner).noteIndex, 36);
}

TEST (GuitarTuner, HarmonicRichTonesReadTheRightNote)
{
    // From the low E string to about 1.3 kHz: E2 A2 D3 G3 B3 E4, and A4, E5, B5, E6.
    const double notes[] { 82.4069, 110.0, 146.8324, 195.9977, 246.9417, 329.6276, 440.0, 659.2551, 987.7666, 1318.51 };

    for (const float fs : { 44100.0f, 48000.0f, 96000.0f })
    {
        for (const double f : notes)
        {
            // Works out the expected position independently of the tuner: 82.4069 Hz is 31
            // semitones above 13.75 Hz, and 31 % 12 = 7, an E. The octave itself is not compared.
            const int32 expectedNote = int32 (std::lround (12.0 * std::log2 (f / 13.75))) % 12;

            for (const bool plucked : { false, true })
            {
                // Built at 44.1 kHz and then switched, so the result depends on setSampleRate
                // taking effect: a period converted with the old rate would give a wrong note at
                // 48 or 96 kHz.
                GuitarTuner tuner ("Guitar Tuner", 44100.0f);
                tuner.setSampleRate (fs);
                const int32 length = 4096 + 4 * 1024;
                feed (tuner, plucked ? pluckedString (f, fs, length) : sawtooth (f, fs, length));
                const auto reading = readingOf (tuner);
                EXPECT_EQ (reading.noteInOctave, expectedNote) << (plucked ? "plucked " : "sawtooth ") << f << " Hz at " << fs
                                                               << ": read " << reading.frequency << " Hz";
                // Tolerance: 0.05 of a semitone (5 cents) around the centre of the note.
                EXPECT_NEAR (reading.deviation, 0.5, 0.05) << (plucked ? "plucked " : "sawtooth ") << f << " Hz at " << fs;
            }
        }
    }
}

TEST (GuitarTuner, ProcessingAndParameterChangesAllocateNothing)
{
    GuitarTuner tuner ("Guitar Tuner", 48000.0f);
    tuner.setBlockSize (64);
    // The buffers are created before the checked region, since their own allocations would count
    // there.
    auto left = sine (196.0, 48000.0, 64), right = left;
    std::vector<float> floats (64, 0.25f);
    GuitarTuner::Reading reading;

    EXPECT_NO_ALLOCATION ({
        for (int block = 0; block < 400; ++block)
        {
            // Mute goes on at blocks 0, 100, 200 and 300 and off at 50, 150, 250 and 350, so both
            // paths are covered. Each round feeds 3 * 64 = 192 samples, 76800 in total, enough for
            // many analyses.
            if (block % 50 == 0)
                tuner.setParameter (GuitarTuner::muteParameter, block % 100 == 0 ? 1.0f : 0.0f);

            tuner.processMonoToMono (left.data(), left.data(), 64);
            tuner.processStereoToStereo (left.data(), right.data(), left.data(), right.data(), 64);
            tuner.processMonoToMono (floats.data(), floats.data(), 64);
            tuner.getReading (&reading);
        }

        tuner.setParameter (GuitarTuner::statusParameter, 0.0f);
        tuner.setParameter (GuitarTuner::sensitivityParameter, 0.1f);
        tuner.reset();
    });
}

// One thread polls getReading without pause while this one processes audio and resets, and each
// value polled must lie within its valid range.
TEST (GuitarTunerStress, ReadingPolledWhileTheAudioThreadAnalyses)
{
    GuitarTuner tuner ("Guitar Tuner", 48000.0f);
    tuner.setBlockSize (64);
    std::atomic<bool> done { false };
    std::atomic<int64> invalid { 0 }, polls { 0 };

    std::thread editor ([&]
    {
        while (! done.load (std::memory_order_acquire))
        {
            GuitarTuner::Reading reading;
            tuner.getReading (&reading);
            // Each field is checked against its own range. Whether the fields belong to the same
            // analysis is not tested here.
            const bool valid = std::isfinite (reading.frequency) && reading.frequency >= 0.0
                            && reading.deviation >= 0.0 && reading.deviation <= 1.0
                            && reading.noteIndex >= 0 && reading.noteIndex <= 87
                            && reading.noteInOctave >= 0 && reading.noteInOctave <= 11;
            invalid += valid ? 0 : 1;
            ++polls;
        }
    });

    // Notes change every analysis or two; now and then a reset returns the reading to 0.
    const double notes[] { 82.4, 110.0, 146.8, 196.0, 246.9, 329.6, 659.3, 1318.5 };
    std::vector<double> block (64);
    int64 sample = 0;

    // Runs at least 6000 blocks, 8 seconds of audio, and goes on until 100 polls have happened, so
    // a polling thread that starts late still overlaps with the processing.
    for (int32 b = 0; b < 6000 || polls.load() < 100; ++b)
    {
        // A note lasts 24 blocks, or 1536 samples, and the eight notes repeat after 192 blocks.
        const double f = notes[(b / 24) % 8];

        for (auto& x : block)
            x = 0.4 * std::sin (2.0 * std::numbers::pi * f * double (sample++) / 48000.0);

        tuner.processMonoToMono (block.data(), block.data(), 64);

        if (b % 1000 == 999)
            tuner.reset();
    }

    // Must come before the join, as the polling loop ends only when it sees this flag.
    done.store (true, std::memory_order_release);
    editor.join();
    EXPECT_EQ (invalid.load(), 0);
}
