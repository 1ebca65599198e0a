#include "framework/core/AudioFile.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <thread>

#include <sys/stat.h>

namespace Vantor
{
    namespace
    {
        constexpr int resultOk = 0;
        constexpr int errorNoInput = -1;
        constexpr int errorMissingData = -2;
        constexpr int errorFormat = -6;
        constexpr int errorUnsupported = -7;
        constexpr int errorNoMemoryRaw = -10;
        constexpr int errorNoMemorySamples = -11;

        // Both forms start their chunks after a 12-byte header: tag, size, form type.
        constexpr uint64 firstChunkOffset = 12;

        // Rates outside this range come from broken or hostile headers, never from audio.
        constexpr double lowestSampleRate = 1000.0;
        constexpr double highestSampleRate = 1000000.0;

        uint32 readLE16 (const uint8* p) noexcept { return uint32 (p[0]) | (uint32 (p[1]) << 8); }
        uint32 readBE16 (const uint8* p) noexcept { return (uint32 (p[0]) << 8) | uint32 (p[1]); }

        uint32 readLE32 (const uint8* p) noexcept
        {
            return uint32 (p[0]) | (uint32 (p[1]) << 8) | (uint32 (p[2]) << 16) | (uint32 (p[3]) << 24);
        }

        uint32 readBE32 (const uint8* p) noexcept
        {
            return (uint32 (p[0]) << 24) | (uint32 (p[1]) << 16) | (uint32 (p[2]) << 8) | uint32 (p[3]);
        }

        bool hasId (const uint8* p, const char* id) noexcept
        {
            return std::memcmp (p, id, 4) == 0;
        }

        bool isPlausibleSampleRate (double rate) noexcept
        {
            // Written so that NaN fails too.
            return rate >= lowestSampleRate && rate <= highestSampleRate;
        }

        /** Signed integer of bytesPerSample (1 to 4) bytes, most significant first when bigEndian,
            placed in the top bits of an int32 and scaled by 2^-31: the same as sign-extending and
            scaling by 2^-(8 x bytesPerSample - 1), exact up to 24 bits, rounded like the int32 to
            float conversion at 32 bits. */
        template <bool bigEndian>
        float convertSignedInt (const uint8* p, uint32 bytesPerSample) noexcept
        {
            uint32 bits = 0;

            for (uint32 i = 0; i < bytesPerSample; ++i)
            {
                const uint32 byte = p[bigEndian ? i : bytesPerSample - 1 - i];
                bits = (bits << 8) | byte;
            }

            bits <<= 32 - 8 * bytesPerSample;
            return static_cast<float> (static_cast<int32> (bits)) * 4.656612873077393e-10f;
        }

        float convertDouble (double value) noexcept
        {
            // Narrowing a finite double beyond float's range is undefined in C++; IEEE rounds it
            // to an infinity, which is what is made here by hand.
            if (std::isfinite (value) && std::fabs (value) > double (std::numeric_limits<float>::max()))
                return value > 0.0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();

            return static_cast<float> (value);
        }

        /** File frames are interleaved; the channel c value of frame i goes to c x frames + i. */
        template <typename Convert>
        void deinterleave (const uint8* raw, float* dest, uint32 frames, uint32 channels,
                           uint32 bytesPerSample, Convert convert) noexcept
        {
            for (uint32 c = 0; c < channels; ++c)
            {
                float* out = dest + std::size_t (c) * frames;
                const uint8* in = raw + std::size_t (c) * bytesPerSample;
                const std::size_t stride = std::size_t (channels) * bytesPerSample;

                for (uint32 i = 0; i < frames; ++i, in += stride)
                    out[i] = convert (in);
            }
        }
    }

    //==============================================================================================
    /** A file image read from disk or memory. Every read, skip and seek is checked against the
        real size of the image, so no header value can move the reader outside it, and
        getRemaining() tells how many bytes a header's claims can be checked against. */
    class AudioFile::Source
    {
    public:
        Source (const char* bytes, uint64 numBytes) noexcept
            : memory (reinterpret_cast<const uint8*> (bytes)), size (numBytes)
        {
        }

