#pragma once

#include "framework/model/ParameterRange.h"

#include <juce_core/juce_core.h>

// What the footers show, as pure functions of what they read: the meter and tuner strips, the
// read-out texts, the three-way amplifier choice and the mixer footer's amplifier and cabinet
// steps. Both footers apply them; nothing here touches a component or the processor.
namespace Vantor::FooterReadouts
{
    /** Value (0 to 10) of an inverted 12-frame meter for a linear peak level: x = clamp (k L, 0, 1)
        with k = 0.5 for input levels (which run to twice full scale after the input gain) and 1
        for output levels, shaped as 9x / (8x + 1) and turned so that silence gives 10 (frame 0).
        A level that is not finite counts as silence. */
    double meterValue (double level, bool isInputLevel) noexcept;

    /** A decibel value with one decimal place and " dB" (minus infinity as JUCE prints it). */
    juce::String decibelText (double decibels);

    /** Value (0 to 10) of the tuner needle: 10 x deviation, deviation 0.5 on the note. A deviation
        that is not finite shows as 0; values outside 0..1 are clamped. */
    double tunerNeedleValue (double deviation) noexcept;

    /** Half-width of the in-tune window around deviation 0.5. */
    constexpr double inTuneWindow = 0.05;

    /** The in-tune marks show while the deviation lies within the window, both bounds included
        (a deviation of 0.55 counts, though 0.55 - 0.5 is a hair above 0.05 in binary). */
    bool tunerMarksShown (double deviation) noexcept;

    /** Value (0 to 10) of the 10-frame marks strip: 10 at the lower edge of the window (frame 9),
        5 in tune (frame 5), 0 at the upper edge (frame 0). */
    double tunerMarksValue (double deviation) noexcept;

    /** The note image to show (0 = A ... 11 = G sharp); out-of-range indices show A. */
    int noteImageIndex (int noteInOctave) noexcept;

    /** "x.x dB" of the input or output gain 2 x v / 10 for a knob value v of 0 to 10; v = 0 gives
        the formatter's text for minus infinity ("-inf dB"). */
    juce::String levelText (double knobValue);

    /** "x.x dB" of the gate threshold at proportion p of its range: min + (max - min) p through
        the range's curve (straight for a linear range). */
    juce::String thresholdText (double proportion, const ParameterRange& range);

    /** Chain levels, e in 0..1: 20 log10 (2 e) in single precision. */
    juce::String chainLevelText (float normalised);

    /** The mix: chain A's share truncated to whole percent, "a% A / b% B". */
    juce::String mixText (double normalised);

    /** Amplifier model choice i (0, 1, 2) as a host value: i/3 + 1/6. */
    float amplifierChoiceValue (int choice) noexcept;

    /** The choice a host value selects: int (3 x value) with 3 folded to 2 (and below 0 to 0). */
    int amplifierChoiceOf (double value) noexcept;

    /** The selector value of the amplifier after (next) or before the one at value, in a ring of
        three: the middle of its third. */
    float amplifierStep (float value, bool next) noexcept;

    /** The outcome of a cabinet step: whether the impulse-response position is selected, and the
        built-in name (empty when the name stays as it is). */
    struct CabinetStep
    {
        bool impulseResponse = false;
        juce::String name;

        bool operator== (const CabinetStep&) const = default;
    };

    /** One step in the ring "Cab 1" .. "Cab c", impulse response. */
    CabinetStep cabinetStep (bool onImpulseResponse, const juce::String& currentName, int c, bool next);

    /** A switch reads on from 0.5 up. */
    constexpr bool isOn (double value) noexcept { return value >= 0.5; }
}
