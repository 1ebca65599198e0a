// libFuzzer target for the WAV/AIFF reader: every input is taken as a file image and loaded from
// memory several times into one object, with different frame selections. Beyond the sanitizers'
// own checks, the object must afterwards be either as it was before (failed load) or consistent
// with the input: never more samples than the input has bytes, never more frames than asked for, and every
// sample it hands out readable. A header-only load must also predict the full load exactly, since
// callers probe a file that way before they load it.

#include "framework/core/AudioFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace Vantor;

namespace
{
    void require (bool condition)
    {
        if (! condition)
            __builtin_trap();
    }

    struct Outcome
    {
        int result;
        uint32 frames, channels, sampleRate;

        bool operator== (const Outcome&) const = default;
    };

    Outcome checkLoad (AudioFile& file, const char* data, std::size_t size, uint32 startFrame, uint32 maxFrames, bool headerOnly)
    {
        const bool wasLoaded = file.isLoaded();
        const float* const before = file.getChannelData (0, false);
        const Outcome previous { 0, file.getNumFrames(), file.getNumChannels(), file.getSampleRate() };

        const int result = file.loadFromMemory (data, uint32 (size), startFrame, maxFrames, headerOnly);

        require (result == 0 || result == -1 || result == -2 || result == -6 || result == -7 || result == -10 || result == -11);

        if (result == -11)
        {
            require (! file.isLoaded() && file.getNumFrames() == 0 && file.getChannelData (0, false) == nullptr);
            return { result, 0, 0, 0 };
        }

        if (result != 0)
        {
            // A failed load leaves the previous one as it was.
            require (file.isLoaded() == wasLoaded && file.getChannelData (0, false) == before);
            require (Outcome { 0, file.getNumFrames(), file.getNumChannels(), file.getSampleRate() } == previous);
            return { result, 0, 0, 0 };
        }

        const uint64 frames = file.getNumFrames();
        const uint32 channels = file.getNumChannels();

        require (frames * channels <= size);
        require (maxFrames == 0 || frames <= maxFrames);
        require (file.getSampleRate() >= 1000 && file.getSampleRate() <= 1000000);
        require (file.getChannelData (channels, false) == nullptr);

        if (headerOnly || frames == 0)
        {
            require (! file.isLoaded());
            require (file.getChannelData (0, false) == nullptr);
            return { result, uint32 (frames), channels, file.getSampleRate() };
        }

        require (file.isLoaded());

        // Touch every sample, so AddressSanitizer checks the block is as large as reported.
        volatile float sink = 0.0f;

        for (uint32 c = 0; c < channels; ++c)
        {
            const float* p = file.getChannelData (c, false);
            require (p != nullptr);

            for (uint64 i = 0; i < frames; ++i)
                sink = sink + p[i];
        }

        return { result, uint32 (frames), channels, file.getSampleRate() };
    }

    /** The reader has no allocation failure to fear at these sizes, so the probe must agree. */
    void checkProbeAgrees (AudioFile& file, const char* data, std::size_t size, uint32 startFrame, uint32 maxFrames)
    {
        const Outcome full = checkLoad (file, data, size, startFrame, maxFrames, false);
        const Outcome probe = checkLoad (file, data, size, startFrame, maxFrames, true);
        require (full == probe);
    }
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, std::size_t size)
{
    if (size > 0xFFFFFFFFu)
        return 0;

    const auto* bytes = reinterpret_cast<const char*> (data);

    // The last two bytes also choose a frame window, so skipping and capping meet odd headers too.
    const uint32 windowStart = size >= 2 ? data[size - 1] % 16u : 0;
    const uint32 windowLength = size >= 2 ? data[size - 2] % 16u : 0;

    AudioFile file;
    checkProbeAgrees (file, bytes, size, 0, 0);
    checkProbeAgrees (file, bytes, size, windowStart, windowLength);
    checkLoad (file, bytes, size, 0, 20000, false);
    checkLoad (file, bytes, size, 0xFFFFFFFFu, 0, false);
    return 0;
}