        /** Takes the size from the end of the file; fails (isValid false) for a stream that
            cannot seek. */
        explicit Source (std::FILE* f) noexcept
            : file (f)
        {
            if (fseeko (file, 0, SEEK_END) == 0)
            {
                const auto end = ftello (file);

                if (end >= 0 && fseeko (file, 0, SEEK_SET) == 0)
                {
                    size = uint64 (end);
                    valid = true;
                }
            }
        }

        bool isValid() const noexcept           { return valid; }
        uint64 getRemaining() const noexcept    { return size - position; }

        bool read (void* dest, uint64 numBytes) noexcept
        {
            if (numBytes > getRemaining())
                return false;

            if (numBytes == 0)
                return true;

            if (memory != nullptr)
            {
                std::memcpy (dest, memory + position, std::size_t (numBytes));
            }
            else
            {
                if (filePosition != position)
                {
                    if (fseeko (file, off_t (position), SEEK_SET) != 0)
                        return false;

                    filePosition = position;
                }

                const auto got = std::fread (dest, 1, std::size_t (numBytes), file);
                filePosition += got;

                if (got != numBytes)
                    return false;
            }

            position += numBytes;
            return true;
        }

        bool skip (uint64 numBytes) noexcept
        {
            if (numBytes > getRemaining())
                return false;

            position += numBytes;
            return true;
        }

        bool seek (uint64 newPosition) noexcept
        {
            if (newPosition > size)
                return false;

            position = newPosition;
            return true;
        }

    private:
        const uint8* memory = nullptr;
        std::FILE* file = nullptr;
        uint64 size = 0;
        uint64 position = 0;
        uint64 filePosition = 0;
        bool valid = true;
    };

    //==============================================================================================
    AudioFile::~AudioFile()
    {
        std::free (samples);
    }

    int AudioFile::load (const char* utf8Path, uint32 startFrame, uint32 maxFrames, bool headerOnly)
    {
        int result = errorNoInput;

        if (utf8Path != nullptr && utf8Path[0] != 0)
        {
            if (auto* file = std::fopen (utf8Path, "rb"))
            {
                // A folder opens for reading here but is no file to load.
                struct stat info {};

                if (fstat (fileno (file), &info) == 0 && S_ISREG (info.st_mode))
                {
                    Source source (file);

                    if (source.isValid())
                        result = loadFrom (source, startFrame, maxFrames, headerOnly);
                }

                std::fclose (file);
            }
        }

        return result;
    }

    int AudioFile::loadFromMemory (const char* data, uint32 size, uint32 startFrame, uint32 maxFrames, bool headerOnly)
    {
        int result = errorNoInput;

        // The size is tested first: an empty block has no first byte to look at.
        if (data != nullptr && size != 0 && data[0] != 0)
        {
            Source source (data, size);
            result = loadFrom (source, startFrame, maxFrames, headerOnly);
        }

        return result;
    }

    int AudioFile::loadFrom (Source& source, uint32 startFrame, uint32 maxFrames, bool headerOnly)
    {
        uint8 tag[4];

        if (! source.read (tag, 4))
            return errorFormat;

        if (hasId (tag, "FORM"))
            return readAiff (source, startFrame, maxFrames, headerOnly);

        if (hasId (tag, "RIFF"))
            return readWave (source, startFrame, maxFrames, headerOnly);

        return errorFormat;
    }

    float* AudioFile::getChannelData (uint32 channel, bool acquire)
    {
        // The holder asks again: while it holds them a load waits, so the fields cannot change.
        if (acquire && acquired.load())
        {
            if (channel < numChannels)
                return samples + std::size_t (channel) * numFrames;

            acquired = false;
            return nullptr;
        }

        // acquired is stored before loaded is read, and a load stores loaded before it reads
        // acquired (both sequentially consistent): either this sees loaded false, or the load sees
        // acquired set and waits. The channel count is read only after that handshake, so a load
        // running meanwhile cannot shrink the block under a pointer handed out here.
        acquired = acquire;

        if (! loaded.load() || channel >= numChannels)
        {
            acquired = false;
            return nullptr;
        }

        return samples + std::size_t (channel) * numFrames;
    }

