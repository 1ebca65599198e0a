#pragma once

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
        { "KnobLoFi.png",   28, { 730, 216 }, { 730, 171 }, LabelText::oneDecimal,     0.0 },
        { "KnobLoFi.png",   27, { 730, 120 }, { 730,  73 }, LabelText::oneDecimal,     5.0 },
        { "KnobDelay.png",   7, { 314,  88 }, {   0,   0 }, LabelText::none,           5.0 },
        { "KnobDelay.png",   8, { 314,  88 }, {   0,   0 }, LabelText::none,           5.0 },
        { "KnobDelay.png",  11, { 194,  88 }, { 194,  47 }, LabelText::oneDecimal,     5.0 },
        { "KnobDelay.png",  10, { 255,  88 }, { 255,  47 }, LabelText::percent,        5.0 },
        { "KnobDelay.png",  14, { 314, 139 }, { 314,  98 }, LabelText::modulationRate, 5.0 },
        { "KnobDelay.png",  15, { 194, 139 }, { 194,  98 }, LabelText::percent,        0.0 },
        { "KnobReverb.png", 18, { 452, 164 }, { 452, 123 }, LabelText::percent,        5.0 },
        { "KnobReverb.png", 20, { 510, 220 }, { 510, 177 }, LabelText::oneDecimal,     5.0 },
        { "KnobReverb.png", 19, { 571, 164 }, { 571, 123 }, LabelText::preDelay,       0.0 },
        { "KnobReverb.png", 21, { 571, 220 }, { 571, 177 }, LabelText::highPass,       0.0 },
        { "KnobReverb.png", 22, { 452, 220 }, { 452, 184 }, LabelText::lowPass,       10.0 },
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
        { "ButtonDelayBpm.png",          true,   9, { 254,  50 }, true  },
        { "ButtonMetalVertical.png",     true,  16, { 254, 134 }, true  },
        { "ButtonMetalVertical.png",     true,  25, { 510, 159 }, true  },
        { "ButtonFootswitch.png",        false, 26, { 730, 282 }, true  },
        { "ButtonFootswitchDelay.png",   false,  6, { 252, 244 }, true  },
        { "ButtonFootswitchReverb.png",  true,  17, { 510, 290 }, true  },
        { "LedIndicatorLoFi.png",        false, 26, { 730,  70 }, false },
        { "LedIndicatorDelay.png",       true,   6, { 254,  28 }, false },
        { "ButtonLabelReverb.png",       true,  17, { 512,  82 }, false },
    }};

    inline constexpr juce::Point<int> tapButtonCentre { 196, 49 };
    inline constexpr int tapButtonWidth = 28, tapButtonHeight = 12;
    /** Both read-outs lie here, above the delay time knob; one of them shows. */
    inline constexpr juce::Point<int> readOutCentre { 314, 49 };
    inline constexpr int readOutWidth = 40, readOutHeight = 13;
}
