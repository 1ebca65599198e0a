/*
 * Writes small audio files into a scratch folder and checks what UserImpulseResponse makes of
 * them. validate gives a verdict and a message, read returns taps with a threshold, and load and
 * changeSampleRate hand a convolver to an engine, where the tests look it up. A loader also keeps
 * the source samples of the file it played, at the file's own rate, so its later calls can depend
 * on earlier ones; the table-driven cases therefore take a fresh loader each. The last test
 * repeats the loading while another thread processes audio.
 */
#include "dsp/cabinet/IRCabinetProcessor.h"
#include "dsp/cabinet/UserImpulseResponse.h"

#include "dsp/processing/ConcurrentObject.h"
#include "dsp/processing/FFTConvolver.h"
#include "framework/core/File.h"
#include "support/AllocationChecker.h"
#include "support/AudioFileImages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

using namespace Vantor;
using namespace Vantor::Testing;

namespace
{
    /** The cabinet's impulse-response engine with the read-outs the tests need. latest takes
        the newest published response on a one-sample silent block, as the audio thread would. */
    class EngineUnderTest
    {
    public:
        explicit EngineUnderTest (int32 blockSize) : engine (44100.0f)    { engine.setBlockSize (blockSize); }

        // The tests never call getBlockSize or setImpulseResponse themselves. The two are there
        // for the loader, which receives this class as its engine in load and changeSampleRate, so
        // their names and signatures must stay as they are.
        int32 getBlockSize() const                                  { return engine.getBlockSize(); }
        void setImpulseResponse (const FFTConvolver<float, 1>& c)   { engine.setImpulseResponse (c); }

        // Each call moves the engine on by one sample, so two engines read a different number of
        // times stand at different places in their blocks. Since it processes audio, it must not
        // run while another thread is inside process.
        const FFTConvolver<float, 1>& latest()
        {
            float silence = 0.0f;
            engine.processMonoToMono (&silence, &silence, 1);
            return engine.getConvolverInUse();
        }

        void process (float* samples, int32 n) noexcept             { engine.processMonoToMono (samples, samples, n); }

    private:
        IRCabinetProcessor<float, 1> engine;
    };

    /** A fresh folder per test program, removed at the end. */
    const std::filesystem::path& scratchFolder()
    {
        // The lambda runs once, on the first call, so all tests share one folder and a file name
        // used twice means the same file. mkdtemp replaces the six X characters in place, which is
        // why the pattern is a writable string.
        static const std::filesystem::path folder = []
        {
            std::string pattern = (std::filesystem::temp_directory_path() / "UserImpulseResponseTest-XXXXXX").string();

            if (mkdtemp (pattern.data()) == nullptr)
                std::abort();

            std::atexit ([] { std::error_code ignored; std::filesystem::remove_all (scratchFolder(), ignored); });
            return std::filesystem::path (pattern);
        }();

        return folder;
    }

    // Writing to an existing name replaces the file, which the table tests rely on when they reuse
    // lengths.wav and hostile.wav. The stream is closed as the function returns, so the bytes are
    // written out before the caller opens the path.
    std::string writeBytes (const std::string& name, const Bytes& bytes)
    {
        const std::string path = (scratchFolder() / name).string();
        std::ofstream out (path, std::ios::binary | std::ios::trunc);
        out.write (reinterpret_cast<const char*> (bytes.data()), std::streamsize (bytes.size()));
        return path;
    }

    /** A 32-bit float WAV holding the channels as they are. */
    Bytes floatWave (const std::vector<std::vector<float>>& channels, uint32 rate)
    {
        // Each sample takes 4 bytes, so a mono frame is 4 bytes long; the truncation test counts
        // its lost frames by this.
        WaveFileLayout layout;
        layout.formatTag = 3;
        layout.bits = 32;
        layout.channels = uint16 (channels.size());
        layout.rate = rate;
        return makeWave (layout, encode (channels, Container::wave, 32, true));
    }

