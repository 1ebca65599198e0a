/*
 * Builds WAV and AIFF images in memory with the support helpers, loads them through AudioFile and
 * checks the samples, header fields and result codes that come back. Small helpers in the unnamed
 * namespace wrap loading, the check for an empty object and the copying of a channel, so a test
 * mostly holds a table of cases and a loop. Most cases take a fresh AudioFile, because a failed
 * load keeps what an earlier one delivered. The later groups cover headers that claim too much,
 * files on disk, replayed fuzzer files and two threads sharing one object. A consumer that holds
 * the samples must release them before a successful load on the same object can finish.
 */
#include "framework/core/AudioFile.h"
#include "support/AudioFileImages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <unistd.h>

using namespace Vantor;
using namespace Vantor::Testing;

namespace
{
    // With the default arguments the whole image is decoded: a maxFrames of 0 means no limit, not
    // zero frames. The return value is the loader's result code, 0 for success and negative for
    // failure.
    int loadBytes (AudioFile& file, const Bytes& bytes, uint32 startFrame = 0, uint32 maxFrames = 0, bool headerOnly = false)
    {
        return file.loadFromMemory (reinterpret_cast<const char*> (bytes.data()), uint32 (bytes.size()),
                                    startFrame, maxFrames, headerOnly);
    }

    // Holds just for an object that has never loaded anything successfully, since a failed load
    // leaves earlier values in place. Passing false asks for the pointer without holding the
    // samples, so the same object can be loaded again without a release.
    void expectEmpty (AudioFile& file)
    {
        EXPECT_FALSE (file.isLoaded());
        EXPECT_EQ (file.getNumFrames(), 0u);
        EXPECT_EQ (file.getNumChannels(), 0u);
        EXPECT_EQ (file.getSampleRate(), 0u);
        EXPECT_EQ (file.getBitsPerSample(), 0u);
        EXPECT_EQ (file.getChannelMask(), 0u);
        EXPECT_EQ (file.getChannelData (0, false), nullptr);
    }

    // Copies the samples, so the result stays usable after the object is reloaded or destroyed. A
    // null channel gives an empty vector, which also happens after a header-only load although
    // getNumFrames is not zero then; comparisons then fail instead of reading through null.
    std::vector<float> channelOf (AudioFile& file, uint32 channel)
    {
        const float* p = file.getChannelData (channel, false);
        return p != nullptr ? std::vector<float> (p, p + file.getNumFrames()) : std::vector<float>();
    }

    /** Two distinct channels of test signal in [-0.95, 0.95], with the extremes a format must get
        right: zero, the negative full scale and small values near one step. */
    std::vector<std::vector<float>> testSignal (uint32 frames)
    {
        // Needs at least two frames, because the fixed values below overwrite frames 0 and 1 of
        // both channels.
        std::vector<std::vector<float>> channels (2, std::vector<float> (frames));

        for (uint32 i = 0; i < frames; ++i)
        {
            // The channels differ in frequency, phase and amplitude, so swapped channels or a read
            // that starts one frame off cannot pass for the right signal.
            channels[0][i] = 0.95f * float (std::sin (0.37 * i));
            channels[1][i] = -0.6f * float (std::cos (0.11 * i + 0.5));
        }

        channels[0][0] = 0.0f;
        channels[0][1] = -1.0f;
        // With 8 bits a step is 1/128, so 1/256 lies exactly halfway between two steps. Either
        // neighbour is 1/256 away, which uses up the whole half step that the tolerance allows.
        channels[1][0] = 1.0f / 256.0f;
        channels[1][1] = -0.5f;
        return channels;
    }
}

//==================================================================================================
// Every container and encoding yields the written signal. Tolerance: half an integer step
// (2^-bits) plus float rounding (2^-24) for integers; floats come back exactly.
TEST (AudioFileFormats, EveryEncodingReadsTheSameSamples)
{
    // The bits value goes into the header and is also what getBitsPerSample must report, even
    // where the samples are stored in another size.
    struct Case { const char* name; Container container; uint16 bits; bool isFloat; };

    const Case cases[] = {
        { "WAV PCM 8",               Container::wave,           8,  false },
        { "WAV PCM 16",              Container::wave,           16, false },
        { "WAV PCM 24",              Container::wave,           24, false },
        { "WAV PCM 32",              Container::wave,           32, false },
        { "WAV float 32",            Container::wave,           32, true  },
        { "WAV float 64",            Container::wave,           64, true  },
        { "WAV extensible PCM 24",   Container::waveExtensible, 24, false },
        { "WAV extensible float 32", Container::waveExtensible, 32, true  },
        { "WAV extensible float 64", Container::waveExtensible, 64, true  },
        { "AIFF 8",                  Container::aiff,           8,  false },
        { "AIFF 16",                 Container::aiff,           16, false },
        { "AIFF 24",                 Container::aiff,           24, false },
        { "AIFF 32",                 Container::aiff,           32, false },
        { "AIFC NONE 16",            Container::aifc,           16, false },
        { "AIFC fl32",               Container::aifc,           32, true  },
        { "AIFC FL32",               Container::aifc,           64, true  },   // FL32 with a misleading sample size
    };

    const uint32 frames = 300;
    const auto signal = testSignal (frames);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // AIFC float samples are encoded in 32 bits whatever the row says. The FL32 row announces
        // 64 in the header, so the loader must take the sample size from the compression type and
        // still report the 64 it read.
        const uint16 encodedBits = (c.container == Container::aifc && c.isFloat) ? 32 : c.bits;
        const Bytes bytes = makeFile (c.container, 2, c.bits, c.isFloat, encode (signal, c.container, encodedBits, c.isFloat));

        AudioFile file;
        // A failed load ends the test here, as the checks that follow would compare against an
        // object without samples.
        ASSERT_EQ (loadBytes (file, bytes), 0);
        EXPECT_TRUE (file.isLoaded());
        EXPECT_EQ (file.getNumChannels(), 2u);
        EXPECT_EQ (file.getNumFrames(), frames);
        EXPECT_EQ (file.getSampleRate(), 44100u);
        EXPECT_EQ (file.getBitsPerSample(), c.bits);
        EXPECT_EQ (file.getChannelMask(), c.container == Container::waveExtensible ? 3u : 0u);

        // For 16 bits a step is 2^-15, so 2^-16 is half of it. For 32 bits the integer part is
        // tiny and the 2^-24 for float rounding dominates. Float files get 0: the signal starts
        // out as float, so widening it to 64 bits and back loses nothing.
        const double tolerance = c.isFloat ? 0.0 : std::ldexp (1.0, -c.bits) + std::ldexp (1.0, -24);

        for (uint32 ch = 0; ch < 2; ++ch)
        {
            const auto got = channelOf (file, ch);
            // The size is asserted before the loop because got is indexed up to frames without
            // another check.
            ASSERT_EQ (got.size(), frames);

            for (uint32 i = 0; i < frames; ++i)
                ASSERT_NEAR (got[i], signal[ch][i], tolerance) << "channel " << ch << " frame " << i;
        }
    }
}

