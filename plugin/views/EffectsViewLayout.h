#pragma once

#include "plugin/processor/HostParameterTable.h"

#include <juce_graphics/juce_graphics.h>

#include <array>

/** Where the effects page places its controls, and what each one binds: the page builds its knobs
    and switches from these tables, and the artwork generator captions the page's background from
    them, so the two cannot disagree. Centres are page pixels of the drawn (half-scale) control. */
namespace Vantor::EffectsViewLayout
{
    /** How a knob's value label prints the knob value v (0 to 10); x = v / 10. */
    enum class LabelText
    {
        none,            // the delay time and tempo knobs: their read-out is above them
        oneDecimal,      // v, "5.0"
        percent,         // int (10 v) "%"
        modulationRate,  // 0.1 + 9.9 x, one decimal, " Hz"
        preDelay,        // int (20 v) " ms"
        highPass,        // int (20 + 980 c) "Hz", c the curve x / (9 - 8 x)
        lowPass          // int (1000 + 21050 c) "Hz"
    };

    struct KnobSpec
    {
        const char* image;
        int hostParameter;
        juce::Point<int> centre;
        juce::Point<int> labelCentre;
        LabelText text;
        double doubleClickValue;
    };

    inline constexpr std::array<KnobSpec, 13> knobTable
    {{
        { "KnobLoFi.png",   hostParameterIndex ("LoFi Gain"), { 730, 216 }, { 730, 171 }, LabelText::oneDecimal,     0.0 },
        { "KnobLoFi.png",   hostParameterIndex ("LoFi Frequency"), { 730, 120 }, { 730,  73 }, LabelText::oneDecimal,     5.0 },
        { "KnobDelay.png",   hostParameterIndex ("Delay Delay Time"), { 314,  88 }, {   0,   0 }, LabelText::none,           5.0 },
        { "KnobDelay.png",   hostParameterIndex ("Delay Delay Tempo"), { 314,  88 }, {   0,   0 }, LabelText::none,           5.0 },
        { "KnobDelay.png",  hostParameterIndex ("Delay Mix"), { 194,  88 }, { 194,  47 }, LabelText::oneDecimal,     5.0 },
        { "KnobDelay.png",  hostParameterIndex ("Delay Feedback"), { 255,  88 }, { 255,  47 }, LabelText::percent,        5.0 },
        { "KnobDelay.png",  hostParameterIndex ("Delay Mod Rate"), { 314, 139 }, { 314,  98 }, LabelText::modulationRate, 5.0 },
        { "KnobDelay.png",  hostParameterIndex ("Delay Mod Depth"), { 194, 139 }, { 194,  98 }, LabelText::percent,        0.0 },
        { "KnobReverb.png", hostParameterIndex ("Reverb Wet Level"), { 452, 164 }, { 452, 123 }, LabelText::percent,        5.0 },
        { "KnobReverb.png", hostParameterIndex ("Reverb Time"), { 510, 220 }, { 510, 177 }, LabelText::oneDecimal,     5.0 },
        { "KnobReverb.png", hostParameterIndex ("Reverb Pre Delay"), { 571, 164 }, { 571, 123 }, LabelText::preDelay,       0.0 },
        { "KnobReverb.png", hostParameterIndex ("Reverb HPF"), { 571, 220 }, { 571, 177 }, LabelText::highPass,       0.0 },
        { "KnobReverb.png", hostParameterIndex ("Reverb LPF"), { 452, 220 }, { 452, 184 }, LabelText::lowPass,       10.0 },
    }};

    struct ButtonSpec
    {
        const char* image;
        bool inverted;
        int hostParameter;
        juce::Point<int> centre;
        /** A switch the user clicks; otherwise a lamp that only shows state. */
        bool clickable;
    };

    /** The film-strip buttons; each is on from host value 0.5 up. */
    inline constexpr std::array<ButtonSpec, 9> buttonTable
    {{
        { "ButtonDelayBpm.png",          true,   hostParameterIndex ("Delay BPM Sync"), { 254,  50 }, true  },
        { "ButtonMetalVertical.png",     true,  hostParameterIndex ("Delay Position"), { 254, 134 }, true  },
        { "ButtonMetalVertical.png",     true,  hostParameterIndex ("Reverb Position"), { 510, 159 }, true  },
        { "ButtonFootswitch.png",        false, hostParameterIndex ("LoFi Status"), { 730, 282 }, true  },
        { "ButtonFootswitchDelay.png",   false,  hostParameterIndex ("Delay Status"), { 252, 244 }, true  },
        { "ButtonFootswitchReverb.png",  true,  hostParameterIndex ("Reverb Status"), { 510, 290 }, true  },
        { "LedIndicatorLoFi.png",        false, hostParameterIndex ("LoFi Status"), { 730,  70 }, false },
        { "LedIndicatorDelay.png",       true,   hostParameterIndex ("Delay Status"), { 254,  28 }, false },
        { "ButtonLabelReverb.png",       true,  hostParameterIndex ("Reverb Status"), { 512,  82 }, false },
    }};

    inline constexpr juce::Point<int> tapButtonCentre { 196, 49 };
    inline constexpr int tapButtonWidth = 28, tapButtonHeight = 12;
    /** Both read-outs lie here, above the delay time knob; one of them shows. */
    inline constexpr juce::Point<int> readOutCentre { 314, 49 };
    inline constexpr int readOutWidth = 40, readOutHeight = 13;
}