    float* AudioFile::acquireChannelData (uint32 channel)
    {
        return getChannelData (channel, true);
    }

    void AudioFile::releaseChannelData()
    {
        acquired = false;
    }

    //==============================================================================================
    bool AudioFile::findChunk (Source& source, const char* id, bool bigEndian)
    {
        // Every turn moves on by at least 8 bytes and no skip passes the end, so this ends.
        for (;;)
        {
            uint8 field[4];

            if (! source.read (field, 4))
                return false;

            if (hasId (field, id))
                return true;

            if (! source.read (field, 4))
                return false;

            // 64 bits: a size of 0xFFFFFFFF plus its pad byte must not wrap to 0.
            uint64 chunkSize = bigEndian ? readBE32 (field) : readLE32 (field);
            chunkSize += chunkSize & 1;

            if (! source.skip (chunkSize))
                return false;
        }
    }

    double AudioFile::readExtended80 (const uint8* bytes)
    {
        // IEEE 754 80-bit extended, big-endian: sign and 15-bit exponent, then a 64-bit mantissa
        // with an explicit integer bit, here taken as two 32-bit halves.
        const uint32 signAndExponent = readBE16 (bytes);
        const int exponent = int (signAndExponent & 0x7FFF);
        const uint32 high = readBE32 (bytes + 2);
        const uint32 low = readBE32 (bytes + 6);

        const double magnitude = exponent == 0x7FFF
                                   ? std::numeric_limits<double>::infinity()
                                   : std::ldexp (double (high), exponent - 16414) + std::ldexp (double (low), exponent - 16446);

        return (signAndExponent & 0x8000) != 0 ? -magnitude : magnitude;
    }

    int AudioFile::readWave (Source& source, uint32 startFrame, uint32 maxFrames, bool headerOnly)
    {
        // After "RIFF": the RIFF size (not trusted, the chunk search runs to the real end of the
        // file) and the form type.
        uint8 riff[8];

        if (! source.read (riff, 8) || ! hasId (riff + 4, "WAVE"))
            return errorFormat;

        if (! findChunk (source, "fmt ", false))
            return errorMissingData;

        // Chunk size, then WAVEFORMAT: tag, channels, rate, byte rate, block align, bits.
        uint8 fmt[20];

        if (! source.read (fmt, sizeof (fmt)))
            return errorMissingData;

        uint32 formatTag = readLE16 (fmt + 4);
        const uint32 channels = readLE16 (fmt + 6);
        const uint32 rate = readLE32 (fmt + 8);
        const uint32 blockAlign = readLE16 (fmt + 16);
        const uint32 bits = readLE16 (fmt + 18);
        uint32 channelMask = 0;

        if (formatTag == 0xFFFE)
        {
            // WAVE_FORMAT_EXTENSIBLE: extension size and valid bits, channel mask, then the
            // sub-format GUID, whose first two bytes are the actual format tag.
            uint8 extension[10];

            if (! source.read (extension, sizeof (extension)))
                return errorMissingData;

            channelMask = readLE32 (extension + 4);
            formatTag = readLE16 (extension + 8);
        }

        if (formatTag != 1 && formatTag != 3)
            return errorUnsupported;

        if (bits == 0 || channels == 0)
            return errorMissingData;

        const uint32 bytesPerSample = (bits - 1) / 8 + 1;
        const uint32 frameSize = bytesPerSample * channels;

        if (frameSize != blockAlign)
            return errorUnsupported;

        // The width is settled before anything is read or allocated. A float tag with a width
        // other than 4 or 8 bytes is read as integer PCM of that width.
        Encoding encoding;

        if (formatTag == 3 && bytesPerSample == 4)
            encoding = Encoding::floatLittleEndian;
        else if (formatTag == 3 && bytesPerSample == 8)
            encoding = Encoding::doubleLittleEndian;
        else if (bytesPerSample == 1)
            encoding = Encoding::unsignedInt8;
        else if (bytesPerSample <= 4)
            encoding = Encoding::signedIntLittleEndian;
        else
            return errorUnsupported;

        if (! isPlausibleSampleRate (double (rate)))
            return errorFormat;

        if (! source.seek (firstChunkOffset) || ! findChunk (source, "data", false))
            return errorMissingData;

        uint8 sizeField[4];

        if (! source.read (sizeField, 4))
            return errorMissingData;

        // Writers that stream into a pipe cannot go back to fill in the size and leave a
        // placeholder (0xFFFFFFFF, 0x7FFFEFFF), and a file cut short holds less than announced:
        // the data then runs to the end of the file, in whole frames. Neither the frame count
        // reported nor the memory taken can exceed what the file really holds.
        const uint64 dataSize = std::min<uint64> (readLE32 (sizeField), source.getRemaining());
        const uint32 totalFrames = uint32 (dataSize / frameSize);
        uint32 available = 0;

        if (startFrame < totalFrames)
        {
            source.skip (uint64 (startFrame) * frameSize);
            available = totalFrames - startFrame;
        }

        Header header;
        header.frames = (maxFrames != 0 && maxFrames < available) ? maxFrames : available;
        header.sampleRate = rate;
        header.channelMask = channelMask;
        header.bitsPerSample = uint16 (bits);
        header.numChannels = uint16 (channels);

        if (header.frames == 0 || headerOnly)
        {
            installHeader (header);
            return resultOk;
        }

        return readSamples (source, header, bytesPerSample, encoding);
    }

