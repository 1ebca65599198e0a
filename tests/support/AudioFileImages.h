/*
 * Builds whole WAV, AIFF and AIFC files in memory as byte vectors. Float channels go through
 * encode to become interleaved sample bytes; makeFile then picks a layout for the container and
 * hands the bytes to makeWave or makeAiff. Those build each chunk's payload in its own vector
 * first, so its length is known when the size field in front of it is written. The writers only
 * append, so the order of calls is the order of bytes in the file. Layout fields are not checked
 * against each other, which lets a test leave out, reorder or misstate parts.
 */
#pragma once

#include "framework/core/Types.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <iterator>
#include <vector>

namespace Vantor::Testing
{
    //==============================================================================================
    // Small writers for WAV and AIFF images, so every test states the bytes it is about.

    using Bytes = std::vector<uint8>;

    // Bits above numBytes are dropped, so negative samples cast to uint64 come out as two's
    // complement. At most 8 bytes may be asked for, as a shift by 64 is undefined. 0x1234 in 2
    // bytes gives 34 12.
    inline void putLE (Bytes& b, uint64 value, int numBytes)
    {
        for (int i = 0; i < numBytes; ++i)
            b.push_back (uint8 (value >> (8 * i)));
    }

    // Counts down from the top byte, so 0x1234 in 4 bytes gives 00 00 12 34.
    inline void putBE (Bytes& b, uint64 value, int numBytes)
    {
        for (int i = numBytes - 1; i >= 0; --i)
            b.push_back (uint8 (value >> (8 * i)));
    }

    // Copies exactly four characters and no terminator, so id must have at least four.
    inline void putId (Bytes& b, const char* id)
    {
        b.insert (b.end(), id, id + 4);
    }

    inline void putBytes (Bytes& b, const Bytes& more)
    {
        b.insert (b.end(), more.begin(), more.end());
    }

    /** A chunk with its size field; an odd payload gets its pad byte unless told otherwise. */
    inline void putChunk (Bytes& b, const char* id, const Bytes& payload, bool bigEndian, bool pad = true)
    {
        putId (b, id);

        if (bigEndian)
            putBE (b, payload.size(), 4);
        else
            putLE (b, payload.size(), 4);

        putBytes (b, payload);

        // The pad byte is not counted in the size field: a 3-byte payload states 3 but takes 8 + 3
        // + 1 = 12 bytes.
        if (pad && (payload.size() & 1) != 0)
            b.push_back (0);
    }

    /** IEEE 754 80-bit extended, big-endian, as AIFF stores its sample rate. */
    inline Bytes extended80 (double value)
    {
        Bytes b;

        // Zero has no leading one bit to normalise, so it is stored as ten zero bytes; -0.0
        // compares equal and loses its sign here.
        if (value == 0.0)
            return Bytes (10, 0);

        const uint64 sign = std::signbit (value) ? 0x8000 : 0;

        if (std::isinf (value) || std::isnan (value))
        {
            // An exponent of all ones marks both infinity and NaN; the mantissa's second-highest
            // bit tells them apart.
            putBE (b, sign | 0x7FFF, 2);
            putBE (b, std::isnan (value) ? 0xC000000000000000ull : 0x8000000000000000ull, 8);
            return b;
        }

        int exponent = 0;
        const double mantissa = std::frexp (std::fabs (value), &exponent);   // [0.5, 1)
        // frexp's mantissa is half of the 1.x form the format wants, hence the - 1; 16383 is the
        // exponent bias. 44100 is about 0.673 x 2^16, so the field is 16 - 1 + 16383 = 0x400E.
        putBE (b, sign | uint64 (exponent - 1 + 16383), 2);
        // The mantissa is below 1, so the scaled value stays below 2^64, and at least 0.5, so the
        // explicit leading bit is set. 44100 gives AC 44 and six zero bytes.
        putBE (b, uint64 (std::ldexp (mantissa, 64)), 8);
        return b;
    }