    /** A decaying pseudo-random response, every sample well above the tail threshold, with a
        per-channel sign and offset so that the channel read can be told apart. */
    std::vector<float> response (uint32 frames, int channel = 0)
    {
        std::vector<float> x (frames);
        uint32 state = 12345u + uint32 (channel) * 777u;

        for (uint32 i = 0; i < frames; ++i)
        {
            // The unsigned state wraps modulo 2^32, so the same arguments give the same samples on
            // each run. The shift leaves 24 bits, which a float holds exactly. Channel 0 comes out
            // positive throughout and any other channel negative, so the sign alone shows which
            // one was read.
            state = state * 1664525u + 1013904223u;
            const float noise = float (state >> 8) / float (1u << 24) + 0.25f;   // 0.25 .. 1.25
            x[i] = (channel == 0 ? 1.0f : -0.5f) * noise * std::exp (-float (i) / 40000.0f);
        }

        return x;
    }

    float magnitudeSum (const std::vector<float>& taps)
    {
        // The sum runs in double, so that the check itself adds next to no rounding to the error
        // it measures.
        double sum = 0.0;
        for (const float t : taps)
            sum += std::fabs (t);
        return float (sum);
    }

    // The fallback response has 64 taps and a threshold of 0, whereas a response read from a file
    // carries 1.0e-6f. The threshold therefore separates the two even if a file held the same
    // taps.
    bool isUnitImpulse (const ImpulseResponseTaps& r)
    {
        return r.taps.size() == 64 && r.taps[0] == 1.0f && r.threshold == 0.0f
                && std::all_of (r.taps.begin() + 1, r.taps.end(), [] (float x) { return x == 0.0f; });
    }

    const String okText ("OK");
}

