#pragma once

#include "framework/core/Types.h"
#include "framework/core/Uncopyable.h"

#include <atomic>

namespace Vantor
{
    /** Reads a WAV (RIFF/WAVE, also WAVE_FORMAT_EXTENSIBLE) or AIFF/AIFC file, from disk or from a
        block of memory, into 32-bit float samples held channel after channel: channel c occupies
        the getNumFrames() values starting at c x getNumFrames().

        Integer PCM of 8, 16, 24 and 32 bits, 32-bit float and (WAV only) 64-bit float are read.
        A load can skip frames at the start, cap the frames read, or read the header alone.

        Every header value is distrusted: chunk and sample sizes are worked out in 64 bits, the
        sample width is checked before anything is read, and sample data announced beyond the end
        of the file (a file written into a pipe, or cut short) counts as the whole frames up to
        that end, so the memory a load takes is bounded by the size of its input.

        Load results: 0 success (also header-only, or no frame selected); -1 no path, a path that
        is not an openable file (a folder, say), or an empty memory block or one starting with a
        zero byte; -2 a required chunk missing or cut short, or zero channels or bits; -6 not a
        RIFF/WAVE or FORM/AIFF/AIFC file, or a sample rate that is not a finite value from 1 kHz to
        1 MHz; -7 an unsupported encoding or sample width; -10 no memory for the raw sample data;
        -11 no memory for the float samples. Only -11 empties the object: every other failure
        leaves the samples and fields of the previous load as they were.

        A load may run on another thread than a consumer that holds the samples through
        getChannelData (channel, true): the load then waits, yielding, until the consumer gives
        them back with getChannelData (channel, false) or releaseChannelData(). No lock is taken. */
    class AudioFile : public Uncopyable
    {
    public:
        AudioFile() = default;
        ~AudioFile();

        /** Loads the file at a UTF-8 path; maxFrames 0 means every frame from startFrame on. */
        int load (const char* utf8Path, uint32 startFrame, uint32 maxFrames, bool headerOnly);

        /** Loads size bytes of a file image held in memory; the block is only read. */
        int loadFromMemory (const char* data, uint32 size, uint32 startFrame, uint32 maxFrames, bool headerOnly);

        /** The channel's samples, or null when the channel does not exist or nothing is loaded.
            With acquire true the caller holds the samples and a load waits until a later call
            with acquire false (or a channel out of range) gives them back. */
        float* getChannelData (uint32 channel, bool acquire);

        /** Takes and holds the channel's samples, as getChannelData (channel, true); null when
            there are none, and then nothing is held. */
        float* acquireChannelData (uint32 channel);

        /** Gives held samples back. Unlike getChannelData (channel, false) it reads no field, so a
            load waiting on another thread may go on at once without racing with it. */
        void releaseChannelData();

        uint32 getNumFrames() const noexcept        { return numFrames; }
        uint32 getSampleRate() const noexcept       { return sampleRate; }
        uint16 getNumChannels() const noexcept      { return numChannels; }
        uint16 getBitsPerSample() const noexcept    { return bitsPerSample; }
        uint32 getChannelMask() const noexcept      { return channelMask; }
        bool isLoaded() const noexcept              { return loaded.load(); }

    private:
        class Source;

        /** What a reader found in a header, installed only once the whole load has succeeded. */
        struct Header
        {
            uint32 frames = 0;
            uint32 sampleRate = 0;
            uint32 channelMask = 0;
            uint16 bitsPerSample = 0;
            uint16 numChannels = 0;
        };

        /** How the selected samples are stored in the file. */
        enum class Encoding
        {
            unsignedInt8,
            signedIntLittleEndian,
            signedIntBigEndian,
            floatLittleEndian,
            floatBigEndian,
            doubleLittleEndian
        };

        int loadFrom (Source& source, uint32 startFrame, uint32 maxFrames, bool headerOnly);
        int readWave (Source& source, uint32 startFrame, uint32 maxFrames, bool headerOnly);
        int readAiff (Source& source, uint32 startFrame, uint32 maxFrames, bool headerOnly);
        int readSamples (Source& source, const Header& header, uint32 bytesPerSample, Encoding encoding);

        static bool findChunk (Source& source, const char* id, bool bigEndian);
        static double readExtended80 (const uint8* bytes);

        /** Waits until no consumer holds the samples, then frees them; loaded is false after. */
        void releaseSamples();
        void installHeader (const Header& header);
        void clear();

        float* samples = nullptr;
        std::atomic<bool> loaded { false };
        std::atomic<bool> acquired { false };
        uint32 numFrames = 0;
        uint32 sampleRate = 0;
        uint32 channelMask = 0;
        uint16 bitsPerSample = 0;
        uint16 numChannels = 0;
    };
}
