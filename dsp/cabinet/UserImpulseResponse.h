#pragma once

#include "dsp/processing/FFTConvolver.h"
#include "framework/core/Result.h"
#include "framework/core/String.h"
#include "framework/core/Types.h"

#include <vector>

namespace Vantor
{
    /** Taps ready to become a cabinet's convolver, with the tail threshold to build it with. */
    struct ImpulseResponseTaps
    {
        std::vector<float> taps;
        float threshold = 0.0f;
    };

    /** A cabinet's user impulse-response file, named by its "IRPath" metadata text: the check made
        before a new text is accepted, and the loading that turns the file into the convolver of
        the cabinet's impulse-response engine.

        The text is a File path ("${folder}" placeholders and relative paths as File takes them);
        the empty text means no file and plays a 64-tap unit impulse. A usable file is a regular
        file that AudioFile reads (WAV or AIFF/AIFC) at a rate from 8000 to 768000 Hz. Of it the
        first 20000 frames are read and L = frames / channels samples of channel 0 are taken (so a
        stereo file gives the first half of its first channel). When the file's rate is not the
        cabinet's (truncated to whole Hz) the samples are converted to M = int (L x fs / R) + 1
        taps, the ratio and product in single precision. The taps are scaled so that their
        magnitudes sum to 4, and the convolver drops trailing taps below 1e-6 (never going below
        64 taps).

        Validation refuses with code 0 and these messages, path being the File's full path:
            "File: " + path + " does not exist"               nothing at the path
            "File: " + path + " is not a valid audio format"  not a regular file (folder, FIFO,
                                                              device...), no readable header, or a
                                                              rate outside 8000 to 768000 Hz
            "File: " + path + " is empty"                     no frames or no channels

        Loading never fails: a file that cannot be used, whether unreadable, with more channels
        than frames, holding a sample that is not finite, or whose magnitudes do not add up to a
        positive normal number, plays the unit impulse. So does a cabinet rate outside 8000 to
        768000 Hz.

        The object keeps the source of what it loaded last (channel 0's L samples and the file's
        rate), so that a change of the cabinet's rate can convert it again even when the file has
        since gone (changeSampleRate).

        The engine given to the template members is the cabinet's impulse-response engine; it needs
            int32 getBlockSize() const;                         block size of its newest convolver
            void setImpulseResponse (const FFTConvolver<float, 1>&);   publishes a copy
        Everything here reads files, allocates and runs FFTs: call it on the thread that sets the
        cabinet's metadata or prepares it, never on the audio thread, and from one thread at a time. */
    class UserImpulseResponse
    {
    public:
        static constexpr uint32 maxFramesRead = 20000;
        static constexpr uint32 lowestSampleRate = 8000;
        static constexpr uint32 highestSampleRate = 768000;
        static constexpr int32 unitImpulseLength = 64;
        static constexpr float magnitudeSum = 4.0f;
        static constexpr float tailThreshold = 1.0e-6f;

        /** Checks an "IRPath" text before it is stored (reads the file's header only). */
        static Result validate (const String& value);

        /** Reads the file the text names and returns the taps for a cabinet at sampleRate (the unit
            impulse when there is no usable file). Keeps the file's source for changeSampleRate. */
        ImpulseResponseTaps read (const String& value, float sampleRate);

        /** The kept source converted to sampleRate; the unit impulse when none is kept. */
        ImpulseResponseTaps convertKeptSource (float sampleRate) const;

        /** Loads the text's file and publishes it to the engine. */
        template <typename Engine>
        void load (Engine& engine, const String& value, float sampleRate)
        {
            publish (engine, read (value, sampleRate));
        }

        /** For a new cabinet rate: loads the text's file again when it still validates, otherwise
            converts the kept source to the new rate, so the response keeps its pitch and length. */
        template <typename Engine>
        void changeSampleRate (Engine& engine, const String& value, float sampleRate)
        {
            if (validate (value).ok)
                load (engine, value, sampleRate);
            else
                publish (engine, convertKeptSource (sampleRate));
        }

        /** Builds the convolver at the engine's block size and publishes it. */
        template <typename Engine>
        static void publish (Engine& engine, const ImpulseResponseTaps& response)
        {
            const FFTConvolver<float, 1> convolver (response.taps.data(), int32 (response.taps.size()),
                                                    engine.getBlockSize(), response.threshold);
            engine.setImpulseResponse (convolver);
        }

        /** 1 and 63 zeros, threshold 0. */
        static ImpulseResponseTaps unitImpulse();

        const std::vector<float>& getKeptSource() const noexcept   { return keptSource; }
        uint32 getKeptSourceRate() const noexcept                   { return keptSourceRate; }

    private:
        static bool convert (const std::vector<float>& source, uint32 sourceRate, float sampleRate,
                             ImpulseResponseTaps& result);

        std::vector<float> keptSource;
        uint32 keptSourceRate = 0;
    };
}