//==================================================================================================
TEST (UserImpulseResponse, ValidationAndLoadingOfEveryKindOfPath)
{
    const std::string folder = scratchFolder().string();

    // Opening a FIFO for reading normally blocks until a writer appears, and none ever does here,
    // so a loader that simply opened the path would hang the test. The .wav ending makes sure the
    // name alone cannot decide the case.
    const std::string fifo = folder + "/pipe.wav";
    ASSERT_EQ (::mkfifo (fifo.c_str(), 0600), 0);

    const std::string good = writeBytes ("good.wav", floatWave ({ response (1000) }, 44100));
    const std::string text = writeBytes ("text.wav", Bytes { 'h', 'e', 'l', 'l', 'o', '\n' });
    const std::string wideShort = writeBytes ("wide.wav", floatWave (std::vector<std::vector<float>> (4, { 0.5f, 0.25f }), 44100));

    // The block alignment is 2 bytes per channel, so 200 data bytes make 100 mono frames. The rate
    // cases fill them with 1 instead of 0, because an all-zero response plays the unit impulse and
    // an accepted rate could not be told from a refused one.
    auto waveWith = [] (uint16 channels, uint32 rate, const Bytes& data)
    {
        WaveFileLayout layout;
        layout.channels = channels;
        layout.rate = rate;
        layout.blockAlign = 2 * channels;
        return makeWave (layout, data);
    };

    const std::string noChannels = writeBytes ("nochannels.wav", waveWith (0, 44100, Bytes (4, 0)));
    const std::string noFrames = writeBytes ("noframes.wav", waveWith (1, 44100, Bytes()));

    const std::string cwd = std::filesystem::current_path().string();
    const String doesNotExist (" does not exist"), notAudio (" is not a valid audio format"), empty (" is empty");

    // An empty quoted field means that the message names the path just as it was given. playsFile
    // is separate from the verdict: the empty text and the file with more channels than frames are
    // both OK, yet play the unit impulse. In the latter, 2 frames over 4 channels give 2 / 4 = 0
    // samples in whole numbers.
    struct Case { const char* name; std::string value; std::string quoted; String ending; bool playsFile; };
    const Case cases[] = {
        { "empty text",             "",                        "",                       okText,       false },
        { "a readable file",        good,                      good,                     okText,       true },
        { "nothing at the path",    folder + "/missing.wav",   folder + "/missing.wav",  doesNotExist, false },
        { "relative, quoted full",  "no such file.wav",        cwd + "/no such file.wav", doesNotExist, false },
        { "a folder",               folder,                    folder,                   notAudio,     false },
        { "a FIFO",                 fifo,                      fifo,                     notAudio,     false },
        { "a text file",            text,                      text,                     notAudio,     false },
        { "no channels",            noChannels,                noChannels,               notAudio,     false },
        { "no frames",              noFrames,                  noFrames,                 empty,        false },
        { "rate 0",                 writeBytes ("r0.wav",    waveWith (1, 0,       Bytes (200, 1))), "", notAudio, false },
        { "rate 1 Hz",              writeBytes ("r1.wav",    waveWith (1, 1,       Bytes (200, 1))), "", notAudio, false },
        { "rate 4000 Hz",           writeBytes ("r4k.wav",   waveWith (1, 4000,    Bytes (200, 1))), "", notAudio, false },
        { "rate 7999 Hz",           writeBytes ("r7999.wav", waveWith (1, 7999,    Bytes (200, 1))), "", notAudio, false },
        { "rate 8000 Hz",           writeBytes ("r8k.wav",   waveWith (1, 8000,    Bytes (200, 1))), "", okText,   true },
        { "rate 768000 Hz",         writeBytes ("r768k.wav", waveWith (1, 768000,  Bytes (200, 1))), "", okText,   true },
        { "rate 1 MHz",             writeBytes ("r1M.wav",   waveWith (1, 1000000, Bytes (200, 1))), "", notAudio, false },
        { "more channels than frames", wideShort,              wideShort,                okText,       false },
    };

    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.name);

        const Result result = UserImpulseResponse::validate (String (c.value.c_str()));
        const std::string quoted = c.quoted.empty() ? c.value : c.quoted;

        if (c.ending == okText)
        {
            EXPECT_TRUE (result.ok);
            EXPECT_EQ (std::string (result.message.toUTF8()), "OK");
        }
        else
        {
            EXPECT_FALSE (result.ok);
            EXPECT_EQ (std::string (result.message.toUTF8()), "File: " + quoted + c.ending.toUTF8());
        }

        // The code is 0 for refused paths too, so only ok and the message tell a failure from a
        // success.
        EXPECT_EQ (result.code, 0);

        // Whatever the check said, loading never fails: an unusable path plays the unit impulse.
        UserImpulseResponse loader;
        const ImpulseResponseTaps loaded = loader.read (String (c.value.c_str()), 44100.0f);
        EXPECT_EQ (isUnitImpulse (loaded), ! c.playsFile);
        EXPECT_EQ (loader.getKeptSource().empty(), ! c.playsFile);
    }
}