    // The defaults describe a mono 16-bit integer file. With extensible set, formatTag is ignored
    // and subFormat and channelMask are written instead.
    struct WaveFileLayout
    {
        uint16 formatTag = 1;
        uint16 channels = 1;
        uint32 rate = 44100;
        uint16 bits = 16;
        int32 blockAlign = -1;              // -1: bytes per sample x channels
        bool extensible = false;
        uint16 subFormat = 1;
        uint32 channelMask = 0;
        bool dataFirst = false;
        bool oddChunkFirst = false;         // a 3-byte chunk and its pad byte before "fmt "
        // Replaces the size field only; the bytes written and the RIFF size still follow the real
        // data.
        int64 dataSize = -1;                // -1: the real size
        bool withFmt = true;
        bool withData = true;
    };

    inline Bytes makeWave (const WaveFileLayout& spec, const Bytes& data)
    {
        // Rounds up to whole bytes: 12 bits give 11 / 8 + 1 = 2, and 24 give 3.
        const uint32 bytesPerSample = (spec.bits - 1) / 8 + 1;

        Bytes fmt;
        putLE (fmt, spec.extensible ? 0xFFFE : spec.formatTag, 2);
        putLE (fmt, spec.channels, 2);
        putLE (fmt, spec.rate, 4);
        // The byte rate comes from the computed frame size, so a blockAlign override does not
        // change it.
        putLE (fmt, uint64 (spec.rate) * bytesPerSample * spec.channels, 4);
        putLE (fmt, spec.blockAlign >= 0 ? uint32 (spec.blockAlign) : bytesPerSample * spec.channels, 2);
        putLE (fmt, spec.bits, 2);

        if (spec.extensible)
        {
            // Length of the extension that follows: 2 + 4 + 2 + 14 bytes.
            putLE (fmt, 22, 2);
            putLE (fmt, spec.bits, 2);
            putLE (fmt, spec.channelMask, 4);
            // KSDATAFORMAT_SUBTYPE_PCM / _IEEE_FLOAT: the tag, then a fixed tail.
            putLE (fmt, spec.subFormat, 2);
            const uint8 tail[] = { 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71 };
            fmt.insert (fmt.end(), std::begin (tail), std::end (tail));
        }

        Bytes body;
        putId (body, "WAVE");

        if (spec.oddChunkFirst)
            putChunk (body, "junk", Bytes { 1, 2, 3 }, false);

        auto putData = [&]
        {
            // The data chunk is not written through putChunk because its stated size may differ
            // from its payload; the pad byte follows the real length.
            if (! spec.withData)
                return;

            putId (body, "data");
            putLE (body, spec.dataSize >= 0 ? uint64 (spec.dataSize) : data.size(), 4);
            putBytes (body, data);

            if ((data.size() & 1) != 0)
                body.push_back (0);
        };

        if (spec.dataFirst)
            putData();

        if (spec.withFmt)
            putChunk (body, "fmt ", fmt, false);

        if (! spec.dataFirst)
            putData();

        Bytes file;
        putId (file, "RIFF");
        // Counts the form type and the chunks with their pads, but not these first 8 bytes. Four
        // data bytes with the default layout give 4 + 24 + 12 = 40.
        putLE (file, body.size(), 4);
        putBytes (file, body);
        return file;
    }

    struct AiffFileLayout
    {
        bool aifc = false;
        const char* compression = "NONE";
        uint16 channels = 1;
        int64 frames = -1;                  // -1: as many as the data holds
        uint16 bits = 16;
        Bytes rate = extended80 (44100.0);
        // Written as the SSND offset and also used as the number of filler bytes before the
        // samples.
        uint32 offset = 0;
        bool withComm = true;
        bool withSsnd = true;
    };

