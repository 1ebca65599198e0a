#pragma once

// The mixer footer's pure rules: meter and tuner values, read-out texts, and the amplifier and
// cabinet steps. Kept free of components so they can be checked on their own. The normal footer
// has the same meter, tuner and decibel formulas; the two sets may be merged into one header.

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

namespace MixerFooterReadouts
{
    /** The value 0..10 of an inverted meter strip for a level: input levels are halved, the level is
        clamped to 0..1 and bent by 9x / (8x + 1). A level that is not finite shows silence. */
    inline double meterValue (float level, bool isInput) noexcept
    {
        double x = std::isfinite (level) ? static_cast<double> (level) : 0.0;

        if (isInput)
            x *= 0.5;

        x = std::clamp (x, 0.0, 1.0);
        return 10.0 - 10.0 * (9.0 * x / (8.0 * x + 1.0));
    }

    /** The deviation as the tuner shows it (0 for one that is not finite, else clamped to 0..1). */
    inline double tunerDeviation (double deviation) noexcept
    {
        return std::isfinite (deviation) ? std::clamp (deviation, 0.0, 1.0) : 0.0;
    }

    /** Whether the in-tune marks show: |deviation - 0.5| at most 0.05. The bound gets 1e-12 of
        slack because 0.55 - 0.5 is slightly above 0.05 in binary. */
    inline bool tunerMarksShown (double deviation) noexcept
    {
        return std::abs (deviation - 0.5) <= 0.05 + 1.0e-12;
    }

    /** The marks strip's value: 10 at a deviation of 0.45, 5 at 0.5, 0 at 0.55. */
    inline double tunerMarksValue (double deviation) noexcept
    {
        return 10.0 - 10.0 * (std::clamp (deviation - 0.5, -0.05, 0.05) + 0.05) / 0.1;
    }

    /** A decibel text with one decimal place; minus infinity prints as JUCE's number text for it. */
    inline juce::String decibelText (double decibels)
    {
        return juce::String (decibels, 1) + " dB";
    }

    /** Input and output knobs, v in 0..10: 20 log10 (2 v / 10). */
    inline juce::String ioLevelText (double knobValue)
    {
        return decibelText (20.0 * std::log10 (2.0 * knobValue / 10.0));
    }

    /** Chain levels, e in 0..1: 20 log10 (2 e) in single precision. */
    inline juce::String chainLevelText (float normalised)
    {
        return decibelText (static_cast<double> (20.0f * std::log10 (2.0f * normalised)));
    }

    /** The mix: chain A's share truncated to whole percent. */
    inline juce::String mixText (double normalised)
    {
        const int a = static_cast<int> (normalised * 100.0);
        return juce::String (a) + "% A / " + juce::String (100 - a) + "% B";
    }

    /** Which of the three amplifiers a selector value picks. */
    inline int amplifierIndexOf (float value) noexcept
    {
        return std::clamp (static_cast<int> (3.0f * value), 0, 2);
    }

    /** The selector value of the amplifier after (next) or before the one at value, in a ring of
        three: the middle of its third. */
    inline float amplifierStep (float value, bool next) noexcept
    {
        const int i = amplifierIndexOf (value);
        const int n = next ? (i + 1 == 3 ? 0 : i + 1) : (i >= 1 ? i - 1 : 2);
        return static_cast<float> (n) * 0.33333334f + 0.16666667f;
    }

    /** "Cab k" for the amplifier a selector value picks (k = 1, 2, 3). */
    inline juce::String lockedCabinetName (float value)
    {
        return "Cab " + juce::String (amplifierIndexOf (value) + 1);
    }

    /** The outcome of a cabinet step: whether the impulse-response position is selected, and the
        built-in name (empty when the name stays as it is). */
    struct CabinetStep
    {
        bool impulseResponse = false;
        juce::String name;

        bool operator== (const CabinetStep&) const = default;
    };

    /** One step in the ring "Cab 1" .. "Cab c", impulse response. */
    inline CabinetStep cabinetStep (bool onImpulseResponse, const juce::String& currentName, int c, bool next)
    {
        if (onImpulseResponse)
            return { false, "Cab " + juce::String (next ? 1 : c) };

        const int n = currentName.substring (4).getIntValue();

        if (next)
        {
            if (n == c)
                return { true, {} };

            return { false, "Cab " + juce::String (n < c ? n + 1 : 1) };
        }

        if (n == 1)
            return { true, {} };

        return { false, "Cab " + juce::String (n < 2 ? c : n - 1) };
    }
}