TEST (UserImpulseResponse, LengthsChannelAndNormalisation)
{
    // Tolerance: the magnitudes are summed in single precision, so 4 holds to a few ulps per tap.
    struct Case { const char* name; uint32 frames; int channels; uint32 fileRate; float cabinetRate; std::size_t taps; };
    // A converted length is the whole part of frames * cabinet rate / file rate, plus one: 20000 *
    // 44100 / 48000 is exactly 18375 and gives 18376, while 20000 * 44100 / 96000 = 9187.5 gives
    // 9188. With two channels only half as many samples are taken. In the last case 48000.9
    // truncates to 48000, which equals the file rate, so the 5000 samples stay unconverted.
    const Case cases[] = {
        { "30000 frames: only 20000 read",   30000, 1, 44100, 44100.0f, 20000 },
        { "stereo: half of channel 0",       20000, 2, 44100, 44100.0f, 10000 },
        { "48 kHz into 44.1 kHz",            20000, 1, 48000, 44100.0f, 18376 },
        { "96 kHz into 44.1 kHz",            20000, 1, 96000, 44100.0f,  9188 },
        { "44.1 kHz into 96 kHz",            20000, 1, 44100, 96000.0f, 43538 },
        { "rate equal to the truncated fs",   5000, 1, 48000, 48000.9f,  5000 },
    };

    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.name);

        std::vector<std::vector<float>> channels;
        for (int ch = 0; ch < c.channels; ++ch)
            channels.push_back (response (c.frames, ch));

        const std::string path = writeBytes ("lengths.wav", floatWave (channels, c.fileRate));

        UserImpulseResponse loader;
        const ImpulseResponseTaps loaded = loader.read (String (path.c_str()), c.cabinetRate);

        ASSERT_EQ (loaded.taps.size(), c.taps);
        EXPECT_EQ (loaded.threshold, 1.0e-6f);
        EXPECT_NEAR (magnitudeSum (loaded.taps), 4.0f, 4.0e-4f);
        EXPECT_EQ (loader.getKeptSourceRate(), c.fileRate);
        // The kept source is counted before any rate conversion: the 48 kHz file keeps 20000
        // samples although it yields 18376 taps.
        EXPECT_EQ (loader.getKeptSource().size(), std::min (c.frames, 20000u) / uint32 (c.channels));

        // Only unconverted responses can be compared tap by tap, since a conversion changes the
        // samples. The first tap gives the scale; it must be positive, and would be negative had
        // channel 1 been read instead. The step of 997 then samples the whole length.
        if (float (c.fileRate) == std::trunc (c.cabinetRate))
        {
            // A copy of the start of channel 0, scaled.
            const float scale = loaded.taps[0] / channels[0][0];
            EXPECT_GT (scale, 0.0f);

            for (std::size_t i = 0; i < loaded.taps.size(); i += 997)
                EXPECT_NEAR (loaded.taps[i], channels[0][i] * scale, 1.0e-6f * std::fabs (loaded.taps[i])) << i;
        }
    }
}

TEST (UserImpulseResponse, PublishesAConvolverWithTheEnginesBlockSizeAndATrimmedTail)
{
    EngineUnderTest engine (256);
    UserImpulseResponse loader;

    // 3000 samples of response, then 2000 of silence that the tail trim drops.
    std::vector<float> taps = response (3000);
    taps.resize (5000, 0.0f);
    const std::string path = writeBytes ("tail.wav", floatWave ({ taps }, 44100));

    loader.load (engine, String (path.c_str()), 44100.0f);
    EXPECT_EQ (engine.latest().getBlockSize(), 256);
    EXPECT_EQ (engine.latest().getImpulseLength(), 3000);

    // The empty text plays the unit impulse: blocks sound as through a fresh engine.
    loader.load (engine, String (""), 44100.0f);
    EXPECT_EQ (engine.latest().getImpulseLength(), 64);
    EXPECT_EQ (engine.latest().getBlockSize(), 256);

    // By now the first engine has run four one-sample blocks through latest and this one runs a
    // single one, so their blocks are split differently and the outputs agree only within a
    // tolerance.
    EngineUnderTest fresh (256);
    fresh.latest();
    std::vector<float> block (256);
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = std::sin (0.01f * float (i));

    std::vector<float> processed = block;
    engine.process (processed.data(), 256);
    fresh.process (block.data(), 256);

    for (std::size_t i = 0; i < block.size(); ++i)
        ASSERT_NEAR (processed[i], block[i], 1.0e-6f) << i;   // FFT rounding at another block position
}

