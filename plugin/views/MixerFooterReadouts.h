#pragma once

// The mixer footer's pure rules. The meter, tuner, decibel and amplifier-choice formulas are the
// normal footer's (FooterReadouts), under the names the mixer footer uses; the chain level and mix
// texts and the amplifier and cabinet steps are its own (the cabinet that
// goes with an amplifier is the processor's to say: QVLZantheraKVAudioProcessor::cabinetFollowingAmplifier). Kept free of components so they can be
// checked on their own.

#include "plugin/views/FooterReadouts.h"

#include "dsp/cabinet/BuiltInCabinet.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

namespace MixerFooterReadouts
{
    namespace Shared = Vantor::FooterReadouts;

    inline double meterValue (float level, bool isInput) noexcept  { return Shared::meterValue (level, isInput); }

    /** The deviation as the tuner shows it (0 for one that is not finite, else clamped to 0..1). */
    inline double tunerDeviation (double deviation) noexcept
    {
        return std::isfinite (deviation) ? std::clamp (deviation, 0.0, 1.0) : 0.0;
    }

    inline bool tunerMarksShown (double deviation) noexcept        { return Shared::tunerMarksShown (deviation); }
    inline double tunerMarksValue (double deviation) noexcept      { return Shared::tunerMarksValue (deviation); }
    inline juce::String decibelText (double decibels)              { return Shared::decibelText (decibels); }
    inline juce::String ioLevelText (double knobValue)             { return Shared::levelText (knobValue); }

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
    inline int amplifierIndexOf (float value) noexcept             { return Shared::amplifierChoiceOf (value); }

    /** The selector value of the amplifier after (next) or before the one at value, in a ring of
        three: the middle of its third. */
    inline float amplifierStep (float value, bool next) noexcept
    {
        const int i = amplifierIndexOf (value);
        const int n = next ? (i + 1 == 3 ? 0 : i + 1) : (i >= 1 ? i - 1 : 2);
        return Shared::amplifierChoiceValue (n);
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

        const int n = Vantor::BuiltInCabinet::numberInName (Vantor::String (currentName.toRawUTF8()));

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
