/*
 * Turns levels, tuner deviations and parameter values into film-strip positions and short texts,
 * and works out the next amplifier or cabinet in a ring. No state is kept, so calls need no order.
 * Strip values pass through finiteOrZero before clamping, and the decibel texts all end in
 * decibelText.
 */
#include "plugin/views/FooterReadouts.h"

#include "dsp/cabinet/BuiltInCabinet.h"
#include "framework/model/CurveMaps.h"

#include <algorithm>
#include <cmath>

namespace Vantor::FooterReadouts
{
    namespace
    {
        double finiteOrZero (double value) noexcept { return std::isfinite (value) ? value : 0.0; }
    }

    juce::String decibelText (double decibels)
    {
        return juce::String (decibels, 1) + " dB";
    }

    double meterValue (double level, bool isInputLevel) noexcept
    {
        // std::clamp would let NaN through, so finiteOrZero comes first. An input level of 1.0
        // gives x = 0.5, shaped 4.5 / 5 = 0.9, and a result of 1.
        const double x = std::clamp ((isInputLevel ? 0.5 : 1.0) * finiteOrZero (level), 0.0, 1.0);
        const double shaped = 9.0 * x / (8.0 * x + 1.0);
        return 10.0 - 10.0 * shaped;
    }

    double tunerNeedleValue (double deviation) noexcept
    {
        return 10.0 * std::clamp (finiteOrZero (deviation), 0.0, 1.0);
    }

    bool tunerMarksShown (double deviation) noexcept
    {
        if (! std::isfinite (deviation))
            return false;

        // A few ulps of slack, so the window's edges (0.45 and 0.55 as typed) are inside it.
        return std::abs (deviation - 0.5) <= inTuneWindow + 1.0e-12;
    }

    double tunerMarksValue (double deviation) noexcept
    {
        // Deviation 0.52 gives offset 0.02 and 10 - 100 x 0.07 = 3.
        const double offset = std::clamp (finiteOrZero (deviation) - 0.5, -inTuneWindow, inTuneWindow);
        return std::clamp (10.0 - 100.0 * (offset + inTuneWindow), 0.0, 10.0);
    }

    int noteImageIndex (int noteInOctave) noexcept
    {
        return noteInOctave >= 0 && noteInOctave < 12 ? noteInOctave : 0;
    }

    juce::String levelText (double knobValue)
    {
        // Knob value 5 is unity gain, 0.0 dB; 10 gives 6.0 dB.
        return decibelText (20.0 * std::log10 (2.0 * knobValue / 10.0));
    }

    juce::String thresholdText (double proportion, const ParameterRange& range)
    {
        // Curve type 0 skips the curve and so stays in double precision.
        const double mapped = range.curveType == 0 ? proportion
                                                   : static_cast<double> (mapCurveInverse (static_cast<float> (proportion), range.curveType,
                                                                                           range.curveParameter1, range.curveParameter2));
        return decibelText (range.minimum + (static_cast<double> (range.maximum) - range.minimum) * mapped);
    }

    juce::String chainLevelText (float normalised)
    {
        return decibelText (static_cast<double> (20.0f * std::log10 (2.0f * normalised)));
    }

    juce::String mixText (double normalised)
    {
        const int a = static_cast<int> (normalised * 100.0);
        // B is taken from the truncated A, so the two shares add up to 100.
        return juce::String (a) + "% A / " + juce::String (100 - a) + "% B";
    }

    float amplifierChoiceValue (int choice) noexcept
    {
        return static_cast<float> (choice) * 0.33333334f + 0.16666667f;
    }

    int amplifierChoiceOf (double value) noexcept
    {
        if (! std::isfinite (value) || value <= 0.0)
            return 0;

        // A value of exactly 1.0 gives 3, which has no amplifier, hence the cap at 2.
        return std::min (static_cast<int> (3.0 * value), 2);
    }

    float amplifierStep (float value, bool next) noexcept
    {
        // Going through the choice recentres the value: 0.4 is choice 1, and next gives choice 2,
        // about 0.833.
        const int i = amplifierChoiceOf (value);
        const int n = next ? (i + 1 == 3 ? 0 : i + 1) : (i >= 1 ? i - 1 : 2);
        return amplifierChoiceValue (n);
    }

    CabinetStep cabinetStep (bool onImpulseResponse, const juce::String& currentName, int c, bool next)
    {
        if (onImpulseResponse)
            return { false, "Cab " + juce::String (next ? 1 : c) };

        const int n = BuiltInCabinet::numberInName (String (currentName.toRawUTF8()));

        if (next)
        {
            if (n == c)
                return { true, {} };

            // A number outside 1..c also lands in the ring: above c it wraps to Cab 1.
            return { false, "Cab " + juce::String (n < c ? n + 1 : 1) };
        }

        if (n == 1)
            return { true, {} };

        // Since 1 has returned above, n < 2 here means a number below 1, which goes to the last
        // cabinet.
        return { false, "Cab " + juce::String (n < 2 ? c : n - 1) };
    }
}