TEST (UserImpulseResponse, HostileFilesAreRefusedOrPlayTheUnitImpulse)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();

    AiffFileLayout nanRate;
    nanRate.rate = extended80 (std::numeric_limits<double>::quiet_NaN());

    // The data below holds 65535 * 2 bytes at one byte per sample, which is 2 frames. Shared among
    // 65535 channels that leaves 2 / 65535 = 0 samples, so the file is accepted but has nothing to
    // play.
    WaveFileLayout manyChannels;
    manyChannels.channels = 65535;
    manyChannels.bits = 8;

    std::vector<float> withNaN = response (1000), withInf = response (1000);
    withNaN[500] = nan;
    withInf[999] = -inf;

    // accepted is the verdict of validate alone. Bad samples do not make a file invalid; they show
    // only on reading, where a single NaN or infinity discards the whole response. The three
    // subnormals add up to about 4.2e-45, and scaling that to a magnitude sum of 4 would take a
    // factor near 1e45, beyond the range of a float.
    struct Case { const char* name; Bytes bytes; bool accepted; };
    const Case cases[] = {
        { "header rate 0",         makeWave (WaveFileLayout { .rate = 0 }, Bytes (100, 0)),  false },
        { "AIFF rate NaN",         makeAiff (nanRate, Bytes (100, 0)),                 false },
        { "65535 channels",        makeWave (manyChannels, Bytes (65535 * 2, 0x80)),   true },
        { "a NaN sample",          floatWave ({ withNaN }, 44100),                     true },
        { "an infinite sample",    floatWave ({ withInf }, 44100),                     true },
        { "all zeros",             floatWave ({ std::vector<float> (1000, 0.0f) }, 44100), true },
        { "smallest subnormals",   floatWave ({ std::vector<float> (3, std::numeric_limits<float>::denorm_min()) }, 44100), true },
    };

    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.name);
        const std::string path = writeBytes ("hostile.wav", c.bytes);

        EXPECT_EQ (UserImpulseResponse::validate (String (path.c_str())).ok, c.accepted);

        // The float files are at 44100 Hz, so the first rate takes their samples unconverted and
        // the second asks for a conversion; the fallback has to hold on both ways.
        for (const float rate : { 44100.0f, 48000.0f })
        {
            EngineUnderTest engine (128);
            UserImpulseResponse loader;
            const ImpulseResponseTaps loaded = loader.read (String (path.c_str()), rate);
            EXPECT_TRUE (isUnitImpulse (loaded));
            EXPECT_TRUE (loader.getKeptSource().empty());

            loader.load (engine, String (path.c_str()), rate);
            EXPECT_EQ (engine.latest().getImpulseLength(), 64);
            EXPECT_EQ (engine.latest().getImpulseResponse()[0], 1.0f);
        }
    }
}

// A file cut short (an interrupted copy, a piped export) plays the whole frames it holds.
TEST (UserImpulseResponse, TruncatedFilePlaysItsWholeFrames)
{
    Bytes truncated = floatWave ({ response (1000) }, 44100);
    // 100 bytes are 25 mono frames of 4 bytes, so 975 of the 1000 frames remain, while the header
    // was made for all of them.
    truncated.resize (truncated.size() - 100);
    const std::string path = writeBytes ("truncated.wav", truncated);

    EXPECT_TRUE (UserImpulseResponse::validate (String (path.c_str())).ok);

    UserImpulseResponse loader;
    const ImpulseResponseTaps loaded = loader.read (String (path.c_str()), 44100.0f);
    EXPECT_FALSE (isUnitImpulse (loaded));
    EXPECT_EQ (loader.getKeptSource().size(), size_t (1000 - 100 / 4));
}

TEST (UserImpulseResponse, RateChangeConvertsTheKeptSourceWhenTheFileIsGone)
{
    const std::string path = writeBytes ("kept.wav", floatWave ({ response (20000) }, 48000));
    const String value (path.c_str());

    // The references: the file loaded directly at each rate, as the engine would hold it.
    auto direct = [&] (float rate)
    {
        // A loader of its own keeps the reference independent of what the loader under test has
        // kept. The block size of 512 matches the engine below, and the threshold from read is
        // passed on so that the tail is treated alike.
        UserImpulseResponse loader;
        const ImpulseResponseTaps r = loader.read (value, rate);
        return FFTConvolver<float, 1> (r.taps.data(), int32 (r.taps.size()), 512, r.threshold);
    };

    const FFTConvolver<float, 1> at44 = direct (44100.0f), at96 = direct (96000.0f);

    // The comparison is exact, without a tolerance, because the same source converted to the same
    // rate must give the same taps. The length is asserted first, so the loop never reads past a
    // shorter response; a failed ASSERT leaves only this lambda, not the test.
    auto expectPlaying = [] (EngineUnderTest& engine, const FFTConvolver<float, 1>& expected)
    {
        ASSERT_EQ (engine.latest().getImpulseLength(), expected.getImpulseLength());
        for (int32 i = 0; i < expected.getImpulseLength(); ++i)
            ASSERT_EQ (engine.latest().getImpulseResponse()[i], expected.getImpulseResponse()[i]) << i;
    };

    EngineUnderTest engine (512);
    UserImpulseResponse loader;
    loader.load (engine, value, 44100.0f);
    expectPlaying (engine, at44);

    // While the file is there, a rate change reads it again.
    loader.changeSampleRate (engine, value, 96000.0f);
    expectPlaying (engine, at96);

    std::filesystem::remove (path);
    ASSERT_FALSE (UserImpulseResponse::validate (value).ok);

    // The conversion has to start from the kept 48 kHz samples. Starting from the 96 kHz taps now
    // playing would convert twice and miss the exact match with the reference.
    loader.changeSampleRate (engine, value, 44100.0f);
    expectPlaying (engine, at44);
    loader.changeSampleRate (engine, value, 96000.0f);
    expectPlaying (engine, at96);

    // After the empty text nothing is kept: a missing file then plays the unit impulse.
    loader.load (engine, String (""), 96000.0f);
    loader.changeSampleRate (engine, value, 44100.0f);
    EXPECT_EQ (engine.latest().getImpulseLength(), 64);
    EXPECT_EQ (engine.latest().getImpulseResponse()[0], 1.0f);
}

