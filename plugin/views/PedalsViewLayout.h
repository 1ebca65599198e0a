#pragma once

#include "plugin/processor/HostParameterTable.h"

#include <juce_graphics/juce_graphics.h>

#include <array>

/** Where the pedals page places its controls, and what each one binds: the page builds its knobs
    and switches from these tables, and the artwork generator captions the page's background from
    them, so the two cannot disagree. Centres are page pixels of the drawn (half-scale) control. */
namespace Vantor::PedalsViewLayout
{
    struct KnobSpec
    {
        const char* image;
        int hostParameter;
        juce::Point<int> centre;
        juce::Point<int> labelCentre;
        double doubleClickValue;
    };

    /** Overdrive drive, tone, level; distortion gain, bass, low mids, high mids, treble, volume.
        Knobs run 0 to 10 and write value / 10. */
    inline constexpr std::array<KnobSpec, 9> knobTable
    {{
        { "KnobOdBig.png",    hostParameterIndex ("OD1 Drive"), { 161, 110 }, { 161,  64 }, 0.0 },
        { "KnobOdSmall.png",  hostParameterIndex ("OD1 Tone"), { 196, 152 }, { 196, 108 }, 5.0 },
        { "KnobOdBig.png",    hostParameterIndex ("OD1 Level"), { 233, 110 }, { 233,  64 }, 5.0 },
        { "KnobMordane.png",  hostParameterIndex ("Dist Gain"), { 404, 142 }, { 404, 106 }, 5.0 },
        { "KnobMordane.png",  hostParameterIndex ("Dist Bass"), { 404,  80 }, { 404,  44 }, 5.0 },
        { "KnobMordane.png",  hostParameterIndex ("Dist LoMids"), { 455,  80 }, { 455,  44 }, 5.0 },
        { "KnobMordane.png",  hostParameterIndex ("Dist HiMids"), { 505,  80 }, { 505,  44 }, 5.0 },
        { "KnobMordane.png",  hostParameterIndex ("Dist Treble"), { 555,  80 }, { 555,  44 }, 5.0 },
        { "KnobMordane.png",  hostParameterIndex ("Dist Volume"), { 555, 142 }, { 555, 106 }, 5.0 },
    }};

    struct ButtonSpec
    {
        const char* image;
        bool inverted;
        int hostParameter;
        juce::Point<int> centre;
        /** Lit below 0.5 instead of from 0.5 up (the upper routing lamp). */
        bool onBelowHalf;
        /** A switch the user clicks; otherwise a lamp that only shows state. */
        bool clickable;
        /** Kept in step but never shown (the distortion pedal shows its state by its switches). */
        bool alwaysHidden;
    };

    inline constexpr std::array<ButtonSpec, 10> buttonTable
    {{
        { "ButtonFootswitch.png",        false, hostParameterIndex ("OD Status"), { 196, 236 }, false, true,  false },
        { "ButtonFootswitchMordane.png", false, hostParameterIndex ("Dist Status"), { 561, 276 }, false, true,  false },
        { "ButtonFootswitchMordane.png", false, hostParameterIndex ("Dist Focus"), { 397, 276 }, false, true,  false },
        { "ButtonMetalVertical.png",     false, hostParameterIndex ("Dist Shape"), { 480, 114 }, false, true,  false },
        { "ButtonFootswitch.png",        false, hostParameterIndex ("Pedals Routing Mode"), { 750, 276 }, false, true,  false },
        { "LedIndicatorOd.png",          true,  hostParameterIndex ("OD Status"), { 196,  71 }, false, false, false },
        { "LedIndicatorMordane.png",     false, hostParameterIndex ("Dist Status"), { 543, 240 }, false, false, true  },
        { "LedIndicatorMordane.png",     false, hostParameterIndex ("Dist Focus"), { 397, 240 }, false, false, true  },
        { "LedIndicatorLoFi.png",        false, hostParameterIndex ("Pedals Routing Mode"), { 794, 148 }, true,  false, false },
        { "LedIndicatorLoFi.png",        false, hostParameterIndex ("Pedals Routing Mode"), { 794, 220 }, false, false, false },
    }};
}