// The conversions are exact powers of two, so these values are pinned exactly.
TEST (AudioFileFormats, ScaleFactorsAndSignHandling)
{
    // The data is given as raw bytes instead of going through encode, so an error shared by
    // encoder and decoder cannot cancel itself out.
    struct Case { const char* name; Container container; uint16 bits; Bytes data; std::vector<float> expected; };

    // An 8-bit WAV byte is shifted by 128 first: 0xFF gives (255 - 128) / 128 = 0.9921875 and 0x80
    // gives 0, while in AIFF 0x80 is already -128 and gives -1. One 24-bit step is 2^-23, about
    // 1.19e-07. The 12-bit row shows that the two stored bytes set the scale: 0x0010 is 16 /
    // 32768, not 16 / 2048.
    const Case cases[] = {
        { "WAV 8 is offset binary",   Container::wave, 8,  { 0x00, 0x80, 0xFF },                    { -1.0f, 0.0f, 0.9921875f } },
        { "AIFF 8 is signed",         Container::aiff, 8,  { 0x80, 0x7F, 0x01 },                    { -1.0f, 0.9921875f, 0.0078125f } },
        { "WAV 16",                   Container::wave, 16, { 0x01, 0x00, 0x00, 0x80, 0xFF, 0x7F },  { 3.0517578125e-05f, -1.0f, 0.999969482421875f } },
        { "AIFF 16",                  Container::aiff, 16, { 0x00, 0x01, 0x80, 0x00, 0xFF, 0xFF },  { 3.0517578125e-05f, -1.0f, -3.0517578125e-05f } },
        { "WAV 24 sign of top byte",  Container::wave, 24, { 0x00, 0x00, 0x80, 0x01, 0x00, 0x00, 0xFF, 0xFF, 0xFF },
                                                                                                    { -1.0f, 1.1920928955078125e-07f, -1.1920928955078125e-07f } },
        { "AIFF 24 sign of first byte", Container::aiff, 24, { 0x80, 0x00, 0x00, 0x00, 0x00, 0x01, 0x7F, 0xFF, 0xFF },
                                                                                                    { -1.0f, 1.1920928955078125e-07f, 0.99999988079071044921875f } },
        { "WAV 32",                   Container::wave, 32, { 0x01, 0, 0, 0,  0, 0, 0, 0x80,  0xFF, 0xFF, 0xFF, 0x7F },
                                                                                                    { 4.656612873077393e-10f, -1.0f, 1.0f } },   // 2^31 - 1 rounds to 2^31 as a float
        { "AIFF 32",                  Container::aiff, 32, { 0, 0, 0, 0x01,  0x80, 0, 0, 0,  0xC0, 0, 0, 0 },
                                                                                                    { 4.656612873077393e-10f, -1.0f, -0.5f } },
        { "WAV 12 bits in 2 bytes",   Container::wave, 12, { 0x10, 0x00, 0xF0, 0xFF },              { 16.0f / 32768.0f, -16.0f / 32768.0f } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        AudioFile file;
        ASSERT_EQ (loadBytes (file, makeFile (c.container, 1, c.bits, false, c.data)), 0);
        // Comparing whole vectors also checks the frame count, so an extra or missing sample fails
        // along with a wrong value.
        EXPECT_EQ (channelOf (file, 0), c.expected);
    }
}

// The file interleaves its channels frame by frame, while the loaded block must hold all of
// channel 0 followed by all of channel 1.
TEST (AudioFileFormats, ChannelsArePlanar)
{
    // Frames (L, R): (1, -1), (2, -2), (3, -3) as 16-bit values.
    Bytes data;

    for (int i = 1; i <= 3; ++i)
    {
        putLE (data, uint16 (i * 256), 2);
        // The cast to uint16 keeps the two's complement bits: -256 becomes 0xFF00 and is stored as
        // 00 FF.
        putLE (data, uint16 (-i * 256), 2);
    }

    AudioFile file;
    ASSERT_EQ (loadBytes (file, makeFile (Container::wave, 2, 16, false, data)), 0);

    const float* left = file.getChannelData (0, false);
    ASSERT_NE (left, nullptr);
    // Channel 1 starts right after the three frames of channel 0, in the same block. The read of
    // six floats starting at left further down relies on this.
    EXPECT_EQ (file.getChannelData (1, false), left + 3);

    const float step = 256.0f / 32768.0f;
    EXPECT_EQ (std::vector<float> (left, left + 6), (std::vector<float> { step, 2 * step, 3 * step, -step, -2 * step, -3 * step }));
}

// Covers what the extensible header adds, a channel mask and a sub-format, and reuses one object
// to show that the mask does not outlive the file it came from.
TEST (AudioFileFormats, ExtensibleHeader)
{
    WaveFileLayout spec;
    spec.extensible = true;
    spec.channels = 2;
    spec.bits = 24;
    spec.channelMask = 0x3;

    AudioFile file;
    // Two channels of 3 bytes make a 6-byte frame, so 12 bytes of data are 2 frames.
    ASSERT_EQ (loadBytes (file, makeWave (spec, Bytes (12, 0))), 0);
    EXPECT_EQ (file.getChannelMask(), 0x3u);
    EXPECT_EQ (file.getNumFrames(), 2u);

    // A non-extensible header reports no mask, even after an extensible one.
    ASSERT_EQ (loadBytes (file, makeFile (Container::wave, 1, 16, false, Bytes (4, 0))), 0);
    EXPECT_EQ (file.getChannelMask(), 0u);

    // Sub-formats other than PCM and IEEE float (here ADPCM) are not decoded.
    spec.subFormat = 2;
    // The refusal must come from the sub-format alone, since this layout loaded with result 0
    // above and nothing else in it has changed.
    EXPECT_EQ (loadBytes (file, makeWave (spec, Bytes (12, 0))), -7);
}

// Chunks may come in different orders and sizes, and the samples must be found in each arrangement
// tried here.
TEST (AudioFileFormats, ChunkLayouts)
{
    // Little-endian 00 40 is 0x4000, or 16384 / 32768 = 0.5, and 00 C0 is 0xC000, or -16384 /
    // 32768 = -0.5.
    const Bytes data = { 0x00, 0x40, 0x00, 0xC0 };    // 0.5, -0.5 in 16 bits
    const std::vector<float> expected = { 0.5f, -0.5f };

    WaveFileLayout dataFirst;
    // With the data chunk in front, its place has to be remembered, because nothing is known about
    // the sample format when it is met.
    dataFirst.dataFirst = true;

    WaveFileLayout oddChunk;
    // Chunks start on even offsets in RIFF, so after one of odd length a pad byte has to be
    // skipped. Without that the next chunk's id would be read one byte off.
    oddChunk.oddChunkFirst = true;

    WaveFileLayout bothQuirks;
    bothQuirks.dataFirst = true;
    bothQuirks.oddChunkFirst = true;

    for (const WaveFileLayout* spec : { &dataFirst, &oddChunk, &bothQuirks })
    {
        AudioFile file;
        ASSERT_EQ (loadBytes (file, makeWave (*spec, data)), 0);
        EXPECT_EQ (channelOf (file, 0), expected);
    }

    // An odd data chunk (8-bit mono, 3 frames) with its pad byte, followed by another chunk.
    WaveFileLayout eightBit;
    eightBit.bits = 8;
    // Offset binary again: 0x80 is 0, 0xC0 is (192 - 128) / 128 = 0.5 and 0x40 is (64 - 128) / 128
    // = -0.5. Neither the pad byte nor the chunk behind it may turn up as a fourth frame.
    Bytes file8 = makeWave (eightBit, Bytes { 0x80, 0xC0, 0x40 });
    putChunk (file8, "LIST", Bytes { 'x' }, false);

    AudioFile file;
    ASSERT_EQ (loadBytes (file, file8), 0);
    EXPECT_EQ (channelOf (file, 0), (std::vector<float> { 0.0f, 0.5f, -0.5f }));

    // AIFF with an offset gap before the first frame in "SSND".
    AiffFileLayout gap;
    // An offset of 5 is no multiple of the 2-byte frame, so a loader that ignored it would decode
    // misaligned samples.
    gap.offset = 5;
    ASSERT_EQ (loadBytes (file, makeAiff (gap, Bytes { 0x40, 0x00, 0xC0, 0x00 })), 0);
    EXPECT_EQ (channelOf (file, 0), expected);
}

//==================================================================================================
TEST (AudioFileSelection, StartFrameAndMaxFrames)
{
    // The expected count is what remains after startFrame, limited by maxFrames unless that is 0.
    // With 10 frames, a start of 7 and no limit this gives 3; a start of 9 and a limit of 5 gives
    // 1.
    struct Case { uint32 fileFrames; uint32 startFrame; uint32 maxFrames; uint32 expectedFrames; };

    // The start of 4000000000 guards the subtraction: 10 - 4000000000 in 32 unsigned bits wraps to
    // 294967306, which would look like plenty of frames left.
    const Case cases[] = {
        { 4096,  0,    20000, 4096  },
        { 48000, 0,    20000, 20000 },
        { 10,    3,    4,     4     },
        { 10,    7,    0,     3     },
        { 10,    9,    5,     1     },
        { 10,    10,   0,     0     },     // start at the end
        { 10,    4000000000u, 0, 0  },     // far past it
    };

    for (Container container : { Container::wave, Container::aiff })
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (testing::Message() << "frames " << c.fileFrames << " start " << c.startFrame << " max " << c.maxFrames);

            // Sample i holds i, so the first frame read tells where reading started.
            Bytes data;

            // The largest value written is 47999, well below 2^23, so every sample stays positive
            // and is exact both in 24 bits and as a float.
            for (uint32 i = 0; i < c.fileFrames; ++i)
            {
                if (container == Container::wave)
                    putLE (data, i, 3);
                else
                    putBE (data, i, 3);
            }

            AudioFile file;
            // A start at or past the end is no error: the result is 0 and the channel count is
            // still reported, but no samples are there.
            ASSERT_EQ (loadBytes (file, makeFile (container, 1, 24, false, data), c.startFrame, c.maxFrames), 0);
            EXPECT_EQ (file.getNumFrames(), c.expectedFrames);
            EXPECT_EQ (file.getNumChannels(), 1u);

            if (c.expectedFrames == 0)
            {
                EXPECT_FALSE (file.isLoaded());
                EXPECT_EQ (file.getChannelData (0, false), nullptr);
            }
            else
            {
                const auto got = channelOf (file, 0);
                ASSERT_EQ (got.size(), c.expectedFrames);
                // The factor is 2^-23, one 24-bit step. Starting at 3 and taking 4 frames, the
                // first sample must be 3 steps and the last 3 + 4 - 1 = 6 steps, which pins both
                // ends of the window.
                EXPECT_EQ (got.front(), float (c.startFrame) * 1.1920928955078125e-07f);
                EXPECT_EQ (got.back(), float (c.startFrame + c.expectedFrames - 1) * 1.1920928955078125e-07f);
            }
        }
    }
}