//==================================================================================================
TEST (UserImpulseResponseStress, LoadingWhileTheAudioThreadProcesses)
{
    // The loading thread reads, converts and publishes responses while the audio thread runs
    // blocks, each one checked for allocation and locks. The output must stay finite and bounded:
    // a response of magnitude sum 4 (or the unit impulse) gives at most 4 times the constant
    // input, and the engine's fixed sections bound the rest (the 10 Hz high-pass remembers the
    // level of the response before a switch: the magnitude sums of the two sections' impulse
    // responses are about 2 and 1).
    const std::string atRate = writeBytes ("stress-a.wav", floatWave ({ response (4000) }, 44100));
    // This file is at neither of the two cabinet rates used below, so each load of it converts,
    // whereas the 44.1 kHz file converts only for 96 kHz. Its first channel is the negative one,
    // so switching between the files also flips the sign of the response.
    const std::string otherRate = writeBytes ("stress-b.wav", floatWave ({ response (4000, 1), response (4000) }, 48000));

    EngineUnderTest engine (128);
    std::atomic<bool> done { false };
    std::atomic<int64> blocks { 0 };
    std::atomic<bool> failed { false };

    std::thread audio ([&]
    {
        std::vector<float> block (128);

        while (! done.load())
        {
            // process works in place, so the constant input has to be written again before each
            // block.
            std::fill (block.begin(), block.end(), 0.25f);
            ScopedAllocationCheck check;
            engine.process (block.data(), 128);
            // The check ends here so that it covers the engine's work alone and not the test's own
            // scan.
            check.stop();

            if (! check.isClean())
                failed = true;

            // The input of 0.25 times a magnitude sum of 4 is 1, and the fixed sections, at about
            // 2 and 1, raise that to about 2; the limit of 2.5 leaves room for rounding.
            for (const float x : block)
                if (! std::isfinite (x) || std::fabs (x) > 2.5f)
                    failed = true;

            blocks.fetch_add (1);
        }
    });

    UserImpulseResponse loader;
    const String values[] = { String (atRate.c_str()), String (""), String (otherRate.c_str()) };

    // The indices modulo 3 and modulo 2 repeat together after 6 steps, so each of the six pairs of
    // value and rate is loaded ten times in the 60 rounds.
    for (int i = 0; i < 60; ++i)
        loader.load (engine, values[i % 3], i % 2 == 0 ? 44100.0f : 96000.0f);

    // The loads may finish before the audio thread has done much, so the test waits for 100
    // processed blocks before it ends the thread.
    while (blocks.load() < 100)
        std::this_thread::yield();

    done = true;
    // The thread uses the engine and the flags by reference, so it must be joined before they go
    // out of scope and before the result is read.
    audio.join();

    EXPECT_FALSE (failed.load());
}