    inline Bytes makeAiff (const AiffFileLayout& spec, const Bytes& data)
    {
        const bool isFloat = spec.aifc && (std::strcmp (spec.compression, "NONE") != 0);
        const uint32 bytesPerSample = isFloat ? 4 : (spec.bits - 1) / 8 + 1;
        // The sample width serves only this derived count: 12 bytes of 16-bit stereo make 3
        // frames, and an incomplete last frame is not counted. The max keeps zero channels from
        // dividing by zero.
        const uint64 frames = spec.frames >= 0 ? uint64 (spec.frames) : data.size() / std::max (1u, bytesPerSample * spec.channels);

        Bytes comm;
        putBE (comm, spec.channels, 2);
        putBE (comm, frames, 4);
        putBE (comm, spec.bits, 2);
        putBytes (comm, spec.rate);

        if (spec.aifc)
        {
            putId (comm, spec.compression);
            putBE (comm, 0, 2);             // empty compression name (a pascal string and its pad)
        }

        Bytes ssnd;
        putBE (ssnd, spec.offset, 4);
        putBE (ssnd, 0, 4);
        // The filler is not zero, so a reader that ignores the offset gets wrong samples instead
        // of silence.
        ssnd.insert (ssnd.end(), spec.offset, uint8 (0xEE));
        putBytes (ssnd, data);

        Bytes body;
        putId (body, spec.aifc ? "AIFC" : "AIFF");

        if (spec.aifc)
            putChunk (body, "FVER", Bytes { 0xA2, 0x80, 0x51, 0x40 }, true);

        if (spec.withComm)
            putChunk (body, "COMM", comm, true);

        if (spec.withSsnd)
            putChunk (body, "SSND", ssnd, true);

        Bytes file;
        putId (file, "FORM");
        putBE (file, body.size(), 4);
        putBytes (file, body);
        return file;
    }

    //==============================================================================================
    enum class Container { wave, waveExtensible, aiff, aifc };

    /** Interleaves and encodes channels of samples in [-1, 1): integers rounded to the nearest
        step (WAV 8-bit offset by 128, as the format stores it), floats as they are. */
    inline Bytes encode (const std::vector<std::vector<float>>& channels, Container container, uint16 bits, bool isFloat)
    {
        const bool bigEndian = container == Container::aiff || container == Container::aifc;
        const bool offsetBinary = ! bigEndian && bits == 8;
        Bytes b;

        // At least one channel is needed, and each must be as long as the first, whose length sets
        // the frame count.
        for (std::size_t i = 0; i < channels[0].size(); ++i)
        {
            for (const auto& channel : channels)
            {
                const float v = channel[i];
                uint64 word;

                if (isFloat && bits == 32)
                    word = std::bit_cast<uint32> (v);
                else if (isFloat && bits == 64)
                    word = std::bit_cast<uint64> (double (v));
                else
                {
                    const double full = std::ldexp (1.0, bits - 1);
                    // Full scale positive does not fit: at 16 bits 1.0 becomes 32768 and is
                    // clamped to 32767, while -1.0 keeps -32768. fmax passes over a NaN, which
                    // therefore ends up at -full.
                    const double q = std::fmin (std::fmax (std::nearbyint (v * full), -full), full - 1.0);
                    // With the offset, -128, 0 and 127 become 0, 128 and 255.
                    word = uint64 (int64 (q) + (offsetBinary ? 128 : 0));
                }

                // Only whole bytes are written, so bits must be a multiple of 8.
                if (bigEndian)
                    putBE (b, word, bits / 8);
                else
                    putLE (b, word, bits / 8);
            }
        }

        return b;
    }

    // The data must already be encoded for this same container, width and sample type, as it is
    // copied unchanged.
    inline Bytes makeFile (Container container, uint16 channels, uint16 bits, bool isFloat, const Bytes& data)
    {
        switch (container)
        {
            case Container::wave:
            {
                WaveFileLayout spec;
                spec.formatTag = isFloat ? 3 : 1;
                spec.channels = channels;
                spec.bits = bits;
                return makeWave (spec, data);
            }

            case Container::waveExtensible:
            {
                WaveFileLayout spec;
                spec.extensible = true;
                spec.subFormat = isFloat ? 3 : 1;
                spec.channelMask = channels == 2 ? 3 : 4;
                spec.channels = channels;
                spec.bits = bits;
                return makeWave (spec, data);
            }

            case Container::aiff:
            case Container::aifc:
            {
                AiffFileLayout spec;
                spec.aifc = container == Container::aifc;
                // The compression type reaches the file only for AIFC; makeAiff ignores it for
                // plain AIFF.
                spec.compression = isFloat ? (bits == 32 ? "fl32" : "FL32") : "NONE";
                spec.channels = channels;
                spec.bits = bits;
                return makeAiff (spec, data);
            }
        }

        return {};
    }
}