    int AudioFile::readAiff (Source& source, uint32 startFrame, uint32 maxFrames, bool headerOnly)
    {
        // After "FORM": the FORM size (not trusted) and the form type.
        uint8 form[8];

        if (! source.read (form, 8))
            return errorFormat;

        const bool isAifc = hasId (form + 4, "AIFC");

        if (! isAifc && ! hasId (form + 4, "AIFF"))
            return errorFormat;

        if (! findChunk (source, "COMM", true))
            return errorMissingData;

        // Chunk size, channels, sample frames, sample size, 80-bit sample rate.
        uint8 comm[22];

        if (! source.read (comm, sizeof (comm)))
            return errorMissingData;

        const uint32 channels = readBE16 (comm + 4);
        uint32 sampleFrames = readBE32 (comm + 6);
        const uint32 bits = readBE16 (comm + 10);
        const double rate = readExtended80 (comm + 12);
        bool isFloat = false;

        if (isAifc)
        {
            uint8 compression[4];

            if (! source.read (compression, 4))
                return errorMissingData;

            if (hasId (compression, "FL32") || hasId (compression, "fl32"))
                isFloat = true;
            else if (! hasId (compression, "NONE"))
                return errorUnsupported;
        }

        if (channels == 0 || bits == 0)
            return errorMissingData;

        // Float samples are 4 bytes whatever the sample size field says; the frame layout used to
        // skip and to check the data follows the bytes really stored.
        const uint32 bytesPerSample = isFloat ? 4 : (bits - 1) / 8 + 1;

        if (bytesPerSample > 4)
            return errorUnsupported;

        if (! isPlausibleSampleRate (rate))
            return errorFormat;

        const uint64 frameSize = uint64 (bytesPerSample) * channels;
        uint32 available = 0;

        if (sampleFrames != 0)
        {
            if (! source.seek (firstChunkOffset) || ! findChunk (source, "SSND", true))
                return errorMissingData;

            // Chunk size, offset to the first frame, block size, then the offset gap.
            uint8 ssnd[8];

            if (! source.read (ssnd, sizeof (ssnd)) || ! source.skip (uint64 (readBE32 (ssnd + 4)) + 4))
                return errorMissingData;

            // As for WAV: frames announced beyond the end of the file are the whole frames there.
            if (uint64 (sampleFrames) * frameSize > source.getRemaining())
                sampleFrames = uint32 (source.getRemaining() / frameSize);

            if (startFrame < sampleFrames)
            {
                source.skip (uint64 (startFrame) * frameSize);
                available = sampleFrames - startFrame;
            }
        }

        Header header;
        header.frames = (maxFrames != 0 && maxFrames < available) ? maxFrames : available;
        header.sampleRate = uint32 (rate + 0.5);
        header.channelMask = 0;
        header.bitsPerSample = uint16 (bits);
        header.numChannels = uint16 (channels);

        if (header.frames == 0 || headerOnly)
        {
            installHeader (header);
            return resultOk;
        }

        return readSamples (source, header, bytesPerSample,
                            isFloat ? Encoding::floatBigEndian : Encoding::signedIntBigEndian);
    }

