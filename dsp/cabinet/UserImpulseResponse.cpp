/*
 * Checks a user's impulse-response file and turns it into normalised taps at the cabinet's rate.
 * Reading takes samples from the file, converts and scales them, and keeps the unconverted samples
 * with their rate only if that worked. A later rate change can then start again from the kept
 * samples without the file. Wherever reading or converting cannot go on, the unit impulse is
 * returned in place of an error.
 */
#include "dsp/cabinet/UserImpulseResponse.h"

#include "dsp/cabinet/ImpulseResponseResampler.h"
#include "framework/core/AudioFile.h"
#include "framework/core/File.h"
#include "framework/core/Platform.h"

#include <algorithm>
#include <cmath>

namespace Vantor
{
    namespace
    {
        bool isSupportedRate (uint32 rate) noexcept
        {
            return rate >= UserImpulseResponse::lowestSampleRate && rate <= UserImpulseResponse::highestSampleRate;
        }

        // The cabinet's rate arrives as a float, so infinities and NaN are ruled out here; the
        // later cast to uint32 relies on this range.
        bool isSupportedRate (float rate) noexcept
        {
            return std::isfinite (rate) && rate >= float (UserImpulseResponse::lowestSampleRate)
                    && rate <= float (UserImpulseResponse::highestSampleRate);
        }

        Result refuse (const String& path, const char* reason)
        {
            return Result::failure (String ("File: ") + path + reason);
        }
    }

    //==============================================================================================
    Result UserImpulseResponse::validate (const String& value)
    {
        if (value.isNullOrEmpty())
            return Result::success();

        // The resolved path serves both the checks and the messages, so a refusal names the file
        // actually looked at.
        const String path = File (value).getFullPathName();
        const Platform::PathInfo info = Platform::getPathInfo (path.toUTF8());

        if (! info.exists)
            return refuse (path, " does not exist");

        // Only regular files are opened: a FIFO would block the reading thread until a writer
        // came, and a device could be read for ever.
        if (! info.isRegularFile)
            return refuse (path, " is not a valid audio format");

        // Passing here does not promise that the file will play: sample values, silence and more
        // channels than frames are found only by read(), which then gives the unit impulse.
        AudioFile file;

        if (file.load (path.toUTF8(), 0, maxFramesRead, true) != 0 || ! isSupportedRate (file.getSampleRate()))
            return refuse (path, " is not a valid audio format");

        if (file.getNumChannels() == 0 || file.getNumFrames() == 0)
            return refuse (path, " is empty");

        return Result::success();
    }

    //==============================================================================================
    ImpulseResponseTaps UserImpulseResponse::unitImpulse()
    {
        // Not scaled like a file's taps: the magnitudes add up to 1, not magnitudeSum.
        ImpulseResponseTaps response;
        response.taps.assign (std::size_t (unitImpulseLength), 0.0f);
        response.taps[0] = 1.0f;
        response.threshold = 0.0f;
        return response;
    }

    ImpulseResponseTaps UserImpulseResponse::read (const String& value, float sampleRate)
    {
        // What plays is what is kept: any path that ends as the unit impulse forgets the old file.
        keptSource.clear();
        // Clearing alone keeps the capacity; this asks for the memory back.
        keptSource.shrink_to_fit();
        keptSourceRate = 0;

        if (value.isNullOrEmpty())
            return unitImpulse();

        const String path = File (value).getFullPathName();

        // Tested again because load() comes here without calling validate(), and the file may have
        // changed since it was accepted.
        if (! Platform::getPathInfo (path.toUTF8()).isRegularFile)
            return unitImpulse();

        AudioFile file;

        if (file.load (path.toUTF8(), 0, maxFramesRead, false) != 0)
            return unitImpulse();

        const uint32 frames = file.getNumFrames();
        const uint32 channels = file.getNumChannels();
        const uint32 rate = file.getSampleRate();
        const float* channel0 = file.getChannelData (0, false);

        // More channels than frames would make the division below give 0 samples. The same test
        // catches a file with no frames, since channels is at least 1 by then.
        if (channels == 0 || channels > frames || channel0 == nullptr || ! isSupportedRate (rate))
            return unitImpulse();

        // A stereo file with 20000 frames gives 10000 samples. They are copied because the
        // AudioFile ends with this call.
        std::vector<float> source (channel0, channel0 + frames / channels);

        // A single NaN or infinity would spoil the magnitude sum and, through it, the scale of
        // every tap.
        if (! std::all_of (source.begin(), source.end(), [] (float x) { return std::isfinite (x); }))
            return unitImpulse();

        ImpulseResponseTaps response;

        if (! convert (source, rate, sampleRate, response))
            return unitImpulse();

        // Moved only after the conversion, which reads these samples. They are still at the file's
        // rate and unscaled.
        keptSource = std::move (source);
        keptSourceRate = rate;
        return response;
    }

    ImpulseResponseTaps UserImpulseResponse::convertKeptSource (float sampleRate) const
    {
        ImpulseResponseTaps response;

        // Starts from the file's own samples each time, so repeated rate changes do not add up
        // conversion losses. A failure here leaves the kept source in place for the next call.
        if (keptSource.empty() || ! convert (keptSource, keptSourceRate, sampleRate, response))
            return unitImpulse();

        return response;
    }

    bool UserImpulseResponse::convert (const std::vector<float>& source, uint32 sourceRate, float sampleRate,
                                       ImpulseResponseTaps& result)
    {
        // On a false return the result may already hold partial taps; both callers drop it and
        // give the unit impulse.
        if (source.empty() || ! isSupportedRate (sourceRate) || ! isSupportedRate (sampleRate))
            return false;

        std::vector<float>& taps = result.taps;

        // The cabinet's rate is cut to whole Hz for this test: 44100.5 matches a 44100 Hz file,
        // whose samples are then taken unconverted.
        if (sourceRate == uint32 (sampleRate))
        {
            taps = source;
        }
        else
        {
            // Ratio and length in single precision, so a rate pair gives the same length on
            // every host.
            const int32 length = int32 (source.size());
            const float ratio = sampleRate / float (sourceRate);
            // 1000 samples from 48000 to 96000 Hz give 2001 taps. The added one keeps the length
            // at 1 or more when the product is below 1, as with 50 samples from 768000 to 8000 Hz.
            const int32 converted = int32 (float (length) * ratio) + 1;

            taps.assign (std::size_t (converted), 0.0f);

            if (! resampleImpulseResponse (source.data(), length, taps.data(), converted, float (sourceRate), sampleRate))
                return false;
        }

        float sum = 0.0f;

        for (const float tap : taps)
            sum += std::fabs (tap);

        // Silence (or a sum that cannot be inverted) has no level to normalise to.
        if (! std::isnormal (sum) || ! std::isfinite (magnitudeSum / sum))
            return false;

        const float scale = 1.0f / sum;

        // Taps 0.5, -0.25 and 1.25 sum to 2 in magnitude and become 1, -0.5 and 2.5. Multiplying
        // by scale first keeps the intermediate value at about 1 or less, as no tap exceeds the
        // sum.
        for (float& tap : taps)
            tap = tap * scale * magnitudeSum;

        // An absolute threshold suits every file because the taps have just been brought to a
        // common level.
        result.threshold = tailThreshold;
        return true;
    }
}