// Files written into a pipe carry a placeholder for the data size (0xFFFFFFFF, or 0x7FFFEFFF),
// and files cut short hold fewer frames than announced: either is read up to the end of the file,
// in whole frames, by every kind of load.
TEST (AudioFileSelection, StreamedAndCutShortFilesReadUpToTheEnd)
{
    // Ten stereo frames take 60 bytes in 24 bits and 40 bytes in 16 bits; the frame counts in the
    // table below follow from these sizes.
    const auto signal = testSignal (10);

    // Builds a complete file whose header lies about its length, so all 10 frames must still be
    // found by looking at the real size of the image.
    auto streamed = [&] (uint32 placeholder)
    {
        WaveFileLayout spec;
        spec.channels = 2;
        spec.bits = 24;
        spec.dataSize = placeholder;
        Bytes b = makeWave (spec, encode (signal, Container::wave, 24, false));
        std::fill (b.begin() + 4, b.begin() + 8, uint8 (0xFF));   // the RIFF size too
        return b;
    };

    // Drops bytes from the end and leaves the header as it was, so it still announces all 10
    // frames. The bytes lost must not exceed the size of the image.
    auto cutShort = [&] (Container container, uint16 bits, std::size_t bytesLost)
    {
        Bytes b = makeFile (container, 2, bits, false, encode (signal, container, bits, false));
        b.erase (b.end() - std::ptrdiff_t (bytesLost), b.end());
        return b;
    };

    struct Case { const char* name; Container container; uint16 bits; Bytes bytes; uint32 frames; };
    // Losing 4 of 60 bytes leaves 56, and 56 / 6 gives 9 whole frames; losing 42 leaves 18,
    // exactly 3 frames. For AIFF 40 - 5 = 35 bytes, and 35 / 4 gives 8. The partial frame at the
    // end is dropped, not filled up.
    const Case cases[] = {
        { "WAV streamed, 0xFFFFFFFF",       Container::wave, 24, streamed (0xFFFFFFFF),                 10 },
        { "WAV streamed, 0x7FFFEFFF",       Container::wave, 24, streamed (0x7FFFEFFF),                 10 },
        { "WAV cut inside a frame",         Container::wave, 24, cutShort (Container::wave, 24, 4),     9 },
        { "WAV cut after three frames",     Container::wave, 24, cutShort (Container::wave, 24, 42),    3 },
        { "AIFF cut inside a frame",        Container::aiff, 16, cutShort (Container::aiff, 16, 5),     8 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        // The complete file, loaded the usual way, supplies the expected samples, so the
        // comparison is exact and needs no tolerance for quantizing.
        AudioFile reference;
        ASSERT_EQ (loadBytes (reference, makeFile (c.container, 2, c.bits, false, encode (signal, c.container, c.bits, false))), 0);

        // The start plus the count must stay within the 10 frames of the reference, as the
        // iterators are not checked.
        auto prefix = [&] (uint32 channel, uint32 start, uint32 count)
        {
            const auto all = channelOf (reference, channel);
            return std::vector<float> (all.begin() + start, all.begin() + start + count);
        };

        AudioFile file;
        // The probe has to report the frames that are really there, since a caller may size its
        // buffers from the answer.
        ASSERT_EQ (loadBytes (file, c.bytes, 0, 20000, true), 0) << "the header-only probe";
        EXPECT_EQ (file.getNumFrames(), c.frames);
        EXPECT_EQ (file.getNumChannels(), 2u);

        ASSERT_EQ (loadBytes (file, c.bytes), 0);
        EXPECT_EQ (file.getNumFrames(), c.frames);
        EXPECT_EQ (channelOf (file, 0), prefix (0, 0, c.frames));
        EXPECT_EQ (channelOf (file, 1), prefix (1, 0, c.frames));

        // Frames 1 and 2 exist even in the shortest case, which has 3, so the missing rest of the
        // file must not matter here.
        ASSERT_EQ (loadBytes (file, c.bytes, 1, 2), 0) << "a capped load whose frames are there";
        EXPECT_EQ (channelOf (file, 1), prefix (1, 1, 2));

        // Here the limit is far beyond the end, so the frames left after the start decide: 1 frame
        // in the three-frame case, 8 in the streamed ones.
        ASSERT_EQ (loadBytes (file, c.bytes, 2, 20000), 0);
        EXPECT_EQ (channelOf (file, 0), prefix (0, 2, c.frames - 2));
    }
}

// A successful header-only load replaces the earlier state completely: the new file's properties
// are reported and the old samples are gone.
TEST (AudioFileSelection, HeaderOnlyReportsAndFreesEarlierSamples)
{
    AudioFile file;
    // Real samples have to be present first, otherwise the check that they are freed would pass
    // without showing anything.
    ASSERT_EQ (loadBytes (file, makeFile (Container::wave, 1, 16, false, Bytes (200, 0x11))), 0);
    ASSERT_TRUE (file.isLoaded());

    WaveFileLayout spec;
    spec.channels = 2;
    spec.bits = 24;
    spec.rate = 48000;
    const Bytes stereo = makeWave (spec, Bytes (6 * 1000, 0));

    // The frame count is that of the requested window, not of the file: 6000 bytes hold 1000
    // frames, but a full load with the same limit would deliver 300. The load with a limit of 0
    // further down reports all 1000.
    ASSERT_EQ (loadBytes (file, stereo, 0, 300, true), 0);
    EXPECT_FALSE (file.isLoaded());
    EXPECT_EQ (file.getChannelData (0, false), nullptr);
    EXPECT_EQ (file.getNumChannels(), 2u);
    EXPECT_EQ (file.getNumFrames(), 300u);
    EXPECT_EQ (file.getSampleRate(), 48000u);
    EXPECT_EQ (file.getBitsPerSample(), 24u);

    ASSERT_EQ (loadBytes (file, stereo, 0, 0, true), 0);
    EXPECT_EQ (file.getNumFrames(), 1000u);

    // The same for AIFF, with a 22050 Hz extended rate.
    AiffFileLayout aiff;
    aiff.rate = extended80 (22050.0);
    aiff.bits = 8;
    // One byte per mono frame gives 50 frames, fewer than the limit of 20000, so the file's own
    // length is reported.
    ASSERT_EQ (loadBytes (file, makeAiff (aiff, Bytes (50, 1)), 0, 20000, true), 0);
    EXPECT_EQ (file.getNumFrames(), 50u);
    EXPECT_EQ (file.getSampleRate(), 22050u);
    EXPECT_EQ (file.getBitsPerSample(), 8u);
}

// A file that declares no frames has nothing to read, so a missing sound chunk is accepted with
// result 0. The same gap in a file that does declare frames gives -2 in the table of result codes.
TEST (AudioFileSelection, AiffWithoutFramesNeedsNoSoundChunk)
{
    AiffFileLayout spec;
    spec.frames = 0;
    spec.withSsnd = false;

    AudioFile file;
    ASSERT_EQ (loadBytes (file, makeAiff (spec, {})), 0);
    EXPECT_EQ (file.getNumFrames(), 0u);
    EXPECT_EQ (file.getNumChannels(), 1u);
    EXPECT_FALSE (file.isLoaded());
}

// AIFF stores its rate as an 80-bit extended float, which the loader has to turn into a whole
// number of hertz.
TEST (AudioFileSelection, ExtendedSampleRates)
{
    // 44100 Hz as every AIFF writer stores it.
    const Bytes rate44100 = { 0x40, 0x0E, 0xAC, 0x44, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00 };
    // Checks the helper before the loader, as the cases below mean nothing if extended80 is wrong.
    // The exponent field 0x400E is 16383 + 15, and the mantissa starts with 0xAC44 = 44100, whose
    // top bit stands for 2^15.
    ASSERT_EQ (extended80 (44100.0), rate44100);

    struct Case { double rate; uint32 expected; };
    // Both ends of the accepted range, 1000 and 1000000, are valid themselves. Fractions go to the
    // nearest whole number, with a half going up: 11025.4 gives 11025 and 11025.5 gives 11026.
    const Case cases[] = { { 44100.0, 44100 }, { 1000.0, 1000 }, { 1000000.0, 1000000 }, { 11025.4, 11025 }, { 11025.5, 11026 } };

    for (const auto& c : cases)
    {
        AiffFileLayout spec;
        spec.rate = extended80 (c.rate);

        AudioFile file;
        ASSERT_EQ (loadBytes (file, makeAiff (spec, Bytes (4, 0))), 0) << c.rate;
        EXPECT_EQ (file.getSampleRate(), c.expected) << c.rate;
    }
}

//==================================================================================================
TEST (AudioFileErrors, ResultCodes)
{
    // In these cases -6 stands for a file type that is not recognized or a rate out of range, -7
    // for an encoding that is not decoded and -2 for a needed chunk that is missing or a channel
    // count or bit depth of zero.
    struct Case { const char* name; Bytes bytes; int expected; };

    // Starts from the default layout and lets the row change what it is about, so the expected
    // code can be traced to that change. The default 4 bytes of data are two 16-bit mono frames.
    auto wave = [] (auto change, Bytes data = Bytes (4, 0))
    {
        WaveFileLayout spec;
        change (spec);
        return makeWave (spec, data);
    };

    auto aiff = [] (auto change, Bytes data = Bytes (4, 0))
    {
        AiffFileLayout spec;
        change (spec);
        return makeAiff (spec, data);
    };

    Bytes notRiff = makeFile (Container::wave, 1, 16, false, Bytes (4, 0));
    std::memcpy (notRiff.data(), "RIFX", 4);

    // Copied from the image with the wrong first id, so that id is put right again before the form
    // type at byte 8 is spoiled. Otherwise the first id would be refused and the form type never
    // tested.
    Bytes notWave = notRiff;
    std::memcpy (notWave.data(), "RIFF", 4);
    std::memcpy (notWave.data() + 8, "AVI ", 4);

    Bytes notAiff = makeFile (Container::aiff, 1, 16, false, Bytes (4, 0));
    std::memcpy (notAiff.data() + 8, "8SVX", 4);

    // The rest of each header is kept consistent where it matters. The 48-bit rows bring 6 bytes,
    // one whole frame, and 65535 bits come with a block align of 8192, which is 65535 / 8 rounded
    // up, so the depth is what gets refused. An AIFF rate of 999.9 fails although it would round
    // to 1000: the range is judged before rounding.
    const Case cases[] = {
        { "not RIFF or FORM",            notRiff,                                                      -6 },
        { "RIFF but not WAVE",           notWave,                                                      -6 },
        { "FORM but not AIFF",           notAiff,                                                      -6 },
        { "three bytes",                 Bytes { 'R', 'I', 'F' },                                      -6 },
        { "WAV rate 0",                  wave ([] (WaveFileLayout& s) { s.rate = 0; }),                      -6 },
        { "WAV rate 999",                wave ([] (WaveFileLayout& s) { s.rate = 999; }),                    -6 },
        { "WAV rate 1000001",            wave ([] (WaveFileLayout& s) { s.rate = 1000001; }),                -6 },
        { "WAV rate 4294967295",         wave ([] (WaveFileLayout& s) { s.rate = 0xFFFFFFFF; }),             -6 },
        { "AIFF rate NaN",               aiff ([] (AiffFileLayout& s) { s.rate = extended80 (std::nan ("")); }), -6 },
        { "AIFF rate infinite",          aiff ([] (AiffFileLayout& s) { s.rate = extended80 (INFINITY); }),  -6 },
        { "AIFF rate negative",          aiff ([] (AiffFileLayout& s) { s.rate = extended80 (-44100.0); }),  -6 },
        { "AIFF rate 0",                 aiff ([] (AiffFileLayout& s) { s.rate = extended80 (0.0); }),       -6 },
        { "AIFF rate 1e300",             aiff ([] (AiffFileLayout& s) { s.rate = extended80 (1e300); }),     -6 },
        { "AIFF rate 999.9",             aiff ([] (AiffFileLayout& s) { s.rate = extended80 (999.9); }),     -6 },
        { "AIFF rate denormal",          aiff ([] (AiffFileLayout& s) { s.rate = Bytes { 0, 0, 0, 0, 0, 1, 0, 0, 0, 1 }; }), -6 },
        { "WAV format ADPCM",            wave ([] (WaveFileLayout& s) { s.formatTag = 2; }),                 -7 },
        { "WAV block align wrong",       wave ([] (WaveFileLayout& s) { s.blockAlign = 4; }),                -7 },
        { "WAV PCM 48",                  wave ([] (WaveFileLayout& s) { s.bits = 48; }, Bytes (6, 0)),       -7 },
        { "WAV PCM 64",                  wave ([] (WaveFileLayout& s) { s.bits = 64; }, Bytes (8, 0)),       -7 },
        { "WAV float 48",                wave ([] (WaveFileLayout& s) { s.formatTag = 3; s.bits = 48; }, Bytes (6, 0)), -7 },
        { "WAV 65535 bits",              wave ([] (WaveFileLayout& s) { s.bits = 65535; s.blockAlign = 8192; }), -7 },
        { "AIFF 40 bits",                aiff ([] (AiffFileLayout& s) { s.bits = 40; }, Bytes (5, 0)),       -7 },
        { "AIFC ADPCM",                  aiff ([] (AiffFileLayout& s) { s.aifc = true; s.compression = "ima4"; }), -7 },
        { "AIFC fl64",                   aiff ([] (AiffFileLayout& s) { s.aifc = true; s.compression = "fl64"; }), -7 },
        { "WAV zero channels",           wave ([] (WaveFileLayout& s) { s.channels = 0; s.blockAlign = 0; }), -2 },
        { "WAV zero bits",               wave ([] (WaveFileLayout& s) { s.bits = 0; s.blockAlign = 0; }),    -2 },
        { "WAV no fmt",                  wave ([] (WaveFileLayout& s) { s.withFmt = false; }),               -2 },
        { "WAV no data",                 wave ([] (WaveFileLayout& s) { s.withData = false; }),              -2 },
        { "AIFF zero channels",          aiff ([] (AiffFileLayout& s) { s.channels = 0; }),                  -2 },
        { "AIFF zero bits",              aiff ([] (AiffFileLayout& s) { s.bits = 0; }),                      -2 },
        { "AIFF no COMM",                aiff ([] (AiffFileLayout& s) { s.withComm = false; }),              -2 },
        { "AIFF no SSND",                aiff ([] (AiffFileLayout& s) { s.withSsnd = false; }),              -2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The object is new for each row and both loads on it fail, so it must still be empty
        // after the second.
        AudioFile file;
        EXPECT_EQ (loadBytes (file, c.bytes), c.expected);
        expectEmpty (file);

        // Header-only loads judge the header the same way.
        EXPECT_EQ (loadBytes (file, c.bytes, 0, 0, true), c.expected);
        expectEmpty (file);
    }
}

TEST (AudioFileErrors, MemoryBlocksThatAreNoFile)
{
    AudioFile file;
    // A size of 100 goes with the null pointer, so the pointer itself has to be checked and not
    // just the length.
    EXPECT_EQ (file.loadFromMemory (nullptr, 100, 0, 0, false), -1);

    // A first byte of zero counts as no input at all and gives -1, unlike other unknown bytes,
    // which give -6.
    const char zeroFirst[] = { 0, 'I', 'F', 'F' };
    EXPECT_EQ (file.loadFromMemory (zeroFirst, 4, 0, 0, false), -1);

    // An empty block has no first byte; AddressSanitizer reports a look at it.
    const auto empty = std::make_unique<char[]> (0);
    // The pointer is not null, but there is nothing behind it, so the size has to be looked at
    // before the first byte.
    EXPECT_EQ (file.loadFromMemory (empty.get(), 0, 0, 0, false), -1);
    expectEmpty (file);
}

// A failed load leaves what the previous load gave as it was: a consumer may still be using it.
TEST (AudioFileErrors, FailedLoadKeepsThePreviousSamples)
{
    const auto signal = testSignal (200);
    // Two channels of 200 frames; the checks in the loop compare against these numbers after each
    // failing load.
    const Bytes good = makeFile (Container::wave, 2, 16, false, encode (signal, Container::wave, 16, false));

    WaveFileLayout noData;
    noData.withData = false;

    // The process id in the name keeps test processes that run at the same time from sharing or
    // deleting each other's folder.
    const auto folder = std::filesystem::temp_directory_path() / ("AudioFileKeep-" + std::to_string (::getpid()));
    std::filesystem::create_directories (folder);

    // A row holds a callable because some failures come from memory and others from a path. The
    // lambdas refer to noData and folder by reference, so both must outlive the table.
    struct Case { const char* name; std::function<int (AudioFile&)> load; int expected; };
    const Case cases[] = {
        { "not a file format",    [] (AudioFile& f) { return loadBytes (f, Bytes { 'J', 'U', 'N', 'K' }); },              -6 },
        { "no data chunk",        [&] (AudioFile& f) { return loadBytes (f, makeWave (noData, Bytes (4, 0))); },          -2 },
        { "header only, no data", [&] (AudioFile& f) { return loadBytes (f, makeWave (noData, Bytes (4, 0)), 0, 0, true); }, -2 },
        { "unsupported",          [] (AudioFile& f) { return loadBytes (f, makeFile (Container::wave, 1, 48, false, Bytes (6, 0))); }, -7 },
        { "zero first byte",      [] (AudioFile& f) { return loadBytes (f, Bytes { 0, 'I', 'F', 'F' }); },                -1 },
        { "empty path",           [] (AudioFile& f) { return f.load ("", 0, 0, false); },                                 -1 },
        { "missing file",         [&] (AudioFile& f) { return f.load ((folder / "missing.wav").c_str(), 0, 0, false); },  -1 },
        { "a folder",             [&] (AudioFile& f) { return f.load (folder.c_str(), 0, 0, false); },                    -1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        AudioFile file;
        ASSERT_EQ (loadBytes (file, good), 0);
        // The address is remembered without holding the samples. If it is unchanged afterwards,
        // the block was neither replaced nor dropped.
        const float* const before = file.getChannelData (1, false);

        EXPECT_EQ (c.load (file), c.expected);

        EXPECT_TRUE (file.isLoaded());
        EXPECT_EQ (file.getChannelData (1, false), before) << "the very same samples";
        EXPECT_EQ (file.getNumFrames(), 200u);
        EXPECT_EQ (file.getNumChannels(), 2u);
        EXPECT_EQ (file.getSampleRate(), 44100u);
        EXPECT_EQ (file.getBitsPerSample(), 16u);

        // An unchanged address alone would not reveal samples overwritten in place, so the
        // contents are compared with a fresh load of the same file.
        AudioFile reference;
        ASSERT_EQ (loadBytes (reference, good), 0);
        EXPECT_EQ (channelOf (file, 0), channelOf (reference, 0));
        EXPECT_EQ (channelOf (file, 1), channelOf (reference, 1));
    }

    std::filesystem::remove_all (folder);
}

// A failed load neither waits for nor disturbs a consumer that holds the samples.
TEST (AudioFileErrors, FailedLoadLeavesHeldSamplesAlone)
{
    const Bytes good = makeFile (Container::wave, 1, 16, false, Bytes (64, 0x22));
    AudioFile file;
    ASSERT_EQ (loadBytes (file, good), 0);

    // From here on the samples are held by this thread, and a load that wanted to replace them
    // would have to wait until they are released.
    const float* held = file.acquireChannelData (0);
    ASSERT_NE (held, nullptr);

    // Runs on a thread of its own, so that a load that does wait shows up as a timeout below
    // instead of blocking the test for good.
    auto failing = std::async (std::launch::async, [&] { return loadBytes (file, Bytes { 'J', 'U', 'N', 'K' }); });
    const bool finished = failing.wait_for (std::chrono::seconds (5)) == std::future_status::ready;
    EXPECT_TRUE (finished) << "a failing load waited for the holder";

    // If the load is stuck, it needs the release to go on. Without it the call to get below would
    // never return.
    if (! finished)
        file.releaseChannelData();

    EXPECT_EQ (failing.get(), -6);
    EXPECT_TRUE (file.isLoaded());
    // Asking again while holding must give the same pointer, and the single release that follows
    // ends the hold taken at the start as well.
    EXPECT_EQ (file.getChannelData (0, true), held);
    file.releaseChannelData();
}

TEST (AudioFileErrors, ChannelAccessOutOfRange)
{
    // Without a load there is no channel 0 either, and taking the samples gives null whichever of
    // the two methods is used.
    AudioFile empty;
    EXPECT_EQ (empty.getChannelData (0, false), nullptr);
    EXPECT_EQ (empty.getChannelData (0, true), nullptr);
    EXPECT_EQ (empty.acquireChannelData (0), nullptr);

    AudioFile file;
    // Eight bytes are two stereo frames, so channel 1 is the last valid one and 2 is the first
    // index past the end.
    ASSERT_EQ (loadBytes (file, makeFile (Container::wave, 2, 16, false, Bytes (8, 0))), 0);
    EXPECT_NE (file.getChannelData (1, false), nullptr);
    EXPECT_EQ (file.getChannelData (2, false), nullptr);
    // The largest possible index would overflow 32 bits when multiplied by the frame count, so it
    // has to be compared with the channel count first.
    EXPECT_EQ (file.getChannelData (0xFFFFFFFF, true), nullptr);
}

//==================================================================================================
// Headers that claim more than the file holds: each must fail (or select nothing) without reading
// or allocating beyond the input. Run under AddressSanitizer, an overrun or an allocation of
// gigabytes aborts the test.
TEST (AudioFileHostile, ClaimsBeyondTheInput)
{
    // The result and the frame count are expected separately, because a claim that is too large
    // can still be a success with few frames or none.
    struct Case { const char* name; Bytes bytes; uint32 startFrame; uint32 maxFrames; int expected; uint32 frames; };

    WaveFileLayout hugeData;
    hugeData.dataSize = 0xFFFFFFFF;

    // The 64 bytes supplied do not fill one frame of 65535 bytes, so the load succeeds with 0
    // frames.
    WaveFileLayout wideFrames;                // 65535 channels of 1 byte: a 64 KiB frame
    wideFrames.channels = 65535;
    wideFrames.bits = 8;
    wideFrames.dataSize = 0xFFFFFFFF;

    AiffFileLayout hugeFrames;                // 2^32 - 1 frames in a file of some 60 bytes
    hugeFrames.frames = 0xFFFFFFFF;

    // A frame is now 65535 * 4 = 262140 bytes, and times 2^32 - 1 frames the total no longer fits
    // in 32 bits. A wrapped product could look small enough to be believed.
    AiffFileLayout hugeFramesWide = hugeFrames;
    hugeFramesWide.channels = 65535;
    hugeFramesWide.bits = 32;

    AiffFileLayout hugeOffset;
    hugeOffset.offset = 0;
    Bytes hugeOffsetBytes = makeAiff (hugeOffset, Bytes (4, 0));
    // Patch the SSND offset field (after "SSND" and its size) to 0xFFFFFFFF.
    const auto ssnd = std::search (hugeOffsetBytes.begin(), hugeOffsetBytes.end(), std::begin ("SSND"), std::begin ("SSND") + 4);
    std::fill (ssnd + 8, ssnd + 12, uint8 (0xFF));

    // A chunk of size 0xFFFFFFFF before "fmt ": odd, so its pad byte makes 2^32, which must not
    // wrap to 0 and be read as the next chunk.
    Bytes hugeChunk;
    putId (hugeChunk, "RIFF");
    putLE (hugeChunk, 0, 4);
    putId (hugeChunk, "WAVE");
    putId (hugeChunk, "junk");
    putLE (hugeChunk, 0xFFFFFFFF, 4);
    const Bytes validWave = makeFile (Container::wave, 1, 16, false, Bytes (4, 0));
    // Skips the 12 bytes of id, size and form type, so intact "fmt " and "data" chunks follow the
    // bogus header. Should the size wrap to 0, they would be found and the load would give 0
    // instead of the expected -2.
    hugeChunk.insert (hugeChunk.end(), validWave.begin() + 12, validWave.end());

    const Case cases[] = {
        // Sample data announced past the end is read up to the end, in whole frames.
        { "WAV data 4 GiB",                     makeWave (hugeData, Bytes (64, 0)),        0, 0,     0, 32 },
        { "WAV data 4 GiB, capped",             makeWave (hugeData, Bytes (64, 0)),        0, 20000, 0, 32 },
        { "WAV data 4 GiB, wide frames",        makeWave (wideFrames, Bytes (64, 0)),      0, 0,     0, 0 },
        { "AIFF 2^32 - 1 frames",               makeAiff (hugeFrames, Bytes (4, 0)),       0, 0,     0, 2 },
        { "AIFF 2^32 - 1 frames, start late",   makeAiff (hugeFrames, Bytes (4, 0)), 0xFFFFFFF0, 0, 0, 0 },
        { "AIFF 2^32 - 1 wide frames",          makeAiff (hugeFramesWide, Bytes (4, 0)),   0, 0,     0, 0 },
        // Structure that runs past the end is still missing.
        { "AIFF offset 4 GiB",                  hugeOffsetBytes,                           0, 0,     -2, 0 },
        { "WAV chunk of 4 GiB - 1",             hugeChunk,                                 0, 0,     -2, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        // The claims must be judged alike whether or not samples are read, so both kinds of load
        // share one expected result and frame count.
        for (bool headerOnly : { false, true })
        {
            AudioFile file;
            EXPECT_EQ (loadBytes (file, c.bytes, c.startFrame, c.maxFrames, headerOnly), c.expected);
            EXPECT_EQ (file.getNumFrames(), c.frames);

            // The check is limited to failures: a success with 0 frames still reports its channels
            // and rate and so is not empty in this sense.
            if (c.expected != 0)
                expectEmpty (file);
        }
    }
}

// Loads an image from a block of its exact size (so AddressSanitizer sees any overread), once in
// full and once header-only with the same frame window, and checks what any input must give: a
// failure leaves the object empty; a success never reports more samples than the image has bytes
// (a frame takes at least one) or a rate outside 1 kHz to 1 MHz, hands out readable samples, and
// was predicted exactly by the header-only load, which callers use to probe a file before loading
// it. Returns the full load's result.
namespace
{
    int checkConsistentLoads (const void* image, std::size_t size, uint32 startFrame, uint32 maxFrames)
    {
        // The block has no spare room behind the image, unlike a vector, whose capacity may hide a
        // read past the end.
        const auto block = std::make_unique<char[]> (size);
        std::memcpy (block.get(), image, size);

        struct Outcome { int result; uint32 frames; uint16 channels; uint32 rate; };
        Outcome outcomes[2];

        // Index 0 is the full load and index 1 the header-only one, each on its own object so that
        // neither can lean on the other's state.
        for (int headerOnly = 0; headerOnly < 2; ++headerOnly)
        {
            AudioFile file;
            const int result = file.loadFromMemory (block.get(), uint32 (size), startFrame, maxFrames, headerOnly != 0);
            outcomes[headerOnly] = { result, file.getNumFrames(), file.getNumChannels(), file.getSampleRate() };

            if (result != 0)
            {
                // A failure is not an error of this check, since many images passed in are broken
                // on purpose; what counts is that nothing was left behind.
                expectEmpty (file);
                continue;
            }

            // Widened to 64 bits before multiplying, as a huge frame count times the channels
            // could wrap in 32 bits and slip under the limit.
            EXPECT_LE (uint64 (file.getNumFrames()) * file.getNumChannels(), size);
            EXPECT_TRUE (maxFrames == 0 || file.getNumFrames() <= maxFrames);
            EXPECT_GE (file.getSampleRate(), 1000u);
            EXPECT_LE (file.getSampleRate(), 1000000u);

            // True for a full load that delivered frames. Header-only loads and empty selections
            // have no samples to read.
            if (file.isLoaded())
            {
                // Being volatile, the sum has to be written each time, so the reads feeding it
                // cannot be optimized away. An overread would otherwise go unnoticed.
                volatile float sum = 0.0f;

                for (uint32 c = 0; c < file.getNumChannels(); ++c)
                {
                    const float* p = file.getChannelData (c, false);
                    EXPECT_NE (p, nullptr);

                    // EXPECT_NE reports a null pointer but does not stop the function, so the loop
                    // condition has to keep it from being read.
                    for (uint32 i = 0; p != nullptr && i < file.getNumFrames(); ++i)
                        sum = sum + p[i];
                }
            }
        }

        EXPECT_EQ (outcomes[1].result, outcomes[0].result) << "header-only result";
        EXPECT_EQ (outcomes[1].frames, outcomes[0].frames) << "header-only frames";
        EXPECT_EQ (outcomes[1].channels, outcomes[0].channels) << "header-only channels";
        EXPECT_EQ (outcomes[1].rate, outcomes[0].rate) << "header-only rate";
        return outcomes[0].result;
    }
}

// Every prefix of valid files, and every header byte set to 0x00, 0x7F, 0x80 and 0xFF.
TEST (AudioFileHostile, TruncatedAndCorruptedHeaders)
{
    const auto signal = testSignal (6);
    std::vector<Bytes> originals;

    for (Container container : { Container::wave, Container::waveExtensible, Container::aiff, Container::aifc })
    {
        // AIFC carries 32-bit floats and the other containers 24-bit integers, so both kinds of
        // samples are exposed to broken headers.
        const bool isFloat = container == Container::aifc;
        const uint16 bits = isFloat ? 32 : 24;
        originals.push_back (makeFile (container, 2, bits, isFloat, encode (signal, container, bits, isFloat)));
    }

    for (const auto& original : originals)
    {
        // The result is not looked at, because a prefix may be fine: one cut within the samples
        // still loads with fewer frames, while one cut within the header may fail.
        for (std::size_t n = 1; n < original.size(); ++n)
            checkConsistentLoads (original.data(), n, 0, 0);

        // The first 80 bytes take in the headers; the minimum keeps the index inside images that
        // are shorter.
        for (std::size_t at = 0; at < std::min<std::size_t> (original.size(), 80); ++at)
        {
            for (uint8 value : { uint8 (0x00), uint8 (0x7F), uint8 (0x80), uint8 (0xFF) })
            {
                Bytes corrupted = original;
                corrupted[at] = value;
                checkConsistentLoads (corrupted.data(), corrupted.size(), 0, 0);
                // The second window, from frame 2 for at most 3 frames, sends the spoiled counts
                // through the arithmetic for start and limit too. Of the original 6 frames it
                // would deliver 2, 3 and 4.
                checkConsistentLoads (corrupted.data(), corrupted.size(), 2, 3);
            }
        }
    }
}

//==================================================================================================
TEST (AudioFileDisk, LoadsFromAPath)
{
    const auto folder = std::filesystem::temp_directory_path() / ("AudioFileTest-" + std::to_string (::getpid()));
    std::filesystem::create_directories (folder);
    const auto path = folder / "tone \xC3\xA9.wav";     // a non-ASCII UTF-8 name

    const Bytes bytes = makeFile (Container::wave, 2, 16, false, encode (testSignal (100), Container::wave, 16, false));
    {
        // The inner block closes the stream, so the bytes are on their way out of its buffer
        // before the file is opened for loading.
        std::ofstream out (path, std::ios::binary);
        out.write (reinterpret_cast<const char*> (bytes.data()), std::streamsize (bytes.size()));
    }

    AudioFile fromDisk, fromMemory;
    // Frames 10 to 59 are selected from disk and from memory alike, so both ways must agree on the
    // window as well as on the samples.
    ASSERT_EQ (fromDisk.load (path.c_str(), 10, 50, false), 0);
    ASSERT_EQ (loadBytes (fromMemory, bytes, 10, 50), 0);
    EXPECT_EQ (fromDisk.getNumFrames(), 50u);
    EXPECT_EQ (channelOf (fromDisk, 0), channelOf (fromMemory, 0));
    EXPECT_EQ (channelOf (fromDisk, 1), channelOf (fromMemory, 1));

    // The same claims are checked against the real file size on disk.
    WaveFileLayout huge;
    huge.dataSize = 0xFFFFFFFF;
    const Bytes hostile = makeWave (huge, Bytes (64, 0));
    const auto hostilePath = folder / "huge.wav";
    {
        std::ofstream out (hostilePath, std::ios::binary);
        out.write (reinterpret_cast<const char*> (hostile.data()), std::streamsize (hostile.size()));
    }
    // The limit of 20000 is far above the 32 frames that 64 bytes hold in 16-bit mono, so the
    // count must come from the size of the file. The full load after it must agree.
    EXPECT_EQ (fromDisk.load (hostilePath.c_str(), 0, 20000, true), 0);
    EXPECT_EQ (fromDisk.getNumFrames(), 32u);
    EXPECT_EQ (fromDisk.load (hostilePath.c_str(), 0, 0, false), 0);
    EXPECT_EQ (fromDisk.getNumFrames(), 32u);

    AudioFile never;
    EXPECT_EQ (never.load (nullptr, 0, 0, false), -1);
    EXPECT_EQ (never.load ((folder / "missing.wav").c_str(), 0, 0, false), -1);
    // Opening a folder for reading can succeed on Linux, so a successful open alone does not mean
    // there is a file to read. Both kinds of load must give -1.
    EXPECT_EQ (never.load (folder.c_str(), 0, 0, false), -1);
    EXPECT_EQ (never.load (folder.c_str(), 0, 0, true), -1);
    expectEmpty (never);

    std::filesystem::remove_all (folder);
}

//==================================================================================================
// Fuzzer findings and seeds, replayed on every build. A finding is kept in regressions/ for
// every fault the fuzzer found; the seeds are valid files, made by another writer than this test's.
TEST (AudioFileHostile, ReplaysFuzzerFiles)
{
    // The source folder is passed in by the build, so the files are found whatever folder the test
    // is started from.
    const auto root = std::filesystem::path (VANTOR_SOURCE_DIR) / "fuzz";
    int replayed = 0;

    for (const char* folder : { "regressions/audiofile", "corpus/audiofile" })
    {
        // Either folder may be absent; the count at the end makes sure that not both were.
        if (! std::filesystem::is_directory (root / folder))
            continue;

        // Seeds must load with result 0. Findings may give any result as long as the consistency
        // checks hold.
        const bool isSeed = std::strncmp (folder, "corpus", 6) == 0;

        for (const auto& entry : std::filesystem::directory_iterator (root / folder))
        {
            if (! entry.is_regular_file())
                continue;

            SCOPED_TRACE (entry.path().string());
            std::ifstream in (entry.path(), std::ios::binary);
            // The extra parentheses around the first iterator keep this from being parsed as the
            // declaration of a function.
            const std::vector<char> image ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());

            const int result = checkConsistentLoads (image.data(), image.size(), 0, 0);
            checkConsistentLoads (image.data(), image.size(), 0, 20000);
            // Three windows are tried: everything, a large limit from the start, and a few frames
            // from the second one on. The result kept for the seeds is that of the first.
            checkConsistentLoads (image.data(), image.size(), 1, 3);

            if (isSeed)
            {
                EXPECT_EQ (result, 0);
            }

            ++replayed;
        }
    }

    // The seeds are part of the tree; finding none means the path above went wrong.
    EXPECT_GT (replayed, 0);
}

//==================================================================================================
// A load waits while a consumer holds the samples, and the held samples stay intact meanwhile.
TEST (AudioFileStress, LoadWaitsForTheHolder)
{
    const Bytes first = makeFile (Container::wave, 1, 16, false, Bytes { 0x00, 0x40, 0x00, 0x40 });    // 0.5, 0.5
    const Bytes second = makeFile (Container::wave, 1, 16, false, Bytes { 0x00, 0xC0 });              // -0.5

    AudioFile file;
    ASSERT_EQ (loadBytes (file, first), 0);

    // Passing true takes hold of the samples, as acquireChannelData does.
    const float* held = file.getChannelData (0, true);
    ASSERT_NE (held, nullptr);
    EXPECT_EQ (file.getChannelData (0, true), held);    // asking again while holding

    std::atomic<bool> done { false };
    std::thread loader ([&] { loadBytes (file, second); done = true; });

    // A slow machine cannot make this fail: if the loader has not started after 20 ms, done is
    // still false. The pause just gives a load that wrongly does not wait the time to show it.
    std::this_thread::sleep_for (std::chrono::milliseconds (20));
    EXPECT_FALSE (done.load());
    EXPECT_EQ (held[0], 0.5f);
    EXPECT_EQ (held[1], 0.5f);

    // Has to come before the join, as the loader finishes only after the release. One release is
    // enough although the pointer was asked for twice.
    file.releaseChannelData();
    loader.join();

    EXPECT_EQ (channelOf (file, 0), std::vector<float> { -0.5f });

    // Giving back through a channel out of range also lets a load go on.
    ASSERT_NE (file.getChannelData (0, true), nullptr);
    // The mono file has no channel 1, so the result is null and the hold from the line above ends
    // with it. If it did not, the load that follows on this same thread would wait forever.
    EXPECT_EQ (file.getChannelData (1, true), nullptr);
    EXPECT_EQ (loadBytes (file, first), 0);
}

// A consumer takes and gives back samples in a loop while another thread reloads files of
// different shapes: every pointer it holds covers a whole block whose values belong to one file.
TEST (AudioFileStress, ConsumerAndLoaderOnTwoThreads)
{
    // Fills all frames of all channels with one value, so a block put together from two files
    // shows up as differing samples.
    auto constant = [] (uint16 channels, uint32 frames, int16 value)
    {
        Bytes data;

        for (uint32 i = 0; i < frames * channels; ++i)
            putLE (data, uint16 (value), 2);

        return makeFile (Container::wave, channels, 16, false, data);
    };

    // The sizes run from 16 samples to 600, so a pointer or frame count kept from another file
    // would reach outside the current block or cover just part of it.
    const Bytes files[] = { constant (2, 64, 8192), constant (1, 16, -8192), constant (3, 200, 16384) };
    // In the order of the files: 8192 / 32768 = 0.25, -8192 / 32768 = -0.25 and 16384 / 32768 =
    // 0.5. All are exact, so comparing with == is fine.
    const float values[] = { 0.25f, -0.25f, 0.5f };

    AudioFile file;
    ASSERT_EQ (loadBytes (file, files[0]), 0);

    // All that the threads share besides the AudioFile is atomic, so the flag and the counters
    // need no lock.
    std::atomic<bool> stop { false };
    std::atomic<int> mismatches { 0 };
    std::atomic<int> taken { 0 };

    std::thread consumer ([&]
    {
        while (! stop.load())
        {
            // The release below belongs to a successful take, so it sits inside this branch.
            // Without it the loader would wait for this thread forever.
            if (const float* p = file.acquireChannelData (0))
            {
                // While held, the shape cannot change: the block is one file's, whole.
                const uint32 frames = file.getNumFrames();
                // The first sample must be one of the three known values and all others in the
                // channel must equal it. A mixture of files fails the second condition, freed or
                // unwritten memory most likely the first.
                const float first = p[0];
                bool known = false;

                for (float v : values)
                    known = known || first == v;

                for (uint32 i = 0; i < frames; ++i)
                    if (p[i] != first)
                        known = false;

                if (! known)
                    ++mismatches;

                ++taken;
                file.releaseChannelData();
            }

            // Comes after the release, giving the loader a chance to get in before the samples are
            // taken again.
            std::this_thread::yield();
        }
    });

    // Enough turns for the consumer to take the samples many times, however the threads run.
    for (int i = 0; i < 300 || (taken.load() < 100 && i < 1000000); ++i)
        ASSERT_EQ (loadBytes (file, files[i % 3]), 0);

    // Must be set before the join, since it is what ends the consumer's loop. After the join the
    // counters no longer change and can be judged.
    stop = true;
    consumer.join();

    EXPECT_EQ (mismatches.load(), 0);
    EXPECT_GT (taken.load(), 0);
}