    int AudioFile::readSamples (Source& source, const Header& header, uint32 bytesPerSample, Encoding encoding)
    {
        // The readers checked that these bytes are in the source, so the sizes are bounded by it.
        const uint64 count = uint64 (header.frames) * header.numChannels;
        const uint64 rawBytes = count * bytesPerSample;

        auto* raw = static_cast<uint8*> (std::malloc (std::size_t (rawBytes)));

        if (raw == nullptr)
            return errorNoMemoryRaw;

        if (! source.read (raw, rawBytes))
        {
            std::free (raw);
            return errorMissingData;
        }

        releaseSamples();

        auto* fresh = static_cast<float*> (std::malloc (std::size_t (count) * sizeof (float)));

        if (fresh == nullptr)
        {
            std::free (raw);
            clear();
            return errorNoMemorySamples;
        }

        const uint32 frames = header.frames;
        const uint32 channels = header.numChannels;

        switch (encoding)
        {
            case Encoding::unsignedInt8:
                deinterleave (raw, fresh, frames, channels, 1,
                              [] (const uint8* p) { return float (int32 (p[0]) - 128) * 0.0078125f; });
                break;

            case Encoding::signedIntLittleEndian:
                deinterleave (raw, fresh, frames, channels, bytesPerSample,
                              [bytesPerSample] (const uint8* p) { return convertSignedInt<false> (p, bytesPerSample); });
                break;

            case Encoding::signedIntBigEndian:
                deinterleave (raw, fresh, frames, channels, bytesPerSample,
                              [bytesPerSample] (const uint8* p) { return convertSignedInt<true> (p, bytesPerSample); });
                break;

            case Encoding::floatLittleEndian:
                deinterleave (raw, fresh, frames, channels, 4,
                              [] (const uint8* p) { return std::bit_cast<float> (readLE32 (p)); });
                break;

            case Encoding::floatBigEndian:
                deinterleave (raw, fresh, frames, channels, 4,
                              [] (const uint8* p) { return std::bit_cast<float> (readBE32 (p)); });
                break;

            case Encoding::doubleLittleEndian:
                deinterleave (raw, fresh, frames, channels, 8, [] (const uint8* p)
                {
                    const uint64 bits = uint64 (readLE32 (p)) | (uint64 (readLE32 (p + 4)) << 32);
                    return convertDouble (std::bit_cast<double> (bits));
                });
                break;
        }

        std::free (raw);

        samples = fresh;
        numFrames = header.frames;
        sampleRate = header.sampleRate;
        channelMask = header.channelMask;
        bitsPerSample = header.bitsPerSample;
        numChannels = header.numChannels;
        loaded = numFrames != 0;
        return resultOk;
    }

    //==============================================================================================
    void AudioFile::releaseSamples()
    {
        // loaded goes false before acquired is read; see getChannelData for the other half.
        loaded = false;

        while (acquired.load())
            std::this_thread::yield();

        std::free (samples);
        samples = nullptr;
    }

    void AudioFile::installHeader (const Header& header)
    {
        releaseSamples();

        numFrames = header.frames;
        sampleRate = header.sampleRate;
        channelMask = header.channelMask;
        bitsPerSample = header.bitsPerSample;
        numChannels = header.numChannels;
    }

    void AudioFile::clear()
    {
        releaseSamples();

        numFrames = 0;
        sampleRate = 0;
        channelMask = 0;
        bitsPerSample = 0;
        numChannels = 0;
    }
}
